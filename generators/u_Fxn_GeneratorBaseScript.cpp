/*
 * Runs a template made of Pascal scripts: each script's printed text goes into an output file
 * named after the script. DoBeforeCompile settles the library folder and link formats, lets the
 * hooks script rename help ids, then moves topic pages off names the template uses. DoCompile then
 * loads, builds and runs the scripts one by one through a single script host, whose print event
 * writes to the generator info's current file. The flag FIsProcessingHooks, the help id maps and
 * that current file are the state these steps share. The rest cleans the output folder beforehand
 * and deletes generated files afterwards, with checks on which folders may be touched.
 */
#include "generators/u_Fxn_GeneratorBaseScript.h"

#include <algorithm>
#include <vector>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// An empty path stays empty: adding the slash would turn "no folder" into the root folder.
QString withSlash(QString path) {
    if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
    return path;
}

// A host registered in the container takes precedence, so another implementation can be plugged
// in; without a built container the DWS host is made directly.
std::shared_ptr<IFxnCliServiceScripter> newHost() {
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceScripter>())
        return c.create<IFxnCliServiceScripter>();
    return std::make_shared<TFxnCliServiceScripter_DWS>();
}

// The stored "CleanOutputDirectory" value is the text the build settings showed.
bool isAlways(const QString& aValue) {
    // The stored text may come from a session in another language, so the shipped translations
    // count as well: "Immer" still means Always when the interface now runs in French.
    return TFxnGeneratorBaseScript::IsDisplayedChoice(
        aValue, "Always",
        {QStringLiteral("Immer"), QStringLiteral("Toujours"), QStringLiteral("Siempre")});
}
bool isAskBefore(const QString& aValue) {
    return TFxnGeneratorBaseScript::IsDisplayedChoice(
        aValue, "Ask Before",
        {QStringLiteral("Vorher fragen"), QStringLiteral("Demander avant"),
         QStringLiteral("Preguntar antes")});
}

}  // namespace

// Matches the English text, one of the shipped translations or the current translation of the
// English text. The comparison is exact, including case, so "always" does not match "Always".
bool TFxnGeneratorBaseScript::IsDisplayedChoice(const QString& aValue, const char* anEnglish,
                                                const QStringList& aShipped) {
    return aValue == QLatin1String(anEnglish) || aShipped.contains(aValue) ||
           aValue == FxnTr(anEnglish);
}

// The host receives the address of the member FInfoAddress, not the info itself, so the member is
// filled first and must stay in place as long as the host may read it. The print handler captures
// this object in the same way.
TFxnGeneratorBaseScript::TFxnGeneratorBaseScript() : FSvcScripter(newHost()) {
    FInfoAddress = &GeneratorInfo();
    FSvcScripter->RegisterAll();
    FSvcScripter->SetVariableAddress_GeneratorInfo(&FInfoAddress);
    FSvcScripter->SetUseHtmlFilter(true);
    FPrintHandler =
        container::makeDelegate<const QString&>([this](const QString& s) { onPrint(s); });
    FSvcScripter->OnPrint().Add(FPrintHandler);
    // The question about cleaning goes to the user through the notification service: a warning
    // with Yes and No (no answer on the command line counts as No).
    container::Container& c = container::ServiceLocator::global();
    // Without the service AskUser stays unset, and DoCheckOutputDirectory then treats "Ask Before"
    // as a No.
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceUserNotification>()) {
        // The question handler keeps this plain pointer, so the service has to outlive each call
        // of AskUser.
        IFxnCliServiceUserNotification* notification = &c.resolve<IFxnCliServiceUserNotification>();
        AskUser = [notification](const QString& aQuestion) {
            return notification->NotifyUser(aQuestion, TMsgDlgType::mtWarning,
                                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) == mrYes;
        };
    }
}

TFxnGeneratorBaseScript::~TFxnGeneratorBaseScript() = default;

