// The settings tree: names, order, the file round trip, concurrent saves and a save that fails.
#include "platform/settings/RegistryStore.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <limits>

using namespace fxn::settings;

namespace {

// Exercises a tree of named keys and values and the store that keeps it in a JSON file. The
// RegistryKey tests build trees in memory; the RegistryStore tests work on a file in a temporary
// folder of their own, change it through edit(), whose callback receives the root, and then
// inspect a new read(), the file or its neighbours. The rename hook and the lock wait limit are
// static and so shared by all stores in the process, which is why a test that sets one sets it
// again before it ends.
const QString kV7 = QStringLiteral("Software\\Korvex Software\\Folionix\\V7");

// Hidden files are included so that a leftover whose name starts with a dot would show up too, and
// sorting by name lets callers compare against a fixed list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(RegistryKey, NamesIgnoreCaseAndKeepWriteOrder) {
    RegistryKey root;
    // createKey() makes the missing levels of the backslash-separated path and returns the last
    // one. The reference stays in use while the tree changes, so a deletion made through root
    // below is visible through v7.
    RegistryKey& v7 = root.createKey(kV7);
    v7.writeString("Zeta", "1");
    v7.writeInteger("alpha", 7);
    v7.writeString("ZETA", "2");  // same value, keeps its place and first spelling
    EXPECT_EQ(v7.valueNames(), (QStringList{"Zeta", "alpha"}));
    EXPECT_EQ(v7.readString("zeta"), "2");
    EXPECT_EQ(v7.readInteger("ALPHA"), 7);
    EXPECT_EQ(v7.readString("alpha", "dflt"), "dflt");  // not a string
    v7.createSubKey("Forms");
    v7.createSubKey("Bars");
    EXPECT_EQ(root.openKey("software\\korvex software\\folionix\\v7")->keyNames(),
              (QStringList{"Forms", "Bars"}));
    EXPECT_TRUE(root.deleteKey(kV7 + "\\forms"));
    EXPECT_EQ(v7.keyNames(), (QStringList{"Bars"}));
    EXPECT_EQ(root.openKey(kV7 + "\\Missing"), nullptr);
    // Values after a deleted one are still found; clearing the values keeps the subkeys.
    v7.writeString("beta", "3");
    EXPECT_TRUE(v7.deleteValue("ALPHA"));
    EXPECT_EQ(v7.readString("Beta"), "3");
    v7.clearValues();
    EXPECT_FALSE(v7.valueExists("zeta"));
    EXPECT_EQ(v7.keyNames(), (QStringList{"Bars"}));
    // Clearing also forgets the old spelling: the name now comes back as "zeta", where a rewrite
    // of an existing value would have kept "Zeta".
    v7.writeString("zeta", "4");
    EXPECT_EQ(v7.valueNames(), (QStringList{"zeta"}));
}

TEST(RegistryKey, NamesBeyondAsciiIgnoreCaseToo) {
    RegistryKey key;
    // Lower-casing alone would miss the long s, which is already a lower-case letter, and
    // upper-casing alone would miss the Kelvin sign, which is already upper case; both match only
    // under case folding. The last row is 201 characters long and differs from its read form in
    // the case of each of them.
    const struct {
        QString written, read;
    } cases[] = {
        {QString::fromUtf8("\u00c9t\u00e9"), QString::fromUtf8("\u00e9T\u00c9")},
        {QString::fromUtf8("\u039a\u03b1\u03a3"), QString::fromUtf8("\u03ba\u0391\u03c3")},
        // The Kelvin sign and the long s fold to ASCII letters.
        {QString::fromUtf8("\u212a\u017fy"), QStringLiteral("KSY")},
        {QStringLiteral("x").repeated(200) + "Y", QStringLiteral("X").repeated(200) + "y"},
    };
    for (const auto& c : cases) {
        key.writeString(c.written, c.written);
        EXPECT_EQ(key.readString(c.read), c.written) << c.read.toStdString();
        // Writing under the other spelling must hit the existing value. A miss would append a
        // second value, and last() would then return the spelling of c.read.
        key.writeString(c.read, "again");
        EXPECT_EQ(key.valueNames().last(), c.written) << c.read.toStdString();
    }
    // The rows share one key, so a size equal to the row count also shows that no two different
    // names were taken for the same one.
    EXPECT_EQ(key.values().size(), std::size(cases));
}

