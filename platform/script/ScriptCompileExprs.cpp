// Script compiler, expressions: precedence levels, factors, designators and identifiers.
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// ---- Expressions --------------------------------------------------------------------------

Type* Compiler::classOperandType(Expr* a) {
    // The type name's token is kept because expectIdent() moves past it, and the "Class type
    // expected" error has to point at the name itself.
    Token ct = tok();
    QString name = expectIdent();
    Sym* ts = lookupType(name.toLower());
    if (!ts || ts->type->kind != TK::Class) error(ct, QStringLiteral("Class type expected"));
    // Nil passes as an operand too. No relation between the operand's class and the named class is
    // demanded here, so "is" and "as" get through this check even for two unrelated classes.
    if (!a->type || (a->type->kind != TK::Class && a->type->kind != TK::Nil))
        errorAt(a, QStringLiteral("Object expected"));
    return ts->type;
}

// Passes the expected type down to parseIdentifier() through wantFunc_, which decides there
// whether a bare routine name is a value or a call. Any type that is not a function type clears
// wantFunc_, so the expectation of an outer argument does not leak into an inner one. The old
// value is put back for the rest of the outer expression.
Expr* Compiler::parseExprExpect(Type* t) {
    Type* saved = wantFunc_;
    wantFunc_ = t && t->kind == TK::Func ? t : nullptr;
    Expr* e = parseExpr();
    wantFunc_ = saved;
    return e;
}

// Writes op only when the token matches; on false the caller's variable is left as it was,
// uninitialised in parseExpr().
static bool compareOp(const Token& t, Op& op) {
    if (t.kind != Tok::Sym) return false;
    if (t.text == "=")
        op = Op::Eq;
    else if (t.text == "<>")
        op = Op::Ne;
    else if (t.text == "<")
        op = Op::Lt;
    else if (t.text == "<=")
        op = Op::Le;
    else if (t.text == ">")
        op = Op::Gt;
    else if (t.text == ">=")
        op = Op::Ge;
    else
        return false;
    return true;
}

// The loosest level: comparisons, "in", "not in" and "is". The loop makes them group to the left,
// so a = b = c is (a = b) = c. Both sides come from parseSimple(), so x + 1 < y * 2 compares the
// finished sum with the finished product.
Expr* Compiler::parseExpr() {
    // depth_ is shared with parseFactor(), so one pair of parentheses costs two steps of the 200.
    // The limit turns very deep nesting into a compile error before the recursion can use up the
    // native stack.
    if (++depth_ > 200) error(tok(), QStringLiteral("Expression nested too deeply"));
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    Expr* a = parseSimple();
    while (true) {
        Token at = tok();
        Op op;
        if (compareOp(at, op)) {
            next();
            a = compare(at, op, a, parseSimple());
        } else if (isKw("in")) {
            next();
            a = inOp(at, a, parseSimple());
        } else if (isKw("not") && isKwAt(peek(), "in")) {
            // Two tokens are taken because "not in" is one operator made of two words. It is
            // compiled as NotB over the plain "in" node. A "not" without "in" behind it ends the
            // loop instead.
            next();
            next();
            auto* n = mk<NotB>(at);
            n->a = inOp(at, a, parseSimple());
            n->type = d_.tBool;
            a = n;
        } else if (isKw("is")) {
            next();
            Type* cls = classOperandType(a);
            auto* e = mk<IsExpr>(at);
            e->a = a;
            e->cls = cls->cls;
            e->type = d_.tBool;
            a = e;
        } else {
            break;
        }
    }
    return a;
}

