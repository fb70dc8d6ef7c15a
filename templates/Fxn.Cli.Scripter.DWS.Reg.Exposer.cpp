// The registrar base, the member declaration parser and dump, and the shared conversions.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Exposer.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace fxn {

using namespace fxn::script;

// Supports the registration of the script API: it parses member declarations written as text,
// prints them and whole units back as text, and converts values between script and native code. A
// registrar receives its unit through RegisterInUnit, which then runs its Register. Native objects
// handed to script as plain TObject are noted by address in one table shared by the program, with
// a kind and an owner. A handle coming back from script counts only while its entry is there, so
// whoever frees such an object must remove it first.
QString FxnApiCreateRefusedText() {
    return QStringLiteral("This object can't be created from script. Use global instance instead.");
}

// The unit is stored before Register runs, so Register can use it. It stays stored even if
// Register throws, and a second try is then refused.
void TDwsReg_ObjectExposer::RegisterInUnit(script::Unit& aUnit) {
    if (FUnit)
        throw EFxnScripterRegistration(
            QStringLiteral("FXN Api DWS registration must only be done once."));
    FUnit = &aUnit;
    Register();
}

// ---- Declarations ---------------------------------------------------------------------------

namespace {

// Marked as not returning, so callers can go on below it as if the declaration were well formed.
[[noreturn]] void badDeclaration(const QString& d) {
    throw EFxnScriptApi(QStringLiteral("Malformed member declaration \"%1\"").arg(d));
}

// Tries the fixed words first, then a quoted string, then a whole number; anything else, such as
// 1.5, is malformed. In quoted text a doubled quote stands for one: 'it''s' gives it's.
QVariant parseDefault(const QString& text, const QString& d) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    // nil is an invalid variant, the same as no value at all, which is why ParamDecl needs
    // hasDefault beside the value.
    if (text.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) return QVariant();
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    bool ok = false;
    int v = text.toInt(&ok);
    if (!ok) badDeclaration(d);
    return v;
}

// Reverses parseDefault, doubling quotes again. Words come out in one spelling, so "true" is
// printed as "True".
QString defaultText(const ParamDecl& p) {
    const QVariant& v = p.defaultValue;
    if (!v.isValid()) return QStringLiteral("nil");
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : "False";
    if (v.typeId() == QMetaType::QString)
        return u'\'' + v.toString().replace(QLatin1String("'"), QLatin1String("''")) + u'\'';
    return v.toString();
}

// Var and Out are both printed as "var", and an empty list gives no brackets.
QString paramsText(const std::vector<ParamDecl>& ps) {
    if (ps.empty()) return QString();
    QStringList parts;
    for (const ParamDecl& p : ps) {
        QString s = p.mode == ParamMode::Const                             ? "const "
                    : p.mode == ParamMode::Var || p.mode == ParamMode::Out ? "var "
                                                                           : "";
        s += p.name + QStringLiteral(": ") + p.type;
        if (p.hasDefault) s += QStringLiteral(" = ") + defaultText(p);
        parts << s;
    }
    return u'(' + parts.join(QStringLiteral("; ")) + u')';
}

}  // namespace

