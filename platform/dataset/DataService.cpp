// The server half of dataset access.
#include "platform/dataset/DataService.h"

#include "platform/dataset/TableStream.h"

namespace fxn::dataset {

// Turns table requests into SELECT statements and client deltas into INSERT, UPDATE and DELETE
// statements run on an ISqlConnection. Both read paths build their SQL in selectOf; one collects
// the rows in memory, the other writes them straight into a stream. The write path runs inside one
// transaction: the processor's rules see a change first, checkUnchanged then compares an update
// with the stored row, applyChange writes it, and refresh reads the stored row back into the
// change where needed. Table and field names enter the SQL text only after a schema lookup, while
// values travel as named parameters.
QString QuoteName(const QString& name) {
    return QLatin1Char('`') + name + QLatin1Char('`');
}

namespace {
// The name of an insert's parameter for the delta's field at a position.
QString insertParamName(qsizetype i) {
    // The list grows on demand and belongs to one thread, so it needs no lock. Asking for position
    // 2 first appends n0, n1 and n2; later calls hand out the shared strings instead of formatting
    // them again for every row.
    thread_local QStringList names;
    while (names.size() <= i) names << QStringLiteral("n%1").arg(names.size());
    return names[i];
}

// Whether a date value comes back from the database as the same moment: a local date and time
// within the years a stored date holds, in no hour a clock change makes ambiguous or skips.
bool KeptExactly(const QVariant& value) {
    // A value of another type, such as a text holding a date, counts as not exact, which makes
    // applyChange read the row back.
    if (value.typeId() != QMetaType::QDateTime) return false;
    const QDateTime dt = value.toDateTime();
    // The moment is rebuilt from its date and time alone. Where a clock change repeats an hour,
    // one date and time stands for two moments, so the rebuilt one can differ from the original
    // and the comparison fails.
    return dt.isValid() && dt.timeSpec() == Qt::LocalTime && dt.date().year() >= 1 &&
           dt.date().year() <= 9999 && QDateTime(dt.date(), dt.time()) == dt;
}

QString changeName(TDADeltaChangeType t) {
    switch (t) {
        case TDADeltaChangeType::ctInsert:
            return QStringLiteral("insert");
        case TDADeltaChangeType::ctUpdate:
            return QStringLiteral("update");
        case TDADeltaChangeType::ctDelete:
            return QStringLiteral("delete");
    }
    // Reached only for a value outside the enumeration, since each case returns.
    return {};
}
}  // namespace

// Turns a failed lookup into an error, so callers use the result without a null test. The service
// holds its schema by reference, so the schema must outlive it.
const TableDef& TDADataService::table(const QString& name) const {
    const TableDef* t = schema_.Find(name);
    if (!t) throw EDADataError(QStringLiteral("Unknown dataset \"%1\"").arg(name));
    return *t;
}

// The fallback fetches the whole result before it writes the first value. No call marks the end of
// a row, so each row must give exactly one value per field: a row of 2 values for a table of 3
// fields is completed with an empty QVariant, and surplus values are dropped.
void ISqlConnection::QueryInto(const QString& sql, const QVariantMap& params, const TableDef& table,
                               TDATableStreamWriter& out) {
    for (const std::vector<QVariant>& row : Query(sql, params))
        for (std::size_t i = 0; i < table.fields.size(); ++i)
            out.Value(i < row.size() ? row[i] : QVariant());
}

// Columns are listed in schema order, so position i of a result row belongs to t.fields[i], which
// GetData and QueryInto rely on. The returned text and params belong together: one condition on
// field B and a MaxRecords of 10 end the text in WHERE B = :w0 LIMIT :maxrecords, with B in
// backticks.
QString TDADataService::selectOf(const TDATableRequest& request, const TableDef& t,
                                 QVariantMap& params) const {
    QStringList columns;
    for (const FieldDef& f : t.fields) columns << QuoteName(f.name);
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), QuoteName(t.name));
    QStringList where;
    for (std::size_t i = 0; i < request.Where.size(); ++i) {
        const TDACondition& cond = request.Where[i];
        // A field name cannot be bound as a parameter, so it must be known to the schema before it
        // goes into the text.
        if (t.IndexOf(cond.Field) < 0)
            throw EDADataError(
                QStringLiteral("Unknown field \"%1\" of dataset \"%2\"").arg(cond.Field, t.name));
        // Numbered by position, so two conditions on the same field keep separate values.
        QString p = QStringLiteral("w%1").arg(i);
        where << QStringLiteral("%1 = :%2").arg(QuoteName(cond.Field), p);
        params[p] = cond.Value;
    }
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Zero is a real limit and selects no rows; a negative number leaves the clause out.
    if (request.MaxRecords >= 0) {
        sql += QStringLiteral(" LIMIT :maxrecords");
        params[QStringLiteral("maxrecords")] = request.MaxRecords;
    }
    return sql;
}

