// The report's data over one fixture project: the general information, the six pages' rows, the
// keyword detail rows, the filters, the similar sets, the place keys, and the workbook of all
// pages as LibreOffice reads it back.
#include <QProcess>

#include "Project.h"
#include "analyzer/u_Cli_Func_Analyze_Report.h"
#include "core/Fxn.Types.Uri.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_EditorHelper.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Appends a bold style to the document's own style list and answers its index, which AddText takes
// as the style number.
int boldStyle(TRVDocument& d) {
    TFontInfo f;
    f.Style = {fsBold};
    d.GetRVStyle()->TextStyles.push_back(f);
    return int(d.GetRVStyle()->TextStyles.size()) - 1;
}

// Packs a target and one extra value into the text stored as an item's Tag. The extra is an anchor
// for topic links, and a subject or a window target for the internet and mail links below.
QString link(TFxnHyperlinkKind aKind, const QString& a, const QString& b = {}) {
    TFxnHyperlinkInfo info;
    info.Kind = aKind;
    info.Param1 = a;
    info.Param2 = b;
    return TFxnEditorHelper::SetHyperlinkInfoToString(info);
}

// Only the library id is set, no image data. The paragraph argument -1 continues the current
// paragraph, where 0 would start a new one.
void picture(TCustomRVData& d, const QString& anId) {
    auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
    pic->ItemText = anId;
    d.AddItem(std::move(pic), -1);
}

// The visible cells of every row, "|" between them.
QStringList rows(const TFxnReportPage& aPage, const std::vector<size_t>* aOnly = nullptr) {
    QStringList out;
    std::vector<size_t> all;
    // Without a selection the row numbers 0 to size - 1 are used. A selection that is present but
    // empty gives no rows, which is how a filter that keeps nothing is compared.
    for (size_t r = 0; r < aPage.Rows.size(); ++r) all.push_back(r);
    for (size_t r : aOnly ? *aOnly : all) {
        QStringList cells;
        // Hidden columns, such as ids and positions, do not reach the text; tests read those
        // through Cell.
        for (size_t c = 0; c < aPage.Columns.size(); ++c)
            if (aPage.Columns[c].Visible) cells << aPage.DisplayText(r, c);
        out << cells.join(u'|');
    }
    return out;
}

}  // namespace

