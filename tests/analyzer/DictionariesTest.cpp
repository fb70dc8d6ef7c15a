// The dictionary manager: dictionaries found in the three folders, the active set and its copy
// in the project, live spelling around bulk work.
#include "Fixture.h"

#include "data/client/Fxn.Data.Meta.h"

namespace fxn::test {
namespace {

// The slash at the end matters: the expected paths are built by joining this string directly to a
// file name such as "en_US.dic".
const QString kDebian = QStringLiteral("/usr/share/hunspell/");

// A linear search that returns a copy. An id that isn't listed gives a value-initialised entry, so
// a miss appears as a failed comparison of name or path in the caller. Since 0 can be a listed id
// too, the caller that looks for it compares the file path and not the id.
TFxnDictionaryInfo Find(const TFxnDictionaryInfoArray& aList, std::uint32_t anId) {
    for (const TFxnDictionaryInfo& d : aList)
        if (d.localeid == anId) return d;
    return {};
}

using DictionaryManager = DictionariesFixture;

// Runs against the dictionaries installed on the machine, so the real folder replaces the
// temporary one from SetUp. That has to happen before Start, which creates the manager and has the
// folders read. TearDown sets the folder back to an empty path.
TEST_F(DictionaryManager, DebiansFolderGivesOneDictionaryPerLocaleCode) {
    TFxnDictionaries::SetHunspellFolder(kDebian);
    // Stops before Start when the English package is absent. Only that package is tested here;
    // missing German files show up as failed cases in the loop below.
    ASSERT_TRUE(QFileInfo::exists(kDebian + "en_US.dic")) << "hunspell-en-us is not installed";
    Start();
    const TFxnDictionaryInfoArray list = Dictionaries().GetDictionariesList();
    struct Case {
        std::uint32_t id;
        const char* name;
        const char* file;
    } cases[] = {{1033, "English (United States)", "en_US.dic"},
                 {1031, "German (Germany)", "de_DE.dic"},
                 {4103, "German (Luxembourg)", "de_LU.dic"}};  // a link pair
    for (const Case& c : cases) {
        const TFxnDictionaryInfo d = Find(list, c.id);
        EXPECT_EQ(d.name, c.name) << c.id;
        EXPECT_EQ(d.dictionaryfile, kDebian + c.file);
        EXPECT_FALSE(d.active) << "every dictionary starts disabled";
    }
    // de_BE has no row of its own in the locale table.
    EXPECT_EQ(list.size(), std::size(cases));
    // The list is ordered by language name, not by id: 1033 comes first as "English", then 1031
    // and 4103 as "German (Germany)" and "German (Luxembourg)".
    EXPECT_TRUE(
        std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; }));
    EXPECT_EQ(Dictionaries().GetDictionariesCount(), 3);
    EXPECT_EQ(Dictionaries().GetActiveDictionariesCount(), 0);
    // The same word is tested before and after enabling, so the change in the answer comes from
    // the dictionary that was switched on.
    EXPECT_FALSE(Checker().IsMisspelled("teh")) << "nothing active: nothing misspelled";
    ASSERT_TRUE(Dictionaries().EnableDictionary(1033, true));
    EXPECT_TRUE(Checker().IsMisspelled("teh"));
    EXPECT_FALSE(Checker().IsMisspelled("the"));
}

// Id 1033 is offered by all three folders and 1036 by two of them; the user folder's file is
// expected for both. The "x" in the locales of b-user becomes id 0, which makes the third entry.
TEST_F(DictionaryManager, TheUserFolderWinsOverTheSystemFolderAndTheLastFileOverEarlierOnes) {
    // Each folder spells its word differently, so the checker's answers at the end tell which file
    // was really loaded for 1033.
    MakeInfoDictionary(systemFolder, "sys", "1033,1036", "colour");
    MakeInfoDictionary(userFolder, "a-user", "1033", "color");
    MakeInfoDictionary(userFolder, "b-user", "1036,x", "couleur");
    MakeHunspellPair(debian + "en_US", "center");
    Start();
    const TFxnDictionaryInfoArray list = Dictionaries().GetDictionariesList();
    ASSERT_EQ(list.size(), 3u) << "1033, 1036 and the id 0 of a locale that is not a number";
    EXPECT_EQ(Find(list, 1033).dictionaryfile, userFolder + "a-user.dic");
    EXPECT_EQ(Find(list, 1036).dictionaryfile, userFolder + "b-user.dic");
    EXPECT_EQ(Find(list, 0).grammarfile, userFolder + "b-user.aff");
    // The ".info" name stays in the plain entry; the lists show the language name.
    EXPECT_EQ(Dictionaries().GetDictionaryInfo(1033).name, "a-user");
    // MakeInfoDictionary writes this fixed date into every ".info" file.
    EXPECT_EQ(Dictionaries().GetDictionaryInfo(1033).updated.date(), QDate(2020, 5, 17));
    Dictionaries().EnableDictionary(1033, true);
    // The entry is a copy, so it is fetched after enabling to show the new state.
    const TFxnDictionaryInfo active = Dictionaries().GetDictionaryInfo(1033);
    EXPECT_TRUE(active.active);
    EXPECT_EQ(active.name, "English (United States)");
    // "color" stands only in a-user.dic and "colour" only in the system folder's file, so the pair
    // of answers rules out a mix of both.
    EXPECT_FALSE(Checker().IsMisspelled("color"));
    EXPECT_TRUE(Checker().IsMisspelled("colour"));
}

