// Debian's ePub manuals imported as they are: pictures keep their bytes, every word of the book
// comes in once, and the topics follow its navigation.
#include <zip.h>

#include <algorithm>

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "ChromiumPages.h"
#include "import-importers/Fixture.h"
#include "core/base/u_Fxn_Utils.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "generators/u_Fxn_GeneratorEPub.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "import/u_Cli_ChmArchive.h"
#include "import/u_Cli_ImporterChm.h"
#include "import/u_Cli_ImporterDocument.h"
#include "import/u_Cli_ImporterEpub.h"
#include "platform/html/HtmlTokenizer.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVItemWalk.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// The words of a text: runs of letters and digits.
void addWords(const QString& aText, QStringList& aWords) {
    QString word;
    for (QChar c : aText + u' ') {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            aWords << word;
            word.clear();
        }
    }
}

// The words of a page's body (picture texts included) and the pictures it shows, by their path
// from aFolder.
void readPage(const QByteArray& aBytes, const QString& aFolder, QStringList& aWords,
              QStringList& aPictures) {
    const QString text = RVDecodeHTMLBytes(aBytes);
    html::Tokenizer tokenizer(text);
    html::Token t;
    bool body = false;
    while (tokenizer.next(t)) {
        if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("body")) body = true;
        if (body && t.kind == html::TokenKind::Text) addWords(t.text, aWords);
        if (body && t.kind == html::TokenKind::StartTag && t.name == QLatin1String("img")) {
            addWords(t.attributeValue(u"alt"), aWords);
            aPictures << QDir::cleanPath(aFolder + t.attributeValue(u"src"));
        }
    }
}

struct Package {
    QStringList words;             // of its pages' bodies, in order
    QSet<QByteArray> pictureMd5s;  // of its picture entries
};

// The words of the package's pages (outside scripts, styles and heads) and its pictures.
Package readPackage(const QString& aFile) {
    Package p;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(aFile).constData(), ZIP_RDONLY, &error);
    if (!z) return p;
    QHash<QString, QByteArray> pictures;  // entry name -> md5
    QStringList named;                    // entry names of the pictures pages show
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        const QString lower = name.toLower();
        const bool page = lower.endsWith(".xhtml") || lower.endsWith(".html");
        const bool picture = lower.endsWith(".png") || lower.endsWith(".jpg") ||
                             lower.endsWith(".jpeg") || lower.endsWith(".gif");
        if (!page && !picture) continue;
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        if (picture) {
            pictures.insert(name, QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
            continue;
        }
        const QString folder = name.contains(u'/') ? name.left(name.lastIndexOf(u'/') + 1) : "";
        readPage(bytes, folder, p.words, named);
    }
    zip_close(z);
    for (const QString& name : named)
        if (pictures.contains(name)) p.pictureMd5s.insert(pictures.value(name));
    return p;
}

// The project built with the shipped template of a kind (copied from the build tree into the
// user's templates below aRoot) into aFile, with the given build settings; the build's error
// lines, or "the build failed" when it failed without one, empty when it succeeded.
QString compile(TmodDataConnection& aConnection, const QString& aRoot, const QString& aKind,
                const QString& aFile, const QList<std::pair<QString, QString>>& aSettings = {}) {
    container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>().SetTemplatesUserPath(
        aRoot + "/templates/");
    const QString templ = aRoot + "/templates/" + aKind + "/shipped/";
    if (!QFileInfo::exists(templ)) {
        CopyDirectoryTree(qEnvironmentVariable("FXN_BIN_DIR") + "/Templates/" + aKind + "/default",
                          templ);
        TFxnTemplates::Global()->UpdateTemplateList();
    }
    const QString build = aConnection.Builds().CreateBuild();
    aConnection.Builds().SetBuildKind(build, aKind);
    for (const auto& [key, value] : aSettings)
        aConnection.BuildsMeta().SetItemMetaStringValue(build, key, value);
    FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
    std::unique_ptr<TFxnGeneratorBase> generator =
        TFxnGeneratorBase::GetGeneratorClassFromBuildKind(aKind)();
    generator->GeneratorInfo().SetCurrentBuildId(build);
    QStringList errors;
    generator->OnLog = [&](TFxnGeneratorBase*, const QString& s, TFxnGeneratorLogType t) {
        if (t == ltError) errors << s;
    };
    const bool built = generator->Compile(aFile, templ);
    generator.reset();
    aConnection.Builds().DeleteBuild(build);
    if (built && errors.isEmpty()) return {};
    return errors.isEmpty() ? QStringLiteral("the build failed") : errors.join(u'\n');
}

// Where the projects' outputs wait for their consumers (the last tests of the run): a folder
// in the test's working folder, emptied at the first use of a run.
QString outputsRoot() {
    static const QString root = [] {
        const QString folder = QDir::current().absoluteFilePath(QStringLiteral("outputs"));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }();
    return root;
}

