// Shared helpers of the server tests: a private folder per test, a log recorder, and an SQL
// fixture runner.
#pragma once

#include <memory>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "server/DAEUniDACDriver.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "server/Fxn.Svr.Services.h"
#include "server/QtPrinters.h"

namespace fxn::svr::test {

// The diagnostic log of the tests: records every entry as "<kind>: <title>" (exceptions as
// "exception: <title>"), as the storage code writes them.
class TLogRecorder : public fxn::TFxnServiceDebugLogging {
public:
    void LogException(const QString& aTitle) override {
        entries << QStringLiteral("exception: ") + aTitle;
        messages << CurrentExceptionMessage();
    }
    void LogError(const QString& aTitle) override { entries << QStringLiteral("error: ") + aTitle; }
    void LogWarning(const QString& aTitle) override {
        entries << QStringLiteral("warning: ") + aTitle;
    }
    void LogDebug(const QString& aTitle) override { entries << QStringLiteral("debug: ") + aTitle; }
    int count(const QString& aPrefix) const {
        int n = 0;
        for (const auto& e : entries) n += e.startsWith(aPrefix) ? 1 : 0;
        return n;
    }
    QStringList entries;
    QStringList messages;
};

// A connection string for a database file.
inline QString sqliteConnectionString(const QString& aPath) {
    return QStringLiteral(
               "UniDAC?AuxDriver=SQLite;Database=%1;SpecificOptions.ForceCreateDatabase=TRUE;")
        .arg(QuoteConnectionStringValue(aPath));
}

inline std::unique_ptr<TDAEUniDACConnection> openDatabase(const QString& aPath) {
    auto c = TDAEUniDACDriver::Instance().NewConnection(sqliteConnectionString(aPath));
    c->Open();
    // Test files need no durability; it keeps the suite fast.
    c->NewCommand(QStringLiteral("PRAGMA synchronous = OFF"))->Execute();
    return c;
}

// Runs a script of statements separated by ";" at line ends.
inline void runScript(IDAConnection& aConnection, const QString& aScript) {
    for (const QString& stmt : aScript.split(QStringLiteral(";\n"))) {
        if (!stmt.trimmed().isEmpty()) aConnection.NewCommand(stmt)->Execute();
    }
}

// The first column of every row, as text ("NULL" for null), joined by ",".
inline QString column(IDAConnection& aConnection, const QString& aSql) {
    QStringList out;
    auto ds = aConnection.NewDataset(aSql);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QVariant v = ds->Value(0);
        out << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
    }
    return out.join(QLatin1Char(','));
}

// Every row as "a|b|c", rows joined by ",".
inline QString rows(IDAConnection& aConnection, const QString& aSql) {
    QStringList out;
    auto ds = aConnection.NewDataset(aSql);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        QStringList cells;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const QVariant v = ds->Value(i);
            cells << (v.isValid() ? v.toString() : QStringLiteral("NULL"));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char(','));
}

}  // namespace fxn::svr::test

#include "data/Fxn.Schemas.Fxn5.h"

namespace fxn::svr::test {

// The served fields of a table, joined by ",": what its columns must be.
inline QString FindServedDatasetColumns(const QString& aTable) {
    const auto* d = fxn::data::FindServedDataset(aTable);
    return d ? d->FieldNames().join(QLatin1Char(',')) : QString();
}

}  // namespace fxn::svr::test
