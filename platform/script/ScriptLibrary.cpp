// Script library: the built-in unit System (strings, conversions, mathematics, dates, Variants),
// the builtin operations the compiler selects, and the registration objects of the host header.
#include <cmath>
#include <random>
#include <QDateTime>
#include "platform/container/DateTimeDays.h"
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

// Builds the declaration lists that describe units to the engine and turns numbers, dates and
// argument lists into text. The registration methods append entries in call order, keeping classes
// and functions in lists of their own that the entries refer to by index. Date formatting converts
// a day count to a Qt date and time first, then walks the pattern. formatString walks its pattern
// in a similar way, taking one value per placeholder, and shares floatToStr for general number
// output. Date conversions throw ScriptError on bad values, whereas formatString signals failure
// through its ok flag.
int64_t strToInt(const QString& s, bool& ok);
double strToFloat(const QString& s, bool& ok);

// ---- Registration objects -------------------------------------------------------------------

MethodDecl& ClassDecl::addMethod(const QString& name, std::vector<ParamDecl> params,
                                 const QString& result, NativeFn fn) {
    // The new entry is returned by reference, so the caller can go on adjusting it in place.
    methods.push_back(MethodDecl{name, std::move(params), result, std::move(fn)});
    return methods.back();
}
MethodDecl& ClassDecl::addConstructor(const QString& name, std::vector<ParamDecl> params,
                                      NativeFn fn) {
    // The result type stays empty for a constructor.
    constructors.push_back(MethodDecl{name, std::move(params), QString(), std::move(fn)});
    return constructors.back();
}
PropertyDecl& ClassDecl::addProperty(const QString& name, const QString& type, const QString& read,
                                     const QString& write) {
    PropertyDecl p;
    p.name = name;
    p.type = type;
    p.readMethod = read;
    p.writeMethod = write;
    properties.push_back(p);
    return properties.back();
}
void ClassDecl::addOperator(const QString& op, const QString& operandType, const QString& method) {
    // operators and operatorTypes run in parallel: entry k of one belongs to entry k of the other,
    // so both must grow together.
    operators.push_back({op, method});
    operatorTypes.push_back(operandType);
}

void Unit::addAlias(const QString& name, const QString& type) {
    // The third field of a Decl depends on the kind: here the aliased type, for an array the
    // element type, for a function type the result, and for an instance the class name.
    decls_.push_back(Decl{Decl::Alias, name, type});
}
void Unit::addConstant(const QString& name, const QString& type, const QVariant& value) {
    Decl d{Decl::Constant, name, type};
    d.value = value;
    decls_.push_back(d);
}
void Unit::addEnum(const QString& name, const QStringList& values) {
    Decl d{Decl::Enum, name, {}};
    d.names = values;
    decls_.push_back(d);
}
void Unit::addRecord(const QString& name, std::vector<std::pair<QString, QString>> fields) {
    Decl d{Decl::Record, name, {}};
    d.fields = std::move(fields);
    decls_.push_back(d);
}
void Unit::addArrayType(const QString& name, const QString& elementType) {
    decls_.push_back(Decl{Decl::Array, name, elementType});
}
void Unit::addFunctionType(const QString& name, std::vector<ParamDecl> params,
                           const QString& result) {
    Decl d{Decl::FuncType, name, result};
    d.params = std::move(params);
    decls_.push_back(d);
}
ClassDecl& Unit::addClass(const QString& name, const QString& ancestor) {
    auto c = std::make_unique<ClassDecl>();
    c->name = name;
    c->ancestor = ancestor;
    Decl d{Decl::Class, name, {}};
    // The index is read before the push below, so it equals the slot the class is about to take.
    // The class lives on the heap, so the returned reference stays valid while the list grows.
    d.index = classes_.size();
    decls_.push_back(d);
    classes_.push_back(std::move(c));
    return *classes_.back();
}
MethodDecl& Unit::addFunction(const QString& name, std::vector<ParamDecl> params,
                              const QString& result, NativeFn fn) {
    auto m = std::make_unique<MethodDecl>();
    m->name = name;
    m->params = std::move(params);
    m->result = result;
    m->fn = std::move(fn);
    // As with classes, index names the slot in functions_. The result type is kept in the
    // MethodDecl, so the type field of the Decl is left empty.
    Decl d{Decl::Function, name, {}};
    d.index = functions_.size();
    decls_.push_back(d);
    functions_.push_back(std::move(m));
    return *functions_.back();
}
void Unit::addInstance(const QString& name, const QString& className) {
    decls_.push_back(Decl{Decl::Instance, name, className});
}

