// The ribbon of the main window fits its width: from 1280 pixels up no tab scrolls, the groups
// shrinking to small buttons and then folding where needed; wide enough, every group is as
// designed.
#include <QScrollArea>
#include <QScrollBar>

#include "MainFixture.h"
#include "platform/ui/Ribbon.h"

using namespace fxn;
using namespace shelltest;

namespace {

// The tabs whose page needs more than the ribbon's width, and the groups that are not large.
struct Fit {
    QStringList scrolling;
    int notLarge = 0;
    int folded = 0;
};

Fit fitAt(TwinMain& window, int width) {
    window.resize(width, 900);
    settle();
    Fit fit;
    auto* ribbon = window.findChild<ui::Ribbon*>();
    for (ui::RibbonTab* tab : ribbon->tabs()) {
        // As the user sees it: the tab shown.
        ribbon->setCurrentTab(tab);
        settle();
        if (ribbon->currentTab() != tab) continue;  // a contextual tab not shown now
        auto* scroll = qobject_cast<QScrollArea*>(tab->parentWidget()->parentWidget());
        const int available = scroll ? scroll->viewport()->width() : ribbon->width();
        if (tab->minimumSizeHint().width() > available || tab->sizeHint().width() > available)
            fit.scrolling << tab->caption();
        for (ui::RibbonGroup* g : tab->groups()) {
            if (g->groupSize() != ui::RibbonGroup::GroupSize::Large) ++fit.notLarge;
            if (g->groupSize() == ui::RibbonGroup::GroupSize::Collapsed) ++fit.folded;
        }
    }
    return fit;
}

}  // namespace

TEST_F(MainWindow, TheRibbonFitsFrom1280PixelsUp) {
    for (int width : {1280, 1440, 1600, 1920}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(fitAt(*window, width).scrolling, QStringList());
    }
    // Narrower, groups give way; wide, all are large again.
    const Fit narrow = fitAt(*window, 1024);
    EXPECT_GT(narrow.notLarge, 0);
    EXPECT_EQ(narrow.scrolling, QStringList());
    const Fit wide = fitAt(*window, 3000);
    EXPECT_EQ(wide.notLarge, 0);
    EXPECT_EQ(wide.scrolling, QStringList());
}
