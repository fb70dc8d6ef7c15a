// The dynamic topic tools of the ribbon.
#include "shell/tree/u_Cli_RibbonTopicMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidgetAction>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.StatusCache.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/ui/Ribbon.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {

// The fixed items the two submenus start with (the command, its separator; for the tags also
// "All Builds" and a separator).
constexpr int kStatusFixed = 2;
constexpr int kTagsFixed = 4;

const char* const kStatusMenu = "actnTopicStatus";
const char* const kTagsMenu = "actnTopicIncludedInBuild";
const char* const kIconGallery = "barGalTopicIcon";

// The galleries of topic icons in the window (the ribbon's and the topic tree menu's).
QList<ui::Gallery*> IconGalleries(IFxnCliMainWindow& aMain) {
    QList<ui::Gallery*> out;
    if (QWidget* window = aMain.Window())
        for (ui::Gallery* gallery : window->findChildren<ui::Gallery*>())
            if (gallery->objectName() == QLatin1String(kIconGallery)) out << gallery;
    return out;
}

}  // namespace

// Collects the ribbon's own menu first, then every menu in the window whose menu action carries
// the same object name. The contains test keeps the ribbon's menu from being listed twice when it
// is also a child of the window, which would rebuild and connect it twice.
QList<QMenu*> TFxnRibbonTopicMenus::Menus(const char* anAction) const {
    QList<QMenu*> out;
    if (QMenu* ribbon = FMain.RibbonMenu(QLatin1String(anAction))) out << ribbon;
    if (QWidget* window = FMain.Window())
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (menu->menuAction()->objectName() == QLatin1String(anAction) && !out.contains(menu))
                out << menu;
    return out;
}

bool FxnStatusButtonDown(const QString& aButtonStatusId, const QString& aTopicStatusId) {
    // A topic without a stored status counts as having the default one, so the default status
    // button is the one shown down for it.
    const QString wanted =
        aTopicStatusId.isEmpty() ? QString::fromLatin1(kFxnDefaultStatusId) : aTopicStatusId;
    return aButtonStatusId.compare(wanted, Qt::CaseInsensitive) == 0;
}

// An entry with an empty name marks the border between system and custom tags and is present only
// when there are custom tags. System A, B with custom C and topic tag "c" gives A up, B up, the
// empty entry, C down.
std::vector<TFxnTopicTagItem> FxnTopicTagItems(const QStringList& aSystemTags,
                                               const QStringList& aCustomTags,
                                               const QStringList& aTopicTags) {
    std::vector<TFxnTopicTagItem> items;
    auto add = [&](const QString& aTag) {
        items.push_back({aTag, aTopicTags.contains(aTag, Qt::CaseInsensitive)});
    };
    for (const QString& tag : aSystemTags) add(tag);
    if (!aCustomTags.isEmpty()) {
        items.push_back({});
        for (const QString& tag : aCustomTags) add(tag);
    }
    return items;
}

TFxnRibbonTopicMenus::TFxnRibbonTopicMenus(IFxnCliMainWindow& aMain,
                                           std::function<TmodDataConnection*()> aConnection,
                                           QObject* aParent)
    : QObject(aParent), FMain(aMain), FConnection(std::move(aConnection)) {}

// Empty without a connection, an open project or a current topic. Callers rely on this: after a
// non-empty answer they use FConnection() without testing it for null.
QString TFxnRibbonTopicMenus::currentTopic() const {
    TmodDataConnection* c = FConnection();
    return c && c->Projects().GetProjectIsOpen() ? FMain.CurrentIdTopic() : QString();
}

void TFxnRibbonTopicMenus::clearAfter(QMenu* aMenu, int aFixed) {
    // A copy of the list, so removing actions from the menu does not shift the indexes the loop
    // runs over.
    const QList<QAction*> items = aMenu->actions();
    for (int i = aFixed; i < items.size(); ++i) {
        aMenu->removeAction(items[i]);
        // Only the items made here belong to the menu; commands stay with the command set.
        if (items[i]->parent() == aMenu) delete items[i];
    }
}

