// The library item dialog.
#include "shell/library/w_Cli_LibraryItem.h"

#include <QBuffer>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "platform/container/Container.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/PropertyGrid.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/editor/w_Cli_EditorBarcode.h"
#include "shell/editor/w_Cli_ImageMap.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/find/u_Cli_FindAndReplace.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.UI.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/editor/w_Cli_EditorPopup.h"
#include "platform/graphics/Picture.h"

namespace fxn {

namespace {

using P = TFxnLibraryPage;

// The store of a dialog that has no project yet: every read is empty, every write dropped.
class TNoLibraryStore : public IFxnLibraryItemStore {
public:
    // This store lets the dialog be built and captioned before SetConnection gives it a project.
    // It holds no state, so one instance can serve several dialogs.
    QString CreateItem() override { return {}; }
    void MoveIntoFolderOf(const QString&, const QString&) override {}
    QString Caption(const QString&) override { return {}; }
    // An int has no empty value, so a missing kind or source is answered as -1.
    int Kind(const QString&) override { return -1; }
    int Source(const QString&) override { return -1; }
    QString UrlFile(const QString&) override { return {}; }
    QString UrlLink(const QString&) override { return {}; }
    void SetCaption(const QString&, const QString&) override {}
    void SetKind(const QString&, int) override {}
    void SetSource(const QString&, int) override {}
    void SetExtension(const QString&, const QString&) override {}
    void SetUrlFile(const QString&, const QString&) override {}
    void SetUrlLink(const QString&, const QString&) override {}
    QByteArray Content(const QString&) override { return {}; }
    QString ContentAsText(const QString&) override { return {}; }
    void SetContent(const QString&, const QByteArray&) override {}
    void SetContentFromFile(const QString&, const QString&) override {}
    void SetContentFromText(const QString&, const QString&) override {}
    void ClearContent(const QString&) override {}
    QString MetaString(const QString&, const QString&) override { return {}; }
    // Hands back the caller's default, as for a key that was never stored.
    int MetaInt(const QString&, const QString&, int aDefault) override { return aDefault; }
    void SetMetaString(const QString&, const QString&, const QString&) override {}
    void SetMetaInt(const QString&, const QString&, int) override {}
    // With no items there is nothing the caption could clash with, so it is returned unchanged.
    QString UniqueCaption(const QString& aBase, const QStringList&) override { return aBase; }
    QString Parent(const QString&) override { return {}; }
    QString Extension(const QString&) override { return {}; }
    QStringList Children(const QString&) override { return {}; }
    std::vector<std::pair<QString, QString>> Folders() override { return {}; }
    QString ProjectMeta(const QString&) override { return {}; }
    void SetProjectMeta(const QString&, const QString&) override {}
    QString ProjectFile() override { return {}; }
};

// A function-local static is built on the first call and lives until the program ends, so the
// reference held by a dialog's logic stays valid for as long as the dialog does.
TNoLibraryStore& noStore() {
    static TNoLibraryStore store;
    return store;
}

// The position in this list is the value kept in Picture.Align: 2 means "Top to line top".
// FillProperties turns the number into text and ReadValues turns the text back into a number, so
// reordering the entries would change the meaning of saved items. The range 0 to 6 is also written
// out in FillProperties and has to follow the length of the list.
const char* const kAlignments[] = {"Bottom to base line of text",
                                   "Middle to base line of text",
                                   "Top to line top",
                                   "Bottom to line bottom",
                                   "Middle to line middle",
                                   "To left side",
                                   "To right side"};

// Translated at each call, so writing and reading the align row must both go through this list for
// the texts to match.
QStringList alignmentChoices() {
    QStringList choices;
    for (const char* a : kAlignments) choices << FxnTr(a);
    return choices;
}

// A labelled line edit in a form layout, named by its label.
QLineEdit* formEdit(QFormLayout* aForm, const char* aName, const QString& aLabel) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(aName));
    edit->setAccessibleName(aLabel);
    // The colon is added for the visible label only; the accessible name keeps the plain text.
    aForm->addRow(aLabel + QLatin1Char(':'), edit);
    return edit;
}

// The accessible name drops the ampersand that marks a shortcut key: "&Load" is announced as
// "Load".
QPushButton* button(QWidget* aParent, const char* aName, const QString& aCaption) {
    auto* b = new QPushButton(aCaption, aParent);
    b->setObjectName(QLatin1String(aName));
    b->setAccessibleName(QString(aCaption).remove(QLatin1Char('&')));
    // A page never squeezes a caption: the dialog widens instead.
    b->setMinimumWidth(b->sizeHint().width());
    return b;
}