namespace {
// Binary operators of the adding (3) and multiplying (2) levels; comparisons are level 4.
struct OpSpelling {
    const char* text;
    bool keyword;
    int level;
    Op op;
};
// Adding an operator takes a row here and a branch in binary(). As "implies" shares level 3 with
// "or", "xor", + and -, the expression a implies b or c groups as (a implies b) or c.
constexpr OpSpelling kBinaryOps[] = {
    {"*", false, 2, Op::Mul},          {"/", false, 2, Op::Div},  {"div", true, 2, Op::IDiv},
    {"mod", true, 2, Op::Mod},         {"and", true, 2, Op::And}, {"shl", true, 2, Op::Shl},
    {"shr", true, 2, Op::Shr},         {"sar", true, 2, Op::Sar}, {"+", false, 3, Op::Add},
    {"-", false, 3, Op::Sub},          {"or", true, 3, Op::Or},   {"xor", true, 3, Op::Xor},
    {"implies", true, 3, Op::Implies},
};
// Rows of other levels are skipped, so parseTerm() stops at a + and leaves it for parseSimple().
// This is what gives * its precedence: in 2 + 3 * 4 the right operand of + is already the whole
// product.
bool binaryOpAt(const Token& t, int level, Op& op) {
    for (const auto& o : kBinaryOps) {
        if (o.level != level) continue;
        bool hit = o.keyword ? isKeyword(t, o.text)
                             : t.kind == Tok::Sym && t.text == QLatin1String(o.text);
        if (hit) {
            op = o.op;
            return true;
        }
    }
    return false;
}
}  // namespace

// Each new node becomes the left operand of the next one, so 10 - 3 - 2 is (10 - 3) - 2 = 5.
Expr* Compiler::parseSimple() {
    Expr* a = parseTerm();
    Op op;
    while (binaryOpAt(tok(), 3, op)) {
        Token at = tok();
        next();
        a = binary(at, op, a, parseTerm());
    }
    return a;
}

Expr* Compiler::parseTerm() {
    Expr* a = parseFactor();
    while (true) {
        Token at = tok();
        Op op;
        if (binaryOpAt(at, 2, op)) {
            next();
            a = binary(at, op, a, parseFactor());
        } else if (isKw("as")) {
            next();
            Type* cls = classOperandType(a);
            auto* e = mk<AsExpr>(at);
            e->a = a;
            e->cls = cls->cls;
            e->type = cls;
            e->lv = LV::Temp;
            // classOperandType() reads just the class name, so a suffix behind it is applied to
            // the cast result: in x as T.f the member f is taken from the converted object.
            a = parsePostfix(e);
        } else {
            break;
        }
    }
    return a;
}

