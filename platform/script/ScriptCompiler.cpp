// Script compiler: parses declarations and statements, resolves every name to a slot, constant,
// routine or member and every operator to a typed node, and reports messages with positions.
#include "platform/script/ScriptCompiler.h"

#include <climits>

namespace fxn::script {

// The compiler holds references to its arguments, so they must outlive it. d_ is the program's own
// data: what is stored there stays with the program after the compiler is gone.
Compiler::Compiler(Engine& engine, Program& program, QList<Message>& messages, bool html)
    : engine_(engine), prog_(program), d_(*program.d), messages_(messages), html_(html) {}

// ---- Messages -----------------------------------------------------------------------------

void Compiler::report(MessageKind kind, int line, int col, const QString& text) {
    messages_.append(makeMessage(prog_.name_, kind, line, col, text));
    // Warnings and other kinds are listed but do not count as errors.
    if (kind == MessageKind::Error) ++prog_.errors_;
}

void Compiler::error(const Token& at, const QString& text) {
    report(MessageKind::Error, at.line, at.col, text);
    // Throwing unwinds to run(), so the first error found while parsing ends the compile. Callers
    // rely on this call not returning and use pointers they have just checked without a further
    // test.
    throw Fail{};
}

void Compiler::errorAt(const Node* at, const QString& text) {
    Token t;
    // Without a node the message is placed at 0:0.
    t.line = at ? at->line : 0;
    t.col = at ? at->col : 0;
    error(t, text);
}

void Compiler::warning(const Token& at, const QString& text, MessageKind kind) {
    // Reports with the given kind and returns, so compiling goes on.
    report(kind, at.line, at.col, text);
}

// ---- Tokens -------------------------------------------------------------------------------

bool Compiler::acceptKw(const char* w) {
    // The token is consumed only on a match, so a caller can try one alternative after another.
    if (!isKw(w)) return false;
    next();
    return true;
}
bool Compiler::acceptSym(const char* s) {
    if (!isSym(s)) return false;
    next();
    return true;
}
QString describeToken(const Token& t) {
    switch (t.kind) {
        case Tok::Eof:
            return QStringLiteral("end of script");
        // Literal text and echo markers end a stretch of code, so a message names the end of the
        // block instead of quoting document text.
        case Tok::Text:
        case Tok::EchoBegin:
        case Tok::EchoEnd:
            return QStringLiteral("end of script block");
        default:
            return t.text;
    }
}
void Compiler::expectKw(const char* w) {
    if (!acceptKw(w))
        error(tok(), QStringLiteral("Syntax error: \"%1\" expected").arg(QLatin1String(w)));
}
void Compiler::expectSym(const char* s) {
    if (!acceptSym(s))
        error(tok(), QStringLiteral("Syntax error: \"%1\" expected").arg(QLatin1String(s)));
}
QString Compiler::expectIdent() {
    // A reserved word also arrives as an Ident token, so the flag is tested as well to keep
    // keywords from being used as names.
    if (tok().kind != Tok::Ident || tok().reserved)
        error(
            tok(),
            QStringLiteral("Syntax error: name expected, found \"%1\"").arg(describeToken(tok())));
    // The text is copied first, because next() moves tok() on to the following token.
    QString s = tok().text;
    next();
    return s;
}

// ---- Types --------------------------------------------------------------------------------

Type* Compiler::newType(TK kind, const QString& name) {
    // d_.types owns every type made here, and the raw pointer stays valid as the list grows.
    // Nothing is shared at this level, so equal types can be separate objects; compare them with
    // sameType.
    auto t = std::make_unique<Type>();
    t->kind = kind;
    t->name = name;
    Type* raw = t.get();
    d_.types.push_back(std::move(t));
    return raw;
}

Type* Compiler::arrayOf(Type* elem) {
    Type* t = newType(TK::Array, QString());
    // The type has no name, so typeText spells it out from the element type.
    t->elem = elem;
    return t;
}

Type* Compiler::setOf(Type* elem) {
    // Sets can be built over strings, standing for characters, and enums. For any other element
    // type the null result lets the caller try something else or report an error.
    if (!elem || (elem->kind != TK::Str && elem->kind != TK::Enum)) return nullptr;
    // One set type is cached for each element type, with all string types sharing the entry of
    // tStr. t refers to the map entry, so assigning to it updates the cache.
    Type*& t = setTypes_[elem->kind == TK::Str ? d_.tStr : elem];
    if (!t) {
        t = newType(TK::Set, QString());
        t->elem = elem->kind == TK::Str ? d_.tStr : elem;
        t->setLo = 0;
        // Characters cover the full range of a UTF-16 code unit. An enum starts at 0 to count - 1
        // and is widened by explicit values: three names with values 1, 5 and 10 give 0..2, then
        // 0..10.
        t->setHi = elem->kind == TK::Str ? 65535 : elem->enumNames.size() - 1;
        for (int64_t v : elem->enumValues) {
            t->setLo = std::min(t->setLo, v);
            t->setHi = std::max(t->setHi, v);
        }
        // An enum set may span at most 64 values: 0..63 differs by 63 and is accepted, 0..64 is
        // refused. Subtracting as unsigned avoids signed overflow when the bounds are far apart.
        // Clearing t also clears the cache entry, so a later request gets null again.
        if (!t->isCharSet() && uint64_t(t->setHi) - uint64_t(t->setLo) >= 64) t = nullptr;
    }
    return t;
}

Expr* Compiler::constSetLiteral(ArrayLit* lit) {
    // Null means "not a constant set" and leaves the literal free for another reading. The first
    // element decides the type; the others must be constants of that same type.
    if (lit->elems.empty() || !lit->elems[0].first->type) return nullptr;
    Type* t = setOf(lit->elems[0].first->type);
    if (!t) return nullptr;
    for (auto& el : lit->elems)
        for (Expr* e : {el.first, el.second}) {
            if (!e) continue;
            if (!e->isConst() || !sameType(e->type, t->elem)) return nullptr;
            // Tested here because setLiteral would raise an error for such a string: ['a', 'bc']
            // gives null and can still be read as an array.
            if (t->isCharSet() && static_cast<ConstExpr*>(e)->v.s.size() != 1) return nullptr;
        }
    return setLiteral(lit, t);
}

// With no target type the first element decides. A literal containing a range becomes a set if its
// element type allows one, otherwise it becomes an array: ['a'..'z'] is a set of Char and ['a',
// 'b'] an array of String. [1..5] has no set type, so it is tried as an array, which rejects
// ranges, and convert reports the error.
Expr* Compiler::inferLiteral(ArrayLit* lit) {
    if (lit->elems.empty() || !lit->elems[0].first->type)
        errorAt(lit, QStringLiteral("Cannot infer the type of an empty array"));
    Type* et = lit->elems[0].first->type;
    for (auto& el : lit->elems)
        if (el.second)
            if (Type* st = setOf(et)) return convert(lit, st);
    return convert(lit, arrayOf(et));
}

Type* Compiler::classRefOf(ClassInfo* c) {
    // One reference type is kept for each class, created on first use.
    Type*& t = classRefs_[c];
    if (!t) {
        t = newType(TK::ClassRef, QString());
        t->cls = c;
    }
    return t;
}

Expr* Compiler::classRefValue(Expr* e) {
    auto* tr = dynamic_cast<TypeRefExpr*>(e);
    // Anything other than a class name comes back as the same pointer; tryConvert compares
    // pointers to see whether a replacement was made.
    if (!tr || tr->ref->kind != TK::Class) return e;
    Value v;
    v.t = VT::Class;
    v.p = tr->ref->cls;
    Token at;
    at.line = e->line;
    at.col = e->col;
    return constant(at, classRefOf(tr->ref->cls), v);
}

QString Compiler::typeText(const Type* t) const {
    if (!t) return QStringLiteral("?");
    // A declared name takes priority; only unnamed types are described by their structure.
    if (!t->name.isEmpty()) return t->name;
    if (t->kind == TK::Array) return QStringLiteral("array of ") + typeText(t->elem);
    if (t->kind == TK::ClassRef) return QStringLiteral("class of ") + t->cls->name;
    if (t->isStatic())
        return QStringLiteral("array[%1..%2] of %3").arg(t->lo).arg(t->hi).arg(typeText(t->elem));
    if (t->kind == TK::Func) return QStringLiteral("function reference");
    if (t->kind == TK::Set) {
        if (t->isCharSet()) return QStringLiteral("set of Char");
        if (t->elem && t->elem->kind == TK::Enum)
            return QStringLiteral("set of ") + typeText(t->elem);
        return QStringLiteral("set of %1..%2").arg(t->setLo).arg(t->setHi);
    }
    return QStringLiteral("?");
}

bool Compiler::sameSig(const Signature& a, const Signature& b) const {
    if (a.params.size() != b.params.size() || !sameType(a.result, b.result)) return false;
    for (size_t k = 0; k < a.params.size(); ++k) {
        if (!sameType(a.params[k].type, b.params[k].type)) return false;
        // Parameters passed by value or as const are interchangeable, since both give 0, while
        // var, out and lazy must match exactly. Parameter names and defaults are not compared.
        auto byRef = [](ParamMode m) {
            return m == ParamMode::Var ? 1 : m == ParamMode::Out ? 2 : m == ParamMode::Lazy ? 3 : 0;
        };
        if (byRef(a.params[k].mode) != byRef(b.params[k].mode)) return false;
    }
    return true;
}

bool Compiler::sameType(const Type* a, const Type* b) const {
    if (a == b) return true;
    if (!a || !b || a->kind != b->kind) return false;
    switch (a->kind) {
        case TK::Int:
        case TK::Float:
        case TK::Bool:
        case TK::Str:
        case TK::Variant:
        case TK::Void:
        case TK::ArrayOfConst:
            return true;
        case TK::Array:
            return sameType(a->elem, b->elem);
        case TK::Set:
            // sets of characters share one representation, whatever their range
            return sameType(a->elem, b->elem) &&
                   (a->isCharSet() || (a->setLo == b->setLo && a->setHi == b->setHi));
        case TK::Func:
            return sameSig(a->sig, b->sig);
        case TK::ClassRef:
            return a->cls == b->cls;
        // Classes, records and enums are equal only by identity, which the first line has settled:
        // two records with the same fields remain different types.
        default:
            return false;
    }
}

Expr* Compiler::constant(const Token& at, Type* t, Value v) {
    auto* c = mk<ConstExpr>(at);
    c->type = t;
    c->v = std::move(v);
    markConstant(c->v);  // the node's value serves every run: stored, it is copied
    // Purity is what allows an enclosing expression to be folded in its turn.
    c->pure = true;
    return c;
}

Value Compiler::evalConst(Expr* e) {
    // Evaluates at compile time in a context that has just an engine and a program. There are no
    // frames or globals set up here, so the expression must not depend on variables.
    Exec x;
    x.engine = &engine_;
    x.program = &prog_;
    Value v;
    try {
        e->eval(x, v);
    } catch (ScriptThrow& t) {
        // A script exception raised during evaluation becomes a compile error at the expression,
        // with field 0 of the exception, its message, as the text.
        errorAt(e, t.exc->fields.empty() ? QString() : t.exc->fields[0].s);
    }
    return v;
}

Expr* Compiler::fold(Expr* e) {
    // Expressions that are impure or already constant come back unchanged. Otherwise the node is
    // evaluated once and replaced: the literal 1 used as a Float becomes IntToFloat over a
    // constant, then a single Float constant.
    if (!e->pure || e->isConst()) return e;
    Value v = evalConst(e);
    auto* c = mkAt<ConstExpr>(e);
    c->type = e->type;
    c->v = std::move(v);
    markConstant(c->v);
    c->pure = true;
    return c;
}

Expr* Compiler::finishArrayLit(ArrayLit* lit, Type* arrayType) {
    auto* a = mkAt<ArrayCtor>(lit);
    // The elements of an open "array of const" are each converted to Variant, so mixed types are
    // accepted there.
    Type* elem = arrayType->kind == TK::ArrayOfConst ? d_.tVariant : arrayType->elem;
    a->arrayType = arrayType->kind == TK::ArrayOfConst ? d_.tConstArray : arrayType;
    a->type = a->arrayType;
    for (auto& el : lit->elems) {
        // Arrays have no ranges. Null, here and for an element that does not convert, leaves the
        // message to the caller.
        if (el.second) return nullptr;
        Expr* c = tryConvert(el.first, elem);
        if (!c) return nullptr;
        a->elems.push_back(c);
    }
    return a;
}

Expr* Compiler::setLiteral(ArrayLit* lit, Type* setType) {
    if (setType->isCharSet()) {
        auto* s = mkAt<CharSetCtor>(lit);
        s->type = setType;
        s->pure = true;
        for (auto& el : lit->elems) {
            Expr* lo = tryConvert(el.first, d_.tStr);
            // A single element is stored as a range whose two ends are the same node, so 'x'
            // becomes 'x'..'x'.
            Expr* hi = el.second ? tryConvert(el.second, d_.tStr) : lo;
            if (!lo || !hi) return nullptr;
            for (Expr* e : {lo, hi})
                if (e->isConst() && static_cast<ConstExpr*>(e)->v.s.size() != 1)
                    errorAt(e, QStringLiteral("Character expected"));
            s->items.push_back({lo, hi});
            // One impure bound makes the whole set impure, and fold then leaves it to be built at
            // run time.
            s->pure &= lo->pure && hi->pure;
        }
        return fold(s);
    }
    auto* s = mkAt<SetCtor>(lit);
    s->type = setType;
    s->pure = true;
    for (auto& el : lit->elems) {
        Expr* lo = tryConvert(el.first, setType->elem);
        Expr* hi = el.second ? tryConvert(el.second, setType->elem) : lo;
        if (!lo || !hi) return nullptr;
        s->items.push_back({lo, hi});
        s->pure &= lo->pure && hi->pure;
    }
    return fold(s);
}

Expr* Compiler::tryConvert(Expr* e, Type* to) {
    // Returns an expression of type to, or null if there is no implicit conversion. Null carries
    // no message, so callers can use this to probe; convert is the variant that reports.
    Type* from = e->type;
    // A literal takes its type from the target, so it is handled before the test for a missing
    // source type below.
    if (auto* lit = dynamic_cast<ArrayLit*>(e)) {
        if (to->kind == TK::Array || to->kind == TK::ArrayOfConst) return finishArrayLit(lit, to);
        if (to->kind == TK::Set) return setLiteral(lit, to);
        // The literal first becomes an array of Variant, which then enters the Variant through the
        // array rule below. So [1, 'a'] is accepted although its elements differ in type.
        if (to->kind == TK::Variant)
            if (Expr* a = finishArrayLit(lit, d_.tVariantArray)) return tryConvert(a, to);
        return nullptr;
    }
    if (to->kind == TK::ClassRef)
        if (Expr* ref = classRefValue(e); ref != e) return tryConvert(ref, to);
    if (!from) return nullptr;
    if (sameType(from, to)) return e;
    // Changes just the static type. The operand keeps its own type, and the wrapper is folded away
    // when the operand is constant.
    auto retype = [&](Expr* inner, Type* t) {
        auto* r = mkAt<Retype>(inner);
        r->a = inner;
        r->type = t;
        r->pure = inner->pure;
        return fold(r);
    };
    switch (to->kind) {
        case TK::Float:
            // Only widening is implicit: a Float offered where an Integer is wanted matches no
            // rule here and gives null.
            if (from->kind == TK::Int) {
                auto* c = mkAt<IntToFloat>(e);
                c->a = e;
                c->type = to;
                c->pure = e->pure;
                return fold(c);
            }
            break;
        case TK::Variant:
            // Objects and dynamic arrays travel in Variants too (nil as a nil object).
            if (from->kind == TK::Int || from->kind == TK::Float || from->kind == TK::Bool ||
                from->kind == TK::Str || from->kind == TK::Enum || from->kind == TK::Class ||
                from->kind == TK::Nil || from->kind == TK::Array)
                return retype(e, to);
            break;
        case TK::Class:
            // Allows a descendant where an ancestor is expected. The opposite direction gives
            // null.
            if (from->kind == TK::Class && from->cls->inherits(to->cls)) return retype(e, to);
            if (from->kind == TK::Nil) return retype(e, to);
            if (from->kind == TK::Variant && !to->cls->isInterface) {
                // What the Variant holds is known only at run time, so the node is not marked pure
                // and is not folded. The same applies to arrays below.
                auto* c = mkAt<VariantToRef>(e);
                c->a = e;
                c->type = to;
                return c;
            }
            break;
        case TK::ClassRef: {
            // A reference to a descendant or nil (class names were turned into references above).
            if (from->kind == TK::ClassRef && from->cls->inherits(to->cls)) return retype(e, to);
            if (from->kind == TK::Nil) {
                // nil becomes a constant that carries the class reference tag and a null pointer,
                // so its representation matches the target type. Function references do the same
                // below.
                Value v;
                v.t = VT::Class;
                v.p = nullptr;
                Token at;
                at.line = e->line;
                at.col = e->col;
                return constant(at, to, v);
            }
            break;
        }
        case TK::Func:
            if (from->kind == TK::Nil) {
                Value v;
                v.t = VT::Func;
                v.p = nullptr;
                Token at;
                at.line = e->line;
                at.col = e->col;
                return constant(at, to, v);
            }
            break;
        case TK::Array:
            if (from->kind == TK::Variant) {
                auto* c = mkAt<VariantToRef>(e);
                c->a = e;
                c->type = to;
                return c;
            }
            break;
        default:
            break;
    }
    if (from->kind == TK::Variant && (to->kind == TK::Int || to->kind == TK::Float ||
                                      to->kind == TK::Bool || to->kind == TK::Str)) {
        auto* c = mkAt<FromVariant>(e);
        c->a = e;
        c->to = to->kind;
        c->type = to;
        // A constant Variant is converted right here, so a script exception raised by that
        // conversion is reported as a compile error.
        c->pure = e->pure;
        return fold(c);
    }
    return nullptr;
}

Expr* Compiler::convert(Expr* e, Type* to) {
    // From here on the conversion has failed. Each path ends in errorAt, which throws, so callers
    // do not have to test for null.
    if (Expr* c = tryConvert(e, to)) return c;
    // This affects the wording only: an unrelated class is then described as "class of" its name
    // instead of as a type name used as a value.
    if (to->kind == TK::ClassRef) e = classRefValue(e);
    if (to->kind == TK::ArrayOfConst)
        errorAt(e, QStringLiteral("Constant expression or open array expected"));
    // Tested before the general message, because a literal need not have a type of its own to
    // print.
    if (dynamic_cast<ArrayLit*>(e))
        errorAt(e, QStringLiteral("Incompatible types: \"%1\" and \"array constructor\"")
                       .arg(typeText(to)));
    if (dynamic_cast<TypeRefExpr*>(e)) errorAt(e, QStringLiteral("Type name used as a value"));
    errorAt(e, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                   .arg(typeText(to), typeText(e->type)));
}

// ---- Scopes -------------------------------------------------------------------------------

Compiler::Sym* Compiler::newSym(Sym::Kind k) {
    // Scopes and callers keep pointers to symbols while more are added, so the container of syms_
    // must leave existing elements in place.
    syms_.emplace_back();
    syms_.back().kind = k;
    return &syms_.back();
}

void Compiler::pushScope() {
    scopes_.emplace_back();
    scopes_.back().parent = scope_;
    scope_ = &scopes_.back();
}
void Compiler::popScope() {
    // Leaving a scope only steps back to the parent; the scope object stays in scopes_ until the
    // compiler is destroyed.
    scope_ = scope_->parent;
}

Compiler::Sym* Compiler::lookup(const QString& lower) {
    // The search goes from the innermost scope outwards, then through the visible units from front
    // to back, then to System. The first hit wins, so a script can hide a unit's name and a unit
    // can hide a built-in one. Overloads from different units are not merged.
    for (Scope* s = scope_; s; s = s->parent) {
        auto it = s->names.find(lower);
        if (it != s->names.end()) return it->second;
    }
    for (Scope* u : units_) {
        auto it = u->names.find(lower);
        if (it != u->names.end()) return it->second;
    }
    auto it = system_->names.find(lower);
    return it != system_->names.end() ? it->second : nullptr;
}

Compiler::Sym* Compiler::lookupType(const QString& lower) {
    Sym* s = lookup(lower);
    // If the nearest symbol of that name is not a type, the result is null; the search does not go
    // on to a type hidden behind it.
    return s && s->kind == Sym::TypeName ? s : nullptr;
}

void Compiler::declare(const Token& at, const QString& name, Sym* s) {
    QString lower = name.toLower();
    // Only the current scope is checked, so an inner scope may reuse an outer name. Names
    // differing just in case count as duplicates.
    if (scope_->names.count(lower))
        error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
    scope_->names[lower] = s;
    if (scope_ == global_) d_.declared.append(lower);
}

Compiler::Sym* Compiler::declareVar(const Token& at, const QString& name, Type* t, bool) {
    Sym* s = newSym(Sym::Var);
    s->type = t;
    // Inside a routine the variable gets a slot in that routine; elsewhere it becomes a global,
    // numbered after the unit instances. Slots of any type but Variant are also listed with their
    // type for initialisation.
    if (fn_->r) {
        s->owner = fn_->r;
        s->slot = fn_->r->nslots++;
        fn_->r->noteSlot(s->slot, t);
        if (t->kind != TK::Variant) fn_->r->initSlots.push_back({s->slot, t});
    } else {
        s->global = true;
        s->slot = d_.nglobals++;
        if (t->kind != TK::Variant) d_.globalInits.push_back({s->slot, t});
    }
    declare(at, name, s);
    return s;
}

// ---- Program ------------------------------------------------------------------------------

void Compiler::run(const QString& source) {
    try {
        bool lexFailed = false;
        toks_ = tokenize(source, html_, [&](bool isError, int line, int col, const QString& text) {
            report(isError ? MessageKind::Error : MessageKind::Warning, line, col, text);
            // The lexer callback only records failures, so the tokenizer can report several errors
            // in one pass. Parsing does not start if there was one.
            lexFailed |= isError;
        });
        if (lexFailed) return;
        setupSystem();
        // Units are set up in engine order, and a class needs its ancestor to be registered
        // already, so a unit must follow the units whose types it uses.
        for (auto& u : engine_.units_) setupUnit(*u);
        // Later units first: a unit hides the units it depends on.
        for (auto it = engine_.units_.rbegin(); it != engine_.units_.rend(); ++it) {
            // System is left out because its declarations went into system_, which lookup searches
            // last, and it has no entry in unitScopes_.
            if ((*it)->name().compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) continue;
            if ((*it)->implicit) units_.push_back(unitScopes_[(*it)->name().toLower()]);
        }
        pushScope();
        // declare() compares against this pointer to record the names that the script defines at
        // top level.
        global_ = scope_;
        parseTop();
    } catch (Fail&) {
        // A failed compile has no main block; the reason is in the messages.
        d_.main = nullptr;
    }
}

void Compiler::parseUses() {
    do {
        Token at = tok();
        QString name = expectIdent();
        while (acceptSym(".")) name += "." + expectIdent();
        Unit* u = engine_.findUnit(name);
        if (!u) error(at, QStringLiteral("Unknown unit \"%1\"").arg(name));
        // The units that this one depends on are made visible as well, by way of a work list.
        std::vector<Unit*> todo{u};
        while (!todo.empty()) {
            Unit* x = todo.back();
            todo.pop_back();
            Scope* s = unitScopes_[x->name().toLower()];
            // A null scope means System, which is searched through system_ instead. A unit already
            // visible keeps its place.
            if (s && std::find(units_.begin(), units_.end(), s) == units_.end())
                units_.insert(units_.begin(), s);
            for (auto& dep : x->dependencies)
                if (Unit* y = engine_.findUnit(dep)) todo.push_back(y);
        }
    } while (acceptSym(","));
    expectSym(";");
}

void Compiler::parseTop() {
    if (acceptKw("program")) {
        // The program name is required after the keyword but is not used.
        expectIdent();
        expectSym(";");
    }
    // Statements between declarations are gathered into this one block in source order, so uses,
    // types, routines and code may alternate.
    Block* main = mk<Block>(tok());
    d_.main = nullptr;
    while (tok().kind != Tok::Eof) {
        if (acceptSym(";")) continue;
        if (isKw("uses")) {
            next();
            parseUses();
            continue;
        }
        if (isKw("type")) {
            next();
            parseTypeSection();
            continue;
        }
        if (atRoutineStart()) {
            parseRoutineDecl();
            continue;
        }
        // Both facts are noted before parsing, because parseStatement consumes the tokens they are
        // read from.
        bool isBegin = isKw("begin");
        Tok kindBefore = tok().kind;
        Stmt* s = parseStatement();
        if (s) main->list.push_back(s);
        // Only a begin block at top level followed by a dot ends the script; after any other
        // statement a dot is a syntax error.
        if (isBegin && isSym(".")) {
            next();
            if (tok().kind == Tok::Text) {
                // Text after the final "end." of a filtered document is still printed.
            }
            if (tok().kind != Tok::Eof) error(tok(), QStringLiteral("End of script expected"));
            break;
        }
        // No semicolon is needed at the end of the script or next to document text and echo
        // blocks, which separate statements by themselves.
        if (tok().kind == Tok::Eof || kindBefore == Tok::Text || kindBefore == Tok::EchoBegin ||
            tok().kind == Tok::Text || tok().kind == Tok::EchoBegin)
            continue;
        expectSym(";");
    }
    // This has to wait for the end of the script, since a body may follow its forward declaration
    // at any distance. Native and built-in routines have their code elsewhere and are passed over.
    for (auto& r : d_.routines) {
        if (r->forward && !r->defined && !r->native && r->builtin == Routine::None)
            error(
                Token{Tok::Eof, {}, {}, 0, 0, r->line, r->col, false},
                QStringLiteral("Forward declaration of \"%1\" has no implementation").arg(r->name));
    }
    // Set only when everything has parsed, so an earlier error leaves it null.
    d_.main = main;
}

// ---- Engine entry ---------------------------------------------------------------------------

std::unique_ptr<Program> Engine::compile(const QString& source, const QString& scriptName,
                                         bool htmlFilter, QList<Message>& messages) {
    std::unique_ptr<Program> p(new Program());
    p->name_ = scriptName;
    // The compiler lives for this one call. Its scopes and symbols go with it, while types,
    // classes and routines remain in the program's data. A Program is returned after errors too,
    // so the caller has to check the messages before running it.
    Compiler c(*this, *p, messages, htmlFilter);
    c.run(source);
    return p;
}

}  // namespace fxn::script