// A picture scaled down into a preview of at most that size.
QPixmap preview(const QByteArray& aBytes, const QString& aFile, QSize aMax) {
    QImage image;
    // Bytes win over the file, which is opened only when there are no bytes. A missing, unreadable
    // or undecodable picture ends as a null pixmap, which leaves the label blank.
    if (!aBytes.isEmpty()) {
        image = graphics::Decode(aBytes);
    } else if (!aFile.isEmpty()) {
        QFile file(aFile);
        if (file.open(QIODevice::ReadOnly)) image = graphics::Decode(file.readAll());
    }
    if (image.isNull()) return {};
    // Pictures are scaled down and not up. With a limit of 360 x 260, a picture of 720 x 260
    // becomes 360 x 130, while one of 100 x 80 keeps its size.
    if (image.width() > aMax.width() || image.height() > aMax.height())
        image = image.scaled(aMax, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

}  // namespace

// Builds the widgets once; ShowValues refills them for each run. The logic starts on the empty
// store, because the title and subtitle are asked of it here, before SetConnection has been
// called. The pages must exist before the list's handler is connected, since ShowPage switches
// between them.
TwinLibraryItem::TwinLibraryItem(QWidget* aParent) : TFxnForm(aParent), FLogic(noStore()) {
    setObjectName(QStringLiteral("winLibraryItem"));
    setWindowTitle(FLogic.FormCaption());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    header = new ui::DialogHeader(this, FLogic.Title(), FLogic.Subtitle(),
                                  shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 22));
    root->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* nameForm = new QFormLayout;
    edItemName = formEdit(nameForm, "edItemName", FxnTr("Library item name"));
    edItemName->setMaxLength(kFxnLibCaptionSize);
    body->addLayout(nameForm);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splItem"));
    galCustomizeItem = new QListWidget(split);
    galCustomizeItem->setObjectName(QStringLiteral("galCustomizeItem"));
    galCustomizeItem->setAccessibleName(FxnTr("Customize item"));
    galCustomizeItem->setMinimumWidth(150);
    galCustomizeItem->setMaximumWidth(220);
    for (const TFxnLibraryPageInfo& page : FxnLibraryPages()) {
        auto* item = new QListWidgetItem(FxnTr(page.Caption), galCustomizeItem);
        // The page number is kept with the entry so that ShowPage and ShowValues find an entry by
        // its page and don't depend on its position in the list.
        item->setData(Qt::UserRole, int(page.Page));
        // Tests the first character, so a page without a description needs an empty string and not
        // a null pointer.
        if (*page.Description) item->setToolTip(FxnTr(page.Description));
    }
    pcItemSettings = new QStackedWidget(split);
    pcItemSettings->setObjectName(QStringLiteral("pcItemSettings"));

    // Pages in the order of TFxnLibraryPage.
    buildIncludedPage();
    buildVariablePage();
    buildHTMLPage();
    buildSnippetPage();
    buildFolderPage();
    buildImageMapPage();
    buildExternalPage();
    buildURLPage();
    buildBarCodePage();
    buildCounterPage();

    buildProperties(split);
    split->setStretchFactor(1, 1);
    // One width per pane, in the order they were added to the splitter: page list, settings,
    // properties. The stretch factor above gives extra width to the settings, pane 1.
    split->setSizes({160, 320, 340});
    body->addWidget(split, 1);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setAccessibleName(FxnTr("Progress"));
    pbProgress->hide();
    body->addWidget(pbProgress);
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnOK, btnCancel) = ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"));
    body->addLayout(footer);
    root->addLayout(body, 1);

    // The OK button checks and saves before the dialog closes.
    disconnect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnOK, &QPushButton::clicked, this, [this] { AcceptItem(); });
    connect(galCustomizeItem, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* item) {
                // ShowValues hides entries while it runs, which can move the current entry; the
                // flag keeps that from switching pages. The item is null when the list loses its
                // current entry.
                if (!item || FShowingValues) return;
                ShowPage(TFxnLibraryPage(item->data(Qt::UserRole).toInt()));
            });
    connect(grdProperties, &ui::PropertyGrid::ValueChanged, this,
            [this](const QString& name, const QVariant& value) {
                // Width and height: empty or a whole number of 1 or more.
                if (name != QLatin1String("defaultwidth") && name != QLatin1String("defaultheight"))
                    return;
                const QString text = value.toString().trimmed();
                bool ok = text.isEmpty();
                // toInt sets ok before the right side of && reads it, so both the number and its
                // validity count. "120" passes; "0", "-5" and "12px" fail and the row is emptied.
                if (!ok) ok = text.toInt(&ok) >= 1 && ok;
                // The empty text passes the check above, so a further change signal from this call
                // would end there and not loop.
                if (!ok) grdProperties->SetValue(name, QString());
            });
    // Never narrower than the widest page's row of buttons beside the list and the properties.
    setMinimumSize(QSize(560, 380).expandedTo(minimumSizeHint()));
    // The first size must not fall below the minimum, which grows with the length of the
    // translated captions.
    resize(QSize(860, 500).expandedTo(minimumSize()));
    KeepFormSize();
}

// The properties of the item's uses, beside the pages.
void TwinLibraryItem::buildProperties(QSplitter* aSplit) {
    pnlProperties = new QWidget(aSplit);
    pnlProperties->setMinimumWidth(330);
    pnlProperties->setObjectName(QStringLiteral("pnlProperties"));
    auto* pl = new QVBoxLayout(pnlProperties);
    pl->setContentsMargins(0, 0, 0, 0);
    grdProperties = new ui::PropertyGrid(pnlProperties);
    grdProperties->setObjectName(QStringLiteral("grdProperties"));
    grdProperties->setAccessibleName(FxnTr("Properties"));
    grdProperties->SetCaptionWidth(180);
    auto* propertyBar = new QHBoxLayout;
    btnPropertiesReset = button(pnlProperties, "btnPropertiesReset", FxnTr("Reset properties"));
    btnPropertiesReset->setToolTip(FxnTr("Reset properties to their default values"));
    btnPropertiesApplyToAll =
        button(pnlProperties, "btnPropertiesApplyToAll", FxnTr("Apply to every instances"));
    btnPropertiesApplyToAll->setToolTip(FxnTr("Apply to every instances throughout the project"));
    propertyBar->addWidget(btnPropertiesReset);
    propertyBar->addWidget(btnPropertiesApplyToAll);
    propertyBar->addStretch(1);
    pl->addLayout(propertyBar);
    pl->addWidget(grdProperties);
    connect(btnPropertiesReset, &QPushButton::clicked, this, [this] {
        // FillProperties redraws the whole grid from the values. Reading the widgets first keeps
        // unsaved edits in rows that the reset leaves as they are.
        ReadValues();
        FLogic.ResetProperties();
        FillProperties();
    });
    connect(btnPropertiesApplyToAll, &QPushButton::clicked, this,
            [this] { ApplyDefaultsToAllUses(); });
}

// A page of the settings, added after the others.
QWidget* TwinLibraryItem::addPage(const char* aName) {
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(aName));
    // The order of the calls gives the page its index, and ShowPage uses int(TFxnLibraryPage) as
    // that index. A new page therefore has to be built at the same position as its enum value. The
    // stack takes ownership of the widget.
    pcItemSettings->addWidget(w);
    return w;
}

