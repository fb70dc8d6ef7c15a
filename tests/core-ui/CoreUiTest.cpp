// The colour picker's swatches and choices, the base frame, and the UI conventions service over
// the settings store, docking panels and tree selections.
#include <gtest/gtest.h>

#include <QAction>
#include <QColorDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include "core/Fxn.Cli.DevExColorPicker.h"
#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.DevExpress.h"
#include "platform/container/Container.h"
#include "platform/settings/RegistryStore.h"
#include "platform/ui/Actions.h"
#include "platform/ui/ColorGallery.h"
#include "platform/ui/Docking.h"
#include "platform/ui/Ribbon.h"

using namespace fxn;

// Drives the widgets and the conventions service as a user would, through swatch clicks, triggered
// actions and selections, then reads the resulting state back. Picker tests build a menu and
// picker of their own, while the bar, dock and tree tests reach the service through the global
// container, so it must be registered before they run. Colours are integers with red in the lowest
// byte, so 0x0000FF is red and 0xFF0000 blue. The bar tests share one key of the settings store
// and clear it before each test. PrintTo sits in Qt's namespace so that GoogleTest finds it by
// argument-dependent lookup and prints strings as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Resolves on each call and keeps nothing here, so the tests depend on the registration made
// before they start.
IFxnCliServiceDevExpress& service() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceDevExpress>();
}

// Reads the tag as unsigned before the cast, because a system colour such as 0xFF000005 lies above
// the signed range. A swatch without the property would read as 0, which is also black.
std::int32_t swatchTag(const TFxnDevExColorPicker& p, int group, int index) {
    return std::int32_t(p.Gallery().swatch(group, index)->property("tag").toUInt());
}

}  // namespace

// Accent swatches are numbered row by row, ten to a row, so row * 10 + column finds a shade: index
// 21 is the third shade of column 1.
TEST(ColorPicker, AccentColumnsLightenDarkColoursAndDarkenLightOnes) {
    QMenu menu;
    TFxnDevExColorPicker picker(&menu, 12);
    // Fatal on purpose: the loop below looks up swatches as far as index 41.
    ASSERT_EQ(picker.Gallery().swatchCount(picker.AccentGroup()), 50);
    // Column 0 stands under the window background (white), column 1 under the window text.
    const std::int32_t white[5] = {0xE6E6E6, 0xBFBFBF, 0x808080, 0x404040, 0x1A1A1A};
    // Both lists are fractions of 255, rounded. White goes down through 90, 75, 50, 25 and 10
    // percent (0.9 * 255 = 229.5, so 230 or 0xE6); black goes up through 50, 65, 75, 85 and 95
    // percent (0.65 * 255 = 165.75, so 166 or 0xA6).
    const std::int32_t black[5] = {0x808080, 0xA6A6A6, 0xBFBFBF, 0xD9D9D9, 0xF2F2F2};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(swatchTag(picker, picker.AccentGroup(), row * 10), white[row]) << row;
        EXPECT_EQ(swatchTag(picker, picker.AccentGroup(), row * 10 + 1), black[row]) << row;
    }
    // A mid-bright column (dark red): two equal middle shades; the limits of the three kinds.
    struct Case {
        std::int32_t color;
        // One shade code for each of the five rows. The grey pairs pin both limits: 0x13 still
        // counts as dark and 0x14 no longer does, 0xE5 is still in the middle and 0xE6 is light.
        std::array<int, 5> codes;
    } cases[] = {{0x00008B, {0, 1, 1, 9, 10}},
                 {0x131313, {2, 4, 5, 6, 7}},
                 {0x141414, {0, 1, 1, 9, 10}},
                 {0xE5E5E5, {0, 1, 1, 9, 10}},
                 {0xE6E6E6, {8, 9, 10, 11, 12}}};
    for (const Case& c : cases)
        EXPECT_EQ(TFxnDevExColorPicker::ShadeCodes(c.color), c.codes) << c.color;
    // Code 0 moves each channel a fifth of the way to 255. Red 0x8B is 139, and 139 + 116 / 5 =
    // 162.2 gives 0xA2; green and blue go from 0 to 51, which is 0x33.
    EXPECT_EQ(TFxnDevExColorPicker::Shade(0x00008B, 0), 0x3333A2);
    EXPECT_EQ(picker.Gallery().swatchCount(picker.ThemeGroup()), 10);
    EXPECT_EQ(picker.Gallery().swatchCount(picker.StandardGroup()), 10);
}

