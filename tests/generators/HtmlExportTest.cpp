// The HTML export base on HTML text: the cut into topic pieces, link targets written again, font
// sizes as percents, image sizes in inches; and the export stage of a build.
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "ScriptFixture.h"
#include "core-cli/QtPrint.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "generators/u_Fxn_GeneratorChm.h"
#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_GeneratorHtml.h"
#include "templates/u_Cli_ScriptBuildContent.h"

using namespace fxn;
using namespace fxn::test;

namespace {

const QString kSep = QStringLiteral("<br class=\"_FxnHtmlSepar\" id=\"%1\"/>");

// For "T1" the body lands between separators with the ids T1-CS and T1-CE, and the generator hands
// it out under T1-C. The body is joined with + and not passed through arg(), so a sequence such as
// "%20" in it is not taken for a place marker.
QString topic(const QString& id, const QString& body) {
    return kSep.arg(id + QStringLiteral("-CS")) + body + kSep.arg(id + QStringLiteral("-CE"));
}

// A generator of the kind whose pieces are inspected; settings come from the project's meta.
template <class G>
struct Splitter {
    // Declared before the generator, which is given its address, so that it is destroyed after it.
    // Tests may change the meta between two calls of piece(), and the next split goes by the new
    // values.
    Project project;
    TFxnTemplateVariableInfoArray variables;
    G generator;
    Splitter() {
        // Both kinds of generator get the variables of compiled help, so a difference between a
        // site and a help file in these tests comes from the class and not from the settings on
        // offer.
        TFxnGeneratorChm::AddCustomVariables(variables);
        generator.SetProject(&project);
        TFxnTemplateInfo info;
        info.variables = variables;
        generator.GeneratorInfo().SetTemplateInfo(info);
    }
    // Splits the whole text anew on each call and then looks up one piece, so the key must belong
    // to a topic in the html just passed.
    QString piece(const QString& html, const QString& key) {
        generator.SplitHtml(html);
        return generator.GetHtmlPieceFromTopicPart(key);
    }
};

}  // namespace

// The cases show what is normalised and what is kept. An unquoted class=x gains double quotes and
// an open br is closed, while entities and the raw "a<b" inside a script stay. A stray closing p
// at the start and an opening one at the end are dropped, because neither has its partner within
// the piece.
TEST(HtmlExport, SplitCutsOnePiecePerTopic) {
    struct Case {
        QString body, expected;
    } cases[] = {
        {"<p class=x>Hi</p>", "<p class=\"x\">Hi</p>"},
        {"a<br>b<BR/>c<br class='line' />", "a<br/>b<BR/>c<br class='line'/>"},
        {"<!--note--><?php echo 1; ?>", "<!-- note --><?php echo 1; ?>"},
        {"&amp; &eacute; &#233; &lt;b&gt;", "&amp; &eacute; &#233; &lt;b&gt;"},
        {"<img src=\"a.png\" width=\"96\" height=\"48\">",
         "<img src=\"a.png\" width=\"96\" height=\"48\">"},
        {"<a href=\"a%2520b.html\">x</a>", "<a href=\"a%20b.html\">x</a>"},
        {"<a href=\"q?x=C%2B%2B&amp;y=a%26b\">", "<a href=\"q?x=C%2B%2B&amp;y=a%26b\">"},
        {"<a href=\"../wiki/C++\" title='it&apos;s'>",
         "<a href=\"../wiki/C++\" title=\"it&apos;s\">"},
        {"<a name=\"top\"></a>", "<a name=\"top\"></a>"},
        {"</p>text<p>", "text"},
        {"<script>if(a<b)x();</script><style>p>b{}</style>",
         "<script>if(a<b)x();</script><style>p>b{}</style>"},
    };
    for (const Case& c : cases) {
        // A new splitter for each case, so that no piece of an earlier case can be found under the
        // same key.
        Splitter<TFxnGeneratorHtml> s;
        EXPECT_EQ(s.piece(topic("T1", c.body), "T1-C"), c.expected) << c.body.toStdString();
    }
}

