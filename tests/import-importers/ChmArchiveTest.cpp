// Compiled help files read in process: the directory listed from its chunks (every entry with
// its size, files of several chunks and odd names among them), the files unpacked byte for byte
// as chmls unpacks them, malformed directories refused with their reason, and an entry the
// library cannot unpack handed to the outside tool.
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include "Fixture.h"
#include "import/u_Cli_ChmArchive.h"
#include "import/u_Cli_ImporterChm.h"

using namespace fxn;
using namespace fxn::test;

namespace {

using Files = std::vector<std::pair<QString, QByteArray>>;

// The files compiled into "help.chm" of aFolder by chmcmd.
bool compileFiles(const QString& aFolder, const Files& aFiles) {
    // The project file lists one name per line, relative to the folder. The contents file points
    // at the first entry, so aFiles must not be empty.
    QByteArray list;
    for (const auto& [name, bytes] : aFiles) {
        writeFile(aFolder + u'/' + name, bytes);
        list += name.toUtf8() + '\n';
    }
    writeFile(aFolder + "/help.hhp",
              "[OPTIONS]\nCompiled file=help.chm\nContents file=toc.hhc\nTitle=Files\n\n[FILES]\n" +
                  list);
    writeFile(aFolder + "/toc.hhc",
              "<html><body><ul><li><object type=\"text/sitemap\"><param name=\"Name\" "
              "value=\"First\"><param name=\"Local\" value=\"" +
                  aFiles.front().first.toUtf8() + "\"></object></ul></body></html>\n");
    // The project is named without a path, so the compiler has to run in aFolder to find it and to
    // resolve the relative names inside it.
    QProcess p;
    p.setWorkingDirectory(aFolder);
    p.start(QStringLiteral("chmcmd"), {QStringLiteral("help.hhp")});
    // A timeout, a failing exit code and a missing output all give false, so callers can assert on
    // this one result.
    return p.waitForFinished(60000) && p.exitCode() == 0 &&
           QFileInfo::exists(aFolder + "/help.chm");
}

// Pages and pictures enough for a directory of several chunks (a chunk lists about a hundred).
Files manyFiles() {
    Files files;
    // Gives 260 pages and, for every fourth index, a picture: 65 more, 325 files in all, which at
    // about a hundred per chunk needs more than one chunk.
    for (int i = 0; i < 260; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QChar(u'0'));
        // The padding grows by 37 bytes per page, from none to 9583, and its letter changes with
        // the index, so a wrong offset or length shows up in the comparison.
        files.push_back({"pages/a-page-with-a-longer-name-" + n + ".htm",
                         "<html><body><p>page " + n.toUtf8() + "</p></body></html>" +
                             QByteArray(i * 37, char('a' + i % 26))});
        if (i % 4 == 0) {
            QByteArray picture(2000 + i * 11, '\0');
            // Fills the picture with a repeatable pattern covering all byte values, zero included:
            // picture 0 starts 0, 131, 6, since 262 is cut to its low byte.
            for (qsizetype k = 0; k < picture.size(); ++k) picture[k] = char((k * 131 + i) & 0xff);
            files.push_back({"images/a-picture-with-a-longer-name-" + n + ".png", picture});
        }
    }
    return files;
}

// Names that a path, URL or list parser might alter: the %20 must stay as written and not become a
// space. Each file contains its own name, so swapped contents are noticed.
Files oddNames() {
    Files files;
    for (const char* name :
         {"with space.htm", "grün.htm", "a&b.htm", "sub dir/x y.htm", "per%20cent.htm",
          "semi;colon.htm", "hash#tag.htm", "Bilder/plus+sign.png", "UPPER/Case.HTM"})
        files.push_back({QString::fromUtf8(name), QByteArray("<p>") + name + "</p>"});
    return files;
}

}  // namespace

class ChmArchive : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test gets its own folder,
    // removed when the fixture goes.
    QTemporaryDir dir;
    QString path(const QString& aName) const { return QDir(dir.path()).filePath(aName); }
};

TEST_F(ChmArchive, ListsEveryFileAndUnpacksItAsChmlsDoes) {
    if (QStandardPaths::findExecutable(QStringLiteral("chmcmd")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("chmls")).isEmpty())
        GTEST_SKIP() << "needs chmcmd and chmls (fp-utils)";
    struct Case {
        const char* name;
        Files files;
    } cases[] = {
        {"one page", {{"index.htm", "<html><body><p>one</p></body></html>"}}},
        {"several chunks", manyFiles()},
        {"odd names", oddNames()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes a folder, which keeps the cases apart and also puts spaces into
        // the paths handed to the tools.
        const QString src = path(QString::fromUtf8(c.name) + "/src");
        ASSERT_TRUE(compileFiles(src, c.files));
        QList<TFxnChmEntry> entries;
        QString reason;
        ASSERT_TRUE(TFxnChmArchive::ReadDirectory(src + "/help.chm", entries, reason))
            << reason.toStdString();
        // Keyed by the raw name bytes of the directory, which start with a slash; hence the slash
        // put before each source name below. An absent name yields 0, which cannot pass because no
        // source file is empty.
        QHash<QByteArray, quint64> listed;
        for (const TFxnChmEntry& e : entries) listed.insert(e.sName, e.nLength);
        for (const auto& [name, bytes] : c.files)
            EXPECT_EQ(listed.value('/' + name.toUtf8(), 0), quint64(bytes.size()))
                << name.toStdString();

        const QString ours = path(QString::fromUtf8(c.name) + "/ours");
        const QString theirs = path(QString::fromUtf8(c.name) + "/theirs");
        ASSERT_TRUE(TFxnChmArchive::ExtractAll(src + "/help.chm", ours, reason))
            << reason.toStdString();
        QProcess p;
        p.start(QStringLiteral("chmls"), {QStringLiteral("extractall"), src + "/help.chm", theirs});
        ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0);
        // More files than were listed must come out, since the archive also carries entries of its
        // own. This also keeps the folder comparison from passing on two empty folders.
        EXPECT_GT(filesBelow(ours).size(), qsizetype(c.files.size()));
        EXPECT_EQ(filesDifferingBetween(ours, theirs), QStringList());
        // Checked against the source bytes as well, so the result does not rest on chmls alone.
        for (const auto& [name, bytes] : c.files)
            EXPECT_EQ(readFile(ours + u'/' + name), bytes) << name.toStdString();
    }
}