script::MethodDecl FxnApiParseMember(const QString& d) {
    // The pattern is strict about lower-case keywords and single spaces. "function Find(const s:
    // String; n: Integer = 0): Integer; overload" yields the name Find, the text between the
    // brackets, the result Integer and the overload mark.
    static const QRegularExpression head(
        QStringLiteral("^(private |protected )?(function|procedure) (\\w+)(?:\\((.*)\\))?"
                       "(?:: ([\\w ]+?))?(; overload)?$"));
    static const QRegularExpression param(
        QStringLiteral("^(const |var )?(\\w+): ([\\w ]+?)(?: = (.+))?$"));
    const QRegularExpressionMatch m = head.match(d);
    if (!m.hasMatch()) badDeclaration(d);
    MethodDecl r;
    r.visibility = m.captured(1) == QLatin1String("private ")     ? Visibility::Private
                   : m.captured(1) == QLatin1String("protected ") ? Visibility::Protected
                                                                  : Visibility::Public;
    const bool isFunction = m.captured(2) == QLatin1String("function");
    r.name = m.captured(3);
    r.result = m.captured(5);
    // Refuses both a function without a result and a procedure with one.
    if (isFunction == r.result.isEmpty()) badDeclaration(d);
    r.isOverload = !m.captured(6).isEmpty();
    if (m.hasCaptured(4)) {
        // Cuts at every semicolon, even inside quotes, so a default text can't contain one. Empty
        // brackets give one empty part, which fails to match: a member without parameters has to
        // leave the brackets out.
        for (const QString& part : m.captured(4).split(u';')) {
            const QRegularExpressionMatch pm = param.match(part.trimmed());
            if (!pm.hasMatch()) badDeclaration(d);
            ParamDecl p;
            // The pattern knows no "out", so parsing never yields ParamMode::Out.
            p.mode = pm.captured(1) == QLatin1String("const ") ? ParamMode::Const
                     : pm.captured(1) == QLatin1String("var ") ? ParamMode::Var
                                                               : ParamMode::Value;
            p.name = pm.captured(2);
            p.type = pm.captured(3);
            if (pm.hasCaptured(4)) {
                p.hasDefault = true;
                p.defaultValue = parseDefault(pm.captured(4), d);
            }
            r.params.push_back(p);
        }
    }
    return r;
}

// Writes the form FxnApiParseMember reads. A method holds no mark for function or procedure; an
// empty result makes it a procedure.
QString FxnApiMemberText(const script::MethodDecl& m) {
    QString s = m.visibility == Visibility::Private     ? QStringLiteral("private ")
                : m.visibility == Visibility::Protected ? QStringLiteral("protected ")
                                                        : QString();
    s += (m.result.isEmpty() ? QStringLiteral("procedure ") : QStringLiteral("function ")) + m.name;
    s += paramsText(m.params);
    if (!m.result.isEmpty()) s += QStringLiteral(": ") + m.result;
    if (m.isOverload) s += QStringLiteral("; overload");
    return s;
}

// Prints declarations in the order the unit holds them, one per line, with class members indented
// below their class, so two dumps can be compared as text.
QString FxnApiDumpUnit(const script::Unit& u) {
    QStringList out;
    for (const Unit::Decl& d : u.decls()) {
        switch (d.kind) {
            case Unit::Decl::Enum: {
                QStringList vs;
                // The value shown is the position in the list: names A and B give "A = 0, B = 1".
                for (int i = 0; i < d.names.size(); ++i)
                    vs << QStringLiteral("%1 = %2").arg(d.names[i]).arg(i);
                out << QStringLiteral("enum %1 = (%2)").arg(d.name, vs.join(QStringLiteral(", ")));
                break;
            }
            case Unit::Decl::Record: {
                QStringList fs;
                for (const auto& f : d.fields) fs << f.first + QStringLiteral(": ") + f.second;
                out << QStringLiteral("record %1 = (%2)")
                           .arg(d.name, fs.join(QStringLiteral("; ")));
                break;
            }
            case Unit::Decl::Array:
                out << QStringLiteral("array %1 of %2").arg(d.name, d.type);
                break;
            case Unit::Decl::Alias:
                out << QStringLiteral("type %1 = %2").arg(d.name, d.type);
                break;
            case Unit::Decl::Constant:
                out << QStringLiteral("const %1: %2 = %3").arg(d.name, d.type, d.value.toString());
                break;
            case Unit::Decl::FuncType:
                out << QStringLiteral("functype %1%2: %3")
                           .arg(d.name, paramsText(d.params), d.type);
                break;
            case Unit::Decl::Function:
                // Functions and classes are held apart from the declaration list, which carries
                // just their index.
                out << FxnApiMemberText(u.functionAt(d.index));
                break;
            case Unit::Decl::Class: {
                const ClassDecl& c = u.classAt(d.index);
                out << QStringLiteral("class %1(%2)").arg(c.name, c.ancestor);
                for (const MethodDecl& k : c.constructors)
                    out << QStringLiteral("  constructor ") + k.name + paramsText(k.params);
                for (const MethodDecl& m : c.methods)
                    out << QStringLiteral("  ") + FxnApiMemberText(m);
                for (const PropertyDecl& p : c.properties) {
                    QString s = QStringLiteral("  property %1: %2").arg(p.name, p.type);
                    // A property shows only the accessors it has, so one without a write method
                    // ends after "read".
                    if (!p.readMethod.isEmpty()) s += QStringLiteral(" read ") + p.readMethod;
                    if (!p.writeMethod.isEmpty()) s += QStringLiteral(" write ") + p.writeMethod;
                    out << s;
                }
                break;
            }
            case Unit::Decl::Instance:
                out << QStringLiteral("var %1: %2").arg(d.name, d.type);
                break;
        }
    }
    return out.join(u'\n') + u'\n';
}

