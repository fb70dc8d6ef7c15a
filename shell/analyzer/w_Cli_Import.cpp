// The import dialog.
#include "shell/analyzer/w_Cli_Import.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "shell/main/Fxn.Cli.Forms.WaitStatus.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Index into the Large image list; the constructor passes it to the dialog header as its icon.
constexpr int kHeaderImage = 61;
// The edits' tag: never spell-checked.
constexpr int kNoSpellTag = -99;

// The level values edit in a spin box of 1 to 999.
class LevelValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The tree opens this editor for column 1 alone, where buildFilePage installs the delegate.
    // Loading and committing are left to QStyledItemDelegate, which works through the spin box's
    // value property, so the number arrives in levelChanged as the item's EditRole data.
    QWidget* createEditor(QWidget* aParent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* spin = new QSpinBox(aParent);
        // The range bounds what can be typed, so a level edited here reaches FLogic as a number
        // from 1 to 999.
        spin->setRange(1, 999);
        spin->setAccessibleName(FxnTr("Level"));
        return spin;
    }
};

}  // namespace

// The wait window of a run: every message, but the progress only when the shown percentage, or
// the kind of bar, changes (an import reports once per topic and keyword, and each report that
// changes the window paints it).
class TFxnImportWaitThrottle : public IFxnImportWaitStatus {
public:
    // Wraps the given window together with the widget it belongs to, here the dialog. OnRunBegin
    // creates one throttle per run, so the remembered progress below starts fresh each time.
    TFxnImportWaitThrottle(IFxnCliFormWaitStatus& aWindow, QWidget* anOwner)
        : FWindow(aWindow, anOwner) {}
    // Closing and messages pass straight through and leave the remembered progress untouched; the
    // filter applies to SetLog alone.
    void ForceClose() override { FWindow.ForceClose(); }
    void ShowMessage(const QString& aTitle, const QString& aMessage) override {
        FWindow.ShowMessage(aTitle, aMessage);
    }
    void SetLog(const QString& aText, int aPos, int aMax) override {
        // A position below zero, a maximum of zero or less, or a position past the maximum has no
        // percentage and counts as the marquee kind. This test also keeps the division below from
        // a zero divisor.
        const bool marquee = aPos < 0 || aMax <= 0 || aMax < aPos;
        // The product is taken in 64 bits, since a position above 21,474,836 times 100 would
        // overflow an int. The division truncates: 1 of 3 gives 33, and 1 to 9 of 1000 all give 0,
        // so those nine reports lead to one repaint at most.
        const int percent = marquee ? -1 : int(qint64(aPos) * 100 / aMax);
        // With a percentage on show, a new text alone does not get through; it appears with the
        // next percent step. A marquee has no percentage to tell reports apart, so there a changed
        // text is enough.
        if (!FFirst && marquee == FMarquee && percent == FPercent && (!marquee || aText == FText))
            return;
        // The first report always passes, even if it equals the initial values of the fields
        // below. After that they hold what the window was last given, not what was last reported.
        FFirst = false;
        FMarquee = marquee;
        FPercent = percent;
        FText = aText;
        FWindow.SetLog(aText, aPos, aMax);
    }

private:
    TFxnImportWaitStatusWindow FWindow;
    bool FFirst = true, FMarquee = false;
    int FPercent = -1;
    QString FText;
};

