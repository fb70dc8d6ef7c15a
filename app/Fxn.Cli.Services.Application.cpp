// The whole run of the program.
#include "app/Fxn.Cli.Services.Application.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include "core/base/FileAccess.h"
#include <optional>
#include <vector>

#include "core/Fxn.Cli.Options.Build.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Script.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.CommandLine.h"
#include "core/Fxn.Cli.Services.Console.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Settings.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "generators/u_Cli_GenerationDriver.h"
#include "data/client/Fxn.Data.LibraryItemsEx.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Topics.h"
#include "generators/u_Fxn_GeneratorBase.h"
#include "generators/u_Fxn_GeneratorBaseScript.h"
#include "import/u_Cli_ImportDialogLogic.h"
#include "import/u_Cli_ImporterBase.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/w_Cli_Main.h"
#include "shell/main/w_Cli_Login.h"
#include "shell/tree/u_Cli_TreePanels.h"
#include "shell/tree/fr_Cli_TopicProperties.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"
#include "templates/Fxn.Cli.Services.Scripter.h"
#include "templates/u_Cli_GeneratorInfo.h"
#include "templates/u_Cli_Templates.h"
#include "templates/u_Cli_ScriptRun.h"

namespace fxn {

namespace {

// The tag of every line the headless commands write.
const QString kGlobalTag = QStringLiteral("Global");

std::atomic<bool> gTerminateRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Qt's own messages: to the diagnostic log once it exists, to the console in verbose mode only.
std::atomic<IFxnServiceDebugLogging*> gQtMessageLog{nullptr};
std::atomic<bool> gQtMessagesToConsole{false};
// Set when nothing names a display or a platform: the main window could only open off screen.
std::atomic<bool> gNoDisplay{false};
// Why the run cannot start (no home folder), reported once the console exists.
QString gStartError;

// The arguments main received, kept alive for the Qt application object.
struct ProcessArgs {
    int argc = 0;
    std::vector<char*> argv;
    std::vector<QByteArray> storage;
};

ProcessArgs& Args() {
    static ProcessArgs args;
    return args;
}

// The first signal asks the run to stop (a running script is cancelled); a second one ends the
// process at once. A script the script editor runs is only cancelled by the first signal: the
// program and its project stay open.
void OnTerminateSignal(int) {
    std::atomic<bool>* cancel = FxnRunningScriptCancel().load();
    if (cancel && FxnSignalOnlyCancelsScript().load() && !cancel->exchange(true)) return;
    if (gTerminateRequested.exchange(true)) ::_exit(1);
    if (cancel) cancel->store(true);
}

void InstallTerminateHandlers() {
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM}) ::sigaction(signal, &action, nullptr);
}

void OnQtMessage(QtMsgType aType, const QMessageLogContext&, const QString& aText) {
    if (IFxnServiceDebugLogging* log = gQtMessageLog.load()) {
        if (aType == QtDebugMsg || aType == QtInfoMsg)
            log->LogDebug(aText);
        else if (aType == QtWarningMsg)
            log->LogWarning(aText);
        else
            log->LogError(aText);
    }
    if (gQtMessagesToConsole) {
        const QByteArray line = aText.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, line.size(), stderr);
    }
    if (aType == QtFatalMsg) std::abort();
}

// Descriptors 0 to 2 that the caller closed are opened on the null device, so that no file the
// run opens later takes their place and receives the console output.
void GuardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool IsFolder(const QByteArray& aPath) {
    struct stat st {};
    return !aPath.isEmpty() && ::stat(aPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A HOME that is unset or names no folder falls back to the account's home folder; none is ever
// created. Answers an error text when the account has no home folder either.
QString EnsureHomeFolder() {
    if (IsFolder(qgetenv("HOME"))) return {};
    const struct passwd* account = ::getpwuid(::getuid());
    const QByteArray home = account && account->pw_dir ? QByteArray(account->pw_dir) : QByteArray();
    if (IsFolder(home)) {
        qputenv("HOME", home);
        return {};
    }
    return QStringLiteral(
               "No home folder: HOME is \"%1\" and the account's home \"%2\" does not exist")
        .arg(QString::fromLocal8Bit(qgetenv("HOME")), QString::fromLocal8Bit(home));
}

// An argument whose bytes are not UTF-8: the text of the error naming it (the bytes outside
// printable ASCII shown as "\xHH"), else empty. File names reach the file functions as text, which
// cannot carry such bytes, so the argument is refused rather than taken for another name.
QString NonUtf8ArgumentError(const char* anArgument) {
    const QByteArray bytes(anArgument);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) return {};
    QString shown;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        shown +=
            b >= 0x20 && b < 0x7F
                ? QString(QLatin1Char(c))
                : QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, u'0');
    }
    return QStringLiteral(
               "The command line argument \"%1\" is not valid UTF-8: file names and "
               "texts must be given in UTF-8")
        .arg(shown);
}

