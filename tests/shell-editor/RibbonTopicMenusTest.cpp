// The topic tools' dynamic parts: which status button is down, the items of the build-tags
// submenu, and in the window the icon gallery, the status submenu and the tags submenu acting on
// the current topic.
#include <QMenu>
#include <QTest>

#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.StatusCache.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TreeList.h"
#include "shell-main/MainFixture.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/tree/u_Cli_RibbonTopicMenus.h"

using namespace fxn;
using namespace shelltest;

TEST(RibbonTopicMenus, TheTopicsStatusOrTheDefaultIsDown) {
    const QString def = QString::fromLatin1(kFxnDefaultStatusId);
    struct Case {
        QString button, topic;
        bool down;
    } cases[] = {
        {"A1", "A1", true},    {"a1", "A1", true},    // ids compare without case
        {def, "", true},       {"A1", "", false},     // no status: the default's button
        {"A1", "GONE", false}, {def, "GONE", false},  // a deleted status: none down
    };
    for (const Case& c : cases)
        EXPECT_EQ(FxnStatusButtonDown(c.button, c.topic), c.down)
            << c.button.toStdString() << " " << c.topic.toStdString();
}

TEST(RibbonTopicMenus, TagItemsListSystemThenCustomTags) {
    auto flat = [](const std::vector<TFxnTopicTagItem>& items) {
        QStringList out;
        for (const auto& i : items) out << (i.Name.isEmpty() ? "--" : i.Name + (i.Down ? "*" : ""));
        return out;
    };
    EXPECT_EQ(flat(FxnTopicTagItems({"chm", "html"}, {}, {"HTML"})), (QStringList{"chm", "html*"}));
    EXPECT_EQ(flat(FxnTopicTagItems({"chm", "html"}, {"Beta"}, {"beta"})),
              (QStringList{"chm", "html", "--", "Beta*"}));
    EXPECT_EQ(flat(FxnTopicTagItems({}, {}, {"x"})), QStringList());
}

namespace {

class TopicMenus : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        window->resize(1200, 800);
        newProjectWithTopics("Menus", {"Alpha", "Beta"});
        ASSERT_TRUE(FxnTreeCommands().TocPanel()->tvToc()->FocusNode(ids["Alpha"]));
        settle();
    }
    QMenu* menu(const char* anAction) { return window->RibbonMenu(anAction); }
    QStringList captions(QMenu* aMenu, int aFrom) {
        QStringList out;
        for (QAction* a : aMenu->actions().mid(aFrom))
            out << (a->isSeparator() ? "-" + a->text() : a->text() + (a->isChecked() ? "*" : ""));
        return out;
    }
};

}  // namespace

TEST_F(TopicMenus, TheGalleryAndSubmenusActOnTheCurrentTopic) {
    // The icon gallery: every topic icon but the project's; a click sets the selected topic's.
    auto* gallery =
        qobject_cast<ui::Gallery*>(window->RibbonControl("actnTopicProperties.barGalTopicIcon"));
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->count(), 42);
    emit gallery->itemClicked(5);
    settle();
    EXPECT_EQ(connection->Topics().GetTopicIconIndex(ids["Alpha"]), 5);
    EXPECT_NE(connection->Topics().GetTopicIconIndex(ids["Beta"]), 5);

    // The status submenu: one exclusive button per status, the default's down for a new topic.
    QMenu* status = menu("actnTopicStatus");
    ASSERT_NE(status, nullptr);
    const TFxnStatusInfoArray statuses = connection->StatusCache().StatusList();
    ASSERT_FALSE(statuses.empty());
    emit status->aboutToShow();
    const QList<QAction*> buttons = status->actions().mid(2);
    ASSERT_EQ(buttons.size(), int(statuses.size()));
    for (int i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), statuses[size_t(i)].Caption);
        EXPECT_EQ(buttons[i]->isChecked(),
                  statuses[size_t(i)].Id.compare(kFxnDefaultStatusId, Qt::CaseInsensitive) == 0);
    }
    buttons.last()->trigger();
    EXPECT_EQ(connection->Topics().GetTopicStatusId(ids["Alpha"]), statuses.back().Id);
    emit status->aboutToShow();
    EXPECT_TRUE(status->actions().mid(2).last()->isChecked());

    // The tags submenu: rebuilt as it opens; a tag links the topic, "All Builds" follows.
    QMenu* tags = menu("actnTopicIncludedInBuild");
    ASSERT_NE(tags, nullptr);
    emit tags->aboutToShow();
    const QStringList system = connection->Tags().GetTagListSystem();
    ASSERT_FALSE(system.isEmpty());
    EXPECT_EQ(captions(tags, 4), system);
    EXPECT_TRUE(tags->actions().value(2)->isChecked());  // All Builds
    tags->actions()[4]->trigger();
    emit tags->aboutToShow();
    EXPECT_TRUE(connection->TopicsTags().AreTopicAndTagAssociated(ids["Alpha"], system[0]));
    EXPECT_EQ(captions(tags, 4).first(), system[0] + "*");
    EXPECT_FALSE(tags->actions().value(2)->isChecked());
    // A custom tag comes after its section.
    connection->Tags().CreateTag("Internal");
    emit tags->aboutToShow();
    EXPECT_EQ(captions(tags, 4).mid(system.size()), (QStringList{"-Custom tags", "Internal"}));
}
