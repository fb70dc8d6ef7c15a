// The import dialog "Import files and folders": a gallery choosing the "File" or "Folder" page,
// the split settings of documents with their level rows, the folder's file list, "Import" and
// "Cancel". Its rules are TFxnImportDialogLogic's (import/u_Cli_ImportDialogLogic); the widgets
// only show them. The import runs while the dialog closes with "Import".
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "import/u_Cli_ImportDialogLogic.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace fxn {

class IFxnImportWaitStatus;
class TFxnImportWaitThrottle;

namespace ui {
class DialogHeader;
}

class TwinImport : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinImport(QWidget* aParent = nullptr);
    ~TwinImport() override;

    TFxnImportDialogLogic& Logic() { return FLogic; }
    // Shows the page of the gallery item (0 "File", 1 "Folder").
    void ShowPage(int anIndex);
    // The two pickers' actions, as their buttons run them.
    void PickFile();
    void PickFolder();
    void Refresh();

    ui::DialogHeader* Header;
    QListWidget* galImport;
    QStackedWidget* pcImport;
    QWidget* tabFile;
    QWidget* tabFolder;
    QLineEdit* edFilePath;
    QAction* actnPickFile;
    QCheckBox* cbSplit;
    QWidget* pnlSplitContent;
    QRadioButton* rbSplitModeFontSize;
    QRadioButton* rbSplitModeOutline;
    QTreeWidget* tvLevels;
    QLineEdit* edFolderPath;
    QAction* actnPickFolder;
    QListWidget* lbFileList;
    QLabel* lblFillListRefresh;
    QLabel* lblFileListCheckNone;
    QLabel* lblFileListCheckAll;
    QCheckBox* cbIncludeSubFolders;
    QPushButton* btnImport;
    QPushButton* btnCancel;

    // "Import" (OK) runs the import and closes only when it succeeded; the dialog takes the
    // focus back when it stays open. Any other result closes at once.
    void done(int aResult) override;

protected:
    void onShow() override;

private:
    void buildFilePage();
    void buildFolderPage();
    void connectWidgets();
    void showLevels();
    void showFileList();
    void showRefreshHighlight();
    void levelChanged(QTreeWidgetItem* anItem, int aColumn);

    TFxnImportDialogLogic FLogic;
    // During a run: the wait window over this dialog, and the wait status it stands in for.
    std::unique_ptr<TFxnImportWaitThrottle> FWaitStatus;
    IFxnImportWaitStatus* FPreviousWaitStatus = nullptr;
};

}  // namespace fxn