namespace {

// The "#" target leads nowhere; it is there so that QLabel treats the caption as a link and emits
// linkActivated, which connectWidgets turns into a command. The caption is escaped because it is
// placed inside rich text.
QLabel* linkLabel(QWidget* aParent, const char* anObjectName, const QString& aCaption,
                  const QString& aHint) {
    auto* label = new QLabel(aParent);
    label->setObjectName(QLatin1String(anObjectName));
    label->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(aCaption.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setToolTip(aHint);
    label->setAccessibleName(aCaption);
    label->setCursor(Qt::PointingHandCursor);
    label->setFocusPolicy(Qt::TabFocus);
    return label;
}

// A path edit with its trailing "..." action.
QLineEdit* pathEdit(QWidget* aParent, const char* anObjectName, const QString& aLabel,
                    const char* anActionName, const QString& anActionCaption, const QString& aHint,
                    QAction*& anAction) {
    // The action is a child of the edit and is handed back through anAction, so the dialog can
    // connect it later. The returned edit is not yet in a layout; the caller places it.
    auto* edit = new QLineEdit(aParent);
    edit->setObjectName(QLatin1String(anObjectName));
    edit->setAccessibleName(aLabel);
    edit->setProperty("Tag", kNoSpellTag);
    edit->setInputMethodHints(Qt::ImhNoPredictiveText);
    anAction = new QAction(QStringLiteral("..."), edit);
    anAction->setObjectName(QLatin1String(anActionName));
    anAction->setText(anActionCaption);
    anAction->setToolTip(aHint);
    anAction->setIcon(shell::FxnActionIcon(201));
    edit->addAction(anAction, QLineEdit::TrailingPosition);
    return edit;
}

}  // namespace

// Builds the widgets first, then connects them, then sets the starting state. The order matters:
// connectWidgets uses pointers that the two page builders fill, and the closing setCurrentRow
// relies on its connection to bring up the first page. From then on edits go into FLogic, and the
// show methods copy its state back to the widgets.
TwinImport::TwinImport(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winImport"));
    setWindowTitle(FxnTr("Import files and folders"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    Header = new ui::DialogHeader(
        this, FxnTr("Import into a Folionix project"),
        FxnTr("Specify the files, folders and settings to import into a new or existing project."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage));
    root->addWidget(Header);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    galImport = new QListWidget(this);
    galImport->setObjectName(QStringLiteral("galImport"));
    galImport->setAccessibleName(FxnTr("Import"));
    galImport->setIconSize(QSize(32, 32));
    galImport->setSpacing(2);
    galImport->setFixedWidth(210);
    galImport->setWordWrap(true);
    struct GalleryItem {
        const char* Caption;
        const char* Description;
        int Image;
    };
    // The order is a contract: row 0 is the file page and row 1 the folder page, matching the
    // order in which the page builders add to pcImport. ShowPage uses one index for both.
    const GalleryItem items[] = {{"File", "Import a specific file", 29},
                                 {"Folder", "Import all known files in a specific folder", 8}};
    // Captions are stored untranslated and go through FxnTr here. The accessible text is the
    // caption alone, while the visible text adds the description on a second line.
    for (const auto& [caption, description, image] : items) {
        auto* item =
            new QListWidgetItem(shell::FxnImageListIcon(shell::TFxnImageListKind::Large, image),
                                FxnTr(caption) + QLatin1Char('\n') + FxnTr(description), galImport);
        item->setData(Qt::AccessibleTextRole, FxnTr(caption));
        item->setToolTip(FxnTr(description));
    }
    body->addWidget(galImport);

    pcImport = new QStackedWidget(this);
    pcImport->setObjectName(QStringLiteral("pcImport"));
    body->addWidget(pcImport, 1);

    buildFilePage();
    buildFolderPage();
    root->addLayout(body, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->addStretch(1);
    btnImport = new QPushButton(FxnTr("Import"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setDefault(true);
    btnCancel = new QPushButton(FxnTr("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    footer->addWidget(btnImport);
    footer->addWidget(btnCancel);
    root->addLayout(footer);

    // The widgets show the logic; edits go to it.
    connectWidgets();

    // During a run the dialog takes no input and the wait window stands over it.
    FLogic.OnRunBegin = [this] {
        // Without a registered wait window the run goes on with the wait status already in place;
        // FWaitStatus then stays empty, which tells OnRunEnd that there is nothing to restore.
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliFormWaitStatus>()) {
            // The current status is remembered before it is replaced, because OnRunEnd must put
            // exactly that one back.
            FPreviousWaitStatus = &FxnImportWaitStatus();
            FWaitStatus = std::make_unique<TFxnImportWaitThrottle>(
                locator.resolve<IFxnCliFormWaitStatus>(), this);
            FxnSetImportWaitStatus(FWaitStatus.get());
        }
        setEnabled(false);
    };
    FLogic.OnRunEnd = [this] {
        setEnabled(true);
        if (FWaitStatus) {
            // The previous status is restored before the throttle is destroyed, so the import
            // never holds a pointer to a deleted object.
            FxnSetImportWaitStatus(FPreviousWaitStatus);
            FWaitStatus.reset();
        }
    };

    // The mode handler listens to rbSplitModeFontSize, which stays unchecked here, so this initial
    // choice is not written to FLogic. The showLevels call below takes the column caption and the
    // values from FLogic itself.
    const QSignalBlocker block(rbSplitModeOutline);
    rbSplitModeOutline->setChecked(true);
    cbSplit->setEnabled(false);
    pnlSplitContent->setVisible(false);
    showLevels();
    showRefreshHighlight();
    // The list has no current row until now, so this emits currentRowChanged and thereby calls
    // ShowPage(0), which sets both FLogic.ActivePage and the visible page.
    galImport->setCurrentRow(0);
    resize(640, 480);
    setMinimumSize(560, 420);
    KeepFormSize();
}

// The page "File": the path, then the split settings of documents.
void TwinImport::buildFilePage() {
    tabFile = new QWidget(pcImport);
    tabFile->setObjectName(QStringLiteral("tabFile"));
    auto* fileLayout = new QVBoxLayout(tabFile);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(new QLabel(FxnTr("Select file"), tabFile));
    edFilePath = pathEdit(tabFile, "edFilePath", FxnTr("Select file"), "actnPickFile",
                          FxnTr("Pick file"), FxnTr("Pick a file to import"), actnPickFile);
    fileLayout->addWidget(edFilePath);
    cbSplit = new QCheckBox(FxnTr("Try to split document into multiple topics"), tabFile);
    cbSplit->setObjectName(QStringLiteral("cbSplit"));
    fileLayout->addWidget(cbSplit);
    // The split mode and the levels share this one panel, so a single setVisible shows or hides
    // them together as FLogic.SplitContentVisible decides.
    pnlSplitContent = new QWidget(tabFile);
    pnlSplitContent->setObjectName(QStringLiteral("pnlSplitContent"));
    auto* splitLayout = new QVBoxLayout(pnlSplitContent);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    auto* mode = new QGroupBox(FxnTr("Split mode"), pnlSplitContent);
    mode->setObjectName(QStringLiteral("rbSplitMode"));
    auto* modeLayout = new QHBoxLayout(mode);
    rbSplitModeFontSize = new QRadioButton(FxnTr("Split by font size"), mode);
    rbSplitModeFontSize->setObjectName(QStringLiteral("rbSplitModeFontSize"));
    rbSplitModeOutline = new QRadioButton(FxnTr("Split by outline level"), mode);
    rbSplitModeOutline->setObjectName(QStringLiteral("rbSplitModeOutline"));
    modeLayout->addWidget(rbSplitModeFontSize);
    modeLayout->addWidget(rbSplitModeOutline);
    splitLayout->addWidget(mode);
    auto* levels = new QGroupBox(FxnTr("Split levels"), pnlSplitContent);
    auto* levelsLayout = new QVBoxLayout(levels);
    tvLevels = new QTreeWidget(levels);
    tvLevels->setObjectName(QStringLiteral("tvLevels"));
    tvLevels->setAccessibleName(FxnTr("Split levels"));
    tvLevels->setRootIsDecorated(false);
    tvLevels->setColumnCount(2);
    tvLevels->setItemDelegateForColumn(1, new LevelValueDelegate(tvLevels));
    tvLevels->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    // Nine fixed rows, "Level 1" to "Level 9". Their index is the index into FLogic.Levels(), and
    // showLevels counts on all nine being there. Check marks and values are filled in there, not
    // here.
    for (int i = 0; i < 9; ++i) {
        auto* row = new QTreeWidgetItem(tvLevels);
        row->setText(0, FxnTr("Level %1").arg(i + 1));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                      Qt::ItemIsEditable);
    }
    tvLevels->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    levelsLayout->addWidget(tvLevels);
    splitLayout->addWidget(levels, 1);
    fileLayout->addWidget(pnlSplitContent, 1);
    fileLayout->addStretch(0);
    pcImport->addWidget(tabFile);
}

// The page "Folder": the path, the file list with its three links, the depth.
void TwinImport::buildFolderPage() {
    // The list starts empty; showFileList fills it once a folder path is entered or refreshed.
    // This page must be built after the file page to get index 1 in pcImport.
    tabFolder = new QWidget(pcImport);
    tabFolder->setObjectName(QStringLiteral("tabFolder"));
    auto* folderLayout = new QVBoxLayout(tabFolder);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->addWidget(new QLabel(FxnTr("Select folder"), tabFolder));
    edFolderPath = pathEdit(tabFolder, "edFolderPath", FxnTr("Select folder"), "actnPickFolder",
                            FxnTr("Pick Folder"), FxnTr("Pick a folder to import"), actnPickFolder);
    folderLayout->addWidget(edFolderPath);
    auto* listHead = new QHBoxLayout;
    listHead->addWidget(new QLabel(FxnTr("Files to import"), tabFolder), 1);
    lblFillListRefresh =
        linkLabel(tabFolder, "lblFillListRefresh", FxnTr("Refresh"),
                  FxnTr("Refresh the list of importable files in the specified folder"));
    lblFileListCheckNone = linkLabel(tabFolder, "lblFileListCheckNone", FxnTr("Check none"),
                                     FxnTr("Remove any checked file"));
    lblFileListCheckAll =
        linkLabel(tabFolder, "lblFileListCheckAll", FxnTr("Check all"), FxnTr("Check all files"));
    listHead->addWidget(lblFillListRefresh);
    listHead->addWidget(lblFileListCheckNone);
    listHead->addWidget(lblFileListCheckAll);
    folderLayout->addLayout(listHead);
    lbFileList = new QListWidget(tabFolder);
    lbFileList->setObjectName(QStringLiteral("lbFileList"));
    lbFileList->setAccessibleName(FxnTr("Files to import"));
    folderLayout->addWidget(lbFileList, 1);
    cbIncludeSubFolders = new QCheckBox(FxnTr("Include sub-folders"), tabFolder);
    cbIncludeSubFolders->setObjectName(QStringLiteral("cbIncludeSubFolders"));
    folderLayout->addWidget(cbIncludeSubFolders);
    pcImport->addWidget(tabFolder);
}

void TwinImport::connectWidgets() {
    // A list without a current row reports -1, which names no page and is ignored.
    connect(galImport, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) ShowPage(row);
    });
    connect(edFilePath, &QLineEdit::textChanged, this, [this](const QString& text) {
        FLogic.SetFilePath(text);
        // The path decides whether splitting is offered and preset. Setting the box from the logic
        // must not come back through toggled as if the user had chosen it, hence the blocker. As
        // that also silences the toggled handler, the panel's visibility is set here too.
        const QSignalBlocker block(cbSplit);
        cbSplit->setEnabled(FLogic.SplitEnabled());
        cbSplit->setChecked(FLogic.SplitChecked());
        pnlSplitContent->setVisible(FLogic.SplitContentVisible());
    });
    connect(cbSplit, &QCheckBox::toggled, this, [this](bool on) {
        FLogic.SetSplitChecked(on);
        pnlSplitContent->setVisible(FLogic.SplitContentVisible());
    });
    connect(rbSplitModeFontSize, &QRadioButton::toggled, this, [this](bool on) {
        // The two buttons exclude each other, so one connection covers both directions: choosing
        // "Split by outline level" unchecks this one and arrives as false, giving index 1. The
        // level caption and values depend on the mode and are shown anew.
        FLogic.SetSplitModeIndex(on ? 0 : 1);
        showLevels();
    });
    connect(tvLevels, &QTreeWidget::itemChanged, this, &TwinImport::levelChanged);
    connect(actnPickFile, &QAction::triggered, this, &TwinImport::PickFile);
    connect(actnPickFolder, &QAction::triggered, this, &TwinImport::PickFolder);
    connect(edFolderPath, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The logic gets the path first; the list and the highlight of "Refresh" are then read
        // back from it.
        FLogic.SetFolderPath(text);
        showFileList();
        showRefreshHighlight();
    });
    connect(lbFileList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // The row is used as the index into the logic's file list. That holds because showFileList
        // adds the items in the list's order and the widget does not sort them.
        FLogic.SetItemChecked(lbFileList->row(item), item->checkState() == Qt::Checked);
    });
    // This only notes the choice; the list on show stays as it is, as nothing here reads it again.
    connect(cbIncludeSubFolders, &QCheckBox::toggled, this,
            [this](bool on) { FLogic.IncludeSubFolders = on; });
    connect(lblFillListRefresh, &QLabel::linkActivated, this, [this] { Refresh(); });
    for (auto [label, checked] :
         {std::pair{lblFileListCheckNone, false}, {lblFileListCheckAll, true}})
        connect(label, &QLabel::linkActivated, this, [this, checked = checked] {
            // The marks are changed in the logic and the whole list is rebuilt from it, so no
            // itemChanged is needed per file.
            FLogic.CheckAll(checked);
            showFileList();
        });
    connect(btnImport, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

// Defined here because FWaitStatus is a unique_ptr to a class the header only declares; its
// deletion needs the full type.
TwinImport::~TwinImport() = default;

void TwinImport::onShow() {
    edFilePath->setFocus();
}

// An index other than 1 selects the file page. The method serves both the gallery's own signal and
// callers from outside, so the gallery is brought into line afterwards if it shows another row.
void TwinImport::ShowPage(int anIndex) {
    FLogic.ActivePage =
        anIndex == 1 ? TFxnImportDialogLogic::tabFolder : TFxnImportDialogLogic::tabFile;
    pcImport->setCurrentIndex(anIndex == 1 ? 1 : 0);
    if (galImport->currentRow() != pcImport->currentIndex()) {
        // Without the blocker the gallery would report the new row and call this method a second
        // time.
        const QSignalBlocker block(galImport);
        galImport->setCurrentRow(pcImport->currentIndex());
    }
}

void TwinImport::showLevels() {
    // Filling the rows changes items, and each change would otherwise reach levelChanged, which
    // calls this method again.
    const QSignalBlocker block(tvLevels);
    tvLevels->setHeaderLabels({FxnTr("Level"), FLogic.LevelColumnCaption()});
    for (int i = 0; i < 9; ++i) {
        QTreeWidgetItem* row = tvLevels->topLevelItem(i);
        const auto& level = FLogic.Levels()[size_t(i)];
        row->setCheckState(0, level.Checked ? Qt::Checked : Qt::Unchecked);
        row->setData(1, Qt::EditRole, level.Value);
    }
}

void TwinImport::levelChanged(QTreeWidgetItem* anItem, int aColumn) {
    // Column 1 carries the number and column 0 the check mark. All rows are then redrawn from
    // FLogic, so a value it adjusts, in this row or another, appears as it was stored.
    const int row = tvLevels->indexOfTopLevelItem(anItem);
    if (aColumn == 1)
        FLogic.SetLevelValue(row, anItem->data(1, Qt::EditRole).toInt());
    else
        FLogic.SetLevelChecked(row, anItem->checkState(0) == Qt::Checked);
    showLevels();
}

void TwinImport::showFileList() {
    // Creating an item and then setting its flags and mark would emit itemChanged; unblocked, the
    // logic would be written to while its own list is being read.
    const QSignalBlocker block(lbFileList);
    lbFileList->clear();
    for (const auto& entry : FLogic.FileList()) {
        auto* item = new QListWidgetItem(entry.Text, lbFileList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

void TwinImport::showRefreshHighlight() {
    QFont f = lblFillListRefresh->font();
    f.setBold(FLogic.RefreshHighlighted());
    lblFillListRefresh->setFont(f);
}

// The logic renews its list first; the rows and the highlight are copies and have to follow it.
void TwinImport::Refresh() {
    FLogic.Refresh();
    showFileList();
    showRefreshHighlight();
}

void TwinImport::PickFile() {
    // Without the general module there is no shared open dialog to use, so nothing happens. A
    // chosen file is only put into the edit; its textChanged handler passes it to the logic and
    // updates the split options. Cancelling gives an empty name and leaves the old path.
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    TFxnFileDialogUse use;
    use.Filters = TmodGeneral::QtFileFilters(TFxnImportDialogLogic::PickFileFilter());
    use.Suffix = general->OpenDialog().defaultSuffix();
    const QString file = FxnAskFileName(general->OpenDialog(), use);
    if (!file.isEmpty()) edFilePath->setText(file);
}

void TwinImport::PickFolder() {
    QFileDialog dialog(this, FxnTr("Select a folder to import"), edFolderPath->text());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // Setting the same path again emits no textChanged, so Refresh is called explicitly: picking
    // the current folder a second time still renews the list.
    edFolderPath->setText(dialog.selectedFiles().first());
    Refresh();
}

void TwinImport::done(int aResult) {
    // CloseQuery runs only for an accepted result. When it refuses, the base's done is not called,
    // so the dialog stays open with its entries and can be tried again.
    if (aResult == QDialog::Accepted && !FLogic.CloseQuery(true)) {
        activateWindow();
        setFocus();
        return;
    }
    // A project the import made opens on its first topic, the tree expanded.
    if (aResult == QDialog::Accepted && FLogic.CreatedProject())
        if (IFxnCliMainWindow* main = FxnMainWindow()) main->FocusFirstTopic(true);
    TFxnForm::done(aResult);
}

}  // namespace fxn
