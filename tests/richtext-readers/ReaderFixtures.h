// Documents for the reader tests: a target with a plain style, its structure as text, and the
// writers' output to compare round trips with.
#pragma once

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <memory>

#include "platform/graphics/Picture.h"
#include "richtext/RVData.h"
#include "richtext/RVRTF.h"
#include "richtext/RVTable.h"

namespace fxn::test {

struct Target {
    std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
    std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
    Target() {
        style->DefCodePage = 1252;
        style->TextStyles.resize(1);
        style->ParaStyles.resize(1);
        doc->RootProperties.RTFOptions = TRVRTFOptions::FromBits(RVEditorRTFOptionBits);
    }
    TRVDocument& operator*() { return *doc; }
    TRVDocument* operator->() { return doc.get(); }
};

inline QByteArray rtfOf(TRVDocument& d) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    RVSaveRTFToStream(d, b);
    return b.data();
}

// What a document holds, counted through every cell and note: items, the deepest nesting of
// tables, cells and list levels.
struct Extent {
    int items = 0, tableDepth = 0, cells = 0, listLevel = 0;
};

inline void measure(TCustomRVData& d, int depth, Extent& e) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* it = d.GetItem(i);
        ++e.items;
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(it)) {
            e.tableDepth = std::max(e.tableDepth, depth + 1);
            for (int r = 0; r < t->RowCount(); ++r)
                for (int c = 0; c < t->ColCount(); ++c)
                    if (TRVTableCellData* cell = t->Cell(r, c)) {
                        ++e.cells;
                        measure(*cell, depth + 1, e);
                    }
        } else if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(it)) {
            e.listLevel = std::max(e.listLevel, m->Level);
        }
    }
}

inline Extent extent(TCustomRVData& d) {
    Extent e;
    measure(d, 0, e);
    return e;
}

// The document's structure, one line per paragraph: "P<para>", then per item "|" and its text,
// "[kind]" for non-text items, "<br>" before items on a new line, "{#name}" for anchors,
// "(link:tag)" for links; tables as "T" with their cells in brackets, notes with their text.
inline QString outline(TCustomRVData& d) {
    QString out;
    const TRVStyle* st = d.GetRVStyle();
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* it = d.GetItem(i);
        if (it->IsParaStart())
            out += (i ? "\n" : "") + QStringLiteral("P%1").arg(it->ParaNo);
        else if (it->BR())
            out += "<br>";
        if (it->Checkpoint) out += "{#" + it->Checkpoint->Name + "}";
        out += u'|';
        if (it->StyleNo >= 0) {
            out += it->ItemText;
            if (st && st->TextStyles[size_t(it->StyleNo)].Jump) out += "(link:" + it->Tag + ")";
        } else if (auto* t = dynamic_cast<TRVTableItemInfo*>(it)) {
            out += QStringLiteral("T%1x%2").arg(t->RowCount()).arg(t->ColCount());
            for (int r = 0; r < t->RowCount(); ++r)
                for (int c = 0; c < t->ColCount(); ++c)
                    if (TRVTableCellData* cell = t->Cell(r, c)) {
                        out += QStringLiteral("[%1,%2").arg(r).arg(c);
                        if (cell->ColSpan > 1 || cell->RowSpan > 1)
                            out += QStringLiteral(" %1x%2").arg(cell->ColSpan).arg(cell->RowSpan);
                        out += ":" + outline(*cell) + "]";
                    }
        } else if (auto* n = dynamic_cast<TCustomRVNoteItemInfo*>(it)) {
            out += QStringLiteral("[note%1:").arg(it->StyleNo) + outline(*n->Document) + "]";
        } else if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(it)) {
            out += QStringLiteral("[list%1.%2").arg(m->ListNo).arg(m->Level);
            if (m->Reset) out += QStringLiteral(" from %1").arg(m->StartFrom);
            out += "]";
        } else if (auto* g = dynamic_cast<TRVGraphicItemInfo*>(it)) {
            out += QStringLiteral("[picture %1x%2]")
                       .arg(g->Image ? g->Image->Width() : 0)
                       .arg(g->Image ? g->Image->Height() : 0);
            if (it->StyleNo == rvsHotPicture) out += "(link:" + it->Tag + ")";
        } else {
            out += QStringLiteral("[%1]").arg(it->StyleNo);
        }
    }
    if (d.EndCheckpoint) out += "{#" + d.EndCheckpoint->Name + "}";
    return out;
}

inline TRVGraphic pngPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(30, 120, 200));
    return TRVGraphicObject::FromData(graphics::EncodePng(img));
}

}  // namespace fxn::test