// The choices are offered in the current language, joined by "|", and the chosen text itself is
// what gets stored. A change to these wordings therefore has to be matched in isAlways and
// isAskBefore, or stored settings are no longer recognised.
void TFxnGeneratorBaseScript::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnTemplateVariableInfo clean;
    clean.id = QStringLiteral("CleanOutputDirectory");
    clean.name = FxnTr("Clean output directory");
    clean.kind = QStringLiteral("enum");
    clean.default_ = FxnTr("Never");
    clean.values = FxnTr("Never") + u'|' + FxnTr("Ask Before") + u'|' + FxnTr("Always");
    clean.description = FxnTr(
        "Optionally clean the output directory before generation starts. WARNING: deletes any "
        "file and folder in that directory.");
    TFxnTemplateVariableInfo lib;
    lib.id = QStringLiteral("LibOutputSubDirectory");
    lib.name = FxnTr("Library item directory");
    lib.kind = QStringLiteral("string");
    lib.default_ = QStringLiteral("lib");
    lib.description = FxnTr("Define the sub-directory where library items are generated.");
    aVariableList.push_back(clean);
    aVariableList.push_back(lib);
}

// Freezes the data-aware controls for the whole run. The local Release object thaws them in its
// destructor, so this also happens when the base run returns false or throws.
bool TFxnGeneratorBaseScript::Compile(const QString& aFileName, const QString& aTemplatePath) {
    const auto& freeze = Environment().FreezeDataControls;
    if (freeze) freeze(true);
    struct Release {
        const std::function<void(bool)>& f;
        ~Release() {
            if (f) f(false);
        }
    } release{freeze};
    return TFxnGeneratorBase::Compile(aFileName, aTemplatePath);
}

// Topics without a help id are looked up by topic id first, because they all share the same empty
// key in the hook map. For the others the map wins over the base's answer: with "intro" mapped to
// "start", the result is "start" whatever the base returned.
QString TFxnGeneratorBaseScript::Hook_HelpID(const QString& aTopicId,
                                             const QString& aOriginalHelpId) {
    if (aOriginalHelpId.isEmpty()) {
        const auto own = FEmptyHelpIds.constFind(aTopicId);
        if (own != FEmptyHelpIds.constEnd()) return *own;
    }
    const QString base = TFxnGeneratorBase::Hook_HelpID(aTopicId, aOriginalHelpId);
    return FHook_HelpId_To_HelpId.value(aOriginalHelpId, base);
}

// Output printed while the hooks run is dropped, since no output file belongs to the hooks script.
// Otherwise the target is the file that is current at the moment of printing.
void TFxnGeneratorBaseScript::onPrint(const QString& aText) {
    if (FIsProcessingHooks) return;
    WriteToFile(OutputPath() + GeneratorInfo().GetCurrentFile(), aText);
}

// The default applies only when the setting has no value at all. A setting stored as empty text is
// returned empty, which lets the user choose "no sub-directory" for library items.
QString TFxnGeneratorBaseScript::settingText(const QString& aId, const QString& aDefault) const {
    const QVariant v =
        const_cast<TFxnGeneratorBaseScript*>(this)->GeneratorInfo().GetCustomSettingValue(aId);
    return v.isValid() ? v.toString() : aDefault;
}

// Only the name and the description are translated; the id, the kind and the default are taken
// literally, so a default that must match a translated choice cannot be built here.
TFxnTemplateVariableInfo TFxnGeneratorBaseScript::Setting(const char* anId, const char* aName,
                                                          const char* aKind, const char* aDefault,
                                                          const char* aDescription) {
    TFxnTemplateVariableInfo v;
    v.id = QString::fromLatin1(anId);
    v.name = FxnTr(aName);
    v.kind = QString::fromLatin1(aKind);
    v.default_ = QString::fromLatin1(aDefault);
    v.description = FxnTr(aDescription);
    return v;
}

// Only logs: neither a missing default topic nor one of another kind stops the build.
void TFxnGeneratorBaseScript::WarnAboutDefaultTopic() {
    if (IFxnGeneratorProject* project = Project()) {
        const QString defaultTopic = project->GetProjectDefaultTopic();
        if (defaultTopic.isEmpty())
            Log(QStringLiteral("No default topic setup for this project: this could cause "
                               "problems with the generated documentation."),
                ltWarning);
        else if (FxnTopicKindOf(project->GetTopicKind(defaultTopic)) != TFxnTopicKind::Normal)
            Log(QStringLiteral("Default topic is not a normal topic: this could cause problems "
                               "with the generated documentation."),
                ltWarning);
    }
}