TEST_F(DictionaryManager, AnOversizedDescriptionIsLeftOutAndTheOthersLoad) {
    MakeInfoDictionary(userFolder, "good", "1033", "hello");
    // 2 << 20 is 2,097,152, so a short section head is followed by 2 MiB of semicolons.
    writeFile(userFolder + "huge.info", "[dictionary]\nlocale=1031\n" + QByteArray(2 << 20, ';'));
    Start();
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(Dictionaries().GetDictionariesList().size(), 1u);
    EXPECT_EQ(Dictionaries().GetDictionariesList()[0].localeid, 1033u);
}

// The manager's counts and the checker's count differ here: custom.dic takes a place in the
// checker, yet the manager reports no dictionary, and with no language dictionary even "qqqq"
// passes.
TEST_F(DictionaryManager, TheUserDictionaryIsNeverCountedNorChecksAlone) {
    writeFile(userFolder + "custom.dic", "Folionix\n");
    Start();
    EXPECT_EQ(Dictionaries().GetDictionariesCount(), 0);
    EXPECT_EQ(Dictionaries().GetActiveDictionariesCount(), 0);
    EXPECT_TRUE(Dictionaries().GetDictionariesList().empty());
    EXPECT_FALSE(Checker().IsMisspelled("qqqq"));
    ASSERT_EQ(Checker().Count(), 1);
    EXPECT_FALSE(Checker().Enabled(0)) << "disabled while no language dictionary exists";
}

// The cases share one manager and run in order, each starting from the set the previous one left.
// In the third, 1033 is still active from the second, others are kept, 1036 is added and 42 is
// unknown: the answer is false and the active set is 1033 and 1036. A repeated id also gives
// false, though the dictionary is enabled; an empty list gives true and clears the set.
TEST_F(DictionaryManager, EnablingAnswersWhetherEveryLocaleWasFound) {
    MakeInfoDictionary(userFolder, "en", "1033", "hello");
    MakeInfoDictionary(userFolder, "de", "1031", "hallo");
    MakeInfoDictionary(userFolder, "fr", "1036", "bonjour");
    Start();
    struct Case {
        QStringList list;
        bool disableOthers;
        bool result;
        QStringList active;
    } cases[] = {
        {{"1033", "1031"}, true, true, {"1031", "1033"}},
        {{"1033", "1033"}, true, false, {"1033"}},  // an id twice
        {{"1036", "42"}, false, false, {"1033", "1036"}},
        {{}, true, true, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Dictionaries().EnableDictionaries(c.list, c.disableOthers), c.result)
            << c.list.join(',').toStdString();
        EXPECT_EQ(ActiveIds(), c.active) << "in the checker's order";
    }
    // The last case left nothing active, so two dictionaries are enabled again to show what an
    // unknown id does to them without and with disabling the others.
    Dictionaries().EnableDictionaries({"1033", "1036"}, true);
    EXPECT_FALSE(Dictionaries().EnableDictionary(9999, false));
    EXPECT_EQ(ActiveIds().size(), 2);
    EXPECT_FALSE(Dictionaries().EnableDictionary(9999, true));
    EXPECT_TRUE(ActiveIds().isEmpty()) << "an unknown id still disables the others";
    // From an empty set, the first switch turns 1031 on and the second turns it off again.
    Dictionaries().SwitchDictionaryStatus(1031);
    EXPECT_EQ(ActiveIds(), QStringList{"1031"});
    Dictionaries().SwitchDictionaryStatus(1031);
    EXPECT_TRUE(ActiveIds().isEmpty());
    Dictionaries().EnableDictionaries({"1031", "1036"}, true);
    Dictionaries().DisableAllDictionaries();
    EXPECT_EQ(Dictionaries().GetActiveDictionariesCount(), 0);
    // Disabling changes only the active state; all three dictionaries stay listed.
    EXPECT_EQ(Dictionaries().GetDictionariesList().size(), 3u);
}

