// The settings store: text forms, sections, change events, loading and saving.
#include "core/base/Fxn.Services.Settings.h"

#include <clocale>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "platform/container/Exception.h"

using namespace fxn;

namespace {

// Drives a settings service that keeps text values in named sections, together with a store that
// holds a tree of registry-like keys in a file. Setters turn typed values into text and raise a
// change event; getters parse the text and fall back to the caller's default. Changes stay in
// memory until SaveSettingsToRegistry writes them below the given key, and
// LoadSettingsFromRegistry brings them back. SetRegistryStore comes before either, and services
// given the same path share one file.
const QString kKey = QStringLiteral("Software\\Korvex Software\\Folionix\\V7\\Settings");

// gtest builds a new fixture for each test, so no test sees another's sections or file.
struct SettingsFixture : ::testing::Test {
    // Declared first because the store takes its path from it. Members are destroyed in reverse
    // order, so the folder also outlives the store and the service.
    QTemporaryDir dir;
    settings::RegistryStore store{dir.filePath("registry.json")};
    TFxnServiceSettings s;
    SettingsFixture() { s.SetRegistryStore(store); }
};

}  // namespace

TEST_F(SettingsFixture, SectionsAreTrimmedAndIgnoreCase) {
    s.SetSettingValue("ScriptEditor", "FontName", QStringLiteral("Mono"));
    EXPECT_EQ(s.GetSettingValueAsString(" ScriptEditor ", "fontname", "x"), "Mono");
    EXPECT_EQ(s.GetSettingValueAsString("SCRIPTEDITOR", "FontName", "x"), "Mono");
    EXPECT_EQ(s.GetSettingValueAsString("ScriptEditor", "Missing", "x"), "x");
    // The section keeps its trimmed first spelling, and reading it in capitals added no second
    // one.
    EXPECT_EQ(s.SectionNames(), QStringList{"ScriptEditor"});
    // A name made only of blanks is empty after trimming, and getters reject it just as setters
    // do.
    EXPECT_THROW(s.GetSettingValueAsString("  ", "k", ""), Exception);
    try {
        s.SetSettingValue("", "k", 1);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid settings section: empty sections not allowed.");
    }
}

TEST_F(SettingsFixture, TextFormsOfTheTypes) {
    s.SetSettingValue("S", "b", true);
    EXPECT_EQ(s.GetSettingValueAsString("S", "b", ""), "-1");
    s.SetSettingValue("S", "b", false);
    EXPECT_EQ(s.GetSettingValueAsString("S", "b", ""), "0");
    // The words true and false are read in any case, and a number is true unless it is 0. Other
    // text gives the default, which the loop sets to true.
    struct BoolCase {
        const char* text;
        bool expected;
    } boolCases[] = {{"-1", true},
                     {"True", true},
                     {"tRUE", true},
                     {"0", false},
                     {"false", false},
                     {"2", true},
                     {"yes", true /* default */},
                     {"", true}};
    for (const BoolCase& c : boolCases) {
        s.SetSettingValue("S", "t", c.text);
        EXPECT_EQ(s.GetSettingValueAsBool("S", "t", true), c.expected) << c.text;
    }
    // The last row left an empty text behind. With the default now false the answer changes too,
    // which shows that it comes from the default.
    EXPECT_FALSE(s.GetSettingValueAsBool("S", "t" /* "" */, false));

    // A "$" starts a hexadecimal number: $1F is 16 + 15 = 31, and $FFFFFFFF fills all 32 bits and
    // so reads as -1. Trailing letters, an empty text or a number too large for an int give the
    // default, 5.
    struct IntCase {
        const char* text;
        int expected;
    } intCases[] = {{"42", 42},   {"-7", -7}, {"$1F", 31},       {"$FFFFFFFF", -1},
                    {"12abc", 5}, {"", 5},    {"99999999999", 5}};
    for (const IntCase& c : intCases) {
        s.SetSettingValue("S", "i", c.text);
        EXPECT_EQ(s.GetSettingValueAsInteger("S", "i", 5), c.expected) << c.text;
    }

    s.SetSettingValue("S", "f", 1.25);
    EXPECT_EQ(s.GetSettingValueAsString("S", "f", ""), "1.25");
    // Large values are written with a capital E and no plus sign.
    s.SetSettingValue("S", "f", 1e20);
    EXPECT_EQ(s.GetSettingValueAsString("S", "f", ""), "1E20");
    // A comma is not a decimal sign in the stored form, so the whole text is rejected and the
    // default comes back.
    s.SetSettingValue("S", "f", "1,5");
    EXPECT_EQ(s.GetSettingValueAsFloat("S", "f", 9.0L), 9.0L);

    // Items are joined with "|". One that contains a bar or a quote is put in quotes with its
    // inner quotes doubled, and the empty last item shows only as the closing bar. Reading it back
    // must still give four items.
    const QStringList list{"a", "b|c", "say \"hi\"", ""};
    s.SetSettingValue("S", "l", &list);
    EXPECT_EQ(s.GetSettingValueAsString("S", "l", ""), "a|\"b|c\"|\"say \"\"hi\"\"\"|");
    EXPECT_EQ(s.GetSettingValueAsList("S", "l"), list);
    const QStringList fallback{"x"};
    // The fallback is used only when the key is missing; without one the result is an empty list.
    EXPECT_EQ(s.GetSettingValueAsList("S", "none", &fallback), fallback);
    EXPECT_TRUE(s.GetSettingValueAsList("S", "none").isEmpty());

    // A variant is stored in the form of the type it holds, so true becomes "-1" here as well, not
    // "true".
    s.SetSettingValue("S", "v", QVariant(true));
    EXPECT_EQ(s.GetSettingValueAsString("S", "v", ""), "-1");
    s.SetSettingValue("S", "v", QVariant(0.5));
    EXPECT_EQ(s.GetSettingValueAsString("S", "v", ""), "0.5");
    s.SetSettingValue("S", "v", QVariant(17));
    EXPECT_EQ(s.GetSettingValueAsString("S", "v", ""), "17");
}

