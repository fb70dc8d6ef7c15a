// The document model: option invariants, kinds, effective styles, hidden content, numbering,
// column widths, progress.
#include <utility>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVTable.h"

using namespace fxn;
using namespace fxn::test;

// Checks the document model: the tests build items or a small document, change something and
// compare the result. Numbers shown by markers, notes and sequences are stored text, so a test has
// to call the update function after building the document or changing list options and before
// reading them. Some tests keep raw pointers to items they have moved into the document; these
// stay usable while it owns the items. One test registers an item kind in a registry reached
// through static calls.
TEST(Model, OptionSettersKeepTheirInvariants) {
    TRVTextItemInfo t;
    t.SetBR(true);
    t.SetPageBreakBefore(true);
    // The setters exclude each other: a page break drops the line break, joining the previous item
    // drops the page break, and a line break ends the joining.
    EXPECT_FALSE(t.BR());
    t.SetSameAsPrev(true);
    EXPECT_FALSE(t.PageBreakBefore());
    t.SetClearLeft(true);
    EXPECT_FALSE(t.ItemOptions.Has(rvioClearLeft));  // only on line starts
    t.SetBR(true);
    EXPECT_FALSE(t.SameAsPrev());
    // a line break on a full-line item changes nothing
    TRVBreakItemInfo line;
    TRVTableItemInfo table(nullptr, 1, 1);
    for (TCustomRVItemInfo* item :
         {static_cast<TCustomRVItemInfo*>(&line), static_cast<TCustomRVItemInfo*>(&table)}) {
        TRVItemOptions before = item->ItemOptions;
        item->SetBR(true);
        EXPECT_EQ(item->ItemOptions, before);
    }
}

TEST(Model, ItemKindRegistry) {
    EXPECT_NE(dynamic_cast<TRVTableItemInfo*>(TRVItemClasses::CreateItem(rvsTable, nullptr).get()),
              nullptr);
    EXPECT_EQ(TRVItemClasses::CreateItem(-7, nullptr), nullptr);
    EXPECT_EQ(TRVItemClasses::CreateItem(-300, nullptr), nullptr);
    auto factory = [](TCustomRVData* d) { return std::make_unique<TRVLabelItemInfo>(d); };
    auto message = [&](int no, const char* id) -> QString {
        try {
            TRVItemClasses::RegisterItemClass(no, id, factory);
        } catch (const ERichViewError& e) {
            return e.Message();
        }
        return {};
    };
    const QString taken =
        QStringLiteral("Can't register rich-text item type - this StyleNo is already registered");
    EXPECT_EQ(message(-9, "TOwn"), taken);
    EXPECT_EQ(message(-3, "TOwn"), taken);
    // The first call claims -350 for TOwn; repeating the same pair is accepted, while another name
    // is refused. A second run in one process therefore passes too.
    EXPECT_TRUE(message(-350, "TOwn").isEmpty());
    EXPECT_TRUE(message(-350, "TOwn").isEmpty());  // the same class again
    EXPECT_EQ(message(-350, "TOther"), taken);
    EXPECT_TRUE(TRVItemClasses::IsRegistered(-350));
}

TEST(Model, EffectiveStyleAndHiddenContent) {
    Doc d;
    d.style->TextStyles[3].Options.Include(rvteoHidden);
    d.style->ParaStyles[1].DefStyleNo = 2;
    d->AddText("default", rvsDefStyle, 0);
    d->AddText("default in para 1", rvsDefStyle, 1);
    EXPECT_EQ(d->GetItemStyle(0), 0);  // DefStyleNo -1 gives style 0
    EXPECT_EQ(d->GetItemStyle(1), 2);
    TRVListInfo list;
    list.Levels.resize(1);
    d.style->ListStyles.push_back(list);
    auto marker = [&]() {
        auto m = std::make_unique<TRVMarkerItemInfo>(d.doc.get());
        m->ListNo = 0;
        return m;
    };
    // Indexes from here: 2 marker, 3 hidden text, 4 marker, 5 shown text, 6 marker. A marker is
    // hidden when no visible item follows it in its paragraph, which covers both 2 and the lone 6.
    d->AddItem(marker(), 0);
    d->AddText("hidden", 3, -1);
    d->AddItem(marker(), 0);
    d->AddText("shown", 0, -1);
    d->AddItem(marker(), 0);  // the last item of the document
    EXPECT_TRUE(d->IsHiddenItem(2));
    EXPECT_TRUE(d->IsHiddenItem(3));
    EXPECT_FALSE(d->IsHiddenItem(4));
    EXPECT_TRUE(d->IsHiddenItem(6));
    EXPECT_TRUE(d->IsHiddenParaEnd(2));
    EXPECT_FALSE(d->IsHiddenParaEnd(4));
}