// Builds one project and analyses it once per test in SetUp, so the tests only read results.
// Expected rows and counts in all of them depend on this content, and an extra link or word here
// changes several tests.
class Report : public AnalyzerFixture {
protected:
    // Content switches the source to 1, shown as "Included" on the page. Without content the
    // source is left as CreateItem made it.
    QString item(const QString& aCaption, int aKind, const QByteArray& aContent = {}) {
        TFxnLibraryItems& lib = connection->LibraryItems();
        const QString id = lib.CreateItem();
        lib.SetItemCaption(id, aCaption);
        lib.SetItemKind(id, aKind);
        if (!aContent.isEmpty()) {
            lib.SetItemSource(id, 1);
            lib.SetItemContentFromBytes(id, aContent);
        }
        return id;
    }
    // Order matters: the dictionary is enabled and the project filled first, then the engine runs,
    // and the general information is filled from the finished reporters.
    void SetUp() override {
        AnalyzerFixture::SetUp();
        Dictionaries().EnableDictionary(1033, true);
        // P1 and P3 hold equal bytes and P2 differs, which gives the similar items test one pair
        // and one single.
        p1 = item("P1", 1, "same bytes");
        p2 = item("P2", 1, "other bytes");
        p3 = item("P3", 1, "same bytes");
        // Two items without stored content that name the same external file, so they can only be
        // matched by that reference.
        for (QString* e : {&e1, &e2}) {
            *e = item(e == &e1 ? "E1" : "E2", 1);
            connection->LibraryItems().SetItemSource(*e, 2);
            connection->LibraryItems().SetItemUrlFile(*e, "pictures/logo.png");
            connection->LibraryItems().SetItemExtension(*e, "png");
        }
        // Kind 8 is missing from the kinds included for the reporter further down; a placeholder
        // pointing to this item is listed as broken.
        const QString folder = item("Pictures", 8);
        // Created and deleted at once to obtain a real id that no longer leads to a topic, for the
        // broken link.
        const QString gone = connection->Topics().CreateTopic();
        connection->Topics().DeleteTopic(gone);
        // Made before Intro so that Intro's links can carry its id. Caption and content follow
        // later; being first also puts it ahead of Intro in the library item rows.
        guide = connection->Topics().CreateTopic();
        intro = topic("Intro", [&](TRVDocument& d) {
            const int jump = jumpStyle(d), bold = boldStyle(d);
            d.AddText("Hello teh wrld ", 0, 0);
            anchor(d.AddText("Guide", jump, -1), "a1");
            // Item 0 is the text before it, so the "Guide" link is item 1.
            d.GetItem(1)->Tag = link(TFxnHyperlinkKind::hlkTopic, guide, "start");
            // "world" across a style change.
            d.AddText("don't 42 see@x.org wo", 0, 0);
            // Joined with the "wo" before it, this reads "world", a known word. Checking each
            // styled piece alone would report two false errors.
            d.AddText("rld", bold, -1);
            // The second "teh" in this document. The spelling page still has a single row for it
            // in Intro.
            d.AddText("teh", jump, 0).Tag = link(TFxnHyperlinkKind::hlkTopic, gone);
            d.AddText("mail", jump, 0).Tag =
                link(TFxnHyperlinkKind::hlkInternetMail, "mailto:x@y.org", "Hi");
            d.AddText("site", jump, 0).Tag =
                link(TFxnHyperlinkKind::hlkInternetMail, "https://example.org", "_blank");
            auto table = std::make_unique<TRVTableItemInfo>(&d, 1, 1);
            // A new cell already contains one item, so its text is replaced and only the link is
            // added. The table is filled before the move, after which the pointer is empty.
            TCustomRVData& cell = *table->Cell(0, 0);
            cell.GetItem(0)->ItemText = "here ";
            anchor(*cell.GetItem(0), "a2");
            cell.AddText("link", jump, -1).Tag = link(TFxnHyperlinkKind::hlkTopic, guide);
            d.AddItem(std::move(table), 0);
            picture(d, p1);
            // No library item has this id, so the place is reported as "<Broken>".
            add(d, std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0), 0).SetLibItemId("GONE");
            add(d, std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0)).SetLibItemId(folder);
            // The condition is given in small letters and expected as "PRO" on the conditions
            // page.
            add(d, std::make_unique<TFxnRVItemConditional>(&d, "IF", 0), 0).SetCondition("pro");
            add(d, std::make_unique<TFxnRVItemConditional>(&d, "ELSE", 0), 0);
            add(d, std::make_unique<TFxnRVItemConditional>(&d, "END", 0), 0);
        });
        connection->Topics().SetTopicCaption(guide, "Guide");
        {
            // Guide already exists, and topic() would create another one, so its content is stored
            // directly. The buffer must be open for reading before it is handed over.
            QBuffer b;
            b.setData(stream([&](TRVDocument& d) {
                d.AddText("guide", 0, 0);
                picture(d, p1);
                picture(d, p3);
            }));
            b.open(QIODevice::ReadOnly);
            connection->Topics().SetTopicContent(guide, &b);
        }
        // Four topics that raise the topic count to 6. One has no stored content at all, while
        // "Blank" stores an empty document. The misspellings in the topics of kind 1 and 2 are not
        // expected on the spelling page.
        topic("Empty chapter", texts({"wrld"}), 1);
        topic("No content", {});
        topic("Blank", [](TRVDocument&) {});
        topic("Web", texts({"teh"}), 2);
        // Gives the snippet one finding of its own for spelling, library items and conditions, so
        // the pages must tell snippets from topics.
        s = snippet("S", [&](TRVDocument& d) {
            d.AddText("recieve", 0, 0);
            picture(d, p1);
            picture(d, p3);
            add(d, std::make_unique<TFxnRVItemConditional>(&d, "END", 0));
        });
        // Two builds with the same template, which declares a library picture named logo. The
        // first uses P1 and counts as a place of it; the second leaves the value empty and adds no
        // place.
        for (const QString& logo : {p1, QString()}) {
            builds << connection->Builds().CreateBuild();
            connection->Builds().SetBuildName(builds.back(), logo.isEmpty() ? "Plain" : "Site");
            connection->Builds().SetBuildKind(builds.back(), "html");
            connection->Builds().SetBuildTemplate(builds.back(), "Mine");
            connection->BuildsMeta().SetItemMetaStringValue(builds.back(), "logo", logo);
        }
        // K1 is attached to both topics, K2 to none, so exactly one keyword is unused.
        k1 = connection->Keywords().CreateKeyword();
        connection->Keywords().SetKeywordCaption(k1, "K1");
        connection->TopicsKeywords().AssociateTopicWithKeyword(guide, k1);
        connection->TopicsKeywords().AssociateTopicWithKeyword(intro, k1);
        k2 = connection->Keywords().CreateKeyword();
        connection->Keywords().SetKeywordCaption(k2, "K2");

        // The selection of kinds has to be made before the run.
        items.IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9, 10, 11});
        // A fatal failure in SetUp keeps the test body from running on results that do not exist.
        ASSERT_TRUE(engine.Analyze());
        general.Fill(engine, counter, words, "Handbook");
    }
    QString p1, p2, p3, e1, e2, intro, guide, s, k1, k2;
    QStringList builds;
    // Declared ahead of the reporters because each is initialised with its address, and members
    // are initialised in the order of declaration.
    TFxnAnalyzer engine;
    TFxnAnalyzerReporterConditions conditions{&engine};
    TFxnAnalyzerReporterCounter counter{&engine};
    TFxnAnalyzerReporterLinks links{&engine};
    TFxnAnalyzerReporterLibraryItems items{&engine};
    TFxnAnalyzerReporterKeywords keywords{&engine};
    TFxnAnalyzerReporterWordsAndSpelling words{&engine};
    TFxnAnalyzerGeneralInformation general;
};