// Puts the position in front of the text, as in "index.pas.html(12, 5): message", and maps the
// script's level to the log's; levels other than warning and error are logged as plain text.
void TFxnGeneratorBaseScript::logMessages(const TFxnScriptMessageList& aMessages) {
    for (const TFxnScriptMessage& m : aMessages) {
        const QString where =
            QStringLiteral("%1(%2, %3): %4").arg(m.module).arg(m.line).arg(m.col).arg(m.msg);
        if (m.kind == TFxnCliServiceLoggingLevel::llWarning)
            Log(QStringLiteral("[Warning] ") + where, ltWarning);
        else if (m.kind == TFxnCliServiceLoggingLevel::llError)
            Log(QStringLiteral("[Error] ") + where, ltError);
        else
            Log(where, ltText);
    }
}

// A build without any message leaves only a volatile line; otherwise a summary is logged first and
// the messages follow it.
void TFxnGeneratorBaseScript::reportCompile(bool aCompiled) {
    const TFxnScriptMessageList messages = FSvcScripter->GetMessagesCompile();
    const int n = int(messages.size());
    if (aCompiled && n == 0)
        Log(QStringLiteral("Build successful with %1 messages").arg(n), ltVolatile);
    else if (aCompiled)
        Log(QStringLiteral("Build successful with %1 messages:").arg(n), ltInfo);
    else
        Log(QStringLiteral("%1 errors occurred while building script").arg(n), ltError);
    logMessages(messages);
}

// The order matters: the library folder and link formats are set before the hooks run, and the
// renaming comes last because it needs both the final link format and the ids the hooks returned.
bool TFxnGeneratorBaseScript::DoBeforeCompile() {
    if (!TFxnGeneratorBase::DoBeforeCompile()) return false;
    FIsProcessingHooks = false;
    // The library item folder: one relative path that stays inside the output.
    QString sub = settingText(QStringLiteral("LibOutputSubDirectory"), QStringLiteral("lib"));
    // Backslashes become slashes, then blanks, dots and slashes are trimmed from both ends:
    // "\assets\img\" becomes "assets/img", and "../x" becomes "x". Leading dots go too, so ".lib"
    // becomes "lib".
    sub.replace(u'\\', u'/');
    while (!sub.isEmpty() && QStringLiteral(" ./").contains(sub.front())) sub.remove(0, 1);
    while (!sub.isEmpty() && QStringLiteral(" ./").contains(sub.back())) sub.chop(1);
    // After the trimming a ".." part can only stand in the middle, as in "a/../b"; such a path is
    // replaced as a whole, not resolved.
    if (sub.split(u'/').contains(QStringLiteral(".."))) {
        Log(QStringLiteral("The library item directory \"%1\" leaves the output folder; \"lib\" is "
                           "used instead.")
                .arg(sub),
            ltWarning);
        sub = QStringLiteral("lib");
    }
    // An empty folder gets no slash, so library items then go directly into the export path.
    if (!sub.isEmpty()) sub += u'/';
    GeneratorInfo().SetOutputDirLib(sub);
    FLibraryItemsExportPath = withSlash(GetHtmlExportPath() + sub);
    // Link formats: the defaults, or the template's own.
    LinkFormatTopic = GetDefaultLinkFormat(true);
    // Both defaults are set before the file is looked at, as they also serve as the fallback
    // values when a key is absent.
    LinkFormatAnchor = GetDefaultLinkFormat(false);
    const QString infoFile = TemplatePath() + QStringLiteral("template.info");
    if (QFileInfo::exists(infoFile)) {
        QSettings ini(infoFile, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            Log(QStringLiteral("Couldn't read link or anchor format from template info file."),
                ltWarning);
        } else {
            LinkFormatTopic =
                ini.value(QStringLiteral("config/linkformattopic"), LinkFormatTopic).toString();
            LinkFormatAnchor =
                ini.value(QStringLiteral("config/linkformatanchor"), LinkFormatAnchor).toString();
            // A key that is present but empty would override the fallback with an empty format, so
            // the default is restored here.
            if (LinkFormatTopic.isEmpty()) LinkFormatTopic = GetDefaultLinkFormat(true);
            if (LinkFormatAnchor.isEmpty()) LinkFormatAnchor = GetDefaultLinkFormat(false);
        }
    }
    // While this is set, onPrint discards text. It has to be reset on an exception as well, or
    // later output of the scripts would be lost.
    FIsProcessingHooks = true;
    try {
        runHooks();
    } catch (...) {
        FIsProcessingHooks = false;
        throw;
    }
    FIsProcessingHooks = false;
    renameTemplatePageHelpIds();
    return true;
}