TEST(RegistryStore, RoundTripsTheTree) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first save has to create it along with the file.
    RegistryStore store(dir.filePath("sub/registry.json"));
    EXPECT_TRUE(store.read().subKeys().empty());  // no file yet
    ASSERT_TRUE(store.edit([](RegistryKey& root) {
        RegistryKey& k = root.createKey(kV7 + "\\Settings\\ScriptEditor");
        k.writeString("Font", QString::fromUtf8("Mono \xc3\xa9|\"x\"\n"));
        k.writeInteger("Size", -12);
        // A key with neither values nor subkeys carries nothing but its name and must still
        // survive the round trip.
        root.createKey(kV7 + "\\Empty");
    }));
    RegistryKey read = store.read();
    const RegistryKey* k = read.openKey(kV7 + "\\Settings\\ScriptEditor");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->readString("Font"), QString::fromUtf8("Mono \xc3\xa9|\"x\"\n"));
    EXPECT_EQ(k->readInteger("Size"), -12);
    EXPECT_NE(read.openKey(kV7 + "\\Empty"), nullptr);
    // Only the file and its lock remain: no temporary files.
    EXPECT_EQ(filesIn(dir.filePath("sub")), (QStringList{"registry.json", "registry.json.lock"}));
}

TEST(RegistryStore, TwoProcessesSavingDifferentKeysKeepBoth) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    const int kRounds = 25;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        // The child has to leave through _exit() and never fall out of this block. Otherwise it
        // would run the rest of the test itself, and its copy of the QTemporaryDir would delete
        // the folder that the parent and the other child still use.
        if (children[p] == 0) {
            RegistryStore store(path);
            for (int i = 0; i < kRounds; ++i) {
                // Each round must start from what is in the file at that moment, read under the
                // lock. Saving a tree read earlier would silently drop the values that the other
                // process has written since.
                bool ok = store.edit([&](RegistryKey& root) {
                    root.createKey(kV7 + QStringLiteral("\\Process%1").arg(p))
                        .writeInteger(QStringLiteral("Value%1").arg(i), i);
                });
                // A failed expectation in the child would not reach the parent's test result, so
                // failure travels as the exit status.
                if (!ok) _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // WEXITSTATUS has a meaning only after a normal exit, hence the check of WIFEXITED before
        // it; a child killed by a signal fails here as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryKey root = RegistryStore(path).read();
    for (int p = 0; p < 2; ++p) {
        const RegistryKey* k = root.openKey(kV7 + QStringLiteral("\\Process%1").arg(p));
        ASSERT_NE(k, nullptr);
        // With 25 rounds each child writes Value0 to Value24, so a single lost update leaves fewer
        // than 25 values.
        EXPECT_EQ(k->values().size(), std::size_t(kRounds));
    }
}

TEST(RegistryStore, AFailedSaveLeavesTheOldFileWhole) {
    QTemporaryDir dir;
    RegistryStore store(dir.filePath("registry.json"));
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "old"); }));
    // The hook throws at the point where the new content is prepared but has not yet taken the
    // place of the old file. edit() must catch the exception, return false and pass its text on as
    // the error.
    RegistryStore::setBeforeRenameHook([] { throw std::runtime_error("crash before rename"); });
    QString error;
    EXPECT_FALSE(
        store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "new"); }, &error));
    // The hook is static: left in place, it would make saves in later tests fail too.
    RegistryStore::setBeforeRenameHook(nullptr);
    EXPECT_EQ(error, "crash before rename");
    EXPECT_EQ(store.read().openKey(kV7)->readString("A"), "old");
    // The failed save has also removed its own temporary file.
    EXPECT_EQ(filesIn(dir.path()), (QStringList{"registry.json", "registry.json.lock"}));
}

TEST(RegistryStore, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    {
        // The inner block closes the file at its end, which flushes the text to disk before the
        // store reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    RegistryStore store(path);
    QString error;
    // An unreadable file gives an empty root and an error text, not an exception.
    EXPECT_TRUE(store.read(&error).subKeys().empty());
    EXPECT_FALSE(error.isEmpty());
    // The save succeeds on top of the unreadable file: it starts from an empty tree and first puts
    // the old bytes into the ".corrupt" neighbour, compared byte for byte below.
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeInteger("N", 1); }));
    EXPECT_EQ(store.read().openKey(kV7)->readInteger("N"), 1);
    QFile aside(path + ".corrupt");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("{ not json"));
}