TEST_F(Report, GeneralInformation) {
    // Some figures can be traced in SetUp: five links and two anchors in Intro, and four
    // conditions, three in Intro and one in S. The five pictures match the placements of P1 and
    // P3: one in Intro, two in Guide, two in S. The snippet figure is 0 although S exists, as no
    // document places it.
    const QStringList expected = {
        "Project|",
        "Project title|Handbook",
        "Number of topics|6",
        "Number of paragraphs|14",
        "Number of words|13",
        "Number of characters|76",
        "Number of hyperlinks|5",
        "Number of anchors|2",
        "Number of keywords|2",
        "Number of conditions|4",
        "Library items|",
        "Number of barcodes|0",
        "Number of counters|0",
        "Number of documents|0",
        "Number of HTML codes|0",
        "Number of image maps|0",
        "Number of movies|0",
        "Number of pictures|5",
        "Number of snippets|0",
        "Number of variables|2",
    };
    EXPECT_EQ(rows(general.Page()), expected);
    // The name lacks its final "s". An unknown row name must raise an error and not be dropped
    // silently.
    EXPECT_THROW(general.SetValue("rowNbOfTopic", "1"), std::runtime_error);
    // Clearing keeps the rows and sets their values back to "<unknown>".
    general.Clear();
    EXPECT_EQ(general.Value("rowNbOfTopics"), "<unknown>");
    EXPECT_EQ(general.Page().Rows[0][1].toString(), "");  // category rows hold no value
}

