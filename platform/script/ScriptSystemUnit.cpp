// The built-in unit System, by family: strings, conversions, mathematics, dates and times.
#include <cmath>
#include <optional>
#include <random>
#include <QDateTime>
#include <QRegularExpression>
#include "platform/script/ScriptInternal.h"

namespace fxn::script {

// Fills the script unit System with its built-in routines, array types and constants.
// registerSystemUnit creates the unit, adds the types and the var... constants, then hands one Fn
// adder to a register function per family. Each routine is a lambda that reads its arguments from
// the CallContext by position, computes with Qt or the standard library, and leaves its answer
// through setResult or by writing a Var parameter. Failures leave as ScriptError exceptions. Dates
// travel as Float values: whole days counted from kEpoch plus the fraction of the day. The random
// routines are the ones that keep state between calls, in one shared generator.
int64_t strToInt(const QString& s, bool& ok);
// Both parsers report success through ok, and the callers here use the returned number only when
// ok is true.
double strToFloat(const QString& s, bool& ok);

// ---- System unit ----------------------------------------------------------------------------

namespace {

// The type is given by its script name as text; PV and PD start from the same two fields and add
// the mode or the default.
ParamDecl P(const char* name, const char* type) {
    return ParamDecl{name, type};
}
// A Var parameter is written back by assigning to c.arg(n), so the index in the lambda must match
// the place in the parameter list.
ParamDecl PV(const char* name, const char* type) {
    ParamDecl p{name, type};
    p.mode = ParamMode::Var;
    return p;
}
// The default stands in for an omitted argument, so the lambda reads the parameter by index
// without testing whether it was passed.
ParamDecl PD(const char* name, const char* type, QVariant def) {
    ParamDecl p{name, type};
    p.hasDefault = true;
    p.defaultValue = std::move(def);
    return p;
}

// Throws with a message only. Conversion errors and Assert build their ScriptError themselves
// because they also pass a second argument such as "econverterror". Being noreturn, it can end a
// branch that yields no value.
[[noreturn]] void fail(const QString& msg) {
    throw ScriptError(msg);
}

// Turns an already rounded double into an integer. Converting a NaN, an infinity or a value
// outside int64_t is undefined in C++, so those are refused first. The limit 9.2e18 lies just
// under 2^63 (about 9.223e18), so a few representable values near the ends are refused as well.
int64_t roundChecked(double f) {
    if (!std::isfinite(f) || std::fabs(f) >= 9.2e18)
        fail(QStringLiteral("Invalid floating point operation"));
    return int64_t(f);
}

// Drops every leading character up to and including the blank (code 32), which takes in tabs, line
// ends and other control characters. Wider Unicode spaces such as the no-break space stay. A
// string of blanks only becomes empty.
QString trimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= ' ') ++i;
    return s.mid(i);
}
// Mirror of trimLeft with the same idea of a blank; i ends as the length to keep, 0 when nothing
// but blanks is found.
QString trimRight(const QString& s) {
    qsizetype i = s.size();
    while (i > 0 && s[i - 1].unicode() <= ' ') --i;
    return s.left(i);
}

// Builds the script array through the context under the type name that registerSystemUnit
// declares, so the two spellings must stay equal. An empty list gives an array with no elements.
Value strArray(CallContext& c, const QStringList& parts) {
    Value v = c.newArray(QStringLiteral("TStringDynArray"));
    for (auto& p : parts) v.append(Value::fromStr(p));
    return v;
}

// Variant type codes of VarType, also declared as the unit's var... constants.
constexpr std::pair<const char*, int> kVarTypes[] = {
    {"varEmpty", 0},    {"varNull", 1},     {"varDouble", 5},       {"varBoolean", 11},
    {"varUnknown", 13}, {"varInt64", 20},   {"varUString", 0x0102}, {"varArray", 0x2000},
    {"varInteger", 3},  {"varVariant", 12}, {"varString", 0x0100},
};
// Maps the run-time tag of a value to the code VarType returns. Integers report 20 (varInt64),
// never 3 (varInteger), and strings report 0x0102, never 0x0100; the other two codes are constants
// that VarArrayCreate also accepts.
int64_t varTypeCode(const Value& v) {
    switch (v.t) {
        case VT::Empty:
            return 0;
        case VT::Null:
            return 1;
        case VT::Int:
            return 20;
        case VT::Float:
            return 5;
        case VT::Bool:
            return 11;
        case VT::Str:
            return 0x0102;
        case VT::Array: {  // varArray with the code of the element type
            // An array type without an element type counts as an array of Variant. The element
            // code is joined to 0x2000 by a bitwise or: an Integer array gives 0x2000 | 20 =
            // 0x2014, a String array 0x2102.
            const Type* et = static_cast<const Array*>(v.h.get())->type->elem;
            const TK k = et ? et->kind : TK::Variant;
            return 0x2000 | (k == TK::Int       ? 20
                             : k == TK::Float   ? 5
                             : k == TK::Bool    ? 11
                             : k == TK::Str     ? 0x0102
                             : k == TK::Variant ? 12
                                                : 13);
        }
        default:
            return 13;  // objects, records, references, routines
    }
}

