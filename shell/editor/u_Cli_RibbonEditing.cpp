// The ribbon's editing controls.
#include "shell/editor/u_Cli_RibbonEditing.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QCursor>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/Fxn.Cli.DevExColorPicker.h"
#include "core/Fxn.Cli.Forms.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "platform/container/Container.h"
#include "core/Fxn.Cli.Services.DevExpress.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Meta.h"
#include "platform/ui/Actions.h"
#include "platform/ui/FontComboBox.h"
#include "platform/ui/Ribbon.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVADialogValues.h"
#include "richtext/view/actions/RVActions.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_ColorIcons.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/u_Cli_RibbonLayout.h"

namespace fxn {

namespace {

// The table gallery's place in the layout: the gallery of the insert-table drop-down.
const char* const kTableCommand = "actnInsertTable";
// SetupTableGallery finds the gallery by this name and its drop-down menu by the command's name;
// if the gallery is missing, it sets up nothing.
const char* const kTableGallery = "actnInsertTable.barGalTable";
constexpr int kTableImage = 153;
// The grid and the fixed size of the whole list are both computed from this, so they stay in step.
constexpr int kTableCell = 22;  // pixels of one item

}  // namespace

// Tags count along the rows from 0, and the row number is a division rounded up. With N columns,
// tag N - 1 is 1 row by N columns and tag N is 2 rows by 1 column. A tag out of range gives the
// default size, and InsertGalleryTable refuses sizes with less than one row.
TFxnTableGallerySize FxnTableGallerySize(int aTag) {
    if (aTag < 0 || aTag >= kFxnTableGalleryItems) return {};
    return {(aTag + 1 + kFxnTableGalleryColumns - 1) / kFxnTableGalleryColumns,
            aTag % kFxnTableGalleryColumns + 1};
}

// An item is covered when it lies neither right of nor below the hot one. With N columns and hot
// item N + 1, the items 0, 1, N and N + 1 are covered, while item 2 is not because its column is
// further right. A hot item of -1 covers nothing, which clears the gallery.
bool FxnTableGalleryCovers(int anItem, int aHot) {
    if (anItem < 0 || aHot < 0) return false;
    return anItem % kFxnTableGalleryColumns <= aHot % kFxnTableGalleryColumns && anItem <= aHot;
}

int FxnFontSizeHalfPoints(const QString& aText, const QLocale& aLocale) {
    bool ok = false;
    const double points = aLocale.toDouble(aText.trimmed(), &ok);
    if (!ok || !std::isfinite(points)) return -1;
    // Sizes are held in half points, so "10.5" gives 21, and "10.3" gives 20.6, which rounds to
    // 21.
    const double half = std::round(points * 2);
    // The range is checked while the value is still a double, because converting one that does not
    // fit an int is undefined.
    return half < 1 || half > 1e6 ? -1 : int(half);
}

QString FxnFontSizeText(double aPoints) {
    // The default locale writes the decimal sign here, and ApplyFontSizeBox reads the box with the
    // same locale, so a shown size can be entered again. Trailing zeros are dropped: 10.0 shows as
    // "10".
    return QLocale().toString(aPoints, 'g', 6);
}

QString FxnZoomLabelText(int aPercent) {
    // The number is padded to three places, so 75 and 100 give texts of equal length.
    return QString::asprintf("%3d %%", aPercent);
}

TFxnRibbonEditing::TFxnRibbonEditing(ui::Ribbon& aRibbon, TFxnRibbonControls& aControls,
                                     TRVActions& anActions, QObject* aParent)
    : QObject(aParent), FRibbon(aRibbon), FControls(aControls), FActions(anActions) {
    SetupTableGallery();
    SetupFontBoxes();
    SetupColorGalleries();
    SetupPictureTools();
    if (ui::Gallery* styles = FControls.Galleries.value(QStringLiteral("barGroupGalleryStyles")))
        connect(styles, &ui::Gallery::itemClicked, this, [this](int anId) {
            TRVEditControl* control = Editor();
            if (!control || !control->Editor() || control->ReadOnly()) return;
            {
                // The undo step ends with this block, ahead of CommandDone, so the control is told
                // about a completed edit.
                TRVEditor::UndoStep step(*control->Editor(), TRVUndoKind::Style);
                TFxnEditor::Instance().ApplyStyleToSelection(control->Editor(), anId);
            }
            control->CommandDone();
            FocusEditor();
        });
    // The gallery is filled once now, for templates that are already there, and again whenever
    // they change.
    FillStylesGallery();
    IFxnCliServiceEvents& events =
        container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    // Each subscription leaves a matching removal in FUnsubscribe. The handlers capture this
    // object, so the destructor has to run the removals before the events can fire again.
    auto add = [this](auto& anEvent, auto aHandler) {
        auto proc = anEvent.Add(aHandler);
        FUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
    };
    // The contextual tabs: "Picture Tools" in a picture, "Table Tools" in a table.
    add(events.OnTopicEditorContextToolsChanged(),
        [this](QObject*, const TFxnEventEditorContext& aContext) {
            // The tabs are addressed by position, 0 for pictures and 1 for tables, so the ribbon
            // must have both before either is switched.
            if (FRibbon.contextCount() < 2) return;
            FRibbon.setContextVisible(0, aContext.FInPicture);
            // The boxes are refreshed on entering a picture; outside one the tab is hidden and
            // their contents do not matter.
            if (aContext.FInPicture) UpdatePictureInfo();
            FRibbon.setContextVisible(1, aContext.FInTable);
        });
    // The items the tools remember may be gone with a reload or an undo.
    add(events.OnUIResetPreviouslySelectedTopicEditorItem(), [this] { FPictureLogic.Forget(); });
    add(events.OnStyleTemplatesChanged(), [this] { FillStylesGallery(); });
    add(events.OnUICurrentEditorFontChanged(),
        [this](const QString& aName, double aSize) { ShowEditorFont(aName, aSize); });
}

TFxnRibbonEditing::~TFxnRibbonEditing() {
    for (auto& unsubscribe : FUnsubscribe) unsubscribe();
}

void TFxnRibbonEditing::SetupTableGallery() {
    FTableGallery = FControls.Galleries.value(QLatin1String(kTableGallery));
    if (!FTableGallery) return;
    QListWidget* list = FTableGallery->list();
    FTableGallery->clear();
    // A block of cells has to be selected at once to show the table's size, which single selection
    // would not allow.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setIconSize(QSize(16, 16));
    list->setGridSize(QSize(kTableCell, kTableCell));
    list->setSpacing(0);
    // The 6 extra pixels leave room around the cells. The item count is divided by the columns to
    // get the rows, so it should be a multiple of them, or the last row would not fit with the
    // scroll bars off.
    list->setFixedSize(kFxnTableGalleryColumns * kTableCell + 6,
                       kFxnTableGalleryItems / kFxnTableGalleryColumns * kTableCell + 6);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without mouse tracking the entered signal comes only while a button is held, and the block
    // would not follow the pointer.
    list->setMouseTracking(true);
    const QIcon icon = shell::FxnImageListIcon(shell::TFxnImageListKind::Small, kTableImage);
    for (int tag = 0; tag < kFxnTableGalleryItems; ++tag) {
        const TFxnTableGallerySize size = FxnTableGallerySize(tag);
        // The tag goes in as the item's id; the click handler gets it back and turns it into rows
        // and columns again.
        FTableGallery->addItem(icon, QStringLiteral("%1 x %2").arg(size.Rows).arg(size.Cols), tag);
    }
    connect(list, &QListWidget::entered, this,
            [this](const QModelIndex& anIndex) { HotTrackTableGallery(anIndex.row()); });
    connect(FTableGallery, &ui::Gallery::itemClicked, this, [this](int aTag) {
        // HotTrackTableGallery sets this flag while it changes the selection, so that its own
        // changes are not taken for a click that inserts a table.
        if (FSelectingTableItem) return;
        if (QMenu* menu = FControls.Menus.value(QLatin1String(kTableCommand))) menu->close();
        InsertGalleryTable(aTag);
    });
    // Opening the gallery starts without a selection; the command itself opens it under its
    // button.
    QMenu* menu = FControls.Menus.value(QLatin1String(kTableCommand));
    // Without the drop-down the gallery still inserts on a click; only the clearing on opening and
    // the command's handler are left out.
    if (!menu) return;
    connect(menu, &QMenu::aboutToShow, this, [this] { HotTrackTableGallery(-1); });
    if (TmodGeneral* general = TmodGeneral::Instance())
        general->SetActionHandler(QLatin1String(kTableCommand), [this, menu] {
            QAction* action =
                TmodGeneral::Instance()->Actions().action(QLatin1String(kTableCommand));
            // The button opens its own menu once its click is over.
            for (QToolButton* button : FRibbon.findChildren<QToolButton*>())
                if (button->defaultAction() == action && button->menu() == menu &&
                    button->isVisible()) {
                    // The button is also the timer's context, so nothing runs if it is destroyed
                    // before the event loop gets there.
                    QTimer::singleShot(0, button, [button] { button->showMenu(); });
                    return;
                }
            // No visible button carries this command and menu, so the menu opens at the mouse
            // pointer.
            menu->popup(QCursor::pos());
        });
}

// Draws a sample of the template's font, style and colour on a white picture of 64 by 30 pixels.
// The letters run on past the right edge, so the sample fills the width even with a small font.
QIcon FxnStyleTemplateSample(const TRVStyleTemplate& aTemplate) {
    QImage image(64, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const TCustomRVFontInfo& text = aTemplate.TextStyle;
    QFont font(text.FontName);
    // SizeDouble counts half points. The result is held between 4 and 20 points to suit the
    // picture's height: 48 half points would be 24 points and are drawn at 20.
    font.setPointSizeF(std::clamp(text.SizeDouble / 2.0, 4.0, 20.0));
    font.setBold(text.Style.Has(fsBold));
    font.setItalic(text.Style.Has(fsItalic));
    font.setUnderline(text.Style.Has(fsUnderline));
    font.setStrikeOut(text.Style.Has(fsStrikeOut));
    painter.setFont(font);
    // The system text colour and "no colour" are drawn black, since the background here is white
    // whatever the desktop's colours are.
    painter.setPen(text.Color == clWindowText || text.Color == clNone
                       ? QColor(Qt::black)
                       : FxnColorToQColor(text.Color));
    painter.drawText(image.rect().adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz"));
    // Painting has to end before the image is converted, as the painter is still active on it
    // until then.
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// Rewrites the rows in place, adds missing ones and deletes the surplus from the end. With five
// rows and three quick-access templates left, the first three rows are reused and the last two go.
void TFxnRibbonEditing::FillStylesGallery() {
    ui::Gallery* gallery = FControls.Galleries.value(QStringLiteral("barGroupGalleryStyles"));
    TmodGeneral* general = TmodGeneral::Instance();
    if (!gallery || !general) return;
    QListWidget* list = gallery->list();
    list->setIconSize(QSize(64, 30));
    list->setGridSize(QSize(70, 36));
    // The items are updated in place: readers that walked the gallery keep valid items.
    const TRVStyleTemplateCollection& templates = general->RVStyleTemplates().StyleTemplates;
    int row = 0;
    for (int i = 0; i < templates.Count(); ++i) {
        const TRVStyleTemplate& t = templates[i];
        // row advances only for templates that are shown, so it is separate from the collection's
        // index i.
        if (!t.QuickAccess) continue;
        const QString caption = FxnTr(t.Name.toUtf8().constData());
        if (row >= list->count()) gallery->addItem(QIcon(), QString(), 0);
        QListWidgetItem* item = list->item(row++);
        item->setIcon(FxnStyleTemplateSample(t));
        item->setToolTip(caption);
        item->setData(Qt::AccessibleTextRole, caption);
        // A reused row still carries its former template's id. The click handler hands the item's
        // id to ApplyStyleToSelection, so it has to be renewed along with the icon.
        item->setData(Qt::UserRole, t.Id);
    }
    while (list->count() > row) delete list->takeItem(list->count() - 1);
}

namespace {

// The colour galleries' commands, by TColorKind; the text colour's "no colour" is black.
const char* const kColorCommands[] = {"actnFontColor", "actnFontHighlight", "actnParaBackColor",
                                      "actnPictureBackColor"};

}  // namespace

void TFxnRibbonEditing::SetupColorGalleries() {
    TmodGeneral* general = TmodGeneral::Instance();
    for (int kind = ckText; kind <= ckPicture; ++kind) {
        // One colour is added per kind, in order, so that the kind serves as the index. This must
        // come before the picker and the button below, which read the colour back.
        FCurrentColors.push_back(kind == ckText ? 0 : kind == ckHighlight ? 0x00FFFF : kFxnClNone);
        QMenu* menu = FControls.Menus.value(QLatin1String(kColorCommands[kind]));
        TFxnDevExColorPicker* picker = nullptr;
        if (menu) {
            picker = new TFxnDevExColorPicker(menu, 16);
            picker->setParent(menu);
            picker->SetClNoneIsBlack(kind == ckText);
            picker->SetColor(FCurrentColors.back());
            // The callback is set after the starting colour, so setting up the picker does not
            // reach ApplyColor and edit the text.
            picker->OnColorChanged = [this, kind](TFxnDevExColorPicker& aPicker) {
                if (QMenu* m = FControls.Menus.value(QLatin1String(kColorCommands[kind])))
                    m->close();
                ApplyColor(TColorKind(kind), aPicker.Color());
            };
        }
        // A kind without a menu adds a null picker, which keeps the later kinds at their own
        // index; ColorPicker then answers null for it.
        FColorPickers.push_back(picker);
        RepaintColorButton(TColorKind(kind));
        // The button applies the current colour.
        if (general)
            general->SetActionHandler(QLatin1String(kColorCommands[kind]), [this, kind] {
                ApplyColor(TColorKind(kind), FCurrentColors[size_t(kind)]);
            });
    }
}

TFxnDevExColorPicker* TFxnRibbonEditing::ColorPicker(TColorKind aKind) const {
    return size_t(aKind) < FColorPickers.size() ? FColorPickers[size_t(aKind)] : nullptr;
}

void TFxnRibbonEditing::RepaintColorButton(TColorKind aKind) {
    static constexpr int kImages[] = {kFxnTextColorImage, kFxnHighlightColorImage,
                                      kFxnBackColorImage, kFxnBackColorImage};
    TmodGeneral* general = TmodGeneral::Instance();
    QAction* button =
        general ? general->Actions().action(QLatin1String(kColorCommands[aKind])) : nullptr;
    // The colour list is still growing while SetupColorGalleries runs, so the kind is checked
    // against its present size.
    if (!button || size_t(aKind) >= FCurrentColors.size()) return;
    // A drawing that cannot be read leaves the icon as it was.
    const QIcon icon = FxnColorButtonIcon(kImages[aKind], FCurrentColors[size_t(aKind)]);
    if (!icon.isNull()) button->setIcon(icon);
}

// Picking and applying are separate: the colour is remembered and shown on the button first, so it
// is kept even when there is no editor to apply it to and the result is false.
bool TFxnRibbonEditing::ApplyColor(TColorKind aKind, std::int32_t aColor) {
    if (size_t(aKind) >= FCurrentColors.size()) return false;
    FCurrentColors[size_t(aKind)] = aColor;
    RepaintColorButton(aKind);
    TRVEditControl* control = Editor();
    if (!control || !control->Editor()) return false;
    bool done = false;
    switch (aKind) {
        case ckText:
            // Text always needs a colour, so "none" is applied as 0; the other kinds pass "none"
            // on, which removes their colour.
            done = FActions.ApplyTextColor(aColor == kFxnClNone ? 0 : aColor);
            break;
        case ckHighlight:
            done = FActions.ApplyHighlightColor(aColor);
            break;
        case ckParagraph:
            done = FActions.ApplyParaColor(aColor);
            break;
        case ckPicture:
            // The picture's colour goes straight to the facade, so the read-only check, the undo
            // step and CommandDone are done here. The other kinds leave the edit to the actions.
            if (!control->ReadOnly()) {
                {
                    TRVEditor::UndoStep step(*control->Editor(), TRVUndoKind::Other);
                    TFxnEditor::Instance().SetCurrentPictureBackColor(control->Editor(), aColor);
                }
                control->CommandDone();
                done = true;
            }
            break;
    }
    // Focus goes back to the text even if nothing was applied, because picking a colour took it
    // away.
    FocusEditor();
    return done;
}

// The default control is asked for at each use and not stored, since it changes with the active
// editor. It can be null, so callers check it.
TRVEditControl* TFxnRibbonEditing::Editor() const {
    return FActions.Panel().DefaultControl();
}

void TFxnRibbonEditing::FocusEditor() const {
    if (TRVEditControl* control = Editor(); control && control->CanFocus())
        control->setFocus(Qt::OtherFocusReason);
}

void TFxnRibbonEditing::SetupFontBoxes() {
    if (QLineEdit* name = FControls.TextBoxes.value(QStringLiteral("Font name"))) {
        // This stays connected for the case that no combo box can be put in place;
        // ApplyFontNameBox then reads the plain text box.
        connect(name, &QLineEdit::returnPressed, this, [this] { ApplyFontNameBox(); });
        // The font name is chosen from the system's fonts, the recent ones on top.
        if (QLayout* row = name->parentWidget() ? name->parentWidget()->layout() : nullptr) {
            FFontName = new ui::FontComboBox(name->parentWidget());
            FFontName->setObjectName(QStringLiteral("barComboFontName"));
            FFontName->setAccessibleName(name->accessibleName());
            // The box's own width, so that the group keeps its size.
            FFontName->setFixedWidth(name->minimumWidth());
            // replaceWidget hands over the old layout item, which the caller must delete. The text
            // box itself lives on, hidden: ApplyFontNameBox still requires it and ShowEditorFont
            // still writes to it.
            delete row->replaceWidget(name, FFontName);
            name->hide();
            connect(FFontName, &ui::FontComboBox::FontChosen, this, [this] { ApplyFontNameBox(); });
        }
    }
    IFxnCliServiceEvents& events =
        container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    // Same bookkeeping as in the constructor: the removals join the same list and the destructor
    // runs them all.
    auto add = [this](auto& anEvent, auto aHandler) {
        auto proc = anEvent.Add(aHandler);
        FUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
    };
    // The font box serves an open project only.
    auto enableFontName = [this](bool anOpen) {
        if (FFontName) FFontName->setEnabled(anOpen);
    };
    // The ribbon is made before any project opens.
    enableFontName(false);
    add(events.OnAfterProjectOpen(), [this, enableFontName] {
        // The recent fonts are loaded before the box is enabled, so the user does not meet the
        // previous project's list.
        LoadRecentFonts(false);
        enableFontName(true);
    });
    add(events.OnAfterProjectNew(), [this, enableFontName] {
        LoadRecentFonts(true);
        enableFontName(true);
    });
    add(events.OnAfterProjectClose(), [enableFontName] { enableFontName(false); });
    // The list is stored before the save, so that it is part of what gets saved.
    add(events.OnBeforeProjectSave(), [this] { SaveRecentFonts(); });
    if (QLineEdit* size = FControls.TextBoxes.value(QStringLiteral("Font size"))) {
        size->setText(QStringLiteral("10"));
        connect(size, &QLineEdit::returnPressed, this, [this] { ApplyFontSizeBox(); });
    }
}

namespace {
constexpr char kFontMruKey[] = "FontMRU";
}  // namespace

void TFxnRibbonEditing::LoadRecentFonts(bool aNewProject) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FFontName || !connection) return;
    QStringList names;
    // A new project has nothing stored. The empty list is still passed on below and replaces the
    // fonts of the project before it.
    if (!aNewProject)
        names = connection->ProjectsMeta()
                    .GetItemMetaListValue(connection->Projects().GetProjectId(),
                                          QLatin1String(kFontMruKey))
                    .Items;
    container::ServiceLocator::global()
        .resolve<IFxnCliServiceDevExpress>()
        .BarEditItem_SetMRUFontNames(FFontName, names);
}

void TFxnRibbonEditing::SaveRecentFonts() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    // The list is stored under the project's id, so there has to be an open project to take it.
    if (!FFontName || !connection || !connection->Projects().GetProjectIsOpen()) return;
    TFxnStringList list(container::ServiceLocator::global()
                            .resolve<IFxnCliServiceDevExpress>()
                            .BarEditItem_GetMRUFontNames(FFontName));
    connection->ProjectsMeta().SetItemMetaListValue(connection->Projects().GetProjectId(),
                                                    QLatin1String(kFontMruKey), &list);
}

bool TFxnRibbonEditing::ApplyFontNameBox() {
    QLineEdit* box = FControls.TextBoxes.value(QStringLiteral("Font name"));
    // ShowEditorFont sets the flag while it fills the boxes. Without this test, showing the
    // caret's font could come back as a command to apply it.
    if (FUpdatingFontCombo || !box || !Editor()) return false;
    const bool done = FActions.ApplyFontName(FFontName ? FFontName->FontName() : box->text());
    FocusEditor();
    return done;
}

bool TFxnRibbonEditing::ApplyFontSizeBox() {
    QLineEdit* box = FControls.TextBoxes.value(QStringLiteral("Font size"));
    if (FUpdatingFontCombo || !box || !Editor()) return false;
    const int halfPoints = FxnFontSizeHalfPoints(box->text(), QLocale());
    // A text that is no usable size beeps and stays in the box, and the focus stays there too, so
    // it can be corrected.
    if (halfPoints < 1) {
        QApplication::beep();
        return false;
    }
    const bool done = FActions.ApplyFontSize(halfPoints);
    FocusEditor();
    return done;
}

// Shows the font at the caret in the boxes without applying it. The flag also stops a nested call,
// and it has to be cleared at the end or the boxes would stop applying what the user enters.
void TFxnRibbonEditing::ShowEditorFont(const QString& aName, double aSize) {
    if (FUpdatingFontCombo) return;
    FUpdatingFontCombo = true;
    if (QLineEdit* name = FControls.TextBoxes.value(QStringLiteral("Font name")))
        name->setText(aName);
    if (FFontName) FFontName->SetFontName(aName);
    if (QLineEdit* size = FControls.TextBoxes.value(QStringLiteral("Font size")))
        size->setText(FxnFontSizeText(aSize));
    FUpdatingFontCombo = false;
}

void TFxnRibbonEditing::HotTrackTableGallery(int aHot) {
    if (!FTableGallery) return;
    QListWidget* list = FTableGallery->list();
    FSelectingTableItem = true;
    for (int i = 0; i < list->count(); ++i) {
        const bool covered = FxnTableGalleryCovers(i, aHot);
        // Only items whose state differs are touched, which avoids needless selection signals
        // while the pointer moves across the cells.
        if (list->item(i)->isSelected() != covered) list->item(i)->setSelected(covered);
    }
    FSelectingTableItem = false;
    list->viewport()->update();
}

bool TFxnRibbonEditing::InsertGalleryTable(int aTag) {
    TRVEditControl* control = Editor();
    if (!control || !control->Editor() || control->ReadOnly()) return false;
    const TFxnTableGallerySize size = FxnTableGallerySize(aTag);
    // This catches a tag outside the gallery before an undo step is opened.
    if (size.Rows < 1) return false;
    TRVEditor& editor = *control->Editor();
    TRVEditor::UndoStep step(editor, TRVUndoKind::Insert);
    TRVEditFormat format(editor);
    TRVAInsertTableValues values;
    values.Rows = size.Rows;
    values.Cols = size.Cols;
    // The table takes the full width available, whatever the number of columns.
    values.WidthPercent = 100;
    values.BorderWidth = 1;
    values.Apply(format);
    // Once the values are applied, the table being edited is taken as the new one and given its
    // look directly. If there is none, the method answers false.
    TRVTableItemInfo* table = editor.EditedTable();
    if (!table) return false;
    table->Color = clNone;
    table->BorderColor = table->CellBorderColor = clWindowText;
    table->BorderLightColor = table->CellBorderLightColor = clBtnFace;
    table->BorderHSpacing = table->BorderVSpacing = 2;
    table->CellHSpacing = table->CellVSpacing = 2;
    table->CellPadding = 1;
    control->CommandDone();
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {

// The picture tools' boxes: the layout's spin boxes (in the alignment drop-down and the
// "Properties" group) by their captions, with the names the main window gives them.
struct TPictureBoxRow {
    TFxnPictureToolsLogic::TBox Box;
    const char* Control;  // the layout's name
    const char* Name;
    int Minimum;  // spacing and margins take a negative number (stored as 0)
};
// SetupPictureTools and ShowPictureValues both walk this table. A new box also needs its case in
// PictureValue, or it shows 0, and in ApplyPictureBox, or its value is not written.
constexpr TPictureBoxRow kPictureBoxes[] = {
    {TFxnPictureToolsLogic::TBox::Width, "Width", "barEdPictureWidth", 0},
    {TFxnPictureToolsLogic::TBox::Height, "Height", "barEdPictureHeight", 0},
    {TFxnPictureToolsLogic::TBox::Padding, "actnPictureAlign.Padding", "barEdPicturePadding",
     -9999},
    {TFxnPictureToolsLogic::TBox::MarginLeftRight, "actnPictureAlign.Left/Right Margins",
     "barEdPictureMarginsLeftRight", -9999},
    {TFxnPictureToolsLogic::TBox::MarginTopBottom, "actnPictureAlign.Top/Bottom Margins",
     "barEdPictureMarginsTopBottom", -9999},
};
constexpr char kAltTextBox[] = "Alt text";
constexpr char kConstrainCommand[] = "actnPictureConstrainProportions";

int PictureValue(const TFxnPictureToolsValues& aValues, TFxnPictureToolsLogic::TBox aBox) {
    using B = TFxnPictureToolsLogic::TBox;
    switch (aBox) {
        case B::Width:
            return aValues.Width;
        case B::Height:
            return aValues.Height;
        case B::Padding:
            return aValues.Padding;
        case B::MarginLeftRight:
            return aValues.MarginLeftRight;
        case B::MarginTopBottom:
            return aValues.MarginTopBottom;
        // The alternative text is not a number and has no row in kPictureBoxes; the case is here
        // to complete the switch.
        case B::AltText:
            break;
    }
    return 0;
}

}  // namespace

void TFxnRibbonEditing::SetupPictureTools() {
    for (const TPictureBoxRow& row : kPictureBoxes) {
        QSpinBox* box = FControls.SpinBoxes.value(QLatin1String(row.Control));
        if (!box) continue;
        box->setObjectName(QLatin1String(row.Name));
        box->setSuffix(QStringLiteral(" px"));
        box->setRange(row.Minimum, 99999);
        // A typed number counts once it is entered, not at every digit.
        box->setKeyboardTracking(false);
        const TFxnPictureToolsLogic::TBox kind = row.Box;
        // The connection is made after the range is set. A range can push the box's value to a new
        // limit, and that change should not be applied to a picture.
        connect(box, &QSpinBox::valueChanged, this,
                [this, kind](int aValue) { ApplyPictureBox(kind, aValue); });
    }
    if (QLineEdit* alt = FControls.TextBoxes.value(QLatin1String(kAltTextBox))) {
        alt->setObjectName(QStringLiteral("barEdAltText"));
        // This signal also comes when the field merely loses the focus, so ApplyPictureAltText
        // first asks whether the text is to be accepted and otherwise opens no undo step.
        connect(alt, &QLineEdit::editingFinished, this,
                [this, alt] { ApplyPictureAltText(alt->text()); });
    }
    TmodGeneral* general = TmodGeneral::Instance();
    // The boxes above work without the command module; the alignment and reset commands need it.
    if (!general) return;
    for (int align = 0; align < TFxnPictureToolsLogic::kAlignCount; ++align)
        general->SetActionHandler(TFxnPictureToolsLogic::AlignAction(align),
                                  [this, align] { SetPictureAlign(align); });
    // The first argument limits the reset to the size; the second takes the fixed original values
    // instead of those stored with the library item.
    general->SetActionHandler(QStringLiteral("actnPictureResetProperties"),
                              [this] { ResetPicture(false, false); });
    general->SetActionHandler(QStringLiteral("actnPictureResetPropertiesToOriginal"),
                              [this] { ResetPicture(false, true); });
    general->SetActionHandler(QStringLiteral("actnPictureResetSize"),
                              [this] { ResetPicture(true, false); });
    general->SetActionHandler(QStringLiteral("actnPictureResetSizeToOriginal"),
                              [this] { ResetPicture(true, true); });
}

bool TFxnRibbonEditing::CurrentPicture(TFxnPictureToolsValues& aValues) const {
    TRVEditControl* control = Editor();
    TRVEditor* editor = control ? control->Editor() : nullptr;
    TFxnEditor& e = TFxnEditor::Instance();
    // The cast fails for a missing item as well as for one that is not a picture. The values are
    // then left untouched, so callers must look at the result before using them.
    if (!editor || !dynamic_cast<TRVGraphicItemInfo*>(e.GetCurrentItem(editor))) return false;
    aValues.Width = e.GetCurrentPictureWidth(editor, false);
    aValues.Height = e.GetCurrentPictureHeight(editor, false);
    aValues.AltText = e.GetCurrentPictureAltText(editor);
    aValues.Padding = e.GetCurrentPicturePadding(editor);
    aValues.MarginLeftRight = e.GetCurrentPictureMarginLeftRight(editor);
    aValues.MarginTopBottom = e.GetCurrentPictureMarginTopBottom(editor);
    aValues.VAlign = int(e.GetCurrentPictureVAlign(editor));
    return true;
}

void TFxnRibbonEditing::ShowPictureValues(const TFxnPictureToolsValues& aValues, bool anOnlySize) {
    // The guard needs a name so that it lasts to the end of the method. setValue emits
    // valueChanged, and ApplyPictureBox returns at once while the logic is filling, so shown
    // values are not written back as edits.
    const TFxnPictureToolsLogic::TFilling filling(FPictureLogic);
    for (const TPictureBoxRow& row : kPictureBoxes) {
        const bool size = row.Box == TFxnPictureToolsLogic::TBox::Width ||
                          row.Box == TFxnPictureToolsLogic::TBox::Height;
        if (anOnlySize && !size) continue;
        if (QSpinBox* box = FControls.SpinBoxes.value(QLatin1String(row.Control)))
            box->setValue(PictureValue(aValues, row.Box));
    }
    // The alternative text and the alignment belong to the full display; a change of size leaves
    // them alone.
    if (anOnlySize) return;
    if (QLineEdit* alt = FControls.TextBoxes.value(QLatin1String(kAltTextBox)))
        alt->setText(aValues.AltText);
    if (TmodGeneral* general = TmodGeneral::Instance())
        if (QAction* a =
                general->Actions().action(TFxnPictureToolsLogic::AlignAction(aValues.VAlign)))
            a->setChecked(true);
}

void TFxnRibbonEditing::UpdatePictureInfo() {
    TFxnPictureToolsValues values;
    const bool inPicture = CurrentPicture(values);
    TRVEditControl* control = Editor();
    // The pointer serves to tell one picture from another. With no picture it is null, and Enter
    // decides from it and the values whether the boxes need filling.
    const void* item =
        inPicture ? TFxnEditor::Instance().GetCurrentItem(control->Editor()) : nullptr;
    if (!FPictureLogic.Enter(item, values)) return;
    ShowPictureValues(values, false);
}

void TFxnRibbonEditing::UpdatePictureInfo_WidthAndHeight() {
    TFxnPictureToolsValues values;
    if (!CurrentPicture(values)) return;
    ShowPictureValues(values, true);
    // The logic is told what the boxes now show, so that its next decisions are made against these
    // values.
    FPictureLogic.Shows(values);
}

// The common path of the picture edits: it checks for a writable editor with a picture at the
// caret, runs the edit as one undo step and then reports it. True means that the edit was run, not
// that a value differs.
bool TFxnRibbonEditing::EditPicture(const std::function<void(TRVEditor*)>& anEdit) {
    TRVEditControl* control = Editor();
    TRVEditor* editor = control ? control->Editor() : nullptr;
    if (!editor || control->ReadOnly() ||
        !dynamic_cast<TRVGraphicItemInfo*>(TFxnEditor::Instance().GetCurrentItem(editor)))
        return false;
    {
        TRVEditor::UndoStep step(*editor, TRVUndoKind::Other);
        anEdit(editor);
    }
    control->CommandDone();
    return true;
}

bool TFxnRibbonEditing::ApplyPictureBox(TFxnPictureToolsLogic::TBox aBox, int aValue) {
    TFxnPictureToolsValues picture;
    int written = 0;
    // Leaves early while the boxes are being filled by ShowPictureValues, and when the caret is
    // not in a picture.
    if (FPictureLogic.Filling() || !CurrentPicture(picture)) return false;
    // This chooses which boxes are refreshed afterwards: an edit of the width or the height
    // refreshes those two, and any other edit refreshes them all.
    const bool size =
        aBox == TFxnPictureToolsLogic::TBox::Width || aBox == TFxnPictureToolsLogic::TBox::Height;
    if (!FPictureLogic.Accepts(aBox, aValue, picture, written)) {
        // The box shows what the picture has (a refused or a negative value goes).
        ShowPictureValues(picture, size);
        return false;
    }
    TmodGeneral* general = TmodGeneral::Instance();
    QAction* constrain =
        general ? general->Actions().action(QLatin1String(kConstrainCommand)) : nullptr;
    // Without the command or its check mark the two dimensions are independent, and the other one
    // keeps its value.
    const bool keepProportions = constrain && constrain->isChecked();
    TFxnEditor& e = TFxnEditor::Instance();
    // The lambda refers to local variables; that works because EditPicture calls it before it
    // returns.
    const bool done = EditPicture([&](TRVEditor* anEditor) {
        using B = TFxnPictureToolsLogic::TBox;
        switch (aBox) {
            case B::Width:
                e.SetCurrentPictureWidth(anEditor, written, keepProportions);
                break;
            case B::Height:
                e.SetCurrentPictureHeight(anEditor, written, keepProportions);
                break;
            case B::Padding:
                e.SetCurrentPicturePadding(anEditor, written);
                break;
            case B::MarginLeftRight:
                e.SetCurrentPictureMarginLeftRight(anEditor, written);
                break;
            case B::MarginTopBottom:
                e.SetCurrentPictureMarginTopBottom(anEditor, written);
                break;
            case B::AltText:
                break;
        }
    });
    if (!done) return false;
    TFxnPictureToolsValues now;
    // The picture is read again because the facade may have stored something other than what was
    // typed.
    if (CurrentPicture(now)) {
        // The box shows what was stored (a negative margin as 0); the other dimension may have
        // followed.
        ShowPictureValues(now, size);
        FPictureLogic.Shows(now);
    }
    return true;
}

bool TFxnRibbonEditing::ApplyPictureAltText(const QString& aText) {
    TFxnPictureToolsValues picture;
    if (!CurrentPicture(picture) || !FPictureLogic.AcceptsAltText(aText, picture)) return false;
    const bool done = EditPicture([&](TRVEditor* anEditor) {
        TFxnEditor::Instance().SetCurrentPictureAltText(anEditor, aText);
    });
    if (done) {
        // The values are not read again here; the copy taken before the edit gets the new text and
        // is passed to the logic as what is shown.
        picture.AltText = aText;
        FPictureLogic.Shows(picture);
    }
    return done;
}

bool TFxnRibbonEditing::SetPictureAlign(int aVAlign) {
    if (aVAlign < 0 || aVAlign >= TFxnPictureToolsLogic::kAlignCount) return false;
    TFxnPictureToolsValues picture;
    if (!CurrentPicture(picture)) return false;
    // A picture that already has this alignment counts as done without an edit, so clicking the
    // active button leaves no undo step.
    const bool done =
        picture.VAlign == aVAlign || EditPicture([aVAlign](TRVEditor* anEditor) {
            TFxnEditor::Instance().SetCurrentPictureVAlign(anEditor, TRVVAlign(aVAlign));
        });
    if (TmodGeneral* general = TmodGeneral::Instance())
        if (QAction* a = general->Actions().action(TFxnPictureToolsLogic::AlignAction(aVAlign)))
            a->setChecked(done);
    if (done) {
        picture.VAlign = aVAlign;
        FPictureLogic.Shows(picture);
    }
    return done;
}

bool TFxnRibbonEditing::ResetPicture(bool anOnlySize, bool anOriginal) {
    TRVEditControl* control = Editor();
    TRVEditor* editor = control ? control->Editor() : nullptr;
    auto* picture =
        editor ? dynamic_cast<TRVGraphicItemInfo*>(TFxnEditor::Instance().GetCurrentItem(editor))
               : nullptr;
    if (!picture) return false;
    // The defaults of the library item the picture comes from.
    TFxnPictureToolsValues values = TFxnPictureToolsLogic::OriginalValues();
    IFxnEditorProject* project = FxnEditorProject();
    const QString itemId = picture->ItemText;
    // The item's stored defaults are used when the picture names a library item and a project is
    // there to ask. In the other cases the original values set above stand.
    if (!anOriginal && project && !itemId.isEmpty())
        values = TFxnPictureToolsLogic::ResetValues(
            [project, &itemId](const QString& aKey, const QString& aDefault) {
                return project->GetItemMetaStringValue(itemId, aKey, aDefault);
            });
    TFxnEditor& e = TFxnEditor::Instance();
    const bool done = EditPicture([&](TRVEditor* anEditor) {
        if (!anOnlySize) e.SetCurrentPictureAltText(anEditor, values.AltText);
        // Proportions are not kept here, so setting the height does not alter the width just
        // written and both end up as given.
        e.SetCurrentPictureWidth(anEditor, values.Width, false);
        e.SetCurrentPictureHeight(anEditor, values.Height, false);
        if (anOnlySize) return;
        e.SetCurrentPictureVAlign(anEditor, TRVVAlign(values.VAlign));
        e.SetCurrentPicturePadding(anEditor, values.Padding);
        e.SetCurrentPictureMarginLeftRight(anEditor, values.MarginLeftRight);
        e.SetCurrentPictureMarginTopBottom(anEditor, values.MarginTopBottom);
    });
    if (!done) return false;
    // The event reaches this object's own handler too, which makes FPictureLogic forget the
    // picture. Otherwise UpdatePictureInfo could take it for the one already shown and leave the
    // old values in the boxes.
    container::ServiceLocator::global()
        .resolve<IFxnCliServiceEvents>()
        .OnUIResetPreviouslySelectedTopicEditorItem()
        .Invoke();
    // A size reset refreshes just the width and height boxes; a full reset enters the picture anew
    // and fills them all.
    if (anOnlySize)
        UpdatePictureInfo_WidthAndHeight();
    else
        UpdatePictureInfo();
    return true;
}

}  // namespace fxn
