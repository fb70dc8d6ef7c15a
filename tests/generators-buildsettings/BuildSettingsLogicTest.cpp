// The build list and build settings rules on a real project made through the data connection.
#include <map>

#include <algorithm>

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>

#include "core/base/Fxn.Services.Files.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "generators/u_Cli_BuildSettingsLogic.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "templates/u_Cli_GeneratorInfo.h"

// Runs the build settings logic against a real project in a temporary folder. The fixture opens
// the data connection, empties the build list and puts the logic on top. A test then adds builds
// straight through the connection, selects one, and runs commands or setters on the logic. Results
// are read back both from the logic and from the connection's stores, so a value that is only
// shown but not saved fails. Folder probes and yes/no questions are answered by the fixture. The
// printer here lets a failed comparison show a QString as quoted text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using namespace fxn;

namespace {

// The files service with a folder probe of the test's choosing; the folders asked are kept.
struct ProbeFiles : TFxnServiceFiles {
    // Keyed by the exact folder text, with no path clean-up, so a test must spell a folder just as
    // the logic asks for it.
    std::map<QString, TFxnDirectoryInfo> answers;
    // Keeps order and repeats, and grows until a test clears it.
    QStringList asked;
    // Notes the request before looking it up, so folders without a prepared answer are recorded
    // too. Those get a default TFxnDirectoryInfo, and find() keeps them from being added to the
    // answers.
    TFxnDirectoryInfo GetDirectoryInfo(const QString& aDirectory, bool) override {
        asked << aDirectory;
        auto it = answers.find(aDirectory);
        return it == answers.end() ? TFxnDirectoryInfo{} : it->second;
    }
};

// Each test gets its own folder, project, connection and logic, so nothing stored by one test
// reaches another.
class BuildSettings : public ::testing::Test {
protected:
    // The order matters: the folder must exist before the project file goes into it, and the
    // project must be open before builds are touched. A failed ASSERT here makes gtest skip the
    // test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(root + "project");
        connection = std::make_unique<TmodDataConnection>();
        ASSERT_FALSE(connection->Projects().NewProject(root + "project/guide.fxn").isEmpty());
        connection->Projects().SetProjectTitle("Guide");
        // Leaves the list empty, so row numbers and name lists count only the builds a test adds.
        connection->Builds().DeleteAllBuilds();
        // The logic works on the fixture's connection and gets a plain pointer to its probe, so
        // both have to outlive it.
        logic = std::make_unique<TFxnBuildSettingsLogic>(*connection, &files);
        // Reads the answer when the question is asked, not when the handler is set, so a test can
        // switch from no to yes between two commands.
        logic->OnConfirm = [this](const QString& q) {
            questions << q;
            return answer;
        };
    }
    // Takes things down in reverse: the logic goes while its connection still exists, and the
    // project is closed before the connection is destroyed. The temporary folder goes last, with
    // the fixture itself.
    void TearDown() override {
        logic.reset();
        connection->Projects().CloseProject();
        connection.reset();
    }
    // Goes around the logic on purpose: the new build does not become the current one, and a test
    // selects it with the returned id. Names may repeat, as the id alone tells builds apart.
    QString add(const QString& name, const QString& kind, bool enabled = true) {
        TFxnBuilds& b = connection->Builds();
        const QString id = b.CreateBuild();
        b.SetBuildName(id, name);
        b.SetBuildKind(id, kind);
        b.SetBuildEnabled(id, enabled);
        return id;
    }
    // Names in list order, which is what the move and duplicate tests compare.
    QStringList names() {
        QStringList l;
        for (const TFxnBuildInfo& b : logic->BuildList()) l << b.Name;
        return l;
    }
    // Enabled flags in the same order as names(), one for each build.
    std::vector<bool> flags() {
        std::vector<bool> l;
        for (const TFxnBuildInfo& b : logic->BuildList()) l.push_back(b.Enabled);
        return l;
    }

    // Must stay above the root path, whose initializer reads it; members are initialized in the
    // order they are declared.
    QTemporaryDir dir;
    QString root = dir.path() + u'/';
    std::unique_ptr<TmodDataConnection> connection;
    ProbeFiles files;
    std::unique_ptr<TFxnBuildSettingsLogic> logic;
    QStringList questions;
    // Starts as no, so a question a test did not expect is refused rather than carried out.
    bool answer = false;
};

