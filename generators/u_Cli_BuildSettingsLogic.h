// The rules of the generation window's build list and build settings, without widgets: the list
// commands as rows with their enabling rule, the current build, the output field's advisory marks,
// which settings pages apply, the tag and status links, and the CHM and PDF pages as data tables
// from which the window makes its controls. Every edit is written to the project at once; the
// logic keeps no unsaved state.
#pragma once

#include <functional>
#include <vector>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Types.h"
#include "data/client/Fxn.Data.Builds.h"

namespace fxn {

class IFxnServiceFiles;
class TmodDataConnection;

// One command of the build list (toolbar and pop-up menu). Kind is the build kind an "Add" row
// creates, empty for the other rows.
struct TFxnBuildCommand {
    const char* Name;
    const char* Caption;
    const char* Kind;
    bool NeedsSelection;
};

// How a settings row is edited and stored.
enum class TFxnSettingKind { Bool, Text, Index, List };

// One control of the CHM or PDF settings page: the meta key it stores, its kind, the value read
// when the key is not stored, and the group whose reset button puts it back.
struct TFxnSettingRow {
    const char* Control;
    const char* Key;
    TFxnSettingKind Kind;
    const char* Default;
    const char* Group;
};

// The pages right of the build list.
enum class TFxnBuildSettingsPage {
    TemplateSettings,
    ConditionalGeneration,
    OptionsOverrides,
    VariablesOverrides,
    ChmSettings,
    PdfSettings
};

// The advisory mark of the output field.
enum class TFxnOutputMark { None, Missing, Unwritable };

// An entry of the tag or status check list.
struct TFxnCheckEntry {
    QString Id;  // the tag name or the status id
    QString Caption;
    bool Checked = false;
    bool Enabled = true;
    bool operator==(const TFxnCheckEntry&) const = default;
};

// The editor of a template setting row, by the variable's kind.
enum class TFxnTemplateEditor { None, Text, Memo, Spin, Check, Color, List };

// One entry of a drop-down list: the text shown and the value stored ("libpicture" entries carry
// their library item's id, so two pictures of one caption stay apart).
struct TFxnChoice {
    QString Caption;
    QString Value;
    bool operator==(const TFxnChoice&) const = default;
};

// One row of the template settings grid. Value is the stored form shown by the editor: the text,
// "True"/"False" for a check box, "#RRGGBB" for a colour, the item id of a "libpicture".
struct TFxnTemplateSettingRow {
    QString Id;
    QString Caption;
    TFxnTemplateEditor Editor = TFxnTemplateEditor::None;
    std::vector<TFxnChoice> Choices;
    QString Value;
    // "<description> (default: <default>)" in the interface language.
    QString Description;
};

class TFxnBuildSettingsLogic {
public:
    // aFiles answers the output folder's writability probe (not owned, may be null: no marks).
    TFxnBuildSettingsLogic(TmodDataConnection& aConnection, IFxnServiceFiles* aFiles);

    // Asked before a build is deleted; Yes is true.
    std::function<bool(const QString& aQuestion)> OnConfirm;

    static const std::vector<TFxnBuildCommand>& Commands();
    static const TFxnBuildCommand* FindCommand(const QString& aName);
    bool IsCommandEnabled(const QString& aName) const;
    // Carries out a list command on the current build (and aRowIndex for "Only selected" is the
    // current row); false when it is unknown or disabled.
    bool RunCommand(const QString& aName);

    // The builds in list order, as the list shows them.
    TFxnBuildInfoArray BuildList();
    // The row to focus after the list was rebuilt, -1 none; reading it resets it.
    int TakeRowToSelect();
    const QString& CurrentBuild() const { return FCurrentBuild; }
    // True when the id changed (the settings need reloading).
    bool SetCurrentBuild(const QString& aBuildId);

    void SetBuildEnabled(const QString& aBuildId, bool aEnabled);
    // Stores the name; a build without output gets the default output path.
    void RenameBuild(const QString& aBuildId, const QString& aName);

