// The colour box, the font box with its recent fonts, the input box's hook, the dialog header,
// the grid, vertical grid and font box operations of the UI conventions service, and a walk of
// the accessible names a screen reader finds in the grids.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QAbstractItemView>
#include <QAccessible>
#include <functional>
#include <QTimer>

#include "Screenshot.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.DevExpress.h"
#include "platform/container/Container.h"
#include "platform/ui/ColorBox.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/FontComboBox.h"
#include "platform/ui/GridView.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/PropertyGrid.h"

using namespace fxn;
using namespace fxn::ui;

// Checks ColorText and ParseColor against each other: a valid colour is written as its name or as
// "#" with six upper-case hex digits, and reading that text back must give the same colour.
TEST(ColorBox, NamesTheSixteenColoursAndWritesTheOthersInHex) {
    struct Case {
        QColor color;
        const char* text;
    };
    const Case cases[] = {
        {QColor(0, 0, 0), "Black"},
        {QColor(0xC0, 0xC0, 0xC0), "Silver"},
        {QColor(0xFF, 0x00, 0xFF), "Fuchsia"},
        {QColor(0x00, 0xFF, 0xFF), "Aqua"},
        {QColor(0x00, 0x80, 0x80), "Teal"},
        {QColor(0x12, 0xAB, 0x0F), "#12AB0F"},
        {QColor(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColorBox::ColorText(c.color), QString::fromLatin1(c.text));
        // The invalid colour writes as empty text and has no colour to come back to; reading empty
        // text is covered by the refused texts at the end.
        if (c.color.isValid())
            EXPECT_EQ(ColorBox::ParseColor(QString::fromLatin1(c.text)), c.color);
    }
    EXPECT_EQ(ColorBox::HtmlColorNames().size(), 16);
    // Blanks around a name and the case of its letters do not matter, nor does the case of hex
    // digits in the next line.
    EXPECT_EQ(ColorBox::ParseColor(QStringLiteral(" navy ")), QColor(0, 0, 0x80));
    EXPECT_EQ(ColorBox::ParseColor(QStringLiteral("#12ab0f")), QColor(0x12, 0xAB, 0x0F));
    // Refused texts come back as an invalid QColor, which callers must test for. "orange" is a
    // name QColor itself knows, so ParseColor must keep to its own sixteen names and not simply
    // pass the text on to QColor.
    for (const char* bad : {"", "#12345", "#GGGGGG", "orange", "rgb(1,2,3)"})
        EXPECT_FALSE(ColorBox::ParseColor(QString::fromLatin1(bad)).isValid()) << bad;
}

// Follows the number of entries through SetColor: an unlisted colour adds one entry, while a
// repeated or named colour selects an entry that is already there.
TEST(ColorBox, CustomColoursJoinTheListAndDefaultIsOptional) {
    ColorBox plain;
    // Later counts are compared with this one, so the test does not depend on how many entries a
    // new box starts with.
    const int before = plain.count();
    // A box built without the default entry has nothing to stand for an invalid colour, so
    // SetColor refuses it; the box with that entry below accepts the same call.
    EXPECT_FALSE(plain.SetColor(QColor()));
    EXPECT_TRUE(plain.SetColor(QColor(0x12, 0x34, 0x56)));
    EXPECT_EQ(plain.count(), before + 1);
    EXPECT_EQ(plain.currentText(), QStringLiteral("#123456"));
    // The same colour again adds nothing; a named one selects its name.
    plain.SetColor(QColor(0x12, 0x34, 0x56));
    // Qt::red is 255, 0, 0, the value listed as "Red", so the count stays at before + 1, the one
    // extra entry being "#123456".
    plain.SetColor(QColor(Qt::red));
    EXPECT_EQ(plain.count(), before + 1);
    EXPECT_EQ(plain.currentText(), QStringLiteral("Red"));

    // The second argument puts "Default color" at index 0 and selects it. Color() then answers an
    // invalid QColor, so here invalid means that the default is chosen, not that something failed.
    ColorBox withDefault(nullptr, true);
    EXPECT_FALSE(withDefault.Color().isValid());
    EXPECT_EQ(withDefault.itemText(0), QStringLiteral("Default color"));
    EXPECT_EQ(withDefault.currentText(), QStringLiteral("Default color"));
    EXPECT_TRUE(withDefault.SetColor(QColor(Qt::blue)));
    EXPECT_TRUE(withDefault.SetColor(QColor()));
    EXPECT_FALSE(withDefault.Color().isValid());

    // Typed text: a name or "#RRGGBB" is chosen, anything else goes back.
    QSignalSpy chosen(&plain, &ColorBox::ColorChosen);
    // The box is never shown, so editingFinished is emitted by hand in place of Enter or a loss of
    // focus.
    plain.setEditText(QStringLiteral("lime"));
    emit plain.lineEdit()->editingFinished();
    EXPECT_EQ(plain.Color(), QColor(0, 0xFF, 0));
    // The text begins with a listed name but is not one as a whole, so the box returns to "Lime",
    // the last accepted colour.
    plain.setEditText(QStringLiteral("purple-ish"));
    emit plain.lineEdit()->editingFinished();
    EXPECT_EQ(plain.Color(), QColor(0, 0xFF, 0));
    EXPECT_EQ(plain.currentText(), QStringLiteral("Lime"));
    // The spy was made after the SetColor calls, so it counts typed entries alone: one for "lime"
    // and none for the refused text.
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_FALSE(plain.accessibleName().isEmpty());
}

// Lends the box a colour dialog and answers it from a timer, once accepting a new colour and once
// cancelling.
TEST(ColorBox, MoreColorsAsksTheProgramsColourDialog) {
    ColorBox box;
    QColorDialog dialog;
    // Qt's own dialog is needed because the test reads and sets its colour and closes it from
    // code; a platform dialog would depend on the system.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    box.SetColorDialog(&dialog);
    box.SetColor(QColor(Qt::green));
    QColor preset;
    // ChooseMoreColors does not return until the dialog closes, so the answer has to be queued
    // first; the zero timer fires once the dialog's event loop runs.
    QTimer::singleShot(0, &dialog, [&] {
        // Read before the next line overwrites it, to show that the dialog opened on the colour
        // the box already had.
        preset = dialog.currentColor();
        dialog.setCurrentColor(QColor(0x01, 0x02, 0x03));
        dialog.accept();
    });
    QSignalSpy chosen(&box, &ColorBox::ColorChosen);
    box.ChooseMoreColors();
    EXPECT_EQ(preset, QColor(Qt::green));
    EXPECT_EQ(box.Color(), QColor(0x01, 0x02, 0x03));
    EXPECT_EQ(box.currentText(), QStringLiteral("#010203"));
    // The spy starts after SetColor(green), so the single signal belongs to the dialog's choice.
    EXPECT_EQ(chosen.size(), 1);
    // Cancelled, nothing changes.
    QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
    box.ChooseMoreColors();
    EXPECT_EQ(box.Color(), QColor(0x01, 0x02, 0x03));
    box.resize(200, 28);
    SaveScreenshot(box, "color-box");
    box.showPopup();
    // The popup list lives in a window of its own, so that window is captured and not the box.
    SaveScreenshot(*box.view()->window(), "color-box-open");
    box.hidePopup();
}

// Follows a recent list of at most three names through adding, moving, dropping and replacing, and
// counts the signals sent for each.
TEST(FontComboBox, ChosenFontsGoOnTopOfTheRecentOnes) {
    FontComboBox box;
    box.SetMaxRecentCount(3);
    QSignalSpy added(&box, &FontComboBox::RecentFontAdded);
    QSignalSpy moved(&box, &FontComboBox::RecentFontMoved);
    QSignalSpy deleted(&box, &FontComboBox::RecentFontDeleted);
    for (const char* name : {"A", "B", "C"}) box.AddRecentFont(QString::fromLatin1(name));
    EXPECT_EQ(box.RecentFonts(), (QStringList{"C", "B", "A"}));
    // "a" matches "A" without regard to case, so nothing is added: the entry moves to the front
    // and keeps its first spelling, turning C, B, A into A, C, B.
    box.AddRecentFont(QStringLiteral("a"));
    EXPECT_EQ(box.RecentFonts(), (QStringList{"A", "C", "B"}));
    // A fourth name goes in front and pushes the oldest off the end: D, A, C, B is cut to D, A, C,
    // and the deleted signal carries "B".
    box.AddRecentFont(QStringLiteral("D"));
    EXPECT_EQ(box.RecentFonts(), (QStringList{"D", "A", "C"}));
    // Four names were new (A, B, C and D); the repeated "a" counts as a move and not as an
    // addition.
    EXPECT_EQ(added.size(), 4);
    EXPECT_EQ(moved.size(), 1);
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0][0].toString(), QStringLiteral("B"));
    // The recent ones stand on top of the box, above every family.
    EXPECT_EQ(box.itemText(0), QStringLiteral("D"));
    // Three recent names, one further entry and the system's families. The families are counted at
    // run time because they differ between machines.
    EXPECT_EQ(box.count(), 3 + 1 + int(FontComboBox::SystemFamilies().size()));

    box.resize(220, 28);
    box.showPopup();
    SaveScreenshot(*box.view()->window(), "font-box-open");
    box.hidePopup();

    // Replacing them tells nobody; duplicates and names past the maximum drop.
    box.SetRecentFonts({"X", "x", "Y", "Z", "W"});
    EXPECT_EQ(box.RecentFonts(), (QStringList{"X", "Y", "Z"}));
    EXPECT_EQ(added.size(), 4);
    // Lowering the maximum cuts the existing list at once, and with a maximum of 0 a later
    // AddRecentFont keeps nothing.
    box.SetMaxRecentCount(0);
    EXPECT_TRUE(box.RecentFonts().isEmpty());
    box.AddRecentFont(QStringLiteral("Q"));
    EXPECT_TRUE(box.RecentFonts().isEmpty());
    // A font the system lacks is kept and shown.
    box.SetFontName(QStringLiteral("No Such Font 123"));
    EXPECT_EQ(box.FontName(), QStringLiteral("No Such Font 123"));
    EXPECT_EQ(box.currentText(), QStringLiteral("No Such Font 123"));
}

