// Script compiler, statements: control flow, assignments and calls as statements.
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// ---- Statements ---------------------------------------------------------------------------

bool Compiler::atStatementEnd() const {
    // Only looks at the current token and consumes nothing. Callers use it to accept an empty
    // statement: in "while c do ;" the body stays null. Tok::Text is not in the set, so literal
    // text after "then" or "do" becomes the body.
    return isKw("end") || isKw("until") || isKw("except") || isKw("finally") || isKw("else") ||
           isSym(";") || tok().kind == Tok::Eof;
}

// Parses statements into the given block until one of the end keywords or the end of input. The
// terminator is left unconsumed, so the caller must expect it; that is also how a missing "end"
// gets reported when the input runs out.
Block* Compiler::parseStatementList(Block* into, std::initializer_list<const char*> ends) {
    auto atEnd = [&] {
        if (tok().kind == Tok::Eof) return true;
        for (const char* e : ends)
            if (isKw(e)) return true;
        return false;
    };
    while (!atEnd()) {
        if (acceptSym(";")) continue;
        Tok before = tok().kind;
        Stmt* s = parseStatement();
        // parseStatement returns null for a const section, which leaves nothing to run, so null
        // never enters the list.
        if (s) {
            into->list.push_back(s);
            // Tried after each push, so a three-statement exchange is caught as soon as its last
            // assignment arrives and only the tail of the list needs testing.
            fuseRecordSwap(into->list);
        }
        if (atEnd()) break;
        // Literal text and echo parts separate statements by themselves, so no ";" is demanded on
        // either side of them. The kind saved in before covers the statement just parsed, the
        // current token covers the one that follows.
        if (before == Tok::Text || before == Tok::EchoBegin || tok().kind == Tok::Text ||
            tok().kind == Tok::EchoBegin)
            continue;
        expectSym(";");
    }
    return into;
}

namespace {
// A storage path read without side effects: a variable (or parameter), or fields and elements
// of one, indexed by constants and variables.
bool plainPath(const Expr* e) {
    // The exact typeid is compared, so a node class derived from one of these does not count as a
    // plain variable.
    if (typeid(*e) == typeid(LocalVar) || typeid(*e) == typeid(GlobalVar) ||
        typeid(*e) == typeid(VarParam))
        return true;
    if (auto* f = dynamic_cast<const FieldOf*>(e)) return plainPath(f->base);
    if (auto* a = dynamic_cast<const ArrayIndex*>(e))
        return a->idx.kind != IntOperand::Call && plainPath(a->base);
    return false;
}
// The argument must be a LocalVar, GlobalVar or VarParam: the last case casts without a test.
// Paths with fields or elements have to be unwrapped before calling this.
int pathSlot(const Expr* e) {
    if (auto* l = dynamic_cast<const LocalVar*>(e)) return l->slot;
    if (auto* g = dynamic_cast<const GlobalVar*>(e)) return g->slot;
    return static_cast<const VarParam*>(e)->slot;
}
bool samePath(const Expr* a, const Expr* b) {
    // Equal dynamic types are established first; the static casts of b below depend on it.
    if (typeid(*a) != typeid(*b)) return false;
    if (auto* f = dynamic_cast<const FieldOf*>(a))
        return f->index == static_cast<const FieldOf*>(b)->index &&
               samePath(f->base, static_cast<const FieldOf*>(b)->base);
    if (auto* x = dynamic_cast<const ArrayIndex*>(a)) {
        auto* y = static_cast<const ArrayIndex*>(b);
        // Indexes match by operand kind and k, not by run-time value: r[i] and r[j] count as
        // different paths even when i equals j.
        return x->idx.kind == y->idx.kind && x->idx.k == y->idx.k && samePath(x->base, y->base);
    }
    return pathSlot(a) == pathSlot(b);
}
// Whether the path reads the variable v (same kind, same slot).
bool pathReads(const Expr* e, const Expr* v) {
    // Walks from the outermost field or element down to the root variable, testing each index on
    // the way. For r[i].f it reports true for both r and i. The variable v must itself be
    // something pathSlot accepts.
    if (auto* f = dynamic_cast<const FieldOf*>(e)) return pathReads(f->base, v);
    if (auto* a = dynamic_cast<const ArrayIndex*>(e)) {
        if (a->idx.kind == IntOperand::Local && typeid(*v) == typeid(LocalVar) &&
            a->idx.k == pathSlot(v))
            return true;
        if (a->idx.kind == IntOperand::Global && typeid(*v) == typeid(GlobalVar) &&
            a->idx.k == pathSlot(v))
            return true;
        return pathReads(a->base, v);
    }
    return typeid(*e) == typeid(*v) && pathSlot(e) == pathSlot(v);
}
}  // namespace