// The map runs in key order, not in the order written: AddChm comes first, then AddCode, and
// AddWord last. The expected rows follow that order. The command name is not always the kind:
// AddKindle makes a "mobi" build named "Build mobi documentation".
TEST_F(BuildSettings, EachAddCommandMakesAnEnabledNamedBuildOfItsKindFocusedLast) {
    const std::map<QString, QString> kinds{
        {"AddChm", "chm"},       {"AddHtml", "html"},         {"AddWord", "word"},
        {"AddPdf", "pdf"},       {"AddEPub", "epub"},         {"AddKindle", "mobi"},
        {"AddQtHelp", "qthelp"}, {"AddMarkdown", "markdown"}, {"AddCode", "code"}};
    // Takes row 0, so the first command must ask for row 1 and the ninth for row 9.
    add("Existing", "html", false);
    int rows = 1;
    for (const auto& [command, kind] : kinds) {
        SCOPED_TRACE(command.toStdString());
        ASSERT_TRUE(logic->IsCommandEnabled(command));  // also without a current build
        ASSERT_TRUE(logic->RunCommand(command));
        const TFxnBuildInfo last = logic->BuildList().back();
        EXPECT_EQ(last.Kind, kind);
        EXPECT_EQ(last.Name, QStringLiteral("Build %1 documentation").arg(kind));
        EXPECT_TRUE(last.Enabled);
        EXPECT_EQ(logic->TakeRowToSelect(), rows++);
        EXPECT_EQ(logic->TakeRowToSelect(), -1);  // taken once
    }
}