// The project built as the sample is (a web site, Markdown, PDF, Word, RTF and an e-book) into
// outputs/aName/: "site/index.html", "markdown/aName.md", "aName.pdf", "aName.docx", "aName.rtf",
// "aName.epub".
void buildOutputs(TmodDataConnection& aConnection, const QString& aRoot, const QString& aName) {
    const QString out = outputsRoot() + u'/' + aName + u'/';
    const struct {
        const char* kind;
        QString file;
        QList<std::pair<QString, QString>> settings;
    } builds[] = {
        {"html", out + "site/index.html", {}},
        {"markdown", out + "markdown/" + aName + ".md", {}},
        {"pdf", out + aName + ".pdf", {}},
        {"word", out + aName + ".docx", {}},
        {"word", out + aName + ".rtf", {{"GenerateRTFFormat", "1"}}},
        {"epub",
         out + aName + ".epub",
         {{"BookId", "urn:uuid:6f1f3b1e-5d7a-4f7e-9d5e-0a1b2c3d4e5f"}}},
    };
    for (const auto& b : builds) {
        const QString failed =
            compile(aConnection, aRoot, QString::fromLatin1(b.kind), b.file, b.settings);
        EXPECT_TRUE(failed.isEmpty())
            << aName.toStdString() << ", " << b.kind << ": " << failed.toStdString();
    }
}

class Corpus : public ImportFixture {
protected:
    // The words of every topic's content, cells included, and the topics holding none.
    QStringList topicWords(QStringList& anEmpty) {
        QStringList words;
        for (const TFxnTopicsInfo& t : Topics().GetTopicList(false)) {
            if (Topics().GetTopicKind(t.Id) != 0) continue;
            Content c = content(t.Id);
            QStringList own;
            IterateRVItems_Forward(*c.doc, [&](TCustomRVData& d, int itemNo) {
                TCustomRVItemInfo* item = d.GetItem(itemNo);
                if (item->StyleNo >= 0) addWords(item->ItemText, own);
                if (auto* pic = dynamic_cast<TRVGraphicItemInfo*>(item)) addWords(pic->Alt, own);
                return true;
            });
            if (own.isEmpty() && c.pictures == 0) anEmpty << t.Caption;
            words += own;
        }
        return words;
    }
    // Every picture by its bytes, none the placeholder; the input's own distinct words covered
    // and every text once.
    void expectPicturesAndWords(const QSet<QByteArray>& aPictures, const QStringList& aWords,
                                QStringList& anEmpty) {
        const QByteArray placeholder = QCryptographicHash::hash(
            TFxnEditorHelper::PlaceholderPicture()->Data(), QCryptographicHash::Md5);
        const QSet<QByteArray> library = libraryMd5s();
        EXPECT_FALSE(library.contains(placeholder));
        EXPECT_EQ(library, aPictures);
        EXPECT_EQ(connection->LibraryItems().GetItemList({1}).size(), aPictures.size());
        const QStringList words = topicWords(anEmpty);
        const QSet<QString> have(words.begin(), words.end());
        const QSet<QString> want(aWords.begin(), aWords.end());
        int covered = 0;
        for (const QString& w : want) covered += have.contains(w);
        EXPECT_GE(double(covered) / std::max<qsizetype>(1, want.size()), 0.995)
            << covered << " of " << want.size();
        const double ratio = double(words.size()) / std::max<qsizetype>(1, aWords.size());
        EXPECT_GE(ratio, 0.995) << words.size() << " of " << aWords.size();
        EXPECT_LE(ratio, 1.05) << words.size() << " of " << aWords.size();
    }
    QSet<QByteArray> libraryMd5s() {
        QSet<QByteArray> out;
        TFxnLibraryItems& items = connection->LibraryItems();
        for (const auto& i : items.GetItemList({1}))
            if (const auto b = items.GetItemContent(i.Id))
                out.insert(QCryptographicHash::hash(b->data(), QCryptographicHash::Md5));
        return out;
    }
};

}  // namespace

TEST_F(Corpus, DebiansEpubManualsComeInWhole) {
    struct Case {
        const char* name;
        const char* file;
        int topics;          // -1: not checked
        bool warning;        // the navigation misses pages
        int pictures;        // -1: every picture of the package
        const char* output;  // its outputs' folder
    } cases[] = {
        {"live manual", "/usr/share/doc/live-manual/epub/live-manual.en.epub", 190, false, -1,
         "live-manual"},
        {"packaging guide",
         "/usr/share/doc/ubuntu-packaging-guide-epub/ubuntu-packaging-guide.epub", -1, true, 28,
         "packaging-guide"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!QFileInfo::exists(c.file)) {
            ADD_FAILURE() << c.file << " is not installed (tools/deps/corpus.txt)";
            continue;
        }
        if (run++) {
            Topics().DeleteAllTopics();
            for (const auto& i : connection->LibraryItems().GetItemList({1}))
                connection->LibraryItems().DeleteItem(i.Id);
        }
        TFxnImporterEPub importer(c.file);
        ASSERT_TRUE(importer.Import());
        importer.AddTocToProject(Topics().GetProjectTopic());
        const Package package = readPackage(c.file);
        QStringList empty;
        expectPicturesAndWords(package.pictureMd5s, package.words, empty);
        // Structure.
        if (c.topics >= 0) {
            EXPECT_EQ(Topics().GetTopicList(false).size(), c.topics);
            EXPECT_TRUE(empty.isEmpty()) << empty.join(" | ").toStdString();
        }
        const bool warned =
            std::any_of(importer.Warnings.begin(), importer.Warnings.end(),
                        [](const QString& w) { return w.contains("navigation entries"); });
        EXPECT_EQ(warned, c.warning) << importer.Warnings.join('\n').toStdString();
        buildOutputs(*connection, path("build"), QString::fromLatin1(c.output));
    }
}

