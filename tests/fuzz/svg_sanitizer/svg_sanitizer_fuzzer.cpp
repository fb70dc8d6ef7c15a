// Feeds arbitrary bytes to the SVG sanitiser: it may refuse them, but what it gives is
// well-formed, holds no script, event attribute or reference outside the document and data:
// raster pictures, and is given back unchanged when sanitised again.
#include <cstdint>
#include <cstdlib>

#include <QXmlStreamReader>

#include "platform/graphics/Svg.h"

namespace {

bool allowed(const QString& value) {
    QString address;
    for (QChar c : value)
        if (c.unicode() > 0x20) address += c;
    return address.startsWith(u'#') ||
           address.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray clean = fxn::graphics::SanitizeSvg(bytes);
    if (clean.isEmpty()) return 0;
    QXmlStreamReader in(clean);
    while (!in.atEnd()) {
        const auto token = in.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::ProcessingInstruction)
            std::abort();
        if (token != QXmlStreamReader::StartElement) continue;
        const QString name = in.name().toString().toLower();
        if (name == QLatin1String("script") || name == QLatin1String("foreignobject")) std::abort();
        for (const QXmlStreamAttribute& a : in.attributes()) {
            const QString attr = a.name().toString().toLower();
            if (attr.startsWith(QLatin1String("on"))) std::abort();
            if (attr == QLatin1String("href") && !allowed(a.value().toString())) std::abort();
        }
    }
    if (in.hasError()) std::abort();
    if (fxn::graphics::SanitizeSvg(clean) != clean) std::abort();
    return 0;
}
