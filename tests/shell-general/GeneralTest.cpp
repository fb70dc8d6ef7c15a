// The command module's project-event table, the start-up stages and the rich-text commands.
#include <memory>
#include <vector>
#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.ProjectsMetaEx.h"
#include "data/client/Fxn.Data.Styles.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/w_Cli_Main.h"

using namespace fxn;

namespace {

IFxnCliServiceEvents& events() {
    return container::ServiceLocator::global().resolve<IFxnCliServiceEvents>();
}

QStringList namesOf(const TRVStyleTemplateCollection& c) {
    QStringList r;
    for (int i = 0; i < c.Count(); ++i) r << c[i].Name;
    return r;
}

// The set a reset gives where no default style set file is found (the program ships none, and
// the tests' home holds none): the standard templates, in their order.
QStringList standardNames() {
    TRVStyleTemplateCollection standard;
    standard.AddStandardStyleTemplates();
    return namesOf(standard);
}

class General : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        general = std::make_unique<TmodGeneral>();
        connection = std::make_unique<TmodDataConnection>();
        connection->SetGeneralModuleExists(true);
        styleChanges = events().OnStyleTemplatesChanged().Add([this] { ++announced; });
        invalidations = events().OnLibraryItemCacheInvalidationNeeded().Add(
            [this](const QStringList& ids) { invalidated << ids.join(QLatin1Char(',')); });
        statusChanges = events().OnStatusListChanged().Add([this] { ++statusChanged; });
    }
    void TearDown() override {
        events().OnStyleTemplatesChanged().Remove(styleChanges);
        events().OnLibraryItemCacheInvalidationNeeded().Remove(invalidations);
        events().OnStatusListChanged().Remove(statusChanges);
        connection->Projects().CloseProject();
        StartUnloading();
        connection.reset();
        general.reset();
    }
    TRVStyleTemplateCollection& templates() { return general->RVStyleTemplates().StyleTemplates; }

    QTemporaryDir dir;
    std::unique_ptr<TmodGeneral> general;
    std::unique_ptr<TmodDataConnection> connection;
    TFxnEventProc<> styleChanges, statusChanges;
    TFxnEventProc<QStringList> invalidations;
    int announced = 0;
    int statusChanged = 0;
    QStringList invalidated;
};

}  // namespace

TEST_F(General, FinishLoadingResetsTheMainSetSilently) {
    EXPECT_EQ(templates().Count(), 0);
    FinishLoading();
    ASSERT_GT(templates().Count(), 0);
    EXPECT_EQ(namesOf(templates()), standardNames());
    EXPECT_EQ(templates()[0].Name, QStringLiteral("Normal"));
    EXPECT_EQ(announced, 0);
    // Lent to the editors through the bus.
    void* lent = nullptr;
    events().OnMainRVStyleTemplateNeeded().Invoke(lent);
    EXPECT_EQ(lent, &general->RVStyleTemplates());
}

TEST_F(General, TheProjectsSetIsResetSavedAndLoadedWithTheProject) {
    FinishLoading();
    const QString file = dir.filePath(QStringLiteral("g.fxn"));
    ASSERT_FALSE(connection->Projects().NewProject(file).isEmpty());
    EXPECT_EQ(announced, 1);  // reset before the new project
    EXPECT_EQ(namesOf(templates()), standardNames());
    // Every item after the new project (the table's load announced its first row before).
    ASSERT_FALSE(invalidated.isEmpty());
    EXPECT_EQ(invalidated.last(), QString());
    EXPECT_GE(statusChanged, 1);

    templates()[1].Name = QStringLiteral("Renamed");
    const QStringList expected = namesOf(templates());
    connection->Projects().SaveProject();  // stores the set before the save
    EXPECT_FALSE(connection->ProjectsMeta()
                     .GetItemMetaStringValue(connection->Projects().GetProjectId(),
                                             QString::fromLatin1(TFxnStyles::kMetaKey), QString())
                     .isEmpty());
    connection->Projects().CloseProject();

    templates().Clear();
    announced = 0;
    invalidated.clear();
    statusChanged = 0;
    ASSERT_FALSE(connection->Projects().OpenProject(file, false).isEmpty());
    EXPECT_EQ(namesOf(templates()), expected);
    EXPECT_EQ(announced, 1);  // a stored set: announced once
    ASSERT_FALSE(invalidated.isEmpty());
    EXPECT_EQ(invalidated.last(), QString());
    EXPECT_GE(statusChanged, 1);
}

// A freed module takes every reaction it subscribed with it: a handler left behind would run on
// freed memory at the next event (the program frees the module before the events service).
TEST_F(General, AFreedModuleLeavesNoReactionBehind) {
    auto counts = [] {
        IFxnCliServiceEvents& e = events();
        return std::vector<std::size_t>{
            e.OnAfterProjectOpen().Count(),         e.OnBeforeProjectSave().Count(),
            e.OnBeforeProjectNew().Count(),         e.OnAfterProjectNew().Count(),
            e.OnActiveDictionariesChange().Count(), e.OnMainRVStyleTemplateNeeded().Count(),
            e.OnTopicFooterKindChanged().Count(),   e.OnTopicHeaderKindChanged().Count(),
            e.OnTopicVisibilityChanged().Count()};
    };
    const std::vector<std::size_t> alive = counts();
    general.reset();
    const std::vector<std::size_t> freed = counts();
    for (std::size_t i = 0; i < alive.size(); ++i)
        EXPECT_LT(freed[i], alive[i]) << "event " << i << " kept the freed module's reaction";
    // Made and freed again, the module subscribes and unsubscribes the same handlers.
    general = std::make_unique<TmodGeneral>();
    EXPECT_EQ(counts(), alive);
    general.reset();
    EXPECT_EQ(counts(), freed);
}

TEST_F(General, RichTextCommandsFollowTheActionSet) {
    // Without a default editor every rich-text command is disabled; with one the command takes
    // the action set's state and runs its command.
    general->UpdateActions();
    QAction* bold = general->Actions().action(QStringLiteral("rvActionFontBold"));
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(bold->isEnabled());
    EXPECT_TRUE(bold->isCheckable());
    TRVStyle style;
    TRVDocument doc(&style);
    doc.AddText(QStringLiteral("text"), 0, 0);
    TRVEditor editor(doc);
    TRVEditControl control;
    control.SetEditor(&editor);
    general->RVAControlPanel().SetDefaultControl(&control);
    general->UpdateActions();
    EXPECT_TRUE(bold->isEnabled());
    editor.SelectAll();
    bold->trigger();
    general->UpdateActions();
    EXPECT_TRUE(style.TextStyles[size_t(doc.GetItem(0)->StyleNo)].Style.Has(fsBold));
    EXPECT_TRUE(bold->isChecked());
    EXPECT_FALSE(general->Actions().action(QStringLiteral("rvActionTableMergeCells"))->isEnabled());
    general->RVAControlPanel().SetDefaultControl(nullptr);
}
