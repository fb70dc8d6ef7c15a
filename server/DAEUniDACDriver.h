// The server's data driver on the SQLite C library: connections made from a connection string,
// SQL commands with named parameters, read-only datasets, transactions and schema questions.
// The connection-string keys are those every project connection uses:
//   UniDAC?AuxDriver=SQLite;Server=...;Database=<path>;SpecificOptions.<name>=<value>;...
// A value may be written in double quotes (a quote inside doubled), so a path may hold ';'.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/container/Exception.h"

struct sqlite3;
struct sqlite3_stmt;

namespace fxn::dataset {
struct TableDef;
class TDATableStreamWriter;
}  // namespace fxn::dataset

namespace fxn::svr {

// Any failure of the database engine or of the driver; the message is the engine's text.
FXN_DECLARE_EXCEPTION(EDADriverException, Exception);

// Parameter types as the data framework hands them over; Unknown binds by the value's own type.
enum class TDADataType {
    Unknown,
    String,
    WideString,
    Memo,
    WideMemo,
    Integer,
    LargeInt,
    AutoInc,
    Float,
    DateTime,
    Boolean,
    Blob
};

struct TDAParam {
    QString Name;    // without the leading ':'
    QVariant Value;  // an invalid or null value binds SQL NULL
    TDADataType DataType = TDADataType::Unknown;
};

class TDAParamCollection {
public:
    int Count() const { return params_.size(); }
    TDAParam& operator[](int i) { return params_[i]; }
    const TDAParam& operator[](int i) const { return params_[i]; }
    // The parameter named aName (case-insensitive); raises EDADriverException when absent.
    TDAParam& ParamByName(const QString& aName);
    TDAParam* FindParam(const QString& aName);
    const TDAParam* FindParam(const QString& aName) const;
    // Adds (or finds) the parameter and sets its value.
    TDAParam& SetValue(const QString& aName, const QVariant& aValue);
    void Clear() { params_.clear(); }

private:
    QList<TDAParam> params_;
};

struct TDAFieldInfo {
    QString Name;
    QString SqlType;        // the declared type, e.g. "NVARCHAR(32)"
    bool Required = false;  // declared NOT NULL
    bool InPrimaryKey = false;
    QString DefaultValue;  // the declared default as SQL text, empty when none
};

// A read-only dataset: the rows of one query, held in memory, with a current row.
class IDADataset {
public:
    virtual ~IDADataset() = default;
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int aIndex) const = 0;
    // Position of the field (names compared without case), or -1.
    virtual int FieldIndex(const QString& aName) const = 0;
    virtual int RecordCount() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual int RecNo() const = 0;  // 0-based; RecordCount() at the end
    // Values of the current row: an invalid QVariant for NULL, qint64, double, QString,
    // QByteArray or (for DATETIME columns holding a date text) QDateTime. Raise
    // EDADriverException for an unknown field or when there is no current row.
    virtual QVariant Value(int aIndex) const = 0;
    virtual QVariant FieldValue(const QString& aName) const = 0;
    virtual bool FieldIsNull(const QString& aName) const = 0;
    // Moves to the first row whose field equals aValue (as text); false (position kept) if none.
    virtual bool Locate(const QString& aField, const QVariant& aValue, bool aCaseInsensitive) = 0;
    // Filtering: only switching it off and clearing the text are supported.
    virtual QString GetFilter() const = 0;
    virtual void SetFilter(const QString& aFilter) = 0;
    virtual bool GetFiltered() const = 0;
    virtual void SetFiltered(bool aValue) = 0;
    // Every row, in order, the dataset left without rows (its values moved where it can).
    virtual std::vector<std::vector<QVariant>> TakeRows() {
        std::vector<std::vector<QVariant>> rows;
        rows.reserve(static_cast<std::size_t>(RecordCount()));
        for (First(); !Eof(); Next()) {
            std::vector<QVariant> row;
            row.reserve(static_cast<std::size_t>(FieldCount()));
            for (int i = 0; i < FieldCount(); ++i) row.push_back(Value(i));
            rows.push_back(std::move(row));
        }
        return rows;
    }
};

// One SQL statement with named parameters.
class IDASQLCommand {
public:
    virtual ~IDASQLCommand() = default;
    virtual QString GetSQL() const = 0;
    virtual void SetSQL(const QString& aSQL) = 0;
    virtual TDAParamCollection& GetParams() = 0;
    // Replaces the parameter list by the parameters the statement names (values kept by name).
    virtual void RefreshParams() = 0;
    virtual void Prepare() = 0;
    // Runs the statement with the parameters bound; answers the rows it changed.
    virtual int Execute() = 0;
    // Runs the statement and answers its rows.
    virtual std::unique_ptr<IDADataset> OpenDataset() = 0;
    // Runs the statement and writes its rows into `out` as values of `table`'s fields (one
    // column a field, in order), converted as the dataset layer converts a fetched row. This
    // way reads OpenDataset's rows.
    virtual void WriteRows(const dataset::TableDef& table, dataset::TDATableStreamWriter& out);
    // Provider options of this command (the connection's query-specific options).
    virtual QStringList SpecificOptions() const = 0;
};

// A connection to one database.
class IDAConnection {
public:
    virtual ~IDAConnection() = default;
    virtual QString GetDatabaseName() const = 0;
    virtual bool GetConnected() const = 0;
    virtual void Open() = 0;
    // Closes the engine's handle (which releases every file lock it kept); a later use reopens.
    virtual void Close() = 0;

