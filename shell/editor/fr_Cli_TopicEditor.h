// The frame of the editor panel for the current topic: the topic's content in the rich-text
// editing control, loaded when the topic becomes current and stored back when it is left, the
// project is saved or the frame hides (only when it changed); a page per topic kind (normal,
// empty, linked to a URL, linked to a file) with the links that convert the kind; the header and
// footer kinds; a breadcrumb of the topic's place in the tree; the zoom of the settings; and the
// editor's keys (the style shortcuts, Tab on indents and list levels, Ctrl+K, Ctrl+Shift+Space).
#pragma once

#include <array>

#include <functional>
#include <memory>
#include <vector>
#include <QString>
#include <QStringList>

#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"
#include "data/client/Fxn.Data.Topics.h"
#include "shell/editor/u_Cli_TopicEditorLogic.h"
#include "shell/main/fr_Cli_Base.h"
#include "data/Fxn.Data.Domain.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QWidget;

namespace fxn {

namespace spelling {
class SpellChecker;
}
class IFxnCliOptionsSettings;
class IFxnCliServiceRichViewDevExpressPopupMenu;
class IFxnEditorView;
class IFxnCliServiceEvents;
class TRVEditControl;
class TRVRuler;
class TFxnTopicLockPanel;

// What a double click on a library picture or placeholder asks of the library item dialog: the
// item's library id and, for a counter placeholder, the counter and the item being edited.
struct TFxnEditLibraryItemRequest {
    QString LibraryItemId;
    QString CounterCaption;
    QString CounterId;
    bool IsEditingRVItemInstance = false;
    TCustomRVItemInfo* EditedRVItemInstance = nullptr;
};

class TfrmTopicEditor : public TfrmBase {
    Q_OBJECT

public:
    // Set by the library dialogs. Editing a library item (unset: a double click does nothing);
    // importing files into the library: the dialog's report (1 for OK) and the ids of the items
    // it imported (unset: a drop that needs the import is refused when the drag enters).
    static inline std::function<void(const TFxnEditLibraryItemRequest&)> EditLibraryItemHook;
    static inline std::function<int(const QStringList& aFiles, QStringList& anImportedIds)>
        ImportFilesToLibraryHook;
    // Set by the auto-completion window's unit: Ctrl+Space asks it for completions of the word
    // at the caret (unset, or a read-only editor: nothing happens).
    static inline std::function<void(TfrmTopicEditor& aFrame, const QString& aWord)>
        AutoCompletionHook;

    explicit TfrmTopicEditor(QWidget* AOwner = nullptr);
    ~TfrmTopicEditor() override;

    QString GetCaption() override;
    int GetImageIndex() override { return 25; }
    void OnFirstTimeShown() override;
    void OnShow() override;
    void OnHide() override;
    void UpdateContent() override;
    void ReloadTopicContent(bool aValue) override;
    void SaveContentToDb(bool doForceSaving) override;
    void FocusContent() override;

    // The topic whose content the editor holds, and whether it changed since it was loaded.
    QString CurrentTopicId() const { return FLogic.CurrentTopicId(); }
    bool ContentModified() const { return FLogic.ContentModified(); }
    bool IsReadOnly() const { return FIsReadOnly; }
    void SetIsReadOnly(bool aValue);
    // A character selection applied by the next reload (-1: none).
    int SelStartOnNextChange = -1;
    int SelLengthOnNextChange = -1;

    TRVEditControl* Editor() const { return rvTopicContent; }
    TRVRuler* Ruler() const { return RVRuler; }
    // The lock panel of projects opened from a server, and its "Lock topic".
    TFxnTopicLockPanel* LockPanel() const { return pnlLock; }
    void LockTopic();
    TRVEditor* DocumentEditor() const { return FEditor.get(); }
    // The page shown (0 normal, 1 empty, 2 URL, 3 file) and the header and footer texts.
    int ShownPage() const;
    QString HeaderKindText() const;
    QString FooterKindText() const;
    // The captions of the breadcrumb, from the project down to the topic.
    QStringList BreadcrumbCaptions() const { return FBreadcrumb; }
    QLineEdit* UrlEdit() const { return edSpecifyUrl; }
    QLineEdit* FilePathEdit() const { return edFilePath; }

    // Takes the editor's last step back, or makes the last undone one again, and lays the
    // document out (the content counts as changed); false when there is none or the editor is
    // read-only. The editor keeps every step of the topic it holds (up to its budget).
    bool Undo();
    bool Redo();

    // Follows a hyperlink of the document: a topic link makes its topic current (the project's
    // default topic for the navigation "default"), web and file links open outside.
    void FollowLink(const QString& aTag);

