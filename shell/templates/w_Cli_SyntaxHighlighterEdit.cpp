// The syntax highlighting editor.
#include "shell/templates/w_Cli_SyntaxHighlighterEdit.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "platform/container/Container.h"
#include "platform/ui/ColorGallery.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Image positions in two different lists: kHeaderImage is looked up in the Large list for the
// dialog header, kNoColorImage in the Small list for the button beside a colour box. The numbers
// cannot be swapped between the lists.
constexpr int kHeaderImage = 246;
constexpr int kNoColorImage = 27;

container::Container& locator() {
    return container::ServiceLocator::global();
}

// The gallery's colours (stored values: red in the low byte).
const std::pair<const char*, std::int32_t> kColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x000080},  {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},   {"Purple", 0x800080},  {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},     {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
};

}  // namespace

// Builds the drop-down button with its gallery and the separate no-colour button. Both lead to
// ChooseColor, so a swatch, the gallery's empty entry and the side button all store the colour and
// emit the signal the same way. The closing SetColor gives the box its empty caption before anyone
// can listen.
TFxnHighlighterColorBox::TFxnHighlighterColorBox(QWidget* aParent, const QString& aCaption,
                                                 const QString& anEmpty)
    : QWidget(aParent), FEmpty(anEmpty), FColor(syntax::kNoColor) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Box = new QToolButton(this);
    Box->setPopupMode(QToolButton::InstantPopup);
    Box->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    Box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Box->setAccessibleName(aCaption);
    auto* menu = new QMenu(Box);
    FGallery = new ui::ColorGallery(menu, 8, 18, anEmpty, FxnTr("More Colors..."));
    const int group = FGallery->addGroup(QString(), false);
    // Each swatch carries its stored value as its tag, so a click needs no lookup: "Red" is tagged
    // 0x0000FF and comes back to ChooseColor as that same number. The name is translated for
    // display only.
    for (const auto& [name, value] : kColors)
        FGallery->addSwatch(group, FxnColorToQColor(value), FxnTr(name), quint32(value));
    connect(FGallery, &ui::ColorGallery::swatchClicked, this,
            [this](quint32 aTag) { ChooseColor(std::int32_t(aTag)); });
    connect(FGallery, &ui::ColorGallery::noColorClicked, this,
            [this] { ChooseColor(syntax::kNoColor); });
    connect(FGallery, &ui::ColorGallery::moreColorsClicked, this, [this] { moreColors(); });
    Box->setMenu(menu);
    layout->addWidget(Box, 1);
    NoColor = new QToolButton(this);
    NoColor->setIcon(shell::FxnImageListIcon(shell::TFxnImageListKind::Small, kNoColorImage));
    NoColor->setToolTip(anEmpty);
    NoColor->setAccessibleName(aCaption + QLatin1Char(' ') + anEmpty);
    connect(NoColor, &QToolButton::clicked, this, [this] { ChooseColor(syntax::kNoColor); });
    layout->addWidget(NoColor);
    SetColor(syntax::kNoColor);
}

// Stores the colour and redraws the box from it. A colour for which ColorName gives no text shows
// the empty caption instead. It emits nothing, which lets the dialog load an attribute into the
// box without the load counting as an edit.
void TFxnHighlighterColorBox::SetColor(std::int32_t aColor) {
    FColor = aColor;
    const QString name = TFxnSyntaxHighlighterEditLogic::ColorName(aColor);
    Box->setText(name.isEmpty() ? FEmpty : name);
    Box->setAccessibleDescription(Box->text());
    if (aColor == syntax::kNoColor) {
        // Clears the swatch left by an earlier colour; otherwise the empty caption would stand
        // beside an old colour.
        Box->setIcon(QIcon());
    } else {
        QPixmap swatch(14, 14);
        swatch.fill(FxnColorToQColor(aColor));
        Box->setIcon(QIcon(swatch));
    }
}

// The value is stored before the signal goes out, because the dialog's slot ignores the argument
// and reads Color() from both boxes.
void TFxnHighlighterColorBox::ChooseColor(std::int32_t aColor) {
    SetColor(aColor);
    emit ColorChanged(aColor);
}

// Uses the colour dialog held by TmodGeneral when that instance exists, otherwise Qt's own static
// one. A cancelled dialog leaves `chosen` invalid, so the box keeps its colour and no signal is
// sent.
void TFxnHighlighterColorBox::moreColors() {
    TmodGeneral* general = TmodGeneral::Instance();
    QColorDialog* dialog = general ? &general->ColorDialog() : nullptr;
    QColor chosen;
    if (dialog) {
        // With no colour set there is nothing to preselect, so the shared dialog keeps whatever
        // colour it last had.
        if (FColor != syntax::kNoColor) dialog->setCurrentColor(FxnColorToQColor(FColor));
        if (dialog->exec() == QDialog::Accepted) chosen = dialog->currentColor();
    } else {
        chosen = QColorDialog::getColor(Qt::black, this);
    }
    // The mask keeps the three colour bytes, the same range as the gallery's values: pure blue is
    // stored as 0xFF0000.
    if (chosen.isValid()) ChooseColor(QColorToFxnColor(chosen) & 0xFFFFFF);
}

