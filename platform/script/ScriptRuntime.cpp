// Script runtime: calls, objects, exceptions, and the engine's
// execute / call-function entry points.
#include <malloc.h>

#include <cmath>
#include "platform/container/Exception.h"
#include "platform/script/ScriptNodes.h"

namespace fxn::script {

// ---- Values --------------------------------------------------------------------------------

// A routine's locals start as their type's zero kind where its default is a tag (the slot is
// already zero: zeroKind), everything else at its built default.
void Routine::noteSlot(int slot, const Type* t, bool byRef) {
    // A by-reference slot holds only a pointer to the caller's storage (bindArgs tags it Ref), so
    // the frame owns nothing in it that would need releasing.
    if (byRef) return;
    // Numbers, booleans and class references never hold a string or a heap value.
    const VT k = zeroKind(t);
    // A kind whose default must be built has zeroKind Empty and so lands here too. Leaving a slot
    // out that can own a string or heap value would let the frame's pop pass over it.
    if (k != VT::Int && k != VT::Float && k != VT::Bool && k != VT::Class)
        heavySlots.push_back(slot);
}

// Splits initSlots by how the default is made. With an Int in slot 2 and a record in slot 3,
// startKinds[2] becomes Int for the frame's push to set, and only slot 3 stays for initLocals. It
// must run once, after all slots are noted: a second run would clear startKinds and no longer find
// the scalar entries.
void Routine::finishFrame() {
    frameReady = true;
    // A routine without slots still gets a frame of one, the same minimum invokeRoutine passes to
    // FrameGuard.
    frameSize = std::max(nslots, 1);
    startKinds.assign(size_t(frameSize), VT::Empty);
    std::vector<std::pair<int, Type*>> built;
    for (auto& init : initSlots) {
        const VT k = zeroKind(init.second);
        if (k == VT::Empty)
            built.push_back(init);
        else
            startKinds[size_t(init.first)] = k;
    }
    initSlots = std::move(built);
    // Nothing to build on entry and nothing to release on exit: the two conditions that let
    // ScalarFrame skip both steps.
    scalarFrame = initSlots.empty() && heavySlots.empty();
}

// The defaults that must be built (the frame's push set the scalar ones).
[[gnu::always_inline]] static inline void initLocals(const Routine* r, Value* base) {
    for (auto& init : r->initSlots) base[init.first] = defaultValue(init.second);
}

// Deep copy of a typed constant. newExec passes keepConstant true, so the run's own copy stays
// marked and is copied again when a script takes it; cloneValue passes false, so the script gets
// an ordinary array that is shared from then on.
Value copyConstant(const Value& v, bool keepConstant) {
    if (!v.h) return v;
    Value out;
    if (v.t == VT::Array) {
        // Only the constant's own arrays are copied: an array a script stored into it is shared
        // as any stored array is (and may hold itself).
        auto* src = static_cast<Array*>(v.h.get());
        if (!src->constant) return v;
        auto a = std::make_shared<Array>(src->type);
        a->low = src->low;
        a->constant = keepConstant;
        a->items.reserve(src->items.size());
        // Elements go through the same rule: a constant array of two constant arrays yields three
        // new arrays, while an unmarked array among the elements is shared.
        for (const Value& it : src->items) a->items.push_back(copyConstant(it, keepConstant));
        out.t = VT::Array;
        out.h = std::move(a);
        return out;
    }
    // Objects and other heap values keep their identity; only records and marked arrays are
    // duplicated.
    if (v.t != VT::Record) return v;
    auto* src = static_cast<Record*>(v.h.get());
    auto r = newRecord(src->type, src->fields.size());
    for (size_t k = 0; k < src->fields.size(); ++k)
        r->fields[k] = copyConstant(src->fields[k], keepConstant);
    out.t = VT::Record;
    out.h = std::move(r);
    return out;
}

// Marks the arrays inside a value, going down through arrays and records but not into objects.
// There is no check for revisits, so the value must not contain itself.
void markConstant(Value& v) {
    if (!v.h) return;
    if (v.t == VT::Array) {
        auto* a = static_cast<Array*>(v.h.get());
        a->constant = true;
        for (Value& it : a->items) markConstant(it);
    } else if (v.t == VT::Record) {
        for (Value& f : static_cast<Record*>(v.h.get())->fields) markConstant(f);
    }
}

// Gives records their value semantics: the record and its nested records are new, and so are
// constant arrays, while ordinary arrays and objects inside stay shared. A record with an Int and
// an ordinary array clones to its own Int and the same array.
Value cloneValue(const Value& v) {
    if (isConstantArray(v)) return copyConstant(v, false);
    if (v.t != VT::Record || !v.h) return v;
    auto* src = static_cast<Record*>(v.h.get());
    auto r = newRecord(src->type, src->fields.size());
    for (size_t k = 0; k < src->fields.size(); ++k) r->fields[k] = cloneValue(src->fields[k]);
    Value out;
    out.t = VT::Record;
    out.h = std::move(r);
    return out;
}

// Assigns field by field into an existing record, so pointers to its fields stay valid and nested
// records can be reused. Records of different field counts leave dst untouched.
void copyRecordInto(Record& dst, const Record& src) {
    if (dst.fields.size() != src.fields.size()) return;
    for (size_t k = 0; k < src.fields.size(); ++k) {
        const Value& f = src.fields[k];
        Value& d = dst.fields[k];
        if (isConstantArray(f))
            d = cloneValue(f);
        else if (f.t != VT::Record)
            d = f;
        else if (f.h && d.t == VT::Record && d.h && d.h.use_count() == 1)
            copyRecordInto(*static_cast<Record*>(d.h.get()), *static_cast<Record*>(f.h.get()));
        else
            d = cloneValue(f);
    }
}

void storeInto(Value& dst, const Value& src, Type*) {
    dst = cloneValue(src);
}

static bool isNumberLike(VT t) {
    return t == VT::Int || t == VT::Float || t == VT::Bool;
}

// Returns -1, 0 or 1. Equal kinds compare directly, Empty and Null adapt to the other side, mixed
// numbers meet as floats and everything else as text. For objects, arrays, functions, classes and
// records the 1 means only "different": swapping the sides gives 1 again, so it is no order to
// sort by.
int compareValues(const Value& a, const Value& b) {
    if (a.t == b.t) {
        switch (a.t) {
            case VT::Int:
                return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
            case VT::Float:
                return a.f < b.f ? -1 : a.f > b.f ? 1 : 0;
            case VT::Bool:
                return int(a.b) - int(b.b);
            case VT::Str: {
                int c = QString::compare(a.s, b.s, Qt::CaseSensitive);
                return c < 0 ? -1 : c > 0 ? 1 : 0;
            }
            case VT::Empty:
            case VT::Null:
                return 0;
            case VT::Object:
            case VT::Array:
                // Arrays compare by identity, not by content: two arrays with the same elements
                // are different.
                return a.h == b.h ? 0 : 1;
            case VT::Func:
            case VT::Class:
                return a.p == b.p ? 0 : 1;
            case VT::Record:
                return valuesEqual(a, b) ? 0 : 1;
            default:
                return 0;
        }
    }
    bool ae = a.t == VT::Empty || a.t == VT::Null, be = b.t == VT::Empty || b.t == VT::Null;
    if (ae && be) return 0;
    // An empty side takes the zero of the other side's kind. Empty against Int 5 compares 0 with 5
    // and gives -1, and against Int -3 gives 1. Against a kind with no such zero, an object for
    // example, the empty side sorts first.
    if (ae) {
        Value d;
        if (b.t == VT::Str)
            d = Value::fromStr(QString());
        else if (isNumberLike(b.t))
            d = Value::fromInt(0);
        else
            return -1;
        return compareValues(d, b);
    }
    // Swapping the sides sends the call into the branch above, and the minus turns the answer
    // back: Int 5 against Empty gives 1.
    if (be) return -compareValues(b, a);
    if (isNumberLike(a.t) && isNumberLike(b.t)) {
        double x = a.asFloat(), y = b.asFloat();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Text order applies once one side is not a number: Int 10 against the string "9" gives -1,
    // because "1" sorts before "9".
    int c = QString::compare(a.asStr(), b.asStr(), Qt::CaseSensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Records are equal when their field counts match and each pair of fields is equal, nested records
// included; both must have their heap part. compareValues sends record pairs here and this sends
// everything else there, so the two recurse into each other only as deep as the records nest.
bool valuesEqual(const Value& a, const Value& b) {
    if (a.t == VT::Record && b.t == VT::Record) {
        auto* x = static_cast<Record*>(a.h.get());
        auto* y = static_cast<Record*>(b.h.get());
        if (x->fields.size() != y->fields.size()) return false;
        for (size_t k = 0; k < x->fields.size(); ++k)
            if (!valuesEqual(x->fields[k], y->fields[k])) return false;
        return true;
    }
    return compareValues(a, b) == 0;
}

// ---- Errors ---------------------------------------------------------------------------------

std::shared_ptr<Obj> newException(Exec& x, ClassInfo* cls, const QString& message) {
    // Built without makeObject, so the fields get no default tags and the object does not join the
    // run's object list. Field 0 is the message, the same slot ExcCreate writes and runtimeMessage
    // reads.
    auto o = newObj(cls, x.engine);
    if (!o->fields.empty()) o->fields[0] = Value::fromStr(message);
    return o;
}

// Writes the trace once: an exception that already has one keeps it, so raising the same object
// again still shows where it first came from. Classes too small to have the trace field are left
// alone.
void setStackTrace(Exec& x, Obj& exc, int line, int col) {
    if (exc.fields.size() <= size_t(kExcTraceField) || !exc.fields[kExcTraceField].s.isEmpty())
        return;
    QString trace;
    auto entry = [&](const Routine* r, int l, int c) {
        QString name = r ? r->name : QStringLiteral("main");
        if (r && r->owner) name = r->owner->name + '.' + name;
        if (!trace.isEmpty()) trace += QLatin1String("\r\n");
        trace += QStringLiteral("%1 [line: %2, column: %3]").arg(name).arg(l).arg(c);
    };
    int shown = 0;
    const CallSite* s = x.calls;
    entry(s ? s->r : nullptr, line, col);
    for (; s && shown < 64; s = s->up, ++shown)
        entry(s->up ? s->up->r : nullptr, s->at ? s->at->line : 0, s->at ? s->at->col : 0);
    // A site left over means the limit of 64 callers cut the walk short, as a runaway recursion
    // does.
    if (s) trace += QLatin1String("\r\n...");
    exc.fields[kExcTraceField] = Value::fromStr(trace);
}

// Does not return. The thrown ScriptThrow shares ownership of the exception object, so the object
// outlives the frames that unwind.
void raiseAt(Exec& x, int line, int col, const QString& message) {
    auto o = newException(x, x.program->d->exceptionClass, message);
    setStackTrace(x, *o, line, col);
    throw ScriptThrow{o, line, col};
}
void raise(Exec& x, const Node* at, const QString& message) {
    // Without a node, as in calls made by the host, the position is reported as 0, 0.
    raiseAt(x, at ? at->line : 0, at ? at->col : 0, message);
}

// uordblks leaves out the large blocks malloc maps directly, so hblkhd is added. The figure is not
// tied to one run, which is why newExec records a starting point in heapBase.
int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

void raiseOutOfMemory(Exec& x, const Node* at) {
    raise(x, at, QStringLiteral("Out of memory"));
}

static bool overBudget(const Exec& x, int64_t bytes) {
    const int64_t budget = x.engine->memoryBudget;
    // The first test makes budget - bytes non-negative and spares the heap query for hopeless
    // requests. Subtracting from the budget, rather than adding to the use, keeps a huge request
    // from overflowing. With budget 100, growth 80 and a request of 30, 80 > 70 refuses it.
    return bytes > budget || heapInUse() - x.heapBase > budget - bytes;
}

void reserveMemorySlow(Exec& x, const Node* at, int64_t bytes) {
    if (overBudget(x, bytes)) raiseOutOfMemory(x, at);
}

void checkObjectMemory(Exec& x, const Node* at) {
    // Reset before the check, so that a script which catches the error starts a new batch instead
    // of being checked again at its next object.
    x.objectsUnchecked = 0;
    if (overBudget(x, 0)) raiseOutOfMemory(x, at);
}

// Checks the budget before a vector grows; it reserves nothing in the vector itself. The call must
// come before the append, while size and capacity still describe the old state.
void reserveArrayGrowth(Exec& x, const Node* at, std::vector<Value>& items, size_t extra) {
    if (items.size() + extra <= items.capacity()) return;
    // Foresees the capacity the vector will ask for: full at 8 with one more element gives max(16,
    // 9) = 16, while adding 20 to it gives max(16, 28) = 28. The length limit is tested first, so
    // the byte count is formed from a bounded number.
    const int64_t next = int64_t(std::max(items.capacity() * 2, items.size() + extra));
    if (next > kMaxArrayLength) raise(x, at, QStringLiteral("Array too large"));
    reserveMemory(x, at, next * int64_t(sizeof(Value)));
}

// Requests below kMemoryCheckBytes pass without a heap query, which would cost more than such a
// small allocation is worth.
void CallContext::reserveMemory(int64_t aBytes) {
    // Raised as an engine error, so it lands at the calling line.
    if (aBytes >= kMemoryCheckBytes && overBudget(exec_, aBytes))
        throw ScriptError(QStringLiteral("Out of memory"));
}

// ---- Calls ----------------------------------------------------------------------------------

namespace {
// Owns a callee's frame and its link in the call chain. It saves x.frame but does not switch it,
// since the arguments must still be evaluated in the caller's frame. The chain points at the site
// member, so the guard must stay where it was built, and nested guards must end in reverse order.
struct FrameGuard {
    Exec& x;
    Value* base;
    int n;
    ValueStack::Mark mark;
    Value* saved;
    CallSite site;
    // Inlined: the frame's set-up and release are the cost of every script call.
    [[gnu::always_inline]] FrameGuard(Exec& x, int n, const Routine* r, const Node* at)
        : x(x), n(n), saved(x.frame), site{r, at, x.calls} {
        // A routine without a body (abstract, never defined) has no description of its frame.
        base = r->frameReady ? x.stack.push(n, mark, r->startKinds.data()) : x.stack.push(n, mark);
        // Depth and call chain change only after the push: if the push throws, the destructor does
        // not run and there is nothing to undo.
        ++x.depth;
        x.calls = &site;
    }
    [[gnu::always_inline]] ~FrameGuard() {
        x.calls = site.up;
        x.frame = saved;
        // Has to match the choice made at the push: a described frame releases just its heavy
        // slots, while one without a description hands over all n.
        if (site.r->frameReady)
            x.stack.pop(base, mark, site.r->heavySlots.data(), site.r->heavySlots.size());
        else
            x.stack.pop(base, n, mark);
        --x.depth;
    }
};
// The frame of a routine whose frame is described (finishFrame ran): what FrameGuard does without
// asking.
struct DirectFrame {
    Exec& x;
    const Routine* r;
    Value* base;
    ValueStack::Mark mark;
    Value* saved;
    CallSite site;
    [[gnu::always_inline]] DirectFrame(Exec& x, const Routine* r, const Node* at)
        : x(x), r(r), saved(x.frame), site{r, at, x.calls} {
        // frameSize and startKinds exist only after finishFrame, so a routine that has not been
        // through it must use FrameGuard.
        base = x.stack.push(r->frameSize, mark, r->startKinds.data());
        ++x.depth;
        x.calls = &site;
    }
    [[gnu::always_inline]] ~DirectFrame() {
        x.calls = site.up;
        x.frame = saved;
        x.stack.pop(base, mark, r->heavySlots.data(), r->heavySlots.size());
        --x.depth;
    }
};
// The same for a routine whose frame holds numbers only (Routine::scalarFrame).
struct ScalarFrame {
    Exec& x;
    Value* base;
    ValueStack::Mark mark;
    Value* saved;
    CallSite site;
    [[gnu::always_inline]] ScalarFrame(Exec& x, const Routine* r, const Node* at)
        : x(x), saved(x.frame), site{r, at, x.calls} {
        base = x.stack.push(r->frameSize, mark, r->startKinds.data());
        ++x.depth;
        x.calls = &site;
    }
    [[gnu::always_inline]] ~ScalarFrame() {
        x.calls = site.up;
        x.frame = saved;
        // Only moves the stack back and visits no slot. A string or heap value left in the frame
        // would not be released, hence the condition on scalarFrame.
        x.stack.restoreTo(mark);
        --x.depth;
    }
};
}  // namespace

static void runBuiltinMethod(Exec& x, Routine* r, Value* args, Obj* self, Value& result,
                             const Node* at) {
    switch (r->builtin) {
        case Routine::ObjFree:
            // Free without an object does nothing, so scripts may free a nil variable.
            if (self) freeObject(x, at, self);
            break;
        case Routine::ObjDestroy:
            if (self) destroyObject(x, at, self);
            break;
        case Routine::ObjClassName:
            // With an object the answer is its run-time class, which may descend from the class
            // that declares the method; without one it is the declaring class.
            result = Value::fromStr(self ? self->cls->name : r->owner->name);
            break;
        case Routine::ExcCreate:
            if (self) self->fields[0] = Value::fromStr(args[0].s);
            break;
        case Routine::ExcCreateFmt: {
            bool ok;
            QString bad;
            std::vector<Value> items;
            // A missing array counts as no format arguments. The elements are copied into a list
            // of their own before formatting.
            if (auto* a = static_cast<Array*>(args[1].h.get())) items = a->items;
            QString s = formatString(&x, args[0].s, items, ok, bad);
            if (!ok)
                raise(
                    x, at,
                    QStringLiteral("Format \"%1\" invalid or incompatible with argument").arg(bad));
            if (self) self->fields[0] = Value::fromStr(s);
            break;
        }
        default:
            break;
    }
}

// Runs a routine whose arguments are already in place. For built-ins and natives args is a bare
// block of values; for script routines it is the callee's frame, and x.frame must already point to
// it.
void callRoutine(Exec& x, Routine* r, Value* args, Obj* self, Value& result, const Node* at) {
    if (r->builtin != Routine::None && r->builtin != Routine::ObjCreate) {
        runBuiltinMethod(x, r, args, self, result, at);
        return;
    }
    // The object exists by the time its constructor is called (CallExpr::eval makes it), so the
    // built-in constructor has nothing left to do.
    if (r->builtin == Routine::ObjCreate) return;
    if (r->isAbstract) raise(x, at, QStringLiteral("Abstract method"));
    if (r->native) {
        // Set before the call, so a native that never touches its result still returns a value of
        // the declared type.
        result = defaultValue(r->sig.result);
        CallContext ctx(x, *r, args, self, result);
        guarded(x, at, [&] { r->native(ctx); });
        return;
    }
    // A routine that is defined but has no body is an empty one and simply returns; only one that
    // was never defined is an error.
    if (!r->body && !r->defined)
        raise(x, at, QStringLiteral("Routine \"%1\" is not implemented").arg(r->name));
    // Script routine: the frame was pushed by the caller with the arguments in place.
    if (r->body) r->body->exec(x);
    // Moved out while x.frame is still the callee's frame, before the caller's guard releases it.
    // Without a result slot, result keeps what it held.
    if (r->resultSlot >= 0) result = std::move(x.frame[r->resultSlot]);
}

[[gnu::cold, gnu::noinline]] static void raiseOverflow(Exec& x, const Node* at) {
    raise(x, at, QStringLiteral("Stack overflow"));
}
[[gnu::cold, gnu::noinline]] static void raiseNotImplemented(Exec& x, const Node* at,
                                                             const Routine* r) {
    raise(x, at, QStringLiteral("Routine \"%1\" is not implemented").arg(r->name));
}
// Before a script call: the recursion limit, the machine stack and a cancel request.
[[gnu::always_inline]] static inline void enterCall(Exec& x, const Node* at) {
    // The address of this local shows how far the machine stack has grown down from stackBase.
    // Beyond 6 MiB (6,291,456 bytes) the script gets an error it can catch instead of a crash of
    // the process. maxDepth alone would not do, as one script call may use much native stack for
    // nested expressions. A null stackBase turns the test off.
    char probe;
    if (x.depth >= x.maxDepth || (x.stackBase && x.stackBase - &probe > 6 * 1024 * 1024))
        raiseOverflow(x, at);
    x.checkCancel();
}

// Binds the arguments of a call into dst.
static void bindArgs(Exec& x, const std::vector<Arg>& args, Value* dst, std::vector<Value>& temps,
                     std::vector<LazyThunk>& thunks) {
    // Argument k goes to slot k, evaluated from left to right while x.frame is still the caller's.
    // The slots may point into temps and thunks, so both must have their full size beforehand and
    // must not grow until the call is over.
    for (size_t k = 0; k < args.size(); ++k) {
        const Arg& a = args[k];
        if (a.mode == ParamMode::Lazy) {
            // Nothing is evaluated yet: the expression travels with the caller's frame, so it can
            // be evaluated later against the caller's variables. The thunk is therefore usable
            // only during the call.
            thunks[k] = LazyThunk{a.e, x.frame};
            dst[k] = Value();
            dst[k].t = VT::Lazy;
            dst[k].p = &thunks[k];
        } else if (a.mode == ParamMode::Var) {
            // The callee works on a temporary, and writeBack assigns it to the expression
            // afterwards. With copyIn the temporary is a private clone and is not assigned back.
            if (a.writeBack) {
                a.e->eval(x, temps[k]);
                if (a.copyIn) temps[k] = cloneValue(temps[k]);
                dst[k].t = VT::Ref;
                dst[k].p = &temps[k];
            } else {
                dst[k].t = VT::Ref;
                dst[k].p = a.e->ref(x);
            }
            // Works through the reference, so it resets the caller's variable or the temporary
            // alike before the callee sees it.
            if (a.reset) *static_cast<Value*>(dst[k].p) = defaultValue(a.reset);
        } else if (a.kind == TK::Int) {
            dst[k].t = VT::Int;
            dst[k].i = a.e->evalInt(x);
        } else if (a.kind == TK::Float) {
            dst[k].t = VT::Float;
            dst[k].f = a.e->evalFloat(x);
        } else {
            a.e->eval(x, dst[k]);
            // A record passed by value must not let the callee change the caller's record.
            // Constant arrays are copied in whatever mode reaches this branch, or the callee could
            // change the constant.
            if ((dst[k].t == VT::Record && a.mode == ParamMode::Value) || isConstantArray(dst[k]))
                dst[k] = cloneValue(dst[k]);
        }
    }
}

static void writeBack(Exec& x, const std::vector<Arg>& args, std::vector<Value>& temps) {
    // Runs only after a normal return: when the callee throws, the expressions keep their old
    // values.
    for (size_t k = 0; k < args.size(); ++k)
        if (args[k].mode == ParamMode::Var && args[k].writeBack && !args[k].copyIn)
            args[k].e->assign(x, temps[k]);
}

void invokeRoutine(Exec& x, Routine* r, const std::vector<Arg>& args, Obj* self, Value& out,
                   const Node* at, const std::vector<int>* outerPath, ClassInfo* cls) {
    // Most calls need no temporaries or thunks, and the empty vectors then allocate nothing.
    bool hasWriteBack = false, hasLazy = false;
    for (auto& a : args) {
        hasWriteBack |= a.writeBack;
        hasLazy |= a.mode == ParamMode::Lazy;
    }
    std::vector<Value> temps(hasWriteBack ? args.size() : 0);
    std::vector<LazyThunk> thunks(hasLazy ? args.size() : 0);
    if (r->native || r->builtin != Routine::None) {
        // At least one slot, so args points to valid storage even for a call without arguments.
        const int n = args.empty() ? 1 : int(args.size());
        // Releases the argument block on every way out, exceptions included. Member b is declared
        // after n and m because its initializer uses both.
        struct Pop {
            Exec& x;
            int n;
            ValueStack::Mark m;
            Value* b = x.stack.push(n, m);
            ~Pop() { x.stack.pop(b, n, m); }
        } pop{x, n, {}};
        Value* base = pop.b;
        bindArgs(x, args, base, temps, thunks);
        // Var arguments reach natives through the reference.
        callRoutine(x, r, base, self, out, at);
        if (hasWriteBack) writeBack(x, args, temps);
        return;
    }
    // Checked before anything is pushed, so a refused call leaves the stack and the call chain as
    // they were.
    enterCall(x, at);
    FrameGuard g(x, r->nslots ? r->nslots : 1, r, at);
    Value* base = g.base;
    bindArgs(x, args, base, temps, thunks);
    initLocals(r, base);
    // The frame's own reference keeps the object alive for the whole body, even if the script
    // clears the variable it was called through.
    if (r->selfSlot >= 0 && self) base[r->selfSlot] = objectValue(self);
    if (r->classSelfSlot >= 0)
        base[r->classSelfSlot] = classValue(cls ? cls : self ? self->cls : r->owner);
    // Links a nested routine to the frame of the routine around it. An empty path means the caller
    // itself is that routine; each slot in the path follows one stored link outward, so a call to
    // a sibling takes one step and both siblings share the same outer frame.
    if (r->outerSlot >= 0) {
        Value* f = x.frame;
        if (outerPath)
            for (int s : *outerPath) f = static_cast<Value*>(f[s].p);
        base[r->outerSlot].p = f;
    }
    // Switched only now: the argument expressions above had to read the caller's locals.
    x.frame = base;
    callRoutine(x, r, base, self, out, at);
    // The targets of the write-back belong to the caller, so its frame must be current again
    // before they are assigned; the guard would restore it only at the end of the scope.
    x.frame = g.saved;
    if (hasWriteBack) writeBack(x, args, temps);
}

Value& CallContext::arg(int index) {
    // Stands in for an index out of range. It is emptied at each such access, so what a native
    // writes there does not reach a later reader.
    static thread_local Value none;
    if (index < 0 || index >= count()) {
        none = Value();
        return none;
    }
    Value& v = args_[index];
    // Follows the reference, so a native reads and writes the caller's variable when the parameter
    // is a var one.
    if (v.t == VT::Ref) return *static_cast<Value*>(v.p);
    return v;
}
int CallContext::count() const {
    // Counts the declared parameters, not the arguments of this call, and arg relies on it as its
    // bound: the argument block must be that long.
    return int(routine_.sig.params.size());
}
int CallContext::indexOf(const QString& paramName) const {
    for (size_t k = 0; k < routine_.sig.params.size(); ++k)
        if (routine_.sig.params[k].name.compare(paramName, Qt::CaseInsensitive) == 0) return int(k);
    return -1;
}
void* CallContext::self() const {
    return self_ ? self_->native : nullptr;
}
void CallContext::setNative(void* native, bool owned) {
    if (self_) {
        self_->native = native;
        self_->owned = owned;
    }
}
Value CallContext::newObject(const QString& className, void* native, bool owned) {
    auto it = exec_.program->d->classesByName.find(className.toLower());
    // An unknown class throws, while an unknown type in newRecord below yields an empty Value the
    // native can test for.
    if (it == exec_.program->d->classesByName.end())
        throw fxn::Exception(QStringLiteral("Unknown class \"%1\"").arg(className));
    return makeObject(exec_, it->second, native, owned);
}
Value CallContext::newRecord(const QString& typeName) {
    auto it = exec_.program->d->typesByName.find(typeName.toLower());
    if (it == exec_.program->d->typesByName.end()) return Value();
    return defaultValue(it->second);
}
Value CallContext::newArray(const QString& typeName) {
    return newRecord(typeName);
}
bool CallContext::declares(const QString& name) const {
    return exec_.program->d->declared.contains(name.toLower());
}
Value callFunctionRef(Exec& x, const Value& fn, std::vector<Value> args, const Node* at) {
    auto* r = static_cast<Routine*>(fn.p);
    if (!r) raise(x, at, QStringLiteral("Function pointer is nil"));
    std::vector<Arg> list;
    std::vector<std::unique_ptr<ConstExpr>> holders;
    // Surplus arguments are dropped. Each Arg holds only a bare pointer, so holders must keep the
    // expressions alive until invokeRoutine returns.
    for (size_t k = 0; k < args.size() && k < r->sig.params.size(); ++k) {
        auto c = std::make_unique<ConstExpr>();
        c->v = std::move(args[k]);
        list.push_back(Arg{c.get(), ParamMode::Value, false});
        holders.push_back(std::move(c));
    }
    Value out;
    // A method reference carries its object in h; for a plain routine it is null and the call runs
    // without Self.
    invokeRoutine(x, r, list, static_cast<Obj*>(fn.h.get()), out, at);
    return out;
}

Value CallContext::call(const Value& function, std::vector<Value> args) {
    return callFunctionRef(exec_, function, std::move(args), nullptr);
}

// Never returns null, so callers may use the class at once.
ClassInfo* evalClassRef(Exec& x, Expr* e) {
    Value v;
    e->eval(x, v);
    if (v.t != VT::Class || !v.p) raise(x, e, QStringLiteral("Class reference is nil"));
    return static_cast<ClassInfo*>(v.p);
}
// The value only points to the class and does not own it.
Value classValue(ClassInfo* c) {
    Value v;
    v.t = VT::Class;
    v.p = c;
    return v;
}
void ObjClassType::eval(Exec& x, Value& out) {
    Value hold;
    const Value& v = *obj->peek(x, hold);
    checkObject(x, this, v);
    out = classValue(static_cast<Obj*>(v.h.get())->cls);
}
void ClassRefName::eval(Exec& x, Value& out) {
    out = Value::fromStr(evalClassRef(x, ref)->name);
}
bool ClassInherits::evalBool(Exec& x) {
    ClassInfo* c = evalClassRef(x, a);
    return c->inherits(evalClassRef(x, b));
}

// Whether a call can bind the frame of t itself: a script routine with a body, not nested, and
// a method only when its frame holds Self; natives, built-ins and destructors take
// invokeRoutine.
static inline bool directTarget(const Routine* t, bool method) {
    // callDirect does not fill the class slot, so a routine that has one must go through
    // invokeRoutine.
    return t->direct && (!method || t->selfSlot >= 0) && t->classSelfSlot < 0;
}

// A call whose frame is bound in place: Self first (the frame keeps the object alive while the
// arguments run), then the arguments straight into their slots, no temporaries; take reads the
// result before the frame goes.
template <class Take>
[[gnu::always_inline]] inline auto CallExpr::callDirect(Exec& x, Routine* target,
                                                        const Value* selfValue, Take&& take) {
    // The caller must have checked directTarget. Nothing here handles lazy, write-back or reset
    // arguments either, so calls marked fast must have none.
    enterCall(x, this);
    DirectFrame g(x, target, this);
    Value* base = g.base;
    if (selfValue) {
        Value& s = base[target->selfSlot];
        s.t = VT::Object;
        s.h = selfValue->h;
    }
    Value* slot = base;
    for (const Arg *a = args.data(), *end = a + args.size(); a < end; ++a, ++slot) {
        if (a->kind == TK::Int) {
            slot->t = VT::Int;
            slot->i = a->value.get(x);
        } else if (a->kind == TK::Float) {
            slot->t = VT::Float;
            slot->f = a->e->evalFloat(x);
        } else if (a->mode == ParamMode::Var) {
            slot->t = VT::Ref;
            slot->p = a->e->ref(x);
        } else {
            a->e->eval(x, *slot);
            if ((slot->t == VT::Record && a->mode == ParamMode::Value) || isConstantArray(*slot))
                *slot = cloneValue(*slot);
        }
    }
    // The locals get their defaults and the frame is switched only after the last argument has
    // been evaluated in the caller's frame.
    initLocals(target, base);
    x.frame = base;
    target->body->exec(x);
    // The result is taken while g still holds the frame; its destructor then releases the slots
    // and restores x.frame and the call chain.
    return take(base, target->resultSlot);
}

// Picks the routine to run and yields the object. sv may point at the variable itself or at hold,
// so hold must outlive its use.
Routine* CallExpr::methodTarget(Exec& x, Value& hold, const Value*& sv, Obj*& o) {
    // The object is read in place; a script method's frame holds it in its Self slot, any
    // other call holds it here.
    sv = self->peek(x, hold);
    // Free on a nil object is allowed through and leaves o null, which callSlow treats as nothing
    // to do. Other methods raise on nil, and all of them, Free included, raise on a destroyed
    // object.
    if (!(r->builtin == Routine::ObjFree && !sv->h)) checkObject(x, this, *sv);
    o = static_cast<Obj*>(sv->h.get());
    return o && dispatch ? dispatchTarget(x, o) : r;
}

void CallExpr::eval(Exec& x, Value& out) {
    Obj* o = nullptr;
    Value selfVal;
    Routine* target = r;
    if (newClass) {
        // Through a class reference: the referenced class is built and its override of a
        // virtual constructor runs.
        ClassInfo* k = newClass;
        if (newClassRef) {
            k = evalClassRef(x, newClassRef);
            // The class in the reference may override the constructor, so its table decides. A
            // class without that entry keeps r.
            if (r->vindex >= 0 && r->vindex < int(k->vtable.size()))
                target = k->vtable[size_t(r->vindex)];
        }
        // A heap query for each object would be slow, so the budget is checked once per
        // kObjectsPerCheck creations.
        if (++x.objectsUnchecked >= kObjectsPerCheck) [[unlikely]]
            checkObjectMemory(x, this);
        selfVal = makeObject(x, k, nullptr, false);
        o = static_cast<Obj*>(selfVal.h.get());
        try {
            // A constructor's own result is ignored, because the value of the expression is the
            // object in selfVal.
            if (fast && directTarget(target, true))
                callDirect(x, target, &selfVal, [](Value*, int) {});
            else
                invokeRoutine(x, target, args, o, out, this);
        } catch (ScriptThrow&) {
            // A failed constructor destroys what it built; the destructor's own errors give way
            // to the constructor's.
            if (!o->destroyed) {
                // The inner handler keeps an error of the destructor from replacing the
                // constructor's, which is rethrown below. A destructor that already ran is not run
                // again.
                try {
                    freeObject(x, this, o);
                } catch (ScriptThrow&) {
                }
            }
            throw;
        }
        out = std::move(selfVal);
        return;
    }
    if (classSelf) return callClassMethod(x, out);
    // A target without a result slot leaves out as it was.
    auto result = [&out](Value* base, int slot) {
        if (slot >= 0) out = std::move(base[slot]);
    };
    const Value* sv = nullptr;
    if (self) {
        target = methodTarget(x, selfVal, sv, o);
        if (fast && o && directTarget(target, true)) return callDirect(x, target, sv, result);
    } else if (fast && directTarget(r, false)) {
        return callDirect(x, r, nullptr, result);
    }
    callSlow(x, out, target, o, sv, selfVal);
}

void CallExpr::callSlow(Exec& x, Value& out, Routine* target, Obj* o, const Value* sv,
                        Value& hold) {
    // sv may point into a variable the callee can overwrite. When the target's frame does not hold
    // Self, or the target is a destructor, hold takes its own reference, so o is still valid after
    // the call.
    if (sv && sv != &hold && (target->selfSlot < 0 || target->isDestructor)) hold = *sv;
    if (r->builtin == Routine::ObjFree && !o) return;
    invokeRoutine(x, target, args, o, out, this, nested ? &outerPath : nullptr);
    // The body of a script destructor only does its own clean-up; the object is marked destroyed
    // here, unless the body already ended that way.
    if (target->isDestructor && o && !o->destroyed) destroyObject(x, this, o);
}

// Finds the routine for the object's run-time class in two steps: an interface method is mapped to
// the implementing one, and then the virtual table may replace that with a descendant's override.
// Without an object, or without a table index, the declared routine stands.
Routine* runTimeTarget(Exec& x, const Node* at, Routine* r, Obj* o) {
    if (!o) return r;
    if (r->owner && r->owner->isInterface) {
        auto it = o->cls->implementations.find(r);
        if (it == o->cls->implementations.end()) raise(x, at, QStringLiteral("Abstract method"));
        r = it->second;
    }
    if (r->vindex >= 0 && r->vindex < int(o->cls->vtable.size()))
        return o->cls->vtable[size_t(r->vindex)];
    return r;
}

// A class method through a class: a virtual one answers from that class's table.
void CallExpr::callClassMethod(Exec& x, Value& out) {
    ClassInfo* k = evalClassRef(x, classSelf);
    Routine* target = r;
    if (dispatch && r->vindex >= 0 && r->vindex < int(k->vtable.size()))
        target = k->vtable[size_t(r->vindex)];
    // There is no object here, so k is handed over as the class the method sees as its own; a
    // descendant's method thus learns which class it was called through.
    invokeRoutine(x, target, args, nullptr, out, this, nested ? &outerPath : nullptr, k);
}

Routine* CallExpr::dispatchTarget(Exec& x, Obj* o) {
    return runTimeTarget(x, this, r, o);
}

int64_t CallExpr::evalIntThroughValue(Exec& x) {
    Value v;
    eval(x, v);
    return v.i;
}

static inline int64_t intResult(Value* base, int slot) {
    // A routine without a result reads as 0.
    return slot >= 0 ? base[slot].i : 0;
}

int64_t CallExpr::evalInt(Exec& x) {
    // Tried from the most special case to the most general. intArgs with a direct routine means
    // that no Self, string or record has to be bound, so the loop writes plain integers only.
    if (intArgs && r->direct && r->scalarFrame) {
        // The commonest call of all ("Fib(n - 1)"): Integer values into a script routine whose
        // frame holds numbers only.
        enterCall(x, this);
        ScalarFrame g(x, r, this);
        Value* slot = g.base;
        for (const Arg *a = args.data(), *end = a + args.size(); a < end; ++a, ++slot) {
            slot->t = VT::Int;
            slot->i = a->value.get(x);
        }
        // Set after the loop, since "n" in "Fib(n - 1)" must still be read from the caller's
        // frame.
        x.frame = g.base;
        r->body->exec(x);
        return intResult(g.base, r->resultSlot);
    }
    if (intArgs && r->direct) {
        enterCall(x, this);
        DirectFrame g(x, r, this);
        Value* slot = g.base;
        for (const Arg *a = args.data(), *end = a + args.size(); a < end; ++a, ++slot) {
            slot->t = VT::Int;
            slot->i = a->value.get(x);
        }
        // This frame may hold strings or heap values, so defaults are built here and DirectFrame
        // releases the heavy slots, unlike the scalar case above.
        initLocals(r, g.base);
        x.frame = g.base;
        r->body->exec(x);
        return intResult(g.base, r->resultSlot);
    }
    if (fast && !self && directTarget(r, false)) return callDirect(x, r, nullptr, intResult);
    if (fast && self) return evalIntMethod(x);
    return evalIntThroughValue(x);
}

int64_t CallExpr::evalIntMethod(Exec& x) {
    Value hold;
    const Value* sv;
    Obj* o;
    Routine* target = methodTarget(x, hold, sv, o);
    if (o && directTarget(target, true)) return callDirect(x, target, sv, intResult);
    // Reached for natives, built-ins, destructors and a Free on nil; a routine that leaves no
    // result gives the integer of a fresh Value.
    Value out;
    callSlow(x, out, target, o, sv, hold);
    return out.i;
}

void FuncRefCall::eval(Exec& x, Value& out) {
    Value f;
    fn->eval(x, f);
    auto* r = static_cast<Routine*>(f.p);
    if (!r) raise(x, this, QStringLiteral("Function pointer is nil"));
    // A method reference carries its object.
    auto* self = static_cast<Obj*>(f.h.get());
    // The object may have been destroyed since the reference was taken. f keeps its memory valid
    // for the check and for the call.
    if (self) checkObject(x, this, f);
    invokeRoutine(x, r, args, self, out, this);
}

void PropExpr::eval(Exec& x, Value& out) {
    Value o;
    Obj* obj = nullptr;
    if (this->obj) {
        this->obj->eval(x, o);
        checkObject(x, this, o);
        obj = static_cast<Obj*>(o.h.get());
    }
    // A property backed by a field is read without a call. This path uses obj unchecked, so such a
    // property needs an object expression; only accessors may run without one.
    if (prop->readField >= 0) {
        out = obj->fields[size_t(prop->readField)];
        return;
    }
    std::vector<Arg> args;
    for (Expr* e : index) args.push_back(Arg{e, ParamMode::Value, false});
    // Accessors dispatch like other virtual calls.
    invokeRoutine(x, runTimeTarget(x, this, getter, obj), args, obj, out, this);
}

void PropExpr::assign(Exec& x, Value& v) {
    Value o;
    Obj* obj = nullptr;
    if (this->obj) {
        this->obj->eval(x, o);
        checkObject(x, this, o);
        obj = static_cast<Obj*>(o.h.get());
    }
    if (prop->writeField >= 0) {
        // storeInto clones a record, so later changes to the source do not show in the field.
        storeInto(obj->fields[size_t(prop->writeField)], v, prop->type);
        return;
    }
    // The setter receives the indexes first and the new value last. c lives on this stack frame
    // and must outlast the call.
    std::vector<Arg> args;
    for (Expr* e : index) args.push_back(Arg{e, ParamMode::Value, false});
    ConstExpr c;
    c.v = v;
    args.push_back(Arg{&c, ParamMode::Value, false});
    Value ignored;
    invokeRoutine(x, runTimeTarget(x, this, setter, obj), args, obj, ignored, this);
}

// ---- Statements -----------------------------------------------------------------------------

Flow TryExcept::exec(Exec& x) {
    try {
        // The inner try turns a failed allocation into a script exception, which the outer catch
        // can then offer to the handlers; a second catch on the same try could not pass it on to
        // them. A cancelled run is caught at neither level and goes through to the entry point.
        try {
            return body ? body->exec(x) : Flow::Normal;
        } catch (const std::bad_alloc&) {
            raiseOutOfMemory(x, this);  // an allocation the budget did not foresee failed
        }
    } catch (ScriptThrow& t) {
        ScriptThrow caught = t;
        // The first handler whose class matches wins, so a handler for a base class hides those
        // for its descendants listed after it.
        for (auto& h : handlers) {
            if (!caught.exc->cls->inherits(h.cls)) continue;
            if (h.slot >= 0) {
                Value v;
                v.t = VT::Object;
                v.h = caught.exc;
                (h.global ? x.globals[size_t(h.slot)] : x.frame[h.slot]) = v;
            }
            // Makes the exception available to a bare raise inside the handler. Pop takes it off
            // again on every way out, so nested handlers see their own exception on top.
            x.handling.push_back(caught);
            struct Pop {
                Exec& x;
                ~Pop() { x.handling.pop_back(); }
            } pop{x};
            return h.body ? h.body->exec(x) : Flow::Normal;
        }
        if (!hasCatchAll) throw;
        x.handling.push_back(caught);
        struct Pop {
            Exec& x;
            ~Pop() { x.handling.pop_back(); }
        } pop{x};
        // An empty catch-all swallows the exception.
        return catchAll ? catchAll->exec(x) : Flow::Normal;
    }
}

Flow RaiseStmt::exec(Exec& x) {
    if (!e) {
        if (x.handling.empty())
            raise(x, this, QStringLiteral("Re-raise outside an exception handler"));
        // Throws a copy of the stored entry, so the original position survives and the handler's
        // own entry can be popped during unwinding.
        throw x.handling.back();
    }
    Value v;
    e->eval(x, v);
    checkObject(x, this, v);
    auto o = std::static_pointer_cast<Obj>(v.h);
    // A raise of an object that was raised before keeps its first trace, but the throw carries the
    // position of this statement.
    setStackTrace(x, *o, line, col);
    throw ScriptThrow{o, line, col};
}

Flow PrintStmt::exec(Exec& x) {
    Value v;
    e->eval(x, v);
    QString s;
    // The conversion to text finishes before anything is emitted, so a failure prints no partial
    // output.
    guarded(x, this, [&] { s = v.asStr(); });
    x.engine->emitPiece(s);
    if (newline) x.engine->emitPiece(QStringLiteral("\r\n"));
    return Flow::Normal;
}

// ---- Engine entry points --------------------------------------------------------------------

Exec::~Exec() {
    // Globals and handled exceptions go first, which frees what is held normally. What is then
    // still listed is kept by cycles or by outside holders, and breakCycles empties it.
    globals.clear();
    handling.clear();
    objects.breakCycles();
    arrays.breakCycles();
}

Program::Program() : d(std::make_unique<Impl>()) {}
Program::~Program() = default;

static std::unique_ptr<Exec> newExec(Engine& e, Program& p) {
    auto x = std::make_unique<Exec>();
    x->engine = &e;
    x->program = &p;
    x->maxDepth = e.recursionLimit;
    // Measured before the globals are built, so their memory counts against the run's budget.
    x->heapBase = heapInUse();
    // Lets arrays created by the defaults below join this run's list. The scope ends with this
    // function, so each entry point sets its own before running script code.
    ArrayListScope arrays(&x->arrays);
    x->globals.resize(size_t(p.d->nglobals));
    for (auto& g : p.d->globalInits) x->globals[size_t(g.first)] = defaultValue(g.second);
    // Each run reads its own copy of the typed constants' arrays.
    for (auto& g : p.d->instanceGlobals) x->globals[size_t(g.first)] = copyConstant(g.second, true);
    return x;
}

static Message runtimeMessage(const Program& p, const ScriptThrow& t) {
    QString msg = t.exc->fields.empty() ? QString() : t.exc->fields[0].s;
    // The base exception class shows its message alone; a class named ERange with the message
    // "bad" gives "ERange: bad".
    return makeMessage(
        p.name(), MessageKind::Error, t.line, t.col,
        t.exc->cls == p.d->exceptionClass ? msg : t.exc->cls->name + QStringLiteral(": ") + msg);
}

static Message cancelMessage(const Program& p) {
    return makeMessage(p.name(), MessageKind::Error, 0, 0, QStringLiteral("Script cancelled"));
}

bool Engine::execute(Program& program, QList<Message>& messages) {
    if (program.hasErrors() || !program.d->main) {
        messages.append(makeMessage(program.name(), MessageKind::Error, 0, 0,
                                    QStringLiteral("Script is not compiled")));
        return false;
    }
    auto x = newExec(*this, program);
    // Declared after x, so the previous list is active again before the run is torn down.
    ArrayListScope arrays(&x->arrays);
    char base;
    // The reference point for enterCall's stack check; it must be set anew at each entry, since
    // the host may call from a different stack depth.
    x->stackBase = &base;
    ValueStack::Mark mainMark;
    // Gives the main program a valid frame. It is not popped here, because the stack goes away
    // with the run.
    Value* frame = x->stack.push(1, mainMark);
    x->frame = frame;
    try {
        program.d->main->exec(*x);
    } catch (ScriptThrow& t) {
        messages.append(runtimeMessage(program, t));
        return false;
    } catch (const std::bad_alloc&) {
        messages.append(
            makeMessage(program.name(), MessageKind::Error, 0, 0, QStringLiteral("Out of memory")));
        return false;
    } catch (CancelRun&) {
        messages.append(cancelMessage(program));
        return false;
    }
    return true;
}

bool Engine::findSymbol(const Program& program, const QString& name) const {
    return program.d->declared.contains(name.toLower());
}

// Prepares the globals but does not run the main program. The session keeps its globals from one
// callFunction to the next until endExecution, and it points to the program, which must outlive
// it.
void Engine::beginExecution(Program& program) {
    session_ = newExec(*this, program);
    sessionProgram_ = &program;
}

QVariant Engine::callFunction(const QString& name, const QVariantList& args,
                              QList<Message>& messages) {
    if (!session_ || !sessionProgram_) return QVariant();
    Program& p = *sessionProgram_;
    auto it = p.d->routinesByName.find(name.toLower());
    // An unknown name gives a null-pointer variant, which the host can tell from the invalid
    // QVariant returned without a session or after an error.
    if (it == p.d->routinesByName.end()) return QVariant(QMetaType::fromType<std::nullptr_t>());
    Routine* r = it->second;
    Exec& x = *session_;
    ArrayListScope arrays(&x.arrays);
    char base;
    x.stackBase = &base;
    // With three parameters, the last one defaulted, required is 2, so two or three arguments are
    // accepted.
    if (args.size() != qsizetype(r->sig.params.size())) {
        // Missing trailing defaulted arguments are filled in; anything else is an error.
        int required = 0;
        for (auto& prm : r->sig.params)
            if (!prm.hasDefault) ++required;
        if (args.size() < required || args.size() > qsizetype(r->sig.params.size())) {
            messages.append(
                makeMessage(p.name(), MessageKind::Error, r->line, r->col,
                            QStringLiteral("Wrong number of arguments for \"%1\"").arg(r->name)));
            return QVariant();
        }
    }
    std::vector<std::unique_ptr<ConstExpr>> holders;
    std::vector<Value> vars(r->sig.params.size());
    std::vector<Arg> list;
    try {
        for (size_t k = 0; k < r->sig.params.size(); ++k) {
            const Param& prm = r->sig.params[k];
            Value v = k < size_t(args.size()) ? Value::fromVariant(args[qsizetype(k)]) : prm.def;
            Value conv;
            // Host values are converted to the declared kind, because the callee reads its slot by
            // that kind. Kinds not listed get their type's default whatever the host passed.
            switch (prm.type->kind) {
                case TK::Int:
                case TK::Enum:
                    conv = Value::fromInt(v.asInt());
                    break;
                case TK::Float:
                    conv = Value::fromFloat(v.asFloat());
                    break;
                case TK::Bool:
                    conv = Value::fromBool(v.asBool());
                    break;
                case TK::Str:
                    conv = Value::fromStr(v.asStr());
                    break;
                case TK::Variant:
                    conv = v;
                    break;
                default:
                    conv = defaultValue(prm.type);
                    break;
            }
            auto c = std::make_unique<ConstExpr>();
            c->v = conv;
            vars[k] = conv;
            list.push_back(Arg{c.get(), ParamMode::Value, false});
            holders.push_back(std::move(c));
        }
    } catch (fxn::Exception& e) {
        messages.append(makeMessage(p.name(), MessageKind::Error, 0, 0, e.Message()));
        return QVariant();
    }
    // Var parameters bind to temporaries.
    for (size_t k = 0; k < list.size(); ++k)
        if (r->sig.params[k].mode == ParamMode::Var || r->sig.params[k].mode == ParamMode::Out)
            list[k].mode = ParamMode::Value;
    Value out;
    try {
        // Puts a frame of one slot under the call to serve as the caller's frame, and releases it
        // also when the call throws.
        struct Pop {
            Exec& x;
            ValueStack::Mark m;
            Value* f = x.stack.push(1, m);
            ~Pop() { x.stack.pop(f, 1, m); }
        } pop{x, {}};
        Value* frame = pop.f;
        x.frame = frame;
        invokeRoutine(x, r, list, nullptr, out, nullptr);
    } catch (ScriptThrow& t) {
        messages.append(runtimeMessage(p, t));
        return QVariant();
    } catch (const std::bad_alloc&) {
        messages.append(
            makeMessage(p.name(), MessageKind::Error, 0, 0, QStringLiteral("Out of memory")));
        return QVariant();
    } catch (CancelRun&) {
        messages.append(cancelMessage(p));
        return QVariant();
    }
    if (r->sig.result->kind == TK::Void) return QVariant();
    return out.toVariant();
}

void Engine::endExecution() {
    // The run is torn down here, while the program it points to must still exist.
    session_.reset();
    sessionProgram_ = nullptr;
}

}  // namespace fxn::script
