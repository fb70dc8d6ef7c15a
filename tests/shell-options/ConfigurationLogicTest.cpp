// The options dialog's rules over a settings model and a settings store of their own files: what
// is shown, what OK stores and Cancel does not, the language, the shortcuts and the resets.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/Fxn.Cli.Types.h"
#include "core/base/Fxn.Services.Settings.h"
#include "core/base/u_Fxn_Utils.h"
#include "shell/options/u_Cli_ConfigurationLogic.h"

using namespace fxn;
using L = TFxnConfigurationLogic;

namespace {

// Records what the dialog asks of the program.
struct FakeHost : IFxnConfigurationHost {
    bool projectOpen = false;
    // The reply to each question; a test sets it to false to play a user who says no.
    bool answer = true;
    QStringList log;  // every call in order
    // The same number that ExtensionToLocale gives for "en", so English is the active language
    // unless a test changes it.
    int activeLangId = 9;
    QString savedLocale;

    bool ProjectIsOpen() override { return projectOpen; }
    // The prefix keeps the kind of question in the log, so one comparison checks the text and
    // whether it was put as a warning.
    bool Ask(const QString& q, bool warning) override {
        log << (warning ? "warn:" : "ask:") + q;
        return answer;
    }
    void ShowError(const QString& m) override { log << "error:" + m; }
    void ShowInformation(const QString& m) override { log << "info:" + m; }
    void PostToAllForms(int m) override { log << "post:" + QString::number(m); }
    void SettingsChanged() override { log << QStringLiteral("changed"); }
    void QuitProgram() override { log << QStringLiteral("quit"); }
    // English is not listed here although the dialog offers it: the logic adds it itself, which is
    // why the tests expect three languages.
    QStringList LanguageResourceList() override { return {"de", "fr-CA"}; }
    std::uint32_t ExtensionToLocale(const QString& c) override {
        return c == "en" ? 9 : c == "de" ? 7 : c == "fr-CA" ? 0x0C0C : 0;
    }
    // The names are given in small letters on purpose. The dialog shows them with a capital, so
    // the tests can see that the logic does the capitalising.
    QString LocaleName(std::uint32_t l, bool native, const QString&) override {
        if (l == 9) return "english";
        if (l == 7) return native ? "deutsch" : "german";
        return native ? "français (Canada)" : "french (Canada)";
    }
    int ActiveLangId(int) override { return activeLangId; }
    // The code is kept for a direct check and also logged, because its place between the other
    // calls matters.
    void SaveAppLocale(const QString& c) override {
        savedLocale = c;
        log << "locale:" + c;
    }
};

const QString kFxnKey = QLatin1String(kFxnSettingsKey);

// The order of the members counts: the store's file lies in the directory and the model is built
// on the store. Members are destroyed in reverse, so the logic goes before the model, the services
// and the host it works with.
struct ConfigurationFixture : ::testing::Test {
    QTemporaryDir dir;
    settings::RegistryStore store{dir.filePath(QStringLiteral("registry.json"))};
    std::unique_ptr<TFxnCliOptionsSettings> model = std::make_unique<TFxnCliOptionsSettings>(store);
    TFxnServiceSettings svc;
    TFxnCliServiceSynEdit synedit;
    FakeHost host;
    std::unique_ptr<L> logic;

    void SetUp() override {
        // The settings service needs its store before the logic loads, since Load reads the script
        // editor's values through it.
        svc.SetRegistryStore(store);
        logic = std::make_unique<L>(*model, svc, synedit, host);
        logic->Load();
    }
    static int check(const char* name) {
        const auto& f = L::CheckFields();
        for (std::size_t i = 0; i < f.size(); ++i)
            if (qstrcmp(f[i].Name, name) == 0) return int(i);
        // An unknown name marks the test as failed but still returns a usable index, so the test
        // runs on and later failures may only follow from this one.
        ADD_FAILURE() << name;
        return 0;
    }
};

}  // namespace