// The option's name as written, without its prefix and value; empty for a bare word.
QString OptionName(const QString& arg) {
    int prefix = 0;
    if (arg.startsWith(QLatin1String("--")))
        prefix = 2;
    else if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('@')))
        prefix = 1;
    return prefix == 0 ? QString() : arg.mid(prefix).section(QLatin1Char('='), 0, 0);
}

bool IsOptionNamed(const QString& arg, std::initializer_list<const char*> names) {
    const QString name = OptionName(arg).toLower();
    if (name.isEmpty()) return false;
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

// "-V" (version) is told from "-v" (verbose) by its case.
bool IsVersionOption(const QString& arg) {
    const QString name = OptionName(arg);
    return name == QLatin1String("V") ||
           name.compare(QLatin1String("version"), Qt::CaseInsensitive) == 0;
}

// The arguments before "--", which ends the options.
QStringList OptionWords(const QStringList& aArguments) {
    const qsizetype end = aArguments.indexOf(QStringLiteral("--"));
    return end < 0 ? aArguments : aArguments.mid(0, end);
}

}  // namespace

void TFxnCliServiceApplication::RequestTerminate() {
    gTerminateRequested = true;
}

bool TFxnCliServiceApplication::IsHeadlessCommandLine(const QStringList& aArguments) {
    for (const QString& arg : aArguments)
        if (arg.compare(QLatin1String("build"), Qt::CaseInsensitive) == 0 ||
            arg.compare(QLatin1String("import"), Qt::CaseInsensitive) == 0 ||
            arg.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0)
            return true;
    for (const QString& arg : OptionWords(aArguments))
        if (IsOptionNamed(arg, {"help", "h"}) || IsVersionOption(arg)) return true;
    return false;
}

void TFxnCliServiceApplication::PrepareProcess(int argc, char** argv) {
    GuardStandardDescriptors();
    qInstallMessageHandler(OnQtMessage);
    gStartError = EnsureHomeFolder();
    ProcessArgs& args = Args();
    args.storage.clear();
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        args.storage.emplace_back(argv[i]);
        if (i == 0) continue;
        arguments << QString::fromLocal8Bit(argv[i]);
        if (gStartError.isEmpty()) gStartError = NonUtf8ArgumentError(argv[i]);
    }
    args.argv.clear();
    for (QByteArray& a : args.storage) args.argv.push_back(a.data());
    args.argv.push_back(nullptr);
    args.argc = argc;
    FxnSetProcessArguments(arguments);
    for (const QString& arg : OptionWords(arguments))
        if (IsOptionNamed(arg, {"verbose"}) || OptionName(arg) == QLatin1String("v"))
            gQtMessagesToConsole = true;
    // Headless commands never connect to a display, whatever QT_QPA_PLATFORM names.
    const bool noDisplay =
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    gNoDisplay = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && noDisplay;
    if (IsHeadlessCommandLine(arguments) ||
        (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && noDisplay))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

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
    FMutexHandle = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FMutexHandle >= 0) ::flock(FMutexHandle, LOCK_SH | LOCK_NB);
}

TFxnCliServiceApplication::~TFxnCliServiceApplication() {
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
    FContainer = &c;
}

// The Qt application object exists before the start-up steps, which read the screen.
void TFxnCliServiceApplication::EnsureApplicationObject() {
    if (QCoreApplication::instance()) return;
    ProcessArgs& args = Args();
    if (args.argv.empty()) {
        args.storage = {QByteArray("fxn7")};
        args.argv = {args.storage[0].data(), nullptr};
        args.argc = 1;
    }
    FApplication = std::make_unique<QApplication>(args.argc, args.argv.data());
    // The desktop entry the window belongs to.
    QGuiApplication::setDesktopFileName(QStringLiteral("folionix"));
}

