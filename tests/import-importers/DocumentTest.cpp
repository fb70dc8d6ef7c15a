// The text and document importers over small HTML and Markdown files: one topic or a split tree,
// captions, levels, contents, and links carried over to the topics that hold their anchors.
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "Fixture.h"
#include "import/u_Cli_ImporterDocument.h"
#include "import/u_Cli_ImporterFile.h"
#include "richtext/RVDocX.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Headings of levels 1 to 3 with a bookmark in B and links to it and to an unknown anchor.
const QByteArray kChapters =
    "<html><body>"
    "<p>before any heading</p>"
    "<h1>A</h1><p>a text <a href=\"#bm\">to B</a></p>"
    "<h2>A1</h2><p>a1 text</p>"
    "<h3>A1a</h3><p>deep text</p>"
    "<h1>B</h1><p><a name=\"bm\"></a>b text</p>"
    "<h1>C</h1>"
    "</body></html>";

// Builds split levels for outline mode. The first member of a level is its font size, left at 0,
// and the second its outline level, so outline({1, 2}) gives {0, 1} and {0, 2}.
std::vector<TFxnImporterDocumentSplitLevel> outline(std::initializer_list<int> aLevels) {
    std::vector<TFxnImporterDocumentSplitLevel> out;
    for (int l : aLevels) out.push_back({0, l});
    return out;
}

}  // namespace

using Documents = ImportFixture;

TEST_F(Documents, TextFileBecomesOneTopicNamedAfterTheFileLastUnderTheRoot) {
    // With a topic already in the project, the expected order shows that an import appends after
    // what is there.
    Topics().SetTopicCaption(Topics().CreateTopic(), "Existing");
    writeFile(path("notes.txt"), "first line\nsecond line\n");
    TFxnImporterFile importer(path("notes.txt"));
    EXPECT_TRUE(importer.Import());
    EXPECT_EQ(tree(), (QStringList{"Existing", "notes.txt"}));
    // In the fixture's content text "|" separates paragraphs. The line break at the end of the
    // file adds no empty paragraph.
    EXPECT_EQ(content(topicByCaption("notes.txt")).text, "first line|second line");
}

TEST_F(Documents, MissingFileFailsWithTheMessageAndCreatesNothing) {
    TFxnImporterFile text(path("none.txt"));
    TFxnImporterDocument doc(path("none.html"));
    // Both importers are driven through their common base, so the same checks hold for the plain
    // text path and the document path.
    for (TFxnImporterBase* importer :
         {static_cast<TFxnImporterBase*>(&text), static_cast<TFxnImporterBase*>(&doc)}) {
        // Without clearing, the second importer's check would also find the message of the first.
        Notifications()->Clear();
        EXPECT_FALSE(importer->Import());
        EXPECT_EQ(NotificationTexts(),
                  QStringList{"Error importing file - Input file doesn't exist"});
    }
    EXPECT_TRUE(tree().isEmpty());
}

// A document its reader refuses fails the import with the reader's reason.
TEST_F(Documents, ARefusedDocumentTellsTheAuthorWhy) {
    struct Case {
        const char* file;
        // The three inputs fail in different ways: a package cut off after its first bytes, valid
        // RTF with no content, and plain text under an RTF name.
        QByteArray bytes;
        // Just a fragment of the message, so the reader's exact wording may change as long as the
        // reason can still be recognised.
        const char* reason;  // what the message names after "Error importing file - "
    } cases[] = {
        {"cut.docx", QByteArray("PK\x03\x04 cut short"), "DOCX"},
        {"empty.rtf", QByteArray("{\\rtf1}"), "The document holds nothing"},
        {"plain.rtf", QByteArray("no rich text here"), "RTF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeFile(path(c.file), c.bytes);
        TFxnImporterDocument importer(path(c.file));
        Notifications()->Clear();
        EXPECT_FALSE(importer.Import());
        const QStringList messages = NotificationTexts();
        // This has to be an ASSERT, because messages[0] is read right after it and would be out of
        // range on an empty list.
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith("Error importing file - ")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QLatin1String(c.reason))) << messages[0].toStdString();
    }
    // Checked once after the loop: a refused document leaves no empty topic behind in any of the
    // cases.
    EXPECT_TRUE(tree().isEmpty());
}

