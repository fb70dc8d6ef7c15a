// Fuzz target: reads arbitrary bytes as a native document stream (load and insert), writes the
// result back and reads that again. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "richtext/RVFStream.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVTable.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TRVStyle style;
    style.StyleTemplates.AddStandardStyleTemplates();
    TRVDocument doc(&style);
    doc.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
    LoadRVFFromBytes(doc, bytes);
    RVUpdateListMarkers(doc);
    RVUpdateSeqNumbers(doc);
    for (int i = 0; i < doc.ItemCount(); ++i) {
        doc.GetItemStyle(i);
        doc.IsHiddenItem(i);
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(doc.GetItem(i))) t->GetColumnWidths(600);
    }
    QByteArray again = SaveRVFToBytes(doc);
    TRVStyle style2;
    TRVDocument doc2(&style2);
    LoadRVFFromBytes(doc2, again);
    // an insert into a document that already has content merges styles
    TRVStyle style3;
    TRVDocument doc3(&style3);
    doc3.AddText(QStringLiteral("existing"), 0, 0);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    InsertRVFFromStream(doc3, buffer, 1);
    return 0;
}