namespace {

// The text of the topic "Letter cases": words with letters whose lower case differs from script
// to script or is more than one letter.
const char* const kLetterCases = "<p>Écrivaillon ǅungla İstanbulite STRAẞENBAHN ΛΟΓΟΣ</p>";

const char* const kHandbook = "/usr/share/doc/debian-handbook/html/en-US";

// Whether the handbook is installed; a failure naming it when not.
bool handbookInstalled() {
    if (QFileInfo::exists(kHandbook)) return true;
    ADD_FAILURE() << kHandbook << " is not installed (tools/deps/corpus.txt)";
    return false;
}

QString attr(const QString& aText) {
    return aText.toHtmlEscaped();
}

QByteArray sitemapEntry(const QString& aName, const QString& aLocal) {
    return ("<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"" + attr(aName) +
            "\"><param name=\"Local\" value=\"" + attr(aLocal) + "\"></object>\n")
        .toUtf8();
}

struct Entry {
    QString name, local;
};

// The contents of the book's front page as a sitemap: the book itself, then its table of contents
// (nested lists of definition lists) entry for entry.
QByteArray handbookContents(const QByteArray& anIndexPage, std::vector<Entry>& anEntries) {
    const QString text = RVDecodeHTMLBytes(anIndexPage);
    QByteArray out = "<html><body><ul>\n" +
                     sitemapEntry(QStringLiteral("The Debian Administrator's Handbook"),
                                  QStringLiteral("index.html")) +
                     "<ul>\n";
    anEntries.push_back({QStringLiteral("The Debian Administrator's Handbook"), "index.html"});
    html::Tokenizer tokenizer(text);
    html::Token t;
    bool inToc = false, inLink = false;
    int depth = 0;
    Entry entry;
    while (tokenizer.next(t)) {
        if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("dl") &&
            t.attributeValue(u"class") == QLatin1String("toc"))
            inToc = true;
        if (!inToc) continue;
        if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("dl")) {
            if (depth++ > 0) out += "<ul>\n";
        } else if (t.kind == html::TokenKind::EndTag && t.name == QLatin1String("dl")) {
            if (--depth > 0) out += "</ul>\n";
            if (depth == 0) break;
        } else if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("a")) {
            entry = {QString(), t.attributeValue(u"href")};
            inLink = true;
        } else if (t.kind == html::TokenKind::Text && inLink) {
            entry.name += t.text;
        } else if (t.kind == html::TokenKind::EndTag && t.name == QLatin1String("a") && inLink) {
            inLink = false;
            entry.name = entry.name.simplified();
            out += sitemapEntry(entry.name, entry.local);
            anEntries.push_back(entry);
        }
    }
    return out + "</ul>\n</ul></body></html>\n";
}

// Offsets in a page of its ids.
QHash<QString, qsizetype> idOffsets(const QString& aPage) {
    QHash<QString, qsizetype> out;
    static const QRegularExpression id(QStringLiteral("\\sid=\"([^\"]+)\""));
    for (QRegularExpressionMatchIterator it = id.globalMatch(aPage); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!out.contains(m.captured(1))) out.insert(m.captured(1), m.capturedStart());
    }
    return out;
}

bool run(const QString& aProgram, const QStringList& anArguments, const QString& aFolder) {
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(aProgram, anArguments);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << aProgram.toStdString() << ": " << p.readAll().toStdString();
        return false;
    }
    return true;
}

}  // namespace