TEST_F(Documents, WholeDocumentIsOneTopicWhoseInternalLinksPointToIt) {
    writeFile(path("report.html"), kChapters);
    TFxnImporterDocument importer(path("report.html"));
    ASSERT_TRUE(importer.Import());
    ASSERT_EQ(tree(), QStringList{"report.html"});
    const QString id = topicByCaption("report.html");
    const Content c = content(id);
    // A link is written as its kind, the topic id and the anchor. The bookmark lies inside this
    // same topic, so the link names the topic itself and keeps "bm".
    EXPECT_EQ(c.links, QStringList{"topiclink," + id + ",bm,"});
    // Every heading got an anchor of its own, next to the document's bookmark.
    for (const char* a : {"_A", "_A1", "_A1a", "_B", "_C", "bm"})
        EXPECT_TRUE(c.anchors.contains(a)) << a;
}

TEST_F(Documents, SplitByOutlineLevel) {
    writeFile(path("chapters.html"), kChapters);
    writeFile(path("second.html"),
              "<h2>First is two</h2><p>x</p><h2>Sibling</h2><h1>Back</h1><p>y</p>");
    struct Case {
        const char* name;
        const char* file;
        // Headings of a level not listed here stay in the text: with levels 1 and 2 the h3 "A1a"
        // becomes a paragraph of A1, and with all nine it becomes a topic below A1.
        std::vector<TFxnImporterDocumentSplitLevel> levels;
        // Indentation shows depth. In second.html the h2 headings come before any h1, so they have
        // no parent to go under and land on the top level, next to the later h1 "Back".
        QStringList tree;
        // caption -> content text
        std::vector<std::pair<QString, QString>> texts;
    } cases[] = {
        {"levels 1 and 2",
         "chapters.html",
         outline({1, 2}),
         {"chapters.html", "A", "  A1", "B", "C"},
         {{"chapters.html", "before any heading"},
          {"A", "a text |to B"},
          {"A1", "a1 text|A1a|deep text"},
          {"B", "b text"},
          {"C", ""}}},
        {"all nine",
         "chapters.html",
         outline({1, 2, 3, 4, 5, 6, 7, 8, 9}),
         {"chapters.html", "A", "  A1", "    A1a", "B", "C"},
         {{"A1", "a1 text"}, {"A1a", "deep text"}}},
        {"a second level first, two in a row",
         "second.html",
         outline({1, 2}),
         {"First is two", "Sibling", "Back"},
         {{"First is two", "x"}, {"Sibling", ""}, {"Back", "y"}}},
        {"no level", "chapters.html", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one project, so the topics of the previous case would otherwise appear
        // in this tree and confuse the lookup by caption.
        Topics().DeleteAllTopics();
        TFxnImporterDocument importer(path(c.file));
        importer.Split = true;
        importer.SplitLevels = c.levels;
        // This holds for the "no level" case as well: splitting with an empty level list creates
        // no topic, yet the import does not count as failed.
        EXPECT_TRUE(importer.Import());
        EXPECT_EQ(tree(), c.tree);
        // Cases list just the topics whose text matters to them. A heading with nothing after it,
        // such as C, must still give a topic, with empty text.
        for (const auto& [caption, text] : c.texts)
            EXPECT_EQ(content(topicByCaption(caption)).text, text) << caption.toStdString();
    }
}

TEST_F(Documents, SplitCarriesLinksToTheTopicHoldingTheirAnchor) {
    writeFile(path("chapters.html"), kChapters);
    TFxnImporterDocument importer(path("chapters.html"));
    importer.Split = true;
    importer.SplitLevels = outline({1, 2});
    ASSERT_TRUE(importer.Import());
    const QString b = topicByCaption("B");
    // The link stands in section A while its bookmark is in the later section B, so its target
    // topic is not known when A is read. The anchor sits in body text and not in the heading, so
    // it survives in B and the link keeps its name.
    EXPECT_EQ(content(topicByCaption("A")).links, QStringList{"topiclink," + b + ",bm,"});
    EXPECT_TRUE(content(b).anchors.contains("bm"));
}

TEST_F(Documents, AnEmptySectionDoesNotTakeTheNextHeadingsAnchor) {
    writeFile(path("row.html"), "<h1>X</h1><h1>Y</h1><p>y <a href=\"#_Y\">self</a></p>");
    TFxnImporterDocument importer(path("row.html"));
    // The split levels are left at the importer's defaults, which here split at h1.
    importer.Split = true;
    ASSERT_TRUE(importer.Import());
    ASSERT_EQ(tree(), (QStringList{"X", "Y"}));
    // "#_Y" uses the anchor the import itself gives a heading. X has no content between its
    // heading and the next one, so taking that anchor into X would send this link to the wrong
    // topic.
    const QString y = topicByCaption("Y");
    // The heading's own anchor went into the caption: the link names the topic alone.
    EXPECT_EQ(content(y).links, QStringList{"topiclink," + y + ",,"});
    EXPECT_EQ(content(topicByCaption("X")).text, "");
}

TEST_F(Documents, SplitByFontSize) {
    writeFile(path("sizes.html"),
              "<p style=\"font-size:20pt\">Big</p><p>body</p>"
              "<p style=\"font-size:19pt\">Smaller</p><p>more</p>"
              "<p style=\"font-size:20pt\">Big again</p>");
    TFxnImporterDocument importer(path("sizes.html"));
    importer.Split = true;
    importer.SplitMode = smFontSize;
    // The first number is the font size. The outline level is 0 because this mode does not split
    // by it. Text of 20 points opens a top topic and 19 points one below it, while a paragraph
    // with neither size stays content.
    importer.SplitLevels = {{20, 0}, {19, 0}};
    ASSERT_TRUE(importer.Import());
    EXPECT_EQ(tree(), (QStringList{"Big", "  Smaller", "Big again"}));
    EXPECT_EQ(content(topicByCaption("Smaller")).text, "more");
}

TEST_F(Documents, BlankHeadingsKeepTheirPlaceAsUntitled) {
    // The second heading has a mark but no text. If it were skipped, "lost?" would run on into the
    // topic One.
    writeFile(path("blank.md"), "# One\n\none\n\n#  \n\nlost?\n\n# Three\n\nthree\n");
    TFxnImporterDocument importer(path("blank.md"));
    importer.Split = true;
    importer.SplitLevels = outline({1});
    ASSERT_TRUE(importer.Import());
    EXPECT_EQ(tree(), (QStringList{"One", "Untitled", "Three"}));
    EXPECT_EQ(content(topicByCaption("Three")).text, "three");
    EXPECT_EQ(content(topicByCaption("Untitled")).text, "lost?");
}

TEST_F(Documents, WordFilesOfTheOldFormatGoThroughTheOfficeConverter) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    // The converter is needed twice, to make the input here and to read it during the import, so
    // the test cannot run without it.
    if (soffice.isEmpty()) GTEST_SKIP() << "no office converter installed";
    writeFile(path("src/old.rtf"),
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Converted text\\par}");
    QProcess p;
    p.setWorkingDirectory(path("src"));
    // A user profile of its own keeps this run apart from an office instance the user may have
    // open, which could otherwise take over the command or lock the profile.
    p.start(soffice,
            {"-env:UserInstallation=" + QUrl::fromLocalFile(path("profile")).toString(),
             "--headless", "--convert-to", "doc", "--outdir", path("."), path("src/old.rtf")});
    ASSERT_TRUE(p.waitForFinished(120000));
    // The output file is the proof of the conversion, since the exit code is not looked at. The
    // RTF source lives in "src" and the result goes to the folder above it.
    ASSERT_TRUE(QFileInfo::exists(path("old.doc")));
    TFxnImporterDocument importer(path("old.doc"));
    ASSERT_TRUE(importer.Import());
    EXPECT_EQ(tree(), QStringList{"old.doc"});
    EXPECT_EQ(content(topicByCaption("old.doc")).text, "Converted text");
}

