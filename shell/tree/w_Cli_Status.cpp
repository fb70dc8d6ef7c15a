// The status list dialog.
#include "shell/tree/w_Cli_Status.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/GridView.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/tree/u_Cli_StatusListLogic.h"

namespace fxn {

namespace {

using uitext::T;

// Builds the status dialog in code and joins its controls to a logic object that holds the rows
// being edited. Each user action runs through the same path: a handler checks that it is allowed,
// changes the rows through FLogic, and calls fill, which reloads the grid from those rows and then
// refreshes the enabled state of the actions. Edits made inside a cell go straight to FLogic
// without a reload. The store is written only when the dialog closes with OK.
enum { colId, colCaption, colOrder, colColor };

}  // namespace

TwinStatus::TwinStatus(IFxnStatusListStore& aStore, QWidget* aParent)
    : TFxnForm(aParent), FLogic(std::make_unique<TFxnStatusListLogic>(aStore)) {
    setObjectName(QStringLiteral("winStatus"));
    setWindowTitle(T("Manage statuses"));
    // The root layout has no margins so that the header reaches the window's edges; the body
    // layout below brings its own.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, T("Define available statuses"), T("Add, remove and setup topic statuses"),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 236)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 10);

    auto* create = new QGroupBox(T("Create status"), this);
    auto* createRow = new QHBoxLayout(create);
    edStatus = new QLineEdit(create);
    edStatus->setObjectName(QStringLiteral("edStatus"));
    edStatus->setAccessibleName(T("Create status"));
    auto* add = new QToolButton(create);
    actnAdd =
        new QAction(shell::FxnImageListIcon(shell::TFxnImageListKind::Small, 218), T("Add"), this);
    actnAdd->setToolTip(T("Create a new status"));
    // The button takes its icon, text, tooltip and enabled state from the action, so updateActions
    // needs to switch only actnAdd.
    add->setDefaultAction(actnAdd);
    add->setAccessibleName(T("Create a new status"));
    createRow->addWidget(edStatus, 1);
    createRow->addWidget(add);
    body->addWidget(create);

    auto* available = new QGroupBox(T("Available statuses"), this);
    auto* availableLayout = new QVBoxLayout(available);
    auto* bar = new QToolBar(T("Manage status"), available);
    bar->setAccessibleName(T("Manage status"));
    actnMoveUp =
        bar->addAction(shell::FxnImageListIcon(shell::TFxnImageListKind::Small, 222), T("Move up"));
    actnMoveDown = bar->addAction(shell::FxnImageListIcon(shell::TFxnImageListKind::Small, 223),
                                  T("Move down"));
    bar->addSeparator();
    actnDelete =
        bar->addAction(shell::FxnImageListIcon(shell::TFxnImageListKind::Small, 220), T("Delete"));
    // The toolbar makes the buttons itself, so their accessible names can be set only on the
    // widgets it hands back; an action without a widget is skipped.
    for (QAction* a : bar->actions())
        if (QWidget* w = bar->widgetForAction(a)) w->setAccessibleName(a->text());
    availableLayout->addWidget(bar);
    grdStatus = new ui::GridView(available);
    grdStatus->setObjectName(QStringLiteral("grdStatus"));
    grdStatus->SetCaption(T("Available statuses"));
    // The column order has to match both the col... enum and the value order in fill, because cell
    // edits are told apart by column number alone.
    grdStatus->SetColumns({{"idstatus", "idstatus", ui::GridColumnKind::Text, false, false},
                           {"caption", T("Caption"), ui::GridColumnKind::Text, true, true},
                           {"order", "order", ui::GridColumnKind::Text, false, false},
                           {"color", T("Color"), ui::GridColumnKind::Color, true, true}});
    grdStatus->SetMultiSelect(true);
    availableLayout->addWidget(grdStatus, 1);
    body->addWidget(available, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    ui::addOkCancelButtons(this, footer, T("OK"), T("Cancel"), false);
    body->addLayout(footer);
    root->addLayout(body);

    // The button and the Enter key share one handler. Enter can arrive while actnAdd is disabled,
    // which is why the handler repeats the CanAdd test.
    connect(actnAdd, &QAction::triggered, this, [this] { actnAddExecute(); });
    connect(edStatus, &QLineEdit::returnPressed, this, [this] { actnAddExecute(); });
    connect(edStatus, &QLineEdit::textChanged, this, [this] { updateActions(); });
    connect(actnDelete, &QAction::triggered, this, [this] { actnDeleteExecute(); });
    connect(actnMoveUp, &QAction::triggered, this, [this] { actnMoveExecute(true); });
    connect(actnMoveDown, &QAction::triggered, this, [this] { actnMoveExecute(false); });
    connect(grdStatus, &ui::GridView::CurrentRowChanged, this, [this] { updateActions(); });
    // By the time this runs the grid has the new value. A caption is passed on as it is; a refused
    // colour has to be taken back by reloading the rows, with the same row made current again.
    connect(grdStatus, &ui::GridView::CellEdited, this,
            [this](int aRow, int aColumn, const QVariant& aValue) {
                if (FFilling) return;
                if (aColumn == colCaption) FLogic->SetCaption(aRow, aValue.toString());
                if (aColumn == colColor) {
                    // The default status keeps its colour.
                    if (FLogic->CanRecolor(aRow))
                        FLogic->SetColor(aRow, QColorToFxnColor(aValue.value<QColor>()));
                    else
                        fill(aRow);
                }
            });
    // Has to come after the grid, the edit and the actions exist, since fill ends in
    // updateActions, which uses them all.
    fill(0);
    resize(460, 460);
    KeepFormSize();
}

// Defined here because the header only forward-declares TFxnStatusListLogic, and unique_ptr needs
// the complete type to delete it.
TwinStatus::~TwinStatus() = default;

// Replaces the grid's rows with those of FLogic and makes aCurrentRow current. An index outside
// the rows is ignored, so fill(0) also works on an empty list.
void TwinStatus::fill(int aCurrentRow) {
    // While this is set the CellEdited handler returns at once, so values loaded from FLogic
    // cannot be written back into it as user edits.
    FFilling = true;
    std::vector<QVariantList> rows;
    for (const TFxnStatusRow& r : FLogic->Rows())
        rows.push_back({r.Id, r.Caption, r.Order, FxnColorToQColor(r.Color)});
    grdStatus->SetRows(std::move(rows));
    if (aCurrentRow >= 0 && aCurrentRow < grdStatus->RowCount())
        grdStatus->SetCurrentRow(aCurrentRow);
    FFilling = false;
    updateActions();
}

// Runs after a reload, a change of the current row and each change of the typed text. A current
// row below 0 means none, which turns both move actions off.
void TwinStatus::updateActions() {
    const int row = grdStatus->CurrentRow();
    actnAdd->setEnabled(TFxnStatusListLogic::CanAdd(edStatus->text()));
    actnDelete->setEnabled(FLogic->CanDelete(row));
    actnMoveUp->setEnabled(row >= 0);
    actnMoveDown->setEnabled(row >= 0);
}

void TwinStatus::actnAddExecute() {
    if (!TFxnStatusListLogic::CanAdd(edStatus->text())) return;
    auto* random = QRandomGenerator::global();
    // bounded(256) gives 0 to 255, the full range of a colour channel.
    const QColor color(random->bounded(256), random->bounded(256), random->bounded(256));
    // The text has to be read before the edit is cleared below. The returned row is the one fill
    // makes current, so the new status is ready for further editing.
    const int row = FLogic->Add(edStatus->text(), QColorToFxnColor(color));
    edStatus->clear();
    edStatus->setFocus();
    fill(row);
}

// The current row decides whether deleting is allowed, but the whole selection is handed to the
// logic. The grid is reloaded, with its first row current, only if Delete reports true.
void TwinStatus::actnDeleteExecute() {
    if (!FLogic->CanDelete(grdStatus->CurrentRow())) return;
    if (FLogic->Delete(grdStatus->SelectedRows())) fill(0);
}

void TwinStatus::actnMoveExecute(bool anUp) {
    const int row = grdStatus->CurrentRow();
    if (row < 0) return;
    // Move returns the row to make current afterwards, so the highlight follows the status and
    // repeated clicks keep moving the same one.
    fill(FLogic->Move(row, anUp));
}

// Commits before the base class closes the dialog. With any other result nothing is written and
// the edited rows go away with FLogic. An exception from Commit is shown to the user and goes no
// further, and the dialog then closes with the same result.
void TwinStatus::done(int aResult) {
    if (aResult == QDialog::Accepted) {
        try {
            FLogic->Commit();
        } catch (const std::exception& e) {
            ui::Dialog::reportError(e);
        }
    }
    TFxnForm::done(aResult);
}

}  // namespace fxn
