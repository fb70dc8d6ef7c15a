/*
 * Compiles the files a template generates into Qt help by running qhelpgenerator. During
 * generation WriteToFile remembers the collection project; DoAfterCompile then exports the two
 * icons, looks for the compiler and calls runCompiler. That method has the tool write into a
 * staging folder, using a project rewritten by stagedProject where possible, and renames the
 * results into place after a successful run. A failed compile is logged and returned as false,
 * while a failed icon export is just logged.
 */
#include "generators/u_Fxn_GeneratorQtHelp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_RunProgram.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "editor/u_Fxn_RVUtils.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Where a library item's content lives: in the project, so exportIcon writes it out, or in a file
// outside, so exportIcon copies it. Other values export nothing.
constexpr int kSourceProject = 1, kSourceOutsideFile = 2;

}  // namespace

TFxnGeneratorQtHelp::TFxnGeneratorQtHelp() {
    container::Container& c = container::ServiceLocator::global();
    // The settings service is optional: without it the pointer is not set here, and
    // GetCompilerPath tests it before use.
    if (c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>())
        FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
}

void TFxnGeneratorQtHelp::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    // The inherited settings go in first, and this kind's own follow them in the list.
    TFxnGeneratorBaseScriptHtml::AddCustomVariables(aVariableList);
    // Defaults are given as text, also for the bool settings, where "0" is off and "1" is on.
    // DoAfterCompile looks up AboutIcon and ApplicationIcon by these exact ids, so renaming one
    // here means renaming it there too.
    const TFxnTemplateVariableInfo settings[] = {
        Setting("AboutText", "About text", "memo", "",
                "Specify the text to replace the normal Qt Assistant about dialog text."),
        Setting("AboutIcon", "About icon", "libpicture", "",
                "Specify the library item to use as an icon to replace the normal Qt Assistant "
                "about dialog icon."),
        Setting("AboutMenuText", "About menu text", "string", "",
                "Specify the text to replace the normal Qt Assistant about item text in the Help "
                "menu."),
        Setting("AddressBarEnabled", "Address bar enabled", "bool", "0",
                "If disabled, users can't change the address bar visibility in Qt Assistant."),
        Setting("AddressBarVisible", "Address bar visible", "bool", "0",
                "Specify if the address bar should be shown by default."),
        Setting("ApplicationIcon", "Application icon", "libpicture", "",
                "Specify the library item to use as an icon to replace the normal Qt Assistant "
                "application icon."),
        Setting("DocumentationManagerEnabled", "Documentation manager enabled", "bool", "0",
                "If disabled, the documentation manager is not shown in Qt Assistant preference "
                "dialog."),
        Setting("FilterEnabled", "Filter enabled", "bool", "0",
                "If disabled, users can't change any filter when running Qt Assistant."),
        Setting("FilterVisible", "Filter visible", "bool", "0",
                "Specify if the filter toolbar should be shown by default."),
        Setting("FullTextSearchFallback", "Full text search fallback", "bool", "1",
                "If enabled, Qt Assistant will use full text search if a keyword can't be found "
                "in the index."),
        Setting("KeepTemporaryFiles", "Keep temporary files", "bool", "0",
                "Temporary files created to generate the documentation are kept if checked."),
        Setting("Namespace", "Namespace", "string", "",
                "Specify the unique documentation namespace."),
        Setting("VirtualFolder", "Virtual folder", "string", "doc",
                "Specify the virtual directory name in the specified namespace."),
    };
    for (const TFxnTemplateVariableInfo& v : settings) aVariableList.push_back(v);
}

void TFxnGeneratorQtHelp::WriteToFile(const QString& aFileName, const QString& aText) {
    // The first .qhcp file written is taken and later ones are ignored. The suffix is compared in
    // lower case, so "Help.QHCP" counts as well. The path is noted before the base class writes
    // the file, which is why DoAfterCompile checks that it exists.
    if (FProjectFile.isEmpty() && QFileInfo(aFileName).suffix().toLower() == u"qhcp")
        FProjectFile = QDir::cleanPath(aFileName);
    TFxnGeneratorBaseScriptHtml::WriteToFile(aFileName, aText);
}