void TwinLibraryItem::buildIncludedPage() {
    QWidget* w = addPage("tabIncluded");
    auto* l = new QVBoxLayout(w);
    lblIncludedFile = new QLabel(w);
    lblIncludedFile->setObjectName(QStringLiteral("lblIncludedFile"));
    lblIncludedFile->setWordWrap(true);
    l->addWidget(lblIncludedFile);
    imgIncluded = new QLabel(w);
    imgIncluded->setObjectName(QStringLiteral("imgIncluded"));
    imgIncluded->setAccessibleName(FxnTr("Preview"));
    imgIncluded->setAlignment(Qt::AlignCenter);
    imgIncluded->setMinimumSize(200, 150);
    imgIncluded->setFrameShape(QFrame::StyledPanel);
    l->addWidget(imgIncluded, 1);
    auto* row = new QHBoxLayout;
    btnLoadFile = button(w, "btnLoadFile", FxnTr("Load file..."));
    btnRemoveFile = button(w, "btnRemoveFile", FxnTr("Remove"));
    btnConvertToImageMap = button(w, "btnConvertToImageMap", FxnTr("Convert to image map..."));
    btnConvertToImageMap->setToolTip(FxnTr("Convert the picture to an image map"));
    row->addWidget(btnLoadFile);
    row->addWidget(btnRemoveFile);
    row->addWidget(btnConvertToImageMap);
    row->addStretch(1);
    l->addLayout(row);
    connect(btnLoadFile, &QPushButton::clicked, this, [this] { ChooseIncludedFile(); });
    // Removes the file from the values and the previews; the stored item is not touched by this
    // call.
    connect(btnRemoveFile, &QPushButton::clicked, this, [this] { SetIncludedFile({}); });
    connect(btnConvertToImageMap, &QPushButton::clicked, this,
            [this] { ConvertKind(kFxnLibKindImageMap); });
}

void TwinLibraryItem::buildVariablePage() {
    QWidget* w = addPage("tabVariable");
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(FxnTr("Variable value:"), w));
    edVariable = new QPlainTextEdit(w);
    edVariable->setObjectName(QStringLiteral("edVariable"));
    edVariable->setAccessibleName(FxnTr("Variable value"));
    l->addWidget(edVariable, 1);
}

void TwinLibraryItem::buildHTMLPage() {
    QWidget* w = addPage("tabHTML");
    auto* l = new QVBoxLayout(w);
    l->addWidget(new QLabel(FxnTr("HTML code:"), w));
    edHtmlCode = new QPlainTextEdit(w);
    edHtmlCode->setObjectName(QStringLiteral("edHtmlCode"));
    edHtmlCode->setAccessibleName(FxnTr("HTML code"));
    edHtmlCode->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
    l->addWidget(edHtmlCode, 1);
}

// The style, the document, the editor and the control form a chain in which each refers to the one
// before it. The first three are owned by this dialog and the control is a child widget, which is
// why the destructor has to detach the control.
void TwinLibraryItem::buildSnippetPage() {
    QWidget* w = addPage("tabSnippet");
    auto* l = new QVBoxLayout(w);
    FSnippetStyle = std::make_unique<TRVStyle>();
    FSnippetDocument = std::make_unique<TRVDocument>(FSnippetStyle.get());
    // The document gets one empty text item so that the caret has a place to stand.
    // LoadSnippetPreview and Run put the same item back after clearing.
    FSnippetDocument->AddText(QString(), 0, 0);
    FSnippetEditor = std::make_unique<TRVEditor>(*FSnippetDocument);
    rvSnippet = new TRVEditControl(w);
    rvSnippet->setObjectName(QStringLiteral("rvSnippet"));
    rvSnippet->setAccessibleName(FxnTr("Snippet Content"));
    rvSnippet->SetEditor(FSnippetEditor.get());
    l->addWidget(rvSnippet, 1);
    auto* row = new QHBoxLayout;
    btnUpdateSnippet = button(w, "btnUpdateSnippet", FxnTr("Update snippet..."));
    btnClearSnippet = button(w, "btnClearSnippet", FxnTr("Clear snippet"));
    row->addWidget(btnUpdateSnippet);
    row->addWidget(btnClearSnippet);
    row->addStretch(1);
    l->addLayout(row);
    // The pop-up editor starts from the page's content; OK brings its document back.
    connect(btnUpdateSnippet, &QPushButton::clicked, this, [this] {
        QByteArray data = SaveSnippet();
        TwinEditorPopup popup(this);
        // The editor writes its result into data, a local copy. Leaving here on cancel keeps the
        // values and the preview as they were.
        if (popup.EditStream(data, true, -1, -1) != QDialog::Accepted) return;
        FLogic.Values().SnippetData = data;
        LoadSnippetPreview();
    });
    connect(btnClearSnippet, &QPushButton::clicked, this, [this] {
        FLogic.Values().SnippetData.clear();
        LoadSnippetPreview();
    });
}

void TwinLibraryItem::buildFolderPage() {
    QWidget* w = addPage("tabFolder");
    auto* l = new QVBoxLayout(w);
    auto* text = new QLabel(FxnTr("Container for various library items"), w);
    l->addWidget(text);
    btnExportContent = button(w, "btnExportContent", FxnTr("Export Content..."));
    l->addWidget(btnExportContent, 0, Qt::AlignLeft);
    connect(btnExportContent, &QPushButton::clicked, this, [this] { ExportFolderContent(); });
    l->addStretch(1);
}

