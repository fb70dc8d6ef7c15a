// The dataset layer's view of a server connection: its reads and delta updates run through the
// SQLite driver's commands, every value bound as a named parameter, each statement text prepared
// once per object. The project service reads and writes through it too.
#pragma once

#include <map>
#include <memory>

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
    void QueryInto(const QString& sql, const QVariantMap& params, const dataset::TableDef& table,
                   dataset::TDATableStreamWriter& out) override;
    void BeginTransaction() override { connection_.BeginTransaction(); }
    void Commit() override { connection_.CommitTransaction(); }
    void Rollback() override { connection_.RollbackTransaction(); }

private:
    // The command of a statement text, prepared once for the life of this object: the rows of
    // a delta share a few statements, and preparing one costs more than running it.
    IDASQLCommand& command(const QString& sql);

    IDAConnection& connection_;
    std::map<QString, std::unique_ptr<IDASQLCommand>> commands_;
};

}  // namespace fxn::svr
