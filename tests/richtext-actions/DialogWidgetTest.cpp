// The action dialogs over their records: values in and out through the controls, every control
// named for assistive tools, OK refused with the reason shown; screenshots for looking at.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "ActionsFixture.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.h"
#include "richtext/view/actions/RVADialogs.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Finds a control by the name assistive tools read, so a renamed control breaks the tests that use
// it. The result is null when nothing matches, and most callers use it directly, counting on the
// name being there.
template <class W>
W* control(QWidget& dialog, const QString& name) {
    for (W* w : dialog.findChildren<W*>())
        if (w->accessibleName() == name) return w;
    return nullptr;
}

// Every control a user works with has a name (the parts inside spin and combo boxes are theirs).
void expectNamed(QWidget& dialog) {
    // The search goes through all levels of children, and inherits() also matches derived classes:
    // a check box or push button counts as QAbstractButton, a spin box as QAbstractSpinBox.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        const bool control =
            w->inherits("QAbstractButton") || w->inherits("QComboBox") ||
            w->inherits("QAbstractSpinBox") || w->inherits("QListWidget") ||
            w->inherits("fxn::TRVEditControl") ||
            (w->inherits("QLineEdit") && !w->parentWidget()->inherits("QComboBox") &&
             !w->parentWidget()->inherits("QAbstractSpinBox"));
        if (!control) continue;
        // A control without a name can't be identified by it, so the message gives the dialog's
        // title and the widget's class.
        EXPECT_FALSE(w->accessibleName().isEmpty())
            << dialog.windowTitle().toStdString() << ": " << w->metaObject()->className();
    }
}

// A dialog is fitted to its contents first, while another widget, such as the editor control,
// keeps the size its test gave it. The widget is hidden again at the end, and a picture of the
// same name is overwritten.
void screenshot(QWidget& dialog, const QString& name) {
    if (qobject_cast<QDialog*>(&dialog)) dialog.adjustSize();
    dialog.show();
    // Layout and painting are driven by events, so these must run before the widget is grabbed.
    QApplication::processEvents();
    const QString dir = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    dialog.grab().save(dir + u'/' + name + QStringLiteral(".png"));
    dialog.hide();
}

}  // namespace

