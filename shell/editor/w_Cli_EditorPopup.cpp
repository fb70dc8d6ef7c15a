// The pop-up content editor.
#include "shell/editor/w_Cli_EditorPopup.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "platform/container/Exception.h"
#include "platform/container/Container.h"
#include "platform/spelling/SpellChecker.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/FontComboBox.h"
#include "platform/ui/Ribbon.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/Fxn.Cli.Services.RichView.DevExpressPopupMenu.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVActions.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/editor/u_Cli_EditorCommands.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/editor/u_Cli_RibbonEditing.h"
#include "shell/main/u_Cli_RibbonLayout.h"

namespace fxn {

namespace {

// Edits a rich text document, taken from a file or a byte array, in a modal window with its own
// toolbars, font boxes and context menu. FLogic holds the document and its editor, and rvEditor is
// the view on them. A session first runs PrepareFile or PrepareStream, which set the mode, load
// the document and show it, and then ShowModal. On closing, done records the result and closeQuery
// lets FLogic decide whether the window may go. FLoading and FUpdatingFontCombo keep the window's
// own changes from counting as the user's.
const char* const kFontSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                                  "20", "22", "24", "26", "28", "36", "48", "72"};

// Without a registered logging service the error is dropped silently. The callers carry on after
// logging, so a failure here costs a menu and not the whole window.
void logError(const std::exception& e, const char* anOperation) {
    if (auto* log = FxnResolveIfRegistered<IFxnServiceDebugLogging>())
        log->LogException(e, QLatin1String(anOperation));
}

}  // namespace