TEST(HtmlExport, OnlyTopicsAreStored) {
    Splitter<TFxnGeneratorHtml> s;
    // Loose text stands before the first topic, between the two, and after a separator whose id is
    // empty. That last separator opens no topic, so the empty key must give nothing as well.
    s.generator.SplitHtml("<html><body>head text" + topic("T1", "one") + "between" +
                          topic("T2", "two") + kSep.arg("") + "after</body></html>");
    EXPECT_EQ(s.generator.GetHtmlPieceFromTopicPart("T1-C"), "one");
    EXPECT_EQ(s.generator.GetHtmlPieceFromTopicPart("T2-C"), "two");
    EXPECT_EQ(s.generator.GetHtmlPieceFromTopicPart(""), "");
    for (const char* outside : {"head text", "between", "after", "body"}) {
        EXPECT_FALSE(s.generator.GetHtmlPieceFromTopicPart("T1-C").contains(outside));
        EXPECT_FALSE(s.generator.GetHtmlPieceFromTopicPart("T2-C").contains(outside));
    }
}

TEST(HtmlExport, CompiledHelpKeepsFragmentSpacesAndMayWriteInches) {
    Splitter<TFxnGeneratorChm> s;
    // Path and fragment are treated differently: the "%20" before the # stays encoded, while the
    // one after it becomes a real space.
    EXPECT_EQ(s.piece(topic("T1", "<a href=\"a%20b.html#my%20anchor\">"), "T1-C"),
              "<a href=\"a%20b.html#my anchor\">");
    EXPECT_EQ(s.piece(topic("T2", "<img src=\"a.png\" width=\"96\">"), "T2-C"),
              "<img src=\"a.png\" width=\"96\">");
    // Set only after the previous check, which shows that pixel attributes stay as they are
    // without it. With it, 96 pixels become 96 / 96 = 1.000in and 48 become 0.500in.
    s.project.meta["SaveImgSizeAsInches"] = "1";
    EXPECT_EQ(s.piece(topic("T3", "<img src=\"a.png\" width=\"96\" height=\"48\">"), "T3-C"),
              "<img src=\"a.png\" style=\"width:1.000in;height:0.500in;\">");
    // The HTML site never writes inches.
    Splitter<TFxnGeneratorHtml> site;
    site.project.meta["SaveImgSizeAsInches"] = "1";
    EXPECT_EQ(site.piece(topic("T1", "<img src=\"a.png\" width=\"96\">"), "T1-C"),
              "<img src=\"a.png\" width=\"96\">");
}

// A doubly encoded "a%2520b.html" ends as "a%20b.html", the same as a literal space. Sequences
// such as %2B, %26 and %23 stay, since a bare +, & or # would change the meaning of the address.
// Bytes that are not valid UTF-8 (%FF%FE) are left alone, and a lone percent sign becomes %25. The
// result holds a plain &, not the entity; SplitHtml's output has the entity again.
TEST(HtmlExport, LinkTargetsAreDecodedOnlyWhereEncodingWouldEncode) {
    TFxnCliServiceUtils utils;
    struct Case {
        const char* href;
        bool chm;
        const char* expected;
    } cases[] = {
        {"a%2520b.html", false, "a%20b.html"},
        {"a b.html", false, "a%20b.html"},
        {"https://x.org/wiki/C++", false, "https://x.org/wiki/C++"},
        {"q?x=C%2B%2B", false, "q?x=C%2B%2B"},
        {"q?x=a%26b&amp;y=%3F%23%2F", false, "q?x=a%26b&y=%3F%23%2F"},
        {"caf%C3%A9.html", false, "caf%C3%A9.html"},
        {"caf\xC3\xA9.html", false, "caf%C3%A9.html"},
        {"bad%FF%FE.html", false, "bad%FF%FE.html"},
        {"it&apos;s &#x27;", false, "it's%20'"},
        {"100%.html", false, "100%25.html"},
        {"a%20b.html#x%20y", true, "a%20b.html#x y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFxnGeneratorBaseScriptHtml::ReencodeLinkTarget(QString::fromUtf8(c.href), c.chm,
                                                                  utils),
                  QString::fromUtf8(c.expected))
            << c.href;
    // A deep nest of encodings is decoded only so far, and quickly.
    const QString deep = QStringLiteral("%") + QStringLiteral("25").repeated(100000) + "20";
    // Each decoding pass removes one "25", so peeling the nest completely would take about 100,000
    // passes over a string that starts with 200,003 characters. Only a non-empty result is asked
    // for, because the depth reached is not part of the contract.
    EXPECT_FALSE(TFxnGeneratorBaseScriptHtml::ReencodeLinkTarget(deep, false, utils).isEmpty());
}