TEST(RegistryStore, ASaveGivesUpOnALockHeldTooLong) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    RegistryStore store(path);
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "old"); }));
    // The save above has already created the lock file, so it is opened here without O_CREAT.
    const int fd = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock() lock belongs to the open file description, not to the process. The store opens the
    // lock file itself, so its attempt conflicts with this one although both run in the same
    // process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another process holds the lock
    // Keeps the test short: the save gives up after 200 ms of waiting.
    RegistryStore::setLockWaitLimit(std::chrono::milliseconds(200));
    QString error;
    EXPECT_FALSE(
        store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "new"); }, &error));
    EXPECT_TRUE(error.contains("locked by another process")) << error.toStdString();
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    ::close(fd);  // released: the next save goes through
    EXPECT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "new"); }));
    // The limit is static, so tests that run later in this process would otherwise keep the short
    // wait.
    RegistryStore::setLockWaitLimit(std::chrono::milliseconds(5000));
    EXPECT_EQ(store.read().openKey(kV7)->readString("A"), "new");
}

TEST(RegistryStore, TheNextSaveRemovesTemporariesLeftByAKilledSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    // Stale temporaries of our own pattern, and neighbours that only look alike.
    for (const char* name :
         {"registry.json.save-a1B2c3", "registry.json.save-ZZZZZZ", "registry.json.backup",
          "registry.json.save-a1-2c3", "other.json.save-a1B2c3"}) {
        // The two names with six letters or digits after ".save-" must go. The one with a hyphen
        // in its suffix, the ".backup" file and the temporary of other.json must stay, since
        // deleting them could destroy files that belong to someone else.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ half");
    }
    RegistryStore store(path);
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeInteger("N", 1); }));
    EXPECT_EQ(filesIn(dir.path()),
              (QStringList{"other.json.save-a1B2c3", "registry.json", "registry.json.backup",
                           "registry.json.lock", "registry.json.save-a1-2c3"}));
}

namespace {

// A tree as text: each key "name{values;subkeys}", values "name=s:text" or "name=i:number".
QString dump(const RegistryKey& key) {
    // Values and subkeys are written in stored order without sorting, so comparing two dumps also
    // catches a changed order.
    QStringList values;
    for (const RegistryValue& v : key.values())
        values << v.name + (v.type == ValueType::String ? "=s:" + v.text
                                                        : "=i:" + QString::number(v.number));
    QStringList keys;
    for (const auto& k : key.subKeys()) keys << dump(*k);
    // An unnamed root without values begins with "{;". A root holding only a key K with the string
    // x under A gives "{;K{A=s:x;}}".
    return key.name() + "{" + values.join(",") + ";" + keys.join(",") + "}";
}

// The text of a settings file around a root key's text.
QByteArray file(const QByteArray& root) {
    // The closing brace of the outer object comes last, so a caller can cut the file short by
    // chopping one byte.
    return R"({"format": "folionix-registry", "version": 1, "root": )" + root + "}";
}

}  // namespace