// Requests are read one after another and answered in the same order. An unknown table in a later
// request raises after the earlier ones were read, and no partial result is returned.
std::vector<TDATableData> TDADataService::GetData(
    ISqlConnection& c, const std::vector<TDATableRequest>& requests) const {
    std::vector<TDATableData> result;
    for (const TDATableRequest& request : requests) {
        const TableDef& t = table(request.TableName);
        QVariantMap params;
        const QString sql = selectOf(request, t, params);
        TDATableData data;
        // The result takes its own copy of the definition, so it can be streamed later without the
        // service's schema.
        data.Schema = t;
        // Each fetched row becomes the table's row in place.
        std::vector<std::vector<QVariant>> rows = c.Query(sql, params);
        for (std::vector<QVariant>& row : rows) {
            // Short rows are filled with empty values and long ones cut, so the loop below and
            // WriteTables can index every field.
            row.resize(t.fields.size());
            for (std::size_t i = 0; i < t.fields.size(); ++i)
                row[i] = CoerceToField(t.fields[i], row[i]);
        }
        data.Rows = std::move(rows);
        result.push_back(std::move(data));
    }
    return result;
}

QByteArray TDADataService::GetDataStream(ISqlConnection& c,
                                         const std::vector<TDATableRequest>& requests) const {
    // Every table is checked before anything is read.
    std::vector<const TableDef*> tables;
    // The pointers are used again in the loop below, so each table is looked up once. The fields
    // of conditions are checked later, in selectOf, when their table's turn comes.
    for (const TDATableRequest& request : requests) tables.push_back(&table(request.TableName));
    // The number of tables is fixed here, so each request must yield exactly one BeginTable and
    // EndTable pair, even when it selects no rows.
    TDATableStreamWriter out(static_cast<std::uint32_t>(requests.size()));
    for (std::size_t r = 0; r < requests.size(); ++r) {
        const TableDef& t = *tables[r];
        QVariantMap params;
        const QString sql = selectOf(requests[r], t, params);
        out.BeginTable(t);
        c.QueryInto(sql, params, t, out);
        out.EndTable();
    }
    return out.Take();
}

