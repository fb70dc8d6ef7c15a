// Word builds on a real project with the shipped report template: LibreOffice opens the DOCX and
// the RTF, the DOCX's text equals our plain-text writer's of the assembled document, the title
// page, page references to help ids with "-", and the settings that change the output.
#include <QBuffer>
#include <QRegularExpression>

#include "ReportProject.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "generators/u_Fxn_GeneratorBaseReport.h"
#include "richtext/RVText.h"
#include "richtext/view/RVReportHelper.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Line ends made "\n", blank lines and trailing spaces dropped, the page numbers ending the
// contents lines (LibreOffice may compute its own) masked, and the texts of the program's
// invisible markers (condition ends, topic ids), which Word output leaves out, removed.
QString normalised(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).remove(QChar(0xFEFF));
    text.remove(QRegularExpression("[0-9A-F]{32}"));
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line == QLatin1String("END")) continue;
        line.replace(QRegularExpression("\\t\\S*$"), QStringLiteral("\t#"));
        if (!line.isEmpty()) lines << line;
    }
    return lines.join(u'\n');
}

class WordBuild : public ReportProject {
protected:
    void SetUp() override {
        ReportProject::SetUp();
        ASSERT_FALSE(QStandardPaths::findExecutable("soffice").isEmpty());
    }
    void topics() {
        const QString intro = topic("Introduction", "intro");
        const QString more = topic("More info", "more-info", intro);
        content(intro, {{"Welcome to the guide."}, {"See also", more}});
        content(more, {{"More text."}});
    }
    // Converts files with LibreOffice in one run (its own profile) into a folder.
    RunResult office(const QString& format, const QStringList& files, const QString& folder) {
        return run("soffice",
                   QStringList{"-env:UserInstallation=file://" + root + "office", "--headless",
                               "--convert-to", format, "--outdir", folder} +
                       files,
                   300000);
    }
    // Builds into a file; the plain text of the assembled document goes into assembled.
    bool compile(const QString& file, const QString& templ, QString* assembled = nullptr) {
        std::unique_ptr<TFxnGeneratorBase> g = generator("word");
        const bool ok = g->Compile(file, templ);
        if (assembled) {
            auto* report = dynamic_cast<TFxnGeneratorBaseReport*>(g.get());
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            RVSaveTextToStreamW(report->Report()->RichView(), buffer, {}, 0, false, false);
            const auto* chars = reinterpret_cast<const char16_t*>(bytes.constData());
            *assembled = QString::fromUtf16(chars, bytes.size() / 2);
        }
        return ok;
    }
};

}  // namespace

TEST_F(WordBuild, LibreOfficeOpensTheDocxAndTheRtfAndReadsOurText) {
    topics();
    const QString docx = out + "guide.docx";
    const QString rtf = out + "guide.rtf";
    QString assembled;
    ASSERT_TRUE(compile(docx, shipped("word"))) << log().toStdString();
    // the RTF is written from the whole document, which the DOCX frees part by part
    meta("GenerateRTFFormat", "1");
    ASSERT_TRUE(compile(rtf, shipped("word"), &assembled)) << log().toStdString();
    EXPECT_TRUE(readFile(rtf).startsWith("{\\rtf1"));

    const QString converted = root + "converted/";
    ASSERT_EQ(office("pdf", {docx, rtf}, converted).code, 0);
    for (const char* name : {"guide.pdf"}) EXPECT_TRUE(QFileInfo::exists(converted + name)) << name;
    QDir().mkpath(root + "rtf");
    QFile::copy(rtf, root + "rtf/fromrtf.rtf");
    ASSERT_EQ(office("pdf", {root + "rtf/fromrtf.rtf"}, converted).code, 0);
    for (const char* pdf : {"guide.pdf", "fromrtf.pdf"}) {
        const QString text = QString::fromUtf8(run("pdftotext", {converted + pdf, "-"}).out);
        for (const char* piece : {"Table of contents", "Introduction", "Welcome to the guide.",
                                  "More text.", "Ann Writer"})
            EXPECT_TRUE(text.contains(piece)) << pdf << ": " << piece << "\n" << text.toStdString();
    }
    ASSERT_EQ(office("txt:Text (encoded):UTF8", {docx}, converted).code, 0);
    EXPECT_EQ(normalised(QString::fromUtf8(readFile(converted + "guide.txt"))).toStdString(),
              normalised(assembled).toStdString());

    // a title page with its own (empty) header; the contents refer to the bookmark of a help id
    // with "-" under the name Word can hold
    const QByteArray document = run("unzip", {"-p", docx, "word/document.xml"}).out;
    EXPECT_TRUE(document.contains("<w:titlePg/>"));
    EXPECT_TRUE(document.contains("PAGEREF _topic_more_info")) << document.toStdString();
    EXPECT_TRUE(document.contains("w:name=\"_topic_more_info\"")) << document.toStdString();
    // LibreOffice shows no footer on the title page, "Page N of M" on the others
    const QString first = QString::fromUtf8(
        run("pdftotext", {"-f", "1", "-l", "1", converted + "guide.pdf", "-"}).out);
    const QString second = QString::fromUtf8(
        run("pdftotext", {"-f", "2", "-l", "2", converted + "guide.pdf", "-"}).out);
    EXPECT_FALSE(first.contains("Page 1 of")) << first.toStdString();
    EXPECT_TRUE(second.contains("Page 2 of 3")) << second.toStdString();
}