// The pieces an append adds one by one: a concatenation whose pieces after the first are
// constants is appended piece by piece (nothing evaluated after the first append can read the
// target), without building it first.
std::vector<Expr*> Compiler::appendParts(std::vector<Expr*> parts) {
    auto* cat = parts.size() == 1 ? dynamic_cast<StrConcat*>(parts[0]) : nullptr;
    if (!cat) return parts;
    // Starts at 1 because the first piece is evaluated before anything has been appended, so it
    // may read the target. For s := s + s + 'x' the pieces are s and 'x' and can go one by one.
    // For s := s + 'x' + s the last s would already see the added 'x', so that concatenation stays
    // whole.
    for (size_t k = 1; k < cat->parts.size(); ++k)
        if (!cat->parts[k]->isConst()) return parts;
    return cat->parts;
}

// Replaces a closing triple t := a; a := b; b := t of record assignments by one SwapRecords node.
// Whenever a condition fails, the list is left as it was.
void Compiler::fuseRecordSwap(std::vector<Stmt*>& list) {
    if (list.size() < 3) return;
    auto* s1 = dynamic_cast<Assign*>(list[list.size() - 3]);
    auto* s2 = dynamic_cast<Assign*>(list[list.size() - 2]);
    auto* s3 = dynamic_cast<Assign*>(list[list.size() - 1]);
    // dynamic_cast also lets derived nodes through, so the exact type is checked as well; only the
    // general Assign takes part.
    if (!s1 || !s2 || !s3 || typeid(*s1) != typeid(Assign) || typeid(*s2) != typeid(Assign) ||
        typeid(*s3) != typeid(Assign))
        return;
    Expr* t = s1->target;
    Expr* a = s1->value;
    Expr* b = s2->value;
    // Types are compared by pointer, so all five paths must share the very same record type
    // object.
    if (!t->type || t->type->kind != TK::Record || !a->type || a->type != t->type ||
        b->type != t->type || s2->target->type != t->type || s3->target->type != t->type)
        return;
    // The temporary has to be a whole local or global variable, because pathSlot and the symbol
    // search below work on its slot.
    if (typeid(*t) != typeid(LocalVar) && typeid(*t) != typeid(GlobalVar)) return;
    // Checks the shape of the exchange and that neither path reads t. If a or b went through t,
    // the first assignment would change which storage the later ones refer to.
    if (!plainPath(a) || !plainPath(b) || !samePath(s2->target, a) || !samePath(s3->target, b) ||
        !plainPath(s3->value) || !samePath(s3->value, t) || pathReads(a, t) || pathReads(b, t))
        return;
    if (a->lv != LV::Storage || b->lv != LV::Storage) return;
    auto* sw = mkAt<SwapRecords>(s1);
    // The three assignments stay reachable from the new node, next to the two paths taken from
    // them.
    sw->first = s1;
    sw->second = s2;
    sw->third = s3;
    sw->a = a;
    sw->b = b;
    list.resize(list.size() - 3);
    list.push_back(sw);
    // For a local temporary inside a routine, the symbol is searched from the innermost scope
    // outwards by owner and slot, and stored with the node in fn_->swaps. The blocks parsed here
    // still have their scope open at this point, so a temporary declared in the block can be
    // found. By-reference symbols are skipped, since a match must be the variable itself.
    if (typeid(*t) == typeid(LocalVar) && fn_->r)
        for (Scope* sc = scope_; sc; sc = sc->parent)
            for (auto& [name, sym] : sc->names)
                if (sym->kind == Sym::Var && !sym->global && !sym->byRef && sym->owner == fn_->r &&
                    sym->slot == pathSlot(t)) {
                    fn_->swaps.push_back({sw, sym});
                    return;
                }
}

