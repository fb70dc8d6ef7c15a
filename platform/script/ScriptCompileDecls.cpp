// Script compiler, declarations: type, const and var sections, parameters and routines.
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// ---- Declarations -------------------------------------------------------------------------

Type* Compiler::parseType() {
    // Counts nested calls, so a long chain such as "array of array of ..." ends in an error once
    // the count passes 200 instead of using up the stack.
    if (++depth_ > 200) error(tok(), QStringLiteral("Type nested too deeply"));
    // Holds depth_ by reference and lowers it in the destructor, so each of the many returns
    // below, and an exception, undoes the increment without code of its own.
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    Token at = tok();
    if (acceptKw("array")) {
        if (acceptSym("[")) return parseStaticArray();
        expectKw("of");
        if (acceptKw("const")) return d_.tConstArray;
        // Recursion builds the type from the inside out: "array of array of Integer" first gets
        // the inner array type, then wraps it.
        return arrayOf(parseType());
    }
    if (isKw("function") || isKw("procedure")) {
        bool f = isKw("function");
        next();
        Type* t = newType(TK::Func, QString());
        parseParams(t->sig);
        // A void result is what tells a procedure from a function later on: compileBody creates
        // Result only when the kind is not Void.
        t->sig.result = d_.tVoid;
        if (f) {
            expectSym(":");
            t->sig.result = parseType();
        }
        return t;
    }
    if (acceptKw("set")) {
        // set of an enumeration, of characters or of a constant integer range: one bit per member
        expectKw("of");
        Type* t = newType(TK::Set, QString());
        Token et = tok();
        Type* elem = nullptr;
        // An identifier directly followed by ".." starts a constant range, as in "set of
        // Low..High"; otherwise it is taken as a type name. Both begin alike, so the choice needs
        // the one token of lookahead.
        if (tok().kind == Tok::Ident && !tok().reserved &&
            !(peek().kind == Tok::Sym && peek().text == "..")) {
            elem = parseType();
            if (elem->kind == TK::Str) {
                // set of Char (every UTF-16 unit) or of AnsiChar (the first 256)
                t->elem = elem;
                t->setLo = 0;
                // The element kind is the same Str for both character types, so the spelling in
                // the source decides the upper bound. This branch returns early because the limit
                // of 64 members below is not meant for characters.
                t->setHi = et.lower == QLatin1String("ansichar") ? 255 : 65535;
                return t;
            }
            if (elem->kind != TK::Enum)
                error(et, QStringLiteral("Enumeration or integer range expected"));
            // Starts from the range for an enumeration without explicit values, 0 to count - 1,
            // and the loop can only widen it. For (a = 5, b = 9) it starts as 0..1 and ends as
            // 0..9, so 0 stays inside even though no member has that value.
            t->setLo = 0;
            t->setHi = elem->enumNames.size() - 1;
            for (int64_t v : elem->enumValues) {
                t->setLo = std::min(t->setLo, v);
                t->setHi = std::max(t->setHi, v);
            }
        } else if (tok().kind == Tok::Str) {
            // set of 'a'..'z': a range of characters
            auto bound = [&] {
                // The bound goes through a string, so it must come out as exactly one UTF-16 unit;
                // a character that needs a surrogate pair has size 2 and is refused.
                Expr* e = fold(convert(parseSimple(), d_.tStr));
                if (!e->isConst() || static_cast<ConstExpr*>(e)->v.s.size() != 1)
                    errorAt(e, QStringLiteral("Character expected"));
                return int64_t(static_cast<ConstExpr*>(e)->v.s[0].unicode());
            };
            // Each call to bound() consumes tokens, so the low bound, the ".." and the high bound
            // have to be read in this order.
            t->setLo = bound();
            expectSym("..");
            t->setHi = bound();
            if (t->setHi < t->setLo) error(et, QStringLiteral("Empty range"));
            t->elem = d_.tStr;
            return t;
        } else {
            auto bound = [&] {
                Expr* e = fold(convert(parseSimple(), d_.tInt));
                if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
                return static_cast<ConstExpr*>(e)->v.i;
            };
            t->setLo = bound();
            expectSym("..");
            t->setHi = bound();
            elem = d_.tInt;
        }
        // The difference is taken unsigned because the signed one could overflow for bounds far
        // apart; testing hi < lo first makes it a true distance. 0..63 gives 63 and passes, 0..64
        // gives 64 and is refused.
        if (t->setHi < t->setLo || uint64_t(t->setHi) - uint64_t(t->setLo) >= 64)
            error(et, QStringLiteral("Set of a too-large range (at most 64 members)"));
        t->elem = elem;
        return t;
    }
    // parseTypeSection consumes these words itself before it would call parseType, so they arrive
    // here only where a type is written in place, for example as the type of a variable or a
    // field.
    if (isKw("class") || isKw("interface"))
        error(at, QStringLiteral("\"%1\" types are not supported").arg(tok().text));
    QString name = expectIdent();
    Sym* s = lookupType(name.toLower());
    if (!s) error(at, QStringLiteral("Unknown type \"%1\"").arg(name));
    return s->type;
}

