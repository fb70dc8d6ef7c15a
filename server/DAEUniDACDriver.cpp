// The SQLite data driver: connection strings, connections, commands and datasets.
#include "server/DAEUniDACDriver.h"

#include <cstring>
#include <vector>
#include <sqlite3.h>

#include "platform/dataset/LocalDateTime.h"
#include "platform/dataset/TableStream.h"

namespace fxn::svr {

namespace {

// Runs SQL on SQLite database files. A connection string is parsed into parts, from which the
// driver makes a connection that opens its file when its handle is first needed. Commands keep
// their compiled statement, bind parameters by name on each run and step through the result,
// giving a change count, an in-memory dataset or values written straight into a table stream.
// Engine failures become EDADriverException with the engine's text. Dates are bound as text in the
// form below, which parseStoredParts reads back without the general parser.
const char* const kDateTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";

[[noreturn]] void raiseEngineError(sqlite3* db, const QString& context = {}) {
    QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    if (!context.isEmpty()) text = context + QStringLiteral(": ") + text;
    throw EDADriverException(text);
}

// Prepare passes the text left over after the first statement, to refuse a second one: "; -- done"
// passes, while "; DELETE FROM t" stops at the D and answers false.
bool isBlank(const char* tail) {
    // Whatever follows the first statement may only be blanks, ';' and comments.
    const char* p = tail;
    while (p && *p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end) return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// Binds one parameter at its index, which counts from 1. The declared DataType decides how; with
// Unknown, which SetValue gives a new parameter, the value's own type decides. The text "42" in an
// Integer parameter is thus bound as the number 42, while under Unknown it is bound as text.
void bindValue(sqlite3_stmt* stmt, int index, const TDAParam& param) {
    const QVariant& v = param.Value;
    int rc = SQLITE_OK;
    auto bindText = [&](const QString& s) {
        // The encoded bytes die when the lambda returns, so SQLITE_TRANSIENT makes the engine take
        // its own copy.
        const QByteArray utf8 = s.toUtf8();
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    auto bindBlob = [&](const QByteArray& b) {
        return sqlite3_bind_blob(stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    };
    auto bindDateTime = [&](const QVariant& value) {
        // Milliseconds are written even when they are zero: 07:08:09 on 5 March 2024 is bound as
        // "2024-03-05 07:08:09.000". The fixed width makes text order the same as time order.
        const QDateTime dt = value.toDateTime();
        return bindText(dt.toString(QString::fromLatin1(kDateTimeFormat)));
    };
    // Null is handled before the declared type, since a conversion would turn it into 0 or an
    // empty text.
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (param.DataType) {
            case TDADataType::Blob:
                rc = bindBlob(v.toByteArray());
                break;
            case TDADataType::String:
            case TDADataType::WideString:
            case TDADataType::Memo:
            case TDADataType::WideMemo:
                rc = bindText(v.toString());
                break;
            case TDADataType::Integer:
            case TDADataType::LargeInt:
            case TDADataType::AutoInc:
                rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                break;
            case TDADataType::Boolean:
                rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
                break;
            case TDADataType::Float:
                rc = sqlite3_bind_double(stmt, index, v.toDouble());
                break;
            case TDADataType::DateTime:
                rc = bindDateTime(v);
                break;
            case TDADataType::Unknown:
                switch (v.typeId()) {
                    case QMetaType::QByteArray:
                        rc = bindBlob(v.toByteArray());
                        break;
                    case QMetaType::Bool:
                        rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
                        break;
                    case QMetaType::Int:
                    case QMetaType::UInt:
                    case QMetaType::LongLong:
                    case QMetaType::ULongLong:
                    case QMetaType::Short:
                    case QMetaType::UShort:
                    case QMetaType::Char:
                    case QMetaType::SChar:
                    case QMetaType::UChar:
                        rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
                        break;
                    case QMetaType::Double:
                    case QMetaType::Float:
                        rc = sqlite3_bind_double(stmt, index, v.toDouble());
                        break;
                    case QMetaType::QDateTime:
                        rc = bindDateTime(v);
                        break;
                    case QMetaType::QDate:
                        rc = bindText(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
                        break;
                    default:
                        rc = bindText(v.toString());
                        break;
                }
                break;
        }
    }
    if (rc != SQLITE_OK) raiseEngineError(sqlite3_db_handle(stmt));
}

// The stored form "yyyy-MM-dd hh:mm:ss[.zzz]" read by hand: the general format parser costs more
// than the rest of a project's open. Anything else is invalid, for the general parsers to try.
bool parseStoredParts(const char* p, int size, QDate& date, QTime& time) {
    // 19 characters is the form without milliseconds, 23 the one with them; with 19, ms keeps its
    // 0.
    if (size != 19 && size != 23) return false;
    auto num = [p](int at, int len, int& out) {
        out = 0;
        for (int k = at; k < at + len; ++k) {
            if (p[k] < '0' || p[k] > '9') return false;
            out = out * 10 + (p[k] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0;
    if (p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':') return false;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, sec))
        return false;
    if (size == 23 && (p[19] != '.' || !num(20, 3, ms))) return false;
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec, ms);
    // The digits may still spell an impossible date such as 2023-02-30, which QDate reports as
    // invalid. date and time are already overwritten by then, so callers may use them after a true
    // answer only.
    return date.isValid() && time.isValid();
}

QDateTime parseStoredDateTime(const char* p, int size) {
    QDate date;
    QTime time;
    if (!parseStoredParts(p, size, date, time)) return {};
    return dataset::LocalDateTime(date, time);
}

// Whether a result column is declared DATETIME, its text then read as a date and time.
bool isDateTimeColumn(sqlite3_stmt* stmt, int col) {
    // The engine knows a declared type when the result column comes straight from a table column.
    // An expression such as max(created) has none, so its text stays text even when the column
    // under it is DATETIME.
    const char* declared = sqlite3_column_decltype(stmt, col);
    return declared && qstricmp(declared, "DATETIME") == 0;
}

// The storage class of the value itself decides, not the column's declaration, because SQLite lets
// it differ from row to row. A number in a DATETIME column thus comes back as a number. The class
// is asked before the value is fetched, since a fetch may convert the value and make the answer
// meaningless.
QVariant columnValue(sqlite3_stmt* stmt, int col, bool dateTime) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(stmt, col)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, col));
        case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(stmt, col);
            const int size = sqlite3_column_bytes(stmt, col);
            return QVariant(QByteArray(static_cast<const char*>(data), size));
        }
        default: {
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
            const int size = sqlite3_column_bytes(stmt, col);
            if (dateTime) {
                QDateTime dt = parseStoredDateTime(data, size);
                if (dt.isValid()) return QVariant(dt);
                // The text "2024-03-05T07:08:09" has a fitting size but a T at position 10, so
                // parseStoredParts refuses it; the stored format refuses it too, and the ISO
                // parser takes it. Text that none of the three can read is returned unchanged.
                const QString text = QString::fromUtf8(data, size);
                dt = QDateTime::fromString(text, QString::fromLatin1(kDateTimeFormat));
                if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODateWithMs);
                if (dt.isValid()) return QVariant(dt);
                return QVariant(text);
            }
            return QVariant(QString::fromUtf8(data, size));
        }
    }
}

