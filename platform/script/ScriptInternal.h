// Script engine internals: types, heap values, routines, the executed form's node bases and the
// execution state. Only the engine's own sources include this.
#pragma once

#include <algorithm>
#include <cassert>
#include <map>
#include <unordered_map>
#include <QDateTime>
#include "platform/container/Exception.h"
#include "platform/script/Script.h"

namespace fxn::script {

enum class TK : uint8_t {
    Void,
    Int,
    Float,
    Bool,
    Str,
    Variant,
    Enum,
    Record,
    Array,
    Class,
    Func,
    ClassRef,
    Set,
    Nil,
    ArrayOfConst
};

struct ClassInfo;

struct FieldInfo {
    QString name;
    Type* type;
};

struct Param {
    QString name;
    Type* type;
    ParamMode mode = ParamMode::Value;
    bool hasDefault = false;
    Value def;
};

struct Signature {
    std::vector<Param> params;
    Type* result = nullptr;  // Void type for procedures
};

struct Type {
    TK kind;
    QString name;
    Type* elem = nullptr;             // Array; Set: the member type
    int64_t setLo = 0, setHi = -1;    // Set: the ordinals of its members (at most 64; characters
                                      // up to 65,536)
    QStringList enumNames;            // Enum
    std::vector<int64_t> enumValues;  // Enum with explicit values (empty: 0, 1, ...)
    std::vector<FieldInfo> fields;    // Record
    // Static array: a record-like value of hi - lo + 1 elements of type elem, indexed by an
    // ordinal type (Integer, Boolean or an enumeration)
    Type* index = nullptr;
    int64_t lo = 0, hi = -1;
    bool isStatic() const { return kind == TK::Record && elem; }
    // A set of characters (of Char, AnsiChar or a character range): its bits stand in a string
    bool isCharSet() const { return kind == TK::Set && elem && elem->kind == TK::Str; }
    // Record: methods (Self is their first, by-reference parameter) and constants, by lower name
    std::unordered_map<QString, std::vector<Routine*>> methods;
    std::unordered_map<QString, std::pair<Type*, Value>> constants;
    ClassInfo* cls = nullptr;   // Class
    Type* helperFor = nullptr;  // a helper (a Record without fields): the type it extends
    Signature sig;              // Func
    int64_t enumValue(int k) const { return enumValues.empty() ? k : enumValues[size_t(k)]; }
    bool hasOrdinal(int64_t v) const {
        if (enumValues.empty()) return v >= 0 && v < enumNames.size();
        return std::find(enumValues.begin(), enumValues.end(), v) != enumValues.end();
    }
    int fieldIndex(const QString& n) const {
        for (size_t k = 0; k < fields.size(); ++k)
            if (fields[k].name.compare(n, Qt::CaseInsensitive) == 0) return int(k);
        return -1;
    }
};

struct Heap {
    virtual ~Heap() = default;
};
// Releases the heap references of n dying values without recursing: a value released inside
// another release is parked and freed by the outermost one, so a chain of a million objects or
// arrays frees in a loop instead of a million calls deep.
void releaseHeapValues(Value* p, size_t n);
// Heap values that may stand in a reference cycle are listed while they live, so the end of a run
// can break the cycles (T has list, prevLive and nextLive).
template <class T>
struct LiveList {
    T* head = nullptr;
    void add(T* o) {
        o->list = this;
        o->nextLive = head;
        if (head) head->prevLive = o;
        head = o;
    }
    void remove(T* o) {
        if (o->prevLive)
            o->prevLive->nextLive = o->nextLive;
        else
            head = o->nextLive;
        if (o->nextLive) o->nextLive->prevLive = o->prevLive;
        o->list = nullptr;
        o->prevLive = o->nextLive = nullptr;
    }
};

struct Array;
// Arrays whose elements can reach an array again (Variants, records, arrays, objects), made while
// a run is active: a Variant array may hold itself.
struct ArrayList : LiveList<Array> {
    void breakCycles();  // empties every listed array, then forgets them
};

struct Array : Heap {
    Type* type;  // the array type
    std::vector<Value> items;
    int64_t low = 0;  // the index of the first element as a Variant array sees it
    // A constant's data (held by the program, or a run's copy of a typed constant): storing it
    // anywhere stores a copy, so no run or call changes what the next one reads.
    bool constant = false;
    LiveList<Array>* list = nullptr;
    Array *prevLive = nullptr, *nextLive = nullptr;
    explicit Array(Type* t);
    ~Array() override;
};
// Lists the arrays made on this thread in the run's list while a run is active (and puts the
// previous run's list back at the end of the scope: runs of other engines may nest).
class ArrayListScope {
public:
    explicit ArrayListScope(ArrayList* l);
    ~ArrayListScope();
    ArrayListScope(const ArrayListScope&) = delete;
    ArrayListScope& operator=(const ArrayListScope&) = delete;

private:
    ArrayList* saved_;
};
// The fields of an object or record: Values stored right behind their owner, in the same
// allocation (newObj, newRecord), so creating one costs one allocation and its fields share its
// cache lines.
class InlineValues {
public:
    Value& operator[](size_t k) { return p_[k]; }
    const Value& operator[](size_t k) const { return p_[k]; }
    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    Value* begin() { return p_; }
    Value* end() { return p_ + n_; }

private:
    friend struct Obj;
    friend struct Record;
    void init(Value* const* tail, size_t n) {
        p_ = *tail;
        n_ = n;
        for (size_t k = 0; k < n; ++k) new (p_ + k) Value();
    }
    void destroy() {
        releaseHeapValues(p_, n_);
        for (size_t k = 0; k < n_; ++k) p_[k].~Value();
    }
    Value* p_ = nullptr;
    size_t n_ = 0;
};

struct Record : Heap {
    Type* type;
    InlineValues fields;
    Record(Type* t, size_t n, Value* const* tail) : type(t) { fields.init(tail, n); }
    ~Record() override { fields.destroy(); }
};
// A new record (or static array) of the type with n fields at their zero state.
std::shared_ptr<Record> newRecord(Type* t, size_t n);

struct Stmt;
struct Expr;

struct Routine {
    QString name;
    Signature sig;
    int line = 0, col = 0;
    int nslots = 0;
    int resultSlot = -1;
    Stmt* body = nullptr;
    std::vector<std::pair<int, Type*>> initSlots;  // slots whose default needs building
    std::vector<VT> startKinds;  // per slot: the kind it starts as (its zero payload)
    bool frameReady = false;     // finishFrame ran: startKinds and heavySlots describe the frame
    // A script routine whose calls bind its frame in place (CallExpr::callDirect): it has a body
    // and is neither nested nor a destructor.
    bool direct = false;
    std::vector<int> heavySlots;  // slots that may hold a string or a heap value
    int frameSize = 1;            // slots a call pushes (at least one), set by finishFrame
    // Set by finishFrame: no slot needs a built default or may hold a string or a heap value,
    // so a call builds nothing before the body and clears nothing after it.
    bool scalarFrame = false;
    // Notes a slot's type as it is allocated (byRef: it holds a reference to the caller's value).
    void noteSlot(int slot, const Type* t, bool byRef = false);
    // Splits the slots to initialise into start kinds and built defaults, once the body is done.
    void finishFrame();
    NativeFn native;
    bool forward = false, defined = false;
    // Methods
    ClassInfo* owner = nullptr;
    Visibility visibility = Visibility::Public;
    bool isVirtual = false, isAbstract = false, isClassMethod = false, isConstructor = false;
    bool isDestructor = false, isOverload = false;
    int vindex = -1;
    int selfSlot = -1;          // script methods: the slot holding Self
    int classSelfSlot = -1;     // script class methods: the slot holding Self, the class
    Routine* parent = nullptr;  // nested routines: the routine they are declared in
    Type* record = nullptr;     // record methods: the record type of their Self parameter
    int outerSlot = -1;         // nested routines: the slot holding the parent's frame
    // Built-in behaviour of engine classes
    enum Builtin {
        None,
        ObjCreate,
        ObjFree,
        ObjDestroy,
        ObjClassName,
        ExcCreate,
        ExcCreateFmt
    } builtin = None;
    bool isMethod() const { return owner != nullptr; }
};

struct PropInfo {
    QString name;
    Type* type;
    std::vector<Routine*> getters, setters;  // overloads of the accessors
    int readField = -1, writeField = -1;     // field accessors (object field indexes)
    std::vector<Param> index;
    bool isDefault = false;
    Visibility visibility = Visibility::Public;
    ClassInfo* owner = nullptr;
};

// A field declared by a script class.
struct ClassField {
    QString name;
    Type* type;
    int index;  // into Obj::fields
    Visibility visibility;
};

struct ClassInfo {
    QString name;
    ClassInfo* parent = nullptr;
    Type* type = nullptr;
    std::map<QString, std::vector<Routine*>> methods;  // lower-case name -> overloads
    std::map<QString, PropInfo*> props;
    PropInfo* defaultProp = nullptr;
    std::vector<Routine*> vtable;
    std::map<QString, Routine*> operators;  // "+=", "-=", "in"
    NativeFn destructor;
    int nfields = 0;
    int depth = 0;  // ancestors above this class
    bool isException = false;
    bool isScript = false, isInterface = false, isAbstract = false, forward = false;
    std::vector<ClassField> fields;                 // script fields of this class
    std::vector<std::pair<int, Type*>> fieldInits;  // fields (of the whole chain) needing a default
    std::map<QString, int> classVars;               // lower-case name -> global slot
    std::map<QString, Type*> classVarTypes;
    std::map<QString, struct ConstExpr*> constants;      // class constants
    std::vector<ClassInfo*> interfaces;                  // implemented interfaces
    std::map<const Routine*, Routine*> implementations;  // interface method -> this class's method
    bool inherits(const ClassInfo* c) const {
        for (auto* k = this; k; k = k->parent) {
            if (k == c) return true;
            for (ClassInfo* i : k->interfaces)
                if (i->inherits(c)) return true;
        }
        return false;
    }
};

struct ObjList;

struct Obj : Heap, std::enable_shared_from_this<Obj> {
    ClassInfo* cls;
    void* native = nullptr;
    bool owned = false;
    bool destroyed = false;
    InlineValues fields;
    const Engine* engine = nullptr;
    // Objects with fields are listed while they live, so the end of a run can break cycles.
    LiveList<Obj>* list = nullptr;
    Obj *prevLive = nullptr, *nextLive = nullptr;
    // tail: room for the class's fields behind the object (see newObj)
    Obj(ClassInfo* c, const Engine* e, Value* const* tail) : cls(c), engine(e) {
        fields.init(tail, size_t(c->nfields));
    }
    ~Obj() override;
};
// A new object of the class with its fields at their zero state.
std::shared_ptr<Obj> newObj(ClassInfo* cls, const Engine* e);

struct ObjList : LiveList<Obj> {
    void breakCycles();  // clears the fields of every listed object, then forgets the rest
};

// An engine error raised by library code: becomes an Exception at the calling node.
struct ScriptError : fxn::Exception {
    using fxn::Exception::Exception;
    ScriptError(const QString& message, const char* scriptClass)
        : fxn::Exception(message), scriptClass(scriptClass) {}
    const char* scriptClass = nullptr;  // an engine exception class; none: Exception
};

// A script exception in flight: the exception object and where it was raised.
struct ScriptThrow {
    std::shared_ptr<Obj> exc;
    int line, col;
};
// Cancel requests unwind the whole run and are not catchable by scripts.
struct CancelRun {};

enum class Flow { Normal, Break, Continue, Exit };

struct Node {
    int line = 0, col = 0;
    virtual ~Node() = default;
};

// How an expression may be assigned to.
enum class LV : uint8_t { None, Storage, StrChar, Property, Temp, ReadOnly, ForVar };

struct Expr : Node {
    Type* type = nullptr;
    LV lv = LV::None;
    bool pure = false;  // depends on constants only: folded at compile time
    // A typed constant or a part of it: its elements and fields are read-only and no member
    // changes it (the data itself is copied per run and wherever it is stored).
    bool frozen = false;
    int height = 1;  // nodes on the longest path below: evaluation recursion is bounded
    virtual void eval(Exec& x, Value& out) = 0;
    virtual int64_t evalInt(Exec& x) {
        Value v;
        eval(x, v);
        return v.i;
    }
    virtual double evalFloat(Exec& x) {
        Value v;
        eval(x, v);
        return v.f;
    }
    virtual bool evalBool(Exec& x) {
        Value v;
        eval(x, v);
        return v.b;
    }
    virtual QString evalStr(Exec& x) {
        Value v;
        eval(x, v);
        return std::move(v.s);
    }
    // The string in place when the expression is a constant or a variable (no copy made),
    // else nullptr: the caller evaluates it.
    virtual const QString* strRef(Exec&) { return nullptr; }
    virtual Value* ref(Exec&) { return nullptr; }  // storage of an LV::Storage
    virtual void assign(Exec& x, Value& v) {
        *ref(x) = std::move(v);
    }  // LV::Storage/Property/StrChar
    // The value in place when the expression is storage, else evaluated into hold.
    const Value* peek(Exec& x, Value& hold) {
        if (lv == LV::Storage)
            if (Value* r = ref(x)) return r;
        eval(x, hold);
        return &hold;
    }
    virtual bool isConst() const { return false; }
    virtual bool isArrayCtor() const { return false; }
};

struct Stmt : Node {
    virtual Flow exec(Exec& x) = 0;
};

// Frames live on a segmented value stack, so pointers to slots stay valid while a frame lives.
// The caller keeps the mark push gives and hands it back to pop. Slots above the top hold no
// string and no heap value; push sets the tags and payloads.
class ValueStack {
public:
    struct Mark {
        int chunk, top;
    };
    // n slots in the zero state (Empty).
    Value* push(int n, Mark& mark) {
        Value* base = take(n, mark);
        for (Value *v = base, *end = base + n; v < end; ++v) {
            v->t = VT::Empty;
            v->i = 0;
        }
        return base;
    }
    // A routine's frame: slot k starts as kinds[k] with a zero payload.
    [[gnu::always_inline]] Value* push(int n, Mark& mark, const VT* kinds) {
        Value* base = take(n, mark);
        for (int k = 0; k < n; ++k) {
            base[k].t = kinds[k];
            base[k].i = 0;
        }
        return base;
    }
    void pop(Value* base, int n, const Mark& mark) {
        for (int k = 0; k < n; ++k) clearHeavy(base[k]);
        restore(mark);
    }
    // The same for a frame where only the slots listed in heavy may hold a string or a heap
    // value (a routine's frame: its typed scalar slots never do).
    [[gnu::always_inline]] void pop(Value* base, const Mark& mark, const int* heavy,
                                    size_t nheavy) {
        for (size_t k = 0; k < nheavy; ++k) clearHeavy(base[heavy[k]]);
        restore(mark);
    }
    // Pops a frame none of whose slots holds a string or a heap value.
    [[gnu::always_inline]] void restoreTo(const Mark& mark) { restore(mark); }
    static constexpr int kChunk = 1 << 14;

private:
    static constexpr int kSameChunk = -2;
    static void clearHeavy(Value& v) {
        if (v.h) v.h.reset();
        if (!v.s.isNull()) v.s = QString();
    }
    [[gnu::always_inline]] Value* take(int n, Mark& mark) {
        if (top_ + n <= kChunk) [[likely]] {
            mark = {kSameChunk, top_};
            Value* base = chunk_ + top_;
            top_ += n;
            return base;
        }
        return takeChunk(n, mark);
    }
    Value* takeChunk(int n, Mark& mark) {
        if (n > kChunk) n = kChunk;
        mark = {cur_, top_};
        ++cur_;
        if (cur_ >= int(chunks_.size())) chunks_.emplace_back(new Value[kChunk]);
        chunk_ = chunks_[size_t(cur_)].get();
        top_ = n;
        return chunk_;
    }
    void restore(const Mark& mark) {
        if (mark.chunk != kSameChunk) {
            cur_ = mark.chunk;
            chunk_ = cur_ >= 0 ? chunks_[size_t(cur_)].get() : nullptr;
        }
        top_ = mark.top;
    }
    std::vector<std::unique_ptr<Value[]>> chunks_;
    Value* chunk_ = nullptr;  // the current chunk
    int cur_ = -1;
    int top_ = kChunk;  // no chunk yet: the first push takes one
};

// An active script call, linked from the innermost: what an exception's StackTrace lists.
struct CallSite {
    const Routine* r;
    const Node* at;  // where it was called
    CallSite* up;
};

struct Exec {
    Engine* engine;
    Program* program;
    std::vector<Value> globals;
    Value* frame = nullptr;
    ValueStack stack;
    int depth = 0;
    int maxDepth = 1024;
    const char* stackBase = nullptr;
    std::vector<ScriptThrow> handling;  // exceptions being handled (for "raise;")
    CallSite* calls = nullptr;          // innermost active script call
    ObjList objects;                    // objects with fields, to break cycles at the end
    ArrayList arrays;                   // arrays that may hold cycles, emptied at the end
    bool running = false;
    int64_t heapBase = 0;      // heap in use when the run began
    int objectsUnchecked = 0;  // objects made since the heap was last measured
    // On every loop back-edge and script call: one load and a branch inline, the throw apart.
    [[gnu::always_inline]] void checkCancel() {
        if (engine->cancel.load(std::memory_order_relaxed)) [[unlikely]]
            cancelRun();
    }
    [[noreturn, gnu::cold, gnu::noinline]] static void cancelRun() { throw CancelRun{}; }
    ~Exec();
};

// Program internals.
struct Program::Impl {
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<std::unique_ptr<Type>> types;
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::vector<std::unique_ptr<PropInfo>> props;
    std::vector<Value> constants;  // values of bound instances and other program-held values
    Stmt* main = nullptr;
    int nglobals = 0;
    std::vector<std::pair<int, Type*>> globalInits;
    std::vector<std::pair<int, Value>> instanceGlobals;
    std::unordered_map<QString, Routine*> routinesByName;   // lower-case, script routines
    std::unordered_map<QString, ClassInfo*> classesByName;  // lower-case
    std::unordered_map<QString, Type*> typesByName;         // lower-case, for the host
    QStringList declared;                                   // lower-case script names
    ClassInfo* exceptionClass = nullptr;
    ClassInfo* hostExceptionClass = nullptr;
    Type* tInt = nullptr;
    Type* tFloat = nullptr;
    Type* tBool = nullptr;
    Type* tStr = nullptr;
    Type* tVariant = nullptr;
    Type* tVoid = nullptr;
    Type* tNil = nullptr;
    Type* tConstArray = nullptr;
    Type* tVariantArray = nullptr;  // array of Variant: what VarArrayCreate and VarArrayOf make
};

// Runtime helpers shared by the nodes and the library.
[[noreturn]] void raise(Exec& x, const Node* at, const QString& message);

// The run's memory budget. Growth of at least kMemoryCheckBytes is measured against the heap in
// use since the run began (smaller growth is never the one that exhausts memory, and measuring
// costs more than it); a breach raises "Out of memory" at the node, before the allocation.
constexpr int64_t kMemoryCheckBytes = int64_t(1) << 20;
int64_t heapInUse();
void reserveMemorySlow(Exec& x, const Node* at, int64_t bytes);
inline void reserveMemory(Exec& x, const Node* at, int64_t bytes) {
    if (bytes >= kMemoryCheckBytes) reserveMemorySlow(x, at, bytes);
}
// Before appending to a: reserves the next doubling when the vector is full.
void reserveArrayGrowth(Exec& x, const Node* at, std::vector<Value>& items, size_t extra = 1);
[[noreturn]] void raiseOutOfMemory(Exec& x, const Node* at);
// Objects are small, each below the growth worth measuring, yet a script may make millions: the
// heap is measured once per kObjectsPerCheck objects made.
constexpr int kObjectsPerCheck = 4096;
void checkObjectMemory(Exec& x, const Node* at);
[[noreturn]] void raiseAt(Exec& x, int line, int col, const QString& message);
std::shared_ptr<Obj> newException(Exec& x, ClassInfo* cls, const QString& message);
// Exception fields: Message, StackTrace, and EHostException's ExceptionClass.
constexpr int kExcTraceField = 1, kExcClassField = 2;
// Fills an exception's StackTrace (once) with the active calls, the innermost raising at
// line:col.
void setStackTrace(Exec& x, Obj& exc, int line, int col);
Value defaultValue(Type* t);
// The kind a value of type t starts as when its default is that tag on a zero payload (numbers,
// strings, nil references); Empty when the default must be built (records, arrays, Variants).
VT zeroKind(const Type* t);
// The value as it is stored: records copied, a constant's array copied, other arrays shared.
Value cloneValue(const Value& v);
inline bool isConstantArray(const Value& v) {
    return v.t == VT::Array && v.h && static_cast<const Array*>(v.h.get())->constant;
}
// Marks the arrays of a value the compiler made (in records and arrays, at any depth) as a
// constant's data.
void markConstant(Value& v);
// A copy of a constant's data: its arrays and records copied at every depth (what a script stored
// in them shared), the copied arrays still constant when keepConstant.
Value copyConstant(const Value& v, bool keepConstant);
void copyRecordInto(Record& dst, const Record& src);  // deep copy of records, others as they are
void storeInto(Value& dst, const Value& src, Type* t);
QString typeName(VT t);
bool valuesEqual(const Value& a, const Value& b);
int compareValues(const Value& a, const Value& b);  // scalars and strings
// Up to `precision` significant digits (1 to 17), no trailing zeros; fixed notation for
// 1e-5 <= |f| < 1e15 when the exponent is below the precision, else "1.5E-10".
QString floatToStr(double f, int precision = 15);
QString formatString(Exec* x, const QString& fmt, const std::vector<Value>& args, bool& ok,
                     QString& badItem);
QString formatDateTime(const QString& fmt, double dt);
// Date-times: days since kEpoch, the fraction the time of day.
extern const QDate kEpoch;
QDateTime toQt(double dt);
double fromQt(const QDateTime& t);
void callRoutine(Exec& x, Routine* r, Value* args, Obj* self, Value& result, const Node* at);
Value makeObject(Exec& x, ClassInfo* cls, void* native, bool owned);
Value objectValue(Obj* o);
// Free and Destroy: runs the (script) destructor once, then the host's; a raising destructor
// still leaves the object destroyed.
void freeObject(Exec& x, const Node* at, Obj* o);
// A class method's Self is cls, else the class of self, else its own class.
void invokeRoutine(Exec& x, Routine* r, const std::vector<struct Arg>& args, Obj* self, Value& out,
                   const Node* at, const std::vector<int>* outerPath = nullptr,
                   ClassInfo* cls = nullptr);
void checkObject(Exec& x, const Node* at, const Value& v);
// A class reference value of c.
Value classValue(ClassInfo* c);
// The routine a call of r on o runs: an interface's method maps to the class's method, and a
// virtual method answers through the object's table, so the run-time class's override runs.
Routine* runTimeTarget(Exec& x, const Node* at, Routine* r, Obj* o);
void destroyObject(Exec& x, const Node* at, Obj* o);
void registerSystemUnit(Engine& e);
QString variantTypeName(const Value& v);
// A Variant's value as a value of type t (scalars by the Variant rules, objects with a class
// check, arrays element by element); raises the conversion errors at the node.
Value variantTo(Exec& x, const Node* at, Value v, Type* t);
// The one way a message record is made: compile errors, warnings, the lexer's and run-time errors.
inline Message makeMessage(const QString& scriptName, MessageKind kind, int line, int col,
                           const QString& text) {
    Message m;
    m.kind = kind;
    m.line = line;
    m.column = col;
    m.text = text;
    m.scriptName = scriptName;
    return m;
}

// Calls a function reference (a routine or a method bound to its object) with value arguments.
Value callFunctionRef(Exec& x, const Value& fn, std::vector<Value> args, const Node* at);

// Longest string or array a routine may create.
constexpr int64_t kMaxArrayLength = int64_t(1) << 28;
// Elements of one static array type, nested static arrays and records counted in
constexpr int64_t kMaxStaticCells = int64_t(1) << 16;

// Turns host and conversion errors into script exceptions at the given node.
template <class F>
void guarded(Exec& x, const Node* at, F&& f) {
    try {
        f();
    } catch (ScriptThrow&) {
        throw;
    } catch (CancelRun&) {
        throw;
    } catch (ScriptError& e) {
        ClassInfo* cls = x.program->d->exceptionClass;
        if (e.scriptClass) cls = x.program->d->classesByName[QString::fromLatin1(e.scriptClass)];
        auto o = newException(x, cls, e.Message());
        setStackTrace(x, *o, at ? at->line : 0, at ? at->col : 0);
        throw ScriptThrow{o, at ? at->line : 0, at ? at->col : 0};
    } catch (fxn::Exception& e) {
        auto o = newException(x, x.program->d->hostExceptionClass, e.Message());
        o->fields[kExcClassField] = Value::fromStr(e.ClassName());
        setStackTrace(x, *o, at ? at->line : 0, at ? at->col : 0);
        throw ScriptThrow{o, at ? at->line : 0, at ? at->col : 0};
    } catch (std::exception& e) {
        auto o = newException(x, x.program->d->hostExceptionClass, QString::fromUtf8(e.what()));
        o->fields[kExcClassField] = Value::fromStr(QStringLiteral("Exception"));
        setStackTrace(x, *o, at ? at->line : 0, at ? at->col : 0);
        throw ScriptThrow{o, at ? at->line : 0, at ? at->col : 0};
    }
}

}  // namespace fxn::script
