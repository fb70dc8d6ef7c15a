// The diagnostic log client: one log object per deliverable, named sessions that write entries
// through it, and the configuration file that switches it on. Off until a configuration enables
// it; never throws to its callers; safe to use from several threads.
#pragma once

#include <memory>
#include <QString>

namespace fxn::log {

enum class Level { Debug, Verbose, Message, Warning, Error, Fatal, Control };

QString LevelName(Level level);

// What a configuration file says. The file holds "name = value" lines ("#" and ";" start comments,
// names without regard to case):
//   enabled = true | false        the log writes only when true
//   level   = debug | verbose | message | warning | error | fatal   lowest level written
//   output  = stderr | file        where entries go (default: file)
//   file    = <path>               the log file; relative paths are relative to the config folder
//   append  = true | false         keep the file's old entries (default true)
struct Config {
    enum class Target { None, StdErr, File };
    bool enabled = false;
    Level level = Level::Debug;
    Target target = Target::None;
    QString file;
    bool append = true;
};

Config ParseConfig(const QString& text, const QString& configFolder);

class Core;

// A named source of entries; made by Logger::AddSession.
class Session {
public:
    Session(std::shared_ptr<Core> core, QString name)
        : core_(std::move(core)), name_(std::move(name)) {}
    const QString& Name() const { return name_; }
    // True when an entry of this level would be written now.
    bool IsOn(Level level) const;
    // Writes one entry: kind names what it is ("Message", "EnterMethod", "Value", ...), attached
    // is an optional multi-line text written indented below the entry.
    void Log(Level level, const QString& kind, const QString& title, const QString& attached = {});

private:
    std::shared_ptr<Core> core_;
    QString name_;
};

class Logger {
public:
    // The log object of an application; created disabled.
    explicit Logger(QString appName);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const QString& AppName() const;
    void SetConfig(const Config& config);
    // Reads and applies a configuration file; false (and nothing changed) when it cannot be read.
    bool LoadConfigFile(const QString& path);
    // The connection a viewer would be reached by when no configuration exists. Kept for
    // information only: this log has no viewer connection, so it stays off.
    void SetConnections(const QString& connections);
    QString Connections() const;
    bool Enabled() const;

    std::shared_ptr<Session> AddSession(const QString& name);

private:
    std::shared_ptr<Core> core_;
};

}  // namespace fxn::log