// Gives each topic whose page would collide with a file of the template another help id for this
// build only; the project's data is not changed. It collects the reserved file names, then the ids
// in use, names the topics without an id, and finally renames the colliding ones. Comparisons are
// case-folded, so pages differing only in case count as the same file.
void TFxnGeneratorBaseScript::renameTemplatePageHelpIds() {
    if (!Project()) return;
    QSet<QString> reserved;  // case-folded file names
    for (const QString& name : QDir(TemplatePath()).entryList(QDir::Files | QDir::Hidden)) {
        // Works out the file a script produces: for "index.pas.html" the part before ".pas." is
        // "index" and the rest from its last dot is ".html", which reserves "index.html".
        const qsizetype at = name.indexOf(QStringLiteral(".pas."));
        if (at >= 0) reserved.insert((name.left(at) + name.mid(at + 4)).toCaseFolded());
    }
    // The build's own result file must not be overwritten by a topic page either.
    reserved.insert(QFileInfo(FileName()).fileName().toCaseFolded());
    // The e-book's template names its package files in its script: a topic page must not take
    // the navigation document's place.
    if (Kind().compare(QLatin1String("epub"), Qt::CaseInsensitive) == 0 ||
        Kind().compare(QLatin1String("mobi"), Qt::CaseInsensitive) == 0)
        for (const char* name : {"nav.xhtml", "toc.ncx", "content.opf", "style.css"})
            reserved.insert(QString::fromLatin1(name));
    // Works on a copy of the link format: with "%helpid%.html" the id "intro" gives "intro.html".
    const auto page = [&](const QString& aHelpId) {
        QString p = LinkFormatTopic;
        return p.replace(QStringLiteral("%helpid%"), aHelpId, Qt::CaseInsensitive);
    };
    const auto isReserved = [&](const QString& aHelpId) {
        return reserved.contains(page(aHelpId).toCaseFolded());
    };
    const std::vector<std::pair<QString, QString>> helpIds = Project()->GetTopicHelpIds();
    QSet<QString> taken;
    // All ids are gathered as the hooks left them before any new one is made, so a new id cannot
    // take one that belongs to a topic further down the list.
    for (const auto& [id, helpId] : helpIds)
        taken.insert(FHook_HelpId_To_HelpId.value(helpId, helpId).toCaseFolded());
    // A topic without a help id gets one of its own for the build ("topic-" and its id), so that
    // no two topics write one page named ".html".
    FEmptyHelpIds.clear();
    for (const auto& [id, helpId] : helpIds) {
        // When the hooks returned an id for the empty one, that answer stands and no id is made
        // here.
        if (!helpId.isEmpty() || FHook_HelpId_To_HelpId.contains(helpId)) continue;
        // The id is built from the first 12 characters without braces: "{3F2504E0-4F89-...}" gives
        // "topic-3f2504e0-4f8". Two topics may share this start, hence the check against the ids
        // already taken.
        const QString own = FxnUniqueHelpId(
            QStringLiteral("topic-") + QString(id).remove(u'{').remove(u'}').left(12).toLower(),
            [&](const QString& aCandidate) {
                return taken.contains(aCandidate.toCaseFolded()) || isReserved(aCandidate);
            });
        taken.insert(own.toCaseFolded());
        FEmptyHelpIds.insert(id, own);
    }
    // The new name is stored under the original help id, which is the key Hook_HelpID looks up. A
    // second topic with the same help id then reads the renamed one from the map and is not
    // renamed again.
    for (const auto& [id, helpId] : helpIds) {
        const QString current = FHook_HelpId_To_HelpId.value(helpId, helpId);
        if (current.isEmpty() || !isReserved(current)) continue;
        const QString renamed = FxnUniqueHelpId(current, [&](const QString& aCandidate) {
            return taken.contains(aCandidate.toCaseFolded()) || isReserved(aCandidate);
        });
        taken.insert(renamed.toCaseFolded());
        FHook_HelpId_To_HelpId.insert(helpId, renamed);
        Log(QStringLiteral("The help id \"%1\" names a file of the template: the topic's page is "
                           "\"%2\" in this build")
                .arg(current, page(renamed)),
            ltWarning);
    }
}