// The service is resolved from the global container, so it must be registered there before this
// test runs.
TEST(ConventionsService, RecentFontsAreReadAndReplacedSilently) {
    auto& service = container::ServiceLocator::global().resolve<IFxnCliServiceDevExpress>();
    FontComboBox box;
    QSignalSpy added(&box, &FontComboBox::RecentFontAdded);
    box.AddRecentFont(QStringLiteral("Old"));
    service.BarEditItem_SetMRUFontNames(&box, {"First", "Second", "Third"});
    EXPECT_EQ(service.BarEditItem_GetMRUFontNames(&box), (QStringList{"First", "Second", "Third"}));
    // The one signal comes from adding "Old" directly; replacing the list through the service sent
    // none.
    EXPECT_EQ(added.size(), 1);
    QObject other;
    // The service takes a plain QObject, so it has to cope with one that is not a font box:
    // reading answers an empty list and writing does nothing.
    EXPECT_TRUE(service.BarEditItem_GetMRUFontNames(&other).isEmpty());
    service.BarEditItem_SetMRUFontNames(&other, {"Ignored"});
}

// Follows the find bar's state in a circle: the setting opens the bar, hiding it updates the
// setting, and a second grid of the same name starts from what was stored.
TEST(ConventionsService, AGridOpensItsFindBarAsRememberedAndStoresChanges) {
    auto& service = container::ServiceLocator::global().resolve<IFxnCliServiceDevExpress>();
    auto& settings = container::ServiceLocator::global().resolve<IFxnCliOptionsSettings>();
    // The state is stored under the grid's object name. Setting it here keeps the test independent
    // of what was stored before, and the grid must have its name before the service sets it up.
    settings.SetFindPanelVisible(QStringLiteral("grdShortcuts"), true);
    GridView grid;
    grid.setObjectName(QStringLiteral("grdShortcuts"));
    // Switched on first, so that the check below proves the setup call turned it off.
    grid.View()->setAlternatingRowColors(true);
    service.SetupCommonProperties_GridView(&grid);
    EXPECT_FALSE(grid.View()->alternatingRowColors());
    EXPECT_TRUE(grid.FindBarVisible());
    grid.ShowFindBar(false);
    EXPECT_FALSE(settings.IsFindPanelVisible(QStringLiteral("grdShortcuts")));
    // A new grid with the same object name plays the part of the window being opened again.
    GridView again;
    again.setObjectName(QStringLiteral("grdShortcuts"));
    service.SetupCommonProperties_GridView(&again);
    EXPECT_FALSE(again.FindBarVisible());
    again.ShowFindBar(true);
    EXPECT_TRUE(settings.IsFindPanelVisible(QStringLiteral("grdShortcuts")));
    // Other objects are logged and left alone.
    PropertyGrid properties;
    // No expectations follow: these three calls pass by returning normally.
    service.SetupCommonProperties_GridView(&properties);
    service.SetupCommonProperties_VerticalGrid(&properties);
    service.SetupCommonProperties_VerticalGrid(&grid);
}

