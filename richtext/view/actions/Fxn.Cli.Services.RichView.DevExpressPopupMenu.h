// The context menu of the rich-text editors: the menu interface the builder fills
// (IRVAPopupMenu), the menu over a QMenu (TRVADVXPopupMenu) with its separator rules, the
// builder's seven steps (RVABuildPopupMenu) from the actions of an action list, and the service
// that owns one menu per editor and raises its four events.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>

#include "core/Fxn.Cli.Services.h"
#include "platform/container/Container.h"

namespace fxn {

namespace ui {
class ActionRegistry;
}
class TRVEditControl;

// What the builder does with a menu.
class IRVAPopupMenu {
public:
    virtual ~IRVAPopupMenu() = default;
    virtual QObject* GetOwnerComponent() = 0;
    virtual ui::ActionRegistry* GetActionList() = 0;
    virtual void SetActionList(ui::ActionRegistry* aList) = 0;
    virtual int GetMaxSuggestionsCount() = 0;
    virtual void SetMaxSuggestionsCount(int aCount) = 0;
    virtual void ClearItems() = 0;
    // A button of the action; a non-empty caption replaces the action's.
    virtual void AddActionItem(QAction* anAction, const QString& aCaption) = 0;
    // A separator unless the menu is empty or already ends with one.
    virtual void AddSeparatorItem() = 0;
    virtual void DeleteLastSeparatorItem() = 0;
    virtual QString GetItemCaption(QAction* anItem) = 0;
    virtual int GetItemIndex(QAction* anItem) = 0;
    virtual void AddClickItem(const QString& aCaption, bool isEnabled, bool isDefault,
                              std::function<void()> aClick) = 0;
    virtual bool WantLiveSpellGetSuggestions() = 0;
    virtual void LiveSpellGetSuggestions(QObject* anEditor, const QString& aWord,
                                         QStringList& aList, int aStyleNo) = 0;
    virtual void LiveSpellWordReplace(QObject* anEditor, const QString& aWord,
                                      const QString& aReplacement, int aStyleNo) = 0;
    virtual bool WantLiveSpellIgnoreAll() = 0;
    virtual void LiveSpellIgnoreAll(QObject* anEditor, const QString& aWord, int aStyleNo) = 0;
    virtual bool WantLiveSpellAdd() = 0;
    virtual void LiveSpellAdd(QObject* anEditor, const QString& aWord, int aStyleNo) = 0;
};

// What the builder asks of the editor the menu is opened for.
struct TRVAPopupContext {
    bool RichEditor = false;
    QString MisspelledWord;  // empty: the caret is on no misspelled word (the control's marks)
    int MisspelledStyleNo = 0;
    bool ItemHasProperties = false;
    bool InTable = false;
    bool CellSelection = false;  // a range of cells
    bool WholeColumns = false, WholeRows = false;
    bool CanMerge = false;
    // The context of an editing control, the misspelled word from its live-spell marks.
    static TRVAPopupContext Of(TRVEditControl* aControl);
};

// Fills a menu by the builder's steps: suggestions, font and paragraph, the item, the table,
// the hyperlink; actions missing from the list are left out, and no separator starts, doubles
// or ends the menu.
void RVABuildPopupMenu(IRVAPopupMenu& aMenu, const TRVAPopupContext& aContext);

class TRVADVXPopupMenu : public QMenu, public IRVAPopupMenu {
    Q_OBJECT

public:
    explicit TRVADVXPopupMenu(QWidget* aParent = nullptr);

    QObject* GetOwnerComponent() override { return owner_; }
    void SetOwnerComponent(QObject* anOwner) { owner_ = anOwner; }
    ui::ActionRegistry* GetActionList() override;
    void SetActionList(ui::ActionRegistry* aList) override;
    int GetMaxSuggestionsCount() override { return maxSuggestions_; }
    void SetMaxSuggestionsCount(int aCount) override { maxSuggestions_ = aCount; }
    void ClearItems() override;
    void AddActionItem(QAction* anAction, const QString& aCaption) override;
    void AddSeparatorItem() override;
    void DeleteLastSeparatorItem() override;
    QString GetItemCaption(QAction* anItem) override;
    int GetItemIndex(QAction* anItem) override;
    void AddClickItem(const QString& aCaption, bool isEnabled, bool isDefault,
                      std::function<void()> aClick) override;
    bool WantLiveSpellGetSuggestions() override { return bool(OnLiveSpellGetSuggestions); }
    void LiveSpellGetSuggestions(QObject* anEditor, const QString& aWord, QStringList& aList,
                                 int aStyleNo) override;
    void LiveSpellWordReplace(QObject* anEditor, const QString& aWord, const QString& aReplacement,
                              int aStyleNo) override;
    bool WantLiveSpellIgnoreAll() override { return bool(OnLiveSpellIgnoreAll); }
    void LiveSpellIgnoreAll(QObject* anEditor, const QString& aWord, int aStyleNo) override;
    bool WantLiveSpellAdd() override { return bool(OnLiveSpellAdd); }
    void LiveSpellAdd(QObject* anEditor, const QString& aWord, int aStyleNo) override;

    std::function<void(QObject*, const QString&, QStringList&, int)> OnLiveSpellGetSuggestions;
    std::function<void(QObject*, const QString&, int)> OnLiveSpellAdd;
    std::function<void(QObject*, const QString&, int)> OnLiveSpellIgnoreAll;
    std::function<void(QObject*, const QString&, const QString&, int)> OnLiveSpellWordReplace;

private:
    int currentIndex_ = 0;
    QPointer<QObject> owner_;
    QPointer<ui::ActionRegistry> actions_;
    int maxSuggestions_ = 0;  // no limit
};

class TFxnCliServiceRichViewDevExpressPopupMenu
    : public TFxnCliService,
      public virtual IFxnCliServiceRichViewDevExpressPopupMenu {
public:
    FXN_CLASS_NAME(TFxnCliServiceRichViewDevExpressPopupMenu)
    ~TFxnCliServiceRichViewDevExpressPopupMenu() override;

    void Setup(QObject* aBarManager, QObject* aDefaultItemStyle, QObject* anActionList) override;
    void PopupForComponent(int X, int Y, QObject* anOwner) override;
    TFxnEvent<QObject*, QObject*, QString, int>& OnLiveSpellAdd() override { return add_; }
    TFxnEvent<QObject*, QObject*, QString, int, QStringList&>& OnLiveSpellGetSuggestions()
        override {
        return suggestions_;
    }
    TFxnEvent<QObject*, QObject*, QString, int>& OnLiveSpellIgnoreAll() override {
        return ignoreAll_;
    }
    TFxnEvent<QObject*>& OnPopup() override { return popup_; }

    // The menu (after Setup), for the editor's own additions and for tests.
    TRVADVXPopupMenu* Menu() const { return menu_.get(); }
    // Fills the menu for a component without showing it.
    void Fill(QObject* anOwner);

private:
    TFxnEvent<QObject*, QObject*, QString, int> add_;
    TFxnEvent<QObject*, QObject*, QString, int, QStringList&> suggestions_;
    TFxnEvent<QObject*, QObject*, QString, int> ignoreAll_;
    TFxnEvent<QObject*> popup_;
    std::unique_ptr<TRVADVXPopupMenu> menu_;
};

namespace services_richview_devexpresspopupmenu {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
