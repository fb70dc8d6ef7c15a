// The diagnostic log client.
#include "platform/log/Log.h"

#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace fxn::log {

// Writes leveled diagnostic records to a file or to standard error. A Logger owns a Core, which
// holds the configuration and the open output, and each Session made by AddSession shares that
// Core under a name of its own. ParseConfig turns text into a Config, Core::Apply opens the output
// for it, and Session::Log passes records to Core::Write, which filters and writes them. One mutex
// in Core guards settings and output, so sessions may log from several threads while the
// configuration changes.
QString LevelName(Level level) {
    switch (level) {
        case Level::Debug:
            return QStringLiteral("Debug");
        case Level::Verbose:
            return QStringLiteral("Verbose");
        case Level::Message:
            return QStringLiteral("Message");
        case Level::Warning:
            return QStringLiteral("Warning");
        case Level::Error:
            return QStringLiteral("Error");
        case Level::Fatal:
            return QStringLiteral("Fatal");
        case Level::Control:
            return QStringLiteral("Control");
    }
    return QString();
}

namespace {

// Case and outer spaces don't matter; any other word, or none, gives the fallback.
bool parseBool(const QString& v, bool fallback) {
    const QString t = v.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no"))
        return false;
    return fallback;
}

}  // namespace

// Reads "name = value" lines. Unknown names and lines without "=" are skipped, and when a name is
// repeated the later valid value wins.
Config ParseConfig(const QString& text, const QString& configFolder) {
    Config c;
    c.target = Config::Target::File;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) ||
            line.startsWith(QLatin1Char(';')))
            continue;
        // Only the first "=" separates, so a value may contain more of them.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString name = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QLatin1String("enabled")) {
            // An unreadable value leaves logging off, whereas an unreadable "append" below keeps
            // the old log.
            c.enabled = parseBool(value, false);
        } else if (name == QLatin1String("level")) {
            // Compares with each level's name; a word that matches none leaves the level as it
            // was.
            for (int l = int(Level::Debug); l <= int(Level::Control); ++l)
                if (LevelName(Level(l)).compare(value, Qt::CaseInsensitive) == 0)
                    c.level = Level(l);
        } else if (name == QLatin1String("output")) {
            c.target = value.compare(QLatin1String("stderr"), Qt::CaseInsensitive) == 0
                           ? Config::Target::StdErr
                           : Config::Target::File;
        } else if (name == QLatin1String("file")) {
            // A relative path counts from the configuration's folder, not the working directory:
            // "logs/a.log" read from /etc/app means /etc/app/logs/a.log.
            c.file = QDir::isAbsolutePath(value) ? value : QDir(configFolder).filePath(value);
        } else if (name == QLatin1String("append")) {
            c.append = parseBool(value, true);
        }
    }
    if (c.target == Config::Target::File && c.file.isEmpty())
        c.file = QDir(configFolder).filePath(QStringLiteral("folionix.log"));
    return c;
}

// The shared state of a log object and its sessions: configuration and the open output.
class Core {
public:
    explicit Core(QString app) : app_(std::move(app)) {}
    ~Core() { Close(); }

    void Apply(const Config& c) {
        std::lock_guard lock(mutex_);
        // The old output is closed even when the new configuration is disabled. CloseLocked is
        // used because Close would lock the mutex a second time.
        CloseLocked();
        config_ = c;
        if (!c.enabled) return;
        if (c.target == Config::Target::StdErr) {
            out_ = stderr;
        } else if (c.target == Config::Target::File) {
            QDir().mkpath(QFileInfo(c.file).absolutePath());
            // The "e" keeps the file from being inherited by programs this process starts. If
            // opening fails, out_ stays null and records are dropped without an error.
            out_ = std::fopen(QFile::encodeName(c.file).constData(), c.append ? "ae" : "we");
            ownsOut_ = out_ != nullptr;
        }
    }
    void Close() {
        std::lock_guard lock(mutex_);
        CloseLocked();
        config_.enabled = false;
    }
    bool IsOn(Level level) const {
        std::lock_guard lock(mutex_);
        return config_.enabled && out_ && level >= config_.level;
    }
    void Write(const QString& session, Level level, const QString& kind, const QString& title,
               const QString& attached) {
        std::lock_guard lock(mutex_);
        // Tested again under the lock, as the configuration may have changed since the caller
        // asked IsOn.
        if (!config_.enabled || !out_ || level < config_.level) return;
        QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        line += QLatin1Char(' ') + app_ + QStringLiteral(" [") + session + QStringLiteral("] ") +
                LevelName(level) + QStringLiteral(" #") +
                QString::number(static_cast<long>(::syscall(SYS_gettid))) + QLatin1Char(' ') +
                kind + QStringLiteral(": ") + title + QLatin1Char('\n');
        if (!attached.isEmpty()) {
            // Attached lines are indented by four spaces, which sets them apart from the record's
            // first line.
            for (const QString& a : attached.split(QLatin1Char('\n')))
                line += QStringLiteral("    ") + a + QLatin1Char('\n');
        }
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out_);
        // Flushed after each record, so what was logged before a crash has left the process.
        std::fflush(out_);
    }
    QString app_;
    QString connections_;
    mutable std::mutex mutex_;

private:
    // The caller must hold mutex_. Standard error is only let go, not closed, because ownsOut_ is
    // set just for files opened here.
    void CloseLocked() {
        if (ownsOut_ && out_) std::fclose(out_);
        out_ = nullptr;
        ownsOut_ = false;
    }
    Config config_;
    FILE* out_ = nullptr;
    bool ownsOut_ = false;
};

bool Session::IsOn(Level level) const {
    return core_ && core_->IsOn(level);
}

void Session::Log(Level level, const QString& kind, const QString& title, const QString& attached) {
    if (core_) core_->Write(name_, level, kind, title, attached);
}

Logger::Logger(QString appName) : core_(std::make_shared<Core>(std::move(appName))) {}

// Sessions may outlive the logger, since they share the Core; after this Close their records are
// dropped.
Logger::~Logger() {
    core_->Close();
}

// Returned by reference without the lock: the name isn't changed after construction.
const QString& Logger::AppName() const {
    return core_->app_;
}

void Logger::SetConfig(const Config& config) {
    core_->Apply(config);
}

// When the file cannot be opened, the configuration in force stays as it is.
bool Logger::LoadConfigFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(f.readAll());
    core_->Apply(ParseConfig(text, QFileInfo(path).absolutePath()));
    return true;
}

void Logger::SetConnections(const QString& connections) {
    std::lock_guard lock(core_->mutex_);
    core_->connections_ = connections;
}

QString Logger::Connections() const {
    std::lock_guard lock(core_->mutex_);
    return core_->connections_;
}

// Asks at the upper end of the levels ParseConfig accepts, so a high configured level doesn't make
// the log look disabled. False also when the output could not be opened.
bool Logger::Enabled() const {
    return core_->IsOn(Level::Control);
}

std::shared_ptr<Session> Logger::AddSession(const QString& name) {
    return std::make_shared<Session>(core_, name);
}

}  // namespace fxn::log
