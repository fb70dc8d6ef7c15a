// Every rule of the script editor window without its widgets: the two modes (a free-standing
// script, or one script of a template), the message list's lines and tags, the check before
// the text is replaced, New, Load and Save, the listing of the scripts folders, the run when
// shown, the template script's name. The window gives it its text through IFxnScriptEditorView
// and answers its questions and file choices there.
#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "templates/u_Cli_ScriptRun.h"

namespace fxn {

class IFxnCliServiceScripter;

// A file dialog's four settings that a borrower sets and puts back.
struct TFxnScriptFileDialog {
    QString DefaultExt;
    QString Filter;  // "caption|mask|caption|mask"
    int FilterIndex = 1;
    QString InitialDir;
};

// The answers of the check question.
enum class TFxnScriptAnswer { Yes, No, Cancel };

class IFxnScriptEditorView {
public:
    virtual ~IFxnScriptEditorView() = default;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& aText) = 0;
    virtual bool Modified() const = 0;
    virtual void SetModified(bool isModified) = 0;
    // Line and column count from 1.
    virtual void SetCaret(int aLine, int aColumn) = 0;
    virtual void ClearLines() = 0;
    virtual void AddLine(const QString& aLine) = 0;
    virtual TFxnScriptAnswer Ask(const QString& aQuestion) = 0;
    virtual void ShowError(const QString& aMessage) = 0;
    // The file the user picks in the shared open or save dialog, set up as given; empty when
    // cancelled.
    virtual QString ChooseFile(bool isSave, const TFxnScriptFileDialog& aDialog) = 0;
};

// One entry of the scripts listing: a captioned separator, or a script with its full path.
struct TFxnScriptMenuEntry {
    bool IsSeparator = false;
    QString Caption;
    QString Path;
};

// The system then the user "*.pas" scripts (not in subfolders), each folder under its caption
// when it exists.
std::vector<TFxnScriptMenuEntry> FxnListScripts(const QString& aSystemFolder,
                                                const QString& aUserFolder);

// What the check before replacing the text decided.
enum class TFxnScriptCheck { Stop, Go, GoWithOk };

class TFxnScriptEditorLogic {
public:
    static constexpr const char* kCaption = "Script authoring and execution";
    static constexpr const char* kNewScriptText = "begin\r\n  \r\nend.";
    static constexpr const char* kSaveQuestion =
        "The current project has been modified. Do you want to save it first ?";
    static constexpr const char* kMissingFile = "File \"%s\" doesn't exist";
    static constexpr const char* kSaveError = "An error occurred while saving the file: \"%s\"";
    static constexpr const char* kNameEmpty =
        "The script's name is empty. Please specify a valid unique name for that script.";
    static constexpr const char* kNameUsed =
        "The script's name is already used by another script. Please specify a valid unique "
        "name for that script.";
    static constexpr const char* kNameForm =
        "The script's name must include \".pas.\" before the extension. For example "
        "\"script.pas.html\" is a valid script name while \"script.html.pas\" isn't.";

    using TCheckUniqueName = std::function<bool(const QString&)>;

    TFxnScriptEditorLogic(IFxnScriptEditorView& aView, IFxnCliServiceScripter& aScripter,
                          QString aUserScriptsFolder,
                          TFxnScriptControlsLock aLock = TFxnScriptControlsLock::DataConnection());

    bool TemplateMode() const { return FTemplateMode; }
    const QString& CurrentFileName() const { return FCurrentFileName; }
    // The line end new lines get when saved: the loaded file's, LF for a new script.
    const QString& LineEnd() const { return FLineEnd; }

    // The tag of a level: "" "[Debug] " "[Info] " "[Warning] " "[Error] ".
    static QString Tag(int aLevel);

    // Script mode (New without the check); template-script mode is set by StartTemplateScript.
    void StartScriptMode();
    void StartTemplateScript(const QString& aName, const QString& aContent,
                             TCheckUniqueName aCheck);
    void LeaveTemplateMode() { FTemplateMode = false; }

    bool Build();
    bool Run();

    // The check before the text is replaced; aClosingWithOk when the window closes with OK, and
    // aName the name field's value (template-script mode).
    TFxnScriptCheck Check(bool aClosingWithOk, const QString& aName);
    void New();
    void Load();
    bool Save();
    // A script picked from the listing: after the check, loaded when it still exists.
    void OpenScript(const QString& aPath);
    // The run when shown: loads and runs the file; whether it ran (the caller closes the window
    // then when "AutoClose" is set). A missing file is reported.
    bool LoadAndRun(const QString& aPath);

    // The message of a template script name that is not valid; empty when valid. The name is
    // trimmed first.
    QString NameError(const QString& aName) const;
    // Validation on closing with OK or on Yes: whenever the name or the text changed. Shows
    // the message; whether the name is valid.
    bool ValidateName(const QString& aName);

    // The sink of the build's and run's lines and of the script's output.
    IFxnScriptRunSink& Sink() { return FSink; }
    // A piece of the script's output (the host's print event).
    void Printed(const QString& aText);

private:
    class TSink : public IFxnScriptRunSink {
    public:
        explicit TSink(TFxnScriptEditorLogic& aOwner) : FOwner(aOwner) {}
        void Line(int aLevel, const QString& aText) override;
        void Message(TFxnCliServiceLoggingLevel aKind, const QString& aText) override;
        void RunEnded() override;

    private:
        TFxnScriptEditorLogic& FOwner;
    };

    TFxnScriptFileDialog ScriptDialog() const;
    void LoadFile(const QString& aPath);
    void SetNewScript();

    IFxnScriptEditorView& FView;
    IFxnCliServiceScripter& FScripter;
    QString FUserScriptsFolder;
    TFxnScriptControlsLock FLock;
    TSink FSink{*this};
    bool FTemplateMode = false;
    QString FCurrentFileName;
    QString FLineEnd = QStringLiteral("\n");
    QString FTemplateScriptName;
    QString FTemplateScriptContent;
    TCheckUniqueName FCheckUniqueName;
};

}  // namespace fxn