Expr* Compiler::parseFactor() {
    // Counted here as well as in parseExpr(), because chains such as not not x or - - x recurse
    // through this method alone.
    if (++depth_ > 200) error(tok(), QStringLiteral("Expression nested too deeply"));
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    Token at = tok();
    if (isKw("not")) {
        next();
        // The operand is one factor, so "not" binds tighter than any binary operator: not a and b
        // is (not a) and b, and not a = b is (not a) = b.
        Expr* a = parseFactor();
        // A Variant is read as Boolean before the kinds are tested, so "not" on a Variant is the
        // logical form and not the Integer one.
        if (a->type && a->type->kind == TK::Variant) a = convert(a, d_.tBool);
        if (a->type && a->type->kind == TK::Bool) {
            auto* n = mk<NotB>(at);
            n->a = a;
            n->type = d_.tBool;
            n->pure = a->pure;
            return fold(n);
        }
        if (a->type && a->type->kind == TK::Int) {
            auto* n = mk<IntUn>(at);
            n->a = a;
            n->neg = false;
            n->type = d_.tInt;
            n->pure = a->pure;
            return fold(n);
        }
        errorAt(a, QStringLiteral("Boolean or Integer expected"));
    }
    if (isSym("-") || isSym("+")) {
        bool neg = isSym("-");
        next();
        // A sign also takes a single factor: -7 mod 3 is (-7) mod 3. Since parseTerm() reads its
        // right operand through this method, a * -b needs no parentheses.
        Expr* a = parseFactor();
        if (a->type && a->type->kind == TK::Variant) a = convert(a, d_.tFloat);
        // errorAt() has to leave by raising the compile error, because a->type is dereferenced
        // right after it.
        if (!a->type || (a->type->kind != TK::Int && a->type->kind != TK::Float))
            errorAt(a, QStringLiteral("Number expected"));
        if (!neg) return a;
        if (a->type->kind == TK::Int) {
            auto* n = mk<IntUn>(at);
            n->a = a;
            n->neg = true;
            n->type = d_.tInt;
            n->pure = a->pure;
            return fold(n);
        }
        auto* n = mk<FloatNeg>(at);
        n->a = a;
        n->type = d_.tFloat;
        n->pure = a->pure;
        return fold(n);
    }
    if (isKw("if")) {
        // if c then a else b: both branches of one type (Integer widens to Float)
        next();
        auto* c = mk<CondExpr>(at);
        c->cond = convert(parseExpr(), d_.tBool);
        expectKw("then");
        Expr* a = parseExpr();
        expectKw("else");
        // The else branch is a full expression and takes everything that follows: if c then 1 else
        // 2 + 3 yields 1 or 5. Parentheses are needed to add to the result of the whole
        // conditional.
        Expr* b = parseExpr();
        if (!a->type || !b->type) errorAt(a, QStringLiteral("Value expected"));
        // The first branch sets the type, with two exceptions: Integer before Float becomes Float,
        // and nil takes the type of the second branch. A Float or object first needs no special
        // case, as the second branch is converted to it.
        Type* t = a->type;
        if (a->type->kind == TK::Int && b->type->kind == TK::Float) t = d_.tFloat;
        if (a->type->kind == TK::Nil) t = b->type;
        c->a = convert(a, t);
        c->b = convert(b, t);
        c->type = t;
        c->lv = LV::Temp;
        return c;
    }
    if (isSym("@")) {
        next();
        Token nt = tok();
        QString name = expectIdent();
        Sym* s = lookup(name.toLower());
        // Methods are refused because the value built below holds a routine pointer and no object
        // to call it on. With overloads, the first one in the list is tested and taken.
        if (!s || s->kind != Sym::Routines || s->routines[0]->isMethod())
            error(nt, QStringLiteral("Routine expected"));
        Routine* r = s->routines[0];
        Type* ft = newType(TK::Func, QString());
        ft->sig = r->sig;
        Value v;
        v.t = VT::Func;
        v.p = r;
        return constant(nt, ft, v);
    }
    return parseDesignator();
}

// Reads one primary and then its suffixes. Literals, parenthesised expressions and names go on to
// parsePostfix() at the end, while nil and bracket literals return before it.
Expr* Compiler::parseDesignator() {
    Token at = tok();
    Expr* e = nullptr;
    switch (at.kind) {
        case Tok::Int:
            next();
            e = constant(at, d_.tInt, Value::fromInt(at.ival));
            break;
        case Tok::Float:
            next();
            e = constant(at, d_.tFloat, Value::fromFloat(at.fval));
            break;
        case Tok::Str:
            next();
            e = constant(at, d_.tStr, Value::fromStr(at.text));
            break;
        case Tok::Sym:
            if (at.text == "(") {
                next();
                e = parseExpr();
                expectSym(")");
                if (e->lv == LV::Storage) {
                    // A parenthesised variable is still a value, not a target.
                    auto* r = mkAt<Retype>(e);
                    r->a = e;
                    r->type = e->type;
                    r->pure = e->pure;
                    e = r;
                }
                break;
            }
            if (at.text == "[") {
                next();
                auto* lit = mk<ArrayLit>(at);
                // The loop tests for the closing bracket before each element, so both [] and a
                // trailing comma, as in [1, 2,], are accepted. A single element is stored with a
                // null second part, a range a..b with both.
                while (!isSym("]")) {
                    Expr* a = parseExpr();
                    Expr* b = nullptr;
                    if (acceptSym("..")) b = parseExpr();
                    lit->elems.push_back({a, b});
                    if (!acceptSym(",")) break;
                }
                expectSym("]");
                return lit;
            }
            error(at,
                  QStringLiteral("Syntax error: expression expected, found \"%1\"").arg(at.text));
        case Tok::Ident:
            if (isKeyword(at, "nil")) {
                next();
                Value v;
                v.t = VT::Object;
                return constant(at, d_.tNil, v);
            }
            if (isKeyword(at, "inherited")) {
                e = parseInherited(at);
                break;
            }
            if (at.reserved)
                error(
                    at,
                    QStringLiteral("Syntax error: expression expected, found \"%1\"").arg(at.text));
            e = parseIdentifier();
            break;
        default:
            error(at, QStringLiteral("Syntax error: expression expected, found \"%1\"")
                          .arg(describeToken(at)));
    }
    return parsePostfix(e);
}

