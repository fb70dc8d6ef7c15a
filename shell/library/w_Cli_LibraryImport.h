// The library import dialog "Library item import": one row per file to import (name, the kind it
// is imported as, included or linked), the files added with "Add files..." or dropped on the
// grid, the parent folder and OK, which makes the items. Every rule is TFxnLibraryImportLogic's
// (u_Cli_LibraryImport); the widgets show its rows.
//
// Choices made here:
// - The grid's "Import As" and "Source" cells are combo boxes holding the choices the row
//   allows; the name cell is edited in place.
// - A new dialog serves each import (the caller owns it and reads LastImportedIds).
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "shell/library/u_Cli_LibraryImport.h"

class QAction;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolBar;
class QVBoxLayout;

namespace fxn {

class TmodDataConnection;
class TFxnLibraryItemConnectionStore;

class TwinLibraryImport : public TFxnForm {
    Q_OBJECT
public:
    TwinLibraryImport(TmodDataConnection& aConnection, QWidget* aParent = nullptr);
    ~TwinLibraryImport() override;

    // Shows the dialog with the files (none: shows nothing, answers 0) and the proposed parent.
    int ShowImportForFiles(const QStringList& aFileList, const QString& aParentId);
    // Shows the dialog without files (the command "Import files").
    int ShowImport();
    bool AddItems(const QStringList& anItemList);
    QStringList LastImportedIds() const { return FLastImportedIds; }
    TFxnLibraryImportLogic& Logic() { return *FLogic; }
    // The rows as the grid shows them, selected ones.
    std::vector<int> SelectedRows() const;
    // The OK button: imports the rows and closes.
    void ImportAndClose();
    void ShowRows();

    QToolBar* tbItems = nullptr;
    QAction* actnAddFiles = nullptr;
    QAction* actnRemoveItems = nullptr;
    QAction* actnTogglePictureImageMap = nullptr;
    QAction* actnToggleIncludedExternal = nullptr;
    QTableWidget* grdItems = nullptr;
    QCheckBox* cbRelativePaths = nullptr;
    QComboBox* cmbParentFolder = nullptr;
    QPushButton* btnCreateFolder = nullptr;
    QProgressBar* pbStatus = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    int Run();
    void FillParentFolders(const QString& aSelect);
    void AddFiles();
    void WarnNoneAdded();
    void UpdateActions();
    void buildItems(QVBoxLayout* aBody);
    void buildOptions(QVBoxLayout* aBody);
    void connectCommands();

    std::unique_ptr<TFxnLibraryItemConnectionStore> FStore;
    std::unique_ptr<TFxnLibraryImportLogic> FLogic;
    QStringList FFileListToImport;
    QString FParentIdToSelect;
    QStringList FLastImportedIds;
    bool FShowing = false;
};

}  // namespace fxn
