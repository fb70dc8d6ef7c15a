// Script executed form: typed expression and statement nodes that the compiler builds with names,
// slots and types already resolved. Each node evaluates itself in its natural type.
#pragma once

#include <cmath>
#include "platform/script/ScriptInternal.h"

namespace fxn::script {

// ---- Values and variables ---------------------------------------------------------------

struct ConstExpr : Expr {
    Value v;
    void eval(Exec&, Value& out) override { out = v; }
    int64_t evalInt(Exec&) override { return v.i; }
    double evalFloat(Exec&) override { return v.f; }
    bool evalBool(Exec&) override { return v.b; }
    QString evalStr(Exec&) override { return v.s; }
    const QString* strRef(Exec&) override { return &v.s; }
    bool isConst() const override { return true; }
};

struct LocalVar : Expr {
    int slot;
    void eval(Exec& x, Value& out) override { out = x.frame[slot]; }
    int64_t evalInt(Exec& x) override { return x.frame[slot].i; }
    double evalFloat(Exec& x) override { return x.frame[slot].f; }
    bool evalBool(Exec& x) override { return x.frame[slot].b; }
    QString evalStr(Exec& x) override { return x.frame[slot].s; }
    const QString* strRef(Exec& x) override { return &x.frame[slot].s; }
    Value* ref(Exec& x) override { return &x.frame[slot]; }
};

// A lazy parameter: its argument evaluated again in the caller's frame (a plain value when the
// routine was called with values, through a function reference from the host).
struct LazyThunk {
    Expr* e;
    Value* frame;
};
struct LazyParam : Expr {
    int slot;
    void eval(Exec& x, Value& out) override {
        const Value& v = x.frame[slot];
        if (v.t != VT::Lazy) {
            out = v;
            return;
        }
        auto* th = static_cast<LazyThunk*>(v.p);
        struct Restore {
            Exec& x;
            Value* frame;
            ~Restore() { x.frame = frame; }
        } restore{x, x.frame};
        x.frame = th->frame;
        th->e->eval(x, out);
    }
};

struct VarParam : Expr {
    int slot;
    Value* target(Exec& x) { return static_cast<Value*>(x.frame[slot].p); }
    void eval(Exec& x, Value& out) override { out = *target(x); }
    int64_t evalInt(Exec& x) override { return target(x)->i; }
    double evalFloat(Exec& x) override { return target(x)->f; }
    bool evalBool(Exec& x) override { return target(x)->b; }
    QString evalStr(Exec& x) override { return target(x)->s; }
    const QString* strRef(Exec& x) override { return &target(x)->s; }
    Value* ref(Exec& x) override { return target(x); }
};

struct GlobalVar : Expr {
    int slot;
    void eval(Exec& x, Value& out) override { out = x.globals[size_t(slot)]; }
    int64_t evalInt(Exec& x) override { return x.globals[size_t(slot)].i; }
    double evalFloat(Exec& x) override { return x.globals[size_t(slot)].f; }
    bool evalBool(Exec& x) override { return x.globals[size_t(slot)].b; }
    QString evalStr(Exec& x) override { return x.globals[size_t(slot)].s; }
    const QString* strRef(Exec& x) override { return &x.globals[size_t(slot)].s; }
    Value* ref(Exec& x) override { return &x.globals[size_t(slot)]; }
};

// A local or parameter of an enclosing routine, for nested routines.
struct OuterVar : Expr {
    std::vector<int> path;  // outer-frame slots to follow, innermost routine first
    int slot;
    bool byRef = false;
    Value* ref(Exec& x) override {
        Value* f = x.frame;
        for (int s : path) f = static_cast<Value*>(f[s].p);
        Value* v = &f[slot];
        return byRef ? static_cast<Value*>(v->p) : v;
    }
    void eval(Exec& x, Value& out) override { out = *ref(x); }
    int64_t evalInt(Exec& x) override { return ref(x)->i; }
    double evalFloat(Exec& x) override { return ref(x)->f; }
    bool evalBool(Exec& x) override { return ref(x)->b; }
    QString evalStr(Exec& x) override { return ref(x)->s; }
};

// ---- Arithmetic --------------------------------------------------------------------------

enum class Op {
    Add,
    Sub,
    Mul,
    Div,
    IDiv,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    Sar,
    Implies,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge
};

inline bool cmpResult(Op op, int c) {
    switch (op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Le:
            return c <= 0;
        case Op::Gt:
            return c > 0;
        default:
            return c >= 0;
    }
}

// An Integer operand read in place when it is a constant, a local or a global, without a call
// (the commonest operands of arithmetic and comparisons: "i mod 2", "n < 2").
// A local plus or minus a constant ("n - 1", "i + 1": arguments, indexes) is read in place too.
struct IntOperand {
    Expr* e = nullptr;
    enum Kind : uint8_t { Call, Const, Local, Global, LocalAdd } kind = Call;
    int64_t k = 0;
    int64_t add = 0;  // LocalAdd: the constant added to the local k
    void bind(Expr* x);
    [[gnu::always_inline]] int64_t get(Exec& x) const;
};

template <Op O>
struct IntBin : Expr {
    Expr *a, *b;
    IntOperand oa, ob;
    void bind() {
        oa.bind(a);
        ob.bind(b);
    }
    int64_t evalInt(Exec& x) override {
        int64_t l = oa.get(x);
        int64_t r = ob.get(x);
        if constexpr (O == Op::Add) return int64_t(uint64_t(l) + uint64_t(r));
        if constexpr (O == Op::Sub) return int64_t(uint64_t(l) - uint64_t(r));
        if constexpr (O == Op::Mul) return int64_t(uint64_t(l) * uint64_t(r));
        if constexpr (O == Op::IDiv || O == Op::Mod) {
            if (r == 0) raise(x, this, QStringLiteral("Division by zero"));
            if (r == -1) return O == Op::IDiv ? int64_t(0 - uint64_t(l)) : 0;
            return O == Op::IDiv ? l / r : l % r;
        }
        if constexpr (O == Op::And) return l & r;
        if constexpr (O == Op::Or) return l | r;
        if constexpr (O == Op::Xor) return l ^ r;
        if constexpr (O == Op::Shl) return (r < 0 || r > 63) ? 0 : int64_t(uint64_t(l) << r);
        if constexpr (O == Op::Shr) return (r < 0 || r > 63) ? 0 : int64_t(uint64_t(l) >> r);
        if constexpr (O == Op::Sar) return (r < 0 || r > 63) ? (l < 0 ? -1 : 0) : l >> r;
        return 0;
    }
    void eval(Exec& x, Value& out) override {
        int64_t v = evalInt(x);
        out.t = VT::Int;
        out.i = v;
    }
};

inline void IntOperand::bind(Expr* x) {
    e = x;
    if (auto* c = dynamic_cast<ConstExpr*>(x)) {
        kind = Const;
        k = c->v.i;
    } else if (auto* l = dynamic_cast<LocalVar*>(x); l && typeid(*x) == typeid(LocalVar)) {
        kind = Local;
        k = l->slot;
    } else if (auto* g = dynamic_cast<GlobalVar*>(x)) {
        kind = Global;
        k = g->slot;
    } else if (auto* s = dynamic_cast<IntBin<Op::Sub>*>(x);
               s && s->oa.kind == Local && s->ob.kind == Const) {
        kind = LocalAdd;
        k = s->oa.k;
        add = int64_t(0 - uint64_t(s->ob.k));
    } else if (auto* a = dynamic_cast<IntBin<Op::Add>*>(x);
               a && (a->oa.kind == Local || a->ob.kind == Local) &&
               (a->oa.kind == Const || a->ob.kind == Const)) {
        kind = LocalAdd;
        k = a->oa.kind == Local ? a->oa.k : a->ob.k;
        add = a->oa.kind == Const ? a->oa.k : a->ob.k;
    }
}

// Tests in a row rather than a jump table: each site's branches predict well.
[[gnu::always_inline]] inline int64_t IntOperand::get(Exec& x) const {
    if (kind == Const) return k;
    if (kind == Local) return x.frame[k].i;
    if (kind == LocalAdd) return int64_t(uint64_t(x.frame[k].i) + uint64_t(add));
    if (kind == Global) return x.globals[size_t(k)].i;
    return e->evalInt(x);
}

template <Op O>
struct FloatBin : Expr {
    Expr *a, *b;
    double evalFloat(Exec& x) override {
        double l = a->evalFloat(x);
        double r = b->evalFloat(x);
        if constexpr (O == Op::Add) return l + r;
        if constexpr (O == Op::Sub) return l - r;
        if constexpr (O == Op::Mul) return l * r;
        if constexpr (O == Op::Div) {
            if (r == 0) raise(x, this, QStringLiteral("Division by zero"));
            return l / r;
        }
        return 0;
    }
    void eval(Exec& x, Value& out) override {
        double v = evalFloat(x);
        out.t = VT::Float;
        out.f = v;
    }
};

struct BoolExpr : Expr {
    void eval(Exec& x, Value& out) override {
        bool v = evalBool(x);
        out.t = VT::Bool;
        out.i = 0;
        out.b = v;
    }
};

// One comparison operator applied to two numbers of one type (Integers, Floats).
template <Op O, typename T>
inline bool numCompare(T l, T r) {
    if constexpr (O == Op::Eq) return l == r;
    if constexpr (O == Op::Ne) return l != r;
    if constexpr (O == Op::Lt) return l < r;
    if constexpr (O == Op::Le) return l <= r;
    if constexpr (O == Op::Gt) return l > r;
    return l >= r;
}

template <Op O>
struct IntCmp : BoolExpr {
    Expr *a, *b;
    IntOperand oa, ob;
    void bind() {
        oa.bind(a);
        ob.bind(b);
    }
    bool evalBool(Exec& x) override {
        int64_t l = oa.get(x), r = ob.get(x);
        return numCompare<O>(l, r);
    }
};

template <Op O>
struct FloatCmp : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override {
        double l = a->evalFloat(x), r = b->evalFloat(x);
        return numCompare<O>(l, r);
    }
};