TEST_F(ConfigurationFixture, OkStoresEveryPageAndASecondModelRereadsIt) {
    logic->SetCheck(check("cbShowRuler"), true);
    // The box and the setting have opposite senses: clearing the built-in choice must be stored as
    // using the system's, which the check after rereading expects to be true.
    logic->SetCheck(check("cbUseBuiltInChmDecompiler"), false);  // the system's decompiler
    logic->SetCheck(check("cbSyntaxHighlighterConvertParagraphs"), false);
    logic->SetText(L::TextFieldIndex("edKindleGenPath"), "/opt/kindlegen");
    logic->SetText(L::TextFieldIndex("edPathBackup"), dir.filePath("backup"));
    logic->SetHttpPortText("9090");
    logic->SetFontName("DejaVu Sans Mono");
    logic->SetFontSize(14);
    logic->SetScriptValue("TabWidth", 8);
    logic->SetScriptValue("WordWrap", true);
    logic->SetShortcut("ZoomPlus", TextToShortCut("Ctrl+Shift+P"));
    logic->Store();
    // The whole log is compared, so an extra call fails too. No locale entry appears, because the
    // language was not changed.
    EXPECT_EQ(host.log,
              (QStringList{"post:" + QString::number(CM_RefreshRssFeedDisplay), "changed"}));
    // Store leaves the script editor's values in the settings service; they reach the registry
    // only with this call, and the second service below reads them from there.
    svc.SaveSettingsToRegistry(kFxnKey + "\\Settings");

    TFxnCliOptionsSettings again(store);
    EXPECT_TRUE(again.GetShowRuler());
    EXPECT_TRUE(again.GetChmDecompilerUseSystem());
    EXPECT_FALSE(again.GetSyntaxHighlighterConvertParagraphs());
    EXPECT_EQ(again.GetKindleGenUserPath(), "/opt/kindlegen");
    // Set without a final slash and read back with one, so callers can append a file name
    // directly.
    EXPECT_EQ(again.GetBackupUserPath(), dir.filePath("backup") + "/");
    EXPECT_EQ(again.GetHttpServerPortDefault(), 9090);
    EXPECT_EQ(again.GetSyntaxHighlighterFontName(), "DejaVu Sans Mono");
    EXPECT_EQ(again.GetSyntaxHighlighterFontSize(), 14);
    // Entered as Ctrl+Shift+P and read as Shift+Ctrl+P: the key is kept as a code, and its text is
    // made afresh with the modifiers in a fixed order.
    EXPECT_EQ(again.GetShortCutFor("ZoomPlus").FShortCutText, "Shift+Ctrl+P");
    TFxnServiceSettings svcAgain;
    svcAgain.SetRegistryStore(store);
    svcAgain.LoadSettingsFromRegistry(kFxnKey + "\\Settings");
    // The fallback values here, 0 and false, differ from what was stored, so a value that got lost
    // can't pass unnoticed.
    EXPECT_EQ(svcAgain.GetSettingValueAsInteger(kFxnScriptEditorSection, "TabWidth", 0), 8);
    EXPECT_TRUE(svcAgain.GetSettingValueAsBool(kFxnScriptEditorSection, "WordWrap", false));
}

TEST_F(ConfigurationFixture, CancelLeavesTheModelButAPathResetActsAtOnce) {
    const int output = L::TextFieldIndex("edPathOutput");
    model->SetOutputUserPath(dir.filePath("out"));
    model->SetStylesUserPath(dir.filePath("styles"));
    // The fixture has already loaded once; the paths set on the model since then reach the dialog
    // only by loading again.
    logic->Load();
    logic->SetCheck(check("cbShowRss"), true);
    logic->SetText(L::TextFieldIndex("edPathStyles"), "/elsewhere");
    // Unlike the two edits above, which wait for Store, this writes to the model at once and
    // returns the path to show.
    const QString shown = logic->ResetPath(output);
    // Cancel: nothing is stored; the reset path is the default already.
    EXPECT_FALSE(model->GetShowRss());
    EXPECT_EQ(model->GetStylesUserPath(), dir.filePath("styles") + "/");
    EXPECT_EQ(model->GetOutputUserPath(), shown);
    // Only the end is compared, as the folder in front of it depends on the machine and the user.
    EXPECT_TRUE(shown.endsWith("Folionix/Output/")) << shown.toStdString();
    EXPECT_TRUE(host.log.isEmpty());
}

