// Hit testing: caret rectangles and points round-trip; margins and gaps go to the nearest
// position; draw events report the rectangles of their items.
#include <gtest/gtest.h>

#include <map>

#include <QPainter>

#include "EveryKind.h"

namespace fxn::viewtest {
namespace {

struct HitDoc {
    Doc d;
    TRVTableItemInfo* table = nullptr;
    TCustomRVData* cell = nullptr;
    HitDoc() {
        TRVDocument& doc = *d.doc;
        doc.AddText(Words(30), 0, 0);           // 0: wraps
        doc.AddText("Tab", 0, 2);               // 1
        AddTab(doc);                            // 2
        doc.AddText("after", 0, -1);            // 3
        doc.AddText("Picture ", 0, 0);          // 4
        AddPicture(doc, Png(40, 30, Qt::red));  // 5
        doc.AddText(" text", 0, -1);            // 6
        auto marker = std::make_unique<TRVMarkerItemInfo>(&doc);
        marker->ListNo = 0;
        doc.AddItem(std::move(marker), 0);  // 7
        doc.AddText("listed", 0, -1);       // 8
        doc.AddText("note", 0, 0);          // 9
        auto note = std::make_unique<TRVFootnoteItemInfo>(&doc);
        note->TextStyleNo = 4;
        note->Document->AddText("n", 0, 0);
        doc.AddItem(std::move(note), -1);                                               // 10
        doc.AddText(QString::fromUtf8("\u05D0\u05D1\u05D2 \u05D3\u05D4\u05D5"), 0, 3);  // 11
        auto t = std::make_unique<TRVTableItemInfo>(&doc, 2, 3);
        t->MergeCells(0, 1, 2, 1);
        t->Cell(0, 1)->GetItem(0)->ItemText = QStringLiteral("spanned cell");
        table = t.get();
        cell = t->Cell(0, 1);
        doc.AddItem(std::move(t), 0);  // 12
        doc.AddText("last", 0, 0);     // 13
        TRVListInfo list;
        list.Levels.push_back(TRVListLevel());
        list.Levels[0].LeftIndent = 40;
        d.style->ListStyles.push_back(list);
    }
};

TEST(HitTestTest, CaretPointCaretRoundTrips) {
    HitDoc h;
    TRVReportHelper helper(*h.d.doc);
    helper.Init(96, 500);
    struct Case {
        const char* name;
        TCustomRVData* data;
        int item, offset;
    };
    // The end of the first line: the position before the first word of the second line.
    const std::vector<int> starts = helper.Layout()->LineStarts(0);
    ASSERT_GE(starts.size(), 2u);
    const Case cases[] = {
        {"start", h.d.doc.get(), 0, 0},
        {"mid-word", h.d.doc.get(), 0, 3},
        {"line end", h.d.doc.get(), 0, starts[1] - 1},
        {"next line start", h.d.doc.get(), 0, starts[1]},
        {"before a tab", h.d.doc.get(), 1, 3},
        {"after a tab", h.d.doc.get(), 3, 0},
        {"before a picture", h.d.doc.get(), 5, 0},
        {"after a picture", h.d.doc.get(), 5, 1},
        {"list item text", h.d.doc.get(), 8, 2},
        {"note reference", h.d.doc.get(), 10, 0},
        {"right-to-left", h.d.doc.get(), 11, 2},
        {"spanned cell", h.cell, 0, 4},
        {"after the last item", h.d.doc.get(), 13, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRVPosition pos{c.data, c.item, c.offset};
        const QRectF caret = helper.CaretRect(pos);
        ASSERT_FALSE(caret.isNull());
        const TRVPosition back = helper.PointToPosition(caret.center());
        // The same place: either the same position or the same caret.
        EXPECT_EQ(helper.CaretRect(back).topLeft(), caret.topLeft())
            << back.ItemNo << ":" << back.Offset;
        EXPECT_EQ(back.Data, c.data);
    }
    EXPECT_EQ(helper.CaretRect(helper.EndPosition()), helper.CaretRect({h.d.doc.get(), 13, 4}));
}

TEST(HitTestTest, MarginsAndGapsGoToTheNearestPosition) {
    HitDoc h;
    TRVReportHelper helper(*h.d.doc);
    helper.Init(96, 500);
    const QRectF first = helper.CaretRect({h.d.doc.get(), 0, 0});
    // Left of the text and above it: the first position.
    EXPECT_EQ(helper.PointToPosition(QPointF(-50, -20)), (TRVPosition{h.d.doc.get(), 0, 0}));
    // Right of a line: the end of that line (before the next line's first word).
    const std::vector<int> starts = helper.Layout()->LineStarts(0);
    const TRVPosition right = helper.PointToPosition(QPointF(2000, first.center().y()));
    EXPECT_EQ(right.ItemNo, 0);
    EXPECT_EQ(right.Offset, starts[1] - 1);
    // Below everything: the end.
    const TRVPosition below = helper.PointToPosition(QPointF(10, helper.DocumentHeight() + 100));
    EXPECT_EQ(below.ItemNo, 13);
}

// A picture floating left or right has the box it is drawn in, and the item under a point of
// that box is the picture, not the text of the lines beside it (in a cell as well, where the
// lines beside it hold many items).
TEST(HitTestTest, TheItemUnderAFloatingPictureIsThePicture) {
    struct Case {
        const char* name;
        bool inCell;
        TRVVAlign side;
    };
    const Case cases[] = {
        {"left, in the document", false, rvvaLeft},
        {"right, in the document", false, rvvaRight},
        {"left, in a cell", true, rvvaLeft},
        {"right, in a cell", true, rvvaRight},
    };
    const double k = kRVLayoutDpi / 96;  // layout units per pixel
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        TRVDocument& doc = *d.doc;
        TCustomRVData* data = &doc;
        doc.AddText("Before", 0, 0);
        if (c.inCell) {
            auto t = std::make_unique<TRVTableItemInfo>(&doc, 1, 2);
            data = t->Cell(0, 1);
            data->Clear();
            doc.AddItem(std::move(t), 0);
        }
        // The picture after a text, twelve more text items beside it.
        const int pic = data->ItemCount() + 1;
        data->AddText("Float: ", 0, 0);
        AddPicture(*data, Png(10, 10, Qt::blue), -1, 60, 150).VAlign = c.side;
        for (int i = 0; i < 12; ++i) data->AddText(Words(3, i) + " ", 0, -1);
        doc.AddText("After", 0, 0);
        TRVReportHelper helper(doc);
        helper.Init(96, 500);
        const TRVDocLayout& layout = *helper.Layout();
        const QRectF box = layout.ItemRect(data, pic);
        ASSERT_FALSE(box.isNull());
        EXPECT_NEAR(box.width(), 60 * k, 1);
        EXPECT_NEAR(box.height(), 150 * k, 1);
        EXPECT_EQ(box.top(), layout.ItemTop(data, pic - 1)) << "at its paragraph's top";
        for (const QPointF at :
             {box.center(), box.topLeft() + QPointF(k, k), box.bottomRight() - QPointF(k, k)}) {
            const TRVPosition hit = layout.ItemAt(at);
            EXPECT_EQ(hit.Data, data) << at.x() << ", " << at.y();
            EXPECT_EQ(hit.ItemNo, pic) << at.x() << ", " << at.y();
        }
        // The text beside it, and the place below it, are not the picture.
        const QRectF beside = layout.CaretRect({data, pic + 1, 2});
        ASSERT_LT(beside.top(), box.bottom());
        const TRVPosition text = layout.ItemAt(beside.center());
        EXPECT_EQ(text.Data, data);
        EXPECT_EQ(text.ItemNo, pic + 1);
        EXPECT_NE(layout.ItemAt(QPointF(box.center().x(), box.bottom() + 40 * k)).ItemNo, pic);
    }
}

TEST(HitTestTest, DrawEventsGiveTheRectanglesOfTheirItems) {
    Doc d;
    d->AddText("Some text and ", 0, 0);
    TCustomRVItemInfo& link = d->AddText("a link", 3, -1);
    link.Checkpoint = std::make_unique<TRVCPInfo>();
    link.Checkpoint->Name = "anchor";
    link.Checkpoint->RaiseEvent = true;
    d->AddText(Words(20), 0, 0);
    d->AddText("second link", 3, 0);
    TRVReportHelper helper(*d.doc);
    helper.Init(96, 300);
    helper.FormatPages(2000);
    std::vector<std::pair<QRectF, int>> links;
    std::vector<double> checkpoints;
    helper.OnDrawHyperlink = [&](const QRectF& r, TCustomRVData*, int item) {
        links.emplace_back(r, item);
    };
    helper.OnDrawCheckpoint = [&](const QString& name, const QString&, double y) {
        EXPECT_EQ(name, "anchor");
        checkpoints.push_back(y);
    };
    QImage img(400, 800, QImage::Format_ARGB32);
    QPainter p(&img);
    helper.DrawPageAt(p, 30, 40, 1);
    p.end();
    ASSERT_EQ(links.size(), 2u);
    for (const auto& [rect, item] : links) {
        const QRectF caret = helper.CaretRect({d.doc.get(), item, 0});
        EXPECT_NEAR(rect.left(), caret.left(), 1e-6);
        EXPECT_NEAR(rect.top(), caret.top(), 1e-6);
        EXPECT_NEAR(rect.height(), caret.height(), 1e-6);
    }
    ASSERT_EQ(checkpoints.size(), 1u);
    EXPECT_NEAR(checkpoints[0], helper.CaretRect({d.doc.get(), 1, 0}).top(), 1e-6);
    // Drawing only for the events raises the same ones and draws nothing.
    const auto drawn = links;
    const auto marked = checkpoints;
    links.clear();
    checkpoints.clear();
    pagerecord::TPageRecorder recorder(QSizeF(400, 800), 96);
    {
        QPainter events(&recorder);
        TRVDrawOptions o;
        o.EventsOnly = true;
        helper.DrawPageAt(events, 30, 40, 1, o);
    }
    EXPECT_EQ(links, drawn);
    EXPECT_EQ(checkpoints, marked);
    // State records only: no shape, text or picture.
    for (const pagerecord::Record& r : recorder.Take().records)
        EXPECT_TRUE((std::holds_alternative<pagerecord::SaveState>(r) ||
                     std::holds_alternative<pagerecord::RestoreState>(r) ||
                     std::holds_alternative<pagerecord::SetTransform>(r) ||
                     std::holds_alternative<pagerecord::IntersectClipRect>(r) ||
                     std::holds_alternative<pagerecord::SetPen>(r) ||
                     std::holds_alternative<pagerecord::SetBrush>(r) ||
                     std::holds_alternative<pagerecord::SetFont>(r)))
            << r.index();
}

// A link (blue, the only blue on the page) with a checkpoint on it, in every place a document
// is drawn: the text, a table cell, a cell turned by 90 degrees, a footnote, a sidenote and a
// text box.
TEST(HitTestTest, LinkAndCheckpointEventsAreWhereTheirTextIsDrawnOnThePage) {
    Doc d;
    TRVDocument& doc = *d.doc;
    std::vector<QString> names;
    const auto link = [&](TCustomRVData& data, const QString& name, int paraNo) {
        TCustomRVItemInfo& item = data.AddText(QStringLiteral("link ") + name, 3, paraNo);
        item.Checkpoint = std::make_unique<TRVCPInfo>();
        item.Checkpoint->Name = name;
        item.Checkpoint->RaiseEvent = true;
        names.push_back(name);
    };
    doc.AddText(Words(12), 0, 0);
    link(doc, QStringLiteral("text"), -1);
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 2, 2);
    table->BorderWidth = 1;
    table->CellPadding = 6;
    table->Cell(0, 0)->GetItem(0)->ItemText = Words(8);
    table->Cell(1, 1)->Clear();
    table->Cell(1, 1)->AddText(QStringLiteral("before "), 0, 0);
    link(*table->Cell(1, 1), QStringLiteral("cell"), -1);
    table->Cell(0, 1)->Clear();
    table->Cell(0, 1)->Rotation = 1;
    link(*table->Cell(0, 1), QStringLiteral("turned"), 0);
    doc.AddItem(std::move(table), 0);
    doc.AddText(QStringLiteral("A note"), 0, 0);
    auto note = std::make_unique<TRVFootnoteItemInfo>(&doc);
    note->TextStyleNo = 4;
    note->Document->AddText(QStringLiteral("Note with "), 7, 0);
    link(*note->Document, QStringLiteral("footnote"), -1);
    doc.AddItem(std::move(note), -1);
    // A box of a width holding a link, placed by an offset from the page's left edge (kind 1)
    // or at the right of the text area (kind 0), and an offset down.
    const auto boxed = [&](std::unique_ptr<TRVSidenoteItemInfo> box, const QString& name, int width,
                           int kind, int down) {
        box->TextStyleNo = 4;
        link(*box->Document, name, 0);
        box->BoxProperties.Width = width;
        box->BoxPosition.HorizontalPositionKind = kind;
        box->BoxPosition.HorizontalOffset = kind == 1 ? 20 : 0;
        box->BoxPosition.HorizontalAlignment = kind == 0 ? 2 : 0;
        box->BoxPosition.VerticalOffset = down;
        doc.AddItem(std::move(box), -1);
    };
    boxed(std::make_unique<TRVSidenoteItemInfo>(&doc), QStringLiteral("side"), 90, 1, 60);
    boxed(std::make_unique<TRVTextBoxItemInfo>(&doc), QStringLiteral("box"), 120, 0, 10);
    doc.AddText(Words(40, 2), 0, 0);

