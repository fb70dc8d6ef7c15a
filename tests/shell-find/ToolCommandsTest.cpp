// The spell command's caption follows the active dictionaries; the debug window shows the focused
// tree.
#include <QLabel>

#include "../shell-main/MainFixture.h"
#include "core/Fxn.Cli.Dictionaries.h"
#include "shell/m_Cli_ToolCommands.h"
#include "shell/w_Cli_Debug.h"

using namespace fxn;

namespace {

// Dictionaries with a fixed active list; everything else unused.
class ActiveList : public IFxnDictionaries {
public:
    explicit ActiveList(QStringList names) {
        for (const QString& n : names) active.push_back({.name = n, .active = true});
    }
    bool ReloadDictionaries() override { return true; }
    void ClearDictionaries() override {}
    void DisableAllDictionaries() override {}
    bool EnableDictionary(std::uint32_t, bool) override { return false; }
    bool EnableDictionaries(const QStringList&, bool) override { return false; }
    void SwitchDictionaryStatus(std::uint32_t) override {}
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
    spelling::SpellChecker& _SpellChecker() override { std::abort(); }
    TFxnDictionaryInfoArray active;
};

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
        EXPECT_EQ(FxnActiveDictionaryCaption(&list), QString::fromUtf8(c.caption));
        UpdateActiveDictionaryList(*general, &list);
        EXPECT_EQ(action("actnSpellLanguage")->text(), QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(FxnActiveDictionaryCaption(nullptr), QStringLiteral("No dictionaries enabled"));
}

TEST_F(ToolCommands, TheDebugWindowShowsTheFocusedTree) {
    newProjectWithTopics("Debug", {"One"});
    action("actnFocusPanelToc")->trigger();
    shelltest::settle();
    action("actnDebugWindow")->trigger();
    shelltest::settle();
    TwinDebug* debug = FxnDebugWindow();
    ASSERT_NE(debug, nullptr);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_TRUE(debug->lblObject->text().startsWith(QStringLiteral("fxn::ui::TreeList")))
        << debug->lblObject->text().toStdString();
    EXPECT_TRUE(debug->lblObject->text().contains(QStringLiteral("name: tvToc")));
    const QKeySequence keys = action("actnDebugWindow")->shortcut();
    EXPECT_EQ(keys, QKeySequence(QStringLiteral("Ctrl+Shift+Alt+D"))) << keys.toString().toStdString();
}
