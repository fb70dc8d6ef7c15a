// The command-line log.
#include "core/Fxn.Cli.Services.Logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Services.Console.h"
#include "platform/container/Exception.h"

namespace fxn {

// Writes log lines to the console and to an optional file, with the global options deciding what
// the console shows. The level methods pass through Log, which marks the line and then hands it to
// LogRaw for both targets or to WriteFileLine for the file alone. Overloads with arguments fill
// their format through FxnFormat first and then call the plain-text overload. inject has to come
// first, then InitLogging if a file is wanted; until a file is open, file writes do nothing.
QString FxnFormat(const QString& aFormat, const QVariantList& aData) {
    QString out;
    int next = 0;
    for (int i = 0; i < aFormat.size(); ++i) {
        const QChar ch = aFormat.at(i);
        if (ch == QLatin1Char('%') && i + 1 < aFormat.size()) {
            const QChar kind = aFormat.at(i + 1);
            // "%%" uses up no argument: "%d%% of %s" with 50 and "x" gives "50% of x".
            if (kind == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            if (kind == QLatin1Char('s') || kind == QLatin1Char('d')) {
                // A placeholder without an argument left vanishes from the output, and surplus
                // arguments are ignored. "%d" is not checked for a number; both kinds insert the
                // argument's text.
                if (next < aData.size()) out += aData.at(next).toString();
                ++next;
                ++i;
                continue;
            }
        }
        // Also reached by a "%" at the very end or before any other letter, which is copied as it
        // stands.
        out += ch;
    }
    return out;
}

namespace {

const char* MarkerOf(TFxnCliServiceLoggingLevel level) {
    switch (level) {
        case TFxnCliServiceLoggingLevel::llInfo:
            return "(i)";
        case TFxnCliServiceLoggingLevel::llWarning:
            return "/!\\";
        case TFxnCliServiceLoggingLevel::llError:
            return "[X]";
        // Verbose lines take this branch.
        default:
            return "...";
    }
}

IFxnCliServiceConsoleColor ColourOf(TFxnCliServiceLoggingLevel level) {
    switch (level) {
        case TFxnCliServiceLoggingLevel::llInfo:
            return IFxnCliServiceConsoleColor::ccCyan;
        case TFxnCliServiceLoggingLevel::llWarning:
            return IFxnCliServiceConsoleColor::ccYellow;
        case TFxnCliServiceLoggingLevel::llError:
            return IFxnCliServiceConsoleColor::ccLightRed;
        default:
            return IFxnCliServiceConsoleColor::ccWhite;
    }
}

}  // namespace

TFxnCliServiceLogging::~TFxnCliServiceLogging() = default;

void TFxnCliServiceLogging::inject(container::Container& c) {
    FOptionGlobal = &c.resolve<IFxnCliOptionsGlobal>();
    FSvcConsole = &c.resolve<IFxnCliServiceConsole>();
}

void TFxnCliServiceLogging::InitLogging() {
    const QString path = FOptionGlobal->GetLogFilePath().trimmed();
    // Without a path the writer stays null, which turns file logging off and is no error.
    if (path.isEmpty()) return;
    // The log is an existing regular file or a new one: never a FIFO or a device, which could
    // block the run or swallow its lines. Opened without blocking, then checked.
    const QByteArray name = path.toLocal8Bit();
    struct stat st {};
    // Checked before opening, because merely opening a device or FIFO can have effects. A path
    // that does not exist yet passes, and O_CREAT then makes the file.
    const bool existsIrregular = ::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode);
    const int fd = existsIrregular
                       ? -1
                       : ::open(name.constData(),
                                O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    // The check is repeated on the open descriptor, since the path could have come to name
    // something else between stat and open.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The reason is taken before close(), which may overwrite errno.
        const QString reason = fd < 0 && !existsIrregular
                                   ? QString::fromLocal8Bit(std::strerror(errno))
                                   : QStringLiteral("not a regular file");
        if (fd >= 0) ::close(fd);
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, reason));
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    auto file = std::make_unique<QFile>();
    // Once open succeeds, AutoCloseHandle makes the QFile responsible for closing the descriptor;
    // on failure it is closed by hand.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(QStringLiteral("Cannot open \"%1\": %2").arg(path, file->errorString()));
    }
    // Assigned only after every step has succeeded, so an exception above leaves the writer as it
    // was.
    FLogFileWriter = std::move(file);
}

// The three values are filled in one pass, so a "%1" inside the message stays as text. An info
// line "Started" from service "http" becomes "(i) [HTTP] - Started".
QString TFxnCliServiceLogging::FormatLine(const QString& aValue, TFxnCliServiceLoggingLevel aLevel,
                                          const QString& aService) {
    return QStringLiteral("%1 [%2] - %3")
        .arg(QLatin1String(MarkerOf(aLevel)), aService.toUpper(), aValue);
}

// The file gets CR LF line ends on every platform.
void TFxnCliServiceLogging::WriteFileLine(const QString& aValue) {
    WriteFileText(aValue.toUtf8() + "\r\n");
}

