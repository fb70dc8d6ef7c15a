// Imports every t*.md file of a folder, or one compiled help file, through the import dialog's run
// into a new project, with a private home; a compiled help file's project can then be built as
// compiled help with the shipped template.
// Usage: bench_import_documents FOLDER | FILE.chm [OUTPUT.chm]. Prints the seconds the import
// took, wall and processor (this process's and the programs it ran and waited for, the
// decompiler among them), then those of the build when one is asked.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/Fxn.Data.Projects.h"
#include "editor/u_Fxn_Editor.h"
#include "generators/u_Cli_GenerationDriver.h"
#include "import/u_Cli_ImportDialogLogic.h"

using namespace fxn;

namespace {

// Processor seconds used so far by this process and by the programs it waited for.
double cpuSeconds() {
    timespec self{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return double(self.tv_sec) + self.tv_nsec / 1e9 + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    for (const char* sub : {"Documents", ".config", "run"}) QDir(home.path()).mkpath(sub);
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (home.path() + "/Documents").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toLocal8Bit());
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty(TFxnInProcessChannel::kFolderVariable))
        qputenv(TFxnInProcessChannel::kFolderVariable,
                QCoreApplication::applicationDirPath().toLocal8Bit());
    TFxnCliInit::BuildDiContainer();
    FxnEditorFinishLoading();
    const QString input = QString::fromLocal8Bit(argv[1]);
    QStringList files;
    if (input.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)) {
        files << input;
    } else {
        for (const QString& name : QDir(input).entryList({"t*.md"}, QDir::Files, QDir::Name))
            files << input + u'/' + name;
    }
    TmodDataConnection connection;
    connection.Projects().NewProject(home.filePath("bench.fxn"));
    TFxnImportDialogLogic dialog;
    QElapsedTimer t;
    t.start();
    double cpu = cpuSeconds();
    const bool ok = dialog.ImportFiles(files);
    const double seconds = t.nsecsElapsed() / 1e9;
    cpu = cpuSeconds() - cpu;
    if (!ok) return 1;
    std::printf("%.3f %.3f\n", seconds, cpu);
    if (argc > 2) {
        // The project's own compiled help build, alone, into the given file.
        TFxnBuilds& builds = connection.Builds();
        builds.DeleteAllBuilds();
        const QString build = builds.CreateBuild();
        builds.SetBuildKind(build, QStringLiteral("chm"));
        builds.SetBuildName(build, QStringLiteral("Compiled help"));
        builds.SetBuildOutput(build, QString::fromLocal8Bit(argv[2]));
        const TFxnBuildInfo info = builds.GetBuildList().front();
        std::unique_ptr<TFxnGeneratorBase> generator =
            TFxnGeneratorBase::GetGeneratorClassFromBuildKind(info.Kind)();
        TFxnBuildRunEvents events;
        events.OnLog = [](TFxnGeneratorBase*, const QString& aText, TFxnGeneratorLogType aType) {
            if (aType == ltError || aType == ltWarning)
                std::fprintf(stderr, "%s\n", qPrintable(aText));
        };
        t.restart();
        cpu = cpuSeconds();
        if (!FxnRunBuild(*generator, info, events).Success) return 1;
        std::printf("%.3f %.3f\n", t.nsecsElapsed() / 1e9, cpuSeconds() - cpu);
    }
    connection.Projects().CloseProject();
    return 0;
}
