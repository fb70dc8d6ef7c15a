// The find and replace window.
#include "shell/find/w_Cli_FindAndReplace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/Docking.h"
#include "richtext/view/RVEditControl.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/find/u_Cli_FindProject.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// Set by the constructor and cleared by the destructor. Being a QPointer, it cannot keep pointing
// at a destroyed window.
QPointer<TwinFindAndReplace> gWindow;

constexpr int kHelpContext = 61;
constexpr int kHeaderImage = 144;
// The role under which a tree item keeps its library item id: fillLibraryTrees writes it,
// readInput reads it back.
constexpr int kIdRole = Qt::UserRole;

// Gives null without a main window, without a current frame, or when that frame does not implement
// the interface, since dynamic_cast of a null pointer is null. SaveContentToDb and
// ReloadTopicContent then do nothing.
IFxnCliImplementsFramesSupport* currentFrameSupport() {
    IFxnCliMainWindow* main = FxnMainWindow();
    return main ? dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame()) : nullptr;
}

// A text box of the window: Tab leaves it.
QPlainTextEdit* memo(QWidget* aParent, const char* aName, const QString& anAccessibleName) {
    auto* e = new QPlainTextEdit(aParent);
    e->setObjectName(QLatin1String(aName));
    e->setAccessibleName(anAccessibleName);
    e->setTabChangesFocus(true);
    return e;
}

// A library item tree of the window: one column, one item chosen, nothing edited.
QTreeWidget* itemTree(QWidget* aParent, const char* aName, const QString& anAccessibleName) {
    auto* t = new QTreeWidget(aParent);
    t->setObjectName(QLatin1String(aName));
    t->setAccessibleName(anAccessibleName);
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Sorting stays off while items are inserted; fillLibraryTrees sorts once, when the tree is
    // complete.
    t->setSortingEnabled(false);
    t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return t;
}

}  // namespace

TwinFindAndReplace* FxnFindAndReplaceWindow() {
    return gWindow;
}

// FLogic is built on *FProject and on this window as its host. FProject must therefore be declared
// before FLogic in the class: members are built in that order and destroyed in reverse, so the
// project object outlives the logic that refers to it.
TwinFindAndReplace::TwinFindAndReplace(QWidget* aParent,
                                       std::function<TmodDataConnection*()> aConnection)
    : TFxnForm(aParent),
      FProject(std::make_unique<TFxnFindConnectionProject>(std::move(aConnection))),
      FLogic(std::make_unique<TFxnFindAndReplaceLogic>(*FProject, static_cast<IFxnFindHost&>(*this),
                                                       FxnEditorFindTopicContent())),
      FUI(std::make_unique<TFxnUI>()) {
    setObjectName(QStringLiteral("winFindAndReplace"));
    setWindowTitle(FxnTr("Find and Replace..."));
    // A modeless tool window stays above its parent while the user goes on working in the main
    // window.
    setWindowFlag(Qt::Tool);
    setModal(false);
    SetHelpContext(kHelpContext);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Find and replace text"), FxnTr("Specify the find and replace options"),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    root->addLayout(body, 1);

    buildTexts(body);
    buildOptions(body);
    buildButtons(body);

    // Connected only after the three build steps. Adding the first tab already emits
    // currentChanged, and pageChanged would then use cbSearchForward before buildOptions has
    // created it.
    connect(pcFind, &QTabWidget::currentChanged, this, [this] { pageChanged(); });
    resize(520, 560);
    setMinimumSize(420, 460);
    KeepFormSize();
    gWindow = this;
}

