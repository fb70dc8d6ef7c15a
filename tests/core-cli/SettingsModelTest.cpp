// The settings model: defaults, recent lists, zoom, shortcuts, folders, saving and loading.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "QtPrint.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/base/u_Fxn_Utils.h"

using namespace fxn;
using settings::RegistryKey;
using settings::RegistryStore;

namespace {

// Exercises the settings model against a registry store kept in a JSON file inside a temporary
// folder, so a test begins with nothing stored. The models of one test are built over the same
// store, which lets a second model show what the first one left there. Tests of saving close the
// scope of the first model before they read the store or build the next one, and they make no
// explicit save call. Values are also written into the store directly where a test needs contents
// that the setters would not produce.
struct SettingsModelFixture : ::testing::Test {
    QTemporaryDir dir;
    // The path is computed from dir, so dir must stay declared before store. Members are destroyed
    // in reverse order, so the folder also outlives the store.
    RegistryStore store{dir.filePath(QStringLiteral("registry.json"))};

    // Handing out a unique_ptr lets a test end a model's life at the close of a block.
    std::unique_ptr<TFxnCliOptionsSettings> Model() {
        return std::make_unique<TFxnCliOptionsSettings>(store);
    }
    // The result points into root, so root must live as long as the pointer is used. It is nullptr
    // when the key does not exist, and an empty sub selects the settings key itself.
    const RegistryKey* Key(const RegistryKey& root, const QString& sub = QString()) {
        return root.openKey(QLatin1String(kFxnSettingsKey) +
                            (sub.isEmpty() ? QString() : "\\" + sub));
    }
    QString Path(const QString& name) { return dir.filePath(name); }
};

}  // namespace

TEST_F(SettingsModelFixture, DefaultsOfAnEmptyStore) {
    auto m = Model();
    EXPECT_TRUE(m->GetAutoHideScrollbars());
    EXPECT_EQ(m->GetHttpServerPortDefault(), 8080);
    EXPECT_EQ(m->GetZoomLevel(), 100);
    EXPECT_TRUE(m->GetDocxImporterUseBuiltIn());
    EXPECT_FALSE(m->GetShowRss());
    EXPECT_EQ(m->GetSyntaxHighlighterFontSize(), 10);
    EXPECT_EQ(m->GetProjectsUserPath(),
              GetDocumentsDirectory() + QStringLiteral("Folionix/Projects/"));
    EXPECT_TRUE(m->GetTemplatesSystemPath().endsWith(QStringLiteral("/Templates/")));
    EXPECT_EQ(m->GetDisplayUnit(), TFxnDisplayUnit::hduPixels);
}

TEST_F(SettingsModelFixture, TenRecentProjectsKeepNineNewestFirst) {
    auto m = Model();
    // Ten paths go in, p0 to p9, but the list holds nine. The oldest, p0, drops out, leaving p9 at
    // the front and p1 at the back.
    for (int i = 0; i < 10; ++i) m->AddRecentProject(Path(QStringLiteral("p%1.fxn").arg(i)));
    ASSERT_EQ(m->GetRecentProjects().size(), 9u);
    EXPECT_EQ(m->GetRecentProjects().front().path, Path(QStringLiteral("p9.fxn")));
    EXPECT_EQ(m->GetRecentProjects().front().name, QStringLiteral("p9.fxn"));
    EXPECT_EQ(m->GetRecentProjects().back().path, Path(QStringLiteral("p1.fxn")));
    // Paths are compared without regard to case, so this counts as the p5.fxn already listed. That
    // entry moves to the front and keeps its first spelling.
    m->AddRecentProject(Path(QStringLiteral("P5.FXN")));
    EXPECT_EQ(m->GetRecentProjects().size(), 9u);
    EXPECT_EQ(m->GetRecentProjects().front().path, Path(QStringLiteral("p5.fxn")));
    m->AddRecentProject(QStringLiteral("   "));
    EXPECT_EQ(m->GetRecentProjects().size(), 9u);
}