void TFxnRibbonTopicMenus::FillIconGallery() {
    const std::vector<QIcon> icons = shell::FxnImageListIcons(shell::TFxnImageListKind::Topics);
    // All icons but the project's, which is the last one.
    for (ui::Gallery* gallery : IconGalleries(FMain)) {
        gallery->clear();
        // The gallery tag is the icon index from 0, the caption counts from 1: five icons give
        // tags 0 to 3, "Icon 1" to "Icon 4". With an empty list the loop does not run.
        for (int i = 0; i + 1 < int(icons.size()); ++i)
            gallery->addItem(icons[size_t(i)], FxnTr("Icon %1").arg(i + 1), i);
    }
}

void TFxnRibbonTopicMenus::ShowCurrentIcon() {
    const QString topic = currentTopic();
    // The -1 for no topic matches no gallery tag, as those start at 0, so the selection is cleared
    // below.
    const int icon = topic.isEmpty() ? -1 : FConnection()->Topics().GetTopicIconIndex(topic);
    for (ui::Gallery* gallery : IconGalleries(FMain)) {
        int index = -1;
        for (int i = 0; i < gallery->count(); ++i)
            if (gallery->tagAt(i) == icon) index = i;
        // Showing the topic's icon must not look like a choice by the user, so the gallery's
        // signals are held back until the end of this pass.
        const QSignalBlocker quiet(gallery);
        gallery->setCurrentIndex(index);
    }
}

void TFxnRibbonTopicMenus::RebuildStatusMenu() {
    for (QMenu* menu : Menus(kStatusMenu)) RebuildStatusMenu(menu);
}

void TFxnRibbonTopicMenus::RebuildStatusMenu(QMenu* menu) {
    clearAfter(menu, kStatusFixed);
    TmodDataConnection* c = FConnection();
    // The old status items are already gone here, so without a connection only the fixed items
    // remain.
    if (!c) return;
    TFxnStatusCache& cache = c->StatusCache();
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    int position = 0;
    for (const TFxnStatusInfo& status : cache.StatusList()) {
        auto* button = new QAction(status.Caption, menu);
        button->setData(status.Id);
        button->setCheckable(true);
        button->setActionGroup(group);
        // The image is found by the status's place in the list, not by its id, so position has to
        // advance once for each status.
        button->setIcon(QIcon(QPixmap::fromImage(
            cache.ImgListStatus().Image(position, cache.ImgListStatus().Size()))));
        ++position;
        // The handler runs long after this loop, so it captures its own copy of the id. The topic,
        // in contrast, is looked up at the click, because this menu is not rebuilt when the
        // current topic changes.
        const QString id = status.Id;
        connect(button, &QAction::triggered, this, [this, id] {
            SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
            const QString topic = currentTopic();
            if (!topic.isEmpty()) FConnection()->Topics().SetTopicStatusId(topic, id);
        });
        menu->addAction(button);
    }
}

void TFxnRibbonTopicMenus::CheckCurrentStatus(QMenu* aMenu) {
    const QString topic = currentTopic();
    // With no topic the status stays empty, which FxnStatusButtonDown takes as the default status.
    const QString status =
        topic.isEmpty() ? QString() : FConnection()->Topics().GetTopicStatusId(topic);
    for (QAction* button : aMenu->actions().mid(kStatusFixed))
        if (button->isCheckable())
            button->setChecked(FxnStatusButtonDown(button->data().toString(), status));
}

