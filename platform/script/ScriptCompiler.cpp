// Script compiler: parses declarations and statements, resolves every name to a slot, constant,
// routine or member and every operator to a typed node, and reports messages with positions.
#include "platform/script/ScriptCompiler.h"

#include <climits>

namespace fxn::script {

Compiler::Compiler(Engine& engine, Program& program, QList<Message>& messages, bool html)
    : engine_(engine), prog_(program), d_(*program.d), messages_(messages), html_(html) {}

// ---- Messages -----------------------------------------------------------------------------

void Compiler::error(const Token& at, const QString& text) {
    Message m;
    m.kind = MessageKind::Error;
    m.line = at.line;
    m.column = at.col;
    m.text = text;
    m.scriptName = prog_.name_;
    messages_.append(m);
    ++prog_.errors_;
    throw Fail{};
}

void Compiler::errorAt(const Node* at, const QString& text) {
    Token t;
    t.line = at ? at->line : 0;
    t.col = at ? at->col : 0;
    error(t, text);
}

void Compiler::warning(const Token& at, const QString& text, MessageKind kind) {
    Message m;
    m.kind = kind;
    m.line = at.line;
    m.column = at.col;
    m.text = text;
    m.scriptName = prog_.name_;
    messages_.append(m);
}

// ---- Tokens -------------------------------------------------------------------------------

bool Compiler::acceptKw(const char* w) {
    if (!isKw(w)) return false;
    next();
    return true;
}
bool Compiler::acceptSym(const char* s) {
    if (!isSym(s)) return false;
    next();
    return true;
}
static QString describe(const Token& t) {
    switch (t.kind) {
        case Tok::Eof:
            return QStringLiteral("end of script");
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
    if (tok().kind != Tok::Ident || tok().reserved)
        error(tok(),
              QStringLiteral("Syntax error: name expected, found \"%1\"").arg(describe(tok())));
    QString s = tok().text;
    next();
    return s;
}

// ---- Types --------------------------------------------------------------------------------

Type* Compiler::newType(TK kind, const QString& name) {
    auto t = std::make_unique<Type>();
    t->kind = kind;
    t->name = name;
    Type* raw = t.get();
    d_.types.push_back(std::move(t));
    return raw;
}

Type* Compiler::arrayOf(Type* elem) {
    Type* t = newType(TK::Array, QString());
    t->elem = elem;
    return t;
}

QString Compiler::typeText(const Type* t) const {
    if (!t) return QStringLiteral("?");
    if (!t->name.isEmpty()) return t->name;
    if (t->kind == TK::Array) return QStringLiteral("array of ") + typeText(t->elem);
    if (t->kind == TK::Func) return QStringLiteral("function reference");
    return QStringLiteral("?");
}

bool Compiler::sameSig(const Signature& a, const Signature& b) const {
    if (a.params.size() != b.params.size() || !sameType(a.result, b.result)) return false;
    for (size_t k = 0; k < a.params.size(); ++k) {
        if (!sameType(a.params[k].type, b.params[k].type)) return false;
        if ((a.params[k].mode == ParamMode::Var) != (b.params[k].mode == ParamMode::Var))
            return false;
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
        case TK::Func:
            return sameSig(a->sig, b->sig);
        default:
            return false;
    }
}

Expr* Compiler::constant(const Token& at, Type* t, Value v) {
    auto* c = mk<ConstExpr>(at);
    c->type = t;
    c->v = std::move(v);
    c->pure = true;
    return c;
}

Value Compiler::evalConst(Expr* e) {
    Exec x;
    x.engine = &engine_;
    x.program = &prog_;
    Value v;
    try {
        e->eval(x, v);
    } catch (ScriptThrow& t) {
        errorAt(e, t.exc->fields.empty() ? QString() : t.exc->fields[0].s);
    }
    return v;
}

Expr* Compiler::fold(Expr* e) {
    if (!e->pure || e->isConst()) return e;
    Value v = evalConst(e);
    auto* c = mkAt<ConstExpr>(e);
    c->type = e->type;
    c->v = std::move(v);
    c->pure = true;
    return c;
}

Expr* Compiler::finishArrayLit(ArrayLit* lit, Type* arrayType) {
    auto* a = mkAt<ArrayCtor>(lit);
    Type* elem = arrayType->kind == TK::ArrayOfConst ? d_.tVariant : arrayType->elem;
    a->arrayType = arrayType->kind == TK::ArrayOfConst ? d_.tConstArray : arrayType;
    a->type = a->arrayType;
    for (auto& el : lit->elems) {
        if (el.second) return nullptr;
        Expr* c = tryConvert(el.first, elem);
        if (!c) return nullptr;
        a->elems.push_back(c);
    }
    return a;
}

Expr* Compiler::tryConvert(Expr* e, Type* to) {
    Type* from = e->type;
    if (auto* lit = dynamic_cast<ArrayLit*>(e)) {
        if (to->kind == TK::Array || to->kind == TK::ArrayOfConst) return finishArrayLit(lit, to);
        return nullptr;
    }
    if (!from) return nullptr;
    if (sameType(from, to)) return e;
    auto retype = [&](Expr* inner, Type* t) {
        auto* r = mkAt<Retype>(inner);
        r->a = inner;
        r->type = t;
        r->pure = inner->pure;
        return fold(r);
    };
    switch (to->kind) {
        case TK::Float:
            if (from->kind == TK::Int) {
                auto* c = mkAt<IntToFloat>(e);
                c->a = e;
                c->type = to;
                c->pure = e->pure;
                return fold(c);
            }
            break;
        case TK::Variant:
            if (from->kind == TK::Int || from->kind == TK::Float || from->kind == TK::Bool ||
                from->kind == TK::Str || from->kind == TK::Enum)
                return retype(e, to);
            break;
        case TK::Class:
            if (from->kind == TK::Class && from->cls->inherits(to->cls)) return retype(e, to);
            if (from->kind == TK::Nil) return retype(e, to);
            break;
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
        case TK::ArrayOfConst:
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
        c->pure = e->pure;
        return fold(c);
    }
    return nullptr;
}

Expr* Compiler::convert(Expr* e, Type* to) {
    if (Expr* c = tryConvert(e, to)) return c;
    if (to->kind == TK::ArrayOfConst)
        errorAt(e, QStringLiteral("Constant expression or open array expected"));
    if (dynamic_cast<ArrayLit*>(e))
        errorAt(e, QStringLiteral("Incompatible types: \"%1\" and \"array constructor\"")
                       .arg(typeText(to)));
    if (dynamic_cast<TypeRefExpr*>(e)) errorAt(e, QStringLiteral("Type name used as a value"));
    errorAt(e, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                   .arg(typeText(to), typeText(e->type)));
}

void Compiler::wantExprType(Expr* e) const {
    (void)e;
}

// ---- Scopes -------------------------------------------------------------------------------

Compiler::Sym* Compiler::newSym(Sym::Kind k) {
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
    scope_ = scope_->parent;
}

Compiler::Sym* Compiler::lookup(const QString& lower) {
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
    return s && s->kind == Sym::TypeName ? s : nullptr;
}

void Compiler::declare(const Token& at, const QString& name, Sym* s) {
    QString lower = name.toLower();
    if (scope_->names.count(lower))
        error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
    scope_->names[lower] = s;
    if (scope_ == global_) d_.declared.append(lower);
}

Compiler::Sym* Compiler::declareVar(const Token& at, const QString& name, Type* t, bool) {
    Sym* s = newSym(Sym::Var);
    s->type = t;
    if (fn_->r) {
        s->slot = fn_->r->nslots++;
        if (t->kind != TK::Variant) fn_->r->initSlots.push_back({s->slot, t});
    } else {
        s->global = true;
        s->slot = d_.nglobals++;
        if (t->kind != TK::Variant) d_.globalInits.push_back({s->slot, t});
    }
    declare(at, name, s);
    return s;
}

// ---- Units --------------------------------------------------------------------------------

Type* Compiler::resolveTypeName(const QString& text, const QString& context) {
    QString t = text.trimmed();
    QString lower = t.toLower();
    if (lower.isEmpty()) return d_.tVoid;
    if (lower == QLatin1String("array of const")) return d_.tConstArray;
    if (lower.startsWith(QLatin1String("array of ")))
        return arrayOf(resolveTypeName(t.mid(9), context));
    auto it = d_.typesByName.find(lower);
    if (it != d_.typesByName.end()) return it->second;
    Token at;
    at.line = 0;
    at.col = 0;
    error(at, QStringLiteral("Unknown type \"%1\" in %2").arg(t, context));
}

Signature Compiler::buildSignature(const std::vector<ParamDecl>& params, const QString& result,
                                   const QString& context) {
    Signature sig;
    for (auto& p : params) {
        Param q;
        q.name = p.name;
        q.type = resolveTypeName(p.type, context);
        q.mode = p.mode;
        q.hasDefault = p.hasDefault;
        if (p.hasDefault) {
            Value v = Value::fromVariant(p.defaultValue);
            switch (q.type->kind) {
                case TK::Int:
                case TK::Enum:
                    q.def = Value::fromInt(v.asInt());
                    break;
                case TK::Float:
                    q.def = Value::fromFloat(v.asFloat());
                    break;
                case TK::Bool:
                    q.def = Value::fromBool(v.asBool());
                    break;
                case TK::Str:
                    q.def = Value::fromStr(v.asStr());
                    break;
                case TK::Variant:
                    q.def = v;
                    break;
                default:
                    q.def = defaultValue(q.type);
                    break;
            }
        }
        sig.params.push_back(q);
    }
    sig.result = resolveTypeName(result, context);
    return sig;
}

Routine* Compiler::newRoutine(const QString& name) {
    auto r = std::make_unique<Routine>();
    r->name = name;
    Routine* raw = r.get();
    d_.routines.push_back(std::move(r));
    return raw;
}

ClassInfo* Compiler::newClass(const QString& name, ClassInfo* parent) {
    auto c = std::make_unique<ClassInfo>();
    c->name = name;
    c->parent = parent;
    if (parent) {
        c->vtable = parent->vtable;
        c->nfields = parent->nfields;
        c->isException = parent->isException;
    }
    ClassInfo* raw = c.get();
    d_.classes.push_back(std::move(c));
    Type* t = newType(TK::Class, name);
    t->cls = raw;
    raw->type = t;
    d_.classesByName[name.toLower()] = raw;
    d_.typesByName[name.toLower()] = t;
    return raw;
}

void Compiler::addBuiltinClasses() {
    auto addType = [&](ClassInfo* c) {
        Sym* s = newSym(Sym::TypeName);
        s->type = c->type;
        system_->names[c->name.toLower()] = s;
    };
    auto method = [&](ClassInfo* c, const QString& name, Routine::Builtin b, Signature sig) {
        Routine* r = newRoutine(name);
        r->owner = c;
        r->builtin = b;
        r->sig = std::move(sig);
        c->methods[name.toLower()].push_back(r);
        return r;
    };
    ClassInfo* obj = newClass(QStringLiteral("TObject"), nullptr);
    addType(obj);
    Signature none;
    none.result = d_.tVoid;
    Routine* create = method(obj, QStringLiteral("Create"), Routine::ObjCreate, none);
    create->isConstructor = true;
    method(obj, QStringLiteral("Free"), Routine::ObjFree, none);
    Routine* destroy = method(obj, QStringLiteral("Destroy"), Routine::ObjDestroy, none);
    destroy->isVirtual = true;
    destroy->vindex = int(obj->vtable.size());
    obj->vtable.push_back(destroy);
    Signature cn;
    cn.result = d_.tStr;
    method(obj, QStringLiteral("ClassName"), Routine::ObjClassName, cn)->isClassMethod = true;

    ClassInfo* exc = newClass(QStringLiteral("Exception"), obj);
    exc->isException = true;
    exc->nfields = 1;
    addType(exc);
    Signature s1;
    s1.result = d_.tVoid;
    s1.params.push_back(Param{QStringLiteral("msg"), d_.tStr, ParamMode::Value, false, {}});
    method(exc, QStringLiteral("Create"), Routine::ExcCreate, s1)->isConstructor = true;
    Signature s2 = s1;
    s2.params[0].name = QStringLiteral("fmt");
    s2.params.push_back(Param{QStringLiteral("args"), d_.tConstArray, ParamMode::Const, false, {}});
    method(exc, QStringLiteral("CreateFmt"), Routine::ExcCreateFmt, s2)->isConstructor = true;
    auto fieldProp = [&](ClassInfo* c, const QString& name, int index) {
        auto p = std::make_unique<PropInfo>();
        p->name = name;
        p->type = d_.tStr;
        p->fieldIndex = index;
        c->props[name.toLower()] = p.get();
        d_.props.push_back(std::move(p));
    };
    fieldProp(exc, QStringLiteral("Message"), 0);
    d_.exceptionClass = exc;

    ClassInfo* host = newClass(QStringLiteral("EHostException"), exc);
    host->nfields = 2;
    addType(host);
    fieldProp(host, QStringLiteral("ExceptionClass"), 1);
    d_.hostExceptionClass = host;
}

void Compiler::setupSystem() {
    scopes_.emplace_back();
    system_ = &scopes_.back();
    auto prim = [&](TK k, const char* name) {
        Type* t = newType(k, QLatin1String(name));
        d_.typesByName[t->name.toLower()] = t;
        Sym* s = newSym(Sym::TypeName);
        s->type = t;
        system_->names[t->name.toLower()] = s;
        return t;
    };
    d_.tInt = prim(TK::Int, "Integer");
    d_.tFloat = prim(TK::Float, "Float");
    d_.tBool = prim(TK::Bool, "Boolean");
    d_.tStr = prim(TK::Str, "String");
    d_.tVariant = prim(TK::Variant, "Variant");
    d_.tVoid = newType(TK::Void, QStringLiteral("procedure"));
    d_.tNil = newType(TK::Nil, QStringLiteral("nil"));
    d_.tConstArray = newType(TK::ArrayOfConst, QStringLiteral("array of const"));
    auto alias = [&](const char* name, Type* t) {
        Sym* s = newSym(Sym::TypeName);
        s->type = t;
        system_->names[QString::fromLatin1(name).toLower()] = s;
        d_.typesByName[QString::fromLatin1(name).toLower()] = t;
    };
    alias("Double", d_.tFloat);
    alias("Int64", d_.tInt);
    alias("Cardinal", d_.tInt);
    alias("Char", d_.tStr);
    alias("UnicodeString", d_.tStr);
    alias("WideString", d_.tStr);
    alias("TDateTime", d_.tFloat);
    auto cnst = [&](const char* name, Type* t, Value v) {
        Sym* s = newSym(Sym::Const);
        s->type = t;
        s->value = std::move(v);
        system_->names[QString::fromLatin1(name).toLower()] = s;
    };
    cnst("True", d_.tBool, Value::fromBool(true));
    cnst("False", d_.tBool, Value::fromBool(false));
    cnst("Null", d_.tVariant, Value::null());
    cnst("Unassigned", d_.tVariant, Value());
    cnst("MaxInt", d_.tInt, Value::fromInt(INT64_MAX));
    const char* intrinsics[] = {"Print", "PrintLn", "Inc",      "Dec",  "SetLength", "Length",
                                "High",  "Low",     "Ord",      "Succ", "Pred",      "Assigned",
                                "Exit",  "Break",   "Continue", "Abs",  "Sqr"};
    int k = 0;
    for (const char* name : intrinsics) {
        Sym* s = newSym(Sym::Intrinsic);
        s->intrinsic = k++;
        system_->names[QString::fromLatin1(name).toLower()] = s;
    }
    addBuiltinClasses();
}

enum IntrinsicId {
    I_Print,
    I_PrintLn,
    I_Inc,
    I_Dec,
    I_SetLength,
    I_Length,
    I_High,
    I_Low,
    I_Ord,
    I_Succ,
    I_Pred,
    I_Assigned,
    I_Exit,
    I_Break,
    I_Continue,
    I_Abs,
    I_Sqr
};

namespace {
struct Binder : InstanceBinder {
    std::map<QString, void*> bound;
    void bind(const QString& name, void* native) override { bound[name.toLower()] = native; }
};
}  // namespace

void Compiler::setupUnit(const Unit& u) {
    Scope* target;
    if (u.name().compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) {
        target = system_;
    } else {
        scopes_.emplace_back();
        target = &scopes_.back();
        unitScopes_[u.name().toLower()] = target;
    }
    QString ctx = QStringLiteral("unit \"%1\"").arg(u.name());
    Binder binder;
    if (engine_.instanceHook) engine_.instanceHook(u.name(), binder);
    auto put = [&](const QString& name, Sym* s) { target->names[name.toLower()] = s; };
    for (const auto& dcl : u.decls()) {
        switch (dcl.kind) {
            case Unit::Decl::Alias: {
                Sym* s = newSym(Sym::TypeName);
                s->type = resolveTypeName(dcl.type, ctx);
                put(dcl.name, s);
                d_.typesByName[dcl.name.toLower()] = s->type;
                break;
            }
            case Unit::Decl::Constant: {
                Sym* s = newSym(Sym::Const);
                s->type = resolveTypeName(dcl.type, ctx);
                Value v = Value::fromVariant(dcl.value);
                switch (s->type->kind) {
                    case TK::Int:
                    case TK::Enum:
                        s->value = Value::fromInt(v.asInt());
                        break;
                    case TK::Float:
                        s->value = Value::fromFloat(v.asFloat());
                        break;
                    case TK::Bool:
                        s->value = Value::fromBool(v.asBool());
                        break;
                    case TK::Str:
                        s->value = Value::fromStr(v.asStr());
                        break;
                    default:
                        s->value = v;
                        break;
                }
                put(dcl.name, s);
                break;
            }
            case Unit::Decl::Enum: {
                Type* t = newType(TK::Enum, dcl.name);
                t->enumNames = dcl.names;
                d_.typesByName[dcl.name.toLower()] = t;
                Sym* s = newSym(Sym::TypeName);
                s->type = t;
                put(dcl.name, s);
                for (int k = 0; k < dcl.names.size(); ++k) {
                    Sym* e = newSym(Sym::Const);
                    e->type = t;
                    e->value = Value::fromInt(k);
                    put(dcl.names[k], e);
                }
                break;
            }
            case Unit::Decl::Record: {
                Type* t = newType(TK::Record, dcl.name);
                d_.typesByName[dcl.name.toLower()] = t;
                for (auto& f : dcl.fields)
                    t->fields.push_back(FieldInfo{f.first, resolveTypeName(f.second, ctx)});
                Sym* s = newSym(Sym::TypeName);
                s->type = t;
                put(dcl.name, s);
                break;
            }
            case Unit::Decl::Array: {
                Type* t = newType(TK::Array, dcl.name);
                t->elem = resolveTypeName(dcl.type, ctx);
                d_.typesByName[dcl.name.toLower()] = t;
                Sym* s = newSym(Sym::TypeName);
                s->type = t;
                put(dcl.name, s);
                break;
            }
            case Unit::Decl::FuncType: {
                Type* t = newType(TK::Func, dcl.name);
                t->sig = buildSignature(dcl.params, dcl.type, ctx);
                d_.typesByName[dcl.name.toLower()] = t;
                Sym* s = newSym(Sym::TypeName);
                s->type = t;
                put(dcl.name, s);
                break;
            }
            case Unit::Decl::Class: {
                const ClassDecl& cd = u.classAt(dcl.index);
                auto pit = d_.classesByName.find(cd.ancestor.toLower());
                if (pit == d_.classesByName.end()) {
                    Token at;
                    error(at, QStringLiteral("Unknown class \"%1\" in %2").arg(cd.ancestor, ctx));
                }
                ClassInfo* c = newClass(cd.name, pit->second);
                Sym* s = newSym(Sym::TypeName);
                s->type = c->type;
                put(cd.name, s);
                c->destructor = cd.destructor;
                auto addMethod = [&](const MethodDecl& md, bool ctor) {
                    Routine* r = newRoutine(md.name);
                    r->owner = c;
                    r->sig = buildSignature(md.params, ctor ? QString() : md.result, ctx);
                    r->native = md.fn;
                    r->visibility = md.visibility;
                    r->isConstructor = ctor;
                    r->isClassMethod = md.isClassMethod;
                    r->isAbstract = md.isAbstract;
                    if (md.isOverride) {
                        for (ClassInfo* p = c->parent; p && r->vindex < 0; p = p->parent) {
                            auto it = p->methods.find(md.name.toLower());
                            if (it == p->methods.end()) continue;
                            for (Routine* base : it->second)
                                if (base->vindex >= 0 &&
                                    base->sig.params.size() == r->sig.params.size())
                                    r->vindex = base->vindex;
                        }
                        if (r->vindex >= 0) c->vtable[size_t(r->vindex)] = r;
                    } else if (md.isVirtual || md.isAbstract) {
                        r->isVirtual = true;
                        r->vindex = int(c->vtable.size());
                        c->vtable.push_back(r);
                    }
                    if (r->vindex >= 0) r->isVirtual = true;
                    c->methods[md.name.toLower()].push_back(r);
                };
                for (auto& md : cd.constructors) addMethod(md, true);
                for (auto& md : cd.methods) addMethod(md, false);
                for (auto& pd : cd.properties) {
                    auto p = std::make_unique<PropInfo>();
                    p->name = pd.name;
                    p->type = resolveTypeName(pd.type, ctx);
                    p->isDefault = pd.isDefault;
                    p->visibility = pd.visibility;
                    for (auto& ip : pd.index) {
                        Param q;
                        q.name = ip.name;
                        q.type = resolveTypeName(ip.type, ctx);
                        p->index.push_back(q);
                    }
                    if (!pd.readMethod.isEmpty())
                        p->getters = methodsOf(c, pd.readMethod.toLower());
                    if (!pd.writeMethod.isEmpty())
                        p->setters = methodsOf(c, pd.writeMethod.toLower());
                    if ((!pd.readMethod.isEmpty() && p->getters.empty()) ||
                        (!pd.writeMethod.isEmpty() && p->setters.empty())) {
                        Token at;
                        error(at, QStringLiteral("Accessor of property \"%1.%2\" not found in %3")
                                      .arg(cd.name, pd.name, ctx));
                    }
                    if (pd.isDefault) c->defaultProp = p.get();
                    c->props[pd.name.toLower()] = p.get();
                    d_.props.push_back(std::move(p));
                }
                for (size_t k = 0; k < cd.operators.size(); ++k) {
                    auto ms = methodsOf(c, cd.operators[k].second.toLower());
                    if (!ms.empty()) c->operators[cd.operators[k].first] = ms.front();
                }
                break;
            }
            case Unit::Decl::Function: {
                const MethodDecl& md = u.functionAt(dcl.index);
                Routine* r = newRoutine(md.name);
                r->sig = buildSignature(md.params, md.result, ctx);
                r->native = md.fn;
                QString lower = md.name.toLower();
                auto it = target->names.find(lower);
                if (it != target->names.end() && it->second->kind == Sym::Routines) {
                    it->second->routines.push_back(r);
                } else {
                    Sym* s = newSym(Sym::Routines);
                    s->routines.push_back(r);
                    put(md.name, s);
                }
                break;
            }
            case Unit::Decl::Instance: {
                auto cit = d_.classesByName.find(dcl.type.toLower());
                if (cit == d_.classesByName.end()) {
                    Token at;
                    error(at, QStringLiteral("Unknown class \"%1\" in %2").arg(dcl.type, ctx));
                }
                Sym* s = newSym(Sym::Var);
                s->type = cit->second->type;
                s->global = true;
                s->readOnly = true;
                s->slot = d_.nglobals++;
                auto o = std::make_shared<Obj>(cit->second, &engine_);
                auto bit = binder.bound.find(dcl.name.toLower());
                o->native = bit != binder.bound.end() ? bit->second : nullptr;
                Value v;
                v.t = VT::Object;
                v.h = o;
                d_.instanceGlobals.push_back({s->slot, v});
                put(dcl.name, s);
                break;
            }
        }
    }
}

std::vector<Routine*> Compiler::methodsOf(ClassInfo* c, const QString& lower) {
    std::vector<Routine*> out;
    std::vector<int> seen;
    for (ClassInfo* k = c; k; k = k->parent) {
        auto it = k->methods.find(lower);
        if (it == k->methods.end()) continue;
        for (Routine* r : it->second) {
            if (r->vindex >= 0) {
                if (std::find(seen.begin(), seen.end(), r->vindex) != seen.end()) continue;
                seen.push_back(r->vindex);
            }
            out.push_back(r);
        }
    }
    return out;
}

PropInfo* Compiler::propOf(ClassInfo* c, const QString& lower) {
    for (ClassInfo* k = c; k; k = k->parent) {
        auto it = k->props.find(lower);
        if (it != k->props.end()) return it->second;
    }
    return nullptr;
}

// ---- Program ------------------------------------------------------------------------------

void Compiler::run(const QString& source) {
    try {
        bool lexFailed = false;
        toks_ = tokenize(source, html_, [&](bool isError, int line, int col, const QString& text) {
            Message m;
            m.kind = isError ? MessageKind::Error : MessageKind::Warning;
            m.line = line;
            m.column = col;
            m.text = text;
            m.scriptName = prog_.name_;
            messages_.append(m);
            if (isError) {
                ++prog_.errors_;
                lexFailed = true;
            }
        });
        if (lexFailed) return;
        setupSystem();
        for (auto& u : engine_.units_) setupUnit(*u);
        // Later units first: a unit hides the units it depends on.
        for (auto it = engine_.units_.rbegin(); it != engine_.units_.rend(); ++it) {
            if ((*it)->name().compare(QLatin1String("System"), Qt::CaseInsensitive) == 0) continue;
            if ((*it)->implicit) units_.push_back(unitScopes_[(*it)->name().toLower()]);
        }
        pushScope();
        global_ = scope_;
        parseTop();
    } catch (Fail&) {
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
        std::vector<Unit*> todo{u};
        while (!todo.empty()) {
            Unit* x = todo.back();
            todo.pop_back();
            Scope* s = unitScopes_[x->name().toLower()];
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
        expectIdent();
        expectSym(";");
    }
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
        if (isKw("procedure") || isKw("function")) {
            bool f = isKw("function");
            next();
            parseRoutine(f);
            continue;
        }
        bool isBegin = isKw("begin");
        Tok kindBefore = tok().kind;
        Stmt* s = parseStatement();
        if (s) main->list.push_back(s);
        if (isBegin && isSym(".")) {
            next();
            if (tok().kind == Tok::Text) {
                // Text after the final "end." of a filtered document is still printed.
            }
            if (tok().kind != Tok::Eof) error(tok(), QStringLiteral("End of script expected"));
            break;
        }
        if (tok().kind == Tok::Eof || kindBefore == Tok::Text || kindBefore == Tok::EchoBegin ||
            tok().kind == Tok::Text || tok().kind == Tok::EchoBegin)
            continue;
        expectSym(";");
    }
    for (auto& r : d_.routines) {
        if (r->forward && !r->defined && !r->native && r->builtin == Routine::None)
            error(
                Token{Tok::Eof, {}, {}, 0, 0, r->line, r->col, false},
                QStringLiteral("Forward declaration of \"%1\" has no implementation").arg(r->name));
    }
    d_.main = main;
}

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
                    ctor->op = -1;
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

// ---- Statements ---------------------------------------------------------------------------

bool Compiler::atStatementEnd() const {
    return isKw("end") || isKw("until") || isKw("except") || isKw("finally") || isKw("else") ||
           isSym(";") || tok().kind == Tok::Eof;
}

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
        if (s) into->list.push_back(s);
        if (atEnd()) break;
        if (before == Tok::Text || before == Tok::EchoBegin || tok().kind == Tok::Text ||
            tok().kind == Tok::EchoBegin)
            continue;
        expectSym(";");
    }
    return into;
}