bool TFxnCliServiceApplication::TerminateRequested() {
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
    for (const QString& line : aMessage.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        FSvcLogging->LogError(line, ServiceName());
    FSvcLogging->LogRaw(QString());
    FSvcCommandLine->DisplayUsage(command, false);
}

int TFxnCliServiceApplication::DoHandleBuild() {
    if (FOptionsBuild->GetShowHelp()) {
        FSvcCommandLine->DisplayUsage(QStringLiteral("build"), true);
        return 0;
    }
    FSvcCommandLine->DisplayHeader();

    const QString projectPath = FOptionsGlobal->GetProjectPath();
    if (!DoOpenProject(projectPath))
        throw EFxnCliApplication(
            QStringLiteral("%1: \"%2\"")
                .arg(FxnTr("Invalid or missing project file specified"), projectPath));
    TmodDataConnection& data = *TmodDataConnection::Instance();
    TFxnBuilds& builds = data.Builds();

    // An override without its build name would change nothing: the run stops rather than
    // build with a template or an output the user did not mean.
    for (const auto* overrides :
         {&FOptionsBuild->GetOutputOverrides(), &FOptionsBuild->GetTemplateOverrides()})
        for (const auto& [name, value] : overrides->Entries())
            if (value.isEmpty()) {
                FSvcLogging->LogError(
                    QStringLiteral("[X] ") +
                        FxnTr("\"%s\" names no build: write the build's name, a colon and the "
                              "value (\"-template=Build name:template\")"),
                    {name}, kGlobalTag);
                return 1;
            }

    // The overrides change the open project for this run only: the command never saves it.
    for (const auto& [name, path] : FOptionsBuild->GetOutputOverrides().Entries()) {
        const QString id = builds.GetBuildWithName(name);
        if (!id.isEmpty()) builds.SetBuildOutput(id, path);
    }
    for (const auto& [name, templateName] : FOptionsBuild->GetTemplateOverrides().Entries()) {
        const QString id = builds.GetBuildWithName(name);
        if (!id.isEmpty()) builds.SetBuildTemplate(id, templateName);
    }

    const QStringList only = FOptionsBuild->GetOnly();
    const QStringList except = FOptionsBuild->GetExcept();
    const TFxnBuildInfoArray selected = data.BuildsEx().GetBuildListFilteredByName(&only, &except);
    if (selected.empty()) {
        FSvcLogging->LogWarning(FxnTr("No valid build to generate."), kGlobalTag);
        return 1;
    }

    for (const auto& [name, value] : FOptionsBuild->GetVariableOverrides().Entries())
        data.LibraryItemsEx().SetVariableValueByName(name, value);
    for (const auto& [name, captions] : FOptionsBuild->GetStatusesOverrides().Entries()) {
        const QString id = builds.GetBuildWithName(name);
        if (id.isEmpty()) continue;
        data.BuildsStatus().DissociateAllForBuild(id);
        for (const QString& caption : captions) {
            const QString statusId = data.Status().GetStatusByCaption(caption);
            if (!statusId.isEmpty()) data.BuildsStatus().AssociateBuildWithStatus(id, statusId);
        }
    }
    for (const auto& [name, tags] : FOptionsBuild->GetTagOverrides().Entries()) {
        const QString id = builds.GetBuildWithName(name);
        if (id.isEmpty()) continue;
        data.BuildsTags().DissociateAllForBuild(id);
        for (const QString& tag : tags) data.BuildsTags().AssociateBuildWithTag(id, tag);
    }

    // Every selected build is attempted; the command fails when one of them failed. A
    // termination signal stops the run as the window's stop does: no further build starts, a
    // script is cancelled, an outside compiler is ended; the command then fails.
    TFxnGeneratorBase::DefaultEnvironment().Jobs = FOptionsBuild->GetJobs();
    TFxnGeneratorBase::DefaultEnvironment().RewriteAll = FOptionsBuild->GetFull();
    bool allGenerated = true;
    for (const TFxnBuildInfo& build : selected) {
        if (gTerminateRequested) break;
        if (!DoGenerateBuild(build)) allGenerated = false;
    }
    if (gTerminateRequested) {
        FSvcLogging->LogWarning(FxnTr(TFxnGenerationDriver::kStoppedByUser), kGlobalTag);
        return 1;
    }
    FSvcLogging->WaitForUserInput();
    return allGenerated ? 0 : 1;
}

TFxnProgressLine::TFxnProgressLine(IFxnCliServiceConsole* aConsole, const QString& aName,
                                   int aTotal, const QString& aUnit)
    : FConsole(aConsole),
      FName(aName),
      FUnit(aUnit),
      FTotal(aTotal),
      FStart(QDateTime::currentMSecsSinceEpoch()) {}

TFxnProgressLine::~TFxnProgressLine() {
    FConsole->SetStatusLine(QString());
}

QString TFxnProgressLine::Text(const QString& aName, int aDone, int aTotal, const QString& aUnit,
                               qint64 aMilliseconds, const QString& aDetail) {
    QString text = QStringLiteral("[%1] %2/%3 %4, %5 s")
                       .arg(aName)
                       .arg(aDone)
                       .arg(aTotal)
                       .arg(aUnit)
                       .arg(aMilliseconds / 1000);
    if (!aDetail.isEmpty()) text += QLatin1String(": ") + aDetail;
    return text;
}

void TFxnProgressLine::Step() {
    ++FDone;
    if (FDone == FTotal)
        Draw();
    else
        DrawSoon();
}

void TFxnProgressLine::SetDetail(const QString& aDetail) {
    if (aDetail == FDetail) return;
    FDetail = aDetail;
    DrawSoon();
}

void TFxnProgressLine::DrawSoon() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool draw = now - FLastDraw >= 100;
    if (draw) FLastDraw = now;
    FConsole->SetStatusLine(Text(FName, FDone, FTotal, FUnit, now - FStart, FDetail), draw);
}