TEST_F(Report, PagesHoldOneRowPerFinding) {
    // Items come last to first within a document, cells before their table.
    EXPECT_EQ(rows(FxnAnalyzerHyperlinksPage(engine, links)),
              (QStringList{"Topic|link|Guide||Intro",
                           "Internet/E-Mail|site|https://example.org|Target: _blank|Intro",
                           "Internet/E-Mail|mail|mailto:x@y.org|Subject: Hi|Intro",
                           "Topic|teh|<Broken>||Intro", "Topic|Guide|Guide|Anchor: start|Intro"}));
    EXPECT_EQ(rows(FxnAnalyzerAnchorsPage(engine, links)), (QStringList{"a2|Intro", "a1|Intro"}));
    EXPECT_EQ(rows(FxnAnalyzerConditionsPage(engine, conditions)),
              (QStringList{"END||Intro", "ELSE||Intro", "IF|PRO|Intro", "END||S"}));
    EXPECT_EQ(rows(FxnAnalyzerSpellingPage(engine, words)),
              (QStringList{"teh|Topic: Intro", "wrld|Topic: Intro", "recieve|Snippet: S"}));
    // The id columns are not part of the visible text. A finding in a snippet fills the snippet id
    // and leaves the topic id empty.
    const TFxnReportPage spelling = FxnAnalyzerSpellingPage(engine, words);
    EXPECT_EQ(spelling.Cell(2, "Snippet Id").toString(), s);
    EXPECT_EQ(spelling.Cell(2, "Topic Id").toString(), "");
    EXPECT_EQ(spelling.Cell(0, "ItemNo").toInt(), 6);
    EXPECT_EQ(spelling.Cell(0, "StartOffs").toInt(), 3);

    const TFxnReportPage keywordPage = FxnAnalyzerKeywordsPage(keywords);
    EXPECT_EQ(rows(keywordPage), (QStringList{"K1", "K2"}));
    EXPECT_EQ(keywordPage.Cell(0, "Associated topics").toInt(), 2);
    // Detail rows sorted by caption; an unknown or empty id gives none.
    EXPECT_EQ(rows(FxnAnalyzerKeywordDetailPage(keywords, k1)), (QStringList{"Guide", "Intro"}));
    EXPECT_TRUE(FxnAnalyzerKeywordDetailPage(keywords, "nope").Rows.empty());
    EXPECT_TRUE(FxnAnalyzerKeywordDetailPage(keywords, "").Rows.empty());

    // The library items of the fixture: one row per place (builds and snippets included), one
    // row for an unused item; the deleted item and the folder are broken.
    const TFxnReportPage lib = FxnAnalyzerLibraryItemsPage(engine, items);
    // Every project brings system variables of its own, so they are left out to keep the expected
    // list to the fixture's items.
    QStringList mine;
    for (const QString& r : rows(lib))
        if (!r.startsWith("System variable")) mine << r;
    EXPECT_EQ(mine,
              // Topics are walked in list order, Guide was made first; an unused item has
              // one row; broken entries have no kind.
              (QStringList{"|<Broken>||Topic: Intro", "|<Broken>||Topic: Intro",
                           "Picture|E1|External file|", "Picture|E2|External file|",
                           "Picture|P1|Included|Build: Site", "Picture|P1|Included|Topic: Guide",
                           "Picture|P1|Included|Topic: Intro", "Picture|P1|Included|Snippet: S",
                           "Picture|P2|Included|", "Picture|P3|Included|Topic: Guide",
                           "Picture|P3|Included|Snippet: S", "Snippet|S||"}));
    // rows() gives one text per page row, so the position found is also the row number for Cell.
    const int buildRow = int(rows(lib).indexOf("Picture|P1|Included|Build: Site"));
    // A missing row would give -1, which the cast to size_t turns into a huge index; the test has
    // to stop here.
    ASSERT_GE(buildRow, 0);
    EXPECT_EQ(lib.Cell(size_t(buildRow), "Topic Id").toString(), "build://" + builds[0]);
    // A build has no document to point into, hence no position.
    EXPECT_EQ(lib.Cell(size_t(buildRow), "LinearPos").toInt(), -1);
}

