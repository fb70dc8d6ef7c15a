// The pop-up content editor, caption "Content Editor": one rich-text document edited outside
// the topic editor, from a file or a memory stream, written back only on OK (or on Yes when a
// modified document is closed otherwise). Its two toolbars are the layout's surfaces
// "editorpopup.main" and "editorpopup.secondary" over the shared rich-text actions, which act
// on the editor while it has the focus; beside them a font-name and a font-size box and, outside
// snippet mode, the menu of system variables. The rules are TFxnEditorPopupLogic's.
#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "editor/u_Fxn_EditorPopupLogic.h"

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace fxn {

namespace spelling {
class SpellChecker;
}
class IFxnCliServiceRichViewDevExpressPopupMenu;
class TRVEditControl;
namespace ui {
class FontComboBox;
}

class TwinEditorPopup : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinEditorPopup(QWidget* aParent = nullptr);
    ~TwinEditorPopup() override;

    // Edits a file, or a stream with an initial selection (applied when both values are 0 or
    // more); shows the window modally and answers its result (QDialog::Accepted for OK).
    int EditFile(const QString& aDocumentFile, bool isSnippetMode);
    int EditStream(QByteArray& aDocumentStream, bool isSnippetMode, int aSelStart, int aSelLength);
    // The same without showing the window (EditFile and EditStream call them first).
    void PrepareFile(const QString& aDocumentFile, bool isSnippetMode);
    void PrepareStream(QByteArray& aDocumentStream, bool isSnippetMode, int aSelStart,
                       int aSelLength);
    void SetSnippetMode(bool aValue);

    // The lists the system-variable menu is read from (unset or none: no item).
    static inline std::function<IFxnEditorItemLists*()> ItemListsSource;
    // The open project's spell checker for the live marks (unset or none: no marks).
    static inline std::function<spelling::SpellChecker*()> SpellCheckerSource;
    // The answer to the save question (unset: asked through the notification service).
    std::function<TFxnPopupAnswer()> OnAskSave;

    TFxnEditorPopupLogic& Logic() { return FLogic; }
    // The context menu (none without the main window's bar manager and actions), and opening it
    // under the caret as the Menu key does.
    IFxnCliServiceRichViewDevExpressPopupMenu* PopupMenuService() const {
        return FPopupMenuService.get();
    }
    void PopupMenuAtCaret();

    TRVEditControl* rvEditor = nullptr;
    QToolBar* barMain = nullptr;
    QToolBar* barSecondary = nullptr;
    ui::FontComboBox* barComboFontName = nullptr;
    QComboBox* barComboFontSize = nullptr;
    QToolButton* barBtnInsertSytemVariable = nullptr;
    QMenu* mnuSystemVariables = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void closeQuery(bool& canClose) override;
    void onShow() override;
    void done(int result) override;

private:
    void FillSystemVariables();
    void ShowDocument(int aSelStart, int aSelLength);
    // The font boxes follow the text style at the caret; their own changes apply to the text.
    void FollowTextStyle();
    void ApplyFontName();
    void ApplyFontSize();
    void DoSetupPopupMenu();

    TFxnEditorPopupLogic FLogic;
    std::shared_ptr<IFxnCliServiceRichViewDevExpressPopupMenu> FPopupMenuService;
    std::vector<std::function<void()>> FUnsubscribe;
    QAction* FSystemVariableItem = nullptr;
    int FClosingResult = 0;
    bool FUpdatingFontCombo = false;
    bool FLoading = false;
};

// Edits a rich-text content (the native stream) in the pop-up editor outside snippet mode, as
// the template editor's "Edit..." buttons do; true when confirmed (aContent then holds it).
bool FxnEditRichTextContent(QWidget* aParent, QByteArray& aContent);

}  // namespace fxn