void TFxnCliServiceLogging::WriteFileText(const QByteArray& line) {
    if (!FLogFileWriter) return;
    // Flushing after each write hands the text to the system at once, so lines already logged are
    // not lost in Qt's buffer if the program ends abruptly.
    if (FLogFileWriter->write(line) == line.size() && FLogFileWriter->flush()) return;
    // The log stops at its first failed write, which is raised once.
    const QString error = FLogFileWriter->errorString();
    const QString path = FOptionGlobal->GetLogFilePath().trimmed();
    // Resetting before the throw lets later calls stop at the null test, so reporting this error
    // through the log does not raise it again. The error text is copied earlier because the reset
    // destroys the QFile.
    FLogFileWriter.reset();
    throw Exception(QStringLiteral("Cannot write the log file \"%1\": %2").arg(path, error));
}

void TFxnCliServiceLogging::LogRaw(const QString& aValue) {
    // Very silent mutes the console only; the file still receives the text.
    if (!FOptionGlobal->GetIsVerySilent()) FSvcConsole->WriteLn(aValue);
    WriteFileLine(aValue);
}

// No line end goes to either target, so the next LogRaw completes the same line in both.
void TFxnCliServiceLogging::LogRawPart(const QString& aValue) {
    if (!FOptionGlobal->GetIsVerySilent()) FSvcConsole->Write(aValue);
    WriteFileText(aValue.toUtf8());
}

void TFxnCliServiceLogging::LogRaw(const QString& aFormat, const QVariantList& aData) {
    LogRaw(FxnFormat(aFormat, aData));
}

void TFxnCliServiceLogging::Log(const QString& aValue, TFxnCliServiceLoggingLevel aLevel,
                                const QString& aService) {
    const QString line = FormatLine(aValue, aLevel, aService);
    // Very silent outranks verbose. A verbose-level line passed straight to Log without the
    // verbose option is kept off the console but still reaches the file.
    const bool toConsole =
        !FOptionGlobal->GetIsVerySilent() &&
        (FOptionGlobal->GetIsVerbose() || aLevel != TFxnCliServiceLoggingLevel::llVerbose);
    if (toConsole) {
        FSvcConsole->SetTextColor(ColourOf(aLevel));
        // LogRaw writes to the file too, so the line must not be written there again; the other
        // branch covers the file when the console is skipped.
        LogRaw(line);
        FSvcConsole->ResetColors();
    } else {
        WriteFileLine(line);
    }
}

void TFxnCliServiceLogging::Log(const QString& aFormat, const QVariantList& aData,
                                TFxnCliServiceLoggingLevel aLevel, const QString& aService) {
    Log(FxnFormat(aFormat, aData), aLevel, aService);
}

void TFxnCliServiceLogging::LogInfo(const QString& aValue, const QString& aService) {
    Log(aValue, TFxnCliServiceLoggingLevel::llInfo, aService);
}
void TFxnCliServiceLogging::LogInfo(const QString& aFormat, const QVariantList& aData,
                                    const QString& aService) {
    LogInfo(FxnFormat(aFormat, aData), aService);
}
void TFxnCliServiceLogging::LogVerbose(const QString& aValue, const QString& aService) {
    // Without the verbose option the message is dropped here, before Log, so it reaches neither
    // console nor file.
    if (FOptionGlobal->GetIsVerbose()) Log(aValue, TFxnCliServiceLoggingLevel::llVerbose, aService);
}
void TFxnCliServiceLogging::LogVerbose(const QString& aFormat, const QVariantList& aData,
                                       const QString& aService) {
    // The format is filled before the option is tested, so the arguments are converted even when
    // the message is then dropped.
    LogVerbose(FxnFormat(aFormat, aData), aService);
}
void TFxnCliServiceLogging::LogWarning(const QString& aValue, const QString& aService) {
    Log(aValue, TFxnCliServiceLoggingLevel::llWarning, aService);
}
void TFxnCliServiceLogging::LogWarning(const QString& aFormat, const QVariantList& aData,
                                       const QString& aService) {
    LogWarning(FxnFormat(aFormat, aData), aService);
}
void TFxnCliServiceLogging::LogError(const QString& aValue, const QString& aService) {
    Log(aValue, TFxnCliServiceLoggingLevel::llError, aService);
}
void TFxnCliServiceLogging::LogError(const QString& aFormat, const QVariantList& aData,
                                     const QString& aService) {
    LogError(FxnFormat(aFormat, aData), aService);
}

void TFxnCliServiceLogging::WaitForUserInput() {
    // The key wait kept a console window that closes with the program open; a terminal keeps
    // the output, so nothing waits here.
}

namespace services_logging {
void RegisterTypes(container::Container& c) {
    // One shared instance means one open log file for all users of the container.
    c.registerSingleton<IFxnCliServiceLogging, TFxnCliServiceLogging>("TFxnCliServiceLogging");
}
}  // namespace services_logging

}  // namespace fxn