// ---- Live objects ---------------------------------------------------------------------------

namespace {
// What the table knows about an address; the owner serves only for comparison in Remove and is not
// followed.
struct LiveObject {
    int kind;
    void* owner;
};
// Created on first use, so it also works during the start of other static objects. Nothing here
// locks it, so calls must not overlap between threads.
QHash<void*, LiveObject>& liveObjects() {
    static QHash<void*, LiveObject> objects;
    return objects;
}
}  // namespace

// Adding an address again replaces its entry, so the last kind and owner count. Null is never
// entered.
void TFxnApiObjects::Add(void* aNative, int aKind, void* anOwner) {
    if (aNative) liveObjects().insert(aNative, LiveObject{aKind, anOwner});
}

void TFxnApiObjects::Remove(void* aNative) {
    // Entries without an owner hold null there; going on with null would remove all of them.
    if (!aNative) return;
    auto& all = liveObjects();
    all.remove(aNative);
    // Drops what the object owned directly; entries owned by those need their own Remove. erase
    // returns the next position, so the loop header must not step as well.
    for (auto it = all.begin(); it != all.end();)
        it = it->owner == aNative ? all.erase(it) : std::next(it);
}

// An unknown address, or null, gives koNone.
int TFxnApiObjects::KindOf(void* aNative) {
    auto it = liveObjects().constFind(aNative);
    return it == liveObjects().constEnd() ? koNone : it->kind;
}

// ---- Conversions ----------------------------------------------------------------------------