Engine::Engine() {
    // Runs during construction, so the built-in unit is registered before a host can add its own.
    registerSystemUnit(*this);
}
Engine::~Engine() {
    // Ends the session while the units and the other members still exist; they are destroyed after
    // this body.
    session_.reset();
}

Unit& Engine::addUnit(const QString& name) {
    // Asking for a name that exists, in whatever case, returns that unit, so repeated calls extend
    // it and make no duplicate.
    if (Unit* u = findUnit(name)) return *u;
    units_.push_back(std::make_unique<Unit>(name));
    return *units_.back();
}
// Compares names without regard to case and returns null when there is no match.
Unit* Engine::findUnit(const QString& name) {
    for (auto& u : units_)
        if (u->name().compare(name, Qt::CaseInsensitive) == 0) return u.get();
    return nullptr;
}

// ---- Number and date texts ----------------------------------------------------------------

QString floatToStr(double f, int precision) {
    if (std::isnan(f)) return QStringLiteral("NaN");
    if (std::isinf(f)) return f > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Negative zero compares equal to zero as well, so it prints without a sign.
    if (f == 0) return QStringLiteral("0");
    precision = std::clamp(precision, 1, 17);
    // Exponent form gives correctly rounded digits and the decimal exponent separately. 1234.5
    // becomes digits "12345", once trailing zeros are dropped, and exponent 3, which is laid out
    // below as "1234.5".
    QString e = QString::number(f, 'e', precision - 1);  // [-]d.dddde[+-]xx
    bool neg = e.startsWith('-');
    if (neg) e = e.mid(1);
    int epos = int(e.indexOf('e'));
    QString digits = e.left(epos).remove('.');
    int exp = e.mid(epos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith('0')) digits.chop(1);
    QString out;
    double a = std::fabs(f);
    // Plain notation is used from 0.00001 up to below 1e15, as long as the integer part fits the
    // precision. With precision 3, 12345 has exponent 4 and prints as "1.23E4".
    if (a >= 1e-5 && exp < precision && a < 1e15) {
        if (exp >= 0) {
            // Trailing zeros were cut earlier, so 100 arrives as "1" with exponent 2 and is padded
            // back to three digits.
            QString ip = digits.left(exp + 1);
            while (ip.size() < exp + 1) ip += '0';
            QString fp = digits.mid(exp + 1);
            out = fp.isEmpty() ? ip : ip + '.' + fp;
        } else {
            // For 0.05 the exponent is -2, which puts one zero between the point and the digit 5.
            out = QStringLiteral("0.") + QString(-exp - 1, '0') + digits;
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1) out += '.' + digits.mid(1);
        out += 'E' + QString::number(exp);
    }
    return neg ? '-' + out : out;
}

// Sunday comes first because Qt numbers Monday to Sunday 1 to 7, and dayOfWeek() % 7 turns Sunday
// into 0.
static const char* kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char* kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
static const char* kMonShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char* kMonLong[] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};

// Day 0 of a date-time value; the fraction is the time of day, so 2.5 is noon on 1900-01-01.
const QDate kEpoch(1899, 12, 30);

QDateTime toQt(double dt) {
    if (!IsDateTimeDays(dt))
        throw ScriptError(QStringLiteral("Invalid date-time value"), "econverterror");
    // floor, not truncation, keeps the time part non-negative before day 0: -0.25 is day -1 at
    // 18:00.
    double day = std::floor(dt);
    int64_t ms = int64_t(std::llround((dt - day) * 86400000.0));
    // Rounding to milliseconds can reach a full day, as with 0.999999999, and QTime cannot hold
    // that. The excess moves to midnight of the next day.
    if (ms >= 86400000) {
        ms -= 86400000;
        day += 1;
    }
    QDate d = kEpoch.addDays(int64_t(day));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}
// Inverse of toQt: whole days from the epoch plus the elapsed share of the day, also for dates
// before the epoch.
double fromQt(const QDateTime& t) {
    // A date computed past the representable years (IncMonth by a huge count) is an error, never
    // a value that later readers refuse or wrap.
    const double days = t.date().isValid() ? double(kEpoch.daysTo(t.date())) +
                                                 t.time().msecsSinceStartOfDay() / 86400000.0
                                           : std::nan("");
    if (!IsDateTimeDays(days))
        throw ScriptError(QStringLiteral("Invalid date-time value"), "econverterror");
    return days;
}

