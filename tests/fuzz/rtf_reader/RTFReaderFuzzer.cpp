// Fuzz target: reads arbitrary bytes as RTF into a document with standard templates, writes the
// result as RTF and reads that again. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "richtext/RVRTF.h"
#include "richtext/RVRTFReader.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TRVStyle style;
    style.StyleTemplates.AddStandardStyleTemplates();
    TRVDocument doc(&style);
    QString error;
    TRVRTFReaderProperties props;
    props.CanReuseNumberedLists = size % 2 == 0;
    RVLoadRTFFromBytes(doc, bytes, error, props);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    RVSaveRTFToStream(doc, out);
    TRVStyle style2;
    TRVDocument doc2(&style2);
    RVLoadRTFFromBytes(doc2, out.data(), error);
    return 0;
}
