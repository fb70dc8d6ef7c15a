// Script engine: the host interface of the Object Pascal dialect of templates and scripts.
// A host registers units (types, classes, routines, global instances), compiles sources and runs
// them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace fxn::script {

struct Heap;
struct Obj;
struct Routine;
struct Exec;
struct Type;
class Engine;
class Program;

// Kinds of values a script slot holds. Variants hold one of Empty..Str.
// Class: a class reference (p the class, nullptr for nil). Lazy: a lazy parameter's slot (p its
// argument's expression and the caller's frame).
enum class VT : uint8_t {
    Empty,
    Null,
    Int,
    Float,
    Bool,
    Str,
    Ref,
    Array,
    Record,
    Object,
    Func,
    Class,
    Lazy
};

// A script value: scalars inline, strings as QString, arrays, records and objects on the heap.
class Value {
public:
    VT t = VT::Empty;
    union {
        int64_t i;
        double f;
        bool b;
        void* p;
    };
    QString s;
    std::shared_ptr<Heap> h;

    Value() : i(0) {}
    static Value fromInt(int64_t v) {
        Value r;
        r.t = VT::Int;
        r.i = v;
        return r;
    }
    static Value fromFloat(double v) {
        Value r;
        r.t = VT::Float;
        r.f = v;
        return r;
    }
    static Value fromBool(bool v) {
        Value r;
        r.t = VT::Bool;
        r.i = 0;
        r.b = v;
        return r;
    }
    static Value fromStr(QString v) {
        Value r;
        r.t = VT::Str;
        r.s = std::move(v);
        return r;
    }
    static Value nil() {  // an object value that is nil
        Value r;
        r.t = VT::Object;
        return r;
    }
    static Value null() {
        Value r;
        r.t = VT::Null;
        return r;
    }
    // Unassigned = invalid QVariant, Null = a null std::nullptr_t QVariant; numbers, booleans,
    // text.
    static Value fromVariant(const QVariant& v);
    QVariant toVariant() const;

    // Variant rules of the language; raise a script error on a failed conversion.
    int64_t asInt() const;
    double asFloat() const;
    bool asBool() const;
    QString asStr() const;

    // Records: fields by name (empty Value if unknown). Arrays: elements.
    Value field(const QString& name) const;
    void setField(const QString& name, Value v);
    int count() const;
    Value item(int index) const;
    void append(Value v);
    // Objects: the bound native object (nullptr for none or nil) and whether the value is nil.
    void* native() const;
    bool isNil() const;
    QString className() const;
};

// The engine's type-checked formatter ("%d", "%s", "%.2f", ...); false when a format item does not
// suit its argument, with error holding the engine's message.
bool formatText(const QString& fmt, const std::vector<Value>& args, QString& result,
                QString& error);

// Out: a var parameter starting at the default. Lazy: the argument is evaluated again, in the
// caller, at each read of the parameter (script routines only).
enum class ParamMode { Value, Const, Var, Out, Lazy };
enum class Visibility { Private, Protected, Public, Published };

struct ParamDecl {
    QString name;
    QString type;  // a type name: "Integer", "array of String", "array of const", a declared name
    ParamMode mode = ParamMode::Value;
    bool hasDefault = false;
    QVariant defaultValue;
};

class CallContext;
using NativeFn = std::function<void(CallContext&)>;

// What a native handler sees: arguments, the bound native object, its result.
class CallContext {
public:
    CallContext(Exec& exec, Routine& routine, Value* args, Obj* self, Value& result)
        : exec_(exec), routine_(routine), args_(args), self_(self), result_(result) {}
    int count() const;
    int indexOf(const QString& paramName) const;  // -1 when no such parameter
    Value& arg(int index);                        // var arguments write back
    int64_t argInt(int index) { return arg(index).asInt(); }
    double argFloat(int index) { return arg(index).asFloat(); }
    bool argBool(int index) { return arg(index).asBool(); }
    QString argStr(int index) { return arg(index).asStr(); }
    QVariant argVariant(int index) { return arg(index).toVariant(); }
    Value& arg(const QString& name) { return arg(indexOf(name)); }

    void* self() const;  // native object of a method call; nullptr for routines
    Obj* selfObject() const { return self_; }
    void setNative(void* native, bool owned);  // in a constructor: binds the new object
    Value& result() { return result_; }
    void setResult(Value v) { result_ = std::move(v); }

    // A script object of a registered class bound to a native object. Owned objects are freed by
    // the destructor handler or the release hook; borrowed ones never by the script.
    Value newObject(const QString& className, void* native, bool owned);
    Value newRecord(const QString& typeName);
    Value newArray(const QString& typeName);
    bool declares(const QString& name) const;  // whether the program declares the name
    // Calls a script function reference; script exceptions propagate through the handler.
    Value call(const Value& function, std::vector<Value> args);
    Exec& exec() { return exec_; }
    // Raises "Out of memory" when aBytes more would exceed the run's memory budget; natives call
    // it before growing what a script holds (small sizes pass unmeasured).
    void reserveMemory(int64_t aBytes);
    // Writes a piece to the engine's output sink (empty pieces are dropped).
    void print(const QString& piece);

private:
    Exec& exec_;
    Routine& routine_;
    Value* args_;
    Obj* self_;
    Value& result_;
};

struct MethodDecl {
    QString name;
    std::vector<ParamDecl> params;
    QString result;  // empty: procedure
    NativeFn fn;
    Visibility visibility = Visibility::Public;
    bool isVirtual = false, isOverride = false, isAbstract = false, isClassMethod = false;
    bool isOverload = false;
};