// A build exists but none is selected, which shows that these commands depend on the selection and
// not on the list being filled.
TEST_F(BuildSettings, CommandsOnTheSelectedBuildAreDisabledWithoutOne) {
    add("Site", "html");
    // Running a disabled command must return false and do nothing; the name check at the end
    // confirms that the list is untouched.
    for (const char* name : {"Rename", "Delete", "Duplicate", "MoveUp", "MoveDown"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(logic->IsCommandEnabled(name));
        EXPECT_FALSE(logic->RunCommand(name));
    }
    // These work on the whole list, so they stay enabled without a current build, OnlySelected
    // included.
    for (const char* name : {"EnableAll", "EnableNone", "Invert", "OnlySelected"})
        EXPECT_TRUE(logic->IsCommandEnabled(name)) << name;
    // An unknown command name counts as disabled instead of raising an error.
    EXPECT_FALSE(logic->IsCommandEnabled("Nothing"));
    EXPECT_EQ(names(), QStringList{"Site"});
}

// RunCommand returns true even when the user says no: the result tells that the command was
// handled, not that a build was removed.
TEST_F(BuildSettings, DeleteAsksAndRemovesOnlyOnYes) {
    const QString site = add("Site", "html");
    add("Book", "pdf");
    logic->SetCurrentBuild(site);
    answer = false;
    ASSERT_TRUE(logic->RunCommand("Delete"));
    EXPECT_EQ(names(), (QStringList{"Site", "Book"}));
    EXPECT_EQ(logic->CurrentBuild(), site);
    answer = true;
    ASSERT_TRUE(logic->RunCommand("Delete"));
    EXPECT_EQ(names(), QStringList{"Book"});
    // The selection must be cleared along with the build, or later commands would act on an id
    // that is gone.
    EXPECT_TRUE(logic->CurrentBuild().isEmpty());
    // Two runs give two equal questions, so the refused run asked as well. The text is compared in
    // full.
    EXPECT_EQ(questions, QStringList(2, "Delete this build ? This action can't be undone."));
}

// The cases share one list, so each starts from the order the last one left. A, B, C stays as it
// is for the first two; moving A down gives B, A, C; moving C up gives B, C, A; B is then already
// on top and stays. Reordering the cases would break the expected orders.
TEST_F(BuildSettings, MovesExchangeNeighboursAndChangeNothingAtTheEnds) {
    const QString a = add("A", "html"), b = add("B", "pdf"), c = add("C", "chm");
    struct Case {
        QString build, command;
        QStringList order;
        int focus;
    };
    const Case cases[] = {
        {a, "MoveUp", {"A", "B", "C"}, -1},  {c, "MoveDown", {"A", "B", "C"}, -1},
        {a, "MoveDown", {"B", "A", "C"}, 1}, {c, "MoveUp", {"B", "C", "A"}, 1},
        {b, "MoveUp", {"B", "C", "A"}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE((k.command + u' ' + connection->Builds().GetBuildName(k.build)).toStdString());
        logic->SetCurrentBuild(k.build);
        // A move at the end of the list still returns true. Only the row to select tells the
        // difference: -1 when nothing moved, otherwise the build's new row.
        ASSERT_TRUE(logic->RunCommand(k.command));
        EXPECT_EQ(names(), k.order);
        EXPECT_EQ(logic->TakeRowToSelect(), k.focus);
    }
}

// The copy keeps the name and goes to the end of the list, not next to its source, so it is row 2
// after Site and Book.
TEST_F(BuildSettings, DuplicateAddsACopyFocusedLast) {
    const QString site = add("Site", "html");
    add("Book", "pdf");
    logic->SetCurrentBuild(site);
    ASSERT_TRUE(logic->RunCommand("Duplicate"));
    EXPECT_EQ(names(), (QStringList{"Site", "Book", "Site"}));
    EXPECT_EQ(logic->TakeRowToSelect(), 2);
}

// Every case starts with A enabled, B and C disabled and C selected. Invert therefore gives off,
// on, on, and OnlySelected leaves just C enabled.
TEST_F(BuildSettings, EnablingCommandsStoreTheFlags) {
    struct Case {
        const char* command;
        std::vector<bool> flags;
    };
    const Case cases[] = {{"EnableAll", {true, true, true}},
                          {"EnableNone", {false, false, false}},
                          {"Invert", {false, true, true}},
                          {"OnlySelected", {false, false, true}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        // The flags are stored in the project, so the builds are made afresh to keep one case from
        // feeding the next.
        connection->Builds().DeleteAllBuilds();
        add("A", "html", true);
        add("B", "html", false);
        logic->SetCurrentBuild(add("C", "html", false));
        ASSERT_TRUE(logic->RunCommand(k.command));
        EXPECT_EQ(flags(), k.flags);
    }
}

// The return value tells whether the selection changed: selecting the same id again gives false,
// and going from a build to none counts as a change.
TEST_F(BuildSettings, TheCurrentBuildChangesOnlyWithItsId) {
    const QString site = add("Site", "html");
    EXPECT_TRUE(logic->SetCurrentBuild(site));
    EXPECT_FALSE(logic->SetCurrentBuild(site));
    EXPECT_TRUE(logic->SetCurrentBuild({}));
}

TEST_F(BuildSettings, PagesApplyByKindAndTemplateVariables) {
    using P = TFxnBuildSettingsPage;
    struct Case {
        const char* kind;
        int variables;
        // Listed in the order in which the loop below asks for the pages, since the vectors are
        // compared element by element.
        std::vector<P> visible;
    };
    // Without a build no page shows, even with three template variables. The template page needs
    // at least one variable, and the CHM and PDF pages each need their own kind.
    const Case cases[] = {
        {"", 3, {}},
        {"html", 0, {P::ConditionalGeneration, P::OptionsOverrides, P::VariablesOverrides}},
        {"html",
         2,
         {P::TemplateSettings, P::ConditionalGeneration, P::OptionsOverrides,
          P::VariablesOverrides}},
        {"chm",
         0,
         {P::ConditionalGeneration, P::OptionsOverrides, P::VariablesOverrides, P::ChmSettings}},
        {"pdf",
         0,
         {P::ConditionalGeneration, P::OptionsOverrides, P::VariablesOverrides, P::PdfSettings}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.kind) + " " + std::to_string(k.variables));
        // A case without a kind clears the selection; the others select a new build, so earlier
        // cases leave nothing behind.
        logic->SetCurrentBuild(*k.kind ? add("B", k.kind) : QString());
        std::vector<P> visible;
        for (P p : {P::TemplateSettings, P::ConditionalGeneration, P::OptionsOverrides,
                    P::VariablesOverrides, P::ChmSettings, P::PdfSettings})
            if (logic->IsPageVisible(p, k.variables)) visible.push_back(p);
        EXPECT_EQ(visible, k.visible);
    }
}

TEST_F(BuildSettings, TheKindTagIsFixedAndCustomTagsAreLinkedByName) {
    connection->Tags().CreateTag("Beta");
    connection->Tags().CreateTag("Internal");
    const QString site = add("Site", "html");
    // Linked in lower case while the tag was created as "Internal"; the entry must still come out
    // ticked, so the match ignores case.
    connection->BuildsTags().AssociateBuildWithTag(site, "internal");
    logic->SetCurrentBuild(site);
    std::vector<TFxnCheckEntry> tags = logic->TagEntries();
    ASSERT_EQ(tags.size(), 3u);
    // The kind comes first as a ticked entry whose last flag is false, unlike that of the custom
    // tags.
    EXPECT_EQ(tags[0], (TFxnCheckEntry{"html", "html", true, false}));
    EXPECT_EQ(tags[1], (TFxnCheckEntry{"Beta", "Beta", false, true}));
    EXPECT_EQ(tags[2], (TFxnCheckEntry{"Internal", "Internal", true, true}));
    tags[1].Checked = true;
    tags[2].Checked = false;
    logic->StoreTags(tags);
    // Only Beta is stored. The kind entry was passed in ticked as well but must not become a link,
    // as it follows from the build's kind.
    EXPECT_EQ(connection->BuildsTags().GetTagsAssociatedWithBuild(site), QStringList{"Beta"});
    tags = logic->TagEntries();
    EXPECT_TRUE(tags[0].Checked);
    EXPECT_TRUE(tags[1].Checked);
    EXPECT_FALSE(tags[2].Checked);
}

// Having no link stands for all statuses. Unticking one therefore cannot just remove a link: the
// logic has to write links to all the others.
TEST_F(BuildSettings, NoStatusLinkShowsAllTickedAndUntickingOneLinksTheOthers) {
    TFxnStatus& status = connection->Status();
    status.CreateStatus();
    status.CreateStatus();
    const QString site = add("Site", "html");
    logic->SetCurrentBuild(site);
    std::vector<TFxnCheckEntry> entries = logic->StatusEntries();
    // Guards the index used below and leaves more than one other status to be linked.
    ASSERT_GE(entries.size(), 3u);
    ASSERT_EQ(entries.size(), status.GetStatusList().size());
    for (const TFxnCheckEntry& e : entries) EXPECT_TRUE(e.Checked) << e.Id.toStdString();
    entries[1].Checked = false;
    logic->StoreStatuses(entries);
    QStringList linked = connection->BuildsStatus().GetStatusAssociatedWithBuild(site), expected;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != 1) expected << entries[i].Id;
    // Both lists are sorted because the order of the links does not matter here.
    linked.sort();
    expected.sort();
    EXPECT_EQ(linked, expected);
    const std::vector<TFxnCheckEntry> again = logic->StatusEntries();
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].Checked, i != 1) << i;
}