QString formatDateTime(const QString& fmtIn, double dt) {
    QDateTime t = toQt(dt);
    QDate d = t.date();
    QTime tm = t.time();
    QString fmt = fmtIn;
    QString lowerAll = fmt.toLower();
    // The whole pattern is searched beforehand because the hour usually precedes the marker: "h:nn
    // am/pm" at 13:05 must already write 1 for the hour.
    bool twelve = lowerAll.contains(QLatin1String("am/pm")) ||
                  lowerAll.contains(QLatin1String("a/p")) ||
                  lowerAll.contains(QLatin1String("ampm"));
    QString out;
    bool lastWasHour = false;
    auto pad = [](int v, int w) { return QString::number(v).rightJustified(w, '0'); };
    int i = 0;
    int n = int(fmt.size());
    while (i < n) {
        QChar c = fmt[i];
        QChar lc = c.toLower();
        // Length of the run of one letter regardless of case; it selects the form, such as number,
        // padded number or name.
        int run = 1;
        while (i + run < n && fmt[i + run].toLower() == lc) ++run;
        // Quoted text is copied without its quotes. If the closing quote is missing, the rest of
        // the pattern is taken literally.
        if (c == '\'' || c == '"') {
            int e = int(fmt.indexOf(c, i + 1));
            if (e < 0) e = n;
            out += fmt.mid(i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        QString rest = lowerAll.mid(i);
        // These markers are tested before the switch, which would otherwise read their "m" as a
        // month. The case of the first letter decides the case of the output.
        if (rest.startsWith(QLatin1String("am/pm"))) {
            out += tm.hour() < 12 ? (c.isUpper() ? "AM" : "am") : (c.isUpper() ? "PM" : "pm");
            i += 5;
            continue;
        }
        if (rest.startsWith(QLatin1String("a/p"))) {
            out += tm.hour() < 12 ? (c.isUpper() ? "A" : "a") : (c.isUpper() ? "P" : "p");
            i += 3;
            continue;
        }
        if (rest.startsWith(QLatin1String("ampm"))) {
            out += tm.hour() < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        int hour = tm.hour();
        if (twelve) {
            // Hours 0 and 12 both show as 12 on the twelve-hour clock.
            hour %= 12;
            if (hour == 0) hour = 12;
        }
        bool wasHour = false;
        switch (lc.unicode()) {
            case 'd':
                // Runs of five or more call this function again with a fixed pattern. Those
                // patterns hold no run that recurses further, so the depth stays at one.
                if (run == 1)
                    out += QString::number(d.day());
                else if (run == 2)
                    out += pad(d.day(), 2);
                else if (run == 3)
                    out += QLatin1String(kDayShort[d.dayOfWeek() % 7]);
                else if (run == 4)
                    out += QLatin1String(kDayLong[d.dayOfWeek() % 7]);
                else if (run == 5)
                    out += formatDateTime(QStringLiteral("yyyy-mm-dd"), dt);
                else
                    out += formatDateTime(QStringLiteral("dddd, mmmm d, yyyy"), dt);
                break;
            case 'm':
                // One or two "m" right after an hour mean minutes, so "hh:mm" gives 09:05 while
                // "yyyy-mm" gives the month.
                if (lastWasHour && run <= 2) {
                    out += run == 1 ? QString::number(tm.minute()) : pad(tm.minute(), 2);
                } else if (run == 1)
                    out += QString::number(d.month());
                else if (run == 2)
                    out += pad(d.month(), 2);
                else if (run == 3)
                    out += QLatin1String(kMonShort[d.month() - 1]);
                else
                    out += QLatin1String(kMonLong[d.month() - 1]);
                break;
            case 'y':
                // Two digits or fewer give the year within the century, so 2024 is 24; longer runs
                // give at least four digits.
                out += run <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
                break;
            case 'h':
                out += run == 1 ? QString::number(hour) : pad(hour, 2);
                wasHour = true;
                break;
            case 'n':
                out += run == 1 ? QString::number(tm.minute()) : pad(tm.minute(), 2);
                break;
            case 's':
                out += run == 1 ? QString::number(tm.second()) : pad(tm.second(), 2);
                break;
            case 'z':
                out += run >= 3 ? pad(tm.msec(), 3) : QString::number(tm.msec());
                break;
            case 'c':
                out += formatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), dt);
                // Consumes a single "c", so each one in a row expands by itself.
                run = 1;
                break;
            case 't':
                // Uses the 24-hour clock even when the pattern holds an am/pm marker.
                out += run >= 2 ? pad(tm.hour(), 2) + ':' + pad(tm.minute(), 2) + ':' +
                                      pad(tm.second(), 2)
                                : pad(tm.hour(), 2) + ':' + pad(tm.minute(), 2);
                break;
            default:
                out += fmt.mid(i, run);
                break;
        }
        // Blanks leave the flag alone and a colon keeps it set, so "h : m" still means minutes.
        // Other pattern letters and separators clear it.
        if (lc != ' ') lastWasHour = wasHour || (lastWasHour && (lc == ':'));
        i += run;
    }
    return out;
}

// ---- Format -------------------------------------------------------------------------------

static QString groupThousands(const QString& fixed) {
    // Expects fixed notation. The sign and fraction are set aside so that integer digits alone are
    // counted: "-1234567.50" becomes "-1,234,567.50".
    bool neg = fixed.startsWith('-');
    QString s = neg ? fixed.mid(1) : fixed;
    int dot = int(s.indexOf('.'));
    QString ip = dot < 0 ? s : s.left(dot);
    QString fp = dot < 0 ? QString() : s.mid(dot);
    QString g;
    int cnt = 0;
    for (int k = int(ip.size()) - 1; k >= 0; --k) {
        g.prepend(ip[k]);
        // k > 0 prevents a leading comma when the digit count is a multiple of three.
        if (++cnt % 3 == 0 && k > 0) g.prepend(',');
    }
    return (neg ? "-" : "") + g + fp;
}

static QString scientific(double v, int prec) {
    // prec counts significant digits, including the one before the point. 1234.5 with 3 gives
    // "1.23E+003", the exponent having at least three digits.
    if (prec < 1) prec = 1;
    if (prec > 18) prec = 18;
    QString e = QString::number(v, 'e', prec - 1);
    int epos = int(e.indexOf('e'));
    QString mant = e.left(epos);
    int exp = e.mid(epos + 1).toInt();
    QString es = QString::number(std::abs(exp)).rightJustified(3, '0');
    return mant + 'E' + (exp < 0 ? '-' : '+') + es;
}

// A placeholder is "%", then optionally an index with ":", "-" for left alignment, a width and "."
// with a precision, then the type letter. On failure ok is false, badItem holds the offending
// placeholder and the text built so far is returned. badItem is also written on success, so read
// it only after checking ok.
QString formatString(Exec*, const QString& fmt, const std::vector<Value>& args, bool& ok,
                     QString& badItem) {
    ok = true;
    QString out;
    size_t argi = 0;
    int n = int(fmt.size());
    for (int i = 0; i < n; ++i) {
        QChar c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        int start = i;
        ++i;
        if (i < n && fmt[i] == '%') {
            out += '%';
            continue;
        }
        auto readNum = [&](int& v) {
            bool any = false;
            v = 0;
            while (i < n && fmt[i].isDigit() && fmt[i].unicode() < 128) {
                // Capping the value at 100000 prevents integer overflow and bounds the padding a
                // pattern can request.
                v = std::min(v * 10 + (fmt[i].unicode() - '0'), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        int num = 0;
        int index = -1, width = -1, prec = -1;
        bool left = false;
        // A leading number is an index or a width, and just the ":" tells which. For "%5d" the
        // position is restored and the 5 is read again as the width.
        int save = i;
        if (readNum(num) && i < n && fmt[i] == ':') {
            index = num;
            ++i;
        } else {
            i = save;
        }
        if (i < n && fmt[i] == '-') {
            left = true;
            ++i;
        }
        // "*" takes the width or precision from the next argument, which must be an Integer.
        auto readStar = [&](int& v) {
            if (i >= n || fmt[i] != '*') return false;
            ++i;
            if (argi < args.size() && args[argi].t == VT::Int)
                v = int(std::clamp<int64_t>(args[argi++].i, -100000, 100000));
            else
                ok = false;
            return true;
        };
        if (readStar(width)) {
            if (!ok) {
                badItem = fmt.mid(start, i - start);
                return out;
            }
            // A negative width from an argument means left alignment: -8 acts like "-8" written in
            // the pattern.
            if (width < 0) left = true, width = -width;
        } else if (readNum(num)) {
            width = num;
        }
        if (i < n && fmt[i] == '.') {
            ++i;
            if (readStar(prec)) {
                if (!ok) {
                    badItem = fmt.mid(start, i - start);
                    return out;
                }
                // A negative precision from an argument counts as not given, so the default of the
                // type applies.
                if (prec < 0) prec = -1;
            } else {
                // readNum sets num to 0 when no digit follows, so a bare "." means precision 0.
                readNum(num);
                prec = num;
            }
        }
        // The pattern ended inside a placeholder, as the last character of "50%" does.
        if (i >= n) {
            ok = false;
            badItem = fmt.mid(start);
            return out;
        }
        QChar type = fmt[i].toLower();
        // Set before the argument checks, so that each failure below returns with the placeholder
        // already named.
        badItem = fmt.mid(start, i - start + 1);
        // Indexes count from 0, and later placeholders carry on from there: "%1:s %s" takes the
        // second and third arguments.
        if (index >= 0) argi = size_t(index);
        if (argi >= args.size()) {
            ok = false;
            return out;
        }
        const Value& a = args[argi++];
        QString piece;
        bool isInt = a.t == VT::Int, isNum = a.t == VT::Int || a.t == VT::Float;
        switch (type.unicode()) {
            case 'd':
            case 'u':
            case 'x': {
                if (!isInt) {
                    ok = false;
                    return out;
                }
                bool neg = type == 'd' && a.i < 0;
                // Negating in unsigned arithmetic also works for the smallest 64-bit integer,
                // which has no positive counterpart. "u" and "x" show the raw bits, so -1 prints
                // as 18446744073709551615 or sixteen F.
                QString digits = type == 'd'
                                     ? QString::number(neg ? 0 - uint64_t(a.i) : uint64_t(a.i))
                                 : type == 'u' ? QString::number(uint64_t(a.i))
                                               : QString::number(uint64_t(a.i), 16).toUpper();
                // Precision is a minimum digit count. The sign is added afterwards, so -7 with
                // "%.4d" gives "-0007".
                if (prec > 0 && digits.size() < prec) digits = digits.rightJustified(prec, '0');
                piece = neg ? '-' + digits : digits;
                break;
            }
            case 'f':
            case 'n':
            case 'm': {
                if (!isNum) {
                    ok = false;
                    return out;
                }
                double v = a.t == VT::Int ? double(a.i) : a.f;
                // Two decimals by default and 18 at most. "n" and "m" both add thousands
                // separators, so 1234.5 prints as "1,234.50".
                piece = QString::number(v, 'f', prec < 0 ? 2 : std::min(prec, 18));
                if (type != 'f') piece = groupThousands(piece);
                break;
            }
            case 'e': {
                if (!isNum) {
                    ok = false;
                    return out;
                }
                piece = scientific(a.t == VT::Int ? double(a.i) : a.f, prec < 0 ? 15 : prec);
                break;
            }
            case 'g': {
                if (!isNum) {
                    ok = false;
                    return out;
                }
                double v = a.t == VT::Int ? double(a.i) : a.f;
                // With a precision, the value is first rounded to that many significant digits
                // through text, then laid out by floatToStr: 3.14159 with "%.3g" gives "3.14".
                piece =
                    prec < 0
                        ? floatToStr(v)
                        : floatToStr(
                              QString::number(v, 'g', std::max(1, std::min(prec, 17))).toDouble());
                break;
            }
            case 's': {
                // Arrays, records, objects and functions are refused; other values are converted
                // by asStr.
                if (a.t == VT::Array || a.t == VT::Record || a.t == VT::Object || a.t == VT::Func) {
                    ok = false;
                    return out;
                }
                piece = a.asStr();
                // For text the precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
                if (prec >= 0 && piece.size() > prec) piece.truncate(prec);
                break;
            }
            case 'p': {
                if (!isInt) {
                    ok = false;
                    return out;
                }
                // Fixed at 16 hex digits, so 255 gives 00000000000000FF; the precision is ignored.
                piece = QString::number(uint64_t(a.i), 16).toUpper().rightJustified(16, '0');
                break;
            }
            default:
                ok = false;
                return out;
        }
        // Width pads but does not cut, so a longer piece is written in full.
        if (width > 0 && piece.size() < width)
            piece = left ? piece.leftJustified(width, ' ') : piece.rightJustified(width, ' ');
        out += piece;
    }
    return out;
}

bool formatText(const QString& fmt, const std::vector<Value>& args, QString& result,
                QString& error) {
    // Needs no initial value, since formatString sets it before anything else. error is written on
    // failure alone, while result then holds the partial text.
    bool ok;
    QString bad;
    result = formatString(nullptr, fmt, args, ok, bad);
    if (!ok) error = QStringLiteral("Format \"%1\" invalid or incompatible with argument").arg(bad);
    return ok;
}

void CallContext::print(const QString& piece) {
    // Hands the piece unchanged to the engine of this execution, so exec_.engine must be set
    // before a native function prints.
    exec_.engine->emitPiece(piece);
}

}  // namespace fxn::script