// The hooks script is optional, and a script that is absent or does not compile leaves the build
// running with the ids as they are; problems are only logged.
void TFxnGeneratorBaseScript::runHooks() {
    Log(QStringLiteral("Processing hooks script..."), ltInfo);
    const QString script = TemplatePath() + QStringLiteral("hooks/hooks.pas");
    if (!QFileInfo::exists(script)) {
        Log(QStringLiteral("Hooks script not found for this template"), ltText);
        return;
    }
    TFxnGeneratorInfo& info = GeneratorInfo();
    info.SetCurrentFile(QStringLiteral("hooks.pas"));
    info.BOMOutput = false;
    info.ForceOutputEncoding = false;
    Log(QStringLiteral("Reading hook scripts"), ltVolatile);
    FSvcScripter->LoadFromFile(script, QStringLiteral("hooks.pas"));
    Log(QStringLiteral("Building hook scripts"), ltVolatile);
    const bool compiled = FSvcScripter->CompileScript(true);
    reportCompile(compiled);
    if (!compiled || !Project()) return;
    FHook_HelpId_To_HelpId.clear();
    const QString function = QStringLiteral("Hook_HelpIds");
    for (const auto& [id, helpId] : Project()->GetTopicHelpIds()) {
        try {
            const QString result =
                FSvcScripter->RunFunction(function, {id, helpId}, false).toString();
            // An empty result means "keep the id", so no entry is made. Entries are keyed by help
            // id, so a later topic with the same one replaces the earlier answer.
            if (!result.isEmpty()) FHook_HelpId_To_HelpId.insert(helpId, result);
        } catch (const std::exception& e) {
            // The first failing call ends the loop: answers collected so far stay in force, and
            // the remaining topics keep their ids.
            DiagnosticLog(QStringLiteral("TFxnGeneratorBaseScript.DoRunHook._DoRunHook_HelpId"));
            Log(QStringLiteral("An error occurred while running hook script method \"%1\": \"%2\"")
                    .arg(function, QString::fromUtf8(e.what())),
                ltError);
            return;
        }
    }
}

// Handles the scripts strictly one after the other on the same host and stops at the first that
// fails to build or run, returning false. Files without ".pas." in their name are passed over
// here.
bool TFxnGeneratorBaseScript::DoCompile() {
    Log(QStringLiteral("Processing template files..."), ltInfo);
    // Name order (bytes), so every machine runs the files in the same order.
    QStringList names = QDir(TemplatePath()).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    TFxnGeneratorInfo& info = GeneratorInfo();
    for (const QString& name : names) {
        if (!name.contains(QStringLiteral(".pas."))) continue;
        if (!IsInsideTemplate(TemplatePath() + name)) continue;
        QString output = name;
        output.remove(output.indexOf(QStringLiteral(".pas")), 4);
        // Set before the script runs, because onPrint takes its target from here: "index.pas.html"
        // prints into "index.html".
        info.SetCurrentFile(output);
        // Both output flags are reset for each file, so a value left over from the previous script
        // does not carry over.
        info.BOMOutput = false;
        info.ForceOutputEncoding = false;
        Log(QStringLiteral("Reading ") + name, ltVolatile);
        FSvcScripter->LoadFromFile(TemplatePath() + name, name);
        Log(QStringLiteral("Building ") + name, ltVolatile);
        const bool compiled = FSvcScripter->CompileScript(true);
        reportCompile(compiled);
        if (!compiled) return false;
        Log(QStringLiteral("Running ") + name, ltVolatile);
        if (!FSvcScripter->RunScript(true)) {
            logMessages(FSvcScripter->GetMessagesRuntime());
            return false;
        }
    }
    return true;
}

