// Script compiler, operators: casts, intrinsic functions, arithmetic, comparisons and "in".
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// Casts that need their own node are handled by target kind; each case that finds no match breaks
// out to tryConvert(), so ordinary conversions can be written as casts too. If that returns null,
// the cast is an error.
Expr* Compiler::cast(const Token& at, Type* t, Expr* e) {
    Type* from = e->type;
    if (!from) errorAt(e, QStringLiteral("Value expected"));
    // Reads e and t by reference at the moment of the call, so an operand converted beforehand is
    // the one used. The target type also goes into aux, and purity is copied from the operand
    // before fold() sees the node.
    auto builtin = [&](BuiltinEval fn) {
        auto* b = mk<BuiltinExpr>(at);
        b->fn = fn;
        b->args = {e};
        b->type = t;
        b->aux = t;
        b->pure = e->pure;
        return fold(b);
    };
    auto retype = [&]() {
        auto* r = mk<Retype>(at);
        r->a = e;
        r->type = t;
        r->pure = e->pure;
        return static_cast<Expr*>(r);
    };
    switch (t->kind) {
        case TK::Int:
            if (from->kind == TK::Bool) return builtin(builtin::intOfBool);
            // Enumeration values are held as integers, so only the static type changes. Boolean
            // has its own value form and needs the builtin above.
            if (from->kind == TK::Enum || from->kind == TK::Int) return retype();
            break;
        case TK::Bool:
            if (from->kind == TK::Int) return builtin(builtin::boolOfInt);
            break;
        case TK::Enum:
            if (from->kind == TK::Int || from->kind == TK::Variant) {
                // This must come before the builtin() call, which picks up the new e. A Variant
                // therefore reaches enumCast as an Integer.
                e = convert(e, d_.tInt);
                return builtin(builtin::enumCast);
            }
            if (sameType(from, t)) return e;
            break;
        case TK::Class:
            if (from->kind == TK::Class || from->kind == TK::Nil) {
                // The same node as for the "as" operator, so T(x) and x as T act alike, except
                // that here the operand may only be an object or nil by type.
                auto* a = mk<AsExpr>(at);
                a->a = e;
                a->cls = t->cls;
                a->type = t;
                a->lv = LV::Temp;
                return a;
            }
            break;
        default:
            break;
    }
    if (Expr* c = tryConvert(e, t)) return c;
    errorAt(e, QStringLiteral("Cannot cast \"%1\" to \"%2\"").arg(typeText(from), typeText(t)));
}