void TFxnProgressLine::Draw() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    FLastDraw = now;
    FConsole->SetStatusLine(Text(FName, FDone, FTotal, FUnit, now - FStart, FDetail));
}

bool TFxnCliServiceApplication::DoShowProgress() {
    return ::isatty(STDOUT_FILENO) == 1 && !FOptionsGlobal->GetIsSilent() &&
           !FOptionsGlobal->GetIsVerySilent();
}

bool TFxnCliServiceApplication::DoGenerateBuild(const TFxnBuildInfo& aBuild) {
    const TFxnGeneratorBase::TFxnGeneratorClass generatorClass =
        TFxnGeneratorBase::GetGeneratorClassFromBuildKind(aBuild.Kind);
    if (!generatorClass) throw EFxnCliApplication(FxnTr("Invalid build kind"));
    const std::unique_ptr<TFxnGeneratorBase> generator = generatorClass();

    FSvcLogging->LogRaw(QString());
    FSvcLogging->LogInfo(QStringLiteral("[%1 \"%2\"]").arg(FxnTr("Generating"), aBuild.Name),
                         kGlobalTag);
    TFxnBuildRunEvents events;
    events.OnLog = [this](TFxnGeneratorBase*, const QString& aText, TFxnGeneratorLogType aKind) {
        DoOnGeneratorLog(aText, aKind);
    };
    events.OnWaitStop = [] { return gTerminateRequested.load(); };
    std::optional<TFxnScriptCancelOnSignal> cancelOnSignal;
    if (auto* script = dynamic_cast<TFxnGeneratorBaseScript*>(generator.get()))
        cancelOnSignal.emplace(script->Scripter().CancelFlag(), false);
    std::optional<TFxnProgressLine> progress;
    if (DoShowProgress())
        progress.emplace(FSvcConsole, aBuild.Name,
                         int(TmodDataConnection::Instance()->Topics().GetTopicList(false).size()),
                         QStringLiteral("topics"));
    FProgress = progress ? &*progress : nullptr;
    struct ProgressEnded {
        TFxnProgressLine*& line;
        std::optional<TFxnProgressLine>& progress;
        ~ProgressEnded() {
            line = nullptr;
            progress.reset();
        }
    } progressEnded{FProgress, progress};
    if (progress) progress->Draw();
    const TFxnGenerationSummary summary = FxnRunBuild(*generator, aBuild, events);
    FProgress = nullptr;
    progress.reset();
    if (summary.Success) {
        FSvcLogging->LogInfo(FxnTr("%s: %s"),
                             {FxnTr("Generation successful"), summary.GeneratedFile}, kGlobalTag);
        return true;
    }
    FSvcLogging->LogError(
        QStringLiteral("[X] ") + FxnTr("An error occurred while generating the documentation."),
        kGlobalTag);
    return false;
}

void TFxnCliServiceApplication::DoOnGeneratorLog(const QString& aText, TFxnGeneratorLogType aKind) {
    TFxnCliServiceLoggingLevel level = TFxnCliServiceLoggingLevel::llInfo;
    switch (aKind) {
        case ltText:
        case ltDebug:
        case ltVolatile:
            level = TFxnCliServiceLoggingLevel::llVerbose;
            break;
        case ltWarning:
            level = TFxnCliServiceLoggingLevel::llWarning;
            break;
        case ltError:
            level = TFxnCliServiceLoggingLevel::llError;
            break;
        default:
            break;
    }
    // Each topic a build prepares logs a volatile "Preparing <caption>" line.
    if (FProgress && aKind == ltVolatile && aText.startsWith(QLatin1String("Preparing ")))
        FProgress->Step();
    FSvcLogging->Log(aText, level, kGlobalTag);
}

// The script command's lines: progress and messages to the log, printed text as raw lines.
class TFxnScriptLogSink : public IFxnScriptRunSink {
public:
    TFxnScriptLogSink(IFxnCliServiceLogging* aLog, TFxnPrintedLines& aPrinted)
        : FLog(aLog), FPrinted(aPrinted) {}
    void Line(int aLevel, const QString& aText) override {
        TFxnCliServiceLoggingLevel level = TFxnCliServiceLoggingLevel::llInfo;
        if (aLevel == sllWarning) level = TFxnCliServiceLoggingLevel::llWarning;
        if (aLevel == sllError) level = TFxnCliServiceLoggingLevel::llError;
        if (aLevel == sllDebug) level = TFxnCliServiceLoggingLevel::llVerbose;
        FLog->Log(aText, level, kGlobalTag);
    }
    void Message(TFxnCliServiceLoggingLevel aKind, const QString& aText) override {
        FLog->Log(aText, aKind, kGlobalTag);
    }
    void RunEnded() override { FPrinted.Flush(); }

private:
    IFxnCliServiceLogging* FLog;
    TFxnPrintedLines& FPrinted;
};