// Each block opens one dialog over a record, works its controls and reads the record back with
// Values(). Nothing is applied to the document, so the blocks don't influence each other.
TEST(DialogWidgets, ValuesInAndOut) {
    ActionsFixture f;
    f.editor.SetCaret(0, 2);
    {
        TRVAFontDialog d(TRVAFontValues::From(f.format));
        expectNamed(d);
        screenshot(d, "font");
        control<QCheckBox>(d, "Bold")->setChecked(true);
        control<QSpinBox>(d, "Size")->setValue(14);
        const TRVAFontValues v = d.Values();
        // Passing through the dialog must not alter the other properties, or they would show up
        // here as changed and be applied to the text.
        EXPECT_EQ(v.Changed(), (TRVFontInfoProperties{rvfiBold, rvfiSize}));
        // The box shows the size itself and the record keeps it doubled: 14 becomes 28.
        EXPECT_EQ(v.Font.SizeDouble, 28);
    }
    {
        TRVAParagraphDialog d(TRVAParagraphValues::From(f.format));
        expectNamed(d);
        screenshot(d, "paragraph");
        // Combo boxes are set by index, so the tests depend on the order of the entries. Index 2
        // here must read back as centred.
        control<QComboBox>(d, "Alignment")->setCurrentIndex(2);
        control<QSpinBox>(d, "Left indent")->setValue(30);
        EXPECT_EQ(d.Values().Para.Alignment, rvaCenter);
        EXPECT_EQ(d.Values().Changed(), (TRVParaInfoProperties{rvpiAlignment, rvpiLeftIndent}));
    }
    {
        TRVABorderDialog d(TRVABorderValues::From(f.format));
        expectNamed(d);
        screenshot(d, "borders");
        control<QComboBox>(d, "Style")->setCurrentIndex(2);
        control<QCheckBox>(d, "Top")->setChecked(false);
        EXPECT_EQ(d.Values().Border.Style, rvbDouble);
        EXPECT_FALSE(d.Values().Border.VisibleBorders.Top);
    }
    {
        TRVAListDialog d(TRVAListValues::From(f.format));
        expectNamed(d);
        screenshot(d, "numbering");
        control<QComboBox>(d, "List")->setCurrentIndex(2);
        control<QComboBox>(d, "Numbers")->setCurrentIndex(3);
        // The user counts levels from 1 and the record from 0, so 2 in the box is Level 1.
        control<QSpinBox>(d, "Level")->setValue(2);
        const TRVAListValues v = d.Values();
        EXPECT_EQ(v.ListKind, TRVAListValues::Numbering);
        EXPECT_EQ(v.NumberType, rvlstLowerRoman);
        EXPECT_EQ(v.Level, 1);
    }
    {
        TRVASymbolDialog d(TRVASymbolValues::From(f.format));
        expectNamed(d);
        screenshot(d, "symbol");
        control<QSpinBox>(d, "Character code")->setValue(0x2211);
        EXPECT_EQ(d.Values().Code, char32_t(0x2211));
    }
    {
        TRVAHyperlinkDialog d(TRVAHyperlinkValues{"text", ""});
        expectNamed(d);
        screenshot(d, "hyperlink");
        control<QLineEdit>(d, "Target")->setText("https://example.org/");
        EXPECT_EQ(d.Values().Target, "https://example.org/");
    }
    {
        TRVAInsertTableDialog d(TRVAInsertTableValues{});
        expectNamed(d);
        screenshot(d, "insert-table");
        control<QSpinBox>(d, "Rows")->setValue(3);
        control<QSpinBox>(d, "Columns")->setValue(3);
        EXPECT_EQ(d.Values().Rows, 3);
        EXPECT_EQ(d.Values().Cols, 3);
    }
    {
        TRVATablePropertiesValues values;
        // Four rows leave room for the two heading rows set below, since the record refuses more
        // heading rows than the table has.
        values.RowCount = 4;
        TRVATablePropertiesDialog d(values);
        expectNamed(d);
        screenshot(d, "table-properties");
        control<QSpinBox>(d, "Heading rows")->setValue(2);
        EXPECT_EQ(d.Values().HeadingRowCount, 2);
    }
    {
        TRVASplitCellsDialog d(TRVASplitCellsValues{});
        expectNamed(d);
        screenshot(d, "split-cells");
        control<QSpinBox>(d, "Rows")->setValue(2);
        EXPECT_EQ(d.Values().Rows, 2);
    }
    {
        TRVASortValues values;
        // These captions fill the "Sort by" box, and the index chosen there becomes Column
        // directly.
        values.Columns = {"Column 1", "Column 2"};
        TRVASortDialog d(values);
        expectNamed(d);
        screenshot(d, "sort");
        control<QComboBox>(d, "Sort by")->setCurrentIndex(1);
        // The second entry of "Order" is the descending one.
        control<QComboBox>(d, "Order")->setCurrentIndex(1);
        EXPECT_EQ(d.Values().Column, 1);
        EXPECT_FALSE(d.Values().Ascending);
    }
    {
        TRVAPasteSpecialDialog d(TRVAPasteSpecialValues::From({"text/html", "text/plain"}));
        expectNamed(d);
        screenshot(d, "paste-special");
        // Chosen is the row in the list, counted from 0, so the second row gives 1.
        control<QListWidget>(d, "As")->setCurrentRow(1);
        EXPECT_EQ(d.Values().Chosen, 1);
    }
    {
        // The inspector only displays text, so there are no values to read back.
        TRVAStyleInspectorDialog d(TRVAStyleInspectorValues::From(f.format));
        expectNamed(d);
        screenshot(d, "style-inspector");
    }
}

TEST(DialogWidgets, OkIsRefusedWithTheReason) {
    TRVAInsertTableDialog d(TRVAInsertTableValues{});
    d.show();
    // 1000 rows are allowed by the box; the hyperlink shows a refusal better.
    TRVAHyperlinkDialog link(TRVAHyperlinkValues{"text", "javascript:alert(1)"});
    // The dialog has to be visible first, because the test tells a refused accept() from a
    // successful one by whether the dialog is still shown.
    link.show();
    // accept() checks the values before closing. On a refusal it puts the reason in the error
    // label and leaves the dialog open.
    link.accept();
    EXPECT_TRUE(link.isVisible()) << "the dialog stays open";
    EXPECT_EQ(link.ErrorLabel()->text(), "This kind of target is not allowed.");
    // A refusal is not final: once the target is corrected, the same dialog accepts.
    control<QLineEdit>(link, "Target")->setText("#top");
    link.accept();
    EXPECT_FALSE(link.isVisible());
    EXPECT_EQ(link.result(), QDialog::Accepted);
}