struct StrCmp : BoolExpr {
    Expr *a, *b;
    Op op;
    bool evalBool(Exec& x) override {
        // Constants and variables are compared in place, without a copy of the text.
        QString hl, hr;
        const QString* l = a->strRef(x);
        if (!l) {
            hl = a->evalStr(x);
            l = &hl;
        }
        const QString* r = b->strRef(x);
        if (!r) {
            hr = b->evalStr(x);
            r = &hr;
        }
        return cmpResult(op, QString::compare(*l, *r, Qt::CaseSensitive));
    }
};

struct VarCmp : BoolExpr {
    Expr *a, *b;
    Op op;
    bool evalBool(Exec& x) override {
        Value l, r;
        a->eval(x, l);
        b->eval(x, r);
        return cmpResult(op, compareValues(l, r));
    }
};

// Identity of objects and function references.
struct RefCmp : BoolExpr {
    Expr *a, *b;
    bool ne;
    bool evalBool(Exec& x) override {
        Value hl, hr;
        const Value& l = *a->peek(x, hl);
        const Value& r = *b->peek(x, hr);
        bool same = l.t == VT::Class || r.t == VT::Class
                        ? (l.t == VT::Class ? l.p : nullptr) == (r.t == VT::Class ? r.p : nullptr)
                    : l.t == VT::Func || r.t == VT::Func ? l.p == r.p && l.h == r.h
                                                         : l.h == r.h;
        return ne ? !same : same;
    }
};

