// Text formatting with printf-like directives.
#include "platform/log/Format.h"

#include <QLocale>

namespace fxn::log {

namespace {

// Expands percent directives over a list of variants in one pass from left to right. Format copies
// plain characters, reads the parts of each directive in order, converts the argument at the
// position next and pads the result to the width; next then moves on by one. Text arguments are
// converted by textOf. Numbers are written by the C locale, so the output doesn't depend on the
// user's settings.
QString textOf(const QVariant& v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QLocale::c().toString(v.toDouble(), 'g', 15);
    return v.toString();
}

QString pad(QString s, int width, bool left) {
    // Text already as long as the width is kept whole; a negative width from "*" likewise adds
    // nothing.
    if (width > s.size()) {
        const QString fill(width - s.size(), QLatin1Char(' '));
        s = left ? s + fill : fill + s;
    }
    return s;
}

}  // namespace

QString Format(const QString& fmt, const QVariantList& args) {
    QString out;
    out.reserve(fmt.size() + 16);
    int next = 0;
    const int n = fmt.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = fmt[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        const int start = i;
        if (i + 1 < n && fmt[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int j = i + 1;
        // Reads digits or takes an argument for "*", which moves next on: "%*d" with 5 and 42 uses
        // 5 as the width and gives "   42".
        auto number = [&](int& value) -> bool {
            if (j < n && fmt[j] == QLatin1Char('*')) {
                ++j;
                if (next >= args.size()) return false;
                value = args[next++].toInt();
                return true;
            }
            bool any = false;
            value = 0;
            while (j < n && fmt[j].isDigit()) {
                value = value * 10 + fmt[j].digitValue();
                ++j;
                any = true;
            }
            return any;
        };
        // Optional argument index "n:".
        int k = j;
        // Digits are only looked at through k until a colon proves them an index. In "%10d" none
        // follows, so j stays put and 10 is read again as the width.
        int index = 0;
        bool hasDigits = false;
        while (k < n && fmt[k].isDigit()) {
            index = index * 10 + fmt[k].digitValue();
            ++k;
            hasDigits = true;
        }
        if (hasDigits && k < n && fmt[k] == QLatin1Char(':')) {
            // Indexes count from 0 and later directives go on from there: after "%1:s" a plain
            // "%s" takes argument 2.
            next = index;
            j = k + 1;
        }
        bool left = false;
        if (j < n && fmt[j] == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        // Precision -1 means not given, while a bare "." gives 0. "%-8.3f" with 3.14159 makes
        // "3.142" and adds three spaces on the right.
        int width = 0, precision = -1;
        number(width);
        if (j < n && fmt[j] == QLatin1Char('.')) {
            ++j;
            int p = 0;
            number(p);
            precision = p;
        }
        if (j >= n || next >= args.size()) {
            // Copies the directive including its type letter, if the text doesn't end before it.
            out += fmt.mid(start, j - start + (j < n ? 1 : 0));
            i = j;
            continue;
        }
        const QChar type = fmt[j].toLower();
        const QVariant& arg = args[next];
        QString s;
        bool known = true;
        switch (type.unicode()) {
            case 'd': {
                s = QString::number(arg.toLongLong());
                if (precision > 0) {
                    // The sign is set aside so that zeros go after it: -42 with precision 5
                    // becomes "-00042".
                    const bool neg = s.startsWith(QLatin1Char('-'));
                    QString digits = neg ? s.mid(1) : s;
                    digits = digits.rightJustified(precision, QLatin1Char('0'));
                    s = neg ? QLatin1Char('-') + digits : digits;
                }
                break;
            }
            case 'u':
                s = QString::number(arg.toULongLong());
                break;
            case 'x':
                s = QString::number(arg.toULongLong(), 16).toUpper();
                if (precision > 0) s = s.rightJustified(precision, QLatin1Char('0'));
                break;
            case 'e':
                s = QLocale::c().toString(arg.toDouble(), 'E', precision < 0 ? 15 : precision);
                break;
            case 'f':
                s = QLocale::c().toString(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
                break;
            case 'g':
                s = QLocale::c().toString(arg.toDouble(), 'g', precision < 0 ? 15 : precision);
                break;
            case 'n': {
                QLocale l = QLocale::c();
                // The C locale leaves out group separators by default; these options bring them
                // back, so 1234567.891 becomes "1,234,567.89".
                l.setNumberOptions(QLocale::DefaultNumberOptions);
                s = l.toString(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
                break;
            }
            case 'p':
                s = QString::number(arg.toULongLong(), 16)
                        .toUpper()
                        .rightJustified(16, QLatin1Char('0'));
                break;
            case 's':
                s = textOf(arg);
                if (precision >= 0) s.truncate(precision);
                break;
            default:
                known = false;
        }
        if (!known) {
            // An unknown type doesn't use up its argument; the next directive gets it.
            out += fmt.mid(start, j - start + 1);
        } else {
            out += pad(s, width, left);
            ++next;
        }
        i = j;
    }
    return out;
}

}  // namespace fxn::log
