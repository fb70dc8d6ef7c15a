// Script library: the built-in unit System (strings, conversions, mathematics, dates, Variants),
// the builtin operations the compiler selects, and the registration objects of the host header.
#include <cmath>
#include <random>
#include <QDateTime>
#include "platform/script/ScriptCompiler.h"

namespace fxn::script {

int64_t strToInt(const QString& s, bool& ok);
double strToFloat(const QString& s, bool& ok);

// ---- Registration objects -------------------------------------------------------------------

MethodDecl& ClassDecl::addMethod(const QString& name, std::vector<ParamDecl> params,
                                 const QString& result, NativeFn fn) {
    methods.push_back(MethodDecl{name, std::move(params), result, std::move(fn)});
    return methods.back();
}
MethodDecl& ClassDecl::addConstructor(const QString& name, std::vector<ParamDecl> params,
                                      NativeFn fn) {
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
    operators.push_back({op, method});
    operatorTypes.push_back(operandType);
}

void Unit::addAlias(const QString& name, const QString& type) {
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
    registerSystemUnit(*this);
}
Engine::~Engine() {
    session_.reset();
}

Unit& Engine::addUnit(const QString& name) {
    if (Unit* u = findUnit(name)) return *u;
    units_.push_back(std::make_unique<Unit>(name));
    return *units_.back();
}
Unit* Engine::findUnit(const QString& name) {
    for (auto& u : units_)
        if (u->name().compare(name, Qt::CaseInsensitive) == 0) return u.get();
    return nullptr;
}

// ---- Number and date texts ----------------------------------------------------------------

QString floatToStr(double f) {
    if (std::isnan(f)) return QStringLiteral("NaN");
    if (std::isinf(f)) return f > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (f == 0) return QStringLiteral("0");
    QString e = QString::number(f, 'e', 14);  // [-]d.ddddddddddddddde[+-]xx
    bool neg = e.startsWith('-');
    if (neg) e = e.mid(1);
    int epos = int(e.indexOf('e'));
    QString digits = e.left(epos).remove('.');
    int exp = e.mid(epos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith('0')) digits.chop(1);
    QString out;
    double a = std::fabs(f);
    if (a >= 1e-5 && exp < 15 && a < 1e15) {
        if (exp >= 0) {
            QString ip = digits.left(exp + 1);
            while (ip.size() < exp + 1) ip += '0';
            QString fp = digits.mid(exp + 1);
            out = fp.isEmpty() ? ip : ip + '.' + fp;
        } else {
            out = QStringLiteral("0.") + QString(-exp - 1, '0') + digits;
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1) out += '.' + digits.mid(1);
        out += 'E' + QString::number(exp);
    }
    return neg ? '-' + out : out;
}

static const char* kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char* kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
static const char* kMonShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
static const char* kMonLong[] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "October",  "November", "December"};

static const QDate kEpoch(1899, 12, 30);