// The handbook's HTML pages compiled into a CHM, with the front page's contents and index terms
// of the pages as keywords: one topic per contents entry holding its own part of its page, every
// picture once by its bytes, every word once, and each keyword on the topic holding its anchor.
TEST_F(Corpus, TheHandbookAsCompiledHelpComesInWhole) {
    if (!handbookInstalled()) return;
    const QString src = path("handbook");
    CopyDirectoryTree(kHandbook, src);
    QDir pages(src);
    std::vector<Entry> entries;
    QFile indexPage(src + "/index.html");
    ASSERT_TRUE(indexPage.open(QIODevice::ReadOnly));
    writeFile(src + "/toc.hhc", handbookContents(indexPage.readAll(), entries));
    EXPECT_EQ(entries.size(), 418u);

    // The input: words and pictures of every page; keywords at every seventh index term, each
    // expected on the entry of its page whose anchor comes last before it (the page's top
    // belongs to its first entry).
    QStringList words, named, files;
    QByteArray index = "<html><body><ul>\n";
    QStringList expected;
    int term = 0;
    for (const QString& name : pages.entryList({"*.html"}, QDir::Files, QDir::Name)) {
        files << name;
        QFile f(src + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        readPage(bytes, QString(), words, named);
        const QString page = QString::fromUtf8(bytes);
        const QHash<QString, qsizetype> ids = idOffsets(page);
        std::vector<std::pair<qsizetype, int>> starts;  // offset, entry (in tree order)
        QSet<QString> placed;
        for (int i = 0; i < int(entries.size()); ++i) {
            const Entry& e = entries[std::size_t(i)];
            const QString file = e.local.section(u'#', 0, 0);
            const QString anchor = e.local.section(u'#', 1);
            if (file != name || placed.contains(anchor)) continue;
            placed.insert(anchor);
            if (anchor.isEmpty())
                starts.push_back({0, i});
            else if (ids.contains(anchor))
                starts.push_back({ids.value(anchor), i});
        }
        std::sort(starts.begin(), starts.end());
        if (starts.empty()) continue;
        starts.front().first = 0;
        static const QRegularExpression indexTerm(
            QStringLiteral("<a id=\"([^\"]+)\" class=\"indexterm\">"));
        for (QRegularExpressionMatchIterator it = indexTerm.globalMatch(page); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (term++ % 7) continue;
            const auto at =
                std::upper_bound(starts.begin(), starts.end(), m.capturedStart(),
                                 [](qsizetype pos, const auto& s) { return pos < s.first; });
            const QString keyword = QStringLiteral("term %1").arg(term);
            index += sitemapEntry(keyword, name + u'#' + m.captured(1));
            expected << keyword + QStringLiteral(": ") + QString::number(std::prev(at)->second);
        }
    }
    writeFile(src + "/index.hhk", index + "</ul></body></html>\n");
    for (const QString& f : QDir(src + "/images").entryList(QDir::Files)) files << "images/" + f;
    for (const QString& f : QDir(src + "/Common_Content/images").entryList(QDir::Files))
        files << "Common_Content/images/" + f;
    for (const QString& f : QDir(src + "/Common_Content/css").entryList(QDir::Files))
        files << "Common_Content/css/" + f;
    writeFile(src + "/help.hhp",
              ("[OPTIONS]\nCompiled file=handbook.chm\nContents file=toc.hhc\nIndex "
               "file=index.hhk\nDefault topic=index.html\nTitle=Handbook\n\n[FILES]\n" +
               files.join(u'\n') + u'\n')
                  .toUtf8());
    ASSERT_TRUE(run(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")}, src));
    // Unpacked in process byte for byte as chmls unpacks it: pages, pictures, style sheets and
    // the help's own data files.
    {
        QString reason;
        EXPECT_TRUE(
            TFxnChmArchive::ExtractAll(src + "/handbook.chm", path("unpacked/ours"), reason))
            << reason.toStdString();
        EXPECT_TRUE(run(
            QStringLiteral("chmls"),
            {QStringLiteral("extractall"), src + "/handbook.chm", path("unpacked/chmls")}, src));
        QStringList changed;
        for (const QString& f : files)
            if (readFile(path("unpacked/ours/") + f) != readFile(src + u'/' + f)) changed << f;
        EXPECT_EQ(changed, QStringList());
        EXPECT_EQ(filesDifferingBetween(path("unpacked/ours"), path("unpacked/chmls")),
                  QStringList());
    }
    QSet<QByteArray> pictures;
    for (const QString& picture : named) {
        QFile f(src + u'/' + picture);
        if (f.open(QIODevice::ReadOnly))
            pictures.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5));
    }
    EXPECT_EQ(pictures.size(), 64);

    TFxnImporterChm importer(src + "/handbook.chm");
    ASSERT_TRUE(importer.Import());
    importer.AddTocToProject(Topics().GetProjectTopic());
    importer.AddKeywordsToProject(connection->Keywords().GetProjectKeyword());
    EXPECT_EQ(Topics().GetTopicList(false).size(), entries.size());
    QStringList empty;
    expectPicturesAndWords(pictures, words, empty);
    // Keywords on the topic holding their anchor, by the place of the topics in the tree (the
    // entries' order).
    QHash<QString, int> place;
    for (const TFxnTopicsInfo& t : Topics().GetTopicList(false)) place.insert(t.Id, place.size());
    QStringList have;
    for (const TFxnKeywordsInfo& kw : connection->Keywords().GetKeywordList(false)) {
        QStringList at;
        for (const QString& t : connection->TopicsKeywords().GetTopicsAssociatedWithKeyword(kw.Id))
            at << QString::number(place.value(t, -1));
        have << kw.Caption + QStringLiteral(": ") + at.join(u',');
    }
    have.sort();
    expected.sort();
    EXPECT_GT(expected.size(), 400);
    QStringList wrong;
    for (const QString& e : expected)
        if (!have.contains(e))
            wrong << e + QStringLiteral(" (") +
                         have
                             .filter(QRegularExpression(
                                 "^" + QRegularExpression::escape(e.section(u':', 0, 0)) + ":"))
                             .join(u',') +
                         u')';
    // An index term between a section's last block and the heading of a section nested in it
    // goes with that heading, as any anchor before a heading does (one in the book).
    EXPECT_LE(wrong.size() * 200, expected.size())
        << wrong.size() << " of " << expected.size() << ": "
        << wrong.mid(0, 10).join(" | ").toStdString();

    // A topic of letters whose lower case differs from script to script, for the search at the
    // end of the run; then the outputs for the consumers.
    TFxnEditor& editor = TFxnEditor::Instance();
    TRVEditor* e = editor.CreateTemporaryEditor();
    editor.InsertContentFromHTML(e, QString::fromUtf8(kLetterCases));
    const QString letters = Topics().CreateTopic();
    Topics().SetTopicCaption(letters, QStringLiteral("Letter cases"));
    Topics().SetTopicHelpId(letters, QStringLiteral("letter-cases"));
    editor.SetAsTopicContent(e, letters);
    editor.DestroyTemporaryEditor(e);
    buildOutputs(*connection, path("build"), QStringLiteral("handbook"));
}

namespace {

// The body of a page, between its body tags.
QByteArray bodyOf(const QByteArray& aPage) {
    const qsizetype open = aPage.indexOf("<body");
    const qsizetype start = open < 0 ? -1 : aPage.indexOf('>', open);
    const qsizetype end = aPage.lastIndexOf("</body>");
    return start < 0 || end < start ? aPage : aPage.mid(start + 1, end - start - 1);
}

// The handbook's chapter 12 as one page, "chapter.html" in aFolder, its pictures beside it.
void joinChapter(const QString& aFolder) {
    QDir().mkpath(aFolder);
    for (const char* folder : {"images", "Common_Content/images"})
        CopyDirectoryTree(QString(kHandbook) + u'/' + QLatin1String(folder),
                          aFolder + u'/' + QLatin1String(folder));
    QByteArray joined = "<html><head><meta charset=\"utf-8\"></head><body>";
    for (const char* page : {"advanced-administration.html", "sect.virtualization.html",
                             "sect.automated-installation.html", "sect.monitoring.html"}) {
        QFile f(QString(kHandbook) + u'/' + QLatin1String(page));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << page;
        joined += bodyOf(f.readAll());
    }
    writeFile(aFolder + "/chapter.html", joined + "</body></html>");
}

// The pictures of an RTF file by their bytes (the hexadecimal data of its PNG and JPEG blips).
QSet<QByteArray> rtfPictures(const QByteArray& anRtf) {
    QSet<QByteArray> out;
    for (qsizetype at = 0; (at = anRtf.indexOf("blip", at)) >= 0;) {
        const QByteArray kind = anRtf.mid(std::max<qsizetype>(0, at - 5), 5);
        at += 4;
        if (!kind.endsWith("\\png") && !kind.endsWith("jpeg")) continue;
        // Past the picture's other control words, to its data.
        while (at < anRtf.size()) {
            if (anRtf[at] == '\\') {
                ++at;
                while (at < anRtf.size() && (std::isalnum(uchar(anRtf[at])) || anRtf[at] == '-'))
                    ++at;
            } else if (std::isspace(uchar(anRtf[at]))) {
                ++at;
            } else {
                break;
            }
        }
        QByteArray hex;
        while (at < anRtf.size() && anRtf[at] != '}') {
            if (std::isxdigit(uchar(anRtf[at]))) hex += anRtf[at];
            ++at;
        }
        out.insert(QCryptographicHash::hash(QByteArray::fromHex(hex), QCryptographicHash::Md5));
    }
    return out;
}

// The pictures of a DOCX package by their bytes (its "word/media" entries).
QSet<QByteArray> docxPictures(const QString& aFile) {
    QSet<QByteArray> out;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(aFile).constData(), ZIP_RDONLY, &error);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        if (!QByteArray(zip_get_name(z, zip_uint64_t(i), 0)).startsWith("word/media/")) continue;
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        QByteArray bytes(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        out.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    }
    zip_close(z);
    return out;
}

}  // namespace

