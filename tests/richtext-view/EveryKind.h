// A document with one of every kind the layout draws, over more than one page.
#pragma once

#include "ViewFixtures.h"

namespace fxn::viewtest {

// Adds only the marker; the item's text must follow with paragraph number -1 to share its line.
// ListNo 0 is the first entry of the style's ListStyles, so the list pushed by BuildEveryKind must
// be the first one there.
inline void AddMarker(TCustomRVData& d, int level, int paraNo) {
    auto m = std::make_unique<TRVMarkerItemInfo>(&d);
    m->ListNo = 0;
    m->Level = level;
    d.AddItem(std::move(m), paraNo);
}

// Note must be constructible from the parent data and have TextStyleNo and Document. The document
// takes ownership, and the cast relies on AddItem returning the very item it was given. The -1
// keeps the reference mark in the paragraph of the text before it.
template <class Note>
inline Note& AddNote(TCustomRVData& d, const QString& text) {
    auto n = std::make_unique<Note>(&d);
    n->TextStyleNo = 4;
    n->Document->AddText(text, 7, 0);
    return static_cast<Note&>(d.AddItem(std::move(n), -1));
}

// Expects a fresh Doc whose ListStyles is still empty. The style numbers are indexes into the
// fixture's tables, and FixtureTest searches the PDF for several of these strings, so rewording or
// reordering them changes what it finds.
inline void BuildEveryKind(Doc& d) {
    d.Page();
    TRVStyle& s = *d.style;
    TRVListInfo list;
    for (int level = 0; level < 3; ++level) {
        TRVListLevel lv;
        lv.ListType = level == 0 ? rvlstDecimal : level == 1 ? rvlstLowerAlpha : rvlstBullet;
        // The index before the colon follows the level: 0 at level 0, 1 at level 1. The bullet has
        // no placeholder.
        lv.FormatString = level == 0   ? QStringLiteral("%0:s.")
                          : level == 1 ? QStringLiteral("%1:s)")
                                       : QString(QChar(0x2022));
        // Text indents come to 36, 60 and 84, marker indents to 12, 36 and 60, so each marker sits
        // 24 left of its text.
        lv.LeftIndent = 36 + 24 * level;
        lv.FirstIndent = 0;
        lv.MarkerIndent = 12 + 24 * level;
        list.Levels.push_back(lv);
    }
    s.ListStyles.push_back(list);
    TRVDocument& doc = *d.doc;
    doc.AddText(QStringLiteral("Every kind of item"), 5, 4);
    doc.AddText(QStringLiteral("Plain text, "), 0, 0);
    doc.AddText(QStringLiteral("bold, "), 1, -1);
    doc.AddText(QStringLiteral("italic underlined, "), 2, -1);
    doc.AddText(QStringLiteral("a link"), 3, -1).Tag = QStringLiteral("https://example.org/");
    doc.AddText(QStringLiteral(" and a footnote"), 0, -1);
    AddNote<TRVFootnoteItemInfo>(doc, QStringLiteral("The footnote text."));
    doc.AddText(QStringLiteral(" and an endnote"), 0, -1);
    AddNote<TRVEndnoteItemInfo>(doc, QStringLiteral("The endnote text."));
    // FixtureTest expects these words to be absent from the PDF's text.
    doc.AddText(QStringLiteral(" hidden words"), 6, -1);
    doc.AddText(QStringLiteral(". ") + Words(40), 0, -1);
    for (int level = 0; level < 3; ++level) {
        AddMarker(doc, level, 0);
        doc.AddText(QStringLiteral("List item at level %1").arg(level + 1), 0, -1);
    }
    // Returns to level 0 after the deeper levels, so a continued number is laid out as well as
    // first ones.
    AddMarker(doc, 0, 0);
    doc.AddText(QStringLiteral("Second item of the first level"), 0, -1);
    // Scripts and symbols the text font lacks: drawn with fallback faces.
    doc.AddText(QString::fromUtf8("Mixed scripts: Ωμέγα 漢字かな ★ ⇒ 😀"), 0, 0);
    doc.AddText(QStringLiteral("Contents"), 0, 9);
    // The leader is set on the tab itself, not taken from a tab stop of the paragraph.
    AddTab(doc).Leader = QStringLiteral(".");
    doc.AddText(QStringLiteral("12"), 0, -1);
    doc.AddText(QStringLiteral("A bordered and shaded paragraph. ") + Words(20, 3), 0, 8);
    doc.AddText(QStringLiteral("Pictures: "), 0, 0);
    AddPicture(doc, Png(40, 30, QColor(200, 30, 30)));
    doc.AddText(QStringLiteral(" and a transparent one "), 0, -1);
    AddPicture(doc, Png(48, 48, QColor(30, 120, 200), true));
    // Aligning the picture right makes it float, so the text added next runs beside it.
    auto& floating = AddPicture(doc, Png(60, 40, QColor(40, 160, 60)), -1);
    floating.VAlign = rvvaRight;
    doc.AddText(QStringLiteral(" text after them."), 0, -1);
    doc.AddItem(std::make_unique<TRVBreakItemInfo>(&doc), 0);
    auto side = std::make_unique<TRVSidenoteItemInfo>(&doc);
    side->TextStyleNo = 4;
    side->Document->AddText(QStringLiteral("A sidenote in the right margin"), 7, 0);
    side->BoxProperties.Width = 80;
    side->BoxPosition.HorizontalAnchor = 4;  // the right margin
    // Kind 0 places the box by its alignment; the hit tests use kind 1 to place one by offset.
    side->BoxPosition.HorizontalPositionKind = 0;
    side->BoxPosition.HorizontalAlignment = 1;  // centred in it
    doc.AddText(QStringLiteral("A sidenote and a text box follow"), 0, 0);
    doc.AddItem(std::move(side), -1);
    auto box = std::make_unique<TRVTextBoxItemInfo>(&doc);
    box->Document->AddText(QStringLiteral("A text box over the text"), 7, 0);
    box->BoxProperties.Width = 150;
    box->BoxProperties.Color = 0xCCFFFF;
    box->BoxPosition.HorizontalAnchor = 2;  // the text area
    box->BoxPosition.HorizontalPositionKind = 0;
    box->BoxPosition.HorizontalAlignment = 2;  // at its right
    box->BoxPosition.VerticalOffset = 30;
    doc.AddItem(std::move(box), -1);
    for (int k = 0; k < 6; ++k) doc.AddText(Words(60, k), 0, 1);
    // A table with two heading rows, spans, borders and banded colours, across a page break.
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 30, 3);
    // FixtureTest needs the first heading row's text at least twice, so the table must stay long
    // enough to reach another page.
    table->HeadingRowCount = 2;
    table->BorderWidth = 1;
    table->CellBorderWidth = 1;
    table->HeadingRowColor = 0xDDDDDD;
    table->OddRowsColor = 0xF4FFF4;
    // Without rvtoRowsSplit, rows are not split between pages.
    table->PrintOptions = 0;
    // Filled before merging, while every cell is still separate. Labels count from 1: r = 2, c = 0
    // gives "Cell 3.1".
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 3; ++c)
            if (auto* cell = table->Cell(r, c))
                cell->GetItem(0)->ItemText =
                    r < 2 ? QStringLiteral("Head %1.%2").arg(r + 1).arg(c + 1)
                          : QStringLiteral("Cell %1.%2").arg(r + 1).arg(c + 1);
    table->MergeCells(0, 0, 3, 1);
    table->Cell(0, 0)->GetItem(0)->ItemText = QStringLiteral("A heading spanning three columns");
    // The column span comes before the row span. From row 4, column 1 this covers rows 4 to 5 and
    // columns 1 to 2, leaving cells (3, 2) and (2, 2) below free to be styled.
    table->MergeCells(4, 1, 2, 2);
    table->Cell(4, 1)->GetItem(0)->ItemText =
        QStringLiteral("A cell spanning two rows and columns");
    table->Cell(3, 2)->BackgroundImage =
        TRVGraphicObject::FromData(Png(30, 10, QColor(255, 200, 0)));
    table->Cell(2, 2)->Color = 0x8080FF;
    table->Cell(2, 2)->Opacity = 50000;
    doc.AddItem(std::move(table), 0);
    // The forced break guarantees a second page however much fits on the first.
    doc.AddText(QStringLiteral("After the page break"), 5, 4).SetPageBreakBefore(true);
    doc.AddText(Words(30, 5), 0, 3);
    doc.AddText(QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"), 0, 3);
    // Header and footer with page number and count.
    auto& root = doc.RootProperties;
    root.Header = std::make_unique<TRVSubData>(&doc);
    root.Header->AddText(QStringLiteral("Every kind: the header"), 7, 7);
    root.Footer = std::make_unique<TRVSubData>(&doc);
    root.Footer->AddText(QStringLiteral("Page "), 7, 7);
    // The parent is the footer, which receives the item, not the main document. With -1
    // throughout, the pieces join into one line such as "Page 1 of 3".
    auto num = std::make_unique<TRVPageNumberItemInfo>(root.Footer.get());
    num->TextStyleNo = 7;
    root.Footer->AddItem(std::move(num), -1);
    root.Footer->AddText(QStringLiteral(" of "), 7, -1);
    auto count = std::make_unique<TRVPageCountItemInfo>(root.Footer.get());
    count->TextStyleNo = 7;
    root.Footer->AddItem(std::move(count), -1);
}

}  // namespace fxn::viewtest