// The mark depends on the folder part of the path alone. A relative output is taken from the
// project folder: "site/index.html" makes the logic ask for the project's "site" folder.
TEST_F(BuildSettings, OutputMarksComeFromTheProbeOfTheFolder) {
    const QString project = QFileInfo(root + "project").absoluteFilePath();
    struct Case {
        QString path, folder;
        TFxnDirectoryInfo info;
        TFxnOutputMark mark;
    };
    // The fourth case also has its first flag false, but carries an error text. A probe that
    // failed proves nothing about the folder, so no mark is given, unlike the first case.
    const Case cases[] = {
        {"/srv/out/index.html", "/srv/out", {false}, TFxnOutputMark::Missing},
        {"/srv/out/index.html", "/srv/out", {true, false, 0, false}, TFxnOutputMark::Unwritable},
        {"/srv/out/index.html", "/srv/out", {true, false, 0, true}, TFxnOutputMark::None},
        {"/srv/out/index.html",
         "/srv/out",
         {false, false, 0, false, "denied"},
         TFxnOutputMark::None},
        {"site/index.html", project + "/site", {false}, TFxnOutputMark::Missing},
        {"index.html", project, {true, false, 0, false}, TFxnOutputMark::Unwritable},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.toStdString());
        // Replaces the whole map, so just the expected folder has an answer.
        files.answers = {{k.folder, k.info}};
        files.asked.clear();
        EXPECT_EQ(logic->ValidateOutput(k.path), k.mark);
        // Checks that one call makes exactly one probe, and of the right folder; a wrong folder
        // could otherwise pass by its default answer.
        EXPECT_EQ(files.asked, QStringList{k.folder});
    }
    // A path of spaces counts as no output and gets no mark.
    EXPECT_EQ(logic->ValidateOutput("  "), TFxnOutputMark::None);
    EXPECT_TRUE(TFxnBuildSettingsLogic::OutputMarkText(TFxnOutputMark::None).isEmpty());
    EXPECT_TRUE(TFxnBuildSettingsLogic::OutputMarkText(TFxnOutputMark::Missing)
                    .startsWith("This directory doesn't exist."));
    EXPECT_TRUE(TFxnBuildSettingsLogic::OutputMarkText(TFxnOutputMark::Unwritable)
                    .startsWith("Folionix can't write in this directory"));
}