// What is found and what replaces it: text, a regular expression or a library item.
void TwinFindAndReplace::buildTexts(QVBoxLayout* aBody) {
    auto* findBox = new QGroupBox(FxnTr("Find what"), this);
    auto* findLayout = new QVBoxLayout(findBox);
    pcFind = new QTabWidget(findBox);
    pcFind->setObjectName(QStringLiteral("pcFind"));
    pcFind->setAccessibleName(FxnTr("Find what"));
    // The pages start with the window as parent; addTab moves each of them into the tab widget,
    // which owns them from then on.
    edFindText = memo(this, "edFindText", FxnTr("Text to find"));
    edFindRegEx = memo(this, "edFindRegEx", FxnTr("Regular expression to find"));
    tvFindLibraryItems = itemTree(this, "tvFindLibraryItems", FxnTr("Library item to find"));
    // The order of the tabs carries meaning: readInput casts the tab index to TFxnFindPage, and
    // pageChanged takes index 0 for the text page. A tab cannot be moved or inserted without
    // adapting both.
    pcFind->addTab(edFindText, FxnTr("Text"));
    pcFind->addTab(edFindRegEx, FxnTr("Regular expression"));
    pcFind->addTab(tvFindLibraryItems, FxnTr("Library item"));
    findLayout->addWidget(pcFind);
    aBody->addWidget(findBox, 1);

    auto* replaceBox = new QGroupBox(FxnTr("Replace with"), this);
    auto* replaceLayout = new QVBoxLayout(replaceBox);
    pcReplace = new QTabWidget(replaceBox);
    pcReplace->setObjectName(QStringLiteral("pcReplace"));
    pcReplace->setAccessibleName(FxnTr("Replace with"));
    edReplace = memo(this, "edReplace", FxnTr("Replacement text"));
    tvReplaceLibraryItems =
        itemTree(this, "tvReplaceLibraryItems", FxnTr("Replacement library item"));
    // This order has to agree with TFxnReplacePage, because readInput casts the index here as
    // well.
    pcReplace->addTab(edReplace, FxnTr("Text"));
    pcReplace->addTab(tvReplaceLibraryItems, FxnTr("Library item"));
    replaceLayout->addWidget(pcReplace);
    aBody->addWidget(replaceBox, 1);
}

// The options and the scope.
void TwinFindAndReplace::buildOptions(QVBoxLayout* aBody) {
    auto* options = new QHBoxLayout;
    auto* checks = new QGroupBox(FxnTr("Options"), this);
    auto* checksLayout = new QVBoxLayout(checks);
    // The box is created straight into the member passed by reference. The lambda runs only during
    // this call, so capturing the locals by reference holds.
    auto check = [&](QCheckBox*& box, const char* name, const QString& caption) {
        box = new QCheckBox(caption, checks);
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(caption);
        checksLayout->addWidget(box);
    };
    check(cbMatchCase, "cbMatchCase", FxnTr("Match case"));
    check(cbMatchWord, "cbMatchWord", FxnTr("Match whole word"));
    check(cbSearchForward, "cbSearchForward", FxnTr("Search forward"));
    cbSearchForward->setChecked(true);
    options->addWidget(checks, 1);
    auto* scope = new QGroupBox(FxnTr("Scope"), this);
    auto* scopeLayout = new QVBoxLayout(scope);
    // The two radio buttons share the scope box as parent, which makes them exclude each other
    // without a button group. That is why readInput needs to look at rbEntireProject alone.
    rbCurrentDocument = new QRadioButton(FxnTr("Current Document"), scope);
    rbCurrentDocument->setObjectName(QStringLiteral("rbCurrentDocument"));
    rbCurrentDocument->setAccessibleName(FxnTr("Current Document"));
    rbEntireProject = new QRadioButton(FxnTr("Entire Project"), scope);
    rbEntireProject->setObjectName(QStringLiteral("rbEntireProject"));
    rbEntireProject->setAccessibleName(FxnTr("Entire Project"));
    rbCurrentDocument->setChecked(true);
    scopeLayout->addWidget(rbCurrentDocument);
    scopeLayout->addWidget(rbEntireProject);
    scopeLayout->addStretch(1);
    options->addWidget(scope, 1);
    aBody->addLayout(options);
}

