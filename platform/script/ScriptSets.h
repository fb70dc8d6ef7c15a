// Script executed form, sets. Sets of enumerations and small integer ranges are one 64-bit word
// (bit k for ordinal lo + k). Sets of characters have up to 65,536 members: their bits stand in a
// QString, 16 per unit (unit k holds the characters 16k to 16k + 15), trailing empty units cut
// off, so the string's sharing gives value semantics and equal sets are equal strings.
// Included by ScriptNodes.h only.
#pragma once

#include "platform/script/ScriptNodes.h"

namespace fxn::script {

// ---- Small sets -----------------------------------------------------------------------------

struct SetCtor : Expr {
    std::vector<std::pair<Expr*, Expr*>> items;  // ranges; single members have lo == hi
    int64_t evalInt(Exec& x) override {
        uint64_t bits = 0;
        int64_t lo = type->setLo, hi = type->setHi;
        for (auto& it : items) {
            int64_t a = it.first->evalInt(x), b = it.second->evalInt(x);
            if (a > b) continue;
            if (a < lo || b > hi) raise(x, this, QStringLiteral("Value out of range"));
            for (int64_t k = a; k <= b; ++k) bits |= uint64_t(1) << (k - lo);
        }
        return int64_t(bits);
    }
    void eval(Exec& x, Value& out) override {
        int64_t v = evalInt(x);
        out.t = VT::Int;
        out.i = v;
    }
};

struct SetOp : Expr {
    Expr *a, *b;
    Op op;
    int64_t evalInt(Exec& x) override {
        uint64_t l = uint64_t(a->evalInt(x)), r = uint64_t(b->evalInt(x));
        switch (op) {
            case Op::Add:
                return int64_t(l | r);
            case Op::Sub:
                return int64_t(l & ~r);
            case Op::Mul:
                return int64_t(l & r);
            default:
                return 0;
        }
    }
    bool evalBool(Exec& x) override {
        uint64_t l = uint64_t(a->evalInt(x)), r = uint64_t(b->evalInt(x));
        switch (op) {
            case Op::Eq:
                return l == r;
            case Op::Ne:
                return l != r;
            case Op::Le:
                return (l & ~r) == 0;
            default:
                return (r & ~l) == 0;
        }
    }
    void eval(Exec& x, Value& out) override {
        if (type->kind == TK::Bool) {
            bool v = evalBool(x);
            out.t = VT::Bool;
            out.i = 0;
            out.b = v;
            return;
        }
        int64_t v = evalInt(x);
        out.t = VT::Int;
        out.i = v;
    }
};

struct SetIn : BoolExpr {
    Expr *a, *b;
    int64_t lo;
    bool evalBool(Exec& x) override {
        uint64_t k = uint64_t(a->evalInt(x)) - uint64_t(lo);
        return k < 64 && (uint64_t(b->evalInt(x)) >> k & 1);
    }
};

// ---- Sets of characters ---------------------------------------------------------------------

namespace charset {
inline bool has(const QString& bits, uint32_t c) {
    qsizetype w = qsizetype(c >> 4);
    return w < bits.size() && (bits[w].unicode() >> (c & 15) & 1);
}
inline void trim(QString& bits) {
    qsizetype n = bits.size();
    while (n > 0 && bits[n - 1].unicode() == 0) --n;
    if (n < bits.size()) bits.truncate(n);
}
// Adds or removes the characters lo..hi.
inline void put(QString& bits, uint32_t lo, uint32_t hi, bool on) {
    const qsizetype need = qsizetype(hi >> 4) + 1;
    if (!on && bits.size() < need) {
        if (bits.isEmpty()) return;
        hi = uint32_t(bits.size()) * 16 - 1;
    }
    if (lo > hi) return;
    if (on && bits.size() < need) bits.resize(need, QChar(0));
    auto* units = reinterpret_cast<char16_t*>(bits.data());
    for (uint32_t c = lo; c <= hi; ++c) {
        const char16_t bit = char16_t(1u << (c & 15));
        units[c >> 4] = on ? char16_t(units[c >> 4] | bit) : char16_t(units[c >> 4] & ~bit);
    }
    if (!on) trim(bits);
}
// Union (Add), difference (Sub) and intersection (Mul).
inline QString combine(const QString& a, const QString& b, Op op) {
    qsizetype n = op == Op::Add ? std::max(a.size(), b.size()) : a.size();
    QString r(n, QChar(0));
    auto* out = reinterpret_cast<char16_t*>(r.data());
    for (qsizetype k = 0; k < n; ++k) {
        char16_t l = k < a.size() ? a[k].unicode() : 0, m = k < b.size() ? b[k].unicode() : 0;
        out[k] = op == Op::Add   ? char16_t(l | m)
                 : op == Op::Sub ? char16_t(l & ~m)
                                 : char16_t(l & m);
    }
    trim(r);
    return r;
}
inline bool subset(const QString& a, const QString& b) {  // a <= b
    if (a.size() > b.size()) return false;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (a[k].unicode() & ~b[k].unicode()) return false;
    return true;
}
// The character a one-unit string stands for; other lengths raise (or give -1 when soft).
inline int64_t code(Exec& x, const Node* at, const QString& s, bool soft = false) {
    if (s.size() == 1) return s[0].unicode();
    if (soft) return -1;
    raise(x, at, QStringLiteral("Character expected"));
}
}  // namespace charset

struct CharSetCtor : Expr {
    std::vector<std::pair<Expr*, Expr*>> items;  // ranges; single members have lo == hi
    void eval(Exec& x, Value& out) override {
        QString bits;
        for (auto& it : items) {
            int64_t a = charset::code(x, it.first, it.first->evalStr(x));
            int64_t b =
                it.second == it.first ? a : charset::code(x, it.second, it.second->evalStr(x));
            if (a > b) continue;
            if (a < type->setLo || b > type->setHi)
                raise(x, this, QStringLiteral("Value out of range"));
            charset::put(bits, uint32_t(a), uint32_t(b), true);
        }
        out.t = VT::Str;
        out.s = std::move(bits);
    }
};

struct CharSetOp : Expr {
    Expr *a, *b;
    Op op;
    void eval(Exec& x, Value& out) override {
        Value l, r;
        const Value* pl = a->peek(x, l);
        const Value* pr = b->peek(x, r);
        if (type->kind == TK::Bool) {
            bool v = op == Op::Eq   ? pl->s == pr->s
                     : op == Op::Ne ? pl->s != pr->s
                     : op == Op::Le ? charset::subset(pl->s, pr->s)
                                    : charset::subset(pr->s, pl->s);
            out.t = VT::Bool;
            out.i = 0;
            out.b = v;
            return;
        }
        QString bits = charset::combine(pl->s, pr->s, op);
        out.t = VT::Str;
        out.s = std::move(bits);
    }
};

// c in s: a text of other than one unit is in no set of characters.
struct CharSetIn : BoolExpr {
    Expr *a, *b;
    bool evalBool(Exec& x) override {
        Value hs;
        const Value* s = b->peek(x, hs);
        Value hc;
        const Value* c = a->peek(x, hc);
        return c->s.size() == 1 && charset::has(s->s, c->s[0].unicode());
    }
};

// Include(s, x), Exclude(s, x) on set storage.
struct SetInclude : Stmt {
    Expr* target;
    Expr* elem;
    int64_t lo, hi;
    bool include;
    bool chars = false;  // a set of characters
    Flow exec(Exec& x) override {
        if (chars) {
            int64_t c = charset::code(x, elem, elem->evalStr(x));
            if (c < lo || c > hi) raise(x, elem, QStringLiteral("Value out of range"));
            Value* r = target->ref(x);
            r->t = VT::Str;
            charset::put(r->s, uint32_t(c), uint32_t(c), include);
            return Flow::Normal;
        }
        int64_t v = elem->evalInt(x);
        if (v < lo || v > hi) raise(x, elem, QStringLiteral("Value out of range"));
        Value* r = target->ref(x);
        uint64_t bit = uint64_t(1) << (v - lo);
        r->i = int64_t(include ? uint64_t(r->i) | bit : uint64_t(r->i) & ~bit);
        return Flow::Normal;
    }
};

}  // namespace fxn::script
