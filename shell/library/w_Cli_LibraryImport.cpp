// The library import dialog.
#include "shell/library/w_Cli_LibraryImport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "shell/library/m_Cli_LibraryCommands.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/library/u_Cli_LibraryItem.h"
#include "shell/library/w_Cli_LibraryItem.h"

namespace fxn {

namespace {

// Collects files in a grid, lets the user choose how they are imported, and creates the library
// items on OK. The rows belong to the logic object and the grid is a picture of them, so a command
// changes the logic first and then has ShowRows rebuild the grid. Both public entry points store
// their input in fields and meet in Run, which resets the logic, fills the widgets and blocks
// until the dialog closes. ImportAndClose then hands the chosen parent and path option to the
// logic, keeps the new ids for the caller and announces them to the library cache.
enum Column { ColName, ColImportAs, ColSource, ColumnCount };

// Answers -1 when no notification service is registered. The remove command compares the answer
// with mrYes, so without a service nothing is removed.
int notify(const QString& aMessage, TMsgDlgType aType, TMsgDlgButtons aButtons) {
    auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();
    return svc ? svc->NotifyUser(aMessage, aType, aButtons, -1) : -1;
}

// The choice's value travels as item data, so callers read currentData and not the index. A value
// that is not among the choices gives findData -1, which max turns into 0, the first choice. The
// box has no parent here; the table takes ownership when ShowRows sets it as a cell widget.
QComboBox* choiceBox(const std::vector<TFxnLibraryImportChoice>& aChoices, int aValue,
                     const QString& aName) {
    auto* box = new QComboBox;
    box->setAccessibleName(aName);
    for (const TFxnLibraryImportChoice& c : aChoices) box->addItem(FxnTr(c.Caption), c.Value);
    box->setCurrentIndex(std::max(0, box->findData(aValue)));
    return box;
}

}  // namespace

// FLogic is built on a reference to *FStore, so FStore must stay declared before it in the class:
// members are made in that order and destroyed in reverse. The commands are connected after
// buildItems and buildOptions, because connectCommands uses the actions and widgets those two
// create.
TwinLibraryImport::TwinLibraryImport(TmodDataConnection& aConnection, QWidget* aParent)
    : TFxnForm(aParent),
      FStore(std::make_unique<TFxnLibraryItemConnectionStore>(aConnection)),
      FLogic(std::make_unique<TFxnLibraryImportLogic>(*FStore)) {
    setObjectName(QStringLiteral("winLibraryImport"));
    setWindowTitle(FxnTr("Library item import"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Mass import files into the library"),
        FxnTr("Choose which files to import within the library and how they are imported."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 209)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 10);

    buildItems(body);
    buildOptions(body);
    pbStatus = new QProgressBar(this);
    pbStatus->setObjectName(QStringLiteral("pbStatus"));
    pbStatus->hide();
    body->addWidget(pbStatus);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnOK, btnCancel) = ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"));
    body->addLayout(footer);
    root->addLayout(body, 1);

    // OK imports first; the import closes the dialog.
    disconnect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnOK, &QPushButton::clicked, this, [this] { ImportAndClose(); });
    connectCommands();
    resize(640, 480);
    KeepFormSize();
}

// The toolbar of the item list and the list of files to import.
void TwinLibraryImport::buildItems(QVBoxLayout* aBody) {
    tbItems = new QToolBar(FxnTr("Import items"), this);
    tbItems->setObjectName(QStringLiteral("tbItems"));
    tbItems->setAccessibleName(FxnTr("Import items"));
    tbItems->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actnAddFiles = tbItems->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder),
                                      FxnTr("Add files..."));
    actnRemoveItems =
        tbItems->addAction(style()->standardIcon(QStyle::SP_TrashIcon), FxnTr("Remove items"));
    auto* update = new QMenu(FxnTr("Update selection"), this);
    actnTogglePictureImageMap = update->addAction(FxnTr("Toggle picture / image map"));
    actnToggleIncludedExternal = update->addAction(FxnTr("Toggle included / external"));
    QAction* updateAction = update->menuAction();
    tbItems->addAction(updateAction);
    // The menu's own action has no handler, so a plain click on it would do nothing. InstantPopup
    // makes the click open the menu.
    if (auto* b = qobject_cast<QToolButton*>(tbItems->widgetForAction(updateAction)))
        b->setPopupMode(QToolButton::InstantPopup);
    for (QAction* a : tbItems->actions())
        if (QWidget* w = tbItems->widgetForAction(a)) w->setAccessibleName(a->text());
    aBody->addWidget(tbItems);

    grdItems = new QTableWidget(0, ColumnCount, this);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    grdItems->setAccessibleName(FxnTr("Files to import"));
    grdItems->setHorizontalHeaderLabels({FxnTr("Name"), FxnTr("Import As"), FxnTr("Source")});
    grdItems->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    grdItems->horizontalHeader()->setSectionResizeMode(ColImportAs, QHeaderView::ResizeToContents);
    grdItems->horizontalHeader()->setSectionResizeMode(ColSource, QHeaderView::ResizeToContents);
    grdItems->verticalHeader()->hide();
    grdItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdItems->setToolTip(FxnTr("<Add or Drag-and-drop files / folders to import>"));
    grdItems->setAcceptDrops(true);
    grdItems->viewport()->setAcceptDrops(true);
    // Drag and drop events of an item view arrive at its viewport and not at the table itself, so
    // eventFilter has to watch the viewport.
    grdItems->viewport()->installEventFilter(this);
    aBody->addWidget(grdItems, 1);
}

