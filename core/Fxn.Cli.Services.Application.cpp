// The whole run of the program.
#include "core/Fxn.Cli.Services.Application.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <vector>

#include "core/Fxn.Cli.Options.Build.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Script.h"
#include "core/Fxn.Cli.Services.CommandLine.h"
#include "core/Fxn.Cli.Services.Console.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Services.DebugLogging.h"
#include "core/Fxn.Services.Settings.h"

namespace fxn {

namespace {

// Carries the process from main's arguments to its exit code. PrepareProcess keeps the arguments
// and picks the Qt platform before a QApplication exists; inject must then supply the services
// before Run, which loads settings, parses the command line and goes on to help, a command or the
// main window. Signals and RequestTerminate only set this flag, which Run polls between steps and
// a timer polls while the window is open. Run answers 0 after help or the window, 1 on failure and
// 2 when stopped before either.
std::atomic<bool> gTerminateRequested{false};

// The arguments main received, kept alive for the Qt application object.
struct ProcessArgs {
    // QApplication keeps a reference to this count and may change it when it removes its own
    // options, so it cannot be a local.
    int argc = 0;
    std::vector<char*> argv;
    std::vector<QByteArray> storage;
};

// A function-local static is built on first use and lasts until the process ends, longer than the
// QApplication that points into it.
ProcessArgs& Args() {
    static ProcessArgs args;
    return args;
}

// A signal may interrupt any code, so the handler does nothing but set the atomic flag.
void OnTerminateSignal(int) {
    gTerminateRequested = true;
}

// Compares the part before "=" in lower case, so the given names must be lower case: "--Help=x" is
// cut to "help". The double dash is tested first, since a prefix of 1 would leave "-help".
bool IsOptionNamed(const QString& arg, std::initializer_list<const char*> names) {
    int prefix = 0;
    if (arg.startsWith(QLatin1String("--")))
        prefix = 2;
    else if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('@')))
        prefix = 1;
    if (prefix == 0) return false;
    const QString name = arg.mid(prefix).section(QLatin1Char('='), 0, 0).toLower();
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

}  // namespace

void TFxnCliServiceApplication::RequestTerminate() {
    gTerminateRequested = true;
}

// Looks at the raw arguments because the platform must be chosen before the command line is
// parsed. The words count at any position, so a file named "build" also selects the headless mode.
bool TFxnCliServiceApplication::IsHeadlessCommandLine(const QStringList& aArguments) {
    for (const QString& arg : aArguments) {
        if (arg.compare(QLatin1String("build"), Qt::CaseInsensitive) == 0 ||
            arg.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0)
            return true;
        if (IsOptionNamed(arg, {"help", "h"})) return true;
    }
    return false;
}

void TFxnCliServiceApplication::PrepareProcess(int argc, char** argv) {
    ProcessArgs& args = Args();
    args.storage.clear();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        args.storage.emplace_back(argv[i]);
        if (i > 0) arguments << QString::fromLocal8Bit(argv[i]);
    }
    args.argv.clear();
    // These pointers lead into the buffers of storage, which must not change from here on.
    for (QByteArray& a : args.storage) args.argv.push_back(a.data());
    // C's convention that argv[argc] is null; it is not counted in argc.
    args.argv.push_back(nullptr);
    args.argc = argc;
    FxnSetProcessArguments(arguments);
    const bool noDisplay =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // A platform set by the user wins. Otherwise "offscreen" lets a QApplication be created
    // without a display, where Qt would abort the program.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        (noDisplay || IsHeadlessCommandLine(arguments)))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// For user 1000 this gives /run/user/1000/folionix/FolionixInstance when XDG_RUNTIME_DIR is
// /run/user/1000, and /tmp/folionix-1000/FolionixInstance when it is unset or names no existing
// folder.
QString TFxnCliServiceApplication::InstanceMarkerPath() {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QStringLiteral("/tmp/folionix-%1").arg(getuid());
    else
        base += QStringLiteral("/folionix");
    return base + QStringLiteral("/FolionixInstance");
}

TFxnCliServiceApplication::TFxnCliServiceApplication() {
    const QString path = InstanceMarkerPath();
    const QByteArray folder = QFileInfo(path).absolutePath().toLocal8Bit();
    ::mkdir(folder.constData(), 0700);
    // Close-on-exec keeps the descriptor out of programs started from here, which would otherwise
    // hold the lock after this one has ended.
    FMutexHandle = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock is shared, so several instances can hold it together, and the call does not wait. A
    // failure to open or lock does not stop the program.
    if (FMutexHandle >= 0) ::flock(FMutexHandle, LOCK_SH | LOCK_NB);
}

TFxnCliServiceApplication::~TFxnCliServiceApplication() {
    // Widgets must be destroyed while the QApplication still exists, so the order of these two
    // resets matters. Closing the marker then releases the lock.
    FMainWindow.reset();
    FApplication.reset();
    if (FMutexHandle >= 0) ::close(FMutexHandle);
}

void TFxnCliServiceApplication::inject(container::Container& c) {
    FOptionsBuild = &c.resolve<IFxnCliOptionsBuild>();
    FOptionsGlobal = &c.resolve<IFxnCliOptionsGlobal>();
    FOptionsScript = &c.resolve<IFxnCliOptionsScript>();
    FSvcCommandLine = &c.resolve<IFxnCliServiceCommandLine>();
    FSvcConsole = &c.resolve<IFxnCliServiceConsole>();
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FSvcLocalization = &c.resolve<IFxnCliServiceLocalization>();
    FSvcLogging = &c.resolve<IFxnCliServiceLogging>();
    FSvcSettings = &c.resolve<IFxnServiceSettings>();
    FSvcStrings = &c.resolve<IFxnCliServiceStrings>();
}