// The handbook's chapter 12 (its page and its three section pages, joined) through pandoc to
// GitHub Markdown without raw HTML, its pictures beside it, imported split at levels 1 to 3: every
// picture the Markdown shows once by its bytes, and every word of what it renders once.
TEST_F(Corpus, TheChapterThroughPandocComesInWhole) {
    if (!handbookInstalled()) return;
    const QString src = path("chapter");
    joinChapter(src);
    ASSERT_TRUE(
        run(QStringLiteral("pandoc"),
            {"-f", "html", "-t", "gfm-raw_html", "--wrap=auto", "-o", "chapter.md", "chapter.html"},
            src));
    // What the Markdown renders: its words and pictures.
    QProcess render;
    render.setWorkingDirectory(src);
    render.start(QStringLiteral("cmark-gfm"), {"-e", "table", "chapter.md"});
    ASSERT_TRUE(render.waitForFinished(120000));
    QStringList words, named;
    readPage("<body>" + render.readAllStandardOutput() + "</body>", QString(), words, named);
    QSet<QByteArray> pictures;
    for (const QString& picture : named) {
        QFile f(src + u'/' + QUrl::fromPercentEncoding(picture.toUtf8()));
        if (f.open(QIODevice::ReadOnly))
            pictures.insert(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5));
    }
    EXPECT_EQ(pictures.size(), 3);  // of twelve: pandoc drops the callout pictures

    TFxnImporterDocument importer(src + "/chapter.md");
    importer.Split = true;
    importer.SplitLevels = {{0, 1}, {0, 2}, {0, 3}};
    ASSERT_TRUE(importer.Import()) << NotificationTexts().join('\n').toStdString();
    EXPECT_EQ(Topics().GetTopicList(false).size(), 17u);
    QStringList empty;
    expectPicturesAndWords(pictures, words, empty);
    buildOutputs(*connection, path("build"), QStringLiteral("chapter-md"));
}