// Where the items go and how their paths are kept.
void TwinLibraryImport::buildOptions(QVBoxLayout* aBody) {
    auto* options = new QGroupBox(FxnTr("Import options"), this);
    auto* form = new QFormLayout(options);
    cbRelativePaths =
        new QCheckBox(FxnTr("Set external files' paths as relative to the project path"), options);
    cbRelativePaths->setObjectName(QStringLiteral("cbRelativePaths"));
    cbRelativePaths->setToolTip(
        FxnTr("If unchecked, file paths will be absolute. This could cause problem when moving "
              "the project to another computer. If the project hasn't been saved yet, this "
              "option is grayed out."));
    form->addRow(cbRelativePaths);
    cmbParentFolder = new QComboBox(options);
    cmbParentFolder->setObjectName(QStringLiteral("cmbParentFolder"));
    cmbParentFolder->setAccessibleName(FxnTr("Parent folder :"));
    btnCreateFolder = new QPushButton(FxnTr("Create folder..."), options);
    btnCreateFolder->setObjectName(QStringLiteral("btnCreateFolder"));
    btnCreateFolder->setAccessibleName(FxnTr("Create folder..."));
    btnCreateFolder->setFlat(true);
    auto* parentRow = new QHBoxLayout;
    parentRow->addWidget(cmbParentFolder, 1);
    parentRow->addWidget(btnCreateFolder);
    form->addRow(FxnTr("Parent folder :"), parentRow);
    aBody->addWidget(options);
}