TFxnPrintedLines::TFxnPrintedLines(IFxnCliServiceLogging* aLog) : FLog(aLog) {}

void TFxnPrintedLines::Add(const QString& aText) {
    FPending += aText;
    qsizetype start = 0;
    // A CR at the very end waits for the next piece: it may be the first half of CR LF.
    const qsizetype end =
        FPending.endsWith(QLatin1Char('\r')) ? FPending.size() - 1 : FPending.size();
    // Only the new text can hold a line break: what was scanned before holds none.
    for (qsizetype i = FScanned; i < end; ++i) {
        const QChar c = FPending.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        FLog->LogRaw(FPending.mid(start, i - start));
        FMidLine = false;
        if (c == QLatin1Char('\r') && FPending.at(i + 1) == QLatin1Char('\n')) ++i;  // CR LF
        start = i + 1;
    }
    FPending.remove(0, start);
    FScanned = end - start;
    // A long line is written in pieces, so the output shows up while the script runs.
    if (FScanned >= kPieceLength) {
        FLog->LogRawPart(FPending.left(FScanned));
        FPending.remove(0, FScanned);
        FScanned = 0;
        FMidLine = true;
    }
}

void TFxnPrintedLines::Flush() {
    if (FPending.endsWith(QLatin1Char('\r'))) FPending.chop(1);
    if (!FPending.isEmpty() || FMidLine) FLog->LogRaw(FPending);
    FPending.clear();
    FScanned = 0;
    FMidLine = false;
}

int TFxnCliServiceApplication::DoHandleScript() {
    int result = 1;
    if (FOptionsScript->GetShowHelp()) {
        FSvcCommandLine->DisplayUsage(QStringLiteral("script"), true);
        return 0;
    }
    FSvcCommandLine->DisplayHeader();

    const QString inlineScript = FOptionsScript->GetScriptContent();
    const QString fileName = FOptionsScript->GetScriptFileName();
    if (!inlineScript.isEmpty() && !fileName.isEmpty())
        throw EFxnCliApplication(
            FxnTr("The \"execute\" and \"file\" command line options cannot be used together. "
                  "Specify only one of them."));
    if (inlineScript.isEmpty() && fileName.isEmpty())
        throw EFxnCliApplication(
            FxnTr("Both the \"execute\" and \"file\" command line options are empty. Make sure "
                  "you specify one of them."));
    if (!fileName.isEmpty() && !QFileInfo(fileName).isFile())
        throw EFxnCliApplication(
            QStringLiteral("%1: \"%2\"")
                .arg(FxnTr("Invalid or missing script file specified"), fileName));

    const QString projectPath = FOptionsGlobal->GetProjectPath();
    if (!projectPath.isEmpty() && !DoOpenProject(projectPath))
        throw EFxnCliApplication(
            QStringLiteral("%1: \"%2\"")
                .arg(FxnTr("Invalid or missing project file specified"), projectPath));

    FSvcLogging->LogInfo(FxnTr("Loading script content") + QLatin1String("..."), kGlobalTag);
    QString scriptText = inlineScript;
    if (scriptText.isEmpty()) {
        const std::optional<QString> read = FxnReadScriptFile(fileName);
        if (!read)
            throw EFxnCliApplication(
                QStringLiteral("%1: \"%2\"")
                    .arg(FxnTr("Invalid or missing script file specified"), fileName));
        scriptText = *read;
    }

    if (scriptText.isEmpty()) {
        FSvcLogging->LogWarning(FxnTr("Empty script content or file. Aborting."), kGlobalTag);
    } else {
        std::shared_ptr<IFxnCliServiceScripter> scripter =
            FContainer->create<IFxnCliServiceScripter>();
        scripter->RegisterAll();
        scripter->SetUseHtmlFilter(false);

        auto generatorInfo = std::make_unique<TFxnGeneratorInfo>();
        TFxnGeneratorInfo* generatorInfoVar = generatorInfo.get();
        scripter->SetVariableAddress_GeneratorInfo(&generatorInfoVar);

        // A script prints pieces of text (PrintLn prints its text, then a line break); the log
        // gets one raw line per printed line.
        TFxnPrintedLines printed(FSvcLogging);
        scripter->OnPrint().Add([&printed](const QString& aText) { printed.Add(aText); });

        // A termination signal cancels the script; a signal before the run cancels it at once.
        TFxnScriptCancelOnSignal cancelOnSignal(scripter->CancelFlag(), false);
        if (gTerminateRequested) scripter->CancelFlag() = true;
        TFxnScriptLogSink sink(FSvcLogging, printed);
        if (FxnBuildAndRunScript(*scripter, scriptText, sink) && !gTerminateRequested) result = 0;
        scripter->SetVariableAddress_GeneratorInfo(nullptr);
    }

    FSvcLogging->WaitForUserInput();
    return result;
}

