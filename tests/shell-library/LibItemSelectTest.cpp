// The library item picker: which rows a call shows and what it answers, then the window as the
// locator lends it out, driven by its widgets over a project's library.
#include <QPushButton>
#include <QTest>

#include "LibraryFixture.h"
#include "platform/ui/GridView.h"
#include "shell/library/Fxn.Cli.Forms.LibItems.Select.h"

namespace librarytest {
namespace {

using namespace fxn;

// The logic gets its items from a function, so the rules for rows are tested here without a window
// or a project.
TEST(LibItemSelectLogic, RowsAreTheItemsOfExactlyTheKindByCaption) {
    // Alpha and alpha are equal when case is ignored, so p1 stays before p3 as in this list, and
    // beta comes last although it is given first.
    const TFxnLibraryItemsInfoArray items = {
        {"p2", "beta", "png", kFxnLibKindPicture, 1},
        {"m1", "Alpha movie", "mp4", kFxnLibKindMovie, 1},
        {"p1", "Alpha", "png", kFxnLibKindPicture, 1},
        {"map", "Alpha map", "png", kFxnLibKindImageMap, 1},
        {"p3", "alpha", "gif", kFxnLibKindPicture, 2},
    };
    // The source may answer more than asked: only the exact kind is shown.
    TFxnLibItemSelectLogic logic([&](int) { return items; });
    struct Case {
        int Kind;
        QStringList Ids;
    };
    const Case cases[] = {
        {kFxnLibKindPicture, {"p1", "p3", "p2"}},  // ignoring case; equal captions keep order
        {kFxnLibKindImageMap, {"map"}},
        {kFxnLibKindVariable, {}},
    };
    for (const Case& c : cases) {
        QStringList ids;
        // One logic object serves all the cases, so rows of an earlier kind must not turn up in a
        // later call.
        for (const auto& row : logic.Fill(c.Kind)) ids << row.Id;
        EXPECT_EQ(ids, c.Ids) << c.Kind;
    }
}

TEST(LibItemSelectLogic, OnlyOkWithASelectedRowAnswersAnId) {
    TFxnLibItemSelectLogic logic([](int) {
        return TFxnLibraryItemsInfoArray{{"a", "A", "", 5, 1}, {"b", "B", "", 5, 1}};
    });
    // Result looks up its row numbers in the rows of the last Fill, so this call has to come
    // first.
    logic.Fill(5);
    struct Case {
        bool Accepted;
        QList<int> Selected;
        const char* Result;
    };
    // With {1, 0} the answer is b: the first number in the selection counts, not the topmost row.
    // Row 7 lies beyond the two rows and gives an empty answer, as do an empty selection and a
    // call that was not accepted.
    const Case cases[] = {
        {true, {1, 0}, "b"}, {true, {0}, "a"}, {true, {}, ""}, {false, {1}, ""}, {true, {7}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic.Result(c.Accepted, c.Selected), QLatin1String(c.Result))
            << c.Accepted << " " << c.Selected.size();
}

class LibItemSelect : public Library {
protected:
    IFxnCliFormLibItemSelect& picker() {
        return container::ServiceLocator::global().resolve<IFxnCliFormLibItemSelect>();
    }
    // The cast is to a reference, so it throws if the locator lends out some other class, and the
    // test fails there.
    TwinLibItemSelect& window() { return dynamic_cast<TwinLibItemSelect&>(picker()); }
    // Opens the picker for a kind and runs f on it while it is up.
    QString select(int aKind, std::function<void(TwinLibItemSelect&)> f) {
        // The handler must be in place before SelectLibraryItem is called, as that call returns
        // only when the window is done. So each f has to end by closing the window, by a button or
        // otherwise.
        shelltest::whenModal([this, f](QWidget* w) {
            EXPECT_EQ(w, &window());
            f(window());
        });
        return picker().SelectLibraryItem(aKind);
    }
    static QStringList shownCaptions(TwinLibItemSelect& w) {
        QStringList out;
        // Column 1 holds the caption. Rows come in the order shown, and those hidden by a filter
        // are left out.
        for (int row : w.grdLibItems->ShownRows()) out << w.grdLibItems->DisplayText(row, 1);
        return out;
    }
};

// The items are made in the opposite order and with mixed case, so the expected list shows the
// sorting; the picture must not appear among the variables.
TEST_F(LibItemSelect, ChoosingARowAndOkAnswersItsId) {
    item("Zebra", kFxnLibKindVariable);
    const QString apple = item("apple", kFxnLibKindVariable);
    item("Mango picture", kFxnLibKindPicture);
    const QString chosen = select(kFxnLibKindVariable, [&](TwinLibItemSelect& w) {
        EXPECT_EQ(shownCaptions(w), (QStringList{"apple", "Zebra"}));
        // The icon index in column 0 is the kind itself. Here and below, value(0) gives row 0 on
        // an empty list, where an index would be out of range.
        EXPECT_EQ(w.grdLibItems->ImageIndex(w.grdLibItems->ShownRows().value(0), 0),
                  kFxnLibKindVariable);
        w.grdLibItems->SelectRows({w.grdLibItems->ShownRows().value(0)});
        w.btnOK->click();
    });
    EXPECT_EQ(chosen, apple);
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Select library item"));
}

// A row is selected both times, so the empty answer can only come from the way the window was
// left.
TEST_F(LibItemSelect, CancelOrCloseAnswersNothingEvenWithASelection) {
    item("One", kFxnLibKindVariable);
    EXPECT_EQ(select(kFxnLibKindVariable,
                     [](TwinLibItemSelect& w) {
                         w.grdLibItems->SelectRows({0});
                         w.btnCancel->click();
                     }),
              QString());
    EXPECT_EQ(select(kFxnLibKindVariable,
                     [](TwinLibItemSelect& w) {
                         w.grdLibItems->SelectRows({0});
                         w.close();
                     }),
              QString());
}

// The library does hold an item, but of another kind, so the empty text speaks of the kind asked
// for.
TEST_F(LibItemSelect, AKindWithoutItemsShowsTheEmptyTextAndOkAnswersNothing) {
    item("One", kFxnLibKindVariable);
    EXPECT_EQ(select(kFxnLibKindMovie,
                     [](TwinLibItemSelect& w) {
                         EXPECT_EQ(w.grdLibItems->RowCount(), 0);
                         EXPECT_EQ(w.grdLibItems->EmptyText(),
                                   QStringLiteral("<No items of this kind in the library>"));
                         w.btnOK->click();
                     }),
              QString());
}

// Sorted, the rows are Apricot, Banana, Blueberry, Cherry. The letter b alone would stop at
// Banana; only both letters together lead to Blueberry.
TEST_F(LibItemSelect, TypingMovesToTheFirstMatchingCaption) {
    for (const char* c : {"Banana", "Cherry", "Blueberry", "Apricot"}) item(c, kFxnLibKindVariable);
    const QString chosen = select(kFxnLibKindVariable, [](TwinLibItemSelect& w) {
        w.grdLibItems->View()->setFocus();
        QTest::keyClicks(w.grdLibItems->View(), QStringLiteral("bl"));
        QTest::keyClick(w.grdLibItems->View(), Qt::Key_Return);
        // Return may already have accepted and closed the window, so OK is clicked only while it
        // is still up.
        if (w.isVisible()) w.btnOK->click();
    });
    EXPECT_EQ(lib().GetItemCaption(chosen), QStringLiteral("Blueberry"));
}

// The locator lends out the same window for both calls, so the filter and the selection must be
// reset on opening. The first call makes sure that the filter really was at work, otherwise the
// second would prove nothing.
TEST_F(LibItemSelect, AFilterOfOneCallIsGoneInTheNext) {
    for (const char* c : {"Red", "Green", "Blue"}) item(c, kFxnLibKindVariable);
    select(kFxnLibKindVariable, [](TwinLibItemSelect& w) {
        w.grdLibItems->ShowFindBar(true);
        w.grdLibItems->SetFindText(QStringLiteral("Green"));
        w.grdLibItems->ApplyFindNow();
        EXPECT_EQ(shownCaptions(w), QStringList{"Green"});
        w.btnCancel->click();
    });
    select(kFxnLibKindVariable, [](TwinLibItemSelect& w) {
        EXPECT_EQ(shownCaptions(w), (QStringList{"Blue", "Green", "Red"}));
        EXPECT_TRUE(w.grdLibItems->SelectedRows().isEmpty());
        w.btnCancel->click();
    });
}

}  // namespace
}  // namespace librarytest