// obj = nil and obj <> nil: the object's value read in place.
struct NilCmp : BoolExpr {
    Expr* a;
    bool ne;
    bool evalBool(Exec& x) override {
        Value hold;
        return (a->peek(x, hold)->h == nullptr) != ne;
    }
};

// A Variant beside an object: equal when it holds that object, or holds nothing and the object is
// nil.
struct VarRefCmp : BoolExpr {
    Expr *a, *b;
    bool ne;
    bool evalBool(Exec& x) override {
        Value l, r;
        a->eval(x, l);
        b->eval(x, r);
        auto none = [](const Value& v) {
            return v.t == VT::Empty || v.t == VT::Null || (v.t == VT::Object && !v.h);
        };
        bool same = none(l) && none(r)                       ? true
                    : l.t == VT::Object && r.t == VT::Object ? l.h == r.h
                                                             : false;
        return ne ? !same : same;
    }
};

struct RecCmp : BoolExpr {
    Expr *a, *b;
    bool ne;
    bool evalBool(Exec& x) override {
        Value l, r;
        a->eval(x, l);
        b->eval(x, r);
        return valuesEqual(l, r) != ne;
    }
};

struct AndB : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override { return a->evalBool(x) && b->evalBool(x); }
};
struct OrB : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override { return a->evalBool(x) || b->evalBool(x); }
};
struct XorB : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override { return a->evalBool(x) != b->evalBool(x); }
};
struct ImpliesB : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override { return !a->evalBool(x) || b->evalBool(x); }
};
struct NotB : BoolExpr {
    Expr* a;
    bool evalBool(Exec& x) override { return !a->evalBool(x); }
};

