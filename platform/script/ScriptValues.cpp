// Script values: type names, the Variant conversion rules, host values, defaults, and the
// Variant operators and conversions of the executed form (arrays in Variants among them).
#include <cmath>
#include "platform/script/ScriptNodes.h"

namespace fxn::script {

// ---- Values --------------------------------------------------------------------------------

QString typeName(VT t) {
    switch (t) {
        case VT::Empty:
            return QStringLiteral("Unassigned");
        case VT::Null:
            return QStringLiteral("Null");
        case VT::Int:
            return QStringLiteral("Integer");
        case VT::Float:
            return QStringLiteral("Float");
        case VT::Bool:
            return QStringLiteral("Boolean");
        case VT::Str:
            return QStringLiteral("String");
        case VT::Array:
            return QStringLiteral("Array");
        case VT::Record:
            return QStringLiteral("Record");
        case VT::Object:
            return QStringLiteral("Object");
        // Any tag without a case of its own, VT::Class and VT::Func among them, is named
        // "Function".
        default:
            return QStringLiteral("Function");
    }
}
QString variantTypeName(const Value& v) {
    return typeName(v.t);
}

// Reads a signed 64-bit whole number in decimal, or in hex after "$" or "0x". The result counts
// only when ok comes back true; empty text, a lone sign or stray characters leave it false.
static int64_t parseInt(const QString& s, bool& ok) {
    QString t = s.trimmed();
    ok = false;
    if (t.isEmpty()) return 0;
    bool neg = false;
    QString body = t;
    if (body.startsWith('-') || body.startsWith('+')) {
        neg = body.startsWith('-');
        body = body.mid(1);
    }
    int64_t v;
    // Hex digits may fill all 64 bits and skip the signed range check that decimal gets: "$1F"
    // gives 31 and "$FFFFFFFFFFFFFFFF" gives -1.
    if (body.startsWith('$'))
        v = int64_t(body.mid(1).toULongLong(&ok, 16));
    else if (body.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        v = int64_t(body.mid(2).toULongLong(&ok, 16));
    else {
        // isDigit also accepts the digits of other scripts, so the test against 127 keeps the text
        // to ASCII.
        for (QChar c : body)
            if (!c.isDigit() || c.unicode() > 127) return 0;
        // Decimal texts cover the whole range, the lowest value ("-9223372036854775808") too.
        uint64_t u = body.toULongLong(&ok);
        // The magnitude may reach 2^63 only behind a minus sign; without one, 9223372036854775808
        // is refused instead of wrapping to a negative number.
        if (ok && u > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) ok = false;
        v = int64_t(u);
    }
    // Negating as unsigned keeps the lowest value defined: for 2^63 the subtraction gives 2^63
    // again, which casts to INT64_MIN, whereas a signed negation would overflow.
    return neg ? int64_t(0 - uint64_t(v)) : v;
}

static double parseFloat(const QString& s, bool& ok) {
    QString t = s.trimmed();
    ok = false;
    if (t.isEmpty()) return 0;
    for (QChar c : t)
        if (!(c.isDigit() || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+') ||
            c.unicode() > 127)
            return 0;
    return t.toDouble(&ok);
}

int64_t strToInt(const QString& s, bool& ok) {
    return parseInt(s, ok);
}
double strToFloat(const QString& s, bool& ok) {
    return parseFloat(s, ok);
}

// Being noreturn lets the conversions below end their switches on this call without a return
// value. It has no node to report, so evaluation code calls them inside guarded.
[[noreturn]] static void convertFail(const Value& v, const char* to) {
    throw ScriptError(QStringLiteral("Cannot convert Variant of type \"%1\" to type \"%2\"")
                          .arg(typeName(v.t), QLatin1String(to)));
}

int64_t Value::asInt() const {
    switch (t) {
        case VT::Empty:
        case VT::Null:
            return 0;
        case VT::Int:
            return i;
        case VT::Float: {
            // The limit lies just under 2^63 (about 9.223e18), so the cast below cannot overflow.
            // NaN and the infinities are refused first, as they have no integer value.
            if (!std::isfinite(f) || std::fabs(f) > 9.2e18) convertFail(*this, "Integer");
            // Rounds to nearest, with ties going to the even number under the default rounding
            // mode: 2.5 becomes 2 and 3.5 becomes 4.
            return int64_t(std::nearbyint(f));
        }
        case VT::Bool:
            return b ? 1 : 0;
        case VT::Str: {
            bool ok;
            // Text must be a whole number here: "12" converts, while "1.5" fails on the dot
            // instead of being rounded.
            int64_t v = parseInt(s, ok);
            if (!ok) convertFail(*this, "Integer");
            return v;
        }
        default:
            convertFail(*this, "Integer");
    }
}

double Value::asFloat() const {
    switch (t) {
        case VT::Empty:
        case VT::Null:
            return 0;
        case VT::Int:
            return double(i);
        case VT::Float:
            return f;
        case VT::Bool:
            return b ? 1 : 0;
        case VT::Str: {
            bool ok;
            double v = parseFloat(s, ok);
            if (!ok) convertFail(*this, "Float");
            return v;
        }
        default:
            convertFail(*this, "Float");
    }
}

bool Value::asBool() const {
    switch (t) {
        case VT::Empty:
        case VT::Null:
            return false;
        case VT::Int:
            return i != 0;
        case VT::Float:
            return f != 0;
        case VT::Bool:
            return b;
        case VT::Str: {
            // The two words are matched in any letter case before numbers are tried. Other text
            // must parse as a number, so "0" is false, "2.5" is true, and empty text fails.
            if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
            if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
            bool ok;
            double v = parseFloat(s, ok);
            if (!ok) convertFail(*this, "Boolean");
            return v != 0;
        }
        default:
            convertFail(*this, "Boolean");
    }
}

QString Value::asStr() const {
    switch (t) {
        case VT::Empty:
        case VT::Null:
            return QString();
        case VT::Int:
            return QString::number(i);
        case VT::Float:
            return floatToStr(f);
        case VT::Bool:
            return b ? QStringLiteral("True") : QStringLiteral("False");
        case VT::Str:
            return s;
        default:
            convertFail(*this, "String");
    }
}

// Maps a host value to a script value. An invalid variant becomes Empty and a null one Null; types
// without a case below arrive as their text.
Value Value::fromVariant(const QVariant& v) {
    if (!v.isValid()) return Value();
    // Text is exempt from the null test, so a null string becomes a text value through the default
    // case and not Null.
    if (v.isNull() && v.typeId() != QMetaType::QString) return Value::null();
    switch (v.typeId()) {
        case QMetaType::Bool:
            return fromBool(v.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Char:
            return fromInt(v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return fromFloat(v.toDouble());
        default:
            return fromStr(v.toString());
    }
}

QVariant Value::toVariant() const {
    switch (t) {
        case VT::Empty:
            return QVariant();
        case VT::Null:
            // A variant of nullptr_t is valid but null, which keeps Null apart from Empty on the
            // way out and lets fromVariant turn it back into Null.
            return QVariant(QMetaType::fromType<std::nullptr_t>());
        case VT::Int:
            return QVariant(qlonglong(i));
        case VT::Float:
            return QVariant(f);
        case VT::Bool:
            return QVariant(b);
        case VT::Str:
            return QVariant(s);
        default:
            // Arrays, records, objects and the other handle kinds have no host form here and leave
            // as an invalid variant, the same as Empty.
            return QVariant();
    }
}

Value Value::field(const QString& name) const {
    // The cast gives null for an empty handle as well as for another kind of object, so both
    // cases, like an unknown field name, yield an Empty value.
    auto* r = dynamic_cast<Record*>(h.get());
    if (!r) return Value();
    int k = r->type->fieldIndex(name);
    return k < 0 ? Value() : r->fields[size_t(k)];
}
// Writes into the record behind the handle, so other values holding the same handle see the
// change. A value that is no record, or a name the type lacks, is ignored silently.
void Value::setField(const QString& name, Value v) {
    auto* r = dynamic_cast<Record*>(h.get());
    if (!r) return;
    int k = r->type->fieldIndex(name);
    if (k >= 0) r->fields[size_t(k)] = std::move(v);
}
int Value::count() const {
    auto* a = dynamic_cast<Array*>(h.get());
    return a ? int(a->items.size()) : 0;
}
Value Value::item(int index) const {
    auto* a = dynamic_cast<Array*>(h.get());
    // The index counts from 0 whatever the array's low bound is; VariantIndex is where low gets
    // subtracted. Out of range gives Empty, not an error.
    if (!a || index < 0 || index >= int(a->items.size())) return Value();
    return a->items[size_t(index)];
}
void Value::append(Value v) {
    if (auto* a = dynamic_cast<Array*>(h.get())) a->items.push_back(std::move(v));
}
void* Value::native() const {
    auto* o = dynamic_cast<Obj*>(h.get());
    // A destroyed object still has its Obj behind the handle, so the flag must be tested before
    // the host pointer is handed out.
    return o && !o->destroyed ? o->native : nullptr;
}
bool Value::isNil() const {
    // Only the handle is tested, not the tag, so a value that carries no handle counts as nil
    // whatever its type.
    return !h;
}
QString Value::className() const {
    auto* o = dynamic_cast<Obj*>(h.get());
    return o ? o->cls->name : QString();
}

// Gives the tag of a type's zero value. Empty means that no tag alone will do: defaultValue then
// builds a record or array, or leaves the value Empty. Character sets are held as text, so they
// are sorted out before their kind is looked at.
VT zeroKind(const Type* t) {
    switch (t->isCharSet() ? TK::Str : t->kind) {
        case TK::Int:
        case TK::Enum:
        case TK::Set:
            return VT::Int;
        case TK::Float:
            return VT::Float;
        case TK::Bool:
            return VT::Bool;
        case TK::ClassRef:
            return VT::Class;
        case TK::Str:
            return VT::Str;
        case TK::Class:
        case TK::Nil:
            return VT::Object;
        case TK::Func:
            return VT::Func;
        default:
            return VT::Empty;
    }
}

Value defaultValue(Type* t) {
    Value v;
    if (const VT k = zeroKind(t); k != VT::Empty) {
        v.t = k;
        return v;
    }
    switch (t->kind) {
        case TK::Record: {
            // a static array's elements, or the fields
            const size_t n = t->isStatic() ? size_t(t->hi - t->lo + 1) : t->fields.size();
            // Static arrays are stored as records with one slot per element: bounds 1 to 10 give
            // 10 slots. Each slot gets its own defaultValue call, so nested records and arrays are
            // not shared between slots.
            auto r = newRecord(t, n);
            for (size_t k = 0; k < n; ++k)
                r->fields[k] = defaultValue(t->isStatic() ? t->elem : t->fields[k].type);
            v.t = VT::Record;
            v.h = std::move(r);
            break;
        }
        case TK::Array:
        case TK::ArrayOfConst:
            v.t = VT::Array;
            v.h = std::make_shared<Array>(t);
            break;
        default:
            break;
    }
    return v;
}

// ---- Variants -------------------------------------------------------------------------------

void VarBin::eval(Exec& x, Value& out) {
    // Both operands are evaluated, left first, before guarded starts; only the conversions and the
    // arithmetic run inside it.
    Value l, r;
    a->eval(x, l);
    b->eval(x, r);
    guarded(x, this, [&] {
        // Text on either side makes Add a concatenation, so "1" + 2 gives "12". Other operators
        // turn text into a number: "5" - 2 gives the Float 3.
        if (op == Op::Add && (l.t == VT::Str || r.t == VT::Str)) {
            const QString ls = l.asStr(), rs = r.asStr();
            // Asks for the memory before the joined text is built, at two bytes per UTF-16 unit:
            // lengths 3 and 4 ask for 14 bytes.
            reserveMemory(x, this, 2 * (int64_t(ls.size()) + rs.size()));
            out = Value::fromStr(ls + rs);
            return;
        }
        // Empty and Null count as the integer 0 and Booleans as 0 or 1, so Empty + 5 stays the
        // Integer 5 and True + True gives 2.
        bool ints = (l.t == VT::Int || l.t == VT::Bool || l.t == VT::Empty || l.t == VT::Null) &&
                    (r.t == VT::Int || r.t == VT::Bool || r.t == VT::Empty || r.t == VT::Null);
        // Division takes the Float path even for two integers: 7 / 2 gives 3.5.
        if (op == Op::Div || !ints) {
            double p = l.asFloat(), q = r.asFloat();
            if (op == Op::Div && q == 0) raise(x, this, QStringLiteral("Division by zero"));
            switch (op) {
                case Op::Add:
                    out = Value::fromFloat(p + q);
                    break;
                case Op::Sub:
                    out = Value::fromFloat(p - q);
                    break;
                case Op::Mul:
                    out = Value::fromFloat(p * q);
                    break;
                default:
                    out = Value::fromFloat(p / q);
                    break;
            }
            return;
        }
        // Unsigned arithmetic wraps modulo 2^64 where signed overflow would be undefined: the
        // largest integer plus 1 gives the lowest. The default case below multiplies, so a new
        // operator needs its own case in both switches.
        uint64_t p = uint64_t(l.asInt()), q = uint64_t(r.asInt());
        switch (op) {
            case Op::Add:
                out = Value::fromInt(int64_t(p + q));
                break;
            case Op::Sub:
                out = Value::fromInt(int64_t(p - q));
                break;
            default:
                out = Value::fromInt(int64_t(p * q));
                break;
        }
    });
}

void FromVariant::eval(Exec& x, Value& out) {
    Value v;
    a->eval(x, v);
    guarded(x, this, [&] {
        switch (to) {
            case TK::Int:
                out = Value::fromInt(v.asInt());
                break;
            case TK::Float:
                out = Value::fromFloat(v.asFloat());
                break;
            case TK::Bool:
                out = Value::fromBool(v.asBool());
                break;
            default:
                // Any target other than Int, Float or Bool is taken as text.
                out = Value::fromStr(v.asStr());
                break;
        }
    });
}
int64_t FromVariant::evalInt(Exec& x) {
    // Runs the general eval and picks the integer member, which holds the result only when the
    // target kind is Int. The three methods below depend on their own kinds in the same way.
    Value v;
    eval(x, v);
    return v.i;
}
double FromVariant::evalFloat(Exec& x) {
    Value v;
    eval(x, v);
    return v.f;
}
bool FromVariant::evalBool(Exec& x) {
    Value v;
    eval(x, v);
    return v.b;
}
QString FromVariant::evalStr(Exec& x) {
    Value v;
    eval(x, v);
    return v.s;
}

// ---- Arrays and objects in Variants ---------------------------------------------------------

[[noreturn]] static void cannotConvert(Exec& x, const Node* at, const Value& v, const QString& to) {
    // Same wording as convertFail, but raised at a node, for mismatches found by looking at the
    // tag instead of by a failed conversion.
    raise(x, at,
          QStringLiteral("Cannot convert Variant of type \"%1\" to type \"%2\"")
              .arg(typeName(v.t), to));
}

// Converts a value to a declared type or raises at the given node. Scalars go through the Value
// conversions; objects and arrays are checked by tag first, which is what makes the static casts
// below valid.
Value variantTo(Exec& x, const Node* at, Value v, Type* t) {
    switch (t->kind) {
        case TK::Variant:
            if (v.t == VT::Record) cannotConvert(x, at, v, QStringLiteral("Variant"));
            return v;
        case TK::Int:
        case TK::Enum: {
            int64_t i = 0;
            guarded(x, at, [&] { i = v.asInt(); });
            // A number that converts well may still name no member of the enumeration, so the
            // ordinal is checked separately.
            if (t->kind == TK::Enum && !t->hasOrdinal(i))
                raise(x, at, QStringLiteral("Value out of range"));
            return Value::fromInt(i);
        }
        case TK::Float: {
            double f = 0;
            guarded(x, at, [&] { f = v.asFloat(); });
            return Value::fromFloat(f);
        }
        case TK::Bool: {
            bool b = false;
            guarded(x, at, [&] { b = v.asBool(); });
            return Value::fromBool(b);
        }
        case TK::Str: {
            QString s;
            guarded(x, at, [&] { s = v.asStr(); });
            return Value::fromStr(std::move(s));
        }
        case TK::Class: {
            if (v.t == VT::Empty || v.t == VT::Null) return Value::nil();
            if (v.t != VT::Object) cannotConvert(x, at, v, t->cls->name);
            auto* o = static_cast<Obj*>(v.h.get());
            // A nil object has no class to test and passes for any class type.
            if (o && !o->cls->inherits(t->cls))
                raise(x, at,
                      QStringLiteral("Cannot cast instance of type \"%1\" to class \"%2\"")
                          .arg(o->cls->name, t->cls->name));
            return v;
        }
        case TK::Array: {
            // The same array when its elements are of the type, else a converted copy.
            if (v.t == VT::Empty || v.t == VT::Null) return defaultValue(t);
            if (v.t != VT::Array) cannotConvert(x, at, v, QStringLiteral("array"));
            auto* a = static_cast<Array*>(v.h.get());
            // Element types match if they are the same type object, or share a kind up to Variant
            // in the TK order; later kinds need the same type object. A shared result lets writes
            // reach the source array, a copy does not.
            if (a->type->elem == t->elem ||
                (a->type->elem->kind == t->elem->kind && t->elem->kind <= TK::Variant)) {
                // An array whose low bound is not 0 is copied even when its elements match.
                if (a->low == 0) return v;
            }
            // Nested arrays recurse through this function, so each copied level counts against the
            // depth limit. The check comes before the increment, so raising here leaves the
            // counter as it was.
            if (x.depth >= x.maxDepth) raise(x, at, QStringLiteral("Stack overflow"));
            ++x.depth;
            // Restores the depth on every way out, including an element conversion that raises
            // halfway through the loop.
            struct Down {
                Exec& x;
                ~Down() { --x.depth; }
            } down{x};
            auto r = std::make_shared<Array>(t);
            r->items.reserve(a->items.size());
            // Each element is converted by the same rules: 1, "2" and 3.0 become 1, 2 and 3 for an
            // Int element type. One failure abandons the whole copy and leaves the source
            // untouched.
            for (const Value& item : a->items) r->items.push_back(variantTo(x, at, item, t->elem));
            Value out;
            out.t = VT::Array;
            out.h = std::move(r);
            return out;
        }
        default:
            cannotConvert(x, at, v, t->name);
    }
}

// Finds the array and the zero-based slot for eval and assign. The caller owns hold, which must
// outlive the returned pointer because it keeps the array alive.
Array* VariantIndex::array(Exec& x, Value& hold, int64_t& k) {
    base->eval(x, hold);
    if (hold.t != VT::Array) raise(x, this, QStringLiteral("Variant is not an array"));
    auto* a = static_cast<Array*>(hold.h.get());
    // With a low bound of 1, index 3 means slot 2. The size is read after the index expression has
    // run, so the bounds check sees what that expression did to the array.
    k = index->evalInt(x) - a->low;
    if (k < 0 || k >= int64_t(a->items.size()))
        raise(x, this, QStringLiteral("Index out of bounds"));
    return a;
}
void VariantIndex::eval(Exec& x, Value& out) {
    Value hold;
    int64_t k;
    Array* a = array(x, hold, k);
    // Elements leave as Variants, so a record element raises here.
    out = variantTo(x, this, a->items[size_t(k)], x.program->d->tVariant);
}
void VariantIndex::assign(Exec& x, Value& v) {
    Value hold;
    int64_t k;
    Array* a = array(x, hold, k);
    // The value is converted to the element type before the slot is touched, so a failed
    // conversion leaves the old element in place. The store then changes the array itself, seen by
    // all values that share it.
    Value item = variantTo(x, this, std::move(v), a->type->elem);
    a->items[size_t(k)] = std::move(item);
}

}  // namespace fxn::script