TEST(Numbering, ListMarkersCountContinueAndReset) {
    Doc d;
    TRVListInfo list;
    TRVListLevel top, sub;
    top.ListType = rvlstDecimal;
    top.FormatString = "%0:s.";
    sub.ListType = rvlstLowerRoman;
    sub.FormatString = "%0:s.%1:s";
    list.Levels = {top, sub};
    d.style->ListStyles = {list};
    std::vector<TRVMarkerItemInfo*> markers;
    auto add = [&](int level, bool reset = false, int start = 1) {
        auto m = std::make_unique<TRVMarkerItemInfo>(d.doc.get());
        m->ListNo = 0, m->Level = level, m->Reset = reset, m->StartFrom = start;
        markers.push_back(m.get());
        d->AddItem(std::move(m), 0);
        d->AddText("x", 0, -1);
    };
    add(0), add(1), add(1), add(0), add(1);
    d->AddText("plain paragraph", 0, 0);  // continuous: numbering goes on
    add(0), add(0, true, 10);
    RVUpdateListMarkers(*d);
    // Level 1 restarts under each new level 0 item, so the fifth marker is 2.i; the last one
    // resets to its StartFrom of 10.
    std::vector<QString> expected = {"1.", "1.i", "1.ii", "2.", "2.i", "3.", "10."};
    for (size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(markers[i]->DisplayString, expected[i]) << i;
    // without continuous numbering a plain paragraph ends the list
    d.style->ListStyles[0].Levels[0].Options.Exclude(rvloContinuous);
    RVUpdateListMarkers(*d);
    // markers[5] is the one right after the plain paragraph, 3. before and now starting over.
    EXPECT_EQ(markers[5]->DisplayString, QStringLiteral("1."));
    // without level reset deeper levels count on
    d.style->ListStyles[0].Levels[0].Options = {rvloContinuous};
    // The assignment replaces the whole option set, so level reset is gone: level 1 counts i, ii
    // and then iii under 2.
    RVUpdateListMarkers(*d);
    EXPECT_EQ(markers[4]->DisplayString, QStringLiteral("2.iii"));
    EXPECT_EQ(RVFormatListCounter(28, rvlstUpperAlpha), QStringLiteral("AB"));
    EXPECT_EQ(RVFormatListCounter(7, rvlstDecimalLeadingZero), QStringLiteral("07"));
    EXPECT_EQ(RVFormatListCounter(1994, rvlstUpperRoman), QStringLiteral("MCMXCIV"));
}

TEST(Numbering, NotesAndSequences) {
    Doc d;
    // Footnotes and endnotes alternate here: even indexes are footnotes, odd ones endnotes, so
    // notes[2] is the second footnote.
    std::vector<TCustomRVNoteItemInfo*> notes;
    std::vector<TRVSeqItemInfo*> seqs;
    for (int i = 0; i < 3; ++i) {
        auto f = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
        f->Document->AddItem(std::make_unique<TRVNoteReferenceItemInfo>(f->Document.get()), 0);
        notes.push_back(f.get());
        d->AddItem(std::move(f), 0);
        auto e = std::make_unique<TRVEndnoteItemInfo>(d.doc.get());
        notes.push_back(e.get());
        d->AddItem(std::move(e), -1);
        auto s = std::make_unique<TRVSeqItemInfo>(d.doc.get());
        s->SeqName = "Table";
        s->FormatString = "Table %s";
        seqs.push_back(s.get());
        d->AddItem(std::move(s), -1);
    }
    // Footnotes, endnotes and the Table sequence count separately, which is why the third of each
    // gets 3 although nine items are interleaved.
    RVUpdateSeqNumbers(*d);
    EXPECT_EQ(notes[4]->Text, QStringLiteral("3"));    // third footnote, decimal
    EXPECT_EQ(notes[5]->Text, QStringLiteral("iii"));  // third endnote, lower Roman
    EXPECT_EQ(seqs[2]->Text, QStringLiteral("Table 3"));
    auto* ref = dynamic_cast<TRVNoteReferenceItemInfo*>(notes[2]->Document->GetItem(0));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Text, QStringLiteral("2"));
    EXPECT_EQ(notes[2]->Document->GetNoteText(), QStringLiteral("2"));
}

