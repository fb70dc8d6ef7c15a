// The program's image lists and the desktop's recently used list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "core/Fxn.Cli.RecentDocuments.h"
#include "shell/main/u_Cli_ImageLists.h"

using namespace fxn;
using namespace fxn::shell;

TEST(ImageLists, KeepTheirIndexesAndDrawEveryIcon) {
    struct Case {
        TFxnImageListKind kind;
        int count;
        int width;
    };
    // The small and the large list share one count, so a command image added to one needs its
    // partner in the other.
    const std::vector<Case> cases = {{TFxnImageListKind::Small, kCommandImageCount, 16},
                                     {TFxnImageListKind::Large, kCommandImageCount, 32},
                                     {TFxnImageListKind::Topics, kTopicIconCount, 16},
                                     {TFxnImageListKind::Keywords, 3, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        const graphics::ImageList& list = FxnImageList(c.kind);
        // ASSERT, because the loop below would test the wrong set of icons if the count were off.
        ASSERT_EQ(list.Count(), c.count);
        EXPECT_EQ(list.Size().width(), c.width);
        for (int i = 0; i < list.Count(); ++i) {
            ASSERT_TRUE(list.IsSvg(i)) << i;
            // The icon is really drawn at the list's size, since a source that is present could
            // still render as nothing.
            const QImage image = FxnImageListIcon(c.kind, i).pixmap(list.Size()).toImage();
            ASSERT_FALSE(image.isNull()) << i;
            // Something is drawn in the middle third of every icon.
            bool inked = false;
            // For a 16 pixel icon this scans rows and columns 5 to 9, for a 32 pixel one 10 to 20.
            // The first pixel that is not fully transparent ends both loops.
            for (int y = image.height() / 3; y < 2 * image.height() / 3 && !inked; ++y)
                for (int x = image.width() / 3; x < 2 * image.width() / 3 && !inked; ++x)
                    inked = qAlpha(image.pixel(x, y)) > 0;
            EXPECT_TRUE(inked) << i;
        }
        // The count itself is one past the last index; it must give a null icon.
        EXPECT_TRUE(FxnImageListIcon(c.kind, c.count).isNull());
    }
    // The four fixed topic icons are distinct, and the large list has the library item's image.
    const graphics::ImageList& topics = FxnImageList(TFxnImageListKind::Topics);
    const QList<QByteArray> fixed = {
        topics.SvgSource(kTopicIconClosed), topics.SvgSource(kTopicIconOpen),
        topics.SvgSource(kTopicIconPage), topics.SvgSource(kTopicIconProject)};
    // A set drops duplicates, so a size of 4 means that no two of the fixed icons share a source.
    EXPECT_EQ(QSet<QByteArray>(fixed.begin(), fixed.end()).size(), 4);
    const graphics::ImageList& large = FxnImageList(TFxnImageListKind::Large);
    EXPECT_NE(large.SvgSource(kLargeImageLibraryItem), large.SvgSource(0));
}

namespace {
// Points the desktop's data folder at a temporary one for each test, so the list of the person
// running the tests is neither read nor changed.
class Recent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        old = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // The blank must be encoded in the URI and the "&" escaped in the XML, so this one name
        // tests both.
        project = files.filePath("Guide & more.fxn");
        QFile f(project);
        // Opening for writing creates the file, left empty; only existing files can be added to
        // the list.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", old); }
    // Returns an empty string when the list has not been written.
    QString xbel() {
        QFile f(RecentDocumentsFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Two folders, so the bookmark list never lies beside the project file.
    QTemporaryDir data, files;
    QByteArray old;
    QString project;
    // Fixed times in UTC, so the expected time strings don't depend on the clock or time zone of
    // the machine.
    const QDateTime t1 = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QDateTime t2 = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC);
};
}  // namespace

TEST_F(Recent, AddsTheProjectOnceAndCountsItsOpenings) {
    EXPECT_EQ(RecentDocumentsFilePath(), QDir(data.path()).filePath("recently-used.xbel"));
    ASSERT_TRUE(AddToRecentDocuments(project, kFxnProjectMimeType, t1));
    // The second opening updates the first entry: added keeps t1, modified moves to t2 and the
    // count becomes 2.
    ASSERT_TRUE(AddToRecentDocuments(project, kFxnProjectMimeType, t2));
    const QString text = xbel();
    const QString href = QUrl::fromLocalFile(project).toString(QUrl::FullyEncoded);
    // The blank at the end matters: without it the nested "<bookmark:application" elements would
    // be counted too.
    EXPECT_EQ(text.count("<bookmark "), 1);
    EXPECT_TRUE(href.contains("%20"));  // blanks are encoded in the URI
    // The address is compared in its XML form, where the "&" of the name appears as "&amp;".
    EXPECT_TRUE(text.contains("href=\"" + href.toHtmlEscaped() + "\"")) << qPrintable(text);
    EXPECT_TRUE(text.contains("added=\"2026-01-02T03:04:05.000Z\""));
    EXPECT_TRUE(text.contains("modified=\"2026-02-03T04:05:06.000Z\""));
    EXPECT_TRUE(text.contains("count=\"2\""));
    EXPECT_TRUE(text.contains("type=\"application/x-folionix-project\""));
    EXPECT_TRUE(
        text.contains("xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""));
}

TEST_F(Recent, OtherProgramsBookmarksStayAndDamagedFilesAreLeftAlone) {
    // A list as another program would leave it, with its own application entry and count, which
    // must survive the adding of the project.
    const QByteArray foreign =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\" "
        "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">\n"
        "  <bookmark href=\"file:///tmp/other.txt\" added=\"2020-01-01T00:00:00Z\">\n"
        "    <info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>"
        "<bookmark:application name=\"Editor\" exec=\"'ed %u'\" count=\"7\"/>"
        "</bookmark:applications></metadata></info>\n"
        "  </bookmark>\n"
        "</xbel>\n";
    struct Case {
        const char* name;
        QByteArray content;
        bool written;
    };
    // Only the first case is a list that may be extended. The others are broken XML, a wrong root
    // element and a document type that declares entities; each must be refused.
    const std::vector<Case> cases = {
        {"another program's list", foreign, true},
        {"not XML", "<xbel><bookmark", false},
        {"another document", "<html/>", false},
        {"with entity declarations",
         "<?xml version=\"1.0\"?><!DOCTYPE xbel [<!ENTITY a \"aaaa\">]><xbel version=\"1.0\"/>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncating gives each case exactly its own content, with nothing left from the case
        // before.
        QFile f(RecentDocumentsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        EXPECT_EQ(AddToRecentDocuments(project, kFxnProjectMimeType, t1), c.written);
        const QString text = xbel();
        if (c.written) {
            EXPECT_TRUE(text.contains("href=\"file:///tmp/other.txt\""));
            EXPECT_TRUE(text.contains("name=\"Editor\""));
            EXPECT_TRUE(text.contains("count=\"7\""));
            // The other program's bookmark and the new one for the project.
            EXPECT_EQ(text.count("<bookmark "), 2);
        } else {
            // A refused file must stay the same byte for byte, not be repaired or replaced by a
            // new list.
            EXPECT_EQ(text.toUtf8(), c.content);
        }
    }
}

TEST_F(Recent, OnlyExistingLocalFilesAreAdded) {
    EXPECT_FALSE(AddToRecentDocuments(files.filePath("missing.fxn"), kFxnProjectMimeType, t1));
    // A network share path in Windows form is no local file here.
    EXPECT_FALSE(AddToRecentDocuments("\\\\server\\share\\p.fxn", kFxnProjectMimeType, t1));
    EXPECT_FALSE(AddToRecentDocuments(files.path(), kFxnProjectMimeType, t1));  // a folder
    // Refused calls must not even create an empty list.
    EXPECT_FALSE(QFile::exists(RecentDocumentsFilePath()));
}