namespace {
// Values a static array of t holds, counting nested static arrays and records.
int64_t cellsOf(const Type* t) {
    // A static array also has kind Record, so it must be recognised before the record test. An
    // array[1..3] of a record with two integer fields counts 3 * 2 = 6.
    if (t->isStatic()) return (t->hi - t->lo + 1) * cellsOf(t->elem);
    if (t->kind != TK::Record) return 1;
    int64_t n = 0;
    // The sum is capped one above the limit: still too large for the callers' comparison, yet
    // unable to grow until it overflows.
    for (auto& f : t->fields) n = std::min(n + cellsOf(f.type), kMaxStaticCells + 1);
    return n;
}
}  // namespace

// "array[lo..hi, TEnum] of T" after the "[": one static array type per dimension.
Type* Compiler::parseStaticArray() {
    struct Dim {
        Token at;
        Type* index;
        int64_t lo, hi;
    };
    std::vector<Dim> dims;
    do {
        // hi starts below lo, so the range counts as empty until one of the branches below fills
        // it in.
        Dim d{tok(), nullptr, 0, -1};
        // A name counts as an index type only if it is not followed by ".." and lookupType finds
        // it. Anything else is left unread for bound() to parse as a constant expression.
        Sym* named = tok().kind == Tok::Ident && !tok().reserved &&
                             !(peek().kind == Tok::Sym && peek().text == "..")
                         ? lookupType(tok().lower)
                         : nullptr;
        if (named) {
            // The lookup consumed nothing, so parseType reads the same name again and moves past
            // it.
            d.index = parseType();
            if (d.index->kind == TK::Bool) {
                d.hi = 1;
            } else if (d.index->kind == TK::Enum && !d.index->enumNames.isEmpty()) {
                // Unlike a set, the range starts from the first member's value instead of 0. For
                // (a = 5, b = 9) the array runs 5..9 and has five elements, with the gaps between
                // members included.
                d.lo = d.hi = d.index->enumValue(0);
                for (int64_t v : d.index->enumValues) {
                    d.lo = std::min(d.lo, v);
                    d.hi = std::max(d.hi, v);
                }
                // enumValues is empty when no member was given a value; the loop above then did
                // nothing, and the last position is the highest ordinal.
                if (d.index->enumValues.empty()) d.hi = d.index->enumNames.size() - 1;
            } else {
                error(d.at, QStringLiteral("Ordinal type expected"));
            }
        } else {
            auto bound = [&] {
                // There is no conversion to an integer here, since the type of the constant
                // becomes the index type: 'False..True' without the quotes indexes by Boolean,
                // 1..3 by integer.
                Expr* e = fold(parseSimple());
                if (!e->isConst() || !e->type ||
                    (e->type->kind != TK::Int && e->type->kind != TK::Enum &&
                     e->type->kind != TK::Bool))
                    errorAt(e, QStringLiteral("Constant ordinal expected"));
                return static_cast<ConstExpr*>(e);
            };
            ConstExpr* a = bound();
            expectSym("..");
            ConstExpr* b = bound();
            if (!sameType(a->type, b->type))
                errorAt(b, QStringLiteral("Incompatible types: \"%1\" and \"%2\"")
                               .arg(typeText(a->type), typeText(b->type)));
            d.index = a->type;
            // Boolean constants keep their value in v.b, integer and enumeration constants in v.i,
            // so the right member has to be read for the kind.
            d.lo = a->type->kind == TK::Bool ? int64_t(a->v.b) : a->v.i;
            d.hi = a->type->kind == TK::Bool ? int64_t(b->v.b) : b->v.i;
        }
        // The size check further down computes hi - lo as an unsigned distance and depends on
        // empty ranges being rejected here.
        if (d.hi < d.lo) error(d.at, QStringLiteral("Empty range of a static array"));
        dims.push_back(d);
    } while (acceptSym(","));
    expectSym("]");
    expectKw("of");
    Type* elem = parseType();
    // Wraps from the last dimension to the first, so array[1..2, 0..4] of T becomes array[1..2] of
    // array[0..4] of T: first a type of 5 cells, then one of 10 when T is a single value.
    for (auto it = dims.rbegin(); it != dims.rend(); ++it) {
        // The unsigned distance is tested first, so hi - lo + 1 is known to be in range before it
        // is computed and multiplied by the cells of one element.
        if (uint64_t(it->hi) - uint64_t(it->lo) >= uint64_t(kMaxStaticCells) ||
            (it->hi - it->lo + 1) * cellsOf(elem) > kMaxStaticCells)
            error(it->at, QStringLiteral("Static array too large (at most %1 elements)")
                              .arg(kMaxStaticCells));
        // A static array is a type of kind Record with elem, index, lo and hi set and no fields of
        // its own. Code that branches on TK::Record has to ask isStatic() wherever the two differ,
        // as cellsOf and parseTypedConstValue do.
        Type* t = newType(TK::Record, QString());
        t->elem = elem;
        t->index = it->index;
        t->lo = it->lo;
        t->hi = it->hi;
        elem = t;
    }
    return elem;
}