namespace {

// The documents behind the command's paths, in order: a folder gives the files the dialog's
// "Folder" page lists for it, all checked.
QStringList ImportFileList(TFxnImportDialogLogic& aLogic, const TFxnCliImportOptions& anOptions) {
    QStringList files;
    for (const QString& path : anOptions.Paths) {
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        QString folder = QDir::cleanPath(path);
        aLogic.ActivePage = TFxnImportDialogLogic::tabFolder;
        aLogic.SetFolderPath(folder);
        aLogic.IncludeSubFolders = anOptions.IncludeSubFolders;
        aLogic.Refresh();
        files << aLogic.BuildFileList();
    }
    aLogic.ActivePage = TFxnImportDialogLogic::tabFile;
    return files;
}

// The dialog's split settings: the box is offered for the first document of the list.
void ConfigureSplit(TFxnImportDialogLogic& aLogic, const TFxnCliImportOptions& anOptions,
                    const QStringList& aFiles) {
    for (const QString& file : aFiles) {
        aLogic.SetFilePath(file);
        if (aLogic.SplitEnabled()) break;
    }
    aLogic.SetSplitChecked(anOptions.Split);
    aLogic.SetSplitModeIndex(anOptions.SplitByFontSize ? 0 : 1);
    aLogic.SetLevelChecked(anOptions.SplitLevels - 1, true);
    if (anOptions.SplitLevels < 9) aLogic.SetLevelChecked(anOptions.SplitLevels, false);
}

// The importers' status while the import's progress line shows: passed on to the wait status
// that was in place, and shown as what the line's current step does.
class TFxnImportStatusOnTerminal : public IFxnImportWaitStatus {
public:
    explicit TFxnImportStatusOnTerminal(TFxnProgressLine& aLine)
        : FLine(aLine), FPrevious(FxnImportWaitStatus()) {
        FxnSetImportWaitStatus(this);
    }
    ~TFxnImportStatusOnTerminal() override {
        FxnSetImportWaitStatus(&FPrevious == &FxnImportWaitStatusHeadless() ? nullptr : &FPrevious);
    }
    TFxnImportStatusOnTerminal(const TFxnImportStatusOnTerminal&) = delete;
    TFxnImportStatusOnTerminal& operator=(const TFxnImportStatusOnTerminal&) = delete;

    void ForceClose() override { FPrevious.ForceClose(); }
    void SetLog(const QString& aText, int aPos, int aMax) override {
        FPrevious.SetLog(aText, aPos, aMax);
        FLine.SetDetail(aPos >= 0 && aMax > 0 && aPos <= aMax
                            ? QStringLiteral("%1 (%2/%3)").arg(aText).arg(aPos).arg(aMax)
                            : aText);
    }
    void ShowMessage(const QString& aTitle, const QString& aMessage) override {
        FPrevious.ShowMessage(aTitle, aMessage);
    }

private:
    TFxnProgressLine& FLine;
    IFxnImportWaitStatus& FPrevious;
};

// The message of the last error the user was told of since aCount notifications, else empty.
QString LastErrorSince(const TFxnNotificationStack& aStack, int aCount) {
    TFxnNotificationStack copy = aStack;
    while (copy.Count() > aCount) {
        const TFxnCliServiceUserNotificationInfo info = copy.Pop();
        if (info.DlgType == TMsgDlgType::mtError) return info.Msg;
    }
    return {};
}

}  // namespace