// Parses one statement and leaves a following ";" to the caller. The result may be null, so
// whoever stores it as a body or branch must accept null.
Stmt* Compiler::parseStatement() {
    if (++depth_ > 200) error(tok(), QStringLiteral("Statements nested too deeply"));
    // Takes the level back on each return path below, so sibling statements do not add up and only
    // real nesting counts towards the limit.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    // A copy, because next() moves on while at, and w which refers into it, are still needed for
    // positions and messages.
    Token at = tok();
    if (at.kind == Tok::Text) {
        auto* t = mk<TextStmt>(at);
        t->text = at.text;
        next();
        return t;
    }
    if (at.kind == Tok::EchoBegin) {
        next();
        Expr* e = parseExpr();
        auto* p = mkAt<PrintStmt>(e);
        p->e = convert(e, d_.tVariant);
        if (tok().kind != Tok::EchoEnd)
            error(tok(), QStringLiteral("Syntax error: \"%>\" expected"));
        next();
        return p;
    }
    // An escaped identifier skips all keyword and intrinsic handling and goes to parseAssignOrCall
    // as an ordinary name.
    if (at.kind == Tok::Ident && !at.escaped) {
        const QString& w = at.lower;
        if (w == "begin") {
            next();
            pushScope();
            Block* b = mk<Block>(at);
            parseStatementList(b, {"end"});
            expectKw("end");
            popScope();
            // A block holding exactly one statement is replaced by that statement. Scopes matter
            // only during parsing, so the wrapper is not needed for them; an empty block is
            // returned as it is.
            return b->list.size() == 1 ? b->list[0] : b;
        }
        if (w == "if") {
            next();
            // The factory is generic in the node type because fuseIntCmp is offered two of them,
            // the general statement and the integer comparison form, and either one must get the
            // position of the keyword.
            auto make = [&]<class T>() { return mk<T>(at); };
            auto* s = fuseIntCmp<IfStmt, IfCmp>(convert(parseExpr(), d_.tBool), make);
            expectKw("then");
            if (!isKw("else") && !atStatementEnd()) s->then = parseStatement();
            // An "else" belongs to the nearest "if": in "if a then if b then x else y" the inner
            // parseStatement call has already consumed the "else" when control returns to the
            // outer one.
            if (acceptKw("else")) {
                if (!atStatementEnd()) s->otherwise = parseStatement();
            }
            return s;
        }
        if (w == "while") {
            next();
            auto make = [&]<class T>() { return mk<T>(at); };
            auto* s = fuseIntCmp<WhileStmt, WhileCmp>(convert(parseExpr(), d_.tBool), make);
            expectKw("do");
            // Counts the enclosing loops while the body is parsed; Break and Continue are refused
            // when it is 0. The condition is parsed before the increment and so does not count as
            // inside.
            ++fn_->loops;
            if (!atStatementEnd()) s->body = parseStatement();
            --fn_->loops;
            return s;
        }
        if (w == "repeat") {
            next();
            auto* s = mk<RepeatStmt>(at);
            ++fn_->loops;
            pushScope();
            s->body = parseStatementList(mk<Block>(at), {"until"});
            // The scope closes before the condition is parsed, so names declared in the body are
            // not visible after "until".
            popScope();
            --fn_->loops;
            expectKw("until");
            s->cond = convert(parseExpr(), d_.tBool);
            return s;
        }
        if (w == "for") return parseFor(at);
        if (w == "case") return parseCase(at);
        if (w == "try") return parseTry(at);
        if (w == "raise") {
            next();
            auto* s = mk<RaiseStmt>(at);
            // A bare raise needs an enclosing handler, which parseTry tracks in fn_->excepts.
            // Literal text also ends the statement here, as no expression can start with it.
            if (atStatementEnd() || tok().kind == Tok::Text) {
                if (fn_->excepts == 0)
                    error(at, QStringLiteral("\"raise;\" is only allowed in an exception handler"));
                return s;
            }
            Expr* e = parseExpr();
            if (!e->type || e->type->kind != TK::Class || !e->type->cls->isException)
                errorAt(e, QStringLiteral("Exception object expected"));
            s->e = e;
            return s;
        }
        if (w == "var") {
            next();
            // No scope is opened, so the declared names stay visible for the rest of the enclosing
            // one; the block gives parseVarSection a place for statements.
            Block* b = mk<Block>(at);
            parseVarSection(b, true);
            return b;
        }
        if (w == "const") {
            next();
            parseConstSection();
            return nullptr;
        }
        if (w == "with" || w == "goto" || w == "label")
            error(at, QStringLiteral("\"%1\" is not supported").arg(at.text));
        if (w == "procedure" || w == "function" || w == "type")
            error(at, QStringLiteral("Declarations are not allowed inside a statement"));
        if (!at.reserved) {
            // The name goes through normal lookup, so a script symbol that hides an intrinsic wins
            // and is parsed as an ordinary designator.
            Sym* s = lookup(w);
            if (s && s->kind == Sym::Intrinsic) {
                if (Stmt* st = parseIntrinsicStmt(at, s)) return st;
            }
        }
    }
    return parseAssignOrCall();
}