Stmt* Compiler::parseStatement() {
    if (++depth_ > 200) error(tok(), QStringLiteral("Statements nested too deeply"));
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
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
    if (at.kind == Tok::Ident) {
        const QString& w = at.lower;
        if (w == "begin") {
            next();
            pushScope();
            Block* b = mk<Block>(at);
            parseStatementList(b, {"end"});
            expectKw("end");
            popScope();
            return b;
        }
        if (w == "if") {
            next();
            auto* s = mk<IfStmt>(at);
            s->cond = convert(parseExpr(), d_.tBool);
            expectKw("then");
            if (!isKw("else") && !atStatementEnd()) s->then = parseStatement();
            if (acceptKw("else")) {
                if (!atStatementEnd()) s->otherwise = parseStatement();
            }
            return s;
        }
        if (w == "while") {
            next();
            auto* s = mk<WhileStmt>(at);
            s->cond = convert(parseExpr(), d_.tBool);
            expectKw("do");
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
            Block* b = mk<Block>(at);
            parseVarSection(b, true);
            return b;
        }
        if (w == "const") {
            next();
            parseConstSection(nullptr);
            return nullptr;
        }
        if (w == "with" || w == "goto" || w == "label")
            error(at, QStringLiteral("\"%1\" is not supported").arg(at.text));
        if (w == "procedure" || w == "function" || w == "type")
            error(at, QStringLiteral("Declarations are not allowed inside a statement"));
        if (!at.reserved) {
            Sym* s = lookup(w);
            if (s && s->kind == Sym::Intrinsic) {
                if (Stmt* st = parseIntrinsicStmt(at, s)) return st;
            }
        }
    }
    return parseAssignOrCall();
}