// The rows of one query, in memory.
class TDAMemDataset : public IDADataset {
public:
    // Each row holds one value for each name, in the order of the statement's columns. Value
    // depends on this, since it checks the index against names and not against the row.
    QStringList names;
    std::vector<std::vector<QVariant>> rows;

    int FieldCount() const override { return names.size(); }
    QString FieldName(int aIndex) const override { return names.value(aIndex); }
    int FieldIndex(const QString& aName) const override {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(aName, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    int RecordCount() const override { return static_cast<int>(rows.size()); }
    void First() override { pos_ = 0; }
    void Next() override {
        if (pos_ < RecordCount()) ++pos_;
    }
    bool Eof() const override { return pos_ >= RecordCount(); }
    int RecNo() const override { return pos_; }
    QVariant Value(int aIndex) const override {
        if (aIndex < 0 || aIndex >= names.size())
            throw EDADriverException(QStringLiteral("Field index %1 out of range").arg(aIndex));
        if (Eof()) throw EDADriverException(QStringLiteral("The dataset has no current record"));
        return rows[static_cast<std::size_t>(pos_)][static_cast<std::size_t>(aIndex)];
    }
    QVariant FieldValue(const QString& aName) const override { return Value(indexOrRaise(aName)); }
    bool FieldIsNull(const QString& aName) const override {
        const QVariant v = FieldValue(aName);
        return !v.isValid() || v.isNull();
    }
    // Searches from the first row, not from the current one, and compares values as text, so the
    // number 7 matches "7". A null value does not match, not even an empty aValue. When nothing is
    // found, the current row stays where it was.
    bool Locate(const QString& aField, const QVariant& aValue, bool aCaseInsensitive) override {
        const int field = indexOrRaise(aField);
        const QString wanted = aValue.toString();
        const auto cs = aCaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (int i = 0; i < RecordCount(); ++i) {
            const QVariant& v = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(field)];
            if (v.isValid() && !v.isNull() && v.toString().compare(wanted, cs) == 0) {
                pos_ = i;
                return true;
            }
        }
        return false;
    }
    QString GetFilter() const override { return filter_; }
    void SetFilter(const QString& aFilter) override {
        if (!aFilter.isEmpty())
            throw EDADriverException(QStringLiteral("Filters are not supported on this dataset"));
        filter_.clear();
    }
    bool GetFiltered() const override { return false; }
    void SetFiltered(bool aValue) override {
        if (aValue)
            throw EDADriverException(QStringLiteral("Filters are not supported on this dataset"));
    }
    std::vector<std::vector<QVariant>> TakeRows() override {
        // A moved-from vector is valid but its content is unspecified, so the clear is what makes
        // the dataset surely empty. The names stay, and Eof is true from then on.
        std::vector<std::vector<QVariant>> taken = std::move(rows);
        rows.clear();
        pos_ = 0;
        return taken;
    }

private:
    int indexOrRaise(const QString& aName) const {
        const int i = FieldIndex(aName);
        if (i < 0) throw EDADriverException(QStringLiteral("Field '%1' not found").arg(aName));
        return i;
    }
    int pos_ = 0;
    QString filter_;
};

}  // namespace