// The Qt application object exists before the start-up steps, which read the screen.
void TFxnCliServiceApplication::EnsureApplicationObject() {
    // An application object made by the host is used as it is; FApplication stays null and the
    // destructor leaves that object alone.
    if (QCoreApplication::instance()) return;
    ProcessArgs& args = Args();
    // Covers a run without PrepareProcess: Qt needs at least a program name.
    if (args.argv.empty()) {
        args.storage = {QByteArray("fxn7")};
        args.argv = {args.storage[0].data(), nullptr};
        args.argc = 1;
    }
    FApplication = std::make_unique<QApplication>(args.argc, args.argv.data());
}

bool TFxnCliServiceApplication::TerminateRequested() {
    // Runs pending events first, so a request made by one of their handlers is seen at once.
    QCoreApplication::processEvents();
    return gTerminateRequested;
}

void TFxnCliServiceApplication::DoInitialize() {
    FSvcLocalization->InitLocalizationSystem();
    FSvcStrings->InitStringSystem();
    FSvcSettings->LoadSettingsFromRegistry(QLatin1String(kFxnSettingsStoreKey));
}

void TFxnCliServiceApplication::DoReportError(const QString& aMessage) {
    const QString command = FSvcCommandLine->GetCommand();
    FSvcConsole->AllocConsole();
    FSvcCommandLine->DisplayHeader();
    FSvcLogging->LogError(FxnTr("Invalid command line"), ServiceName());
    // Each non-empty line of the message becomes its own log entry.
    for (const QString& line : aMessage.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        FSvcLogging->LogError(line, ServiceName());
    FSvcLogging->LogRaw(QString());
    FSvcCommandLine->DisplayUsage(command, false);
}

int TFxnCliServiceApplication::DoHandleBuild() {
    FSvcLogging->LogError(FxnTr("The build command is not available in this version of Folionix."),
                          ServiceName());
    return 1;
}

int TFxnCliServiceApplication::DoHandleScript() {
    FSvcLogging->LogError(FxnTr("The script command is not available in this version of Folionix."),
                          ServiceName());
    return 1;
}

int TFxnCliServiceApplication::Run() {
    std::signal(SIGINT, OnTerminateSignal);
    std::signal(SIGTERM, OnTerminateSignal);
    EnsureApplicationObject();

    try {
        // A failure here returns before saveAtExit exists, so settings that were not fully loaded
        // do not overwrite the stored ones.
        DoInitialize();
    } catch (const std::exception& e) {
        DoReportError(
            QStringLiteral("%1: \"%2\"").arg(FxnTr("Internal Error"), QString::fromUtf8(e.what())));
        return 1;
    }

    // Settings are written back on every way out from here on.
    struct SaveAtExit {
        IFxnServiceSettings* settings;
        ~SaveAtExit() { settings->SaveSettingsToRegistry(QLatin1String(kFxnSettingsStoreKey)); }
    } saveAtExit{FSvcSettings};

    QCoreApplication::setApplicationName(QStringLiteral("Folionix"));
    // Returning 2 here still saves the settings, through the destructor of saveAtExit.
    if (TerminateRequested()) return 2;

    if (!FSvcCommandLine->Parse()) {
        DoReportError(FSvcCommandLine->GetErrorText());
        return 1;
    }
    const QString command = FSvcCommandLine->GetCommand();

    try {
        FSvcLogging->InitLogging();
    } catch (const std::exception& e) {
        DoReportError(QStringLiteral("%1: \"%2\"")
                          .arg(FxnTr("Log initialization error"), QString::fromUtf8(e.what())));
        return 1;
    }

    // Help comes before the command, so a build or script given along with it is not run.
    if (FOptionsGlobal->GetShowHelp()) {
        FSvcConsole->AllocConsole();
        FSvcCommandLine->DisplayUsage(QString(), true);
        return 0;
    }

    const bool isBuild = command.compare(QLatin1String("build"), Qt::CaseInsensitive) == 0;
    const bool isScript = command.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0;
    if (isBuild || isScript) {
        if (TerminateRequested()) return 2;
        FSvcConsole->AllocConsole();
        // Stays 1 when an exception is caught below, which makes the failure visible in the exit
        // code.
        int result = 1;
        try {
            FSvcLocalization->LocalizeFormsAndModules();
            result = isBuild ? DoHandleBuild() : DoHandleScript();
        } catch (const std::exception& e) {
            DoReportError(QString::fromUtf8(e.what()));
        }
        return result;
    }

    if (TerminateRequested()) return 2;
    FMainWindow = std::make_unique<QMainWindow>();
    FMainWindow->setWindowTitle(QStringLiteral("Folionix"));
    FMainWindow->resize(1024, 700);
    FMainWindow->show();
    FSvcLocalization->LocalizeFormsAndModules();
    // A termination signal closes the program as closing the main window does, so the
    // settings are still written back.
    QTimer terminateWatch;
    QObject::connect(&terminateWatch, &QTimer::timeout, [] {
        // Reads the flag directly, because TerminateRequested would process events from within an
        // event handler.
        if (gTerminateRequested) QCoreApplication::quit();
    });
    // A signal is noticed after about 200 ms at most while the event loop is free.
    terminateWatch.start(200);
    // Returns when the last window closes or quit is called; its result is not used, so both end
    // with 0.
    QApplication::exec();
    return 0;
}

namespace services_application {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceApplication, TFxnCliServiceApplication>(
        "TFxnCliServiceApplication");
}
}  // namespace services_application

}  // namespace fxn