namespace api {

namespace {
// Day zero of script date values, which count days with the time of day as the fraction.
const QDateTime& epoch() {
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}
}  // namespace

// Counts in local time. 1 January 1900, 06:00 is two days after day zero plus a quarter, so 2.25.
// Before day zero the fraction still counts forward: 29 December 1899, 06:00 is -0.75.
double ToScriptDateTime(const QDateTime& aValue) {
    if (!aValue.isValid()) return 0;
    const QDateTime local = aValue.toLocalTime();
    const qint64 days = epoch().date().daysTo(local.date());
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime FromScriptDateTime(double aValue) {
    // The check comes before the cast below, since converting NaN or a number too large to an
    // integer is undefined.
    if (!std::isfinite(aValue) || aValue < -693593.0 || aValue > 2958466.0) return QDateTime();
    // Rounding down, not towards zero, matches ToScriptDateTime: -0.75 gives day -1 and a fraction
    // of 0.25, again 06:00.
    const qint64 days = qint64(std::floor(aValue));
    // A fraction just below 1 may round to the full 86400000; addMSecs then carries into the next
    // day.
    const int ms = int(std::llround((aValue - double(days)) * 86400000.0));
    return QDateTime(epoch().date().addDays(days), QTime(0, 0)).addMSecs(ms);
}

// The native pointer has no type of its own, so the class name is checked before the cast. A nil
// value gives nullptr, which callers have to expect.
TFxnScriptStringList* ListArg(const Value& v) {
    void* p = v.native();
    if (!p) return nullptr;
    const QString cls = v.className();
    if (cls.compare(QLatin1String("TStrings"), Qt::CaseInsensitive) != 0 &&
        cls.compare(QLatin1String("TStringList"), Qt::CaseInsensitive) != 0)
        throw EFxnScriptApi(QStringLiteral("Invalid class typecast"));
    return static_cast<TFxnScriptStringList*>(p);
}

TFxnScriptStream* StreamArg(const Value& v) {
    void* p = v.native();
    if (!p) return nullptr;
    const QString cls = v.className();
    if (cls.compare(QLatin1String("TStream"), Qt::CaseInsensitive) != 0 &&
        cls.compare(QLatin1String("TMemoryStream"), Qt::CaseInsensitive) != 0)
        throw EFxnScriptApi(QStringLiteral("Invalid class typecast"));
    auto* s = static_cast<TFxnScriptStream*>(p);
    // The class name alone is not enough: only a stream with its data in memory is accepted.
    if (!s->Memory) throw EFxnScriptApi(QStringLiteral("Invalid class typecast"));
    return s;
}

bool IsListType(const QString& aType) {
    return aType.compare(QLatin1String("TStringList"), Qt::CaseInsensitive) == 0 ||
           aType.compare(QLatin1String("TStrings"), Qt::CaseInsensitive) == 0;
}

Value NewList(CallContext& c, const QStringList& aItems) {
    if (!c.declares(QStringLiteral("TStringList"))) return Value::nil();
    auto list = std::make_unique<TFxnScriptStringList>();
    list->Strings = aItems;
    // Objects runs parallel to Strings, so three strings need three nil entries.
    for (qsizetype i = 0; i < aItems.size(); ++i) list->Objects.append(Value::nil());
    Value v = c.newObject(QStringLiteral("TStringList"), list.get(), true);
    // Released only after newObject has returned; if that throws, the pointer still frees the
    // list.
    list.release();
    return v;
}

Value NewStream(CallContext& c, const QByteArray& aBytes) {
    auto s = std::make_unique<TFxnScriptStream>();
    // Without this mark StreamArg would refuse the stream when script passes it back.
    s->Memory = true;
    s->Data = aBytes;
    Value v = c.newObject(QStringLiteral("TMemoryStream"), s.get(), true);
    s.release();
    return v;
}

Value StringArray(CallContext& c, const QString& aType, const QStringList& aItems) {
    Value a = c.newArray(aType.isEmpty() ? QStringLiteral("TStringDynArray") : aType);
    for (const QString& s : aItems) a.append(Value::fromStr(s));
    return a;
}

// A list type is read through its native list, where nil counts as empty; any other type is read
// as a script array.
QStringList StringsOf(const Value& v, const QString& aType) {
    if (IsListType(aType)) {
        TFxnScriptStringList* list = ListArg(v);
        return list ? list->Strings : QStringList();
    }
    QStringList r;
    for (int k = 0; k < v.count(); ++k) r << v.item(k).asStr();
    return r;
}

Value TypeDefault(CallContext& c, const QString& aType) {
    // Type names are compared in lower case, so the names below must be written that way.
    const QString t = aType.toLower();
    if (t == QLatin1String("boolean")) return Value::fromBool(false);
    if (t == QLatin1String("string")) return Value::fromStr(QString());
    if (t == QLatin1String("integer") || t == QLatin1String("tcolor") ||
        t == QLatin1String("cardinal"))
        return Value::fromInt(0);
    if (t == QLatin1String("float") || t == QLatin1String("tdatetime")) return Value::fromFloat(0);
    if (t == QLatin1String("variant")) return Value();
    return c.newRecord(aType);  // records, arrays, enumerations
}

}  // namespace api

// The script sees a plain TObject, so the kind is kept in the table for the way back. Unlike in
// NewList the last argument is false and nothing is released here.
api::Value api::Conv<TFxnApiObjectResult>::To(CallContext& c, const TFxnApiObjectResult& x,
                                              const QString&) {
    if (!x.Native || !c.declares(QStringLiteral("TObject"))) return Value::nil();
    TFxnApiObjects::Add(x.Native, x.Kind, x.Owner);
    return c.newObject(QStringLiteral("TObject"), x.Native, false);
}

TFxnApiObjectRef api::Conv<TFxnApiObjectRef>::From(CallContext&, const Value& v, const QString&) {
    void* p = v.native();
    const int kind = TFxnApiObjects::KindOf(p);
    // The address is only looked up, not read, so a handle whose object was removed gives an empty
    // reference instead of touching freed memory.
    if (!p || kind == TFxnApiObjects::koNone) return {};
    return TFxnApiObjectRef{p, kind};
}

}  // namespace fxn