static QDateTime toQt(double dt) {
    double day = std::floor(dt);
    int64_t ms = int64_t(std::llround((dt - day) * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        day += 1;
    }
    QDate d = kEpoch.addDays(int64_t(day));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}
static double fromQt(const QDateTime& t) {
    return double(kEpoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

QString formatDateTime(const QString& fmtIn, double dt) {
    QDateTime t = toQt(dt);
    QDate d = t.date();
    QTime tm = t.time();
    QString fmt = fmtIn;
    QString lowerAll = fmt.toLower();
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
        int run = 1;
        while (i + run < n && fmt[i + run].toLower() == lc) ++run;
        if (c == '\'' || c == '"') {
            int e = int(fmt.indexOf(c, i + 1));
            if (e < 0) e = n;
            out += fmt.mid(i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        QString rest = lowerAll.mid(i);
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
            hour %= 12;
            if (hour == 0) hour = 12;
        }
        bool wasHour = false;
        switch (lc.unicode()) {
            case 'd':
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
                run = 1;
                break;
            case 't':
                out += run >= 2 ? pad(tm.hour(), 2) + ':' + pad(tm.minute(), 2) + ':' +
                                      pad(tm.second(), 2)
                                : pad(tm.hour(), 2) + ':' + pad(tm.minute(), 2);
                break;
            default:
                out += fmt.mid(i, run);
                break;
        }
        if (lc != ' ') lastWasHour = wasHour || (lastWasHour && (lc == ':'));
        i += run;
    }
    return out;
}

// ---- Format -------------------------------------------------------------------------------

static QString groupThousands(const QString& fixed) {
    bool neg = fixed.startsWith('-');
    QString s = neg ? fixed.mid(1) : fixed;
    int dot = int(s.indexOf('.'));
    QString ip = dot < 0 ? s : s.left(dot);
    QString fp = dot < 0 ? QString() : s.mid(dot);
    QString g;
    int cnt = 0;
    for (int k = int(ip.size()) - 1; k >= 0; --k) {
        g.prepend(ip[k]);
        if (++cnt % 3 == 0 && k > 0) g.prepend(',');
    }
    return (neg ? "-" : "") + g + fp;
}

static QString scientific(double v, int prec) {
    if (prec < 1) prec = 1;
    if (prec > 18) prec = 18;
    QString e = QString::number(v, 'e', prec - 1);
    int epos = int(e.indexOf('e'));
    QString mant = e.left(epos);
    int exp = e.mid(epos + 1).toInt();
    QString es = QString::number(std::abs(exp)).rightJustified(3, '0');
    return mant + 'E' + (exp < 0 ? '-' : '+') + es;
}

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
                v = std::min(v * 10 + (fmt[i].unicode() - '0'), 100000);
                ++i;
                any = true;
            }
            return any;
        };
        int num = 0;
        int index = -1, width = -1, prec = -1;
        bool left = false;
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
        if (readNum(num)) width = num;
        if (i < n && fmt[i] == '.') {
            ++i;
            readNum(num);
            prec = num;
        }
        if (i >= n) {
            ok = false;
            badItem = fmt.mid(start);
            return out;
        }
        QChar type = fmt[i].toLower();
        badItem = fmt.mid(start, i - start + 1);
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
                QString digits = type == 'd'
                                     ? QString::number(neg ? 0 - uint64_t(a.i) : uint64_t(a.i))
                                 : type == 'u' ? QString::number(uint64_t(a.i))
                                               : QString::number(uint64_t(a.i), 16).toUpper();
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
                piece =
                    prec < 0
                        ? floatToStr(v)
                        : floatToStr(
                              QString::number(v, 'g', std::max(1, std::min(prec, 17))).toDouble());
                break;
            }
            case 's': {
                if (a.t == VT::Array || a.t == VT::Record || a.t == VT::Object || a.t == VT::Func) {
                    ok = false;
                    return out;
                }
                piece = a.asStr();
                if (prec >= 0 && piece.size() > prec) piece.truncate(prec);
                break;
            }
            case 'p': {
                if (!isInt) {
                    ok = false;
                    return out;
                }
                piece = QString::number(uint64_t(a.i), 16).toUpper().rightJustified(16, '0');
                break;
            }
            default:
                ok = false;
                return out;
        }
        if (width > 0 && piece.size() < width)
            piece = left ? piece.leftJustified(width, ' ') : piece.rightJustified(width, ' ');
        out += piece;
    }
    return out;
}

bool formatText(const QString& fmt, const std::vector<Value>& args, QString& result,
                QString& error) {
    bool ok;
    QString bad;
    result = formatString(nullptr, fmt, args, ok, bad);
    if (!ok) error = QStringLiteral("Format \"%1\" invalid or incompatible with argument").arg(bad);
    return ok;
}

void CallContext::print(const QString& piece) {
    exec_.engine->emitPiece(piece);
}

// ---- System unit ----------------------------------------------------------------------------

namespace {

ParamDecl P(const char* name, const char* type) {
    return ParamDecl{name, type};
}
ParamDecl PV(const char* name, const char* type) {
    ParamDecl p{name, type};
    p.mode = ParamMode::Var;
    return p;
}
ParamDecl PD(const char* name, const char* type, QVariant def) {
    ParamDecl p{name, type};
    p.hasDefault = true;
    p.defaultValue = std::move(def);
    return p;
}

[[noreturn]] void fail(const QString& msg) {
    throw ScriptError(msg);
}

int64_t roundChecked(double f) {
    if (!std::isfinite(f) || std::fabs(f) >= 9.2e18)
        fail(QStringLiteral("Invalid floating point operation"));
    return int64_t(f);
}

QString trimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s[i].unicode() <= ' ') ++i;
    return s.mid(i);
}
QString trimRight(const QString& s) {
    qsizetype i = s.size();
    while (i > 0 && s[i - 1].unicode() <= ' ') --i;
    return s.left(i);
}