// Clearing the output does not leave the field blank: the logic shows the path the connection
// works out for this build, which contains the build's name.
TEST_F(BuildSettings, AnEmptiedOutputShowsTheDefaultPath) {
    const QString site = add("Site", "html");
    logic->SetCurrentBuild(site);
    logic->CommitOutput(root + "out/index.html");
    EXPECT_EQ(logic->OutputShown(), root + "out/index.html");
    logic->CommitOutput(QString());
    const QString shown = logic->OutputShown();
    EXPECT_EQ(shown, connection->BuildsEx().GetValidBuildOutput(site, QString()));
    EXPECT_TRUE(shown.contains("Site")) << shown.toStdString();
}

// Build A has no output, so renaming it stores a default one. Build B has its own path, which a
// rename must not overwrite.
TEST_F(BuildSettings, RenamingFillsAMissingOutputOnly) {
    const QString a = add("A", "html"), b = add("B", "html");
    connection->Builds().SetBuildOutput(b, root + "kept.html");
    logic->RenameBuild(a, "Manual");
    logic->RenameBuild(b, "Other");
    EXPECT_EQ(connection->Builds().GetBuildName(a), "Manual");
    EXPECT_EQ(connection->Builds().GetBuildOutput(a),
              connection->BuildsEx().GetValidBuildOutput(a, QString()));
    // The path holds the new name, so it has to be worked out after the rename is stored.
    EXPECT_TRUE(connection->Builds().GetBuildOutput(a).contains("Manual"));
    EXPECT_EQ(connection->Builds().GetBuildOutput(b), root + "kept.html");
}

// Each index stands for two stored flags: 0 is neither, 1 the first only, 2 both. The second flag
// is never set without the first.
TEST_F(BuildSettings, PdfChoicesStoreTheirPairOfFlagsAndShowAgain) {
    struct Case {
        int index;
        bool first, second;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    const QString book = add("Book", "pdf");
    logic->SetCurrentBuild(book);
    EXPECT_EQ(logic->PrintingIndex(), 2);  // both keys default true
    EXPECT_EQ(logic->CopyingIndex(), 2);
    TFxnBuildsMeta& meta = connection->BuildsMeta();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        logic->SetPrintingIndex(k.index);
        // The fallback passed is the opposite of the expected value, so a key that was never
        // written fails. For index 0 the expected value is false and a missing key would read as
        // true.
        EXPECT_EQ(meta.GetItemMetaBoolValue(book, "PdfPermPrint", !k.first), k.first);
        EXPECT_EQ(meta.GetItemMetaBoolValue(book, "PdfPermHighResPrint", !k.second), k.second);
        logic->SetCopyingIndex(k.index);
        EXPECT_EQ(meta.GetItemMetaBoolValue(book, "PdfPermAccessibility", !k.first), k.first);
        EXPECT_EQ(meta.GetItemMetaBoolValue(book, "PdfPermCopy", !k.second), k.second);
        // Leaving the build and selecting it again checks that the index is rebuilt from the
        // stored flags.
        logic->SetCurrentBuild({});
        logic->SetCurrentBuild(book);
        EXPECT_EQ(logic->PrintingIndex(), k.index);
        EXPECT_EQ(logic->CopyingIndex(), k.index);
    }
}