// Picks the node by where the variable lives: lazy parameter, local of an enclosing routine,
// global, reference parameter or plain local. The order matters, since a reference parameter of an
// enclosing routine must become an OuterVar, which carries byRef along, and not a VarParam of the
// current frame.
Expr* Compiler::varNode(const Token& at, Sym* s) {
    ++s->uses;
    Expr* e;
    if (s->lazy) {
        // The thunk lives as long as the call: only the routine's own body reads it.
        if (s->owner != fn_->r)
            error(at, QStringLiteral("A lazy parameter cannot be used in a nested routine"));
        auto* l = mk<LazyParam>(at);
        l->slot = s->slot;
        l->type = s->type;
        l->lv = LV::ReadOnly;
        return l;
    }
    if (!s->global && s->owner && s->owner != fn_->r) {
        // A local of an enclosing routine: reached through the chain of parent frames.
        auto* o = mk<OuterVar>(at);
        // Collects one slot per frame to climb, innermost first and without the owner. For C
        // nested in B nested in A, reading a local of A from C gives the path C.outerSlot,
        // B.outerSlot.
        for (Routine* r = fn_->r; r && r != s->owner; r = r->parent)
            o->path.push_back(r->outerSlot);
        o->slot = s->slot;
        o->byRef = s->byRef;
        e = o;
    } else if (s->global) {
        auto* g = mk<GlobalVar>(at);
        g->slot = s->slot;
        e = g;
    } else if (s->byRef) {
        auto* v = mk<VarParam>(at);
        v->slot = s->slot;
        e = v;
    } else {
        auto* l = mk<LocalVar>(at);
        l->slot = s->slot;
        e = l;
    }
    e->type = s->type;
    // A positive forLock wins over readOnly, and a variable counts as Storage only when neither
    // applies.
    e->lv = s->forLock > 0 ? LV::ForVar : s->readOnly ? LV::ReadOnly : LV::Storage;
    e->frozen = s->constData;
    return e;
}