    TRVReportHelper helper(doc);
    helper.Init(96, 400);
    helper.FormatPages(700);
    ASSERT_EQ(helper.PagesCount(), 1);
    std::map<QString, QRectF> links;
    std::map<QString, double> checkpoints;
    helper.OnDrawHyperlink = [&](const QRectF& r, TCustomRVData* data, int item) {
        links[data->GetItem(item)->Checkpoint->Name] = r;
    };
    helper.OnDrawCheckpoint = [&](const QString& name, const QString&, double y) {
        checkpoints[name] = y;
    };
    const QPointF at(30, 40);
    QImage img(480, 800, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        helper.DrawPageAt(p, at.x(), at.y(), 1);
    }
    const auto blue = [&](int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return c.blue() > 160 && c.red() < 120 && c.green() < 120;
    };
    ASSERT_EQ(links.size(), names.size());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(links.count(name));
        const QRect r = links[name].translated(at).toAlignedRect();
        int inside = 0;
        for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
            for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x)
                inside += blue(x, y);
        // The rectangle holds the link's drawn text ("link " and its name)...
        EXPECT_GT(inside, 40);
        // ...and the checkpoint on the link is at the top of its line (a turned cell's line
        // runs down the page from the cell's top).
        ASSERT_TRUE(checkpoints.count(name));
        EXPECT_NEAR(checkpoints[name], links[name].top(), 1.5);
    }
    // Every blue pixel is in one of the rectangles: no link is reported away from its text.
    int outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (!blue(x, y)) continue;
            bool in = false;
            for (const auto& [name, rect] : links)
                in = in || rect.translated(at).adjusted(-1, -1, 1, 1).contains(QPointF(x, y));
            outside += !in;
        }
    EXPECT_EQ(outside, 0);
    // The caret rectangle of the link in the cell is where the event puts it.
    TCustomRVData* cell = nullptr;
    for (int k = 0; k < doc.ItemCount(); ++k)
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(doc.GetItem(k))) cell = t->Cell(1, 1);
    ASSERT_TRUE(cell);
    const QRectF caret = helper.CaretRect({cell, 1, 0});
    EXPECT_NEAR(caret.left(), links["cell"].left(), 1e-6);
    EXPECT_NEAR(caret.top(), links["cell"].top(), 1e-6);
    EXPECT_NEAR(caret.height(), links["cell"].height(), 1e-6);
}

