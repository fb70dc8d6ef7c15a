// Script compiler, declarations: type, const and var sections, parameters and routines.
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// ---- Declarations -------------------------------------------------------------------------

Type* Compiler::parseType() {
    if (++depth_ > 200) error(tok(), QStringLiteral("Type nested too deeply"));
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    Token at = tok();
    if (acceptKw("array")) {
        if (acceptSym("[")) error(at, QStringLiteral("Static arrays are not supported"));
        expectKw("of");
        if (acceptKw("const")) return d_.tConstArray;
        return arrayOf(parseType());
    }
    if (isKw("function") || isKw("procedure")) {
        bool f = isKw("function");
        next();
        Type* t = newType(TK::Func, QString());
        parseParams(t->sig);
        t->sig.result = d_.tVoid;
        if (f) {
            expectSym(":");
            t->sig.result = parseType();
        }
        return t;
    }
    if (isKw("set") || isKw("class") || isKw("interface"))
        error(at, QStringLiteral("\"%1\" types are not supported").arg(tok().text));
    QString name = expectIdent();
    Sym* s = lookupType(name.toLower());
    if (!s) error(at, QStringLiteral("Unknown type \"%1\"").arg(name));
    return s->type;
}

Type* Compiler::parseRecord(const QString& name) {
    Type* t = newType(TK::Record, name);
    while (!isKw("end")) {
        if (tok().kind == Tok::Eof) error(tok(), QStringLiteral("Syntax error: \"end\" expected"));
        if (isKw("private") || isKw("public") || isKw("published") || isKw("protected")) {
            next();
            continue;
        }
        std::vector<Token> names;
        do {
            names.push_back(tok());
            expectIdent();
        } while (acceptSym(","));
        expectSym(":");
        Type* ft = parseType();
        for (auto& n : names) {
            if (t->fieldIndex(n.text) >= 0)
                error(n, QStringLiteral("Name \"%1\" already exists").arg(n.text));
            t->fields.push_back(FieldInfo{n.text, ft});
        }
        if (!acceptSym(";")) break;
    }
    expectKw("end");
    return t;
}

void Compiler::parseTypeSection() {
    do {
        Token at = tok();
        QString name = expectIdent();
        if (!acceptSym("=")) expectSym("=");
        Sym* s = newSym(Sym::TypeName);
        if (isSym("(")) {
            next();
            Type* t = newType(TK::Enum, name);
            std::vector<Token> vals;
            do {
                vals.push_back(tok());
                t->enumNames.append(expectIdent());
            } while (acceptSym(","));
            expectSym(")");
            s->type = t;
            declare(at, name, s);
            for (int k = 0; k < int(vals.size()); ++k) {
                Sym* e = newSym(Sym::Const);
                e->type = t;
                e->value = Value::fromInt(k);
                declare(vals[size_t(k)], vals[size_t(k)].text, e);
            }
        } else if (acceptKw("record")) {
            s->type = parseRecord(name);
            declare(at, name, s);
        } else {
            Type* t = parseType();
            if (t->kind == TK::Array && t->name.isEmpty()) t->name = name;
            if (t->kind == TK::Func && t->name.isEmpty()) t->name = name;
            s->type = t;
            declare(at, name, s);
        }
        expectSym(";");
    } while (tok().kind == Tok::Ident && !tok().reserved && peek().kind == Tok::Sym &&
             peek().text == "=");
}