// A size in points is divided by the normal size: 12 of 10 gives 120% and 10.5 gives 105%. Sizes
// in pixels and other properties in points, such as margins, stay. The last argument decides
// whether the body rule keeps its points, so that the percentages have a fixed size to refer to.
TEST(HtmlExport, FontSizesBecomePercentsOfTheNormalSize) {
    const QString css =
        "body { font-size: 10pt; margin: 20pt; }\n"
        "p.a { font-size: 12pt; border-width: 3pt; }\n"
        "p.b { FONT-SIZE:10.5pt }\n"
        "p.c { font-size: 7px; text-indent: 15pt; }";
    EXPECT_EQ(TFxnGeneratorBaseScriptHtml::FontSizesAsPercent(css, 10, true),
              "body { font-size: 10pt; margin: 20pt; }\n"
              "p.a { font-size: 120%; border-width: 3pt; }\n"
              "p.b { FONT-SIZE:105% }\n"
              "p.c { font-size: 7px; text-indent: 15pt; }");
    // Here body is converted too, and with 0 passed as the normal size, 10pt comes out as 100%.
    // The cut to 30 characters matches the length of the expected text.
    EXPECT_EQ(TFxnGeneratorBaseScriptHtml::FontSizesAsPercent(css, 0, false).left(30),
              "body { font-size: 100%; margin");
    // Halves go to the even neighbour.
    EXPECT_EQ(TFxnGeneratorBaseScriptHtml::FontSizesAsPercent("a{font-size:12.5pt}", 20, false),
              "a{font-size:62%}");
}

