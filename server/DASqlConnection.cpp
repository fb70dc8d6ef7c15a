// The dataset layer's connection over the SQLite driver.
#include "server/DASqlConnection.h"

namespace fxn::svr {

namespace {

// Runs SQL with named values over one driver connection: Query, QueryInto and Execute share
// commands kept by SQL text, while Open asks the connection for a separate dataset.
TDAParamCollection toParams(const QVariantMap& aParams) {
    TDAParamCollection params;
    // DataType stays Unknown, so a value binds by its own type, and a null one as SQL NULL.
    for (auto it = aParams.cbegin(); it != aParams.cend(); ++it)
        params.SetValue(it.key(), it.value());
    return params;
}

}  // namespace

std::unique_ptr<IDADataset> TDASqlConnection::Open(const QString& sql, const QVariantMap& params) {
    const TDAParamCollection bound = toParams(params);
    return connection_.NewDataset(sql, &bound);
}

IDASQLCommand& TDASqlConnection::command(const QString& sql) {
    auto it = commands_.find(sql);
    // The key is the exact text: two spellings of one statement make two entries, so values belong
    // in parameters.
    if (it == commands_.end()) it = commands_.emplace(sql, connection_.NewCommand(sql)).first;
    return *it->second;
}

std::vector<std::vector<QVariant>> TDASqlConnection::Query(const QString& sql,
                                                           const QVariantMap& params) {
    IDASQLCommand& cmd = command(sql);
    // Replacing the whole list keeps values from an earlier run out of this one.
    cmd.GetParams() = toParams(params);
    return cmd.OpenDataset()->TakeRows();
}

void TDASqlConnection::QueryInto(const QString& sql, const QVariantMap& params,
                                 const dataset::TableDef& table,
                                 dataset::TDATableStreamWriter& out) {
    IDASQLCommand& cmd = command(sql);
    cmd.GetParams() = toParams(params);
    cmd.WriteRows(table, out);
}

qint64 TDASqlConnection::Execute(const QString& sql, const QVariantMap& params) {
    IDASQLCommand& cmd = command(sql);
    cmd.GetParams() = toParams(params);
    return cmd.Execute();
}

}  // namespace fxn::svr
