// A small SQLite connection for the dataset tests (the server has its own driver).
#pragma once

#include <sqlite3.h>
#include <stdexcept>
#include "platform/dataset/DataService.h"

// Backs the ISqlConnection interface with a private in-memory database, which lives exactly as
// long as the object. Query and Execute share one path: prepare binds the parameters, the
// statement is stepped, and finish releases it and turns a failure into a std::runtime_error.
class TestSqlite : public fxn::dataset::ISqlConnection {
public:
    TestSqlite() { sqlite3_open(":memory:", &db_); }
    ~TestSqlite() override { sqlite3_close(db_); }
    void Exec(const char* sql) {
        char* err = nullptr;
        // The message belongs to SQLite, so it is copied into m and freed before the throw; the
        // exception then carries its own copy.
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string m = err ? err : "";
            sqlite3_free(err);
            throw std::runtime_error(m);
        }
    }
    std::vector<std::vector<QVariant>> Query(const QString& sql,
                                             const QVariantMap& params) override {
        sqlite3_stmt* st = prepare(sql, params);
        std::vector<std::vector<QVariant>> rows;
        int rc;
        // Each SQLITE_ROW adds one row. The loop ends on SQLITE_DONE or on an error, and the code
        // kept in rc lets finish tell the two apart.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<QVariant> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                switch (sqlite3_column_type(st, i)) {
                    case SQLITE_INTEGER:
                        row.emplace_back(sqlite3_column_int64(st, i));
                        break;
                    case SQLITE_FLOAT:
                        row.emplace_back(sqlite3_column_double(st, i));
                        break;
                    case SQLITE_TEXT:
                        row.emplace_back(QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
                        break;
                    case SQLITE_BLOB:
                        row.emplace_back(
                            QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)),
                                       sqlite3_column_bytes(st, i)));
                        break;
                    default:
                        // A NULL column becomes an invalid QVariant, so the row keeps its width
                        // and the column positions still match the SELECT.
                        row.emplace_back();
                        break;
                }
            }
            rows.push_back(std::move(row));
        }
        finish(st, rc);
        return rows;
    }
    qint64 Execute(const QString& sql, const QVariantMap& params) override {
        sqlite3_stmt* st = prepare(sql, params);
        // A single step runs the statement to its end when it returns no rows.
        int rc = sqlite3_step(st);
        finish(st, rc);
        return sqlite3_changes(db_);
    }
    void BeginTransaction() override { Exec("BEGIN"); }
    void Commit() override { Exec("COMMIT"); }
    void Rollback() override { Exec("ROLLBACK"); }
    QStringList statements;

private:
    sqlite3_stmt* prepare(const QString& sql, const QVariantMap& params) {
        // Logged before preparing, so a statement that fails to compile is listed as well.
        statements << sql;
        sqlite3_stmt* st = nullptr;
        QByteArray text = sql.toUtf8();
        // SQLite leaves st null when compiling fails, so there is nothing to finalize before this
        // throw.
        if (sqlite3_prepare_v2(db_, text.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_));
        for (auto it = params.begin(); it != params.end(); ++it) {
            int i = sqlite3_bind_parameter_index(st, (":" + it.key()).toUtf8().constData());
            // Index 0 means that the statement has no such name, so the map may hold more values
            // than the SQL uses. Keys come without the colon: "id" binds to ":id".
            if (i == 0) continue;
            const QVariant& v = it.value();
            if (!v.isValid() || v.isNull())
                sqlite3_bind_null(st, i);
            else if (v.typeId() == QMetaType::QByteArray) {
                QByteArray b = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes. It is needed because b is gone
                // before the statement is stepped.
                sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()),
                                  SQLITE_TRANSIENT);
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(st, i, v.toLongLong());
            else if (v.typeId() == QMetaType::QDateTime)
                sqlite3_bind_double(st, i, fxn::dataset::DateTimeToDays(v.toDateTime()));
            else {
                QByteArray s = v.toString().toUtf8();
                sqlite3_bind_text(st, i, s.constData(), static_cast<int>(s.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        return st;
    }
    void finish(sqlite3_stmt* st, int rc) {
        sqlite3_finalize(st);
        // Finalizing comes first, so the statement is released on the failing path too. SQLITE_ROW
        // is accepted for Execute, which stops after one step even if a row is waiting.
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3* db_ = nullptr;
};
