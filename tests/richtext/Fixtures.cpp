// Documents built in code for the rich-text tests.
#include "Fixtures.h"

#include <QImage>

#include "platform/graphics/Picture.h"
#include "richtext/RVTable.h"

namespace fxn::test {

// Fills a document in place, after first setting up the styles, list and properties that its items
// refer to by index. Items are built as unique_ptr, given their fields, then moved into the
// document, which owns them from then on. The order matters: text and paragraph numbers passed
// later point at entries configured at the start, and list number 0 is the list pushed there.
// Pictures come from a generated, half-transparent PNG, so no image file is needed.
QByteArray samplePng(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(qRgba(10, 20, 30, 128));
    return graphics::EncodePng(img);
}

namespace {
// Takes over the item and returns a reference to it, so a caller can still set options after the
// move. A para of 0 or more starts a paragraph in that style, while -1 continues the current one.
TCustomRVItemInfo& add(TCustomRVData& d, std::unique_ptr<TCustomRVItemInfo> item, int para) {
    return d.AddItem(std::move(item), para);
}
}  // namespace

void BuildEveryKind(Doc& d) {
    TRVStyle& st = *d.style;
    st.StyleTemplates.AddStandardStyleTemplates();
    const TRVStyleTemplate* normal = st.StyleTemplates.NormalStyleTemplate();
    st.ParaStyles[0].StyleTemplateId = normal->Id;
    st.TextStyles[0].ParaStyleTemplateId = normal->Id;
    st.TextStyles[1].SizeDouble = 21;  // 10.5 points
    st.TextStyles[2].FontName = QStringLiteral("Courier New");
    st.TextStyles[3].Options.Include(rvteoHidden);
    st.ParaStyles[1].Tabs = {{rvtaRight, 300, QStringLiteral(".")}};
    st.ParaStyles[1].Border.Style = rvbDouble;
    TRVListInfo list;
    list.StyleName = QStringLiteral("Numbers");
    list.ListID = 7;
    TRVListLevel l0;
    l0.ListType = rvlstDecimal;
    l0.FormatString = QStringLiteral("%0:s.");
    TRVListLevel l1;
    l1.ListType = rvlstLowerAlpha;
    // %0:s stands for the counter of level 0 and %1:s for that of level 1, so the markers added
    // below at levels 0, 1, 1, 0 number as 1., 1.a), 1.b), 2.
    l1.FormatString = QStringLiteral("%0:s.%1:s)");
    l1.Font = TRVMarkerFont{QStringLiteral("Arial"), 9, {fsBold}, clRed, 1};
    list.Levels = {l0, l1};
    st.ListStyles.push_back(list);

    TRVDocument& doc = *d.doc;
    doc.RootProperties.RVFOptions =
        RVFOptionsOfEditors |
        TRVFOptions{rvfoSavePicturesBody, rvfoSaveDocProperties, rvfoLoadDocProperties};
    doc.RootProperties.DocProperties << QStringLiteral("Company=Ünïcode Ltd");
    doc.RootProperties.DocParameters.Title = QStringLiteral("Every kind");
    doc.RootProperties.DocParameters.LeftMargin = 0.75;

    // text in several styles, a tab, a hint and a tag with quotes and line breaks
    doc.AddText(QStringLiteral("Plain "), 0, 0);
    TCustomRVItemInfo& bold = doc.AddText(QStringLiteral("bold"), 1, -1);
    bold.Tag = QStringLiteral("say \"hi\"\r\nnext line");
    bold.Hint = QStringLiteral("a hint");
    auto tab = std::make_unique<TRVTabItemInfo>(&doc);
    tab->TextStyleNo = 2;
    add(doc, std::move(tab), -1);
    doc.AddText(QStringLiteral("after tab \u00e9\u4e2d"), 2, -1);
    doc.AddText(QStringLiteral("hidden"), 3, -1);
    // three paragraphs that join one text record
    for (int i = 0; i < 3; ++i) doc.AddText(QStringLiteral("line %1").arg(i), 0, 1);
    // SetBR makes this a new line after a line break, not the start of a paragraph, although it
    // was added with a para number.
    doc.AddText(QStringLiteral("broken line"), 0, 1).SetBR(true);
    // list markers
    for (int level : {0, 1, 1, 0}) {
        auto m = std::make_unique<TRVMarkerItemInfo>(&doc);
        m->ListNo = 0;
        m->Level = level;
        add(doc, std::move(m), 0);
        doc.AddText(QStringLiteral("item at level %1").arg(level), 0, -1);
    }
    // pictures
    auto pic = std::make_unique<TRVGraphicItemInfo>(&doc);
    pic->Image = TRVGraphicObject::FromData(samplePng());
    pic->ItemText = QStringLiteral("picture one");
    pic->Alt = QStringLiteral("alternative");
    pic->ImageWidth = 30;
    pic->VAlign = rvvaMiddle;
    pic->Checkpoint = std::make_unique<TRVCPInfo>();
    pic->Checkpoint->Name = QStringLiteral("anchor \"1\"");
    pic->Checkpoint->Tag = QStringLiteral("cp\ntag");
    pic->Checkpoint->RaiseEvent = true;
    add(doc, std::move(pic), 0);
    auto hot = std::make_unique<TRVHotGraphicItemInfo>(&doc);
    hot->Image = TRVGraphicObject::FromData(samplePng(5, 5));
    hot->Tag = QStringLiteral("fxn-topic://0123");
    hot->Transparent = true;
    hot->TransparentColor = clWhite;
    add(doc, std::move(hot), -1);
    // a table with merged cells
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 3, 3);
    table->Color = clWhite;
    table->BorderWidth = 1;
    // A negative width is a percentage, here 100 percent; the positive 120 given to cell (2, 0) is
    // an absolute width.
    table->BestWidth = -100;
    table->TextColSeparator = QStringLiteral("\t");
    // The arguments are row, column, column span and row span: this joins (0, 0) with (0, 1), and
    // the next call joins (1, 2) with (2, 2). Seven of the nine positions keep a cell, and the
    // loop skips a null one.
    table->MergeCells(0, 0, 2, 1);
    table->MergeCells(1, 2, 1, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (TRVTableCellData* cell = table->Cell(r, c)) {
                // A new cell already holds an item, so without Clear the text would follow it
                // instead of being the only content.
                cell->Clear();
                cell->AddText(QStringLiteral("r%1c%2").arg(r).arg(c), r == 0 ? 1 : 0, 0);
            }
    table->Cell(0, 0)->Color = clRed;
    table->Cell(0, 0)->VAlign = rvcMiddle;
    table->Cell(2, 0)->BestWidth = 120;
    table->Cell(2, 0)->Hint = QStringLiteral("cell hint");
    table->Rows[1].KeepTogether = true;
    // Taken before the move empties table; the document owns the object afterwards and this
    // pointer still reaches it.
    TRVTableItemInfo* tablePtr = table.get();
    add(doc, std::move(table), 0);
    // a table inside a cell
    auto inner = std::make_unique<TRVTableItemInfo>(tablePtr->Cell(2, 1), 1, 2);
    // The inner table's parent is the cell, not the root document, and it lands in its own
    // paragraph after the text r2c1.
    tablePtr->Cell(2, 1)->AddItem(std::move(inner), 0);
    // notes
    auto foot = std::make_unique<TRVFootnoteItemInfo>(&doc);
    // The reference takes the note's own document as parent, as it shows the number of the note it
    // sits in.
    foot->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(foot->Document.get()), 0);
    foot->Document->AddText(QStringLiteral(" the footnote"), 0, -1);
    doc.AddText(QStringLiteral("with notes"), 0, 0);
    add(doc, std::move(foot), -1);
    auto end = std::make_unique<TRVEndnoteItemInfo>(&doc);
    end->Document->AddText(QStringLiteral("endnote"), 0, 0);
    end->NoteFormat = QStringLiteral("[%s]");
    add(doc, std::move(end), -1);
    auto side = std::make_unique<TRVSidenoteItemInfo>(&doc);
    side->BoxProperties.Width = 200;
    side->BoxPosition.HorizontalOffset = 15;
    side->Document->AddText(QStringLiteral("sidenote"), 0, 0);
    add(doc, std::move(side), -1);
    auto box = std::make_unique<TRVTextBoxItemInfo>(&doc);
    box->Document->AddText(QStringLiteral("text box"), 1, 0);
    add(doc, std::move(box), -1);
    // labels, fields and sequences
    auto label = std::make_unique<TRVLabelItemInfo>(&doc);
    label->Text = QStringLiteral("LABEL");
    label->TextStyleNo = 1;
    label->ProtectTextStyleNo = true;
    label->RemoveSpaceBelow = true;
    // A page break belongs to a paragraph start, so the label is added with para 1 and not -1;
    // joining the previous item would clear the break.
    add(doc, std::move(label), 1).SetPageBreakBefore(true);
    add(doc, std::make_unique<TRVPageNumberItemInfo>(&doc), -1);
    add(doc, std::make_unique<TRVPageCountItemInfo>(&doc), -1);
    auto seq = std::make_unique<TRVSeqItemInfo>(&doc);
    seq->SeqName = QStringLiteral("Figure");
    seq->NumberType = rvseqUpperRoman;
    seq->FormatString = QStringLiteral("Fig. %s");
    add(doc, std::move(seq), -1);
    // line, bullet and hotspot
    auto line = std::make_unique<TRVBreakItemInfo>(&doc);
    line->Color = clBlue;
    line->LineWidth = 2;
    add(doc, std::move(line), 0);
    auto bullet = std::make_unique<TRVBulletItemInfo>(&doc);
    bullet->ImageIndex = 2;
    bullet->Alt = QStringLiteral("bullet alt");
    bullet->VAlign = rvvaAbsMiddle;
    add(doc, std::move(bullet), 0);
    auto hotspot = std::make_unique<TRVHotspotItemInfo>(&doc);
    hotspot->ImageIndex = 1;
    hotspot->HotImageIndex = 3;
    hotspot->Hint = QStringLiteral("hot\r\nspot");
    add(doc, std::move(hotspot), -1);
    TCustomRVItemInfo& last = doc.AddText(QStringLiteral("0"), 0, 0);
    last.Tag = QStringLiteral("0");
    // Held by the document itself, not by an item, so it can mark the place after the last one.
    doc.EndCheckpoint = std::make_unique<TRVCPInfo>();
    doc.EndCheckpoint->Name = QStringLiteral("end");
}

}  // namespace fxn::test