// The toolbar's commands and the list's edits.
void TwinLibraryImport::connectCommands() {
    connect(actnAddFiles, &QAction::triggered, this, [this] { AddFiles(); });
    connect(actnRemoveItems, &QAction::triggered, this, [this] {
        if (notify(FxnTr("Delete record?"), TMsgDlgType::mtConfirmation,
                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != mrYes)
            return;
        // Removing rows shifts the indexes of those after them, and the grid stores indexes in its
        // name items and combo handlers. ShowRows must follow at once so that they match the
        // logic's rows again.
        FLogic->RemoveRows(SelectedRows());
        ShowRows();
    });
    connect(actnTogglePictureImageMap, &QAction::triggered, this, [this] {
        const auto rows = SelectedRows();
        FLogic->TogglePictureImageMap(rows);
        ShowRows();
    });
    connect(actnToggleIncludedExternal, &QAction::triggered, this, [this] {
        FLogic->ToggleIncludedExternal(SelectedRows());
        ShowRows();
    });
    connect(grdItems, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires while ShowRows fills the grid. Without the FShowing test, the
        // half-built grid would be written back into the rows.
        if (FShowing || item->column() != ColName) return;
        // The row index comes from the item's user data, put there by ShowRows, and is checked
        // against the current row count before it is used.
        const int row = item->data(Qt::UserRole).toInt();
        if (row >= 0 && row < int(FLogic->Rows().size()))
            FLogic->Rows()[std::size_t(row)].Name = item->text();
    });
    connect(grdItems, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(btnCreateFolder, &QPushButton::clicked, this, [this] {
        TwinLibraryItem& dialog = FxnLibraryItemDialog();
        // Refilling the list from the logic brings in the new folder, and passing its id proposes
        // it as the parent in place of the earlier choice.
        if (dialog.InsertFolder(QString(), false) == QDialog::Accepted)
            FillParentFolders(dialog.LibraryItemId());
    });
}

// Defined here because the header only forward-declares the store's class, and unique_ptr needs
// the complete type to delete it.
TwinLibraryImport::~TwinLibraryImport() = default;

// The 0 for an empty list equals QDialog::Rejected, so a caller can treat it like a cancelled
// dialog. The list and the parent id wait in fields until Run uses them.
int TwinLibraryImport::ShowImportForFiles(const QStringList& aFileList, const QString& aParentId) {
    if (aFileList.isEmpty()) return 0;
    FFileListToImport = aFileList;
    FParentIdToSelect = aParentId;
    return Run();
}

// Clears what an earlier ShowImportForFiles may have left, otherwise Run would propose that call's
// parent folder again.
int TwinLibraryImport::ShowImport() {
    FFileListToImport.clear();
    FParentIdToSelect.clear();
    return Run();
}

// Reset has to come before AddItems, or it would act on the rows just added. The waiting file list
// is emptied once used, so a later run doesn't add the same files again. The result of AddItems is
// not looked at here, so the dialog opens without a warning even if no file was taken. The answer
// is that of exec.
int TwinLibraryImport::Run() {
    FLastImportedIds.clear();
    FLogic->Reset();
    pbStatus->hide();
    pbStatus->setValue(0);
    cbRelativePaths->setChecked(false);
    cbRelativePaths->setEnabled(FLogic->CanUseRelativePaths());
    FillParentFolders(FParentIdToSelect);
    if (!FFileListToImport.isEmpty()) {
        FLogic->AddItems(FFileListToImport);
        FFileListToImport.clear();
    }
    ShowRows();
    return exec();
}

// Entry 0 gets the library's first image and the later ones the folder image. Each entry's id is
// stored as item data, which ImportAndClose reads back as the parent of the new items, while its
// caption is what the user sees.
void TwinLibraryImport::FillParentFolders(const QString& aSelect) {
    cmbParentFolder->clear();
    const auto entries = FLogic->ParentFolders();
    for (std::size_t i = 0; i < entries.size(); ++i)
        cmbParentFolder->addItem(shell::FxnImageListIcon(shell::TFxnImageListKind::Library,
                                                         i == 0 ? 0 : kFxnLibKindFolder),
                                 entries[i].second, entries[i].first);
    cmbParentFolder->setCurrentIndex(FLogic->ParentIndexFor(aSelect));
}

// The grid is redrawn whether or not something was added. The warning is left to the callers,
// since it fits a user's file choice or drop but is not given by Run.
bool TwinLibraryImport::AddItems(const QStringList& anItemList) {
    const bool added = FLogic->AddItems(anItemList);
    ShowRows();
    return added;
}

void TwinLibraryImport::WarnNoneAdded() {
    notify(FxnTr("No files were added. Please make sure that those file types are supported."),
           TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
}

void TwinLibraryImport::AddFiles() {
    QFileDialog dialog(this, FxnTr("Add files"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(
        {FxnTr("All Files  (*)"),
         FxnTr("All documents (*.doc *.docx *.htm *.html *.md *.rtf *.txt)"),
         FxnTr("All images (*.bmp *.emf *.gif *.jpg *.jpeg *.png *.tif *.tiff *.wmf)"),
         FxnTr("All movie formats (*.avi *.mov *.mpg *.mpeg *.mp4 *.ogg *.ogv *.rm *.ram *.swf "
               "*.wmv)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    if (!AddItems(dialog.selectedFiles())) WarnNoneAdded();
}

// Rebuilds the whole grid from the logic's rows. The handlers connected here capture the row index
// i, which holds only until rows are added or removed, so a change in their number must be
// followed by another call. FShowing stays true while the name items are set, to keep the
// itemChanged handler from acting.
void TwinLibraryImport::ShowRows() {
    FShowing = true;
    grdItems->clearContents();
    const auto& rows = FLogic->Rows();
    grdItems->setRowCount(int(rows.size()));
    for (int i = 0; i < int(rows.size()); ++i) {
        const TFxnLibraryImportRow& r = rows[std::size_t(i)];
        auto* name = new QTableWidgetItem(r.Name);
        name->setData(Qt::UserRole, i);
        name->setToolTip(r.FilePath);
        grdItems->setItem(i, ColName, name);
        // The kinds offered depend on InitialKind, not on the current ImportAs, so the user can
        // switch back after a change. The sources depend on the current ImportAs and have to be
        // rebuilt when it changes.
        QComboBox* kind = choiceBox(TFxnLibraryImportLogic::ImportAsChoices(r.InitialKind),
                                    r.ImportAs, FxnTr("Import As") + QLatin1Char(' ') + r.Name);
        QComboBox* source = choiceBox(TFxnLibraryImportLogic::SourceChoices(r.ImportAs), r.Source,
                                      FxnTr("Source") + QLatin1Char(' ') + r.Name);
        connect(kind, &QComboBox::activated, this, [this, i, kind] {
            FLogic->SetImportAs(i, kind->currentData().toInt());
            // ShowRows replaces the combo box whose signal is being handled right now. Queuing the
            // call lets this handler return before its sender goes away. The activated signal
            // comes from user choices and not from setCurrentIndex, so the rebuild doesn't trigger
            // itself.
            QMetaObject::invokeMethod(
                this, [this] { ShowRows(); }, Qt::QueuedConnection);
        });
        connect(source, &QComboBox::activated, this,
                [this, i, source] { FLogic->SetSource(i, source->currentData().toInt()); });
        grdItems->setCellWidget(i, ColImportAs, kind);
        grdItems->setCellWidget(i, ColSource, source);
    }
    FShowing = false;
    UpdateActions();
}

// Grid rows and logic rows share their numbering, since ShowRows writes row i to line i and
// sorting is not switched on. The indexes come in the order of the selection, which need not be
// ascending.
std::vector<int> TwinLibraryImport::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grdItems->selectionModel()->selectedRows(ColName))
        rows.push_back(index.row());
    return rows;
}

void TwinLibraryImport::UpdateActions() {
    const bool selected = !SelectedRows().empty();
    actnRemoveItems->setEnabled(selected);
    actnTogglePictureImageMap->setEnabled(selected);
    actnToggleIncludedExternal->setEnabled(selected);
}

// Runs with data controls locked until it returns. The dialog also closes when the import made no
// items; in that case LastImportedIds is empty and the cache is not notified.
void TwinLibraryImport::ImportAndClose() {
    TFxnDataControlsLock lock;
    pbStatus->setRange(0, int(FLogic->Rows().size()));
    pbStatus->setValue(0);
    pbStatus->show();
    btnOK->setEnabled(false);
    btnCancel->setEnabled(false);
    // A destructor does the clean-up so that the buttons and the bar are restored even if the
    // import throws.
    struct Restore {
        TwinLibraryImport* Dialog;
        ~Restore() {
            Dialog->btnOK->setEnabled(true);
            Dialog->btnCancel->setEnabled(true);
            Dialog->pbStatus->hide();
        }
    } restore{this};
    FLastImportedIds = FLogic->Import(
        cmbParentFolder->currentData().toString(), cbRelativePaths->isChecked(), [this](int row) {
            pbStatus->setValue(row);
            // Lets the progress bar repaint during the import. User input is held back, so the
            // rows cannot be edited and the dialog cannot be clicked while the logic is walking
            // through them.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    // The new items join the library cache (their previews and captions).
    if (!FLastImportedIds.isEmpty())
        if (auto* events = FxnResolveIfRegistered<IFxnCliServiceEvents>())
            events->OnLibraryItemCacheInvalidationNeeded().Invoke(FLastImportedIds);
    accept();
}

// Takes over drags of files before the table's own drag handling sees them; returning true ends
// the event here. Drags without URLs and other events go on to the base class.
bool TwinLibraryImport::eventFilter(QObject* aWatched, QEvent* anEvent) {
    if (aWatched == grdItems->viewport()) {
        if (anEvent->type() == QEvent::DragEnter || anEvent->type() == QEvent::DragMove) {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
            auto* e = static_cast<QDragMoveEvent*>(anEvent);
            if (e->mimeData()->hasUrls()) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
                return true;
            }
        } else if (anEvent->type() == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(anEvent);
            QStringList paths;
            // Web addresses are left out, as the logic works on file paths. A drop with nothing
            // but such addresses passes on an empty list.
            for (const QUrl& url : e->mimeData()->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            e->acceptProposedAction();
            if (!AddItems(paths)) WarnNoneAdded();
            return true;
        }
    }
    return TFxnForm::eventFilter(aWatched, anEvent);
}

}  // namespace fxn
