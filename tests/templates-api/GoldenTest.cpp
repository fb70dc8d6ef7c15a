// The declared unit "FxnApi" against its expected listing: globals, classes with their ancestors,
// constructors, members with parameters, passing, defaults and results, properties,
// enumerations with ordinals, records with fields and array types.
#include <QFile>
#include <QSet>

#include "ApiFixture.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Exposer.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Loads the expected listing from the source tree whose root the FXN_SOURCE_DIR variable gives. A
// failed open is reported but does not end the function: nothing can then be read, and the caller
// gets an empty list. Lines with # in the first column and empty lines are dropped, so a listing
// index is not a line number of the file.
QStringList ExpectedListing() {
    QFile f(qEnvironmentVariable("FXN_SOURCE_DIR") +
            QStringLiteral("/tests/templates-api/FxnApi.expected"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QStringList lines;
    for (const QString& l : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts))
        if (!l.startsWith(u'#')) lines << l;
    return lines;
}

// Builds the actual listing from a fresh host. EXPECT_NE records a missing unit but lets the
// function go on, so the return tests the pointer again before the dump dereferences it.
QStringList DeclaredListing() {
    TFxnCliServiceScripter_DWS host;
    host.RegisterAll();
    script::Unit* u = host.Engine().findUnit(QStringLiteral("FxnApi"));
    EXPECT_NE(u, nullptr);
    return u ? FxnApiDumpUnit(*u).split(u'\n', Qt::SkipEmptyParts) : QStringList();
}

// The member lines of a listing, each prefixed with its class ("TFxnBuilds.function ...").
QStringList Qualified(const QStringList& listing) {
    QStringList r;
    QString cls;
    for (const QString& line : listing) {
        // "class TFoo(TBar)" loses its first six characters and everything from the parenthesis
        // on, which leaves "TFoo". Another unindented line ends the class, so indented lines below
        // it get an empty prefix and a bare dot.
        if (line.startsWith(QLatin1String("class ")))
            cls = line.mid(6).section(u'(', 0, 0);
        else if (!line.startsWith(u' '))
            cls.clear();
        r << (line.startsWith(u' ') ? cls + u'.' + line.trimmed() : line);
    }
    return r;
}

TEST(Golden, DeclaredUnitEqualsTheExpectedListing) {
    const QStringList expected = Qualified(ExpectedListing());
    const QStringList declared = Qualified(DeclaredListing());
    // The sets name the lines that differ, but they hide order and repeats; the pairwise loop and
    // the size check below cover those.
    const QSet<QString> e(expected.begin(), expected.end()), d(declared.begin(), declared.end());
    for (const QString& line : expected)
        EXPECT_TRUE(d.contains(line)) << "missing or changed: " << line.toStdString();
    for (const QString& line : declared)
        EXPECT_TRUE(e.contains(line)) << "not expected: " << line.toStdString();
    // Stops at the shorter listing and reports only the first difference, because one inserted
    // line shifts all that follow.
    for (qsizetype i = 0; i < std::min(expected.size(), declared.size()); ++i) {
        if (expected[i] == declared[i]) continue;
        ADD_FAILURE() << "out of order at line " << i + 1 << ": expected "
                      << expected[i].toStdString() << ", declared " << declared[i].toStdString();
        break;
    }
    EXPECT_EQ(expected.size(), declared.size());
}

// Counts the expected file, not the declared unit, so dropping an entry from both sides still
// fails here. An intended API change must update these numbers too.
TEST(Golden, ListingHoldsTheCountsOfTheApi) {
    const QStringList listing = ExpectedListing();
    int classes = 0, globals = 0, methods = 0, properties = 0, enums = 0, records = 0, arrays = 0;
    QString cls;
    for (const QString& line : listing) {
        if (line.startsWith(QLatin1String("class "))) {
            ++classes;
            cls = line.mid(6).section(u'(', 0, 0);
        }
        const QString t = line.trimmed();
        // Indentation marks a member, so each indented line that is neither a constructor nor a
        // property counts as a method.
        const bool member = line.startsWith(u' ') && !t.startsWith(QLatin1String("constructor")) &&
                            !t.startsWith(QLatin1String("property"));
        // The cache entry's field accessors stand for the fields its properties read.
        if (member && cls != QLatin1String("TFxnLibraryItemsCacheInfo")) ++methods;
        // Each comparison adds 0 or 1. Properties are matched on the trimmed text because they are
        // indented; the other kinds must start in the first column.
        globals += line.startsWith(QLatin1String("var "));
        properties += t.startsWith(QLatin1String("property "));
        enums += line.startsWith(QLatin1String("enum "));
        records += line.startsWith(QLatin1String("record "));
        arrays += line.startsWith(QLatin1String("array "));
    }
    EXPECT_EQ(classes, 41);
    EXPECT_EQ(globals, 37);
    EXPECT_EQ(methods, 457);
    EXPECT_EQ(properties, 21);
    EXPECT_EQ(enums, 9);
    EXPECT_EQ(records, 13);
    EXPECT_EQ(arrays, 10);
}

}  // namespace