// The outcome of the call is told by whether it throws. Statuses set before a failure are not
// reset, so after an exception csResolved on an earlier change does not mean that its write was
// kept.
void TDADataService::ApplyDeltas(ISqlConnection& c, std::vector<TDADelta>& deltas,
                                 const std::map<QString, TDABusinessProcessor*>& processors) const {
    // Stands outside the try block, so a transaction that could not be started is not rolled back.
    c.BeginTransaction();
    // The change being worked on, or null between changes. The handler marks only this one as
    // failed, so an unknown field name or an error from AfterProcessDelta or Commit marks none.
    TDADeltaChange* current = nullptr;
    try {
        for (TDADelta& d : deltas) {
            const TableDef& t = table(d.TableName);
            // Every field name is checked before the delta's first change, because applyChange,
            // checkUnchanged and refresh index t.fields with the result of IndexOf without testing
            // for a negative one.
            for (const QString& f : d.FieldNames)
                if (t.IndexOf(f) < 0)
                    throw EDADataError(
                        QStringLiteral("Unknown field \"%1\" of dataset \"%2\"").arg(f, t.name));
            // Searched by the schema's spelling of the name, not the client's, so the map's keys
            // must use that spelling.
            auto it = processors.find(t.name);
            if (it == processors.end() || !it->second)
                throw EDADataError(QStringLiteral("Dataset \"%1\" cannot be updated").arg(t.name));
            TDABusinessProcessor& processor = *it->second;
            for (TDADeltaChange& change : d.Changes) {
                current = &change;
                // The fields the client changed, before the rules add values of their own.
                std::vector<std::size_t> changed;
                // A field needs both values to be compared later. One sent with a new value alone
                // has nothing to compare with and is written without the check.
                if (change.ChangeType() == TDADeltaChangeType::ctUpdate)
                    for (std::size_t i = 0; i < change.FieldCount(); ++i)
                        if (change.New(i).present && change.Old(i).present) changed.push_back(i);
                processor.SetCurrent(&d, &change);
                bool process = true;
                if (processor.Rules())
                    processor.Rules()->BeforeProcessChange(processor, change.ChangeType(), change,
                                                           process);
                // A hook that clears process skips the check, the write and the status, and the
                // call goes on with the next change.
                if (process) {
                    // The check has to come before the write: after the UPDATE the row holds the
                    // new values, and another session's change could no longer be noticed.
                    if (!changed.empty()) checkUnchanged(c, t, d, change, changed);
                    applyChange(c, t, d, change);
                    change.SetStatus(TDAChangeStatus::csResolved);
                }
                processor.SetCurrent(nullptr, nullptr);
            }
            current = nullptr;
            // Runs before the commit, so what the rules write through c joins the transaction and
            // an error from them undoes the whole call.
            if (processor.Rules()) processor.Rules()->AfterProcessDelta(processor, c, d);
        }
        current = nullptr;
        c.Commit();
    } catch (const std::exception& e) {
        // An exception skips the SetCurrent call at the end of the loop body, so the processors
        // are cleared here and keep no pointers into the caller's deltas.
        for (auto& [name, p] : processors)
            if (p) p->SetCurrent(nullptr, nullptr);
        if (current) {
            auto* fe = dynamic_cast<const fxn::Exception*>(&e);
            current->SetStatus(TDAChangeStatus::csFailed,
                               fe ? fe->Message() : QString::fromUtf8(e.what()));
        }
        try {
            c.Rollback();
        } catch (...) {
            // The change's own error is the one to report.
        }
        // Rethrows the same object, so its class, such as EDAUpdateConflict, reaches the caller.
        throw;
    }
}

