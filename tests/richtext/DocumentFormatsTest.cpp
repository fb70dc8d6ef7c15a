// The table of document formats: the format a file name gives, the extensions named once, and
// each row's reader reading a small file of its kind.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <optional>

#include "Fixtures.h"
#include "richtext/RVDocumentFormats.h"

using namespace fxn;
using namespace fxn::test;

TEST(DocumentFormats, AFileNameGivesItsFormat) {
    using K = TRVDocumentKind;
    const struct {
        const char* File;
        std::optional<K> Expected;
    } cases[] = {
        {"notes.rtf", K::RTF},
        {"/t/REPORT.DOCX", K::DocX},
        {"page.htm", K::HTML},
        {"page.html", K::HTML},
        {"page.xhtml", K::HTML},
        {"readme.md", K::Markdown},
        {"readme.Markdown", K::Markdown},
        {"plain.txt", K::Text},
        {"archive.tar.txt", K::Text},  // the last suffix counts
        // No reader reads these.
        {"old.doc", std::nullopt},
        {"content.rvf", std::nullopt},  // the native stream is read where it is met
        {"picture.png", std::nullopt},
        {"README", std::nullopt},
        {"folder.md/README", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const TRVDocumentFormat* format = RVDocumentFormatOf(QString::fromUtf8(c.File));
        EXPECT_EQ(format ? std::optional<K>(format->Kind) : std::nullopt, c.Expected) << c.File;
    }
}

TEST(DocumentFormats, EachKindAndExtensionIsNamedOnce) {
    QSet<int> kinds;
    QSet<QString> extensions;
    for (const TRVDocumentFormat& f : RVDocumentFormats()) {
        EXPECT_FALSE(kinds.contains(int(f.Kind))) << f.Name;
        kinds.insert(int(f.Kind));
        EXPECT_NE(f.ReadFile, nullptr) << f.Name;
        EXPECT_FALSE(f.Extensions.isEmpty()) << f.Name;
        for (const QString& e : f.Extensions) {
            EXPECT_EQ(e, e.toLower()) << f.Name;
            EXPECT_FALSE(e.startsWith(u'.')) << f.Name;
            EXPECT_FALSE(extensions.contains(e)) << e.toStdString();
            extensions.insert(e);
        }
    }
    EXPECT_EQ(RVDocumentExtensions().size(), extensions.size());
}

TEST(DocumentFormats, EachReaderReadsAFileOfItsKind) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* File;
        QByteArray Bytes;
    } files[] = {
        {"a.rtf", "{\\rtf1\\ansi Hello\\par}"},
        {"a.html", "<html><body><p>Hello</p></body></html>"},
        {"a.md", "Hello\n"},
        {"a.txt", "Hello\r\nWorld\n"},
    };
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromUtf8(f.File));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.Bytes);
        out.close();
        const TRVDocumentFormat* format = RVDocumentFormatOf(path);
        ASSERT_NE(format, nullptr) << f.File;
        Doc d;
        QString error;
        EXPECT_TRUE(format->ReadFile(*d, path, error)) << f.File << " " << error.toStdString();
        ASSERT_GT(d->ItemCount(), 0) << f.File;
        EXPECT_EQ(d->GetItem(0)->ItemText, QStringLiteral("Hello")) << f.File;
    }
    // A text file's lines are paragraphs, a CR LF ending as a LF.
    Doc d;
    QString error;
    ASSERT_TRUE(RVLoadTextFromFile(*d, dir.filePath("a.txt"), error));
    ASSERT_GE(d->ItemCount(), 2);
    EXPECT_EQ(d->GetItem(1)->ItemText, QStringLiteral("World"));
    // A file that is not there is an error, not an empty document.
    Doc missing;
    EXPECT_FALSE(RVLoadTextFromFile(*missing, dir.filePath("gone.txt"), error));
    EXPECT_FALSE(error.isEmpty());
}
