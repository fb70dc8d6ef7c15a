// The action dialogs (see the header).
#include "richtext/view/actions/RVADialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"

namespace fxn {

// ---- the frame ----------------------------------------------------------------------------------

TRVADialog::TRVADialog(const QString& aCaption, QWidget* aParent) : TFxnForm(aParent) {
    // The name keys what is kept of the dialog: "frmRVA" and its caption without spaces.
    setObjectName(QStringLiteral("frmRVA") + QString(aCaption).remove(u' '));
    // This sets the visible title only. The object name above is built from the same caption, so
    // rewording a caption also changes the key under which the dialog is kept.
    setWindowTitle(aCaption);
    setAccessibleName(aCaption);
    auto* layout = new QVBoxLayout(this);
    // The form goes into the outer layout first and so is its item 0. The bookmark dialog reaches
    // the form by that index, so anything inserted before it would break that cast.
    form_ = new QFormLayout;
    layout->addLayout(form_);
    // The message line starts hidden and takes no room until a check fails. done() fills it and
    // shows or hides it on each attempt to accept.
    error_ = new QLabel(this);
    error_->setAccessibleName(QStringLiteral("Message"));
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The mnemonic mark is taken out so that assistive tools read a plain word: a button text of
    // "&OK" is announced as "OK".
    for (QAbstractButton* b : buttons->buttons()) b->setAccessibleName(b->text().remove(u'&'));
    // Both buttons end in done(), which tells them apart by the result. Validation therefore needs
    // no handler of its own on the OK button.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The hook runs in the base destructor, when the members of the derived dialog are already gone
// but the child widgets still exist, because Qt deletes children later, in the base classes'
// destructors.
TRVADialog::~TRVADialog() {
    runDestroyHook();
}

// Puts a labelled control into the form and derives its accessible name from the label, so
// "&Font:" becomes "Font". An accessible name set on the control earlier is overwritten; an empty
// label clears it.
void TRVADialog::addRow(const QString& aLabel, QWidget* aControl) {
    aControl->setAccessibleName(QString(aLabel).remove(u'&').remove(u':'));
    auto* label = new QLabel(aLabel, this);
    // Without the buddy, the letter after & in the label would not move the focus to the control.
    label->setBuddy(aControl);
    form_->addRow(label, aControl);
}

QSpinBox* TRVADialog::addSpin(const QString& aLabel, int aMin, int aMax, int aValue) {
    auto* spin = new QSpinBox(this);
    // The range must come before the value. A new spin box allows 0 to 99, so a start value of 169
    // would be cut to 99 if it were set first. A start value outside the given range is clamped to
    // the nearer end.
    spin->setRange(aMin, aMax);
    spin->setValue(aValue);
    addRow(aLabel, spin);
    return spin;
}

// A check box carries its own caption, so it bypasses addRow(): the label column stays empty and
// the accessible name is set here.
QCheckBox* TRVADialog::addCheck(const QString& aLabel, bool aValue) {
    auto* check = new QCheckBox(aLabel, this);
    check->setChecked(aValue);
    check->setAccessibleName(QString(aLabel).remove(u'&'));
    form_->addRow(QString(), check);
    return check;
}

// The index is a position in aItems. Callers that cast an enumeration to this index, and cast it
// back in Values(), depend on the items standing in the order of the enumerators.
QComboBox* TRVADialog::addCombo(const QString& aLabel, const QStringList& aItems, int aIndex) {
    auto* combo = new QComboBox(this);
    combo->addItems(aItems);
    combo->setCurrentIndex(aIndex);
    addRow(aLabel, combo);
    return combo;
}

QLineEdit* TRVADialog::addLine(const QString& aLabel, const QString& aValue) {
    auto* line = new QLineEdit(aValue, this);
    addRow(aLabel, line);
    return line;
}

// Makes a button bound directly to a colour field. A pick is written through aColor at once, not
// when the dialog closes, so the field must live as long as the button can be clicked. Callers
// pass fields of their values_ member, and their Values() starts from a copy of values_, which is
// how the colour gets out.
QPushButton* TRVADialog::addColor(const QString& aLabel, TColor* aColor) {
    auto* button = new QPushButton(this);
    // The pointer is captured, not the colour, so each call shows the field's present value:
    // clNone as the words, pure red as "#ff0000".
    auto show = [button, aColor] {
        const bool none = *aColor == clNone;
        button->setText(none ? QStringLiteral("No colour")
                             : FxnColorToQColor(*aColor).name(QColor::HexRgb));
    };
    show();
    // An unset colour opens the picker on white. Cancelling returns an invalid colour, which
    // leaves the field as it was.
    connect(button, &QPushButton::clicked, this, [this, aColor, show] {
        const QColor chosen = QColorDialog::getColor(
            *aColor == clNone ? QColor(Qt::white) : FxnColorToQColor(*aColor), this);
        if (chosen.isValid()) *aColor = QColorToFxnColor(chosen);
        show();
    });
    addRow(aLabel, button);
    return button;
}

// The gate for closing. Accepting first runs Check; a reason is shown and the function returns, so
// exec() keeps running and the author can correct the input. Cancelling skips the check, and a
// dialog that sets no Check closes at once.
void TRVADialog::done(int aResult) {
    if (aResult == QDialog::Accepted && Check) {
        const QString reason = Check();
        // The text is set even when it is empty, so that a message from an earlier failed attempt
        // is cleared.
        error_->setText(reason);
        error_->setVisible(!reason.isEmpty());
        if (!reason.isEmpty()) return;
    }
    TFxnForm::done(aResult);
}

// ---- font ---------------------------------------------------------------------------------------

TRVAFontDialog::TRVAFontDialog(const TRVAFontValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Font"), aParent), values_(aValues) {
    const TCustomRVFontInfo& f = aValues.Font;
    auto* name = new QFontComboBox(this);
    // The font box may settle on another family when the named one is not installed. Setting the
    // edit text afterwards keeps the document's own name, so an untouched dialog gives back the
    // same font.
    name->setCurrentFont(QFont(f.FontName));
    name->setEditText(f.FontName);
    name_ = name;
    addRow(QStringLiteral("&Font:"), name_);
    // SizeDouble counts half points and the box shows whole ones, rounded down: 21 (10.5 points)
    // appears as 10.
    size_ = addSpin(QStringLiteral("&Size:"), 1, 1638, f.SizeDouble / 2);
    bold_ = addCheck(QStringLiteral("&Bold"), f.Style.Has(fsBold));
    italic_ = addCheck(QStringLiteral("&Italic"), f.Style.Has(fsItalic));
    underline_ = addCheck(QStringLiteral("&Underline"), f.Style.Has(fsUnderline));
    strike_ = addCheck(QStringLiteral("S&trikeout"), f.Style.Has(fsStrikeOut));
    // The item order has to match the values of the script type, since the index is cast from it
    // here and back to it in Values().
    script_ = addCombo(
        QStringLiteral("Sc&ript:"),
        {QStringLiteral("Normal"), QStringLiteral("Subscript"), QStringLiteral("Superscript")},
        int(f.SubSuperScriptType));
    // Both colour buttons write into values_.Font, while values_.Original stays as it came and
    // remains the basis for telling what changed.
    addColor(QStringLiteral("&Color:"), &values_.Font.Color);
    addColor(QStringLiteral("&Highlight:"), &values_.Font.BackColor);
    // Check validates a fresh reading of the controls, the same reading the runner takes after OK,
    // so what is checked is what is given back.
    Check = [this] { return Values().Validate(); };
}

// Starts from values_, which carries the original style, the picked colours and fields that have
// no control here, then lays the controls over it. With SizeDouble 21 the box shows 10: left at 10
// the size remains 21, while 12 gives 24.
TRVAFontValues TRVAFontDialog::Values() const {
    TRVAFontValues v = values_;
    v.Font.FontName = name_->currentText().trimmed();
    // Half points keep their half when the whole points were not changed.
    if (size_->value() != v.Original.SizeDouble / 2) v.Font.SizeDouble = size_->value() * 2;
    v.Font.Style.Set(fsBold, bold_->isChecked());
    v.Font.Style.Set(fsItalic, italic_->isChecked());
    v.Font.Style.Set(fsUnderline, underline_->isChecked());
    v.Font.Style.Set(fsStrikeOut, strike_->isChecked());
    v.Font.SubSuperScriptType = TRVSubSuperScriptType(script_->currentIndex());
    return v;
}

// ---- paragraph ----------------------------------------------------------------------------------

TRVAParagraphDialog::TRVAParagraphDialog(const TRVAParagraphValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Paragraph"), aParent), values_(aValues) {
    const TCustomRVParaInfo& p = aValues.Para;
    // The alignment travels as the item index in both directions, so a new item must be added at
    // the place its enumerator has.
    alignment_ =
        addCombo(QStringLiteral("&Alignment:"),
                 {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center"),
                  QStringLiteral("Justify"), QStringLiteral("Distribute")},
                 int(p.Alignment));
    left_ = addSpin(QStringLiteral("&Left indent:"), 0, 10000, p.LeftIndent);
    right_ = addSpin(QStringLiteral("&Right indent:"), 0, 10000, p.RightIndent);
    // The first line indent may be negative, unlike the left and right indents, which allows a
    // hanging first line.
    first_ = addSpin(QStringLiteral("&First line:"), -10000, 10000, p.FirstIndent);
    before_ = addSpin(QStringLiteral("Space &before:"), 0, 10000, p.SpaceBefore);
    after_ = addSpin(QStringLiteral("Space &after:"), 0, 10000, p.SpaceAfter);
    // A line height that is not a percentage has no figure to show here, so the box starts at 100,
    // and Values() reads that 100 as untouched.
    spacing_ = addSpin(QStringLiteral("Line &spacing (%):"), 50, 1000,
                       p.LineSpacingType == rvlsPercent ? p.LineSpacing : 100);
    together_ =
        addCheck(QStringLiteral("&Keep lines together"), p.Options.Has(rvpaoKeepLinesTogether));
    withNext_ = addCheck(QStringLiteral("Keep with &next"), p.Options.Has(rvpaoKeepWithNext));
    Check = [this] { return Values().Validate(); };
}

TRVAParagraphValues TRVAParagraphDialog::Values() const {
    TRVAParagraphValues v = values_;
    v.Para.Alignment = TRVAlignment(alignment_->currentIndex());
    v.Para.LeftIndent = left_->value();
    v.Para.RightIndent = right_->value();
    v.Para.FirstIndent = first_->value();
    v.Para.SpaceBefore = before_->value();
    v.Para.SpaceAfter = after_->value();
    // For a paragraph with an exact height, leaving 100 keeps both the type and the height, while
    // entering 120 turns it into 120 percent. A paragraph that already uses percent takes the
    // number in the box, 100 included.
    if (v.Original.LineSpacingType != rvlsPercent && spacing_->value() == 100) {
        // An exact or minimum line height the author did not touch stays.
    } else {
        v.Para.LineSpacingType = rvlsPercent;
        v.Para.LineSpacing = spacing_->value();
    }
    // Set() changes single flags, so the paragraph's other options pass through from the original.
    v.Para.Options.Set(rvpaoKeepLinesTogether, together_->isChecked());
    v.Para.Options.Set(rvpaoKeepWithNext, withNext_->isChecked());
    return v;
}

// ---- borders ------------------------------------------------------------------------------------

TRVABorderDialog::TRVABorderDialog(const TRVABorderValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Borders and Shading"), aParent), values_(aValues) {
    const TRVBorder& b = aValues.Border;
    // The style is the item index cast from and to the border style, so these captions follow the
    // order of its enumerators.
    style_ = addCombo(
        QStringLiteral("&Style:"),
        {QStringLiteral("None"), QStringLiteral("Single"), QStringLiteral("Double"),
         QStringLiteral("Triple"), QStringLiteral("Thick inside"), QStringLiteral("Thick outside")},
        int(b.Style));
    width_ = addSpin(QStringLiteral("&Width:"), 0, 100, b.Width);
    addColor(QStringLiteral("&Color:"), &values_.Border.Color);
    left_ = addCheck(QStringLiteral("&Left"), b.VisibleBorders.Left);
    top_ = addCheck(QStringLiteral("&Top"), b.VisibleBorders.Top);
    right_ = addCheck(QStringLiteral("&Right"), b.VisibleBorders.Right);
    bottom_ = addCheck(QStringLiteral("&Bottom"), b.VisibleBorders.Bottom);
    // One box stands for the padding of the four sides and is filled from the left one.
    padding_ = addSpin(QStringLiteral("&Padding:"), 0, 1000, b.BorderOffsets.Left);
    addColor(QStringLiteral("&Background:"), &values_.Background.Color);
    Check = [this] { return Values().Validate(); };
}

TRVABorderValues TRVABorderDialog::Values() const {
    TRVABorderValues v = values_;
    v.Border.Style = TRVBorderStyle(style_->currentIndex());
    v.Border.Width = width_->value();
    // The braces fill the sides by position, in the order left, top, right, bottom; swapping two
    // entries would still compile.
    v.Border.VisibleBorders = {left_->isChecked(), top_->isChecked(), right_->isChecked(),
                               bottom_->isChecked()};
    const int pad = padding_->value();
    v.Border.BorderOffsets = {pad, pad, pad, pad};
    return v;
}

// ---- bullets and numbering
// ------------------------------------------------------------------------

namespace {
// Runs parallel to the captions of the numbers box: entry 2, rvlstUpperAlpha, belongs to "A, B,
// C". A new kind has to be added to both at the same position.
const TRVListType kNumberTypes[] = {rvlstDecimal,    rvlstLowerAlpha, rvlstUpperAlpha,
                                    rvlstLowerRoman, rvlstUpperRoman, rvlstLowerGreek};
}

TRVAListDialog::TRVAListDialog(const TRVAListValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Bullets and Numbering"), aParent), values_(aValues) {
    kind_ =
        addCombo(QStringLiteral("&List:"),
                 {QStringLiteral("None"), QStringLiteral("Bullets"), QStringLiteral("Numbering")},
                 int(aValues.ListKind));
    // A number type missing from the table leaves the index at 0, so the box then shows decimal
    // numbers.
    int typeIndex = 0;
    for (int i = 0; i < int(std::size(kNumberTypes)); ++i)
        if (kNumberTypes[i] == aValues.NumberType) typeIndex = i;
    numbers_ = addCombo(
        QStringLiteral("&Numbers:"),
        {QStringLiteral("1, 2, 3"), QStringLiteral("a, b, c"), QStringLiteral("A, B, C"),
         QStringLiteral("i, ii, iii"), QStringLiteral("I, II, III"), QStringLiteral("α, β, γ")},
        typeIndex);
    start_ = addSpin(QStringLiteral("&Start at:"), 0, 32767, aValues.StartFrom);
    // Levels are shown from 1 and kept from 0: the stored level 0 appears as 1, and a shown 9 is
    // stored as 8.
    level_ = addSpin(QStringLiteral("L&evel:"), 1, 9, aValues.Level + 1);
    Check = [this] { return Values().Validate(); };
}

TRVAListValues TRVAListDialog::Values() const {
    TRVAListValues v = values_;
    v.ListKind = TRVAListValues::Kind(kind_->currentIndex());
    // A combo box with nothing selected answers -1; the lower bound keeps that from indexing
    // before the table.
    v.NumberType = kNumberTypes[std::max(0, numbers_->currentIndex())];
    v.StartFrom = start_->value();
    v.Level = level_->value() - 1;
    return v;
}

// ---- symbol -------------------------------------------------------------------------------------

TRVASymbolDialog::TRVASymbolDialog(const TRVASymbolValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Symbol"), aParent) {
    auto* font = new QFontComboBox(this);
    font->setCurrentFont(QFont(aValues.FontName));
    font->setEditText(aValues.FontName);
    font_ = font;
    addRow(QStringLiteral("&Font:"), font_);
    // The range leaves out the control codes below 0x20 and ends at the last Unicode code point.
    // Surrogates lie inside it, so they are left to Validate().
    code_ = addSpin(QStringLiteral("&Character code:"), 0x20, 0x10FFFF, int(aValues.Code));
    // Base and prefix change only the display: the default code 169 reads as U+a9 or U+A9, while
    // value() still answers 169.
    code_->setDisplayIntegerBase(16);
    code_->setPrefix(QStringLiteral("U+"));
    preview_ = new QLabel(this);
    addRow(QStringLiteral("Preview:"), preview_);
    // Redraws the preview from the controls. The length of 1 is needed because c is a single
    // character without a terminator; a code above 0xFFFF becomes two UTF-16 units in the string.
    auto update = [this] {
        const char32_t c = char32_t(code_->value());
        preview_->setFont(QFont(font_->currentText(), 24));
        preview_->setText(QString::fromUcs4(&c, 1));
    };
    connect(code_, &QSpinBox::valueChanged, this, update);
    connect(font_, &QComboBox::currentTextChanged, this, update);
    // The controls got their start values before the signals were connected, so the first preview
    // has to be drawn by hand.
    update();
    Check = [this] { return Values().Validate(); };
}

// Built from scratch rather than from a stored copy, since the two controls cover both fields of
// the record.
TRVASymbolValues TRVASymbolDialog::Values() const {
    TRVASymbolValues v;
    v.FontName = font_->currentText().trimmed();
    v.Code = char32_t(code_->value());
    return v;
}

// ---- hyperlink ----------------------------------------------------------------------------------

TRVAHyperlinkDialog::TRVAHyperlinkDialog(const TRVAHyperlinkValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Hyperlink"), aParent), values_(aValues) {
    text_ = addLine(QStringLiteral("&Text:"), aValues.Text);
    // While a link is being edited only its target can change, so the text is shown but locked.
    // Values() still reads it and returns it as it came.
    text_->setReadOnly(aValues.Editing);
    target_ = addLine(QStringLiteral("T&arget:"), aValues.Target);
    Check = [this] { return Values().Validate(); };
}

TRVAHyperlinkValues TRVAHyperlinkDialog::Values() const {
    TRVAHyperlinkValues v = values_;
    v.Text = text_->text();
    v.Target = target_->text();
    return v;
}

// ---- anchors ------------------------------------------------------------------------------------

TRVAAnchorDialog::TRVAAnchorDialog(const TRVAAnchorValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Bookmarks"), aParent), values_(aValues) {
    existing_ = new QListWidget(this);
    existing_->addItems(aValues.Existing);
    addRow(QStringLiteral("Existing:"), existing_);
    name_ = new QLineEdit(aValues.Name, this);
    nameLabel_ = new QLabel(QStringLiteral("Bookmark name:"), this);
    nameLabel_->setBuddy(name_);
    name_->setAccessibleName(QStringLiteral("Bookmark name"));
    // This row is built by hand instead of through addRow() so that the label is kept in
    // nameLabel_. The casts rely on the base constructor having put the form layout first into a
    // vertical box layout; a change there must be followed here.
    static_cast<QFormLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout())
        ->addRow(nameLabel_, name_);
    Check = [this] { return Values().Validate(); };
}

// The list of existing names is for reading only: selecting an entry has no effect on the result,
// while Existing travels along in the copy so that validation can use it.
TRVAAnchorValues TRVAAnchorDialog::Values() const {
    TRVAAnchorValues v = values_;
    v.Name = name_->text();
    return v;
}

// ---- tables -------------------------------------------------------------------------------------

TRVAInsertTableDialog::TRVAInsertTableDialog(const TRVAInsertTableValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Insert Table"), aParent) {
    // The upper limits come from the record's own constants, so the boxes and the values share one
    // definition.
    rows_ = addSpin(QStringLiteral("&Rows:"), 1, TRVAInsertTableValues::kMaxRows, aValues.Rows);
    cols_ = addSpin(QStringLiteral("&Columns:"), 1, TRVAInsertTableValues::kMaxCols, aValues.Cols);
    width_ = addSpin(QStringLiteral("&Width (%, 0 automatic):"), 0, 100, aValues.WidthPercent);
    border_ = addSpin(QStringLiteral("&Border width:"), 0, 20, aValues.BorderWidth);
    Check = [this] { return Values().Validate(); };
}

TRVAInsertTableValues TRVAInsertTableDialog::Values() const {
    // The braces fill the record by position, so this order must follow the field order Rows,
    // Cols, WidthPercent, BorderWidth. All four are integers, and a mix-up would compile silently.
    return {rows_->value(), cols_->value(), width_->value(), border_->value()};
}

TRVATablePropertiesDialog::TRVATablePropertiesDialog(const TRVATablePropertiesValues& aValues,
                                                     QWidget* aParent)
    : TRVADialog(QStringLiteral("Table Properties"), aParent), values_(aValues) {
    width_ = addSpin(QStringLiteral("&Width (%, 0 automatic):"), 0, 100, aValues.WidthPercent);
    border_ = addSpin(QStringLiteral("&Border width:"), 0, 100, aValues.BorderWidth);
    cellBorder_ = addSpin(QStringLiteral("&Cell border width:"), 0, 100, aValues.CellBorderWidth);
    padding_ = addSpin(QStringLiteral("Cell &padding:"), 0, 1000, aValues.CellPadding);
    spacing_ = addSpin(QStringLiteral("Cell &spacing:"), 0, 1000, aValues.CellSpacing);
    // Heading rows cannot exceed the table's rows: with a RowCount of 3 the box allows 0 to 3. The
    // lower bound of 0 keeps the range valid if the count were negative.
    heading_ = addSpin(QStringLiteral("&Heading rows:"), 0, std::max(0, aValues.RowCount),
                       aValues.HeadingRowCount);
    addColor(QStringLiteral("Co&lor:"), &values_.Color);
    Check = [this] { return Values().Validate(); };
}

TRVATablePropertiesValues TRVATablePropertiesDialog::Values() const {
    // The copy carries RowCount, which has no control, and the colour its button wrote into
    // values_.
    TRVATablePropertiesValues v = values_;
    v.WidthPercent = width_->value();
    v.BorderWidth = border_->value();
    v.CellBorderWidth = cellBorder_->value();
    v.CellPadding = padding_->value();
    v.CellSpacing = spacing_->value();
    v.HeadingRowCount = heading_->value();
    return v;
}

TRVASplitCellsDialog::TRVASplitCellsDialog(const TRVASplitCellsValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Split Cells"), aParent) {
    cols_ = addSpin(QStringLiteral("&Columns:"), 1, TRVASplitCellsValues::kMax, aValues.Cols);
    rows_ = addSpin(QStringLiteral("&Rows:"), 1, TRVASplitCellsValues::kMax, aValues.Rows);
    Check = [this] { return Values().Validate(); };
}

TRVASplitCellsValues TRVASplitCellsDialog::Values() const {
    // Rows come first because the record declares them first, although the dialog shows the
    // columns above the rows.
    return {rows_->value(), cols_->value()};
}

TRVASortDialog::TRVASortDialog(const TRVASortValues& aValues, QWidget* aParent)
    : TRVADialog(QStringLiteral("Sort"), aParent), values_(aValues) {
    column_ = addCombo(QStringLiteral("Sort &by:"), aValues.Columns, aValues.Column);
    // Position 0 means ascending, and Values() tests for just that position, so the two items must
    // not change places.
    order_ = addCombo(QStringLiteral("&Order:"),
                      {QStringLiteral("Ascending"), QStringLiteral("Descending")},
                      aValues.Ascending ? 0 : 1);
    skip_ = addCheck(QStringLiteral("&Header row stays"), aValues.SkipFirstRow);
    Check = [this] { return Values().Validate(); };
}

TRVASortValues TRVASortDialog::Values() const {
    TRVASortValues v = values_;
    // The column is the position in Columns, counted from 0; with no columns to offer it is -1.
    v.Column = column_->currentIndex();
    v.Ascending = order_->currentIndex() == 0;
    v.SkipFirstRow = skip_->isChecked();
    return v;
}

// ---- paste special ------------------------------------------------------------------------------

TRVAPasteSpecialDialog::TRVAPasteSpecialDialog(const TRVAPasteSpecialValues& aValues,
                                               QWidget* aParent)
    : TRVADialog(QStringLiteral("Paste Special"), aParent), values_(aValues) {
    formats_ = new QListWidget(this);
    // Captions are added in the order of Formats, so the row number serves as the index into that
    // vector.
    for (const auto& f : aValues.Formats) formats_->addItem(f.Caption);
    formats_->setCurrentRow(aValues.Chosen);
    addRow(QStringLiteral("&As:"), formats_);
    // A double click takes the same way as OK, through done() and its check.
    connect(formats_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    Check = [this] { return Values().Validate(); };
}

TRVAPasteSpecialValues TRVAPasteSpecialDialog::Values() const {
    TRVAPasteSpecialValues v = values_;
    // With no row selected this is -1, so the index has to be checked before Formats is accessed
    // with it.
    v.Chosen = formats_->currentRow();
    return v;
}

// ---- style templates ----------------------------------------------------------------------------

TRVAStyleTemplatesDialog::TRVAStyleTemplatesDialog(const TRVStyleTemplateCollection& aTemplates,
                                                   QWidget* aParent)
    : TRVADialog(QStringLiteral("Styles"), aParent), templates_(aTemplates) {
    list_ = new QListWidget(this);
    addRow(QStringLiteral("&Styles:"), list_);
    auto* add = new QPushButton(QStringLiteral("&Add"), this);
    add->setAccessibleName(QStringLiteral("Add"));
    addRow(QString(), add);
    // Needed again because addRow() has just replaced the accessible name with one made from its
    // empty label.
    add->setAccessibleName(QStringLiteral("Add"));
    name_ = addLine(QStringLiteral("&Name:"), QString());
    kind_ = addCombo(
        QStringLiteral("&Kind:"),
        {QStringLiteral("Paragraph and text"), QStringLiteral("Paragraph"), QStringLiteral("Text")},
        0);
    parent_ = addCombo(QStringLiteral("&Parent:"), {}, 0);
    next_ = addCombo(QStringLiteral("N&ext:"), {}, 0);
    quick_ = addCheck(QStringLiteral("&Quick access"), true);
    fill();
    // The test against currentId_ keeps the template already being edited from being loaded again,
    // which would discard what was typed into its fields.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < templates_.Count() && templates_[row].Id != currentId_)
            SelectTemplate(row);
    });
    connect(add, &QPushButton::clicked, this, [this] {
        // The present fields must be valid before a new template is added; otherwise the reason is
        // shown and nothing is added.
        if (currentId_ >= 0 && !TakeCurrent()) return;
        TRVStyleTemplate& t = templates_.Add();
        // The new id must be current before the lists are rebuilt. fill() resets the parent and
        // next boxes to "(none)", and if the old id were still current, SelectTemplate() would
        // take those emptied boxes into the old template.
        currentId_ = t.Id;
        fill();
        SelectTemplate(templates_.IndexOfId(t.Id));
    });
    // Unlike the other dialogs, this check also stores: on OK the fields still open are applied to
    // the copy. On failure TakeCurrent() has already put the reason into the message label, from
    // where it is handed to done().
    Check = [this] { return TakeCurrent() ? QString() : ErrorLabel()->text(); };
    if (templates_.Count() > 0) SelectTemplate(0);
}

