// Debian's ePub manuals imported as they are: pictures keep their bytes, every word of the book
// comes in once, and the topics follow its navigation.
#include <zip.h>

#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QSet>

#include "import-importers/Fixture.h"
#include "import/u_Cli_ImporterEpub.h"
#include "platform/html/HtmlTokenizer.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVItemWalk.h"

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
        const QString text = RVDecodeHTMLBytes(bytes);
        html::Tokenizer tokenizer(text);
        html::Token t;
        bool body = false;
        while (tokenizer.next(t)) {
            if (t.kind == html::TokenKind::StartTag && t.name == QLatin1String("body")) body = true;
            if (body && t.kind == html::TokenKind::Text) addWords(t.text, p.words);
            if (body && t.kind == html::TokenKind::StartTag && t.name == QLatin1String("img")) {
                addWords(t.attributeValue(u"alt"), p.words);
                named << QDir::cleanPath(folder + t.attributeValue(u"src"));
            }
        }
    }
    zip_close(z);
    for (const QString& name : named)
        if (pictures.contains(name)) p.pictureMd5s.insert(pictures.value(name));
    return p;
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
        int topics;    // -1: not checked
        bool warning;  // the navigation misses pages
        int pictures;  // -1: every picture of the package
    } cases[] = {
        {"live manual", "/usr/share/doc/live-manual/epub/live-manual.en.epub", 190, false, -1},
        {"packaging guide",
         "/usr/share/doc/ubuntu-packaging-guide-epub/ubuntu-packaging-guide.epub", -1, true, 28},
    };
    const QByteArray placeholder = QCryptographicHash::hash(
        TFxnEditorHelper::PlaceholderPicture()->Data(), QCryptographicHash::Md5);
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
        // Pictures: each one the pages show by its bytes, once, never the placeholder.
        const QSet<QByteArray> library = libraryMd5s();
        EXPECT_FALSE(library.contains(placeholder));
        EXPECT_EQ(library, package.pictureMd5s);
        EXPECT_EQ(connection->LibraryItems().GetItemList({1}).size(), package.pictureMd5s.size());
        // Words: the book's own distinct words are covered, each text comes in once.
        QStringList empty;
        const QStringList words = topicWords(empty);
        const QSet<QString> have(words.begin(), words.end());
        const QSet<QString> want(package.words.begin(), package.words.end());
        int covered = 0;
        for (const QString& w : want) covered += have.contains(w);
        EXPECT_GE(double(covered) / std::max<qsizetype>(1, want.size()), 0.995)
            << covered << " of " << want.size();
        const double ratio = double(words.size()) / std::max<qsizetype>(1, package.words.size());
        EXPECT_GE(ratio, 0.995) << words.size() << " of " << package.words.size();
        EXPECT_LE(ratio, 1.05) << words.size() << " of " << package.words.size();
        // Structure.
        if (c.topics >= 0) {
            EXPECT_EQ(Topics().GetTopicList(false).size(), c.topics);
            EXPECT_TRUE(empty.isEmpty()) << empty.join(" | ").toStdString();
        }
        const bool warned =
            std::any_of(importer.Warnings.begin(), importer.Warnings.end(),
                        [](const QString& w) { return w.contains("navigation entries"); });
        EXPECT_EQ(warned, c.warning) << importer.Warnings.join('\n').toStdString();
    }
}
