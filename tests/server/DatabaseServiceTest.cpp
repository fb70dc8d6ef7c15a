// The indented table of contents made from parent/child rows.
#include "StorageFixture.h"

using namespace fxn::svr;
using namespace fxn::svr::test;

namespace {

// Id of the topic whose children form the top level. Its own caption never appears in the text.
const QString kRoot = QStringLiteral("923BBCA384CB4BD1B935C8C7AA8AB7CC");

// One topic as literals. The pointers are not owned, so what they point to must outlive the row.
struct Row {
    const char* id;
    const char* parent;
    const char* order;  // nullptr for NULL
    const char* caption;
};

}  // namespace

// Tests fill a small topics table through dataset() and turn it into text with toc(). Both work on
// the one connection of the fixture, so the rows of a call replace those of the call before.
class TableOfContents : public StorageTest {
protected:
    std::unique_ptr<TDAEUniDACConnection> db = openDatabase(QString());
    fxn::IFxnServiceDatabase& service = container->resolve<fxn::IFxnServiceDatabase>();

    // Rows in the order given, as the dataset of the table-of-contents query.
    std::unique_ptr<IDADataset> dataset(const QList<Row>& aRows) {
        // Dropping the table first lets one test ask for several datasets in turn.
        runScript(*db,
                  "DROP TABLE IF EXISTS `topics`;\n"
                  "CREATE TABLE `topics` (`idtopics`, `idparent`, `order` INT, `caption`)");
        // One command serves all rows; each pass sets all four parameters again, so no value
        // carries over from the row before.
        auto insert =
            db->NewCommand("INSERT INTO `topics` VALUES (:id, :parent, :order, :caption)");
        for (const Row& r : aRows) {
            insert->GetParams().SetValue("id", QString::fromLatin1(r.id));
            insert->GetParams().SetValue("parent", QString::fromLatin1(r.parent));
            // An invalid QVariant binds NULL, while an empty parent text stays an empty text.
            insert->GetParams().SetValue("order",
                                         r.order ? QVariant(QString(r.order).toInt()) : QVariant());
            insert->GetParams().SetValue("caption", QString::fromLatin1(r.caption));
            insert->Execute();
        }
        // There is no ORDER BY, so SQLite's plain table scan gives the rows as inserted. The cases
        // about equal orders and about a child before its parent depend on that.
        return db->NewDataset(
            "SELECT \"idtopics\",\"idparent\",\"order\",\"caption\" FROM `topics`");
    }
    QString toc(IDADataset& aDataSet, const QString& aRootId = kRoot) {
        return service.DataSetToTreeStringIndented(aDataSet, "idtopics", "idparent", "order",
                                                   "caption", aRootId);
    }
};

TEST_F(TableOfContents, IndentsChildrenInTheirOrder) {
    const QString R = kRoot;
    struct Case {
        const char* name;
        QList<Row> rows;
        const char* expected;
    };
    // The rows keep bare pointers into this array, so it has to live as long as the cases.
    const QByteArray root = R.toLatin1();
    // In the first case B has order 1 and A order 2, so B comes first although A was inserted
    // before it. C lies under A with one tab and D under C with two. Lines are separated by CR LF,
    // with none after the last. The orphan has order 0 and so precedes A with order 1.
    const Case cases[] = {
        {"siblings by order, one tab per level",
         {{root, "B83B441ACA1447F09375D76FE462A435", "-9999", "Root"},
          {"A", root, "2", "A"},
          {"B", root, "1", "B"},
          {"C", "A", "0", "C"},
          {"D", "C", "0", "D"}},
         "B\r\nA\r\n\tC\r\n\t\tD"},
        {"a child before its parent still nests",
         {{"C", "A", "0", "C"}, {root, "", "0", "Root"}, {"A", root, "0", "A"}},
         "A\r\n\tC"},
        {"an orphan goes under the root",
         {{root, "", "0", "Root"}, {"A", root, "1", "A"}, {"O", "NOPARENT", "0", "Orphan"}},
         "Orphan\r\nA"},
        {"equal orders keep the dataset order; NULL reads as 0",
         {{root, "", "0", "Root"},
          {"X", root, "0", "X"},
          {"Y", root, nullptr, "Y"},
          {"Z", root, "0", "Z"}},
         "X\r\nY\r\nZ"},
        {"the root alone", {{root, "", "0", "Root"}}, ""},
        {"no root row", {{"A", "B", "0", "A"}}, ""},
    };
    for (const Case& c : cases) {
        auto ds = dataset(c.rows);
        EXPECT_EQ(toc(*ds), QString::fromLatin1(c.expected)) << c.name;
    }
    // A missing root row is thus an ordinary empty result, not a logged failure.
    EXPECT_EQ(log.count("exception: "), 0);
}