// Declared before its members, so methods can take and return the record itself.
Type* Compiler::parseRecord(const Token& at, const QString& name, Sym* s) {
    Type* t = newType(TK::Record, name);
    s->type = t;
    declare(at, name, s);
    while (!isKw("end")) {
        if (tok().kind == Tok::Eof) error(tok(), QStringLiteral("Syntax error: \"end\" expected"));
        // Visibility words are accepted and dropped; nothing about them is stored with the members
        // that follow.
        if (isKw("private") || isKw("public") || isKw("published") || isKw("protected")) {
            next();
            continue;
        }
        if (acceptSym(";")) continue;
        if (isKw("procedure") || isKw("function")) {
            parseRecordMethodDecl(t);
            continue;
        }
        if (acceptKw("const")) {
            Token ct = tok();
            QString cn = expectIdent();
            Type* declared = acceptSym(":") ? parseType() : nullptr;
            expectSym("=");
            // With a declared type the expression is converted before folding, so the stored
            // constant has that type; without one it keeps the type the expression has by itself.
            Expr* e = fold(declared ? convert(parseExprExpect(declared), declared) : parseExpr());
            if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
            if (t->fieldIndex(cn) >= 0 || t->constants.count(cn.toLower()))
                error(ct, QStringLiteral("Name \"%1\" already exists").arg(cn));
            t->constants[cn.toLower()] = {e->type, static_cast<ConstExpr*>(e)->v};
            expectSym(";");
            continue;
        }
        std::vector<Token> names;
        do {
            // The token is kept before expectIdent moves past it, because the name and its
            // position are needed once the type after the ":" is known.
            names.push_back(tok());
            expectIdent();
        } while (acceptSym(","));
        expectSym(":");
        Token ftAt = tok();
        Type* ft = parseType();
        if (ft == t) error(ftAt, QStringLiteral("A record cannot contain itself"));
        for (auto& n : names) {
            // Fields are added one at a time inside this loop, so a repeated name in one group, as
            // in "a, a: Integer", is caught on the second pass. The lookups use the lower-case
            // name, the key under which constants and methods are stored.
            if (t->fieldIndex(n.text) >= 0 || t->constants.count(n.lower) ||
                t->methods.count(n.lower))
                error(n, QStringLiteral("Name \"%1\" already exists").arg(n.text));
            t->fields.push_back(FieldInfo{n.text, ft});
        }
        // Checked after each group, so the error points at the field type that exceeded the limit
        // and cellsOf counts nested records and arrays as well.
        if (cellsOf(t) > kMaxStaticCells)
            error(ftAt,
                  QStringLiteral("Record too large (at most %1 values)").arg(kMaxStaticCells));
        // The ";" after the last field may be left out; the loop then stops and "end" must follow.
        if (!acceptSym(";")) break;
    }
    expectKw("end");
    return t;
}

// Self of a record method is the record, by reference; of a helper's method the extended value:
// by reference too, except an object, which is passed as it is.
Param Compiler::selfParam(Type* t) const {
    // Put first in the list both when a method is declared (parseRecordMethodDecl) and when its
    // body is read (parseRoutine). The two signatures are compared with sameSig, so both sides
    // have to build Self the same way.
    Type* self = t->helperFor ? t->helperFor : t;
    ParamMode mode = self->kind == TK::Class ? ParamMode::Value : ParamMode::Var;
    return Param{QStringLiteral("Self"), self, mode, false, {}};
}