Expr* Compiler::parseIntrinsic(const Token& at, Sym* s) {
    next();
    int id = s->intrinsic;
    // These names work as statements and yield no value, so they are turned away before the
    // argument is read.
    if (id == I_Print || id == I_PrintLn || id == I_Inc || id == I_Dec || id == I_SetLength ||
        id == I_Exit || id == I_Break || id == I_Continue)
        error(at, QStringLiteral("\"%1\" cannot be used in an expression").arg(at.text));
    expectSym("(");
    Expr* a = parseExpr();
    expectSym(")");
    Type* t = a->type;
    auto* tr = dynamic_cast<TypeRefExpr*>(a);
    // The argument may be a type name or a value. of is the type in question for both, while t
    // describes a value only. That is why the cases below leave on tr before they look at t->kind.
    Type* of = tr ? tr->ref : t;
    // Captures a and t by reference: a case that converts the argument first must update both.
    auto b = [&](BuiltinEval fn, Type* rt) {
        auto* x = mk<BuiltinExpr>(at);
        x->fn = fn;
        x->args = {a};
        x->type = rt;
        x->aux = t;
        x->pure = a->pure;
        return fold(x);
    };
    if (!of) errorAt(a, QStringLiteral("Value expected"));
    if (auto* lit = dynamic_cast<ArrayLit*>(a); lit && (id == I_Length || id == I_High)) {
        // An empty literal has no first element to take a type from, so it is answered directly:
        // length 0 and last index -1.
        if (lit->elems.empty())
            return constant(at, d_.tInt, Value::fromInt(id == I_Length ? 0 : -1));
        a = convert(lit, arrayOf(lit->elems[0].first->type));
        t = of = a->type;
    }
    if (of->isStatic() && (id == I_Length || id == I_Low || id == I_High)) {
        // The bounds of a static array are part of its type, so type names and values are both
        // answered with a constant. For bounds 3..7 the length is 7 - 3 + 1 = 5.
        if (id == I_Length) return constant(at, d_.tInt, Value::fromInt(of->hi - of->lo + 1));
        const int64_t v = id == I_Low ? of->lo : of->hi;
        // Low and High have the index type of the array, not Integer, so an array indexed by an
        // enumeration gives an enumeration value. A Boolean index needs fromBool() because
        // Booleans are not stored as integers.
        return constant(at, of->index,
                        of->index->kind == TK::Bool ? Value::fromBool(v != 0) : Value::fromInt(v));
    }
    switch (id) {
        case I_Length:
            if (tr) break;
            if (t->kind == TK::Str) return b(builtin::lenStr, d_.tInt);
            if (t->kind == TK::Array || t->kind == TK::ArrayOfConst)
                return b(builtin::lenArr, d_.tInt);
            break;
        case I_High:
        case I_Low: {
            bool high = id == I_High;
            if (of->kind == TK::Enum) {
                // Explicit values need not be in order: the bounds are the smallest and largest.
                int64_t lo = 0, hi = int64_t(of->enumNames.size()) - 1;
                if (!of->enumValues.empty()) {
                    const auto [mn, mx] =
                        std::minmax_element(of->enumValues.begin(), of->enumValues.end());
                    lo = *mn;
                    hi = *mx;
                }
                return constant(at, of, Value::fromInt(high ? hi : lo));
            }
            // Only the type name has bounds here. High(x) of an Integer variable falls through to
            // the error at the end, and the same holds for Boolean below.
            if (of->kind == TK::Int && tr)
                return constant(at, d_.tInt, Value::fromInt(high ? INT64_MAX : INT64_MIN));
            if (of->kind == TK::Bool && tr) return constant(at, d_.tBool, Value::fromBool(high));
            if (tr) break;
            // Strings are indexed from 1, so High equals the length. For an empty string High is 0
            // and Low is 1, which makes a loop from Low to High run zero times.
            if (t->kind == TK::Str)
                return high ? b(builtin::lenStr, d_.tInt)
                            : constant(at, d_.tInt, Value::fromInt(1));
            if (t->kind == TK::Array || t->kind == TK::ArrayOfConst)
                return high ? b(builtin::highArr, d_.tInt)
                            : constant(at, d_.tInt, Value::fromInt(0));
            break;
        }
        case I_Ord:
            if (tr) break;
            if (t->kind == TK::Int) return a;
            if (t->kind == TK::Str || t->kind == TK::Enum || t->kind == TK::Bool ||
                t->kind == TK::Variant)
                return b(builtin::ord, d_.tInt);
            break;
        case I_Succ:
        case I_Pred:
            if (tr) break;
            // The result keeps the type of the operand, so Succ of an enumeration value is again
            // of that enumeration.
            if (t->kind == TK::Int || t->kind == TK::Enum)
                return b(id == I_Succ ? builtin::succ : builtin::pred, t);
            break;
        case I_Assigned:
            if (tr) break;
            if (t->kind == TK::Class || t->kind == TK::Func || t->kind == TK::Nil ||
                t->kind == TK::ClassRef)
                return b(builtin::assigned, d_.tBool);
            break;
        case I_Abs:
        case I_Sqr:
            if (tr) break;
            if (t->kind == TK::Variant) {
                // Both a and t change, as b() reads them together. A Variant thus gives a Float
                // result, while an Integer argument stays Integer.
                a = convert(a, d_.tFloat);
                t = d_.tFloat;
            }
            if (t->kind == TK::Int || t->kind == TK::Float)
                return b(id == I_Abs ? builtin::abs : builtin::sqr, t);
            break;
        default:
            break;
    }
    errorAt(a, QStringLiteral("Invalid argument for \"%1\"").arg(at.text));
}

