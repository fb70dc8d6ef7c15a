/*
 * Copies an SVG document from an XML reader to a writer, passing on only the elements, attributes
 * and text that its rules allow. A start tag is judged first: a refused element is left out down
 * to its end tag, tracked by depth, and in a kept one the attributes are tested one by one. Style
 * text is gathered and judged whole when its element closes. References must be fragments of the
 * document or embedded raster pictures. A document that cannot be parsed, or has another root,
 * gives an empty result and a reason.
 */
#include "platform/graphics/Svg.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace fxn::graphics {

namespace {

const QString kSvgNs = QStringLiteral("http://www.w3.org/2000/svg");
const QString kXlinkNs = QStringLiteral("http://www.w3.org/1999/xlink");
const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// Elements left out with everything inside them.
bool droppedElement(const QString& lower) {
    // The comparison is in lower case, so any spelling counts, and "foreignObject" must be listed
    // as "foreignobject".
    static const QStringList names = {
        QStringLiteral("script"),  QStringLiteral("foreignobject"), QStringLiteral("iframe"),
        QStringLiteral("frame"),   QStringLiteral("embed"),         QStringLiteral("object"),
        QStringLiteral("applet"),  QStringLiteral("audio"),         QStringLiteral("video"),
        QStringLiteral("handler"), QStringLiteral("listener"),      QStringLiteral("link"),
        QStringLiteral("base"),    QStringLiteral("meta"),          QStringLiteral("discard")};
    return names.contains(lower);
}

bool animation(const QString& lower) {
    return lower == QLatin1String("set") || lower.startsWith(QLatin1String("animate"));
}

// An address as a browser reads it: no spaces or control characters anywhere.
QString compact(const QString& value) {
    // The result serves for tests only, while the output keeps the spaces: "java", a line end and
    // "script:" become "javascript:" here.
    QString out;
    out.reserve(value.size());
    for (QChar c : value)
        if (c.unicode() > 0x20) out += c;
    return out;
}

bool rasterData(const QString& address) {
    // SVG is not in the list, since such a picture would be a document of its own with references
    // not judged here. The [;,] makes sure that the type name ends there.
    static const QRegularExpression raster(
        QStringLiteral("^data:image/(png|jpeg|jpg|pjpeg|gif|bmp|x-ms-bmp|webp)[;,]"),
        QRegularExpression::CaseInsensitiveOption);
    return raster.match(address).hasMatch();
}

// A reference that stays inside the document or holds a raster picture.
bool allowedReference(const QString& value) {
    // "#a" passes, while an empty value, "a.png" and any address with a scheme other than data:
    // are refused.
    const QString address = compact(value);
    return address.startsWith(u'#') || rasterData(address);
}

// Style text that reaches outside the document: an import, a script expression or a url(...)
// that is not a fragment.
bool reachesOutside(const QString& style) {
    const QString lower = compact(style).toLower();
    if (lower.contains(QLatin1String("@import")) || lower.contains(QLatin1String("expression(")) ||
        lower.contains(QLatin1String("javascript:")) ||
        lower.contains(QLatin1String("behavior:")) || lower.contains(QLatin1String("-moz-binding")))
        return true;
    // The expression takes what follows the bracket and an optional quote: url('#g') gives "#g"
    // and passes, url(a.png) gives "a.png" and does not. One bad target condemns the whole text.
    static const QRegularExpression url(QStringLiteral("url\\(['\"]?([^'\")]*)"));
    for (auto it = url.globalMatch(lower); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (!target.startsWith(u'#') && !rasterData(target)) return true;
    }
    return false;
}

// A name of the SVG vocabulary: ASCII letters, digits, '-', '_' and '.', not beginning with a
// digit, '-' or '.' (the reader lets some characters XML forbids through).
bool plainName(const QString& name) {
    if (name.isEmpty()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (letter) continue;
        if (i > 0 && ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.')) continue;
        return false;
    }
    return true;
}

// Text without the characters XML forbids (controls but tab and line ends, U+FFFE, U+FFFF and
// unpaired surrogates).
QString xmlText(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is copied as two units and passed over together, so a surrogate that
        // reaches the next test stands alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) continue;
        if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
        out += c;
    }
    return out;
}

}  // namespace