TEST_F(TableOfContents, RootIdComparesWithoutCaseAndLeavesTheDatasetAtItsEnd) {
    auto ds = dataset({{"923BBCA384CB4BD1B935C8C7AA8AB7CC", "", "0", "Root"},
                       {"A", "923bbca384cb4bd1b935c8c7aa8ab7cc", "0", "A"}});
    // The stored root id, the parent of A and the argument differ in case and still match.
    // Afterwards the dataset stands behind its last row, so a caller cannot count on its earlier
    // position.
    EXPECT_EQ(toc(*ds, kRoot.toLower()), "A");
    EXPECT_TRUE(ds->Eof());
    EXPECT_FALSE(ds->GetFiltered());
}

TEST_F(TableOfContents, BrokenTreesAreLoggedAndGiveNothing) {
    const QByteArray root = kRoot.toLatin1();
    // Ids that differ only in case count as duplicates; A and B are each other's parent; S is its
    // own. Unlike an orphan, whose parent does not exist, these rows are not moved under the root:
    // the whole result is empty.
    const QList<QList<Row>> broken = {
        {{root, "", "0", "Root"}, {"A", root, "0", "A"}, {"a", root, "1", "a"}},
        {{root, "", "0", "Root"}, {"A", "B", "0", "A"}, {"B", "A", "0", "B"}},
        {{root, "", "0", "Root"}, {"S", "S", "0", "Self"}},
    };
    for (const auto& rowsOfCase : broken) {
        auto ds = dataset(rowsOfCase);
        EXPECT_EQ(toc(*ds), "");
    }
    EXPECT_EQ(
        log.count(
            "exception: TFxnServiceDatabase.DataSetToTreeStringIndented(OBJECT, \"idtopics\", "
            "\"idparent\", \"order\", \"caption\", \"923BBCA384CB4BD1B935C8C7AA8AB7CC\")"),
        3);
    auto ds = dataset({{root, "", "0", "Root"}, {"A", root, "0", "A"}});
    // An unknown field name is handled like a broken tree: an empty text and one more log entry,
    // the fourth after the three above.
    EXPECT_EQ(service.DataSetToTreeStringIndented(*ds, "idtopics", "nosuchfield", "order",
                                                  "caption", kRoot),
              "");
    EXPECT_EQ(log.count("exception: "), 4);
    // The next call starts clean.
    EXPECT_EQ(toc(*ds), "A");
}

TEST_F(TableOfContents, OfANewProjectFile) {
    auto project = openDatabase(path("toc.fxn"));
    // The script below adds no root row, so the root must come from the new project itself;
    // without one the text would be empty.
    const QString id = CreateNewProjectDatabase(migrations, *project);
    runScript(
        *project,
        QStringLiteral(
            "INSERT INTO `topics` (`idtopics`, `idparent`, `order`, `caption`, `idproject`) VALUES "
            "('T2', '%1', 1, 'Second', '%2');\n"
            "INSERT INTO `topics` (`idtopics`, `idparent`, `order`, `caption`, `idproject`) VALUES "
            "('T1', '%1', 0, 'First', '%2');\n"
            "INSERT INTO `topics` (`idtopics`, `idparent`, `order`, `caption`, `idproject`) VALUES "
            "('T11', 'T1', 0, 'Inside', '%2')")
            .arg(kRoot, id));
    auto ds =
        project->NewDataset("SELECT \"idtopics\",\"idparent\",\"order\",\"caption\" FROM `topics`");
    // T2 was inserted first but has order 1, so First with order 0 and its child come before it.
    EXPECT_EQ(toc(*ds), "First\r\n\tInside\r\nSecond");
}