TEST_F(SettingsFixture, FloatsDoNotDependOnTheLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string saved = old ? old : "C";
    // German writes a decimal comma, so a conversion that followed the default locale would store
    // "3,14159".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; Qt's default is what counts
    s.SetSettingValue("S", "f", 3.14159);
    EXPECT_EQ(s.GetSettingValueAsString("S", "f", ""), "3.14159");
    EXPECT_DOUBLE_EQ(double(s.GetSettingValueAsFloat("S", "f", 0)), 3.14159);
    // Both locales are process-wide and would otherwise leak into later tests.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(SettingsFixture, EverySetFiresTheChangeEvent) {
    std::vector<QStringList> seen;
    s.OnSettingValueChanged().Add([&](QString sec, QString key, QString prev, QString next) {
        seen.push_back({sec, key, prev, next});
    });
    s.SetSettingValue(" A ", "k", QStringLiteral("1"));
    // Setting the same value again still raises the event. Its previous value "1" shows that " A "
    // and "a" are one section.
    s.SetSettingValue("a", "k", QStringLiteral("1"));
    s.SetSettingValue("a", "k", (const QStringList*)nullptr);  // absent list: nothing at all
    // Checked with ASSERT because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    // The event passes the section as the caller wrote it, untrimmed, and gives an empty text for
    // a value that did not exist.
    EXPECT_EQ(seen[0], (QStringList{" A ", "k", "", "1"}));
    EXPECT_EQ(seen[1], (QStringList{"a", "k", "1", "1"}));
}

TEST_F(SettingsFixture, CountersNeverGoBelowZeroAndLockLoadBlocksLoading) {
    // An end without a begin is ignored. If the count went to -1, the next begin would only bring
    // it back to 0.
    s.EndUpdate();
    EXPECT_EQ(s.UpdateCount(), 0);
    s.EndLockLoad();
    EXPECT_EQ(s.LockLoadCount(), 0);

    s.SetSettingValue("Saved", "k", QStringLiteral("disk"));
    s.SaveSettingsToRegistry(kKey);
    // Memory and file now differ, so the value read below tells whether the load took place.
    s.SetSettingValue("Saved", "k", QStringLiteral("memory"));
    s.BeginLockLoad();
    s.LoadSettingsFromRegistry(kKey);
    EXPECT_EQ(s.GetSettingValueAsString("Saved", "k", ""), "memory");
    // Brings the count back to 0, after which the same load goes through and overwrites the value
    // in memory.
    s.EndLockLoad();
    s.LoadSettingsFromRegistry(kKey);
    EXPECT_EQ(s.GetSettingValueAsString("Saved", "k", ""), "disk");
}

