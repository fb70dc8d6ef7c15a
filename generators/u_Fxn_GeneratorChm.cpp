#include "generators/u_Fxn_GeneratorChm.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/u_Fxn_RunProgram.h"
#include "core/base/u_Fxn_Utils.h"
#include "platform/container/Container.h"

namespace fxn {

const char* const kFxnChmCompilerMissing =
    "The required CHM compiler chmcmd hasn't been found on this system. Install the package "
    "fp-utils or set its path in the options dialog.";

namespace {

// The "Compiled file" entry of a ".hhp" project, empty when it has none.
QString compiledFileOf(const QString& aProjectFile) {
    QFile file(aProjectFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Project files are written in the project's code page: the entry's name is ASCII, and a
    // value that is not UTF-8 is read as Latin-1 rather than lost.
    const QByteArray bytes = file.read(1 << 20);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) text = QString::fromLatin1(bytes);
    for (const QString& line : text.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        if (line.left(equals).trimmed().compare(QLatin1String("Compiled file"),
                                                Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

// Points the "Compiled file" entry of a ".hhp" project at a hidden name beside the file it
// names ("sub/guide.chm" becomes "sub/.guide.chm.part"), the other bytes kept as they are (the
// value is in the project's code page). False when the project has no such entry.
bool stageCompiledFile(const QString& aProjectFile) {
    QFile file(aProjectFile);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = file.readAll();
    file.close();
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        const QByteArray line = bytes.mid(start, end - start);
        const qsizetype equals = line.indexOf('=');
        if (equals >= 0 && line.left(equals).trimmed().toLower() == "compiled file") {
            const QByteArray value = line.mid(equals + 1).trimmed();
            if (value.isEmpty()) return false;
            const qsizetype slash = std::max(value.lastIndexOf('/'), value.lastIndexOf('\\'));
            const QByteArray staged =
                value.left(slash + 1) + '.' + value.mid(slash + 1) + QByteArray(".part");
            const QByteArray newLine =
                line.left(equals + 1) + staged + (line.endsWith('\r') ? "\r" : "");
            bytes.replace(start, end - start, newLine);
            QFile out(aProjectFile);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   out.write(bytes) == bytes.size() && out.flush();
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

TFxnGeneratorChm::TFxnGeneratorChm() {
    container::Container& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>())
        FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
}

void TFxnGeneratorChm::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseScriptHtml::AddCustomVariables(aVariableList);
    aVariableList.push_back(
        BoolSetting("KeepTemporaryFiles", "Keep temporary files", "0",
                    "Temporary files created to generate the documentation are kept if checked."));
    aVariableList.push_back(BoolSetting(
        "SaveImgSizeAsInches", "Force image sizes as Inches", "0",
        "Force image sizes and convert them from Pixels to Inches. This can produce better "
        "results for high resolution screens."));
}

void TFxnGeneratorChm::WriteToFile(const QString& aFileName, const QString& aText) {
    if (FProjectFile.isEmpty() && QFileInfo(aFileName).suffix().toLower() == u"hhp") {
        FProjectFile = QDir::cleanPath(aFileName);
        // The compiler's log goes with the temporary files.
        const QString log = FProjectFile.left(FProjectFile.size() - 4) + QStringLiteral(".log");
        if (!GeneratorInfo()._GeneratedFiles().contains(log))
            GeneratorInfo()._GeneratedFiles() << log;
    }
    TFxnGeneratorBaseScriptHtml::WriteToFile(aFileName, aText);
}

QString TFxnGeneratorChm::GetCompilerPath() {
    if (FOptionsSettings) return FOptionsSettings->GetChmCompilerUserPath();
    return QStandardPaths::findExecutable(QStringLiteral("chmcmd"));
}

bool TFxnGeneratorChm::DoBeforeCompile() {
    FProjectFile.clear();
    return TFxnGeneratorBaseScriptHtml::DoBeforeCompile();
}

bool TFxnGeneratorChm::DoAfterCompile() {
    if (!TFxnGeneratorBaseScriptHtml::DoAfterCompile()) return false;
    bool result = false;
    try {
        if (!QFileInfo(FProjectFile).isFile()) {
            Log(QStringLiteral("The CHM template didn't generate any HHP project file. The CHM "
                               "generator can't continue."),
                ltError);
        } else {
            const QString compiler = GetCompilerPath();
            if (compiler.isEmpty() || !QFileInfo(compiler).isFile())
                Log(QString::fromLatin1(kFxnChmCompilerMissing), ltError);
            else
                result = runCompiler(compiler);
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("An error occurred while generating the CHM documentation: %1.")
                .arg(QString::fromUtf8(e.what())),
            ltError);
        result = false;
    }
    DoDeleteTemporaryFiles();
    return result;
}

// chmcmd writes the compiled file relative to its working folder, so it runs in the project's
// folder; it succeeds with exit code 0. It writes that file in place: one inside the output
// folder is compiled under a hidden name beside it and renamed over the old one after a
// successful run, so a failed or stopped run leaves the old file whole.
bool TFxnGeneratorChm::runCompiler(const QString& aCompiler) {
    Log(QStringLiteral("Running the CHM compiler chmcmd (fp-utils)"), ltInfo);
    const QDir folder(QFileInfo(FProjectFile).absolutePath());
    const QString compiled = compiledFileOf(FProjectFile);
    const QString target =
        compiled.isEmpty() ? QString() : QDir::cleanPath(folder.absoluteFilePath(compiled));
    QString staged;
    if (!target.isEmpty() && IsInsideOutputPath(target) && stageCompiledFile(FProjectFile))
        staged = QDir::cleanPath(folder.absoluteFilePath(compiledFileOf(FProjectFile)));
    QString output;
    bool ok = RunProgramAndWait(
        folder.absolutePath(), aCompiler, {FProjectFile}, output, std::nullopt,
        [](int aExitCode) { return aExitCode == 0; }, CompilerTimeLimitMs, OnWaitStop);
    const QString text = output.trimmed();
    if (!text.isEmpty()) Log(text, ok ? ltInfo : ltError);
    if (ok && !staged.isEmpty() &&
        std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(target).constData()) !=
            0) {
        Log(QStringLiteral("The compiled file \"%1\" could not be written: %2")
                .arg(target, QString::fromLocal8Bit(std::strerror(errno))),
            ltError);
        ok = false;
    }
    if (!ok) removePartialOutput();
    return ok;
}

void TFxnGeneratorChm::removePartialOutput() {
    const QString compiled = compiledFileOf(FProjectFile);
    if (compiled.isEmpty()) return;
    const QString path =
        QDir::cleanPath(QDir(QFileInfo(FProjectFile).absolutePath()).absoluteFilePath(compiled));
    if (QFileInfo::exists(path) && IsInsideOutputPath(path)) QFile::remove(path);
}

}  // namespace fxn