Stmt* Compiler::parseIntrinsicStmt(const Token& at, Sym* s) {
    switch (s->intrinsic) {
        case I_Print:
        case I_PrintLn: {
            next();
            auto* p = mk<PrintStmt>(at);
            p->newline = s->intrinsic == I_PrintLn;
            if (acceptSym("(")) {
                if (acceptSym(")")) {
                    p->e = constant(at, d_.tVariant, Value::fromStr(QString()));
                } else {
                    Expr* e = parseExpr();
                    if (e->type && (e->type->kind == TK::Record || e->type->kind == TK::Array ||
                                    e->type->kind == TK::Class))
                        errorAt(e, QStringLiteral("Incompatible types: \"Variant\" and \"%1\"")
                                       .arg(typeText(e->type)));
                    p->e = convert(e, d_.tVariant);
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
            if (!target->type || (target->type->kind != TK::Int))
                errorAt(target, QStringLiteral("Integer variable expected"));
            checkAssignable(target, target);
            auto* st = mk<IncInt>(at);
            st->target = target;
            st->negate = s->intrinsic == I_Dec;
            st->delta = acceptSym(",") ? convert(parseExpr(), d_.tInt)
                                       : constant(at, d_.tInt, Value::fromInt(1));
            expectSym(")");
            if (target->lv != LV::Storage) {
                // A property: read, change, write back.
                auto* op = mk<IntBin<Op::Add>>(at);
                if (st->negate) {
                    auto* sub = mk<IntBin<Op::Sub>>(at);
                    sub->a = target;
                    sub->b = st->delta;
                    sub->type = d_.tInt;
                    return makeAssign(at, target, sub);
                }
                op->a = target;
                op->b = st->delta;
                op->type = d_.tInt;
                return makeAssign(at, target, op);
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
            b->args = {target, n};
            if (target->type && target->type->kind == TK::Str) {
                checkAssignable(target, target);
                b->op = B_SetLenStr;
            } else if (target->type && target->type->kind == TK::Array) {
                b->op = B_SetLenArr;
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
        if (auto* lit = dynamic_cast<ArrayLit*>(coll)) {
            if (lit->elems.empty())
                errorAt(coll, QStringLiteral("Cannot infer the type of an empty array"));
            coll = convert(lit, arrayOf(lit->elems[0].first->type));
            ct = coll->type;
        }
        Type* et = nullptr;
        if (ct && ct->kind == TK::Str)
            et = d_.tStr;
        else if (ct && (ct->kind == TK::Array))
            et = ct->elem;
        else if (ct && ct->kind == TK::ArrayOfConst)
            et = d_.tVariant;
        else
            errorAt(coll, QStringLiteral("Array or string expected"));
        expectKw("do");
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
        ++vs->forLock;
        ++fn_->loops;
        if (!atStatementEnd()) s->body = parseStatement();
        --fn_->loops;
        --vs->forLock;
        popScope();
        return s;
    }
    expectSym(":=");
    Expr* from = parseExpr();
    bool down = false;
    if (acceptKw("downto"))
        down = true;
    else
        expectKw("to");
    Expr* to = parseExpr();
    if (isKw("step")) error(tok(), QStringLiteral("\"step\" is not supported"));
    expectKw("do");
    pushScope();
    if (declares) {
        Type* t = from->type;
        if (!t || (t->kind != TK::Int && t->kind != TK::Enum)) t = d_.tInt;
        vs = declareVar(vt, name, t, false);
    }
    if (vs->type->kind != TK::Int && vs->type->kind != TK::Enum)
        error(vt, QStringLiteral("Integer or enumeration variable expected"));
    auto* s = mk<ForStmt>(at);
    s->var = varNode(vt, vs);
    s->from = vs->type->kind == TK::Enum ? convert(from, vs->type) : convert(from, d_.tInt);
    s->to = vs->type->kind == TK::Enum ? convert(to, vs->type) : convert(to, d_.tInt);
    s->down = down;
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
                 st->kind == TK::Str || st->kind == TK::Variant))
        errorAt(sel, QStringLiteral("Ordinal or string selector expected"));
    s->sel = sel;
    expectKw("of");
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
            Value hi;
            if (acceptSym("..")) hi = label();
            b.labels.push_back({lo, hi});
        } while (acceptSym(","));
        expectSym(":");
        b.body = atStatementEnd() ? nullptr : parseStatement();
        s->branches.push_back(b);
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
    ++fn_->excepts;
    if (isKw("on")) {
        while (isKw("on")) {
            Token on = tok();
            next();
            pushScope();
            TryExcept::Handler h{nullptr, -1, false, nullptr};
            Token nt = tok();
            QString first = expectIdent();
            QString clsName = first;
            Token ct = nt;
            bool named = false;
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
            (void)on;
            if (!acceptSym(";")) break;
        }
        if (acceptKw("else")) {
            s->hasCatchAll = true;
            pushScope();
            s->catchAll = parseStatementList(mk<Block>(at), {"end"});
            popScope();
        }
    } else {
        s->hasCatchAll = true;
        pushScope();
        s->catchAll = parseStatementList(mk<Block>(at), {"end"});
        popScope();
    }
    --fn_->excepts;
    expectKw("end");
    return s;
}

void Compiler::checkAssignable(const Node* at, Expr* target) {
    switch (target->lv) {
        case LV::Storage:
        case LV::StrChar:
            return;
        case LV::Property:
            if (auto* p = dynamic_cast<PropExpr*>(target);
                p && !p->setter && p->prop->fieldIndex < 0)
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

static bool isStable(Expr* e) {
    if (dynamic_cast<LocalVar*>(e) || dynamic_cast<GlobalVar*>(e) || dynamic_cast<VarParam*>(e))
        return true;
    if (auto* f = dynamic_cast<FieldOf*>(e)) return isStable(f->base);
    return false;
}

Stmt* Compiler::makeAssign(const Token& at, Expr* target, Expr* value) {
    if (auto* lit = dynamic_cast<ArrayLit*>(value)) value = convert(lit, target->type);
    value = convert(value, target->type);
    if (target->lv == LV::Storage && isStable(target)) {
        switch (target->type->kind) {
            case TK::Int:
            case TK::Enum: {
                auto* s = mk<AssignInt>(at);
                s->target = target;
                s->value = value;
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
                    if (same(cat->parts[0])) {
                        auto* s = mk<AppendStr>(at);
                        s->target = target;
                        if (cat->parts.size() == 2) {
                            s->parts = {cat->parts[1]};
                        } else {
                            auto* rest = mkAt<StrConcat>(cat);
                            rest->type = d_.tStr;
                            rest->parts.assign(cat->parts.begin() + 1, cat->parts.end());
                            s->parts = {rest};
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
        Expr* v = parseExprExpect(e->type);
        return makeAssign(op, e, v);
    }
    for (const char* cop : {"+=", "-=", "*=", "/="}) {
        if (!isSym(cop)) continue;
        Token op = tok();
        next();
        if (e->type && e->type->kind == TK::Class) {
            QString key = QString::fromLatin1(cop);
            Routine* m = nullptr;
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
        QString bop = QString(QChar(cop[0]));
        if (e->lv == LV::Storage && e->type->kind == TK::Str && bop == "+") {
            auto* s = mk<AppendStr>(op);
            s->target = e;
            s->parts = {convert(v, d_.tStr)};
            return s;
        }
        if (e->lv == LV::Storage && e->type->kind == TK::Int && (bop == "+" || bop == "-") &&
            v->type && v->type->kind == TK::Int) {
            auto* s = mk<IncInt>(op);
            s->target = e;
            s->delta = v;
            s->negate = bop == "-";
            return s;
        }
        return makeAssign(op, e, binary(op, bop, e, v));
    }
    if (dynamic_cast<CallExpr*>(e) || dynamic_cast<FuncRefCall*>(e) ||
        (dynamic_cast<BuiltinExpr*>(e) && e->type == d_.tVoid)) {
        auto* s = mk<ExprStmt>(at);
        s->e = e;
        return s;
    }
    if (e->type && e->type->kind == TK::Func && !dynamic_cast<ConstExpr*>(e)) {
        auto* c = mk<FuncRefCall>(at);
        c->fn = e;
        c->type = e->type->sig.result;
        if (!e->type->sig.params.empty()) error(tok(), QStringLiteral("More arguments expected"));
        auto* s = mk<ExprStmt>(at);
        s->e = c;
        return s;
    }
    if (dynamic_cast<BuiltinExpr*>(e)) {
        auto* s = mk<ExprStmt>(at);
        s->e = e;
        return s;
    }
    error(at, QStringLiteral("Statement expected"));
}

// ---- Expressions --------------------------------------------------------------------------

Expr* Compiler::parseExprExpect(Type* t) {
    Type* saved = wantFunc_;
    wantFunc_ = t && t->kind == TK::Func ? t : nullptr;
    Expr* e = parseExpr();
    wantFunc_ = saved;
    return e;
}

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

Expr* Compiler::parseExpr() {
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
            next();
            next();
            auto* n = mk<NotB>(at);
            n->a = inOp(at, a, parseSimple());
            n->type = d_.tBool;
            a = n;
        } else if (isKw("is")) {
            next();
            Token ct = tok();
            QString name = expectIdent();
            Sym* ts = lookupType(name.toLower());
            if (!ts || ts->type->kind != TK::Class)
                error(ct, QStringLiteral("Class type expected"));
            if (!a->type || (a->type->kind != TK::Class && a->type->kind != TK::Nil))
                errorAt(a, QStringLiteral("Object expected"));
            auto* e = mk<IsExpr>(at);
            e->a = a;
            e->cls = ts->type->cls;
            e->type = d_.tBool;
            a = e;
        } else {
            break;
        }
    }
    return a;
}

Expr* Compiler::parseSimple() {
    Expr* a = parseTerm();
    while (true) {
        Token at = tok();
        if (isSym("+") || isSym("-")) {
            next();
            a = binary(at, at.text, a, parseTerm());
        } else if (isKw("or") || isKw("xor")) {
            next();
            a = binary(at, at.lower, a, parseTerm());
        } else if (isKw("implies")) {
            error(at, QStringLiteral("\"implies\" is not supported"));
        } else {
            break;
        }
    }
    return a;
}

Expr* Compiler::parseTerm() {
    Expr* a = parseFactor();
    while (true) {
        Token at = tok();
        if (isSym("*") || isSym("/")) {
            next();
            a = binary(at, at.text, a, parseFactor());
        } else if (isKw("div") || isKw("mod") || isKw("and") || isKw("shl") || isKw("shr")) {
            next();
            a = binary(at, at.lower, a, parseFactor());
        } else if (isKw("as")) {
            next();
            Token ct = tok();
            QString name = expectIdent();
            Sym* ts = lookupType(name.toLower());
            if (!ts || ts->type->kind != TK::Class)
                error(ct, QStringLiteral("Class type expected"));
            if (!a->type || (a->type->kind != TK::Class && a->type->kind != TK::Nil))
                errorAt(a, QStringLiteral("Object expected"));
            auto* e = mk<AsExpr>(at);
            e->a = a;
            e->cls = ts->type->cls;
            e->type = ts->type;
            e->lv = LV::Temp;
            a = parsePostfix(e);
        } else if (isKw("sar")) {
            error(at, QStringLiteral("\"sar\" is not supported"));
        } else {
            break;
        }
    }
    return a;
}

Expr* Compiler::parseFactor() {
    if (++depth_ > 200) error(tok(), QStringLiteral("Expression nested too deeply"));
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    Token at = tok();
    if (isKw("not")) {
        next();
        Expr* a = parseFactor();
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
        Expr* a = parseFactor();
        if (a->type && a->type->kind == TK::Variant) a = convert(a, d_.tFloat);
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
    if (isSym("@")) {
        next();
        Token nt = tok();
        QString name = expectIdent();
        Sym* s = lookup(name.toLower());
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
            if (at.lower == "nil") {
                next();
                Value v;
                v.t = VT::Object;
                return constant(at, d_.tNil, v);
            }
            if (at.lower == "inherited")
                error(at, QStringLiteral("\"inherited\" needs a script class"));
            if (at.reserved)
                error(
                    at,
                    QStringLiteral("Syntax error: expression expected, found \"%1\"").arg(at.text));
            e = parseIdentifier();
            break;
        default:
            error(at, QStringLiteral("Syntax error: expression expected, found \"%1\"")
                          .arg(describe(at)));
    }
    return parsePostfix(e);
}

Expr* Compiler::varNode(const Token& at, Sym* s) {
    Expr* e;
    if (s->global) {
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
    e->lv = s->forLock > 0 ? LV::ForVar : s->readOnly ? LV::ReadOnly : LV::Storage;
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
            return constant(at, s->type, s->value);
        case Sym::TypeName: {
            next();
            auto* t = mk<TypeRefExpr>(at);
            t->ref = s->type;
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
            return parseIntrinsic(at, s);
        case Sym::Routines: {
            next();
            if (wantFunc_ && !isSym("(")) {
                Routine* r = s->routines[0];
                if (!sameSig(r->sig, wantFunc_->sig))
                    error(at, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                                  .arg(typeText(wantFunc_), r->name));
                Value v;
                v.t = VT::Func;
                v.p = r;
                return constant(at, wantFunc_, v);
            }
            std::vector<Expr*> args;
            if (acceptSym("(")) args = parseArgList(s->routines, ")");
            return buildCall(at, s->routines, args, nullptr, nullptr, at.text);
        }
    }
    error(at, QStringLiteral("Unknown name \"%1\"").arg(at.text));
}

std::vector<Expr*> Compiler::parseArgList(const std::vector<Routine*>& cands, const char* close) {
    std::vector<Expr*> args;
    if (acceptSym(close)) return args;
    while (true) {
        Type* expect = nullptr;
        for (Routine* r : cands)
            if (args.size() < r->sig.params.size()) {
                expect = r->sig.params[args.size()].type;
                break;
            }
        args.push_back(parseExprExpect(expect));
        if (acceptSym(close)) break;
        expectSym(",");
    }
    return args;
}

bool Compiler::argsMatch(Routine* r, std::vector<Expr*>& args, bool exact) {
    const auto& ps = r->sig.params;
    if (args.size() > ps.size()) return false;
    for (size_t k = args.size(); k < ps.size(); ++k)
        if (!ps[k].hasDefault) return false;
    for (size_t k = 0; k < args.size(); ++k) {
        Expr* a = args[k];
        const Param& p = ps[k];
        if (p.mode == ParamMode::Var) {
            if (a->lv != LV::Storage || !sameType(a->type, p.type)) return false;
            continue;
        }
        if (dynamic_cast<ArrayLit*>(a)) {
            if (p.type->kind != TK::Array && p.type->kind != TK::ArrayOfConst) return false;
            if (!tryConvert(a, p.type)) return false;
            continue;
        }
        if (exact) {
            if (!sameType(a->type, p.type) &&
                !(a->type && a->type->kind == TK::Nil &&
                  (p.type->kind == TK::Class || p.type->kind == TK::Func)))
                return false;
        } else if (!tryConvert(a, p.type)) {
            return false;
        }
    }
    return true;
}

Expr* Compiler::buildCallWith(const Token& at, Routine* r, std::vector<Expr*>& args, Expr* self,
                              ClassInfo* newClass) {
    auto* c = mk<CallExpr>(at);
    c->r = r;
    c->self = self;
    c->newClass = newClass;
    c->dispatch = r->vindex >= 0 && self;
    const auto& ps = r->sig.params;
    if (args.size() > ps.size()) error(at, QStringLiteral("Too many arguments"));
    for (size_t k = 0; k < ps.size(); ++k) {
        Arg a;
        a.mode = ps[k].mode;
        if (k < args.size()) {
            Expr* e = args[k];
            if (ps[k].mode == ParamMode::Var) {
                if (e->lv != LV::Storage) {
                    if (e->lv == LV::ForVar)
                        errorAt(e, QStringLiteral("For loop variable cannot be assigned"));
                    if (e->lv == LV::ReadOnly)
                        errorAt(e, QStringLiteral("Cannot assign to a read-only value"));
                    errorAt(e, QStringLiteral("Variable expected"));
                }
                if (!sameType(e->type, ps[k].type))
                    errorAt(e, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                                   .arg(typeText(ps[k].type), typeText(e->type)));
                a.e = e;
                a.writeBack = !isStable(e);
            } else {
                if (ps[k].type->kind == TK::ArrayOfConst && !dynamic_cast<ArrayLit*>(e) &&
                    !(e->type && e->type->kind == TK::ArrayOfConst))
                    errorAt(e, QStringLiteral("Constant expression or open array expected"));
                a.e = convert(e, ps[k].type);
                if (ps[k].type->kind == TK::Int || ps[k].type->kind == TK::Enum) a.kind = TK::Int;
                if (ps[k].type->kind == TK::Float) a.kind = TK::Float;
            }
        } else if (ps[k].hasDefault) {
            a.e = constant(at, ps[k].type, ps[k].def);
            a.mode = ParamMode::Value;
        } else {
            error(at, QStringLiteral("More arguments expected"));
        }
        c->args.push_back(a);
    }
    c->type = newClass ? newClass->type : r->sig.result;
    c->lv = LV::Temp;
    c->fast = !r->native && r->builtin == Routine::None && !self && !newClass;
    for (auto& a : c->args) c->fast &= a.mode != ParamMode::Var;
    return c;
}

Expr* Compiler::buildCall(const Token& at, const std::vector<Routine*>& cands,
                          std::vector<Expr*> args, Expr* self, ClassInfo* newClass,
                          const QString& name) {
    if (cands.size() == 1) return buildCallWith(at, cands[0], args, self, newClass);
    for (bool exact : {true, false})
        for (Routine* r : cands)
            if (argsMatch(r, args, exact)) return buildCallWith(at, r, args, self, newClass);
    error(at,
          QStringLiteral(
              "There is no overloaded version of \"%1\" that can be called with these arguments")
              .arg(name));
}

Expr* Compiler::propAccess(const Token& at, Expr* obj, PropInfo* p, std::vector<Expr*> index) {
    auto* e = mk<PropExpr>(at);
    e->obj = obj;
    e->prop = p;
    e->type = p->type;
    if (index.size() != p->index.size())
        error(at, index.size() < p->index.size() ? QStringLiteral("More arguments expected")
                                                 : QStringLiteral("Too many arguments"));
    for (size_t k = 0; k < index.size(); ++k)
        e->index.push_back(convert(index[k], p->index[k].type));
    for (Routine* g : p->getters)
        if (g->sig.params.size() == index.size()) e->getter = g;
    for (Routine* s : p->setters)
        if (s->sig.params.size() == index.size() + 1) e->setter = s;
    if (!e->getter && p->fieldIndex < 0)
        error(at, QStringLiteral("Cannot read a write-only property"));
    e->lv = LV::Property;
    return e;
}

Expr* Compiler::parsePostfix(Expr* e) {
    while (true) {
        Token at = tok();
        if (isSym(".")) {
            if (dynamic_cast<TypeRefExpr*>(e)) error(at, QStringLiteral("Syntax error"));
            next();
            Token nt = tok();
            expectIdent();
            e = parseMember(e, nt);
            continue;
        }
        if (isSym("[")) {
            if (!e->type) error(at, QStringLiteral("Syntax error"));
            next();
            if (e->type->kind == TK::Class) {
                ClassInfo* c = e->type->cls;
                PropInfo* dp = nullptr;
                for (ClassInfo* k = c; k && !dp; k = k->parent) dp = k->defaultProp;
                if (!dp)
                    error(at, QStringLiteral("Class \"%1\" has no default property").arg(c->name));
                std::vector<Expr*> idx;
                do idx.push_back(parseExpr());
                while (acceptSym(","));
                expectSym("]");
                e = propAccess(at, e, dp, idx);
                continue;
            }
            do {
                Expr* i = convert(parseExpr(), d_.tInt);
                if (e->type->kind == TK::Str) {
                    auto* s = mkAt<StrIndex>(e);
                    s->base = e;
                    s->index = i;
                    s->type = d_.tStr;
                    s->lv = e->lv == LV::Storage ? LV::StrChar : LV::Temp;
                    e = s;
                } else if (e->type->kind == TK::Array || e->type->kind == TK::ArrayOfConst) {
                    auto* a = mkAt<ArrayIndex>(e);
                    a->base = e;
                    a->index = i;
                    a->type = e->type->kind == TK::Array ? e->type->elem : d_.tVariant;
                    bool stored =
                        e->lv == LV::Storage || e->lv == LV::ReadOnly || e->lv == LV::ForVar;
                    a->lv = !stored                             ? LV::Temp
                            : e->type->kind == TK::ArrayOfConst ? LV::ReadOnly
                                                                : LV::Storage;
                    e = a;
                } else {
                    errorAt(e, QStringLiteral("Array, string or indexed property expected"));
                }
            } while (acceptSym(","));
            expectSym("]");
            continue;
        }
        if (isSym("(") && e->type && e->type->kind == TK::Func) {
            next();
            auto* c = mk<FuncRefCall>(at);
            c->fn = e;
            c->type = e->type->sig.result;
            c->lv = LV::Temp;
            Routine probe;
            probe.sig = e->type->sig;
            std::vector<Routine*> cands{&probe};
            std::vector<Expr*> args = parseArgList(cands, ")");
            auto* call = static_cast<CallExpr*>(buildCallWith(at, &probe, args, nullptr, nullptr));
            c->args = call->args;
            e = c;
            continue;
        }
        return e;
    }
}

Expr* Compiler::parseMember(Expr* base, const Token& nt) {
    Type* t = base->type;
    if (!t) errorAt(base, QStringLiteral("Syntax error"));
    const QString& name = nt.lower;
    if (t->kind == TK::Record) {
        int k = t->fieldIndex(name);
        if (k < 0) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
        auto* f = mk<FieldOf>(nt);
        f->base = base;
        f->index = k;
        f->type = t->fields[size_t(k)].type;
        f->lv = base->lv == LV::Storage                              ? LV::Storage
                : base->lv == LV::ReadOnly || base->lv == LV::ForVar ? LV::ReadOnly
                                                                     : LV::Temp;
        if (f->lv == LV::ReadOnly && base->lv == LV::ForVar) f->lv = LV::ReadOnly;
        return f;
    }
    if (t->kind == TK::Array || t->kind == TK::ArrayOfConst) {
        auto* b = mk<BuiltinExpr>(nt);
        b->args.push_back(base);
        b->type = d_.tVoid;
        Type* et = t->kind == TK::Array ? t->elem : d_.tVariant;
        std::vector<Expr*> args;
        bool paren = acceptSym("(");
        Routine dummy;
        if (paren) {
            std::vector<Routine*> none;
            args = parseArgList(none, ")");
        }
        auto need = [&](size_t lo, size_t hi) {
            if (args.size() < lo) error(nt, QStringLiteral("More arguments expected"));
            if (args.size() > hi) error(nt, QStringLiteral("Too many arguments"));
        };
        auto elemArg = [&](Expr* a) {
            if (dynamic_cast<ArrayLit*>(a)) return convert(a, t);
            if (a->type && a->type->kind == TK::Array && sameType(a->type, t)) return a;
            return convert(a, et);
        };
        if (name == "length" || name == "count") {
            need(0, 0);
            b->op = B_LenArr;
            b->type = d_.tInt;
        } else if (name == "high") {
            need(0, 0);
            b->op = B_HighArr;
            b->type = d_.tInt;
        } else if (name == "low") {
            need(0, 0);
            return constant(nt, d_.tInt, Value::fromInt(0));
        } else if (name == "setlength") {
            need(1, 1);
            b->op = B_SetLenArr;
            b->args.push_back(convert(args[0], d_.tInt));
        } else if (name == "clear") {
            need(0, 0);
            b->op = B_ArrClear;
        } else if (name == "add" || name == "push") {
            need(1, 64);
            b->op = B_ArrAdd;
            for (Expr* a : args) b->args.push_back(elemArg(a));
        } else if (name == "insert") {
            need(2, 2);
            b->op = B_ArrInsert;
            b->args.push_back(convert(args[0], d_.tInt));
            b->args.push_back(convert(args[1], et));
        } else if (name == "delete") {
            need(1, 2);
            b->op = B_ArrDelete;
            b->args.push_back(convert(args[0], d_.tInt));
            b->args.push_back(args.size() > 1 ? convert(args[1], d_.tInt)
                                              : constant(nt, d_.tInt, Value::fromInt(1)));
        } else if (name == "indexof") {
            need(1, 2);
            b->op = B_ArrIndexOf;
            b->type = d_.tInt;
            if (args.size() == 2) {
                b->args.push_back(convert(args[1], et));
                b->args.push_back(convert(args[0], d_.tInt));
            } else {
                b->args.push_back(convert(args[0], et));
                b->args.push_back(constant(nt, d_.tInt, Value::fromInt(0)));
            }
        } else if (name == "remove") {
            need(1, 1);
            b->op = B_ArrRemove;
            b->type = d_.tInt;
            b->args.push_back(convert(args[0], et));
        } else if (name == "pop" || name == "peek") {
            need(0, 0);
            b->op = name == "pop" ? B_ArrPop : B_ArrPeek;
            b->type = et;
            b->lv = LV::Temp;
        } else if (name == "reverse") {
            need(0, 0);
            b->op = B_ArrReverse;
        } else if (name == "swap") {
            need(2, 2);
            b->op = B_ArrSwap;
            b->args.push_back(convert(args[0], d_.tInt));
            b->args.push_back(convert(args[1], d_.tInt));
        } else if (name == "sort") {
            need(0, 0);
            if (!(et->kind == TK::Int || et->kind == TK::Float || et->kind == TK::Str))
                error(nt, QStringLiteral("Sort needs an array of Integer, Float or String"));
            b->op = B_ArrSort;
        } else if (name == "copy") {
            need(0, 0);
            b->op = B_ArrCopy;
            b->type = t;
            b->lv = LV::Temp;
        } else {
            error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
        }
        return b;
    }
    if (t->kind == TK::Class || t->kind == TK::Nil) {
        if (t->kind == TK::Nil) error(nt, QStringLiteral("Object expected"));
        ClassInfo* c = t->cls;
        if (PropInfo* p = propOf(c, name)) {
            if (p->visibility == Visibility::Private || p->visibility == Visibility::Protected)
                error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
            std::vector<Expr*> idx;
            if (!p->index.empty()) {
                expectSym("[");
                do idx.push_back(parseExpr());
                while (acceptSym(","));
                expectSym("]");
            }
            return propAccess(nt, base, p, idx);
        }
        auto ms = methodsOf(c, name);
        if (ms.empty()) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
        if (ms[0]->visibility == Visibility::Private || ms[0]->visibility == Visibility::Protected)
            error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
        if (ms[0]->isConstructor) error(nt, QStringLiteral("Constructors are called on a class"));
        std::vector<Expr*> args;
        if (acceptSym("(")) args = parseArgList(ms, ")");
        return buildCall(nt, ms, args, base, nullptr, nt.text);
    }
    error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
}

Expr* Compiler::parseClassMember(Type* t, const Token& nt) {
    if (t->kind != TK::Class) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
    ClassInfo* c = t->cls;
    if (nt.lower == "classname") {
        if (acceptSym("(")) expectSym(")");
        return constant(nt, d_.tStr, Value::fromStr(c->name));
    }
    auto ms = methodsOf(c, nt.lower);
    if (ms.empty()) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
    if (ms[0]->visibility == Visibility::Private || ms[0]->visibility == Visibility::Protected)
        error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
    std::vector<Expr*> args;
    if (acceptSym("(")) args = parseArgList(ms, ")");
    if (ms[0]->isConstructor) {
        std::vector<Routine*> ctors;
        for (Routine* r : ms)
            if (r->isConstructor) ctors.push_back(r);
        return buildCall(nt, ctors, args, nullptr, c, nt.text);
    }
    if (!ms[0]->isClassMethod)
        error(nt, QStringLiteral("Method \"%1\" needs an object").arg(nt.text));
    return buildCall(nt, ms, args, nullptr, nullptr, nt.text);
}

Expr* Compiler::cast(const Token& at, Type* t, Expr* e) {
    Type* from = e->type;
    if (!from) errorAt(e, QStringLiteral("Value expected"));
    auto builtin = [&](int op) {
        auto* b = mk<BuiltinExpr>(at);
        b->op = op;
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
            if (from->kind == TK::Bool) return builtin(B_IntOfBool);
            if (from->kind == TK::Enum || from->kind == TK::Int) return retype();
            break;
        case TK::Bool:
            if (from->kind == TK::Int) return builtin(B_BoolOfInt);
            break;
        case TK::Enum:
            if (from->kind == TK::Int || from->kind == TK::Variant) {
                e = convert(e, d_.tInt);
                return builtin(B_EnumCast);
            }
            if (sameType(from, t)) return e;
            break;
        case TK::Class:
            if (from->kind == TK::Class || from->kind == TK::Nil) {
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
    if (id == I_Print || id == I_PrintLn || id == I_Inc || id == I_Dec || id == I_SetLength ||
        id == I_Exit || id == I_Break || id == I_Continue)
        error(at, QStringLiteral("\"%1\" cannot be used in an expression").arg(at.text));
    expectSym("(");
    Expr* a = parseExpr();
    expectSym(")");
    Type* t = a->type;
    auto* tr = dynamic_cast<TypeRefExpr*>(a);
    Type* of = tr ? tr->ref : t;
    auto b = [&](int op, Type* rt) {
        auto* x = mk<BuiltinExpr>(at);
        x->op = op;
        x->args = {a};
        x->type = rt;
        x->aux = t;
        x->pure = a->pure;
        return fold(x);
    };
    if (!of) errorAt(a, QStringLiteral("Value expected"));
    if (auto* lit = dynamic_cast<ArrayLit*>(a); lit && (id == I_Length || id == I_High)) {
        if (lit->elems.empty())
            return constant(at, d_.tInt, Value::fromInt(id == I_Length ? 0 : -1));
        a = convert(lit, arrayOf(lit->elems[0].first->type));
        t = of = a->type;
    }
    switch (id) {
        case I_Length:
            if (tr) break;
            if (t->kind == TK::Str) return b(B_LenStr, d_.tInt);
            if (t->kind == TK::Array || t->kind == TK::ArrayOfConst) return b(B_LenArr, d_.tInt);
            break;
        case I_High:
        case I_Low: {
            bool high = id == I_High;
            if (of->kind == TK::Enum)
                return constant(at, of, Value::fromInt(high ? of->enumNames.size() - 1 : 0));
            if (of->kind == TK::Int && tr)
                return constant(at, d_.tInt, Value::fromInt(high ? INT64_MAX : INT64_MIN));
            if (of->kind == TK::Bool && tr) return constant(at, d_.tBool, Value::fromBool(high));
            if (tr) break;
            if (t->kind == TK::Str)
                return high ? b(B_LenStr, d_.tInt) : constant(at, d_.tInt, Value::fromInt(1));
            if (t->kind == TK::Array || t->kind == TK::ArrayOfConst)
                return high ? b(B_HighArr, d_.tInt) : constant(at, d_.tInt, Value::fromInt(0));
            break;
        }
        case I_Ord:
            if (tr) break;
            if (t->kind == TK::Int) return a;
            if (t->kind == TK::Str || t->kind == TK::Enum || t->kind == TK::Bool ||
                t->kind == TK::Variant)
                return b(B_Ord, d_.tInt);
            break;
        case I_Succ:
        case I_Pred:
            if (tr) break;
            if (t->kind == TK::Int || t->kind == TK::Enum)
                return b(id == I_Succ ? B_Succ : B_Pred, t);
            break;
        case I_Assigned:
            if (tr) break;
            if (t->kind == TK::Class || t->kind == TK::Func || t->kind == TK::Nil)
                return b(B_Assigned, d_.tBool);
            break;
        case I_Abs:
        case I_Sqr:
            if (tr) break;
            if (t->kind == TK::Variant) {
                a = convert(a, d_.tFloat);
                t = d_.tFloat;
            }
            if (t->kind == TK::Int || t->kind == TK::Float)
                return b(id == I_Abs ? B_Abs : B_Sqr, t);
            break;
        default:
            break;
    }
    errorAt(a, QStringLiteral("Invalid argument for \"%1\"").arg(at.text));
}

Expr* Compiler::binary(const Token& at, const QString& op, Expr* a, Expr* b) {
    if (dynamic_cast<ArrayLit*>(a) || dynamic_cast<ArrayLit*>(b) || dynamic_cast<TypeRefExpr*>(a) ||
        dynamic_cast<TypeRefExpr*>(b) || !a->type || !b->type)
        error(at, QStringLiteral("Invalid operands for \"%1\"").arg(op));
    TK ka = a->type->kind, kb = b->type->kind;
    bool pure = a->pure && b->pure;
    auto incompatible = [&]() {
        error(at, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                      .arg(typeText(a->type), typeText(b->type)));
    };
    auto finish = [&](Expr* e, Type* t) {
        e->type = t;
        e->pure = pure;
        return fold(e);
    };
    auto intBin = [&](auto* n) {
        n->a = a;
        n->b = b;
        return finish(n, d_.tInt);
    };
    auto floatBin = [&](auto* n) {
        n->a = convert(a, d_.tFloat);
        n->b = convert(b, d_.tFloat);
        return finish(n, d_.tFloat);
    };
    bool numA = ka == TK::Int || ka == TK::Float, numB = kb == TK::Int || kb == TK::Float;
    if (ka == TK::Variant || kb == TK::Variant) {
        if (op == "+" || op == "-" || op == "*" || op == "/") {
            if (!(numA || ka == TK::Str || ka == TK::Bool || ka == TK::Variant) ||
                !(numB || kb == TK::Str || kb == TK::Bool || kb == TK::Variant))
                incompatible();
            auto* n = mk<VarBin>(at);
            n->a = convert(a, d_.tVariant);
            n->b = convert(b, d_.tVariant);
            n->op = op == "+" ? Op::Add : op == "-" ? Op::Sub : op == "*" ? Op::Mul : Op::Div;
            return finish(n, d_.tVariant);
        }
        if (op == "and" || op == "or" || op == "xor") {
            Type* target = (ka == TK::Bool || kb == TK::Bool) ? d_.tBool : d_.tInt;
            return binary(at, op, convert(a, target), convert(b, target));
        }
        return binary(at, op, convert(a, d_.tInt), convert(b, d_.tInt));
    }
    if (op == "+") {
        if (ka == TK::Str && kb == TK::Str) {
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
    if (op == "-" || op == "*") {
        bool sub = op == "-";
        if (ka == TK::Int && kb == TK::Int)
            return sub ? intBin(mk<IntBin<Op::Sub>>(at)) : intBin(mk<IntBin<Op::Mul>>(at));
        if (numA && numB)
            return sub ? floatBin(mk<FloatBin<Op::Sub>>(at)) : floatBin(mk<FloatBin<Op::Mul>>(at));
        incompatible();
    }
    if (op == "/") {
        if (numA && numB) return floatBin(mk<FloatBin<Op::Div>>(at));
        incompatible();
    }
    if (op == "and" || op == "or" || op == "xor") {
        if (ka == TK::Bool && kb == TK::Bool) {
            Expr* n;
            if (op == "and") {
                auto* x = mk<AndB>(at);
                x->a = a;
                x->b = b;
                n = x;
            } else if (op == "or") {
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
            if (op == "and") return intBin(mk<IntBin<Op::And>>(at));
            if (op == "or") return intBin(mk<IntBin<Op::Or>>(at));
            return intBin(mk<IntBin<Op::Xor>>(at));
        }
        incompatible();
    }
    if (ka != TK::Int || kb != TK::Int) incompatible();
    if (op == "div") return intBin(mk<IntBin<Op::IDiv>>(at));
    if (op == "mod") return intBin(mk<IntBin<Op::Mod>>(at));
    if (op == "shl") return intBin(mk<IntBin<Op::Shl>>(at));
    return intBin(mk<IntBin<Op::Shr>>(at));
}

Expr* Compiler::compare(const Token& at, Op op, Expr* a, Expr* b) {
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
        return fold(e);
    };
    auto scalar = [](TK k) {
        return k == TK::Int || k == TK::Float || k == TK::Bool || k == TK::Str || k == TK::Enum ||
               k == TK::Variant;
    };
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
            return c;
        };
        switch (op) {
            case Op::Eq: return done(make.template operator()<Op::Eq>());
            case Op::Ne: return done(make.template operator()<Op::Ne>());
            case Op::Lt: return done(make.template operator()<Op::Lt>());
            case Op::Le: return done(make.template operator()<Op::Le>());
            case Op::Gt: return done(make.template operator()<Op::Gt>());
            default: return done(make.template operator()<Op::Ge>());
        }
    };
    auto intCmp = [&](Expr* x, Expr* y) { return cmp.template operator()<IntCmp>(x, y); };
    auto floatCmp = [&](Expr* x, Expr* y) { return cmp.template operator()<FloatCmp>(x, y); };
    if (ka == TK::Int && kb == TK::Int) return intCmp(a, b);
    if ((ka == TK::Int || ka == TK::Float) && (kb == TK::Int || kb == TK::Float))
        return floatCmp(convert(a, d_.tFloat), convert(b, d_.tFloat));
    if (ka == TK::Enum && kb == TK::Enum && a->type == b->type) return intCmp(a, b);
    if (ka == TK::Str && kb == TK::Str) {
        auto* n = mk<StrCmp>(at);
        n->a = a;
        n->b = b;
        n->op = op;
        return done(n);
    }
    if (ka == TK::Bool && kb == TK::Bool) {
        auto* n = mk<VarCmp>(at);
        n->a = a;
        n->b = b;
        n->op = op;
        return done(n);
    }
    bool refA = ka == TK::Class || ka == TK::Nil || ka == TK::Func || ka == TK::Array;
    bool refB = kb == TK::Class || kb == TK::Nil || kb == TK::Func || kb == TK::Array;
    if (refA && refB && (op == Op::Eq || op == Op::Ne)) {
        bool ok = ka == TK::Nil || kb == TK::Nil || ka == kb;
        if (ka == TK::Class && kb == TK::Class)
            ok = a->type->cls->inherits(b->type->cls) || b->type->cls->inherits(a->type->cls);
        if (!ok) incompatible();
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
}

Expr* Compiler::inOp(const Token& at, Expr* a, Expr* b) {
    if (auto* lit = dynamic_cast<ArrayLit*>(b)) {
        if (!a->type) errorAt(a, QStringLiteral("Value expected"));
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
    if (b->type->kind == TK::Array) {
        auto* n = mk<BuiltinExpr>(at);
        n->op = B_InArray;
        n->args = {b, convert(a, b->type->elem)};
        n->type = d_.tBool;
        return n;
    }
    if (b->type->kind == TK::Str && a->type->kind == TK::Str) {
        auto* n = mk<BuiltinExpr>(at);
        n->op = B_InStr;
        n->args = {a, b};
        n->type = d_.tBool;
        return n;
    }
    if (b->type->kind == TK::Class) {
        Routine* m = nullptr;
        for (ClassInfo* c = b->type->cls; c && !m; c = c->parent) {
            auto it = c->operators.find(QStringLiteral("in"));
            if (it != c->operators.end()) m = it->second;
        }
        if (!m) error(at, QStringLiteral("No operator \"in\" for \"%1\"").arg(typeText(b->type)));
        std::vector<Expr*> args{a};
        Expr* call = buildCall(at, {m}, args, b, nullptr, m->name);
        return convert(call, d_.tBool);
    }
    error(at, QStringLiteral("Invalid operands for \"in\""));
}

// ---- Engine entry ---------------------------------------------------------------------------

std::unique_ptr<Program> Engine::compile(const QString& source, const QString& scriptName,
                                         bool htmlFilter, QList<Message>& messages) {
    std::unique_ptr<Program> p(new Program());
    p->name_ = scriptName;
    Compiler c(*this, *p, messages, htmlFilter);
    c.run(source);
    return p;
}

}  // namespace fxn::script