// Pixels are divided by 96 and written with three decimals, so 50 gives 0.521in. A converted
// attribute is removed and its value put in front of an existing style. A value that is not a
// plain number, such as "10%", stays an attribute, and the style is then added empty.
TEST(HtmlExport, ImageSizesInInches) {
    struct Case {
        const char *code, *width, *height, *expected;
    } cases[] = {
        {"<img src=\"a\" width=\"192\" height=\"96\">", "192", "96",
         "<img src=\"a\" style=\"width:2.000in;height:1.000in;\">"},
        {"<img src=\"a\" width=\"50\" style=\"border:0\">", "50", "",
         "<img src=\"a\" style=\"width:0.521in;border:0\">"},
        {"<img src=\"a\" />", "", "", "<img src=\"a\" style=\"\" />"},
        {"<img src=\"a\" width=\"10%\">", "10%", "", "<img src=\"a\" width=\"10%\" style=\"\">"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TFxnGeneratorBaseScriptHtml::ImageSizeAsInches(c.code, c.width, c.height),
                  QString::fromUtf8(c.expected))
            << c.code;
}

namespace {

// A site build that records the pieces the scripts would see.
struct SiteProbe : TFxnGeneratorHtml {
    // Filled during the compile, because the pieces are gone once Compile returns. The first two
    // are read from the generator itself, the other two through the global functions that scripts
    // call, so a test can tell whether both ways lead to the same content.
    QString seenTopic, seenStyle, seenByScripts, styleSeenByScripts;
    bool raise = false;
    bool DoCompile() override {
        seenTopic = GetHtmlPieceFromTopicPart("T1-C");
        seenStyle = GetHtmlPieceFromTopicPart("_Style");
        seenByScripts = FxnScriptTopicContentAsHtml("T1");
        styleSeenByScripts = FxnScriptProjectCssContent();
        // Thrown after the recording, so a test can show that the content was being served at the
        // moment the run broke off.
        if (raise) throw EFxnGenerator(QStringLiteral("page loop failed"));
        return TFxnGeneratorHtml::DoCompile();
    }
};

const QString kNotAvailable = QStringLiteral(
    "This HTML content is not available yet: it is only available when generating an HTML "
    "related documentation.");

// What a script asks of the topic contents outside a build, and whether a build is installed.
void expectNoBuild(const char* aWhen) {
    SCOPED_TRACE(aWhen);
    // The notice is wrapped as a comment of the language asked for, HTML here and CSS below, so it
    // stays harmless in the text a script prints it into. Markdown gets an empty string.
    EXPECT_EQ(FxnScriptTopicContentAsHtml("T1"), "<!-- " + kNotAvailable + " -->");
    EXPECT_EQ(FxnScriptProjectCssContent(), "/* " + kNotAvailable + " */");
    EXPECT_EQ(FxnScriptTopicContentAsMarkdown("T1"), QString());
    // The running flag, the movie hook and the current generator are checked separately, since a
    // build that cleans up only partly could leave one of them behind.
    EXPECT_FALSE(FxnBuildRunning());
    EXPECT_FALSE(bool(FxnRunningBuild().GetMovieTagContent));
    EXPECT_EQ(TFxnGeneratorBase::CurrentGenerator(), nullptr);
}

// A temporary folder with a template and a project file, enough for a complete build. The order of
// the members matters: root is derived from dir, and templ from root, in their initialisers.
struct ExportBuild {
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    QString templ = root + "templates/html/site/";
    Project project;
    TFxnTemplateVariableInfoArray variables;
    QStringList lines;
    ExportBuild() {
        put(templ + "index.pas.html", "<% Print('page'); %>");
        project.name = root + "project/guide.fxp";
        put(project.name, "p");
        TFxnGeneratorBaseScriptHtml::AddCustomVariables(variables);
    }
    // The exporter is static and would outlive the test, while the lambdas installed here capture
    // the test's local variables by reference. Clearing it also lets a later test start without
    // one.
    ~ExportBuild() { TFxnGeneratorBaseScriptHtml::SetContentExporter({}); }
    // The generator refers to this object's project, variables and lines, so it must not be used
    // after the ExportBuild is gone.
    std::unique_ptr<SiteProbe> make() {
        return MakeGenerator<SiteProbe>(project, variables, "html", lines);
    }
    // Counts log lines that contain the text, because each line starts with its type number and a
    // whole-line comparison would not match.
    int count(const QString& part) const { return int(lines.filter(part).size()); }
};

}  // namespace

TEST(HtmlExport, TheBuildServesThePiecesWhileItsScriptsRun) {
    ExportBuild b;
    b.project.meta["FontSizeAsPercent"] = "1";
    int exports = 0;
    TFxnGeneratorBaseScriptHtml::SetContentExporter(
        [&](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent& c) {
            ++exports;
            c.Html = "<html><body>" + topic("T1", "<p>one</p>") + "</body></html>";
            c.Css = "body{font-size:12pt;} p{font-size:18pt;}";
            // The base for the percentages: the 18pt of p becomes 18 / 12 = 150%, while body keeps
            // its 12pt.
            c.FirstTextStyleSize = 12;
            return true;
        });
    expectNoBuild("before the run");
    auto g = b.make();
    ASSERT_TRUE(g->Compile(b.root + "out/index.html", b.templ)) << b.lines.join('\n').toStdString();
    // One export serves the whole run, although the pieces are read several times.
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(g->seenTopic, "<p>one</p>");
    EXPECT_EQ(g->seenByScripts, "<p>one</p>");
    EXPECT_EQ(g->styleSeenByScripts, g->seenStyle);
    expectNoBuild("after the run");
    EXPECT_EQ(g->seenStyle, "body{font-size:12pt;} p{font-size:150%;}");
    EXPECT_EQ(g->GetHtmlPieceFromTopicPart("T1-C"), "") << "pieces are emptied after the run";
    // T1 has no entry in kinds, and "index" is not a help id of the fixture, so neither warning
    // applies.
    EXPECT_EQ(b.count("Default topic"), 0);
    EXPECT_EQ(b.count("same as one of the topics' help id"), 0);
    EXPECT_EQ(g->GetDefaultLinkFormat(true), "%helpid%.html");
    EXPECT_EQ(g->GetDefaultLinkFormat(false), "%helpid%.html#%anchorname%");
}

TEST(HtmlExport, ARunEndedByAnExceptionLeavesNothingInstalled) {
    ExportBuild b;
    TFxnGeneratorBaseScriptHtml::SetContentExporter(
        [&](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent& c) {
            c.Html = "<html><body>" + topic("T1", "<p>one</p>") + "</body></html>";
            return true;
        });
    // The second round would stumble over whatever the first exception had left installed.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto g = b.make();
        g->raise = true;
        EXPECT_THROW(g->Compile(b.root + "out/index.html", b.templ), EFxnGenerator);
        EXPECT_EQ(g->seenByScripts, "<p>one</p>") << "served while it ran";
        expectNoBuild("after the exception");
    }
    // the next build runs on a clean slate and serves its own pieces
    auto g = b.make();
    ASSERT_TRUE(g->Compile(b.root + "out/index.html", b.templ));
    EXPECT_EQ(g->seenByScripts, "<p>one</p>");
    expectNoBuild("after a build that ended well");
}