Expr* Compiler::parseIdentifier() {
    Token at = tok();
    Sym* s = lookup(at.lower);
    if (!s) error(at, QStringLiteral("Unknown name \"%1\"").arg(at.text));
    switch (s->kind) {
        case Sym::Var:
        case Sym::Instance:
            next();
            return varNode(at, s);
        case Sym::Const:
            next();
            // The stored literal node itself is returned, not a copy, so uses of this constant
            // share one node. Code that changes a literal in place would affect the other uses
            // too.
            if (s->lit) return s->lit;
            return constant(at, s->type, s->value);
        case Sym::TypeName: {
            next();
            auto* t = mk<TypeRefExpr>(at);
            t->ref = s->type;
            // A type name has three forms: T(x) is a cast, T.name a class member, and the bare
            // name stays a TypeRefExpr, which parseIntrinsic() accepts for calls such as High(T).
            if (isSym("(")) {
                next();
                Expr* a = parseExpr();
                expectSym(")");
                return cast(at, s->type, a);
            }
            if (isSym(".")) {
                next();
                Token nt = tok();
                expectIdent();
                return parseClassMember(s->type, nt);
            }
            return t;
        }
        case Sym::Intrinsic:
            // The name is not consumed here, unlike in the other cases, because parseIntrinsic()
            // begins with its own next().
            return parseIntrinsic(at, s);
        case Sym::Member: {
            next();
            if (s->recordOf) return parseMember(selfNode(at), at);
            // A routine nested in a method has no owner of its own, so the enclosing routines are
            // searched for the method. If there is none, the member is resolved on the class
            // without an instance.
            Routine* m = fn_->r;
            while (m && !m->owner) m = m->parent;
            if (!m) return parseClassMember(s->memberOf->type, at);
            if (m->isClassMethod) return parseClassMember(s->memberOf->type, at, selfNode(at));
            return parseMember(selfNode(at), at);
        }
        case Sym::Routines: {
            next();
            if (wantFunc_ && !isSym("(")) {
                // The first overload is the fallback, so that the error below has a routine to
                // name when no signature matches the wanted one.
                Routine* r = s->routines[0];
                for (Routine* k : s->routines)
                    if (sameSig(k->sig, wantFunc_->sig)) {
                        r = k;
                        break;
                    }
                if (!sameSig(r->sig, wantFunc_->sig))
                    error(at, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                                  .arg(typeText(wantFunc_), r->name));
                // Locals of enclosing routines are reached by climbing parent frames, and the
                // value built here carries only the routine pointer, with no frame to start from.
                if (r->parent)
                    error(at, QStringLiteral("A nested routine cannot be used as a value"));
                Value v;
                v.t = VT::Func;
                v.p = r;
                return constant(at, wantFunc_, v);
            }
            std::vector<Expr*> args;
            // Without parentheses the name is still a call, with an empty argument list. All
            // overloads are handed on, and buildCall() gets the choice.
            if (acceptSym("(")) args = parseArgList(s->routines, ")");
            return buildCall(at, s->routines, args, nullptr, nullptr, at.text);
        }
    }
    error(at, QStringLiteral("Unknown name \"%1\"").arg(at.text));
}

Expr* Compiler::parseFuncRef(Type* paramType) {
    Token at = tok();
    // A name followed by "(" is a call whose result may be a function, so it is left to
    // parseExpr() below.
    if (at.kind == Tok::Ident && !at.reserved && !(peek().kind == Tok::Sym && peek().text == "(")) {
        Sym* s = lookup(at.lower);
        if (s && s->kind == Sym::Routines) {
            for (Routine* r : s->routines) {
                if (r->sig.params.size() != 1 || !sameType(r->sig.params[0].type, paramType))
                    continue;
                // The name is consumed only once an overload with exactly one parameter of the
                // wanted type is found. Otherwise the token is still in place for parseExpr().
                next();
                Type* ft = newType(TK::Func, QString());
                ft->sig = r->sig;
                Value v;
                v.t = VT::Func;
                v.p = r;
                return constant(at, ft, v);
            }
        }
    }
    Expr* e = parseExpr();
    if (!e->type || e->type->kind != TK::Func)
        errorAt(e, QStringLiteral("Function reference expected"));
    return e;
}

std::vector<Expr*> Compiler::parseArgList(const std::vector<Routine*>& cands, const char* close,
                                          size_t skip) {
    std::vector<Expr*> args;
    if (acceptSym(close)) return args;
    while (true) {
        Type* expect = nullptr;
        // The expected type comes from the first candidate long enough to have this parameter.
        // With f(a) and f(a, g), the second argument takes its type from the second overload. skip
        // shifts the index past leading parameters that are not in this list.
        for (Routine* r : cands)
            if (skip + args.size() < r->sig.params.size()) {
                expect = r->sig.params[skip + args.size()].type;
                break;
            }
        args.push_back(parseExprExpect(expect));
        if (acceptSym(close)) break;
        expectSym(",");
    }
    return args;
}

}  // namespace fxn::script