    // The suggestions the context menu offers for a misspelled word: more than ten keep the
    // first nine.
    static QStringList SpellingSuggestions(const QStringList& aSuggestions);
    // The context menu at a point of the screen, and at the caret (the Menu key).
    void PopupMenuAt(const QPoint& aGlobalPoint);
    void PopupMenuAtCaret();
    IFxnCliServiceRichViewDevExpressPopupMenu* PopupMenuService() const {
        return FPopupMenuService.get();
    }

    // How the desktop opens a local file or folder (tests replace it).
    static inline std::function<void(const QString& aLocalPath)> OpenLocalPathHook;

protected:
    bool event(QEvent* e) override;

private:
    bool Busy() const;
    void ShowKind(int aKind);
    void ShowHeaderKind(int aKind);
    void ShowFooterKind(int aKind);
    void ConvertTo(TFxnTopicKind aKind);
    void UpdateBreadcrumb();
    // Follows the rows of the topics table (renames and moves) for the breadcrumb.
    void FollowTopicRows();
    void ApplyZoom(int aLevel);
    // On a server the topic is read-only until locked; the panel names the lock's holder.
    void UpdateLockInfo();
    void ApplySettings();
    void ContentChanged();
    // The document's content as the topic stores it (its new pictures taken into the library).
    QByteArray ContentBytes();
    void AfterPaste();
    // The caret or selection moved: the ribbon's contextual tabs and font boxes follow.
    void SelectionChangedInEditor();
    // A picture of the text was resized by its handles: the picture tools show its new size.
    void ItemResized(TCustomRVData* aData, int anItemNo);
    // The context menu over the window's bar manager and actions, with the program's commands
    // added whenever it opens.
    void DoSetupPopupMenu();
    void AddMenuCommands(QObject* aMenu);
    // The open project's spell checker (none without a project) and the live-spelling refresh.
    spelling::SpellChecker* SpellChecker();
    void UpdateLiveSpell();
    void EditorKey(QKeyEvent* e, bool& handled);
    bool UndoOrRedo(bool aRedo);
    void CommitPendingValue();
    void ChooseFile();
    // A menu of registered commands under a link label (the kind, header and footer menus).
    void ShowCommandMenu(QLabel* aLabel, const QStringList& aCommands);
    QWidget* KindPage(const QString& anImageName, const QString& aSubtitle, const QString& aTitle,
                      const QString& aDescription,
                      const std::vector<std::pair<QString, TFxnTopicKind>>& aLinks,
                      QWidget* anExtra);

    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    std::vector<std::function<void()>> FUnsubscribe;
    std::shared_ptr<IFxnCliServiceRichViewDevExpressPopupMenu> FPopupMenuService;

    std::unique_ptr<TRVStyle> FStyle;
    std::unique_ptr<TRVDocument> FDocument;
    std::unique_ptr<TRVEditor> FEditor;
    bool FHiding = false;
    bool FNeedChangeStyleTemplates = false;
    bool FReloadingEditorContent = false;
    bool FIsReadOnly = false;

    QLabel* BreadCrumbTopic = nullptr;
    QStackedWidget* pcTopicKind = nullptr;
    QLabel* lblTopicHeaderKind = nullptr;
    QLabel* lblTopicFooterKind = nullptr;
    TRVEditControl* rvTopicContent = nullptr;
    TRVRuler* RVRuler = nullptr;
    TFxnTopicLockPanel* pnlLock = nullptr;
    QLineEdit* edSpecifyUrl = nullptr;
    QLineEdit* edFilePath = nullptr;
    std::vector<QWidget*> FPageHeaders;
    std::unique_ptr<IFxnEditorView> FView;
    // The rules, over the project's store.
    std::unique_ptr<IFxnTopicEditorStore> FStore;
    TFxnTopicEditorLogic FLogic;
    int FLastTextStyleNo = -1;
    QString FLastFontName;
    // The styles at the caret last told to the debug window (text, paragraph, template).
    std::array<int, 3> FLastInspectedStyle{-1, -1, -2};
    int FHeaderKind = 0;
    int FFooterKind = 0;
    QStringList FBreadcrumb;
    const void* FFollowedTopics = nullptr;
    std::shared_ptr<TfrmTopicEditor*> FRowsLink;
};

// The spelling entries of a rich-text pop-up menu (Add to Dictionary, Ignore All, the
// suggestions) act on anEditor; the removal of each subscription is appended to aUnsubscribe.
void FxnJoinLiveSpellMenu(IFxnCliServiceRichViewDevExpressPopupMenu& aMenu,
                          TRVEditControl& anEditor,
                          std::vector<std::function<void()>>& aUnsubscribe);

}  // namespace fxn