void TFxnRibbonTopicMenus::RebuildTagsMenu(QMenu* menu) {
    clearAfter(menu, kTagsFixed);
    const QString topic = currentTopic();
    if (topic.isEmpty()) return;
    TmodDataConnection* c = FConnection();
    const QStringList topicTags = c->TopicsTags().GetTagsAssociatedWithTopic(topic);
    // Index 2 is the "All Builds" item among the fixed ones; value() gives null if the menu is
    // shorter. It is checked when the topic has no tags at all.
    if (QAction* all = menu->actions().value(2)) {
        all->setCheckable(true);
        all->setChecked(topicTags.isEmpty());
    }
    for (const TFxnTopicTagItem& item :
         FxnTopicTagItems(c->Tags().GetTagListSystem(), c->Tags().GetTagListCustom(), topicTags)) {
        if (item.Name.isEmpty()) {
            // clearAfter deletes only actions whose parent is the menu, so the section header
            // needs that parent to go away at the next rebuild.
            menu->addSection(FxnTr("Custom tags"))->setParent(menu);
            continue;
        }
        auto* button = new QAction(item.Name, menu);
        button->setCheckable(true);
        button->setChecked(item.Down);
        const QString tag = item.Name;
        connect(button, &QAction::triggered, this, [this, tag] {
            SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
            const QString topic = currentTopic();
            if (topic.isEmpty()) return;
            TFxnTopicsTags& links = FConnection()->TopicsTags();
            // The stored link decides the direction, not the button's check mark, which Qt has
            // already flipped when triggered arrives.
            if (links.AreTopicAndTagAssociated(topic, tag))
                links.DissociateTopicFromTag(topic, tag);
            else
                links.AssociateTopicWithTag(topic, tag);
        });
        menu->addAction(button);
    }
}

// Builds the helper object and wires it to the window. The helper is the context of the
// connections made here, so they end when it is destroyed with its owner. The galleries and menus
// are looked up once for their signals, so they must exist before this call; ones added later get
// no handlers.
void JoinRibbonTopicMenus(IFxnCliMainWindow& aMain, QObject* anOwner) {
    auto* menus = new TFxnRibbonTopicMenus(
        aMain, [] { return TmodDataConnection::Instance(); }, anOwner);
    menus->FillIconGallery();
    for (ui::Gallery* gallery : IconGalleries(aMain))
        QObject::connect(gallery, &ui::Gallery::itemClicked, menus, [](int aTag) {
            TmodDataConnection* c = TmodDataConnection::Instance();
            TfrCliToc* toc = FxnTreeCommands().TocPanel();
            // A click can come with no project open or before the topic panel has registered, and
            // then nothing is written.
            if (!c || !c->Projects().GetProjectIsOpen() || !toc || aTag < 0) return;
            SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
            toc->ForEachTopicSelectedDo(true, [c, aTag](const QString& anId) {
                c->Topics().SetTopicIconIndex(anId, aTag);
                return false;
            });
        });
    aMain.OnCurrentTopicChanged(
        menus, [menus](const QString&, const QString&) { menus->ShowCurrentIcon(); });
    for (QMenu* status : menus->Menus(kStatusMenu))
        QObject::connect(status, &QMenu::aboutToShow, menus,
                         [menus, status] { menus->CheckCurrentStatus(status); });
    // The tag items depend on the current topic, so they are rebuilt at each opening, while the
    // status items are only re-checked.
    for (QMenu* tags : menus->Menus(kTagsMenu))
        QObject::connect(tags, &QMenu::aboutToShow, menus,
                         [menus, tags] { menus->RebuildTagsMenu(tags); });
    auto& events = container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
    auto proc = events.OnStatusListCacheUpdated().Add([menus] { menus->RebuildStatusMenu(); });
    // The event list is not a Qt signal and does not drop the handler by itself. Removing it here
    // keeps a later status update from calling into a destroyed helper.
    QObject::connect(menus, &QObject::destroyed,
                     [&events, proc] { events.OnStatusListCacheUpdated().Remove(proc); });
    // The event reports later updates only, so the first fill is done by hand.
    menus->RebuildStatusMenu();
}

}  // namespace fxn