// The date and time texts the conversions read: "yyyy-mm-dd", "hh:nn[:ss[.zzz]]", or both
// separated by a blank or "T" with an optional "Z" (the forms DateTimeToStr and
// DateTimeToISO8601 write).
enum class DateText { Date, Time, DateTime };
// Returns the day number with its fraction, or nullopt when the text does not fit, leaving it to
// the caller to throw or to use a default. For Time the result is the fraction alone; for DateTime
// a text without a time part means midnight.
std::optional<double> parseDateText(const QString& text, DateText part) {
    static const QRegularExpression date(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression time(
        QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?$"));
    // Outer blanks go first, because both patterns are anchored at both ends and would reject
    // them.
    const QString s = text.trimmed();
    QString datePart = part == DateText::Time ? QString() : s, timePart;
    if (part == DateText::Time) {
        timePart = s;
    } else if (part == DateText::DateTime) {
        // Splits at the first blank or "T". With no such separator the whole text stays in
        // datePart and timePart stays empty, so a date alone is accepted.
        const qsizetype cut = s.indexOf(QRegularExpression(QStringLiteral("[ T]")));
        if (cut >= 0) {
            datePart = s.left(cut);
            // Trimming again lets several blanks stand between date and time.
            timePart = s.mid(cut + 1).trimmed();
            // The "Z" is dropped without shifting the time: the number returned is the clock time
            // as written.
            if (timePart.endsWith('Z')) timePart.chop(1);
            // A separator promises a time. Without this test "2024-05-01T" or "2024-05-01 Z" would
            // pass as a plain date, since an empty timePart is skipped below.
            if (timePart.isEmpty()) return std::nullopt;
        }
    }
    double value = 0;
    if (part != DateText::Time) {
        const auto m = date.match(datePart);
        if (!m.hasMatch()) return std::nullopt;
        // The pattern checks only the digit counts; isValid then refuses days the calendar lacks,
        // such as 2023-02-29.
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid() || d.year() < 1) return std::nullopt;
        value = double(kEpoch.daysTo(d));
    }
    if (!timePart.isEmpty()) {
        const auto m = time.match(timePart);
        if (!m.hasMatch()) return std::nullopt;
        // Seconds and milliseconds may be absent: their captures are then empty and count as 0.
        // The fraction is padded on the right, because ".5" means 500 ms: "5" becomes "500", and
        // "25" becomes "250".
        const int h = m.captured(1).toInt(), n = m.captured(2).toInt(), sec = m.captured(3).toInt(),
                  ms = m.captured(4).leftJustified(3, '0').toInt();
        // Two digits allow up to 99, so the ranges are checked here. 24:00 and a leap second of 60
        // are refused; milliseconds need no check with three digits at most.
        if (h > 23 || n > 59 || sec > 59) return std::nullopt;
        // There are 86400000 ms in a day: 06:00 gives 21600000 / 86400000 = 0.25, which is added
        // to the whole days.
        value += (((h * 60 + n) * 60 + sec) * 1000 + ms) / 86400000.0;
    }
    return value;
}

// Adds one routine of the unit.
struct Fn {
    // Held by reference, so the unit must outlive the Fn. The registered lambdas never capture the
    // Fn, which therefore may end with registerSystemUnit.
    Unit& u;
    void operator()(const char* name, std::vector<ParamDecl> ps, const char* result,
                    NativeFn f) const {
        // The names are copied into QStrings here, so a caller may pass a pointer into a
        // temporary. An empty result name is what the procedures pass.
        u.addFunction(QString::fromLatin1(name), std::move(ps), QString::fromLatin1(result),
                      std::move(f));
    }
};
using C = CallContext;

// Script strings count characters from 1 and Qt from 0, so indexes lose 1 on the way in and found
// positions gain 1 on the way out. Positions and lengths are in UTF-16 units.
void registerStrings(const Fn& fn) {
    // An index below 1 is raised to 1 without shortening the count: Copy('abc', 0, 2) gives 'ab'.
    // A count of 0 or less, or an index past the end, gives an empty string.
    auto copy = [](C& c) {
        QString s = c.argStr(0);
        int64_t i = std::max<int64_t>(c.argInt(1), 1), n = c.argInt(2);
        if (n <= 0 || i > s.size()) return c.setResult(Value::fromStr(QString()));
        // The default count is INT64_MAX; it is cut to the string's length before it is narrowed
        // to qsizetype, and mid stops at the end by itself.
        c.setResult(
            Value::fromStr(s.mid(qsizetype(i - 1), qsizetype(std::min<int64_t>(n, s.size())))));
    };
    for (const char* name : {"Copy", "MidStr"})
        fn(name,
           {P("s", "String"), P("index", "Integer"), PD("count", "Integer", qlonglong(INT64_MAX))},
           "String", copy);
    // An index outside 1 to the length gives an empty string instead of an error.
    fn("CharAt", {P("s", "String"), P("index", "Integer")}, "String", [](C& c) {
        QString s = c.argStr(0);
        int64_t i = c.argInt(1);
        c.setResult(
            Value::fromStr(i < 1 || i > s.size() ? QString() : QString(s[qsizetype(i - 1)])));
    });
    fn("RevPos", {P("sub", "String"), P("s", "String")}, "Integer", [](C& c) {
        QString sub = c.argStr(0), s = c.argStr(1);
        // lastIndexOf gives -1 when nothing is found, so adding 1 yields 0, the script's "not
        // found". An empty sub is answered first, as Qt would report a match for it.
        c.setResult(Value::fromInt(sub.isEmpty() ? 0 : s.lastIndexOf(sub) + 1));
    });
    fn("LastDelimiter", {P("delims", "String"), P("s", "String")}, "Integer", [](C& c) {
        QString d = c.argStr(0), s = c.argStr(1);
        // Walks back from the end; k is the 1-based position of the character under test. For '.'
        // in 'a.b.c' it stops at 4, and with no delimiter in the string it ends at 0.
        qsizetype k = s.size();
        while (k > 0 && !d.contains(s[k - 1])) --k;
        c.setResult(Value::fromInt(k));
    });
    fn("StrDeleteLeft", {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
        // Clamping n to 0 up to the length makes a negative n remove nothing and a large n remove
        // all the text.
        c.setResult(Value::fromStr(
            c.argStr(0).mid(qsizetype(std::clamp<int64_t>(c.argInt(1), 0, c.argStr(0).size())))));
    });
    fn("StrDeleteRight", {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
        QString s = c.argStr(0);
        s.chop(qsizetype(std::clamp<int64_t>(c.argInt(1), 0, s.size())));
        c.setResult(Value::fromStr(s));
    });
    fn("StrToHtml", {P("s", "String")}, "String",
       [](C& c) { c.setResult(Value::fromStr(c.argStr(0).toHtmlEscaped())); });
    // The caller has to add the surrounding quotes. Quote, backslash and control characters are
    // escaped; everything else, non-ASCII text included, passes unchanged.
    fn("StrToJSON", {P("s", "String")}, "String", [](C& c) {
        // the text between the quotes of a JSON string
        QString out;
        for (QChar ch : c.argStr(0)) {
            const char16_t u = ch.unicode();
            if (u == '"' || u == '\\')
                out += QLatin1Char('\\') + ch;
            else if (u == '\n')
                out += QLatin1String("\\n");
            else if (u == '\r')
                out += QLatin1String("\\r");
            else if (u == '\t')
                out += QLatin1String("\\t");
            else if (u < 0x20)
                out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
        c.setResult(Value::fromStr(out));
    });
    fn("LeftStr", {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
        // A negative count is raised to 0 because Qt's left would take it as "the whole string";
        // RightStr does the same for right.
        c.setResult(Value::fromStr(c.argStr(0).left(qsizetype(std::max<int64_t>(0, c.argInt(1))))));
    });
    fn("RightStr", {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
        c.setResult(
            Value::fromStr(c.argStr(0).right(qsizetype(std::max<int64_t>(0, c.argInt(1))))));
    });
    // Shared by Pos and PosEx. The offset says where the search starts, but the result still
    // counts from the start of the string: 'a' in 'banana' from offset 3 is found at 4. An offset
    // below 1 counts as 1.
    auto pos = [](C& c) {
        QString sub = c.argStr(0), s = c.argStr(1);
        int64_t off = std::max<int64_t>(c.argInt(2), 1);
        // Without the empty test indexOf would report a match for an empty sub; here it is never
        // found.
        if (sub.isEmpty() || off > s.size()) return c.setResult(Value::fromInt(0));
        c.setResult(Value::fromInt(s.indexOf(sub, qsizetype(off - 1)) + 1));
    };
    fn("Pos", {P("sub", "String"), P("s", "String"), PD("offset", "Integer", 1)}, "Integer", pos);
    fn("PosEx", {P("sub", "String"), P("s", "String"), PD("offset", "Integer", 1)}, "Integer", pos);
    // Changes the caller's variable through parameter 0. An index outside the string or a count of
    // 0 or less leaves it untouched, and a count beyond the end removes up to the end.
    fn("Delete", {PV("s", "String"), P("index", "Integer"), P("count", "Integer")}, "", [](C& c) {
        QString s = c.arg(0).s;
        int64_t i = c.argInt(1), n = c.argInt(2);
        if (i < 1 || i > s.size() || n <= 0) return;
        s.remove(qsizetype(i - 1), qsizetype(std::min<int64_t>(n, s.size())));
        c.arg(0) = Value::fromStr(s);
    });
    fn("Insert", {P("src", "String"), PV("s", "String"), P("index", "Integer")}, "", [](C& c) {
        QString s = c.arg(1).s;
        // The position is forced into range, so an index of 0 inserts at the front and anything
        // past the end appends; length + 1 is the append position.
        int64_t i = std::clamp<int64_t>(c.argInt(2), 1, s.size() + 1);
        s.insert(qsizetype(i - 1), c.argStr(0));
        c.arg(1) = Value::fromStr(s);
    });
    // Both names get the same routine, as do the pairs for lower case, Copy and DupeString.
    for (const char* name : {"UpperCase", "AnsiUpperCase"})
        fn(name, {P("s", "String")}, "String",
           [](C& c) { c.setResult(Value::fromStr(c.argStr(0).toUpper())); });
    for (const char* name : {"LowerCase", "AnsiLowerCase"})
        fn(name, {P("s", "String")}, "String",
           [](C& c) { c.setResult(Value::fromStr(c.argStr(0).toLower())); });
    fn("Trim", {P("s", "String")}, "String",
       [](C& c) { c.setResult(Value::fromStr(trimLeft(trimRight(c.argStr(0))))); });
    fn("TrimLeft", {P("s", "String")}, "String",
       [](C& c) { c.setResult(Value::fromStr(trimLeft(c.argStr(0)))); });
    fn("TrimRight", {P("s", "String")}, "String",
       [](C& c) { c.setResult(Value::fromStr(trimRight(c.argStr(0)))); });
    fn("StrReplace", {P("s", "String"), P("old", "String"), P("new", "String")}, "String",
       [](C& c) {
           QString s = c.argStr(0), o = c.argStr(1);
           // An empty old text leaves the string as it is; Qt's replace would otherwise insert the
           // new text between all the characters.
           if (!o.isEmpty()) s.replace(o, c.argStr(2), Qt::CaseSensitive);
           c.setResult(Value::fromStr(s));
       });
    fn("StrBeginsWith", {P("s", "String"), P("x", "String")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argStr(0).startsWith(c.argStr(1)))); });
    fn("StrEndsWith", {P("s", "String"), P("x", "String")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argStr(0).endsWith(c.argStr(1)))); });
    fn("StrContains", {P("s", "String"), P("x", "String")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argStr(0).contains(c.argStr(1)))); });
    // Empty pieces are kept, so 'a,,b' split at ',' has three elements. An empty string gives an
    // array with no elements rather than one empty element, and an empty delimiter gives the whole
    // string as one element.
    fn("StrSplit", {P("s", "String"), P("delim", "String")}, "TStringDynArray", [](C& c) {
        QString s = c.argStr(0), d = c.argStr(1);
        if (s.isEmpty()) return c.setResult(strArray(c, {}));
        if (d.isEmpty()) return c.setResult(strArray(c, {s}));
        c.setResult(strArray(c, s.split(d, Qt::KeepEmptyParts)));
    });
    fn("StrJoin", {P("parts", "array of String"), P("delim", "String")}, "String", [](C& c) {
        QStringList l;
        Value a = c.arg(0);
        for (int k = 0; k < a.count(); ++k) l << a.item(k).s;
        c.setResult(Value::fromStr(l.join(c.argStr(1))));
    });
    // A delimiter that is missing or empty gives an empty string here and in StrAfterLast, while
    // StrBefore and StrBeforeLast then give the whole string.
    fn("StrAfter", {P("s", "String"), P("d", "String")}, "String", [](C& c) {
        QString s = c.argStr(0), d = c.argStr(1);
        qsizetype i = d.isEmpty() ? -1 : s.indexOf(d);
        c.setResult(Value::fromStr(i < 0 ? QString() : s.mid(i + d.size())));
    });
    fn("StrBefore", {P("s", "String"), P("d", "String")}, "String", [](C& c) {
        QString s = c.argStr(0), d = c.argStr(1);
        qsizetype i = d.isEmpty() ? -1 : s.indexOf(d);
        c.setResult(Value::fromStr(i < 0 ? s : s.left(i)));
    });
    fn("StrAfterLast", {P("s", "String"), P("d", "String")}, "String", [](C& c) {
        QString s = c.argStr(0), d = c.argStr(1);
        qsizetype i = d.isEmpty() ? -1 : s.lastIndexOf(d);
        c.setResult(Value::fromStr(i < 0 ? QString() : s.mid(i + d.size())));
    });
    fn("StrBeforeLast", {P("s", "String"), P("d", "String")}, "String", [](C& c) {
        QString s = c.argStr(0), d = c.argStr(1);
        qsizetype i = d.isEmpty() ? -1 : s.lastIndexOf(d);
        c.setResult(Value::fromStr(i < 0 ? s : s.left(i)));
    });
    fn("StrBetween", {P("s", "String"), P("start", "String"), P("stop", "String")}, "String",
       [](C& c) {
           // The search for stop begins after start, so both may be the same text: between quotes
           // in "say 'x' now" the result is x. A missing start gives an empty string, a missing
           // stop everything after start.
           QString s = c.argStr(0), a = c.argStr(1), b = c.argStr(2);
           qsizetype i = a.isEmpty() ? -1 : s.indexOf(a);
           if (i < 0) return c.setResult(Value::fromStr(QString()));
           s = s.mid(i + a.size());
           qsizetype j = b.isEmpty() ? -1 : s.indexOf(b);
           c.setResult(Value::fromStr(j < 0 ? s : s.left(j)));
       });
    for (const char* name : {"DupeString", "StringOfString"})
        fn(name, {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
            int64_t n = c.argInt(1);
            QString s = c.argStr(0);
            // Besides giving the plain answer, this keeps the division by s.size() below from
            // dividing by zero.
            if (n <= 0 || s.isEmpty()) return c.setResult(Value::fromStr(QString()));
            // Dividing the limit instead of multiplying n by the length tests the final size
            // without an overflow for a huge n.
            if (n > kMaxArrayLength / s.size()) fail(QStringLiteral("String too long"));
            // Two bytes for each UTF-16 unit, asked for before the string is built so that a
            // refusal comes ahead of the allocation.
            c.reserveMemory(2 * n * int64_t(s.size()));
            c.setResult(Value::fromStr(s.repeated(qsizetype(n))));
        });
    fn("StringOfChar", {P("c", "String"), P("n", "Integer")}, "String", [](C& c) {
        int64_t n = c.argInt(1);
        QString s = c.argStr(0);
        if (n <= 0 || s.isEmpty()) return c.setResult(Value::fromStr(QString()));
        if (n > kMaxArrayLength) fail(QStringLiteral("String too long"));
        c.reserveMemory(2 * n);
        // Only the first UTF-16 unit of the argument is repeated; the rest of a longer string is
        // ignored.
        c.setResult(Value::fromStr(QString(qsizetype(n), s[0])));
    });
    fn("ReverseString", {P("s", "String")}, "String", [](C& c) {
        QString s = c.argStr(0), r;
        r.reserve(s.size());
        for (qsizetype k = s.size() - 1; k >= 0; --k) {
            // A character beyond U+FFFF is stored as a high and a low surrogate. Reversing them
            // singly would break it, so the pair is copied in its own order and the extra
            // decrement skips its first half.
            if (s[k].isLowSurrogate() && k > 0 && s[k - 1].isHighSurrogate()) {
                r += s[k - 1];
                r += s[k];
                --k;
            } else {
                r += s[k];
            }
        }
        c.setResult(Value::fromStr(r));
    });
    // Quotes inside the text are doubled: it's becomes 'it''s'. The quote may be longer than one
    // character; an empty one returns the text unchanged, and the replacement is skipped for it.
    fn("QuotedStr", {P("s", "String"), PD("q", "String", QStringLiteral("'"))}, "String", [](C& c) {
        QString q = c.argStr(1), s = c.argStr(0);
        if (!q.isEmpty()) s.replace(q, q + q);
        c.setResult(Value::fromStr(q + s + q));
    });
    fn("SameText", {P("a", "String"), P("b", "String")}, "Boolean", [](C& c) {
        c.setResult(
            Value::fromBool(QString::compare(c.argStr(0), c.argStr(1), Qt::CaseInsensitive) == 0));
    });
    // The result is negative, zero or positive; callers should test its sign and not expect
    // exactly -1 or 1.
    fn("CompareText", {P("a", "String"), P("b", "String")}, "Integer", [](C& c) {
        c.setResult(
            Value::fromInt(QString::compare(c.argStr(0), c.argStr(1), Qt::CaseInsensitive)));
    });
    fn("CompareStr", {P("a", "String"), P("b", "String")}, "Integer", [](C& c) {
        c.setResult(Value::fromInt(QString::compare(c.argStr(0), c.argStr(1), Qt::CaseSensitive)));
    });
    fn("Chr", {P("code", "Integer")}, "String", [](C& c) {
        int64_t code = c.argInt(0);
        // 0x10FFFF is the last Unicode code point. The check comes before the narrowing to 32
        // bits, which could otherwise turn a huge number into a valid code.
        if (code < 0 || code > 0x10FFFF)
            fail(QStringLiteral("Invalid character code %1").arg(code));
        char32_t cp = char32_t(code);
        // Codes above 0xFFFF become a surrogate pair, so the resulting string then has a length of
        // 2.
        c.setResult(Value::fromStr(QString::fromUcs4(&cp, 1)));
    });
    fn("Format", {P("fmt", "String"), P("args", "array of const")}, "String", [](C& c) {
        bool ok;
        QString bad;
        // The open array is copied item by item into the vector formatString takes. When
        // formatString clears ok, the text it left in bad goes into the message.
        Value a = c.arg(1);
        std::vector<Value> items;
        for (int k = 0; k < a.count(); ++k) items.push_back(a.item(k));
        QString s = formatString(&c.exec(), c.argStr(0), items, ok, bad);
        if (!ok)
            fail(QStringLiteral("Format \"%1\" invalid or incompatible with argument").arg(bad));
        c.setResult(Value::fromStr(s));
    });
}