// Builds the statement for an intrinsic that has its own syntax. Null is returned only from the
// default case, before any token is consumed, which lets parseStatement go on with
// parseAssignOrCall at the same token.
Stmt* Compiler::parseIntrinsicStmt(const Token& at, Sym* s) {
    switch (s->intrinsic) {
        case I_Print:
        case I_PrintLn: {
            next();
            auto* p = mk<PrintStmt>(at);
            p->newline = s->intrinsic == I_PrintLn;
            if (acceptSym("(")) {
                if (acceptSym(")")) {
                    // Both Print() and a bare Print get a constant operand, so p->e is set in
                    // every form.
                    p->e = constant(at, d_.tVariant, Value::fromStr(QString()));
                } else {
                    Expr* e = parseExpr();
                    // Records, arrays and class instances are refused before the conversion, so
                    // the message names Variant and the offending type.
                    if (e->type && (e->type->kind == TK::Record || e->type->kind == TK::Array ||
                                    e->type->kind == TK::Class))
                        errorAt(e, QStringLiteral("Incompatible types: \"Variant\" and \"%1\"")
                                       .arg(typeText(e->type)));
                    p->e = convert(e, d_.tVariant);
                    // Moves the position of the node from the keyword to the argument.
                    p->line = e->line;
                    p->col = e->col;
                    expectSym(")");
                }
            } else {
                p->e = constant(at, d_.tVariant, Value::fromStr(QString()));
            }
            return p;
        }
        case I_Inc:
        case I_Dec: {
            next();
            expectSym("(");
            Expr* target = parseExpr();
            if (!target->type || (target->type->kind != TK::Int && target->type->kind != TK::Enum))
                errorAt(target, QStringLiteral("Integer or enumeration variable expected"));
            checkAssignable(target, target);
            auto* st = mk<IncInt>(at);
            st->target = target;
            if (target->type->kind == TK::Enum) st->enumType = target->type;
            st->negate = s->intrinsic == I_Dec;
            // The step defaults to 1. Dec keeps the step as written and sets negate instead, so
            // Dec(n, 3) has delta 3 and negate true.
            st->delta = acceptSym(",") ? convert(parseExpr(), d_.tInt)
                                       : constant(at, d_.tInt, Value::fromInt(1));
            st->bind();
            expectSym(")");
            // IncInt works on storage in place, which a property does not offer. Dec(p, 2) is
            // therefore turned into p := p - 2, with the same target node read and assigned. For
            // an enumeration the integer result is cast back to the enumeration type first.
            if (target->lv != LV::Storage) {
                // A property: read, change, write back.
                auto* op = mk<IntBin<Op::Add>>(at);
                if (st->negate) {
                    auto* sub = mk<IntBin<Op::Sub>>(at);
                    sub->a = target;
                    sub->b = st->delta;
                    sub->bind();
                    sub->type = d_.tInt;
                    return makeAssign(at, target, st->enumType ? cast(at, st->enumType, sub) : sub);
                }
                op->a = target;
                op->b = st->delta;
                op->bind();
                op->type = d_.tInt;
                return makeAssign(at, target, st->enumType ? cast(at, st->enumType, op) : op);
            }
            return st;
        }
        case I_SetLength: {
            next();
            expectSym("(");
            Expr* target = parseExpr();
            expectSym(",");
            Expr* n = convert(parseExpr(), d_.tInt);
            expectSym(")");
            auto* b = mk<BuiltinExpr>(at);
            b->type = d_.tVoid;
            // The target is passed as the first argument of the builtin; which builtin is called
            // depends on whether it is a string or an array.
            b->args = {target, n};
            if (target->type && target->type->kind == TK::Str) {
                checkAssignable(target, target);
                b->fn = builtin::setLenStr;
            } else if (target->type && target->type->kind == TK::Array) {
                if (target->frozen)
                    errorAt(target, QStringLiteral("Cannot assign to a read-only value"));
                b->fn = builtin::setLenArr;
            } else {
                errorAt(target, QStringLiteral("String or array expected"));
            }
            auto* es = mk<ExprStmt>(at);
            es->e = b;
            return es;
        }
        case I_Exit: {
            next();
            if (acceptSym("(")) {
                if (acceptSym(")")) {
                    auto* f = mk<FlowStmt>(at);
                    f->f = Flow::Exit;
                    return f;
                }
                // There is a result to set only inside a routine with a result slot; outside any
                // routine fn_->r is null, and a negative slot means there is no result.
                if (!fn_->r || fn_->r->resultSlot < 0)
                    error(at, QStringLiteral("Exit with a value is only allowed in a function"));
                auto* ev = mk<ExitValue>(at);
                ev->value = convert(parseExprExpect(fn_->r->sig.result), fn_->r->sig.result);
                ev->resultSlot = fn_->r->resultSlot;
                expectSym(")");
                return ev;
            }
            auto* f = mk<FlowStmt>(at);
            f->f = Flow::Exit;
            return f;
        }
        case I_Include:
        case I_Exclude: {
            next();
            expectSym("(");
            Expr* target = parseExpr();
            if (!target->type || target->type->kind != TK::Set)
                errorAt(target, QStringLiteral("Set variable expected"));
            checkAssignable(target, target);
            expectSym(",");
            auto* st = mk<SetInclude>(at);
            st->target = target;
            st->elem = convert(parseExpr(), target->type->elem);
            st->chars = target->type->isCharSet();
            // The bounds of the set type are copied into the node, next to the flag that tells
            // character sets from the others.
            st->lo = target->type->setLo;
            st->hi = target->type->setHi;
            st->include = s->intrinsic == I_Include;
            expectSym(")");
            // checkAssignable also lets properties through, but this node has no write-back step,
            // so anything other than real storage is refused here.
            if (target->lv != LV::Storage) errorAt(target, QStringLiteral("Variable expected"));
            return st;
        }
        case I_Swap: {
            // Swap(a, b): both variables of one type, exchanged through a hidden local.
            next();
            expectSym("(");
            Expr* a = parseExpr();
            expectSym(",");
            Expr* b = parseExpr();
            expectSym(")");
            checkAssignable(a, a);
            checkAssignable(b, b);
            if (!a->type || !b->type || !sameType(a->type, b->type))
                errorAt(b, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                               .arg(typeText(a->type), typeText(b->type)));
            // The scope exists only while the temporary is declared. Its name is gone again after
            // popScope, so several swaps in one block do not clash, while the symbol is still used
            // below.
            pushScope();
            Sym* tmp = declareVar(at, QStringLiteral("$swap"), a->type, false);
            popScope();
            auto* blk = mk<Block>(at);
            // The order matters: with a = 1 and b = 2 the temporary takes 1, a becomes 2, then b
            // gets 1 from the temporary. makeAssign picks the node for each step, so properties
            // can be swapped too.
            blk->list = {makeAssign(at, varNode(at, tmp), a), makeAssign(at, a, b),
                         makeAssign(at, b, varNode(at, tmp))};
            return blk;
        }
        case I_Break:
        case I_Continue: {
            next();
            if (fn_->loops == 0)
                error(at, QStringLiteral("\"%1\" is only allowed in a loop").arg(at.text));
            auto* f = mk<FlowStmt>(at);
            f->f = s->intrinsic == I_Break ? Flow::Break : Flow::Continue;
            return f;
        }
        default:
            return nullptr;
    }
}