// "THelper = helper for T": methods (and constants) called on any value of T as if they were
// its own; Self is the value. Members of T itself come first for records and classes.
void Compiler::parseHelper(const Token& at, const QString& name, Sym* s) {
    expectKw("for");
    Token tt = tok();
    Type* target = parseType();
    if (!target || target->kind == TK::Void || target->kind == TK::Variant ||
        target->kind == TK::Nil || (target->kind == TK::Class && target->cls->isInterface))
        error(tt, QStringLiteral("A helper cannot extend \"%1\"").arg(typeText(target)));
    // A helper is a record type without fields, marked by helperFor. That lets
    // parseRecordMethodDecl declare its methods and lets parseRoutine find their bodies under
    // "THelper.Name" with no separate path.
    Type* t = newType(TK::Record, name);
    t->helperFor = target;
    s->type = t;
    declare(at, name, s);
    while (!isKw("end")) {
        if (tok().kind == Tok::Eof) error(tok(), QStringLiteral("Syntax error: \"end\" expected"));
        if (isKw("private") || isKw("public") || isKw("published") || isKw("protected")) {
            next();
            continue;
        }
        if (acceptSym(";")) continue;
        if (isKw("procedure") || isKw("function")) {
            parseRecordMethodDecl(t);
            continue;
        }
        if (acceptKw("const")) {
            Token ct = tok();
            QString cn = expectIdent();
            expectSym("=");
            Expr* e = fold(parseExpr());
            if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
            if (t->constants.count(cn.toLower()) || t->methods.count(cn.toLower()))
                error(ct, QStringLiteral("Name \"%1\" already exists").arg(cn));
            t->constants[cn.toLower()] = {e->type, static_cast<ConstExpr*>(e)->v};
            expectSym(";");
            continue;
        }
        error(tok(), QStringLiteral("A helper holds methods and constants only"));
    }
    expectKw("end");
    // Registered once the member list is complete, so helpers_ keeps the order in which the
    // helpers end in the source.
    helpers_.push_back(t);
}

// A record method: a routine whose first parameter is Self, by reference; its body follows as
// "TRec.Name" like a class method's.
void Compiler::parseRecordMethodDecl(Type* t) {
    bool isFunction = isKw("function");
    next();
    Token at = tok();
    QString name = expectIdent();
    Routine* r = newRoutine(name);
    r->record = t;
    r->line = at.line;
    r->col = at.col;
    // Marks the routine as declared without a body. parseRoutine later looks for one that is not
    // yet defined and has the same signature, and compileBody sets defined.
    r->forward = true;
    // Self must go in before parseParams, which appends to the list: it takes parameter 0 and the
    // written parameters follow from 1.
    r->sig.params.push_back(selfParam(t));
    parseParams(r->sig);
    r->sig.result = d_.tVoid;
    if (isFunction) {
        expectSym(":");
        r->sig.result = parseType();
    }
    expectSym(";");
    while (acceptKw("overload")) {
        r->isOverload = true;
        expectSym(";");
    }
    if (t->fieldIndex(name) >= 0 || t->constants.count(at.lower))
        error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
    auto& overloads = t->methods[at.lower];
    for (Routine* k : overloads) {
        // For methods the "overload" mark on either of the two is enough; parseRoutine is stricter
        // with plain routines and wants it on all that share the name.
        if (!r->isOverload && !k->isOverload)
            error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
        if (sameSig(k->sig, r->sig))
            error(at, QStringLiteral("Overload of \"%1\" with the same parameters").arg(name));
    }
    overloads.push_back(r);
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
            std::vector<int64_t> ords;
            bool explicitValues = false;
            do {
                vals.push_back(tok());
                t->enumNames.append(expectIdent());
                // A member without a value follows its predecessor by one, so (a, b = 5, c) gives
                // 0, 5, 6.
                int64_t v = ords.empty() ? 0 : ords.back() + 1;
                if (acceptSym("=")) {
                    Expr* e = fold(convert(parseExpr(), d_.tInt));
                    if (!e->isConst()) errorAt(e, QStringLiteral("Constant expression expected"));
                    v = static_cast<ConstExpr*>(e)->v.i;
                    explicitValues = true;
                }
                ords.push_back(v);
            } while (acceptSym(","));
            expectSym(")");
            // Left empty when no value was written, which tells parseType and parseStaticArray
            // that ordinals equal positions.
            if (explicitValues) t->enumValues = ords;
            s->type = t;
            declare(at, name, s);
            // The members become constants in the same scope as the type, usable without a prefix.
            // They are declared after the whole list is read, so an explicit value cannot refer to
            // an earlier member of its own enumeration.
            for (int k = 0; k < int(vals.size()); ++k) {
                Sym* e = newSym(Sym::Const);
                e->type = t;
                e->value = Value::fromInt(ords[size_t(k)]);
                declare(vals[size_t(k)], vals[size_t(k)].text, e);
            }
        } else if (isKw("helper") ||
                   ((isKw("record") || isKw("class")) && isKwAt(peek(), "helper"))) {
            // "helper for", "record helper for" and "class helper for" all end up here; the longer
            // forms have one more word to skip. This has to be tested before the record and class
            // branches, which would consume their keyword and treat the rest as members.
            if (!isKw("helper")) next();
            next();
            parseHelper(at, name, s);
        } else if (acceptKw("record")) {
            parseRecord(at, name, s);
        } else if (acceptKw("class")) {
            Type* t = parseClassType(at, name, s);
            // Only a class reference type is entered under its name here; for any other result
            // nothing more is done with the symbol handed to parseClassType.
            if (t->kind == TK::ClassRef) {
                s->type = t;
                declare(at, name, s);
            }
        } else if (acceptKw("interface")) {
            parseInterfaceType(at, name, s);
        } else {
            Type* t = parseType();
            // A type that already has a name keeps it: after TA = array of Integer, the line TB =
            // TA adds a second symbol for the same type, which is still called TA.
            if (t->kind == TK::Array && t->name.isEmpty()) t->name = name;
            if ((t->kind == TK::Func || t->kind == TK::Set || t->isStatic()) && t->name.isEmpty())
                t->name = name;
            s->type = t;
            declare(at, name, s);
        }
        // The ";" of the last declaration is consumed here too, whereas the const and var sections
        // leave theirs to the caller. compileBody expects a ";" after those two and not after this
        // one.
        expectSym(";");
    } while (tok().kind == Tok::Ident && !tok().reserved && peek().kind == Tok::Sym &&
             peek().text == "=");
}