void TwinLibraryItem::buildImageMapPage() {
    QWidget* w = addPage("tabImageMap");
    auto* l = new QVBoxLayout(w);
    lblImageMap = new QLabel(w);
    lblImageMap->setObjectName(QStringLiteral("lblImageMap"));
    lblImageMap->setAccessibleName(FxnTr("Image map"));
    lblImageMap->setAlignment(Qt::AlignCenter);
    lblImageMap->setMinimumSize(200, 150);
    lblImageMap->setFrameShape(QFrame::StyledPanel);
    l->addWidget(lblImageMap, 1);
    auto* row = new QHBoxLayout;
    auto* load = button(w, "btnLoadImageMapPicture", FxnTr("Load picture..."));
    btnUpdateImageMap = button(w, "btnUpdateImageMap", FxnTr("Update image map..."));
    btnUpdateImageMap->setToolTip(FxnTr("Update image map's shapes"));
    btnConvertToPicture = button(w, "btnConvertToPicture", FxnTr("Convert to picture..."));
    btnConvertToPicture->setToolTip(FxnTr("Convert the image map to a picture"));
    row->addWidget(load);
    row->addWidget(btnUpdateImageMap);
    row->addWidget(btnConvertToPicture);
    row->addStretch(1);
    l->addLayout(row);
    // Picture and image map pages share one included file, so both load buttons lead to the same
    // method and SetIncludedFile refreshes both pages.
    connect(load, &QPushButton::clicked, this, [this] { ChooseIncludedFile(); });
    connect(btnUpdateImageMap, &QPushButton::clicked, this, [this] { UpdateImageMap(); });
    connect(btnConvertToPicture, &QPushButton::clicked, this,
            [this] { ConvertKind(kFxnLibKindPicture); });
}

void TwinLibraryItem::buildExternalPage() {
    QWidget* w = addPage("tabExternal");
    auto* f = new QFormLayout(w);
    edExternalPath = formEdit(f, "edExternalPath", FxnTr("File path"));
    edExternalPath->setMaxLength(255);
}

void TwinLibraryItem::buildURLPage() {
    QWidget* w = addPage("tabURL");
    auto* f = new QFormLayout(w);
    edURL = formEdit(f, "edURL", FxnTr("URL"));
    edURL->setMaxLength(255);
    lblUrlOnlineVideo =
        new QLabel(FxnTr("Addresses of YouTube and Vimeo videos are turned into embed code."), w);
    lblUrlOnlineVideo->setWordWrap(true);
    f->addRow(lblUrlOnlineVideo);
}

void TwinLibraryItem::buildBarCodePage() {
    QWidget* w = addPage("tabBarCode");
    auto* l = new QVBoxLayout(w);
    imgBarcode = new QLabel(w);
    imgBarcode->setObjectName(QStringLiteral("imgBarcode"));
    imgBarcode->setAccessibleName(FxnTr("Barcode"));
    imgBarcode->setAlignment(Qt::AlignCenter);
    imgBarcode->setMinimumSize(200, 120);
    imgBarcode->setFrameShape(QFrame::StyledPanel);
    l->addWidget(imgBarcode, 1);
    btnUpdateBarcode = button(w, "btnUpdateBarcode", FxnTr("Update barcode..."));
    l->addWidget(btnUpdateBarcode, 0, Qt::AlignLeft);
    connect(btnUpdateBarcode, &QPushButton::clicked, this, [this] { UpdateBarcode(); });
}

void TwinLibraryItem::buildCounterPage() {
    QWidget* w = addPage("tabCounter");
    auto* l = new QVBoxLayout(w);
    auto* global = new QGroupBox(FxnTr("Global settings"), w);
    auto* gf = new QFormLayout(global);
    edCounterFormatWithCaption =
        formEdit(gf, "edCounterFormatWithCaption", FxnTr("Caption format"));
    edCounterFormatWithoutCaption =
        formEdit(gf, "edCounterFormatWithoutCaption", FxnTr("Empty caption format"));
    l->addWidget(global);
    auto* instance = new QGroupBox(FxnTr("Instance settings"), w);
    // Kept in a field because ShowValues hides this group unless the item is being inserted in the
    // editor, where a caption and an id for that one use make sense.
    grpCounterInstance = instance;
    auto* inf = new QFormLayout(instance);
    edCounterCaption = formEdit(inf, "edCounterCaption", FxnTr("Caption"));
    edCounterId = formEdit(inf, "edCounterId", FxnTr("Id"));
    l->addWidget(instance);
    auto* help = new QLabel(
        FxnTr("{caption}: replaced by the instance's caption; {n}: counter number as an "
              "integer value; {r} or {R}: lowercase or uppercase Roman value; {a} or {A}: "
              "lowercase or uppercase alpha value."),
        w);
    help->setWordWrap(true);
    l->addWidget(help);
    l->addStretch(1);
}

// The control is a child widget, deleted by the QWidget base destructor after this class's members
// are gone. Detaching the editor here keeps the control from holding a pointer to an editor that
// no longer exists.
TwinLibraryItem::~TwinLibraryItem() {
    rvSnippet->SetEditor(nullptr);
}

// Has to be called before the dialog can read or save real items. The connection is kept as a
// pointer and not owned, so it must outlive its use here. On a second call the former store is
// destroyed by the assignment, and SetStore must follow directly so that the logic doesn't go on
// referring to it.
void TwinLibraryItem::SetConnection(TmodDataConnection& aConnection) {
    FConnection = &aConnection;
    FStore = std::make_unique<TFxnLibraryItemConnectionStore>(aConnection);
    FLogic.SetStore(*FStore);
}

// Answers Rejected without showing the dialog when the logic refuses to begin the edit. The cache
// is told about the item only after OK, so a cancelled edit causes no refresh from here.
int TwinLibraryItem::EditLibraryItem(const QString& aLibraryItem,
                                     const TwinLibraryItemEditOptions& anOptions) {
    if (!FLogic.BeginEdit(aLibraryItem, anOptions)) return QDialog::Rejected;
    const int result = Run();
    if (result == QDialog::Accepted)
        if (auto* events = FxnResolveIfRegistered<IFxnCliServiceEvents>())
            events->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{aLibraryItem});
    return result;
}

// The id is asked of the logic after Run and not before, since the item is new. Run leaves the id
// in place, so the caller can also read it once this returns.
int TwinLibraryItem::Insert(int aKind, const QString& aParentItem, bool isInsertedInEditor) {
    FLogic.BeginInsert(aKind, aParentItem, isInsertedInEditor);
    const int result = Run();
    // The new item joins the library cache (its preview and captions).
    if (result == QDialog::Accepted)
        if (auto* events = FxnResolveIfRegistered<IFxnCliServiceEvents>())
            events->OnLibraryItemCacheInvalidationNeeded().Invoke(
                QStringList{FLogic.LibraryItemId()});
    return result;
}