struct IntUn : Expr {
    Expr* a;
    bool neg;  // else bitwise not
    int64_t evalInt(Exec& x) override {
        int64_t v = a->evalInt(x);
        return neg ? int64_t(0 - uint64_t(v)) : ~v;
    }
    void eval(Exec& x, Value& out) override {
        int64_t v = evalInt(x);
        out.t = VT::Int;
        out.i = v;
    }
};
struct FloatNeg : Expr {
    Expr* a;
    double evalFloat(Exec& x) override { return -a->evalFloat(x); }
    void eval(Exec& x, Value& out) override {
        double v = evalFloat(x);
        out.t = VT::Float;
        out.f = v;
    }
};

struct StrConcat : Expr {
    std::vector<Expr*> parts;
    QString evalStr(Exec& x) override {
        QString s = parts[0]->evalStr(x);
        for (size_t k = 1; k < parts.size(); ++k) {
            const QString part = parts[k]->evalStr(x);
            reserveMemory(x, this, 2 * (int64_t(s.size()) + part.size()));
            s += part;
        }
        return s;
    }
    void eval(Exec& x, Value& out) override {
        QString v = evalStr(x);
        out.t = VT::Str;
        out.s = std::move(v);
    }
};

// Variant arithmetic and concatenation.
struct VarBin : Expr {
    Expr *a, *b;
    Op op;
    void eval(Exec& x, Value& out) override;
};

struct CondExpr : Expr {
    Expr *cond, *a, *b;
    Expr* pick(Exec& x) { return cond->evalBool(x) ? a : b; }
    void eval(Exec& x, Value& out) override { pick(x)->eval(x, out); }
    int64_t evalInt(Exec& x) override { return pick(x)->evalInt(x); }
    double evalFloat(Exec& x) override { return pick(x)->evalFloat(x); }
    bool evalBool(Exec& x) override { return pick(x)->evalBool(x); }
    QString evalStr(Exec& x) override { return pick(x)->evalStr(x); }
};

}  // namespace fxn::script

// Sets need the arithmetic nodes above; the nodes below use them.
#include "platform/script/ScriptSets.h"