TEST_F(WordBuild, SettingsShapeTheOutput) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> meta;  // build settings
        bool compress;                                          // "CompressIncludedPics"
        const char* file;                                       // the output file name
        const char* expected;  // text of the output (RTF) or of the log
        bool inLog;
        bool present;
    };
    const Case cases[] = {
        // The output file's name decides the format; the setting only where it says neither.
        {"a .docx is DOCX whatever the setting",
         {{"GenerateRTFFormat", "1"}},
         true,
         "x.docx",
         "[Content_Types].xml",
         false,
         true},
        {"a .rtf is RTF without the setting", {}, true, "r.rtf", "{\\rtf1", false, true},
        {"the setting where the name says neither",
         {{"GenerateRTFFormat", "1"}},
         true,
         "s.doc",
         "{\\rtf1",
         false,
         true},
        {"DOCX where the name says neither", {}, true, "d.out", "[Content_Types].xml", false, true},
        {"pictures as PNG", {{"GenerateRTFFormat", "1"}}, true, "p.rtf", "\\pngblip", false, true},
        {"bitmaps kept without compression",
         {{"GenerateRTFFormat", "1"}},
         false,
         "b.rtf",
         "\\dibitmap",
         false,
         true},
        {"hidden contents still paginated",
         {{"HideToc", "1"}},
         true,
         "h.docx",
         "Building page #0",
         true,
         true},
        {"hidden contents get no numbers",
         {{"HideToc", "1"}},
         true,
         "n.docx",
         "Updating the table of contents",
         true,
         false},
    };
    const QString intro = topic("Introduction", "intro");
    content(intro, {{"Text"}, {"", {}, {}, {}, QSize(40, 30), "BMP"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build = connection->Builds().CreateBuild();
        for (const auto& [key, value] : c.meta) meta(key, value);
        connection->ProjectsMeta().SetItemMetaBoolValue(connection->Projects().GetProjectId(),
                                                        "CompressIncludedPics", c.compress);
        ASSERT_TRUE(compile(out + c.file, shipped("word"))) << log().toStdString();
        const QString seen = c.inLog ? log() : QString::fromLatin1(readFile(out + c.file));
        EXPECT_EQ(seen.contains(QString::fromLatin1(c.expected)), c.present)
            << seen.left(400).toStdString();
    }
}

TEST_F(WordBuild, ALinkToAnAnchorInsideATopicLeadsToItsBookmark) {
    const QString intro = topic("Introduction", "intro");
    const QString more = topic("More info", "more-info", intro);
    content(intro, {{"Welcome to the guide."}, {"Jump", more, {}, {}, {}, "PNG", "spot"}});
    content(more, {{"More text."}, {"Anchored line.", {}, {}, "spot"}, {"Last line."}});
    const QString docx = out + "guide.docx";
    ASSERT_TRUE(compile(docx, shipped("word"))) << log().toStdString();
    const QString document = QString::fromUtf8(run("unzip", {"-p", docx, "word/document.xml"}).out);
    // each paragraph's bookmark names and plain text
    QHash<QString, QString> textOfBookmark;
    QStringList anchors;
    static const QRegularExpression bookmark("<w:bookmarkStart [^>]*w:name=\"([^\"]+)\"");
    static const QRegularExpression link(
        "<w:hyperlink [^>]*w:anchor=\"([^\"]+)\"[^>]*>(.*?)</w:hyperlink>");
    static const QRegularExpression tag("<[^>]+>");
    for (const QString& para : document.split("</w:p>")) {
        QString text = para;
        text.remove(tag);
        for (const QRegularExpressionMatch& m : bookmark.globalMatch(para))
            textOfBookmark[m.captured(1)] = text;
        for (const QRegularExpressionMatch& m : link.globalMatch(para))
            if (QString(m.captured(2)).remove(tag).contains("see there")) anchors << m.captured(1);
    }
    ASSERT_EQ(anchors.size(), 1) << document.toStdString();
    EXPECT_EQ(textOfBookmark.value(anchors[0]), "Anchored line.")
        << anchors[0].toStdString() << " in " << document.toStdString();
}

// pandoc reads every letter and link text of the RTF: letters beyond ASCII come with their code
// page twin (pandoc resets the twin count at a paragraph or plain-text control and swallowed the
// letter after each one), a link's instruction stands in a group of its own (pandoc dropped the
// text of a link whose instruction is bare).
TEST_F(WordBuild, PandocReadsEveryLetterAndLinkOfTheRtf) {
    ASSERT_FALSE(QStandardPaths::findExecutable("pandoc").isEmpty());
    const QString intro = topic("Einführung", "intro");
    content(intro, {{"Abhängigkeiten ändern Straße"},
                    {"Ελληνικά και ΛΟΓΟΣ"},
                    {"Siehe", {}, "https://example.org/Übersicht"}});
    meta("GenerateRTFFormat", "1");
    const QString rtf = out + "guide.rtf";
    ASSERT_TRUE(compile(rtf, shipped("word"))) << log().toStdString();
    const QString text =
        QString::fromUtf8(run("pandoc", {"-f", "rtf", "-t", "plain", "--wrap=none", rtf}).out);
    for (const char* words : {"Einführung", "Abhängigkeiten ändern Straße", "Ελληνικά και ΛΟΓΟΣ",
                              "Siehe", "https://example.org/Übersicht"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words << "\n" << text.toStdString();
}

TEST_F(WordBuild, ChaptersPaginatedApartGiveTheContentsTheNumbersOfTheWholeDocument) {
    // Four chapters of a few pages each, every one starting a page, and a help id with "-": a
    // link from the first to an anchor at the end of the last, web links in two, a picture and
    // a link back in the third; then two chapters of numbered steps, each list started again,
    // the second linking to the topic before it by the navigation.
    std::vector<QString> chapters;
    for (int c = 1; c <= 4; ++c)
        chapters.push_back(topic(QString("Chapter %1").arg(c), QString("chapter-%1").arg(c)));
    const QString words =
        "Pages of this chapter run on with enough words to fill a few lines of the text area. ";
    for (int c = 0; c < 4; ++c) {
        std::vector<Para> paras{{QString("Opening of chapter %1.").arg(c + 1)}};
        if (c == 0)
            paras.push_back({"Forward to the far line", chapters[3], {}, {}, {}, "PNG", "far"});
        if (c == 1 || c == 3)
            paras.push_back({"Site", {}, QString("https://example.org/part%1").arg(c)});
        if (c == 2) {
            paras.push_back({"", {}, {}, {}, QSize(40, 30)});
            paras.push_back({"Back to the first", chapters[0]});
        }
        for (int k = 0; k < 40 + 15 * c; ++k) paras.push_back({words.repeated(3)});
        if (c == 3) paras.push_back({"Far line.", {}, {}, "far"});
        content(chapters[size_t(c)], paras);
    }
    for (int c = 5; c <= 6; ++c) {
        const QString steps = topic(QString("Chapter %1").arg(c), QString("chapter-%1").arg(c));
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        TRVListLevel numbered;
        numbered.ListType = rvlstDecimal;
        numbered.FormatString = QStringLiteral("%0:s.");
        numbered.LeftIndent = 24;
        d.GetRVStyle()->ListStyles.push_back(TRVListInfo{});
        d.GetRVStyle()->ListStyles.back().Levels.push_back(numbered);
        d.AddText(QString("Steps of chapter %1:").arg(c), 0, 0);
        for (int k = 0; k < 3; ++k) {
            auto marker = std::make_unique<TRVMarkerItemInfo>(&d);
            marker->ListNo = 0;
            marker->Reset = k == 0;
            marker->StartFrom = c;
            d.AddItem(std::move(marker), 0);
            d.AddText(QString("Step %1 of chapter %2").arg(k + 1).arg(c), 0, -1);
        }
        if (c == 6) {
            TFxnHyperlinkInfo previous;
            previous.Kind = TFxnHyperlinkKind::hlkNavigation;
            previous.Param1 = QStringLiteral("previous");
            TFontInfo link;
            link.Jump = true;
            d.GetRVStyle()->TextStyles.push_back(link);
            d.AddText(QStringLiteral("To the chapter before"),
                      int(d.GetRVStyle()->TextStyles.size()) - 1, 0)
                .Tag = TFxnEditorHelper::SetHyperlinkInfoToString(previous);
        }
        for (int k = 0; k < 30; ++k) d.AddText(words.repeated(3), 0, 0);
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, steps);
        f.DestroyTemporaryEditor(e);
    }
    // Whole, in parts, and in parts set aside (packed) while the topics are added: after every
    // topic, and after a few, so that the contents (kept as items) and the chapters after them
    // are set aside together.
    PaginationMode pagination;
    static constexpr int setAsideAfter[] = {0, 0, 1, 40};
    constexpr int modes = int(std::size(setAsideAfter));
    QString docx[modes];
    QByteArray document[modes], styles[modes];
    for (int mode = 0; mode < modes; ++mode) {
        SCOPED_TRACE(mode);
        PaginationMode::Set(mode > 0, setAsideAfter[mode]);
        docx[mode] = out + QString("mode%1.docx").arg(mode);
        std::unique_ptr<TFxnGeneratorBase> g = generator("word");
        ASSERT_TRUE(g->Compile(docx[mode], shipped("word"))) << log().toStdString();
        const auto* report = dynamic_cast<const TFxnGeneratorBaseReport*>(g.get());
        ASSERT_TRUE(report);
        EXPECT_EQ(report->InParts(), mode > 0);
        EXPECT_EQ(report->AssembledInParts(), setAsideAfter[mode] > 0);
        document[mode] = run("unzip", {"-p", docx[mode], "word/document.xml"}).out;
        styles[mode] = run("unzip", {"-p", docx[mode], "word/styles.xml"}).out;
    }
    // every entry of the package, in the same order, byte for byte
    const QByteArray entries = run("unzip", {"-Z1", docx[0]}).out;
    for (const char* entry : {"word/numbering.xml", "word/_rels/document.xml.rels", "word/media/"})
        EXPECT_TRUE(entries.contains(entry)) << entry << " in " << entries.toStdString();
    for (int k = 1; k < modes; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(run("unzip", {"-Z1", docx[k]}).out, entries);
        for (const QByteArray& entry : entries.trimmed().split('\n')) {
            const QString name = QString::fromUtf8(entry);
            EXPECT_TRUE(run("unzip", {"-p", docx[k], name}).out ==
                        run("unzip", {"-p", docx[0], name}).out)
                << name.toStdString();
        }
    }
    // the lists start again in each chapter of steps, the second at the first of its numbers
    const QByteArray numbering = run("unzip", {"-p", docx[0], "word/numbering.xml"}).out;
    EXPECT_EQ(numbering.count("<w:startOverride"), 2) << numbering.toStdString();
    EXPECT_TRUE(numbering.contains("<w:startOverride w:val=\"6\"/>")) << numbering.toStdString();
    // the navigation leads from the last chapter to the one before it
    EXPECT_TRUE(QRegularExpression("<w:hyperlink w:anchor=\"_topic_chapter_5\">.{0,200}"
                                   "To the chapter before")
                    .match(QString::fromUtf8(document[0]))
                    .hasMatch())
        << document[0].right(6000).toStdString();
    ASSERT_FALSE(document[0].isEmpty());
    for (int k = 1; k < modes; ++k) {
        EXPECT_TRUE(document[k] == document[0]) << k;
        EXPECT_TRUE(styles[k] == styles[0]) << k;
    }
    // the contents number the chapters from the cover on, each after the one before
    QList<int> numbers;
    const QRegularExpression number("Chapter [1-4]</w:t>.*?<w:t[^>]*>(\\d+)</w:t>");
    for (auto m = number.globalMatch(QString::fromUtf8(document[1])); m.hasNext();)
        numbers << m.next().captured(1).toInt();
    ASSERT_EQ(numbers.size(), 4) << document[1].left(4000).toStdString();
    EXPECT_GE(numbers[0], 3);
    for (int k = 1; k < 4; ++k) EXPECT_GT(numbers[k], numbers[k - 1] + 1);
}