TEST_F(ConfigurationFixture, ThePortIsAnIntegerElseTheDefault) {
    const struct {
        const char* text;
        int port;
    } cases[] = {{"8081", 8081}, {" 65535 ", 65535}, {"", 8080},   {"abc", 8080},
                 {"0", 8080},    {"65536", 8080},    {"-1", 8080}, {"80x", 8080}};
    // Blanks around the number are ignored, and the range runs from 1 to 65535. The text must be a
    // number as a whole: 80x is not read as 80 but gives the default, 8080.
    for (const auto& c : cases) EXPECT_EQ(L::PortFromText(c.text), c.port) << c.text;
}

TEST_F(ConfigurationFixture, TheLanguageListAndTheRestartMessage) {
    ASSERT_EQ(logic->Languages().size(), 3u);
    EXPECT_EQ(logic->Languages()[0].Text, "English (English)");
    EXPECT_EQ(logic->Languages()[1].Text, "Deutsch (German)");
    EXPECT_EQ(logic->Languages()[1].FName, "Deutsch");
    EXPECT_EQ(logic->Languages()[2].FCode, "fr-CA");
    EXPECT_EQ(logic->Languages()[2].FLocale, 0x0C0Cu);
    EXPECT_EQ(logic->LanguageIndex(), 0);
    EXPECT_EQ(logic->InitialLangCode(), "en");

    // The active language again: nothing stored, no message.
    logic->Store();
    EXPECT_TRUE(host.savedLocale.isEmpty());
    // The message is about a change, so storing with the language left as it was must not bring it
    // up.
    EXPECT_FALSE(host.log.join("|").contains("info:"));

    // Another one: stored, and the message after the settings-changed event.
    host.log.clear();
    logic->SetLanguageIndex(1);
    logic->Store();
    // The locale is saved before the settings-changed event, so listeners already find the new
    // one, and the message to the user comes last.
    EXPECT_EQ(host.log,
              (QStringList{"post:" + QString::number(CM_RefreshRssFeedDisplay), "locale:de",
                           "changed", "info:" + L::LanguageChangedMessage()}));

    // An active language not in the list selects nothing; choosing none stores nothing.
    host.activeLangId = 0x0410;
    host.log.clear();
    host.savedLocale.clear();
    logic->Load();
    EXPECT_EQ(logic->LanguageIndex(), -1);
    EXPECT_TRUE(logic->InitialLangCode().isEmpty());
    // With an index of -1 there is no code to save; Store has to cope with that and leave the
    // locale alone.
    logic->Store();
    EXPECT_TRUE(host.savedLocale.isEmpty());
}