// An insert finishes inside its own case. Updates and deletes only build sql and params there and
// share the Execute call and the row count test at the end.
void TDADataService::applyChange(ISqlConnection& c, const TableDef& t, const TDADelta& d,
                                 TDADeltaChange& change) const {
    QVariantMap params;
    QString sql;
    // Rows are located by the primary key alone: the old key, or the new one where the old is
    // not sent.
    auto keyCondition = [&](bool useNew) {
        QStringList parts;
        for (const QString& key : t.KeyFields()) {
            std::size_t i = d.FieldIndex(key);
            // Both uses pass false, so the old key wins when it was sent: a change of key 5 to 7
            // must look for 5, the key still stored.
            const DeltaValue& v =
                (useNew || !change.Old(i).present) ? change.New(i) : change.Old(i);
            // In SQL a comparison with NULL by = matches no row, so a null key would only show up
            // as 0 affected rows; this error names the key instead.
            if (v.IsNull())
                throw EDADataError(
                    QStringLiteral("The %1 change of dataset \"%2\" has no value for its key %3")
                        .arg(changeName(change.ChangeType()), t.name, key));
            // The prefix k keeps key values apart from the SET values, named n, in the same map:
            // an update of the key itself binds the old one as k0 and the new one under its n
            // name.
            QString p = QStringLiteral("k%1").arg(parts.size());
            parts << QStringLiteral("%1 = :%2").arg(QuoteName(key), p);
            params[p] = v.value;
        }
        return parts.join(QStringLiteral(" AND "));
    };

    switch (change.ChangeType()) {
        case TDADeltaChangeType::ctInsert: {
            // The statement depends on the delta's table and fields and on which of them the
            // change carries: a save of many new rows of one kind builds it once (per thread,
            // as sessions may run on several), not once a row.
            const bool replacing = replacing_.contains(t.name, Qt::CaseInsensitive);
            struct Statements {
                QString table;
                QStringList fields;
                bool replacing = false;
                QHash<QString, QString> byCarried;  // '1' for each field carried, '0' else
            };
            thread_local Statements statements;
            // The cache serves one table and field list at a time. The order of the fields counts
            // too, because parameter names are positions in FieldNames.
            if (statements.table != t.name || statements.replacing != replacing ||
                statements.fields != d.FieldNames)
                statements = {t.name, d.FieldNames, replacing, {}};
            // For fields A, B and C with A and C carried the pattern becomes 101, and its
            // statement lists A and C with the values :n0 and :n2.
            QString carried(d.FieldNames.size(), QLatin1Char('0'));
            bool everyField = true, exactDates = true;
            for (qsizetype i = 0; i < d.FieldNames.size(); ++i) {
                const DeltaValue& v = change.New(static_cast<std::size_t>(i));
                everyField = everyField && v.present;
                if (!v.present) continue;
                carried[i] = QLatin1Char('1');
                // A carried null stays in the statement and is written as NULL, whereas a field
                // not carried is left out, so the column's default can apply.
                params[insertParamName(i)] = v.IsNull() ? QVariant() : v.value;
                if (!v.IsNull() &&
                    t.fields[static_cast<std::size_t>(t.IndexOf(d.FieldNames[i]))].type ==
                        FieldType::DateTime)
                    exactDates = exactDates && KeptExactly(v.value);
            }
            if (params.isEmpty())
                throw EDADataError(
                    QStringLiteral("An insert into \"%1\" carries no values").arg(t.name));
            auto known = statements.byCarried.constFind(carried);
            if (known == statements.byCarried.constEnd()) {
                QStringList columns, values;
                for (qsizetype i = 0; i < d.FieldNames.size(); ++i) {
                    if (carried[i] == QLatin1Char('0')) continue;
                    columns << QuoteName(d.FieldNames[i]);
                    values << QLatin1Char(':') + insertParamName(i);
                }
                // Each field can be carried or not, so n fields allow up to 2 to the power n
                // patterns. The limit bounds the cache: a new pattern that finds 257 entries drops
                // them all. Clearing comes before the insertion, which keeps the iterator in known
                // valid.
                if (statements.byCarried.size() > 256) statements.byCarried.clear();
                known = statements.byCarried.insert(
                    carried, QStringLiteral("INSERT %1INTO %2 (%3) VALUES (%4)")
                                 .arg(replacing ? QStringLiteral("OR REPLACE ") : QString(),
                                      QuoteName(t.name), columns.join(QLatin1Char(',')),
                                      values.join(QLatin1Char(','))));
            }
            c.Execute(*known, params);
            // The change keeps the values as they were sent, without conversion to the fields'
            // types.
            if (replacing) return;
            // A row written with every field of the change holds what was sent (no default
            // applies): its values are taken in the fields' types without reading the row back.
            // A date is stored as its local date and time to the millisecond, so it is read back
            // unless that gives the same moment.
            if (everyField && exactDates) {
                for (qsizetype i = 0; i < d.FieldNames.size(); ++i) {
                    DeltaValue& v = change.New(static_cast<std::size_t>(i));
                    v.value = CoerceToField(
                        t.fields[static_cast<std::size_t>(t.IndexOf(d.FieldNames[i]))], v.value);
                }
                return;
            }
            refresh(c, t, d, change);
            return;
        }
        case TDADeltaChangeType::ctUpdate: {
            QStringList sets;
            for (qsizetype i = 0; i < d.FieldNames.size(); ++i) {
                const DeltaValue& v = change.New(static_cast<std::size_t>(i));
                // A field without a new value stays out of SET, so another session's change to it
                // survives.
                if (!v.present) continue;
                QString p = QStringLiteral("n%1").arg(i);
                sets << QStringLiteral("%1 = :%2").arg(QuoteName(d.FieldNames[i]), p);
                params[p] = v.IsNull() ? QVariant() : v.value;
            }
            // An update with no new values runs no statement and returns normally, so ApplyDeltas
            // marks it as resolved.
            if (sets.isEmpty()) return;
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(QuoteName(t.name), sets.join(QLatin1Char(',')), keyCondition(false));
            break;
        }
        case TDADeltaChangeType::ctDelete:
            sql = QStringLiteral("DELETE FROM %1 WHERE %2")
                      .arg(QuoteName(t.name), keyCondition(false));
            break;
    }
    qint64 rows = c.Execute(sql, params);
    if (rows == 0 && change.ChangeType() == TDADeltaChangeType::ctDelete &&
        replacing_.contains(t.name, Qt::CaseInsensitive))
        return;
    // With 0 rows the row is no longer stored under the key used; the error makes ApplyDeltas roll
    // back everything.
    if (rows != 1)
        throw EDADataError(QStringLiteral("The %1 change of dataset \"%2\" affected %3 rows")
                               .arg(changeName(change.ChangeType()), t.name)
                               .arg(rows));
    if (change.ChangeType() == TDADeltaChangeType::ctUpdate) refresh(c, t, d, change);
}