// Imports the named files and folders as the import dialog does, into the project or into one
// made for them, and saves. A refused document fails the command, naming the file and the
// reason; nothing is saved then, and a project the command made is removed again.
int TFxnCliServiceApplication::DoHandleImport() {
    const TFxnCliImportOptions& options = FSvcCommandLine->GetImportOptions();
    if (options.ShowHelp) {
        FSvcCommandLine->DisplayUsage(QStringLiteral("import"), true);
        return 0;
    }
    FSvcCommandLine->DisplayHeader();
    const QString projectPath = FOptionsGlobal->GetProjectPath();
    if (projectPath.isEmpty())
        throw EFxnCliApplication(FxnTr("No project file specified: the import needs one"));
    if (options.Paths.isEmpty())
        throw EFxnCliApplication(FxnTr("No file or folder to import specified"));
    // The dialog passes over a file of another kind without a word; named here, it is refused.
    static const QStringList kImported = {
        QStringLiteral("chm"),  QStringLiteral("doc"),  QStringLiteral("docx"),
        QStringLiteral("epub"), QStringLiteral("hhp"),  QStringLiteral("hlp"),
        QStringLiteral("htm"),  QStringLiteral("html"), QStringLiteral("md"),
        QStringLiteral("rtf"),  QStringLiteral("rvf"),  QStringLiteral("txt")};
    for (const QString& path : options.Paths) {
        const QFileInfo info(path);
        QString error;
        if (!info.exists())
            error = FxnTr("Error importing file. No file specified or file doesn't exist.");
        else if (!info.isDir() && !kImported.contains(info.suffix().toLower()))
            error = FxnTr("Error importing file. This kind of file can't be imported.");
        if (error.isEmpty()) continue;
        FSvcLogging->LogError(QStringLiteral("%1: %2").arg(path, error), kGlobalTag);
        return 1;
    }

    TFxnImportDialogLogic logic;
    const QStringList files = ImportFileList(logic, options);
    ConfigureSplit(logic, options, files);

    const QString projectFile = QFileInfo(projectPath).absoluteFilePath();
    const bool create = !QFileInfo::exists(projectFile);
    if (create) {
        // Titled after the first document, as the import's own captions are.
        const QString title = FxnImportCaption(QFileInfo(options.Paths.first()).completeBaseName());
        TmodGeneral* general = TmodGeneral::Instance();
        if (!general || !general->NewProject(title, -1, nullptr, projectFile, false))
            throw EFxnCliApplication(
                QStringLiteral("%1: \"%2\"")
                    .arg(FxnTr("An error occurred while trying to create a new project"),
                         projectPath));
    } else if (!DoOpenProject(projectPath)) {
        throw EFxnCliApplication(
            QStringLiteral("%1: \"%2\"")
                .arg(FxnTr("Invalid or missing project file specified"), projectPath));
    }
    TFxnProjects& projects = TmodDataConnection::Instance()->Projects();
    // Nothing of a failed run stays: the project closes unsaved, and a made one goes.
    auto abandon = [&] {
        if (projects.GetProjectIsOpen()) projects.CloseProject();
        if (create)
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(projectFile + QLatin1String(suffix));
    };

    // The system decompiler choice holds for this run only.
    IFxnCliOptionsSettings& settings = FContainer->resolve<IFxnCliOptionsSettings>();
    const bool systemChm = settings.GetChmDecompilerUseSystem();
    struct RestoreSetting {
        IFxnCliOptionsSettings& settings;
        bool value;
        ~RestoreSetting() { settings.SetChmDecompilerUseSystem(value); }
    } restoreSetting{settings, systemChm};
    if (options.ChmDecompilerUseSystem) settings.SetChmDecompilerUseSystem(true);

    const std::shared_ptr<TFxnNotificationStack> notifications =
        FContainer->resolve<IFxnCliServiceUserNotification>().GetPastNotifications();
    std::optional<TFxnProgressLine> progress;
    std::optional<TFxnImportStatusOnTerminal> importStatus;
    if (DoShowProgress()) {
        progress.emplace(FSvcConsole, FxnTr("Importing"), int(files.size()),
                         QStringLiteral("files"));
        importStatus.emplace(*progress);
        progress->Draw();
    }
    // The line goes before the lines that end the run.
    auto endProgress = [&] {
        importStatus.reset();
        progress.reset();
    };
    for (const QString& file : files) {
        if (gTerminateRequested) break;
        FSvcLogging->LogInfo(QStringLiteral("[%1 \"%2\"]").arg(FxnTr("Importing"), file),
                             kGlobalTag);
        const int before = notifications->Count();
        QString reason;
        bool imported = false;
        try {
            imported = logic.ImportFiles({file});
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        if (imported) {
            if (progress) progress->Step();
            continue;
        }
        endProgress();
        if (reason.isEmpty() && !logic.ErrorList().empty())
            reason = logic.ErrorList().front().ErrorMessage;
        if (reason.isEmpty()) reason = LastErrorSince(*notifications, before);
        if (reason.isEmpty()) reason = FxnTr("The file could not be imported");
        FSvcLogging->LogError(QStringLiteral("%1: %2").arg(file, reason), kGlobalTag);
        abandon();
        return 1;
    }
    endProgress();
    if (gTerminateRequested) {
        abandon();
        FSvcLogging->LogWarning(FxnTr("Import stopped by the user."), kGlobalTag);
        return 1;
    }
    projects.SaveProject();
    if (projects.GetProjectModified()) {
        FSvcLogging->LogError(QStringLiteral("[X] %1: \"%2\"")
                                  .arg(FxnTr("The project could not be saved"), projectPath),
                              kGlobalTag);
        abandon();
        return 1;
    }
    projects.CloseProject();
    FSvcLogging->LogInfo(QStringLiteral("%1: %2").arg(FxnTr("Import successful"), projectFile),
                         kGlobalTag);
    FSvcLogging->WaitForUserInput();
    return 0;
}

// Opens through the application data module, which tells the user why a file was refused.
bool TFxnCliServiceApplication::DoOpenProject(const QString& aProjectPath) {
    TmodGeneral* general = TmodGeneral::Instance();
    return general && general->OpenProject(aProjectPath, false, false);
}

int TFxnCliServiceApplication::Run() {
    InstallTerminateHandlers();
    gQtMessageLog = FSvcDebugLogging;
    struct QtLogReleased {
        ~QtLogReleased() { gQtMessageLog = nullptr; }
    } qtLogReleased;
    if (!gStartError.isEmpty()) {
        FSvcConsole->AllocConsole();
        FSvcLogging->LogError(gStartError, ServiceName());
        return 1;
    }
    EnsureApplicationObject();

    try {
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

    if (FSvcCommandLine->GetShowVersion()) {
        FSvcConsole->AllocConsole();
        FSvcCommandLine->DisplayVersion();
        return 0;
    }
    if (FOptionsGlobal->GetShowHelp()) {
        FSvcConsole->AllocConsole();
        FSvcCommandLine->DisplayUsage(QString(), true);
        return 0;
    }

    const bool isBuild = command.compare(QLatin1String("build"), Qt::CaseInsensitive) == 0;
    const bool isScript = command.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0;
    const bool isImport = command.compare(QLatin1String("import"), Qt::CaseInsensitive) == 0;
    if (isBuild || isScript || isImport) {
        if (TerminateRequested()) return 2;
        FSvcConsole->AllocConsole();
        for (const QString& warning : FSvcCommandLine->GetWarnings())
            FSvcLogging->LogWarning(warning, ServiceName());
        int result = 1;
        try {
            // The two data modules, freed in the reverse order after the command; the data
            // connection loads the project server only when the command first needs it.
            auto general = std::make_unique<TmodGeneral>();
            auto connection = std::make_unique<TmodDataConnection>();
            connection->SetGeneralModuleExists(true);
            FinishLoading();
            try {
                FSvcLocalization->LocalizeFormsAndModules();
                result = isBuild ? DoHandleBuild() : isImport ? DoHandleImport() : DoHandleScript();
            } catch (...) {
                StartUnloading();
                throw;
            }
            StartUnloading();
        } catch (const std::exception& e) {
            DoReportError(QString::fromUtf8(e.what()));
        }
        // Output that could not be written is a failed run, whatever the command did.
        if (const QString error = FSvcConsole->WriteError(); !error.isEmpty()) {
            std::fprintf(stderr, "Cannot write to the standard output: %s\n",
                         error.toLocal8Bit().constData());
            result = 1;
        }
        return result;
    }

    if (TerminateRequested()) return 2;
    // Without a display the window would wait, invisible, for ever.
    if (gNoDisplay) {
        std::fprintf(stderr,
                     "fxn7 needs a display to open its main window: neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set.\nWithout a display, run a command instead: "
                     "\"fxn7 <project> build\" or \"fxn7 script <file>\" (see fxn7 -help).\n");
        return 1;
    }
    // The dock panels by role, made with the main window.
    RegisterTreePanels();
    RegisterTopicPropertiesPanel(&TmodDataConnection::Instance);
    FMainWindow = std::make_unique<TwinMain>();
    // Scripts' debug members reach the window (its title, size and messages).
    FxnRegisterScriptMainWindow(FMainWindow.get());
    // The two data modules follow the main window and go before it, in the reverse order.
    auto general = std::make_unique<TmodGeneral>();
    auto connection = std::make_unique<TmodDataConnection>();
    connection->SetGeneralModuleExists(true);
    // A remote server asks for credentials through the login dialog.
    RegisterLoginDialog();
    // The panels' host and their commands' actions.
    JoinTreePanelsToMainWindow(static_cast<TwinMain&>(*FMainWindow));
    FinishLoading();
    FMainWindow->show();
    // A termination signal closes the program as closing the main window does, so the
    // settings are still written back.
    QTimer terminateWatch;
    QObject::connect(&terminateWatch, &QTimer::timeout, [] {
        if (gTerminateRequested) QCoreApplication::quit();
    });
    try {
        FSvcLocalization->LocalizeFormsAndModules();
        terminateWatch.start(200);
        QApplication::exec();
    } catch (...) {
        StartUnloading();
        throw;
    }
    StartUnloading();
    return 0;
}

namespace services_application {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceApplication, TFxnCliServiceApplication>(
        "TFxnCliServiceApplication");
}
}  // namespace services_application

}  // namespace fxn
