// The text layout dialog of a report level.
#include "shell/templates/w_Cli_ReportTemplateTextLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ColorBox.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/FontComboBox.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

using uitext::T;

// Builds a checkable button owned by aParent, which deletes it. The caption goes through T() once
// each for the text, the accessible name and the tooltip, while aName stays untranslated so the
// object can be found under any interface language. Exclusivity is left to the caller: only the
// alignment buttons turn it on.
QToolButton* Toggle(QWidget* aParent, const char* aName, const char* aCaption) {
    auto* b = new QToolButton(aParent);
    b->setObjectName(QLatin1String(aName));
    b->setText(T(aCaption));
    b->setAccessibleName(T(aCaption));
    b->setToolTip(T(aCaption));
    b->setCheckable(true);
    return b;
}

}  // namespace

// Builds the controls first and connects their signals last, so filling the combo boxes runs no
// handler. The document is built on the style and the editor on the document. Since C++
// initialises members in declaration order, the class must declare FStyle, FPreview and FEditor in
// that sequence. Nothing is shown of a level until Prepare runs.
TwinReportTemplateTextLayout::TwinReportTemplateTextLayout(QWidget* aParent)
    : TFxnForm(aParent),
      FStyle(std::make_unique<TRVStyle>()),
      FPreview(std::make_unique<TRVDocument>(FStyle.get())),
      FEditor(std::make_unique<TRVEditor>(*FPreview)) {
    setObjectName(QStringLiteral("winReportTemplateTextLayout"));
    setWindowTitle(T("Text layout"));
    setAccessibleName(windowTitle());
    auto* root = new QVBoxLayout(this);
    // No margins here, so the header reaches the window edges; the body grid below sets its own.
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, T("Specify the text layout"), T("Adjust font, paragraph and border settings."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 135)));
    auto* body = new QGridLayout;
    body->setContentsMargins(10, 8, 10, 10);
    // Makes a narrow field for a pixel value. It sets no validator, so any text can be typed and
    // IntegerOf has to turn it into a number. The field starts as a child of the dialog and moves
    // to its group box once its row is added to that box's form.
    const auto number = [this](const char* aName, const char* aCaption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(aName));
        e->setAccessibleName(T(aCaption));
        e->setMaximumWidth(70);
        return e;
    };
    // The row layout has no parent at this point; the form it is added to takes ownership of it.
    // The stretch keeps the unit label next to the field instead of letting the two spread across
    // the column.
    const auto withUnit = [this](QWidget* aField) {
        auto* row = new QHBoxLayout;
        row->addWidget(aField);
        row->addWidget(new QLabel(T("px"), this));
        row->addStretch(1);
        return row;
    };

    // Font settings.
    auto* font = new QGroupBox(T("Font settings"), this);
    font->setAccessibleName(T("Font settings"));
    auto* fontForm = new QFormLayout(font);
    cbFont = new ui::FontComboBox(font);
    cbFont->setObjectName(QStringLiteral("cbFont"));
    cbFont->setAccessibleName(T("Font :"));
    // This combo box may have no line edit, hence the test. The size and numbering boxes need
    // none, because setEditable(true) has just given them one.
    if (cbFont->lineEdit()) cbFont->lineEdit()->setAccessibleName(T("Font :"));
    fontForm->addRow(T("Font :"), cbFont);
    cbSize = new QComboBox(font);
    cbSize->setObjectName(QStringLiteral("cbSize"));
    cbSize->setAccessibleName(T("Size :"));
    // Must come before the lineEdit() call below, which would return null on a box that is not
    // editable. It also lets the user type a size that is not among the choices.
    cbSize->setEditable(true);
    cbSize->addItems(TFxnTextLayoutLogic::SizeChoices());
    cbSize->lineEdit()->setAccessibleName(T("Size :"));
    fontForm->addRow(T("Size :"), cbSize);
    auto* formatting = new QHBoxLayout;
    btnBold = Toggle(font, "btnBold", "Bold");
    btnItalic = Toggle(font, "btnItalic", "Italic");
    btnUnderline = Toggle(font, "btnUnderline", "Underline");
    for (QToolButton* b : {btnBold, btnItalic, btnUnderline}) formatting->addWidget(b);
    formatting->addStretch(1);
    fontForm->addRow(T("Formatting :"), formatting);
    // A box of its own gives the alignment buttons a common parent, which is what auto-exclusivity
    // works on, and lets ShowLevel hide all four with one call.
    grpAlignment = new QGroupBox(font);
    grpAlignment->setFlat(true);
    grpAlignment->setAccessibleName(T("Alignment :"));
    auto* alignment = new QHBoxLayout(grpAlignment);
    alignment->setContentsMargins(0, 0, 0, 0);
    btnAlignLeft = Toggle(grpAlignment, "btnAlignLeft", "Align Left");
    btnAlignCenter = Toggle(grpAlignment, "btnAlignCenter", "Align Center");
    btnAlignRight = Toggle(grpAlignment, "btnAlignRight", "Align Right");
    btnAlignJustify = Toggle(grpAlignment, "btnAlignJustify", "Align Justify");
    for (QToolButton* b : {btnAlignLeft, btnAlignCenter, btnAlignRight, btnAlignJustify}) {
        // Checking one button unchecks the others under the same parent, and a click on the
        // checked one does not release it, so an alignment stays chosen once one has been set.
        b->setAutoExclusive(true);
        alignment->addWidget(b);
    }
    alignment->addStretch(1);
    auto* lblAlignment = new QLabel(T("Alignment :"), font);
    fontForm->addRow(lblAlignment, grpAlignment);
    cbBackground = new ui::ColorBox(font, true);
    cbBackground->setObjectName(QStringLiteral("cbBackground"));
    cbBackground->setAccessibleName(T("Background color :"));
    fontForm->addRow(T("Background color :"), cbBackground);
    cbColor = new ui::ColorBox(font, false);
    cbColor->setObjectName(QStringLiteral("cbColor"));
    cbColor->setAccessibleName(T("Color :"));
    fontForm->addRow(T("Color :"), cbColor);
    body->addWidget(font, 0, 0);

    // Paragraph settings.
    auto* para = new QGroupBox(T("Paragraph settings"), this);
    para->setAccessibleName(T("Paragraph settings"));
    auto* paraForm = new QFormLayout(para);
    edIndentLeft = number("edIndentLeft", "Left indent :");
    edIndentRight = number("edIndentRight", "Right indent :");
    edSpaceBefore = number("edSpaceBefore", "Space before :");
    edSpaceAfter = number("edSpaceAfter", "Space after :");
    paraForm->addRow(T("Left indent :"), withUnit(edIndentLeft));
    paraForm->addRow(T("Right indent :"), withUnit(edIndentRight));
    paraForm->addRow(T("Space before :"), withUnit(edSpaceBefore));
    paraForm->addRow(T("Space after :"), withUnit(edSpaceAfter));
    cbNumbering = new QComboBox(para);
    cbNumbering->setObjectName(QStringLiteral("cbNumbering"));
    cbNumbering->setAccessibleName(T("Numbering format :"));
    cbNumbering->setEditable(true);
    cbNumbering->addItems(TFxnTextLayoutLogic::NumberingChoices());
    cbNumbering->lineEdit()->setAccessibleName(T("Numbering format :"));
    paraForm->addRow(T("Numbering format :"), cbNumbering);
    chkPageBreak = new QCheckBox(T("Page break before"), para);
    chkPageBreak->setObjectName(QStringLiteral("chkPageBreak"));
    chkPageBreak->setAccessibleName(T("Page break before"));
    paraForm->addRow(chkPageBreak);
    // Holds the check box and the leader field together, so that ShowLevel can hide both at once
    // when a title is edited.
    grpPageNumber = new QGroupBox(para);
    grpPageNumber->setFlat(true);
    grpPageNumber->setAccessibleName(T("Show page number"));
    auto* pageNumber = new QFormLayout(grpPageNumber);
    pageNumber->setContentsMargins(0, 0, 0, 0);
    chkShowPageNumber = new QCheckBox(T("Show page number"), grpPageNumber);
    chkShowPageNumber->setObjectName(QStringLiteral("chkShowPageNumber"));
    chkShowPageNumber->setAccessibleName(T("Show page number"));
    pageNumber->addRow(chkShowPageNumber);
    edLeader = new QLineEdit(grpPageNumber);
    edLeader->setObjectName(QStringLiteral("edLeader"));
    edLeader->setAccessibleName(T("Leader character :"));
    // Limits setText as well as typing: a stored leader of two characters would be shown cut to
    // its first.
    edLeader->setMaxLength(1);
    edLeader->setMaximumWidth(40);
    pageNumber->addRow(T("Leader character :"), edLeader);
    paraForm->addRow(grpPageNumber);
    body->addWidget(para, 0, 1);

    // Borders.
    auto* borders = new QGroupBox(T("Borders"), this);
    borders->setAccessibleName(T("Borders"));
    auto* bordersForm = new QFormLayout(borders);
    auto* visible = new QHBoxLayout;
    btnBorderTop = Toggle(borders, "btnBorderTop", "Top border");
    btnBorderBottom = Toggle(borders, "btnBorderBottom", "Bottom border");
    btnBorderLeft = Toggle(borders, "btnBorderLeft", "Left border");
    btnBorderRight = Toggle(borders, "btnBorderRight", "Right border");
    for (QToolButton* b : {btnBorderTop, btnBorderBottom, btnBorderLeft, btnBorderRight})
        visible->addWidget(b);
    visible->addStretch(1);
    bordersForm->addRow(T("Visible borders :"), visible);
    cbBorderColor = new ui::ColorBox(borders, true);
    cbBorderColor->setObjectName(QStringLiteral("cbBorderColor"));
    cbBorderColor->setAccessibleName(T("Border color :"));
    bordersForm->addRow(T("Border color :"), cbBorderColor);
    edBorderSize = number("edBorderSize", "Border size :");
    edOffsetTop = number("edOffsetTop", "Offset top :");
    edOffsetBottom = number("edOffsetBottom", "Offset bottom :");
    edOffsetLeft = number("edOffsetLeft", "Offset left :");
    edOffsetRight = number("edOffsetRight", "Offset right :");
    bordersForm->addRow(T("Border size :"), withUnit(edBorderSize));
    bordersForm->addRow(T("Offset top :"), withUnit(edOffsetTop));
    bordersForm->addRow(T("Offset bottom :"), withUnit(edOffsetBottom));
    bordersForm->addRow(T("Offset left :"), withUnit(edOffsetLeft));
    bordersForm->addRow(T("Offset right :"), withUnit(edOffsetRight));
    body->addWidget(borders, 1, 0);

    // Preview.
    auto* preview = new QGroupBox(T("Preview"), this);
    preview->setAccessibleName(T("Preview"));
    auto* previewLayout = new QVBoxLayout(preview);
    rvPreview = new TRVEditControl(preview);
    rvPreview->setObjectName(QStringLiteral("rvPreview"));
    rvPreview->setAccessibleName(T("Preview"));
    rvPreview->SetReadOnly(true);
    // The control gets a plain pointer while FEditor keeps ownership, so the destructor has to
    // take it back before the editor is deleted.
    rvPreview->SetEditor(FEditor.get());
    previewLayout->addWidget(rvPreview);
    body->addWidget(preview, 1, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnOk, btnCancel) = ui::addOkCancelButtons(this, footer, T("OK"), T("Cancel"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Row 2, column 0, one row high and two columns wide: the buttons run below both columns of
    // group boxes.
    body->addLayout(footer, 2, 0, 1, 2);
    root->addLayout(body, 1);

    // Each change goes into the private level at once.
    const auto changed = [this](auto&& anApply) {
        // Wraps a handler for any signal. The variadic parameters swallow whatever the signal
        // passes, since each handler reads its control instead. While ShowLevel fills the
        // controls, FShowing stops both the write to FLevel and the rebuild. anApply is captured
        // by value because the wrapper runs long after this constructor has returned.
        return [this, anApply](auto&&...) {
            if (FShowing) return;
            anApply();
            RebuildPreview();
        };
    };
    connect(cbFont, &ui::FontComboBox::FontChosen, this,
            changed([this] { FLevel.Font = cbFont->FontName(); }));
    // This signal reports picks from the list and each edit of the text alike, so SizeOf also gets
    // half-typed values.
    connect(cbSize, &QComboBox::currentTextChanged, this,
            changed([this] { FLevel.Size = TFxnTextLayoutLogic::SizeOf(cbSize->currentText()); }));
    // Pairs each button with the member of FLevel it switches, so one loop connects all seven. A
    // new on/off setting needs a row here and a matching setChecked in ShowLevel.
    const std::pair<QToolButton*, bool TFxnReportTemplateFontInfo::*> flags[] = {
        {btnBold, &TFxnReportTemplateFontInfo::Bold},
        {btnItalic, &TFxnReportTemplateFontInfo::Italic},
        {btnUnderline, &TFxnReportTemplateFontInfo::Underline},
        {btnBorderTop, &TFxnReportTemplateFontInfo::BorderTop},
        {btnBorderBottom, &TFxnReportTemplateFontInfo::BorderBottom},
        {btnBorderLeft, &TFxnReportTemplateFontInfo::BorderLeft},
        {btnBorderRight, &TFxnReportTemplateFontInfo::BorderRight}};
    for (const auto& [button, field] : flags) {
        // The handler captures these copies, not the bindings, which refer to a table that is gone
        // when the constructor ends.
        QToolButton* b = button;
        auto f = field;
        connect(b, &QToolButton::toggled, this,
                changed([this, b, f] { FLevel.*f = b->isChecked(); }));
    }
    const std::pair<QToolButton*, TRVAlignment> aligns[] = {{btnAlignLeft, rvaLeft},
                                                            {btnAlignCenter, rvaCenter},
                                                            {btnAlignRight, rvaRight},
                                                            {btnAlignJustify, rvaJustify}};
    for (const auto& [button, align] : aligns) {
        QToolButton* b = button;
        const TRVAlignment a = align;
        // Going from left to right toggles two buttons: left reports unchecked, right reports
        // checked. Only the checked one may write, or the button being released would store its
        // own alignment. The preview is rebuilt for both signals, the last time with the new
        // value.
        connect(b, &QToolButton::toggled, this, changed([this, b, a] {
                    if (b->isChecked()) FLevel.Align = a;
                }));
    }
    const std::pair<ui::ColorBox*, TColor TFxnReportTemplateFontInfo::*> colours[] = {
        {cbBackground, &TFxnReportTemplateFontInfo::BackgroundColor},
        {cbColor, &TFxnReportTemplateFontInfo::Color},
        {cbBorderColor, &TFxnReportTemplateFontInfo::BorderColor}};
    for (const auto& [box, field] : colours) {
        ui::ColorBox* c = box;
        auto f = field;
        // An invalid QColor stands for no colour and is stored as kFxnClNone. ShowLevel makes the
        // opposite conversion, so the two must stay in step.
        connect(c, &ui::ColorBox::ColorChosen, this, changed([this, c, f] {
                    FLevel.*f = c->Color().isValid() ? QColorToFxnColor(c->Color()) : kFxnClNone;
                }));
    }
    const std::pair<QLineEdit*, int TFxnReportTemplateFontInfo::*> integers[] = {
        {edIndentLeft, &TFxnReportTemplateFontInfo::IndentLeft},
        {edIndentRight, &TFxnReportTemplateFontInfo::IndentRight},
        {edSpaceBefore, &TFxnReportTemplateFontInfo::SpaceBefore},
        {edSpaceAfter, &TFxnReportTemplateFontInfo::SpaceAfter},
        {edBorderSize, &TFxnReportTemplateFontInfo::BorderSize},
        {edOffsetTop, &TFxnReportTemplateFontInfo::BorderOffsetTop},
        {edOffsetBottom, &TFxnReportTemplateFontInfo::BorderOffsetBottom},
        {edOffsetLeft, &TFxnReportTemplateFontInfo::BorderOffsetLeft},
        {edOffsetRight, &TFxnReportTemplateFontInfo::BorderOffsetRight}};
    for (const auto& [edit, field] : integers) {
        QLineEdit* e = edit;
        auto f = field;
        // Fires on each keystroke: typing 12 passes "1" and then "12" to IntegerOf, and clearing
        // the field passes an empty text.
        connect(e, &QLineEdit::textChanged, this,
                changed([this, e, f] { FLevel.*f = TFxnTextLayoutLogic::IntegerOf(e->text()); }));
    }
    // The box is editable, so the format is stored exactly as typed, whether or not it is among
    // the choices.
    connect(cbNumbering, &QComboBox::currentTextChanged, this,
            changed([this] { FLevel.NumberingFormat = cbNumbering->currentText(); }));
    connect(chkPageBreak, &QCheckBox::toggled, this,
            changed([this] { FLevel.PageBreakBefore = chkPageBreak->isChecked(); }));
    connect(chkShowPageNumber, &QCheckBox::toggled, this,
            changed([this] { FLevel.ShowPageNumber = chkShowPageNumber->isChecked(); }));
    connect(edLeader, &QLineEdit::textChanged, this,
            changed([this] { FLevel.LeaderChar = edLeader->text(); }));

    resize(760, 620);
    KeepFormSize();
}

// Members are destroyed after this body but before the base class, and it is the base that deletes
// the child widgets. For that while the control would still hold a pointer to a deleted editor, so
// it is detached here.
TwinReportTemplateTextLayout::~TwinReportTemplateTextLayout() {
    // The preview control goes with the base: it must not paint a document already gone.
    rvPreview->SetEditor(nullptr);
}

// Loads a copy of the caller's level, so later edits touch only FLevel. Both the level and the
// mode must be set before ShowLevel, which reads them to fill the controls and to choose which
// ones are visible.
void TwinReportTemplateTextLayout::Prepare(const TFxnReportTemplateFontInfo& aFontInfo,
                                           TTextLayoutMode aTextLayoutMode) {
    FLevel = TFxnReportTemplateFontInfo(aFontInfo.ItemName);
    FLevel = aFontInfo;
    FMode = aTextLayoutMode;
    ShowLevel();
}

// Runs the dialog modally and returns the result of exec(). The caller's level is written only on
// acceptance; after any other result it is left as it was passed in.
int TwinReportTemplateTextLayout::EditFontInfo(TFxnReportTemplateFontInfo& aFontInfo,
                                               TTextLayoutMode aTextLayoutMode) {
    Prepare(aFontInfo, aTextLayoutMode);
    const int result = exec();
    if (result == QDialog::Accepted) {
        // Saved before the assignment overwrites them. If the caller came with 7 and 3 and FLevel
        // holds 1 and 0, the caller still leaves with 7 and 3, along with the edited settings.
        const int textNo = aFontInfo.TextStyleNo, paraNo = aFontInfo.ParaStyleNo;
        aFontInfo = FLevel;
        // The style numbers belong to the caller's document, not to this preview.
        aFontInfo.TextStyleNo = textNo;
        aFontInfo.ParaStyleNo = paraNo;
    }
    return result;
}

void TwinReportTemplateTextLayout::ShowLevel() {
    // The setters below emit the same signals as the user's edits. Without this flag each changed
    // control would write its text back into FLevel, including a shortened leader, and rebuild the
    // preview from a half-filled dialog.
    FShowing = true;
    const TFxnReportTemplateFontInfo& l = FLevel;
    cbFont->SetFontName(l.Font);
    cbSize->setCurrentText(QString::number(l.Size));
    btnBold->setChecked(l.Bold);
    btnItalic->setChecked(l.Italic);
    btnUnderline->setChecked(l.Underline);
    // An auto-exclusive button that is checked ignores setChecked(false). Going from left to
    // right, the first call therefore does nothing, and the call for the right button then
    // releases the left one. Going from right to left, the first call already does all the work.
    btnAlignLeft->setChecked(l.Align == rvaLeft);
    btnAlignCenter->setChecked(l.Align == rvaCenter);
    btnAlignRight->setChecked(l.Align == rvaRight);
    btnAlignJustify->setChecked(l.Align == rvaJustify);
    const auto colour = [](TColor c) { return c == kFxnClNone ? QColor() : FxnColorToQColor(c); };
    cbBackground->SetColor(colour(l.BackgroundColor));
    cbColor->SetColor(colour(l.Color));
    cbBorderColor->SetColor(colour(l.BorderColor));
    edIndentLeft->setText(QString::number(l.IndentLeft));
    edIndentRight->setText(QString::number(l.IndentRight));
    edSpaceBefore->setText(QString::number(l.SpaceBefore));
    edSpaceAfter->setText(QString::number(l.SpaceAfter));
    cbNumbering->setCurrentText(l.NumberingFormat);
    chkPageBreak->setChecked(l.PageBreakBefore);
    chkShowPageNumber->setChecked(l.ShowPageNumber);
    edLeader->setText(l.LeaderChar);
    btnBorderTop->setChecked(l.BorderTop);
    btnBorderBottom->setChecked(l.BorderBottom);
    btnBorderLeft->setChecked(l.BorderLeft);
    btnBorderRight->setChecked(l.BorderRight);
    edBorderSize->setText(QString::number(l.BorderSize));
    edOffsetTop->setText(QString::number(l.BorderOffsetTop));
    edOffsetBottom->setText(QString::number(l.BorderOffsetBottom));
    edOffsetLeft->setText(QString::number(l.BorderOffsetLeft));
    edOffsetRight->setText(QString::number(l.BorderOffsetRight));
    // A title shows the alignment and the page break; other modes show the page number settings
    // instead. Hiding a control does not clear its value in FLevel, so settings that are not shown
    // still go back to the caller on OK.
    const bool title = FMode == TTextLayoutMode::tlmTitle;
    grpAlignment->setVisible(title);
    // The caption is a separate widget in the form of the font group and does not vanish with
    // grpAlignment, so it is looked up there and hidden too.
    if (auto* form = qobject_cast<QFormLayout*>(grpAlignment->parentWidget()->layout()))
        if (QWidget* label = form->labelForField(grpAlignment)) label->setVisible(title);
    chkPageBreak->setVisible(title);
    grpPageNumber->setVisible(!title);
    FShowing = false;
    // One rebuild covers all the setters above, whose own rebuilds were held back.
    RebuildPreview();
}

// Lays the sample out again from FLevel for the present width of the control. It runs after each
// edit, after ShowLevel and on each resize, and does not look at FShowing.
void TwinReportTemplateTextLayout::RebuildPreview() {
    // Takes the padding off both sides and keeps at least 40, so a viewport that is tiny or not
    // yet laid out cannot give a zero or negative text width. With a padding of 8, for example, a
    // viewport of 50 leaves 34, and 40 is used.
    const int width = std::max(40, rvPreview->viewport()->width() - 2 * TRVEditControl::kPadding);
    TFxnTextLayoutLogic::BuildPreview(*FStyle, *FPreview, FLevel, FMode, width);
    // The caret goes back to the start because its old position may not exist in the rebuilt text.
    // Formatting comes last, when the content and the caret are both settled.
    FEditor->SetCaret(0, 0);
    rvPreview->Format();
}

// The preview is built for a fixed text width, so a new window size needs a new build, not just a
// repaint. The base class handles the event first.
void TwinReportTemplateTextLayout::resizeEvent(QResizeEvent* anEvent) {
    TFxnForm::resizeEvent(anEvent);
    RebuildPreview();
}

}  // namespace fxn