    // The current build's output as the field shows it (stored, else the default path).
    QString OutputShown();
    TFxnOutputMark ValidateOutput(const QString& aPath) const;
    static QString OutputMarkText(TFxnOutputMark aMark);
    void CommitOutput(const QString& aPath);

    // Whether the page applies to the current build; aTemplateVariableCount counts the variables
    // the build's template declares.
    bool IsPageVisible(TFxnBuildSettingsPage aPage, int aTemplateVariableCount);

    // The build's kind first (ticked, disabled), then the project's custom tags.
    std::vector<TFxnCheckEntry> TagEntries();
    // Rewrites the build's tag links from the list (the disabled entry never becomes a link).
    void StoreTags(const std::vector<TFxnCheckEntry>& aEntries);
    // The project's statuses in list order; all ticked when the build has no status link.
    std::vector<TFxnCheckEntry> StatusEntries();
    void StoreStatuses(const std::vector<TFxnCheckEntry>& aEntries);

    static const std::vector<TFxnSettingRow>& ChmRows();
    static const std::vector<TFxnSettingRow>& PdfRows();
    // The stored value of the current build, else the row's default.
    QString SettingValue(const TFxnSettingRow& aRow);
    void StoreSetting(const TFxnSettingRow& aRow, const QString& aValue);
    // Puts every row of the group back to its default and stores it.
    void ResetGroup(const std::vector<TFxnSettingRow>& aRows, const QString& aGroup);

    // The two PDF choices stored as a pair of flags: "Printing:" and "Copying:".
    int PrintingIndex();
    void SetPrintingIndex(int aIndex);
    int CopyingIndex();
    void SetCopyingIndex(int aIndex);

    static TFxnTemplateEditor EditorFor(const QString& aVariableKind);
    // The variable's name or description in the interface language ("de", "es", "fr"), falling
    // back to the default one.
    static QString CaptionFor(const TFxnTemplateVariableInfo& aVariable, const QString& aLanguage);
    static QString DescriptionFor(const TFxnTemplateVariableInfo& aVariable,
                                  const QString& aLanguage);
    // The rows of the current build's template variables (kinds without editor left out), valued
    // with the build's stored values.
    std::vector<TFxnTemplateSettingRow> TemplateSettingRows(
        const TFxnTemplateVariableInfoArray& aVariables, const QString& aLanguage);
    // Stores a row's edited value under the variable's id in the form the generation reads.
    void StoreTemplateSetting(const TFxnTemplateVariableInfo& aVariable, const QString& aValue);
    // "#RRGGBB" and the integer form of the colour settings (red in the low byte).
    static QString ColorToText(int aColor);
    static int TextToColor(const QString& aText);

    // The current build's template: by its name and kind in the catalogue, else the kind's
    // default (empty without a build or catalogue).
    TFxnTemplateInfo CurrentTemplate();
    // The name the template row shows: the build's template, else the kind's default's.
    QString TemplateShown();
    // The catalogue's templates of the current build's kind, in catalogue order.
    TFxnTemplateInfoArray TemplatesOfKind();
    void SetTemplate(const QString& aName);
    // The variable library items the variables overrides page lists (id and caption).
    std::vector<TFxnChoice> Variables();

    // "VarOverride_" plus the library item id.
    QString VariableOverride(const QString& aItemId);
    void SetVariableOverride(const QString& aItemId, const QString& aValue);

private:
    int IndexOf(const QString& aBuildId);
    int PairIndex(const char* aFirst, const char* aSecond);
    void SetPairIndex(const char* aFirst, const char* aSecond, int aIndex);
    void AddBuild(const QString& aKind);

    TmodDataConnection& FConnection;
    IFxnServiceFiles* FFiles = nullptr;  // not owned
    QString FCurrentBuild;
    int FNodeIndexToSelect = -1;
};

}  // namespace fxn