// The byte order decides the name. CSS tan is red D2, green B4, blue 8C, stored here as 0x8CB4D2;
// the reversed number 0xD2B48C matches no name and falls back to a dollar sign with six
// hexadecimal digits. The entries with 0xFF in the top byte are system colours and get their
// system names.
TEST(ColorPicker, SwatchCaptionsAreCssNamesOrHexadecimal) {
    struct Case {
        std::int32_t color;
        const char* caption;
    } cases[] = {{0x0000FF, "red"},
                 {0xFF0000, "blue"},
                 {0x00FFFF, "yellow"},
                 {0xFFFF00, "aqua"},
                 {0x808080, "gray"},
                 {std::int32_t(0xFF000005), "window"},
                 {std::int32_t(0xFF000008), "windowtext"},
                 {0x8CB4D2, "tan"},
                 {0xD2B48C, "$D2B48C"},
                 {0x50D092, "$50D092"}};
    for (const Case& c : cases) EXPECT_EQ(TFxnDevExColorPicker::ColorCaption(c.color), c.caption);
}

TEST(ColorPicker, ChoicesChangeTheColourOnceAndNoColourCanReadAsBlack) {
    QMenu menu;
    TFxnDevExColorPicker picker(&menu, 12);
    // Collects one entry per notification, so a notification too many shows up as an extra
    // element.
    QList<std::int32_t> changes;
    picker.OnColorChanged = [&](TFxnDevExColorPicker& p) { changes << p.Color(); };
    EXPECT_EQ(picker.Color(), kFxnClNone);
    EXPECT_TRUE(picker.Gallery().noColorAction()->isChecked());
    // Relies on the second standard swatch being red, as the expected list below shows.
    picker.Gallery().swatch(picker.StandardGroup(), 1)->click();
    picker.SetColor(0x0000FF);  // the same colour again
    picker.Gallery().noColorAction()->trigger();
    // Three choices give two entries, because setting the current colour again does not notify.
    EXPECT_EQ(changes, QList<std::int32_t>({0x0000FF, kFxnClNone}));
    EXPECT_EQ(picker.Gallery().noColorAction()->text(), "&Transparent");
    // The flag changes the caption of the no-colour action at once, and clearing it brings the
    // first caption back.
    picker.SetClNoneIsBlack(true);
    EXPECT_EQ(picker.Gallery().noColorAction()->text(), "&Automatic");
    picker.SetClNoneIsBlack(false);
    EXPECT_EQ(picker.Gallery().noColorAction()->text(), "&Transparent");
}

TEST(ColorPicker, MoreColorsAddsASelectedCustomSwatch) {
    QMenu menu;
    TFxnDevExColorPicker picker(&menu, 12);
    QColorDialog dialog;
    // Keeps the dialog a Qt widget, so that the timer callbacks can set its colour and close it
    // without a user.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    picker.SetColorDialog(&dialog);
    EXPECT_FALSE(picker.Gallery().isGroupVisible(picker.CustomGroup()));
    // Must be queued before the action is triggered: the trigger does not return until the dialog
    // closes, and the zero timer fires inside the dialog's own event loop. Queued afterwards, it
    // would never get to run.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog.accept();
    });
    picker.Gallery().moreColorsAction()->trigger();
    EXPECT_TRUE(picker.Gallery().isGroupVisible(picker.CustomGroup()));
    // Red 0x12 lands in the lowest byte and blue 0x56 in the third, hence the reversed digits.
    EXPECT_EQ(picker.Color(), 0x563412);
    EXPECT_EQ(picker.Gallery().selected(), picker.Gallery().swatch(picker.CustomGroup(), 0));
    // A cancelled dialog must add nothing, so the custom group still holds the one swatch from the
    // first round.
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    picker.Gallery().moreColorsAction()->trigger();
    EXPECT_EQ(picker.Gallery().swatchCount(picker.CustomGroup()), 1);
}