// The same chapter through LibreOffice, HTML to RTF and that RTF to DOCX, each imported split at
// levels 1 to 3: every picture of the file (the RTF's blips, the package's media) once by its
// bytes, and every word of the RTF once.
TEST_F(Corpus, TheChapterThroughLibreOfficeComesInWhole) {
    if (!handbookInstalled()) return;
    const QString src = path("office");
    joinChapter(src);
    const QString profile = "-env:UserInstallation=file://" + path("office-profile");
    ASSERT_TRUE(run(QStringLiteral("soffice"),
                    {profile, "--headless", "--convert-to", "rtf:Rich Text Format", "--outdir",
                     src + "/rtf", "chapter.html"},
                    src));
    ASSERT_TRUE(run(QStringLiteral("soffice"),
                    {profile, "--headless", "--convert-to", "docx:MS Word 2007 XML", "--outdir",
                     src + "/docx", src + "/rtf/chapter.rtf"},
                    src));
    // The words of the RTF as LibreOffice reads it (its HTML import leaves some words of the
    // page out, picture texts among them); the DOCX is made from that RTF.
    ASSERT_TRUE(run(QStringLiteral("soffice"),
                    {profile, "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                     src + "/txt", src + "/rtf/chapter.rtf"},
                    src));
    QStringList words;
    addWords(QString::fromUtf8(readFile(src + "/txt/chapter.txt")), words);
    struct Case {
        const char* name;
        QString file;
        QSet<QByteArray> pictures;
        const char* output;
    } cases[] = {
        {"RTF", src + "/rtf/chapter.rtf", rtfPictures(readFile(src + "/rtf/chapter.rtf")),
         "chapter-rtf"},
        {"DOCX", src + "/docx/chapter.docx", docxPictures(src + "/docx/chapter.docx"),
         "chapter-docx"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (run++) {
            Topics().DeleteAllTopics();
            for (const auto& i : connection->LibraryItems().GetItemList({1}))
                connection->LibraryItems().DeleteItem(i.Id);
        }
        EXPECT_GE(c.pictures.size(), 10);
        TFxnImporterDocument importer(c.file);
        importer.Split = true;
        importer.SplitLevels = {{0, 1}, {0, 2}, {0, 3}};
        ASSERT_TRUE(importer.Import()) << NotificationTexts().join('\n').toStdString();
        EXPECT_EQ(Topics().GetTopicList(false).size(), 17u);
        QStringList empty;
        expectPicturesAndWords(c.pictures, words, empty);
        buildOutputs(*connection, path("build"), QString::fromLatin1(c.output));
    }
}

// The outputs' consumers, each run once over the outputs of every project the tests above built
// (outputs/NAME/): LibreOffice and pandoc reading the Word documents, linkchecker walking the
// sites, the dead-link script over the PDF, Word and Markdown files, the handbook's search in
// headless Chromium. Run alone, they find no outputs and fail.
namespace {

// The projects whose outputs this run built, by their folder names.
QStringList builtProjects() {
    return QDir(outputsRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The words of a text's HTML, outside its tags.
QStringList htmlWords(const QString& aHtml) {
    QStringList words;
    html::Tokenizer tokenizer(aHtml);
    html::Token t;
    while (tokenizer.next(t))
        if (t.kind == html::TokenKind::Text) addWords(t.text, words);
    return words;
}

// The words of each topic page of a site, by its file name: its title and its topic's text
// (neither the contents, the breadcrumb, an empty topic's list of children nor the neighbour
// links).
QMap<QString, QStringList> sitePages(const QString& aSite) {
    QMap<QString, QStringList> pages;
    for (const QString& name : QDir(aSite).entryList({"*.html"}, QDir::Files, QDir::Name)) {
        const QString page = QString::fromUtf8(readFile(aSite + u'/' + name));
        const qsizetype from = page.indexOf(QLatin1String("<h1>"));
        // The start page only sends the reader on to the first topic.
        const bool start =
            name == "index.html" && page.contains(QLatin1String("<meta http-equiv=\"refresh\""));
        if (name == "search.html" || name == "toc.html" || start) continue;
        qsizetype to = page.indexOf(QLatin1String("<nav class=\"fxn-prevnext\""), from);
        const qsizetype children = page.indexOf(QLatin1String("<ul class=\"fxn-children\">"), from);
        if (children >= 0 && children < to) to = children;
        if (from < 0 || to < 0) {
            ADD_FAILURE() << "no topic in " << name.toStdString();
            continue;
        }
        pages.insert(name, htmlWords(page.mid(from, to - from)));
    }
    return pages;
}

QStringList siteWords(const QString& aSite) {
    QStringList words;
    for (const QStringList& page : sitePages(aSite)) words += page;
    return words;
}

// At least 99 % of the site's distinct words are in the text, which holds at least 99 % of
// their count.
void expectSiteWords(const QStringList& aSite, const QString& aText, const std::string& aWhat) {
    QStringList words;
    addWords(aText, words);
    const QSet<QString> have(words.begin(), words.end());
    const QSet<QString> want(aSite.begin(), aSite.end());
    QStringList missing;
    for (const QString& w : want)
        if (!have.contains(w)) missing << w;
    missing.sort();
    EXPECT_LE(missing.size() * 100, want.size())
        << aWhat << ": " << missing.size() << " of " << want.size()
        << " words missing: " << missing.mid(0, 30).join(u' ').toStdString();
    EXPECT_GE(words.size() * 100, aSite.size() * 99)
        << aWhat << ": " << words.size() << " words against the site's " << aSite.size();
}

// Programs started together and waited for.
class Runs {
public:
    void start(const QString& aProgram, const QStringList& anArguments) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(aProgram, anArguments);
        runs.push_back({aProgram + u' ' + anArguments.last(), std::move(p)});
    }
    // Every run ended with exit code 0.
    void wait() {
        for (auto& [what, p] : runs) {
            const bool ended = p->waitForFinished(600000);
            EXPECT_TRUE(ended && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0)
                << what.toStdString() << ": " << p->readAll().toStdString();
        }
        runs.clear();
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QProcess>>> runs;
};

}  // namespace

// The DOCX and RTF outputs of every project, converted to text by LibreOffice (all DOCX files in
// one run, all RTF files in another) and read by pandoc: each gives at least 99 % of the words of
// the project's site.
TEST(CorpusOutputs, LibreOfficeAndPandocReadEveryWordDocumentWhole) {
    const QStringList projects = builtProjects();
    ASSERT_FALSE(projects.isEmpty());
    const QString root = outputsRoot() + u'/';
    QTemporaryDir work;
    Runs runs;
    for (const QString kind : {"docx", "rtf"}) {
        QStringList files;
        for (const QString& p : projects) files << root + p + u'/' + p + u'.' + kind;
        runs.start(QStringLiteral("soffice"),
                   QStringList{"-env:UserInstallation=file://" + work.filePath("profile-" + kind),
                               "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                               work.filePath("office-" + kind)} +
                       files);
        QDir().mkpath(work.filePath("pandoc-" + kind));
        for (const QString& p : projects)
            runs.start(QStringLiteral("pandoc"),
                       {"-f", kind, "-t", "plain", "--wrap=none", "-o",
                        work.filePath("pandoc-" + kind + u'/' + p + ".txt"),
                        root + p + u'/' + p + u'.' + kind});
    }
    runs.wait();
    for (const QString& p : projects) {
        const QStringList site = siteWords(root + p + "/site");
        EXPECT_GT(site.size(), 1000) << p.toStdString();
        for (const char* reader : {"office-docx", "office-rtf", "pandoc-docx", "pandoc-rtf"})
            expectSiteWords(site,
                            QString::fromUtf8(
                                readFile(work.filePath(QLatin1String(reader) + u'/' + p + ".txt"))),
                            p.toStdString() + ", " + reader);
    }
}

// linkchecker walks every site from its start page without an error.
TEST(CorpusOutputs, LinkcheckerFindsNoBrokenLinkInTheSites) {
    const QStringList projects = builtProjects();
    ASSERT_FALSE(projects.isEmpty());
    QStringList args{"--no-status", "--no-warnings"};
    for (const QString& p : projects) args << outputsRoot() + u'/' + p + "/site/index.html";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("linkchecker"), args);
    ASSERT_TRUE(check.waitForFinished(600000));
    const QString out = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << out.toStdString();
    // It walked the pages, not only the start pages.
    const QRegularExpressionMatch links =
        QRegularExpression(QStringLiteral("(\\d+) links? in")).match(out);
    EXPECT_GT(links.captured(1).toInt(), 1000) << out.toStdString();
}

// Every project's e-book passes the checker without an error, the handbook's without a warning
// either; all in one run of the checker (EpubCheckAll.java beside this test).
TEST(CorpusOutputs, EpubcheckFindsNoErrorInTheEbooks) {
    const QStringList projects = builtProjects();
    ASSERT_FALSE(projects.isEmpty());
    // The quick compiler only and one collector thread: the checker runs too briefly to gain
    // from the optimising compiler, which cost it four times the processor time.
    QStringList args{
        QStringLiteral("-XX:TieredStopAtLevel=1"),
        QStringLiteral("-XX:+UseSerialGC"),
        QStringLiteral("-Xss1024k"),
        QStringLiteral("-cp"),
        QFileInfo(QStandardPaths::findExecutable(QStringLiteral("epubcheck"))).canonicalFilePath(),
        qEnvironmentVariable("FXN_SOURCE_DIR") + "/tests/import-corpus/EpubCheckAll.java"};
    for (const QString& p : projects) args << outputsRoot() + u'/' + p + u'/' + p + ".epub";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("java"), args);
    ASSERT_TRUE(check.waitForFinished(900000));
    const QString out = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << out.left(20000).toStdString();
    for (const QString& p : projects) {
        const QString book = outputsRoot() + u'/' + p + u'/' + p + ".epub";
        EXPECT_TRUE(
            out.contains(book + (p == u"handbook" ? ": 0 errors, 0 warnings" : ": 0 errors")))
            << p.toStdString();
    }
}

// Every link of the PDF, DOCX, RTF and Markdown outputs names a destination, bookmark, anchor or
// file that exists (tests/deadlinks.py).
TEST(CorpusOutputs, ThePdfWordAndMarkdownOutputsHaveNoDeadLink) {
    const QStringList projects = builtProjects();
    ASSERT_FALSE(projects.isEmpty());
    QStringList args{qEnvironmentVariable("FXN_SOURCE_DIR") + "/tests/deadlinks.py"};
    for (const QString& p : projects) {
        const QString folder = outputsRoot() + u'/' + p + u'/';
        for (const char* kind : {".pdf", ".docx", ".rtf"}) args << folder + p + kind;
        for (const QString& md : QDir(folder + "markdown").entryList({"*.md"}, QDir::Files))
            args << folder + "markdown/" + md;
    }
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(check.waitForFinished(600000));
    const QString out = QString::fromUtf8(check.readAll());
    EXPECT_EQ(check.exitCode(), 0) << out.left(20000).toStdString();
    EXPECT_GT(
        QRegularExpression(QStringLiteral("(\\d+) links checked")).match(out).captured(1).toInt(),
        1000)
        << out.left(2000).toStdString();
}

// The handbook's search page in headless Chromium: a word finds the same topics in any letter
// case, the topics whose page holds it; letters whose lower case differs from script to script
// (the topic "Letter cases") fold alike in the index and the page.
TEST(CorpusOutputs, TheHandbooksSearchFindsAWordInAnyLetterCase) {
    const QString site = outputsRoot() + "/handbook/site/";
    ASSERT_TRUE(QFileInfo::exists(site + "search.html"));
    const QMap<QString, QStringList> pages = sitePages(site);
    // The pages holding a word, in any letter case.
    auto holding = [&](const QString& aWord) {
        QStringList out;
        for (auto it = pages.begin(); it != pages.end(); ++it)
            if (it->contains(aWord, Qt::CaseInsensitive)) out << it.key();
        return out;
    };
    const QStringList letters{"letter-cases.html"};
    const struct {
        QStringList queries;
        QStringList pages;
    } cases[] = {
        {{"éléments", "Éléments", "ÉLÉMENTS"}, holding("éléments")},
        {{"RAPHAËL", "Raphaël", "raphaël"}, holding("raphaël")},
        {{"écrivaillon", "ÉCRIVAILLON", "Écrivaillon"}, letters},
        {{"ǆungla", "ǅungla", "ǄUNGLA"}, letters},
        {{"İstanbulite", "İSTANBULITE"}, letters},
        {{"straßenbahn", "STRAẞENBAHN", "Straßenbahn"}, letters},
        {{"λογοσ", "ΛΟΓΟΣ", "Λογοσ"}, letters},
    };
    QStringList urls;
    for (const auto& c : cases)
        for (const QString& q : c.queries)
            urls << QUrl::fromLocalFile(site + "search.html").toString() +
                        "?q=" + QString::fromLatin1(QUrl::toPercentEncoding(q));
    QTemporaryDir work;
    QStringList console;
    const std::vector<PageView> views = inspectPages(work.path(), urls, console);
    EXPECT_EQ(console, QStringList{});
    ASSERT_EQ(views.size(), std::size_t(urls.size()));
    std::size_t at = 0;
    for (const auto& c : cases) {
        EXPECT_FALSE(c.pages.isEmpty()) << c.queries.first().toStdString();
        for (const QString& q : c.queries) {
            QStringList found = views[at++].results;
            found.sort();
            EXPECT_EQ(found, c.pages) << q.toStdString();
        }
    }
}