// Tries the user's own path first, then the helper program folder of the Qt in use, then the PATH.
// A stored path that no longer leads to a file is passed over without a message. The result is
// empty when nothing is found.
QString TFxnGeneratorQtHelp::GetCompilerPath() {
    const QString stored = FOptionsSettings ? FOptionsSettings->GetQtCompilerUserPath() : QString();
    if (!stored.isEmpty() && QFileInfo(stored).isFile()) return stored;
    const QString name = QStringLiteral("qhelpgenerator");
    const QString libexec = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/' + name;
    if (QFileInfo(libexec).isFile()) return libexec;
    return QStandardPaths::findExecutable(name);
}

bool TFxnGeneratorQtHelp::DoAfterCompile() {
    if (!TFxnGeneratorBaseScriptHtml::DoAfterCompile()) return false;
    // Becomes true only through runCompiler, so a missing project or compiler ends as a failure
    // without further code.
    bool result = false;
    try {
        // The icons come before the compiler run, since they must already be on disk if the
        // project refers to them.
        exportIcon(QStringLiteral("AboutIcon"), FxnTr("About icon"));
        exportIcon(QStringLiteral("ApplicationIcon"), FxnTr("Application icon"));
        if (!QFileInfo(FProjectFile).isFile()) {
            Log(QStringLiteral("The QtHelp template didn't generate any QHCP project file. The "
                               "QtHelp generator can't continue."),
                ltError);
        } else {
            const QString compiler = GetCompilerPath();
            if (compiler.isEmpty() || !QFileInfo(compiler).isFile())
                Log(QStringLiteral("The required QtHelp compiler qhelpgenerator hasn't been found "
                                   "on this system. Install the package qt6-documentation-tools "
                                   "or set its path in the options dialog."),
                    ltError);
            else
                result = runCompiler(compiler);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("An error occurred while generating the QtHelp documentation: %1.")
                .arg(QString::fromUtf8(e.what())),
            ltError);
        result = false;
    }
    // Reached after success, after a logged failure and after a caught exception alike, because
    // the branches above set the result instead of returning.
    DoDeleteTemporaryFiles();
    return result;
}

// Returns nothing and logs its own failures, so a bad icon does not stop the build. An empty
// setting means no icon was chosen and is no error.
void TFxnGeneratorQtHelp::exportIcon(const QString& aSettingId, const QString& aCaption) {
    const QString itemId = GeneratorInfo().GetCustomSettingValue(aSettingId).toString().trimmed();
    if (itemId.isEmpty()) return;
    try {
        TmodDataConnection* c = TmodDataConnection::Instance();
        TFxnLibraryItems* items = c ? &c->LibraryItems() : nullptr;
        // -1 stands for a missing connection as well as for an item that isn't found. The kind
        // serves just this existence test; the source decides how the icon is exported.
        const int kind = items ? items->GetItemKind(itemId) : -1;
        const int source = items ? items->GetItemSource(itemId) : -1;
        if (kind == -1 || source == -1) {
            Log(QStringLiteral("A picture used for the following icon couldn't be found in the "
                               "library: \"%1\".")
                    .arg(aCaption),
                ltWarning);
            return;
        }
        // File names are appended directly, so this path has to end with a separator.
        const QString folder = GetLibraryItemsExportPath();
        if (source == kSourceProject) {
            const QString target = folder + FxnSafeFileName(items->GetItemCaption(itemId)) + u'.' +
                                   items->GetItemExtension(itemId);
            // A file already there is taken as exported, for instance when both icon settings name
            // the same item.
            if (QFileInfo::exists(target)) return;
            QDir().mkpath(folder);
            // Missing content, a file that can't be opened and a short write all lead to the same
            // exception, which the catch below turns into a log entry.
            const std::unique_ptr<QBuffer> content = items->GetItemContent(itemId);
            QFile file(target);
            if (!content || !file.open(QIODevice::WriteOnly) ||
                file.write(content->data()) != content->data().size())
                throw EFxnGenerator(QStringLiteral("Cannot write %1").arg(target));
        } else if (source == kSourceOutsideFile) {
            const QString path = items->GetItemUrlFileAbsolute(itemId);
            if (!QFileInfo(path).isFile())
                throw EFxnGenerator(QStringLiteral("External file not found: %1").arg(path));
            // A linked file keeps its own name, while a picture stored in the project is named
            // after its caption.
            const QString target = folder + QFileInfo(path).fileName();
            // Needed before the copy: QFile::copy does not overwrite and would report an existing
            // target as a failure.
            if (QFileInfo::exists(target)) return;
            QDir().mkpath(folder);
            if (!QFile::copy(path, target))
                throw EFxnGenerator(QStringLiteral("Cannot copy %1").arg(path));
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("An error occurred while generating the Qt Help icon \"%1\". Error "
                           "message: \"%2\".")
                .arg(aCaption, QString::fromUtf8(e.what())),
            ltError);
    }
}