TEST_F(SettingsModelFixture, RecentListsAreSavedAsNumberedValuesAndReadBackInOrder) {
    // Puts a value named 9 under the key in advance. A full list uses only the names 0 to 8, so
    // saving would leave this one behind if it merely overwrote.
    ASSERT_TRUE(store.edit([&](RegistryKey& root) {
        root.createKey(QLatin1String(kFxnSettingsKey) + QStringLiteral("\\RecentProjects"))
            .writeString(QStringLiteral("9"), QStringLiteral("/left/by/another/tool.fxn"));
    }));
    {
        auto m = Model();
        // Drops whatever was loaded from the store, so only the twelve paths added next count. Of
        // p0 to p11 the nine newest remain, p11 down to p3.
        m->GetRecentProjects().clear();
        for (int i = 0; i < 12; ++i) m->AddRecentProject(Path(QStringLiteral("p%1.fxn").arg(i)));
    }
    const RegistryKey root = store.read();
    const RegistryKey* recent = Key(root, QStringLiteral("RecentProjects"));
    ASSERT_NE(recent, nullptr);
    // The name 9 is gone, which shows that saving replaces the whole contents of the key.
    EXPECT_EQ(recent->valueNames(), (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(recent->readString(QStringLiteral("0")), Path(QStringLiteral("p11.fxn")));
    auto again = Model();
    ASSERT_EQ(again->GetRecentProjects().size(), 9u);
    EXPECT_EQ(again->GetRecentProjects().front().path, Path(QStringLiteral("p11.fxn")));
    EXPECT_EQ(again->GetRecentProjects().back().path, Path(QStringLiteral("p3.fxn")));
}

TEST_F(SettingsModelFixture, RecentPlacesStoreTheFolderOfAFile) {
    auto m = Model();
    // The file has to be on disk before its path is added. The place recorded for it is then the
    // folder that holds it.
    QFile f(Path(QStringLiteral("a.fxn")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    m->AddRecentPlace(Path(QStringLiteral("a.fxn")));
    ASSERT_EQ(m->GetRecentPlaces().size(), 1u);
    EXPECT_EQ(m->GetRecentPlaces().front().path, dir.path());
    EXPECT_EQ(m->GetRecentPlaces().front().name, QFileInfo(dir.path()).fileName());
    EXPECT_EQ(m->GetLastProjectOpenSavePath(), dir.path());
    // This folder does not exist. It is still listed, without its trailing slash, but the last
    // open and save path falls back to the default projects folder.
    m->AddRecentPlace(Path(QStringLiteral("gone/")));
    EXPECT_EQ(m->GetRecentPlaces().front().path, Path(QStringLiteral("gone")));
    EXPECT_EQ(m->GetLastProjectOpenSavePath(),
              GetDocumentsDirectory() + QStringLiteral("Folionix/Projects/"));
}

TEST_F(SettingsModelFixture, ZoomIsClamped) {
    auto m = Model();
    struct Case {
        int in, out;
    } cases[] = {{5, 10}, {900, 500}, {250, 250}, {10, 10}, {-1, 10}};
    // The accepted range is 10 to 500 with both ends included. 5 and -1 rise to 10, 900 drops to
    // 500 and 250 passes unchanged.
    for (const Case& c : cases) {
        m->SetZoomLevel(c.in);
        EXPECT_EQ(m->GetZoomLevel(), c.out) << c.in;
    }
    // Writes 1000 past the setter, because loading has to clamp a stored value as well.
    ASSERT_TRUE(store.edit([&](RegistryKey& root) {
        root.createKey(QLatin1String(kFxnSettingsKey))
            .writeInteger(QStringLiteral("ZoomLevel"), 1000);
    }));
    m->LoadFromRegistry();
    EXPECT_EQ(m->GetZoomLevel(), 500);
}

TEST_F(SettingsModelFixture, ShortcutsDefaultsChangesAndReload) {
    {
        auto m = Model();
        // The low byte 0x4E is the letter N and the remaining 0x6000 holds the modifiers Ctrl and
        // Shift, as the check with ssCtrl and ssShift confirms.
        EXPECT_EQ(m->GetDefaultShortCutFor(QStringLiteral("StyleNormal")), 0x604E);
        // Command names are case sensitive, and a name that is not found answers 0.
        EXPECT_EQ(m->GetDefaultShortCutFor(QStringLiteral("stylenormal")), 0);
        EXPECT_TRUE(m->IsShortCutFor(QStringLiteral("StyleNormal"), 'N', ssCtrl | ssShift));
        // The modifiers must match exactly, so an extra Alt is enough to refuse the key.
        EXPECT_FALSE(
            m->IsShortCutFor(QStringLiteral("StyleNormal"), 'N', ssCtrl | ssShift | ssAlt));
        m->SetShortCutFor(QStringLiteral("StyleNormal"), 0x4000 | 'M');
        EXPECT_FALSE(m->IsShortCutFor(QStringLiteral("StyleNormal"), 'N', ssCtrl | ssShift));
        EXPECT_TRUE(m->IsShortCutFor(QStringLiteral("StyleNormal"), 'M', ssCtrl));
        m->SetShortCutFor(QStringLiteral("Help"), 0);
    }
    auto again = Model();
    EXPECT_TRUE(again->IsShortCutFor(QStringLiteral("StyleNormal"), 'M', ssCtrl));
    EXPECT_EQ(again->GetShortCutFor(QStringLiteral("Help")).FShortCutValue, 0x0070)
        << "an empty stored shortcut gives the default again";
}

TEST_F(SettingsModelFixture, ValuesRoundTripAndLanguageFlagIsImmediate) {
    {
        auto m = Model();
        m->SetShowRuler(true);
        m->SetHttpServerPortDefault(9090);
        m->SetFindPanelVisible(QStringLiteral("TreeToc"), true);
        m->SetFindPanelVisible(QStringLiteral("Grid"), true);
        // Panel names ignore case, so this hides the panel shown as Grid one line earlier. Only
        // TreeToc is left to be stored, in the spelling it was given.
        m->SetFindPanelVisible(QStringLiteral("grid"), false);
        m->SetBackupUserPath(Path(QStringLiteral("bk")));
        m->SetLanguageChangedSinceLastRun(true);
        // The first model is still alive here, so the flag must have reached the store from within
        // its setter.
        EXPECT_TRUE(Model()->GetLanguageChangedSinceLastRun());
    }
    auto again = Model();
    EXPECT_TRUE(again->GetShowRuler());
    EXPECT_EQ(again->GetHttpServerPortDefault(), 9090);
    EXPECT_TRUE(again->IsFindPanelVisible(QStringLiteral("TREETOC")));
    EXPECT_FALSE(again->IsFindPanelVisible(QStringLiteral("Grid")));
    EXPECT_EQ(again->GetBackupUserPath(), Path(QStringLiteral("bk/")));
    const RegistryKey root = store.read();
    // A true flag is stored as the integer 1. The fallback -5 could not be mistaken for a stored
    // flag if the value were absent.
    EXPECT_EQ(Key(root)->readInteger(QStringLiteral("ShowRuler"), -5), 1);
    EXPECT_EQ(Key(root)->readString(QStringLiteral("VisibleFindPanels")),
              QStringLiteral("TreeToc"));
}

TEST_F(SettingsModelFixture, ResetsAndTheirStatus) {
    // Creates both subkeys first, since their absence after the reset would otherwise prove
    // nothing.
    ASSERT_TRUE(store.edit([&](RegistryKey& root) {
        root.createKey(QLatin1String(kFxnSettingsKey) + QStringLiteral("\\Docking"))
            .writeInteger("x", 1);
        root.createKey(QLatin1String(kFxnSettingsKey) + QStringLiteral("\\Forms"))
            .writeInteger("aDpi", 96);
    }));
    auto m = Model();
    m->SetZoomLevel(300);
    m->AddRecentProject(Path(QStringLiteral("p.fxn")));
    m->ResetAll();
    EXPECT_EQ(m->GetZoomLevel(), 100);
    EXPECT_TRUE(m->GetRecentProjects().empty());
    // Walks the status values 0 to 7 by number, and a full reset must report each of them.
    for (int s = 0; s < 8; ++s)
        EXPECT_TRUE(m->GetResetStatus().Contains(static_cast<TFxnCliOptionsResetStatus>(s)));
    // The model is still in scope, so the keys are removed by the reset itself and not at the
    // model's end.
    const RegistryKey root = store.read();
    EXPECT_EQ(Key(root, QStringLiteral("Docking")), nullptr);
    EXPECT_EQ(Key(root, QStringLiteral("Forms")), nullptr);
}

TEST_F(SettingsModelFixture, FormGeometryIsStoredAt96Dpi) {
    auto m = Model();
    QWidget form;
    // The object name is the prefix of the stored value names, such as winTestLeft. A second
    // widget with the same name therefore loads the same geometry.
    form.setObjectName(QStringLiteral("winTest"));
    form.setGeometry(100, 120, 640, 480);
    m->FormSizeSave(&form);
    const RegistryKey root = store.read();
    const RegistryKey* forms = Key(root, QStringLiteral("Forms"));
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(forms->readInteger(QStringLiteral("winTestDpi")), 96);
    EXPECT_EQ(forms->readInteger(QStringLiteral("winTestLeft")), 100);
    EXPECT_EQ(forms->readInteger(QStringLiteral("winTestState")), 0);
    QWidget other;
    other.setObjectName(QStringLiteral("winTest"));
    other.setGeometry(0, 0, 10, 10);
    m->FormSizeLoad(&other);
    EXPECT_EQ(other.width(), 640);
    EXPECT_EQ(other.height(), 480);
    // After this reset the same model no longer saves form geometry, so a form saved later does
    // not bring the deleted key back.
    m->ResetFormsDocksToolbars();
    m->FormSizeSave(&form);
    // Reads the store afresh, because root still holds the contents from before the reset.
    EXPECT_EQ(Key(store.read(), QStringLiteral("Forms")), nullptr);
}