TEST(HtmlExport, WarningsOfTheExport) {
    ExportBuild b;
    // Success with no content is accepted, so the builds below finish and only their warnings
    // matter.
    TFxnGeneratorBaseScriptHtml::SetContentExporter(
        [](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent&) { return true; });
    b.project.defaultTopic = "";
    // "SETUP" meets T2's help id "setup" when case is ignored, as on file systems where both names
    // would be the same file.
    ASSERT_TRUE(b.make()->Compile(b.root + "out/SETUP.html", b.templ));
    EXPECT_EQ(b.count("No default topic setup for this project"), 1);
    EXPECT_EQ(b.count("The output file name is the same as one of the topics' help id"), 1);
    // Emptied so that the counts below belong to the second build alone.
    b.lines.clear();
    b.project.defaultTopic = "T1";
    b.project.kinds["T1"] = 1;
    ASSERT_TRUE(b.make()->Compile(b.root + "out/index.html", b.templ));
    EXPECT_EQ(b.count("Default topic is not a normal topic"), 1);
    EXPECT_EQ(b.count("same as one of the topics' help id"), 0);
}

TEST(HtmlExport, AFailedExportFailsTheBuild) {
    ExportBuild b;
    // Nothing has been installed yet in this test. The missing exporter is reported as a failed
    // build, not as an exception.
    EXPECT_FALSE(b.make()->Compile(b.root + "out/index.html", b.templ)) << "no exporter";
    TFxnGeneratorBaseScriptHtml::SetContentExporter(
        [](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent&) { return false; });
    EXPECT_FALSE(b.make()->Compile(b.root + "out/index.html", b.templ));
}

// The topics' movies take the template's tags while the export runs: a tag naming the extension,
// else the template's general tag, else the built-in snippet for a template without tags.
TEST(HtmlExport, MoviesTakeTheTemplatesTagsDuringTheExport) {
    struct Case {
        const char* name;
        bool tags;
        const char* key;
        const char* expected;  // a part of the snippet
    };
    const Case cases[] = {
        {"the extension's tag", true, "webm", "<video class=\"webm\""},
        {"the general tag", true, "avi", "<object data=\"%LOCATION%\""},
        {"no tag of the template", false, "mp4", "<video"},
        {"no tag of the template, a site", false, "youtube", "<iframe"},
    };
    for (const Case& c : cases) {
        ExportBuild b;
        // A template's tag file lists its extensions after the underscore, separated by commas.
        // The "avi" case matches none of them and so falls back to movie.html.
        if (c.tags) {
            put(b.templ + "tags/movie_webm,ogv.html", "<video class=\"webm\" src=\"%LOCATION%\">");
            put(b.templ + "tags/movie.html", "<object data=\"%LOCATION%\"></object>");
        }
        QString seen;
        TFxnGeneratorBaseScriptHtml::SetContentExporter(
            [&](TFxnGeneratorBaseScriptHtml&, TFxnHtmlExportContent&) {
                // Asked for inside the exporter, because the hook exists only during the run. If
                // it were missing, seen would stay empty and the check on the snippet would fail.
                if (const auto& movie = FxnRunningBuild().GetMovieTagContent)
                    seen = movie(QString::fromLatin1(c.key));
                return true;
            });
        ASSERT_TRUE(b.make()->Compile(b.root + "out/index.html", b.templ)) << c.name;
        EXPECT_TRUE(seen.contains(QString::fromLatin1(c.expected)))
            << c.name << ": " << seen.toStdString();
        EXPECT_FALSE(FxnRunningBuild().GetMovieTagContent) << c.name << ": only in a run";
    }
}
