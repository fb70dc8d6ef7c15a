// The rules of the options dialog.
#include "shell/options/u_Cli_ConfigurationLogic.h"

#include <QKeyCombination>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Types.h"
#include "core/base/Fxn.Services.Settings.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

namespace {

using S = IFxnCliOptionsSettings;
using P = TFxnConfigurationLogic::Page;
using G = TFxnConfigurationLogic::Group;

// Holds the values behind the options dialog from showing to closing, apart from any widget.
// Static tables tie the check boxes and path fields to their getters and setters, and FChecks and
// FTexts run parallel to them, so one index means the same field in table, value and dialog. Load
// fills the copies from the two settings services and the host, the Set methods change the copies,
// and Store writes them back, saves and broadcasts. Load has to run before Store, because the
// script values exist only after it. RunReset and ResetPath act on the settings directly, without
// waiting for Store.
QString section() {
    return QLatin1String(kFxnScriptEditorSection);
}

// The guard keeps the index off an empty string, which has no first character to change. Qt gives
// some native language names in lower case, so "français" becomes "Français" in the language list.
QString upperFirst(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

}  // namespace

const std::vector<TFxnConfigurationLogic::CheckField>& TFxnConfigurationLogic::CheckFields() {
    static const std::vector<CheckField> fields{
        {"cbShowRss", "Load and display the news feed in the welcome page (read from the Internet)",
         P::General, G::General, &S::GetShowRss, &S::SetShowRss},
        {"cbShowRuler", "Show the ruler in the topic editor", P::General, G::General,
         &S::GetShowRuler, &S::SetShowRuler},
        {"cbShowBreadCrumb", "Show the navigation bar with breadcrumb editor", P::General,
         G::General, &S::GetShowBreadcrumb, &S::SetShowBreadcrumb},
        {"cbAutoHideScrollBars", "Automatically hide scroll bars", P::General, G::General,
         &S::GetAutoHideScrollbars, &S::SetAutoHideScrollbars},
        {"cbUseBuiltInDocxImporter", "Use built-in DocX importer", P::Importers, G::Importers,
         &S::GetDocxImporterUseBuiltIn, &S::SetDocxImporterUseBuiltIn},
        {"cbUseBuiltInChmDecompiler", "Use built-in CHM decompiler", P::Importers, G::Importers,
         &S::GetChmDecompilerUseSystem, &S::SetChmDecompilerUseSystem, true},
        {"cbUseLegacyPdfGenerator", "Use legacy PDF generator", P::Compilers, G::Compilers,
         &S::GetPdfGeneratorUseLegacy, &S::SetPdfGeneratorUseLegacy},
        {"cbSyntaxHighlighterConvertParagraphs", "Convert paragraphs to line breaks",
         P::SyntaxHighlighter, G::SyntaxHighlighter, &S::GetSyntaxHighlighterConvertParagraphs,
         &S::SetSyntaxHighlighterConvertParagraphs},
    };
    return fields;
}

// The position is the index used by Text, SetText, ResetPath and the dialog's edit fields. InGroup
// decides which reset reloads the field. OnPage decides more than the tab: the dialog gives a
// field on the Compilers page a file chooser, and a field on another page a folder chooser with a
// reset link.
const std::vector<TFxnConfigurationLogic::TextField>& TFxnConfigurationLogic::TextFields() {
    static const std::vector<TextField> fields{
        {"edChmCompilerPath", "CHM compiler (chmcmd) :", P::Compilers, G::Compilers,
         &S::GetChmCompilerUserPath, &S::SetChmCompilerUserPath},
        {"edKindleGenPath", "Kindle generator (kindlegen) :", P::Compilers, G::Compilers,
         &S::GetKindleGenUserPath, &S::SetKindleGenUserPath},
        {"edQtHelpPath", "Qt help generator (qhelpgenerator) :", P::Compilers, G::Compilers,
         &S::GetQtCompilerUserPath, &S::SetQtCompilerUserPath},
        {"edPathOutput", "Default output path :", P::CustomPaths, G::CustomPaths,
         &S::GetOutputUserPath, &S::SetOutputUserPath},
        {"edPathDictionaries", "Dictionaries path :", P::CustomPaths, G::CustomPaths,
         &S::GetDictionariesUserPath, &S::SetDictionariesUserPath},
        {"edPathProjects", "Projects path :", P::CustomPaths, G::CustomPaths,
         &S::GetProjectsUserPath, &S::SetProjectsUserPath},
        {"edPathStyles", "Styles path :", P::CustomPaths, G::CustomPaths, &S::GetStylesUserPath,
         &S::SetStylesUserPath},
        {"edPathTemplates", "Templates path :", P::CustomPaths, G::CustomPaths,
         &S::GetTemplatesUserPath, &S::SetTemplatesUserPath},
        {"edPathScripts", "Scripts path :", P::CustomPaths, G::CustomPaths, &S::GetScriptsUserPath,
         &S::SetScriptsUserPath},
        {"edPathSyntaxHighlighters", "Syntax highlighters path :", P::CustomPaths, G::CustomPaths,
         &S::GetSyntaxHighlightersUserPath, &S::SetSyntaxHighlightersUserPath},
        {"edPathBackup", "Backup path :", P::CustomPaths, G::CustomPaths, &S::GetBackupUserPath,
         &S::SetBackupUserPath},
    };
    return fields;
}

// Searches by content, since qstrcmp compares the characters and not the pointers. A name that is
// not in the table gives -1, which must not be passed on as a field index: the accessors cast it
// to an unsigned type without checking it.
int TFxnConfigurationLogic::TextFieldIndex(const char* aName) {
    const auto& fields = TextFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (qstrcmp(fields[i].Name, aName) == 0) return int(i);
    return -1;
}

const std::vector<TFxnConfigurationLogic::ScriptRow>& TFxnConfigurationLogic::ScriptRows() {
    using K = ScriptKind;
    // Key serves as the storage key, as the key in FScript and as the row name in the grid, so it
    // has to be unique. Rows of one category must stay together, because the dialog adds a heading
    // whenever the category differs from the row before. An Integer row needs its bounds: with the
    // default 0 and 0, loading would clamp every stored value to 0.
    static const std::vector<ScriptRow> rows{
        {"Bookmarks", "Visible", K::Boolean, "BookmarksVisible"},
        {"Bookmarks", "Enable", K::Boolean, "BookmarksEnable"},
        {"Fonts", "Editor font name", K::FontName, "EditorFontName"},
        {"Fonts", "Editor font size", K::Integer, "EditorFontSize", kFontSizeMin, kFontSizeMax},
        {"Fonts", "Gutter font name", K::FontName, "GutterFontName"},
        {"Fonts", "Gutter font size", K::Integer, "GutterFontSize", kFontSizeMin, kFontSizeMax},
        {"Gutter", "Autosize", K::Boolean, "GutterAutoSize"},
        {"Gutter", "Show leading zeros", K::Boolean, "GutterShowLeasingZeros"},
        {"Gutter", "Start at zero", K::Boolean, "GutterStartAtZero"},
        {"Gutter", "Show line numbers", K::Boolean, "GutterShowLineNumbers"},
        {"Gutter", "Use gutter font", K::Boolean, "GutterUseFont"},
        {"Gutter", "Visible", K::Boolean, "GutterVisible"},
        {"Right Margin", "Position", K::Integer, "RightMarginPos", 0, 1000},
        {"Spacing", "Extra line spacing", K::Integer, "SpacingExtraLine", 0, 100},
        {"Spacing", "Tab width", K::Integer, "TabWidth", 1, 64},
        {"Options", "Auto close after successful run", K::Boolean, "AutoClose"},
        {"Options", "Auto indent", K::Boolean, "AutoIndent"},
        {"Options", "Enhanced Home key", K::Boolean, "EnhancedHomeKey"},
        {"Options", "Enhanced End key", K::Boolean, "EnhancedEndKey"},
        {"Options", "Right mouse moves cursor", K::Boolean, "RightMouseMoves"},
        {"Options", "Show special chars", K::Boolean, "ShowSpecialChars"},
        {"Options", "Smart tabs", K::Boolean, "SmartTabs"},
        {"Options", "Smart tab delete", K::Boolean, "SmartTabDelete"},
        {"Options", "Trim trailing spaces", K::Boolean, "TrimTrailingSpaces"},
        {"Options", "Tabs to spaces", K::Boolean, "TabsToSpace"},
        {"Options", "Word wrap", K::Boolean, "WordWrap"},
    };
    return rows;
}

const std::vector<TFxnConfigurationLogic::ShortcutRow>& TFxnConfigurationLogic::ShortcutRows() {
    // Id links a row to the settings model, to FShortcutTexts and FPending, and to the row name in
    // the grid. As with the script rows, entries of one category have to be adjacent or the dialog
    // would add that heading twice.
    static const std::vector<ShortcutRow> rows{
        {"Focus panels", "FocusPanelToc", "Focus table of contents"},
        {"Focus panels", "FocusPanelEditor", "Focus topic editor"},
        {"Focus panels", "FocusPanelLibrary", "Focus library"},
        {"Focus panels", "FocusPanelKeywords", "Focus keywords"},
        {"Focus panels", "FocusPanelFindResuls", "Focus find results"},
        {"Focus panels", "FocusPanelTopicProperties", "Focus topic properties"},
        {"Style", "StyleNormal", "Apply the Normal style"},
        {"Style", "StylePromotePara", "Promote paragraph"},
        {"Style", "StyleDemotePara", "Demote paragraph"},
        {"Style", "StyleHeading1", "Apply the Heading 1 style"},
        {"Style", "StyleHeading2", "Apply the Heading 2 style"},
        {"Style", "StyleHeading3", "Apply the Heading 3 style"},
        {"Zoom", "ZoomPlus", "Zoom plus"},
        {"Zoom", "ZoomMinus", "Zoom minus"},
        {"Zoom", "ZoomReset", "Reset zoom"},
    };
    return rows;
}

const std::vector<TFxnConfigurationLogic::ResetAction>& TFxnConfigurationLogic::ResetActions() {
    using E = ResetEnd;
    // RunReset picks its work by comparing Name, so a new action needs a branch there too; without
    // one it would ask its question, change nothing and still answer true. End decides both the
    // extra note in the question and whether the program quits afterwards.
    static const std::vector<ResetAction> actions{
        {"actnResetHistory", "Reset History",
         "Recent projects; Recent folders; Recent HTTP server URLs", false, E::CloseDialog},
        {"actnResetFormsPanelsToolbars", "Reset Forms, Panels and Toolbars",
         "Position of Forms and Panels; Toolbar customization", true, E::EndProgram},
        {"actnResetGeneralSettings", "Reset General Settings", "General settings", true,
         E::EndProgram, true},
        {"actnResetImporters", "Reset Importers", "Importers", false, E::CloseDialog},
        {"actnResetCompilers", "Reset Compilers", "Compilers", false, E::CloseDialog},
        {"actnResetCustomPaths", "Reset Custom Paths", "Custom paths", false, E::CloseDialog},
        {"actnResetKeyboardShortcuts", "Reset Keyboard Shortcuts", "Keyboard shortcuts", false,
         E::CloseDialog},
        {"actnResetScriptEditor", "Reset Script Editor", "Script editor", false, E::CloseDialog},
        {"actnResetSyntaxHighlighter", "Reset Syntax Highlighter", "Syntax highlighter", false,
         E::CloseDialog},
        {"actnResetAll", "Reset Everything",
         "Recent projects; Recent folders; Recent HTTP server URLs; General settings; Importers; "
         "Compilers; Custom paths; Position of Forms and Panels; Toolbar customization; "
         "Keyboard shortcuts; Script editor; Syntax highlighter",
         true, E::EndProgram, true},
    };
    return actions;
}

QString TFxnConfigurationLogic::ResetQuestion(const ResetAction& anAction) {
    // Label, not Caption, goes into the question, as it lists what is lost. For actnResetImporters
    // the text names "Importers" and ends with the question; for actnResetGeneralSettings, whose
    // End is EndProgram, the note about closing follows after a blank line.
    QString text = FxnTr(
                       "The following settings will be reset: \"%1\".\r\nThis action can't be "
                       "undone. Do you want to continue ?")
                       .arg(FxnTr(anAction.Label));
    if (anAction.End == ResetEnd::EndProgram)
        text += QStringLiteral("\r\n\r\n") +
                FxnTr("Note: The application will be automatically closed when done.");
    return text;
}

QString TFxnConfigurationLogic::ClosedProjectError() {
    return FxnTr(
        "This action can only be performed when projects are closed. Please close any "
        "open projects and try again.");
}

QString TFxnConfigurationLogic::LanguageChangedMessage() {
    return FxnTr("Language will be changed next time Folionix is restarted.");
}

// Only references are kept, so the four services have to outlive this object. Sizing both vectors
// from the tables makes each field index valid even before Load, with the boxes unticked and the
// texts empty.
TFxnConfigurationLogic::TFxnConfigurationLogic(IFxnCliOptionsSettings& aSettings,
                                               IFxnServiceSettings& aSvcSettings,
                                               IFxnCliServiceSynEdit& aSynEdit,
                                               IFxnConfigurationHost& aHost)
    : FSettings(aSettings),
      FSvcSettings(aSvcSettings),
      FSynEdit(aSynEdit),
      FHost(aHost),
      FChecks(CheckFields().size()),
      FTexts(TextFields().size()) {}

// Refreshes just the fields of one group, so a reset of one page leaves the copies of the other
// pages as they are. The port and the highlighter font are not in the tables and are therefore
// read by hand here.
void TFxnConfigurationLogic::loadGroup(Group aGroup) {
    const auto& checks = CheckFields();
    // Comparing with Negated flips the value only for negated fields: true != true gives false,
    // while true != false stays true. Store applies the same comparison, which undoes the flip.
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (checks[i].InGroup == aGroup)
            FChecks[i] = (FSettings.*checks[i].Get)() != checks[i].Negated;
    const auto& texts = TextFields();
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].InGroup == aGroup) FTexts[i] = (FSettings.*texts[i].Get)();
    if (aGroup == Group::General) FHttpPort = FSettings.GetHttpServerPortDefault();
    if (aGroup == Group::SyntaxHighlighter) {
        FFontName = FSettings.GetSyntaxHighlighterFontName();
        FFontSize = FSettings.GetSyntaxHighlighterFontSize();
    }
}