TEST_F(ChmArchive, MalformedDirectoriesFailWithTheirReason) {
    if (QStandardPaths::findExecutable(QStringLiteral("chmcmd")).isEmpty())
        GTEST_SKIP() << "needs chmcmd (fp-utils)";
    ASSERT_TRUE(compileFiles(path("src"), manyFiles()));
    const QByteArray good = readFile(path("src/help.chm"));
    QList<TFxnChmEntry> entries;
    QString reason;
    // The unpatched file must parse first; otherwise the failures below would prove nothing about
    // the patches.
    ASSERT_TRUE(TFxnChmArchive::ParseDirectory(good, entries, reason));
    // Places in the file: the directory's offset and length in the header, and in the directory
    // its chunk size and count; its first chunk's free space and first entry.
    const qsizetype directory = qsizetype(qFromLittleEndian<quint64>(good.constData() + 0x48));
    // The chunks begin right after the directory's header, whose length is the 32-bit number at
    // offset 8.
    const qsizetype chunks =
        directory + qFromLittleEndian<qint32>(good.constData() + directory + 8);
    // Overwrites bytes in a copy, keeping the length and every other offset as they were, so each
    // case differs from the good file in one place only.
    auto patched = [&](qsizetype anAt, QByteArray aBytes) {
        QByteArray b = good;
        b.replace(anAt, aBytes.size(), aBytes);
        return b;
    };
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    };
    // Some values are traced as follows. The seven bytes at 0x48 set byte six of the offset to 1,
    // which puts the directory at 2^48 or beyond. The name length ff 7f carries seven bits per
    // byte, 127 * 128 + 127 = 16383, more than a chunk of 0x1000 bytes. A run of ff up to the
    // chunk's end has the continuation bit set in every byte, so the number finds no last byte.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), "The file is no compiled help file"},
        {"cut in its header", good.left(0x40), "The file is no compiled help file"},
        {"another kind", patched(0, "ZIPF"), "The file is no compiled help file"},
        {"directory past the end", patched(0x48, QByteArray::fromHex("00000000000001")),
         "The file's directory cannot be read"},
        {"directory cut", good.left(directory + 0x100), "The file's directory cannot be read"},
        {"too many chunks", patched(directory + 0x2c, le32(1u << 30)),
         "The file's directory cannot be read"},
        {"chunks of no size", patched(directory + 0x10, le32(0)),
         "The file's directory cannot be read"},
        {"more free space than the chunk", patched(chunks + 4, le32(1u << 20)),
         "A directory chunk is malformed"},
        {"a name past its chunk", patched(chunks + 0x14, QByteArray::fromHex("ff7f")),
         "A directory entry is malformed"},
        {"a number that never ends", patched(chunks + 0x14, QByteArray(0x1000 - 0x14, '\xff')),
         "A directory entry is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each time so that the text left by the previous case cannot satisfy the
        // comparison.
        reason.clear();
        EXPECT_FALSE(TFxnChmArchive::ParseDirectory(c.bytes, entries, reason));
        EXPECT_EQ(reason, QString::fromUtf8(c.reason));
    }
}

// Repeated slashes collapse and the leading one goes, while a name with a . or .. part gets an
// empty path, even /./here.htm, which would stay inside. Such names still count as file entries,
// so code that unpacks must check for the empty path too.
TEST(ChmArchiveNames, EveryFileHasAPlaceInsideItsFolder) {
    struct Case {
        QByteArray name;
        bool file;
        QString path;
    } cases[] = {
        {"/index.htm", true, "index.htm"},
        {"/sub dir/grün.htm", true, "sub dir/grün.htm"},
        {"//twice//slashed.htm", true, "twice/slashed.htm"},
        {"/#STRINGS", true, "#STRINGS"},
        {"/folder/", false, "folder"},
        {"::DataSpace/NameList", false, "::DataSpace/NameList"},
        {"/../outside.htm", true, ""},
        {"/sub/../../outside.htm", true, ""},
        {"/./here.htm", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The last number is the entry's length; it is nonzero here so that the name alone
        // decides.
        EXPECT_EQ(TFxnChmArchive::IsFileEntry({c.name, 1, 0, 10}), c.file);
        EXPECT_EQ(TFxnChmArchive::RelativePath(c.name), c.path);
    }
    // With length 0 even an ordinary name is not taken for a file.
    EXPECT_FALSE(TFxnChmArchive::IsFileEntry({"/empty.htm", 1, 0, 0}));
}