TwinEditorPopup::TwinEditorPopup(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winEditorPopup"));
    setWindowTitle(FxnTr(TFxnEditorPopupLogic::kCaption));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    auto* header = new ui::DialogHeader(
        this, FxnTr(TFxnEditorPopupLogic::kCaption), FxnTr(TFxnEditorPopupLogic::kSubTitle),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 25));
    header->setObjectName(QStringLiteral("pnlHeader"));
    root->addWidget(header);

    TmodGeneral* general = TmodGeneral::Instance();
    // Builds a toolbar from the layout named by aSurface. Without the main module the bar stays
    // empty but still exists, because the code below puts its own widgets into it.
    auto bar = [this, general](const char* aName, const char* aCaption, const char* aSurface) {
        auto* b = new QToolBar(FxnTr(aCaption), this);
        b->setObjectName(QLatin1String(aName));
        b->setAccessibleName(b->windowTitle());
        b->setIconSize(QSize(16, 16));
        if (general)
            FxnBuildToolBar(*b, FxnRibbonSurface(QLatin1String(aSurface)), general->Actions());
        return b;
    };
    barMain = bar("barMain", "Main", "editorpopup.main");
    barSecondary = bar("barSecondary", "Secondary", "editorpopup.secondary");

    // The font boxes stand first in the main bar.
    barComboFontName = new ui::FontComboBox(barMain);
    barComboFontName->setObjectName(QStringLiteral("barComboFontName"));
    barComboFontName->setToolTip(FxnTr("Font name"));
    barComboFontName->setAccessibleName(FxnTr("Font name"));
    barComboFontName->SetFontName(QStringLiteral("Arial"));
    barComboFontName->setMinimumWidth(150);
    barComboFontSize = new QComboBox(barMain);
    barComboFontSize->setObjectName(QStringLiteral("barComboFontSize"));
    barComboFontSize->setEditable(true);
    // A typed size that is not in the list can be applied but is not added to the list.
    barComboFontSize->setInsertPolicy(QComboBox::NoInsert);
    barComboFontSize->setToolTip(FxnTr("Font size"));
    barComboFontSize->setAccessibleName(FxnTr("Font size"));
    for (const char* size : kFontSizes) barComboFontSize->addItem(QLatin1String(size));
    barComboFontSize->setCurrentText(QStringLiteral("10"));
    // Both boxes are inserted before the same action, so the order becomes font name, font size,
    // separator, first action. On an empty bar the pointer is null, insertWidget then appends, and
    // no separator is needed.
    QAction* first = barMain->actions().isEmpty() ? nullptr : barMain->actions().first();
    barMain->insertWidget(first, barComboFontName);
    barMain->insertWidget(first, barComboFontSize);
    if (first) barMain->insertSeparator(first);
    connect(barComboFontName, &ui::FontComboBox::FontChosen, this, [this] { ApplyFontName(); });
    // textActivated comes from a choice by the user and not from setCurrentText, so
    // FollowTextStyle can update the box without applying a size.
    connect(barComboFontSize, &QComboBox::textActivated, this, [this] { ApplyFontSize(); });

    // The system variables (outside snippet mode).
    barBtnInsertSytemVariable = new QToolButton(barSecondary);
    barBtnInsertSytemVariable->setObjectName(QStringLiteral("barBtnInsertSytemVariable"));
    barBtnInsertSytemVariable->setText(FxnTr("System variable"));
    barBtnInsertSytemVariable->setAccessibleName(barBtnInsertSytemVariable->text());
    barBtnInsertSytemVariable->setToolButtonStyle(Qt::ToolButtonTextOnly);
    barBtnInsertSytemVariable->setPopupMode(QToolButton::InstantPopup);
    mnuSystemVariables = new QMenu(barBtnInsertSytemVariable);
    mnuSystemVariables->setObjectName(QStringLiteral("mnuSystemVariables"));
    barBtnInsertSytemVariable->setMenu(mnuSystemVariables);
    barSecondary->addSeparator();
    FSystemVariableItem = barSecondary->addWidget(barBtnInsertSytemVariable);

    auto* bars = new QVBoxLayout;
    bars->setContentsMargins(6, 0, 6, 0);
    bars->setSpacing(0);
    bars->addWidget(barMain);
    bars->addWidget(barSecondary);
    root->addLayout(bars);

    rvEditor = new TRVEditControl(this);
    rvEditor->setObjectName(QStringLiteral("rvEditor"));
    rvEditor->setAccessibleName(FxnTr(TFxnEditorPopupLogic::kCaption));
    // The view only borrows the editor inside FLogic; the destructor has to detach it again.
    rvEditor->SetEditor(&FLogic.Editor());
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    body->addWidget(rvEditor, 1);
    root->addLayout(body, 1);

    auto* footer = new QHBoxLayout;
    footer->setObjectName(QStringLiteral("pnlFooter"));
    footer->setContentsMargins(6, 0, 6, 6);
    footer->addStretch(1);
    // Enter belongs to the text.
    std::tie(btnOK, btnCancel) =
        ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"), false);
    root->addLayout(footer);

    connect(rvEditor, &TRVEditControl::Changed, this, [this] {
        // Changes signalled while ShowDocument formats and selects are not edits, so they do not
        // mark the document as modified. The font boxes follow in both cases.
        if (!FLoading) FLogic.SetModified(true);
        FollowTextStyle();
    });
    connect(rvEditor, &TRVEditControl::SelectionChanged, this, [this] { FollowTextStyle(); });
    connect(rvEditor, &TRVEditControl::RightButtonUp, this, [this](const QPoint& aPoint) {
        if (FPopupMenuService)
            FPopupMenuService->PopupForComponent(aPoint.x(), aPoint.y(), rvEditor);
    });
    // The control panel belongs to the main module and is shared, so this editor has to register
    // as its default control when it is entered. Live spelling starts at the same time, and its
    // marks are cleared on leaving.
    connect(rvEditor, &TRVEditControl::Entered, this, [this] {
        if (TmodGeneral* g = TmodGeneral::Instance())
            g->RVAControlPanel().SetDefaultControl(rvEditor);
        rvEditor->StartLiveSpell();
    });
    connect(rvEditor, &TRVEditControl::Exited, this, [this] { rvEditor->ClearLiveSpellMarks(); });
    // The wrapper reads SpellCheckerSource at each call, so the source may be set or replaced
    // after this window was made. An unset source gives no checker.
    rvEditor->SetSpellCheckerSource(
        [] { return SpellCheckerSource ? SpellCheckerSource() : nullptr; });

    FLogic.AskSave = [this] {
        // A handler in OnAskSave replaces the message box. Without a handler or a notification
        // service the answer is Cancel, so a question nobody saw is not taken as Yes or No.
        if (OnAskSave) return OnAskSave();
        auto* n = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();
        if (!n) return TFxnPopupAnswer::Cancel;
        const int answer =
            n->NotifyUser(FxnTr(TFxnEditorPopupLogic::kAskSave), TMsgDlgType::mtConfirmation,
                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, -1);
        // Any result other than Yes or No, such as closing the message box, counts as Cancel.
        return answer == mrYes  ? TFxnPopupAnswer::Yes
               : answer == mrNo ? TFxnPopupAnswer::No
                                : TFxnPopupAnswer::Cancel;
    };
    FLogic.OnHyperlinkUseStandardAction = [](bool aStandard) {
        if (TmodGeneral* g = TmodGeneral::Instance()) SetHyperlinkUseStandardAction(*g, aStandard);
    };

    FillSystemVariables();
    DoSetupPopupMenu();
    resize(760, 520);
    KeepFormSize();
}

