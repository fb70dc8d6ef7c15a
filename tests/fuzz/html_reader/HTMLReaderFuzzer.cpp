// Fuzz target: reads arbitrary bytes as HTML into a document with standard templates, writes it
// as HTML and reads that again. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "richtext/RVHTML.h"
#include "richtext/RVHTMLReader.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TRVStyle style;
    style.StyleTemplates.AddStandardStyleTemplates();
    TRVDocument doc(&style);
    QString error;
    RVLoadHTMLFromBytes(doc, bytes, error, QStringLiteral("/nonexistent"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // pictures are named, never written as files
    TRVHTMLSavingData state;
    state.OnHTMLSaveImage = [](TCustomRVData&, int, const QString&, TColor, QString& location,
                               bool& doDefault) {
        location = QStringLiteral("picture.png");
        doDefault = false;
    };
    RVSaveHTMLToStreamEx(doc, out, QString(), QStringLiteral("t"), QString(), QString(), QString(),
                         QString(), TRVSaveOptions{rvsoUTF8}, &state);
    TRVStyle style2;
    TRVDocument doc2(&style2);
    RVLoadHTMLFromBytes(doc2, out.data(), error);
    return 0;
}
