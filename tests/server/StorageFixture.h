// The storage services wired as the server's container wires them, and a connection wrapper
// that makes chosen statements fail (fault injection for the migrations).
#pragma once

#include "TestSupport.h"
#include "platform/container/Container.h"
#include "server/Fxn.Services.Database.h"
#include "server/Fxn.Svr.Services.Migrations.V4ToV5.h"
#include "server/Fxn.Svr.Services.Migrations.V5ToV6.h"
#include "server/Fxn.Svr.Services.Migrations.V6ToV7.h"
#include "server/Fxn.Svr.Services.Migrations.h"

namespace fxn::svr::test {

// Builds the storage services in a container and offers a connection on which a test can make a
// chosen statement fail. The container takes its registrations first and is built before anything
// is resolved from it. StorageTest owns that container and keeps references to the log recorder
// and the migration service resolved from it. TFailingConnection stands in front of a connection
// made elsewhere: begin, commit and the Execute of the commands it hands out pass through check,
// which records the text and may throw before the real connection is reached.
inline std::unique_ptr<fxn::container::Container> makeStorageContainer() {
    auto c = std::make_unique<fxn::container::Container>();
    c->registerSingleton<fxn::IFxnServiceDebugLogging, TLogRecorder>("TFxnServiceDebugLogging");
    fxn::services_database::RegisterTypes(*c);
    svr_services_migrations::RegisterTypes(*c);
    svr_services_migrations_v4tov5::RegisterTypes(*c);
    svr_services_migrations_v5tov6::RegisterTypes(*c);
    svr_services_migrations_v6tov7::RegisterTypes(*c);
    c->build();
    return c;
}

// Forwards to a real connection; a statement whose text contains FailOn fails (the first
// FailAfter matches pass). Every executed statement is recorded.
class TFailingConnection : public IDAConnection {
public:
    // The wrapper borrows the inner connection and does not own it, so that connection must
    // outlive the wrapper and its commands.
    explicit TFailingConnection(IDAConnection& aInner) : inner_(aInner) {}
    // A case-sensitive part of the statement to fail, or BEGIN or COMMIT for those two calls;
    // empty injects nothing.
    QString FailOn;
    // Counts down on matching statements: from 2, the first two matches see 2 and 1 and pass, the
    // third sees 0 and throws, and so do later ones.
    int FailAfter = 0;
    QStringList Executed;

    QString GetDatabaseName() const override { return inner_.GetDatabaseName(); }
    bool GetConnected() const override { return inner_.GetConnected(); }
    void Open() override { inner_.Open(); }
    void Close() override {
        // The cached commands wrap commands of the inner connection, so they are released before
        // it closes.
        cached_.clear();
        inner_.Close();
    }
    std::unique_ptr<IDASQLCommand> NewCommand(const QString& aSQL) override {
        return std::make_unique<TCommand>(*this, inner_.NewCommand(aSQL));
    }
    IDASQLCommand& CachedCommand(const QString& aSQL) override {
        // The wrapper keeps its own cache instead of asking the inner connection for one, so that
        // cached statements also run through check.
        std::unique_ptr<IDASQLCommand>& slot = cached_[aSQL];
        if (!slot) slot = NewCommand(aSQL);
        return *slot;
    }
    std::unique_ptr<IDADataset> NewDataset(const QString& aSQL,
                                           const TDAParamCollection* aParams) override {
        return inner_.NewDataset(aSQL, aParams);
    }
    void BeginTransaction() override {
        check("BEGIN");
        inner_.BeginTransaction();
    }
    void CommitTransaction() override {
        // Checked before the inner call: an injected failure leaves the inner transaction open for
        // the caller to roll back.
        check("COMMIT");
        inner_.CommitTransaction();
    }
    void RollbackTransaction() override {
        // Recorded without check, so a rollback after an injected failure still reaches the inner
        // connection.
        Executed << "ROLLBACK";
        inner_.RollbackTransaction();
    }
    bool GetInTransaction() override { return inner_.GetInTransaction(); }
    qint64 GetLastAutoInc() override { return inner_.GetLastAutoInc(); }
    QStringList GetTableNames() override { return inner_.GetTableNames(); }
    QStringList GetViewNames() override { return inner_.GetViewNames(); }
    QStringList GetStoredProcedureNames() override { return inner_.GetStoredProcedureNames(); }
    QList<TDAFieldInfo> GetTableFields(const QString& aTable) override {
        return inner_.GetTableFields(aTable);
    }
    QStringList GetFileExtensions() override { return inner_.GetFileExtensions(); }

    void check(const QString& aSql) {
        Executed << aSql;
        // The order of the tests matters: FailAfter is decremented by matching statements alone.
        if (!FailOn.isEmpty() && aSql.contains(FailOn) && FailAfter-- <= 0)
            throw EDADriverException(QStringLiteral("injected failure"));
    }

private:
    class TCommand : public IDASQLCommand {
    public:
        TCommand(TFailingConnection& aOwner, std::unique_ptr<IDASQLCommand> aInner)
            : owner_(aOwner), inner_(std::move(aInner)) {}
        QString GetSQL() const override { return inner_->GetSQL(); }
        void SetSQL(const QString& aSQL) override { inner_->SetSQL(aSQL); }
        TDAParamCollection& GetParams() override { return inner_->GetParams(); }
        void RefreshParams() override { inner_->RefreshParams(); }
        void Prepare() override { inner_->Prepare(); }
        int Execute() override {
            owner_.check(inner_->GetSQL());
            return inner_->Execute();
        }
        std::unique_ptr<IDADataset> OpenDataset() override { return inner_->OpenDataset(); }
        QStringList SpecificOptions() const override { return inner_->SpecificOptions(); }

    private:
        TFailingConnection& owner_;
        std::unique_ptr<IDASQLCommand> inner_;
    };
    IDAConnection& inner_;
    std::map<QString, std::unique_ptr<IDASQLCommand>> cached_;
};

class StorageTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared before the two references below, which are initialised from it.
    std::unique_ptr<fxn::container::Container> container = makeStorageContainer();
    TLogRecorder& log =
        static_cast<TLogRecorder&>(container->resolve<fxn::IFxnServiceDebugLogging>());
    IFxnSvrServiceMigrations& migrations = container->resolve<IFxnSvrServiceMigrations>();
    QString path(const QString& name) const { return dir.filePath(name); }
};

}  // namespace fxn::svr::test