// Small keys are searched in place and bigger ones through an index: around the size where one
// turns into the other, names are found in any case, rewritten in their place, deleted, and
// repeated names in a file fold into their first place.
TEST(RegistryKey, NamesAreFoundInKeysOfAnySize) {
    for (const int n : {1, 8, 9, 10, 40}) {
        RegistryKey key;
        QByteArray text = R"({"name": "", "values": [)";
        for (int i = 0; i < n; ++i) {
            key.writeString(QString("Name%1").arg(i), QString::number(i));
            key.createSubKey(QString("Key%1").arg(i));
            // Each entry ends with a comma; the "end" entry added later closes the list without
            // one.
            text += QString(R"({"name": "Name%1", "string": "%1"}, )").arg(i).toUtf8();
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(key.readString(QString("NAME%1").arg(i)), QString::number(i)) << n;
            EXPECT_NE(key.subKey(QString("key%1").arg(i)), nullptr) << n;
        }
        // "Name" is the beginning of each stored name, so a lookup that compares only a prefix
        // would wrongly find it.
        EXPECT_FALSE(key.valueExists("Name")) << n;
        key.writeString(QString("name%1").arg(n - 1), "last");
        EXPECT_EQ(key.valueNames().last(), QString("Name%1").arg(n - 1)) << n;
        // Removing the first entry moves the others one place down, so positions remembered for
        // them must move too; the loop below looks up each survivor. With n = 1 the key is simply
        // empty afterwards.
        ASSERT_TRUE(key.deleteValue("name0")) << n;
        ASSERT_TRUE(key.deleteSubKey("KEY0")) << n;
        EXPECT_FALSE(key.valueExists("Name0")) << n;
        EXPECT_EQ(key.subKey("Key0"), nullptr) << n;
        EXPECT_EQ(key.values().size(), size_t(n - 1)) << n;
        for (int i = 1; i < n; ++i) {
            EXPECT_TRUE(key.valueExists(QString("name%1").arg(i))) << n << " " << i;
            EXPECT_NE(key.subKey(QString("KEY%1").arg(i)), nullptr) << n << " " << i;
        }
        EXPECT_TRUE(key.addSubKey(RegistryKey("Key0"))) << n;
        // addSubKey() refuses a name that exists in another case and leaves the tree alone, so
        // "Key0" remains the last name.
        EXPECT_FALSE(key.addSubKey(RegistryKey("KEY0"))) << n;
        EXPECT_EQ(key.keyNames().last(), "Key0") << n;

        // The file form: every name once more in capitals, the first spelling and place kept.
        for (int i = 0; i < n; ++i)
            text += QString(R"({"name": "NAME%1", "integer": %1}, )").arg(i).toUtf8();
        text += R"({"name": "end", "string": ""}]})";
        RegistryKey read;
        ASSERT_TRUE(RegistryStore::parseText(file(text), read)) << n;
        // The file holds 2n + 1 entries, and the repeats fold into the first n: for n = 40, 81
        // entries become 41 values.
        ASSERT_EQ(read.values().size(), size_t(n + 1)) << n;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(read.values()[size_t(i)].name, QString("Name%1").arg(i)) << n;
            // The later entry wins in content, and in type as well: the value began as a string
            // and now reads as an integer.
            EXPECT_EQ(read.readInteger(QString("name%1").arg(i)), i) << n;
        }
        EXPECT_EQ(read.values().back().name, "end") << n;
    }
}

TEST(RegistryKey, ACopySharesUntilOneSideChanges) {
    RegistryKey original;
    original.createKey(kV7 + "\\Forms").writeString("Main", "1");
    original.createKey(kV7 + "\\Bars").writeInteger("Count", 2);
    const QString before = dump(original);

    RegistryKey copy = original;
    // The write is several levels below the copied root, so each shared key on the way down has to
    // be separated, not just the root. Otherwise "Main" would change in original as well.
    copy.openKey(kV7 + "\\Forms")->writeString("Main", "changed");
    copy.createKey(kV7 + "\\Bars").writeInteger("Count", 3);
    copy.openKey(kV7)->clearValues();
    copy.openKey(kV7 + "\\Bars")->clearValues();
    copy.createKey(kV7 + "\\New");
    copy.deleteKey(kV7 + "\\Forms");
    // The original must still hold "1" under Main and 2 under Count after the writes, clears,
    // additions and deletions made in the copy.
    EXPECT_EQ(dump(original), before);
    EXPECT_FALSE(copy == original);

    RegistryKey again = original;
    // The new key takes over the place in the tree and keeps the name that the path gives it, so
    // "ignored name" must not appear.
    again.replaceKey(kV7, RegistryKey("ignored name"));
    EXPECT_EQ(dump(original), before);
    EXPECT_EQ(again.openKey(kV7)->name(), "V7");
    EXPECT_TRUE(RegistryKey(original) == original);
}

