// The new project dialog's rules.
#include <gtest/gtest.h>

#include "data/client/Fxn.Data.NewProject.h"

using namespace fxn;

namespace {

// Checks the dialog's rules on the logic class alone, without a window or a real project. This
// fake records each import and each enabled dictionary, so a test can tell whether the logic
// called its source at all. The import answer is fixed: two lines, the second indented with a tab,
// in the same form the logic uses for its table of contents.
class FakeSource : public IFxnNewProjectSource {
public:
    QStringList Imported;
    std::vector<std::uint32_t> Enabled;
    QString ImportTableOfContentsForProject(const QString& aFileName) override {
        Imported << aFileName;
        return QStringLiteral("One\n\tTwo");
    }
    void EnableDictionary(std::uint32_t aLcid) override { Enabled.push_back(aLcid); }
};

}  // namespace

TEST(NewProjectLogic, OpensWithTheSampleProject) {
    NewProjectDialogLogic logic;
    logic.Reset();
    EXPECT_EQ(logic.Title(), "Title of this help project");
    EXPECT_EQ(logic.Language(), 1033u);
    // One entry per line, where each leading tab puts it one level deeper.
    EXPECT_EQ(logic.TableOfContents(),
              (QStringList{"Introduction", "\tWelcome", "\tWhat's new", "Getting Started",
                           "\tSystem requirements", "\tGetting help"}));
}

TEST(NewProjectLogic, TabAndShiftTabIndentTheCaretsLine) {
    using Step = NewProjectDialogLogic::TIndentStep;
    struct Case {
        const char* name;
        const char* before;
        int caret;
        bool outdent;
        const char* after;
        // The step holds the start of the caret's line, the change in tabs and the new caret. For
        // "A\nBcd" with the caret at 4, the line starts at 2, one tab goes in there and the caret
        // moves to 5: {2, 1, 5}. With the caret at 0 before a removed tab it stays at 0, and a
        // caret of 9 in "A" is first brought back to 1, then moves to 2.
        Step step;
    };
    const Case cases[] = {
        {"first line", "A\nB", 0, false, "\tA\nB", {0, 1, 1}},
        {"caret inside a line", "A\nBcd", 4, false, "A\n\tBcd", {2, 1, 5}},
        {"caret at a line's end", "A\nB", 1, false, "\tA\nB", {0, 1, 2}},
        {"outdent", "A\n\t\tB", 4, true, "A\n\tB", {2, -1, 3}},
        {"outdent with the caret before the tab", "\tA", 0, true, "A", {0, -1, 0}},
        {"nothing to outdent", "A\nB", 2, true, "A\nB", {2, 0, 2}},
        {"empty text", "", 0, true, "", {0, 0, 0}},
        {"empty last line", "A\n", 2, false, "A\n\t", {2, 1, 3}},
        {"caret past the end", "A", 9, false, "\tA", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        NewProjectDialogLogic logic;
        logic.SetTableOfContentsText(QString::fromUtf8(c.before));
        // The returned step and the changed text are checked separately, because both must
        // describe the same edit.
        EXPECT_EQ(logic.IndentLine(c.caret, c.outdent), c.step) << c.name;
        EXPECT_EQ(logic.TableOfContentsText(), QString::fromUtf8(c.after)) << c.name;
    }
}

TEST(NewProjectLogic, TheImportTakesProjectsAndRefusesTheRest) {
    using S = NewProjectDialogLogic::TImportSource;
    struct Case {
        const char* file;
        S source;
        bool imported;
        const char* error;
    };
    const Case cases[] = {
        {"/p/Other.fxn", S::Project, true, ""},
        {"/p/Other.FXN", S::Project, true, ""},
        {"/p/help.chm", S::HelpFile, false, "An error occurred while decompiling the help file"},
        {"/p/help.hhp", S::HelpFile, false, "An error occurred while decompiling the help file"},
        {"/p/notes.txt", S::Unknown, false, "Can't import this file: unknown file format."},
        // A name without an extension is no help file.
        {"/p/README", S::Unknown, false, "Can't import this file: unknown file format."},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so the size of Imported counts this case's calls only.
        FakeSource source;
        NewProjectDialogLogic logic(&source);
        // A text of its own shows that a refused import leaves the table of contents as it was.
        logic.SetTableOfContentsText("Kept");
        EXPECT_EQ(NewProjectDialogLogic::ImportSourceOf(c.file), c.source) << c.file;
        QString error;
        EXPECT_EQ(logic.ImportTableOfContents(c.file, error), c.imported) << c.file;
        EXPECT_EQ(error, c.error) << c.file;
        EXPECT_EQ(logic.TableOfContentsText(), c.imported ? "One\n\tTwo" : "Kept") << c.file;
        // Refused files never reach the source: the logic decides by the extension, ignoring its
        // case, before it asks for an import.
        EXPECT_EQ(source.Imported.size(), c.imported ? 1 : 0) << c.file;
    }
}

TEST(NewProjectLogic, AChosenLanguageActivatesItsDictionary) {
    FakeSource source;
    NewProjectDialogLogic logic(&source);
    logic.SetLanguage(1031);
    EXPECT_EQ(logic.Language(), 1031u);
    // Exactly one call, with the language just chosen.
    EXPECT_EQ(source.Enabled, std::vector<std::uint32_t>{1031});
}