// A table across two pages: its heading row (repeated on the second page) holds a link with a
// checkpoint, and a row split across the pages a link in its first line and one in its last.
TEST(HitTestTest, EventsOfTableRowsAcrossPagesComeFromThePageThatShowsTheirItems) {
    Doc d;
    d.Page(6, 4);
    TRVDocument& doc = *d.doc;
    auto table = std::make_unique<TRVTableItemInfo>(&doc, 3, 1);
    table->HeadingRowCount = 1;
    table->PrintOptions = rvtoRowsSplit;
    const auto link = [](TCustomRVData& cell, const QString& name, int paraNo) {
        TCustomRVItemInfo& item = cell.AddText(name, 3, paraNo);
        item.Checkpoint = std::make_unique<TRVCPInfo>();
        item.Checkpoint->Name = name;
        item.Checkpoint->RaiseEvent = true;
    };
    table->Cell(0, 0)->Clear();
    link(*table->Cell(0, 0), QStringLiteral("heading"), 0);
    table->Cell(1, 0)->GetItem(0)->ItemText = QStringLiteral("short row");
    TCustomRVData& tall = *table->Cell(2, 0);
    tall.Clear();
    link(tall, QStringLiteral("top"), 0);
    for (int k = 0; k < 30; ++k) tall.AddText(QStringLiteral("line %1").arg(k), 0, 0);
    link(tall, QStringLiteral("bottom"), 0);
    doc.AddItem(std::move(table), 0);
    TRVPrintDocument pages(doc);
    pages.Paginate();
    ASSERT_GE(pages.PageCount(), 2);
    const QRectF area = pages.TextArea(1);
    for (int n = 1; n <= pages.PageCount(); ++n) {
        SCOPED_TRACE(n);
        QStringList links, checkpoints;
        TRVDrawOptions o;
        o.EventsOnly = true;
        o.OnHyperlinkDrawn = [&](const QRectF& r, TCustomRVData* data, int item) {
            links << data->GetItem(item)->Checkpoint->Name;
            // Where the page shows it: in the text area, relative to its corner.
            EXPECT_GE(r.top(), -0.5) << links.back().toStdString();
            EXPECT_LE(r.bottom(), area.height() + 0.5) << links.back().toStdString();
        };
        o.OnCheckpointDrawn = [&](const QString& name, const QString&, double) {
            checkpoints << name;
        };
        pagerecord::TPageRecorder recorder(pages.PageSize(), 96);
        {
            QPainter p(&recorder);
            pages.Helper().DrawPageAt(p, area.left(), area.top(), n, o);
        }
        // The heading's link on every page, its checkpoint where the row is; the split row's
        // links on the page showing each.
        QStringList expectLinks{QStringLiteral("heading")};
        QStringList expectCheckpoints;
        if (n == 1) {
            expectLinks << QStringLiteral("top");
            expectCheckpoints << QStringLiteral("heading") << QStringLiteral("top");
        }
        if (n == pages.PageCount()) {
            expectLinks << QStringLiteral("bottom");
            expectCheckpoints << QStringLiteral("bottom");
        }
        EXPECT_EQ(links.join(',').toStdString(), expectLinks.join(',').toStdString());
        EXPECT_EQ(checkpoints.join(',').toStdString(), expectCheckpoints.join(',').toStdString());
    }
}