TEST_F(SettingsFixture, SaveAndLoadRoundTripSectionsAsSubkeys) {
    s.SetSettingValue("ScriptEditor", "FontSize", 10);
    s.SetSettingValue("ScriptEditor", "ShowGutter", true);
    s.SetSettingValue("Other", "Name", QStringLiteral("x\ny"));
    s.GetSettingValueAsString("Empty", "k", "");  // a getter creates the section
    s.SaveSettingsToRegistry(kKey);

    const settings::RegistryKey root = store.read();
    const settings::RegistryKey* key = root.openKey(kKey);
    ASSERT_NE(key, nullptr);
    // Sections are saved in the order in which they were first used, the empty one included.
    EXPECT_EQ(key->keyNames(), (QStringList{"ScriptEditor", "Other", "Empty"}));
    EXPECT_EQ(key->subKey("ScriptEditor")->readString("ShowGutter"), "-1");

    // Starts with nothing in memory, so whatever it returns must have come from the file.
    TFxnServiceSettings again;
    again.SetRegistryStore(store);
    again.LoadSettingsFromRegistry(kKey);
    EXPECT_EQ(again.SectionNames(),
              (QStringList{"ScriptEditor", "Other"}));  // empty subkey: no values
    EXPECT_EQ(again.GetSettingValueAsInteger("ScriptEditor", "FontSize", 0), 10);
    EXPECT_TRUE(again.GetSettingValueAsBool("ScriptEditor", "ShowGutter", false));
    EXPECT_EQ(again.GetSettingValueAsString("Other", "Name", ""), "x\ny");
}

TEST_F(SettingsFixture, SavingReplacesOnlyItsOwnKey) {
    ASSERT_TRUE(store.edit([](settings::RegistryKey& root) {
        // Lies beside the settings key, under their common parent, so saving must leave it alone.
        root.createKey("Software\\Korvex Software\\Folionix\\V7").writeString("LangChanged", "1");
        // Lies below the settings key but is no section in memory, so saving removes it.
        root.createKey(kKey + "\\Stale").writeString("Old", "gone");
    }));
    s.SetSettingValue("Fresh", "k", QStringLiteral("v"));
    s.SaveSettingsToRegistry(kKey);
    const settings::RegistryKey root = store.read();
    EXPECT_EQ(root.openKey("Software\\Korvex Software\\Folionix\\V7")->readString("LangChanged"),
              "1");
    EXPECT_EQ(root.openKey(kKey)->keyNames(), QStringList{"Fresh"});
}

TEST_F(SettingsFixture, ANumberValueEndsTheLoadKeepingWhatWasRead) {
    ASSERT_TRUE(store.edit([](settings::RegistryKey& root) {
        settings::RegistryKey& sec = root.createKey(kKey + "\\ScriptEditor");
        sec.writeString("First", "1");
        // Values are read in the order they were written. One that is a number and not a text ends
        // the load there: "First" is already in, and "Third" is never reached.
        sec.writeInteger("Number", 5);
        sec.writeString("Third", "3");
    }));
    s.LoadSettingsFromRegistry(kKey);
    EXPECT_EQ(s.GetSettingValueAsString("ScriptEditor", "First", ""), "1");
    EXPECT_EQ(s.GetSettingValueAsString("ScriptEditor", "Third", "none"), "none");
    // The early end must not leave an update open.
    EXPECT_EQ(s.UpdateCount(), 0);
}

TEST(Settings, TwoProcessesSavingDifferentKeysBothKeepTheirs) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.json");
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            // Each child makes its own service and store after the fork, so the two share nothing
            // but the file.
            TFxnServiceSettings s;
            s.SetRegistryStore(settings::RegistryStore(path));
            // Repeated saves give the two processes many chances to overlap.
            for (int i = 0; i < 20; ++i) {
                s.SetSettingValue("S", QStringLiteral("k%1").arg(i), i);
                // Each process saves below its own key. A save that wrote back an outdated copy of
                // the whole tree would drop the other's key.
                s.SaveSettingsToRegistry(kKey + QStringLiteral("\\Instance%1").arg(p));
            }
            // Returning into the test instead would destroy the child's copy of the QTemporaryDir
            // and delete the folder that the other process still uses.
            _exit(0);
        }
    }
    // Both children must have ended before the file is judged.
    for (pid_t c : children) {
        int status = 0;
        waitpid(c, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 2; ++p) {
        TFxnServiceSettings s;
        s.SetRegistryStore(settings::RegistryStore(path));
        s.LoadSettingsFromRegistry(kKey + QStringLiteral("\\Instance%1").arg(p));
        // k19 is set just before the last of the 20 saves, so finding it shows that the final save
        // survived; a lost key would give -1.
        EXPECT_EQ(s.GetSettingValueAsInteger("S", "k19", -1), 19);
    }
}