TEST_F(Report, FiltersKeepTheirRows) {
    using F = TFxnAnalyzerFilter;
    // The cases below keep pointers to these pages, so the pages must live as long as the loop.
    const TFxnReportPage hyperlinks = FxnAnalyzerHyperlinksPage(engine, links);
    const TFxnReportPage lib = FxnAnalyzerLibraryItemsPage(engine, items);
    const TFxnReportPage keywordPage = FxnAnalyzerKeywordsPage(keywords);
    const TFxnReportPage conditionPage = FxnAnalyzerConditionsPage(engine, conditions);
    const TFxnReportPage spelling = FxnAnalyzerSpellingPage(engine, words);
    // Each filter is paired with the page it belongs to. The fixture has no IF NOT condition, so
    // that case expects an empty result, not an error.
    struct Case {
        F filter;
        const TFxnReportPage* page;
        QStringList kept;
    } cases[] = {
        {F::afBrokenLinks, &hyperlinks, {"Topic|teh|<Broken>||Intro"}},
        // Unused system variables are hidden, the unused pictures stay.
        {F::afUnusedLibraryItems,
         &lib,
         {"Picture|E1|External file|", "Picture|E2|External file|", "Picture|P2|Included|",
          "Snippet|S||"}},
        {F::afBrokenLibraryItems, &lib, {"|<Broken>||Topic: Intro", "|<Broken>||Topic: Intro"}},
        {F::afUnusedKeywords, &keywordPage, {"K2"}},
        {F::afConditionIf, &conditionPage, {"IF|PRO|Intro"}},
        {F::afConditionIfNot, &conditionPage, {}},
        {F::afConditionElse, &conditionPage, {"ELSE||Intro"}},
        {F::afConditionEnd, &conditionPage, {"END||Intro", "END||S"}},
        {F::afSpellingTopics, &spelling, {"teh|Topic: Intro", "wrld|Topic: Intro"}},
        {F::afSpellingSnippets, &spelling, {"recieve|Snippet: S"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.filter));
        // The filter answers row numbers of the full page, which rows() then uses as its
        // selection.
        const std::vector<size_t> kept =
            FxnAnalyzerFilteredRows(*c.page, FxnAnalyzerFilter(c.filter));
        EXPECT_EQ(rows(*c.page, &kept), c.kept);
    }
    // The system variables exist and are left out by the filter only.
    EXPECT_GT(rows(lib).filter("System variable|").size(), 0);
}