void registerConversions(const Fn& fn) {
    fn("IntToStr", {P("i", "Integer")}, "String",
       [](C& c) { c.setResult(Value::fromStr(QString::number(c.argInt(0)))); });
    fn("StrToInt", {P("s", "String")}, "Integer", [](C& c) {
        bool ok;
        int64_t v = strToInt(c.argStr(0), ok);
        if (!ok)
            throw ScriptError(
                QStringLiteral("\"%1\" is not a valid integer value").arg(c.argStr(0)),
                "econverterror");
        c.setResult(Value::fromInt(v));
    });
    // The condition and the message are both evaluated before the call, like the arguments of any
    // routine; a true condition does nothing.
    fn("Assert", {P("cond", "Boolean"), PD("msg", "String", QStringLiteral("Assertion failed"))},
       "", [](C& c) {
           if (!c.argBool(0)) throw ScriptError(c.argStr(1), "eassertionfailed");
       });
    fn("HexToInt", {P("s", "String")}, "Integer", [](C& c) {
        bool ok;
        // The prefix puts bare hex digits into the form strToInt reads as hexadecimal. The error
        // message shows the argument as it was passed, without the prefix and untrimmed.
        int64_t v = strToInt('$' + c.argStr(0).trimmed(), ok);
        if (!ok)
            throw ScriptError(
                QStringLiteral("\"%1\" is not a valid integer value").arg(c.argStr(0)),
                "econverterror");
        c.setResult(Value::fromInt(v));
    });
    fn("IntToBin", {P("i", "Integer"), PD("digits", "Integer", 1)}, "String", [](C& c) {
        // Read as unsigned, a negative number shows its two's complement: -1 gives 64 ones. The
        // digits are a minimum width, so 5 with 8 digits is 00000101 and a longer result is never
        // cut.
        QString s = QString::number(uint64_t(c.argInt(0)), 2);
        c.setResult(Value::fromStr(
            s.rightJustified(qsizetype(std::clamp<int64_t>(c.argInt(1), 0, 64)), '0')));
    });
    fn("StrToBool", {P("s", "String")}, "Boolean", [](C& c) {
        bool v = false;
        // asBool decides which texts count as booleans. Its own error is replaced so that the
        // script sees the same kind of message and the same "econverterror" as from the other
        // conversions.
        try {
            v = Value::fromStr(c.argStr(0)).asBool();
        } catch (ScriptError&) {
            throw ScriptError(
                QStringLiteral("\"%1\" is not a valid boolean value").arg(c.argStr(0)),
                "econverterror");
        }
        c.setResult(Value::fromBool(v));
    });
    fn("StrToIntDef", {P("s", "String"), P("def", "Integer")}, "Integer", [](C& c) {
        bool ok;
        int64_t v = strToInt(c.argStr(0), ok);
        c.setResult(Value::fromInt(ok ? v : c.argInt(1)));
    });
    fn("IntToHex", {P("i", "Integer"), PD("digits", "Integer", 1)}, "String", [](C& c) {
        // Negative numbers appear as 16 digits of two's complement, -1 as FFFFFFFFFFFFFFFF.
        // Shorter results are filled with zeros up to the digits asked for, at most 64: 255 with 4
        // digits is 00FF.
        QString s = QString::number(uint64_t(c.argInt(0)), 16).toUpper();
        int64_t d = std::min<int64_t>(c.argInt(1), 64);
        if (s.size() < d) s = s.rightJustified(qsizetype(d), '0');
        c.setResult(Value::fromStr(s));
    });
    fn("FloatToStr", {P("f", "Float"), PD("prec", "Integer", 15)}, "String", [](C& c) {
        // The precision is held between 1 and 17; 17 significant digits are enough to tell any two
        // doubles apart.
        c.setResult(Value::fromStr(
            floatToStr(c.argFloat(0), int(std::clamp<int64_t>(c.argInt(1), 1, 17)))));
    });
    fn("StrToFloat", {P("s", "String")}, "Float", [](C& c) {
        bool ok;
        double v = strToFloat(c.argStr(0), ok);
        if (!ok)
            throw ScriptError(
                QStringLiteral("\"%1\" is not a valid floating point value").arg(c.argStr(0)),
                "econverterror");
        c.setResult(Value::fromFloat(v));
    });
    fn("StrToFloatDef", {P("s", "String"), P("def", "Float")}, "Float", [](C& c) {
        bool ok;
        double v = strToFloat(c.argStr(0), ok);
        c.setResult(Value::fromFloat(ok ? v : c.argFloat(1)));
    });
    fn("BoolToStr", {P("b", "Boolean")}, "String", [](C& c) {
        c.setResult(
            Value::fromStr(c.argBool(0) ? QStringLiteral("True") : QStringLiteral("False")));
    });
    fn("VarToStr", {P("v", "Variant")}, "String",
       [](C& c) { c.setResult(Value::fromStr(c.argStr(0))); });
    fn("VarIsNull", {P("v", "Variant")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.arg(0).t == VT::Null)); });
    fn("VarIsEmpty", {P("v", "Variant")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.arg(0).t == VT::Empty)); });
    fn("VarIsStr", {P("v", "Variant")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.arg(0).t == VT::Str)); });
    fn("VarIsNumeric", {P("v", "Variant")}, "Boolean", [](C& c) {
        c.setResult(Value::fromBool(c.arg(0).t == VT::Int || c.arg(0).t == VT::Float));
    });
    fn("VarClear", {PV("v", "Variant")}, "", [](C& c) { c.arg(0) = Value(); });
    fn("VarType", {P("v", "Variant")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(varTypeCode(c.arg(0)))); });
    fn("VarToIntDef", {P("v", "Variant"), P("def", "Integer")}, "Integer", [](C& c) {
        const Value& v = c.arg(0);
        // Integers and Booleans convert directly and strings go through strToInt, which then sets
        // ok. Every other kind, Float and Null included, takes the default; VarToFloatDef differs
        // by accepting Float too.
        bool ok = v.t == VT::Int || v.t == VT::Bool;
        int64_t i = ok ? v.asInt() : 0;
        if (v.t == VT::Str) i = strToInt(v.asStr(), ok);
        c.setResult(Value::fromInt(ok ? i : c.argInt(1)));
    });
    fn("VarToFloatDef", {P("v", "Variant"), P("def", "Float")}, "Float", [](C& c) {
        const Value& v = c.arg(0);
        bool ok = v.t == VT::Int || v.t == VT::Float || v.t == VT::Bool;
        double f = ok ? v.asFloat() : 0;
        if (v.t == VT::Str) f = strToFloat(v.asStr(), ok);
        c.setResult(Value::fromFloat(ok ? f : c.argFloat(1)));
    });
}