// The progress of a search through the project and the command buttons.
void TwinFindAndReplace::buildButtons(QVBoxLayout* aBody) {
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setAccessibleName(FxnTr("Progress"));
    // Takes up no room until ShowProgress; HideProgress puts it away again.
    pbProgress->hide();
    aBody->addWidget(pbProgress);

    auto* buttons = new QHBoxLayout;
    // Ties a button to a method of the logic. The click goes through run, so the controls are read
    // before the method starts. The method pointer is captured by value, because the parameter is
    // gone by the time of a click.
    auto button = [&](QPushButton*& b, const char* name, const QString& caption,
                      void (TFxnFindAndReplaceLogic::*command)()) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // An auto-default button in a dialog takes over Enter when it has the focus. With this
        // off, Enter stays with btnFindNext, the default button set below.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, command] { run(command); });
        buttons->addWidget(b);
    };
    button(btnFindNext, "btnFindNext", FxnTr("Find &Next"), &TFxnFindAndReplaceLogic::FindNext);
    button(btnFindAll, "btnFindAll", FxnTr("Find &All"), &TFxnFindAndReplaceLogic::FindAll);
    button(btnReplace, "btnReplace", FxnTr("&Replace"), &TFxnFindAndReplaceLogic::Replace);
    button(btnReplaceAll, "btnReplaceAll", FxnTr("R&eplace All"),
           &TFxnFindAndReplaceLogic::ReplaceAll);
    buttons->addStretch(1);
    button(btnClose, "btnClose", FxnTr("Close"), &TFxnFindAndReplaceLogic::CloseOrAbort);
    aBody->addLayout(buttons);
    // Takes the mnemonic mark out of the accessible name: "R&eplace All" is announced as "Replace
    // All".
    for (QPushButton* b : {btnFindNext, btnFindAll, btnReplace, btnReplaceAll, btnClose})
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    btnFindNext->setDefault(true);
}

// Clears the pointer before the base destructors run, so FxnFindAndReplaceWindow no longer returns
// a half-destroyed window. The test keeps a pointer that already names another window.
TwinFindAndReplace::~TwinFindAndReplace() {
    if (gWindow == this) gWindow = nullptr;
}

// show has no effect on a window that is already visible, so raise and activateWindow are needed
// to bring it forward. In that case no showEvent follows either, and the inputs stay as the user
// left them.
void TwinFindAndReplace::ShowWindow() {
    show();
    raise();
    activateWindow();
}

// Start and length are the ones recorded by the search, so they fit the topic's text as it was at
// that moment.
void TwinFindAndReplace::Locate(const TFxnFindResult& aResult) {
    FUI->SetCurrentTopicAndSelect(aResult.NodeId, aResult.SelStart, aResult.SelLength);
}

// Starts the window afresh when it is shown: the trees are rebuilt from the present library, which
// also drops their selection, and both tab widgets return to the text page. The previous search
// text is selected, so typing replaces it.
void TwinFindAndReplace::showEvent(QShowEvent* e) {
    TFxnForm::showEvent(e);
    fillLibraryTrees();
    pcFind->setCurrentIndex(0);
    pcReplace->setCurrentIndex(0);
    edFindText->selectAll();
    edFindText->setFocus();
    // Bulk runs read the stored content: typing done so far goes there first.
    SaveContentToDb();
    UpdateActions();
}

// Escape becomes a click on btnClose and so takes the button's route through run to CloseOrAbort.
// The early return keeps the dialog's own Escape handling from running a second time.
void TwinFindAndReplace::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        btnClose->click();
        return;
    }
    TFxnForm::keyPressEvent(e);
}

void TwinFindAndReplace::reject() {
    // Escape and the close box abort a running search instead of closing under it.
    if (FLogic->IsSearching())
        FLogic->AbortLengthySearch();
    else
        TFxnForm::reject();
}