// The export path is cleared only after the base has finished, so it is still available during
// that step.
bool TFxnGeneratorBaseScript::DoAfterCompile() {
    const bool result = TFxnGeneratorBase::DoAfterCompile();
    FLibraryItemsExportPath.clear();
    return result;
}

// Returns the reason why a folder must not be emptied, worded to complete the log message, or an
// empty text when there is none. Paths are compared in canonical form, so a link or a ".." cannot
// hide that two of them are the same folder.
QString TFxnGeneratorBaseScript::cleaningRefusal(const QString& aFolder) const {
    const QString folder = QFileInfo(aFolder).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist, and then there is nothing to
    // clean.
    if (folder.isEmpty()) return {};
    auto canonical = [](const QString& p) {
        const QString c = QFileInfo(p).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(p) : c;
    };
    if (folder == QStringLiteral("/") || folder == canonical(QDir::homePath()))
        return QStringLiteral("it is the root or the home folder");
    // A folder that equals or holds one of these is never cleaned.
    auto holds = [&](const QString& inner) {
        if (inner.isEmpty()) return false;
        // The slash added to the folder keeps the comparison to whole names: "/work/out" holds
        // "/work/out/tpl" but not "/work/output".
        const QString c = canonical(inner);
        return c == folder || c.startsWith(withSlash(folder));
    };
    TFxnGeneratorBaseScript& self = const_cast<TFxnGeneratorBaseScript&>(*this);
    const TFxnGeneratorEnvironment& env = self.Environment();
    // Cleaning is refused when the output folder equals or contains one of these. The reverse is
    // allowed: an output folder below the project's folder can be cleaned.
    QStringList guarded{env.ProgramPath, TemplatePath()};
    if (Project()) guarded << QFileInfo(Project()->GetProjectName()).absolutePath();
    guarded << env.TemplateRoots;
    for (const QString& g : guarded)
        if (holds(g)) return QStringLiteral("it holds \"%1\"").arg(g);
    return {};
}

// Does nothing for an absent or empty folder. Otherwise it either cleans it or warns that files
// may be overwritten; in no case does it stop the build, and standard exceptions end in the
// diagnostic log.
void TFxnGeneratorBaseScript::DoCheckOutputDirectory() {
    try {
        const QString out = OutputPath();
        QDir dir(out);
        // Hidden entries count too, so a folder with nothing but dot files is not taken for empty.
        if (!dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            return;
        const QString value =
            settingText(QStringLiteral("CleanOutputDirectory"), QStringLiteral("Never"));
        const QString notEmpty = QStringLiteral(
            "Output directory is not empty: this can cause files to be overwritten and generation "
            "problems.");
        bool clean = isAlways(value);
        if (isAskBefore(value))
            clean = AskUser &&
                    AskUser(notEmpty + QStringLiteral(" Do you want to clean the output directory "
                                                      "? WARNING: This will delete any file and "
                                                      "folder in \"%1\".")
                                           .arg(out));
        if (clean) {
            // Checked after the user's answer, so a Yes or the "Always" setting cannot override a
            // refusal.
            const QString refusal = cleaningRefusal(out);
            if (!refusal.isEmpty()) {
                Log(QStringLiteral("The output directory \"%1\" is not cleaned: %2.")
                        .arg(out, refusal),
                    ltWarning);
                clean = false;
            }
        }
        if (!clean) {
            Log(notEmpty, ltWarning);
            return;
        }
        Log(QStringLiteral("Output directory is not empty and is being cleaned..."), ltInfo);
        // The removal takes the folder itself along with its content, so it is created again for
        // the build.
        if (!QDir(out).removeRecursively() || !QDir().mkpath(out))
            Log(QStringLiteral("An error occurred while cleaning the output directory. Some files "
                               "and folders might remain in that directory and could cause "
                               "generation problems. Error message: \"%1\".")
                    .arg(QStringLiteral("not every entry could be removed")),
                ltWarning);
    } catch (const std::exception&) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorBaseScript.DoCheckOutputDirectory"));
    }
}

