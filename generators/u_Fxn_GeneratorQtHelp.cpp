#include "generators/u_Fxn_GeneratorQtHelp.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "editor/u_Fxn_RVUtils.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

constexpr int kSourceProject = 1, kSourceOutsideFile = 2;

}  // namespace

TFxnGeneratorQtHelp::TFxnGeneratorQtHelp() {
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>())
        FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
}

void TFxnGeneratorQtHelp::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseScriptHtml::AddCustomVariables(aVariableList);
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
    if (FProjectFile.isEmpty() && QFileInfo(aFileName).suffix().toLower() == u"qhcp")
        FProjectFile = QDir::cleanPath(aFileName);
    TFxnGeneratorBaseScriptHtml::WriteToFile(aFileName, aText);
}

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
    bool result = false;
    try {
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
    DoDeleteTemporaryFiles();
    return result;
}

void TFxnGeneratorQtHelp::exportIcon(const QString& aSettingId, const QString& aCaption) {
    const QString itemId = GeneratorInfo().GetCustomSettingValue(aSettingId).toString().trimmed();
    if (itemId.isEmpty()) return;
    try {
        TmodDataConnection* c = TmodDataConnection::Instance();
        TFxnLibraryItems* items = c ? &c->LibraryItems() : nullptr;
        const int kind = items ? items->GetItemKind(itemId) : -1;
        const int source = items ? items->GetItemSource(itemId) : -1;
        if (kind == -1 || source == -1) {
            Log(QStringLiteral("A picture used for the following icon couldn't be found in the "
                               "library: \"%1\".")
                    .arg(aCaption),
                ltWarning);
            return;
        }
        const QString folder = GetLibraryItemsExportPath();
        if (source == kSourceProject) {
            const QString target = folder + FxnSafeFileName(items->GetItemCaption(itemId)) + u'.' +
                                   items->GetItemExtension(itemId);
            if (QFileInfo::exists(target)) return;
            QDir().mkpath(folder);
            const std::unique_ptr<QBuffer> content = items->GetItemContent(itemId);
            QFile file(target);
            if (!content || !file.open(QIODevice::WriteOnly) ||
                file.write(content->data()) != content->data().size())
                throw EFxnGenerator(QStringLiteral("Cannot write %1").arg(target));
        } else if (source == kSourceOutsideFile) {
            const QString path = items->GetItemUrlFileAbsolute(itemId);
            if (!QFileInfo(path).isFile())
                throw EFxnGenerator(QStringLiteral("External file not found: %1").arg(path));
            const QString target = folder + QFileInfo(path).fileName();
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

// The compressed help lands beside the collection project, the collection at "-o"; the run
// succeeds with exit code 0. The collection is written under a temporary name beside it and
// renamed over the old one only after a run that succeeded, so a failed or stopped run leaves
// the old collection whole (one a stopped run left goes with the next).
bool TFxnGeneratorQtHelp::runCompiler(const QString& aCompiler) {
    Log(QStringLiteral("Running the QtHelp Compiler"), ltInfo);
    const QFileInfo target(FileName());
    const QString part = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".fxn-part");
    QFile::remove(part);
    QString output;
    bool ok = RunProgramAndWait(
        QFileInfo(aCompiler).absolutePath(), aCompiler, {FProjectFile, QStringLiteral("-o"), part},
        output, std::nullopt, [](int aExitCode) { return aExitCode == 0; }, CompilerTimeLimitMs);
    const QString text = output.trimmed();
    if (!text.isEmpty()) Log(text, ok ? ltInfo : ltError);
    if (ok && ::rename(QFile::encodeName(part).constData(),
                       QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        Log(QStringLiteral("\"%1\" can't be written: %2")
                .arg(target.absoluteFilePath(), QString::fromLocal8Bit(std::strerror(errno))),
            ltError);
        ok = false;
    }
    QFile::remove(part);
    return ok;
}

}  // namespace fxn