TEST(RecordTest, LayingOutTwiceGivesIdenticalRecordsThatSurviveTheirStoredForms) {
    Doc a, b;
    BuildEveryKind(a);
    BuildEveryKind(b);
    TRVPrintDocument pa(*a.doc), pb(*b.doc);
    pa.Paginate();
    pb.Paginate();
    ASSERT_EQ(pa.PageCount(), pb.PageCount());
    for (int n = 1; n <= pa.PageCount(); ++n) {
        const pagerecord::TPageRecord ra = pa.PageRecord(n);
        EXPECT_EQ(ra.Save(), pb.PageRecord(n).Save()) << "page " << n;
        pagerecord::TPageRecord back;
        ASSERT_TRUE(back.LoadCompressed(ra.Compressed()));
        EXPECT_EQ(back.Save(), ra.Save());
        EXPECT_EQ(back.dpi, 96);
        EXPECT_EQ(back.size, pa.PageSize());
    }
    // Damaged bytes are refused, never half read.
    const QByteArray bytes = pa.PageRecord(1).Save();
    pagerecord::TPageRecord damaged;
    EXPECT_FALSE(damaged.Load(bytes.left(bytes.size() / 2)));
    EXPECT_TRUE(damaged.records.empty());
    EXPECT_FALSE(damaged.Load(QByteArray("garbage")));
    EXPECT_FALSE(damaged.LoadCompressed(QByteArray("\x00\x00\x10\x00xx", 6)));
}

}  // namespace
}  // namespace fxn::viewtest