void Compiler::parseConstSection(Block* into) {
    (void)into;
    while (true) {
        Token at = tok();
        QString name = expectIdent();
        Type* declared = nullptr;
        if (acceptSym(":")) declared = parseType();
        if (!acceptSym("=")) expectSym("=");
        Expr* e = declared ? parseExprExpect(declared) : parseExpr();
        if (auto* lit = dynamic_cast<ArrayLit*>(e)) {
            if (!declared) errorAt(e, QStringLiteral("Constant arrays need a declared type"));
            e = convert(lit, declared);
        }
        if (declared) e = convert(e, declared);
        e = fold(e);
        Sym* s;
        if (e->isConst()) {
            s = newSym(Sym::Const);
            s->type = e->type;
            s->value = static_cast<ConstExpr*>(e)->v;
            declare(at, name, s);
        } else if (dynamic_cast<ArrayCtor*>(e)) {
            // A typed array constant: a read-only global set up before anything runs.
            s = newSym(Sym::Var);
            s->type = e->type;
            s->global = true;
            s->readOnly = true;
            s->slot = d_.nglobals++;
            d_.instanceGlobals.push_back({s->slot, evalConst(e)});
            declare(at, name, s);
        } else {
            errorAt(e, QStringLiteral("Constant expression expected"));
        }
        if (isSym(";") && peek().kind == Tok::Ident && !peek().reserved &&
            peek(2).kind == Tok::Sym && (peek(2).text == "=" || peek(2).text == ":")) {
            next();
            continue;
        }
        break;
    }
}

void Compiler::parseVarSection(Block* into, bool) {
    while (true) {
        std::vector<Token> names;
        do {
            names.push_back(tok());
            expectIdent();
        } while (acceptSym(","));
        Type* t = nullptr;
        Expr* init = nullptr;
        if (acceptSym(":")) t = parseType();
        if (isSym(":=") || isSym("=")) {
            Token eq = tok();
            next();
            if (names.size() > 1) error(eq, QStringLiteral("Only one variable can be initialised"));
            init = t ? parseExprExpect(t) : parseExpr();
            if (!t) {
                if (auto* lit = dynamic_cast<ArrayLit*>(init)) {
                    if (lit->elems.empty() || !lit->elems[0].first->type)
                        errorAt(init, QStringLiteral("Cannot infer the type of an empty array"));
                    Type* et = lit->elems[0].first->type;
                    init = convert(lit, arrayOf(et));
                }
                t = init->type;
                if (!t || t->kind == TK::Void || t->kind == TK::Nil ||
                    dynamic_cast<TypeRefExpr*>(init))
                    errorAt(init, QStringLiteral("Cannot infer the type of the variable"));
            } else {
                init = convert(init, t);
            }
        }
        if (!t) error(tok(), QStringLiteral("Syntax error: \":\" expected"));
        for (auto& n : names) {
            Sym* s = declareVar(n, n.text, t, true);
            Expr* target = varNode(n, s);
            if (init) {
                into->list.push_back(makeAssign(n, target, init));
            } else if (fn_->loops > 0 || (!fn_->r && scope_ != global_)) {
                // Declarations in loops start at the default on every pass.
                Value v = defaultValue(t);
                into->list.push_back(makeAssign(n, target, constant(n, t, v)));
                if (t->kind == TK::Record || t->kind == TK::Array) {
                    // Fresh storage for each pass: a constant shared value would alias.
                    auto* ctor = mk<BuiltinExpr>(n);
                    ctor->fn = builtin::newDefault;
                    ctor->type = t;
                    ctor->aux = t;
                    into->list.back() = makeAssign(n, target, ctor);
                }
            }
        }
        if (isSym(";") && peek().kind == Tok::Ident && !peek().reserved &&
            peek(2).kind == Tok::Sym && (peek(2).text == ":" || peek(2).text == ",")) {
            next();
            continue;
        }
        break;
    }
}