Value Compiler::parseTypedConstValue(Type* t) {
    if (t->kind == TK::Record && isSym("(")) {
        next();
        // Starts from the default value, so record fields that are not mentioned keep their
        // defaults and "()" gives a default record.
        Value v = defaultValue(t);
        auto* r = static_cast<Record*>(v.h.get());
        if (t->isStatic()) {
            const int64_t n = t->hi - t->lo + 1;
            for (int64_t k = 0; k < n; ++k) {
                // The count has to match exactly. For array[1..3] the input (1, 2) fails at k = 2,
                // where a comma is missing, and (1, 2, 3, 4) fails after the loop, where one is
                // left over.
                if (k && !acceptSym(",")) error(tok(), QStringLiteral("%1 values expected").arg(n));
                r->fields[size_t(k)] = parseTypedConstValue(t->elem);
            }
            if (isSym(",")) error(tok(), QStringLiteral("%1 values expected").arg(n));
        } else {
            std::vector<bool> given(t->fields.size());
            // Fields may come in any order and are found by name without regard to case; given
            // records which positions were filled. A ";" before the closing ")" is accepted
            // because the loop tests for ")" first.
            while (!isSym(")")) {
                Token ft = tok();
                QString field = expectIdent();
                size_t k = 0;
                while (k < t->fields.size() &&
                       t->fields[k].name.compare(field, Qt::CaseInsensitive) != 0)
                    ++k;
                if (k == t->fields.size())
                    error(ft, QStringLiteral("Unknown member \"%1\"").arg(field));
                if (given[k]) error(ft, QStringLiteral("Field \"%1\" is given twice").arg(field));
                given[k] = true;
                expectSym(":");
                r->fields[k] = parseTypedConstValue(t->fields[k].type);
                if (!acceptSym(";")) break;
            }
        }
        expectSym(")");
        return v;
    }
    Expr* e = fold(convert(parseExprExpect(t), t));
    if (e->isConst()) return static_cast<ConstExpr*>(e)->v;
    // An array constructor is not a constant node even when its elements are constant, so it is
    // let through and evaluated now.
    if (!dynamic_cast<ArrayCtor*>(e)) errorAt(e, QStringLiteral("Constant expression expected"));
    return evalConst(e);
}

