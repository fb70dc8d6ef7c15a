// The server program fxn7svr.
#include "server/program/Fxn.Svr.Program.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/remoting/tcp/TcpServer.h"
#include "server/Fxn.Svr.ClientPaths.h"
#include "server/Fxn.Svr.Errors.h"
#include "server/Fxn.Svr.Init.h"
#include "server/Fxn.Svr.Options.Global.h"
#include "server/Fxn.Svr.Remoting.Server.h"
#include "server/Fxn.Svr.Rules.Server.h"
#include "server/Fxn.Svr.Services.Application.Dll.h"
#include "server/program/Fxn.Svr.Program.Config.h"
#include "server/program/Fxn.Svr.Program.GuestLog.h"

namespace fxn::svr {

namespace {

// The listener that a signal stops. It is null outside the span in which serve runs it, and atomic
// because the handler may interrupt any thread.
std::atomic<remoting::TcpServer*> gServer{nullptr};

// Runs in signal context, so Stop() must keep to work that is allowed there; say() is not, as it
// takes a mutex and allocates.
void onSignal(int) {
    if (remoting::TcpServer* s = gServer.load()) s->Stop();
}

// Keeps the lines of different threads whole on standard error.
std::mutex gOutMutex;

void say(const QString& line) {
    std::lock_guard lock(gOutMutex);
    std::fprintf(stderr, "%s fxn7svr: %s\n",
                 QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8().constData(),
                 line.toUtf8().constData());
    std::fflush(stderr);
}

// Decides only whether serve prints its warning about unencrypted traffic.
bool isLoopback(const QString& address) {
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1") ||
           address == QLatin1String("localhost");
}

// One line from the terminal without echo, or from standard input.
bool readSecretLine(const char* prompt, std::string& line) {
    // Prompt and echo handling apply to a terminal only, so a password can also be piped in.
    const bool tty = ::isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        ::tcgetattr(STDIN_FILENO, &saved);
        // Works on a copy, because the saved settings must be put back after the read; otherwise
        // the user's shell would stay without echo.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // False only when the input ended before any character; an empty line counts as read and is
    // refused later by SetUser.
    bool ok = static_cast<bool>(std::getline(std::cin, line));
    if (tty) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's own Enter was not echoed, so the line break is written here.
        std::fprintf(stderr, "\n");
    }
    // Piped text with CRLF line ends would otherwise store a password ending in a carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return ok;
}

// Answers the exit code of the program. An empty name, an empty password or a bad iteration count
// raises from SetUser, before Save touches the file.
int setUser(ServerProgramConfig& config, const QString& path, const QString& name, int iterations) {
    std::string first;
    if (!readSecretLine("Password: ", first)) {
        say(QStringLiteral("No password was given"));
        return 1;
    }
    // Typing is blind and therefore confirmed; piped input carries the password once.
    if (::isatty(STDIN_FILENO)) {
        std::string second;
        if (!readSecretLine("Password again: ", second) || second != first) {
            say(QStringLiteral("The two passwords differ; nothing was changed"));
            return 1;
        }
    }
    config.SetUser(name, QString::fromStdString(first), iterations);
    config.Save(path);
    say(QStringLiteral("User %1 stored in %2").arg(name, path));
    return 0;
}

// The server's log goes to the diagnostic log as before and to standard error.
void attachConsoleLog(container::Container& c) {
    // The sink's functions keep this reference, so the log service must live as long as they are
    // called.
    IFxnServiceDebugLogging& log = c.resolve<IFxnServiceDebugLogging>();
    SetServerLogSink({[&log](const QString& t, const QString& m) {
                          // The first function gets a title and a text: "Open" and "failed" become
                          // "Open: failed", and an empty title leaves the text alone.
                          QString text = t.isEmpty() ? m : t + QStringLiteral(": ") + m;
                          log.LogError(text);
                          say(text);
                      },
                      [&log](const QString& t) {
                          log.LogError(t);
                          say(t);
                      },
                      [&log](const QString& t) {
                          log.LogWarning(t);
                          say(t);
                      },
                      [&log](const QString& t) {
                          log.LogDebug(t);
                          say(t);
                      }});
}

// Builds the container, starts the application service, then opens the listener and blocks in
// Run() until a signal stops it. The callbacks hold references to config and to locals of this
// function, so they must not be called after it returns.
int serve(const ServerProgramConfig& config) {
    using container::ServiceLocator;
    RegisterServerRules();
    TFxnServiceDebugLogging::SetDeliverable(TFxnServiceType::stServer);
    // The reset comes before the container is fetched and filled, since it discards what the
    // locator held.
    ServiceLocator::reset();
    container::Container& c = ServiceLocator::global();
    TFxnSvrInit::BuildDiContainer(c);
    IFxnSvrOptionsGlobal& options = c.resolve<IFxnSvrOptionsGlobal>();
    // The options are filled before Run(), so the application service starts with the configured
    // port and folder.
    options.SetIsRunningFromCommandLine(true);
    options.SetPort(config.port);
    if (!config.projectsFolder.isEmpty()) options.SetProjectsPath(config.projectsFolder);
    // Covers both the configured folder and the options' own default. The canonical form is
    // written back, so the server and the startup line name the same path.
    const QString projects = CanonicalProjectsFolder(options.GetProjectsPath());
    options.SetProjectsPath(projects);

    c.resolve<IFxnSvrServiceApplication>().Run();
    attachConsoleLog(c);
    TFxnSvrRemotingServer& server = c.resolve<TFxnSvrRemotingServer>();
    // Reads the configuration in memory: a user added to the file by another run counts only after
    // a restart.
    server.SetCredentialCheck([&config](const QString& user, const QString& password) {
        return config.CheckCredentials(user, password);
    });

    remoting::TcpServerOptions tcp;
    tcp.address = config.listenAddress;
    tcp.port = config.port;
    tcp.maxMessageBytes = config.maxMessageBytes;
    tcp.idleTimeoutSeconds = config.idleTimeoutSeconds;
    tcp.frameTimeoutSeconds = config.frameTimeoutSeconds;
    tcp.maxConnections = config.maxConnections;
    tcp.handshakeTimeoutSeconds = config.handshakeTimeoutSeconds;
    tcp.loginTimeoutSeconds = config.loginTimeoutSeconds;
    tcp.guestGraceSeconds = config.guestGraceSeconds;
    tcp.maxWaitingConnections = config.maxWaitingConnections;
    tcp.maxGuestConnections = config.maxGuestConnections;
    tcp.maxGuestConnectionsPerPeer = config.maxGuestConnectionsPerPeer;
    tcp.maxGuestMessageBytes = config.maxGuestMessageBytes;
    tcp.maxUnfinishedBytes = config.maxUnfinishedBytes;
    remoting::TcpServer listener(
        tcp, remoting::TcpServer::DeferringHandler(
                 [&server](const QByteArray& message, const remoting::RequestChannel& channel,
                           remoting::TcpDeferredAnswer& later) {
                     // ProcessMessage sets this when a request has work left. The listener then
                     // gets two steps, work and finish, and finish passes on the call's result.
                     std::unique_ptr<remoting::PendingCall> pending;
                     QByteArray answer = server.ProcessMessage(message, channel, pending);
                     if (pending) {
                         // Both lambdas need the same call, and a lambda that owns a unique_ptr
                         // could not be copied; the call is freed with the last of them.
                         std::shared_ptr<remoting::PendingCall> call = std::move(pending);
                         later.work = [call] { call->Work(); };
                         later.finish = [call] { return call->Finish(); };
                     }
                     return answer;
                 }));
    // Lets the listener tell guests from members, on which the guest limits in the options above
    // depend.
    listener.IsLoggedIn = [&server](const remoting::RequestChannel& ch) {
        return server.LoggedInOn(ch);
    };
    // Every connection begins as a guest; the lines of those that never log in are thinned out
    // per source, those of the members are all written.
    TFxnGuestLog guestLog(std::chrono::seconds(60), [](const QString& line) { say(line); });
    // The first connection of a source in a minute is written. If it closes without a login, that
    // line is already the second of the source and is only counted.
    listener.OnConnected = [&guestLog](const remoting::RequestChannel& ch) {
        guestLog.Note(PeerHost(ch.peer),
                      QStringLiteral("Connection %1 from %2").arg(ch.connection).arg(ch.peer),
                      TFxnGuestLog::Clock::now());
    };
    listener.OnClosed = [&server, &guestLog](const remoting::RequestChannel& ch,
                                             const QString& reason) {
        // Peer and reason go into one arg() call, which replaces both at once, so a "%3" inside
        // the peer text would not be taken for a place marker.
        const QString line = QStringLiteral("Connection %1 from %2 closed: %3")
                                 .arg(ch.connection)
                                 .arg(ch.peer, reason);
        // Asked before the server is told of the close, so the answer reflects the connection as
        // it was while open.
        if (server.LoggedInOn(ch))
            say(line);
        else
            guestLog.Note(PeerHost(ch.peer), line, TFxnGuestLog::Clock::now());
        server.ConnectionClosed(ch);
    };
    // Comes after the callbacks are set, so no connection can arrive without them.
    listener.Listen();

    // Set before the handlers are installed, so a signal they catch finds the listener.
    gServer = &listener;
    // No SA_RESTART is set, so a signal can interrupt a blocking call. SIGPIPE is ignored below
    // because a write to a connection the peer has closed would otherwise end the whole process.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Goes to standard output, apart from the log, and names the port really in use, which matters
    // when 0 was configured. The flush is needed because a pipe is buffered in blocks and Run()
    // does not return soon.
    std::printf("Listening on %s port %d\n", tcp.address.toUtf8().constData(), listener.Port());
    std::fflush(stdout);
    say(QStringLiteral("Projects folder: %1").arg(projects));
    if (!isLoopback(tcp.address))
        say(QStringLiteral("Warning: listening on %1; the traffic, passwords and project content "
                           "included, is not encrypted")
                .arg(tcp.address));
    listener.Run();
    // Intervals still open at the stop would otherwise lose their counted lines.
    guestLog.FlushAll();
    // From here on a further signal does nothing, instead of reaching a listener that is about to
    // be destroyed.
    gServer = nullptr;
    // The application service cleans up while the container still holds it; the reset then
    // discards the container.
    c.resolve<IFxnSvrServiceApplication>().CleanUp();
    ServiceLocator::reset();
    say(QStringLiteral("Stopped"));
    return 0;
}

}  // namespace