// Rebuilds the list and both boxes from the collection. The boxes end up on "(none)" whatever they
// showed before, so a template has to be selected afterwards to make them match again.
void TRVAStyleTemplatesDialog::fill() {
    // Clearing the list changes its current row; with signals on, that could call SelectTemplate()
    // in the middle of the rebuild.
    const QSignalBlocker block(list_);
    list_->clear();
    parent_->clear();
    next_->clear();
    // Each box item carries the template's id as its data, with -1 for none. Rows in the boxes are
    // therefore one ahead of the collection, and code should go by the data, not by the index.
    parent_->addItem(QStringLiteral("(none)"), -1);
    next_->addItem(QStringLiteral("(none)"), -1);
    for (int i = 0; i < templates_.Count(); ++i) {
        const TRVStyleTemplate& t = templates_[i];
        list_->addItem(t.Name);
        parent_->addItem(t.Name, t.Id);
        next_->addItem(t.Name, t.Id);
    }
}

// Loads a template into the fields after taking the ones being left. If those are refused, the
// switch is given up and the fields keep the author's input.
void TRVAStyleTemplatesDialog::SelectTemplate(int aRow) {
    if (aRow < 0 || aRow >= templates_.Count()) return;
    if (currentId_ >= 0 && currentId_ != templates_[aRow].Id && !TakeCurrent()) return;
    // Read only after TakeCurrent(), so that the record reflects whatever the step before has just
    // applied.
    const TRVAStyleTemplateValues v = TRVAStyleTemplateValues::From(templates_[aRow]);
    currentId_ = v.Id;
    // Moving the row from code must not come back through the row handler.
    const QSignalBlocker block(list_);
    list_->setCurrentRow(aRow);
    name_->setText(v.Name);
    kind_->setCurrentIndex(int(v.Kind));
    // findData() answers -1 for an id that is not in the box; the lower bound turns that into item
    // 0, "(none)".
    parent_->setCurrentIndex(std::max(0, parent_->findData(v.ParentId)));
    next_->setCurrentIndex(std::max(0, next_->findData(v.NextId)));
    quick_->setChecked(v.QuickAccess);
}