TEST_F(SettingsFixture, LoadTakesEachSectionAsSettingItsValuesWould) {
    ASSERT_TRUE(store.edit([](settings::RegistryKey& root) {
        settings::RegistryKey& key = root.createKey(kKey);
        key.createSubKey("Plain").writeString("k", "1");
        // The store keeps this key and the next one apart, but trimmed and compared without case
        // they are one section, named after the first.
        key.createSubKey(" Spaced ").writeString("k", "2");
        key.createSubKey("spaced").writeString("j", "3");
        settings::RegistryKey& nested = key.createSubKey("Nested");
        nested.writeString("k", "4");
        // Loading goes one level deep, so this inner key is not read.
        nested.createSubKey("Inner").writeString("x", "5");
        // A key without values makes no section.
        key.createSubKey("NoValues");
    }));
    std::vector<QStringList> seen;
    s.OnSettingValueChanged().Add([&](QString sec, QString key, QString prev, QString next) {
        seen.push_back({sec, key, prev, next});
    });
    s.LoadSettingsFromRegistry(kKey);
    EXPECT_EQ(s.SectionNames(), (QStringList{"Plain", "Spaced", "Nested"}));
    // Loading raises the change event for each value, with the key name as stored, blanks
    // included. The previous values are empty because nothing was in memory.
    EXPECT_EQ(seen, (std::vector<QStringList>{{"Plain", "k", "", "1"},
                                              {" Spaced ", "k", "", "2"},
                                              {"spaced", "j", "", "3"},
                                              {"Nested", "k", "", "4"}}));
    EXPECT_EQ(s.GetSettingValueAsString("SPACED", "k", ""), "2");
    EXPECT_EQ(s.GetSettingValueAsString("Spaced", "J", ""), "3");

    // Saved back: sections hold values only.
    s.SaveSettingsToRegistry(kKey);
    const settings::RegistryKey root = store.read();
    const settings::RegistryKey* key = root.openKey(kKey);
    ASSERT_NE(key, nullptr);
    // Saving rewrites the key from the sections in memory, so the key without values is gone.
    EXPECT_EQ(key->keyNames(), (QStringList{"Plain", "Spaced", "Nested"}));
    EXPECT_TRUE(key->subKey("Nested")->subKeys().empty());
    // The values of the two spellings have been merged under one key, in the order they were
    // loaded.
    EXPECT_EQ(key->subKey("Spaced")->valueNames(), (QStringList{"k", "j"}));
}

TEST_F(SettingsFixture, ChangesAfterALoadStayInTheStoreUntilSaved) {
    ASSERT_TRUE(store.edit([](settings::RegistryKey& root) {
        settings::RegistryKey& key = root.createKey(kKey);
        key.createSubKey("A").writeString("k", "disk");
        key.createSubKey("B").writeString("k", "disk");
    }));
    s.LoadSettingsFromRegistry(kKey);
    // The next three changes cover an overwritten value, a new one and a cleared section; none of
    // them may reach the file yet.
    s.SetSettingValue("A", "k", QStringLiteral("memory"));
    s.SetSettingValue("A", "new", QStringLiteral("memory"));
    s.ClearSection("B");
    // The file and what others read of it are as they were.
    const settings::RegistryKey before = store.read();
    EXPECT_EQ(before.openKey(kKey + "\\A")->valueNames(), QStringList{"k"});
    EXPECT_EQ(before.openKey(kKey + "\\A")->readString("k"), "disk");
    EXPECT_EQ(before.openKey(kKey + "\\B")->readString("k"), "disk");
    TFxnServiceSettings other;
    other.SetRegistryStore(store);
    // A second service loading now must still get the old value.
    other.LoadSettingsFromRegistry(kKey);
    EXPECT_EQ(other.GetSettingValueAsString("A", "k", ""), "disk");

    s.SaveSettingsToRegistry(kKey);
    const settings::RegistryKey after = store.read();
    EXPECT_EQ(after.openKey(kKey + "\\A")->readString("k"), "memory");
    EXPECT_EQ(after.openKey(kKey + "\\A")->readString("new"), "memory");
    // The key itself is still there: clearing a section removes its values but not the section.
    EXPECT_TRUE(after.openKey(kKey + "\\B")->values().empty());
    // The other service works on what it loaded earlier, so a save elsewhere does not reach it
    // without a new load.
    EXPECT_EQ(other.GetSettingValueAsString("A", "k", ""), "disk");
}
