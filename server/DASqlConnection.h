// The dataset layer's view of a server connection: its reads and delta updates run through the
// SQLite driver's commands, every value bound as a named parameter. The project service reads
// and writes through it too.
#pragma once

#include "platform/dataset/DataService.h"
#include "server/DAEUniDACDriver.h"

namespace fxn::svr {

class TDASqlConnection : public dataset::ISqlConnection {
public:
    // The connection is not owned and must outlive this object.
    explicit TDASqlConnection(IDAConnection& aConnection) : connection_(aConnection) {}

    // The rows of a statement, read as a dataset.
    std::unique_ptr<IDADataset> Open(const QString& sql, const QVariantMap& params);
    std::vector<std::vector<QVariant>> Query(const QString& sql,
                                             const QVariantMap& params) override;
    qint64 Execute(const QString& sql, const QVariantMap& params) override;
    void BeginTransaction() override { connection_.BeginTransaction(); }
    void Commit() override { connection_.CommitTransaction(); }
    void Rollback() override { connection_.RollbackTransaction(); }

private:
    IDAConnection& connection_;
};

}  // namespace fxn::svr