TEST(Tables, ColumnWidthsForADocumentWidth) {
    TRVTableItemInfo t(nullptr, 2, 3);
    // With no borders or spacing the columns share all of the 600 passed below.
    t.BorderWidth = 0, t.BorderHSpacing = 0, t.CellHSpacing = 0;
    // Negative values are percentages and 0 means no request. For {-50, -50, 0, 0} the table gets
    // 300 of 600, the first column half of that, 150, and the other two share the remaining 150.
    // For 500, 500, 200 the sum 1200 is twice the room, so each is halved.
    struct Case {
        int tableBest, c0, c1, c2;
        std::vector<int> expected;
    } cases[] = {
        {0, 0, 0, 0, {200, 200, 200}},    // automatic: equal shares of the document width
        {0, 100, 0, 0, {100, 250, 250}},  // the rest goes to columns without a request
        {-50, -50, 0, 0, {150, 75, 75}},  // percentages of the table, table half the page
        {300, 100, 100, 100, {100, 100, 100}},
        {600, 100, 100, 100, {200, 200, 200}},  // every column asked: widened in proportion
        {0, 500, 500, 200, {250, 250, 100}},    // too wide: scaled down in proportion
    };
    for (const auto& c : cases) {
        t.BestWidth = c.tableBest;
        t.Cell(0, 0)->BestWidth = c.c0, t.Cell(0, 1)->BestWidth = c.c1,
                  t.Cell(0, 2)->BestWidth = c.c2;
        EXPECT_EQ(t.GetColumnWidths(600), c.expected) << c.tableBest << " " << c.c0;
    }
    // a spanning cell spreads its excess, and spacing and borders are taken off
    TRVTableItemInfo s(nullptr, 2, 2);
    s.BorderWidth = 1, s.BorderHSpacing = 2, s.CellHSpacing = 4;
    ASSERT_TRUE(s.MergeCells(0, 0, 2, 1));
    s.Cell(0, 0)->BestWidth = 300;
    s.Cell(1, 0)->BestWidth = 100;
    std::vector<int> w = s.GetColumnWidths(406);
    // Taken off are two borders of 1, two border spacings of 2 and one gap of 4 between the
    // columns, leaving 396.
    EXPECT_EQ(w[0] + w[1], 406 - 2 - 4 - 4);
    // The span asks for 300 less the inner gap of 4, so 296. Column 0 has 100, the missing 196 is
    // split as 98 each, giving 198 and 98; 198 * 396 / 296 is 264.9, cut to 264.
    EXPECT_EQ(w[0], 264);  // 198 : 98 after the spread, widened in proportion to the space
    EXPECT_FALSE(s.MergeCells(0, 1, 1, 2));  // overlaps the merged cell
}

