// Script compiler, classes: class and interface declarations (fields, methods, properties, class
// variables), method bodies with Self and the class's members in scope, "inherited".
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

namespace {
// An escaped identifier is not a visibility word, so a member can still be named after one.
// "strict" counts here so that "strict private" reaches the same branch of the class body as
// "private".
bool isVisibilityWord(const Token& t) {
    return t.kind == Tok::Ident && !t.escaped &&
           (t.lower == "private" || t.lower == "protected" || t.lower == "public" ||
            t.lower == "published" || t.lower == "strict");
}
// Expects the lowercased spelling; a word that matches none of the three tests gives Public.
Visibility visibilityOf(const QString& lower) {
    if (lower == "private") return Visibility::Private;
    if (lower == "protected") return Visibility::Protected;
    if (lower == "published") return Visibility::Published;
    return Visibility::Public;
}
}  // namespace

// Handles the type after the word "class": a class reference ("class of TX"), a forward
// declaration or a full body. The last two set s->type; the reference form leaves s untouched and
// declares nothing.
Type* Compiler::parseClassType(const Token& at, const QString& name, Sym* s) {
    if (acceptKw("of")) {
        Token ct = tok();
        Sym* cs = lookupType(expectIdent().toLower());
        if (!cs || cs->type->kind != TK::Class) error(ct, QStringLiteral("Class type expected"));
        Type* t = newType(TK::ClassRef, name);
        t->cls = cs->type->cls;
        return t;
    }
    ClassInfo* parent = nullptr;
    std::vector<ClassInfo*> interfaces;
    if (acceptSym("(")) {
        // The ancestor class may only come first. "(TBase, IFoo)" gives parent TBase and one
        // interface, "(IFoo)" leaves the parent to the default below, and "(IFoo, TBase)" is an
        // error.
        do {
            Token pt = tok();
            Sym* ps = lookupType(expectIdent().toLower());
            if (!ps || ps->type->kind != TK::Class)
                error(pt, QStringLiteral("Class type expected"));
            ClassInfo* pc = ps->type->cls;
            // The parent's vtable and field layout are copied into the child, so they must be
            // complete by now. This also stops a forward-declared class from naming itself as its
            // ancestor.
            if (pc->forward)
                error(pt, QStringLiteral("Class \"%1\" is not yet declared").arg(pc->name));
            if (pc->isInterface)
                interfaces.push_back(pc);
            else if (!parent && interfaces.empty())
                parent = pc;
            else
                error(pt, QStringLiteral("Interface expected"));
        } while (acceptSym(","));
        expectSym(")");
    }
    // "tobject" must already be registered here, because the parent is dereferenced below.
    if (!parent) parent = d_.classesByName[QStringLiteral("tobject")];
    // A forward declaration "TX = class;" names the class before its members.
    Sym* existing = nullptr;
    // Only the current scope is searched, so a class of the same name in an outer scope is hidden,
    // not completed.
    if (auto it = scope_->names.find(name.toLower()); it != scope_->names.end())
        existing = it->second;
    bool isForward = isSym(";");
    ClassInfo* c;
    if (existing && existing->kind == Sym::TypeName && existing->type->kind == TK::Class &&
        existing->type->cls->forward) {
        if (isForward) error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
        // The existing ClassInfo is filled in place, so types and class references that already
        // point to it stay valid. Everything derived from the parent is copied again, because the
        // forward line may have had a different ancestor.
        c = existing->type->cls;
        c->parent = parent;
        c->vtable = parent->vtable;
        c->nfields = parent->nfields;
        c->fieldInits = parent->fieldInits;
        c->isException = parent->isException;
        c->forward = false;
        s->type = c->type;
    } else {
        c = newClass(name, parent);
        // The name is declared before the body is parsed, so members can mention their own class,
        // as in "Next: TNode".
        s->type = c->type;
        declare(at, name, s);
        c->forward = isForward;
    }
    c->isScript = true;
    c->interfaces = interfaces;
    c->depth = parent->depth + 1;
    if (c->depth > kMaxClassDepth) error(at, QStringLiteral("Class hierarchy too deep"));
    // A forward declaration stops here, before finishClass; interface methods are checked once the
    // members are known.
    if (isForward) return c->type;
    Visibility vis = Visibility::Public;
    while (!isKw("end")) {
        if (tok().kind == Tok::Eof) error(tok(), QStringLiteral("Syntax error: \"end\" expected"));
        if (acceptSym(";")) continue;
        if (isVisibilityWord(tok())) {
            // "strict" is skipped and the word after it decides, so "strict private" and "private"
            // give the same visibility.
            acceptKw("strict");
            vis = visibilityOf(tok().lower);
            next();
            continue;
        }
        // The prefix is consumed before the member kind is known; it makes a method a class method
        // and turns "var" into a class variable.
        bool classMember = acceptKw("class");
        if (isKw("procedure") || isKw("function") || isKw("constructor") || isKw("destructor")) {
            parseMethodDecl(c, vis, classMember);
            continue;
        }
        if (acceptKw("property")) {
            parsePropertyDecl(c, vis);
            continue;
        }
        if (acceptKw("const")) {
            // Class constants live in the class's scope as plain constants.
            QString cn = expectIdent();
            expectSym("=");
            // Folding comes first so that an expression such as "2 * 8" is a single constant by
            // the time it is tested. The cast below is valid only after that test.
            Expr* e = fold(parseExpr());
            if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
            c->constants[cn.toLower()] = static_cast<ConstExpr*>(e);
            expectSym(";");
            continue;
        }
        bool classVar = classMember && acceptKw("var");
        if (!classMember) acceptKw("var");
        std::vector<Token> names;
        do {
            names.push_back(tok());
            expectIdent();
        } while (acceptSym(","));
        expectSym(":");
        Type* ft = parseType();
        for (auto& n : names) {
            QString lower = n.lower;
            // fieldOf also searches the ancestors, while the other two lookups cover this class
            // alone: an inherited field name can't be reused, but an inherited method or class
            // variable can be hidden. In "A, A: Integer" the second A finds the first, already
            // added.
            if (fieldOf(c, lower) || c->methods.count(lower) || c->classVars.count(lower))
                error(n, QStringLiteral("Name \"%1\" already exists").arg(n.text));
            if (classVar) {
                // A class variable takes one slot among the globals, not one per object, so
                // nfields doesn't change. Slots of a type other than Variant are also queued in
                // globalInits with that type.
                c->classVars[lower] = d_.nglobals;
                c->classVarTypes[lower] = ft;
                if (ft->kind != TK::Variant) d_.globalInits.push_back({d_.nglobals, ft});
                ++d_.nglobals;
                continue;
            }
            // Own fields continue after the inherited ones. With 3 inherited fields, "A, B:
            // Integer" puts A in slot 3 and B in slot 4 and leaves nfields at 5.
            c->fields.push_back(ClassField{n.text, ft, c->nfields, vis});
            if (ft->kind != TK::Variant) c->fieldInits.push_back({c->nfields, ft});
            ++c->nfields;
            if (c->nfields > kMaxFrameSlots) error(n, QStringLiteral("Too many fields"));
        }
        expectSym(";");
    }
    expectKw("end");
    finishClass(at, c);
    return c->type;
}