// Shared by edit and insert; the logic must have been prepared by BeginEdit or BeginInsert.
// ShowValues fills the widgets, and exec blocks until the dialog closes. AcceptItem has saved by
// then if the result is Accepted, so the data cleared below is no longer needed.
int TwinLibraryItem::Run() {
    ShowValues();
    const int result = exec();
    // What closing clears, whatever the result.
    FLogic.Values().SnippetData.clear();
    FLogic.Values().BarcodeData.clear();
    FLogic.Values().ImageMapData.clear();
    FSnippetDocument->Clear();
    FSnippetDocument->AddText(QString(), 0, 0);
    // The old caret may point into content that was just cleared, so it goes back to the start
    // before the control formats the document again.
    FSnippetEditor->SetCaret(0, 0);
    rvSnippet->Format();
    return result;
}

void TwinLibraryItem::onShow() {
    // With the name focused and selected, the first key typed replaces the proposed name.
    edItemName->setFocus();
    edItemName->selectAll();
}

// Copies the logic's values into the widgets and is the counterpart of ReadValues. It overwrites
// whatever the user has typed, so a method that calls it while the dialog is open has to call
// ReadValues first, as ConvertKind does. The page and the included file come last because their
// methods update further widgets themselves.
void TwinLibraryItem::ShowValues() {
    FShowingValues = true;
    const TFxnLibraryKindInfo& kind = FLogic.KindInfo();
    const TFxnLibraryItemValues& v = FLogic.Values();
    setWindowTitle(FLogic.FormCaption());
    header->SetTitle(FLogic.Title());
    header->SetSubtitle(FLogic.Subtitle());
    header->SetPicture(shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kind.HeaderImage));
    for (int i = 0; i < galCustomizeItem->count(); ++i) {
        QListWidgetItem* item = galCustomizeItem->item(i);
        const auto page = TFxnLibraryPage(item->data(Qt::UserRole).toInt());
        // Hides the list entries of pages that the kind does not use. The pages themselves stay in
        // the stack, so the indexes used by ShowPage do not shift.
        item->setHidden(std::find(kind.Pages.begin(), kind.Pages.end(), page) == kind.Pages.end());
    }
    edItemName->setText(v.Name);
    edExternalPath->setText(v.ExternalPath);
    edURL->setText(v.Url);
    lblUrlOnlineVideo->setVisible(FLogic.Kind() == kFxnLibKindMovie);
    edVariable->setPlainText(v.VariableValue);
    edHtmlCode->setPlainText(v.HtmlCode);
    edCounterFormatWithCaption->setText(v.CounterFormat);
    edCounterFormatWithoutCaption->setText(v.CounterEmptyFormat);
    edCounterCaption->setText(v.CounterCaption);
    edCounterId->setText(v.CounterId);
    grpCounterInstance->setVisible(FLogic.InsertedInEditor());
    // An item still being inserted has no stored content to export.
    btnExportContent->setEnabled(!FLogic.InsertMode());
    imgBarcode->setPixmap(preview(v.BarcodePng, {}, QSize(360, 200)));
    LoadSnippetPreview();
    FillProperties();
    // Kinds with neither picture nor movie properties would show an empty grid, so the whole pane
    // is hidden. Applying defaults to existing uses is offered for picture properties and not for
    // movies.
    pnlProperties->setVisible(kind.PictureProperties || kind.MovieProperties);
    btnPropertiesApplyToAll->setVisible(kind.PictureProperties);
    btnConvertToImageMap->setVisible(FLogic.Kind() == kFxnLibKindPicture);
    FShowingValues = false;
    ShowPage(v.Page);
    // The argument refers to the same string that SetIncludedFile assigns to. Assigning a string
    // to itself leaves it unchanged, so the call just refreshes the previews and buttons.
    SetIncludedFile(v.IncludedFile);
}

// Rebuilds the grid for the current kind. The row names are keys: ReadValues looks the rows up by
// them and the ValueChanged handler picks the width and height rows by them, so a renamed row has
// to be renamed in those places too.
void TwinLibraryItem::FillProperties() {
    const TFxnLibraryKindInfo& kind = FLogic.KindInfo();
    const TFxnLibraryItemValues& v = FLogic.Values();
    grdProperties->BeginUpdate();
    grdProperties->Clear();
    using K = ui::PropertyKind;
    if (kind.PictureProperties) {
        const QStringList align = alignmentChoices();
        grdProperties->AddCategory(QStringLiteral("picture"), FxnTr("Picture properties"));
        // Values outside the list are clamped to its ends: -1 shows entry 0 and 9 shows entry 6.
        grdProperties->AddRow({.Kind = K::Choice,
                               .Name = QStringLiteral("defaultalign"),
                               .Caption = FxnTr("Default align"),
                               .Value = align.value(std::clamp(v.Picture.Align, 0, 6)),
                               .Choices = align});
        grdProperties->AddRow({.Kind = K::Text,
                               .Name = QStringLiteral("defaultalttext"),
                               .Caption = FxnTr("Default alt text"),
                               .Value = v.Picture.AltText});
        grdProperties->AddRow({.Kind = K::Integer,
                               .Name = QStringLiteral("defaultmarginleftright"),
                               .Caption = FxnTr("Default margins: left/right"),
                               .Value = v.Picture.MarginLeftRight,
                               .Minimum = 0,
                               .Maximum = 10000});
        grdProperties->AddRow({.Kind = K::Integer,
                               .Name = QStringLiteral("defaultmargintopbottom"),
                               .Caption = FxnTr("Default margins: top/bottom"),
                               .Value = v.Picture.MarginTopBottom,
                               .Minimum = 0,
                               .Maximum = 10000});
        grdProperties->AddRow({.Kind = K::Integer,
                               .Name = QStringLiteral("defaultpadding"),
                               .Caption = FxnTr("Default padding"),
                               .Value = v.Picture.Padding,
                               .Minimum = 0,
                               .Maximum = 10000});
        // Height and width are text rows and not integer rows, because empty is a valid value
        // here, explained by the hint. The ValueChanged handler checks the numbers instead.
        grdProperties->AddRow({.Kind = K::Text,
                               .Name = QStringLiteral("defaultheight"),
                               .Caption = FxnTr("Default height"),
                               .Value = v.Picture.Height,
                               .Hint = FxnTr("Use picture height")});
        grdProperties->AddRow({.Kind = K::Text,
                               .Name = QStringLiteral("defaultwidth"),
                               .Caption = FxnTr("Default width"),
                               .Value = v.Picture.Width,
                               .Hint = FxnTr("Use picture width")});
    }
    if (kind.MovieProperties) {
        grdProperties->AddCategory(QStringLiteral("movie"), FxnTr("Movie properties"));
        // The movie rows are called "width" and "height" without the "default" prefix, so the
        // whole-number check skips them and a text such as "100%" stays as typed.
        grdProperties->AddRow({.Kind = K::Text,
                               .Name = QStringLiteral("width"),
                               .Caption = FxnTr("Width"),
                               .Value = v.MovieWidth});
        grdProperties->AddRow({.Kind = K::Text,
                               .Name = QStringLiteral("height"),
                               .Caption = FxnTr("Height"),
                               .Value = v.MovieHeight});
    }
    grdProperties->EndUpdate();
}