// Discards earlier edits as well: the copies are overwritten and loadShortcuts drops the pending
// keys.
void TFxnConfigurationLogic::Load() {
    for (Group g : {Group::General, Group::Importers, Group::Compilers, Group::CustomPaths,
                    Group::SyntaxHighlighter})
        loadGroup(g);
    loadLanguages();
    loadShortcuts();
    loadScriptEditor();
}

void TFxnConfigurationLogic::loadLanguages() {
    FLanguages.clear();
    FLanguageIndex = -1;
    FInitialLangCode.clear();
    // English is put first by hand, so the list has an entry even when the host reports no
    // catalogues.
    QStringList codes{QStringLiteral("en")};
    codes << FHost.LanguageResourceList();
    for (const QString& code : codes) {
        TFxnLanguageListItem item;
        item.FCode = code;
        item.FLocale = FHost.ExtensionToLocale(code);
        item.FName = upperFirst(FHost.LocaleName(item.FLocale, true, code));
        const QString english = upperFirst(FHost.LocaleName(item.FLocale, false, code));
        item.Text = QStringLiteral("%1 (%2)").arg(item.FName, english);
        FLanguages.push_back(item);
    }
    FInitialLangId = FHost.ActiveLangId(9);
    // The first entry with the active locale wins. Without a match the index stays -1 and the
    // initial code stays empty, which Store takes as "language not changed" as long as nothing is
    // chosen.
    for (std::size_t i = 0; i < FLanguages.size(); ++i)
        if (FLanguages[i].FLocale == std::uint32_t(FInitialLangId)) {
            FLanguageIndex = int(i);
            FInitialLangCode = FLanguages[i].FCode;
            break;
        }
}