TEST_F(Report, SimilarItems) {
    // The server compares stored contents: the project is saved first, as the window asks.
    connection->Projects().SaveProject();
    // The ids are created at run time and the answer's order is not part of the check, so both
    // sides are sorted.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    // An item belongs to its own answer: P2, which resembles nothing else, gives just itself. An
    // empty id gives an empty list.
    struct Case {
        QString item;
        QStringList similar;
    } cases[] = {
        {p1, {p1, p3}}, {p3, {p1, p3}}, {p2, {p2}}, {e1, {e1, e2}}, {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(FxnAnalyzerSimilarItems(c.item)), sorted(c.similar))
            << c.item.toStdString();
}

TEST(PlaceKey, IsReadBackPartByPart) {
    struct Case {
        const char* key;
        const char *kind, *id;
        int linear, start, length;
    } cases[] = {
        {"topic://AbC12#4|5|6", "topic", "AbC12", 4, 5, 6},  // the id keeps its case
        {"build://B1", "build", "B1", -1, -1, -1},
        {"topic://T#7", "topic", "T", 7, -1, -1},
        {"topic://T#x|2", "topic", "T", -1, 2, -1},
        {"no key", "", "", -1, -1, -1},
    };
    for (const Case& c : cases) {
        const TFxnAnalyzerPlaceKey k = FxnAnalyzerReadPlaceKey(c.key);
        EXPECT_EQ(k.Kind, c.kind) << c.key;
        EXPECT_EQ(k.Id, c.id) << c.key;
        EXPECT_EQ(k.LinearPos, c.linear) << c.key;
        EXPECT_EQ(k.SelStart, c.start) << c.key;
        EXPECT_EQ(k.SelLength, c.length) << c.key;
    }
}

namespace {

// One CSV line as LibreOffice writes it: fields split at commas, double quotes around fields
// that need them, inner quotes doubled.
QStringList csvFields(const QString& aLine) {
    // Starts with one empty field, so back() is valid from the first character and a trailing
    // comma yields an empty last field.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < aLine.size(); ++i) {
        const QChar c = aLine[i];
        if (quoted) {
            // A doubled quote has to be tested before a single one, or the field would end too
            // early. For example, "b ""c"", d" in quotes is read as the one field b "c", d; the
            // extra step skips the second quote.
            if (c == u'"' && i + 1 < aLine.size() && aLine[i + 1] == u'"')
                fields.back() += u'"', ++i;
            else if (c == u'"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << QString();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

QStringList csvRows(const QString& aFile) {
    QFile f(aFile);
    // A missing file becomes one row with its name, so the failed comparison says which sheet was
    // not written.
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<missing %1>").arg(aFile)};
    QStringList out;
    // Lines are split before quotes are looked at, so this only suits cells without line breaks.
    // Blank lines, including the one after the last line break, are dropped.
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        out << csvFields(QString(line).remove(u'\r')).join(u'|');
    return out;
}

}  // namespace

// Checks the written workbook through an independent reader: the sheets are converted to CSV and
// compared with the same visible rows the other tests use.
TEST_F(Report, WorkbookOfAllPagesReadsBackInLibreOffice) {
    const std::vector<TFxnReportPage> pages =
        FxnAnalyzerAllPages(general, engine, links, items, keywords, conditions, words);
    const QString out = work.filePath("csv/");
    FxnAnalyzerExportWorkbook(work.filePath("report.xlsx"), pages);
    // Sheet names a workbook cannot hold, twice; a caption row over a number and a long text.
    TFxnReportPage odd;
    // The slash and the colon are expected to vanish, giving the sheet "abc"; the same page
    // exported twice must give "abc (2)" for the second.
    odd.Caption = "a/b:c";
    odd.Columns = {{"n", "Count", TFxnReportCellType::ctInteger, true, {}},
                   {"t", "Text", TFxnReportCellType::ctText, true, {}},
                   {"h", "Hidden", TFxnReportCellType::ctText, false, {}}};
    // Three edge cases in two rows: quotes and a comma inside a text, a number cell without a
    // value, and 40000 characters, which come back as 32767, the most an Excel cell holds. The
    // hidden column must not appear.
    odd.Rows = {{42, QString("x, \"y\""), "never"}, {QVariant(), QString(40000, u'z'), "no"}};
    FxnAnalyzerExportWorkbook(work.filePath("odd.xlsx"), {odd, odd});

    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    // A profile inside the work folder keeps the run apart from the user's own LibreOffice
    // settings and any open instance. csvFields and csvRows rely on the export options given here:
    // commas, double quotes, UTF-8 and one file per sheet.
    soffice.start("soffice",
                  {"-env:UserInstallation=file://" + work.filePath("lo-profile"), "--headless",
                   "--convert-to",
                   "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                   "--outdir", out, work.filePath("report.xlsx"), work.filePath("odd.xlsx")});
    // Waits up to five minutes. It also answers false when the program could not be started, so a
    // machine without soffice fails at this line.
    ASSERT_TRUE(soffice.waitForFinished(300000));
    ASSERT_EQ(soffice.exitCode(), 0) << soffice.readAll().toStdString();

    // Must follow the page order of FxnAnalyzerAllPages, because the loop uses one index for both
    // and builds the CSV file names from these captions.
    const QStringList names = {
        "General information", "Hyperlinks", "Anchors", "Library items", "Keywords",
        "Conditions",          "Spelling"};
    QStringList sheets = QDir(out).entryList({"report-*.csv"}, QDir::Files, QDir::Time);
    EXPECT_EQ(sheets.size(), 7);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(names[qsizetype(i)].toStdString());
        EXPECT_EQ(pages[i].Caption, names[qsizetype(i)]);
        QStringList expected;
        // Only pages that have a caption row get one in the expected text; hidden columns are
        // skipped there as in rows().
        if (pages[i].HasCaptions) {
            QStringList captions;
            for (const TFxnReportColumn& c : pages[i].Columns)
                if (c.Visible) captions << c.Caption;
            expected << captions.join(u'|');
        }
        expected << rows(pages[i]);
        EXPECT_EQ(csvRows(out + "report-" + names[qsizetype(i)] + ".csv"), expected);
    }
    EXPECT_EQ(csvRows(out + "odd-abc.csv"),
              (QStringList{"Count|Text", "42|x, \"y\"", "|" + QString(32767, u'z')}));
    EXPECT_TRUE(QFile::exists(out + "odd-abc (2).csv"));
}

TEST(Workbook, AFileThatCannotBeWrittenRaisesTheWritersError) {
    TFxnReportPage page;
    page.Caption = "Spelling";
    page.Columns = {{"t", "Text", TFxnReportCellType::ctText, true, {}}};
    page.Rows = {{QString("word")}};
    QTemporaryDir dir;
    // Neither parent folder exists, so the file cannot be created.
    const QString target = dir.filePath("missing/folder/report.xlsx");
    try {
        FxnAnalyzerExportWorkbook(target, {page});
        // Reached only if the export returns normally. An exception of a type not derived from
        // std::runtime_error is not caught and fails the test as well.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The error must carry a message; its wording is left open.
        EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(target));
}