void registerMathematics(const Fn& fn) {
    using F = double (*)(double);
    // The standard functions are overloaded, so each is wrapped in a lambda that picks the double
    // version and converts to a plain function pointer. Arguments outside a function's domain
    // raise no script error: Log2 of 0 is minus infinity, of a negative number NaN.
    const std::pair<const char*, F> unary[] = {
        {"Sin", [](double v) { return std::sin(v); }},
        {"Cos", [](double v) { return std::cos(v); }},
        {"Tan", [](double v) { return std::tan(v); }},
        {"ArcTan", [](double v) { return std::atan(v); }},
        {"Log2", [](double v) { return std::log2(v); }},
    };
    // The function pointer is copied into the lambda because the table is a local that is gone
    // when the script calls the routine.
    for (auto& u : unary)
        fn(u.first, {P("f", "Float")}, "Float",
           [f = u.second](C& c) { c.setResult(Value::fromFloat(f(c.argFloat(0)))); });
    fn("ArcTan2", {P("y", "Float"), P("x", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::atan2(c.argFloat(0), c.argFloat(1)))); });
    fn("Hypot", {P("x", "Float"), P("y", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::hypot(c.argFloat(0), c.argFloat(1)))); });
    fn("LogN", {P("base", "Float"), P("x", "Float")}, "Float", [](C& c) {
        // Change of base: LogN(2, 8) is ln 8 / ln 2, about 3. The base comes first in the
        // parameters but divides in the formula.
        c.setResult(Value::fromFloat(std::log(c.argFloat(1)) / std::log(c.argFloat(0))));
    });
    fn("IntPower", {P("base", "Float"), P("exponent", "Integer")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::pow(c.argFloat(0), double(c.argInt(1))))); });
    fn("Sign", {P("f", "Float")}, "Integer", [](C& c) {
        double v = c.argFloat(0);
        // NaN compares false both times and so gives 0.
        c.setResult(Value::fromInt(v > 0 ? 1 : v < 0 ? -1 : 0));
    });
    fn("IsNaN", {P("f", "Float")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(std::isnan(c.argFloat(0)))); });
    // The lower bound is applied last and wins when the bounds are crossed: Clamp(5, 10, 1) gives
    // min(5, 1) = 1, then max(10, 1) = 10. A NaN value ends as the lower bound.
    fn("Clamp", {P("v", "Float"), P("lo", "Float"), P("hi", "Float")}, "Float", [](C& c) {
        c.setResult(
            Value::fromFloat(std::max(c.argFloat(1), std::min(c.argFloat(0), c.argFloat(2)))));
    });
    fn("ClampInt", {P("v", "Integer"), P("lo", "Integer"), P("hi", "Integer")}, "Integer",
       [](C& c) {
           c.setResult(Value::fromInt(std::max(c.argInt(1), std::min(c.argInt(0), c.argInt(2)))));
       });
    // Euclid's algorithm on unsigned magnitudes, since the magnitude of the smallest int64_t has
    // no signed form. For 12 and 18 the pair runs (18, 12), (12, 6), (6, 0) and gives 6. If one
    // number is 0 the result is the other's magnitude; two zeros give 0.
    auto gcd = [](int64_t a, int64_t b) {
        uint64_t x = a < 0 ? 0 - uint64_t(a) : uint64_t(a),
                 y = b < 0 ? 0 - uint64_t(b) : uint64_t(b);
        while (y) {
            uint64_t t = x % y;
            x = y;
            y = t;
        }
        return x;
    };
    fn("Gcd", {P("a", "Integer"), P("b", "Integer")}, "Integer",
       [gcd](C& c) { c.setResult(Value::fromInt(int64_t(gcd(c.argInt(0), c.argInt(1))))); });
    fn("Lcm", {P("a", "Integer"), P("b", "Integer")}, "Integer", [gcd](C& c) {
        uint64_t g = gcd(c.argInt(0), c.argInt(1));
        int64_t a = c.argInt(0), b = c.argInt(1);
        // g is 0 only when both numbers are 0, and the test avoids dividing by it. Dividing before
        // multiplying keeps the intermediate small: for 4 and 6, 4 / 2 * 6 = 12.
        c.setResult(Value::fromInt(
            g ? int64_t(uint64_t(a < 0 ? -a : a) / g * uint64_t(b < 0 ? -b : b)) : 0));
    });
    // Min and Max exist once for Integer and once for Float. The Integer form keeps large values
    // exact, where a double would lose units above 2^53.
    fn("Min", {P("a", "Integer"), P("b", "Integer")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(std::min(c.argInt(0), c.argInt(1)))); });
    fn("Min", {P("a", "Float"), P("b", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::min(c.argFloat(0), c.argFloat(1)))); });
    fn("Max", {P("a", "Integer"), P("b", "Integer")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(std::max(c.argInt(0), c.argInt(1)))); });
    fn("Max", {P("a", "Float"), P("b", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::max(c.argFloat(0), c.argFloat(1)))); });
    // nearbyint follows the current rounding mode, by default halves to the even neighbour: 2.5
    // gives 2 and 3.5 gives 4. As in Trunc, Ceil and Floor, rounding comes first and roundChecked
    // then guards the conversion.
    fn("Round", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::nearbyint(c.argFloat(0))))); });
    fn("Trunc", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::trunc(c.argFloat(0))))); });
    fn("Ceil", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::ceil(c.argFloat(0))))); });
    fn("Floor", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::floor(c.argFloat(0))))); });
    fn("Frac", {P("f", "Float")}, "Float", [](C& c) {
        // The fraction keeps the sign of the number: -1.25 gives -0.25.
        double f = c.argFloat(0);
        c.setResult(Value::fromFloat(f - std::trunc(f)));
    });
    // Cuts toward zero like Trunc but stays a Float, so it takes values too large for an Integer
    // without an error.
    fn("Int", {P("f", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::trunc(c.argFloat(0)))); });
    fn("Sqrt", {P("f", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::sqrt(c.argFloat(0)))); });
    fn("Power", {P("x", "Float"), P("y", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::pow(c.argFloat(0), c.argFloat(1)))); });
    fn("Exp", {P("f", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::exp(c.argFloat(0)))); });
    fn("Ln", {P("f", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::log(c.argFloat(0)))); });
    fn("Log10", {P("f", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::log10(c.argFloat(0)))); });
    fn("Pi", {}, "Float", [](C& c) { c.setResult(Value::fromFloat(M_PI)); });
    // The lowest bit also marks odd negative numbers in two's complement, where a remainder
    // compared with 1 would miss them.
    fn("Odd", {P("i", "Integer")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argInt(0) & 1)); });
    // One generator is shared by the three lambdas below, which keep it alive after this function
    // returns. Random and RandomInt thus draw from the same sequence, and Randomize restarts it
    // for both. The seed is the clock in milliseconds.
    auto rng = std::make_shared<std::mt19937_64>(uint64_t(QDateTime::currentMSecsSinceEpoch()));
    fn("Random", {}, "Float", [rng](C& c) {
        c.setResult(Value::fromFloat(std::uniform_real_distribution<double>(0.0, 1.0)(*rng)));
    });
    fn("RandomInt", {P("n", "Integer")}, "Integer", [rng](C& c) {
        int64_t n = c.argInt(0);
        // The distribution includes both ends, hence n - 1: RandomInt(6) gives 0 to 5. An n of 0
        // or less would make an invalid range, so it gives 0 without drawing a number.
        c.setResult(
            Value::fromInt(n <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, n - 1)(*rng)));
    });
    fn("Randomize", {}, "",
       [rng](C&) { rng->seed(uint64_t(QDateTime::currentMSecsSinceEpoch())); });
}