TEST_F(ConfigurationFixture, ShortcutRowsShowTheKeysAndWriteOnlyPendingOnes) {
    ASSERT_EQ(L::ShortcutRows().size(), 15u);
    const struct {
        const char* id;
        const char* text;
    } defaults[] = {{"FocusPanelToc", "Ctrl+F2"},    {"FocusPanelTopicProperties", "Ctrl+F7"},
                    {"StyleNormal", "Shift+Ctrl+N"}, {"StylePromotePara", "Shift+Alt+Left"},
                    {"StyleHeading3", "Ctrl+Alt+3"}, {"ZoomPlus", "Ctrl+Num +"},
                    {"ZoomReset", "Ctrl+Num 0"}};
    for (const auto& d : defaults) {
        EXPECT_EQ(logic->ShortcutText(d.id), d.text) << d.id;
        // No user key is stored yet, so the value in effect must be the model's default. The text
        // column checks how that code is written out.
        EXPECT_EQ(logic->ShortcutValue(d.id), model->GetDefaultShortCutFor(d.id)) << d.id;
    }
    // A user key shows; "Reset" makes the default pending.
    model->SetShortCutFor("ZoomMinus", TextToShortCut("F11"));
    logic->Load();
    EXPECT_EQ(logic->ShortcutText("ZoomMinus"), "F11");
    // Only the dialog's pending value changes here. The model keeps F11 until Store writes the
    // default over it.
    logic->ResetShortcut("ZoomMinus");
    EXPECT_EQ(logic->ShortcutText("ZoomMinus"), "Ctrl+Num -");
    // Zero means that nothing is pending for this row. Store skips such rows, and that is also why
    // setting a shortcut to 0 further down can't clear the stored key.
    EXPECT_EQ(logic->PendingShortcut("StyleNormal"), 0);
    logic->Store();
    EXPECT_EQ(model->GetShortCutFor("ZoomMinus").FShortCutText, "Ctrl+Num -");

    // A reset to a default of none (0) shows nothing and leaves the stored key.
    model->SetShortCutFor("FocusPanelLibrary", TextToShortCut("F9"));
    logic->Load();
    logic->SetShortcut("FocusPanelLibrary", 0);
    EXPECT_EQ(logic->ShortcutText("FocusPanelLibrary"), "");
    logic->Store();
    EXPECT_EQ(model->GetShortCutFor("FocusPanelLibrary").FShortCutText, "F9");
}

TEST_F(ConfigurationFixture, TheScriptEditorGridShowsTheDefaultsOfMissingKeys) {
    // The one value that is present; the others are missing from the service and must be filled
    // from the defaults.
    svc.SetSettingValue(kFxnScriptEditorSection, "TabWidth", 2);
    logic->Load();
    ASSERT_EQ(L::ScriptRows().size(), 26u);
    for (const L::ScriptRow& r : L::ScriptRows()) {
        const QVariant expected =
            qstrcmp(r.Key, "TabWidth") == 0 ? QVariant(2) : synedit.GetDefaultSettingValue(r.Key);
        // Each value is compared by the kind of its row, since a stored value and a default may be
        // held in the variant as different types and still mean the same.
        if (r.Kind == L::ScriptKind::Boolean)
            EXPECT_EQ(logic->ScriptValue(r.Key).toBool(), expected.toBool()) << r.Key;
        else if (r.Kind == L::ScriptKind::Integer)
            EXPECT_EQ(logic->ScriptValue(r.Key).toInt(), expected.toInt()) << r.Key;
        else
            EXPECT_EQ(logic->ScriptValue(r.Key).toString(), expected.toString()) << r.Key;
    }
    // The loop takes its expected values from the same source as the logic, so it can't tell
    // whether a default itself has changed. These two lines pin one of each.
    EXPECT_TRUE(logic->ScriptValue("EnhancedEndKey").toBool());
    EXPECT_FALSE(logic->ScriptValue("EnhancedHomeKey").toBool());
}

