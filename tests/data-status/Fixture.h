// Shared set-up of the status tests: a data connection over the real server library with a new
// project, the status class over its API table, and helpers that read and set rows directly.
#pragma once

#include <map>
#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "platform/container/Container.h"

namespace fxn::test {

inline IFxnCliServiceEvents& Events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

// What the diagnostic log holds so far (the test entry points it at a file).
inline QString LoggedText() {
    QFile f(QFileInfo(TFxnServiceDebugLogging::ConfigFilePath()).absolutePath() +
            QStringLiteral("/status.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Counts the raisings of an event while it lives.
class EventCounter {
public:
    explicit EventCounter(TFxnEvent<>& aEvent) : event_(aEvent) {
        handler_ = event_.Add([this] { ++count; });
    }
    ~EventCounter() { event_.Remove(handler_); }
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;
    int count = 0;

private:
    TFxnEvent<>& event_;
    TFxnEventProc<> handler_;
};

class StatusFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        connection = std::make_unique<TmodDataConnection>();
        table = &connection->DoGetTable_API(QStringLiteral("status"));
        status = std::make_unique<TFxnStatus>(table);
        if (openProject) connection->Projects().NewProject(dir.filePath(QStringLiteral("s.fxn")));
    }
    void TearDown() override {
        status.reset();
        if (connection) connection->Projects().CloseProject();
        connection.reset();
    }

    // Ids in list order.
    QStringList ids() {
        QStringList out;
        for (const TFxnStatusInfo& s : status->GetStatusList()) out << s.Id;
        return out;
    }
    // Id -> order of every row, read straight from the table.
    std::map<QString, int> orders() {
        std::map<QString, int> out;
        for (table->First(); !table->Eof(); table->Next())
            out[table->Value(QStringLiteral("idstatus")).toString()] =
                table->Value(QStringLiteral("order")).toInt();
        return out;
    }
    void setField(const QString& id, const char* field, const QVariant& value) {
        ASSERT_TRUE(table->Locate(QStringLiteral("idstatus"), {id}));
        table->Edit();
        table->SetValue(QString::fromLatin1(field), value);
        table->Post();
    }

    bool openProject = true;
    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    dataset::TDAMemTable* table = nullptr;
    std::unique_ptr<TFxnStatus> status;
};

}  // namespace fxn::test