// Builds the controls and connects them; the lists stay empty until onShow. Selecting a language
// fills the attributes, selecting an attribute fills the style group, and an edit there goes
// through changed() into FLogic. Nothing reaches the disk before save().
TwinSyntaxHighlighterEdit::TwinSyntaxHighlighterEdit(
    QWidget* aParent, const TFxnSyntaxHighlighterClassArray& aClasses, const QString& aUserFolder,
    const QString& aSystemFolder)
    : TFxnForm(aParent), FLogic(aClasses, aUserFolder, aSystemFolder) {
    setObjectName(QStringLiteral("winSyntaxHighlighterEdit"));
    setWindowTitle(FxnTr("Syntax highlighting editor"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Customize syntax highlighters"),
        FxnTr("Customize the style of available syntax highlighters"),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)));
    auto* body = new QGridLayout;
    body->setContentsMargins(12, 8, 12, 12);
    root->addLayout(body, 1);

    const QString languages = FxnTr("Language :");
    body->addWidget(new QLabel(languages, this), 0, 0);
    lbLanguages = new QListWidget(this);
    lbLanguages->setObjectName(QStringLiteral("lbLanguages"));
    lbLanguages->setAccessibleName(languages);
    body->addWidget(lbLanguages, 1, 0);
    const QString attributes = FxnTr("Attribute :");
    body->addWidget(new QLabel(attributes, this), 0, 1);
    lbAttributes = new QListWidget(this);
    lbAttributes->setObjectName(QStringLiteral("lbAttributes"));
    lbAttributes->setAccessibleName(attributes);
    body->addWidget(lbAttributes, 1, 1);

    grpStyle = new QGroupBox(FxnTr("Style :"), this);
    grpStyle->setObjectName(QStringLiteral("grpStyle"));
    grpStyle->setAccessibleName(FxnTr("Style :"));
    auto* style = new QVBoxLayout(grpStyle);
    const QString foreground = FxnTr("Foreground color :");
    style->addWidget(new QLabel(foreground, grpStyle));
    cmbColorForeground = new TFxnHighlighterColorBox(grpStyle, foreground, FxnTr("Default color"));
    cmbColorForeground->setObjectName(QStringLiteral("cmbColorForeground"));
    style->addWidget(cmbColorForeground);
    const QString background = FxnTr("Background color :");
    style->addWidget(new QLabel(background, grpStyle));
    cmbColorBackground = new TFxnHighlighterColorBox(grpStyle, background, FxnTr("Transparent"));
    cmbColorBackground->setObjectName(QStringLiteral("cmbColorBackground"));
    style->addWidget(cmbColorBackground);
    auto* fontStyle = new QGroupBox(FxnTr("Font style"), grpStyle);
    fontStyle->setAccessibleName(FxnTr("Font style"));
    auto* fontLayout = new QVBoxLayout(fontStyle);
    // Takes the member pointer by reference, so the new check box is assigned to the field itself.
    // All four boxes share changed(), which reads the whole group and so need not know which one
    // was toggled.
    auto check = [&](QCheckBox*& aBox, const char* aName, const char* aCaption) {
        aBox = new QCheckBox(FxnTr(aCaption), fontStyle);
        aBox->setObjectName(QLatin1String(aName));
        aBox->setAccessibleName(FxnTr(aCaption));
        fontLayout->addWidget(aBox);
        connect(aBox, &QCheckBox::toggled, this, [this] { changed(); });
    };
    check(cbFontStyleBold, "cbFontStyleBold", "Bold");
    check(cbFontStyleItalic, "cbFontStyleItalic", "Italic");
    check(cbFontStyleUnderline, "cbFontStyleUnderline", "Underline");
    check(cbFontStyleStrikethrough, "cbFontStyleStrikethrough", "Strikethrough");
    style->addWidget(fontStyle);
    style->addStretch(1);
    // Column 2, from row 0 over two rows, so the group stands beside both the captions and the
    // lists. The buttons below take row 2 across all three columns.
    body->addWidget(grpStyle, 0, 2, 2, 1);
    connect(cmbColorForeground, &TFxnHighlighterColorBox::ColorChanged, this,
            [this] { changed(); });
    connect(cmbColorBackground, &TFxnHighlighterColorBox::ColorChanged, this,
            [this] { changed(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    std::tie(btnOK, btnCancel) =
        ui::addOkCancelButtons(this, buttons, FxnTr("OK"), FxnTr("Cancel"));
    body->addLayout(buttons, 2, 0, 1, 3);
    connect(lbLanguages, &QListWidget::currentRowChanged, this, [this] { languageSelected(); });
    connect(lbAttributes, &QListWidget::currentRowChanged, this, [this] { showAttribute(); });
    resize(680, 460);
    // Read after the layouts are filled, so that the hint covers every control.
    setMinimumSize(sizeHint());
    KeepFormSize();
}

TwinSyntaxHighlighterEdit::~TwinSyntaxHighlighterEdit() = default;

// Loads the logic first, since the language list is filled from it. Runs on showing, not in the
// constructor.
void TwinSyntaxHighlighterEdit::onShow() {
    FShowing = true;
    FLogic.Load();
    lbAttributes->clear();
    lbLanguages->clear();
    lbLanguages->addItems(FLogic.Languages());
    FShowing = false;
    // Called directly because filling a list need not change its current row; with no attribute
    // selected the style group has to be shown empty and disabled.
    showAttribute();
}

// Replaces the attribute list with that of the current language, then refreshes the style group,
// so it does not go on showing an attribute of the language just left.
void TwinSyntaxHighlighterEdit::languageSelected() {
    FShowing = true;
    lbAttributes->clear();
    lbAttributes->addItems(FLogic.Attributes(lbLanguages->currentRow()));
    FShowing = false;
    showAttribute();
}

// Copies the selected attribute into the controls. When the logic returns null for the two rows,
// the group is disabled and shows no colours and no font style.
void TwinSyntaxHighlighterEdit::showAttribute() {
    const syntax::Attribute* a =
        FLogic.Attribute(lbLanguages->currentRow(), lbAttributes->currentRow());
    // setChecked emits toggled, which calls changed(). Without the flag, moving from a bold
    // attribute to an italic one would clear Bold and at once write the new attribute back with no
    // style, before Italic was set. The colour boxes need no such guard, as SetColor is silent.
    FShowing = true;
    grpStyle->setEnabled(a != nullptr);
    cmbColorForeground->SetColor(a ? a->Foreground : syntax::kNoColor);
    cmbColorBackground->SetColor(a ? a->Background : syntax::kNoColor);
    const int style = a ? a->Style : 0;
    cbFontStyleBold->setChecked(style & syntax::kBold);
    cbFontStyleItalic->setChecked(style & syntax::kItalic);
    cbFontStyleUnderline->setChecked(style & syntax::kUnderline);
    cbFontStyleStrikethrough->setChecked(style & syntax::kStrikeOut);
    FShowing = false;
}

// Writes the whole style group to the selected attribute at once, after any single edit. The style
// is rebuilt from zero as a set of flags: Bold and Underline ticked give kBold | kUnderline, and
// an unticked box simply adds nothing.
void TwinSyntaxHighlighterEdit::changed() {
    if (FShowing) return;
    int style = 0;
    if (cbFontStyleBold->isChecked()) style |= syntax::kBold;
    if (cbFontStyleItalic->isChecked()) style |= syntax::kItalic;
    if (cbFontStyleUnderline->isChecked()) style |= syntax::kUnderline;
    if (cbFontStyleStrikethrough->isChecked()) style |= syntax::kStrikeOut;
    FLogic.SetAttribute(lbLanguages->currentRow(), lbAttributes->currentRow(),
                        cmbColorForeground->Color(), cmbColorBackground->Color(), style);
}

// Returns false after telling the user the logic's error text; done() relies on that result to
// keep the dialog open.
bool TwinSyntaxHighlighterEdit::save() {
    QString error;
    if (FLogic.Save(&error)) return true;
    locator().resolve<IFxnCliServiceUserNotification>().NotifyUser(error, TMsgDlgType::mtError,
                                                                   {TMsgDlgBtn::mbOK}, -1);
    return false;
}

// Every way of closing passes here, and returning without the inherited done() keeps the dialog
// open with its edits. OK saves first. Any other result asks only when the logic reports changes:
// Yes saves, No drops them, and Cancel or any other answer goes back to the dialog.
void TwinSyntaxHighlighterEdit::done(int aResult) {
    if (aResult == QDialog::Accepted) {
        if (!save()) return;
    } else if (FLogic.Modified()) {
        const int answer = locator().resolve<IFxnCliServiceUserNotification>().NotifyUser(
            TFxnSyntaxHighlighterEditLogic::SaveQuestion(), TMsgDlgType::mtWarning,
            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, -1);
        if (answer == mrYes) {
            if (!save()) return;
        } else if (answer != mrNo) {
            return;
        }
    }
    // The result is passed on unchanged, so a Yes to the question saves but still closes with the
    // rejected result.
    TFxnForm::done(aResult);
}

// The dialog is a local object and ShowModal blocks, so it lives exactly as long as the call.
// Languages and folders are resolved anew each time, and edits not saved on closing go with it.
void FxnCustomizeSyntaxHighlighters(QWidget* aParent) {
    auto& settings = locator().resolve<IFxnCliOptionsSettings>();
    TwinSyntaxHighlighterEdit dialog(
        aParent, locator().resolve<IFxnCliServiceSyntaxHighlighter>().GetAvailableHighlighters(),
        settings.GetSyntaxHighlightersUserPath(), settings.GetSyntaxHighlightersSystemPath());
    dialog.ShowModal();
}

}  // namespace fxn