// Runs after the whole body is parsed, when the vtable and method tables are complete. It marks
// the class abstract if an abstract routine still holds a vtable slot; an override has already
// replaced the one it implements.
void Compiler::finishClass(const Token& at, ClassInfo* c) {
    for (auto* r : c->vtable)
        if (r->isAbstract) c->isAbstract = true;
    for (ClassInfo* i : c->interfaces) {
        // The interface's own ancestors are walked too, so a class that lists only a derived
        // interface must also implement the methods of its bases.
        for (ClassInfo* ik = i; ik; ik = ik->parent) {
            for (auto& m : ik->methods) {
                for (Routine* im : m.second) {
                    Routine* impl = nullptr;
                    // Name and signature must both match, and the first match wins. The result is
                    // stored under the interface's routine, which leads from an interface method
                    // to the class's own.
                    for (Routine* cand : methodsOf(c, m.first))
                        if (sameSig(cand->sig, im->sig)) {
                            impl = cand;
                            break;
                        }
                    if (!impl)
                        error(at,
                              QStringLiteral("Method \"%1\" of interface \"%2\" is not implemented")
                                  .arg(im->name, i->name));
                    c->implementations[im] = impl;
                }
            }
        }
    }
    // Descendants inherit the implementations of their ancestors.
    if (c->parent)
        for (auto& e : c->parent->implementations) c->implementations.insert(e);
}