// Writes each row's shown value back to one build and nothing to the other. If a shown default
// differed from the one used for an absent key, merely saving the page would change the build.
TEST_F(BuildSettings, StoringEveryDefaultGivesTheSameBuildAsStoringNone) {
    const QString stored = add("Stored", "chm"), plain = add("Plain", "chm");
    logic->SetCurrentBuild(stored);
    for (const auto* rows :
         {&TFxnBuildSettingsLogic::ChmRows(), &TFxnBuildSettingsLogic::PdfRows()})
        for (const TFxnSettingRow& row : *rows) logic->StoreSetting(row, logic->SettingValue(row));
    TFxnBuildsMetaEx& meta = connection->BuildsMetaEx();
    EXPECT_EQ(meta.GetChmButtonVisibilityHex(stored), meta.GetChmButtonVisibilityHex(plain));
    EXPECT_EQ(meta.GetChmNavigationPaneStyleHex(stored), meta.GetChmNavigationPaneStyleHex(plain));
    // Pins the result itself, as the comparisons above would also pass if both builds were wrong
    // in the same way.
    EXPECT_EQ(meta.GetChmButtonVisibilityHex(plain), "0x304e");
    for (const auto* rows :
         {&TFxnBuildSettingsLogic::ChmRows(), &TFxnBuildSettingsLogic::PdfRows()})
        for (const TFxnSettingRow& row : *rows) {
            // SettingValue reads from the current build, so the selection has to switch for each
            // side of the comparison.
            logic->SetCurrentBuild(stored);
            const QString a = logic->SettingValue(row);
            logic->SetCurrentBuild(plain);
            EXPECT_EQ(a, logic->SettingValue(row)) << row.Key;
        }
}

TEST_F(BuildSettings, AGroupResetPutsItsRowsBackAndLeavesTheOthers) {
    logic->SetCurrentBuild(add("Help", "chm"));
    const auto& rows = TFxnBuildSettingsLogic::ChmRows();
    // Moves every row off its default first: booleans are flipped and the others get "7". A new
    // row whose default is "7" would need another value here, or the check below fails for it.
    for (const TFxnSettingRow& row : rows)
        logic->StoreSetting(row, row.Kind == TFxnSettingKind::Bool
                                     ? (QLatin1String(row.Default) == u"True" ? "False" : "True")
                                     : "7");
    logic->ResetGroup(rows, "Window size and position");
    for (const TFxnSettingRow& row : rows) {
        const bool reset = QLatin1String(row.Group) == u"Window size and position";
        // Compares two yes/no values, so it fails both when a row of the group keeps its value and
        // when a row outside the group is reset.
        EXPECT_EQ(logic->SettingValue(row) == QLatin1String(row.Default), reset) << row.Key;
    }
}

TEST_F(BuildSettings, TheExclusionListIsOneFontALineStoredAsTheGeneratorReadsIt) {
    const QString book = add("Book", "pdf");
    logic->SetCurrentBuild(book);
    const TFxnSettingRow* list = nullptr;
    for (const TFxnSettingRow& row : TFxnBuildSettingsLogic::PdfRows())
        if (row.Kind == TFxnSettingKind::List) list = &row;
    // Stops the test here if there is no list row, since the pointer is dereferenced below.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(logic->SettingValue(*list), "Arial\nCourier\nCourier New\nTimes New Roman");
    // Spaces around a name and empty lines are dropped: the two names left are stored joined by a
    // comma, and shown again one to a line.
    logic->StoreSetting(*list, " Symbol \n\nWingdings\n");
    EXPECT_EQ(connection->BuildsMeta().GetItemMetaStringValue(book, "PdfFontEmbedExclude", {}),
              "Symbol,Wingdings");
    EXPECT_EQ(logic->SettingValue(*list), "Symbol\nWingdings");
}

// The key is a fixed prefix plus the item's id, so id 42 is stored under "VarOverride_42". A
// variable without an override reads as empty.
TEST_F(BuildSettings, VariableOverridesAreKeyedByTheItemId) {
    const QString site = add("Site", "html");
    logic->SetCurrentBuild(site);
    EXPECT_TRUE(logic->VariableOverride("42").isEmpty());
    logic->SetVariableOverride("42", "2.0");
    EXPECT_EQ(connection->BuildsMeta().GetItemMetaStringValue(site, "VarOverride_42", {}), "2.0");
    EXPECT_EQ(logic->VariableOverride("42"), "2.0");
}

// Gives the name and description texts derived from the id, so that expected captions can be built
// the same way. Choices for an enum are separated by "|".
TFxnTemplateVariableInfo variable(const char* id, const char* kind, const char* def,
                                  const char* values = "", const char* extra = "") {
    TFxnTemplateVariableInfo v;
    v.id = id;
    v.name = QString::fromLatin1(id) + " name";
    v.kind = kind;
    v.default_ = def;
    v.values = values;
    v.extra = extra;
    v.description = "About " + QString::fromLatin1(id);
    return v;
}