TEST(Progress, NativeStreamReportsAboveAThousandItems) {
    for (int items : {1001, 1002}) {
        Doc d;
        // Alternating text styles keep neighbours from being one run of the same style.
        for (int i = 0; i < items; ++i) d->AddText("x", i % 2, 0);
        std::vector<std::pair<TRVProgressStage, int>> calls;
        d->RootEvents.OnProgress = [&](TRVLongOperation op, TRVProgressStage stage, int percent) {
            EXPECT_EQ(op, rvloRVFWrite);
            calls.emplace_back(stage, percent);
        };
        save(*d);
        if (items == 1001) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_GE(calls.size(), 3u);
            EXPECT_EQ(calls.front(), std::make_pair(rvpstgStarting, 0));
            EXPECT_EQ(calls.back(), std::make_pair(rvpstgEnding, 0));
            // One starting call, 100 running calls and one ending call make 102.
            EXPECT_EQ(calls.size(), 102u);  // 1 .. 100 percent while running
        }
    }
}

TEST(Hyperlinks, TargetIsTheTagWithoutAHandler) {
    Doc d;
    d->AddText("link", 4, 0).Tag = "fxn-topic://ABC";
    QString target, extras;
    d->RootEvents.WriteHyperlink("1", *d, 0, rvsfHTML, target, extras);
    EXPECT_EQ(target, QStringLiteral("fxn-topic://ABC"));
    // styleNo is passed in and changed: a plain picture with a link becomes a hot picture, and the
    // address becomes the tag.
    int styleNo = rvsPicture;
    QString tag, name;
    d->RootEvents.ReadHyperlink(*d, "http://x", {}, rvlfHTML, styleNo, tag, name);
    EXPECT_EQ(styleNo, rvsHotPicture);
    EXPECT_EQ(tag, QStringLiteral("http://x"));
}

// Results worked out from a template collection are kept under its stamp: every member that
// changes the collection or hands out a template to change takes a new one, reading keeps it,
// and a copy never shares it.
TEST(StyleTemplates, StampChangesWithEveryWayOfChanging) {
    using Change = void (*)(TRVStyleTemplateCollection&);
    // Lambdas without captures convert to the plain function pointer. The FindById case reads the
    // Id through as_const, because plain indexing would itself change the stamp and hide a
    // FindById that doesn't.
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"Add", [](TRVStyleTemplateCollection& t) { t.Add(); }},
        {"AddCopy", [](TRVStyleTemplateCollection& t) { t.AddCopy(TRVStyleTemplate()); }},
        {"Delete", [](TRVStyleTemplateCollection& t) { t.Delete(0); }},
        {"Clear", [](TRVStyleTemplateCollection& t) { t.Clear(); }},
        {"index", [](TRVStyleTemplateCollection& t) { t[1].Name = "Plain"; }},
        {"FindById",
         [](TRVStyleTemplateCollection& t) { t.FindById(std::as_const(t)[0].Id)->Name = "Plain"; }},
        {"SetParent",
         [](TRVStyleTemplateCollection& t) {
             TRVStyleTemplate& own = t.Add();
             // Add has already changed the stamp, so SetParent is compared with a value taken
             // between the two.
             const quint64 added = t.Stamp();
             t.SetParent(own, -1);
             EXPECT_NE(t.Stamp(), added);
         }},
        {"UpdateReferences", [](TRVStyleTemplateCollection& t) { t.UpdateReferences(); }},
        {"units",
         [](TRVStyleTemplateCollection& t) { t.ConvertToDifferentUnits(rvstuPixels, rvstuTwips); }},
        {"standard set", [](TRVStyleTemplateCollection& t) { t.AddStandardStyleTemplates(); }},
        {"assigned", [](TRVStyleTemplateCollection& t) { t = TRVStyleTemplateCollection(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRVStyleTemplateCollection t;
        t.AddStandardStyleTemplates();
        const quint64 before = t.Stamp();
        // The const reference selects the reading overloads; the others hand out a template to
        // change and take a new stamp.
        const TRVStyleTemplateCollection& read = t;
        EXPECT_TRUE(read.FindById(read[0].Id) && read.FindByName("Normal") && read.Count() > 1);
        EXPECT_EQ(t.Stamp(), before);
        c.change(t);
        EXPECT_NE(t.Stamp(), before);
        const TRVStyleTemplateCollection copy(t);
        EXPECT_NE(copy.Stamp(), t.Stamp());
    }
}