// Sets: + union, - difference, * intersection, = <> equality, <= >= inclusion.
Expr* Compiler::setBinary(const Token& at, Op op, Expr* a, Expr* b) {
    // At least one side must be a set, which both callers check first. If both are, the left type
    // wins and the right side is converted to it, so a bracket literal on either side takes the
    // type of the real set.
    Type* t = a->type && a->type->kind == TK::Set ? a->type : b->type;
    a = convert(a, t);
    b = convert(b, t);
    // The explicit return type lets both arms of the choice below have one type; the two node
    // classes would otherwise give unrelated pointers.
    auto build = [&](auto* c) -> Expr* {
        c->a = a;
        c->b = b;
        c->op = op;
        return c;
    };
    Expr* n = t->isCharSet() ? build(mk<CharSetOp>(at)) : build(mk<SetOp>(at));
    n->pure = a->pure && b->pure;
    switch (op) {
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
            n->type = t;
            break;
        case Op::Eq:
        case Op::Ne:
        case Op::Le:
        case Op::Ge:
            n->type = d_.tBool;
            break;
        default:
            // Strict < and > end up here, as do "/", "and" and the other operators without a set
            // meaning.
            error(at, QStringLiteral("Invalid operands for \"%1\"").arg(at.text));
    }
    return fold(n);
}

