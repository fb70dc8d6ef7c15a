// The auto-completion window.
#include "shell/editor/w_Cli_AutoCompletion.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "richtext/view/RVEditControl.h"
#include "shell/tree/m_Cli_TreeCommands.h"

namespace fxn {

// Runs one small tool window that is filled, shown and hidden again for each request.
// ShowAutoCompleteFor stores the callback and the editor, lets FLogic turn the word into a filter
// and rows, then places and focuses the window. Typing goes through FLogic.SetFilter to ShowRows,
// while the arrow keys move the selection in FLogic and mirror it in the list. Enter or a click
// ends in PickSelected, which hides the window, returns the focus and then runs the callback.
TwinAutoCompletion::TwinAutoCompletion(QWidget* aParent)
    : QWidget(aParent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("winAutoCompletion"));
    setWindowTitle(FLogic.Caption());
    setAccessibleName(windowTitle());
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);
    auto* panel1 = new QHBoxLayout;
    lblFilter = new QLabel(FxnTr("Filter :"), this);
    edFilter = new QLineEdit(this);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setAccessibleName(FxnTr("Filter :"));
    lblFilter->setBuddy(edFilter);
    panel1->addWidget(lblFilter);
    panel1->addWidget(edFilter, 1);
    root->addLayout(panel1);
    grdItems = new QListWidget(this);
    grdItems->setObjectName(QStringLiteral("grdItems"));
    grdItems->setAccessibleName(FxnTr("Item list"));
    // The list takes no focus, so a click on a row leaves the keyboard with the filter box, where
    // eventFilter handles the arrows, Enter and Escape.
    grdItems->setFocusPolicy(Qt::NoFocus);
    grdItems->setUniformItemSizes(true);
    root->addWidget(grdItems, 1);
    resize(320, 240);

    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString& aText) {
        // ShowAutoCompleteFor sets this text after FLogic.Start has already worked on the word;
        // the flag keeps it from being filtered a second time.
        if (FFilling) return;
        FLogic.SetFilter(aText);
        ShowRows();
    });
    connect(grdItems, &QListWidget::itemClicked, this, [this](QListWidgetItem* anItem) {
        FLogic.Select(grdItems->row(anItem));
        PickSelected();
    });
    edFilter->installEventFilter(this);
}

TwinAutoCompletion* TwinAutoCompletion::Instance(QWidget* anOwner) {
    // The pointer turns null when the owner deletes the window, and the next call then makes a new
    // one. While the window lives, a different owner passed in is ignored.
    static QPointer<TwinAutoCompletion> instance;
    if (!instance) instance = new TwinAutoCompletion(anOwner);
    return instance;
}

void TwinAutoCompletion::ShowAutoCompleteFor(QWidget* anEditor, const QString& aWord,
                                             TwinAutoCompletionDone aDoneMethod) {
    FDoneMethode = std::move(aDoneMethod);
    FEditor = anEditor;
    QString filter;
    try {
        // The lock lasts for the try block only, so it is already released when the handler below
        // starts again without lists.
        TFxnDataControlsLock lock;
        filter = FLogic.Start(aWord, ItemListsSource ? ItemListsSource() : nullptr);
    } catch (const std::exception& e) {
        if (auto* log = FxnResolveIfRegistered<IFxnServiceDebugLogging>())
            log->LogException(e, QStringLiteral("TwinAutoCompletion.ShowAutoCompleteFor"));
        filter = FLogic.Start(aWord, nullptr);
    }
    setWindowTitle(FLogic.Caption());
    setAccessibleName(windowTitle());
    FFilling = true;
    edFilter->setText(filter);
    FFilling = false;
    ShowRows();
    PlaceAt(anEditor);
    show();
    raise();
    activateWindow();
    edFilter->setFocus(Qt::OtherFocusReason);
    // Without rows the whole text is selected, so typing replaces it; with rows the caret goes to
    // the end, so typing extends the word.
    if (FLogic.Visible().empty())
        edFilter->selectAll();
    else
        edFilter->setCursorPosition(int(edFilter->text().size()));
}

void TwinAutoCompletion::ShowRows() {
    grdItems->clear();
    for (const TFxnEditorListRow& row : FLogic.Visible()) grdItems->addItem(row.Caption);
    grdItems->setCurrentRow(FLogic.Selected());
}

void TwinAutoCompletion::PlaceAt(QWidget* anEditor) {
    QPoint at = anEditor ? anEditor->mapToGlobal(anEditor->rect().center()) : QPoint();
    if (auto* control = qobject_cast<TRVEditControl*>(anEditor)) {
        const QRect caret = control->CaretRectangle();
        if (caret.isValid()) at = control->viewport()->mapToGlobal(caret.bottomLeft());
    }
    if (QScreen* screen = anEditor ? anEditor->screen() : nullptr) {
        const QRect area = screen->availableGeometry();
        // Flips the window above the caret when it would pass the screen's bottom. With a bottom
        // of 1039, a height of 240 and a caret bottom at 900, 1140 is too low, so the top becomes
        // 900 - 260 = 640; the extra 20 pixels leave room for the text line.
        if (at.y() + height() > area.bottom()) at.ry() -= height() + 20;
        // std::clamp needs a lower bound that is not above the upper one. The inner max ensures
        // this for a window wider than the screen, which then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        at.setY(std::max(at.y(), area.top()));
    }
    move(at);
}

void TwinAutoCompletion::PickSelected() {
    TwinAutoCompletionAction action;
    // The callback is copied because it may open this window again, which would replace
    // FDoneMethode while it runs. Without a callback or a row to pick, the window just closes.
    if (FDoneMethode && FLogic.Pick(action)) {
        // The window goes first, so the editor has the focus when the callback inserts.
        TwinAutoCompletionDone done = FDoneMethode;
        CloseWindow();
        done(this, action);
        return;
    }
    CloseWindow();
}

void TwinAutoCompletion::CloseWindow() {
    hide();
    // An editor destroyed while the window was open has become null here and is skipped.
    if (FEditor) {
        FEditor->window()->activateWindow();
        FEditor->setFocus(Qt::OtherFocusReason);
    }
}

bool TwinAutoCompletion::eventFilter(QObject* aWatched, QEvent* anEvent) {
    if (aWatched == edFilter && anEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(anEvent);
        switch (key->key()) {
            case Qt::Key_Down:
                FLogic.MoveDown();
                grdItems->setCurrentRow(FLogic.Selected());
                return true;
            case Qt::Key_Up:
                FLogic.MoveUp();
                grdItems->setCurrentRow(FLogic.Selected());
                return true;
            case Qt::Key_Escape:
                CloseWindow();
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                PickSelected();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(aWatched, anEvent);
}

void TwinAutoCompletion::changeEvent(QEvent* anEvent) {
    // Leaving the window hides it.
    if (anEvent->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
    QWidget::changeEvent(anEvent);
}

}  // namespace fxn