// Clearing FPending together with the texts keeps the two in step; a key left pending would be
// written by a later Store although its row shows the stored one.
void TFxnConfigurationLogic::loadShortcuts() {
    FShortcutTexts.clear();
    FPending.clear();
    for (const ShortcutRow& r : ShortcutRows()) {
        const QString id = QLatin1String(r.Id);
        FShortcutTexts.insert(id, FSettings.GetShortCutFor(id).FShortCutText);
    }
}

// Fills FScript with one entry per row, which also fixes the keys SetScriptValue accepts. A key
// missing from the section falls back to the SynEdit service's default. Integers are clamped: with
// the bounds 1 and 64, a stored tab width of 0 loads as 1 and one of 200 as 64.
void TFxnConfigurationLogic::loadScriptEditor() {
    FScript.clear();
    const QString sect = section();
    for (const ScriptRow& r : ScriptRows()) {
        const QString key = QLatin1String(r.Key);
        const QVariant def = FSynEdit.GetDefaultSettingValue(key);
        switch (r.Kind) {
            case ScriptKind::Boolean:
                FScript.insert(key, FSvcSettings.GetSettingValueAsBool(sect, key, def.toBool()));
                break;
            case ScriptKind::Integer:
                // A stored value out of the row's range shows as its nearest bound.
                FScript.insert(
                    key,
                    qBound(r.Minimum, FSvcSettings.GetSettingValueAsInteger(sect, key, def.toInt()),
                           r.Maximum));
                break;
            case ScriptKind::FontName:
                FScript.insert(key,
                               FSvcSettings.GetSettingValueAsString(sect, key, def.toString()));
                break;
        }
    }
}

