// The script-based generator base: a script host of its own, the hooks script that may rename
// help ids, the run of every ".pas." file of the template (in name order) printing into the
// context's current file, the output-folder check and cleaning, the library item sub-folder, the
// link formats and the deletion of temporary files for the packaging kinds.
#pragma once

#include <QHash>

#include "generators/u_Fxn_GeneratorBase.h"
#include "templates/Fxn.Cli.Services.Scripter.h"

namespace fxn {

class TFxnGeneratorBaseScript : public TFxnGeneratorBase {
public:
    // The host comes from the service locator when it has one, else the built-in one is made.
    TFxnGeneratorBaseScript();
    ~TFxnGeneratorBaseScript() override;

    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    using TFxnGeneratorBase::Compile;
    // The base run with the data-aware controls frozen.
    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;
    QString Hook_HelpID(const QString& aTopicId, const QString& aOriginalHelpId) override;
    virtual QString GetDefaultLinkFormat(bool aIsTopic) { return {}; }
    virtual QString GetLibraryItemsExportPath() { return FLibraryItemsExportPath; }
    virtual QString GetHtmlExportPath() { return OutputPath(); }
    QString LinkFormatTopic, LinkFormatAnchor;

    // Deletes the files written in the run (inside the output folder only) and the folders left
    // empty, unless "KeepTemporaryFiles" is set.
    void DoDeleteTemporaryFiles();
    // Asks the user a yes/no question (none: the answer is no, as on the command line).
    std::function<bool(const QString&)> AskUser;

    IFxnCliServiceScripter& Scripter() { return *FSvcScripter; }
    // Whether a stored enum value is the choice whose English text is anEnglish: enum settings
    // store the text the build settings showed, in English, in a shipped language (aShipped:
    // German, French, Spanish) or in the active catalogue.
    static bool IsDisplayedChoice(const QString& aValue, const char* anEnglish,
                                  const QStringList& aShipped);

protected:
    bool DoBeforeCompile() override;
    bool DoCompile() override;
    bool DoAfterCompile() override;
    void DoCheckOutputDirectory() override;
    // A template setting, its caption and description through the catalogue.
    static TFxnTemplateVariableInfo Setting(const char* anId, const char* aName, const char* aKind,
                                            const char* aDefault, const char* aDescription);
    // Warns when the project has no default topic or its default topic is not a normal one.
    void WarnAboutDefaultTopic();

private:
    void onPrint(const QString& aText);
    void runHooks();
    // Gives a topic whose page would take the name of a file the template writes (its ".pas."
    // files, the output file) another unique help id for the run, with a warning.
    void renameTemplatePageHelpIds();
    void logMessages(const TFxnScriptMessageList& aMessages);
    void reportCompile(bool aCompiled);
    // Why a folder may not be cleaned, empty when it may.
    QString cleaningRefusal(const QString& aFolder) const;
    QString settingText(const QString& aId, const QString& aDefault) const;

    std::shared_ptr<IFxnCliServiceScripter> FSvcScripter;
    TFxnScriptPrintEvent::Handler FPrintHandler;
    TFxnGeneratorInfo* FInfoAddress = nullptr;
    bool FIsProcessingHooks = false;
    QString FLibraryItemsExportPath;
    QHash<QString, QString> FHook_HelpId_To_HelpId;
    // Topic id -> the help id of this build for a topic that has none (each its own page).
    QHash<QString, QString> FEmptyHelpIds;
};

}  // namespace fxn