// Covers both ways Ask gets its answer: from an installed hook, and from the real box when there
// is none.
TEST(InputBox, TheHookAnswersInPlaceOfTheUser) {
    QString seenTitle, seenPrompt;
    // SetAnswerHook hands back the hook it replaces, which is put back further down. This one
    // captures locals by reference, so it must not stay installed after the test.
    auto previous =
        InputBox::SetAnswerHook([&](const QString& title, const QString& prompt, QString& value) {
            seenTitle = title;
            seenPrompt = prompt;
            // The hook receives the caller's value by reference, so it can both read the initial
            // text and change it.
            value += QStringLiteral("!");
            return true;
        });
    QString value = QStringLiteral("hello");
    EXPECT_TRUE(
        InputBox::Ask(nullptr, QStringLiteral("Item name"), QStringLiteral("Enter"), value));
    EXPECT_EQ(value, QStringLiteral("hello!"));
    EXPECT_EQ(seenTitle, QStringLiteral("Item name"));
    EXPECT_EQ(seenPrompt, QStringLiteral("Enter"));
    // A hook that returns false stands for a cancelled box: Ask returns false and the value stays
    // "hello!".
    InputBox::SetAnswerHook([](const QString&, const QString&, QString&) { return false; });
    EXPECT_FALSE(InputBox::Ask(nullptr, {}, {}, value));
    EXPECT_EQ(value, QStringLiteral("hello!"));
    // The hook must go before the next part, because while one is installed no box opens. This
    // relies on none having been set before the test.
    InputBox::SetAnswerHook(previous);

    // Without a hook the box itself asks: OK hands the edited text over.
    QString answer = QStringLiteral("start");
    // Ask blocks while its box is open, so the typing is queued beforehand. The lambda finds the
    // box as the active modal widget, and its accept() is what lets Ask return.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<InputBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The prompt also serves as the accessible name of the edit field.
        EXPECT_EQ(box->Edit()->accessibleName(), QStringLiteral("Enter a name"));
        box->Edit()->setText(QStringLiteral("typed"));
        SaveScreenshot(*box, "input-box");
        box->accept();
    });
    EXPECT_TRUE(InputBox::Ask(nullptr, QStringLiteral("Item name"), QStringLiteral("Enter a name"),
                              answer));
    EXPECT_EQ(answer, QStringLiteral("typed"));
}