// Keys that are not in FScript are ignored, so nothing is accepted before the first load and the
// grid cannot add entries that Store would not write.
void TFxnConfigurationLogic::SetScriptValue(const QString& aKey, const QVariant& aValue) {
    if (FScript.contains(aKey)) FScript[aKey] = aValue;
}

// Writes an empty text to the model and reads the path back, since the getter then supplies the
// text to show. aField has to be a valid index into TextFields(). The change reaches the model at
// once, while SaveToRegistry is called only by Store.
QString TFxnConfigurationLogic::ResetPath(int aField) {
    const TextField& f = TextFields()[std::size_t(aField)];
    (FSettings.*f.Set)(QString());
    FTexts[std::size_t(aField)] = (FSettings.*f.Get)();
    return FTexts[std::size_t(aField)];
}

// Surrounding blanks are allowed, but otherwise the whole text has to be a number. " 81 " gives
// 81, while "", "80a", "0" and "65536" all give 8080.
int TFxnConfigurationLogic::PortFromText(const QString& aText) {
    bool ok = false;
    const int port = aText.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : kDefaultHttpPort;
}

void TFxnConfigurationLogic::SetHttpPortText(const QString& aText) {
    FHttpPort = PortFromText(aText);
}

// Clamps instead of rejecting: 3 becomes 5 and 100 becomes 72.
void TFxnConfigurationLogic::SetFontSize(int aSize) {
    FFontSize = qBound(kFontSizeMin, aSize, kFontSizeMax);
}

