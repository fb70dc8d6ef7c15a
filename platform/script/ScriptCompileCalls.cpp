// Script compiler, calls and members: overload choice, argument binding, properties, record
// fields, array members and class members.
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// Turns calls, indexing and member access into typed expression nodes and reports misuse as
// compile errors. parsePostfix loops over what follows an expression, parseMember picks a route by
// the base's type, and parseClassMember does so for members named on a type. Routine calls go
// through buildCall, which uses argsMatch to choose among overloads and buildCallWith to bind the
// arguments. Methods of records and helpers take the base as first argument, class methods take it
// as self. A node's lv tells later steps whether it may be assigned or passed by reference, so it
// has to follow from the base's lv.
bool Compiler::argsMatch(Routine* r, std::vector<Expr*>& args, bool exact) {
    const auto& ps = r->sig.params;
    // More arguments than parameters rule the routine out; fewer are fine as long as each
    // parameter left over has a default.
    if (args.size() > ps.size()) return false;
    for (size_t k = args.size(); k < ps.size(); ++k)
        if (!ps[k].hasDefault) return false;
    for (size_t k = 0; k < args.size(); ++k) {
        Expr* a = args[k];
        const Param& p = ps[k];
        // By-reference parameters ask the same in both passes: storage of the same type.
        if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) {
            if (a->lv != LV::Storage || !sameType(a->type, p.type)) return false;
            continue;
        }
        // A literal is tested by conversion even in the exact pass, and only array parameters can
        // take it.
        if (dynamic_cast<ArrayLit*>(a)) {
            if (p.type->kind != TK::Array && p.type->kind != TK::ArrayOfConst) return false;
            // Only the local pointer a is handed over, so args keeps its entries for the next
            // candidate; the conversion used in the call is made by buildCallWith.
            if (!tryConvert(a, p.type)) return false;
            continue;
        }
        if (exact) {
            // Nil has a type of its own, so the exact pass lets it stand for a class or function
            // parameter explicitly.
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

// Binds args to the parameters of r, which is already chosen, and reports the first mismatch in
// detail. self is the object of a method call, newClass the class a constructor builds; both may
// be null. The flags set at the end describe which kinds of argument the call contains.
Expr* Compiler::buildCallWith(const Token& at, Routine* r, std::vector<Expr*>& args, Expr* self,
                              ClassInfo* newClass) {
    auto* c = mk<CallExpr>(at);
    c->r = r;
    c->self = self;
    c->newClass = newClass;
    // Without a self there is no object to dispatch on here; forClass sets the flag again for
    // calls on a class.
    c->dispatch = self && (r->vindex >= 0 || (r->owner && r->owner->isInterface));
    const auto& ps = r->sig.params;
    if (args.size() > ps.size()) error(at, QStringLiteral("Too many arguments"));
    for (size_t k = 0; k < ps.size(); ++k) {
        Arg a;
        // An Out parameter is bound like Var. The type kept in reset is what still tells the two
        // apart, and it also rules out the fast call below.
        a.mode = ps[k].mode == ParamMode::Out ? ParamMode::Var : ps[k].mode;
        if (ps[k].mode == ParamMode::Out) a.reset = ps[k].type;
        if (k < args.size()) {
            Expr* e = args[k];
            // The first parameter of a record method is the record itself, so r->record with k = 0
            // singles it out. Other Var arguments must be storage.
            if (a.mode == ParamMode::Var && k == 0 && r->record && e->lv != LV::Storage) {
                // A record method on a temporary or read-only record works on a copy.
                a.e = e;
                a.writeBack = a.copyIn = true;
            } else if (a.mode == ParamMode::Var) {
                if (e->lv != LV::Storage) {
                    if (e->lv == LV::ForVar)
                        errorAt(e, QStringLiteral("For loop variable cannot be assigned"));
                    if (e->lv == LV::ReadOnly)
                        errorAt(e, QStringLiteral("Cannot assign to a read-only value"));
                    errorAt(e, QStringLiteral("Variable expected"));
                }
                // A Var argument needs the very same type, with no conversion: the routine writes
                // through the parameter, and a converted value would be a temporary.
                if (!sameType(e->type, ps[k].type))
                    errorAt(e, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                                   .arg(typeText(ps[k].type), typeText(e->type)));
                a.e = e;
                // Storage that isStableStorage does not accept is marked for writing back, which
                // also excludes the call from the fast form.
                a.writeBack = !isStableStorage(e);
            } else if (a.mode == ParamMode::Lazy) {
                a.e = convert(e, ps[k].type);
            } else {
                // An open array parameter takes a literal or another open array; an ordinary typed
                // array is refused.
                if (ps[k].type->kind == TK::ArrayOfConst && !dynamic_cast<ArrayLit*>(e) &&
                    !(e->type && e->type->kind == TK::ArrayOfConst))
                    errorAt(e, QStringLiteral("Constant expression or open array expected"));
                a.e = convert(e, ps[k].type);
                // Enum values are held as integers, so both kinds share TK::Int. The bind has to
                // follow convert, since it must see the converted expression.
                if (ps[k].type->kind == TK::Int || ps[k].type->kind == TK::Enum) {
                    a.kind = TK::Int;
                    a.value.bind(a.e);
                }
                if (ps[k].type->kind == TK::Float) a.kind = TK::Float;
            }
        } else if (ps[k].hasDefault) {
            // An omitted argument becomes a constant node at the call's position, passed by value
            // whatever the parameter's mode is.
            a.e = constant(at, ps[k].type, ps[k].def);
            a.mode = ParamMode::Value;
        } else {
            error(at, QStringLiteral("More arguments expected"));
        }
        c->args.push_back(a);
    }
    // A constructor call has the type of the class it builds, not the routine's own result type.
    c->type = newClass ? newClass->type : r->sig.result;
    c->lv = LV::Temp;
    // A nested routine needs the frame of its parent. The path collects one outerSlot for each
    // level from the current routine up to that parent. If C lies in B and B in A, a call from C
    // to a routine nested in A records the slots of C and B. A call from A itself records none.
    if (r->parent) {
        c->nested = true;
        for (Routine* q = fn_->r; q && q != r->parent; q = q->parent)
            c->outerPath.push_back(q->outerSlot);
    }
    // The routine (or the method the object dispatches to) is checked when the call runs.
    c->fast = !c->nested;
    // intArgs is the narrower form of fast: no object, no class to build, and each argument an
    // integer not passed by reference. A call without arguments can qualify too.
    c->intArgs = !self && !newClass;
    for (auto& a : c->args) {
        // Lazy arguments, write-backs and Out resets need extra work around the call, so one of
        // them is enough to clear fast for the whole call.
        c->fast &=
            a.mode != ParamMode::Lazy && (a.mode != ParamMode::Var || (!a.writeBack && !a.reset));
        c->intArgs &= a.kind == TK::Int && a.mode != ParamMode::Var;
    }
    c->intArgs &= c->fast;
    return c;
}

Expr* Compiler::buildCall(const Token& at, const std::vector<Routine*>& cands,
                          std::vector<Expr*> args, Expr* self, ClassInfo* newClass,
                          const QString& name) {
    // A single candidate skips argsMatch, so the user gets the precise message from buildCallWith
    // and not the general overload error.
    if (cands.size() == 1) return buildCallWith(at, cands[0], args, self, newClass);
    // All candidates are tried for an exact fit before one may match by conversion; within a pass
    // the first in cands wins. With f(Float) listed before f(Integer), f(1) still picks the
    // Integer version.
    for (bool exact : {true, false})
        for (Routine* r : cands)
            if (argsMatch(r, args, exact)) return buildCallWith(at, r, args, self, newClass);
    // Nothing is returned after this, so the function depends on error not returning.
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
    // The counts must agree exactly, which also keeps p->index[k] in range in the loop below.
    if (index.size() != p->index.size())
        error(at, index.size() < p->index.size() ? QStringLiteral("More arguments expected")
                                                 : QStringLiteral("Too many arguments"));
    for (size_t k = 0; k < index.size(); ++k)
        e->index.push_back(convert(index[k], p->index[k].type));
    // Accessors are chosen by parameter count: a getter takes the indices, a setter the indices
    // plus the new value. For a property with one index that means 1 and 2 parameters.
    for (Routine* g : p->getters)
        if (g->sig.params.size() == index.size()) e->getter = g;
    for (Routine* s : p->setters)
        if (s->sig.params.size() == index.size() + 1) e->setter = s;
    // Reading needs a getter or a backing field, where readField below 0 means no field. A missing
    // setter is not reported at this point.
    if (!e->getter && p->readField < 0)
        error(at, QStringLiteral("Cannot read a write-only property"));
    // LV::Property is not LV::Storage, so a property cannot be bound to a Var or Out parameter.
    e->lv = LV::Property;
    return e;
}

// a[i] of a static array: i of its index type, the element changeable where a is.
Expr* Compiler::staticIndex(const Token& at, Expr* a, Expr* i) {
    Type* t = a->type;
    // An Integer index may be converted, but a Boolean or enum index must have exactly the
    // declared type. Boolean is then cast to Integer, while an enum is already held as one.
    if (t->index->kind == TK::Int)
        i = convert(i, d_.tInt);
    else if (!i->type || !sameType(i->type, t->index))
        errorAt(i, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                       .arg(typeText(t->index), typeText(i->type)));
    else if (t->index->kind == TK::Bool)
        i = cast(at, d_.tInt, i);
    auto* s = mkAt<StaticIndex>(a);
    s->base = a;
    s->index = i;
    // The lower bound is handed to the node; nothing is subtracted from the index here.
    s->lo = t->lo;
    s->type = t->elem;
    // The elements belong to the variable itself, so they are as writable as it is. A for loop
    // variable gives read-only elements, and a temporary gives temporaries.
    s->lv = a->lv == LV::Storage                           ? LV::Storage
            : a->lv == LV::ReadOnly || a->lv == LV::ForVar ? LV::ReadOnly
                                                           : LV::Temp;
    s->frozen = a->frozen;
    return s;
}

// Each round wraps e in one more node, so a.b[1].c is built from left to right. The loop ends at
// the first token that continues nothing.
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
                // The search goes from the class up through its parents, so the nearest default
                // property wins.
                for (ClassInfo* k = c; k && !dp; k = k->parent) dp = k->defaultProp;
                if (!dp)
                    error(at, QStringLiteral("Class \"%1\" has no default property").arg(c->name));
                std::vector<Expr*> idx;
                // All indices inside one pair of brackets go to the same property, unlike arrays
                // below, where each comma goes one dimension deeper.
                do idx.push_back(parseExpr());
                while (acceptSym(","));
                expectSym("]");
                e = propAccess(at, e, dp, idx);
                continue;
            }
            // a[i, j] is built like a[i][j]: each round indexes the result of the round before, so
            // the type is tested afresh every time.
            do {
                Expr* raw = parseExpr();
                if (e->type->isStatic()) {
                    e = staticIndex(at, e, raw);
                    // In a do-while loop, continue goes to the condition, so a following comma is
                    // still consumed and the next dimension handled.
                    continue;
                }
                Expr* i = convert(raw, d_.tInt);
                if (e->type->kind == TK::Str) {
                    auto* s = mkAt<StrIndex>(e);
                    s->base = e;
                    s->index = i;
                    s->type = d_.tStr;
                    // A character of a stored string gets its own lv, StrChar, because it has no
                    // storage of its own that a Var parameter could refer to.
                    s->lv = e->lv == LV::Storage ? LV::StrChar : LV::Temp;
                    e = s;
                } else if (e->type->kind == TK::Array || e->type->kind == TK::ArrayOfConst) {
                    auto* a = mkAt<ArrayIndex>(e);
                    a->base = e;
                    a->index = i;
                    a->type = e->type->kind == TK::Array ? e->type->elem : d_.tVariant;
                    bool stored =
                        e->lv == LV::Storage || e->lv == LV::ReadOnly || e->lv == LV::ForVar;
                    // Unlike a static array, this kind is reached through a handle, so a read-only
                    // or loop variable still gives changeable elements. What makes them read-only
                    // is an open array or a frozen base. Elements of a temporary stay temporary.
                    a->lv = !stored                                          ? LV::Temp
                            : e->type->kind == TK::ArrayOfConst || e->frozen ? LV::ReadOnly
                                                                             : LV::Storage;
                    a->frozen = e->frozen;
                    a->bind();
                    e = a;
                } else if (e->type->kind == TK::Variant) {
                    auto* a = mkAt<VariantIndex>(e);
                    a->base = e;
                    a->index = i;
                    a->type = d_.tVariant;
                    // What the Variant holds is known only at run time, so its element is treated
                    // like a property and cannot be passed by reference.
                    a->lv = LV::Property;
                    e = a;
                } else {
                    errorAt(e, QStringLiteral("Array, string or indexed property expected"));
                }
            } while (acceptSym(","));
            expectSym("]");
            continue;
        }
        // Only a written parenthesis calls a function value; without one the expression stays a
        // reference.
        if (isSym("(") && e->type && e->type->kind == TK::Func) {
            next();
            auto* c = mk<FuncRefCall>(at);
            c->fn = e;
            c->type = e->type->sig.result;
            c->lv = LV::Temp;
            // The probe lends the signature to the argument parser and buildCallWith. It lives on
            // the stack, so only the bound arguments are taken over; the call node itself, which
            // points to the probe, must not end up in the tree.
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

namespace {
// Members of scalar values: each stands for a System routine taking the value first.
struct PseudoMember {
    TK kind;
    const char* member;   // lower case
    const char* routine;  // in System
};
// An entry is found by kind and member name together, which is why "tostring" can appear once each
// for Integer, Float and Boolean. Member names must be lower case, because they are compared with
// the lowered token.
constexpr PseudoMember kPseudoMembers[] = {
    {TK::Str, "toupper", "UpperCase"},
    {TK::Str, "tolower", "LowerCase"},
    {TK::Str, "trim", "Trim"},
    {TK::Str, "trimleft", "TrimLeft"},
    {TK::Str, "trimright", "TrimRight"},
    {TK::Str, "split", "StrSplit"},
    {TK::Str, "contains", "StrContains"},
    {TK::Str, "startswith", "StrBeginsWith"},
    {TK::Str, "endswith", "StrEndsWith"},
    {TK::Str, "replace", "StrReplace"},
    {TK::Str, "copy", "Copy"},
    {TK::Str, "left", "LeftStr"},
    {TK::Str, "right", "RightStr"},
    {TK::Str, "before", "StrBefore"},
    {TK::Str, "after", "StrAfter"},
    {TK::Str, "reverse", "ReverseString"},
    {TK::Str, "quotedstring", "QuotedStr"},
    {TK::Str, "dupe", "DupeString"},
    {TK::Str, "tointeger", "StrToInt"},
    {TK::Str, "tofloat", "StrToFloat"},
    {TK::Str, "indexof", "Pos"},
    {TK::Int, "tostring", "IntToStr"},
    {TK::Int, "tohexstring", "IntToHex"},
    {TK::Float, "tostring", "FloatToStr"},
    {TK::Bool, "tostring", "BoolToStr"},
};
}  // namespace

// s.ToUpper, s.Split(','), i.ToString, s.Length: the System routine with the value first.
Expr* Compiler::pseudoMember(Expr* base, const Token& nt) {
    const TK kind = base->type->kind;
    // Length is a built-in node and needs no System routine.
    if (kind == TK::Str && nt.lower == "length") {
        auto* b = mk<BuiltinExpr>(nt);
        b->fn = builtin::lenStr;
        b->args = {base};
        b->type = d_.tInt;
        return b;
    }
    for (const PseudoMember& m : kPseudoMembers) {
        if (m.kind != kind || nt.lower != QLatin1String(m.member)) continue;
        auto it = system_->names.find(QString::fromLatin1(m.routine).toLower());
        // If System has no such routine, the member is reported as unknown like any other wrong
        // name.
        if (it == system_->names.end() || it->second->kind != Sym::Routines) break;
        const auto& cands = it->second->routines;
        std::vector<Expr*> args;
        // The 1 accounts for the parameter that the base will fill. s.Replace(a, b) becomes
        // StrReplace(s, a, b), while s.IndexOf(a) becomes Pos(a, s).
        if (acceptSym("(")) args = parseArgList(cands, ")", 1);
        // IndexOf takes the text searched for first, like Pos.
        if (nt.lower == "indexof")
            args.insert(args.begin() + std::min<size_t>(1, args.size()), base);
        else
            args.insert(args.begin(), base);
        return buildCall(nt, cands, args, nullptr, nullptr, nt.text);
    }
    error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
}

// A member of a helper of the base's type, or nullptr.
Expr* Compiler::helperMember(Expr* base, const Token& nt) {
    Type* t = base->type;
    // Searched from the back, so the helper added last takes precedence. One that fits the type
    // but lacks the member does not end the search.
    for (auto h = helpers_.rbegin(); h != helpers_.rend(); ++h) {
        Type* target = (*h)->helperFor;
        // A helper for a class also serves its descendants; other types must be the same.
        const bool fits = t->kind == TK::Class && target->kind == TK::Class
                              ? t->cls->inherits(target->cls)
                              : sameType(t, target);
        if (!fits) continue;
        // A constant replaces the whole expression, so the base is not evaluated.
        if (auto c = (*h)->constants.find(nt.lower); c != (*h)->constants.end())
            return constant(nt, c->second.first, c->second.second);
        auto m = (*h)->methods.find(nt.lower);
        if (m == (*h)->methods.end()) continue;
        std::vector<Expr*> args;
        if (acceptSym("(")) args = parseArgList(m->second, ")", 1);
        args.insert(args.begin(), base);
        return buildCall(nt, m->second, args, nullptr, nullptr, nt.text);
    }
    return nullptr;
}

// The order of the tests decides which member hides another. Records try fields, constants,
// methods, then helpers; classes try fields, class variables, properties, methods, then helpers,
// and last the built-in ClassType and InheritsFrom.
Expr* Compiler::parseMember(Expr* base, const Token& nt) {
    Type* t = base->type;
    if (!t) errorAt(base, QStringLiteral("Syntax error"));
    const QString& name = nt.lower;
    // Helpers come before the built-in members of values; records and classes look at their own
    // members first.
    if (t->kind != TK::Record && t->kind != TK::Class)
        if (Expr* h = helperMember(base, nt)) return h;
    if (t->kind == TK::Record) {
        int k = t->fieldIndex(name);
        if (k < 0) {
            if (auto c = t->constants.find(name); c != t->constants.end())
                return constant(nt, c->second.first, c->second.second);
            auto m = t->methods.find(name);
            if (m == t->methods.end())
                if (Expr* h = helperMember(base, nt)) return h;
            if (m == t->methods.end())
                error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
            std::vector<Expr*> args;
            if (acceptSym("(")) args = parseArgList(m->second, ")", 1);
            // The record becomes argument 0, the position where buildCallWith allows a temporary
            // or read-only record to be copied.
            args.insert(args.begin(), base);
            return buildCall(nt, m->second, args, nullptr, nullptr, nt.text);
        }
        auto* f = mk<FieldOf>(nt);
        f->base = base;
        f->index = k;
        f->type = t->fields[size_t(k)].type;
        // A field is part of its record, so it is only as writable as the record; that of a loop
        // variable is read-only.
        f->lv = base->lv == LV::Storage                              ? LV::Storage
                : base->lv == LV::ReadOnly || base->lv == LV::ForVar ? LV::ReadOnly
                                                                     : LV::Temp;
        if (f->lv == LV::ReadOnly && base->lv == LV::ForVar) f->lv = LV::ReadOnly;
        f->frozen = base->frozen;
        return f;
    }
    if (t->kind == TK::Array || t->kind == TK::ArrayOfConst) return arrayMember(base, nt);
    if (t->kind == TK::ClassRef) return classRefMember(base, nt);
    if (t->kind == TK::Str || t->kind == TK::Int || t->kind == TK::Float || t->kind == TK::Bool)
        return pseudoMember(base, nt);
    if (t->kind == TK::Class || t->kind == TK::Nil) {
        // The literal nil has no class to search, so it is refused before t->cls is used.
        if (t->kind == TK::Nil) error(nt, QStringLiteral("Object expected"));
        ClassInfo* c = t->cls;
        if (ClassField* f = fieldOf(c, name)) {
            // Visibility is judged against the class that declares the field. fieldOf gives a
            // pointer into that class's own list, so comparing addresses while walking up finds
            // it.
            ClassInfo* owner = c;
            while (std::none_of(owner->fields.begin(), owner->fields.end(),
                                [&](const ClassField& g) { return &g == f; }))
                owner = owner->parent;
            if (!visible(owner, f->visibility))
                error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
            auto* e = mk<ObjField>(nt);
            e->obj = base;
            e->index = f->index;
            e->type = f->type;
            e->direct = isStableStorage(base) || dynamic_cast<LocalVar*>(base);
            // An object is reached by reference, so its field is storage even if the variable
            // holding the object is read-only.
            e->lv = LV::Storage;
            return e;
        }
        // The variable belongs to the class, so base is dropped and not evaluated.
        if (ClassInfo* owner = classVarOwner(c, name)) return classVar(nt, owner);
        if (PropInfo* p = propOf(c, name)) {
            if (!visible(p->owner, p->visibility))
                error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
            std::vector<Expr*> idx;
            // An indexed property must be followed by its brackets. For a plain property they are
            // left to parsePostfix, which then indexes the property's value.
            if (!p->index.empty()) {
                expectSym("[");
                do idx.push_back(parseExpr());
                while (acceptSym(","));
                expectSym("]");
            }
            return propAccess(nt, base, p, idx);
        }
        auto ms = methodsOf(c, name);
        if (ms.empty())
            if (Expr* h = helperMember(base, nt)) return h;
        // These two names are built in only as long as neither the class nor a helper defines
        // them.
        if (ms.empty() && (name == "classtype" || name == "inheritsfrom")) {
            auto* ct = mk<ObjClassType>(nt);
            ct->obj = base;
            ct->type = classRefOf(c);
            ct->lv = LV::Temp;
            if (name == "classtype") {
                if (acceptSym("(")) expectSym(")");
                return ct;
            }
            return inheritsFrom(nt, ct);
        }
        if (ms.empty()) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
        if (!visible(ms[0]->owner, ms[0]->visibility))
            error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
        if (ms[0]->isConstructor) error(nt, QStringLiteral("Constructors are called on a class"));
        // This applies only without a parenthesis. If no overload has the wanted signature,
        // control falls through and the name is compiled as a call without arguments.
        if (wantFunc_ && !isSym("(")) {
            // obj.M where a function type is expected: the method bound to its object.
            for (Routine* r : ms)
                if (sameSig(r->sig, wantFunc_->sig)) {
                    auto* m = mk<MethodRef>(nt);
                    m->obj = base;
                    m->r = r;
                    m->type = wantFunc_;
                    return m;
                }
        }
        std::vector<Expr*> args;
        if (acceptSym("(")) args = parseArgList(ms, ")");
        // The object is passed as self and not inserted into args, which is why parseArgList gets
        // no offset here.
        return buildCall(nt, ms, args, base, nullptr, nt.text);
    }
    error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
}

// Array members come from one table: each argument is parsed against the type its rule names, so
// a routine's bare name passes as a function reference where the element is a function type.
Expr* Compiler::arrayMember(Expr* base, const Token& nt) {
    Type* t = base->type;
    // An open array has no element type of its own, so its elements count as Variant.
    Type* et = t->kind == TK::Array ? t->elem : d_.tVariant;
    if (!isArrayMember(nt.lower)) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
    // Finds the rule for argument k before the total count is known, by taking the smallest count
    // above k that has an entry. For IndexOf, argument 0 is first read as 'e' from the
    // one-argument form; if a second follows, the final pass below treats it as 'i'. A result of 0
    // means no entry takes that many, and the argument is parsed without an expected type.
    auto ruleAt = [&](size_t k) -> char {
        char rule = 0;
        for (size_t n = k + 1; n <= 64 && !rule; ++n)
            if (const ArrayMember* m = findArrayMember(nt.lower, n))
                rule = m->args[std::min(k, strlen(m->args) - 1)];
        return rule;
    };
    Type* comparer = nullptr;
    auto ruleType = [&](char rule) -> Type* {
        switch (rule) {
            case 'i':
                return d_.tInt;
            case 's':
                return d_.tStr;
            case 'e':
            case 'a':
                return et;
            case 'c':
                // The comparer type is made once and reused, so the argument is parsed and later
                // converted against the same type.
                if (!comparer) {
                    comparer = newType(TK::Func, QString());
                    comparer->sig.params = {
                        Param{QStringLiteral("a"), et, ParamMode::Const, false, {}},
                        Param{QStringLiteral("b"), et, ParamMode::Const, false, {}}};
                    comparer->sig.result = d_.tInt;
                }
                return comparer;
            default:
                return nullptr;
        }
    };
    std::vector<Expr*> args;
    if (acceptSym("(") && !acceptSym(")")) {
        do {
            char rule = ruleAt(args.size());
            if (rule == 'm') {
                // The mapper's result type is free, so there is no complete function type to
                // expect; only the element type is passed on.
                args.push_back(parseFuncRef(et));
            } else {
                args.push_back(parseExprExpect(ruleType(rule)));
            }
        } while (acceptSym(","));
        expectSym(")");
    }
    // Now that the count is known, this picks the real overload, whose rules replace those guessed
    // while parsing.
    const ArrayMember* m = findArrayMember(nt.lower, args.size());
    if (!m) {
        error(nt, findArrayMember(nt.lower, args.size() + 1)
                      ? QStringLiteral("More arguments expected")
                      : QStringLiteral("Too many arguments"));
    }
    // The flag in the table decides, so reading members such as Copy or IndexOf still work on a
    // frozen array.
    if (m->changes && base->frozen)
        errorAt(base, QStringLiteral("Cannot assign to a read-only value"));
    auto* b = mk<BuiltinExpr>(nt);
    b->fn = m->eval;
    // The evaluators expect the array as args[0]; the written arguments follow from args[1] on.
    b->args.push_back(base);
    for (size_t k = 0; k < args.size(); ++k) {
        char rule = m->args[std::min(k, strlen(m->args) - 1)];
        Expr* a = args[k];
        // An array of the same type is passed whole, and arrAdd spreads it into its elements at
        // run time.
        if (rule == 'a' && !dynamic_cast<ArrayLit*>(a) && a->type && a->type->kind == TK::Array &&
            sameType(a->type, t)) {
            b->args.push_back(a);
        } else if (rule == 'a' && dynamic_cast<ArrayLit*>(a) && et->kind != TK::Set) {
            // [x, y] appends its elements, except to an array of sets, where it is one set
            b->args.push_back(convert(a, t));
        } else if (rule == 'm') {
            // The mapper must take exactly one parameter of the element type and return something,
            // since its result type becomes the element type of the new array.
            if (a->type->sig.params.size() != 1 || !sameType(a->type->sig.params[0].type, et) ||
                a->type->sig.result->kind == TK::Void)
                errorAt(a, QStringLiteral("Incompatible types: \"function(%1): T\" and \"%2\"")
                               .arg(typeText(et), typeText(a->type)));
            b->args.push_back(a);
        } else {
            b->args.push_back(convert(a, ruleType(rule)));
        }
    }
    // The comparer is optional in the table, so this test keeps the default order to the three
    // types named in the message.
    if (nt.lower == "sort" && args.empty() &&
        !(et->kind == TK::Int || et->kind == TK::Float || et->kind == TK::Str))
        error(nt, QStringLiteral("Sort needs an array of Integer, Float or String, or a comparer"));
    switch (m->result) {
        case 'i':
            b->type = d_.tInt;
            break;
        case 'b':
            b->type = d_.tBool;
            break;
        case 's':
            b->type = d_.tStr;
            break;
        case 'e':
            b->type = et;
            break;
        case 'a':
            b->type = t;
            break;
        case 'm':
            // arrMap reads this type from the node to create its result array.
            b->type = arrayOf(args[0]->type->sig.result);
            break;
        default:
            b->type = d_.tVoid;
            break;
    }
    if (m->result == 'e' || m->result == 'a' || m->result == 'm') b->lv = LV::Temp;
    return b;
}

// R.InheritsFrom(X): X a class name or a class reference.
Expr* Compiler::inheritsFrom(const Token& nt, Expr* ref) {
    expectSym("(");
    // Class names and class references both end up as a reference value, converted to the
    // reference type of tobject.
    Expr* arg = convert(parseExpr(), classRefOf(d_.classesByName[QStringLiteral("tobject")]));
    expectSym(")");
    auto* n = mk<ClassInherits>(nt);
    n->a = ref;
    n->b = arg;
    n->type = d_.tBool;
    return n;
}

// Members of a class reference: ClassName, InheritsFrom, constructors (the referenced class
// is built; a virtual constructor runs its override) and class methods.
Expr* Compiler::classRefMember(Expr* base, const Token& nt) {
    ClassInfo* c = base->type->cls;
    if (nt.lower == "classname") {
        if (acceptSym("(")) expectSym(")");
        auto* n = mk<ClassRefName>(nt);
        n->ref = base;
        n->type = d_.tStr;
        return n;
    }
    auto ms = methodsOf(c, nt.lower);
    // A method the class declares under this name takes precedence over the built-in test.
    if (ms.empty() && nt.lower == "inheritsfrom") return inheritsFrom(nt, base);
    if (ms.empty()) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
    if (!visible(ms[0]->owner, ms[0]->visibility))
        error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
    std::vector<Expr*> args;
    if (acceptSym("(")) args = parseArgList(ms, ")");
    if (ms[0]->isConstructor) {
        // Methods sharing the name may include ones that are not constructors; they are filtered
        // out so that overload choice cannot pick them.
        std::vector<Routine*> ctors;
        for (Routine* r : ms)
            if (r->isConstructor) ctors.push_back(r);
        Expr* call = buildCall(nt, ctors, args, nullptr, c, nt.text);
        // The static class c gives the call its type and its candidates, while newClassRef carries
        // the expression for the class to build at run time.
        static_cast<CallExpr*>(call)->newClassRef = base;
        return call;
    }
    if (!ms[0]->isClassMethod)
        error(nt, QStringLiteral("Method \"%1\" needs an object").arg(nt.text));
    return forClass(buildCall(nt, ms, args, nullptr, nullptr, nt.text), base);
}

// Turns a finished call into one made on a class. A routine without an owner, or owned by an
// interface, is returned as it is.
Expr* Compiler::forClass(Expr* call, Expr* cls) {
    auto* c = static_cast<CallExpr*>(call);
    if (!c->r->owner || c->r->owner->isInterface) return call;
    c->classSelf = cls;
    // buildCallWith saw no self and left dispatch off, so it is worked out again here. The fast
    // forms are switched off because the class has to be passed along.
    c->dispatch = c->r->vindex >= 0;
    c->fast = c->intArgs = false;
    return c;
}

Expr* Compiler::classVar(const Token& nt, ClassInfo* owner) {
    auto* g = mk<GlobalVar>(nt);
    // The slot is that of a global variable, shared by all objects. owner must be the class
    // classVarOwner returned, because looking up an absent name with [] would create an entry.
    g->slot = owner->classVars[nt.lower];
    g->type = owner->classVarTypes[nt.lower];
    g->lv = LV::Storage;
    return g;
}

// Handles members written after a type name, where no object exists. classSelf is the class a
// class method should run on; null means the named class itself.
Expr* Compiler::parseClassMember(Type* t, const Token& nt, Expr* classSelf) {
    if (t->kind == TK::Enum) {
        // TMode.mdRead
        int k = -1;
        for (int n = 0; n < t->enumNames.size() && k < 0; ++n)
            if (t->enumNames[n].compare(nt.text, Qt::CaseInsensitive) == 0) k = n;
        if (k < 0) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
        // The position in the name list is not the ordinal: enumValue translates it, which matters
        // for enums with explicit values.
        return constant(nt, t, Value::fromInt(t->enumValue(k)));
    }
    if (t->kind == TK::Record)
        if (auto c = t->constants.find(nt.lower); c != t->constants.end())
            return constant(nt, c->second.first, c->second.second);
    if (t->kind != TK::Class) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
    ClassInfo* c = t->cls;
    if (nt.lower == "classname") {
        if (acceptSym("(")) expectSym(")");
        // The class is known here, so its name is a plain constant; through a class reference it
        // has to be read at run time.
        return constant(nt, d_.tStr, Value::fromStr(c->name));
    }
    if (nt.lower == "inheritsfrom" && methodsOf(c, nt.lower).empty()) {
        // This token carries only a position, which is all the constant is given besides its type
        // and value.
        Token at;
        at.line = nt.line;
        at.col = nt.col;
        return inheritsFrom(nt, constant(at, classRefOf(c), classValue(c)));
    }
    if (ClassInfo* owner = classVarOwner(c, nt.lower)) return classVar(nt, owner);
    // Walks from the class up to its ancestors, so a constant redeclared in a descendant hides the
    // inherited one.
    for (ClassInfo* k = c; k; k = k->parent)
        if (auto it = k->constants.find(nt.lower); it != k->constants.end())
            return constant(nt, it->second->type, it->second->v);
    auto ms = methodsOf(c, nt.lower);
    if (ms.empty()) error(nt, QStringLiteral("Unknown member \"%1\"").arg(nt.text));
    if (!visible(ms[0]->owner, ms[0]->visibility))
        error(nt, QStringLiteral("Member \"%1\" is not visible").arg(nt.text));
    std::vector<Expr*> args;
    if (acceptSym("(")) args = parseArgList(ms, ")");
    if (ms[0]->isConstructor) {
        // Building an abstract class is only a warning; compilation goes on and the call is still
        // made.
        if (c->isAbstract || c->isInterface)
            warning(nt,
                    QStringLiteral("Creating an instance of abstract class \"%1\"").arg(c->name));
        std::vector<Routine*> ctors;
        for (Routine* r : ms)
            if (r->isConstructor) ctors.push_back(r);
        return buildCall(nt, ctors, args, nullptr, c, nt.text);
    }
    if (!ms[0]->isClassMethod)
        error(nt, QStringLiteral("Method \"%1\" needs an object").arg(nt.text));
    // Without a given class the method runs on the one named in the source, supplied as a constant
    // reference.
    if (!classSelf) classSelf = constant(nt, classRefOf(c), classValue(c));
    return forClass(buildCall(nt, ms, args, nullptr, nullptr, nt.text), classSelf);
}

}  // namespace fxn::script