TEST(DialogHeader, ShowsTitleSubtitleAndPicture) {
    QPixmap picture(32, 32);
    picture.fill(Qt::darkCyan);
    DialogHeader header(nullptr, QStringLiteral("Manage items"), QStringLiteral("Add or delete."),
                        QIcon(picture));
    // The title and subtitle double as accessible name and description, so a screen reader gets
    // the same text as the eye.
    EXPECT_EQ(header.accessibleName(), QStringLiteral("Manage items"));
    EXPECT_EQ(header.accessibleDescription(), QStringLiteral("Add or delete."));
    EXPECT_TRUE(header.TitleLabel()->font().bold());
    // The header is never shown, so isVisible() would be false for its labels in any case;
    // isHidden() tells whether a label itself was hidden.
    EXPECT_FALSE(header.PictureLabel()->isHidden());
    // An empty icon hides the picture label, and an empty subtitle below hides its label in the
    // same way.
    header.SetPicture({});
    EXPECT_TRUE(header.PictureLabel()->isHidden());
    header.SetSubtitle({});
    EXPECT_TRUE(header.SubtitleLabel()->isHidden());
}

namespace {

// The names a screen reader finds below a widget: every accessible object with an empty name
// that a user can act on is listed by its role.
QStringList unnamed(QWidget* widget, int* seen = nullptr) {
    QStringList missing;
    int count = 0;
    // Held in a std::function captured by reference because the lambda has to call itself.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* a, int depth) {
        // A child interface may be null, and the depth limit ends the descent; the widget itself
        // is depth 0, so objects down to depth 6 are read.
        if (!a || depth > 6) return;
        const QAccessible::Role role = a->role();
        const bool actionable =
            role == QAccessible::Cell || role == QAccessible::PushButton ||
            role == QAccessible::ComboBox || role == QAccessible::EditableText ||
            role == QAccessible::TreeItem || role == QAccessible::ColumnHeader ||
            role == QAccessible::Table || role == QAccessible::Tree;
        // Invisible objects are neither counted nor reported, but the loop below still visits
        // their children.
        if (actionable && !a->state().invisible) {
            ++count;
            if (a->text(QAccessible::Name).isEmpty()) missing << QString::number(int(role));
        }
        for (int i = 0; i < a->childCount(); ++i) walk(a->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(widget), 0);
    if (seen) *seen = count;
    return missing;
}

}  // namespace

