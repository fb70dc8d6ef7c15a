// Shared set-up of the data connection tests: a data connection over the real server library, a
// private folder for project files, and a recorder of the event bus.
#pragma once

#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "platform/container/Container.h"

namespace fxn::test {

inline IFxnCliServiceEvents& Events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

inline std::shared_ptr<TFxnNotificationStack> Notifications() {
    return container::ServiceLocator::global()
        .resolve<IFxnCliServiceUserNotification>()
        .GetPastNotifications();
}

// Records the names of events as they are raised, until it is destroyed.
class EventLog {
public:
    EventLog() {
        IFxnCliServiceEvents& e = Events();
        watch(e.OnBeforeProjectNew(), "before-new");
        watch(e.OnAfterProjectNew(), "after-new");
        watch(e.OnBeforeProjectOpen(), "before-open");
        watch(e.OnAfterProjectOpen(), "after-open");
        watch(e.OnBeforeProjectSave(), "before-save");
        watch(e.OnAfterProjectSave(), "after-save");
        watch(e.OnBeforeProjectClose(), "before-close");
        watch(e.OnAfterProjectClose(), "after-close");
        watch(e.OnProjectNameChanged(), "name");
        watch(e.OnProjectModificationChanged(), "modified");
    }
    ~EventLog() {
        for (auto& r : removers_) r();
    }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // The recorded names without the name and modification notices.
    QStringList Lifecycle() const {
        QStringList out;
        for (const QString& s : names)
            if (s != QLatin1String("name") && s != QLatin1String("modified")) out << s;
        return out;
    }
    QStringList names;

private:
    void watch(TFxnEvent<>& event, const char* name) {
        auto h = event.Add([this, name] { names << QString::fromLatin1(name); });
        removers_.push_back([&event, h] { event.Remove(h); });
    }
    std::vector<std::function<void()>> removers_;
};

// What the diagnostic log holds so far (the test entry points it at a file).
inline QString LoggedText() {
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/connection.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ConnectionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
    }
    void TearDown() override { connection.reset(); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The .lck beside a project file.
    static QString lockFile(const QString& project) {
        return project.left(project.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lck");
    }

    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
};

}  // namespace fxn::test
