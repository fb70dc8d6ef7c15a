// The reporters over a fixture project: links and anchors with their places (cells included),
// statistics, conditions, library item uses (broken ones, build settings), keywords, words and
// misspellings.
#include "Project.h"
#include "analyzer/u_Cli_Func_Analyze_Reporters.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"

using namespace fxn;
using namespace fxn::test;

using Reporters = AnalyzerFixture;

TEST_F(Reporters, CollectWhatTheFixtureProjectHolds) {
    Dictionaries().EnableDictionary(1033, true);
    TFxnLibraryItems& lib = connection->LibraryItems();
    const QString p1 = lib.CreateItem();
    lib.SetItemCaption(p1, "P1");
    lib.SetItemKind(p1, 1);
    const QString folder = lib.CreateItem();
    lib.SetItemKind(folder, 8);
    const QString unused = lib.CreateItem();
    lib.SetItemKind(unused, 5);
    QString guide;
    // "Hello teh wrld" | link "teh" with an anchor | "don't 42 see@x.org wo" "rld" |
    // table: cell 1 anchor + link, cell 2 a condition | placeholders of P1, a deleted id, the
    // folder | IF, END.
    const QString intro = topic("Intro", [&](TRVDocument& d) {
        const int jump = jumpStyle(d);
        d.AddText("Hello teh wrld ", 0, 0);
        TCustomRVItemInfo& link = d.AddText("teh", jump, -1);
        link.Tag = "topic://GUIDE";
        anchor(link, "a1");
        d.AddText("don't 42 see@x.org wo", 0, 0);
        d.AddText("rld", 0, -1);
        auto table = std::make_unique<TRVTableItemInfo>(&d, 1, 2);
        TCustomRVData& c1 = *table->Cell(0, 0);
        c1.GetItem(0)->ItemText = "cell ";
        anchor(*c1.GetItem(0), "a2");
        c1.AddText("go", jump, -1).Tag = "mailto:x@y.org?subject=Hi";
        TCustomRVData& c2 = *table->Cell(0, 1);
        add(c2, std::make_unique<TFxnRVItemConditional>(&c2, "IF", 0)).SetCondition("pro");
        d.AddItem(std::move(table), 0);
        add(d, std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0), 0).SetLibItemId(p1);
        add(d, std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0)).SetLibItemId("GONE");
        add(d, std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0)).SetLibItemId(folder);
        add(d, std::make_unique<TFxnRVItemConditional>(&d, "END", 0), 0);
        d.AddItem(std::make_unique<TRVTabItemInfo>(&d), -1);
    });
    guide = topic("Guide", texts({"guide"}));
    topic("Empty chapter", texts({"wrld"}), 1);
    const QString s = snippet("S", texts({"recieve"}));

    const QString k1 = connection->Keywords().CreateKeyword();
    connection->Keywords().SetKeywordCaption(k1, "K1");
    connection->TopicsKeywords().AssociateTopicWithKeyword(guide, k1);
    const QString k2 = connection->Keywords().CreateKeyword();
    connection->Keywords().SetKeywordCaption(k2, "K2");

    TFxnAnalyzer engine;
    TFxnAnalyzerReporterLinks links(&engine);
    TFxnAnalyzerReporterCounter counter(&engine);
    TFxnAnalyzerReporterConditions conditions(&engine);
    TFxnAnalyzerReporterLibraryItems items(&engine);
    TFxnAnalyzerReporterKeywords keywords(&engine);
    TFxnAnalyzerReporterWordsAndSpelling words(&engine);
    items.IncludeOnly({1, 2, 3, 4, 5, 6, 7, 9, 10, 11});
    ASSERT_TRUE(engine.Analyze());

    // Linear layout of Intro: "Hello teh wrld " 0-15, "teh" 15-18, break, "don't 42 see@x.org
    // wo" 19-40, "rld" 40-43, break, the table at 44: a cell break, cell 1 "cell " 45-50 and
    // "go" 50-52, a cell break, cell 2 the condition 53-54.
    auto linkRow = [](const TFxnAnalyzerReporterLinkInfo& l) {
        return QStringLiteral("%1 %2 %3|%4|%5")
            .arg(l.Caption, l.Info)
            .arg(l.LinearPos)
            .arg(l.SelStart)
            .arg(l.SelLength);
    };
    QStringList linkRows, anchorRows;
    for (const auto& l : links.Links()) linkRows << linkRow(l);
    for (const auto& a : links.Anchors()) anchorRows << linkRow(a);
    // Items come last to first: the cell's link before the first link.
    EXPECT_EQ(linkRows,
              (QStringList{"go mailto:x@y.org?subject=Hi 50|50|2", "teh topic://GUIDE 15|15|3"}));
    EXPECT_EQ(anchorRows, (QStringList{"a2  44|-1|-1", "a1  14|-1|-1"}));
    for (const auto& l : links.Links()) EXPECT_EQ(l.TopicId, intro);

    EXPECT_EQ(counter.LinkCount(), 2);
    EXPECT_EQ(counter.AnchorCount(), 2);
    EXPECT_EQ(counter.ConditionsCount(), 2);
    EXPECT_EQ(counter.LibItemVariableCount(), 3);
    EXPECT_EQ(counter.KeywordsCount(), 2);
    // Characters: 15 + 3 + 21 + 3 + 5 + 2 + the tab, then Guide's 5 and the snippet's 7.
    EXPECT_EQ(counter.CharacterCount(), 50 + 5 + 7);
    // Intro: 3 lines, the cells' first items, the placeholder and END lines; Guide; S.
    EXPECT_EQ(counter.ParagraphCount(), 3 + 2 + 2 + 1 + 1);

    ASSERT_EQ(conditions.Conditions().size(), 2u);
    EXPECT_EQ(conditions.Conditions()[0].Operation, "END");
    EXPECT_EQ(conditions.Conditions()[1].Operation, "IF");
    EXPECT_EQ(conditions.Conditions()[1].Condition, "PRO");
    EXPECT_TRUE(conditions.Conditions()[1].UsedInTopic.startsWith("topic://" + intro + "#53|53|1"))
        << conditions.Conditions()[1].UsedInTopic.toStdString();

    const auto& lib2 = items.LibItemList();
    ASSERT_TRUE(lib2.contains(p1));
    EXPECT_EQ(lib2[p1].Caption, "P1");
    EXPECT_EQ(lib2[p1].UsedInPlaces.size(), 1);
    EXPECT_EQ(lib2[unused].UsedInPlaces.size(), 0);
    for (const QString& id : {QStringLiteral("GONE"), folder}) {
        ASSERT_TRUE(lib2.contains(id));
        EXPECT_EQ(lib2[id].Caption, "<Broken>");
        EXPECT_EQ(lib2[id].Kind, 0);
        EXPECT_EQ(lib2[id].UsedInPlaces.size(), 1);
    }

    ASSERT_EQ(keywords.KeywordsList().size(), 2);
    EXPECT_EQ(keywords.KeywordsList()[k1].UsedInTopics, QStringList{guide});
    EXPECT_TRUE(keywords.KeywordsList()[k2].UsedInTopics.isEmpty());

    // Words: Hello teh wrld teh don't wo|rld cell go guide recieve (the address and, without
    // extra word characters, the number are none); link text is counted, not reported; the
    // word across two items is one ("world").
    QStringList wrong;
    for (const auto& w : words.MisspelledWordList())
        wrong << QStringLiteral("%1 %2 %3+%4")
                     .arg(w.MisspelledWord, w.ItemId == s       ? "S"
                                            : w.ItemId == intro ? "I"
                                                                : "?")
                     .arg(w.SelectionStart)
                     .arg(w.SelectionLength);
    EXPECT_EQ(wrong, (QStringList{"teh I 6+3", "wrld I 10+4", "cell I 45+4", "recieve S 0+7"}));
    EXPECT_EQ(words.WordCount(), 10);
    ASSERT_FALSE(words.MisspelledWordList().empty());
    EXPECT_EQ(words.MisspelledWordList().back().Kind, amSnippets);
}