QByteArray SanitizeSvg(const QByteArray& data, QString* error) {
    QXmlStreamReader in(data);
    QByteArray result;
    QXmlStreamWriter out(&result);
    // Depth of the element being left out with its contents (0: none).
    int skipping = 0;
    // The root has depth 1. The count is kept up inside skipped parts too, so that an end tag can
    // be matched with skipping.
    int depth = 0;
    bool rootSeen = false;
    // Whether the text of the element being written is style text (checked whole at its end).
    bool inStyle = false;
    QString styleText;
    while (!in.atEnd()) {
        const QXmlStreamReader::TokenType token = in.readNext();
        switch (token) {
            case QXmlStreamReader::StartElement: {
                ++depth;
                if (skipping) break;
                const QString name = in.name().toString();
                const QString lower = name.toLower();
                const QString ns = in.namespaceUri().toString();
                if (!rootSeen) {
                    rootSeen = true;
                    if (lower != QLatin1String("svg") || !(ns.isEmpty() || ns == kSvgNs)) {
                        if (error) *error = QStringLiteral("not an SVG document");
                        return {};
                    }
                    // The writer ties namespace declarations to the next element started, so both
                    // must be made before the root is written. Declared there, the xlink prefix
                    // serves every later attribute.
                    out.writeStartDocument();
                    if (ns == kSvgNs) out.writeDefaultNamespace(kSvgNs);
                    out.writeNamespace(kXlinkNs, QStringLiteral("xlink"));
                }
                const QXmlStreamAttributes attributes = in.attributes();
                // Style text is checked whole: nothing may split it.
                bool drop = inStyle || !(ns.isEmpty() || ns == kSvgNs) || !plainName(name) ||
                            droppedElement(lower);
                if (!drop && animation(lower)) {
                    const QString target = attributes.value(QLatin1String("attributeName"))
                                               .toString()
                                               .trimmed()
                                               .toLower();
                    // "xlink:href" has its colon at 5, leaving "href"; without a colon indexOf
                    // gives -1 and the whole name stays. An animation could otherwise set a href
                    // or handler that the attribute tests refuse.
                    const QString local = target.mid(target.indexOf(u':') + 1);
                    drop = local == QLatin1String("href") || local.startsWith(QLatin1String("on"));
                }
                if (!drop && (lower == QLatin1String("image") ||
                              lower == QLatin1String("feimage") || lower == QLatin1String("use"))) {
                    // Without its reference it draws nothing: left out whole.
                    bool referenced = false;
                    for (const QXmlStreamAttribute& a : attributes)
                        if (a.name().compare(QLatin1String("href"), Qt::CaseInsensitive) == 0 &&
                            (a.namespaceUri().isEmpty() || a.namespaceUri() == kXlinkNs))
                            referenced = referenced || allowedReference(a.value().toString());
                    drop = !referenced;
                }
                if (drop) {
                    // For an element at depth 3, its children at 4 and deeper are passed over, and
                    // the end tag at depth 3 sets skipping back to 0.
                    skipping = depth;
                    break;
                }
                if (ns.isEmpty())
                    out.writeStartElement(name);
                else
                    out.writeStartElement(kSvgNs, name);
                for (const QXmlStreamAttribute& a : attributes) {
                    const QString attrNs = a.namespaceUri().toString();
                    const QString attrName = a.name().toString();
                    const QString attrLower = attrName.toLower();
                    // The value is cleaned before the tests, so that what they judge is exactly
                    // what gets written.
                    const QString value = xmlText(a.value());
                    if (!(attrNs.isEmpty() || attrNs == kXlinkNs || attrNs == kXmlNs)) continue;
                    if (!plainName(attrName)) continue;
                    if (attrLower.startsWith(QLatin1String("on"))) continue;
                    if (attrLower == QLatin1String("href") && !allowedReference(value)) continue;
                    if (attrNs == kXlinkNs && attrLower != QLatin1String("href") &&
                        attrLower != QLatin1String("title"))
                        continue;
                    // This holds for every attribute, since url(...) may stand in style, fill,
                    // filter or mask; "url(#g)" stays. A href was already judged by
                    // allowedReference.
                    if (reachesOutside(value) && attrLower != QLatin1String("href")) continue;
                    if (attrNs.isEmpty())
                        out.writeAttribute(attrName, value);
                    else if (attrNs == kXmlNs)
                        out.writeAttribute(QLatin1String("xml:") + attrName, value);
                    else
                        out.writeAttribute(attrNs, attrName, value);
                }
                // Set only after drop was decided, so the style element itself is kept while
                // elements inside it are left out.
                inStyle = lower == QLatin1String("style");
                styleText.clear();
                break;
            }
            case QXmlStreamReader::EndElement:
                if (skipping) {
                    if (depth == skipping) skipping = 0;
                } else {
                    // Text can arrive in several tokens, and "@im" followed by "port" would pass
                    // piece by piece. A refused text leaves an empty style element.
                    if (inStyle) {
                        if (!styleText.isEmpty() && !reachesOutside(styleText))
                            out.writeCharacters(styleText);
                        inStyle = false;
                    }
                    out.writeEndElement();
                }
                // Comes last, since the test against skipping needs the depth of the element that
                // is closing.
                --depth;
                break;
            case QXmlStreamReader::Characters:
                if (skipping || depth == 0) break;
                if (inStyle)
                    styleText += xmlText(in.text());
                else
                    out.writeCharacters(xmlText(in.text()));
                break;
            default:
                // The document type and its entities, processing instructions, comments and
                // unresolved entity references stay out.
                break;
        }
    }
    // The reader stops at the first error, an early end of the data included, and what result
    // holds by then is thrown away.
    if (in.hasError() || !rootSeen) {
        if (error)
            *error = in.hasError() ? in.errorString() : QStringLiteral("not an SVG document");
        return {};
    }
    out.writeEndDocument();
    return result;
}

}  // namespace fxn::graphics