// Checks both ends of a template setting: the editor row the logic shows, and the typed value the
// generator's own reader returns for the same build.
TEST_F(BuildSettings, TemplateSettingsReadBackByTheGenerationAsTheSameValue) {
    TFxnLibraryItems& items = connection->LibraryItems();
    const QString logo = items.CreateItem(), other = items.CreateItem();
    items.SetItemKind(logo, kFxnLibKindPicture);
    items.SetItemKind(other, kFxnLibKindPicture);
    // Keeps the caption that the call returns, which the choices are compared with further down,
    // instead of assuming it is the text passed in.
    const QString logoCaption = items.SetItemCaption(logo, "Logo");
    items.SetItemCaption(other, "Banner");
    TFxnTemplateInfo templ;
    // The first eight stand in the same order as the cases below, which are matched by index. The
    // kind without an editor comes last so that it shifts none of them.
    templ.variables = {variable("Title", "string", "Help"),
                       variable("Notes", "memo", "a"),
                       variable("Depth", "int", "2"),
                       variable("Toc", "bool", "0"),
                       variable("Back", "color", "#FFFFFF"),
                       variable("Skin", "enum", "", "Zeta|Alpha|Mid"),
                       variable("Order", "enum", "", "Zeta|Alpha", "notsorted"),
                       variable("Picture", "libpicture", ""),
                       variable("Odd", "table", "x")};
    const QString site = add("Site", "html");
    logic->SetCurrentBuild(site);
    struct Case {
        const char* id;
        TFxnTemplateEditor editor;
        QString initial, edited;
        QVariant read;  // what the generation reads after the edit
    };
    // Values are edited as text but read with a type: "5" comes back as the number 5 and "True" as
    // true. The colour comes back with its bytes in reverse order, so #123456 reads as 0x563412. A
    // boolean default of "0" is shown as "False".
    const Case cases[] = {
        {"Title", TFxnTemplateEditor::Text, "Help", "Guide", QString("Guide")},
        {"Notes", TFxnTemplateEditor::Memo, "a", "b\nc", QString("b\nc")},
        {"Depth", TFxnTemplateEditor::Spin, "2", "5", 5},
        {"Toc", TFxnTemplateEditor::Check, "False", "True", true},
        {"Back", TFxnTemplateEditor::Color, "#FFFFFF", "#123456", 0x563412},
        {"Skin", TFxnTemplateEditor::List, "", "Mid", QString("Mid")},
        {"Order", TFxnTemplateEditor::List, "", "Alpha", QString("Alpha")},
        {"Picture", TFxnTemplateEditor::List, "", logo, logo},
    };
    // Taken before any edit, so these rows hold the template's defaults.
    const auto rows = logic->TemplateSettingRows(templ.variables, "en");
    ASSERT_EQ(rows.size(), std::size(cases));  // the "table" kind has no row
    TFxnCliServiceUtils utils;
    // The reader shares the connection with the logic, so it sees each stored edit at once.
    TFxnGeneratorProjectData project(connection.get());
    TFxnGeneratorInfo info(&project, &utils);
    info.SetTemplateInfo(templ);
    info.SetCurrentBuildId(site);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.id);
        EXPECT_EQ(rows[i].Id, k.id);
        EXPECT_EQ(rows[i].Editor, k.editor);
        EXPECT_EQ(rows[i].Value, k.initial);
        EXPECT_EQ(rows[i].Caption, QString::fromLatin1(k.id) + " name");
        const TFxnTemplateVariableInfo& v = templ.variables[i];
        logic->StoreTemplateSetting(v, k.edited);
        EXPECT_EQ(info.GetCustomSettingValue(k.id), k.read);
        EXPECT_EQ(logic->TemplateSettingRows({v}, "en").at(0).Value, k.edited);
    }
    // Enum choices are sorted by default: Zeta, Alpha, Mid becomes Alpha, Mid, Zeta.
    EXPECT_EQ(rows[5].Choices,
              (std::vector<TFxnChoice>{{"Alpha", "Alpha"}, {"Mid", "Mid"}, {"Zeta", "Zeta"}}));
    // The "notsorted" mark keeps the order of the template.
    EXPECT_EQ(rows[6].Choices, (std::vector<TFxnChoice>{{"Zeta", "Zeta"}, {"Alpha", "Alpha"}}));
    // The empty first choice lets the user pick no picture. The others are sorted by caption but
    // carry the item id as their value.
    EXPECT_EQ(rows[7].Choices,
              (std::vector<TFxnChoice>{{}, {"Banner", other}, {logoCaption, logo}}));
    // The stored id still names the picture after a rename.
    items.SetItemCaption(logo, "Emblem");
    const auto renamed = logic->TemplateSettingRows({templ.variables[7]}, "en").at(0);
    EXPECT_EQ(renamed.Value, logo);
    // The choice must pair the new caption with the old id, or the list could not show the stored
    // picture.
    EXPECT_NE(std::find(renamed.Choices.begin(), renamed.Choices.end(),
                        TFxnChoice{items.GetItemCaption(logo), logo}),
              renamed.Choices.end());
}