// Collects the fields without checking them. Parent and next come from the item data, so they are
// ids and not positions.
TRVAStyleTemplateValues TRVAStyleTemplatesDialog::Current() const {
    TRVAStyleTemplateValues v;
    v.Id = currentId_;
    v.Name = name_->text();
    v.Kind = TRVStyleTemplateKind(kind_->currentIndex());
    v.ParentId = parent_->currentData().toInt();
    v.NextId = next_->currentData().toInt();
    v.QuickAccess = quick_->isChecked();
    return v;
}

// Checks the open fields against the collection and applies them, answering false with the reason
// shown when they cannot be taken. With no current template there is nothing to take, and that
// counts as success.
bool TRVAStyleTemplatesDialog::TakeCurrent() {
    if (currentId_ < 0) return true;
    const TRVAStyleTemplateValues v = Current();
    const QString reason = v.Validate(templates_);
    ErrorLabel()->setText(reason);
    ErrorLabel()->setVisible(!reason.isEmpty());
    if (!reason.isEmpty()) return false;
    v.Apply(templates_);
    const int row = templates_.IndexOfId(currentId_);
    // Only the caption of the row is refreshed, so the selection and the list stay as they are.
    // The name is trimmed, so "  Title " is listed as "Title".
    if (row >= 0 && list_->item(row)) list_->item(row)->setText(v.Name.trimmed());
    return true;
}

