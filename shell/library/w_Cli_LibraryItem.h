// The library item dialog "winLibraryItem": the one dialog through which every kind of library
// item is created and edited. A header, the item name, the gallery "Customize item" with one
// entry per source the kind offers, the page of the checked source, the property grid of
// pictures, image maps and movies, and "OK" and "Cancel". Every rule is TFxnLibraryItemLogic's
// (u_Cli_LibraryItem); the widgets show its values and hand edits back.
//
// Choices made here:
// - Until the topic editor's popup editor joins, the snippet page edits the snippet in place
//   (its view is editable) and "Update snippet..." stays disabled.
// - The included file is chosen with the shared open dialog ("Load file..."), shown by name and
//   as a preview for pictures; "Remove" empties it.
// - OK runs the name check, the page's validation and the save; a refusal is told through the
//   notification service and the dialog stays open.
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "shell/library/u_Cli_LibraryItem.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;

namespace fxn {

class TmodDataConnection;
class TRVDocument;
class TRVEditControl;
class TRVEditor;
class TRVStyle;

namespace ui {
class DialogHeader;
class PropertyGrid;
}  // namespace ui

class TwinLibraryItem : public TFxnForm {
    Q_OBJECT
public:
    explicit TwinLibraryItem(QWidget* aParent = nullptr);
    ~TwinLibraryItem() override;

    // The project the dialog works on (the library panel's connection).
    void SetConnection(TmodDataConnection& aConnection);

    // The entry operations; each answers the modal result (QDialog::Accepted or Rejected).
    int EditLibraryItem(const QString& aLibraryItem,
                        const TwinLibraryItemEditOptions& anOptions = {});
    int Insert(int aKind, const QString& aParentItem, bool isInsertedInEditor);
    int InsertPicture(const QString& p, bool e) { return Insert(1, p, e); }
    int InsertMovie(const QString& p, bool e) { return Insert(2, p, e); }
    int InsertDocument(const QString& p, bool e) { return Insert(3, p, e); }
    int InsertVariable(const QString& p, bool e) { return Insert(5, p, e); }
    int InsertHtmlCode(const QString& p, bool e) { return Insert(6, p, e); }
    int InsertSnippet(const QString& p, bool e) { return Insert(7, p, e); }
    int InsertFolder(const QString& p, bool e) { return Insert(8, p, e); }
    int InsertImageMap(const QString& p, bool e) { return Insert(9, p, e); }
    int InsertBarcode(const QString& p, bool e) { return Insert(10, p, e); }
    int InsertCounter(const QString& p, bool e) { return Insert(11, p, e); }

    QString LibraryItemId() const { return FLogic.LibraryItemId(); }
    TFxnLibraryItemLogic& Logic() { return FLogic; }

    // Shows the page of the source and checks its gallery entry.
    void ShowPage(TFxnLibraryPage aPage);
    // Sets the included file (a path, the marker or empty) and its preview.
    void SetIncludedFile(const QString& aFile);
    // The OK button: true when the item was saved and the dialog closed.
    bool AcceptItem();
    // Picture to image map (9) or back (1) after the author's Yes, then the uses in topics.
    void ConvertKind(int aNewKind);
    // Every use of the item in the topics takes its kind as it is now.
    void UpdateItemUsesInTopics();
    // "Apply to every instances".
    void ApplyDefaultsToAllUses();
    // "Update image map...": the image map editor over the included picture.
    void UpdateImageMap();

    ui::DialogHeader* header = nullptr;
    QLineEdit* edItemName = nullptr;
    QListWidget* galCustomizeItem = nullptr;
    QStackedWidget* pcItemSettings = nullptr;
    QLabel* lblIncludedFile = nullptr;
    QLabel* imgIncluded = nullptr;
    QPushButton* btnLoadFile = nullptr;
    QPushButton* btnRemoveFile = nullptr;
    QLineEdit* edExternalPath = nullptr;
    QLineEdit* edURL = nullptr;
    QLabel* lblUrlOnlineVideo = nullptr;
    QPlainTextEdit* edVariable = nullptr;
    QPlainTextEdit* edHtmlCode = nullptr;
    TRVEditControl* rvSnippet = nullptr;
    QPushButton* btnUpdateSnippet = nullptr;
    QPushButton* btnClearSnippet = nullptr;
    QPushButton* btnExportContent = nullptr;
    QLabel* lblImageMap = nullptr;
    QLabel* imgBarcode = nullptr;
    QPushButton* btnUpdateBarcode = nullptr;
    QLineEdit* edCounterFormatWithCaption = nullptr;
    QLineEdit* edCounterFormatWithoutCaption = nullptr;
    QLineEdit* edCounterCaption = nullptr;
    QLineEdit* edCounterId = nullptr;
    QWidget* grpCounterInstance = nullptr;
    QWidget* pnlProperties = nullptr;
    ui::PropertyGrid* grdProperties = nullptr;
    QPushButton* btnConvertToImageMap = nullptr;
    QPushButton* btnUpdateImageMap = nullptr;
    QPushButton* btnConvertToPicture = nullptr;
    QPushButton* btnPropertiesReset = nullptr;
    QPushButton* btnPropertiesApplyToAll = nullptr;
    QProgressBar* pbProgress = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void onShow() override;

private:
    int Run();
    // The kind's pages, header, property rows and the values into the controls.
    void ShowValues();
    // The settings pages, one function each.
    QWidget* addPage(const char* aName);
    void buildIncludedPage();
    void buildVariablePage();
    void buildHTMLPage();
    void buildSnippetPage();
    void buildFolderPage();
    void buildImageMapPage();
    void buildExternalPage();
    void buildURLPage();
    void buildBarCodePage();
    void buildCounterPage();
    void buildProperties(QSplitter* aSplit);
    // The controls' values back into the logic.
    void ReadValues();
    void FillProperties();
    void LoadSnippetPreview();
    QByteArray SaveSnippet();
    void ChooseIncludedFile();
    // "Update barcode...": the barcode editor over the item's settings.
    void UpdateBarcode();
    // The included picture's bytes (the file chosen, else the stored content).
    QByteArray IncludedBytes();
    void DrawImageMapPage();
    void ExportFolderContent();

    TmodDataConnection* FConnection = nullptr;
    std::unique_ptr<TFxnLibraryItemConnectionStore> FStore;
    TFxnLibraryItemLogic FLogic;
    std::unique_ptr<TRVStyle> FSnippetStyle;
    std::unique_ptr<TRVDocument> FSnippetDocument;
    std::unique_ptr<TRVEditor> FSnippetEditor;
    bool FShowingValues = false;
};

}  // namespace fxn