// Caption and description fall back separately: German has its own name here but takes the general
// description, and Italian takes both general texts. A boolean default is put in words, "0" as
// unchecked and "1" as checked.
TEST_F(BuildSettings, TemplateSettingCaptionsAndDescriptionsFollowTheLanguage) {
    TFxnTemplateVariableInfo v = variable("Toc", "bool", "0");
    v.name_de = "Inhalt";
    v.name_es = "Indice";
    v.name_fr = "Sommaire";
    v.description_fr = "Le sommaire";
    struct Case {
        const char* language;
        const char* caption;
        const char* description;
    };
    const Case cases[] = {{"de", "Inhalt", "About Toc (default: unchecked)"},
                          {"es", "Indice", "About Toc (default: unchecked)"},
                          {"fr", "Sommaire", "Le sommaire (default: unchecked)"},
                          {"it", "Toc name", "About Toc (default: unchecked)"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        EXPECT_EQ(TFxnBuildSettingsLogic::CaptionFor(v, k.language), k.caption);
        EXPECT_EQ(TFxnBuildSettingsLogic::DescriptionFor(v, k.language), k.description);
    }
    v.default_ = "1";
    EXPECT_EQ(TFxnBuildSettingsLogic::DescriptionFor(v, "en"), "About Toc (default: checked)");
    EXPECT_EQ(TFxnBuildSettingsLogic::DescriptionFor(variable("Depth", "int", "2"), "en"),
              "About Depth (default: 2)");
}

// An override that is not set must stay distinguishable from one that is, so the project's own
// values are never filled in for it.
TEST_F(BuildSettings, OptionsOverridesAreStoredWithoutTheProjectsValuesAndResetTogether) {
    const QString site = add("Site", "html");
    logic->SetCurrentBuild(site);
    // nothing stored: empty texts and -1, not the project's own title
    TFxnProjectSettings o = logic->OptionsOverrides();
    EXPECT_TRUE(o.Title.isEmpty());
    EXPECT_EQ(o.Language, -1);
    EXPECT_EQ(o.Charset, -1);
    o.Title = "Site title";
    o.Charset = 204;
    logic->StoreOptionsOverrides(o);
    EXPECT_EQ(connection->BuildsMeta().GetItemMetaStringValue(
                  site, "ProjectSettingsOverride_caption", {}),
              "Site title");
    o = logic->OptionsOverrides();
    EXPECT_EQ(o.Title, "Site title");
    EXPECT_EQ(o.Charset, 204);
    // Storing the whole record must not turn untouched fields into overrides with a value.
    EXPECT_TRUE(o.Author.isEmpty());
    // the charset list: thirteen names, sorted, Cyrillic stored as 204
    const auto& charsets = TFxnBuildSettingsLogic::Charsets();
    ASSERT_EQ(charsets.size(), 13u);
    EXPECT_TRUE(std::is_sorted(charsets.begin(), charsets.end(),
                               [](auto& a, auto& b) { return qstrcmp(a.first, b.first) < 0; }));
    // "Reset" removes the options and the date and time overrides
    TFxnProjectDateTimeFormat formats;
    formats.Date = "yyyy";
    // These formats are stored by a separate call from the options, so the reset has to clear both
    // stores.
    connection->BuildsMetaEx().SetProjectDateTimeOverrides(site, formats);
    logic->ResetOverrides();
    o = logic->OptionsOverrides();
    EXPECT_TRUE(o.Title.isEmpty());
    EXPECT_EQ(o.Charset, -1);
    EXPECT_TRUE(
        connection->BuildsMetaEx().GetProjectDateTimeFormatOverrides(site, false).Date.isEmpty());
}

}  // namespace