void registerDates(const Fn& fn) {
    // Local time, as in Date and Time; UTCDateTime is the one that reads the clock in UTC.
    fn("Now", {}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(fromQt(QDateTime::currentDateTime()))); });
    fn("Date", {}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(double(kEpoch.daysTo(QDate::currentDate())))); });
    fn("Time", {}, "Float", [](C& c) {
        c.setResult(Value::fromFloat(QTime::currentTime().msecsSinceStartOfDay() / 86400000.0));
    });
    fn("EncodeDate", {P("y", "Integer"), P("m", "Integer"), P("d", "Integer")}, "Float", [](C& c) {
        int64_t y = c.argInt(0), m = c.argInt(1), d = c.argInt(2);
        // The year is limited to 1 to 9999 while still 64 bits wide, and isValid refuses days the
        // month lacks, such as 30 February.
        if (y < 1 || y > 9999 || !QDate::isValid(int(y), int(m), int(d)))
            fail(QStringLiteral("Invalid date"));
        c.setResult(Value::fromFloat(double(kEpoch.daysTo(QDate(int(y), int(m), int(d))))));
    });
    fn("EncodeTime", {P("h", "Integer"), P("n", "Integer"), P("s", "Integer"), P("ms", "Integer")},
       "Float", [](C& c) {
           int64_t h = c.argInt(0), n = c.argInt(1), s = c.argInt(2), ms = c.argInt(3);
           if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
               fail(QStringLiteral("Invalid time"));
           // The fraction of a day in milliseconds: 18:00 is 64800000 / 86400000 = 0.75. Adding it
           // to an EncodeDate result gives a full date and time.
           c.setResult(Value::fromFloat((((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0));
       });
    fn("DecodeDate", {P("dt", "Float"), PV("y", "Integer"), PV("m", "Integer"), PV("d", "Integer")},
       "", [](C& c) {
           QDate d = toQt(c.argFloat(0)).date();
           // Parameter 0 is the input, so the three Var results start at index 1, in the order of
           // the declaration.
           c.arg(1) = Value::fromInt(d.year());
           c.arg(2) = Value::fromInt(d.month());
           c.arg(3) = Value::fromInt(d.day());
       });
    fn("DecodeTime",
       {P("dt", "Float"), PV("h", "Integer"), PV("n", "Integer"), PV("s", "Integer"),
        PV("ms", "Integer")},
       "", [](C& c) {
           QTime t = toQt(c.argFloat(0)).time();
           c.arg(1) = Value::fromInt(t.hour());
           c.arg(2) = Value::fromInt(t.minute());
           c.arg(3) = Value::fromInt(t.second());
           c.arg(4) = Value::fromInt(t.msec());
       });
    // Qt counts Monday as 1 up to Sunday as 7. The remainder plus 1 makes Sunday 7 % 7 + 1 = 1,
    // Monday 2 and Saturday 7.
    fn("DayOfWeek", {P("dt", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(toQt(c.argFloat(0)).date().dayOfWeek() % 7 + 1)); });
    fn("IncMonth", {P("dt", "Float"), PD("n", "Integer", 1)}, "Float", [](C& c) {
        double dt = c.argFloat(0);
        QDateTime t = toQt(dt);
        // addMonths falls back to the last day of a shorter month, so one month after 31 January
        // is the end of February. A negative n goes back. The clamp to 120000 months, 10000 years,
        // makes the narrowing to int exact.
        t.setDate(t.date().addMonths(int(std::clamp<int64_t>(c.argInt(1), -120000, 120000))));
        c.setResult(Value::fromFloat(fromQt(t)));
    });
    fn("IsLeapYear", {P("y", "Integer")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(QDate::isLeapYear(int(c.argInt(0))))); });
    fn("DateToStr", {P("dt", "Float")}, "String", [](C& c) {
        c.setResult(Value::fromStr(formatDateTime(QStringLiteral("yyyy-mm-dd"), c.argFloat(0))));
    });
    fn("TimeToStr", {P("dt", "Float")}, "String", [](C& c) {
        c.setResult(Value::fromStr(formatDateTime(QStringLiteral("hh:nn:ss"), c.argFloat(0))));
    });
    fn("DateTimeToStr", {P("dt", "Float")}, "String", [](C& c) {
        c.setResult(
            Value::fromStr(formatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), c.argFloat(0))));
    });
    fn("FormatDateTime", {P("fmt", "String"), P("dt", "Float")}, "String",
       [](C& c) { c.setResult(Value::fromStr(formatDateTime(c.argStr(0), c.argFloat(1)))); });
    fn("UTCDateTime", {}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(fromQt(QDateTime::currentDateTimeUtc()))); });
    fn("DateToISO8601", {P("dt", "Float")}, "String", [](C& c) {
        c.setResult(Value::fromStr(formatDateTime(QStringLiteral("yyyy-mm-dd"), c.argFloat(0))));
    });
    // The value is taken as UTC (as UTCDateTime gives it) and marked "Z".
    fn("DateTimeToISO8601", {P("dt", "Float")}, "String", [](C& c) {
        // T and Z stand in quotes inside the format so that they come out as letters and are not
        // read as format codes.
        c.setResult(Value::fromStr(
            formatDateTime(QStringLiteral("yyyy-mm-dd\"T\"hh:nn:ss\"Z\""), c.argFloat(0))));
    });
    fn("DayOfYear", {P("dt", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(toQt(c.argFloat(0)).date().dayOfYear())); });
    // Qt counts ISO weeks, so days around New Year can belong to a week of the neighbouring year:
    // 30 December 2024 is in week 1. The year of that week is not returned.
    fn("WeekNumber", {P("dt", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(toQt(c.argFloat(0)).date().weekNumber())); });
    // One row yields two routines: the named one, which throws on bad text, and one with "Def"
    // added, which returns its second argument instead. The field what completes the error
    // message.
    struct Parse {
        const char* name;
        DateText part;
        const char* what;
    };
    for (const Parse& p : {Parse{"StrToDate", DateText::Date, "date"},
                           Parse{"StrToDateTime", DateText::DateTime, "date and time"},
                           Parse{"StrToTime", DateText::Time, "time"}}) {
        // Copied out of the row because the list of rows is gone once the loop ends, while the
        // lambdas live on in the unit.
        const DateText part = p.part;
        const QString what = QString::fromLatin1(p.what);
        fn(p.name, {P("s", "String")}, "Float", [part, what](C& c) {
            const std::optional<double> v = parseDateText(c.argStr(0), part);
            if (!v)
                throw ScriptError(QStringLiteral("\"%1\" is not a valid %2").arg(c.argStr(0), what),
                                  "econverterror");
            c.setResult(Value::fromFloat(*v));
        });
        // The temporary byte array lasts until the end of this call, long enough because Fn copies
        // the name.
        fn((QByteArray(p.name) + "Def").constData(), {P("s", "String"), P("def", "Float")}, "Float",
           [part](C& c) {
               c.setResult(
                   Value::fromFloat(parseDateText(c.argStr(0), part).value_or(c.argFloat(1))));
           });
    }
}