// Converts the shown text back into a code, so it reflects a pending key as well as a stored one.
// The dialog uses it as the starting value of the shortcut editor.
std::uint16_t TFxnConfigurationLogic::ShortcutValue(const QString& anId) const {
    return TextToShortCut(FShortcutTexts.value(anId));
}

// Only the copies change; the model gets the default in Store. The id check keeps unknown names
// out of both maps.
void TFxnConfigurationLogic::ResetShortcut(const QString& anId) {
    if (!FShortcutTexts.contains(anId)) return;
    const std::uint16_t value = FSettings.GetDefaultShortCutFor(anId);
    FPending.insert(anId, value);
    FShortcutTexts.insert(anId, ShortCutToText(value));
}

void TFxnConfigurationLogic::SetShortcut(const QString& anId, std::uint16_t aValue) {
    if (!FShortcutTexts.contains(anId)) return;
    FPending.insert(anId, aValue);
    FShortcutTexts.insert(anId, ShortCutToText(aValue));
}

// Writes all copies, whether edited or not. Called without a Load before it, this would store
// false, 0 and empty text for the script rows, because FScript would have no entries.
void TFxnConfigurationLogic::Store() {
    const auto& checks = CheckFields();
    for (std::size_t i = 0; i < checks.size(); ++i)
        (FSettings.*checks[i].Set)(FChecks[i] != checks[i].Negated);
    const auto& texts = TextFields();
    for (std::size_t i = 0; i < texts.size(); ++i) (FSettings.*texts[i].Set)(FTexts[i]);
    FSettings.SetHttpServerPortDefault(FHttpPort);
    FSettings.SetSyntaxHighlighterFontName(FFontName);
    FSettings.SetSyntaxHighlighterFontSize(FFontSize);

    const QString sect = section();
    // Brackets the section's writes so that the service sees them as one update; each BeginUpdate
    // needs its EndUpdate. The switch converts each value to its row's type, whatever type the
    // grid handed over.
    FSvcSettings.BeginUpdate();
    for (const ScriptRow& r : ScriptRows()) {
        const QString key = QLatin1String(r.Key);
        const QVariant v = FScript.value(key);
        switch (r.Kind) {
            case ScriptKind::Boolean:
                FSvcSettings.SetSettingValue(sect, key, v.toBool());
                break;
            case ScriptKind::Integer:
                FSvcSettings.SetSettingValue(sect, key, v.toInt());
                break;
            case ScriptKind::FontName:
                FSvcSettings.SetSettingValue(sect, key, v.toString());
                break;
        }
    }
    FSvcSettings.EndUpdate();

    // Only rows reset or edited since the last load are written. A pending 0 counts as unchanged
    // and is not passed to the model.
    for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
        if (it.value() != 0) FSettings.SetShortCutFor(it.key(), it.value());

    // Comes after the setters and SetShortCutFor, because it saves what they have put into the
    // model. The broadcast follows, so that forms which react to it find the new values.
    FSettings.SaveToRegistry();
    FHost.PostToAllForms(CM_RefreshRssFeedDisplay);
    // The range test covers an empty selection, index -1, which gives an empty code instead of an
    // access outside the list.
    const QString code = FLanguageIndex >= 0 && FLanguageIndex < int(FLanguages.size())
                             ? FLanguages[std::size_t(FLanguageIndex)].FCode
                             : QString();
    // Compares codes, not indexes. With no active language found and none chosen, both sides are
    // empty and nothing is saved. The message comes last, after the settings event has been
    // raised.
    const bool languageChanged = code != FInitialLangCode;
    if (languageChanged) FHost.SaveAppLocale(code);
    FHost.SettingsChanged();
    if (languageChanged) FHost.ShowInformation(LanguageChangedMessage());
}