// The ".info" and ".aff" files remain, so the dictionary is still listed, can be enabled and
// counts as active. With no word list behind it, known and unknown words alike must pass instead
// of all being marked.
TEST_F(DictionaryManager, AMissingDicFileChecksNothing) {
    MakeInfoDictionary(userFolder, "broken", "1033", "hello");
    QFile::remove(userFolder + "broken.dic");
    Start();
    EXPECT_TRUE(Dictionaries().EnableDictionary(1033, true));
    EXPECT_EQ(Dictionaries().GetActiveDictionariesCount(), 1);
    for (const char* w : {"hello", "qqqq", "teh"}) EXPECT_FALSE(Checker().IsMisspelled(w)) << w;
}

TEST_F(DictionaryManager, AFrenchDictionarySeparatesWordsAtApostrophes) {
    MakeInfoDictionary(userFolder, "en", "1033", "hello");
    MakeInfoDictionary(userFolder, "fr", "3084", "homme");
    Start();
    // Counts the callbacks and ignores the positions. The text is split anew on each call, so the
    // result follows the dictionaries active at that moment.
    auto words = [this] {
        int n = 0;
        Checker().ForEachWord(u"l'homme", [&n](qsizetype, qsizetype) { ++n; });
        return n;
    };
    Dictionaries().EnableDictionary(1033, true);
    EXPECT_EQ(words(), 1);
    // With French active as well, "l'homme" splits into "l" and "homme"; with English alone it was
    // one word.
    Dictionaries().EnableDictionaries({"1033", "3084"}, true);
    EXPECT_EQ(words(), 2);
    EXPECT_FALSE(Checker().IsMisspelled("homme"));
    // Disabling French must bring back the single word, so the apostrophe rule may not outlast the
    // dictionary.
    Dictionaries().EnableDictionary(1033, true);
    EXPECT_EQ(words(), 1);
}

// Follows the list through a reload, an uninstall, saving and reopening. The project has to exist
// before the first EnableDictionaries, as the stored copy is read from that project's meta values.
TEST_F(DictionaryManager, TheActiveListLivesInTheProjectAndSurvivesAReload) {
    MakeInfoDictionary(userFolder, "en", "1033", "hello");
    MakeInfoDictionary(userFolder, "de", "1031", "hallo");
    MakeInfoDictionary(userFolder, "fr", "1036", "bonjour");
    Start();
    TFxnProjects& projects = connection->Projects();
    const QString file = path("dict.fxn");
    projects.NewProject(file);
    auto stored = [&] {
        return connection->ProjectsMeta().GetItemMetaStringValue(projects.GetProjectId(),
                                                                 "ActiveDictionaryList", "<none>");
    };
    // Written in the checker's order, whatever the order asked.
    Dictionaries().EnableDictionaries({"1036", "1033"}, true);
    EXPECT_EQ(stored(), "1033|1036");

    // A reload (new user folder, an install) keeps the set and the project's copy.
    Dictionaries().ReloadDictionaries();
    EXPECT_EQ(ActiveIds(), (QStringList{"1033", "1036"}));
    EXPECT_EQ(stored(), "1033|1036");
    // Removing the ".info" is enough to uninstall: this folder is read through those files, and
    // the word list left behind is no longer found.
    QFile::remove(userFolder + "fr.info");
    // Calls the global hook instead of the manager's method; both must keep the set.
    FxnReloadDictionaries();
    EXPECT_EQ(ActiveIds(), QStringList{"1033"}) << "what is no longer installed drops out";
    // The reload leaves the project's copy alone, so it still names 1036 while only 1033 is
    // active.
    EXPECT_EQ(stored(), "1033|1036");

    MakeInfoDictionary(userFolder, "fr", "1036", "bonjour");
    Dictionaries().ReloadDictionaries();
    ASSERT_TRUE(Dictionaries().EnableDictionaries({"1031", "1036"}, true));
    // Saved and closed before everything is disabled, so that the empty set can't replace the list
    // in the file.
    projects.SaveProject();
    projects.CloseProject();
    Dictionaries().DisableAllDictionaries();
    EXPECT_TRUE(ActiveIds().isEmpty());
    // Reopened, the shell's reaction makes exactly the stored ones active.
    projects.OpenProject(file, false);
    EXPECT_EQ(ActiveIds(), (QStringList{"1031", "1036"}));
    // Applying the stored list on opening must not count as a change by the user.
    EXPECT_FALSE(projects.GetProjectModified());
    EXPECT_FALSE(Checker().IsMisspelled("bonjour"));
    // "hello" is only in the English dictionary, which was not stored, so it must now be marked.
    EXPECT_TRUE(Checker().IsMisspelled("hello"));

    // ClearDictionaries alone still empties the project's list.
    Dictionaries().ClearDictionaries();
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(Dictionaries().GetDictionariesCount(), 0);
    projects.CloseProject();
}