// Variant arrays: one dimension, any lower bound; elements are Variants starting at the
// default of the element type asked for.
void registerVariantArrays(const Fn& fn) {
    // Returns a plain pointer that the argument's Value still owns; use it within the call only.
    // Anything but an array is refused before the cast.
    auto arrayOf = [](C& c) -> Array* {
        const Value& v = c.arg(0);
        if (v.t != VT::Array) fail(QStringLiteral("Variant is not an array"));
        return static_cast<Array*>(v.h.get());
    };
    // Dimensions count from 1 and there is only one, so any other number is an error. The number
    // is expected as parameter 1 of the routine that calls this.
    auto dimension = [](C& c) {
        if (c.argInt(1) != 1) fail(QStringLiteral("Variant array dimension out of range"));
    };
    fn("VarIsArray", {P("v", "Variant")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.arg(0).t == VT::Array)); });
    fn("VarArrayDimCount", {P("v", "Variant")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(c.arg(0).t == VT::Array ? 1 : 0)); });
    fn("VarArrayLowBound", {P("v", "Variant"), P("dim", "Integer")}, "Integer",
       [arrayOf, dimension](C& c) {
           Array* a = arrayOf(c);
           dimension(c);
           c.setResult(Value::fromInt(a->low));
       });
    fn("VarArrayHighBound", {P("v", "Variant"), P("dim", "Integer")}, "Integer",
       [arrayOf, dimension](C& c) {
           Array* a = arrayOf(c);
           dimension(c);
           // The bound is inclusive: three items from low 1 give 1 + 3 - 1 = 3. An empty array
           // gives low - 1, so a loop from low to high does not run.
           c.setResult(Value::fromInt(a->low + int64_t(a->items.size()) - 1));
       });
    fn("VarArrayCreate", {P("bounds", "array of Integer"), P("varType", "Integer")}, "Variant",
       [](C& c) {
           const Value& b = c.arg(0);
           const auto& bounds = static_cast<Array*>(b.h.get())->items;
           // An even count such as 4 looks like bounds for several dimensions and gets its own
           // message; an odd count or an empty list gets the general one.
           if (bounds.size() != 2)
               fail(bounds.size() % 2 == 0 && !bounds.empty()
                        ? QStringLiteral("Only one-dimensional Variant arrays are supported")
                        : QStringLiteral("Variant array bounds expected: [low, high]"));
           const int64_t lo = bounds[0].i, hi = bounds[1].i;
           // A high bound one below the low bound is allowed and makes an empty array. The length
           // is limited to kMaxArrayLength, and the low bound must lie within that distance of 0.
           if (hi < lo - 1 || (hi - lo) >= kMaxArrayLength || lo < -kMaxArrayLength ||
               lo > kMaxArrayLength)
               fail(QStringLiteral("Invalid Variant array bounds"));
           // Stays a default Value for code 12 (varVariant); the other accepted codes give it a
           // typed zero, false or empty string.
           Value item;
           // These numbers are the codes in kVarTypes and must change together with it. Both
           // integer codes give the same start value, as do both string codes.
           switch (c.argInt(1)) {
               case 3:
               case 20:
                   item = Value::fromInt(0);
                   break;
               case 5:
                   item = Value::fromFloat(0);
                   break;
               case 11:
                   item = Value::fromBool(false);
                   break;
               case 0x0100:
               case 0x0102:
                   item = Value::fromStr(QString());
                   break;
               case 12:
                   break;
               default:
                   fail(QStringLiteral("Invalid Variant type %1").arg(c.argInt(1)));
           }
           // Bounds [1, 3] give 3 items and [1, 0] none; the check above ensures the sum is never
           // negative here.
           const size_t n = size_t(hi - lo + 1);
           // The memory is asked for before the items are made, as with the long strings above.
           c.reserveMemory(int64_t(n) * int64_t(sizeof(Value)));
           auto a = std::make_shared<Array>(c.exec().program->d->tVariantArray);
           a->items.assign(n, item);
           a->low = lo;
           // A Value takes the array by tag and handle together: t names the kind and h shares
           // ownership, which passes on to the script with setResult.
           Value v;
           v.t = VT::Array;
           v.h = std::move(a);
           c.setResult(std::move(v));
       });
    fn("VarArrayOf", {P("values", "array of const")}, "Variant", [](C& c) {
        auto a = std::make_shared<Array>(c.exec().program->d->tVariantArray);
        // Copies the item list, so adding or replacing items in the new array leaves the
        // argument's own list alone.
        a->items = static_cast<Array*>(c.arg(0).h.get())->items;
        Value v;
        v.t = VT::Array;
        v.h = std::move(a);
        c.setResult(std::move(v));
    });
}

}  // namespace

// The types are declared before the routines whose signatures name them.
void registerSystemUnit(Engine& e) {
    Unit& u = e.addUnit(QStringLiteral("System"));
    u.addArrayType(QStringLiteral("TStringDynArray"), QStringLiteral("String"));
    u.addArrayType(QStringLiteral("TIntegerDynArray"), QStringLiteral("Integer"));
    // The codes come from the same table in which VarType's results have their names, so a script
    // can compare the two.
    for (const auto& [name, code] : kVarTypes)
        u.addConstant(QString::fromLatin1(name), QStringLiteral("Integer"), code);
    Fn fn{u};
    registerStrings(fn);
    registerConversions(fn);
    registerMathematics(fn);
    registerDates(fn);
    registerVariantArrays(fn);
}

}  // namespace fxn::script