namespace {

// The collection project rewritten so that the help files it generates land in a staging folder
// (a sub-folder of the project's folder): every generated output given as a plain file name, and
// the registration of the same name, get the folder in front. Empty when the project cannot be
// read as XML; the plain names staged in aStaged.
QByteArray stagedProject(const QByteArray& aProject, const QString& aStage, QStringList& aStaged) {
    // Accepts "help.qch" but not "sub/help.qch", ".." or an empty name. Names with a folder are
    // left as they are, so the tool writes those files where the project says.
    auto plain = [](const QString& aName) {
        return !aName.isEmpty() && !aName.contains(u'/') && !aName.contains(u'\\') &&
               aName != u"." && aName != u"..";
    };
    // Which outputs there are: the registrations may come first.
    {
        QXmlStreamReader r(aProject);
        // The names of the open elements, outermost first, so the last entry is the element the
        // current text belongs to.
        QStringList stack;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) stack << r.name().toString();
            if (r.isEndElement() && !stack.isEmpty()) stack.removeLast();
            // Matches text in an output element two levels below generate. With docFiles,
            // generate, file, output open, the last entry is output and the third from the end is
            // generate; the element between them is not checked.
            if (r.isCharacters() && stack.size() >= 3 && stack.last() == u"output" &&
                stack[stack.size() - 3] == u"generate") {
                const QString name = r.text().toString().trimmed();
                if (plain(name) && !aStaged.contains(name)) aStaged << name;
            }
        }
        // The reader also counts as at its end after a syntax error, so the loop stops there and
        // the error shows up here.
        if (r.hasError()) return {};
    }
    QByteArray out;
    // The second pass copies the project token by token and changes just the matching file names.
    QXmlStreamReader r(aProject);
    QXmlStreamWriter w(&out);
    QStringList stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.hasError()) return {};
        if (r.isStartElement()) stack << r.name().toString();
        if (r.isCharacters() && stack.size() >= 2) {
            const bool output = stack.size() >= 3 && stack.last() == u"output" &&
                                stack[stack.size() - 3] == u"generate";
            const bool registered =
                stack.last() == u"file" && stack[stack.size() - 2] == u"register";
            // Line breaks and indentation between elements arrive as text too. They trim to an
            // empty name, which plain() never lets into aStaged, so they are copied unchanged.
            const QString name = r.text().toString().trimmed();
            // A registered file that this project does not generate is missing from aStaged and
            // keeps its path.
            if ((output || registered) && aStaged.contains(name)) {
                // With the stage ".fxn-part-doc.qhc", the name "help.qch" becomes
                // ".fxn-part-doc.qhc/help.qch".
                w.writeCharacters(aStage + u'/' + name);
                // Skips the copy below, which would write the old name after the new one. The
                // element stack is unaffected, as text neither opens nor closes an element.
                continue;
            }
        }
        if (r.isEndElement() && !stack.isEmpty()) stack.removeLast();
        w.writeCurrentToken(r);
    }
    return out;
}

// Uses the C function because on POSIX systems it replaces an existing target in one step, whereas
// QFile::rename refuses to overwrite. The reason for a failure is left in errno, which the callers
// put into their messages.
bool renameOver(const QString& aFrom, const QString& aTo) {
    return ::rename(QFile::encodeName(aFrom).constData(), QFile::encodeName(aTo).constData()) == 0;
}

}  // namespace