// Copies the widgets into the logic's values. The page, the included file, the image map and the
// barcode are missing here because their own methods write them to the values as soon as they
// change.
void TwinLibraryItem::ReadValues() {
    TFxnLibraryItemValues& v = FLogic.Values();
    v.Name = edItemName->text();
    v.ExternalPath = edExternalPath->text();
    v.Url = edURL->text();
    v.VariableValue = edVariable->toPlainText();
    v.HtmlCode = edHtmlCode->toPlainText();
    v.CounterFormat = edCounterFormatWithCaption->text();
    v.CounterEmptyFormat = edCounterFormatWithoutCaption->text();
    v.CounterCaption = edCounterCaption->text();
    v.CounterId = edCounterId->text();
    // The snippet document is read back for snippets only, so other kinds don't pay for a
    // conversion of a document they don't show.
    if (FLogic.Kind() == kFxnLibKindSnippet) v.SnippetData = SaveSnippet();
    const TFxnLibraryKindInfo& kind = FLogic.KindInfo();
    // The picture rows exist only for kinds with picture properties. Without this test, other
    // kinds would have their picture values replaced by empty ones read from missing rows.
    if (kind.PictureProperties) {
        // The row holds the translated text, whose position in the list is the number to store. A
        // text that is not found gives -1, which becomes 0.
        v.Picture.Align =
            std::max<int>(0, alignmentChoices().indexOf(
                                 grdProperties->Value(QStringLiteral("defaultalign")).toString()));
        v.Picture.AltText = grdProperties->Value(QStringLiteral("defaultalttext")).toString();
        v.Picture.MarginLeftRight =
            grdProperties->Value(QStringLiteral("defaultmarginleftright")).toInt();
        v.Picture.MarginTopBottom =
            grdProperties->Value(QStringLiteral("defaultmargintopbottom")).toInt();
        v.Picture.Padding = grdProperties->Value(QStringLiteral("defaultpadding")).toInt();
        v.Picture.Height = grdProperties->Value(QStringLiteral("defaultheight")).toString();
        v.Picture.Width = grdProperties->Value(QStringLiteral("defaultwidth")).toString();
    }
    if (kind.MovieProperties) {
        v.MovieWidth = grdProperties->Value(QStringLiteral("width")).toString();
        v.MovieHeight = grdProperties->Value(QStringLiteral("height")).toString();
    }
}

// Called both by a click in the list and by ShowValues, so it records the page, switches the stack
// and brings the list into line. The stack index is the enum value itself, which relies on the
// order in which the pages were built.
void TwinLibraryItem::ShowPage(TFxnLibraryPage aPage) {
    FLogic.Values().Page = aPage;
    pcItemSettings->setCurrentIndex(int(aPage));
    for (int i = 0; i < galCustomizeItem->count(); ++i) {
        QListWidgetItem* item = galCustomizeItem->item(i);
        if (TFxnLibraryPage(item->data(Qt::UserRole).toInt()) == aPage &&
            galCustomizeItem->currentItem() != item) {
            // Without the blocker, selecting the entry would signal currentItemChanged and call
            // this method again.
            const QSignalBlocker block(galCustomizeItem);
            galCustomizeItem->setCurrentItem(item);
        }
    }
}

// The included file is in one of three states. Empty means none, the marker means that the content
// is already in the store under the item's id, and another text is the path of a file on disk. The
// buttons that need a picture follow from whether the text is empty, and the image map page is
// redrawn because it shows the same picture.
void TwinLibraryItem::SetIncludedFile(const QString& aFile) {
    FLogic.Values().IncludedFile = aFile;
    lblIncludedFile->setText(aFile.isEmpty() ? FxnTr("No file included") : aFile);
    QByteArray bytes;
    if (aFile == QLatin1String(kFxnIncludedFileMarker) && FStore &&
        !FLogic.LibraryItemId().isEmpty())
        bytes = FStore->Content(FLogic.LibraryItemId());
    // The marker is not a path, so it is replaced by an empty name and preview does not try to
    // open it.
    const QString file = aFile == QLatin1String(kFxnIncludedFileMarker) ? QString() : aFile;
    const QPixmap picture = preview(bytes, file, QSize(360, 260));
    imgIncluded->setPixmap(picture);
    btnRemoveFile->setEnabled(!aFile.isEmpty());
    btnConvertToImageMap->setEnabled(!aFile.isEmpty());
    btnUpdateImageMap->setEnabled(!aFile.isEmpty());
    btnConvertToPicture->setEnabled(!aFile.isEmpty());
    DrawImageMapPage();
}