TwinEditorPopup::~TwinEditorPopup() {
    // The handlers on the event bus capture this window, so they have to be removed before the
    // members they use are destroyed.
    for (auto& unsubscribe : FUnsubscribe) unsubscribe();
    // rvEditor is a child widget, which the base class deletes only after the member FLogic is
    // gone. Detaching it here keeps the view from holding a pointer to a destroyed editor.
    rvEditor->SetEditor(nullptr);
}

// The variables menu is filled once by the constructor whatever the mode is; switching the mode
// only shows or hides its button.
void TwinEditorPopup::SetSnippetMode(bool aValue) {
    FLogic.SetSnippetMode(aValue);
    // A toolbar shows its widgets through their actions.
    FSystemVariableItem->setVisible(FLogic.ShowsSystemVariables());
}

void TwinEditorPopup::FillSystemVariables() {
    mnuSystemVariables->clear();
    std::vector<TFxnEditorListRow> items;
    // An exception while reading the lists is logged and leaves items empty, as does a missing
    // source, so the window still opens.
    try {
        if (IFxnEditorItemLists* lists = ItemListsSource ? ItemListsSource() : nullptr)
            items = lists->LibraryItems({fxnLibSystemVariable});
    } catch (const std::exception& e) {
        logError(e, "TwinEditorPopup.FormCreate");
    }
    // A disabled entry is only a notice: it gets the fixed text in place of a caption, and no
    // handler is connected to it.
    for (const auto& entry : TFxnEditorPopupLogic::SystemVariableEntries(std::move(items))) {
        const QString caption =
            entry.Enabled ? entry.Caption : FxnTr(TFxnEditorPopupLogic::kNoSystemVariable);
        QAction* a = mnuSystemVariables->addAction(caption);
        a->setEnabled(entry.Enabled);
        if (!entry.Enabled) continue;
        // Copied so the handler can capture it by value; the entry itself is gone once the loop
        // has ended.
        const QString id = entry.ItemId;
        connect(a, &QAction::triggered, this, [this, id] {
            TFxnEditor::Instance().InsertLibraryItem(&FLogic.Editor(), id, false);
            // The insertion went straight to the editor in FLogic and past the view, so the view
            // is told afterwards. The focus then returns to the text.
            rvEditor->CommandDone();
            rvEditor->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TwinEditorPopup::DoSetupPopupMenu() {
    // The context menu over the main window's bar manager and actions; without a main window
    // (a test, the command line) the editor has none.
    auto& locator = container::ServiceLocator::global();
    if (!locator.isRegistered<IFxnCliServiceEvents>() ||
        !locator.isRegistered<IFxnCliServiceRichViewDevExpressPopupMenu>())
        return;
    try {
        auto& events = locator.resolve<IFxnCliServiceEvents>();
        QObject* barManager = nullptr;
        QObject* styles = nullptr;
        QObject* actions = nullptr;
        // Each request lets a listener on the bus fill in one object; a pointer stays null when
        // nobody answers.
        events.OnUIControlNeeded().Invoke(TUIControlType::uiMainBarManager, barManager);
        events.OnUIControlNeeded().Invoke(TUIControlType::uiMainBarStyleRepository, styles);
        events.OnUIControlNeeded().Invoke(TUIControlType::uiMainActionList, actions);
        // With neither object there is no main window, and the method leaves quietly. If just one
        // is missing or has the wrong type, the casts below give null and the exception ends up in
        // the log.
        if (!barManager && !actions) return;
        if (!qobject_cast<ui::Ribbon*>(barManager))
            throw Exception(QStringLiteral("Invalid TdxBarManager returned"));
        if (!qobject_cast<ui::ActionRegistry*>(actions))
            throw Exception(QStringLiteral("Invalid TActionList returned"));
        FPopupMenuService = locator.create<IFxnCliServiceRichViewDevExpressPopupMenu>();
        FPopupMenuService->Setup(barManager, styles, actions);
        // Adds a handler and stores the matching removal for the destructor. The event is captured
        // by reference, so it must still exist when the stored function runs.
        auto add = [this](auto& anEvent, auto aHandler) {
            auto proc = anEvent.Add(aHandler);
            FUnsubscribe.push_back([&anEvent, proc] { anEvent.Remove(proc); });
        };
        FxnJoinLiveSpellMenu(*FPopupMenuService, *rvEditor, FUnsubscribe);
        add(FPopupMenuService->OnPopup(), [this](QObject* aMenu) {
            auto* menu = qobject_cast<QMenu*>(aMenu);
            TmodGeneral* general = TmodGeneral::Instance();
            if (!menu || !general) return;
            // Brings the states of the shared actions up to date before they appear in the menu.
            general->UpdateActions();
            // A separator is added only after existing items and not after another separator, so
            // the menu neither starts with one nor shows two in a row.
            if (!menu->isEmpty() && !menu->actions().last()->isSeparator()) menu->addSeparator();
            for (const char* name : {"actnCut", "actnCopy", "actnPaste"})
                if (QAction* a = general->Actions().action(QLatin1String(name))) menu->addAction(a);
        });
        // The menu key (through the bus or on the editor) opens it under the caret's line.
        add(events.OnPopupNeededForRVEditor(), [this](QObject* anEditor) {
            // The bus event names the editor it is meant for; requests for other editors are left
            // to their own windows.
            if (anEditor == rvEditor) PopupMenuAtCaret();
        });
        rvEditor->OnKeyDownHook = [this](QKeyEvent* e, bool& handled) {
            // Other keys, and the menu key when there is no menu service, leave handled untouched
            // and so stay with the editor.
            if (e->key() != Qt::Key_Menu || !FPopupMenuService) return;
            PopupMenuAtCaret();
            handled = true;
        };
    } catch (const std::exception& e) {
        logError(e, "TwinEditorPopup.DoSetupPopupMenu");
        FPopupMenuService.reset();
    }
}

void TwinEditorPopup::PopupMenuAtCaret() {
    if (!FPopupMenuService) return;
    const QRect caret = rvEditor->CaretRectangle();
    // The rectangle is relative to the viewport, hence the mapping through the viewport below and
    // not through rvEditor. Without a valid caret the menu opens in the middle of the visible
    // area.
    const QPoint at = caret.isValid() ? QPoint(caret.left(), caret.bottom())
                                      : rvEditor->viewport()->rect().center();
    const QPoint global = rvEditor->viewport()->mapToGlobal(at);
    FPopupMenuService->PopupForComponent(global.x(), global.y(), rvEditor);
}

// Lays out the newly loaded document first, because selecting and scrolling work on the formatted
// text. PrepareFile passes -1 and -1, as it has no selection to offer.
void TwinEditorPopup::ShowDocument(int aSelStart, int aSelLength) {
    FLoading = true;
    rvEditor->Format();
    if (TFxnEditorPopupLogic::SelectsInitially(aSelStart, aSelLength)) {
        rvEditor->SelectLinear(aSelStart, aSelLength);
        rvEditor->ScrollToSelection();
    }
    FLoading = false;
    // Called directly so the font boxes match the new document even if no selection signal
    // arrived.
    FollowTextStyle();
}

void TwinEditorPopup::PrepareFile(const QString& aDocumentFile, bool isSnippetMode) {
    SetSnippetMode(isSnippetMode);
    FLogic.EditFile(aDocumentFile, isSnippetMode);
    ShowDocument(-1, -1);
}

void TwinEditorPopup::PrepareStream(QByteArray& aDocumentStream, bool isSnippetMode, int aSelStart,
                                    int aSelLength) {
    SetSnippetMode(isSnippetMode);
    // FLogic receives the address of the caller's array, so the caller has to keep that array
    // alive until the window has closed.
    FLogic.EditStream(&aDocumentStream, isSnippetMode);
    ShowDocument(aSelStart, aSelLength);
}

// Loading comes before the modal loop, so an exception from it reaches the caller without the
// window having opened.
int TwinEditorPopup::EditFile(const QString& aDocumentFile, bool isSnippetMode) {
    PrepareFile(aDocumentFile, isSnippetMode);
    return ShowModal();
}

int TwinEditorPopup::EditStream(QByteArray& aDocumentStream, bool isSnippetMode, int aSelStart,
                                int aSelLength) {
    PrepareStream(aDocumentStream, isSnippetMode, aSelStart, aSelLength);
    return ShowModal();
}

void TwinEditorPopup::onShow() {
    // A close that does not come through done, such as one from the window frame, is thereby
    // treated as a cancel.
    FClosingResult = QDialog::Rejected;
    rvEditor->setFocus(Qt::OtherFocusReason);
}

// closeQuery gets no result as a parameter, so it is handed over in FClosingResult while the base
// class's done runs. Going back to Rejected afterwards matters when closing was refused: a later
// close from the frame must not look like another OK.
void TwinEditorPopup::done(int result) {
    FClosingResult = result;
    TFxnForm::done(result);
    FClosingResult = QDialog::Rejected;
}

void TwinEditorPopup::closeQuery(bool& canClose) {
    QString error;
    // Only an accepted result reaches FLogic as true. A failure comes back as text in error and is
    // shown whatever canClose says.
    canClose = FLogic.CloseQuery(FClosingResult == QDialog::Accepted, &error);
    if (!error.isEmpty())
        if (auto* n = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
            n->NotifyUser(error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
}

void TwinEditorPopup::FollowTextStyle() {
    const int styleNo = TRVEditFormat(FLogic.Editor()).CurrentTextStyleNo();
    const TRVStyle* style = FLogic.Document().GetRVStyle();
    // Without a style table, or with an index outside it, the boxes keep what they show.
    if (!style || styleNo < 0 || styleNo >= int(style->TextStyles.size())) return;
    const TFontInfo& font = style->TextStyles[size_t(styleNo)];
    // Makes ApplyFontName and ApplyFontSize return at once if setting the boxes triggers them;
    // otherwise just moving the caret could reformat text.
    FUpdatingFontCombo = true;
    barComboFontName->SetFontName(font.FontName);
    // SizeDouble counts half points, so a stored 21 is shown as 10.5.
    barComboFontSize->setCurrentText(FxnFontSizeText(font.SizeDouble / 2.0));
    FUpdatingFontCombo = false;
}

void TwinEditorPopup::ApplyFontName() {
    TmodGeneral* general = TmodGeneral::Instance();
    if (FUpdatingFontCombo || !general) return;
    // The actions work through the shared control panel, so this editor must be made its target
    // before the font is applied.
    general->RVAControlPanel().SetDefaultControl(rvEditor);
    general->RVActions().ApplyFontName(barComboFontName->FontName());
    rvEditor->setFocus(Qt::OtherFocusReason);
}

void TwinEditorPopup::ApplyFontSize() {
    TmodGeneral* general = TmodGeneral::Instance();
    if (FUpdatingFontCombo || !general) return;
    // Reads the box with the default locale's number rules and gets half points, so 12 becomes 24.
    // A result below 1 is taken as no usable size: it beeps, and the text and the typed entry stay
    // as they are.
    const int halfPoints = FxnFontSizeHalfPoints(barComboFontSize->currentText(), QLocale());
    if (halfPoints < 1) {
        QApplication::beep();
        return;
    }
    general->RVAControlPanel().SetDefaultControl(rvEditor);
    general->RVActions().ApplyFontSize(halfPoints);
    rvEditor->setFocus(Qt::OtherFocusReason);
}

// Runs one whole session on aContent, outside snippet mode and without an initial selection. The
// answer is true only when the window ended accepted, and the window is destroyed before the
// caller goes on.
bool FxnEditRichTextContent(QWidget* aParent, QByteArray& aContent) {
    TwinEditorPopup popup(aParent);
    return popup.EditStream(aContent, false, -1, -1) == QDialog::Accepted;
}

}  // namespace fxn