TRVAStyleInspectorDialog::TRVAStyleInspectorDialog(const TRVAStyleInspectorValues& aValues,
                                                   QWidget* aParent)
    : TRVADialog(QStringLiteral("Style Inspector"), aParent) {
    // The inspector only displays its lines: it has no Values() and sets no Check, so OK and
    // Cancel both just close it.
    auto* para = new QListWidget(this);
    para->addItems(aValues.ParagraphLines);
    addRow(QStringLiteral("Paragraph:"), para);
    auto* text = new QListWidget(this);
    text->addItems(aValues.TextLines);
    addRow(QStringLiteral("Text:"), text);
}

// ---- note editor --------------------------------------------------------------------------------

TRVANoteEditorDialog::TRVANoteEditorDialog(TCustomRVNoteItemInfo& aNote, TRVStyle& aStyle,
                                           QWidget* aParent)
    : TRVADialog(QStringLiteral("Edit Note"), aParent), note_(aNote) {
    doc_ = std::make_unique<TRVDocument>(&aStyle);
    for (const auto& item : aNote.Document->Items) {
        doc_->Items.push_back(item->Clone());
        // Nested data, such as that inside an item, must name the working document as its parent
        // and not the note's document it was cloned from.
        for (TCustomRVData* sub : doc_->Items.back()->GetSubRVDataList()) sub->Parent = doc_.get();
    }
    editor_ = std::make_unique<TRVEditor>(*doc_);
    control_ = new TRVEditControl(this);
    control_->SetEditor(editor_.get());
    control_->setMinimumSize(360, 160);
    addRow(QStringLiteral("&Note:"), control_);
    // The caret starts behind the last item, so that typing continues the note.
    editor_->SetCaret(doc_->ItemCount() - 1, editor_->ItemEndOffset(doc_->ItemCount() - 1));
}