namespace fxn::script {

// ---- Conversions ------------------------------------------------------------------------

struct IntToFloat : Expr {
    Expr* a;
    double evalFloat(Exec& x) override { return double(a->evalInt(x)); }
    void eval(Exec& x, Value& out) override {
        double v = evalFloat(x);
        out.t = VT::Float;
        out.f = v;
    }
};

// The same value seen as another type (enumeration ordinals, Variants of scalars).
struct Retype : Expr {
    Expr* a;
    void eval(Exec& x, Value& out) override { a->eval(x, out); }
    int64_t evalInt(Exec& x) override { return a->evalInt(x); }
    double evalFloat(Exec& x) override { return a->evalFloat(x); }
    bool evalBool(Exec& x) override { return a->evalBool(x); }
    QString evalStr(Exec& x) override { return a->evalStr(x); }
};

// Scalar of a static type into a Variant: the value's own tag already says the type.
struct ToVariant : Expr {
    Expr* a;
    void eval(Exec& x, Value& out) override { a->eval(x, out); }
};

struct FromVariant : Expr {
    Expr* a;
    TK to;
    void eval(Exec& x, Value& out) override;
    int64_t evalInt(Exec& x) override;
    double evalFloat(Exec& x) override;
    bool evalBool(Exec& x) override;
    QString evalStr(Exec& x) override;
};

// ---- Records, arrays, strings -------------------------------------------------------------

struct FieldOf : Expr {
    Expr* base;
    int index;
    // The record in place when the base is storage (read-only storage too: a const parameter,
    // a loop variable); nullptr when it is a temporary.
    Record* rec(Exec& x) {
        if (base->lv == LV::Storage || base->lv == LV::ReadOnly || base->lv == LV::ForVar)
            if (Value* r = base->ref(x)) return static_cast<Record*>(r->h.get());
        return nullptr;
    }
    // f applied to the field: in place when the record is storage, else held for the call.
    template <class F>
    auto read(Exec& x, F&& f) {
        if (Record* r = rec(x)) return f(r->fields[size_t(index)]);
        Value hold;
        base->eval(x, hold);
        return f(static_cast<Record*>(hold.h.get())->fields[size_t(index)]);
    }
    void eval(Exec& x, Value& out) override {
        read(x, [&](const Value& v) { out = v; });
    }
    int64_t evalInt(Exec& x) override {
        return read(x, [](const Value& v) { return v.i; });
    }
    double evalFloat(Exec& x) override {
        return read(x, [](const Value& v) { return v.f; });
    }
    bool evalBool(Exec& x) override {
        return read(x, [](const Value& v) { return v.b; });
    }
    QString evalStr(Exec& x) override {
        return read(x, [](const Value& v) { return v.s; });
    }
    Value* ref(Exec& x) override {
        Record* r = rec(x);
        return r ? &r->fields[size_t(index)] : nullptr;
    }
};

struct ArrayIndex : Expr {
    Expr* base;
    Expr* index;
    IntOperand idx;       // the index, read in place when a constant or a local
    bool stored = false;  // base is storage: its array is read in place
    void bind() {
        idx.bind(index);
        stored = base->lv == LV::Storage || base->lv == LV::ReadOnly || base->lv == LV::ForVar;
    }
    Value* element(Exec& x, Array* a) {
        const int64_t i = idx.get(x);
        if (!a || uint64_t(i) >= a->items.size())
            raise(x, this, QStringLiteral("Index out of bounds"));
        return &a->items[size_t(i)];
    }
    // f applied to the element: the array read in place when base is storage, else held.
    template <class F>
    auto read(Exec& x, F&& f) {
        if (stored)
            if (Value* r = base->ref(x)) return f(element(x, static_cast<Array*>(r->h.get())));
        Value hold;
        base->eval(x, hold);
        return f(element(x, static_cast<Array*>(hold.h.get())));
    }
    void eval(Exec& x, Value& out) override {
        read(x, [&](Value* v) { out = *v; });
    }
    int64_t evalInt(Exec& x) override {
        return read(x, [](Value* v) { return v->i; });
    }
    double evalFloat(Exec& x) override {
        return read(x, [](Value* v) { return v->f; });
    }
    QString evalStr(Exec& x) override {
        return read(x, [](Value* v) { return v->s; });
    }
    Value* ref(Exec& x) override {
        return read(x, [](Value* v) { return v; });
    }
};

// An element of a static array: the array is a record-like value of elements from lo.
struct StaticIndex : Expr {
    Expr* base;
    Expr* index;
    int64_t lo;
    Value* at(Exec& x, Value& hold) {
        Record* r = nullptr;
        if (base->lv == LV::Storage || base->lv == LV::ReadOnly || base->lv == LV::ForVar)
            if (Value* v = base->ref(x)) r = static_cast<Record*>(v->h.get());
        if (!r) {
            base->eval(x, hold);
            r = static_cast<Record*>(hold.h.get());
        }
        const uint64_t k = uint64_t(index->evalInt(x)) - uint64_t(lo);
        if (!r || k >= r->fields.size()) raise(x, this, QStringLiteral("Index out of bounds"));
        return &r->fields[size_t(k)];
    }
    void eval(Exec& x, Value& out) override {
        Value hold;
        out = *at(x, hold);
    }
    int64_t evalInt(Exec& x) override {
        Value hold;
        return at(x, hold)->i;
    }
    double evalFloat(Exec& x) override {
        Value hold;
        return at(x, hold)->f;
    }
    bool evalBool(Exec& x) override {
        Value hold;
        return at(x, hold)->b;
    }
    QString evalStr(Exec& x) override {
        Value hold;
        return at(x, hold)->s;
    }
    Value* ref(Exec& x) override {
        Value hold;
        return at(x, hold);
    }
};

struct StrIndex : Expr {
    Expr* base;
    Expr* index;
    // The unit s[i] without making a string of it.
    char16_t unitAt(Exec& x) {
        QString hold;
        const QString* s = base->lv == LV::Storage ? &base->ref(x)->s : nullptr;
        if (!s) {
            hold = base->evalStr(x);
            s = &hold;
        }
        const int64_t i = index->evalInt(x);
        if (i < 1 || i > s->size()) raise(x, this, QStringLiteral("Index out of bounds"));
        return (*s)[qsizetype(i - 1)].unicode();
    }
    QString evalStr(Exec& x) override {
        if (base->lv == LV::Storage) {
            const QString& s = base->ref(x)->s;
            int64_t i = index->evalInt(x);
            if (i < 1 || i > s.size()) raise(x, this, QStringLiteral("Index out of bounds"));
            return QString(s[qsizetype(i - 1)]);
        }
        QString s = base->evalStr(x);
        int64_t i = index->evalInt(x);
        if (i < 1 || i > s.size()) raise(x, this, QStringLiteral("Index out of bounds"));
        return QString(s[qsizetype(i - 1)]);
    }
    void eval(Exec& x, Value& out) override {
        QString v = evalStr(x);
        out.t = VT::Str;
        out.s = std::move(v);
    }
    void assign(Exec& x, Value& v) override {
        Value* target = base->ref(x);
        int64_t i = index->evalInt(x);
        if (i < 1 || i > target->s.size()) raise(x, this, QStringLiteral("Index out of bounds"));
        if (v.s.size() != 1) raise(x, this, QStringLiteral("Index out of bounds"));
        target->s[qsizetype(i - 1)] = v.s[0];
    }
};

// s[i] = 'c' and s[i] <> 'c' (and the same with the constant first): one unit compared in
// place, no string made.
struct UnitCmp : BoolExpr {
    StrIndex* a;
    char16_t c;
    bool ne;
    bool evalBool(Exec& x) override { return (a->unitAt(x) == c) != ne; }
};

struct ArrayCtor : Expr {
    std::vector<Expr*> elems;
    Type* arrayType;
    void eval(Exec& x, Value& out) override {
        auto a = std::make_shared<Array>(arrayType);
        a->items.resize(elems.size());
        for (size_t k = 0; k < elems.size(); ++k) {
            Value v;
            elems[k]->eval(x, v);
            storeInto(a->items[k], v, arrayType->elem);
        }
        out.t = VT::Array;
        out.h = std::move(a);
    }
};

// ---- Calls --------------------------------------------------------------------------------

struct Arg {
    Expr* e = nullptr;
    ParamMode mode = ParamMode::Value;
    bool writeBack = false;  // var argument that is not plain storage
    bool copyIn = false;     // a record method's Self on a temporary: a copy, nothing written back
    TK kind = TK::Variant;   // Int and Float arguments bind without a temporary
    Type* reset = nullptr;   // out arguments: start at this type's default
    IntOperand value;        // Int arguments: the value, read in place where it can be
};

// A call of a known routine (script or native), optionally on an object.
struct CallExpr : Expr {
    Routine* r;
    std::vector<Arg> args;
    Expr* self = nullptr;           // method calls
    bool dispatch = false;          // virtual
    ClassInfo* newClass = nullptr;  // constructor call on a class
    Expr* newClassRef = nullptr;    // ... on the class a class reference holds (virtual)
    Expr* classSelf = nullptr;      // class methods: the class they run for (virtual)
    bool nested = false;            // a nested routine: its parent's frame is found by outerPath
    std::vector<int> outerPath;
    // Arguments that bind straight into the callee's frame (values, and var arguments of plain
    // storage): a call of a script routine or method then skips invokeRoutine (callDirect).
    bool fast = false;
    bool intArgs = false;  // fast, no object, every argument an Integer value
    void eval(Exec& x, Value& out) override;
    Routine* dispatchTarget(Exec& x, Obj* o);
    void callClassMethod(Exec& x, Value& out);
    int64_t evalInt(Exec& x) override;
    [[gnu::noinline]] int64_t evalIntThroughValue(Exec& x);  // calls that are not fast
    [[gnu::noinline]] int64_t evalIntMethod(Exec& x);        // fast method calls
    // The object of a method call (checked) and the routine it runs; sv the object's value.
    Routine* methodTarget(Exec& x, Value& hold, const Value*& sv, Obj*& o);
    // The call through invokeRoutine, once the object and the routine are known.
    void callSlow(Exec& x, Value& out, Routine* target, Obj* o, const Value* sv, Value& hold);
    template <class Take>
    auto callDirect(Exec& x, Routine* target, const Value* selfValue, Take&& take);
};

// Class references: an object's class (o.ClassType), a reference's class name, and
// InheritsFrom (the class of a is b or descends from it). A nil reference raises.
struct ObjClassType : Expr {
    Expr* obj;
    void eval(Exec& x, Value& out) override;
};
struct ClassRefName : Expr {
    Expr* ref;
    void eval(Exec& x, Value& out) override;
};
struct ClassInherits : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override;
};
ClassInfo* evalClassRef(Exec& x, Expr* e);