// Handles both "for x in collection" and "for x := a to b". With "var" the loop variable is
// declared only after the collection or the bounds are parsed; otherwise it must be an existing,
// writable variable.
Stmt* Compiler::parseFor(const Token& at) {
    next();
    bool declares = acceptKw("var");
    Token vt = tok();
    QString name = expectIdent();
    Sym* vs = nullptr;
    if (!declares) {
        vs = lookup(name.toLower());
        if (!vs || vs->kind != Sym::Var) error(vt, QStringLiteral("Unknown name \"%1\"").arg(name));
        if (vs->readOnly) error(vt, QStringLiteral("Cannot assign to a read-only value"));
    }
    if (acceptKw("in")) {
        Expr* coll = parseExpr();
        Type* ct = coll->type;
        // There is no target type to guide an array literal here, so its type is inferred from the
        // literal itself.
        if (auto* lit = dynamic_cast<ArrayLit*>(coll)) {
            coll = inferLiteral(lit);
            ct = coll->type;
        }
        if (auto* tr = dynamic_cast<TypeRefExpr*>(coll); tr && tr->ref->kind == TK::Enum) {
            // for m in TMode: every value in declaration order
            auto* a = mkAt<ArrayCtor>(coll);
            a->arrayType = arrayOf(tr->ref);
            a->type = a->arrayType;
            // Goes by position and asks enumValue for each value, so the ordinals of the
            // enumeration do not have to run 0, 1, 2.
            for (int k = 0; k < tr->ref->enumNames.size(); ++k)
                a->elems.push_back(constant(at, tr->ref, Value::fromInt(tr->ref->enumValue(k))));
            coll = a;
            ct = a->type;
        }
        Type* et = nullptr;
        // Picks the type of the loop variable. A string yields strings, an open argument list
        // yields variants, and the other collections yield their element type.
        if (ct && ct->kind == TK::Set)
            et = ct->elem;
        else if (ct && ct->kind == TK::Str)
            et = d_.tStr;
        else if (ct && (ct->kind == TK::Array || ct->isStatic()))
            et = ct->elem;
        else if (ct && ct->kind == TK::ArrayOfConst)
            et = d_.tVariant;
        else
            errorAt(coll, QStringLiteral("Array or string expected"));
        expectKw("do");
        // Opened after the collection is parsed, so in "for var x in x do" the collection is the
        // outer x.
        pushScope();
        if (declares)
            vs = declareVar(vt, name, et, false);
        else if (!sameType(vs->type, et))
            error(vt, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                          .arg(typeText(vs->type), typeText(et)));
        auto* s = mk<ForInStmt>(at);
        s->var = varNode(vt, vs);
        s->coll = coll;
        s->isString = ct->kind == TK::Str;
        // Character sets get their own flag and are kept out of isSet, so the two flags are never
        // both set.
        s->isSet = ct->kind == TK::Set && !ct->isCharSet();
        s->isCharSet = ct->isCharSet();
        s->isStatic = ct->isStatic();
        s->setLo = ct->setLo;
        // Raised after the loop's own reference to the variable is built and lowered after the
        // body, so the lock covers just the body. Being a counter, it survives nested loops over
        // the same variable.
        ++vs->forLock;
        ++fn_->loops;
        if (!atStatementEnd()) s->body = parseStatement();
        --fn_->loops;
        --vs->forLock;
        popScope();
        return s;
    }
    expectSym(":=");
    // The bounds are parsed before the variable is declared, so "for var i := i to 9" starts from
    // an outer i.
    Expr* from = parseExpr();
    bool down = false;
    if (acceptKw("downto"))
        down = true;
    else
        expectKw("to");
    Expr* to = parseExpr();
    Expr* step = acceptKw("step") ? convert(parseExpr(), d_.tInt) : nullptr;
    expectKw("do");
    pushScope();
    if (declares) {
        Type* t = from->type;
        // A declared variable takes the type of the start value if that is an integer or
        // enumeration. Any other type falls back to integer, and the conversion of the bounds
        // below then decides whether the value fits.
        if (!t || (t->kind != TK::Int && t->kind != TK::Enum)) t = d_.tInt;
        vs = declareVar(vt, name, t, false);
    }
    if (vs->type->kind != TK::Int && vs->type->kind != TK::Enum)
        error(vt, QStringLiteral("Integer or enumeration variable expected"));
    auto* s = mk<ForStmt>(at);
    s->var = varNode(vt, vs);
    // Both bounds are brought to the type of the variable: the same enumeration for an enumeration
    // variable, integer otherwise. The step is an integer in either case and stays null when it is
    // not written.
    s->from = vs->type->kind == TK::Enum ? convert(from, vs->type) : convert(from, d_.tInt);
    s->to = vs->type->kind == TK::Enum ? convert(to, vs->type) : convert(to, d_.tInt);
    s->down = down;
    s->step = step;
    ++vs->forLock;
    ++fn_->loops;
    if (!atStatementEnd()) s->body = parseStatement();
    --fn_->loops;
    --vs->forLock;
    popScope();
    return s;
}

