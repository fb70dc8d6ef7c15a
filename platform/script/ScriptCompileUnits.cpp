// Script compiler, units: the built-in unit System, engine classes and the host units, turned into
// scopes of symbols at the start of every compile.
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// ---- Units --------------------------------------------------------------------------------

Type* Compiler::resolveTypeName(const QString& text, const QString& context) {
    // Matching uses the trimmed lower-case text, while t keeps the declared spelling for the error
    // message.
    QString t = text.trimmed();
    QString lower = t.toLower();
    // An empty name stands for no result. buildSignature depends on this for procedures, and
    // addMethod passes an empty result for constructors.
    if (lower.isEmpty()) return d_.tVoid;
    // This must come before the general "array of " test, which would otherwise go on to look up
    // "const" as an element type.
    if (lower == QLatin1String("array of const")) return d_.tConstArray;
    // The prefix is nine characters long, so mid(9) is the element type, and nesting falls out of
    // the recursion: "array of array of Integer" becomes "array of Integer", then "Integer", and
    // is wrapped twice on the way back. arrayOf makes a new type each time, so two such results
    // are equal by sameType and not by pointer.
    if (lower.startsWith(QLatin1String("array of ")))
        return arrayOf(resolveTypeName(t.mid(9), context));
    // The table holds just the types registered so far in this compile, so a unit has to declare a
    // type before anything that names it.
    auto it = d_.typesByName.find(lower);
    if (it != d_.typesByName.end()) return it->second;
    Token at;
    at.line = 0;
    at.col = 0;
    // error() throws, so control does not run off the end of the function. Position 0:0 is used
    // because the name comes from a unit declaration and not from script text.
    error(at, QStringLiteral("Unknown type \"%1\" in %2").arg(t, context));
}