// An interface has at most one ancestor and no default one. A null parent ends the chain that
// finishClass walks.
Type* Compiler::parseInterfaceType(const Token& at, const QString& name, Sym* s) {
    ClassInfo* parent = nullptr;
    if (acceptSym("(")) {
        Token pt = tok();
        Sym* ps = lookupType(expectIdent().toLower());
        if (!ps || ps->type->kind != TK::Class || !ps->type->cls->isInterface)
            error(pt, QStringLiteral("Interface expected"));
        parent = ps->type->cls;
        expectSym(")");
    }
    ClassInfo* c = newClass(name, parent);
    c->isInterface = c->isScript = true;
    s->type = c->type;
    // Declared before the body, so its methods can take or return the interface itself.
    declare(at, name, s);
    while (!isKw("end")) {
        if (tok().kind == Tok::Eof) error(tok(), QStringLiteral("Syntax error: \"end\" expected"));
        if (acceptSym(";")) continue;
        if (isKw("procedure") || isKw("function")) {
            parseMethodDecl(c, Visibility::Public, false);
            continue;
        }
        if (acceptKw("property")) {
            parsePropertyDecl(c, Visibility::Public);
            continue;
        }
        error(tok(), QStringLiteral("Syntax error: method or property expected"));
    }
    expectKw("end");
    return c->type;
}

// Builds the routine from its heading, reads the directives, checks for name clashes and only then
// assigns a vtable slot. methodBody later finds the routine by name and signature.
void Compiler::parseMethodDecl(ClassInfo* c, Visibility vis, bool classMethod) {
    QString kind = tok().lower;
    next();
    Token at = tok();
    QString name = expectIdent();
    Routine* r = newRoutine(name);
    r->owner = c;
    r->line = at.line;
    r->col = at.col;
    r->visibility = vis;
    r->isClassMethod = classMethod;
    r->isConstructor = kind == "constructor";
    r->isDestructor = kind == "destructor";
    parseParams(r->sig);
    // Constructors, destructors and procedures keep the void result; only a function replaces it.
    r->sig.result = d_.tVoid;
    if (kind == "function") {
        expectSym(":");
        r->sig.result = parseType();
    }
    expectSym(";");
    bool isOverride = false, isVirtual = c->isInterface;
    // Directives may come in any order, each with its own semicolon. "reintroduce" and "static"
    // are accepted without effect.
    while (true) {
        if (acceptKw("virtual") || acceptKw("dynamic"))
            isVirtual = true;
        else if (acceptKw("override"))
            isOverride = true;
        else if (acceptKw("abstract"))
            r->isAbstract = isVirtual = true;
        else if (acceptKw("overload"))
            r->isOverload = true;
        else if (acceptKw("reintroduce") || acceptKw("static"))
            ;
        else
            break;
        expectSym(";");
    }
    QString lower = name.toLower();
    if (fieldOf(c, lower)) error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
    auto& overloads = c->methods[lower];
    for (Routine* k : overloads) {
        // One "overload" mark in the pair is enough to let both stand. Equal signatures are
        // refused even then, since a call couldn't tell them apart.
        if (!r->isOverload && !k->isOverload)
            error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
        if (sameSig(k->sig, r->sig))
            error(at, QStringLiteral("Overload of \"%1\" with the same parameters").arg(name));
    }
    if (isOverride) {
        // Searches from the nearest ancestor upwards and stops at the first class with a matching
        // virtual method. A method of the same name that isn't virtual or has other parameters is
        // passed over.
        for (ClassInfo* p = c->parent; p && r->vindex < 0; p = p->parent) {
            auto it = p->methods.find(lower);
            if (it == p->methods.end()) continue;
            for (Routine* base : it->second)
                if (base->vindex >= 0 && sameSig(base->sig, r->sig)) r->vindex = base->vindex;
        }
        if (r->vindex < 0)
            error(at, QStringLiteral("Method \"%1\" has no virtual method to override").arg(name));
        // The override takes over the slot in this class's own table. If the base method has slot
        // 2, slot 2 here now holds r, while the parent's table keeps its routine.
        c->vtable[size_t(r->vindex)] = r;
        r->isVirtual = true;
    } else if (isVirtual && !c->isInterface) {
        // A new virtual method is appended: with 4 inherited slots it gets index 4. Interface
        // methods get no slot, as finishClass maps them to routines of the class.
        r->isVirtual = true;
        r->vindex = int(c->vtable.size());
        c->vtable.push_back(r);
    }
    if (c->isInterface) r->isAbstract = true;
    if (r->isAbstract)
        r->defined = true;
    else
        r->forward = true;  // the body follows as "TClass.Name"
    overloads.push_back(r);
}