    // Commands and datasets must not outlive the connection that made them.
    virtual std::unique_ptr<IDASQLCommand> NewCommand(const QString& aSQL) = 0;
    // The connection's own command for a statement run again and again (the server's fixed
    // texts, never text made from data): prepared once and kept, with its parameters, until the
    // connection closes. Callers set every parameter before each run.
    virtual IDASQLCommand& CachedCommand(const QString& aSQL) = 0;
    // Runs a query (with optional parameters) and answers its rows.
    virtual std::unique_ptr<IDADataset> NewDataset(const QString& aSQL,
                                                   const TDAParamCollection* aParams = nullptr) = 0;

    virtual void BeginTransaction() = 0;
    virtual void CommitTransaction() = 0;
    virtual void RollbackTransaction() = 0;
    virtual bool GetInTransaction() = 0;
    virtual qint64 GetLastAutoInc() = 0;

    virtual QStringList GetTableNames() = 0;
    virtual QStringList GetViewNames() = 0;
    virtual QStringList GetStoredProcedureNames() = 0;
    virtual QList<TDAFieldInfo> GetTableFields(const QString& aTableName) = 0;
    virtual QStringList GetFileExtensions() = 0;
};

// Quotes a table, column or index name with backticks.
QString QuoteIdentifier(const QString& aName);

// The parts of a connection string.
struct TDAConnectionStringParts {
    QString Driver;  // before '?', e.g. "UniDAC"
    QString AuxDriver;
    QString Server;
    QString Database;
    QString UserId;
    QString Password;
    QList<QPair<QString, QString>> AuxParams;  // every other key, in order
};

// Splits "Driver?Key=Value;Key=Value;" (keys without case; values optionally double-quoted).
TDAConnectionStringParts ParseConnectionString(const QString& aConnectionString);
// Writes a value for a connection string, quoting it when it holds ';', '"' or outer blanks.
QString QuoteConnectionStringValue(const QString& aValue);

class TDAEUniDACConnection;
class TDAEUniDACQuery;

// The driver: one per process.
class TDAEUniDACDriver {
public:
    static TDAEUniDACDriver& Instance();

    QString GetDriverID() const { return QStringLiteral("UniDAC"); }
    QString GetDescription() const { return QStringLiteral("Devart's UniDAC"); }
    int GetAvailableDriverOptions() const { return 31; }
    QStringList GetAuxDrivers() const { return {QStringLiteral("SQLite")}; }
    QStringList GetAuxParams(const QString& aAuxDriver) const;
    QString GetDefaultConnectionType(const QString& aAuxDriver) const;
    QString GetDefaultCustomParameters(const QString& aAuxDriver) const;
    static bool IsSQLite(const QString& aAuxDriver);

    // A new, not yet opened connection; raises for another driver id or provider.
    std::unique_ptr<TDAEUniDACConnection> NewConnection(const QString& aConnectionString) const;
};

enum class TDAEDriverType { SQLite, Other };

class TDAEUniDACConnection : public IDAConnection {
public:
    explicit TDAEUniDACConnection(const TDAConnectionStringParts& aParts);
    ~TDAEUniDACConnection() override;

    QString GetDatabaseName() const override { return database_; }
    bool GetConnected() const override { return db_ != nullptr; }
    void Open() override;
    void Close() override;

    std::unique_ptr<IDASQLCommand> NewCommand(const QString& aSQL) override;
    IDASQLCommand& CachedCommand(const QString& aSQL) override;
    std::unique_ptr<IDADataset> NewDataset(const QString& aSQL,
                                           const TDAParamCollection* aParams = nullptr) override;

    void BeginTransaction() override;
    void CommitTransaction() override;
    void RollbackTransaction() override;
    bool GetInTransaction() override;
    qint64 GetLastAutoInc() override;

    QStringList GetTableNames() override;
    QStringList GetViewNames() override;
    QStringList GetStoredProcedureNames() override { return {}; }
    QList<TDAFieldInfo> GetTableFields(const QString& aTableName) override;
    QStringList GetFileExtensions() override;

    // What the connection string set up.
    QString DriverName() const { return fDriverName; }
    TDAEDriverType DriverType() const { return fDriverType; }
    int Port() const { return port_; }
    QString UserName() const { return user_; }
    QMap<QString, QString> Options() const { return options_; }
    QMap<QString, QString> SpecificOptions() const { return specificOptions_; }
    QStringList QuerySpecificOptions() const { return fQuerySpecificOptions; }

    // Runs right after every opening of the engine's handle (also a reopening after Close); an
    // error closes the handle again and fails the opening.
    std::function<void(IDAConnection&)> AfterOpen;

    // The open engine handle (opened on demand).
    sqlite3* Handle();
    // Runs one statement without parameters.
    void ExecSQL(const QString& aSQL);

private:
    QString fDriverName;
    TDAEDriverType fDriverType = TDAEDriverType::SQLite;
    int FSchemaSupported = -1;
    QStringList fQuerySpecificOptions;
    QString database_;
    QString user_;
    QString password_;
    int port_ = 0;
    QMap<QString, QString> options_;
    QMap<QString, QString> specificOptions_;
    sqlite3* db_ = nullptr;
    // Finalized on Close, before the handle: a statement left open would keep the file open.
    std::map<QString, std::unique_ptr<TDAEUniDACQuery>> cached_;
};

}  // namespace fxn::svr