Stmt* Compiler::parseCase(const Token& at) {
    next();
    auto* s = mk<CaseStmt>(at);
    Expr* sel = parseExpr();
    Type* st = sel->type;
    if (!st || !(st->kind == TK::Int || st->kind == TK::Bool || st->kind == TK::Enum ||
                 st->kind == TK::Str || st->kind == TK::Variant || st->kind == TK::Float))
        errorAt(sel, QStringLiteral("Ordinal or string selector expected"));
    s->sel = sel;
    expectKw("of");
    // Reads one label, converts it to the selector type and folds it. Labels must come out as
    // constants, since only their values are stored in the branch.
    auto label = [&]() -> Value {
        Expr* e = fold(convert(parseSimple(), st));
        if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
        return static_cast<ConstExpr*>(e)->v;
    };
    while (!isKw("end") && !isKw("else")) {
        if (tok().kind == Tok::Eof) error(tok(), QStringLiteral("Syntax error: \"end\" expected"));
        if (acceptSym(";")) continue;
        CaseStmt::Branch b;
        do {
            Value lo = label();
            // A single label keeps a default-constructed hi. "1, 3..5:" gives two pairs, one with
            // lo 1 and an unset hi, the other with 3 and 5.
            Value hi;
            if (acceptSym("..")) hi = label();
            b.labels.push_back({lo, hi});
        } while (acceptSym(","));
        expectSym(":");
        b.body = atStatementEnd() ? nullptr : parseStatement();
        s->branches.push_back(b);
        // The ";" after a branch may be left out only before "end" or "else".
        if (!isKw("end") && !isKw("else")) expectSym(";");
    }
    if (acceptKw("else")) {
        pushScope();
        s->otherwise = parseStatementList(mk<Block>(at), {"end"});
        popScope();
    }
    expectKw("end");
    return s;
}

