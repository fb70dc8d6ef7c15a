// The spell command's caption follows the active dictionaries; the dictionaries install.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "../shell-main/MainFixture.h"
#include <QCheckBox>
#include <QListWidget>

#include "core/Fxn.Cli.Dictionaries.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/ui/SpellingOptions.h"
#include "shell/options/m_Cli_ToolCommands.h"
#include "shell/options/w_Cli_InstallDictionaries.h"

using namespace fxn;

namespace {

// Dictionaries with a fixed active list; everything else unused.
class ActiveList : public IFxnDictionaries {
public:
    // Each name becomes an active entry in the given order; the other fields keep their defaults.
    explicit ActiveList(QStringList names) {
        for (const QString& n : names) active.push_back({.name = n, .active = true});
    }
    bool ReloadDictionaries() override { return true; }
    void ClearDictionaries() override {}
    void DisableAllDictionaries() override {}
    bool EnableDictionary(std::uint32_t, bool) override { return false; }
    bool EnableDictionaries(const QStringList&, bool) override { return false; }
    void SwitchDictionaryStatus(std::uint32_t) override {}
    // Both counts and both lists come from the same vector, so in this fake no dictionary is ever
    // installed but inactive.
    int GetDictionariesCount() override { return int(active.size()); }
    int GetActiveDictionariesCount() override { return int(active.size()); }
    TFxnDictionaryInfoArray GetDictionariesList() override { return active; }
    TFxnDictionaryInfoArray GetActiveDictionariesList() override { return active; }
    TFxnDictionaryInfo GetDictionaryInfo(std::uint32_t) override { return {}; }
    bool InstallOOoDictionay(const QString&) override { return false; }
    void NotifyActiveDictionariesChange(void*, bool) override {}
    void SaveActiveDictionariesToProject() override {}
    void PauseLiveSpell() override {}
    void UpdateLiveSpell() override {}
    // A reference has to be returned and there is no checker to give. Code under test that asked
    // for it would end the whole test program instead of going on with a made-up object.
    spelling::SpellChecker& _SpellChecker() override { std::abort(); }
    TFxnDictionaryInfoArray active;
};

// The tests go from the caption function with a fixed list to the real commands. The later ones
// build a package with englishPackage(), install it and work through modal dialogs. whenModal()
// takes the steps to perform in the dialog and must be called before the action is triggered,
// because trigger() returns only after the dialog has closed.
class ToolCommands : public shelltest::MainWindow {};

}  // namespace

TEST_F(ToolCommands, TheSpellCaptionNamesTheActiveDictionaries) {
    struct Case {
        QStringList names;
        const char* caption;
    } cases[] = {
        {{}, "No dictionaries enabled"},
        {{"German (Germany)", "English (United States)"},
         "German (Germany); English (United States)"},
    };
    for (const Case& c : cases) {
        ActiveList list(c.names);
        // The caption is checked twice: as the function returns it, and as the action shows it
        // after the update. German stays before English, so the names keep the list's order and
        // are not sorted.
        EXPECT_EQ(FxnActiveDictionaryCaption(&list), QString::fromUtf8(c.caption));
        UpdateActiveDictionaryList(*general, &list);
        EXPECT_EQ(action("actnSpellLanguage")->text(), QString::fromUtf8(c.caption));
    }
    // No dictionaries object at all gives the same caption as an empty list.
    EXPECT_EQ(FxnActiveDictionaryCaption(nullptr), QStringLiteral("No dictionaries enabled"));
}

namespace {

// An extension package of Debian's en_US dictionary files for a locale, packed with zip.
QString englishPackage(const QString& aFolder, const char* aLocale = "en-US") {
    // Each locale gets its own source folder and package name, so several packages can be built in
    // one test folder.
    const QString source = aFolder + QStringLiteral("/oxt-") + QLatin1String(aLocale);
    QDir().mkpath(source);
    // Needs the hunspell en_US files at this path, and the zip program further down. The word
    // files are the same for each locale; only the locale named in dictionaries.xcu differs.
    for (const char* ext : {"aff", "dic"})
        QFile::copy(QStringLiteral("/usr/share/hunspell/en_US.") + QLatin1String(ext),
                    source + QStringLiteral("/en_US.") + QLatin1String(ext));
    QFile xcu(source + QStringLiteral("/dictionaries.xcu"));
    xcu.open(QIODevice::WriteOnly);
    xcu.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:component-data xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" oor:name=\"Linguistic\" "
        "oor:package=\"org.openoffice.Office\">\n"
        " <node oor:name=\"ServiceManager\">\n  <node oor:name=\"Dictionaries\">\n"
        "   <node oor:name=\"HunSpellDic_en_US\" oor:op=\"fuse\">\n"
        "    <prop oor:name=\"Locations\" oor:type=\"oor:string-list\">"
        "<value>%origin%/en_US.aff %origin%/en_US.dic</value></prop>\n"
        "    <prop oor:name=\"Format\" oor:type=\"xs:string\"><value>DICT_SPELL</value>"
        "</prop>\n"
        "    <prop oor:name=\"Locales\" oor:type=\"oor:string-list\"><value>" +
        QByteArray(aLocale) +
        "</value></prop>\n   </node>\n  </node>\n </node>\n</oor:component-data>\n");
    // Closing writes out buffered data, so zip reads the complete file.
    xcu.close();
    const QString target = aFolder + QLatin1Char('/') + QLatin1String(aLocale) + ".oxt";
    QProcess zip;
    // Packing "." from inside the source folder puts dictionaries.xcu at the top of the archive,
    // without a folder in front. The target lies outside that folder, so the archive does not pack
    // itself.
    zip.setWorkingDirectory(source);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), target, "."});
    zip.waitForFinished(60000);
    // An empty path tells the caller that zip failed.
    return zip.exitCode() == 0 ? target : QString();
}

}  // namespace