TEST(DialogWidgets, AnchorsDialogTakesTheProgramsWords) {
    TRVAControlPanel panel;
    TFxnCliServiceRichView service;
    // The panel reports each form through this callback, and the service decides there whether to
    // change its wording.
    panel.OnCreateForm = [&](QWidget* form) { service.HandleControlPanelOnCreateForm(form); };
    TRVAAnchorDialog d(TRVAAnchorValues{{"intro"}, ""});
    // The test builds the dialog itself, so it also has to report it to the panel. The names are
    // checked afterwards, as the new wording must leave every control named.
    panel.FormCreated(&d);
    expectNamed(d);
    screenshot(d, "anchors");
    EXPECT_EQ(d.windowTitle(), "Anchors");
    EXPECT_EQ(d.NameLabel()->text(), "Anchor name:");
    EXPECT_NE(control<QLineEdit>(d, "Anchor name"), nullptr);
    TRVAFontDialog other(TRVAFontValues{});
    panel.FormCreated(&other);
    EXPECT_EQ(other.windowTitle(), "Font") << "other dialogs are left alone";
}

TEST(DialogWidgets, StyleTemplates) {
    TRVStyleTemplateCollection templates;
    templates.Add().Name = "Normal";
    templates.Add().Name = "Heading";
    TRVAStyleTemplatesDialog d(templates);
    expectNamed(d);
    screenshot(d, "style-templates");
    d.SelectTemplate(1);
    control<QLineEdit>(d, "Name")->setText("Normal");
    // TakeCurrent moves the controls' values into the selected template. It returns false when
    // they are refused, here because the first template is already called "Normal".
    EXPECT_FALSE(d.TakeCurrent()) << "names stay unique";
    control<QLineEdit>(d, "Name")->setText("Title");
    // Normal is template 0 but entry 1, because another entry stands ahead of the templates in
    // this box.
    control<QComboBox>(d, "Parent")->setCurrentIndex(1);  // Normal
    control<QCheckBox>(d, "Quick access")->setChecked(false);
    EXPECT_TRUE(d.TakeCurrent());
    const TRVStyleTemplate& t = d.Templates()[1];
    EXPECT_EQ(t.Name, "Title");
    EXPECT_EQ(t.ParentId, d.Templates()[0].Id);
    EXPECT_FALSE(t.QuickAccess);
    control<QPushButton>(d, "Add")->click();
    EXPECT_EQ(d.Templates().Count(), 3);
}

TEST(DialogWidgets, NoteOpensInThePopUpEditor) {
    ActionsFixture f({"text"});
    f.editor.SetCaret(0, 4);
    TCustomRVNoteItemInfo* note = f.format.InsertNote(false);
    f.control.Format();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(f.actions.State("rvActionEditNote").Enabled);
    // The fixture leaves the dialog runners empty, so the test supplies one that types into the
    // note and returns true, as an accepted dialog would.
    f.actions.Dialogs.EditNote = [](TCustomRVNoteItemInfo& n, TRVStyle& style) {
        TRVANoteEditorDialog d(n, style);
        screenshot(d, "note");
        d.Control()->Editor()->InsertText("the note");
        // The typing happens in the dialog's own editor; WriteBack carries the result into the
        // note.
        d.WriteBack();
        return true;
    };
    ASSERT_TRUE(f.actions.Execute("rvActionEditNote"));
    QString text;
    // The note's text may be spread over several items, so they are joined before comparing.
    for (auto& item : note->Document->Items) text += item->ItemText;
    // A new note already holds one space, and the typed text follows it.
    EXPECT_EQ(text, " the note");
    ASSERT_TRUE(f.editor.Undo());
    text.clear();
    // The note is fetched from the document again, since undo may have put another object in its
    // place. It is item 1, right after "text".
    auto* back = dynamic_cast<TCustomRVNoteItemInfo*>(f.doc.GetItem(1));
    ASSERT_NE(back, nullptr);
    for (auto& item : back->Document->Items) text += item->ItemText;
    EXPECT_EQ(text, " ") << "undo takes the note's text back";
}

TEST(DialogWidgets, EditorWithAListAndATable) {
    ActionsFixture f({"Shopping", "apples", "pears", "plums", "after"});
    f.control.resize(520, 360);
    f.editor.SetSelection({1, 0}, {3, 5});
    f.format.ToggleList(TRVStandardList::Bullets);
    // The bullets added marker items and shifted the indexes, so the last paragraph is found from
    // the end. Offset 5 is the end of "after".
    f.editor.SetCaret(f.doc.ItemCount() - 1, 5);
    TRVAInsertTableValues{3, 3, 100, 1}.Apply(f.format);
    // From row 0, column 0 to row 0, column 2: the whole first row, which then becomes one cell
    // and receives the text.
    f.editor.SetCellSelection(0, 0, 0, 2);
    f.editor.MergeCells();
    f.editor.InsertText("merged row");
    f.control.Format();
    screenshot(f.control, "editor");
    // Nothing is compared here. The test passes if the steps run through, and the picture is there
    // to be looked at.
    SUCCEED();
}