// Removes the files recorded as generated, then those of their folders that are left empty.
// Entries the build did not record stay, and so do the folders holding them.
void TFxnGeneratorBaseScript::DoDeleteTemporaryFiles() {
    const QVariant keep =
        GeneratorInfo().GetCustomSettingValue(QStringLiteral("KeepTemporaryFiles"));
    if (keep.isValid() && keep.toBool()) {
        Log(QStringLiteral("Keeping temporary files. Location: %1").arg(OutputPath()), ltInfo);
        return;
    }
    Log(QStringLiteral("Deleting temporary files"), ltInfo);
    // The files by folder, in the order the folders were first written to: each folder's place
    // is checked once and its files are removed relative to it (a file that is a link is
    // checked on its own, as it may lead anywhere).
    QStringList folders;
    // Maps a folder to its index, which is the same in the folders list and in names; both must
    // grow together.
    QHash<QString, int> folderIndex;
    std::vector<QStringList> names;
    for (const QString& file : GeneratorInfo().GetGeneratedFiles()) {
        const QFileInfo info(file);
        // A relative name would be resolved against the current directory, which need not be the
        // output folder.
        if (info.isRelative()) continue;
        const QString folder = withSlash(info.absolutePath());
        auto it = folderIndex.find(folder);
        if (it == folderIndex.end()) {
            it = folderIndex.insert(folder, int(folders.size()));
            folders << folder;
            names.emplace_back();
        }
        names[*it] << info.fileName();
    }
    const QString root = QDir::cleanPath(OutputPath());
    QStringList emptied;
    for (int i = 0; i < folders.size(); ++i) {
        const QString& folder = folders[i];
        // nothing outside the output folder goes
        if (OutputPath().isEmpty() ||
            (QDir::cleanPath(folder) != root && !IsInsideOutputPath(folder)))
            continue;
        // The open descriptor ties the checks and deletions below to this one directory, even if
        // its path is renamed or replaced meanwhile.
        const int dir =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) continue;  // gone already
        Log(QStringLiteral("Deleting files in %1").arg(folder), ltVolatile);
        for (const QString& name : names[i]) {
            const QByteArray entry = QFile::encodeName(name);
            struct stat st;
            // Looks at the entry itself, not at a link's target. An entry that cannot be read,
            // such as one already deleted, is skipped without a warning.
            if (::fstatat(dir, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(st.st_mode) && !IsInsideOutputPath(folder + name)) continue;
            // Without flags this removes files and links, not directories; for a link, the link
            // goes and its target stays.
            if (::unlinkat(dir, entry.constData(), 0) != 0)
                Log(QStringLiteral("An error occurred while deleting a temporary file: %1")
                        .arg(folder + name),
                    ltWarning);
        }
        ::close(dir);
        // Only folders that passed the check and could be opened are candidates for removal below.
        emptied << folder;
    }
    folders = emptied;
    Log(QStringLiteral("Deleting temporary directories"), ltInfo);
    // Sorted by length and walked backwards, the longest path comes first. A subfolder's path is
    // longer than its parent's, so "/out/lib/img/" goes before "/out/lib/", which may be empty
    // only after that.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const QString& a, const QString& b) { return a.size() < b.size(); });
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        QDir dir(*it);
        if (!dir.exists() || !dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            continue;
        Log(QStringLiteral("Deleting directory %1").arg(*it), ltVolatile);
        if (!QDir().rmdir(*it))
            Log(QStringLiteral("An error occurred while deleting a temporary directory: %1")
                    .arg(*it),
                ltWarning);
    }
}

}  // namespace fxn