// Both grids are shown before the walk, since `unnamed` passes over invisible objects and would
// otherwise have little to count.
TEST(Accessibility, GridsNameEveryCellHeaderAndButton) {
    PropertyGrid properties;
    properties.AddCategory(QStringLiteral("c"), QStringLiteral("General"));
    PropertyRow text;
    text.Name = QStringLiteral("title");
    text.Caption = QStringLiteral("Title");
    properties.AddRow(text);
    PropertyRow check;
    check.Kind = PropertyKind::Check;
    check.Name = QStringLiteral("visible");
    check.Caption = QStringLiteral("Visible");
    properties.AddRow(check);
    properties.resize(300, 200);
    properties.show();
    int seen = 0;
    EXPECT_EQ(unnamed(&properties, &seen), QStringList());
    // The tree, its two header sections and the cells of three rows.
    EXPECT_GE(seen, 7);

    GridView grid;
    grid.SetCaption(QStringLiteral("Shortcuts"));
    grid.SetColumns({{QStringLiteral("name"), QStringLiteral("Command")},
                     {QStringLiteral("on"), QStringLiteral("On"), GridColumnKind::Check}});
    // The empty name cell is deliberate: a cell whose accessible name was just its text would be
    // reported as unnamed here.
    grid.AppendRow({QStringLiteral(""), true});
    grid.AppendRow({QStringLiteral("Save"), false});
    grid.resize(300, 200);
    grid.show();
    // Opens the find bar so that its controls are part of the walk too.
    grid.ShowFindBar(true);
    // `seen` is overwritten by the call, so the count left from the property grid does not carry
    // over.
    const QStringList missing = unnamed(&grid, &seen);
    EXPECT_GE(seen, 7);
    EXPECT_EQ(missing, QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(grid.View())->text(QAccessible::Name),
              QStringLiteral("Shortcuts"));
}