TEST(Frame, SetupAndShowFramePlacesItAndKeepsItsColourForNoColour) {
    // The host is declared before the frame so that the frame is destroyed first and detaches
    // itself. In the other order the host's destructor would delete a child that lives on the
    // stack.
    QWidget host;
    TFxnFrame frame;
    const QColor own = frame.palette().color(QPalette::Window);
    EXPECT_EQ(frame.SetupAndShowFrame(&host, Qt::AlignLeft, kFxnClNone), &frame);
    EXPECT_EQ(frame.parentWidget(), &host);
    // Uses isHidden because the host is never shown, and Qt's isVisible would be false for any
    // child of it.
    EXPECT_FALSE(frame.isHidden());
    EXPECT_EQ(frame.palette().color(QPalette::Window), own);
    // A null parent leaves the frame where it is, while a real colour replaces the window
    // background.
    frame.SetupAndShowFrame(nullptr, Qt::AlignLeft, 0x0000FF);
    EXPECT_EQ(frame.palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(frame.parentWidget(), &host);
}

// Gives each test a ribbon whose item names resolve through a small action registry, and a
// settings store without saved bars.
class BarItems : public ::testing::Test {
protected:
    void SetUp() override {
        ribbon = new ui::Ribbon(&window);
        // The lookup captures the fixture and reads the registry when it is called, so the actions
        // may be added after it is set.
        ribbon->setActionLookup([this](const QString& n) { return actions.action(n); });
        for (const char* n :
             {"actnSave", "rvActionUndo", "rvActionRedo", "actnOpen", "actnStatusManage"})
            actions.add({n, "c", n});
        // The current user's store outlasts a single test, so links saved by an earlier one would
        // otherwise be loaded by the next.
        settings::RegistryStore::currentUser().edit(
            [](settings::RegistryKey& root) { root.deleteKey(kRoot); });
    }
    // Static, so that the lambda in SetUp can use it without capturing anything.
    static constexpr const char* kRoot = "Software\\Korvex Software\\Folionix\\V7\\Bars";
    QWidget window;
    ui::ActionRegistry actions;
    ui::Ribbon* ribbon = nullptr;
};

TEST_F(BarItems, SavedLinksComeBackAndARemovedOneStaysRemoved) {
    ribbon->setQuickAccessItems({"actnSave", "rvActionUndo", "rvActionRedo", "actnOpen"});
    service().SaveToRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    const settings::RegistryKey stored = settings::RegistryStore::currentUser().read();
    // Link keys count from 000 with three digits, so the fourth item, actnOpen, is ItemLink003.
    const settings::RegistryKey* link =
        stored.openKey(QString(kRoot) + "\\barQuickAccess\\ItemLink003");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->readString("ItemName"), "actnOpen");
    EXPECT_EQ(link->readInteger("Visible"), 1);

    ribbon->removeFromQuickAccess("rvActionUndo");
    ribbon->removeFromQuickAccess("actnOpen");
    // The second save must also drop what the first one left. It writes two links, 000 and 001; an
    // old ItemLink003 would bring actnOpen back on loading.
    service().SaveToRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    // Empties the toolbar first, so that the items checked below can come from the store alone.
    ribbon->setQuickAccessItems({});
    service().LoadFromRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnSave", "rvActionRedo"}));
}

TEST_F(BarItems, NoStoredLinksKeepTheDesignAndUnknownNamesAreSkipped) {
    ribbon->setQuickAccessItems({"actnSave", "rvActionUndo"});
    // SetUp removed the key, so there is nothing to load and the two designed items stay.
    service().LoadFromRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnSave", "rvActionUndo"}));
    // Three cases at once: a name no action has, a known name without a Visible value, and a known
    // name with Visible set to 0. Just the second gets through, so a missing Visible counts as
    // shown, and the stored list replaces the designed one.
    settings::RegistryStore::currentUser().edit([](settings::RegistryKey& root) {
        settings::RegistryKey& bar = root.createKey(QString(kRoot) + "\\barQuickAccess");
        bar.createSubKey("ItemLink000").writeString("ItemName", "actnRemovedLongAgo");
        bar.createSubKey("ItemLink001").writeString("ItemName", "actnOpen");
        settings::RegistryKey& hidden = bar.createSubKey("ItemLink002");
        hidden.writeString("ItemName", "actnSave");
        hidden.writeInteger("Visible", 0);
    });
    service().LoadFromRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnOpen"}));
    // Another object is no toolbar: nothing happens.
    QToolBar plain;
    // Both calls must return quietly and leave the ribbon's own toolbar as it was.
    service().LoadFromRegistry_BarItems(&plain, kRoot);
    service().SaveToRegistry_BarItems(nullptr, kRoot);
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnOpen"}));
}