namespace fxn::viewtest {
namespace {

TEST(RecordTest, CommentsOnRequestBecomeBookmarksAndLinks) {
    Doc d;
    d.Page();
    TRVDocument& doc = *d.doc;
    doc.AddText("Go to ", 0, 0);
    doc.AddText("the target", 3, -1).Tag = QStringLiteral("#target");
    doc.AddText("elsewhere", 3, -1).Tag = QStringLiteral("https://example.org/");
    auto& target = doc.AddText("Target", 0, 0);
    target.SetPageBreakBefore(true);
    target.Checkpoint = std::make_unique<TRVCPInfo>();
    target.Checkpoint->Name = QStringLiteral("target");
    TRVPrintDocument pages(doc);
    pages.Paginate();
    ASSERT_EQ(pages.PageCount(), 2);
    for (bool comments : {false, true}) {
        SCOPED_TRACE(comments ? "with comments" : "without");
        TPdfDocument pdf;
        for (int n = 1; n <= 2; ++n) {
            pdf.AddPage();
            RenderMetaFile(*pdf.Canvas(), pages.PageRecord(n, comments));
        }
        int links = 0;
        for (const auto& r : pages.PageRecord(1, comments).records)
            if (const auto* c = std::get_if<pagerecord::Comment>(&r))
                links += c->kind == pagerecord::Comment::LinkNoBorder;
        EXPECT_EQ(links, comments ? 1 : 0);
        EXPECT_EQ(pdf.fBookMarks.count("target"), comments ? 1u : 0u);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        pdf.SaveToStream(&out);
        // One link, to the bookmark; the web address is the generator's to link.
        EXPECT_EQ(out.data().count("/Link"), comments ? 1 : 0);
    }
}

}  // namespace
}  // namespace fxn::viewtest