// A query command on one connection; its compiled statement is kept until the text changes.
class TDAEUniDACQuery : public IDASQLCommand {
public:
    // The options are copied, but the connection is held by reference: a command must not be run
    // after its connection is destroyed.
    TDAEUniDACQuery(TDAEUniDACConnection& aConnection, QString aSQL)
        : connection_(aConnection),
          sql_(std::move(aSQL)),
          options_(aConnection.QuerySpecificOptions()) {}
    ~TDAEUniDACQuery() override { finalize(); }

    QString GetSQL() const override { return sql_; }
    void SetSQL(const QString& aSQL) override {
        // Dropping the statement makes the next Prepare compile the new text. The parameters stay,
        // so values set earlier are used again where the names match.
        finalize();
        sql_ = aSQL;
    }
    TDAParamCollection& GetParams() override { return params_; }
    QStringList SpecificOptions() const override { return options_; }

    // Rebuilds the parameter list from the names in the compiled statement. A parameter already
    // known keeps its value and type, one the statement no longer names is dropped, and a new one
    // starts without a value.
    void RefreshParams() override {
        Prepare();
        TDAParamCollection fresh;
        const int count = stmt_ ? sqlite3_bind_parameter_count(stmt_) : 0;
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt_, i);
            if (!name) continue;
            const QString bare = QString::fromUtf8(name + 1);
            // For the engine ":id" and ":ID" are two parameters with their own indexes; here they
            // share one entry, and run binds its value to both.
            if (fresh.FindParam(bare)) continue;
            TDAParam p;
            p.Name = bare;
            if (const TDAParam* old = params_.FindParam(bare)) p = *old;
            fresh.SetValue(p.Name, p.Value).DataType = p.DataType;
        }
        params_ = fresh;
    }

    void Prepare() override {
        sqlite3* db = connection_.Handle();
        // After a close and reopen the two pointers surely differ: the old statement keeps the old
        // handle allocated until it is finalized, so the new handle cannot have the same address.
        if (stmt_ && db == preparedOn_) return;
        finalize();
        const QByteArray utf8 = sql_.toUtf8();
        const char* tail = nullptr;
        // The length includes the closing zero byte, which spares the engine a copy of the text.
        // Text made of blanks or comments compiles without error to a null statement, which run
        // then reports.
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()) + 1, &stmt_, &tail) !=
            SQLITE_OK) {
            stmt_ = nullptr;
            raiseEngineError(db);
        }
        if (!isBlank(tail)) {
            // The first statement is already compiled here; it is dropped so that a later run
            // cannot execute it alone.
            finalize();
            throw EDADriverException(QStringLiteral("A command holds one SQL statement only"));
        }
        preparedOn_ = db;
    }

    // Rows the statement may give are stepped over, since it is complete only when the engine
    // answers SQLITE_DONE. The count is the connection's figure for its latest INSERT, UPDATE or
    // DELETE, so after a statement of another kind it still tells about the earlier one.
    int Execute() override {
        sqlite3* db = run();
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        }
        finish(rc, db);
        return sqlite3_changes(db);
    }

    // Reads the whole result before returning, so the dataset depends on neither the statement nor
    // the connection, and an error on a late row raises instead of giving a partial result.
    std::unique_ptr<IDADataset> OpenDataset() override {
        auto ds = std::make_unique<TDAMemDataset>();
        sqlite3* db = run();
        const int columns = sqlite3_column_count(stmt_);
        std::vector<char> dateTimes(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            ds->names << QString::fromUtf8(sqlite3_column_name(stmt_, c));
            dateTimes[static_cast<std::size_t>(c)] = isDateTimeColumn(stmt_, c);
        }
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            std::vector<QVariant> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c)
                row.push_back(columnValue(stmt_, c, dateTimes[static_cast<std::size_t>(c)]));
            ds->rows.push_back(std::move(row));
        }
        finish(rc, db);
        return ds;
    }

    // The values the rows of OpenDataset would give, after the dataset layer's conversion to
    // the fields' types, written as they are read. The usual storage of each field type is
    // written straight from the engine's value; any other goes the general way.
    void WriteRows(const dataset::TableDef& table, dataset::TDATableStreamWriter& out) override {
        using dataset::FieldType;
        sqlite3* db = run();
        const int columns = sqlite3_column_count(stmt_);
        // Fields and columns are matched by position, so a different count would put values into
        // the wrong fields.
        if (columns != int(table.fields.size())) {
            sqlite3_reset(stmt_);
            throw EDADriverException(QStringLiteral("The statement reads %1 columns for %2 fields")
                                         .arg(columns)
                                         .arg(table.fields.size()));
        }
        std::vector<char> dateTimes(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            dateTimes[static_cast<std::size_t>(c)] = isDateTimeColumn(stmt_, c);
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                const auto at = static_cast<std::size_t>(c);
                const FieldType type = table.fields[at].type;
                const bool dateTime = dateTimes[at];
                // In this switch, continue moves on to the next column after a direct write, and
                // break leads to the general write below, so a column puts one value into out. An
                // error while stepping raises after the earlier rows have been written.
                switch (sqlite3_column_type(stmt_, c)) {
                    case SQLITE_NULL:
                        out.Null();
                        continue;
                    case SQLITE_INTEGER:
                        if (type == FieldType::Integer || type == FieldType::ShortInt) {
                            const sqlite3_int64 v = sqlite3_column_int64(stmt_, c);
                            // The cast tests the range: 300 for a ShortInt becomes 44 as
                            // std::int8_t, differs, and goes the general way; 3000000000 fails the
                            // Integer test in the same manner.
                            if (type == FieldType::Integer ? v == std::int32_t(v)
                                                           : v == std::int8_t(v)) {
                                out.Int(std::int32_t(v));
                                continue;
                            }
                        }
                        break;
                    case SQLITE_TEXT:
                        // Text of a DATETIME column is kept out of this branch, since columnValue
                        // may turn it into a date.
                        if (!dateTime &&
                            (type == FieldType::WideString || type == FieldType::WideMemo)) {
                            const auto* data =
                                reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
                            out.TextUtf8(data, sqlite3_column_bytes(stmt_, c));
                            continue;
                        }
                        if (dateTime && type == FieldType::DateTime) {
                            const auto* data =
                                reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
                            QDate date;
                            QTime time;
                            // A time that IsSteadyLocalTime does not accept is left to the
                            // QDateTime that columnValue builds, not written from its parts.
                            if (parseStoredParts(data, sqlite3_column_bytes(stmt_, c), date,
                                                 time) &&
                                dataset::IsSteadyLocalTime(date, time)) {
                                out.Days(dataset::DateTimeToDays(date, time));
                                continue;
                            }
                        }
                        break;
                    case SQLITE_BLOB:
                        if (type == FieldType::Blob) {
                            const void* data = sqlite3_column_blob(stmt_, c);
                            out.Bytes(static_cast<const char*>(data),
                                      sqlite3_column_bytes(stmt_, c));
                            continue;
                        }
                        break;
                    default:
                        break;
                }
                out.Value(columnValue(stmt_, c, dateTime));
            }
        }
        finish(rc, db);
    }

