// The image map text's reader and writer.
#include "editor/u_Fxn_ImageMapText.h"

namespace fxn {

namespace {

// An integer too big for int fails the same way as plain text, so "3000000000" gives 0 just as
// "abc" does. A bad coordinate therefore spoils one number and does not stop the reading.
int number(const QString& aField) {
    bool ok = false;
    const int v = aField.toInt(&ok);
    return ok ? v : 0;
}

// At most the longest kept length, a surrogate pair never split.
QString cut(const QString& aText) {
    if (aText.size() <= kFxnImageMapTextMax) return aText;
    int n = kFxnImageMapTextMax;
    // With 255 units kept, the last one sits at index 254. If it is the first half of a pair, its
    // partner at 255 is already lost, so 254 units are returned.
    if (aText.at(n - 1).isHighSurrogate()) --n;
    return aText.left(n);
}

}  // namespace

QStringList FxnSplitImageMapFields(const QString& aText) {
    QStringList fields;
    // An empty text gives an empty list and not one empty field, so the reader takes it as a
    // finished map without shapes.
    if (aText.isEmpty()) return fields;
    QString field;
    bool quoted = false;
    // A quote opens a quoted field only as the field's first character; in a"b it is an ordinary
    // character and stays.
    bool atStart = true;
    for (qsizetype i = 0, n = aText.size(); i < n; ++i) {
        const QChar c = aText.at(i);
        if (quoted) {
            if (c == u'"') {
                // Two quotes inside a quoted field stand for one, and the extra step of i skips
                // the second. The text "a""b|c"|d splits into a"b|c and d.
                if (i + 1 < n && aText.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'|') {
            fields << field;
            field.clear();
            atStart = true;
            continue;
        }
        if (c == u'"' && atStart) {
            quoted = true;
            atStart = false;
            continue;
        }
        atStart = false;
        field += c;
    }
    // The last field has no "|" after it, so it is added here. A text ending in "|" thus yields a
    // final empty field.
    fields << field;
    return fields;
}

QString FxnJoinImageMapFields(const QStringList& aFields) {
    QStringList out;
    out.reserve(aFields.size());
    for (const QString& f : aFields) {
        if (f.contains(u'|') || f.contains(u'"'))
            out << QLatin1Char('"') +
                       QString(f).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
                       QLatin1Char('"');
        else
            out << f;
    }
    return out.join(u'|');
}

TFxnImageMapReading FxnReadImageMapText(const QString& aText) {
    TFxnImageMapReading reading;
    const QStringList f = FxnSplitImageMapFields(aText);
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QString& kind = f[i];
        // The limits below count the fields each kind needs after itself, title and link included:
        // four numbers plus two make 6 for a rectangle.
        const qsizetype left = n - i - 1;  // fields after the kind
        TFxnImageMapShape shape;
        qsizetype next = i + 1;
        if (kind == QLatin1String("R")) {
            if (left < 6) break;
            shape.Kind = TFxnImageMapShape::TKind::Rectangle;
            shape.Left = number(f[next]);
            shape.Top = number(f[next + 1]);
            shape.Right = number(f[next + 2]);
            shape.Bottom = number(f[next + 3]);
            next += 4;
        } else if (kind == QLatin1String("C")) {
            if (left < 5) break;
            shape.Kind = TFxnImageMapShape::TKind::Circle;
            shape.X = number(f[next]);
            shape.Y = number(f[next + 1]);
            shape.Radius = number(f[next + 2]);
            next += 3;
        } else if (kind == QLatin1String("P")) {
            if (left < 3) break;
            bool ok = false;
            // The limit divides the fields left instead of multiplying the count, so a huge count
            // cannot overflow. With 9 fields left, (9 - 3) / 2 allows 3 points.
            const qint64 count = f[next].toLongLong(&ok);
            // The count, its points, the title and the link must all be there.
            if (!ok || count < 0 || count > (left - 3) / 2) break;
            shape.Kind = TFxnImageMapShape::TKind::Polygon;
            ++next;
            shape.Points.reserve(std::size_t(count));
            for (qint64 p = 0; p < count; ++p, next += 2)
                shape.Points.emplace_back(number(f[next]), number(f[next + 1]));
        } else {
            break;
        }
        // Each kind leaves next on the title, with the link right behind it.
        shape.Title = cut(f[next]);
        shape.Link = cut(f[next + 1]);
        reading.Shapes.push_back(std::move(shape));
        i = next + 2;
    }
    // A break leaves i on the kind of the shape that failed, below n; after whole shapes only, i
    // equals n.
    reading.Complete = i >= n;
    return reading;
}

QString FxnWriteImageMapText(const std::vector<TFxnImageMapShape>& aShapes) {
    QStringList f;
    const auto num = [](int v) { return QString::number(v); };
    for (const TFxnImageMapShape& s : aShapes) {
        switch (s.Kind) {
            case TFxnImageMapShape::TKind::Rectangle:
                f << QStringLiteral("R") << num(s.Left) << num(s.Top) << num(s.Right)
                  << num(s.Bottom);
                break;
            case TFxnImageMapShape::TKind::Circle:
                f << QStringLiteral("C") << num(s.X) << num(s.Y) << num(s.Radius);
                break;
            case TFxnImageMapShape::TKind::Polygon:
                // The count goes before the pairs because the reader needs it to find where the
                // title starts.
                f << QStringLiteral("P") << num(int(s.Points.size()));
                for (const QPoint& p : s.Points) f << num(p.x()) << num(p.y());
                break;
        }
        f << s.Title << s.Link;
    }
    return FxnJoinImageMapFields(f);
}

}  // namespace fxn
