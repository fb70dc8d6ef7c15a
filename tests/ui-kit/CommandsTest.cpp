// The registry's screen tips (hint or caption, and the key), keys run from outside the window,
// and the ribbon's search over the commands it does not place.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QToolButton>

#include "platform/ui/Actions.h"
#include "platform/ui/Ribbon.h"

using namespace fxn::ui;

// GoogleTest finds PrintTo by argument-dependent lookup, so it must sit in the namespace of
// QString. The macros open that namespace when Qt is built inside one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

TEST(ActionTips, TheScreenTipNamesTheKeyWhenThereIsOne) {
    // The native text of a key differs between platforms, so the expected tips go through the same
    // conversion instead of holding a literal.
    const QString ctrlS = QKeySequence("Ctrl+S").toString(QKeySequence::NativeText);
    struct Case {
        const char* caption;
        const char* hint;
        QList<QKeySequence> keys;
        QString tip;
    } cases[] = {
        {"Save", "", {QKeySequence("Ctrl+S")}, "Save (" + ctrlS + ")"},
        {"Close", "", {}, "Close"},
        {"&Bold",
         "",
         {QKeySequence("Ctrl+B"), QKeySequence("Ctrl+Shift+B")},
         "Bold (" + QKeySequence("Ctrl+B").toString(QKeySequence::NativeText) + ")"},
        {"Bullets", "Start a list", {}, "Start a list"},
        {"Link",
         "Insert or edit a link",
         {QKeySequence("Ctrl+L")},
         "Insert or edit a link (" + QKeySequence("Ctrl+L").toString(QKeySequence::NativeText) +
             ")"},
        {"Backup Project...", "", {}, "Backup Project..."},
    };
    // One registry serves all the cases, and each adds the name "actn" again. A repeated add must
    // therefore replace the caption, hint and keys: "Close" comes right after "Save" and may not
    // keep its Ctrl+S.
    ActionRegistry registry;
    for (const Case& c : cases) {
        ActionSpec spec{"actn", "c", c.caption, c.hint};
        spec.shortcuts = c.keys;
        registry.add(spec);
        EXPECT_EQ(registry.action("actn")->toolTip(), c.tip) << c.caption;
    }
}

TEST(ActionTips, TheTipFollowsLaterKeysAndCaptionsButNotAnotherTip) {
    ActionRegistry registry;
    QAction* a = registry.add({"actnZoomPlus", "Zoom", "Zoom plus"});
    EXPECT_EQ(a->toolTip(), "Zoom plus");
    // The keypad modifier belongs to the sequence, so the expected text is taken from this same
    // object and not from a plain Ctrl and plus.
    const QKeySequence key(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus));
    a->setShortcut(key);
    EXPECT_EQ(a->toolTip(), "Zoom plus (" + key.toString(QKeySequence::NativeText) + ")");
    a->setText("Zoom in");
    EXPECT_EQ(a->toolTip(), "Zoom in (" + key.toString(QKeySequence::NativeText) + ")");
    // A ribbon button shows the action's tip.
    RibbonGroup group("Zoom");
    EXPECT_EQ(group.addSmallButton(a)->toolTip(), a->toolTip());
    a->setToolTip("Own tip");
    // Taking the key away would normally rebuild the tip; a tip set from outside has to survive
    // that. With no key left, the tip that comes back below has no brackets.
    a->setShortcut(QKeySequence());
    EXPECT_EQ(a->toolTip(), "Own tip");
    // Adding the action again gives the registry's tip back.
    registry.add({"actnZoomPlus", "Zoom", "Zoom plus"});
    EXPECT_EQ(a->toolTip(), "Zoom plus");
}

TEST(ActionTips, AKeyRunsTheEnabledCommandThatHasIt) {
    ActionRegistry registry;
    int ran = 0;
    ActionSpec spec{"actnFocus", "Focus panels", "Focus"};
    spec.shortcuts = {QKeySequence("Ctrl+F2")};
    registry.add(spec, [&ran] { ++ran; });
    EXPECT_TRUE(registry.triggerShortcut(QKeySequence("Ctrl+F2")));
    EXPECT_FALSE(registry.triggerShortcut(QKeySequence("Ctrl+F3")));
    // An unknown key, an empty sequence and the key of a disabled action are each answered with
    // false, and the count stays at the one run from the first call.
    EXPECT_FALSE(registry.triggerShortcut(QKeySequence()));
    registry.action("actnFocus")->setEnabled(false);
    EXPECT_FALSE(registry.triggerShortcut(QKeySequence("Ctrl+F2")));
    EXPECT_EQ(ran, 1);
}

TEST(RibbonSearch, FindsTheCommandsTheRibbonDoesNotPlaceUnderTheirCategory) {
    ActionRegistry registry;
    for (const char* name : {"actnSave", "actnZoomPlus", "actnDebug"}) {
        // Cutting four characters drops the prefix: "actnZoomPlus" gets the caption "ZoomPlus".
        // "actnDebug" gets a null caption, which keeps it out of the search results.
        ActionSpec spec{name, QString(name) == "actnZoomPlus" ? "Zoom" : "Project",
                        QString(name) == "actnDebug" ? QString() : QString(name).mid(4)};
        registry.add(spec);
    }
    QWidget window;
    auto* ribbon = new Ribbon(&window);
    ribbon->addTab("Home", "H")->addGroup("Project")->addLargeButton(registry.action("actnSave"));
    // Until a command source is set, the search knows only what the ribbon places, and
    // "actnZoomPlus" is not placed.
    EXPECT_TRUE(ribbon->searchCommands("Zoom").isEmpty());
    // The source holds the registry by reference, so the registry is declared before the window
    // and outlives the ribbon.
    ribbon->setCommandSource([&registry] { return registry.actions(); });
    struct Case {
        const char* text;
        QStringList paths;
    } cases[] = {
        {"Zoom", {"Zoom > ZoomPlus"}},
        // A placed command keeps its ribbon path, once.
        {"Save", {"Home > Project > Save"}},
        {"s", {"Home > Project > Save", "Zoom > ZoomPlus"}},
        // A command without a caption is never listed.
        {"Debug", {}},
    };
    // Case does not matter in a match: "s" finds "Save" by its first letter and "ZoomPlus" by its
    // last, with the placed command listed first.
    for (const Case& c : cases) {
        QStringList paths;
        for (const CommandHit& hit : ribbon->searchCommands(c.text)) paths << hit.path;
        EXPECT_EQ(paths, c.paths) << c.text;
    }
    EXPECT_TRUE(ribbon->runSearch("ZoomPlus"));
}