private:
    // Prepares, resets and binds; answers the engine handle.
    sqlite3* run() {
        Prepare();
        sqlite3* db = connection_.Handle();
        if (!stmt_) throw EDADriverException(QStringLiteral("The command holds no SQL statement"));
        // Values can be bound only while the statement is not in the middle of a run, and a run
        // broken off by an exception may have left it there, so the reset comes first. A reset
        // keeps the old bindings, hence the separate clearing; without it a parameter since
        // removed would still act.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        // Each parameter the statement names takes the value of the same name (letter case
        // ignored); one without a value stays NULL.
        const int count = sqlite3_bind_parameter_count(stmt_);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt_, i);
            if (!name) continue;
            if (const TDAParam* p = params_.FindParam(QString::fromUtf8(name + 1)))
                bindValue(stmt_, i, *p);
        }
        return db;
    }
    // Ends a run. The stepping loops stop at any code but SQLITE_ROW, so a failure such as a
    // broken constraint arrives here as rc and is raised once the statement has been reset.
    void finish(int rc, sqlite3* db) {
        if (rc != SQLITE_DONE) {
            // The statement's own error; resetting keeps the statement usable.
            const QString text = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_reset(stmt_);
            throw EDADriverException(text);
        }
        sqlite3_reset(stmt_);
    }
    void finalize() {
        if (stmt_) sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        preparedOn_ = nullptr;
    }

    TDAEUniDACConnection& connection_;
    QString sql_;
    QStringList options_;
    TDAParamCollection params_;
    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* preparedOn_ = nullptr;
};