TEST_F(ConfigurationFixture, ResetActionsAskAndActOnlyOnYes) {
    // A separator is folded into the caption as a prefix, so one comparison covers the order, the
    // captions and where the lines between groups fall.
    const QStringList captions = [] {
        QStringList c;
        for (const L::ResetAction& a : L::ResetActions())
            c << QString(a.SeparatorBefore ? "-|" : "") + a.Caption;
        return c;
    }();
    EXPECT_EQ(captions,
              (QStringList{"Reset History", "Reset Forms, Panels and Toolbars",
                           "-|Reset General Settings", "Reset Importers", "Reset Compilers",
                           "Reset Custom Paths", "Reset Keyboard Shortcuts", "Reset Script Editor",
                           "Reset Syntax Highlighter", "-|Reset Everything"}));
    const QString ends = "\r\n\r\nNote: The application will be automatically closed when done.";
    struct Case {
        const char* action;
        bool projectOpen;
        bool answer;
        // What is left of the log once the question has been taken off its front. After a no this
        // must be empty.
        QStringList log;  // after the question
        bool acted;
    };
    const QString history = "post:" + QString::number(CM_RefreshHistory);
    const Case cases[] = {
        {"actnResetHistory", true, true, {history}, true},
        {"actnResetHistory", false, false, {}, false},
        {"actnResetImporters", true, true, {}, true},
        {"actnResetGeneralSettings", false, true, {"changed", "quit"}, true},
        {"actnResetFormsPanelsToolbars", false, true, {"quit"}, true},
        {"actnResetAll", false, true, {"quit"}, true},
        {"actnResetAll", false, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        host.log.clear();
        host.projectOpen = c.projectOpen;
        host.answer = c.answer;
        EXPECT_EQ(logic->RunReset(c.action), c.acted);
        // Stops before takeFirst, which must not be called on an empty list.
        ASSERT_FALSE(host.log.isEmpty());
        const L::ResetAction* a = nullptr;
        for (const L::ResetAction& r : L::ResetActions())
            if (qstrcmp(r.Name, c.action) == 0) a = &r;
        // Derived from the action itself and not from the table: an action that ends the program
        // must ask with a warning and carry the closing note, and the others must do neither.
        const bool warns = a->End == L::ResetEnd::EndProgram;
        EXPECT_EQ(host.log.takeFirst(), (warns ? "warn:" : "ask:") + L::ResetQuestion(*a));
        EXPECT_EQ(L::ResetQuestion(*a).endsWith(ends), warns);
        EXPECT_EQ(host.log, c.log);
    }
    // Index 3 is Reset Importers; the question names only the group, without the word Reset.
    EXPECT_EQ(L::ResetQuestion(L::ResetActions()[3]),
              "The following settings will be reset: \"Importers\".\r\nThis action can't be "
              "undone. Do you want to continue ?");
}

TEST_F(ConfigurationFixture, ResetsThatEndTheProgramNeedTheProjectClosed) {
    // The host would answer yes, so the refusal can come only from the open project.
    host.projectOpen = true;
    for (const char* name :
         {"actnResetGeneralSettings", "actnResetFormsPanelsToolbars", "actnResetAll"}) {
        host.log.clear();
        model->SetShowRuler(true);
        EXPECT_FALSE(logic->RunReset(name)) << name;
        // The error is the sole entry, so the check for an open project comes before the question
        // and the user is not asked in vain.
        EXPECT_EQ(host.log, QStringList{"error:" + L::ClosedProjectError()}) << name;
        EXPECT_TRUE(model->GetShowRuler());
    }
    EXPECT_FALSE(logic->EndProgramRequested());
}

TEST_F(ConfigurationFixture, ResetsReloadTheirPage) {
    model->SetDocxImporterUseBuiltIn(false);
    model->SetKindleGenUserPath("/k");
    model->SetSyntaxHighlighterFontSize(20);
    model->SetShortCutFor("ZoomReset", TextToShortCut("F8"));
    svc.SetSettingValue(kFxnScriptEditorSection, "TabWidth", 3);
    // Belongs to a section of its own: resetting the script editor must leave it, and only the
    // reset of everything may remove it.
    svc.SetSettingValue("Other", "Kept", 1);
    logic->Load();
    // The edit is not stored, so it exists in the dialog alone. A reset that reloaded all pages
    // instead of its own would lose it.
    logic->SetCheck(check("cbShowRuler"), true);  // not of these pages: kept as edited

    EXPECT_TRUE(logic->RunReset("actnResetImporters"));
    EXPECT_TRUE(logic->Check(check("cbUseBuiltInDocxImporter")));
    EXPECT_TRUE(logic->RunReset("actnResetCompilers"));
    EXPECT_TRUE(logic->Text(L::TextFieldIndex("edKindleGenPath")).isEmpty());
    EXPECT_TRUE(logic->RunReset("actnResetSyntaxHighlighter"));
    EXPECT_EQ(logic->FontSize(), 10);
    EXPECT_TRUE(logic->RunReset("actnResetKeyboardShortcuts"));
    EXPECT_EQ(logic->ShortcutText("ZoomReset"), "Ctrl+Num 0");
    EXPECT_TRUE(logic->RunReset("actnResetScriptEditor"));
    // The default is 4, so the 3 set above is gone both from the service and from what the dialog
    // shows.
    EXPECT_EQ(logic->ScriptValue("TabWidth").toInt(), 4);
    EXPECT_EQ(svc.GetSettingValueAsInteger("Other", "Kept", 0), 1);
    EXPECT_TRUE(logic->Check(check("cbShowRuler")));
    EXPECT_FALSE(logic->EndProgramRequested());

    // Everything: the generic settings go too.
    EXPECT_TRUE(logic->RunReset("actnResetAll"));
    // The value was 1, so getting the fallback of 0 shows that the entry no longer exists.
    EXPECT_EQ(svc.GetSettingValueAsInteger("Other", "Kept", 0), 0);
    EXPECT_TRUE(logic->EndProgramRequested());
}

TEST(ShortcutEditorKeys, APressedKeyBecomesTheShortcut) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier,
                                shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
    } cases[] = {
        {Qt::Key_Control, ctrl, "Ctrl"},  // Ctrl alone: the key without its flag
        {Qt::Key_Control, none, "Ctrl"},
        {Qt::Key_F, ctrl, "Ctrl+F"},
        {Qt::Key_Shift, shift | ctrl, "Ctrl+Shift"},  // Shift pressed while Ctrl is held
        {Qt::Key_Alt, alt | shift, "Shift+Alt"},
        {Qt::Key_Return, none, "Enter"},  // Enter and Tab are keys like others
        {Qt::Key_Tab, none, "Tab"},
        {Qt::Key_Backtab, shift, "Shift+Tab"},
        {Qt::Key_Plus, ctrl | Qt::KeypadModifier, "Ctrl+Num +"},
        {Qt::Key_F5, ctrl | shift | alt | Qt::MetaModifier, "Shift+Ctrl+Alt+F5"},
        {Qt::Key_Eacute, none, ""},
    };
    // A modifier pressed by itself loses its own flag but keeps the others, so Shift with Ctrl
    // held reads Ctrl+Shift and not the usual Shift+Ctrl order. Qt reports Shift+Tab as a key of
    // its own, Backtab, which has to come back as Tab with Shift. The Meta modifier is dropped,
    // and a key without a code gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(ShortCutToText(FxnShortcutOfKeyPress(c.key, c.mods)), c.text) << c.text;
}

TEST(ShortcutEditorKeys, EveryCodeWithEachModifierSetSurvivesItsText) {
    int named = 0;
    for (int key = 1; key < 256; ++key) {
        // Codes without a name have no text to read back, so they are left out and not counted.
        if (ShortCutToText(std::uint16_t(key)).isEmpty()) continue;
        ++named;
        // The three bits of the counter stand for Shift, Ctrl and Alt, so 0 to 7 runs through all
        // combinations; 5, for instance, is Shift with Alt.
        for (int set = 0; set < 8; ++set) {
            const std::uint16_t code =
                std::uint16_t(key | (set & 1 ? kShortCutShift : 0) | (set & 2 ? kShortCutCtrl : 0) |
                              (set & 4 ? kShortCutAlt : 0));
            // Two codes that shared one text would fail here, since reading the text can give back
            // only one of them.
            EXPECT_EQ(TextToShortCut(ShortCutToText(code)), code)
                << ShortCutToText(code).toStdString();
        }
    }
    // Letters, digits, 24 function keys and the keys of the table, the modifier keys among them.
    EXPECT_GE(named, 36 + 24 + 40);
    for (const char* k : {"Shift", "Ctrl", "Alt"}) EXPECT_NE(TextToShortCut(k), 0) << k;
}