// Gives the bytes at full size for the image map, following the same three states as
// SetIncludedFile. No file, a marker without a store or an item id, and a file that cannot be
// opened all give an empty array.
QByteArray TwinLibraryItem::IncludedBytes() {
    const QString& file = FLogic.Values().IncludedFile;
    if (file.isEmpty()) return {};
    if (file == QLatin1String(kFxnIncludedFileMarker))
        return FStore && !FLogic.LibraryItemId().isEmpty() ? FStore->Content(FLogic.LibraryItemId())
                                                           : QByteArray();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TwinLibraryItem::DrawImageMapPage() {
    if (FLogic.Values().IncludedFile.isEmpty()) {
        lblImageMap->setPixmap({});
        // Setting a text on a QLabel replaces its pixmap, and setting a pixmap replaces the text,
        // so the notice disappears again once a picture is drawn.
        lblImageMap->setText(QStringLiteral("(") + FxnTr("No file included") + QStringLiteral(")"));
        return;
    }
    const QImage picture = graphics::Decode(IncludedBytes());
    // The shapes are drawn on the full-size picture and the result is scaled afterwards, so
    // picture and shapes shrink together. A map of 720 x 520 ends at 360 x 260.
    QPixmap map = TwinImageMap::DrawImageMap(picture, FLogic.Values().ImageMapData);
    if (!map.isNull() && (map.width() > 360 || map.height() > 260))
        map = map.scaled(QSize(360, 260), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    lblImageMap->setPixmap(map);
}

void TwinLibraryItem::UpdateImageMap() {
    TwinImageMap editor(this);
    // Leaving the editor without accepting keeps the shapes as they were. After OK the new text
    // goes into the values, and the page is redrawn from them.
    if (!editor.EditImageMap(IncludedBytes(), FLogic.Values().ImageMapData)) return;
    FLogic.Values().ImageMapData = editor.GetImageMapText();
    DrawImageMapPage();
}

void TwinLibraryItem::ConvertKind(int aNewKind) {
    auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();
    const QString question =
        aNewKind == kFxnLibKindImageMap
            ? FxnTr(
                  "Convert the currently included picture to an image map ? This action could "
                  "be lengthy and it cannot be undone.")
            : FxnTr(
                  "Convert the currently included image map to a picture ? This action could "
                  "be lengthy and it cannot be undone.");
    // The question is asked only when a notification service is registered; without one the
    // conversion goes ahead.
    if (svc && svc->NotifyUser(question, TMsgDlgType::mtConfirmation,
                               {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) != mrYes)
        return;
    // ShowValues below refills the widgets from the values, so unsaved edits have to be read into
    // them first or they would be lost.
    ReadValues();
    if (!FLogic.ConvertKind(aNewKind)) return;
    ShowValues();
    // The uses are updated last, when the logic already has the new kind. If the logic refuses the
    // conversion, the method has returned and the topics are left alone.
    UpdateItemUsesInTopics();
}

// Walks the project's topics and updates the uses of this item, showing the progress. An item that
// does not exist in the project yet has no uses, so nothing is done for it.
void TwinLibraryItem::UpdateItemUsesInTopics() {
    if (!FConnection || !FLogic.ItemExists()) return;
    TFxnDataControlsLock lock;
    QList<QWidget*> disabled = {edItemName, galCustomizeItem, pcItemSettings, pnlProperties,
                                btnOK,      btnCancel};
    // The processEvents calls below let user input through, so the controls are disabled to keep
    // the item from being edited or saved in the middle of the run.
    for (QWidget* w : disabled) w->setEnabled(false);
    // Puts the widgets back even if the update throws. It refers to the list above, which is
    // declared earlier and therefore outlives it.
    struct Restore {
        QList<QWidget*>& W;
        QProgressBar* Bar;
        ~Restore() {
            Bar->hide();
            for (QWidget* w : W) w->setEnabled(true);
        }
    } restore{disabled, pbProgress};
    // The topics are gathered before the work starts, which gives the bar its range: 40 topics
    // make it run from 0 to 40.
    std::vector<TFxnTopicRef> topics;
    for (const TFxnTopicsInfo& t : FConnection->Topics().GetTopicList(false))
        topics.push_back({t.Id, t.Kind});
    pbProgress->setRange(0, int(topics.size()));
    pbProgress->setValue(0);
    pbProgress->show();
    QCoreApplication::processEvents();
    FxnUpdateItemUsesInTopics(topics, FLogic.LibraryItemId(), FxnEditorFindTopicContent(),
                              [this](int aDone, int) {
                                  pbProgress->setValue(aDone);
                                  QCoreApplication::processEvents();
                              });
}

void TwinLibraryItem::ApplyDefaultsToAllUses() {
    // The defaults to apply are those in the grid now, including edits that have not been saved.
    ReadValues();
    auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();
    auto tell = [svc](const QString& aText, TMsgDlgType aType) {
        if (svc) svc->NotifyUser(aText, aType, {TMsgDlgBtn::mbOK}, -1);
    };
    // The refusal is checked before the question, so the user is not asked to confirm something
    // that cannot be done.
    if (const auto refusal = FLogic.CheckApplyDefaults()) {
        tell(refusal->Message, TMsgDlgType::mtError);
        return;
    }
    if (svc && svc->NotifyUser(
                   FxnTr("This will update all items of this type throughout the project to use "
                         "the default settings, overriding any custom settings previously set. "
                         "This action can't be undone. Continue ?"),
                   TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) != mrYes)
        return;
    // A negative count stands for a failure, while 0 is a normal result that is reported as zero
    // updated items.
    int updated = -1;
    {
        TFxnDataControlsLock lock;
        IFxnCliFormWaitStatus* wait = FxnResolveIfRegistered<IFxnCliFormWaitStatus>();
        if (wait) {
            wait->SetPopupParent(this);
            wait->Show();
            wait->ShowMessage(FxnTr("Updating"), FxnTr("Updating library items"));
        }
        // Closes the wait window when the block ends, also after an exception. It is declared
        // after the lock, so the window closes first and the lock is released next. Both are gone
        // before a message is shown below.
        struct Close {
            IFxnCliFormWaitStatus* W;
            ~Close() {
                if (W) W->ForceClose();
            }
        } close{wait};
        updated = FxnApplyPictureDefaultsToAllUses(FLogic.LibraryItemId(), FLogic.Kind(),
                                                   FLogic.Values().Picture);
    }
    if (updated < 0) {
        tell(FxnTr("An error occurred while analyzing this project"), TMsgDlgType::mtError);
        return;
    }
    // The cache is told first, and the open topic editor and the current frame are refreshed after
    // it, so that they are drawn once the new defaults have been announced. Both casts give null
    // when another kind of editor or frame is open, and that refresh is then skipped.
    if (auto* events = FxnResolveIfRegistered<IFxnCliServiceEvents>())
        events->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{FLogic.LibraryItemId()});
    if (FConnection)
        if (auto* control = qobject_cast<TRVEditControl*>(FConnection->UI().GetTopicEditorObject()))
            control->Format();
    if (IFxnCliMainWindow* main = FxnMainWindow())
        if (auto* frame = dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame()))
            frame->UpdateContent();
    tell(FxnTr("%1 items have been updated throughout the project.").arg(updated),
         TMsgDlgType::mtInformation);
}

// Keeps the path and not the content: the file is read for the previews now, and its path stays in
// the values for saving. It therefore has to remain on disk until the item is saved.
void TwinLibraryItem::ChooseIncludedFile() {
    QFileDialog dialog(this, FxnTr("Load file"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString file = dialog.selectedFiles().constFirst();
    SetIncludedFile(file);
}

void TwinLibraryItem::ExportFolderContent() {
    // The export reads from the store by item id, so it needs both a connection and an item that
    // has an id.
    if (!FStore || FLogic.LibraryItemId().isEmpty()) return;
    QFileDialog dialog(this, FxnTr("Select a folder to import"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    auto* log = FxnResolveIfRegistered<IFxnServiceDebugLogging>();
    // The count covers the items exported; those left out are named in the debug log through the
    // callback, if a logging service is registered. The user is told the count even when it is 0.
    const int count = FxnExportLibraryFolder(
        *FStore, FLogic.LibraryItemId(), dialog.selectedFiles().constFirst(),
        [log](const QString& aName) {
            if (log)
                log->LogWarning(QStringLiteral("TwinLibraryItem.ExportContent: \"%1\" skipped, "
                                               "not a plain file name or not written")
                                    .arg(aName));
        });
    if (auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
        svc->NotifyUser(FxnTr("Done. %1 item(s) were exported to disk.").arg(count),
                        TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
}

void TwinLibraryItem::UpdateBarcode() {
    TwinEditorBarcode editor(this);
    TFxnLibraryItemValues& v = FLogic.Values();
    // The editor changes this copy, so cancelling leaves the stored data untouched. After OK the
    // data and its picture are replaced together, which keeps the preview in step with the data.
    QString data = v.BarcodeData;
    const std::optional<QByteArray> png = editor.EditBarcodeAndGeneratePNG(data);
    if (!png) return;
    v.BarcodeData = data;
    v.BarcodePng = *png;
    imgBarcode->setPixmap(preview(v.BarcodePng, {}, QSize(360, 200)));
}

// Shows the snippet in the values on the page and leaves a document that can be displayed even
// when there is no data or it cannot be read.
void TwinLibraryItem::LoadSnippetPreview() {
    FSnippetDocument->Clear();
    const QByteArray& data = FLogic.Values().SnippetData;
    bool loaded = false;
    // Unreadable data is logged and treated like an empty snippet, so an exception from the loader
    // does not stop the dialog from opening.
    try {
        if (!data.isEmpty()) loaded = LoadRVFFromBytes(*FSnippetDocument, data);
    } catch (const std::exception& e) {
        if (auto* log = FxnResolveIfRegistered<IFxnServiceDebugLogging>())
            log->LogException(e, QStringLiteral("TwinLibraryItem.DoLoadSnippetPreview"));
    }
    if (!loaded || FSnippetDocument->ItemCount() == 0) {
        // A failed load may have left some items behind. They are dropped and replaced by the
        // single empty text that the caret needs.
        FSnippetDocument->Clear();
        FSnippetDocument->AddText(QString(), 0, 0);
    }
    FSnippetEditor->SetCaret(0, 0);
    rvSnippet->Format();
    // Follows the data and not the document, so the button stays available for data that could not
    // be shown.
    btnClearSnippet->setEnabled(!data.isEmpty());
}

QByteArray TwinLibraryItem::SaveSnippet() {
    // A document of one empty line is no snippet.
    const TRVDocument& doc = *FSnippetDocument;
    // The count is tested before item 0 is read, so an empty document is not indexed. The
    // placeholder text set by LoadSnippetPreview counts as no snippet and is not saved as content.
    if (doc.ItemCount() == 0 || (doc.ItemCount() == 1 && doc.GetItemText(0).isEmpty())) return {};
    return SaveRVFToBytes(*FSnippetDocument);
}

// Reads the widgets, lets the logic check and save, and closes the dialog on success. On a refusal
// it answers false and the dialog stays open with the user's input.
bool TwinLibraryItem::AcceptItem() {
    ReadValues();
    std::unique_ptr<TFxnLibraryItemRefusal> refusal;
    {
        // The lock covers just the saving. It is released before a message is shown or the library
        // table is moved to the saved item.
        TFxnDataControlsLock lock;
        refusal = FLogic.Accept();
    }
    if (refusal) {
        // The name is taken back from the values, so a name the logic has changed during the check
        // becomes visible before the message appears.
        edItemName->setText(FLogic.Values().Name);
        if (auto* svc = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
            svc->NotifyUser(refusal->Message,
                            refusal->Warning ? TMsgDlgType::mtWarning : TMsgDlgType::mtError,
                            {TMsgDlgBtn::mbOK}, -1);
        // The refusal says whether the name is at fault. For other reasons the focus is not moved
        // to the name.
        if (refusal->FocusName) {
            edItemName->setFocus();
            edItemName->selectAll();
        }
        return false;
    }
    // The library panel selects the saved item.
    if (TmodDataConnection* connection = FConnection)
        connection->DoGetTable_UI(QStringLiteral("libraryitems"))
            .Locate(QStringLiteral("idlibraryitems"), {FLogic.LibraryItemId()},
                    {.CaseInsensitive = true});
    accept();
    return true;
}

}  // namespace fxn
