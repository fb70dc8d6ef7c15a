// The dialog "Insert / Edit hyperlink settings": the kind of link on the left ("Specific Topic",
// "Navigation", "Internet / E-Mail", "File", "Counter"), the page of that kind, the displayed
// text, OK, Cancel and "Clear link". Its rules are TFxnHyperlinkLogic's.
#pragma once

#include <functional>
#include <vector>

#include "core/Fxn.Cli.Forms.h"
#include "editor/u_Fxn_HyperlinkLogic.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace fxn {

class TwinHyperlink : public TFxnForm {
    Q_OBJECT

public:
    // A row of the topic tree: its id, caption and parent's id (empty: top level).
    struct TopicRow {
        QString Id, Caption, ParentId;
    };

    explicit TwinHyperlink(QWidget* aParent = nullptr);

    // Shows the dialog for a link; false when not confirmed (Text and Target unchanged). With
    // anAction false the displayed text and "Clear link" are hidden.
    bool Process(bool anAction, bool anInsertNew, QString& aText, QString& aTarget);
    // Fills the dialog for a link without showing it (Process does it first).
    void Prepare(bool anAction, bool anInsertNew, const QString& aText, const QString& aTarget);

    // The topic tree's rows, in tree order (unset: the main window's table of contents).
    static inline std::function<std::vector<TopicRow>(QWidget* anOwner)> TopicSource;
    // A topic's anchors (unset: read from its stored content).
    static inline std::function<QStringList(const QString& aTopicId)> AnchorSource;

    TFxnHyperlinkLogic& Logic() { return FLogic; }
    void ShowPage(TFxnHyperlinkLogic::TPage aPage);
    void accept() override;

    QToolButton* galItemLinkSpecificTopic = nullptr;
    QToolButton* galItemLinkNavigation = nullptr;
    QToolButton* galItemLinkInternetEmail = nullptr;
    QToolButton* galItemLinkFile = nullptr;
    QToolButton* galItemLinkCounter = nullptr;
    QStackedWidget* pcHyperlink = nullptr;
    QTreeWidget* tvTopicLink = nullptr;
    QListWidget* cmbAnchorLink = nullptr;
    std::vector<QRadioButton*> rbNavigation;  // default, first, last, parent, previous, next
    QCheckBox* cbNavigationPreviousSibling = nullptr;
    QCheckBox* cbNavigationNextSibling = nullptr;
    QRadioButton* rbInternetLink = nullptr;
    QRadioButton* rbEmailLink = nullptr;
    QLineEdit* edInternetUrl = nullptr;
    QCheckBox* cbInternetNewWindow = nullptr;
    QLineEdit* edEmailAddress = nullptr;
    QLineEdit* edEmailSubject = nullptr;
    QLineEdit* edFilePath = nullptr;
    QToolButton* btnFilePath = nullptr;
    QCheckBox* cbFilePathRelative = nullptr;
    QLineEdit* edCounterId = nullptr;
    QLineEdit* edDisplayedText = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClearLink = nullptr;

private:
    void FillTopics();
    void FillAnchors(const QString& aTopicId);
    void ReadControls();
    void ShowLogic();
    void Follow(const QString& aCaption);
    void ClearLinkClicked();
    void UpdateEnabling();

    TFxnHyperlinkLogic FLogic;
    QWidget* pnlText = nullptr;
    bool FFilling = false;
};

}  // namespace fxn