TEST_F(DictionaryManager, ANewUserFolderIsReadAtOnce) {
    Start();
    EXPECT_EQ(Dictionaries().GetDictionariesCount(), 0);
    const QString other = path("elsewhere/");
    MakeInfoDictionary(other, "en", "1033", "hello");
    // No reload is called here: changing the setting must trigger it by itself.
    Settings().SetDictionariesUserPath(other);
    EXPECT_EQ(Dictionaries().GetDictionariesCount(), 1);
    // The user dictionary is the checker's last entry and must move to the new folder too.
    EXPECT_EQ(Checker().DicFile(Checker().Count() - 1), other + "custom.dic");
    // The settings come from the global service locator and outlive this fixture, so the path into
    // the temporary folder is not left in them.
    Settings().SetDictionariesUserPath(QString());
    // The hook lives as long as the manager, which the data connection frees.
    general.reset();
    connection.reset();
    EXPECT_FALSE(FxnReloadDictionaries);
    // With the hook empty, changing the path must simply do nothing more; reaching the end of the
    // test is the check.
    Settings().SetDictionariesUserPath(other);
    Settings().SetDictionariesUserPath(QString());
}

TEST_F(DictionaryManager, UserWordsGoToCustomDicInTheUserFolder) {
    MakeInfoDictionary(userFolder, "en", "1033", "hello");
    Start();
    Dictionaries().EnableDictionary(1033, true);
    EXPECT_TRUE(Checker().IsMisspelled("Folionix"));
    ASSERT_TRUE(Checker().AddWordToUserDictionary("Folionix"));
    EXPECT_FALSE(Checker().IsMisspelled("Folionix"));
    // The word is written alone, without the leading count that MakeHunspellPair puts into a
    // ".dic" file.
    EXPECT_EQ(readFile(userFolder + "custom.dic"), "Folionix\n");
    Dictionaries().ReloadDictionaries();
    // After the reload the word must still be known, now from custom.dic.
    EXPECT_FALSE(Checker().IsMisspelled("Folionix"));
}

// The editor side of live spelling, as the shell will give it.
class FakeLiveSpellHost : public IFxnLiveSpellHost {
public:
    TCurrentControl current = TCurrentControl::None;
    // The calls in the order they came. Tests compare the whole list, so an extra call fails as
    // well as a missing one.
    QStringList calls;
    TCurrentControl GetCurrentControl() override { return current; }
    void ClearLiveSpellMarks() override { calls << "clear"; }
    void StartLiveSpell() override { calls << "start"; }
};

// First without a host, then with one. The focused rich editor gets its own live spelling, started
// only when a dictionary is active, and check-as-you-type stays off; for any other control
// check-as-you-type goes on, and the marks are cleared when that control is Other.
TEST_F(DictionaryManager, LiveSpellingPausesAndResumesThroughTheEditorSide) {
    MakeInfoDictionary(userFolder, "en", "1033", "hello");
    Start();
    // Without an editor side, pausing only turns check-as-you-type off.
    Dictionaries().PauseLiveSpell();
    EXPECT_FALSE(Checker().CheckAsYouType());
    Dictionaries().UpdateLiveSpell();
    EXPECT_FALSE(Checker().CheckAsYouType());

    // Lives on the stack while the registration is global, so it is unregistered at the end of the
    // test.
    FakeLiveSpellHost host;
    SetLiveSpellHost(&host);
    using C = IFxnLiveSpellHost::TCurrentControl;
    struct Case {
        C current;
        bool dictionaryActive;
        bool checkAsYouType;
        QStringList calls;
    } cases[] = {
        {C::None, false, true, {}},
        {C::FocusedRichEditor, false, false, {}},
        {C::FocusedRichEditor, true, false, {"start"}},
        {C::Other, true, true, {"clear"}},
    };
    for (const Case& c : cases) {
        Dictionaries().EnableDictionaries(c.dictionaryActive ? QStringList{"1033"} : QStringList{},
                                          true);
        host.current = c.current;
        // Cleared after EnableDictionaries, so that only calls made by UpdateLiveSpell are
        // compared.
        host.calls.clear();
        Dictionaries().UpdateLiveSpell();
        EXPECT_EQ(Checker().CheckAsYouType(), c.checkAsYouType) << int(c.current);
        EXPECT_EQ(host.calls, c.calls) << int(c.current);
    }
    // The last case already recorded a "clear"; without this the pause's own call could not be
    // told apart.
    host.calls.clear();
    Dictionaries().PauseLiveSpell();
    EXPECT_EQ(host.calls, QStringList{"clear"});
    EXPECT_FALSE(Checker().CheckAsYouType());
    SetLiveSpellHost(nullptr);
}

}  // namespace
}  // namespace fxn::test