// Defined here, where the document and editor types are complete, as their unique pointers need
// when they delete.
TRVANoteEditorDialog::~TRVANoteEditorDialog() = default;

// Replaces the note's contents by moving the edited items over. Call it once, after the dialog was
// accepted: the working document is empty afterwards, and a second call would clear the note and
// have nothing to put in.
void TRVANoteEditorDialog::WriteBack() {
    note_.Document->Items.clear();
    for (auto& item : doc_->Items) {
        // The parent is set before the move, because item no longer holds anything after it.
        for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = note_.Document.get();
        note_.Document->Items.push_back(std::move(item));
    }
    // The moved-from entries are dropped so that the working document keeps no empty items.
    doc_->Items.clear();
}

// ---- the runners --------------------------------------------------------------------------------

namespace {

// Shows a dialog made for values and reads them back on OK.
template <class Dialog, class Values>
std::function<bool(Values&)> runner(TRVAControlPanel& panel, QWidget* parent) {
    // The panel is captured by reference and the parent as a pointer, so both must outlive the
    // returned function, which may be called many times and builds a new dialog on each call.
    return [&panel, parent](Values& values) {
        Dialog dialog(values, parent);
        // The panel gets the dialog once its controls are built and before it is shown.
        panel.FormCreated(&dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        // Reached only after the dialog's check has passed; on Cancel the caller's values are not
        // touched.
        values = dialog.Values();
        return true;
    };
}

}  // namespace

// Fills the table of functions through which the actions ask the author. Dialogs with a plain
// record share the runner template; the others are written out because they return something else,
// nothing, or write into the object itself.
TRVADialogRunners RVAWidgetDialogs(TRVAControlPanel& aPanel, QWidget* aParent) {
    TRVADialogRunners r;
    r.Font = runner<TRVAFontDialog, TRVAFontValues>(aPanel, aParent);
    r.Paragraph = runner<TRVAParagraphDialog, TRVAParagraphValues>(aPanel, aParent);
    r.Border = runner<TRVABorderDialog, TRVABorderValues>(aPanel, aParent);
    r.List = runner<TRVAListDialog, TRVAListValues>(aPanel, aParent);
    r.Symbol = runner<TRVASymbolDialog, TRVASymbolValues>(aPanel, aParent);
    r.Hyperlink = runner<TRVAHyperlinkDialog, TRVAHyperlinkValues>(aPanel, aParent);
    r.Anchor = runner<TRVAAnchorDialog, TRVAAnchorValues>(aPanel, aParent);
    r.InsertTable = runner<TRVAInsertTableDialog, TRVAInsertTableValues>(aPanel, aParent);
    r.TableProperties =
        runner<TRVATablePropertiesDialog, TRVATablePropertiesValues>(aPanel, aParent);
    r.SplitCells = runner<TRVASplitCellsDialog, TRVASplitCellsValues>(aPanel, aParent);
    r.Sort = runner<TRVASortDialog, TRVASortValues>(aPanel, aParent);
    r.PasteSpecial = runner<TRVAPasteSpecialDialog, TRVAPasteSpecialValues>(aPanel, aParent);
    // Written by hand because the dialog gives back a whole collection through Templates() instead
    // of a record through Values().
    r.StyleTemplates = [&aPanel, aParent](TRVStyleTemplateCollection& templates) {
        TRVAStyleTemplatesDialog dialog(templates, aParent);
        aPanel.FormCreated(&dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        templates = dialog.Templates();
        return true;
    };
    // The dialog's result is ignored, since there is nothing to apply.
    r.StyleInspector = [&aPanel, aParent](const TRVAStyleInspectorValues& values) {
        TRVAStyleInspectorDialog dialog(values, aParent);
        aPanel.FormCreated(&dialog);
        dialog.exec();
    };
    // Here an unset colour starts the picker on black. False means the author cancelled, and the
    // colour then stays as it was.
    r.Color = [aParent](TColor& color) {
        const QColor chosen = QColorDialog::getColor(
            color == clNone ? QColor(Qt::black) : FxnColorToQColor(color), aParent);
        if (!chosen.isValid()) return false;
        color = QColorToFxnColor(chosen);
        return true;
    };
    // An empty text is the answer for cancelling, so callers must test for it before opening
    // anything.
    r.OpenFile = [aParent](const QString& filter) {
        QFileDialog dialog(aParent, QString(), QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };
    // The edited items go back only on OK and while the dialog still exists, since it owns them
    // until WriteBack() moves them into the note.
    r.EditNote = [&aPanel, aParent](TCustomRVNoteItemInfo& note, TRVStyle& style) {
        TRVANoteEditorDialog dialog(note, style, aParent);
        aPanel.FormCreated(&dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        dialog.WriteBack();
        return true;
    };
    return r;
}

}  // namespace fxn