void Compiler::parseConstSection() {
    // Past the ";" when another "Name =" or "Name:" follows.
    auto anotherConst = [this] {
        // Looks two tokens past the ";" and consumes the ";" only when another constant follows.
        // Otherwise it stays for the caller, which expects it.
        if (!(isSym(";") && peek().kind == Tok::Ident && !peek().reserved &&
              peek(2).kind == Tok::Sym && (peek(2).text == "=" || peek(2).text == ":")))
            return false;
        next();
        return true;
    };
    // A typed structured constant: a read-only global set up before anything runs, copied for
    // each run.
    auto declareData = [this](const Token& at, const QString& name, Type* type, Value data) {
        // The data takes a global slot even when the section belongs to a routine, while the name
        // is declared in the current scope. A routine's structured constant is therefore stored
        // with the globals but visible only where it was declared.
        Sym* s = newSym(Sym::Var);
        s->type = type;
        s->global = true;
        s->readOnly = true;
        s->constData = true;
        s->slot = d_.nglobals++;
        // Has to happen before the next statement, which moves data away.
        markConstant(data);
        d_.instanceGlobals.push_back({s->slot, std::move(data)});
        declare(at, name, s);
    };
    while (true) {
        Token at = tok();
        QString name = expectIdent();
        Type* declared = nullptr;
        if (acceptSym(":")) declared = parseType();
        if (!acceptSym("=")) expectSym("=");
        // Covers static arrays as well, since they have kind Record; parseTypedConstValue handles
        // the parenthesised form for both.
        if (declared && declared->kind == TK::Record) {
            declareData(at, name, declared, parseTypedConstValue(declared));
            if (!anotherConst()) break;
            continue;
        }
        Expr* e = declared ? parseExprExpect(declared) : parseExpr();
        auto* lit = dynamic_cast<ArrayLit*>(e);
        if (lit && !declared) {
            // const Letters = ['a'..'z', '_']: the literal itself, typed where it is used
            for (auto& el : lit->elems) {
                // An element is a single value or a range, and second is null for a single value.
                // Both ends must fold to constants, as the literal may be used long after this
                // point.
                el.first = fold(el.first);
                if (el.second) el.second = fold(el.second);
                if (!el.first->isConst() || (el.second && !el.second->isConst()))
                    errorAt(el.first, QStringLiteral("Constant expression expected"));
            }
            Sym* s = newSym(Sym::Const);
            // Neither type nor value is set on this symbol, so code reading a constant has to look
            // at lit first.
            s->lit = lit;
            declare(at, name, s);
        } else {
            if (declared) e = fold(convert(e, declared));
            e = fold(e);
            if (e->isConst()) {
                Sym* s = newSym(Sym::Const);
                s->type = e->type;
                s->value = static_cast<ConstExpr*>(e)->v;
                declare(at, name, s);
            } else if (dynamic_cast<ArrayCtor*>(e)) {
                // A converted array cannot be stored as a plain constant value node, so it becomes
                // read-only global data like a record.
                declareData(at, name, e->type, evalConst(e));
            } else {
                errorAt(e, QStringLiteral("Constant expression expected"));
            }
        }
        if (!anotherConst()) break;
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
            // The initialiser is parsed before any of the names is declared, so in "x := x + 1"
            // the x on the right is one from an earlier declaration, not the new variable.
            init = t ? parseExprExpect(t) : parseExpr();
            if (!t) {
                // The order matters: a bare array literal gets a type from its elements first,
                // then a class name is turned into a class reference value, and only then is the
                // type read. What still has no usable type, such as nil or a type name, cannot
                // declare a variable.
                if (auto* lit = dynamic_cast<ArrayLit*>(init)) init = inferLiteral(lit);
                init = classRefValue(init);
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
            // Without an initialiser an assignment is needed only where the same declaration can
            // run more than once or sits in a nested block of the main program. Elsewhere the
            // variable is declared and no statement is added.
            if (!init && !(fn_->loops > 0 || (!fn_->r && scope_ != global_))) continue;
            Expr* target = varNode(n, s);
            if (init) {
                into->list.push_back(makeAssign(n, target, init));
            } else if (fn_->loops > 0 || (!fn_->r && scope_ != global_)) {
                // Declarations in loops start at the default on every pass.
                Value v = defaultValue(t);
                // Sufficient for plain values; for records and arrays the statement just added is
                // replaced below.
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
        // Goes on only for "Name:" or "Name,". Something like "b := 2" after the ";" reads the
        // same as an assignment statement, so it is left to the caller along with the ";".
        if (isSym(";") && peek().kind == Tok::Ident && !peek().reserved &&
            peek(2).kind == Tok::Sym && (peek(2).text == ":" || peek(2).text == ",")) {
            next();
            continue;
        }
        break;
    }
}

void Compiler::parseParams(Signature& sig) {
    // Appends to sig, so a Self added beforehand stays first. A missing list and "()" both leave
    // the signature as it was.
    if (!acceptSym("(")) return;
    if (acceptSym(")")) return;
    while (true) {
        ParamMode mode = ParamMode::Value;
        Token at = tok();
        if (acceptKw("const"))
            mode = ParamMode::Const;
        else if (acceptKw("var"))
            mode = ParamMode::Var;
        else if (acceptKw("out"))
            mode = ParamMode::Out;
        else if (acceptKw("lazy"))
            mode = ParamMode::Lazy;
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
            // Once a parameter has a default, the ones after it need one too: "(a: Integer = 1; b:
            // Integer)" fails at b. Arguments left out of a call can then only be the last ones.
            for (auto& p : sig.params)
                if (p.hasDefault) error(at, QStringLiteral("Default value expected"));
        }
        // Names in one group share type, mode and default, so "a, b: Integer = 3" gives both the
        // default 3.
        for (auto& n : names) sig.params.push_back(Param{n.text, t, mode, hasDef, def});
        if (acceptSym(")")) break;
        expectSym(";");
    }
}

bool Compiler::atRoutineStart() const {
    // A leading "class" may also start something else, so the word after it decides; nothing is
    // consumed by this test.
    const Token& t = isKw("class") ? peek() : tok();
    return isKwAt(t, "procedure") || isKwAt(t, "function") || isKwAt(t, "constructor") ||
           isKwAt(t, "destructor");
}

void Compiler::parseRoutineDecl() {
    acceptKw("class");
    bool f = isKw("function");
    // Skips the routine keyword. Constructors and destructors go on as non-functions, so no result
    // type is read for them.
    next();
    parseRoutine(f);
}

void Compiler::parseRoutine(bool isFunction) {
    Token at = tok();
    QString name = expectIdent();
    ClassInfo* cls = nullptr;
    Type* record = nullptr;
    if (acceptSym(".")) {
        Sym* cs = lookupType(name.toLower());
        // A record without methods does not match here and falls to the class test, which reports
        // it as an unknown class.
        if (cs && cs->type->kind == TK::Record && !cs->type->methods.empty()) {
            record = cs->type;
        } else {
            if (!cs || cs->type->kind != TK::Class || !cs->type->cls->isScript)
                error(at, QStringLiteral("Unknown class \"%1\"").arg(name));
            cls = cs->type->cls;
        }
        // From here on errors and the stored position refer to the method name instead of the type
        // name before the dot.
        at = tok();
        name = expectIdent();
    }
    Signature sig;
    if (record) sig.params.push_back(selfParam(record));
    parseParams(sig);
    sig.result = d_.tVoid;
    if (isFunction) {
        expectSym(":");
        sig.result = parseType();
    }
    expectSym(";");
    bool forward = false, overload = false;
    while (true) {
        if (acceptKw("forward"))
            forward = true;
        else if (acceptKw("overload"))
            overload = true;
        else
            break;
        expectSym(";");
    }
    if (cls) {
        compileBody(methodBody(at, cls, name, sig), at);
        return;
    }
    if (record) {
        Routine* r = nullptr;
        // A method that already has its body is skipped, so a second body for the same signature
        // ends in the "not declared" error. The routine keeps the signature from its declaration,
        // which means parameter names in the body come from there.
        if (auto it = record->methods.find(name.toLower()); it != record->methods.end())
            for (Routine* k : it->second)
                if (!k->defined && sameSig(k->sig, sig)) r = k;
        if (!r)
            error(at, QStringLiteral("Method \"%1\" is not declared in record \"%2\"")
                          .arg(name, record->name));
        r->line = at.line;
        r->col = at.col;
        compileBody(r, at);
        return;
    }
    if (fn_->r && fn_->nesting >= kMaxNesting)
        error(at, QStringLiteral("Routines nested too deeply"));
    Routine* r = nullptr;
    Sym* same = nullptr;
    // Searches the current scope alone, so a local routine may reuse the name of an outer one and
    // hides it instead of clashing with it.
    if (auto it = scope_->names.find(name.toLower());
        it != scope_->names.end() && it->second->kind == Sym::Routines)
        same = it->second;
    // Looks for a pending forward declaration that this body completes; a second "forward" never
    // matches and is handled as a new declaration.
    if (same)
        for (Routine* k : same->routines)
            if (k->forward && !k->defined && !forward && sameSig(k->sig, sig)) r = k;
    // With a single pending forward and no overloading involved, a different signature is most
    // likely a mismatch, and this message is clearer than "already exists" further down.
    if (same && !r && same->routines.size() == 1 && same->routines[0]->forward &&
        !same->routines[0]->defined && !forward && !overload && !same->routines[0]->isOverload)
        error(
            at,
            QStringLiteral("Declaration of \"%1\" differs from its forward declaration").arg(name));
    if (!r) {
        r = newRoutine(name);
        r->sig = sig;
        r->line = at.line;
        r->col = at.col;
        r->forward = forward;
        r->isOverload = overload;
        r->parent = fn_->r;
        if (same) {
            // Overloads share one symbol; among equal matches the first declared wins.
            bool allOverload = overload;
            // Starts from the new routine's own mark, so one routine without "overload" on either
            // side makes the name a duplicate.
            for (Routine* k : same->routines) allOverload &= k->isOverload;
            if (!allOverload) error(at, QStringLiteral("Name \"%1\" already exists").arg(name));
            for (Routine* k : same->routines)
                if (sameSig(k->sig, sig))
                    error(at,
                          QStringLiteral("Overload of \"%1\" with the same parameters").arg(name));
            same->routines.push_back(r);
        } else {
            Sym* s = newSym(Sym::Routines);
            s->routines.push_back(r);
            declare(at, name, s);
        }
        // Lists top-level routines only, and for overloads the first one declared keeps the entry.
        if (!fn_->r && !d_.routinesByName.count(name.toLower()))
            d_.routinesByName[name.toLower()] = r;
    }
    // The name is declared by now, so the body parsed next can call the routine recursively, and a
    // forward can be called before its body appears.
    if (forward) return;
    compileBody(r, at);
}

// Parses a routine's local sections and body into r, with its parameters (and Self, Result)
// in a new scope; methods see their class's members between their locals and the globals.
void Compiler::compileBody(Routine* r, const Token& at) {
    // Set before the body is parsed, so the routine no longer counts as a pending forward while
    // its own text is read.
    r->defined = true;
    FnCtx ctx;
    ctx.r = r;
    ctx.nesting = fn_->r ? fn_->nesting + 1 : 0;
    FnCtx* saved = fn_;
    fn_ = &ctx;
    Scope* savedScope = scope_;
    // Methods restart from the global scope, so names around the place where the body is written
    // are not seen. A nested plain routine keeps the current scope and with it the enclosing
    // routine's names.
    if (r->owner) {
        scope_ = global_;
        pushClassScope(r->owner);
    } else if (r->record) {
        scope_ = global_;
        pushRecordScope(r->record);
    }
    pushScope();
    const Signature& sig = r->sig;
    // Slots are handed out in a fixed order: parameters from 0, then a class method's Self, the
    // outer link, Result, and last the locals. A class method with two parameters, a result and no
    // parent has Self in 2 and Result in 3. A record method's Self is already parameter 0.
    r->nslots = int(sig.params.size());
    for (size_t k = 0; k < sig.params.size(); ++k) {
        Sym* p = newSym(Sym::Var);
        p->type = sig.params[k].type;
        p->slot = int(k);
        p->owner = r;
        p->byRef = sig.params[k].mode == ParamMode::Var || sig.params[k].mode == ParamMode::Out;
        p->readOnly =
            sig.params[k].mode == ParamMode::Const || sig.params[k].mode == ParamMode::Lazy;
        p->lazy = sig.params[k].mode == ParamMode::Lazy;
        r->noteSlot(p->slot, p->type, p->byRef);
        declare(at, sig.params[k].name, p);
    }
    if (r->owner && !r->isClassMethod) {
        Sym* self = newSym(Sym::Var);
        self->type = r->owner->type;
        self->slot = r->selfSlot = r->nslots++;
        r->noteSlot(self->slot, self->type);
        self->owner = r;
        self->readOnly = true;
        scope_->names[QStringLiteral("self")] = self;
    } else if (r->owner && !r->owner->isInterface) {
        // A class method's Self is the class it was called for.
        Sym* self = newSym(Sym::Var);
        self->type = classRefOf(r->owner);
        self->slot = r->classSelfSlot = r->nslots++;
        r->noteSlot(self->slot, self->type);
        self->owner = r;
        self->readOnly = true;
        scope_->names[QStringLiteral("self")] = self;
    }
    // Reserved only for a routine nested in another; no symbol is declared for it, so scripts
    // cannot name it.
    if (r->parent) r->outerSlot = r->nslots++;
    if (sig.result->kind != TK::Void) {
        Sym* res = newSym(Sym::Var);
        res->type = sig.result;
        res->slot = r->nslots++;
        res->owner = r;
        r->resultSlot = res->slot;
        r->noteSlot(res->slot, res->type);
        if (sig.result->kind != TK::Variant) r->initSlots.push_back({res->slot, sig.result});
        scope_->names[QStringLiteral("result")] = res;
    }
    // Initialisers from the var sections are added to this same block, so they run in source order
    // ahead of the first statement after "begin".
    Block* body = mk<Block>(at);
    while (true) {
        if (acceptKw("var")) {
            parseVarSection(body, false);
            expectSym(";");
        } else if (acceptKw("const")) {
            parseConstSection();
            expectSym(";");
        } else if (acceptKw("type")) {
            parseTypeSection();
        } else if (atRoutineStart()) {
            parseRoutineDecl();
        } else {
            break;
        }
    }
    expectKw("begin");
    parseStatementList(body, {"end"});
    expectKw("end");
    // The "." is left unread for the caller; otherwise the routine must end with ";".
    if (!isSym(".")) expectSym(";");
    // Slots are still being added while locals and statements are parsed, so the total can be
    // checked only after the body.
    checkFrame(at, r->nslots);
    r->finishFrame();
    // A body of one statement runs without its block.
    r->body = body->list.size() == 1 ? body->list[0] : body;
    // A swap's temporary that only its swaps read (two references each) holds nothing anyone
    // reads: the swaps skip copying into it.
    for (auto& [sw, sym] : ctx.swaps) {
        // Counts the swaps that share this temporary. With two swaps the total must be 4 uses; a
        // fifth means something else reads it and the copy has to stay. This has to wait for the
        // whole body, since a later statement may contain that read.
        int count = 0;
        for (auto& other : ctx.swaps) count += other.second == sym;
        sw->tempDead = sym->uses == 2 * count;
    }
    // A routine that needs a link to its enclosing one has outerSlot at 0 or above and is
    // therefore not direct.
    r->direct = !r->native && r->builtin == Routine::None && !r->isDestructor && r->outerSlot < 0;
    scope_ = savedScope;
    // ctx lives on this call's stack, so fn_ must point back to the outer context before
    // returning.
    fn_ = saved;
}

void Compiler::checkFrame(const Token& at, int count) {
    if (count > kMaxFrameSlots)
        error(at, QStringLiteral("Too many local variables and parameters (at most %1)")
                      .arg(kMaxFrameSlots));
}

}  // namespace fxn::script