TEST_F(BarItems, ALinkSavedUnderARenamedCommandsOldNameComesBackUnderTheNewOne) {
    settings::RegistryStore::currentUser().edit([](settings::RegistryKey& root) {
        settings::RegistryKey& bar = root.createKey(QString(kRoot) + "\\barQuickAccess");
        bar.createSubKey("ItemLink000").writeString("ItemName", "actnSave");
        // The old name has two letters swapped compared with the registered actnStatusManage, so a
        // plain lookup would skip it as unknown.
        bar.createSubKey("ItemLink001").writeString("ItemName", "acntStatusManage");
    });
    service().LoadFromRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    EXPECT_EQ(ribbon->quickAccessItems(), QStringList({"actnSave", "actnStatusManage"}));
    // Saving writes the name of the action now on the toolbar, so the old name leaves the store
    // with the next save.
    service().SaveToRegistry_BarItems(ribbon->quickAccessToolbar(), kRoot);
    const settings::RegistryKey stored = settings::RegistryStore::currentUser().read();
    const settings::RegistryKey* link =
        stored.openKey(QString(kRoot) + "\\barQuickAccess\\ItemLink001");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->readString("ItemName"), "actnStatusManage");
}

TEST(DockPanels, ShowAndHideOnlyActWhereThePanelAllows) {
    QMainWindow window;
    auto* docks = new ui::DockManager(&window);
    QDockWidget* toc =
        docks->addPanel("pnlToc", "Table of contents", new QTreeView, Qt::LeftDockWidgetArea);
    // Qt reports a child widget as visible only while its window is shown.
    window.show();
    service().DockPanelHide(toc);
    EXPECT_FALSE(docks->isPanelVisible("pnlToc"));
    // Hiding a hidden panel must do no harm and must not stop the next show from working.
    service().DockPanelHide(toc);
    service().DockPanelShow(toc, &window, TFxnDockingType::hdtLeft, 0);
    EXPECT_TRUE(docks->isPanelVisible("pnlToc"));
    EXPECT_EQ(window.dockWidgetArea(toc), Qt::LeftDockWidgetArea);
    // An undocked panel is docked where the caller says.
    window.removeDockWidget(toc);
    service().DockPanelShow(toc, &window, TFxnDockingType::hdtRight, 0);
    EXPECT_EQ(window.dockWidgetArea(toc), Qt::RightDockWidgetArea);
    // Panel and window are swapped here; the calls just have to return.
    service().DockPanelShow(&window, toc, TFxnDockingType::hdtLeft, 0);  // wrong classes
    service().DockPanelHide(&window);
}

TEST(TreeSelection, SavedInSelectionOrderAndRestoredExactly) {
    QStandardItemModel model;
    for (int i = 0; i < 5; ++i) model.appendRow(new QStandardItem(QString::number(i)));
    // A nested row makes the test cover indexes that have a parent, not top-level rows alone.
    model.item(1)->appendRow(new QStandardItem("1.0"));
    QTreeView tree;
    tree.setModel(&model);
    tree.setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* sel = tree.selectionModel();
    // Selects in the order 3, 1.0, 0, the reverse of the order in the tree, so a save that walked
    // the tree would give a different list.
    sel->select(model.index(3, 0), QItemSelectionModel::Select);
    sel->select(model.index(0, 0, model.index(1, 0)), QItemSelectionModel::Select);
    sel->select(model.index(0, 0), QItemSelectionModel::Select);
    const TFxnTreeListNodeList saved = service().TreeList_SaveSelection(&tree);
    QStringList texts;
    for (const auto& n : saved) texts << n.data().toString();
    EXPECT_EQ(texts, QStringList({"3", "1.0", "0"}));
    sel->clearSelection();
    // Selects a row outside the saved list, to show that restoring replaces the selection instead
    // of adding to it.
    sel->select(model.index(4, 0), QItemSelectionModel::Select);
    service().TreeList_RestoreSelection(&tree, saved);
    EXPECT_FALSE(sel->isSelected(model.index(4, 0)));
    EXPECT_EQ(sel->selectedRows().size(), 3);
    // An object that is no tree gives an empty list.
    EXPECT_TRUE(service().TreeList_SaveSelection(&model).isEmpty());
}