Expr* Compiler::binary(const Token& at, Op op, Expr* a, Expr* b) {
    // Letters + ['0'..'9']: a constant literal of characters or enumeration values is a set
    for (Expr** e : {&a, &b})
        if (auto* lit = dynamic_cast<ArrayLit*>(*e))
            if (Expr* set = constSetLiteral(lit)) *e = set;
    // Tested after the literals above were turned into sets, and before the check that refuses any
    // ArrayLit still left.
    if ((a->type && a->type->kind == TK::Set) || (b->type && b->type->kind == TK::Set))
        return setBinary(at, op, a, b);
    if (dynamic_cast<ArrayLit*>(a) || dynamic_cast<ArrayLit*>(b) || dynamic_cast<TypeRefExpr*>(a) ||
        dynamic_cast<TypeRefExpr*>(b) || !a->type || !b->type)
        error(at, QStringLiteral("Invalid operands for \"%1\"").arg(at.text));
    TK ka = a->type->kind, kb = b->type->kind;
    bool pure = a->pure && b->pure;
    // Raises the compile error and does not come back; the branches below rely on that and have no
    // return after it.
    auto incompatible = [&]() {
        error(at, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                      .arg(typeText(a->type), typeText(b->type)));
    };
    auto finish = [&](Expr* e, Type* t) {
        e->type = t;
        e->pure = pure;
        // A long chain such as a + b + c is parsed by a loop, so depth_ does not grow with it, but
        // its tree leans one level deeper per operator. This limit bounds that depth.
        e->height = std::max(a->height, b->height) + 1;
        if (e->height > kMaxExprHeight) error(at, QStringLiteral("Expression too complex"));
        return fold(e);
    };
    auto intBin = [&](auto* n) {
        n->a = a;
        n->b = b;
        // bind() comes after both operands are in place, so a new caller has to keep this order.
        n->bind();
        return finish(n, d_.tInt);
    };
    auto floatBin = [&](auto* n) {
        n->a = convert(a, d_.tFloat);
        n->b = convert(b, d_.tFloat);
        return finish(n, d_.tFloat);
    };
    bool numA = ka == TK::Int || ka == TK::Float, numB = kb == TK::Int || kb == TK::Float;
    if (ka == TK::Variant || kb == TK::Variant) {
        // The type of a Variant is known only at run time, so one VarBin node takes both sides as
        // Variants and the result is a Variant as well. Objects, arrays and other kinds are
        // refused already at compile time.
        if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div) {
            if (!(numA || ka == TK::Str || ka == TK::Bool || ka == TK::Variant) ||
                !(numB || kb == TK::Str || kb == TK::Bool || kb == TK::Variant))
                incompatible();
            auto* n = mk<VarBin>(at);
            n->a = convert(a, d_.tVariant);
            n->b = convert(b, d_.tVariant);
            n->op = op;
            return finish(n, d_.tVariant);
        }
        if (op == Op::And || op == Op::Or || op == Op::Xor || op == Op::Implies) {
            // One Boolean side makes "and", "or" and "xor" logical; with an Integer or a second
            // Variant they work on integers. The recursive call then finds no Variant left and
            // takes the typed branches below.
            Type* target = (ka == TK::Bool || kb == TK::Bool) ? d_.tBool : d_.tInt;
            return binary(at, op, convert(a, target), convert(b, target));
        }
        return binary(at, op, convert(a, d_.tInt), convert(b, d_.tInt));
    }
    if (op == Op::Add) {
        if (ka == TK::Str && kb == TK::Str) {
            // A chain of concatenations is one node: the left part just built grows in place.
            if (auto* left = dynamic_cast<StrConcat*>(a); left && !left->pure) {
                auto* inner = dynamic_cast<StrConcat*>(b);
                if (inner && !inner->pure)
                    left->parts.insert(left->parts.end(), inner->parts.begin(), inner->parts.end());
                else
                    left->parts.push_back(b);
                // The height does not rise with each added part, so a long concatenation of simple
                // operands stays far from kMaxExprHeight.
                left->height = std::max(left->height, b->height + 1);
                return left;
            }
            auto* n = mk<StrConcat>(at);
            for (Expr* e : {a, b}) {
                auto* inner = dynamic_cast<StrConcat*>(e);
                if (inner && !inner->pure)
                    n->parts.insert(n->parts.end(), inner->parts.begin(), inner->parts.end());
                else
                    n->parts.push_back(e);
            }
            return finish(n, d_.tStr);
        }
        if (ka == TK::Int && kb == TK::Int) return intBin(mk<IntBin<Op::Add>>(at));
        if (numA && numB) return floatBin(mk<FloatBin<Op::Add>>(at));
        incompatible();
    }
    if (op == Op::Sub || op == Op::Mul) {
        bool sub = op == Op::Sub;
        if (ka == TK::Int && kb == TK::Int)
            return sub ? intBin(mk<IntBin<Op::Sub>>(at)) : intBin(mk<IntBin<Op::Mul>>(at));
        if (numA && numB)
            return sub ? floatBin(mk<FloatBin<Op::Sub>>(at)) : floatBin(mk<FloatBin<Op::Mul>>(at));
        incompatible();
    }
    if (op == Op::Div) {
        // "/" gives a Float even for two Integers: 7 / 2 is 3.5. Whole-number division is "div",
        // handled at the end.
        if (numA && numB) return floatBin(mk<FloatBin<Op::Div>>(at));
        incompatible();
    }
    if (op == Op::Implies) {
        if (ka != TK::Bool || kb != TK::Bool) incompatible();
        auto* x = mk<ImpliesB>(at);
        x->a = a;
        x->b = b;
        return finish(x, d_.tBool);
    }
    if (op == Op::And || op == Op::Or || op == Op::Xor) {
        // The operand types choose the meaning: two Booleans get a logical node, two Integers an
        // integer one. A mix of Boolean and Integer is an error, with no silent conversion.
        if (ka == TK::Bool && kb == TK::Bool) {
            Expr* n;
            if (op == Op::And) {
                auto* x = mk<AndB>(at);
                x->a = a;
                x->b = b;
                n = x;
            } else if (op == Op::Or) {
                auto* x = mk<OrB>(at);
                x->a = a;
                x->b = b;
                n = x;
            } else {
                auto* x = mk<XorB>(at);
                x->a = a;
                x->b = b;
                n = x;
            }
            return finish(n, d_.tBool);
        }
        if (ka == TK::Int && kb == TK::Int) {
            if (op == Op::And) return intBin(mk<IntBin<Op::And>>(at));
            if (op == Op::Or) return intBin(mk<IntBin<Op::Or>>(at));
            return intBin(mk<IntBin<Op::Xor>>(at));
        }
        incompatible();
    }
    if (ka != TK::Int || kb != TK::Int) incompatible();
    if (op == Op::IDiv) return intBin(mk<IntBin<Op::IDiv>>(at));
    if (op == Op::Mod) return intBin(mk<IntBin<Op::Mod>>(at));
    if (op == Op::Shl) return intBin(mk<IntBin<Op::Shl>>(at));
    if (op == Op::Sar) return intBin(mk<IntBin<Op::Sar>>(at));
    // Shr is taken as the operator left over. A new operator needs its own branch above this line,
    // or with Integer operands it would be compiled as Shr.
    return intBin(mk<IntBin<Op::Shr>>(at));
}

