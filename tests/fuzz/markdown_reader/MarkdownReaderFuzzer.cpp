// Fuzz target: reads arbitrary bytes as Markdown (the load options chosen by the first byte)
// into a document with standard templates, writes it as Markdown and reads that again. Any
// crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "richtext/RVMarkdown.h"
#include "richtext/RVMarkdownReader.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    TRVMarkdownProperties props = TRVMarkdownProperties::ProgramEditors();
    props.LoadOptions = TRVMarkdownLoadOptions::FromBits(data[0] & 0x1F);
    TRVStyle style;
    style.StyleTemplates.AddStandardStyleTemplates();
    TRVDocument doc(&style);
    QString error;
    RVLoadMarkdownFromBytes(doc, bytes, error, props, QStringLiteral("/nonexistent"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    RVSaveMarkdownToStream(doc, out, QString(), props);
    TRVStyle style2;
    TRVDocument doc2(&style2);
    RVLoadMarkdownFromBytes(doc2, out.data(), error, props);
    return 0;
}