void Compiler::parseParams(Signature& sig) {
    if (!acceptSym("(")) return;
    if (acceptSym(")")) return;
    while (true) {
        ParamMode mode = ParamMode::Value;
        Token at = tok();
        if (acceptKw("const"))
            mode = ParamMode::Const;
        else if (acceptKw("var"))
            mode = ParamMode::Var;
        else if (isKw("out") || isKw("lazy"))
            error(at, QStringLiteral("\"%1\" parameters are not supported").arg(tok().text));
        std::vector<Token> names;
        do {
            names.push_back(tok());
            expectIdent();
        } while (acceptSym(","));
        expectSym(":");
        Type* t = parseType();
        bool hasDef = false;
        Value def;
        if (acceptSym("=")) {
            Expr* e = fold(convert(parseExprExpect(t), t));
            if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
            hasDef = true;
            def = static_cast<ConstExpr*>(e)->v;
        } else {
            for (auto& p : sig.params)
                if (p.hasDefault) error(at, QStringLiteral("Default value expected"));
        }
        for (auto& n : names) sig.params.push_back(Param{n.text, t, mode, hasDef, def});
        if (acceptSym(")")) break;
        expectSym(";");
    }
}

void Compiler::parseRoutine(bool isFunction) {
    Token at = tok();
    QString name = expectIdent();
    if (isSym(".")) error(tok(), QStringLiteral("Script classes are not supported"));
    Signature sig;
    parseParams(sig);
    sig.result = d_.tVoid;
    if (isFunction) {
        expectSym(":");
        sig.result = parseType();
    }
    expectSym(";");
    bool forward = false;
    while (true) {
        if (acceptKw("forward"))
            forward = true;
        else if (isKw("overload"))
            error(tok(), QStringLiteral("Script overloads are not supported"));
        else
            break;
        expectSym(";");
    }
    if (fn_->r) error(at, QStringLiteral("Nested routines are not supported"));
    Routine* r = nullptr;
    auto it = global_->names.find(name.toLower());
    if (it != global_->names.end() && it->second->kind == Sym::Routines &&
        it->second->routines.size() == 1 && it->second->routines[0]->forward &&
        !it->second->routines[0]->defined && !forward) {
        r = it->second->routines[0];
        if (!sameSig(r->sig, sig))
            error(at, QStringLiteral("Declaration of \"%1\" differs from its forward declaration")
                          .arg(name));
    } else {
        r = newRoutine(name);
        r->sig = sig;
        r->line = at.line;
        r->col = at.col;
        r->forward = forward;
        Sym* s = newSym(Sym::Routines);
        s->routines.push_back(r);
        declare(at, name, s);
        d_.routinesByName[name.toLower()] = r;
    }
    if (forward) return;
    r->defined = true;
    FnCtx ctx;
    ctx.r = r;
    FnCtx* saved = fn_;
    fn_ = &ctx;
    Scope* savedScope = scope_;
    pushScope();
    r->nslots = int(sig.params.size());
    for (size_t k = 0; k < sig.params.size(); ++k) {
        Sym* p = newSym(Sym::Var);
        p->type = sig.params[k].type;
        p->slot = int(k);
        p->byRef = sig.params[k].mode == ParamMode::Var;
        p->readOnly = sig.params[k].mode == ParamMode::Const;
        Token pt = at;
        declare(pt, sig.params[k].name, p);
    }
    if (isFunction) {
        Sym* res = newSym(Sym::Var);
        res->type = sig.result;
        res->slot = r->nslots++;
        r->resultSlot = res->slot;
        if (sig.result->kind != TK::Variant) r->initSlots.push_back({res->slot, sig.result});
        scope_->names[QStringLiteral("result")] = res;
    }
    Block* body = mk<Block>(at);
    while (true) {
        if (acceptKw("var")) {
            parseVarSection(body, false);
            expectSym(";");
        } else if (acceptKw("const")) {
            parseConstSection(body);
            expectSym(";");
        } else if (acceptKw("type")) {
            parseTypeSection();
        } else if (isKw("procedure") || isKw("function")) {
            error(tok(), QStringLiteral("Nested routines are not supported"));
        } else {
            break;
        }
    }
    Token b = tok();
    expectKw("begin");
    parseStatementList(body, {"end"});
    expectKw("end");
    if (!isSym(".")) expectSym(";");
    r->body = body;
    scope_ = savedScope;
    fn_ = saved;
}

}  // namespace fxn::script