// Parses try with except, with finally, or with both. The protected part stops at either keyword,
// and the one found decides which node is built.
Stmt* Compiler::parseTry(const Token& at) {
    next();
    pushScope();
    Block* body = parseStatementList(mk<Block>(at), {"except", "finally"});
    popScope();
    if (acceptKw("finally")) {
        auto* s = mk<TryFinally>(at);
        s->body = body;
        pushScope();
        s->fin = parseStatementList(mk<Block>(at), {"end"});
        popScope();
        expectKw("end");
        return s;
    }
    expectKw("except");
    auto* s = mk<TryExcept>(at);
    s->body = body;
    // Allows a bare raise in the handlers and the catch-all part. It is lowered before a trailing
    // finally part, where the bare form is refused again unless an outer handler encloses it.
    ++fn_->excepts;
    // An except part that does not start with "on" is one catch-all list; otherwise it is a run of
    // typed handlers with an optional "else".
    if (isKw("on")) {
        while (isKw("on")) {
            next();
            pushScope();
            // Slot -1 stands for a handler without a variable; it is filled in only for the named
            // form.
            TryExcept::Handler h{nullptr, -1, false, nullptr};
            Token nt = tok();
            QString first = expectIdent();
            QString clsName = first;
            Token ct = nt;
            bool named = false;
            // In "on EFoo do" the first identifier is the class. After a colon, as in "on E: EFoo
            // do", it is the variable and the class follows, so the choice has to wait for this
            // token.
            if (acceptSym(":")) {
                ct = tok();
                clsName = expectIdent();
                named = true;
            }
            Sym* ts = lookupType(clsName.toLower());
            if (!ts || ts->type->kind != TK::Class || !ts->type->cls->isException)
                error(ct, QStringLiteral("Exception class expected"));
            h.cls = ts->type->cls;
            if (named) {
                Sym* v = declareVar(nt, first, ts->type, false);
                h.slot = v->slot;
                h.global = v->global;
            }
            expectKw("do");
            h.body = atStatementEnd() ? nullptr : parseStatement();
            popScope();
            s->handlers.push_back(h);
            // Without a ";" no further handler may follow, and the parser goes on to "else",
            // "finally" or "end".
            if (!acceptSym(";")) break;
        }
        if (acceptKw("else")) {
            s->hasCatchAll = true;
            pushScope();
            s->catchAll = parseStatementList(mk<Block>(at), {"end", "finally"});
            popScope();
        }
    } else {
        s->hasCatchAll = true;
        pushScope();
        s->catchAll = parseStatementList(mk<Block>(at), {"end", "finally"});
        popScope();
    }
    --fn_->excepts;
    if (acceptKw("finally")) {
        // try .. except .. finally .. end: the handled part inside the finally part
        auto* f = mk<TryFinally>(at);
        f->body = s;
        pushScope();
        f->fin = parseStatementList(mk<Block>(at), {"end"});
        popScope();
        expectKw("end");
        return f;
    }
    expectKw("end");
    return s;
}

// Reports an error unless the target can be written; callers run it before makeAssign, which does
// not check again. The refusing cases have no break because errorAt does not return.
void Compiler::checkAssignable(const Node* at, Expr* target) {
    switch (target->lv) {
        case LV::Storage:
        case LV::StrChar:
            return;
        case LV::Property:
            // A property is writable through a setter or directly through a field; writeField
            // below zero means there is no such field.
            if (auto* p = dynamic_cast<PropExpr*>(target);
                p && !p->setter && p->prop->writeField < 0)
                errorAt(at, QStringLiteral("Cannot assign to a read-only property"));
            return;
        case LV::Temp:
            errorAt(at, QStringLiteral("Cannot assign to a temporary value"));
        case LV::ReadOnly:
            errorAt(at, QStringLiteral("Cannot assign to a read-only value"));
        case LV::ForVar:
            errorAt(at, QStringLiteral("For loop variable cannot be assigned"));
        default:
            errorAt(at, QStringLiteral("Cannot assign to this expression"));
    }
}

// True for a variable or for fields reached from one. Array elements are not included, so
// makeAssign gives them the general Assign node.
bool isStableStorage(Expr* e) {
    if (dynamic_cast<LocalVar*>(e) || dynamic_cast<GlobalVar*>(e) || dynamic_cast<VarParam*>(e))
        return true;
    if (auto* f = dynamic_cast<FieldOf*>(e)) return isStableStorage(f->base);
    return false;
}

// Converts the value to the target type and picks the most specific assignment node. The typed
// nodes need stable storage; properties, string characters, array elements and the remaining types
// end in the general Assign.
Stmt* Compiler::makeAssign(const Token& at, Expr* target, Expr* value) {
    if (auto* lit = dynamic_cast<ArrayLit*>(value)) value = convert(lit, target->type);
    value = convert(value, target->type);
    if (target->lv == LV::Storage && isStableStorage(target)) {
        // Character sets are sent to the string case here, so the Set label below receives only
        // the other sets.
        switch (target->type->isCharSet() ? TK::Str : target->type->kind) {
            case TK::Int:
            case TK::Enum:
            case TK::Set: {
                auto* s = mk<AssignInt>(at);
                s->target = target;
                s->value = value;
                s->bind();
                return s;
            }
            case TK::Float: {
                auto* s = mk<AssignFloat>(at);
                s->target = target;
                s->value = value;
                return s;
            }
            case TK::Str: {
                // s := s + x appends in place.
                if (auto* cat = dynamic_cast<StrConcat*>(value)) {
                    auto same = [&](Expr* a) {
                        auto* l1 = dynamic_cast<LocalVar*>(a);
                        auto* l2 = dynamic_cast<LocalVar*>(target);
                        if (l1 && l2) return l1->slot == l2->slot;
                        auto* g1 = dynamic_cast<GlobalVar*>(a);
                        auto* g2 = dynamic_cast<GlobalVar*>(target);
                        return g1 && g2 && g1->slot == g2->slot;
                    };
                    // Only a leading operand that is the same local or global variable allows the
                    // append. s := 'x' + s has to build a new string, and parameters and fields do
                    // not match either.
                    if (same(cat->parts[0])) {
                        auto* s = mk<AppendStr>(at);
                        s->target = target;
                        if (cat->parts.size() == 2) {
                            s->parts = appendParts({cat->parts[1]});
                        } else {
                            // With more pieces the tail becomes one concatenation: s := s + a + b
                            // appends the pieces a and b. If b is not constant they are joined
                            // before the append, so b is read while s is still unchanged.
                            auto* rest = mkAt<StrConcat>(cat);
                            rest->type = d_.tStr;
                            rest->parts.assign(cat->parts.begin() + 1, cat->parts.end());
                            s->parts = appendParts({rest});
                        }
                        return s;
                    }
                }
                auto* s = mk<AssignStr>(at);
                s->target = target;
                s->value = value;
                return s;
            }
            default:
                break;
        }
    }
    auto* s = mk<Assign>(at);
    s->target = target;
    s->value = value;
    // The general node carries the target type, which the typed nodes above do not need.
    s->type = target->type;
    return s;
}