// The general way for a command without its own version: the rows are read first, then written by
// position. A result of 3 columns for 4 fields gives an invalid QVariant for the fourth, and
// columns beyond the fields are left out, whereas the SQLite command raises on such a mismatch.
void IDASQLCommand::WriteRows(const dataset::TableDef& table, dataset::TDATableStreamWriter& out) {
    const std::unique_ptr<IDADataset> rows = OpenDataset();
    for (rows->First(); !rows->Eof(); rows->Next())
        for (std::size_t i = 0; i < table.fields.size(); ++i)
            out.Value(int(i) < rows->FieldCount() ? rows->Value(int(i)) : QVariant());
}

// --- parameters -------------------------------------------------------------------------------

TDAParam* TDAParamCollection::FindParam(const QString& aName) {
    // The pointer leads into the list, so it must not be kept across a SetValue, which may append.
    for (auto& p : params_)
        if (p.Name.compare(aName, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

const TDAParam* TDAParamCollection::FindParam(const QString& aName) const {
    return const_cast<TDAParamCollection*>(this)->FindParam(aName);
}

TDAParam& TDAParamCollection::ParamByName(const QString& aName) {
    if (TDAParam* p = FindParam(aName)) return *p;
    throw EDADriverException(QStringLiteral("Parameter '%1' not found").arg(aName));
}

TDAParam& TDAParamCollection::SetValue(const QString& aName, const QVariant& aValue) {
    TDAParam* p = FindParam(aName);
    if (!p) {
        // Unknown lets bindValue go by the value's own type. An existing parameter keeps the type
        // it has, even when the new value is of another kind.
        params_.append(TDAParam{aName, {}, TDADataType::Unknown});
        p = &params_.last();
    }
    p->Value = aValue;
    return *p;
}

// --- connection strings -----------------------------------------------------------------------

QString QuoteIdentifier(const QString& aName) {
    QString escaped = aName;
    // Doubling keeps a backtick in the name from ending the quotes.
    escaped.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + escaped + QLatin1Char('`');
}

// Counterpart of ParseConnectionString: a;b becomes "a;b", which would otherwise end at the
// semicolon, and a"b becomes "a""b". An empty value needs no quotes and parses back as empty.
QString QuoteConnectionStringValue(const QString& aValue) {
    const bool needs = aValue.contains(QLatin1Char(';')) || aValue.contains(QLatin1Char('"')) ||
                       aValue.trimmed() != aValue;
    if (!needs) return aValue;
    QString escaped = aValue;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// For Drv?Server=x;Database="a;b" the driver is Drv and positions count from the character after
// the question mark. The first = is at 6 and the value x ends at the semicolon at 8, so i becomes
// 9. The next value opens with a quote at 18, so the semicolon at 20 belongs to it; the quote at
// 22 closes it and the loop ends.
TDAConnectionStringParts ParseConnectionString(const QString& aConnectionString) {
    TDAConnectionStringParts parts;
    const int q = aConnectionString.indexOf(QLatin1Char('?'));
    if (q < 0) throw EDADriverException(QStringLiteral("Invalid connection string"));
    parts.Driver = aConnectionString.left(q).trimmed();
    const QString rest = aConnectionString.mid(q + 1);
    int i = 0;
    while (i < rest.size()) {
        const int eq = rest.indexOf(QLatin1Char('='), i);
        if (eq < 0) {
            // Blanks after the last pair are accepted; other text without an = is refused.
            if (!rest.mid(i).trimmed().isEmpty())
                throw EDADriverException(QStringLiteral("Invalid connection string"));
            break;
        }
        const QString key = rest.mid(i, eq - i).trimmed();
        QString value;
        int j = eq + 1;
        if (j < rest.size() && rest[j] == QLatin1Char('"')) {
            ++j;
            for (;;) {
                if (j >= rest.size())
                    throw EDADriverException(QStringLiteral("Invalid connection string"));
                if (rest[j] == QLatin1Char('"')) {
                    if (j + 1 < rest.size() && rest[j + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    // Whatever stands between the closing quote and the next semicolon is skipped.
                    ++j;
                    break;
                }
                value += rest[j++];
            }
            while (j < rest.size() && rest[j] != QLatin1Char(';')) ++j;
        } else {
            const int semi = rest.indexOf(QLatin1Char(';'), j);
            const int end = semi < 0 ? rest.size() : semi;
            value = rest.mid(j, end - j);
            j = end;
        }
        i = j + 1;
        // Keys compare without letter case, and a repeated known key takes its last value. Other
        // keys go to AuxParams in their order, with their spelling kept for the connection's
        // constructor.
        const QString lower = key.toLower();
        if (lower == QLatin1String("auxdriver"))
            parts.AuxDriver = value;
        else if (lower == QLatin1String("server"))
            parts.Server = value;
        else if (lower == QLatin1String("database"))
            parts.Database = value;
        else if (lower == QLatin1String("userid"))
            parts.UserId = value;
        else if (lower == QLatin1String("password"))
            parts.Password = value;
        else
            parts.AuxParams.append({key, value});
    }
    return parts;
}

// --- driver -----------------------------------------------------------------------------------

TDAEUniDACDriver& TDAEUniDACDriver::Instance() {
    static TDAEUniDACDriver driver;
    return driver;
}

bool TDAEUniDACDriver::IsSQLite(const QString& aAuxDriver) {
    return aAuxDriver.toLower() == QLatin1String("sqlite");
}

QStringList TDAEUniDACDriver::GetAuxParams(const QString& aAuxDriver) const {
    QStringList lines{QStringLiteral("Options.<Param>=<Value>"),
                      QStringLiteral("SpecificOptions.<Param>=<Value>"),
                      QStringLiteral("QuerySpecificOptions.<Param>=<Value>")};
    if (!IsSQLite(aAuxDriver)) lines << QStringLiteral("Port=<integer>");
    lines << QString() << QStringLiteral("Consult to UniDAC documentation about these options.");
    return lines;
}

QString TDAEUniDACDriver::GetDefaultConnectionType(const QString& aAuxDriver) const {
    return IsSQLite(aAuxDriver) ? QStringLiteral("SQLite") : QString();
}

QString TDAEUniDACDriver::GetDefaultCustomParameters(const QString& aAuxDriver) const {
    return IsSQLite(aAuxDriver) ? QStringLiteral("UseUnicode=True") : QString();
}

// Checks the driver and the provider, so a wrong string fails here, while a missing file shows
// only in Open. The connection returned is not open yet.
std::unique_ptr<TDAEUniDACConnection> TDAEUniDACDriver::NewConnection(
    const QString& aConnectionString) const {
    const TDAConnectionStringParts parts = ParseConnectionString(aConnectionString);
    if (parts.Driver.compare(GetDriverID(), Qt::CaseInsensitive) != 0)
        throw EDADriverException(QStringLiteral("Unknown driver \"%1\"").arg(parts.Driver));
    if (!IsSQLite(parts.AuxDriver))
        throw EDADriverException(
            QStringLiteral("Unsupported database provider \"%1\"").arg(parts.AuxDriver));
    return std::make_unique<TDAEUniDACConnection>(parts);
}

// --- connection -------------------------------------------------------------------------------

TDAEUniDACConnection::TDAEUniDACConnection(const TDAConnectionStringParts& aParts) {
    FSchemaSupported = -1;
    fDriverName = aParts.AuxDriver;
    fDriverType = TDAEUniDACDriver::IsSQLite(aParts.AuxDriver) ? TDAEDriverType::SQLite
                                                               : TDAEDriverType::Other;
    user_ = aParts.UserId;
    password_ = aParts.Password;
    database_ = aParts.Database;
    // Prefixes are matched in lower case, but the option name is cut from the original text; 8, 16
    // and 21 are the prefix lengths with their dot. "SpecificOptions.ForceCreateDatabase" is thus
    // kept as "ForceCreateDatabase". A name that fits no branch, such as UseUnicode, is ignored.
    for (const auto& [name, value] : aParts.AuxParams) {
        const QString lower = name.toLower();
        if (lower == QLatin1String("port")) {
            bool ok = false;
            const int port = value.trimmed().toInt(&ok);
            if (ok) port_ = port;
        } else if (lower.startsWith(QLatin1String("options."))) {
            options_.insert(name.mid(8), value);
        } else if (lower.startsWith(QLatin1String("specificoptions."))) {
            specificOptions_.insert(name.mid(16), value);
        } else if (lower.startsWith(QLatin1String("queryspecificoptions."))) {
            fQuerySpecificOptions << name.mid(21) + QLatin1Char('=') + value;
        }
    }
}

TDAEUniDACConnection::~TDAEUniDACConnection() {
    Close();
}

void TDAEUniDACConnection::Open() {
    if (db_) return;
    // Without the option SQLITE_OPEN_CREATE is left out, and a missing file is an error instead of
    // a new empty database.
    bool forceCreate = false;
    for (auto it = specificOptions_.cbegin(); it != specificOptions_.cend(); ++it)
        if (it.key().compare(QLatin1String("ForceCreateDatabase"), Qt::CaseInsensitive) == 0)
            forceCreate =
                it.value().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // A relative name that looks like a URI must stay a file name.
    QString path = database_;
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path.prepend(QLatin1String("./"));
    // A connection serves one holder at a time (the pool hands it out alone), so the engine's
    // own per-call locking is not needed: without it every column read of a fetch costs a
    // lock and an unlock less.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (forceCreate ? SQLITE_OPEN_CREATE : 0);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // A failed open usually still gives a handle. Its message must be read before the handle is
    // closed, and without the close its memory would be lost.
    if (rc != SQLITE_OK) {
        const QString text =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw EDADriverException(
            QStringLiteral("Unable to open database \"%1\": %2").arg(database_, text));
    }
    sqlite3_extended_result_codes(db, 1);
    // Set before AfterOpen runs, because SQL in that callback asks Handle, which would otherwise
    // open the file again. If the callback raises, Close undoes the opening, so a later Open
    // starts afresh and runs it again.
    db_ = db;
    if (AfterOpen) {
        try {
            AfterOpen(*this);
        } catch (...) {
            Close();
            throw;
        }
    }
}

void TDAEUniDACConnection::Close() {
    // Finalizes the cached statements first, so that they do not hold the handle open. References
    // given out by CachedCommand end here.
    cached_.clear();
    if (!db_) return;
    // Statements still held by commands keep the handle alive until they are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Opens at need, so running a command on a closed connection opens the file again, AfterOpen
// included.
sqlite3* TDAEUniDACConnection::Handle() {
    Open();
    return db_;
}

void TDAEUniDACConnection::ExecSQL(const QString& aSQL) {
    TDAEUniDACQuery(*this, aSQL).Execute();
}

std::unique_ptr<IDASQLCommand> TDAEUniDACConnection::NewCommand(const QString& aSQL) {
    return std::make_unique<TDAEUniDACQuery>(*this, aSQL);
}

// Commands are keyed by their exact text. A cached one keeps its compiled statement but also the
// parameter values of its last use, so a caller must set them anew. The reference holds until
// Close.
IDASQLCommand& TDAEUniDACConnection::CachedCommand(const QString& aSQL) {
    auto it = cached_.find(aSQL);
    if (it == cached_.end())
        it = cached_.emplace(aSQL, std::make_unique<TDAEUniDACQuery>(*this, aSQL)).first;
    return *it->second;
}

std::unique_ptr<IDADataset> TDAEUniDACConnection::NewDataset(const QString& aSQL,
                                                             const TDAParamCollection* aParams) {
    // The local command is gone at return; the dataset has its rows in memory and outlives it.
    TDAEUniDACQuery query(*this, aSQL);
    if (aParams) query.GetParams() = *aParams;
    return query.OpenDataset();
}

// A plain BEGIN takes no file lock until the first read or write. Transactions do not nest: a
// second BEGIN raises, as do COMMIT and ROLLBACK without an open transaction.
void TDAEUniDACConnection::BeginTransaction() {
    ExecSQL(QStringLiteral("BEGIN"));
}
void TDAEUniDACConnection::CommitTransaction() {
    ExecSQL(QStringLiteral("COMMIT"));
}
void TDAEUniDACConnection::RollbackTransaction() {
    ExecSQL(QStringLiteral("ROLLBACK"));
}

bool TDAEUniDACConnection::GetInTransaction() {
    // The engine leaves autocommit mode between BEGIN and the end of the transaction. A closed
    // connection answers false without being opened.
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

qint64 TDAEUniDACConnection::GetLastAutoInc() {
    if (fDriverType != TDAEDriverType::SQLite) return -1;
    return sqlite3_last_insert_rowid(Handle());
}

// Also lists the engine's own tables, such as sqlite_sequence, which exists once a table uses
// AUTOINCREMENT. Names sort by byte value, capitals before small letters.
QStringList TDAEUniDACConnection::GetTableNames() {
    QStringList names;
    auto ds = NewDataset(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    for (ds->First(); !ds->Eof(); ds->Next()) names << ds->Value(0).toString();
    return names;
}

QStringList TDAEUniDACConnection::GetViewNames() {
    QStringList names;
    auto ds = NewDataset(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='view' ORDER BY name"));
    for (ds->First(); !ds->Eof(); ds->Next()) names << ds->Value(0).toString();
    return names;
}

QList<TDAFieldInfo> TDAEUniDACConnection::GetTableFields(const QString& aTableName) {
    QList<TDAFieldInfo> fields;
    auto ds = NewDataset(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdentifier(aTableName)));
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TDAFieldInfo f;
        f.Name = ds->FieldValue(QStringLiteral("name")).toString();
        f.SqlType = ds->FieldValue(QStringLiteral("type")).toString();
        f.InPrimaryKey = ds->FieldValue(QStringLiteral("pk")).toInt() > 0;
        // Key columns count as required even without NOT NULL: for "id INTEGER PRIMARY KEY"
        // notnull is 0 and pk, the column's place in the key, is 1, so Required is true.
        f.Required = ds->FieldValue(QStringLiteral("notnull")).toInt() != 0 || f.InPrimaryKey;
        f.DefaultValue = ds->FieldValue(QStringLiteral("dflt_value")).toString();
        fields << f;
    }
    return fields;
}

QStringList TDAEUniDACConnection::GetFileExtensions() {
    // Each entry lists its patterns first; the piece after its last semicolon is the description.
    return {
        QStringLiteral(
            "*.SQB;*.DB3;*.DB;*.DBB;*.SQLITE;SQLite Database (*.sqb,*.db3,*.db,*.dbb,*.sqlite)"),
        QStringLiteral("*.*;All files (*.*)")};
}

}  // namespace fxn::svr