Expr* Compiler::compare(const Token& at, Op op, Expr* a, Expr* b) {
    if ((a->type && a->type->kind == TK::Set) || (b->type && b->type->kind == TK::Set))
        return setBinary(at, op, a, b);
    if (op == Op::Eq || op == Op::Ne) {
        // Has to run before the TypeRefExpr test below, which refuses a class name still in that
        // form. It is done for = and <> only, so class names get no ordering.
        a = classRefValue(a);
        b = classRefValue(b);
    }
    if (dynamic_cast<ArrayLit*>(a) || dynamic_cast<ArrayLit*>(b) || dynamic_cast<TypeRefExpr*>(a) ||
        dynamic_cast<TypeRefExpr*>(b) || !a->type || !b->type)
        error(at, QStringLiteral("Invalid operands for comparison"));
    TK ka = a->type->kind, kb = b->type->kind;
    bool pure = a->pure && b->pure;
    auto incompatible = [&]() {
        error(at, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                      .arg(typeText(a->type), typeText(b->type)));
    };
    auto done = [&](Expr* e) {
        e->type = d_.tBool;
        e->pure = pure;
        e->height = std::max(a->height, b->height) + 1;
        if (e->height > kMaxExprHeight) error(at, QStringLiteral("Expression too complex"));
        return fold(e);
    };
    auto scalar = [](TK k) {
        return k == TK::Int || k == TK::Float || k == TK::Bool || k == TK::Str || k == TK::Enum ||
               k == TK::Variant;
    };
    const bool refOther = ka == TK::Class || ka == TK::Nil || kb == TK::Class || kb == TK::Nil;
    // A Variant against an object or nil can be tested for identity only. With < or the like it
    // goes on to the next branch, where a class is not scalar and the comparison is refused.
    if ((ka == TK::Variant || kb == TK::Variant) && refOther && (op == Op::Eq || op == Op::Ne)) {
        auto* n = mk<VarRefCmp>(at);
        n->a = convert(a, d_.tVariant);
        n->b = convert(b, d_.tVariant);
        n->ne = op == Op::Ne;
        return done(n);
    }
    if (ka == TK::Variant || kb == TK::Variant) {
        if (!scalar(ka) || !scalar(kb)) incompatible();
        auto* n = mk<VarCmp>(at);
        n->a = convert(a, d_.tVariant);
        n->b = convert(b, d_.tVariant);
        n->op = op;
        return done(n);
    }
    // One typed comparison node per operator, so the executed form never switches on it.
    auto cmp = [&]<template <Op> class Node>(Expr* x, Expr* y) -> Expr* {
        auto make = [&]<Op O>() -> Expr* {
            auto* c = mk<Node<O>>(at);
            c->a = x;
            c->b = y;
            // bind() is called only if the node type has one, so the same lambda can build both
            // IntCmp and FloatCmp.
            if constexpr (requires { c->bind(); }) c->bind();
            return c;
        };
        switch (op) {
            case Op::Eq:
                return done(make.template operator()<Op::Eq>());
            case Op::Ne:
                return done(make.template operator()<Op::Ne>());
            case Op::Lt:
                return done(make.template operator()<Op::Lt>());
            case Op::Le:
                return done(make.template operator()<Op::Le>());
            case Op::Gt:
                return done(make.template operator()<Op::Gt>());
            // Ge is the remaining case: compareOp() yields six operators and the other five are
            // listed above.
            default:
                return done(make.template operator()<Op::Ge>());
        }
    };
    auto intCmp = [&](Expr* x, Expr* y) { return cmp.template operator()<IntCmp>(x, y); };
    auto floatCmp = [&](Expr* x, Expr* y) { return cmp.template operator()<FloatCmp>(x, y); };
    if (ka == TK::Int && kb == TK::Int) return intCmp(a, b);
    if ((ka == TK::Int || ka == TK::Float) && (kb == TK::Int || kb == TK::Float))
        return floatCmp(convert(a, d_.tFloat), convert(b, d_.tFloat));
    // Two enumerations compare only when they are the very same type; different ones fall through
    // to the error at the end, even if their ordinals match.
    if (ka == TK::Enum && kb == TK::Enum && a->type == b->type) return intCmp(a, b);
    if (ka == TK::Str && kb == TK::Str) {
        if (op == Op::Eq || op == Op::Ne) {
            auto* ia = dynamic_cast<StrIndex*>(a);
            auto* ib = dynamic_cast<StrIndex*>(b);
            Expr* other = ia ? b : a;
            // s[i] = 'x' is compared as one character code instead of as two strings. Swapping the
            // sides is harmless for = and <>, so 'x' = s[i] takes this path too. A constant such
            // as 'ab' has size 2 and goes to StrCmp, as does s[i] = s[j], where neither side is
            // constant.
            if ((ia || ib) && other->isConst() && static_cast<ConstExpr*>(other)->v.s.size() == 1) {
                auto* n = mk<UnitCmp>(at);
                n->a = ia ? ia : ib;
                n->c = static_cast<ConstExpr*>(other)->v.s[0].unicode();
                n->ne = op == Op::Ne;
                return done(n);
            }
        }
        auto* n = mk<StrCmp>(at);
        n->a = a;
        n->b = b;
        n->op = op;
        return done(n);
    }
    if (ka == TK::Bool && kb == TK::Bool) {
        // Booleans reuse the Variant node, but the operands go in without conversion.
        auto* n = mk<VarCmp>(at);
        n->a = a;
        n->b = b;
        n->op = op;
        return done(n);
    }
    bool refA =
        ka == TK::Class || ka == TK::Nil || ka == TK::Func || ka == TK::Array || ka == TK::ClassRef;
    bool refB =
        kb == TK::Class || kb == TK::Nil || kb == TK::Func || kb == TK::Array || kb == TK::ClassRef;
    if (refA && refB && (op == Op::Eq || op == Op::Ne)) {
        // Nil goes with each reference kind, and otherwise the kinds must be equal. For two
        // classes this is replaced by a stricter rule: one must inherit from the other, in either
        // direction, since unrelated classes are refused.
        bool ok = ka == TK::Nil || kb == TK::Nil || ka == kb;
        if ((ka == TK::Class && kb == TK::Class) || (ka == TK::ClassRef && kb == TK::ClassRef))
            ok = a->type->cls->inherits(b->type->cls) || b->type->cls->inherits(a->type->cls);
        if (!ok) incompatible();
        // The object side is stored whichever way round it was written. Comparing nil with nil
        // does not match here and goes to RefCmp.
        if ((ka == TK::Class && kb == TK::Nil) || (ka == TK::Nil && kb == TK::Class)) {
            auto* n = mk<NilCmp>(at);
            n->a = ka == TK::Class ? a : b;
            n->ne = op == Op::Ne;
            return done(n);
        }
        auto* n = mk<RefCmp>(at);
        n->a = a;
        n->b = b;
        n->ne = op == Op::Ne;
        return done(n);
    }
    if (ka == TK::Record && a->type == b->type && (op == Op::Eq || op == Op::Ne)) {
        auto* n = mk<RecCmp>(at);
        n->a = a;
        n->b = b;
        n->ne = op == Op::Ne;
        return done(n);
    }
    incompatible();
    return nullptr;  // not reached: incompatible() raises the compile error
}

