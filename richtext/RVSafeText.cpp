// Guards for outside text on its way into outputs.
#include "richtext/RVSafeText.h"

#include <QUrl>

namespace fxn {

namespace {

bool isXMLControl(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// The scheme part of an address as a browser reads it: blanks and controls dropped, lower case,
// up to the colon.
QString schemeOf(const QString& target) {
    QString scheme;
    for (QChar c : target) {
        if (c == u':') return scheme;
        if (c.unicode() <= 0x20 || c.isSpace()) continue;
        if (c == u'/' || c == u'?' || c == u'#') return {};
        scheme += c.toLower();
        if (scheme.size() > 16) return {};
    }
    return {};
}

bool isScriptScheme(const QString& target) {
    const QString scheme = schemeOf(target);
    return scheme == u"javascript" || scheme == u"vbscript" || scheme == u"data";
}

}  // namespace

bool RVIsScriptAddress(const QString& target) {
    if (isScriptScheme(target)) return true;
    // Writers may decode an address before it is written: "javascript%3A…" counts too.
    QString decoded = target;
    for (int round = 0; round < 4 && decoded.contains(u'%'); ++round) {
        const QString next = QUrl::fromPercentEncoding(decoded.toUtf8());
        if (next == decoded) break;
        decoded = next;
        if (isScriptScheme(decoded)) return true;
    }
    return false;
}

QString RVValidAnchorName(const QString& name) {
    if (name.isEmpty()) return name;
    QString out;
    out.reserve(name.size() + 1);
    const QChar first = name.front();
    if (!first.isLetter() && first != u'_') out += u'_';
    for (QChar c : name)
        out += c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.' ? c : QChar(u'_');
    return out;
}

QString RVRemoveXMLControls(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && !isXMLControl(text[i].unicode())) ++i;
    if (i == text.size()) return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i)
        if (!isXMLControl(text[i].unicode())) out += text[i];
    return out;
}

}  // namespace fxn