// A call through a function reference.
struct FuncRefCall : Expr {
    Expr* fn;
    std::vector<Arg> args;
    void eval(Exec& x, Value& out) override;
};

struct FuncConst : ConstExpr {};

// A field of a script object.
struct ObjField : Expr {
    Expr* obj;
    int index;
    bool direct = false;  // obj is a variable
    Value last;
    Obj* object(Exec& x, Value& hold);
    void eval(Exec& x, Value& out) override;
    int64_t evalInt(Exec& x) override;
    double evalFloat(Exec& x) override;
    bool evalBool(Exec& x) override;
    QString evalStr(Exec& x) override;
    Value* ref(Exec& x) override;
};

// obj.M as a value: the method bound to its object.
struct MethodRef : Expr {
    Expr* obj;
    Routine* r;
    void eval(Exec& x, Value& out) override;
};

// The object a script method runs on.
struct SelfExpr : LocalVar {};

// Property read (and write through assign).
struct PropExpr : Expr {
    Expr* obj = nullptr;  // nullptr for class-level access
    PropInfo* prop;
    std::vector<Expr*> index;
    Routine* getter = nullptr;
    Routine* setter = nullptr;
    void eval(Exec& x, Value& out) override;
    void assign(Exec& x, Value& v) override;
};

// A built-in operation selected at compile time: its evaluator, arguments and a type it needs.
struct BuiltinExpr;
using BuiltinEval = void (*)(BuiltinExpr& b, Exec& x, Value& out);
struct BuiltinExpr : Expr {
    BuiltinEval fn = nullptr;
    std::vector<Expr*> args;
    Type* aux = nullptr;
    void eval(Exec& x, Value& out) override { fn(*this, x, out); }
};