TEST(RegistryStore, ReadsEveryFormOfTheFile) {
    // Integers keep their low 32 bits, read as signed: 4294967297 is 2^32 + 1 and gives 1, and
    // 9223372036854775807 has its low 32 bits all set and gives -1. Whole numbers in other
    // notations count, so 2.0 is 2 and 1e2 is 100, while 2.5 and the quoted "7" give 0.
    const struct {
        const char* name;
        // Bytes rather than QString, so that rows can hold sequences that are not valid UTF-8.
        // Such bytes make the whole file unreadable, even in a member that is otherwise ignored,
        // whereas a lone surrogate written as an escape is merely replaced by U+FFFD.
        QByteArray text;
        // Repeats are treated by kind: keys with the same name are merged, values keep the first
        // place but take the later content, and of a JSON member given twice the later one counts,
        // so two "values" lists leave just b.
        const char* tree;  // nullptr: refused as unreadable
    } cases[] = {
        {"members in any order", file(R"({"keys": [{"values": [{"string": "x", "name": "A"}],
            "name": "K"}], "name": ""})"),
         "{;K{A=s:x;}}"},
        {"escapes", file(R"({"name": "", "values": [{"name": "\u00e9\n\"\\\/\t",
            "string": "\ud83d\ude00 \ud800 end"}]})"),
         "{\u00e9\n\"\\/\t=s:\U0001F600 \uFFFD end;}"},
        {"integers", file(R"({"name": "", "values": [{"name": "a", "integer": 5},
            {"name": "b", "integer": -3}, {"name": "c", "integer": 2.0},
            {"name": "d", "integer": 2.5}, {"name": "e", "integer": 1e2},
            {"name": "f", "integer": 4294967297}, {"name": "g", "integer": "7"},
            {"name": "h", "integer": 123456789012345678}, {"name": "i", "integer": -123456789012345678},
            {"name": "j", "integer": 9223372036854775807}, {"name": "k", "integer": -0}]})"),
         "{a=i:5,b=i:-3,c=i:2,d=i:0,e=i:100,f=i:1,g=i:0,h=i:-1506741426,i=i:1506741426,j=i:-1,"
         "k=i:0;}"},
        {"other types and members are ignored",
         file(R"({"name": "", "extra": [1, {"x": null}], "values": [{"name": "a",
            "string": 5, "more": true}, 7, {"name": "b"}], "keys": [false]})"),
         "{a=s:,=s:,b=s:;{;}}"},
        {"a key given twice is merged", file(R"({"name": "", "keys": [
            {"name": "K", "values": [{"name": "a", "string": "1"}]},
            {"name": "k", "values": [{"name": "A", "string": "2"}, {"name": "b", "integer": 1}]}]})"),
         "{;K{a=s:2,b=i:1;}}"},
        {"a member given twice counts once", file(R"({"name": "", "values": [{"name": "a",
            "string": "1"}], "values": [{"name": "b", "string": "2"}]})"),
         "{b=s:2;}"},
        {"a value given twice keeps its first place and spelling",
         file(R"({"name": "", "values": [{"name": "A", "string": "1"}, {"name": "b",
            "integer": 2}, {"name": "a", "integer": 3}, {"name": "c", "string": "4"}]})"),
         "{A=i:3,b=i:2,c=s:4;}"},
        {"UTF-8 in names and text",
         file("{\"name\": \"caf\xc3\xa9\", \"values\": [{\"name\": "
              "\"\xe2\x82\xac\", \"string\": \"\xf0\x9f\x98\x80\\n\"}]}"),
         "caf\u00e9{\u20ac=s:\U0001F600\n;}"},
        {"the compact form the writer gives",
         file(R"({"name":"","values":[{"name":"a","string":"x"},{"name":"A","string":""},)"
              R"({"name":"b\n","string":"y"},{"name":"c","string":"z\"q"},)"
              R"({"name":"d","string":"w","more":1},{"name":"e","string":"v" },)"
              "{\"name\":\"\xc3\xa9\",\"string\":\"\xe2\x82\xac\"}]}"),
         "{a=s:,b\n=s:y,c=s:z\"q,d=s:w,e=s:v,\u00e9=s:\u20ac;}"},
        {"not UTF-8 in the compact form",
         file("{\"name\":\"\",\"values\":[{\"name\":\"a\","
              "\"string\":\"\xe9\"}]}"),
         nullptr},
        {"the compact form cut short", file(R"({"name":"","values":[{"name":"a","string":"x)"),
         nullptr},
        {"no root", R"({"format": "folionix-registry"})", "{;}"},
        {"blanks around", "\n\t " + file(R"({"name": ""})") + " \r\n", "{;}"},
        {"another format", R"({"format": "other", "root": {"name": ""}})", nullptr},
        {"no format", R"({"root": {"name": ""}})", nullptr},
        {"trailing text", file(R"({"name": ""})") + "x", nullptr},
        {"cut short", file(R"({"name": ""})").chopped(1), nullptr},
        {"not UTF-8", file("{\"name\": \"caf\xe9\"}"), nullptr},
        {"not UTF-8 in a member's name", file("{\"name\": \"\", \"caf\xe9\": 1}"), nullptr},
        {"not UTF-8 in an ignored member", file("{\"name\": \"\", \"x\": [\"caf\xe9\"]}"), nullptr},
        {"not UTF-8 beside an escape", file("{\"name\": \"\\n\xc3\"}"), nullptr},
        {"a sequence cut by an escape", file("{\"name\": \"\xc3\\u00a9\"}"), nullptr},
        {"an encoded surrogate", file("{\"name\": \"\xed\xa0\x80\"}"), nullptr},
        {"an overlong form", file("{\"name\": \"\xc0\xaf\"}"), nullptr},
        {"raw line break in a string", file("{\"name\": \"a\nb\"}"), nullptr},
        {"unknown escape", file(R"({"name": "\x41"})"), nullptr},
        {"leading zero", file(R"({"name": "", "values": [{"name": "a", "integer": 01}]})"),
         nullptr},
        {"too deep",
         file("{\"name\": \"\", \"extra\": " + QByteArray(2000, '[') + QByteArray(2000, ']') + "}"),
         nullptr},
        {"an array at the top", "[]", nullptr},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    for (const auto& c : cases) {
        QFile f(path);
        // The rows share one path, so the previous content has to be cut off; a shorter row would
        // otherwise keep the tail of a longer one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        QString error;
        const RegistryKey root = RegistryStore(path).read(&error);
        // A refused file must report an error and give an empty root. That differs from the rows
        // expecting "{;}", where the tree is empty too but the read succeeds.
        if (!c.tree) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
            EXPECT_TRUE(root.subKeys().empty() && root.values().empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
        EXPECT_EQ(dump(root), QString::fromUtf8(c.tree)) << c.name;
    }
}