TEST_F(Reporters, PicturesSnippetsAndLineBreaks) {
    TFxnLibraryItems& lib = connection->LibraryItems();
    const QString p1 = lib.CreateItem();
    lib.SetItemKind(p1, 1);
    auto pictures = [&](TRVDocument& d) {
        d.AddText("one", 0, 0);
        d.AddText("two", 0, 0).SetBR(true);  // a line break: no new paragraph
        auto pic = std::make_unique<TRVGraphicItemInfo>(&d);
        pic->ItemText = p1;
        d.AddItem(std::move(pic), -1);
        d.AddItem(std::make_unique<TRVGraphicItemInfo>(&d), -1);  // no library id
    };
    const QString t = topic("Pictures", pictures);
    const QString s = snippet("S", [&](TRVDocument& d) {
        add(d, std::make_unique<TFxnRVItemLibVariable>(&d, "v", 0), 0).SetLibItemId(p1);
    });
    // One build chooses P1 as its logo, the other leaves the setting empty.
    QStringList builds;
    for (const QString& logo : {p1, QString()}) {
        builds << connection->Builds().CreateBuild();
        connection->Builds().SetBuildKind(builds.back(), "html");
        connection->Builds().SetBuildTemplate(builds.back(), "Mine");
        connection->BuildsMeta().SetItemMetaStringValue(builds.back(), "logo", logo);
    }
    TFxnAnalyzer engine;
    TFxnAnalyzerReporterCounter counter(&engine);
    TFxnAnalyzerReporterLibraryItems items(&engine);
    TFxnAnalyzerReporterWordsAndSpelling words(&engine);  // asks for snippets
    ASSERT_TRUE(engine.Analyze());
    EXPECT_EQ(counter.LibItemPictureCount(), 2);
    EXPECT_EQ(counter.ParagraphCount(), 2);  // the topic's and the snippet's
    EXPECT_EQ(counter.CharacterCount(), 6);
    // "one" 0-3, break, "two" 4-7, the pictures 7-8 and 8-9; the snippet's placeholder 0-1.
    EXPECT_EQ(items.LibItemList()[p1].UsedInPlaces,
              (QStringList{"build://" + builds[0], "topic://" + t + "#7|7|1",
                           "topic://" + s + "#0|0|1"}));
    EXPECT_EQ(items.LibItemList().size(), lib.GetItemList({}).size());
    // Without an active dictionary nothing is misspelled, yet every word counts.
    EXPECT_EQ(words.WordCount(), 2);
    EXPECT_TRUE(words.MisspelledWordList().empty());
}