// Accessors are resolved while the property is parsed, so the fields and methods they name must be
// declared above it.
void Compiler::parsePropertyDecl(ClassInfo* c, Visibility vis) {
    Token at = tok();
    QString name = expectIdent();
    auto p = std::make_unique<PropInfo>();
    p->name = name;
    p->visibility = vis;
    p->owner = c;
    if (acceptSym("[")) {
        // Each group has its own mode and type, as in "[X, Y: Integer; const S: string]", which
        // yields three index parameters.
        while (true) {
            ParamMode mode = ParamMode::Value;
            if (acceptKw("const")) mode = ParamMode::Const;
            std::vector<Token> names;
            do {
                names.push_back(tok());
                expectIdent();
            } while (acceptSym(","));
            expectSym(":");
            Type* t = parseType();
            for (auto& n : names) p->index.push_back(Param{n.text, t, mode, false, {}});
            if (acceptSym("]")) break;
            expectSym(";");
        }
    }
    expectSym(":");
    p->type = parseType();
    // A field is tried before methods. It must have exactly the property's type and can't serve an
    // indexed property, as it has no place for the index.
    auto accessor = [&](bool write) {
        Token nt = tok();
        QString lower = expectIdent().toLower();
        if (ClassField* f = fieldOf(c, lower)) {
            if (!p->index.empty())
                error(nt,
                      QStringLiteral("Indexed property \"%1\" needs a method accessor").arg(name));
            if (!sameType(f->type, p->type))
                error(nt, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                              .arg(typeText(p->type), typeText(f->type)));
            (write ? p->writeField : p->readField) = f->index;
            return;
        }
        auto ms = methodsOf(c, lower);
        if (ms.empty()) error(nt, QStringLiteral("Unknown name \"%1\"").arg(nt.text));
        // A setter takes the new value after the indexes: for "Items[I: Integer]" the getter needs
        // one parameter and the setter two. One overload with that count is enough, and the whole
        // overload set is stored.
        size_t want = p->index.size() + (write ? 1 : 0);
        bool fits = false;
        for (Routine* m : ms) fits |= m->sig.params.size() == want;
        if (!fits)
            error(nt, QStringLiteral("Accessor \"%1\" has the wrong parameters").arg(nt.text));
        (write ? p->setters : p->getters) = ms;
    };
    // "read" must come before "write". Either may be left out, but not both; a negative field
    // index means that no field was given.
    if (acceptKw("read")) accessor(false);
    if (acceptKw("write")) accessor(true);
    if (p->readField < 0 && p->getters.empty() && p->writeField < 0 && p->setters.empty())
        error(at, QStringLiteral("Syntax error: \"read\" expected"));
    expectSym(";");
    if (acceptKw("default")) {
        if (p->index.empty()) error(at, QStringLiteral("Only an indexed property can be default"));
        p->isDefault = true;
        c->defaultProp = p.get();
        expectSym(";");
    }
    QString lower = name.toLower();
    if (fieldOf(c, lower) || c->methods.count(lower) || c->props.count(lower))
        error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
    // The class keeps a plain pointer while d_.props takes ownership. Moving the unique_ptr
    // doesn't move the object, so this pointer and defaultProp stay valid.
    c->props[lower] = p.get();
    d_.props.push_back(std::move(p));
}

// Pairs a body written as "TClass.Name" with its declaration. Routines already marked defined are
// skipped, so an abstract method can't be given a body. The end of the function relies on error()
// not returning.
Routine* Compiler::methodBody(const Token& at, ClassInfo* c, const QString& name,
                              const Signature& sig) {
    auto it = c->methods.find(name.toLower());
    if (it != c->methods.end())
        for (Routine* r : it->second)
            if (!r->defined && sameSig(r->sig, sig)) {
                // From here on the routine's position is that of its body, not of its declaration
                // in the class.
                r->line = at.line;
                r->col = at.col;
                return r;
            }
    error(at, QStringLiteral("Method \"%1\" is not declared in class \"%2\"").arg(name, c->name));
}