TEST(RegistryStore, WritesAnyTextAndReadsAFileChangedSinceAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    RegistryStore store(path);
    const QString odd = QString::fromUtf8("\"quotes\" \\ \x01\x1f\t\n \u00e9 \U0001F600");
    ASSERT_TRUE(store.edit([&](RegistryKey& root) {
        // The backslash inside odd acts as a separator in a path, so two levels are made from it
        // here, and openKey() splits it the same way. In the value's name and text it is an
        // ordinary character.
        RegistryKey& k = root.createKey(kV7 + "\\" + odd);
        k.writeString(odd, odd);
        // The smallest qint32 is -2147483648. Its magnitude does not fit the type, so reading the
        // digits first and negating afterwards needs a wider number.
        k.writeInteger("min", std::numeric_limits<qint32>::min());
    }));
    const RegistryKey first = store.read();
    EXPECT_EQ(first.openKey(kV7 + "\\" + odd)->readString(odd), odd);
    EXPECT_EQ(first.openKey(kV7 + "\\" + odd)->readInteger("min"),
              std::numeric_limits<qint32>::min());

    // Rewritten in place by someone else, same size: read again, not taken from memory.
    QFile f(path);
    // ReadWrite without Truncate keeps the same file on disk, in contrast to a save, which puts a
    // new one in its place.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    const qsizetype at = text.indexOf("\"min\"");
    ASSERT_GE(at, 0);
    // Five bytes replace five, so the length stays equal and a check of the file size alone would
    // not notice the change.
    text.replace(at, 5, "\"max\"");
    f.seek(0);
    f.write(text);
    f.close();
    const RegistryKey second = store.read();
    EXPECT_TRUE(second.openKey(kV7 + "\\" + odd)->valueExists("max"));
    EXPECT_FALSE(second.openKey(kV7 + "\\" + odd)->valueExists("min"));
}

TEST(RegistryStore, ASaveThatChangesNothingLeavesTheFileAsItIs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    RegistryStore store(path);
    // A missing file is written even for an empty change.
    ASSERT_TRUE(store.edit([](RegistryKey&) {}));
    ASSERT_TRUE(QFile::exists(path));
    ASSERT_TRUE(store.edit([](RegistryKey& root) { root.createKey(kV7).writeString("A", "1"); }));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    const struct {
        const char* name;
        // std::function gives the lambdas, each of a type of its own, one common type for the
        // table.
        std::function<void(RegistryKey&)> change;
        bool written;
    } cases[] = {
        {"nothing", [](RegistryKey&) {}, false},
        {"the same text again", [](RegistryKey& r) { r.createKey(kV7).writeString("A", "1"); },
         false},
        {"a key replaced by a copy of itself",
         [](RegistryKey& r) { r.replaceKey(kV7, RegistryKey(*r.openKey(kV7))); }, false},
        {"another text", [](RegistryKey& r) { r.createKey(kV7).writeString("A", "2"); }, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(store.edit(c.change)) << c.name;
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        // A save puts a new file in place by renaming, so the inode number changes exactly when
        // something was written. Comparing times could miss a write that follows closely on
        // another.
        EXPECT_EQ(after.st_ino != before.st_ino, c.written) << c.name;
        // Each row is compared with the state the row before it left, so the rows depend on their
        // order: the first ones repeat the "1" saved above, and the last one changes it to "2".
        before = after;
    }
    EXPECT_EQ(store.read().openKey(kV7)->readString("A"), "2");
}