// The search direction can be chosen for plain text alone. Leaving the text page switches the box
// to forward and disables it; coming back enables it but does not restore an earlier "backward"
// choice.
void TwinFindAndReplace::pageChanged() {
    const bool text = pcFind->currentIndex() == 0;
    cbSearchForward->setEnabled(text);
    if (!text) cbSearchForward->setChecked(true);
}

// Each tree is built in two passes, because a child may come before its parent in the list: first
// an item is made for each node, then the items are hung into place.
void TwinFindAndReplace::fillLibraryTrees() {
    const std::vector<TFxnFindConnectionProject::LibraryNode> nodes = FProject->Library();
    for (QTreeWidget* tree : {tvFindLibraryItems, tvReplaceLibraryItems}) {
        tree->clear();
        QHash<QString, QTreeWidgetItem*> byId;
        for (const TFxnFindConnectionProject::LibraryNode& n : nodes) {
            auto* item = new QTreeWidgetItem({n.Item.Caption});
            item->setData(0, kIdRole, n.Item.Id);
            item->setIcon(0, shell::FxnImageListIcon(
                                 shell::TFxnImageListKind::Library,
                                 shell::FxnLibraryImageIndex(n.Item.Kind, n.Item.Source, false)));
            // Ids are compared in upper case here and in the lookups below, so an item and a
            // parent reference that differ only in case still meet.
            byId.insert(n.Item.Id.toUpper(), item);
        }
        for (const TFxnFindConnectionProject::LibraryNode& n : nodes) {
            QTreeWidgetItem* item = byId.value(n.Item.Id.toUpper());
            // A node whose parent is not in the list goes to the top level. This covers the
            // children of the project item, which Library leaves out.
            if (QTreeWidgetItem* parent = byId.value(n.Parent.toUpper()))
                parent->addChild(item);
            else
                tree->addTopLevelItem(item);
        }
        // Sorts all levels by caption after the tree is complete, since sortItems works on the
        // items present at the time.
        tree->sortItems(0, Qt::AscendingOrder);
        tree->expandAll();
    }
}

// Copies the state of the controls into the logic's input, including the pages that are not in
// front; FindPage and ReplacePage tell the logic which of the values count.
void TwinFindAndReplace::readInput() {
    TFxnFindInput& in = FLogic->Input();
    in.FindPage = TFxnFindPage(pcFind->currentIndex());
    in.FindText = edFindText->toPlainText();
    in.FindRegEx = edFindRegEx->toPlainText();
    // A tree can have a current item that is not selected, so both are checked. Without a
    // selection the id is empty.
    auto selectedId = [](QTreeWidget* t) {
        QTreeWidgetItem* i = t->currentItem();
        return i && i->isSelected() ? i->data(0, kIdRole).toString() : QString();
    };
    in.FindLibraryItem = selectedId(tvFindLibraryItems);
    in.ReplacePage = TFxnReplacePage(pcReplace->currentIndex());
    in.ReplaceText = edReplace->toPlainText();
    in.ReplaceLibraryItem = selectedId(tvReplaceLibraryItems);
    in.MatchCase = cbMatchCase->isChecked();
    in.MatchWord = cbMatchWord->isChecked();
    in.SearchForward = cbSearchForward->isChecked();
    in.EntireProject = rbEntireProject->isChecked();
}

// The single way from a button to the logic. An exception from the command ends here as an error
// message instead of passing into Qt's event handling.
void TwinFindAndReplace::run(void (TFxnFindAndReplaceLogic::*aCommand)()) {
    readInput();
    try {
        (FLogic.get()->*aCommand)();
    } catch (const std::exception& e) {
        NotifyError(QString::fromUtf8(e.what()));
    }
}

// ---- IFxnFindHost ------------------------------------------------------------------------------

