// Every rule of the template editor window without its widgets: the template selector and how an
// entry leads back to its template, the question about unsaved changes, copying, duplicating,
// renaming and deleting templates in the user root, the hooks skeleton, and saving the current
// template's model. Questions and messages go to the window through IFxnTemplateEditorPrompts.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "core/Fxn.Cli.Types.h"
#include "templates/u_Cli_Templates_HtmlBased.h"
#include "templates/u_Cli_Templates_Report.h"

namespace fxn {

class TFxnTemplates;

enum class TFxnTemplateAnswer { Yes, No, Cancel };

class IFxnTemplateEditorPrompts {
public:
    virtual ~IFxnTemplateEditorPrompts() = default;
    // A warning with Yes, No and Cancel.
    virtual TFxnTemplateAnswer AskYesNoCancel(const QString& aQuestion) = 0;
    virtual bool Confirm(const QString& aQuestion) = 0;
    virtual void ShowError(const QString& aMessage) = 0;
    virtual void ShowInfo(const QString& aMessage) = 0;
    virtual void ShowWarning(const QString& aMessage) { ShowInfo(aMessage); }
};

struct TFxnTemplateSelectorEntry {
    QString Description;  // "name" or "name (Standard)"
    QString Value;        // "[kind] name" with the same suffix
    TFxnTemplateInfo Info;
};

class TFxnTemplateEditorLogic {
public:
    static constexpr const char* kStandardWarning =
        "Standard template can't be modified. Duplicate it first.";
    static constexpr const char* kAskSave =
        "The template properties have been modified. Unsaved modifications will be lost. Save the "
        "modifications to disk ?";
    static constexpr const char* kAskDelete =
        "The selected template will be deleted from the file system. This action can't be "
        "undone. Delete the template ?";
    static constexpr const char* kDeleted =
        "The selected template has been deleted from the file system";
    static constexpr const char* kSaveFailed = "The template could not be saved";

    // The messages of the template commands.
    enum Message { N1, N2, D1, D2, D3, R1, R2, R3, R4, X1, X2, X3 };
    // "%s: %s." of the message's title and detail (D2 adds the folder).
    static QString MessageText(Message aMessage, const QString& aFolder = QString());

    // The kinds the editor lists.
    static const QStringList& EditedKinds();
    // The entries of the catalogue's templates of the edited kinds, sorted by description.
    static std::vector<TFxnTemplateSelectorEntry> SelectorEntries(
        const TFxnTemplateInfoArray& aTemplates);
    // The template an entry's value names: the kind between "[" and "]", the name after the
    // space, the standard suffix removed.
    static TFxnTemplateInfo ResolveEntry(const TFxnTemplates& aCatalogue, const QString& aValue);
    // A name as the commands keep it: ASCII letters, digits, spaces and underscores (accents
    // stripped), trimmed.
    static QString FilterName(const QString& aName);
    // Adds the Help ID hook's skeleton to the hooks text unless the function is declared
    // already; true when the text changed.
    static bool AddHelpIdHook(QString& aHooks);

    // aHtmlTags may be null: the model then leaves the tag files alone.
    TFxnTemplateEditorLogic(TFxnTemplates& aCatalogue, QString aUserRoot,
                            IFxnTemplateEditorPrompts& aPrompts,
                            std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> aHtmlTags = nullptr);

    // Rescans the catalogue and answers the selector's entries.
    std::vector<TFxnTemplateSelectorEntry> FillTemplateList();

    const TFxnTemplateInfo& Current() const { return FCurrent; }
    bool IsStandard() const { return FCurrent.standard; }
    bool Modified() const { return FModified; }
    void SetModified() {
        if (!FCurrent.standard) FModified = true;
    }
    TFxnHtmlBasedTemplate& Html() { return *FHtml; }
    TFxnReportTemplate& Report() { return FReport; }
    // Whether the current template is edited through the report model.
    bool IsReport() const;

    // The report page. "Paper size :" offers the paper size names in order; a stored name not
    // among them selects the last, "Custom", which alone enables the custom width and height.
    static QStringList PaperSizeNames();
    static int PaperSizeIndex(const QString& aStoredName);
    static constexpr const char* kLinkedFirstPage =
        "Specific first page headers and footers are linked for the Microsoft Word "
        "documentation format. Settings will be updated accordingly.";
    static constexpr const char* kLinkedEvenPages =
        "Specific even pages headers and footers are linked for the Microsoft Word "
        "documentation format. Settings will be updated accordingly.";
    // "Specific first page header/footer" (aFirstPage) or "Specific even pages header/footer"
    // turned on or off for the headers (aHeaders) or the footers. In a Word template the other
    // side follows, after the warning; true when it did.
    bool SetSpecific(bool aHeaders, bool aFirstPage, bool aOn);

    // Asks about unsaved changes; false when the user cancelled (or a save that was asked for
    // failed).
    bool AskSaveModifications();
    // Makes another template current after the question; false (nothing changed) on Cancel.
    bool SelectTemplate(const TFxnTemplateInfo& aTemplate);
    // Shows a template without asking: loads its model, clears the modified flag.
    void ShowTemplate(const TFxnTemplateInfo& aTemplate);
    // Saves the model when modified and not standard; a failure is shown and leaves the flag
    // set: false then.
    bool SaveTemplate();

    // Copies a template into the user root under a new name and kind; the new template, or an
    // empty record after a message.
    TFxnTemplateInfo CopyTemplate(const TFxnTemplateInfo& aSource, const QString& aNewName,
                                  const QString& aNewKind);
    // "Duplicate": the current template copied under a new name and kind.
    TFxnTemplateInfo Duplicate(const QString& aNewName, const QString& aNewKind);
    // A create command: a copy of the kind's default template.
    TFxnTemplateInfo CreateFromDefault(const QString& aKind, const QString& aName);
    // "Rename template": the renamed template, or an empty record (nothing done or refused).
    TFxnTemplateInfo RenameCurrent(const QString& aNewName);
    // "Delete template" after the confirmation; true when the folder went.
    bool DeleteCurrent();

    static constexpr const char* kSelectScript = "Select a script first.";
    static constexpr const char* kScriptNameUsed =
        "There is already a script with that name in that folder. Please specify a unique name.";
    static constexpr const char* kScriptNameForm =
        "Invalid script name. Please make sure that it includes \".pas.\" in its name.";
    // "Rename Script" in place: the script anOldName (empty: none selected) takes aNewName in the
    // model. False, the model unchanged, when refused: a name that is no valid file name, another
    // script's (without regard to case) or without ".pas." (each but the first with its message).
    bool RenameScript(const QString& anOldName, const QString& aNewName);

private:
    TFxnTemplates& FCatalogue;
    QString FUserRoot;
    IFxnTemplateEditorPrompts& FPrompts;
    TFxnTemplateInfo FCurrent;
    std::unique_ptr<TFxnHtmlBasedTemplate> FHtml;
    TFxnReportTemplate FReport;
    bool FModified = false;
};

}  // namespace fxn