// Goes from the class up to its root, so the nearest field wins. Fields keep their declared
// spelling, hence the comparison that ignores case, where methods and class variables use
// lowercase keys.
ClassField* Compiler::fieldOf(ClassInfo* c, const QString& lower) {
    for (ClassInfo* k = c; k; k = k->parent)
        for (auto& f : k->fields)
            if (f.name.compare(lower, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

// Returns the nearest declaring class, not the slot, because both the slot and the type are stored
// in that class's maps.
ClassInfo* Compiler::classVarOwner(ClassInfo* c, const QString& lower) {
    for (ClassInfo* k = c; k; k = k->parent)
        if (k->classVars.count(lower)) return k;
    return nullptr;
}

bool Compiler::visible(ClassInfo* owner, Visibility v) const {
    if (v == Visibility::Public || v == Visibility::Published) return true;
    ClassInfo* here = fn_->r ? fn_->r->owner : nullptr;
    // A routine nested in a method may have no owner of its own, so the enclosing routines are
    // searched for one. Code outside a class sees only public and published members.
    for (Routine* r = fn_->r; !here && r; r = r->parent) here = r->owner;
    if (!here) return false;
    // Private means the very same class; even a descendant is refused.
    if (v == Visibility::Private) return here == owner;
    return here->inherits(owner);
}

// Every member of the class chain, as a name in one scope: fields, methods, properties, class
// variables and constants (nearer classes hide farther ones).
void Compiler::pushClassScope(ClassInfo* c) {
    pushScope();
    std::vector<ClassInfo*> chain;
    for (ClassInfo* k = c; k; k = k->parent) chain.push_back(k);
    // Goes from the root class down, so that a nearer class overwrites the entry of a farther one
    // with the same name. Nothing here pops the scope.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        ClassInfo* k = *it;
        auto member = [&](const QString& lower) {
            Sym* s = newSym(Sym::Member);
            // The symbol records the class the scope was opened for, not the ancestor that
            // declares the member.
            s->memberOf = c;
            scope_->names[lower] = s;
        };
        for (auto& f : k->fields) member(f.name.toLower());
        for (auto& m : k->methods) member(m.first);
        for (auto& p : k->props) member(p.first);
        for (auto& v : k->classVars) member(v.first);
        for (auto& cn : k->constants) {
            Sym* s = newSym(Sym::Const);
            s->type = cn.second->type;
            s->value = cn.second->v;
            scope_->names[cn.first] = s;
        }
    }
}

// A record method's body sees the record's fields, methods and constants by their bare names.
void Compiler::pushRecordScope(Type* t) {
    pushScope();
    // Unlike a class, a record has no ancestors to walk. The symbol carries the record type in
    // recordOf instead of a class in memberOf.
    auto member = [&](const QString& lower) {
        Sym* s = newSym(Sym::Member);
        s->recordOf = t;
        scope_->names[lower] = s;
    };
    for (auto& f : t->fields) member(f.name.toLower());
    for (auto& m : t->methods) member(m.first);
    for (auto& cn : t->constants) {
        Sym* s = newSym(Sym::Const);
        s->type = cn.second.first;
        s->value = cn.second.second;
        scope_->names[cn.first] = s;
    }
}

// Self is found as an ordinary variable in scope, so this works only where a method body has
// declared it.
Expr* Compiler::selfNode(const Token& at) {
    Sym* s = lookup(QStringLiteral("self"));
    if (!s || s->kind != Sym::Var)
        error(at, QStringLiteral("\"Self\" is only available in a method"));
    return varNode(at, s);
}

// "inherited Name(args)" or "inherited;" (the current method with its own arguments), always
// bound statically to the ancestor's method.
Expr* Compiler::parseInherited(const Token& at) {
    next();
    Routine* cur = fn_->r;
    if (!cur || !cur->owner || !cur->owner->parent)
        error(at, QStringLiteral("\"inherited\" is only allowed in a method"));
    ClassInfo* parent = cur->owner->parent;
    Token nt = at;
    QString lower = cur->name.toLower();
    // Tells "inherited Name" from the bare form: a reserved word or the end of the statement after
    // "inherited" means the current method's own name is used.
    bool named = tok().kind == Tok::Ident && !tok().reserved && !atStatementEnd();
    if (named) {
        nt = tok();
        lower = nt.lower;
        next();
    }
    // The search starts at the parent, not at the current class. The bare form also fails if no
    // ancestor has such a method.
    auto ms = methodsOf(parent, lower);
    if (ms.empty())
        error(nt, QStringLiteral("No inherited method \"%1\" in \"%2\"")
                      .arg(named ? nt.text : cur->name, parent->name));
    std::vector<Expr*> args;
    if (named && acceptSym("(")) {
        args = parseArgList(ms, ")");
    } else if (!named) {
        // The bare form passes the parameters as variables, so a value assigned to one earlier in
        // the body is what the ancestor receives. A named call without parentheses passes no
        // arguments.
        for (size_t k = 0; k < cur->sig.params.size(); ++k) {
            Sym* p = lookup(cur->sig.params[k].name.toLower());
            args.push_back(varNode(at, p));
        }
    }
    // A class method has no object to pass, so the call is built without one and forClass then
    // attaches Self.
    Expr* self = cur->isClassMethod ? nullptr : selfNode(at);
    Expr* e = buildCall(nt, ms, args, self, nullptr, nt.text);
    if (cur->isClassMethod) e = forClass(e, selfNode(at));
    auto* call = static_cast<CallExpr*>(e);
    // With dispatch left on, a virtual call would pick the override again, and a method calling
    // its inherited version would recurse without end.
    call->dispatch = false;
    return call;
}

}  // namespace fxn::script