TRVEditor* TwinFindAndReplace::LiveEditor() {
    // Null when the topic editor is absent, is of another type or is read-only, so the logic gets
    // an editor only where it may change text.
    auto* control = qobject_cast<TRVEditControl*>(FUI->GetTopicEditorObject());
    return control && !control->ReadOnly() ? control->Editor() : nullptr;
}

void TwinFindAndReplace::LiveEditorChanged() {
    if (auto* control = qobject_cast<TRVEditControl*>(FUI->GetTopicEditorObject()))
        control->CommandDone();
}

void TwinFindAndReplace::LiveEditorSelected() {
    auto* control = qobject_cast<TRVEditControl*>(FUI->GetTopicEditorObject());
    if (!control) return;
    // Format comes before the caret rectangle is read, so that the scrolling goes by the current
    // layout.
    control->Format();
    control->ScrollToVisible(QRectF(control->ToDocument(control->CaretRectangle().topLeft()),
                                    control->CaretRectangle().size()));
    emit control->SelectionChanged();
    control->setFocus();
}

void TwinFindAndReplace::SaveContentToDb() {
    if (IFxnCliImplementsFramesSupport* frame = currentFrameSupport())
        frame->SaveContentToDb(false);
}

void TwinFindAndReplace::ReloadTopicContent() {
    if (IFxnCliImplementsFramesSupport* frame = currentFrameSupport())
        frame->ReloadTopicContent(false);
}

void TwinFindAndReplace::ShowProgress(int aMax) {
    // A range of 0 to 0 would turn QProgressBar into its busy indicator. A maximum of 0 is raised
    // to 1, and the bar stands empty instead.
    pbProgress->setRange(0, std::max(aMax, 1));
    pbProgress->setValue(0);
    pbProgress->show();
}

void TwinFindAndReplace::SetProgress(int aPosition) {
    pbProgress->setValue(aPosition);
}

void TwinFindAndReplace::HideProgress() {
    pbProgress->hide();
}

// Lets a click on Abort, and repainting, get through while a search occupies the event loop.
// UpdateActions has the four command buttons disabled during that time, so they cannot start
// another search.
void TwinFindAndReplace::ProcessEvents() {
    QApplication::processEvents();
}

void TwinFindAndReplace::NotifyError(const QString& aMessage) {
    container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
        aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
}

void TwinFindAndReplace::NotifyInformation(const QString& aMessage) {
    container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>().NotifyUser(
        aMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
}

// The model receives the results first, so they are kept even when no main window or dock manager
// is found; only bringing up the panel is then left out.
void TwinFindAndReplace::ShowResults(TFxnFindResultList aResults) {
    TFxnFindResultsModel* model = FxnFindResults();
    if (!model) return;
    model->ShowResults(std::move(aResults));
    IFxnCliMainWindow* main = FxnMainWindow();
    auto* docks = main ? main->Window()->findChild<ui::DockManager*>() : nullptr;
    if (!docks) return;
    const QString name = QStringLiteral("pnlFindResults");
    docks->beginUpdate();
    // Auto-hide is switched off before the panel is shown, so that it stays open beside the topic.
    docks->setAutoHide(name, false);
    docks->showPanel(name);
    docks->endUpdate();
}

// btnClose stays enabled during a search because it then serves as the Abort button. Its
// accessible name has to be set along with the text, as buildButtons gave it a fixed one.
void TwinFindAndReplace::UpdateActions() {
    const bool idle = !FLogic->IsSearching();
    for (QPushButton* b : {btnFindNext, btnFindAll, btnReplace, btnReplaceAll}) b->setEnabled(idle);
    btnClose->setText(idle ? FxnTr("Close") : FxnTr("Abort"));
    btnClose->setAccessibleName(btnClose->text());
}

// Calls the base class directly. This class's own reject would ask the logic again whether a
// search is running and might abort it instead of closing.
void TwinFindAndReplace::CloseWindow() {
    TFxnForm::reject();
}

}  // namespace fxn