Expr* Compiler::inOp(const Token& at, Expr* a, Expr* b) {
    if (auto* lit = dynamic_cast<ArrayLit*>(b)) {
        if (!a->type) errorAt(a, QStringLiteral("Value expected"));
        // c in ['a'..'z', '_'], m in [mdA, mdB]: one set built at compile time
        if (a->type->kind == TK::Str || a->type->kind == TK::Enum)
            if (Expr* set = constSetLiteral(lit); set && sameType(a->type, set->type->elem))
                return inOp(at, a, set);
        // The general form, for literals that are not one constant set, such as x in [1, n..9].
        // Each bound is converted to the type of the tested value, and a null hi marks a single
        // value.
        auto* n = mk<InSet>(at);
        n->a = a;
        n->type = d_.tBool;
        Type* t = a->type;
        for (auto& el : lit->elems) {
            Expr* lo = fold(convert(el.first, t));
            Expr* hi = el.second ? fold(convert(el.second, t)) : nullptr;
            n->items.push_back({lo, hi});
        }
        return n;
    }
    if (!a->type || !b->type) errorAt(b, QStringLiteral("Invalid operands for \"in\""));
    // Character sets are also of kind Set, so they must be caught before the general set branch,
    // which converts the value to the element type instead of to a string.
    if (b->type->isCharSet()) {
        auto* n = mk<CharSetIn>(at);
        n->a = convert(a, d_.tStr);
        n->b = b;
        n->type = d_.tBool;
        return n;
    }
    if (b->type->kind == TK::Set) {
        auto* n = mk<SetIn>(at);
        n->a = convert(a, b->type->elem);
        n->b = b;
        n->lo = b->type->setLo;
        n->type = d_.tBool;
        return n;
    }
    if (b->type->kind == TK::Array) {
        auto* n = mk<BuiltinExpr>(at);
        n->fn = builtin::inArray;
        // inArray takes the container first and the value second, the opposite of inStr below.
        n->args = {b, convert(a, b->type->elem)};
        n->type = d_.tBool;
        return n;
    }
    if (b->type->kind == TK::Str && a->type->kind == TK::Str) {
        auto* n = mk<BuiltinExpr>(at);
        n->fn = builtin::inStr;
        n->args = {a, b};
        n->type = d_.tBool;
        return n;
    }
    if (b->type->kind == TK::Class) {
        Routine* m = nullptr;
        // Walks from the class up through its parents and stops at the first "in" operator, so a
        // derived class overrides the one it inherits.
        for (ClassInfo* c = b->type->cls; c && !m; c = c->parent) {
            auto it = c->operators.find(QStringLiteral("in"));
            if (it != c->operators.end()) m = it->second;
        }
        if (!m) error(at, QStringLiteral("No operator \"in\" for \"%1\"").arg(typeText(b->type)));
        std::vector<Expr*> args{a};
        // The right operand is the object the operator is called on, and the left one is its
        // single argument.
        Expr* call = buildCall(at, {m}, args, b, nullptr, m->name);
        // Each form of "in" must yield a Boolean, because parseExpr() puts NotB around the result
        // for "not in" without converting it.
        return convert(call, d_.tBool);
    }
    error(at, QStringLiteral("Invalid operands for \"in\""));
}

}  // namespace fxn::script