Value strArray(CallContext& c, const QStringList& parts) {
    Value v = c.newArray(QStringLiteral("TStringDynArray"));
    for (auto& p : parts) v.append(Value::fromStr(p));
    return v;
}

}  // namespace

void registerSystemUnit(Engine& e) {
    Unit& u = e.addUnit(QStringLiteral("System"));
    u.addArrayType(QStringLiteral("TStringDynArray"), QStringLiteral("String"));
    u.addArrayType(QStringLiteral("TIntegerDynArray"), QStringLiteral("Integer"));
    auto fn = [&](const char* name, std::vector<ParamDecl> ps, const char* result, NativeFn f) {
        u.addFunction(QString::fromLatin1(name), std::move(ps), QString::fromLatin1(result),
                      std::move(f));
    };
    using C = CallContext;
    // Strings
    fn("Copy",
       {P("s", "String"), P("index", "Integer"), PD("count", "Integer", qlonglong(INT64_MAX))},
       "String", [](C& c) {
           QString s = c.argStr(0);
           int64_t i = std::max<int64_t>(c.argInt(1), 1), n = c.argInt(2);
           if (n <= 0 || i > s.size()) return c.setResult(Value::fromStr(QString()));
           c.setResult(
               Value::fromStr(s.mid(qsizetype(i - 1), qsizetype(std::min<int64_t>(n, s.size())))));
       });
    fn("LeftStr", {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
        c.setResult(Value::fromStr(c.argStr(0).left(qsizetype(std::max<int64_t>(0, c.argInt(1))))));
    });
    fn("RightStr", {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
        c.setResult(
            Value::fromStr(c.argStr(0).right(qsizetype(std::max<int64_t>(0, c.argInt(1))))));
    });
    auto pos = [](C& c) {
        QString sub = c.argStr(0), s = c.argStr(1);
        int64_t off = std::max<int64_t>(c.argInt(2), 1);
        if (sub.isEmpty() || off > s.size()) return c.setResult(Value::fromInt(0));
        c.setResult(Value::fromInt(s.indexOf(sub, qsizetype(off - 1)) + 1));
    };
    fn("Pos", {P("sub", "String"), P("s", "String"), PD("offset", "Integer", 1)}, "Integer", pos);
    fn("PosEx", {P("sub", "String"), P("s", "String"), PD("offset", "Integer", 1)}, "Integer", pos);
    fn("Delete", {PV("s", "String"), P("index", "Integer"), P("count", "Integer")}, "", [](C& c) {
        QString s = c.arg(0).s;
        int64_t i = c.argInt(1), n = c.argInt(2);
        if (i < 1 || i > s.size() || n <= 0) return;
        s.remove(qsizetype(i - 1), qsizetype(std::min<int64_t>(n, s.size())));
        c.arg(0) = Value::fromStr(s);
    });
    fn("Insert", {P("src", "String"), PV("s", "String"), P("index", "Integer")}, "", [](C& c) {
        QString s = c.arg(1).s;
        int64_t i = std::clamp<int64_t>(c.argInt(2), 1, s.size() + 1);
        s.insert(qsizetype(i - 1), c.argStr(0));
        c.arg(1) = Value::fromStr(s);
    });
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
           if (!o.isEmpty()) s.replace(o, c.argStr(2), Qt::CaseSensitive);
           c.setResult(Value::fromStr(s));
       });
    fn("StrBeginsWith", {P("s", "String"), P("x", "String")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argStr(0).startsWith(c.argStr(1)))); });
    fn("StrEndsWith", {P("s", "String"), P("x", "String")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argStr(0).endsWith(c.argStr(1)))); });
    fn("StrContains", {P("s", "String"), P("x", "String")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argStr(0).contains(c.argStr(1)))); });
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
    for (const char* name : {"DupeString", "StringOfString"})
        fn(name, {P("s", "String"), P("n", "Integer")}, "String", [](C& c) {
            int64_t n = c.argInt(1);
            QString s = c.argStr(0);
            if (n <= 0 || s.isEmpty()) return c.setResult(Value::fromStr(QString()));
            if (n * s.size() > (1 << 28)) fail(QStringLiteral("String too long"));
            c.setResult(Value::fromStr(s.repeated(qsizetype(n))));
        });
    fn("StringOfChar", {P("c", "String"), P("n", "Integer")}, "String", [](C& c) {
        int64_t n = c.argInt(1);
        QString s = c.argStr(0);
        if (n <= 0 || s.isEmpty()) return c.setResult(Value::fromStr(QString()));
        if (n > (1 << 28)) fail(QStringLiteral("String too long"));
        c.setResult(Value::fromStr(QString(qsizetype(n), s[0])));
    });
    fn("ReverseString", {P("s", "String")}, "String", [](C& c) {
        QString s = c.argStr(0), r;
        r.reserve(s.size());
        for (qsizetype k = s.size() - 1; k >= 0; --k) {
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
    fn("QuotedStr", {P("s", "String"), PD("q", "String", QStringLiteral("'"))}, "String", [](C& c) {
        QString q = c.argStr(1), s = c.argStr(0);
        if (!q.isEmpty()) s.replace(q, q + q);
        c.setResult(Value::fromStr(q + s + q));
    });
    fn("SameText", {P("a", "String"), P("b", "String")}, "Boolean", [](C& c) {
        c.setResult(
            Value::fromBool(QString::compare(c.argStr(0), c.argStr(1), Qt::CaseInsensitive) == 0));
    });
    fn("CompareText", {P("a", "String"), P("b", "String")}, "Integer", [](C& c) {
        c.setResult(
            Value::fromInt(QString::compare(c.argStr(0), c.argStr(1), Qt::CaseInsensitive)));
    });
    fn("CompareStr", {P("a", "String"), P("b", "String")}, "Integer", [](C& c) {
        c.setResult(Value::fromInt(QString::compare(c.argStr(0), c.argStr(1), Qt::CaseSensitive)));
    });
    fn("Chr", {P("code", "Integer")}, "String", [](C& c) {
        int64_t code = c.argInt(0);
        if (code < 0 || code > 0x10FFFF)
            fail(QStringLiteral("Invalid character code %1").arg(code));
        char32_t cp = char32_t(code);
        c.setResult(Value::fromStr(QString::fromUcs4(&cp, 1)));
    });
    fn("Format", {P("fmt", "String"), P("args", "array of const")}, "String", [](C& c) {
        bool ok;
        QString bad;
        Value a = c.arg(1);
        std::vector<Value> items;
        for (int k = 0; k < a.count(); ++k) items.push_back(a.item(k));
        QString s = formatString(&c.exec(), c.argStr(0), items, ok, bad);
        if (!ok)
            fail(QStringLiteral("Format \"%1\" invalid or incompatible with argument").arg(bad));
        c.setResult(Value::fromStr(s));
    });
    // Conversions
    fn("IntToStr", {P("i", "Integer")}, "String",
       [](C& c) { c.setResult(Value::fromStr(QString::number(c.argInt(0)))); });
    fn("StrToInt", {P("s", "String")}, "Integer", [](C& c) {
        bool ok;
        int64_t v = strToInt(c.argStr(0), ok);
        if (!ok) fail(QStringLiteral("\"%1\" is not a valid integer value").arg(c.argStr(0)));
        c.setResult(Value::fromInt(v));
    });
    fn("StrToIntDef", {P("s", "String"), P("def", "Integer")}, "Integer", [](C& c) {
        bool ok;
        int64_t v = strToInt(c.argStr(0), ok);
        c.setResult(Value::fromInt(ok ? v : c.argInt(1)));
    });
    fn("IntToHex", {P("i", "Integer"), PD("digits", "Integer", 1)}, "String", [](C& c) {
        QString s = QString::number(uint64_t(c.argInt(0)), 16).toUpper();
        int64_t d = std::min<int64_t>(c.argInt(1), 64);
        if (s.size() < d) s = s.rightJustified(qsizetype(d), '0');
        c.setResult(Value::fromStr(s));
    });
    fn("FloatToStr", {P("f", "Float")}, "String",
       [](C& c) { c.setResult(Value::fromStr(floatToStr(c.argFloat(0)))); });
    fn("StrToFloat", {P("s", "String")}, "Float", [](C& c) {
        bool ok;
        double v = strToFloat(c.argStr(0), ok);
        if (!ok)
            fail(QStringLiteral("\"%1\" is not a valid floating point value").arg(c.argStr(0)));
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
    // Mathematics
    fn("Min", {P("a", "Integer"), P("b", "Integer")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(std::min(c.argInt(0), c.argInt(1)))); });
    fn("Min", {P("a", "Float"), P("b", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::min(c.argFloat(0), c.argFloat(1)))); });
    fn("Max", {P("a", "Integer"), P("b", "Integer")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(std::max(c.argInt(0), c.argInt(1)))); });
    fn("Max", {P("a", "Float"), P("b", "Float")}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(std::max(c.argFloat(0), c.argFloat(1)))); });
    fn("Round", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::nearbyint(c.argFloat(0))))); });
    fn("Trunc", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::trunc(c.argFloat(0))))); });
    fn("Ceil", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::ceil(c.argFloat(0))))); });
    fn("Floor", {P("f", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(roundChecked(std::floor(c.argFloat(0))))); });
    fn("Frac", {P("f", "Float")}, "Float", [](C& c) {
        double f = c.argFloat(0);
        c.setResult(Value::fromFloat(f - std::trunc(f)));
    });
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
    fn("Odd", {P("i", "Integer")}, "Boolean",
       [](C& c) { c.setResult(Value::fromBool(c.argInt(0) & 1)); });
    auto rng = std::make_shared<std::mt19937_64>(uint64_t(QDateTime::currentMSecsSinceEpoch()));
    fn("Random", {}, "Float", [rng](C& c) {
        c.setResult(Value::fromFloat(std::uniform_real_distribution<double>(0.0, 1.0)(*rng)));
    });
    fn("RandomInt", {P("n", "Integer")}, "Integer", [rng](C& c) {
        int64_t n = c.argInt(0);
        c.setResult(
            Value::fromInt(n <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, n - 1)(*rng)));
    });
    fn("Randomize", {}, "",
       [rng](C&) { rng->seed(uint64_t(QDateTime::currentMSecsSinceEpoch())); });
    // Dates and times
    fn("Now", {}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(fromQt(QDateTime::currentDateTime()))); });
    fn("Date", {}, "Float",
       [](C& c) { c.setResult(Value::fromFloat(double(kEpoch.daysTo(QDate::currentDate())))); });
    fn("Time", {}, "Float", [](C& c) {
        c.setResult(Value::fromFloat(QTime::currentTime().msecsSinceStartOfDay() / 86400000.0));
    });
    fn("EncodeDate", {P("y", "Integer"), P("m", "Integer"), P("d", "Integer")}, "Float", [](C& c) {
        int64_t y = c.argInt(0), m = c.argInt(1), d = c.argInt(2);
        if (y < 1 || y > 9999 || !QDate::isValid(int(y), int(m), int(d)))
            fail(QStringLiteral("Invalid date"));
        c.setResult(Value::fromFloat(double(kEpoch.daysTo(QDate(int(y), int(m), int(d))))));
    });
    fn("EncodeTime", {P("h", "Integer"), P("n", "Integer"), P("s", "Integer"), P("ms", "Integer")},
       "Float", [](C& c) {
           int64_t h = c.argInt(0), n = c.argInt(1), s = c.argInt(2), ms = c.argInt(3);
           if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
               fail(QStringLiteral("Invalid time"));
           c.setResult(Value::fromFloat((((h * 60 + n) * 60 + s) * 1000 + ms) / 86400000.0));
       });
    fn("DecodeDate", {P("dt", "Float"), PV("y", "Integer"), PV("m", "Integer"), PV("d", "Integer")},
       "", [](C& c) {
           QDate d = toQt(c.argFloat(0)).date();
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
    fn("DayOfWeek", {P("dt", "Float")}, "Integer",
       [](C& c) { c.setResult(Value::fromInt(toQt(c.argFloat(0)).date().dayOfWeek() % 7 + 1)); });
    fn("IncMonth", {P("dt", "Float"), PD("n", "Integer", 1)}, "Float", [](C& c) {
        double dt = c.argFloat(0);
        QDateTime t = toQt(dt);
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
}

}  // namespace fxn::script