TEST_F(Documents, DocxOfOurWriterSplitsAtItsHeadingsWithItsBookmarkLink) {
    // Declared before the document that is given its address, so it is destroyed after it. The
    // styles are added later, through this same object.
    TRVStyle style;
    TRVDocument d(&style);
    // Appends a paragraph style with the given outline level and returns its index, which is what
    // AddText takes as its third argument.
    auto para = [&](int anOutline) {
        TParaInfo p;
        p.OutlineLevel = anOutline;
        style.ParaStyles.push_back(p);
        return int(style.ParaStyles.size()) - 1;
    };
    const int h1 = para(1), h2 = para(2);
    // A copy and not a reference: the push_back below may move the vector's storage, which would
    // leave a reference into it dangling.
    TFontInfo link = style.TextStyles[0];
    link.Jump = true;
    style.TextStyles.push_back(link);
    const int linkStyle = int(style.TextStyles.size()) - 1;
    d.AddText("Start", 0, h1);
    d.AddText("go ", 0, 0);
    // The paragraph index -1 continues the current paragraph, so "go " and "there" form one line.
    // The tag holds the link target, with "#" marking a bookmark inside the document.
    d.AddText("there", linkStyle, -1).Tag = "#target";
    d.AddText("Sub", 0, h2);
    d.AddText("sub text", 0, 0);
    d.AddText("Next", 0, h1);
    // The reference is used at once to attach the bookmark, before anything else is added to the
    // document.
    auto& target = d.AddText("target text", 0, 0);
    target.Checkpoint = std::make_unique<TRVCPInfo>();
    target.Checkpoint->Name = "target";
    ASSERT_TRUE(SaveDocX(d, path("book.docx")));
    TFxnImporterDocument importer(path("book.docx"));
    // No split levels are set, so the importer's defaults must cover both heading styles, levels 1
    // and 2.
    importer.Split = true;
    ASSERT_TRUE(importer.Import());
    EXPECT_EQ(tree(), (QStringList{"Start", "  Sub", "Next"}));
    // The bookmark sits in the body text below "Next", so it is still an anchor after the split
    // and the link keeps its name, in contrast to an anchor inside a heading.
    EXPECT_EQ(content(topicByCaption("Start")).links,
              QStringList{"topiclink," + topicByCaption("Next") + ",target,"});
    EXPECT_EQ(content(topicByCaption("Sub")).text, "sub text");
}

