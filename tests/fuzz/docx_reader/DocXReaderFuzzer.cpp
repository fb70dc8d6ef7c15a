// Fuzz target: the bytes are the parts of a DOCX package separated by bytes 01 (document,
// styles, numbering, footnotes, document relationships); the package is made and read into a
// document with standard templates. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "richtext/RVDocXReader.h"
#include "richtext/RVZip.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\x01');
    static const char* const names[] = {"word/document.xml", "word/styles.xml",
                                        "word/numbering.xml", "word/footnotes.xml",
                                        "word/_rels/document.xml.rels"};
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TRVZipPacker zip;
    zip.CreateZipInStream(&out);
    for (qsizetype i = 0; i < parts.size() && i < 5; ++i) zip.Add(names[i], parts[i]);
    if (parts.size() < 5)
        zip.Add("word/_rels/document.xml.rels",
                "<Relationships><Relationship Id=\"s\" Target=\"styles.xml\"/><Relationship "
                "Id=\"n\" Target=\"numbering.xml\"/><Relationship Id=\"f\" "
                "Target=\"footnotes.xml\"/><Relationship Id=\"p\" Target=\"media/p.png\"/>"
                "</Relationships>");
    zip.Add("word/media/p.png",
            QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753"
                                "de0000000c4944415408d763f8ffff3f0005fe02fea7d6a4f10000000049454e"
                                "44ae426082"));
    zip.Close();
    TRVStyle style;
    style.StyleTemplates.AddStandardStyleTemplates();
    TRVDocument doc(&style);
    QString error;
    RVLoadDocXFromBytes(doc, out.data(), error);
    return 0;
}