Stmt* Compiler::parseAssignOrCall() {
    Token at = tok();
    Expr* e = parseDesignator();
    if (isSym(":=")) {
        Token op = tok();
        next();
        checkAssignable(e, e);
        // The type of the target is passed down as the expected type, so the value can be parsed
        // in the light of it.
        Expr* v = parseExprExpect(e->type);
        return makeAssign(op, e, v);
    }
    for (const char* cop : {"+=", "-=", "*=", "/="}) {
        if (!isSym(cop)) continue;
        Token op = tok();
        next();
        // For class instances a compound operator is a method call on the instance, not an
        // assignment, so this comes before checkAssignable and a read-only reference is accepted.
        if (e->type && e->type->kind == TK::Class) {
            QString key = QString::fromLatin1(cop);
            Routine* m = nullptr;
            // Searches from the class of the operand up through its parents and stops at the first
            // match, so an operator in a derived class hides the inherited one.
            for (ClassInfo* c = e->type->cls; c && !m; c = c->parent) {
                auto it = c->operators.find(key);
                if (it != c->operators.end()) m = it->second;
            }
            if (!m)
                error(op,
                      QStringLiteral("No operator \"%1\" for \"%2\"").arg(key, typeText(e->type)));
            std::vector<Expr*> args{parseExpr()};
            auto* es = mk<ExprStmt>(op);
            es->e = buildCall(op, {m}, args, e, nullptr, m->name);
            return es;
        }
        checkAssignable(e, e);
        Expr* v = parseExprExpect(e->type);
        Op bop = cop[0] == '+'   ? Op::Add
                 : cop[0] == '-' ? Op::Sub
                 : cop[0] == '*' ? Op::Mul
                                 : Op::Div;
        // A string += always appends in place when the target is storage. The value is converted
        // first, and appendParts then decides whether it can go piece by piece.
        if (e->lv == LV::Storage && e->type->kind == TK::Str && bop == Op::Add) {
            auto* s = mk<AppendStr>(op);
            s->target = e;
            s->parts = appendParts({convert(v, d_.tStr)});
            return s;
        }
        // Only an integer step qualifies: n -= 3 becomes delta 3 with negate set. With another
        // value type the general form below is used, and makeAssign converts the result or refuses
        // it.
        if (e->lv == LV::Storage && e->type->kind == TK::Int &&
            (bop == Op::Add || bop == Op::Sub) && v->type && v->type->kind == TK::Int) {
            auto* s = mk<IncInt>(op);
            s->target = e;
            s->delta = v;
            s->negate = bop == Op::Sub;
            s->bind();
            return s;
        }
        // The remaining cases become x := x op v, with the same node as operand and as target.
        return makeAssign(op, e, binary(op, bop, e, v));
    }
    if (dynamic_cast<CallExpr*>(e) || dynamic_cast<FuncRefCall*>(e) ||
        (dynamic_cast<BuiltinExpr*>(e) && e->type == d_.tVoid)) {
        auto* s = mk<ExprStmt>(at);
        s->e = e;
        return s;
    }
    // A function reference standing alone is called, as "f;" for a variable f. No argument list
    // was written, so its type must have no parameters.
    if (e->type && e->type->kind == TK::Func && !dynamic_cast<ConstExpr*>(e)) {
        auto* c = mk<FuncRefCall>(at);
        c->fn = e;
        c->type = e->type->sig.result;
        if (!e->type->sig.params.empty()) error(tok(), QStringLiteral("More arguments expected"));
        auto* s = mk<ExprStmt>(at);
        s->e = c;
        return s;
    }
    // A builtin with a result may stand as a statement and the result is dropped. This comes after
    // the reference case, so a builtin that returns a function reference has that reference
    // called.
    if (dynamic_cast<BuiltinExpr*>(e)) {
        auto* s = mk<ExprStmt>(at);
        s->e = e;
        return s;
    }
    error(at, QStringLiteral("Statement expected"));
}

}  // namespace fxn::script