TEST_F(Documents, SplitLinksLeadOnlyWhereTopicsAndPagesExist) {
    // The links cover four targets: an anchor inside a heading, an anchor that does not exist, a
    // page that does not exist and a page beside the file.
    writeFile(path("links.html"),
              "<p>intro <a href=\"#beta-sec\">to beta</a> <a href=\"#nothing\">lost</a> "
              "<a href=\"absent.html\">absent</a> <a href=\"here.html#x\">here</a></p>"
              "<h1>Alpha</h1><p>alpha</p><h1><a id=\"beta-sec\"></a>Beta</h1>"
              "<p>beta <a href=\"#\">top</a></p>");
    // This file has to exist for the link to it to survive. It is not imported, so the link stays
    // a URL with its fragment instead of becoming a topic link.
    writeFile(path("here.html"), "beside");
    TFxnImporterDocument importer(path("links.html"));
    importer.Split = true;
    importer.SplitLevels = outline({1});
    ASSERT_TRUE(importer.Import());
    // Text before the first heading is a topic of its own, named after the file.
    ASSERT_EQ(tree(), (QStringList{"links.html", "Alpha", "Beta"}));
    const QString first = topicByCaption("links.html"), beta = topicByCaption("Beta");
    const Content c = content(first);
    EXPECT_TRUE(c.text.startsWith("intro")) << c.text.toStdString();
    // A link that is dropped must not take its words with it.
    EXPECT_TRUE(c.text.contains("absent")) << c.text.toStdString();
    // The heading's anchor went with its caption: the link names the topic alone; an anchor no
    // section holds leaves the link on its own topic; a page not beside the file, no link.
    EXPECT_EQ(c.links, (QStringList{"topiclink," + beta + ",,", "topiclink," + first + ",,",
                                    "urltopic,here.html#x,"}));
    // "#", the document's top, leads to its first topic, never to the root topic.
    EXPECT_EQ(content(beta).text, "beta |top");
    EXPECT_EQ(content(beta).links, QStringList{"topiclink," + first + ",,"});
    // Two of the links could not be kept as written: "#nothing", which falls back to its own
    // topic, and "absent.html", which is dropped.
    EXPECT_EQ(importer.Warnings.size(), 2) << importer.Warnings.join('\n').toStdString();
}