// Answers 0 after a normal end, 1 for a failure while working and 2 for a wrong command line.
int RunServerProgram(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fxn7svr"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Folionix project server over TCP"));
    parser.addHelpOption();
    QCommandLineOption configOpt(QStringLiteral("config"), QStringLiteral("Configuration file."),
                                 QStringLiteral("file"), ServerProgramConfig::DefaultPath());
    QCommandLineOption listenOpt(QStringLiteral("listen"),
                                 QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                 QStringLiteral("address"));
    QCommandLineOption portOpt(QStringLiteral("port"),
                               QStringLiteral("Port (default 8095; 0 takes a free one)."),
                               QStringLiteral("n"));
    QCommandLineOption projectsOpt(QStringLiteral("projects"), QStringLiteral("Projects folder."),
                                   QStringLiteral("folder"));
    QCommandLineOption userOpt(QStringLiteral("set-user"),
                               QStringLiteral("Add a user or change its password."),
                               QStringLiteral("name"));
    QCommandLineOption iterOpt(
        QStringLiteral("iterations"), QStringLiteral("PBKDF2 iterations of a new password hash."),
        QStringLiteral("n"), QString::number(ServerProgramConfig::kDefaultIterations));
    parser.addOptions({configOpt, listenOpt, portOpt, projectsOpt, userOpt, iterOpt});
    // parse() only reports errors, where process() would print and exit by itself; the help option
    // must therefore be handled below. Positional arguments are no parser error, hence the
    // separate test and text.
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        say(parser.errorText().isEmpty() ? QStringLiteral("Unexpected arguments: %1")
                                               .arg(parser.positionalArguments().join(' '))
                                         : parser.errorText());
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", parser.helpText().toUtf8().constData());
        return 0;
    }
    try {
        const QString path = parser.value(configOpt);
        ServerProgramConfig config;
        // Loaded for --set-user too, because Save rewrites the whole file and would otherwise drop
        // the other users and settings.
        config.Load(path);
        if (parser.isSet(userOpt)) {
            bool ok = false;
            // Without --iterations the option's default text is parsed, so ok is false only for a
            // given value that is no number. The range is left to SetUser.
            int iterations = parser.value(iterOpt).toInt(&ok);
            if (!ok) {
                say(QStringLiteral("--iterations needs a number"));
                return 2;
            }
            // Returns before the overrides below are applied, so --listen or --port given along
            // with --set-user is not stored.
            return setUser(config, path, parser.value(userOpt), iterations);
        }
        // A first run leaves a file with the defaults to edit. It is written before the overrides,
        // which hold for this run only.
        if (!QFile::exists(path)) config.Save(path);
        if (parser.isSet(listenOpt)) config.listenAddress = parser.value(listenOpt);
        if (parser.isSet(portOpt)) {
            bool ok = false;
            int port = parser.value(portOpt).toInt(&ok);
            // 0 is valid and lets the system choose a free port; 65535 is the highest that TCP
            // knows.
            if (!ok || port < 0 || port > 65535) {
                say(QStringLiteral("--port needs a number from 0 to 65535"));
                return 2;
            }
            config.port = port;
        }
        if (parser.isSet(projectsOpt)) config.projectsFolder = parser.value(projectsOpt);
        // Only a warning: the server still starts, and CheckCredentials refuses every name.
        if (config.users.empty())
            say(
                QStringLiteral("No user is configured: every login will be refused (add one "
                               "with --set-user)"));
        // serve keeps references to config, which lives in this block until the call returns.
        return serve(config);
    } catch (const std::exception& e) {
        // Errors of loading, saving and starting all end here as one log line.
        say(ErrorMessage(e));
        return 1;
    }
}

}  // namespace fxn::svr
