// The script editor's rules.
#include "templates/u_Cli_ScriptEditorLogic.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "templates/Fxn.Cli.Services.Scripter.h"

namespace fxn {

namespace {

QString Tr(const char* aText) {
    return FxnTr(aText);
}

// The pattern is translated before the value is filled in, so the lookup sees the fixed text and
// not one with a path in it.
QString Filled(const char* aFormat, const QString& aValue) {
    return FxnFormat(Tr(aFormat), {aValue});
}

}  // namespace

// Builds one flat list: a caption entry for each folder that exists, followed by its scripts
// sorted by name. A folder without scripts still gets its caption.
std::vector<TFxnScriptMenuEntry> FxnListScripts(const QString& aSystemFolder,
                                                const QString& aUserFolder) {
    std::vector<TFxnScriptMenuEntry> entries;
    const std::pair<const QString*, const char*> folders[] = {{&aSystemFolder, "System scripts"},
                                                              {&aUserFolder, "User scripts"}};
    for (const auto& [folder, caption] : folders) {
        // QDir takes an empty path as the current directory, so without this test an unset folder
        // would list whatever lies there.
        if (folder->isEmpty()) continue;
        const QDir dir(*folder);
        if (!dir.exists()) continue;
        entries.push_back({true, Tr(caption), QString()});
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.pas")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& f : files) entries.push_back({false, f.fileName(), f.filePath()});
    }
    return entries;
}

TFxnScriptEditorLogic::TFxnScriptEditorLogic(IFxnScriptEditorView& aView,
                                             IFxnCliServiceScripter& aScripter,
                                             QString aUserScriptsFolder,
                                             TFxnScriptControlsLock aLock)
    : FView(aView),
      FScripter(aScripter),
      FUserScriptsFolder(std::move(aUserScriptsFolder)),
      FLock(std::move(aLock)) {}

// An unknown level gets no prefix, so its text is shown bare.
QString TFxnScriptEditorLogic::Tag(int aLevel) {
    switch (aLevel) {
        case sllDebug:
            return Tr("[Debug] ");
        case sllInfo:
            return Tr("[Info] ");
        case sllWarning:
            return Tr("[Warning] ");
        case sllError:
            return Tr("[Error] ");
        default:
            return QString();
    }
}

void TFxnScriptEditorLogic::TSink::Line(int aLevel, const QString& aText) {
    FOwner.FView.AddLine(Tag(aLevel) + aText);
}

// The level is ignored here and the text goes out without a tag, unlike in Line.
void TFxnScriptEditorLogic::TSink::Message(TFxnCliServiceLoggingLevel, const QString& aText) {
    FOwner.FView.AddLine(aText);
}

void TFxnScriptEditorLogic::TSink::RunEnded() {}

// Only trailing breaks are cut: "abc\r\n" gives "abc", while "a\nb\n" goes to the view as "a\nb"
// in one call.
void TFxnScriptEditorLogic::Printed(const QString& aText) {
    // Every piece is a line of its own; a line-break piece gives an empty one.
    QString line = aText;
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
    FView.AddLine(line);
}

void TFxnScriptEditorLogic::SetNewScript() {
    FCurrentFileName.clear();
    // Reset so that a new script does not take over the line ends of the file edited before.
    FLineEnd = QStringLiteral("\n");
    FView.SetText(QString::fromLatin1(kNewScriptText));
    FView.SetCaret(2, 1);
    // Cleared last, so the fresh text counts as unchanged whatever the calls above did to the
    // flag.
    FView.SetModified(false);
}

void TFxnScriptEditorLogic::StartScriptMode() {
    FTemplateMode = false;
    SetNewScript();
}

// The given name is kept as the reference ValidateName compares with. No file belongs to a
// template script, so the file name is emptied, and Save does nothing in this mode.
void TFxnScriptEditorLogic::StartTemplateScript(const QString& aName, const QString& aContent,
                                                TCheckUniqueName aCheck) {
    FTemplateMode = true;
    FTemplateScriptName = aName;
    FTemplateScriptContent = aContent;
    FCheckUniqueName = std::move(aCheck);
    FCurrentFileName.clear();
    FView.SetText(aContent);
    FView.SetCaret(1, 1);
    FView.SetModified(false);
}

// Works on the text in the view, so unsaved edits are built too.
bool TFxnScriptEditorLogic::Build() {
    FView.ClearLines();
    return FxnBuildScript(FScripter, FView.Text(), FTemplateMode, FSink, FLock);
}

bool TFxnScriptEditorLogic::Run() {
    // Template scripts can be built here but not run; the lines already shown stay.
    if (FTemplateMode) return false;
    FView.ClearLines();
    // A flag left over from an earlier cancel would stop this run too. It is reset before the
    // signal hook exists, so a signal that arrives later is not wiped out.
    FScripter.CancelFlag() = false;
    // A named object, so it lives until the run has returned.
    TFxnScriptCancelOnSignal cancelOnSignal(FScripter.CancelFlag(), true);
    return FxnBuildAndRunScript(FScripter, FView.Text(), FSink, FLock);
}

// Returns the first problem found, or an empty text for a good name. Uniqueness is tested only
// when the caller supplied a check, and on the trimmed name.
QString TFxnScriptEditorLogic::NameError(const QString& aName) const {
    const QString name = aName.trimmed();
    if (name.isEmpty()) return Tr(kNameEmpty);
    if (FCheckUniqueName && !FCheckUniqueName(name)) return Tr(kNameUsed);
    // The part must be inside the name and in lower case: "index.pas.html" passes, "index.pas" and
    // "index.PAS.html" do not.
    if (!name.contains(QLatin1String(".pas."))) return Tr(kNameForm);
    return QString();
}

// Shows the error itself, so callers only act on the result. With name and text both unchanged it
// passes without applying the rules.
bool TFxnScriptEditorLogic::ValidateName(const QString& aName) {
    // A rename alone must not land on another script's name: the name is checked whenever the
    // name or the text changed.
    if (!FView.Modified() && aName == FTemplateScriptName) return true;
    const QString error = NameError(aName);
    if (error.isEmpty()) return true;
    FView.ShowError(error);
    return false;
}

// Decides whether the current text may be left. In template mode closing with OK asks nothing and
// only validates the name; otherwise changed text leads to the save question. GoWithOk means that
// the user answered Yes and the name passed, so it differs from a plain Go. In script mode both
// parameters are ignored.
TFxnScriptCheck TFxnScriptEditorLogic::Check(bool aClosingWithOk, const QString& aName) {
    if (FTemplateMode) {
        if (aClosingWithOk)
            return ValidateName(aName) ? TFxnScriptCheck::Go : TFxnScriptCheck::Stop;
        if (!FView.Modified()) return TFxnScriptCheck::Go;
        switch (FView.Ask(Tr(kSaveQuestion))) {
            case TFxnScriptAnswer::Cancel:
                return TFxnScriptCheck::Stop;
            case TFxnScriptAnswer::No:
                return TFxnScriptCheck::Go;
            case TFxnScriptAnswer::Yes:
                return ValidateName(aName) ? TFxnScriptCheck::GoWithOk : TFxnScriptCheck::Stop;
        }
        // Reached only by an answer outside the three cases; stopping keeps the text.
        return TFxnScriptCheck::Stop;
    }
    if (!FView.Modified()) return TFxnScriptCheck::Go;
    switch (FView.Ask(Tr(kSaveQuestion))) {
        case TFxnScriptAnswer::Cancel:
            return TFxnScriptCheck::Stop;
        case TFxnScriptAnswer::Yes:
            // A save that fails keeps the text: nothing replaces it.
            return Save() ? TFxnScriptCheck::Go : TFxnScriptCheck::Stop;
        case TFxnScriptAnswer::No:
            return TFxnScriptCheck::Go;
    }
    return TFxnScriptCheck::Stop;
}

void TFxnScriptEditorLogic::New() {
    // Template mode is tested first, so the save question does not appear there.
    if (FTemplateMode || Check(false, QString()) == TFxnScriptCheck::Stop) return;
    SetNewScript();
}

TFxnScriptFileDialog TFxnScriptEditorLogic::ScriptDialog() const {
    TFxnScriptFileDialog d;
    d.DefaultExt = QStringLiteral("pas");
    d.Filter =
        Tr("Folionix Script file  (*.pas)|*.pas") + QLatin1Char('|') + Tr("All Files  (*.*)|*.*");
    d.FilterIndex = 1;
    d.InitialDir = FUserScriptsFolder;
    return d;
}

// A failed read returns before anything is changed, so the text, file name and line end of the
// current script stay.
void TFxnScriptEditorLogic::LoadFile(const QString& aPath) {
    const std::optional<QString> text = FxnReadScriptFile(aPath);
    if (!text) {
        FView.ShowError(Filled(kMissingFile, aPath));
        return;
    }
    FCurrentFileName = aPath;
    // Saving keeps the line ends the file came with.
    FLineEnd = text->contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
               : (!text->contains(QLatin1Char('\n')) && text->contains(QLatin1Char('\r')))
                   ? QStringLiteral("\r")
                   : QStringLiteral("\n");
    FView.SetText(*text);
    FView.SetCaret(1, 1);
    FView.SetModified(false);
}

void TFxnScriptEditorLogic::Load() {
    if (FTemplateMode || Check(false, QString()) == TFxnScriptCheck::Stop) return;
    // An empty path means that nothing was chosen, and the editor keeps its script.
    const QString path = FView.ChooseFile(false, ScriptDialog());
    if (!path.isEmpty()) LoadFile(path);
}

bool TFxnScriptEditorLogic::Save() {
    if (FTemplateMode || !FView.Modified()) return true;
    if (FCurrentFileName.isEmpty()) {
        const QString path = FView.ChooseFile(true, ScriptDialog());
        if (path.isEmpty()) return true;
        FCurrentFileName = path;
    }
    QString text = FView.Text();
    // The editor's lines are written with the file's line end.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Pairs have to be replaced before single carriage returns; the other way round "a\r\nb" would
    // become "a\n\nb", with an extra empty line.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // All breaks are plain line feeds by now, so a file with mixed line ends is saved with a
    // single kind: "a\r\nb\nc" is written with "\r\n" twice.
    if (FLineEnd != QLatin1String("\n")) text.replace(QLatin1String("\n"), FLineEnd);
    // On failure the modified flag stays set, so the text still counts as unsaved and another Save
    // tries again.
    if (QString error; !files::SaveFileWhole(FCurrentFileName, text.toUtf8(), &error)) {
        FView.ShowError(Filled(kSaveError, error));
        return false;
    }
    FView.SetModified(false);
    return true;
}

void TFxnScriptEditorLogic::OpenScript(const QString& aPath) {
    if (Check(false, QString()) == TFxnScriptCheck::Stop) return;
    // isFile is also false for a folder, which therefore gets the same message as a missing file.
    if (!QFileInfo(aPath).isFile()) {
        FView.ShowError(Filled(kMissingFile, aPath));
        return;
    }
    LoadFile(aPath);
}

bool TFxnScriptEditorLogic::LoadAndRun(const QString& aPath) {
    if (!QFileInfo(aPath).isFile()) {
        FView.ShowError(Filled(kMissingFile, aPath));
        return false;
    }
    LoadFile(aPath);
    // LoadFile returns nothing, but it sets the name only after a successful read; a different
    // name here means that the read failed, and the old text must not be run instead.
    if (FCurrentFileName != aPath) return false;
    return Run();
}

}  // namespace fxn