// The compressed help lands beside the collection project, the collection at "-o"; the run
// succeeds with exit code 0. Both are written into a staging folder first and renamed over the
// old ones only after a run that succeeded, so a failed or stopped run leaves the old help and
// collection whole (what a stopped run left goes with the next). The collection refers to the
// help files by their paths relative to it: staged side by side and moved side by side, the
// reference holds. Where the collection does not go beside its project, only the collection is
// staged (the help then is written in place).
bool TFxnGeneratorQtHelp::runCompiler(const QString& aCompiler) {
    Log(QStringLiteral("Running the QtHelp Compiler"), ltInfo);
    const QFileInfo target(FileName());
    const QFileInfo project(FProjectFile);
    const QString folder = target.absolutePath();
    // For the target "/out/help.qhc" the stage is "/out/.fxn-part-help.qhc". Lying inside the
    // target's folder, it allows the results to be moved by a plain rename, which does not work
    // across file systems.
    const QString stageName = QStringLiteral(".fxn-part-") + target.fileName();
    const QString stage = folder + u'/' + stageName;
    // The rewritten project sits beside the original, so the other relative paths in it still lead
    // to the same files.
    const QString stagedFile =
        project.absolutePath() + QStringLiteral("/.fxn-part-") + project.fileName();
    // Clears what a stopped run left behind, so old files can't be mistaken for new results.
    // Nothing being there is the normal case.
    QDir(stage).removeRecursively();
    QFile::remove(stagedFile);
    QString output;
    bool ok = QDir().mkpath(stage);
    if (!ok) {
        Log(QStringLiteral("\"%1\" can't be created").arg(stage), ltError);
        return false;
    }
    QStringList staged;
    QString projectToRun = FProjectFile;
    // The staged names are relative to the project's folder while the stage lies in the target's,
    // so rewriting fits only when the two are the same folder.
    if (QDir(project.absolutePath()) == QDir(folder)) {
        QFile in(FProjectFile);
        const QByteArray rewritten = in.open(QIODevice::ReadOnly)
                                         ? stagedProject(in.readAll(), stageName, staged)
                                         : QByteArray();
        QFile out(stagedFile);
        // The flush brings out write errors that buffering would hide until the file is closed.
        if (!rewritten.isEmpty() && out.open(QIODevice::WriteOnly) &&
            out.write(rewritten) == rewritten.size() && out.flush()) {
            // Closed before the compiler opens it by name.
            out.close();
            projectToRun = stagedFile;
        } else {
            // Without a complete rewritten project the original one is run. The list is emptied
            // because its help files then don't pass through the stage.
            staged.clear();
        }
    }
    const QString part = stage + u'/' + target.fileName();
    // Just exit code 0 counts as success. From here on ok also guards the renames, so a failed run
    // moves nothing.
    ok = RunProgramAndWait(
        QFileInfo(aCompiler).absolutePath(), aCompiler, {projectToRun, QStringLiteral("-o"), part},
        output, std::nullopt, [](int aExitCode) { return aExitCode == 0; }, CompilerTimeLimitMs,
        OnWaitStop);
    const QString text = output.trimmed();
    // The tool's output is logged as an error after a failed run and as information otherwise;
    // empty output adds no entry.
    if (!text.isEmpty()) Log(text, ok ? ltInfo : ltError);
    // The help files first, then the collection that refers to them.
    for (const QString& name : staged)
        if (ok && QFileInfo::exists(stage + u'/' + name) &&
            !renameOver(stage + u'/' + name, folder + u'/' + name)) {
            Log(QStringLiteral("\"%1\" can't be written: %2")
                    .arg(folder + u'/' + name, QString::fromLocal8Bit(std::strerror(errno))),
                ltError);
            // Also ends the loop's work: the remaining help files and the collection are then not
            // moved.
            ok = false;
        }
    if (ok && !renameOver(part, target.absoluteFilePath())) {
        Log(QStringLiteral("\"%1\" can't be written: %2")
                .arg(target.absoluteFilePath(), QString::fromLocal8Bit(std::strerror(errno))),
            ltError);
        ok = false;
    }
    // Runs after success and failure alike. After a success the results have already been moved
    // out, and removing a project copy that was never written does no harm.
    QDir(stage).removeRecursively();
    QFile::remove(stagedFile);
    return ok;
}

}  // namespace fxn