// Answers false for an unknown name, an open project where a closed one is needed, or a declined
// question; nothing has been changed in those cases. On true the caller has to close the dialog
// without Store, or the old copies on other pages would be written after the reset.
bool TFxnConfigurationLogic::RunReset(const QString& aName) {
    const ResetAction* action = nullptr;
    for (const ResetAction& a : ResetActions())
        if (aName == QLatin1String(a.Name)) action = &a;
    if (!action) return false;
    // Tested before the question, so the user is not asked to confirm something that cannot run.
    if (action->NeedsClosedProject && FHost.ProjectIsOpen()) {
        FHost.ShowError(ClosedProjectError());
        return false;
    }
    if (!FHost.Ask(ResetQuestion(*action), action->End == ResetEnd::EndProgram)) return false;
    const QString name = aName;
    // Branches that change values shown here and let the program run on reload them, so that the
    // dialog's next load() shows the new state. The history is not held here, so the forms are
    // told by a message instead. Branches that end the program skip the reload.
    if (name == QLatin1String("actnResetHistory")) {
        FSettings.ResetRecentHistory();
        FHost.PostToAllForms(CM_RefreshHistory);
    } else if (name == QLatin1String("actnResetGeneralSettings")) {
        FSettings.ResetGeneralSettings();
        FHost.SettingsChanged();
    } else if (name == QLatin1String("actnResetImporters")) {
        FSettings.ResetImporters();
        loadGroup(Group::Importers);
    } else if (name == QLatin1String("actnResetCompilers")) {
        FSettings.ResetCompilers();
        loadGroup(Group::Compilers);
    } else if (name == QLatin1String("actnResetCustomPaths")) {
        FSettings.ResetCustomPaths();
        loadGroup(Group::CustomPaths);
    } else if (name == QLatin1String("actnResetFormsPanelsToolbars")) {
        FSettings.ResetFormsDocksToolbars();
    } else if (name == QLatin1String("actnResetKeyboardShortcuts")) {
        FSettings.ResetKeyboardShortcuts();
        loadShortcuts();
    } else if (name == QLatin1String("actnResetScriptEditor")) {
        FSvcSettings.ClearSection(section());
        loadScriptEditor();
    } else if (name == QLatin1String("actnResetSyntaxHighlighter")) {
        FSettings.ResetSyntaxHighlighter();
        loadGroup(Group::SyntaxHighlighter);
    } else if (name == QLatin1String("actnResetAll")) {
        FSettings.ResetAll();
        FSvcSettings.ClearAll();
    }
    // The flag is set before the host is called, and the dialog reads it after this method returns
    // to decide whether to refresh its widgets.
    if (action->End == ResetEnd::EndProgram) {
        FEndProgram = true;
        FHost.QuitProgram();
    }
    return true;
}

// Turns a key event into a shortcut code in three steps: drop the pressed key's own flag, mask the
// rest, convert. Ctrl+Meta+K becomes Ctrl+K. Pressing Shift while Ctrl is held gives the key Shift
// with Ctrl only.
std::uint16_t FxnShortcutOfKeyPress(int aKey, Qt::KeyboardModifiers aModifiers) {
    Qt::KeyboardModifiers mods = aModifiers;
    // A key event for a modifier can carry that modifier's own flag. Left in, it would count the
    // same key twice, once as key and once as modifier.
    if (aKey == Qt::Key_Shift) mods &= ~Qt::ShiftModifier;
    if (aKey == Qt::Key_Control) mods &= ~Qt::ControlModifier;
    if (aKey == Qt::Key_Alt) mods &= ~Qt::AltModifier;
    // Meta and group switches are no part of a shortcut.
    mods &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier;
    // The keypad flag passes the mask above, so the conversion can still take it into account.
    return KeyCombinationToShortCut(QKeyCombination(mods, Qt::Key(aKey)));
}

}  // namespace fxn