Signature Compiler::buildSignature(const std::vector<ParamDecl>& params, const QString& result,
                                   const QString& context) {
    // Type names given as text become Type pointers here, during unit setup, so a bad name in a
    // host unit stops the compile before any script text is parsed.
    Signature sig;
    for (auto& p : params) {
        Param q;
        q.name = p.name;
        q.type = resolveTypeName(p.type, context);
        q.mode = p.mode;
        q.hasDefault = p.hasDefault;
        if (p.hasDefault) {
            Value v = Value::fromVariant(p.defaultValue);
            // The default is stored in the representation of the parameter's own type: an integer
            // 1 declared for a Float parameter goes through fromFloat. Call code can then use it
            // like an argument that has already been converted.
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
                // Other kinds, such as classes, records and arrays, do not use the declared value;
                // they get the default of their type.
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
    // d_.routines owns the routine. The raw pointer stays valid while that list grows, because
    // only the unique_ptr moves, and classes, vtables and symbols all refer to routines this way.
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
    // A class starts from copies of its parent's vtable, field count and field initialisers, so an
    // inherited index means the same in parent and child. The copies are taken once: whatever is
    // added to the parent later does not reach this class, so a parent has to be complete before
    // its children are made.
    if (parent) {
        c->vtable = parent->vtable;
        c->nfields = parent->nfields;
        c->fieldInits = parent->fieldInits;
        c->depth = parent->depth + 1;
        c->isException = parent->isException;
    }
    ClassInfo* raw = c.get();
    d_.classes.push_back(std::move(c));
    Type* t = newType(TK::Class, name);
    t->cls = raw;
    raw->type = t;
    // Both tables are keyed by lower-case name, and a later class of the same name takes over the
    // entry. Making the name visible to scripts is left to the caller, which adds a TypeName
    // symbol to a scope.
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
    // Adds a routine with a built-in body to the overload list for its name. It does not touch the
    // vtable; a virtual method needs its slot assigned separately, as for Destroy below.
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
    // TObject has no parent, so its vtable is still empty and Destroy gets slot 0. Classes derived
    // from it copy that entry, which is why it has to be in place before Exception is created.
    destroy->vindex = int(obj->vtable.size());
    obj->vtable.push_back(destroy);
    Signature cn;
    cn.result = d_.tStr;
    method(obj, QStringLiteral("ClassName"), Routine::ObjClassName, cn)->isClassMethod = true;

    ClassInfo* exc = newClass(QStringLiteral("Exception"), obj);
    exc->isException = true;
    // One field is the message at index 0, which evalConst also reads, and the other is the trace
    // at kExcTraceField. The count must be set before descendants are made, since newClass copies
    // it.
    exc->nfields = 2;
    addType(exc);
    Signature s1;
    s1.result = d_.tVoid;
    s1.params.push_back(Param{QStringLiteral("msg"), d_.tStr, ParamMode::Value, false, {}});
    method(exc, QStringLiteral("Create"), Routine::ExcCreate, s1)->isConstructor = true;
    // CreateFmt starts from a copy of Create's signature: the first parameter is renamed and the
    // open array of arguments is appended.
    Signature s2 = s1;
    s2.params[0].name = QStringLiteral("fmt");
    s2.params.push_back(Param{QStringLiteral("args"), d_.tConstArray, ParamMode::Const, false, {}});
    method(exc, QStringLiteral("CreateFmt"), Routine::ExcCreateFmt, s2)->isConstructor = true;
    // Makes a String property that reads and writes a field directly, without accessor methods.
    // The class keeps a bare pointer and d_.props owns the object, so the pointer is taken before
    // the move.
    auto fieldProp = [&](ClassInfo* c, const QString& name, int index) {
        auto p = std::make_unique<PropInfo>();
        p->name = name;
        p->type = d_.tStr;
        p->readField = p->writeField = index;
        c->props[name.toLower()] = p.get();
        d_.props.push_back(std::move(p));
    };
    fieldProp(exc, QStringLiteral("Message"), 0);
    fieldProp(exc, QStringLiteral("StackTrace"), kExcTraceField);
    // fieldProp sets both directions to the same field; clearing the write index leaves StackTrace
    // readable but not assignable.
    exc->props[QStringLiteral("stacktrace")]->writeField = -1;
    d_.exceptionClass = exc;

    ClassInfo* host = newClass(QStringLiteral("EHostException"), exc);
    // The two fields copied from Exception keep their places, and the third holds the
    // ExceptionClass text.
    host->nfields = 3;
    addType(host);
    fieldProp(host, QStringLiteral("ExceptionClass"), kExcClassField);
    d_.hostExceptionClass = host;
    for (const char* name : {"EConvertError", "EAssertionFailed"}) {
        ClassInfo* c = newClass(QString::fromLatin1(name), exc);
        c->isException = true;
        addType(c);
    }
}

void Compiler::setupSystem() {
    // system_ and the other scope pointers are held while scopes_ keeps growing, so its container
    // must not move existing elements.
    scopes_.emplace_back();
    system_ = &scopes_.back();
    // A primitive is registered twice: in typesByName, where resolveTypeName finds it for native
    // declarations, and in the system scope, where lookup finds it for script text.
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
    // These three are entered neither in typesByName nor in the system scope. The compiler reaches
    // them through d_, and resolveTypeName recognises "array of const" by itself.
    d_.tVoid = newType(TK::Void, QStringLiteral("procedure"));
    d_.tNil = newType(TK::Nil, QStringLiteral("nil"));
    d_.tConstArray = newType(TK::ArrayOfConst, QStringLiteral("array of const"));
    d_.tVariantArray = arrayOf(d_.tVariant);
    // An alias shares the Type object of its target, so Double and Float are the same type by
    // pointer. Messages therefore show the primary name: a Cardinal variable is reported as
    // Integer.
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
    alias("AnsiChar", d_.tStr);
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
    // Integer values are 64 bits wide, so this is 9223372036854775807 and not the 32-bit limit.
    cnst("MaxInt", d_.tInt, Value::fromInt(INT64_MAX));
    const char* intrinsics[] = {"Print",  "PrintLn",  "Inc",     "Dec",     "SetLength",
                                "Length", "High",     "Low",     "Ord",     "Succ",
                                "Pred",   "Assigned", "Exit",    "Break",   "Continue",
                                "Abs",    "Sqr",      "Include", "Exclude", "Swap"};
    // An intrinsic is identified by its position in the list: Print is 0, PrintLn is 1 and Swap is
    // 19. Inserting or reordering names shifts these numbers, so code that reads Sym::intrinsic
    // has to be changed together with the list.
    int k = 0;
    for (const char* name : intrinsics) {
        Sym* s = newSym(Sym::Intrinsic);
        s->intrinsic = k++;
        system_->names[QString::fromLatin1(name).toLower()] = s;
    }
    // This comes last because the built-in signatures use the void, String and open array types
    // created above.
    addBuiltinClasses();
}

namespace {
// Collects the native objects that the engine's hook supplies for one unit, keyed by lower-case
// name. It lives for one setupUnit call and does not own the pointers.
struct Binder : InstanceBinder {
    std::map<QString, void*> bound;
    void bind(const QString& name, void* native) override { bound[name.toLower()] = native; }
};
}  // namespace

void Compiler::setupUnit(const Unit& u) {
    // A unit called System extends the built-in scope. Any other unit gets a scope of its own,
    // which scripts cannot see until run() or parseUses() adds it to units_.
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
    // The hook has to run before the declarations are walked, because Instance entries look up
    // their native object in the binder.
    if (engine_.instanceHook) engine_.instanceHook(u.name(), binder);
    // Unlike declare(), this replaces an existing name without a message, so the later of two
    // equal names in a unit wins. Functions check for an existing symbol first in order to gather
    // overloads.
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
                // As with parameter defaults, the value is stored in the representation of the
                // declared type.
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
                // Members become constants directly in the unit's scope, numbered from 0 in
                // declaration order: Red, Green gives Red = 0 and Green = 1. A member name used by
                // two enums of one unit ends up meaning the later one.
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
                // Registered before the fields are resolved, so a record can mention itself, for
                // instance through an "array of" field of its own type.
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
                // The ancestor must be built in or declared earlier. There is no implied TObject:
                // an empty ancestor is looked up like any other name.
                auto pit = d_.classesByName.find(cd.ancestor.toLower());
                if (pit == d_.classesByName.end()) {
                    Token at;
                    error(at, QStringLiteral("Unknown class \"%1\" in %2").arg(cd.ancestor, ctx));
                }
                // newClass registers the type at once, so the methods and properties below can use
                // the class itself as a parameter or result type.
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
                        // The search goes from the nearest ancestor upwards and matches by name
                        // and number of parameters; parameter types are not compared. If the
                        // parent has a virtual one-parameter method in slot 3, the override takes
                        // slot 3 and replaces that entry in this class's copy of the vtable,
                        // leaving the parent's table as it was.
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
                        // A new virtual method is appended, so inherited slots keep their numbers.
                        // In a class whose table holds just Destroy, the first one gets index 1.
                        r->isVirtual = true;
                        r->vindex = int(c->vtable.size());
                        c->vtable.push_back(r);
                    }
                    if (r->vindex >= 0) r->isVirtual = true;
                    c->methods[md.name.toLower()].push_back(r);
                };
                // Methods are added before properties, because the accessors below are looked up
                // by name among them.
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
                    // methodsOf also searches the ancestors, so an accessor may be inherited, and
                    // the whole overload set is kept rather than one routine.
                    if (!pd.readMethod.isEmpty())
                        p->getters = methodsOf(c, pd.readMethod.toLower());
                    if (!pd.writeMethod.isEmpty())
                        p->setters = methodsOf(c, pd.writeMethod.toLower());
                    // Only an accessor that was named has to exist. A property with no write
                    // method keeps an empty setter list and raises no error.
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
                    // An operator is tied to one routine, the first found, which comes from the
                    // nearest class that has the method.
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
                // Functions of the same name in one unit share a symbol as overloads. A symbol of
                // another kind is replaced, so a function added to System under the name of an
                // intrinsic takes its place.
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
                // Instances draw on the same counter as script globals. Units are set up before
                // parsing starts, so instances take the lower slot numbers.
                s->slot = d_.nglobals++;
                auto o = newObj(cit->second, &engine_);
                auto bit = binder.bound.find(dcl.name.toLower());
                // Without a binding from the hook the wrapper object still exists, but its native
                // pointer is null.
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
    // Holds the vtable slots already covered. Since the walk starts at the most derived class, an
    // override hides the ancestor's version: if a class overrides Destroy, slot 0 is recorded
    // there and TObject's Destroy is skipped. Non-virtual methods of the same name are all
    // returned, nearest class first.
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
    // The nearest declaration wins, so a property redeclared in a descendant hides the inherited
    // one. Null means that no class in the chain has it.
    for (ClassInfo* k = c; k; k = k->parent) {
        auto it = k->props.find(lower);
        if (it != k->props.end()) return it->second;
    }
    return nullptr;
}

}  // namespace fxn::script
