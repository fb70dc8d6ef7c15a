// The topic editor frame.
#include "shell/editor/fr_Cli_TopicEditor.h"

#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QDesktopServices>
#include <QUrl>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Types.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_EditorStyleTemplates.h"
#include "editor/u_Fxn_RVUtils.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "core/Fxn.Cli.Dictionaries.h"
#include "core/Fxn.Cli.Services.h"
#include "platform/container/Exception.h"
#include "platform/dataset/MemTable.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/ui/Ribbon.h"
#include "richtext/RVEditFormat.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/RVFStream.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVRuler.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/editor/u_Cli_EditorContentCommands.h"
#include "shell/editor/u_Cli_TopicEditorDrops.h"
#include "shell/editor/u_Cli_TopicLock.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/main/w_Cli_Debug.h"
#include "core/Fxn.Cli.MainWindow.h"

namespace fxn {

namespace {

// The commands of the topic kinds, in the order of the kinds.
const QStringList kKindCommands = {"actnTopicNormal", "actnTopicEmpty", "actnTopicLinkUrl",
                                   "actnTopicLinkFile"};

// The editor's view for the editor layer (scrolling to the selection).
class TopicEditorView : public IFxnEditorView {
public:
    // The control is borrowed, not owned. The frame keeps one view for its lifetime and registers
    // it again for each TRVEditor it creates, so the editor layer finds the widget from the editor
    // it is working on.
    explicit TopicEditorView(TRVEditControl* aControl) : control_(aControl) {}
    const TRVDocLayout* Layout() override { return control_->Layout(); }
    void ScrollToVisible(const QRectF& aRect) override { control_->ScrollToVisible(aRect); }
    // Formatting comes before the hit test, as the point is matched against the layout and an
    // outdated one would give the wrong place. The result tells whether the caret could be moved.
    bool PlaceCaretAtPoint(int X, int Y) override {
        if (control_->CanFocus()) control_->setFocus(Qt::OtherFocusReason);
        control_->Format();
        return control_->MoveCaretToPoint(QPoint(X, Y), false);
    }
    void DocumentChanged() override { control_->CommandDone(); }
    bool IsReadOnly() override { return control_->ReadOnly(); }

private:
    TRVEditControl* control_;
};

}  // namespace

// FLogic works on *FStore, so the store has to be initialized before it. The constructor builds
// the four pages, connects the control, and ends with an empty document, so that FEditor and
// FDocument exist before a topic is loaded. Afterwards UpdateContent brings in topics, the
// control's signals report edits to FLogic, and service events from elsewhere update what is on
// show. The popup menu is left to the first showing.
TfrmTopicEditor::TfrmTopicEditor(QWidget* AOwner)
    : TfrmBase(AOwner), FStore(FxnTopicEditorStore()), FLogic(*FStore) {
    setObjectName(QStringLiteral("frmTopicEditor"));
    auto& locator = container::ServiceLocator::global();
    FOptionsSettings = &locator.resolve<IFxnCliOptionsSettings>();
    FSvcEvents = &locator.resolve<IFxnCliServiceEvents>();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BreadCrumbTopic = new QLabel(this);
    BreadCrumbTopic->setObjectName(QStringLiteral("BreadCrumbTopic"));
    BreadCrumbTopic->setTextFormat(Qt::RichText);
    BreadCrumbTopic->setContentsMargins(6, 3, 6, 3);
    // The link target is the topic id that UpdateBreadcrumb wrote into the anchor. The main window
    // makes it current; this frame does not load the topic itself here.
    connect(BreadCrumbTopic, &QLabel::linkActivated, this, [this](const QString& anId) {
        if (IFxnCliMainWindow* main = FxnMainWindow()) main->SetCurrentIdTopic(anId);
    });
    layout->addWidget(BreadCrumbTopic);
    // Shown for projects of a server: the topic is read-only until locked.
    pnlLock = new TFxnTopicLockPanel(this);
    // Hidden until OnShow or UpdateLockInfo finds that the project needs it.
    pnlLock->hide();
    layout->addWidget(pnlLock);
    connect(pnlLock, &TFxnTopicLockPanel::LockRequested, this, [this] { LockTopic(); });

    pcTopicKind = new QStackedWidget(this);
    pcTopicKind->setObjectName(QStringLiteral("pcTopicKind"));
    layout->addWidget(pcTopicKind, 1);

    // The normal page: the header with the header and footer kinds, and the editor.
    auto* normal = new QWidget(pcTopicKind);
    normal->setObjectName(QStringLiteral("pcTabNormalTopic"));
    auto* normalLayout = new QVBoxLayout(normal);
    normalLayout->setContentsMargins(0, 0, 0, 0);
    normalLayout->setSpacing(0);
    auto* header = new QWidget(normal);
    header->setObjectName(QStringLiteral("pnlNormalTopicHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 3, 6, 3);
    auto* image = new QLabel(header);
    image->setPixmap(shell::FxnImageListIcon(shell::TFxnImageListKind::Small, 25).pixmap(16, 16));
    headerLayout->addWidget(image);
    headerLayout->addWidget(new QLabel(FxnTr("This is a normal topic with content."), header));
    QLabel* change = NewLinkLabel(FxnTr("Change..."), header);
    change->setToolTip(FxnTr("Change topic kind"));
    headerLayout->addWidget(change);
    headerLayout->addStretch(1);
    lblTopicHeaderKind = NewLinkLabel(TFxnTopicEditorLogic::HeaderKindCaption(0), header);
    lblTopicHeaderKind->setObjectName(QStringLiteral("lblTopicHeaderKind"));
    lblTopicHeaderKind->setToolTip(FxnTr("Change topic header"));
    headerLayout->addWidget(lblTopicHeaderKind);
    lblTopicFooterKind = NewLinkLabel(TFxnTopicEditorLogic::FooterKindCaption(0), header);
    lblTopicFooterKind->setObjectName(QStringLiteral("lblTopicFooterKind"));
    lblTopicFooterKind->setToolTip(FxnTr("Change topic footer"));
    headerLayout->addWidget(lblTopicFooterKind);
    normalLayout->addWidget(header);
    // SetIsReadOnly hides the headers collected here, and with them the links that change the
    // topic's kind; KindPage adds those of the other pages.
    FPageHeaders.push_back(header);
    rvTopicContent = new TRVEditControl(normal);
    rvTopicContent->setObjectName(QStringLiteral("rvTopicContent"));
    rvTopicContent->setAccessibleName(FxnTr("Topic Editor"));
    rvTopicContent->setFrameShape(QFrame::NoFrame);
    rvTopicContent->SetShowSpecialCharacters(FOptionsSettings->GetShowSpecialChars());
    RVRuler = new TRVRuler(normal);
    RVRuler->setVisible(FOptionsSettings->GetShowRuler());
    normalLayout->addWidget(RVRuler);
    normalLayout->addWidget(rvTopicContent, 1);
    RVRuler->SetControl(rvTopicContent);
    // The normal page has to be the first in the stack. FocusContent compares the stack's index
    // with the value of the normal kind, and SetIsReadOnly starts disabling at index 1 to leave
    // this page out.
    pcTopicKind->addWidget(normal);

    // The menus of the kinds: the registered commands that change them (on the selected topics).
    auto menuOf = [this](QLabel* aLabel, const QStringList& aCommands) {
        // The list is captured by value, because the lambda runs long after the caller's temporary
        // list is gone.
        connect(aLabel, &QLabel::linkActivated, this,
                [this, aLabel, aCommands] { ShowCommandMenu(aLabel, aCommands); });
    };
    menuOf(change, kKindCommands);
    menuOf(lblTopicHeaderKind,
           {"actnTopicHeaderDefault", "actnTopicHeaderCustom", "actnTopicHeaderHidden"});
    menuOf(lblTopicFooterKind,
           {"actnTopicFooterDefault", "actnTopicFooterCustom", "actnTopicFooterHidden"});

    const QString note = FxnTr(
        " Note: The associated content hasn't been deleted and will be saved with the project. "
        "You can still convert this topic to a normal topic.");
    using Kind = TFxnTopicKind;
    const std::pair<QString, Kind> toText{FxnTr("Convert this topic to a topic with text"),
                                          Kind::Normal};
    const std::pair<QString, Kind> toEmpty{FxnTr("Convert this topic to a link to an empty topic"),
                                           Kind::Empty};
    const std::pair<QString, Kind> toUrl{FxnTr("Convert this topic to a link to a URL"), Kind::Url};
    const std::pair<QString, Kind> toFile{FxnTr("Convert this topic to a link to an external file"),
                                          Kind::File};
    QWidget* empty =
        KindPage(QStringLiteral("pcTabEmptyTopic"),
                 FxnTr("This topic's kind has been set to an empty chapter topic."),
                 FxnTr("This is an empty topic."),
                 FxnTr("No content will be associated with this topic once exported.") + note,
                 {toText, toUrl, toFile}, nullptr);
    // KindPage gives the description label of each page the same object name; this one is renamed
    // so that it can be found by a name of its own. The search cannot fail, as KindPage creates
    // the label unconditionally.
    empty->findChild<QLabel*>(QStringLiteral("lblDescription"))
        ->setObjectName(QStringLiteral("lblEmptyTopicDescription"));
    pcTopicKind->addWidget(empty);

    // Created without a parent; KindPage adopts it as its extra widget and thereby takes over its
    // ownership.
    auto* url = new QWidget;
    auto* urlLayout = new QHBoxLayout(url);
    urlLayout->setContentsMargins(0, 0, 0, 0);
    urlLayout->addWidget(new QLabel(FxnTr("Specify URL :"), url));
    edSpecifyUrl = new QLineEdit(url);
    edSpecifyUrl->setObjectName(QStringLiteral("edSpecifyUrl"));
    edSpecifyUrl->setAccessibleName(FxnTr("Specify URL :"));
    urlLayout->addWidget(edSpecifyUrl, 1);
    auto* openUrl = new QToolButton(url);
    openUrl->setText(QStringLiteral("..."));
    urlLayout->addWidget(openUrl);
    // The text is trimmed both for the test and for the call, so an edit holding only spaces opens
    // nothing.
    connect(openUrl, &QToolButton::clicked, this, [this] {
        if (!edSpecifyUrl->text().trimmed().isEmpty())
            container::ServiceLocator::global().resolve<IFxnCliServiceUtils>().OpenWebBrowser(
                edSpecifyUrl->text().trimmed());
    });
    pcTopicKind->addWidget(KindPage(
        QStringLiteral("pcTabLinkedToUrl"),
        FxnTr("This topic has been set to display a URL when viewed."),
        FxnTr("This is a URL topic."),
        FxnTr("The URL indicated below will be displayed instead of the normal content when the "
              "topic is viewed.") +
            note,
        {toText, toEmpty, toFile}, url));

    auto* file = new QWidget;
    auto* fileLayout = new QHBoxLayout(file);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->addWidget(new QLabel(FxnTr("Specify file path :"), file));
    edFilePath = new QLineEdit(file);
    edFilePath->setObjectName(QStringLiteral("edFilePath"));
    edFilePath->setAccessibleName(FxnTr("Specify file path :"));
    fileLayout->addWidget(edFilePath, 1);
    auto* chooseFile = new QToolButton(file);
    chooseFile->setText(QStringLiteral("..."));
    fileLayout->addWidget(chooseFile);
    connect(chooseFile, &QToolButton::clicked, this, [this] { ChooseFile(); });
    pcTopicKind->addWidget(
        KindPage(QStringLiteral("pcTabLinkedToFile"),
                 FxnTr("This topic has been set to import an external file when generated."),
                 FxnTr("This is an external file topic."),
                 FxnTr("The file indicated below will be inserted as the topic content when the "
                       "documentation is generated.") +
                     note,
                 {toText, toEmpty, toUrl}, file));

    // The URL and the file path reach the topic once edited.
    connect(edSpecifyUrl, &QLineEdit::editingFinished, this, [this] {
        // The edits also finish when they lose the focus, which can happen while a topic is being
        // reloaded. Busy keeps such a moment from storing the text under the wrong topic.
        if (!Busy()) FLogic.CommitUrl(edSpecifyUrl->text());
    });
    connect(edFilePath, &QLineEdit::editingFinished, this, [this] {
        if (!Busy()) FLogic.CommitFilePath(edFilePath->text());
    });

    // An edit can change the style or the item at the caret without a separate selection signal,
    // so the context is refreshed after the change is reported.
    connect(rvTopicContent, &TRVEditControl::Changed, this, [this] {
        ContentChanged();
        SelectionChangedInEditor();
    });
    connect(rvTopicContent, &TRVEditControl::SelectionChanged, this,
            [this] { SelectionChangedInEditor(); });
    connect(rvTopicContent, &TRVEditControl::AfterPaste, this, [this] { AfterPaste(); });
    connect(rvTopicContent, &TRVEditControl::ItemResized, this,
            [this](TCustomRVData* aData, int anItem) { ItemResized(aData, anItem); });
    connect(rvTopicContent, &TRVEditControl::Jump, this, [this](TCustomRVData* aData, int anItem) {
        FxnTreeCommands().RunGuarded([&] {
            FollowLink(aData->GetItemTag(anItem));
            return true;
        });
    });
    rvTopicContent->OnKeyDownHook = [this](QKeyEvent* e, bool& handled) { EditorKey(e, handled); };
    connect(rvTopicContent, &TRVEditControl::RightButtonUp, this,
            [this](const QPoint& aPoint) { PopupMenuAt(aPoint); });
    // Live spelling follows the focus: the dictionaries start or pause it.
    rvTopicContent->SetSpellCheckerSource([this] { return SpellChecker(); });
    rvTopicContent->ClearLiveSpellMarks();
    connect(rvTopicContent, &TRVEditControl::Entered, this, [this] {
        // Entering the editor makes it the target of the shared rich text actions, then lets the
        // dictionaries decide about live spelling. Both are skipped during a reload, when the
        // document may just be in the middle of being replaced.
        if (Busy()) return;
        if (TmodGeneral* general = TmodGeneral::Instance())
            general->RVAControlPanel().SetDefaultControl(rvTopicContent);
        UpdateLiveSpell();
    });

    // An empty document until a topic is loaded.
    FStyle = std::make_unique<TRVStyle>();
    FDocument = std::make_unique<TRVDocument>(FStyle.get());
    FEditor = std::make_unique<TRVEditor>(*FDocument);
    FEditor->SetUndoLimit(-1);
    rvTopicContent->SetEditor(FEditor.get());
    FView = std::make_unique<TopicEditorView>(rvTopicContent);
    TFxnEditorHelper::RegisterView(FEditor.get(), FView.get());

    // Subscribes a handler and stores the matching removal, which the destructor runs. The event
    // is captured by reference, so the event service has to outlive this frame.
    auto add = [this](auto& anEvent, auto aHandler) {
        auto proc = anEvent.Add(aHandler);
        FUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
    };
    IFxnCliServiceEvents* ev = FSvcEvents;
    // The editor's Ctrl+K (when the command's own shortcut did not take it) runs the command.
    add(ev->OnPopupNeededForRVEditor(), [this](QObject* anEditor) {
        if (anEditor == rvTopicContent) PopupMenuAtCaret();
    });
    add(ev->OnAutoCompletionNeeded(), [this](QObject* anEditor, const QString& aWord) {
        // Completion is offered only if someone set the hook and the topic can be edited now.
        // Without the read-only test a topic that is not locked could be changed by it.
        if (anEditor == rvTopicContent && AutoCompletionHook && !FIsReadOnly && !Busy())
            AutoCompletionHook(*this, aWord);
    });
    add(ev->OnAddWordToKeywords(), [](QObject*, const QString&) {
        FxnTreeCommands().RunGuarded(
            [] { return !FxnTreeCommands().actnTopicAddToKeywordsExecute().isEmpty(); });
    });
    add(ev->OnMainFormDpiChanged(),
        [this](QObject*) { ApplyZoom(FOptionsSettings->GetZoomLevel()); });
    add(ev->OnSettingsChanged(), [this] { ApplySettings(); });
    add(ev->OnZoomLevelChanged(), [this](int aLevel) { ApplyZoom(aLevel); });
    add(ev->OnStyleTemplatesChanged(), [this] {
        // A reload copies the project's templates into a fresh style anyway and clears this flag,
        // so changing the half-built document here would be of no use.
        if (Busy()) {
            FNeedChangeStyleTemplates = true;
            return;
        }
        // The open document takes the new templates in place: caret and undo stay.
        if (!FLogic.CurrentTopicId().isEmpty() && !isHidden())
            if (TmodGeneral* general = TmodGeneral::Instance()) {
                // The change alters the document's styles, not its text, so the layout is renewed
                // and the content marked as modified by hand; no Changed signal comes from this
                // path.
                FxnRemapStyleTemplates(*FStyle, general->RVStyleTemplates().StyleTemplates);
                rvTopicContent->Format();
                FLogic.MarkContentModified();
                SelectionChangedInEditor();
            }
    });
    add(ev->OnTopicKindChanged(), [this](const QString& anId, int, int aKind) {
        // Ids are compared without regard to case. An event for another topic is ignored, and so
        // is one during a reload, since UpdateContent shows the kind afterwards from FLogic.Show.
        if (!Busy() && anId.compare(FLogic.CurrentTopicId(), Qt::CaseInsensitive) == 0)
            ShowKind(aKind);
    });
    add(ev->OnTopicHeaderKindChanged(), [this](const QString& anId, int, int aKind) {
        if (!Busy() && anId.compare(FLogic.CurrentTopicId(), Qt::CaseInsensitive) == 0)
            ShowHeaderKind(aKind);
    });
    add(ev->OnTopicFooterKindChanged(), [this](const QString& anId, int, int aKind) {
        if (!Busy() && anId.compare(FLogic.CurrentTopicId(), Qt::CaseInsensitive) == 0)
            ShowFooterKind(aKind);
    });
    // A library item renamed elsewhere: its placeholders in the open topic show the new name.
    add(ev->OnLibraryItemCaptionChanged(), [this](const QString& anId, const QString& aCaption) {
        // The function returns how many placeholders it changed. With none the layout is still
        // right and is left alone.
        if (TRVEditor* editor = rvTopicContent->Editor())
            if (FxnShowLibraryItemCaption(editor->Document(), anId, aCaption) > 0)
                rvTopicContent->Format();
    });
    add(ev->OnTopicEditorRvEditorNeeded(),
        [this](QObject*& anEditor) { anEditor = rvTopicContent; });
    add(ev->OnUIControlNeeded(), [this](TUIControlType aType, QObject*& aControl) {
        // Several listeners may answer; the first to fill the pointer wins, so a control already
        // given is not replaced.
        if (aType == TUIControlType::uiTopicEditor && !aControl) aControl = rvTopicContent;
    });
    // Drags from the library, dropped files, double clicks and hints.
    FxnBindTopicEditorMouse(*this);
    // The debug window inspects the editor once it has the focus.
    FxnInspectOnFocus(rvTopicContent);
}

// The handlers go first, so that no event reaches a frame being taken apart. The view and the
// control are then detached from the editor, because FEditor, a member, is destroyed before the
// control, which as a child widget is deleted later by the QWidget base.
TfrmTopicEditor::~TfrmTopicEditor() {
    for (auto& unsubscribe : FUnsubscribe) unsubscribe();
    TFxnEditorHelper::RegisterView(FEditor.get(), nullptr);
    rvTopicContent->SetEditor(nullptr);
}

// Builds the common form of the three pages without editor: title, subtitle, the link "Change...",
// description, one conversion link per entry of aLinks and, if given, anExtra. The page is
// returned without being added; the order in which the constructor adds pages fixes their index.
// anExtra may be null, as for the empty topic.
QWidget* TfrmTopicEditor::KindPage(const QString& aName, const QString& aSubtitle,
                                   const QString& aTitle, const QString& aDescription,
                                   const std::vector<std::pair<QString, TFxnTopicKind>>& aLinks,
                                   QWidget* anExtra) {
    auto* page = new QWidget(pcTopicKind);
    page->setObjectName(aName);
    auto* layout = new QVBoxLayout(page);
    auto* header = new QWidget(page);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(aTitle.toHtmlEscaped()), header);
    headerLayout->addWidget(title);
    auto* subtitle = new QLabel(aSubtitle, header);
    headerLayout->addWidget(subtitle);
    QLabel* change = NewLinkLabel(FxnTr("Change..."), header);
    headerLayout->addWidget(change);
    connect(change, &QLabel::linkActivated, this,
            [this, change] { ShowCommandMenu(change, kKindCommands); });
    layout->addWidget(header);
    FPageHeaders.push_back(header);
    auto* description = new QLabel(aDescription, page);
    description->setObjectName(QStringLiteral("lblDescription"));
    description->setWordWrap(true);
    layout->addWidget(description);
    for (const auto& [caption, kind] : aLinks) {
        QLabel* l = NewLinkLabel(caption, page);
        connect(l, &QLabel::linkActivated, this, [this, kind = kind] { ConvertTo(kind); });
        layout->addWidget(l);
    }
    if (anExtra) {
        // The widget was made without a parent; from here on the page owns it and deletes it.
        anExtra->setParent(page);
        layout->addWidget(anExtra);
    }
    layout->addStretch(1);
    return page;
}

// The actions belong to the registry and are only lent to this menu, so destroying the menu leaves
// them alive. A name that is not registered is left out. UpdateActions runs right before the menu
// opens, so that enabled states and check marks fit the current selection.
void TfrmTopicEditor::ShowCommandMenu(QLabel* aLabel, const QStringList& aCommands) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    QMenu menu(this);
    for (const QString& name : aCommands)
        if (QAction* a = general->Actions().action(name)) menu.addAction(a);
    general->UpdateActions();
    menu.exec(aLabel->mapToGlobal(aLabel->rect().bottomLeft()));
}

QString TfrmTopicEditor::GetCaption() {
    return FxnTr("Topic Editor");
}

// True while the project is busy, in creation mode, or while ReloadTopicContent replaces the
// document. Handlers test it to tell a user's edit from a change made by loading; one that forgot
// to would mark a topic as modified just by opening it.
bool TfrmTopicEditor::Busy() const {
    return FLogic.ProjectBusy() || CreationMode() || FReloadingEditorContent;
}

int TfrmTopicEditor::ShownPage() const {
    return pcTopicKind->currentIndex();
}

QString TfrmTopicEditor::HeaderKindText() const {
    return TFxnTopicEditorLogic::HeaderKindCaption(FHeaderKind);
}

QString TfrmTopicEditor::FooterKindText() const {
    return TFxnTopicEditorLogic::FooterKindCaption(FFooterKind);
}

// Switches the page and refills the two edits from the topic. Without a topic the edits keep their
// text. The blockers keep the program's own texts from being announced as typed ones.
void TfrmTopicEditor::ShowKind(int aKind) {
    pcTopicKind->setCurrentIndex(TFxnTopicEditorLogic::PageOfKind(aKind));
    if (FLogic.HoldsTopic()) {
        const QSignalBlocker url(edSpecifyUrl), file(edFilePath);
        edSpecifyUrl->setText(FLogic.TopicUrl());
        edFilePath->setText(FLogic.TopicFilePath());
    }
}

void TfrmTopicEditor::ShowHeaderKind(int aKind) {
    // The number is kept besides the label, so that HeaderKindText can give the plain caption
    // without taking the link's markup apart.
    FHeaderKind = aKind;
    lblTopicHeaderKind->setText(
        QStringLiteral("<a href=\"#\">%1</a>")
            .arg(TFxnTopicEditorLogic::HeaderKindCaption(aKind).toHtmlEscaped()));
}

void TfrmTopicEditor::ShowFooterKind(int aKind) {
    FFooterKind = aKind;
    lblTopicFooterKind->setText(
        QStringLiteral("<a href=\"#\">%1</a>")
            .arg(TFxnTopicEditorLogic::FooterKindCaption(aKind).toHtmlEscaped()));
}

void TfrmTopicEditor::ConvertTo(TFxnTopicKind aKind) {
    // A URL or path being typed is stored first.
    FLogic.ConvertTo(aKind, [] { SendMessageToAllForms(CM_CommitTopicEditorValue, 0, 0); });
}

void TfrmTopicEditor::CommitPendingValue() {
    // Clicking a link label need not take the focus from an edit, so a half-typed URL may not have
    // been reported yet. Emitting editingFinished by hand runs the same handler as leaving the
    // edit. With the focus elsewhere there is nothing to store.
    QWidget* focused = focusWidget();
    if (focused == edSpecifyUrl || focused == edFilePath)
        emit static_cast<QLineEdit*>(focused)->editingFinished();
}

void TfrmTopicEditor::ChooseFile() {
    const QString filter = FxnTr(
        "All documents (*.doc *.docx *.htm *.html *.md *.rtf *.txt);;HTML file (*.html *.htm);;"
        "Markdown file (*.md);;Text file (*.txt);;Word document (*.doc *.docx *.rtf);;"
        "All Files (*)");
    const QString file = QFileDialog::getOpenFileName(this, QString(), edFilePath->text(), filter,
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (file.isEmpty()) return;
    edFilePath->setText(file);
    // QLineEdit emits editingFinished for the user's actions, not for setText, so without this
    // line the chosen path would be shown but not stored in the topic.
    emit edFilePath->editingFinished();
}

void TfrmTopicEditor::FollowTopicRows() {
    dataset::TDAMemTable* table = FStore->TopicsTable();
    // UpdateContent calls this for each topic, yet a table needs one observer only; the comparison
    // prevents a second one that would update the breadcrumb twice per change.
    if (!table || table == FFollowedTopics) return;
    FFollowedTopics = table;
    // A renamed or moved topic changes the breadcrumb at once. The observer holds the frame
    // weakly: it never reaches a frame that is gone, and a table that goes takes it along.
    FRowsLink = std::make_shared<TfrmTopicEditor*>(this);
    std::weak_ptr<TfrmTopicEditor*> link = FRowsLink;
    table->AddRowObserver([link](dataset::TDARowChange, const auto&) {
        if (auto frame = link.lock())
            QTimer::singleShot(0, *frame, [frame = *frame] {
                if (!frame->FLogic.CurrentTopicId().isEmpty()) frame->UpdateBreadcrumb();
            });
    });
}

void TfrmTopicEditor::UpdateBreadcrumb() {
    // FBreadcrumb holds the plain captions, while the label gets the linked form. For "Guide"
    // above "Setup" the list has these two entries and the label shows two links with an angle
    // sign between them. Ids and captions are escaped, since a caption containing "<" would
    // otherwise be read as markup.
    FBreadcrumb.clear();
    if (!FLogic.HoldsTopic()) {
        BreadCrumbTopic->clear();
        return;
    }
    QStringList parts;
    for (const auto& [id, caption] : FLogic.Breadcrumb()) {
        FBreadcrumb << caption;
        parts << QStringLiteral("<a href=\"%1\">%2</a>")
                     .arg(id.toHtmlEscaped(), caption.toHtmlEscaped());
    }
    BreadCrumbTopic->setText(parts.join(QStringLiteral(" &#x203A; ")));
}

void TfrmTopicEditor::ApplyZoom(int aLevel) {
    // The ruler measures the zoomed control, so it has to be updated after the zoom is set.
    rvTopicContent->SetZoom(aLevel);
    RVRuler->UpdateRuler();
}

void TfrmTopicEditor::ApplySettings() {
    // Called for each content update as well as on a settings change, so options altered while the
    // frame was hidden are caught up with.
    const bool breadcrumb = FOptionsSettings->GetShowBreadcrumb();
    BreadCrumbTopic->setVisible(breadcrumb);
    BreadCrumbTopic->setEnabled(breadcrumb);
    RVRuler->setVisible(FOptionsSettings->GetShowRuler());
    rvTopicContent->SetShowSpecialCharacters(FOptionsSettings->GetShowSpecialChars());
}

void TfrmTopicEditor::UpdateLockInfo() {
    // The store is asked for only if the topic is read-only until locked; null therefore stands
    // for a freely editable topic. Panel and read-only state follow from this one pointer, so they
    // cannot disagree here.
    IFxnTopicLockStore* store = FLogic.ReadOnlyUntilLocked() ? FStore->LockStore() : nullptr;
    pnlLock->setVisible(store != nullptr);
    // A project of this machine is edited freely, also after one of a server.
    SetIsReadOnly(store != nullptr);
    if (store) pnlLock->ShowInfoFor(*store, FLogic.CurrentTopicId());
}

// Does nothing without a lock store or a topic. Questions and messages of the locking go to the
// notification service through the function passed in. Editing opens only if Lock reports success;
// otherwise the topic stays read-only.
void TfrmTopicEditor::LockTopic() {
    IFxnTopicLockStore* store = FStore->LockStore();
    if (!store || FLogic.CurrentTopicId().isEmpty()) return;
    auto& notification =
        container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
    const bool locked = TFxnTopicLockLogic::Lock(
        *store, FLogic.CurrentTopicId(),
        [&notification](const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons) {
            return notification.NotifyUser(aText, aType, aButtons, -1);
        });
    if (locked) SetIsReadOnly(false);
}

void TfrmTopicEditor::SetIsReadOnly(bool aValue) {
    // An unchanged value returns early, which is why FIsReadOnly must not be set anywhere without
    // the steps below.
    if (aValue == FIsReadOnly) return;
    FIsReadOnly = aValue;
    rvTopicContent->SetReadOnly(aValue);
    // The normal page is not disabled: its control has a read-only mode of its own. The other
    // pages have none, so they are disabled as a whole, from index 1 on.
    for (int i = 1; i < pcTopicKind->count(); ++i) pcTopicKind->widget(i)->setEnabled(!aValue);
    for (QWidget* header : FPageHeaders) header->setVisible(!aValue);
}

// ---- Hooks -----------------------------------------------------------------------------------

void TfrmTopicEditor::OnFirstTimeShown() {
    try {
        TfrmBase::OnFirstTimeShown();
        // The menu needs the main window's ribbon and action list, which DoSetupPopupMenu asks for
        // by event. On the first showing they are expected to answer; a missing one is an
        // exception there.
        DoSetupPopupMenu();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.OnFirstTimeShown"));
    }
}

void TfrmTopicEditor::OnShow() {
    try {
        TfrmBase::OnShow();
        // The logic learns of the showing first. The panel is only roughly right here, by server
        // mode; UpdateLockInfo decides per topic. The zoom is set again, for a level changed in
        // the meantime.
        FLogic.Shown();
        pnlLock->setVisible(FStore->ServerMode());
        ApplyZoom(FOptionsSettings->GetZoomLevel());
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.OnShow"));
    }
}

void TfrmTopicEditor::OnHide() {
    try {
        TfrmBase::OnHide();
        // Clearing the document below moves the caret and may signal a new selection. The flag
        // makes SelectionChangedInEditor ignore that, so no tools or font boxes follow an empty
        // document. It is reset on the error path as well.
        FHiding = true;
        TfrmBase::SaveContentToDb(false);
        // The content must be taken before the document is cleared below; in the other order the
        // topic would be stored empty. FLogic gets a function, so the bytes are produced only if
        // it asks for them.
        FLogic.Leave([this] { return ContentBytes(); });
        FEditor->Document().Clear();
        FEditor->SetCaret(0, 0);
        rvTopicContent->Format();
        FHiding = false;
    } catch (const std::exception& e) {
        FHiding = false;
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.OnHide"));
    }
}

// Brings the main window's current topic into the frame. The order is essential: ChangeTopic can
// still fetch the old topic's bytes from the old document, and only then does ReloadTopicContent
// destroy it. After that FLogic already stands for the new topic, and page, edits, breadcrumb,
// lock state and spelling are taken from it.
void TfrmTopicEditor::UpdateContent() {
    try {
        TfrmBase::UpdateContent();
        ApplySettings();
        TfrmBase::SaveContentToDb(false);
        IFxnCliMainWindow* main = FxnMainWindow();
        // Without a main window the id is empty, which the logic treats like a current topic that
        // does not exist; the reload then leaves an empty document.
        FLogic.ChangeTopic(main ? main->CurrentIdTopic() : QString(),
                           [this] { return ContentBytes(); });
        ReloadTopicContent(false);
        if (const std::optional<TFxnTopicEditorShown> shown = FLogic.Show()) {
            pcTopicKind->setCurrentIndex(shown->Page);
            // The texts come from the topic just loaded and are not input, so the edits stay
            // silent while they are set.
            const QSignalBlocker url(edSpecifyUrl), file(edFilePath);
            edSpecifyUrl->setText(shown->Url);
            edFilePath->setText(shown->FilePath);
            ShowHeaderKind(shown->HeaderKind);
            ShowFooterKind(shown->FooterKind);
        }
        UpdateBreadcrumb();
        FollowTopicRows();
        UpdateLockInfo();
        UpdateLiveSpell();
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.UpdateContent"));
    }
}

// Replaces style, document and editor by new ones and loads the current topic's content into them.
// aValue asks for the caret to return to its former place. From the first line until finish runs
// Busy is true, so the signals raised by loading are not taken for edits.
void TfrmTopicEditor::ReloadTopicContent(bool aValue) {
    FReloadingEditorContent = true;
    // Copied now, because the editor that holds it is destroyed below.
    const TRVEditPosition caret = FEditor->Caret();
    // Runs after success and after failure alike. If an exception skipped it,
    // FReloadingEditorContent would stay set and Busy would block each later edit from being
    // noticed.
    auto finish = [&] {
        // A fresh document in the project's style templates.
        rvTopicContent->Format();
        // A pending selection request has priority over the old caret. It is used up here: both
        // values go back to -1, so the next reload does not act on it again.
        if (SelStartOnNextChange >= 0 && SelLengthOnNextChange >= 0) {
            SelStartOnNextChange = SelLengthOnNextChange = -1;
            if (rvTopicContent->isVisible()) rvTopicContent->setFocus();
        } else if (aValue && caret.ItemNo < FDocument->ItemCount()) {
            // The old position is taken only if its item still exists: with five items, numbers 0
            // to 4 pass and 5 is dropped.
            FEditor->SetCaret(caret.ItemNo, caret.Offset);
            rvTopicContent->Format();
        }
        FNeedChangeStyleTemplates = false;
        FReloadingEditorContent = false;
        // Style numbers of the old document mean nothing in the new one. With -1 the next
        // selection change reports the font even if the number happens to be the same.
        FLastTextStyleNo = -1;
        // What the window remembers as the selected item belongs to the destroyed document, so it
        // is told to forget it before the editor is announced as ready.
        FSvcEvents->OnUIResetPreviouslySelectedTopicEditorItem().Invoke();
        FSvcEvents->OnTopicEditorReady().Invoke(rvTopicContent);
    };
    try {
        // Users are detached before what they use is deleted: the control and the view let go of
        // the editor, then the editor goes, then the document, and last the style, which the
        // assignment below replaces.
        rvTopicContent->SetEditor(nullptr);
        TFxnEditorHelper::RegisterView(FEditor.get(), nullptr);
        FEditor.reset();
        FDocument.reset();
        FStyle = std::make_unique<TRVStyle>();
        if (TmodGeneral* general = TmodGeneral::Instance()) {
            const TRVStyleTemplateCollection& templates =
                general->RVStyleTemplates().StyleTemplates;
            // The project's templates are copied, so the document can change its own set without
            // touching the shared one. The references among the copies are settled once the whole
            // set is there.
            for (int i = 0; i < templates.Count(); ++i)
                FStyle->StyleTemplates.AddCopy(templates[i]);
            FStyle->StyleTemplates.UpdateReferences();
        }
        FDocument = std::make_unique<TRVDocument>(FStyle.get());
        TFxnEditorHelper::SetupEditorProperties(*FDocument);
        FEditor = std::make_unique<TRVEditor>(*FDocument);
        rvTopicContent->SetEditor(FEditor.get());
        // The registration belongs to the editor object, so it has to be repeated for each new
        // one; FView itself is reused.
        TFxnEditorHelper::RegisterView(FEditor.get(), FView.get());
        bool loaded = false;
        if (FLogic.HoldsTopic()) {
            // QBuffer reads from this array without copying it, so the array must live as long as
            // the buffer.
            QByteArray bytes = FLogic.LoadContent();
            QBuffer content(&bytes);
            content.open(QIODevice::ReadOnly);
            // No bytes means a topic without content yet and is not an error. A failed load may
            // leave some items behind, which the next line removes, so both cases continue below
            // as an empty document.
            if (bytes.size() > 0) loaded = LoadRVFFromStream(*FDocument, content);
            if (!loaded) FDocument->Clear();
            // The stream holds the templates its styles use: the gallery offers the project's.
            TmodGeneral* general = TmodGeneral::Instance();
            if (loaded && general)
                FxnTakeProjectStyleTemplates(*FStyle, general->RVStyleTemplates().StyleTemplates);
        }
        if (!loaded) {
            // An empty document in the style "Normal".
            FDocument->AddText(QString(), 0, 0);
            FEditor->SetCaret(0, 0);
            if (const TRVStyleTemplate* normal = FStyle->StyleTemplates.NormalStyleTemplate())
                TFxnEditor::Instance().ApplyStyleToSelection(FEditor.get(), normal->Id);
        }
        // Loading or applying the style may have moved the caret; a topic opens at its beginning
        // unless finish places it elsewhere.
        FEditor->SetCaret(0, 0);
        // Every step from here on can be taken back; the loading itself cannot.
        FEditor->SetUndoLimit(-1);
    } catch (const std::exception& e) {
        finish();
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.ReloadTopicContent"));
    }
    finish();
}

void TfrmTopicEditor::SaveContentToDb(bool doForceSaving) {
    try {
        TfrmBase::SaveContentToDb(doForceSaving);
        // FLogic decides whether there is something to store and calls for the bytes only then, so
        // an unchanged topic need not be written out as a stream.
        FLogic.StoreContent(doForceSaving, [this] { return ContentBytes(); });
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.SaveContentToDb"));
    }
}

QByteArray TfrmTopicEditor::ContentBytes() {
    // This can alter the document: images are taken into the library first, so the stream made
    // next already describes them in that form.
    TFxnEditorHelper::ImportImagesToLibrary(*FDocument);
    return SaveRVFToBytes(*FDocument);
}

void TfrmTopicEditor::FocusContent() {
    // The page index and the kind's value are compared directly, which holds because the normal
    // page is the first in the stack. Other pages take the focus as a whole.
    if (pcTopicKind->currentIndex() == FxnTopicKindValue(TFxnTopicKind::Normal))
        rvTopicContent->setFocus();
    else
        pcTopicKind->currentWidget()->setFocus();
}

// The tag of a link item is decoded into a kind and two parameters. Links to topics go through the
// main window, web and mail targets to the browser service, files to the system. An empty tag, a
// counter or an unresolved target does nothing.
void TfrmTopicEditor::FollowLink(const QString& aTag) {
    if (aTag.isEmpty()) return;
    const TFxnHyperlinkInfo link = TFxnEditorHelper::GetHyperlinkInfoFromString(aTag);
    switch (link.Kind) {
        case TFxnHyperlinkKind::hlkTopic:
        case TFxnHyperlinkKind::hlkNavigation:
            if (IFxnCliMainWindow* main = FxnMainWindow()) {
                // The logic turns both kinds, a fixed topic and a navigation step, into an id. An
                // empty id means there is no such topic, and the current one stays.
                const QString target = FLogic.LinkedTopic(link.Kind, link.Param1, link.Param2);
                if (!target.isEmpty()) main->SetCurrentIdTopic(target);
            }
            break;
        case TFxnHyperlinkKind::hlkInternetMail:
        case TFxnHyperlinkKind::hlkFile: {
            const QString target = link.Param1.trimmed();
            if (target.isEmpty()) break;
            // The target's prefix counts as well as the kind: "file:notes.txt" stored as an
            // internet link is still treated as a file, while "https:" or "mailto:" under that
            // kind goes to the browser service.
            const bool file = link.Kind == TFxnHyperlinkKind::hlkFile ||
                              target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
            if (!file) {
                container::ServiceLocator::global().resolve<IFxnCliServiceUtils>().OpenWebBrowser(
                    target);
                break;
            }
            QString path;
            // Decides with the help of the project folder and fills path on the way; path has no
            // meaning when the answer is Nothing.
            if (TFxnTopicEditorLogic::FileLinkAction(target, FStore->ProjectFolder(), path) ==
                TFxnFileLinkAction::Nothing)
                break;
            // A hook, if set, replaces the opening by the system altogether.
            if (OpenLocalPathHook)
                OpenLocalPathHook(path);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            break;
        }
        case TFxnHyperlinkKind::hlkCounter:
            break;
    }
}

void TfrmTopicEditor::ContentChanged() {
    // Loading a topic also changes the document; the test keeps that from marking it as modified.
    if (!Busy()) FLogic.ContentChanged();
}

// ---- Context menu and live spelling -------------------------------------------------------------

void TfrmTopicEditor::DoSetupPopupMenu() {
    try {
        QObject* barManager = nullptr;
        QObject* styles = nullptr;
        QObject* actions = nullptr;
        // The three pointers are filled by whoever answers the event, as this frame knows neither
        // ribbon nor action list. If nobody answers they stay null, and the cast below then fails
        // and throws.
        FSvcEvents->OnUIControlNeeded().Invoke(TUIControlType::uiMainBarManager, barManager);
        FSvcEvents->OnUIControlNeeded().Invoke(TUIControlType::uiMainBarStyleRepository, styles);
        FSvcEvents->OnUIControlNeeded().Invoke(TUIControlType::uiMainActionList, actions);
        if (!qobject_cast<ui::Ribbon*>(barManager))
            throw Exception(QStringLiteral("Invalid TdxBarManager returned"));
        if (!qobject_cast<ui::ActionRegistry*>(actions))
            throw Exception(QStringLiteral("Invalid TActionList returned"));
        auto& locator = container::ServiceLocator::global();
        FPopupMenuService = locator.create<IFxnCliServiceRichViewDevExpressPopupMenu>();
        // The bold item style of the window's style repository is the menu's default look.
        FPopupMenuService->Setup(barManager, styles, actions);
        auto add = [this](auto& anEvent, auto aHandler) {
            auto proc = anEvent.Add(aHandler);
            FUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
        };
        // These handlers join the same list as those of the constructor. The destructor's body
        // runs the list while the FPopupMenuService member still exists, so the removals find
        // their events alive.
        FxnJoinLiveSpellMenu(*FPopupMenuService, *rvTopicContent, FUnsubscribe);
        add(FPopupMenuService->OnPopup(), [this](QObject* aMenu) { AddMenuCommands(aMenu); });
    } catch (const std::exception& e) {
        LogAndRethrow(e, QStringLiteral("TfrmTopicEditor.DoSetupPopupMenu"));
    }
}

QStringList TfrmTopicEditor::SpellingSuggestions(const QStringList& aSuggestions) {
    return aSuggestions.size() > 10 ? aSuggestions.mid(0, 9) : aSuggestions;
}

// Connects the spelling entries of a popup menu with an editor. It is a free function, so it works
// for an editor outside this frame too. The handlers keep plain pointers and references: the
// caller has to run the functions added to aUnsubscribe before the editor or the menu goes away.
void FxnJoinLiveSpellMenu(IFxnCliServiceRichViewDevExpressPopupMenu& aMenu,
                          TRVEditControl& anEditor,
                          std::vector<std::function<void()>>& aUnsubscribe) {
    auto add = [&aUnsubscribe](auto& anEvent, auto aHandler) {
        auto proc = anEvent.Add(aHandler);
        aUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
    };
    TRVEditControl* editor = &anEditor;
    add(aMenu.OnLiveSpellAdd(), [editor](QObject*, QObject*, const QString& aWord, int) {
        // The checker is asked for at the moment of the click, as it may have changed or be
        // missing since the menu was set up. The live check then starts anew, so that the other
        // places with this word lose their marks too.
        if (spelling::SpellChecker* checker = editor->CurrentSpellChecker())
            checker->AddWordToUserDictionary(aWord);
        editor->StartLiveSpell();
    });
    add(aMenu.OnLiveSpellIgnoreAll(), [editor](QObject*, QObject*, const QString& aWord, int) {
        if (spelling::SpellChecker* checker = editor->CurrentSpellChecker())
            checker->IgnoreWord(aWord);
        editor->StartLiveSpell();
    });
    add(aMenu.OnLiveSpellGetSuggestions(),
        [editor](QObject*, QObject*, const QString& aWord, int, QStringList& aList) {
            // Without a checker the list stays as the menu passed it in.
            if (spelling::SpellChecker* checker = editor->CurrentSpellChecker())
                aList = TfrmTopicEditor::SpellingSuggestions(checker->SuggestWords(aWord));
        });
}

// Runs each time the popup menu is about to open. Without a general module, or for an object that
// is not a QMenu, the menu stays as the service built it.
void TfrmTopicEditor::AddMenuCommands(QObject* aMenu) {
    auto* menu = qobject_cast<QMenu*>(aMenu);
    TmodGeneral* general = TmodGeneral::Instance();
    if (!menu || !general || FPopupMenuService == nullptr) return;
    // The program's own commands after the editor's: conditions, keywords and snippets, then
    // the clipboard.
    const std::pair<const char*, bool> commands[] = {{"actnInsertCondition", true},
                                                     {"actnTopicAddToKeywords", true},
                                                     {"actnTopicConvertToSnippet", false},
                                                     {"actnCut", true},
                                                     {"actnCopy", false},
                                                     {"actnPaste", false}};
    general->UpdateActions();
    for (const auto& [name, group] : commands) {
        QAction* action = general->Actions().action(QLatin1String(name));
        if (!action) continue;
        // The flag begins a new group. The separator is added only when an action really follows,
        // and not at the top or after another separator, so a missing command leaves neither a
        // double line nor one at the end.
        if (group && !menu->isEmpty() && !menu->actions().last()->isSeparator())
            menu->addSeparator();
        menu->addAction(action);
    }
}

void TfrmTopicEditor::PopupMenuAt(const QPoint& aGlobalPoint) {
    if (!FPopupMenuService) return;
    FPopupMenuService->PopupForComponent(aGlobalPoint.x(), aGlobalPoint.y(), rvTopicContent);
}

void TfrmTopicEditor::PopupMenuAtCaret() {
    // Under the caret's line, so that the menu never hides the word it is about.
    const QRect caret = rvTopicContent->CaretRectangle();
    // If the caret has no valid rectangle, the middle of the visible area serves instead. Both
    // points are in the viewport's coordinates and are mapped to the screen below.
    const QPoint at = caret.isValid() ? QPoint(caret.left(), caret.bottom())
                                      : rvTopicContent->viewport()->rect().center();
    PopupMenuAt(rvTopicContent->viewport()->mapToGlobal(at));
}

spelling::SpellChecker* TfrmTopicEditor::SpellChecker() {
    IFxnDictionaries* dictionaries = FStore->Dictionaries();
    // Null without dictionaries; the callers in this file test for that before using the checker.
    return dictionaries ? &dictionaries->_SpellChecker() : nullptr;
}

void TfrmTopicEditor::UpdateLiveSpell() {
    if (IFxnDictionaries* dictionaries = FStore->Dictionaries()) {
        // Spelling is an extra: a failure is logged and not passed on, so UpdateContent can still
        // finish showing the topic.
        try {
            dictionaries->UpdateLiveSpell();
        } catch (const std::exception& e) {
            FSvcDebugLogging->LogException(
                e, QStringLiteral("TfrmTopicEditor.UpdateContent.FxnDictionaries.UpdateLiveSpell"));
        }
    }
}

void TfrmTopicEditor::ItemResized(TCustomRVData* aData, int anItemNo) {
    // Checks the index against the data it came with, which may be a table cell's and not the main
    // document's. Only pictures and hot pictures go on, since the window shows the size of those.
    if (Busy() || !aData || anItemNo < 0 || anItemNo >= aData->ItemCount()) return;
    const int kind = aData->GetItem(anItemNo)->StyleNo;
    if (kind != rvsPicture && kind != rvsHotPicture) return;
    if (IFxnCliMainWindow* main = FxnMainWindow()) main->UpdatePictureInfo_WidthAndHeight();
}

void TfrmTopicEditor::SelectionChangedInEditor() {
    // Besides loading and hiding, a document without items is left out, because there is no
    // current item or style to ask for.
    if (Busy() || FHiding || !FEditor || FDocument->ItemCount() == 0) return;
    try {
        TFxnEventEditorContext context;
        // The item may be null. The casts then give null as well, and the context says neither
        // picture nor table.
        TCustomRVItemInfo* item = TFxnEditor::Instance().GetCurrentItem(FEditor.get());
        context.FInPicture = dynamic_cast<TRVGraphicItemInfo*>(item) != nullptr;
        // Being inside a cell counts as being in a table, as does having the table itself as the
        // current item.
        context.FInTable =
            FEditor->EditedCell() != nullptr || dynamic_cast<TRVTableItemInfo*>(item) != nullptr;
        FSvcEvents->OnTopicEditorContextToolsChanged().Invoke(rvTopicContent, context);
        // The font boxes follow the text style at the caret.
        const int styleNo = TRVEditFormat(*FEditor).CurrentTextStyleNo();
        const TRVStyle* style = FDocument->GetRVStyle();
        // The debug window follows the styles at the caret and their template: the text
        // style's, else the paragraph style's, -1 for none.
        const int paraNo = TRVEditFormat(*FEditor).CurrentParaStyleNo();
        // With a text style that has no template and a paragraph style whose template is 4, the
        // result is 4; with neither it is -1. The range checks matter because a style number may
        // be negative or lie outside the lists.
        int templateId = -1;
        if (style && styleNo >= 0 && styleNo < int(style->TextStyles.size()))
            templateId = style->TextStyles[size_t(styleNo)].StyleTemplateId;
        if (templateId < 0 && style && paraNo >= 0 && paraNo < int(style->ParaStyles.size()))
            templateId = style->ParaStyles[size_t(paraNo)].StyleTemplateId;
        if (templateId < 0) templateId = -1;
        const std::array<int, 3> inspected{styleNo, paraNo, templateId};
        // The caret moves with almost each key; the event is sent only when one of the three
        // numbers differs from the last ones sent.
        if (inspected != FLastInspectedStyle) {
            FLastInspectedStyle = inspected;
            FSvcEvents->OnDebugInspectCurrentStyle().Invoke(styleNo, paraNo, templateId);
        }
        if (style && styleNo >= 0 && styleNo < int(style->TextStyles.size())) {
            const TFontInfo& font = style->TextStyles[size_t(styleNo)];
            // The name is compared too, because the same style number can carry another font after
            // its style was changed.
            if (styleNo != FLastTextStyleNo || font.FontName != FLastFontName) {
                FLastTextStyleNo = styleNo;
                FLastFontName = font.FontName;
                // SizeDouble counts half points, so 21 is reported as 10.5.
                FSvcEvents->OnUICurrentEditorFontChanged().Invoke(font.FontName,
                                                                  font.SizeDouble / 2.0);
            }
        }
    } catch (const std::exception& e) {
        // This runs inside signal handlers of the control, so the exception ends here in the log
        // and does not travel into Qt's event handling.
        FSvcDebugLogging->LogException(e, QStringLiteral("TfrmTopicEditor.rvTopicContentSelect"));
    }
}

void TfrmTopicEditor::AfterPaste() {
    // The control lays out what the paste and this import changed once both are done.
    TFxnEditorHelper::ImportImagesToLibrary(*FDocument);
}

bool TfrmTopicEditor::Undo() {
    return UndoOrRedo(false);
}

bool TfrmTopicEditor::Redo() {
    return UndoOrRedo(true);
}

// Common path of both directions; true only if a step was really taken. The Changed signal at the
// end does the rest, as for typing: it reports the modification and refreshes the context at the
// caret.
bool TfrmTopicEditor::UndoOrRedo(bool aRedo) {
    if (FIsReadOnly || rvTopicContent->ReadOnly() || Busy()) return false;
    if (!(aRedo ? FEditor->Redo() : FEditor->Undo())) return false;
    rvTopicContent->Format();
    // The items the window remembered may be gone with the document's old state.
    FSvcEvents->OnUIResetPreviouslySelectedTopicEditorItem().Invoke();
    emit rvTopicContent->Changed();
    return true;
}

// Goes through the special keys in a fixed order: undo and redo, the non-breaking space, the
// helper's style shortcuts, then Tab and Ctrl+Space. The first that applies sets handled and ends
// the search; a key that none of them takes leaves handled as it was, and the control can type it.
void TfrmTopicEditor::EditorKey(QKeyEvent* e, bool& handled) {
    // The keys of the commands undo and redo: the window's commands take them while they have
    // a step to act on; without one the key comes here and does nothing either.
    if (TmodGeneral* general = TmodGeneral::Instance()) {
        const QKeySequence key(e->keyCombination());
        for (const bool redo : {false, true}) {
            const QAction* command = general->Actions().action(
                redo ? QStringLiteral("rvActionRedo") : QStringLiteral("rvActionUndo"));
            // Compared with the commands' present shortcuts, so reassigned keys work here too. The
            // key counts as handled even if UndoOrRedo finds no step, otherwise the control might
            // act on it.
            if (command && command->shortcuts().contains(key)) {
                UndoOrRedo(redo);
                handled = true;
                return;
            }
        }
    }
    // What is pasted is a step of its own, never part of the typing before it.
    if (e == QKeySequence::Paste) FEditor->EndTypingRun();
    const std::uint8_t shift = ShiftStateOf(e->modifiers());
    // Ctrl+Shift+Space types a non-breaking space, U+00A0. It must be caught before the Ctrl+Space
    // branch further down, whose test does not look at Shift.
    if (e->key() == Qt::Key_Space && (shift & ssCtrl) && (shift & ssShift)) {
        FEditor->InsertText(QString(QChar(0x00A0)));
        rvTopicContent->Format();
        emit rvTopicContent->Changed();
        handled = true;
        return;
    }
    // The key's code without its modifiers (the shift state goes beside it).
    std::uint16_t key = KeyCombinationToShortCut(QKeyCombination(
                            e->modifiers() & Qt::KeypadModifier, Qt::Key(e->key()))) &
                        0xFF;
    // The helper takes the key by reference and signals that it used it by setting it to 0. A key
    // whose code is already 0 could not be told apart from a used one, so it is skipped.
    if (key) {
        const std::uint16_t before = key;
        {
            // The inner block ends the step before the layout and the Changed signal follow.
            // SetChanged tells the step whether the helper did something, so an ordinary key does
            // not count as a style change to undo.
            TRVEditor::UndoStep step(*FEditor, TRVUndoKind::Style);
            TFxnEditorHelper::DoOnKeyDown(*FEditor, rvTopicContent, key, shift);
            step.SetChanged(key == 0 && before != 0);
        }
        if (key == 0 && before != 0) {
            // A style shortcut changed the paragraph.
            rvTopicContent->Format();
            emit rvTopicContent->Changed();
            handled = true;
            return;
        }
    }
    QChar typed = e->key() == Qt::Key_Backtab ? QChar(u'\t')
                  : e->key() == Qt::Key_Space ? QChar(u' ')
                  : e->text().isEmpty()       ? QChar()
                                              : e->text()[0];
    // Shift+Tab arrives from Qt as Key_Backtab and was turned into a tab above; the call below
    // adds ssShift, so the helper still sees the direction. A plain space does not enter this
    // branch and is typed normally.
    if (typed == u'\t' || (typed == u' ' && (shift & ssCtrl))) {
        const QChar before = typed;
        {
            TRVEditor::UndoStep step(*FEditor, TRVUndoKind::Paragraph);
            TFxnEditorHelper::DoOnKeyPress(
                *FEditor, rvTopicContent, typed,
                e->key() == Qt::Key_Backtab ? std::uint8_t(shift | ssShift) : shift);
            step.SetChanged(typed.isNull() && before == u'\t');
        }
        // Here, too, a cleared character means that the helper took the key. Layout and Changed
        // follow for a tab only, in line with the step above, which records a change for a tab
        // alone.
        if (typed.isNull() && !before.isNull()) {
            if (before == u'\t') {
                rvTopicContent->Format();
                emit rvTopicContent->Changed();
            }
            handled = true;
        }
        // Shift+Tab that changed nothing types nothing either.
        if (e->key() == Qt::Key_Backtab) handled = true;
    }
}

// Messages sent to all forms arrive as one Qt event type and are told apart by Msg. Such an event
// is reported as processed whether or not this frame knows the message; other events go to the
// base.
bool TfrmTopicEditor::event(QEvent* e) {
    if (e->type() == TFxnBroadcastEvent::EventType()) {
        const auto* b = static_cast<TFxnBroadcastEvent*>(e);
        try {
            // Last stop of the round that ConvertTo begins: a value still being typed is stored
            // now.
            if (b->Msg == CM_CommitTopicEditorValue) CommitPendingValue();
            // The caret follows a library item dragged over the editor.
            if (b->Msg == CM_MoveCaretToDragPosition && !Busy())
                TFxnEditor::Instance().MoveCaretTo(FEditor.get(), b->Payload.toPoint().x(),
                                                   b->Payload.toPoint().y());
        } catch (const std::exception& ex) {
            // A failure while handling a broadcast is logged here, so it cannot keep the message
            // from the other forms.
            FSvcDebugLogging->LogException(ex, QStringLiteral("TfrmTopicEditor.WndProc"));
        }
        return true;
    }
    return TfrmBase::event(e);
}

}  // namespace fxn