TEST_F(ToolCommands, InstallDictionariesTakesAnExtensionAndRefusesAnythingElse) {
    IFxnDictionaries* dictionaries = connection->Dictionaries();
    ASSERT_NE(dictionaries, nullptr);
    const QString package = englishPackage(dir.path());
    ASSERT_FALSE(package.isEmpty());
    struct Case {
        QString path;
        bool installed;
    } cases[] = {{QString(), false}, {path("nothing.oxt"), false}, {package, true}};
    // The package comes last; the two refusals before it are an empty path and a file that does
    // not exist.
    for (const Case& c : cases) {
        shown.clear();
        bool open = false;
        shelltest::whenModal([&](QWidget* w) {
            auto* d = qobject_cast<TwinInstallDictionaries*>(w);
            ASSERT_NE(d, nullptr);
            d->edDictionaryPath->setText(c.path);
            d->btnCreateProject->click();
            // A refusal leaves the dialog open for another try, so it has to be cancelled here, or
            // trigger() would not return. A success closes it.
            open = d->isVisible();
            if (open) d->btnCancel->click();
        });
        action("actnManageDictionaries")->trigger();
        EXPECT_EQ(open, !c.installed) << c.path.toStdString();
        // Each attempt gives exactly one message, and back() needs it to be there. The exact text
        // is compared only for success; a refusal just has to say something else.
        ASSERT_EQ(shown.size(), 1u) << c.path.toStdString();
        EXPECT_EQ(shown.back().Msg == "The specified dictionary has been installed.", c.installed)
            << shown.back().Msg.toStdString();
    }
    bool listed = false;
    for (const TFxnDictionaryInfo& d : dictionaries->GetDictionariesList())
        listed = listed || d.localeid == 1033;
    EXPECT_TRUE(listed);
    // Only web addresses open from the information label.
    using L = TFxnInstallDictionariesLogic;
    EXPECT_EQ(L::DownloadPage("https://example.org/dicts"),
              QStringLiteral("https://example.org/dicts"));
    // Other schemes, and an address without one such as example.org, give the default page.
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "example.org"})
        EXPECT_EQ(L::DownloadPage(bad), QLatin1String(L::kDefaultDownloadPage)) << bad;
}

TEST_F(ToolCommands, SpellingOptionsSetTheActiveDictionariesAndTheLiveCheck) {
    newProjectWithTopics("Spell", {"One"});
    IFxnDictionaries* dictionaries = connection->Dictionaries();
    ASSERT_NE(dictionaries, nullptr);
    const QString package = englishPackage(dir.path());
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(dictionaries->InstallOOoDictionay(package));
    const int count = dictionaries->GetDictionariesCount();
    ASSERT_GT(count, 0);
    // Read once before the loop. Both rounds set the opposite of it, so the second also shows that
    // the live check keeps its setting while all dictionaries are switched off.
    const bool liveBefore = dictionaries->_SpellChecker().CheckAsYouType();
    for (const bool enable : {true, false}) {
        shelltest::whenModal([&](QWidget* w) {
            auto* d = qobject_cast<ui::SpellingOptionsDialog*>(w);
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->Dictionaries()->count(), count);
            for (int i = 0; i < count; ++i)
                d->Dictionaries()->item(i)->setCheckState(enable ? Qt::Checked : Qt::Unchecked);
            d->CheckAsYouType()->setChecked(!liveBefore);
            d->accept();
        });
        action("actnSpellOptions")->trigger();
        EXPECT_EQ(dictionaries->GetActiveDictionariesCount(), enable ? count : 0);
        EXPECT_EQ(dictionaries->_SpellChecker().CheckAsYouType(), !liveBefore);
        // The caption has to follow by itself after the dialog is accepted; the test makes no
        // update call of its own.
        EXPECT_EQ(action("actnSpellLanguage")->text() == "No dictionaries enabled", !enable);
    }
    // Cancel changes nothing.
    shelltest::whenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    action("actnSpellOptions")->trigger();
    EXPECT_EQ(dictionaries->GetActiveDictionariesCount(), 0);
}

TEST_F(ToolCommands, AFrenchDictionarySplitsWordsAtApostrophes) {
    newProjectWithTopics("Apostrophes", {"One"});
    IFxnDictionaries* dictionaries = connection->Dictionaries();
    ASSERT_NE(dictionaries, nullptr);
    // Both packages hold the same English words, so a difference in splitting can only come from
    // the locale.
    for (const char* locale : {"en-US", "fr-CA"})
        ASSERT_TRUE(dictionaries->InstallOOoDictionay(englishPackage(dir.path(), locale)));
    spelling::SpellChecker& checker = dictionaries->_SpellChecker();
    struct Case {
        // 1033 is en-US and 3084 is fr-CA. One active French dictionary is enough to split at
        // apostrophes, even next to English. The third case returns to English alone, so it also
        // needs EnableDictionaries() to replace the active set rather than add to it.
        QStringList active;
        bool apostropheInWord;
    } cases[] = {{{"1033"}, true}, {{"1033", "3084"}, false}, {{"1033"}, true}};
    for (const Case& c : cases) {
        dictionaries->EnableDictionaries(c.active, true);
        dictionaries->NotifyActiveDictionariesChange(dictionaries, false);
        EXPECT_EQ(checker.ApostropheInWord(), c.apostropheInWord)
            << c.active.join(',').toStdString();
    }
}