TEST_F(Documents, HardWrappedMarkdownKeepsItsParagraphsWhole) {
    writeFile(path("wrapped.md"), "# Title\n\nOne line\nwraps here.\n\n- item that\n  wraps\n");
    TFxnImporterDocument importer(path("wrapped.md"));
    importer.Split = true;
    importer.SplitLevels = outline({1});
    ASSERT_TRUE(importer.Import());
    // A line break inside a paragraph counts as a space, and the indent of a wrapped list item
    // disappears with it. The "|" shows that the paragraph and the item are still two paragraphs.
    EXPECT_EQ(content(topicByCaption("Title")).text, "One line wraps here.|item that wraps");
}

// A heading gets one anchor, named after its whole text (not one per text run), and a link
// naming a heading by the slug the code hosts give it (a repeated heading's with "-1") reaches
// that heading, unless an anchor of that very name exists; split or whole.
TEST_F(Documents, HeadingsGetOneAnchorAndTheirSlugsLeadToThem) {
    // The heading "Code *reviews*" is reached as "code-reviews", so the emphasis marks do not
    // count. "Own" has the slug "own", but a real anchor of that name stands in its text and goes
    // first.
    writeFile(path("guide.md"),
              "Intro [reviews](#code-reviews), [the steps](#steps), [again](#steps-1), "
              "[own](#own).\n\n# Code *reviews*\n\ntext\n\n# Steps\n\none\n\n# Steps\n\ntwo\n\n"
              "# Own\n\n<p><a id=\"own\"></a>kept</p>\n");
    struct Case {
        const char* name;
        bool split;
    } cases[] = {{"split", true}, {"whole", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Topics().DeleteAllTopics();
        TFxnImporterDocument importer(path("guide.md"));
        importer.Split = c.split;
        importer.SplitLevels = outline({1});
        ASSERT_TRUE(importer.Import());
        if (c.split) {
            ASSERT_EQ(tree(), (QStringList{"guide.md", "Code reviews", "Steps", "Steps", "Own"}));
            // Two topics are captioned "Steps", so a lookup by caption could not tell them apart.
            // The ids are taken by position in the topic list.
            const QStringList ids = [&] {
                QStringList out;
                for (const TFxnTopicsInfo& t : Topics().GetTopicList(false)) out << t.Id;
                return out;
            }();
            // Heading anchors went into the captions, so the first three links name just the
            // topic. The last one points to the anchor in the text of Own, which is still there.
            EXPECT_EQ(content(ids[0]).links,
                      (QStringList{"topiclink," + ids[1] + ",,", "topiclink," + ids[2] + ",,",
                                   "topiclink," + ids[3] + ",,", "topiclink," + ids[4] + ",own,"}));
        } else {
            const QString topic = topicByCaption("guide.md");
            const Content whole = content(topic);
            // In one topic the repeated heading's anchor is numbered from 2, "_Steps_2", while its
            // slug is numbered from 1, "steps-1". The import has to map one numbering to the
            // other.
            EXPECT_EQ(whole.anchors,
                      (QStringList{"_Code_reviews", "_Steps", "_Steps_2", "_Own", "own"}));
            EXPECT_EQ(whole.links, (QStringList{"topiclink," + topic + ",_Code_reviews,",
                                                "topiclink," + topic + ",_Steps,",
                                                "topiclink," + topic + ",_Steps_2,",
                                                "topiclink," + topic + ",own,"}));
        }
    }
    // The slug is trimmed and lower-cased, its spaces become hyphens, and the colon and asterisks
    // are dropped. Letters beyond ASCII and the underscore stay.
    EXPECT_EQ(FxnGitHubSlug(" Café: the *new* way_2 "), "café-the-new-way_2");
}

// A Markdown file's YAML front matter is metadata of its first topic, never its text: the title
// as the caption of the topic named after the file, the description, keywords and tags.
TEST_F(Documents, FrontMatterGivesTheTitleDescriptionAndKeywords) {
    // The title is quoted because it contains a colon, and the quotes must not reach the caption.
    // "install" stands both in the tags and in the keywords, so the two lists must merge into
    // three keywords, not four.
    writeFile(path("page.md"),
              "---\ntitle: \"Getting: started\"\ndescription: How to begin\n"
              "tags: [setup, install]\nkeywords: install, first steps\n---\n"
              "Some text.\n\n# Details\n\nmore\n");
    struct Case {
        const char* name;
        bool split;
        // When splitting, the text before "Details" forms the topic that would be named after the
        // file, so that topic is the one to receive the title.
        QStringList tree;
    } cases[] = {{"whole", false, {"Getting: started"}},
                 {"split", true, {"Getting: started", "Details"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Topics().DeleteAllTopics();
        // Keywords are cleared separately, so the keywords found below come from the current case
        // and not from the one before it.
        connection->Keywords().DeleteAllKeywords();
        TFxnImporterDocument importer(path("page.md"));
        importer.Split = c.split;
        importer.SplitLevels = outline({1});
        ASSERT_TRUE(importer.Import());
        ASSERT_EQ(tree(), c.tree);
        const QString first = topicByCaption("Getting: started");
        // Just the beginning is compared, since the unsplit topic goes on with the "Details" part.
        EXPECT_TRUE(content(first).text.startsWith("Some text."))
            << content(first).text.toStdString();
        EXPECT_FALSE(content(first).text.contains("title")) << content(first).text.toStdString();
        EXPECT_EQ(Topics().GetTopicDescription(first), "How to begin");
        EXPECT_EQ(keywords(),
                  (QStringList{"first steps: Getting: started", "install: Getting: started",
                               "setup: Getting: started"}));
    }
}

// Anchors right after a heading (index terms, a permalink target) belong to that heading: no
// "Untitled" topic takes the heading's text; after a code block they leave the next heading a
// heading.
TEST_F(Documents, AnchorsAfterAHeadingBelongToIt) {
    writeFile(path("anchors.html"),
              "<h1>Alpha</h1><a id=\"i1\"></a><a id=\"i2\"></a><p>alpha text</p>"
              "<pre>code</pre><a id=\"i3\"></a><a id=\"i4\"></a><h1>Beta</h1><p>beta "
              "<a href=\"#i2\">to alpha</a></p>");
    TFxnImporterDocument importer(path("anchors.html"));
    importer.Split = true;
    importer.SplitLevels = outline({1});
    ASSERT_TRUE(importer.Import());
    ASSERT_EQ(tree(), (QStringList{"Alpha", "Beta"}));
    const QString alpha = topicByCaption("Alpha");
    // The code block and the anchors after it belong to Alpha, and the anchors add no empty
    // paragraph to its text.
    EXPECT_EQ(content(alpha).text, "alpha text|code");
    // "i2" comes right after the heading and not inside it, so it stays an anchor in Alpha's
    // content and the link can name it.
    EXPECT_EQ(content(topicByCaption("Beta")).links, QStringList{"topiclink," + alpha + ",i2,"});
}
