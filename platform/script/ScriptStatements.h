// Script executed form, statements: blocks, assignments (with their fused forms), control flow,
// exceptions and output. Included by ScriptNodes.h after the expression nodes they run.
#pragma once

#include "platform/script/ScriptNodes.h"

namespace fxn::script {

// ---- Statements ---------------------------------------------------------------------------

struct Block : Stmt {
    std::vector<Stmt*> list;
    Flow exec(Exec& x) override {
        for (Stmt* s : list) {
            Flow f = s->exec(x);
            if (f != Flow::Normal) return f;
        }
        return Flow::Normal;
    }
};

struct ExprStmt : Stmt {
    Expr* e;
    Flow exec(Exec& x) override {
        Value v;
        e->eval(x, v);
        return Flow::Normal;
    }
};

struct Assign : Stmt {
    Expr* target;
    Expr* value;
    Type* type;
    Flow exec(Exec& x) override {
        Value v;
        value->eval(x, v);
        if (v.t == VT::Record) {
            // Records are values: copy the fields into the target's own record when it has one.
            if (target->lv == LV::Storage) {
                Value* dst = target->ref(x);
                if (dst->t == VT::Record && dst->h && dst->h.use_count() == 1 && v.h != dst->h) {
                    copyRecordInto(*static_cast<Record*>(dst->h.get()),
                                   *static_cast<Record*>(v.h.get()));
                    return Flow::Normal;
                }
            }
            v = cloneValue(v);
        } else if (isConstantArray(v)) {
            v = cloneValue(v);
        }
        target->assign(x, v);
        return Flow::Normal;
    }
};

// t := a; a := b; b := t on records, a and b storage paths without calls (what a sort's swap
// is): t gets its copy of a, then the fields of a's and b's records trade places, none copied.
// Records another value shares (a const parameter) take the three assignments (t assigned
// first in any case, so they stay right).
struct SwapRecords : Stmt {
    Stmt *first, *second, *third;
    Expr *a, *b;
    bool tempDead = false;  // t is read nowhere else: it need not get its copy
    Flow exec(Exec& x) override {
        Value* pa = a->ref(x);
        if (!tempDead) first->exec(x);
        Value* pb = b->ref(x);
        if (pa == pb) return Flow::Normal;
        if (pa->t == VT::Record && pb->t == VT::Record && pa->h && pb->h &&
            pa->h.use_count() == 1 && pb->h.use_count() == 1) {
            InlineValues& fa = static_cast<Record*>(pa->h.get())->fields;
            InlineValues& fb = static_cast<Record*>(pb->h.get())->fields;
            if (fa.size() == fb.size()) {
                for (size_t k = 0; k < fa.size(); ++k) std::swap(fa[k], fb[k]);
                return Flow::Normal;
            }
        }
        if (tempDead) first->exec(x);
        second->exec(x);
        return third->exec(x);
    }
};

// The slot of a plain local variable, written without a call; -1 for any other target.
inline int localSlotOf(const Expr* e) {
    return e && typeid(*e) == typeid(LocalVar) ? static_cast<const LocalVar*>(e)->slot : -1;
}

// Storage targets of scalar types: no temporary Value.
struct AssignInt : Stmt {
    Expr* target;
    Expr* value;
    int local = -1;  // localSlotOf(target)
    IntOperand v;    // the value
    void bind() {
        local = localSlotOf(target);
        v.bind(value);
    }
    Flow exec(Exec& x) override {
        int64_t v = this->v.get(x);
        Value* r = local >= 0 ? &x.frame[local] : target->ref(x);
        r->t = VT::Int;
        r->i = v;
        return Flow::Normal;
    }
};
struct AssignFloat : Stmt {
    Expr* target;
    Expr* value;
    Flow exec(Exec& x) override {
        double v = value->evalFloat(x);
        Value* r = target->ref(x);
        r->t = VT::Float;
        r->f = v;
        return Flow::Normal;
    }
};
struct AssignStr : Stmt {
    Expr* target;
    Expr* value;
    Flow exec(Exec& x) override {
        QString v = value->evalStr(x);
        Value* r = target->ref(x);
        r->t = VT::Str;
        r->s = std::move(v);
        return Flow::Normal;
    }
};
// s += e and s := s + e on string storage: appends in place.
struct AppendStr : Stmt {
    Expr* target;
    std::vector<Expr*> parts;
    Flow exec(Exec& x) override {
        for (Expr* p : parts) {
            QString v = p->evalStr(x);
            QString& s = target->ref(x)->s;
            // Growing past the capacity reallocates: the next doubling is reserved first.
            const int64_t need = int64_t(s.size()) + v.size();
            if (need > s.capacity())
                reserveMemory(x, this, 2 * std::max(need, 2 * int64_t(s.capacity())));
            s += v;
        }
        return Flow::Normal;
    }
};
// i += n, i -= n, Inc/Dec on Integer storage.
struct IncInt : Stmt {
    Expr* target;
    Expr* delta;
    bool negate;
    Type* enumType = nullptr;  // Inc and Dec of an enumeration stay among its values
    int local = -1;            // localSlotOf(target)
    IntOperand d;              // the delta
    void bind() {
        local = localSlotOf(target);
        d.bind(delta);
    }
    Flow exec(Exec& x) override {
        int64_t d = this->d.get(x);
        Value* r = local >= 0 ? &x.frame[local] : target->ref(x);
        int64_t v = int64_t(negate ? uint64_t(r->i) - uint64_t(d) : uint64_t(r->i) + uint64_t(d));
        if (enumType && !enumType->hasOrdinal(v))
            raise(x, this, QStringLiteral("Value out of range"));
        r->i = v;
        return Flow::Normal;
    }
};

struct IfStmt : Stmt {
    Expr* cond;
    Stmt* then = nullptr;
    Stmt* otherwise = nullptr;
    Flow exec(Exec& x) override {
        if (cond->evalBool(x)) return then ? then->exec(x) : Flow::Normal;
        return otherwise ? otherwise->exec(x) : Flow::Normal;
    }
};

struct WhileStmt : Stmt {
    Expr* cond;
    Stmt* body = nullptr;
    Flow exec(Exec& x) override {
        while (cond->evalBool(x))
            if (Flow f = pass(x); f != Flow::Normal) return f == Flow::Break ? Flow::Normal : f;
        return Flow::Normal;
    }
    // One pass of the body: Normal to go on, Break to stop, Exit to leave the routine.
    Flow pass(Exec& x) {
        x.checkCancel();
        if (!body) return Flow::Normal;
        Flow f = body->exec(x);
        return f == Flow::Continue ? Flow::Normal : f;
    }
};

// if and while on an Integer comparison: the comparison runs inside the statement, its operands
// read in place.
template <Op O>
struct IfCmp : IfStmt {
    IntOperand a, b;
    Flow exec(Exec& x) override {
        if (numCompare<O>(a.get(x), b.get(x))) return then ? then->exec(x) : Flow::Normal;
        return otherwise ? otherwise->exec(x) : Flow::Normal;
    }
};
template <Op O>
struct WhileCmp : WhileStmt {
    IntOperand a, b;
    Flow exec(Exec& x) override {
        while (numCompare<O>(a.get(x), b.get(x)))
            if (Flow f = pass(x); f != Flow::Normal) return f == Flow::Break ? Flow::Normal : f;
        return Flow::Normal;
    }
};
// The fused statement of cond when it is an Integer comparison, else the plain one; make<T>()
// makes a node.
template <class Plain, template <Op> class Fused, class Make>
Plain* fuseIntCmp(Expr* cond, Make&& make) {
    Plain* s = nullptr;
    auto one = [&]<Op O>() {
        if (auto* c = dynamic_cast<IntCmp<O>*>(cond); c && !s) {
            auto* f = make.template operator()<Fused<O>>();
            f->a = c->oa;
            f->b = c->ob;
            s = f;
        }
    };
    one.template operator()<Op::Eq>();
    one.template operator()<Op::Ne>();
    one.template operator()<Op::Lt>();
    one.template operator()<Op::Le>();
    one.template operator()<Op::Gt>();
    one.template operator()<Op::Ge>();
    if (!s) s = make.template operator()<Plain>();
    s->cond = cond;
    return s;
}

struct RepeatStmt : Stmt {
    Expr* cond;
    Stmt* body = nullptr;
    Flow exec(Exec& x) override {
        do {
            x.checkCancel();
            if (body) {
                Flow f = body->exec(x);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
        } while (!cond->evalBool(x));
        return Flow::Normal;
    }
};

struct ForStmt : Stmt {
    Expr* var;
    Expr* from;
    Expr* to;
    bool down = false;
    Expr* step = nullptr;  // "step n": n > 0, evaluated once
    Stmt* body = nullptr;
    Flow exec(Exec& x) override {
        int64_t a = from->evalInt(x), b = to->evalInt(x);
        Value* v = var->ref(x);
        if (step) return stepped(x, a, b, v);
        if (down ? a < b : a > b) return Flow::Normal;
        for (int64_t i = a;; down ? --i : ++i) {
            v->t = VT::Int;
            v->i = i;
            x.checkCancel();
            if (body) {
                Flow f = body->exec(x);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            if (i == b) break;
        }
        return Flow::Normal;
    }
    Flow stepped(Exec& x, int64_t a, int64_t b, Value* v) {
        int64_t n = step->evalInt(x);
        if (n <= 0) raise(x, step, QStringLiteral("Step must be positive"));
        if (down ? a < b : a > b) return Flow::Normal;
        // The distance left is counted without overflow near the ends of the range.
        uint64_t left = down ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
        for (int64_t i = a;;) {
            v->t = VT::Int;
            v->i = i;
            x.checkCancel();
            if (body) {
                Flow f = body->exec(x);
                if (f == Flow::Break) break;
                if (f == Flow::Exit) return f;
            }
            if (left < uint64_t(n)) break;
            left -= uint64_t(n);
            i = int64_t(down ? uint64_t(i) - uint64_t(n) : uint64_t(i) + uint64_t(n));
        }
        return Flow::Normal;
    }
};

struct ForInStmt : Stmt {
    Expr* var;
    Expr* coll;
    bool isString = false, isSet = false, isStatic = false, isCharSet = false;
    int64_t setLo = 0;
    Stmt* body = nullptr;
    // Runs the body once the loop variable holds the next value; false to leave the loop.
    bool step(Exec& x, Flow& out) {
        x.checkCancel();
        if (!body) return true;
        Flow f = body->exec(x);
        if (f == Flow::Exit) out = f;
        return f != Flow::Break && f != Flow::Exit;
    }
    Flow exec(Exec& x) override {
        Value c;
        coll->eval(x, c);
        Flow out = Flow::Normal;
        if (isSet) {
            for (int k = 0; k < 64; ++k) {
                if (!(uint64_t(c.i) >> k & 1)) continue;
                Value* v = var->ref(x);
                v->t = VT::Int;
                v->i = setLo + k;
                if (!step(x, out)) break;
            }
            return out;
        }
        if (isCharSet || isString) {
            // Sets of characters: each member in code order; the loop runs over a copy, so the
            // body may change the set or the string.
            const uint32_t n = isCharSet ? uint32_t(c.s.size()) * 16 : uint32_t(c.s.size());
            for (uint32_t k = 0; k < n; ++k) {
                if (isCharSet && !charset::has(c.s, k)) continue;
                Value* v = var->ref(x);
                v->t = VT::Str;
                v->s = QString(isCharSet ? QChar(char16_t(k)) : c.s[k]);
                if (!step(x, out)) break;
            }
            return out;
        }
        // A static array holds its elements as a record holds its fields.
        // (an array's items may move while the body runs: they are read by index each time)
        for (size_t k = 0; c.h; ++k) {
            const Value* item = nullptr;
            if (isStatic) {
                auto& fields = static_cast<Record*>(c.h.get())->fields;
                if (k < fields.size()) item = &fields[k];
            } else {
                auto& items = static_cast<Array*>(c.h.get())->items;
                if (k < items.size()) item = &items[k];
            }
            if (!item) break;
            *var->ref(x) = cloneValue(*item);
            if (!step(x, out)) break;
        }
        return out;
    }
};

struct CaseStmt : Stmt {
    Expr* sel;
    struct Branch {
        std::vector<std::pair<Value, Value>> labels;  // second Empty: single value
        Stmt* body;
    };
    std::vector<Branch> branches;
    Stmt* otherwise = nullptr;
    bool hasElse = false;
    Flow exec(Exec& x) override {
        Value v;
        sel->eval(x, v);
        for (auto& b : branches) {
            for (auto& l : b.labels) {
                bool hit = l.second.t == VT::Empty
                               ? compareValues(v, l.first) == 0
                               : compareValues(v, l.first) >= 0 && compareValues(v, l.second) <= 0;
                if (hit) return b.body ? b.body->exec(x) : Flow::Normal;
            }
        }
        return otherwise ? otherwise->exec(x) : Flow::Normal;
    }
};

struct FlowStmt : Stmt {
    Flow f;
    Flow exec(Exec&) override { return f; }
};

// Exit(value): stores the result, then leaves.
struct ExitValue : Stmt {
    Expr* value;
    int resultSlot;
    Flow exec(Exec& x) override {
        Value v;
        value->eval(x, v);
        storeInto(x.frame[resultSlot], v, value->type);
        return Flow::Exit;
    }
};

struct TryFinally : Stmt {
    Stmt* body;
    Stmt* fin;
    Flow exec(Exec& x) override {
        Flow f;
        try {
            f = body ? body->exec(x) : Flow::Normal;
        } catch (...) {
            if (fin) fin->exec(x);
            throw;
        }
        if (fin) {
            Flow g = fin->exec(x);
            if (g != Flow::Normal) return g;
        }
        return f;
    }
};

struct TryExcept : Stmt {
    Stmt* body;
    struct Handler {
        ClassInfo* cls;
        int slot;  // -1: no variable
        bool global;
        Stmt* body;
    };
    std::vector<Handler> handlers;
    Stmt* catchAll = nullptr;  // plain statements or the else part
    bool hasCatchAll = false;
    Flow exec(Exec& x) override;
};

struct RaiseStmt : Stmt {
    Expr* e = nullptr;  // nullptr: re-raise
    Flow exec(Exec& x) override;
};

struct PrintStmt : Stmt {
    Expr* e;
    bool newline = false;
    Flow exec(Exec& x) override;
};

struct TextStmt : Stmt {
    QString text;
    Flow exec(Exec& x) override {
        x.engine->emitPiece(text);
        return Flow::Normal;
    }
};

// A global variable's initialiser (main block only).
struct InitStmt : Stmt {
    Stmt* inner;
    Flow exec(Exec& x) override { return inner->exec(x); }
};

}  // namespace fxn::script
