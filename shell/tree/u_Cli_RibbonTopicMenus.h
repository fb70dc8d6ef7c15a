// The dynamic topic tools of the ribbon: the icon gallery (one item per topic icon but the
// project's; a click sets the icon of every selected topic; the current topic's icon shown
// selected), the status submenu (one exclusive check button per status, rebuilt when the status
// list changes, the current topic's status checked when it opens) and the build-tags submenu
// (one check button per system tag, then "Custom tags" and one per custom tag, rebuilt when it
// opens; a click links or unlinks the current topic and the tag).
#pragma once

#include <functional>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QAction;
class QMenu;

namespace fxn {

class IFxnCliMainWindow;
class TmodDataConnection;
struct TFxnStatusInfo;

// Which status button is down: the one of the topic's status; for a topic without one, the
// default status's. A status that no longer exists leaves every button up.
bool FxnStatusButtonDown(const QString& aButtonStatusId, const QString& aTopicStatusId);

// The items of the build-tags submenu after its fixed ones: each system tag, then, when there
// are custom tags, a separator "Custom tags" (an empty name) and each custom tag; a tag is down
// when the topic's tags hold it (case-insensitive).
struct TFxnTopicTagItem {
    QString Name;  // empty: the "Custom tags" separator
    bool Down = false;
};
std::vector<TFxnTopicTagItem> FxnTopicTagItems(const QStringList& aSystemTags,
                                               const QStringList& aCustomTags,
                                               const QStringList& aTopicTags);

class TFxnRibbonTopicMenus : public QObject {
    Q_OBJECT

public:
    // The window's ribbon controls and menus; the open project's connection through the getter
    // (none: the menus show only their fixed items).
    TFxnRibbonTopicMenus(IFxnCliMainWindow& aMain, std::function<TmodDataConnection*()> aConnection,
                         QObject* aParent);

    void FillIconGallery();
    void ShowCurrentIcon();
    // Every status submenu, or one.
    void RebuildStatusMenu();
    void RebuildStatusMenu(QMenu* aMenu);
    void CheckCurrentStatus(QMenu* aMenu);
    void RebuildTagsMenu(QMenu* aMenu);
    // The drop-down menus of a command in the window (the ribbon's and the tree menu's).
    QList<QMenu*> Menus(const char* anAction) const;

private:
    void clearAfter(QMenu* aMenu, int aFixed);
    QString currentTopic() const;

    IFxnCliMainWindow& FMain;
    std::function<TmodDataConnection*()> FConnection;
};

// Makes the topic menus of the window (owned by it) and binds them to its events.
void JoinRibbonTopicMenus(IFxnCliMainWindow& aMain, QObject* anOwner);

}  // namespace fxn