// Reads only the changed columns, in the order of changed, so result column k belongs to
// changed[k]. With changed positions 1 and 3, column 1 of the result is compared with Old(3) and
// New(3).
void TDADataService::checkUnchanged(ISqlConnection& c, const TableDef& t, const TDADelta& d,
                                    const TDADeltaChange& change,
                                    const std::vector<std::size_t>& changed) const {
    QStringList columns, parts, keys;
    for (std::size_t i : changed) columns << QuoteName(d.FieldNames[qsizetype(i)]);
    QVariantMap params;
    for (const QString& key : t.KeyFields()) {
        const std::size_t i = d.FieldIndex(key);
        // The update has not run yet, so the row is still stored under its old key.
        const DeltaValue& v = change.Old(i).present ? change.Old(i) : change.New(i);
        const QString p = QStringLiteral("k%1").arg(parts.size());
        parts << QStringLiteral("%1 = :%2").arg(QuoteName(key), p);
        params[p] = v.value;
        keys << v.value.toString();
    }
    const auto rows = c.Query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(columns.join(QLatin1Char(',')), QuoteName(t.name),
                                       parts.join(QStringLiteral(" AND "))),
                              params);
    if (rows.empty()) return;  // the missing row fails the update itself
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const std::size_t i = changed[k];
        const FieldDef& f =
            t.fields[static_cast<std::size_t>(t.IndexOf(d.FieldNames[qsizetype(i)]))];
        // Both sides are converted to the field's type, so a mere difference in representation
        // does not count as a conflict.
        const QVariant stored = CoerceToField(f, rows.front().at(k));
        // A stored value equal to the new one also passes. With old 3 and new 5, a stored 5 loses
        // nothing, while a stored 4 matches neither and is refused.
        if (stored == CoerceToField(f, change.Old(i).value) ||
            stored == CoerceToField(f, change.New(i).value))
            continue;
        throw EDAUpdateConflict(
            QStringLiteral("The field \"%1\" of the row \"%2\" of \"%3\" was changed by another "
                           "session since it was read; the change is refused")
                .arg(f.name, keys.join(QStringLiteral(", ")), t.name));
    }
}

// Every field of the delta is fetched, carried or not, so defaults and conversions made by the
// database reach the change.
void TDADataService::refresh(ISqlConnection& c, const TableDef& t, const TDADelta& d,
                             TDADeltaChange& change) const {
    QStringList columns;
    for (const QString& f : d.FieldNames) columns << QuoteName(f);
    QVariantMap params;
    QStringList parts;
    for (const QString& key : t.KeyFields()) {
        std::size_t i = d.FieldIndex(key);
        QString p = QStringLiteral("k%1").arg(parts.size());
        parts << QStringLiteral("%1 = :%2").arg(QuoteName(key), p);
        // The new key comes first here, the reverse of checkUnchanged, because the write has
        // already happened: after a change from 5 to 7 only 7 finds the row.
        params[p] = change.New(i).present ? change.New(i).value : change.Old(i).value;
    }
    auto rows = c.Query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                            .arg(columns.join(QLatin1Char(',')), QuoteName(t.name),
                                 parts.join(QStringLiteral(" AND "))),
                        params);
    // If the key finds no row, the change keeps the values it had and no error is raised.
    if (rows.empty()) return;
    for (qsizetype i = 0; i < d.FieldNames.size(); ++i) {
        const FieldDef& f = t.fields[static_cast<std::size_t>(t.IndexOf(d.FieldNames[i]))];
        DeltaValue& v = change.New(static_cast<std::size_t>(i));
        // Set even for a field the client did not send; otherwise writeDeltaValue would leave its
        // value out of the answer.
        v.present = true;
        v.value = CoerceToField(f, rows.front().at(static_cast<std::size_t>(i)));
    }
}

}  // namespace fxn::dataset