struct PropertyDecl {
    QString name;
    QString type;
    QString readMethod;   // empty: write-only
    QString writeMethod;  // empty: read-only
    std::vector<ParamDecl> index;
    bool isDefault = false;
    Visibility visibility = Visibility::Public;
};

struct ClassDecl {
    QString name;
    QString ancestor = "TObject";
    std::vector<MethodDecl> constructors;  // named (usually "Create")
    std::vector<MethodDecl> methods;
    std::vector<PropertyDecl> properties;
    NativeFn destructor;                                 // called once with the bound native object
    std::vector<std::pair<QString, QString>> operators;  // "+=", "-=", "in" -> method name
    std::vector<QString> operatorTypes;                  // operand type of each operator

    MethodDecl& addMethod(const QString& name, std::vector<ParamDecl> params, const QString& result,
                          NativeFn fn);
    MethodDecl& addConstructor(const QString& name, std::vector<ParamDecl> params, NativeFn fn);
    PropertyDecl& addProperty(const QString& name, const QString& type, const QString& read,
                              const QString& write = {});
    void addOperator(const QString& op, const QString& operandType, const QString& method);
};

// A named unit of host declarations. Declarations are resolved in order when a compile sets it up.
class Unit {
public:
    explicit Unit(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    bool implicit = true;  // visible without "uses"
    QStringList dependencies;

    void addAlias(const QString& name, const QString& type);
    void addConstant(const QString& name, const QString& type, const QVariant& value);
    void addEnum(const QString& name, const QStringList& values);
    void addRecord(const QString& name, std::vector<std::pair<QString, QString>> fields);
    void addArrayType(const QString& name, const QString& elementType);
    void addFunctionType(const QString& name, std::vector<ParamDecl> params, const QString& result);
    ClassDecl& addClass(const QString& name, const QString& ancestor = "TObject");
    MethodDecl& addFunction(const QString& name, std::vector<ParamDecl> params,
                            const QString& result, NativeFn fn);
    void addInstance(const QString& name, const QString& className);

    struct Decl {
        enum Kind {
            Alias,
            Constant,
            Enum,
            Record,
            Array,
            FuncType,
            Class,
            Function,
            Instance
        } kind;
        QString name, type;
        QVariant value;
        QStringList names;
        std::vector<std::pair<QString, QString>> fields;
        std::vector<ParamDecl> params;
        size_t index = 0;  // into classes_ / functions_
    };
    const std::vector<Decl>& decls() const { return decls_; }
    const ClassDecl& classAt(size_t i) const { return *classes_[i]; }
    const MethodDecl& functionAt(size_t i) const { return *functions_[i]; }

private:
    QString name_;
    std::vector<Decl> decls_;
    std::vector<std::unique_ptr<ClassDecl>> classes_;
    std::vector<std::unique_ptr<MethodDecl>> functions_;
};

enum class MessageKind { Error, Warning, Hint };
struct Message {
    MessageKind kind = MessageKind::Error;
    int line = 0, column = 0;
    QString text;
    QString scriptName;
};

// Binds the global instances of a unit while a compile sets the unit up.
class InstanceBinder {
public:
    virtual ~InstanceBinder() = default;
    virtual void bind(const QString& instanceName, void* native) = 0;
};

// One engine serves one caller on one thread; engines share nothing.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Unit& addUnit(const QString& name);  // existing unit of that name is returned
    Unit* findUnit(const QString& name);
    // Called for each unit at every compile; binds that unit's global instances.
    std::function<void(const QString& unit, InstanceBinder&)> instanceHook;
    // Receives an owned native object that became unreachable undestroyed.
    std::function<void(const QString& className, void* native)> releaseHook;
    // Receives output pieces as produced; empty pieces never arrive.
    std::function<void(const QString&)> output;
    int recursionLimit = 1024;
    std::atomic<bool> cancel{false};
    // The memory a run may take beyond what the process held when it began, in bytes. Growing a
    // string, array or stream past it raises the catchable "Out of memory" at that line, before
    // the allocation.
    int64_t memoryBudget = int64_t(2) << 30;

    // A program is returned also when it has errors; messages gets the compile messages.
    std::unique_ptr<Program> compile(const QString& source, const QString& scriptName,
                                     bool htmlFilter, QList<Message>& messages);
    // Runs the main block once; false with a run-time message when an error ended the run.
    bool execute(Program& program, QList<Message>& messages);
    bool findSymbol(const Program& program, const QString& name) const;
    void beginExecution(Program& program);
    // Calls a routine by name; Unassigned for a procedure; messages get run-time errors.
    QVariant callFunction(const QString& name, const QVariantList& args, QList<Message>& messages);
    void endExecution();

    void emitPiece(const QString& piece) const {
        if (!piece.isEmpty() && output) output(piece);
    }

private:
    std::vector<std::unique_ptr<Unit>> units_;
    std::unique_ptr<Exec> session_;
    Program* sessionProgram_ = nullptr;
    friend class Compiler;
};

// A compiled script. Owns its types, routines and executed form.
class Program {
public:
    ~Program();
    bool hasErrors() const { return errors_ > 0; }
    const QString& name() const { return name_; }

    struct Impl;
    std::unique_ptr<Impl> d;  // engine internals

private:
    Program();
    QString name_;
    int errors_ = 0;
    friend class Engine;
    friend class Compiler;
    friend struct Exec;
    friend class CallContext;
};

}  // namespace fxn::script
