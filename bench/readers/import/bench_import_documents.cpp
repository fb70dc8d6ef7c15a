// Imports every t*.md file of a folder through the import dialog's run (one topic each) into a new
// project, with a private home. Usage: bench_import_documents FOLDER. Prints the seconds taken.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "app/Fxn.Cli.Init.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.InProcessChannel.h"
#include "data/client/Fxn.Data.Projects.h"
#include "editor/u_Fxn_Editor.h"
#include "import/u_Cli_ImportDialogLogic.h"

using namespace fxn;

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
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QStringList files;
    for (const QString& name : QDir(folder).entryList({"t*.md"}, QDir::Files, QDir::Name))
        files << folder + u'/' + name;
    TmodDataConnection connection;
    connection.Projects().NewProject(home.filePath("bench.fxn"));
    TFxnImportDialogLogic dialog;
    QElapsedTimer t;
    t.start();
    const bool ok = dialog.ImportFiles(files);
    const double seconds = t.nsecsElapsed() / 1e9;
    connection.Projects().CloseProject();
    if (!ok) return 1;
    std::printf("%.3f\n", seconds);
    return 0;
}
