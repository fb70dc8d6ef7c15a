// The server half of dataset access: reading tables and applying deltas on a database
// connection. Table and field names are checked against the schema and quoted; every value is
// bound as a parameter. One update call is one transaction: a failing change rolls all of it
// back and the call fails with that change's error.
#pragma once

#include <map>
#include <vector>
#include "platform/dataset/DataStreamer.h"
#include "platform/dataset/Delta.h"
#include "platform/dataset/Schema.h"

namespace fxn::dataset {

class TDATableStreamWriter;

// What the data service needs of a database connection.
class ISqlConnection {
public:
    virtual ~ISqlConnection() = default;
    // Runs a statement whose values are named parameters (":name" in the text; the map's keys
    // have no colon) and answers its rows, values in column order.
    virtual std::vector<std::vector<QVariant>> Query(const QString& sql,
                                                     const QVariantMap& params) = 0;
    // Runs a statement and answers the number of rows it changed.
    virtual qint64 Execute(const QString& sql, const QVariantMap& params) = 0;
    // Runs a statement whose columns are the fields of `table` in order and writes its rows into
    // `out`, each value as CoerceToField converts it. This way reads Query's rows; a connection
    // that can write the values as it reads them does so.
    virtual void QueryInto(const QString& sql, const QVariantMap& params, const TableDef& table,
                           TDATableStreamWriter& out);
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
};

// field = value, joined by AND.
struct TDACondition {
    QString Field;
    QVariant Value;
};

struct TDATableRequest {
    QString TableName;
    int MaxRecords = -1;  // -1: every row
    std::vector<TDACondition> Where;
};

class TDADataService {
public:
    explicit TDADataService(const SchemaDef& schema) : schema_(schema) {}
    const SchemaDef& Schema() const { return schema_; }

    // Every field of each requested table. Raises EDADataError for an unknown table or field.
    std::vector<TDATableData> GetData(ISqlConnection& connection,
                                      const std::vector<TDATableRequest>& requests) const;
    // The same tables as their stream (the bytes of WriteTables(GetData(...))), written as the
    // rows are read: no row is kept.
    QByteArray GetDataStream(ISqlConnection& connection,
                             const std::vector<TDATableRequest>& requests) const;

    // Applies the deltas in order, each change through its table's processor (rules hook
    // first, then the rules' hook over the whole delta), and refreshes inserted and updated rows
    // from the database into the new values.
    // An update writes only the fields it carries new values for; those its client changed must
    // still hold the old values it carries (else EDAUpdateConflict fails the call).
    // `processors` maps a table name to its processor; a table without one is refused.
    void ApplyDeltas(ISqlConnection& connection, std::vector<TDADelta>& deltas,
                     const std::map<QString, TDABusinessProcessor*>& processors) const;

    // Tables whose inserts replace a row with the same key and are not read back, and whose
    // deletions of a key not stored do nothing: content tables, whose rows a client writes and
    // deletes without knowing whether one is stored.
    void SetReplacingInserts(const QStringList& tables) { replacing_ = tables; }

private:
    const TableDef& table(const QString& name) const;
    // The statement reading a request's rows, its values in `params`.
    QString selectOf(const TDATableRequest& request, const TableDef& t, QVariantMap& params) const;
    void applyChange(ISqlConnection& c, const TableDef& t, const TDADelta& d,
                     TDADeltaChange& change) const;
    // Raises EDAUpdateConflict when a field the client changed (`changed`, positions in the
    // delta) no longer holds the value the client read, nor the one it writes.
    void checkUnchanged(ISqlConnection& c, const TableDef& t, const TDADelta& d,
                        const TDADeltaChange& change,
                        const std::vector<std::size_t>& changed) const;
    void refresh(ISqlConnection& c, const TableDef& t, const TDADelta& d,
                 TDADeltaChange& change) const;

    const SchemaDef& schema_;
    QStringList replacing_;
};

// `name` in backticks; the name must come from the schema.
QString QuoteName(const QString& name);

}  // namespace fxn::dataset
