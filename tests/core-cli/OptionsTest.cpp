// Option models: project path, build lists and overrides.
#include <gtest/gtest.h>

#include <QDir>

#include "QtPrint.h"

#include "core/Fxn.Cli.Options.Build.h"
#include "core/Fxn.Cli.Options.Global.h"

using namespace fxn;

// Checks the option models directly, with no parser or container: how a project path is normalised
// and how build lists and overrides store raw values. An override is split at its first colon into
// a name and a value. Names compare without regard to case, and giving one again replaces its
// value.
TEST(OptionsGlobal, ProjectPathIsTrimmedAndMadeAbsolute) {
    TFxnCliOptionsGlobal g;
    g.SetProjectPath(QStringLiteral("  demo.fxn  "));
    EXPECT_EQ(g.GetProjectPath(), QDir::current().absoluteFilePath(QStringLiteral("demo.fxn")));
    g.SetProjectPath(QStringLiteral(" /tmp/x.fxn "));
    EXPECT_EQ(g.GetProjectPath(), QStringLiteral("/tmp/x.fxn"));
    // An empty path stays empty and does not turn into the current directory.
    g.SetProjectPath(QString());
    EXPECT_TRUE(g.GetProjectPath().isEmpty());
}

TEST(OptionsBuild, OverridesSplitAtTheFirstColon) {
    TFxnCliOptionsBuild b;
    b.AddOutputOverride(QStringLiteral("Web:/out/site:v2"));
    // Without a colon the whole word is the name and its value is empty.
    b.AddOutputOverride(QStringLiteral("Pdf"));
    b.AddVariableOverride(QStringLiteral("Version:2.1:beta"));
    // Nothing stands before the colon, so the entry is dropped and the count stays 0.
    b.AddTemplateOverride(QStringLiteral(":nothing"));
    b.AddStatusOverride(QStringLiteral("Web:Open,Review"));
    b.AddStatusOverride(QStringLiteral("WEB:Done"));
    b.AddTagOverride(QStringLiteral("Web:"));
    // The empty item between two commas is kept, whereas "Web:" gives a list with no items.
    b.AddTagOverride(QStringLiteral("Doc:a,,b"));
    EXPECT_EQ(b.GetOutputOverrides().Value(QStringLiteral("web")), QStringLiteral("/out/site:v2"));
    ASSERT_TRUE(b.GetOutputOverrides().Contains(QStringLiteral("Pdf")));
    EXPECT_TRUE(b.GetOutputOverrides().Value(QStringLiteral("Pdf")).isEmpty());
    EXPECT_EQ(b.GetVariableOverrides().Value(QStringLiteral("Version")),
              QStringLiteral("2.1:beta"));
    EXPECT_EQ(b.GetTemplateOverrides().Count(), 0);
    EXPECT_EQ(b.GetStatusesOverrides().Count(), 1);
    EXPECT_EQ(b.GetStatusesOverrides().Value(QStringLiteral("Web")), QStringList{"Done"});
    EXPECT_TRUE(b.GetTagOverrides().Value(QStringLiteral("Web")).isEmpty());
    EXPECT_EQ(b.GetTagOverrides().Value(QStringLiteral("Doc")), (QStringList{"a", "", "b"}));
}

TEST(OptionsBuild, ListsKeepValuesUnchanged) {
    TFxnCliOptionsBuild b;
    b.AddOnly(QStringLiteral(" Web "));
    // Neither trimmed nor merged with its duplicate.
    b.AddOnly(QStringLiteral(" Web "));
    EXPECT_EQ(b.GetOnly(), (QStringList{" Web ", " Web "}));
    b.ClearOnly();
    EXPECT_TRUE(b.GetOnly().isEmpty());
}