struct IsExpr : BoolExpr {
    Expr* a;
    ClassInfo* cls;
    bool evalBool(Exec& x) override {
        Value v;
        a->eval(x, v);
        auto* o = static_cast<Obj*>(v.h.get());
        return o && o->cls->inherits(cls);
    }
};

// A Variant into an object variable: Unassigned and Null give nil, an object must be of the class
// or a descendant, anything else raises.
// A Variant's object or array as a value of the target class or array type (variantTo).
struct VariantToRef : Expr {
    Expr* a;
    void eval(Exec& x, Value& out) override {
        Value v;
        a->eval(x, v);
        out = variantTo(x, this, std::move(v), type);
    }
};

// v[i] of a Variant holding an array: the element as a Variant; writing converts the value to
// the array's element type.
struct VariantIndex : Expr {
    Expr *base, *index;
    Array* array(Exec& x, Value& hold, int64_t& k);
    void eval(Exec& x, Value& out) override;
    void assign(Exec& x, Value& v) override;
};

struct AsExpr : Expr {
    Expr* a;
    ClassInfo* cls;
    void eval(Exec& x, Value& out) override {
        a->eval(x, out);
        auto* o = static_cast<Obj*>(out.h.get());
        if (o && !o->cls->inherits(cls))
            raise(x, this,
                  QStringLiteral("Cannot cast instance of type \"%1\" to class \"%2\"")
                      .arg(o->cls->name, cls->name));
    }
};

// x in [a, b, c..d]
struct InSet : BoolExpr {
    Expr* a;
    std::vector<std::pair<Expr*, Expr*>> items;  // second non-null: range
    bool evalBool(Exec& x) override {
        Value v;
        a->eval(x, v);
        for (auto& it : items) {
            Value l;
            it.first->eval(x, l);
            if (it.second) {
                Value h;
                it.second->eval(x, h);
                if (compareValues(v, l) >= 0 && compareValues(v, h) <= 0) return true;
            } else if (valuesEqual(v, l)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace fxn::script

// The statement nodes.
#include "platform/script/ScriptStatements.h"
