// The template editor's rules on small template trees: the selector and its resolution, the
// question about unsaved changes (a failed save keeps the edits), the commands' refusals and
// messages, copying with the name, category and extension written, and the hooks skeleton.
#include <gtest/gtest.h>

#include "../templates/TemplateFixture.h"
#include "templates/Fxn.Cli.IniDocument.h"
#include "templates/u_Cli_TemplateEditorLogic.h"

using namespace fxn;

namespace {

// Stands in for the user: questions are answered from a prepared list, and each text shown is kept
// for the test to compare.
class Prompts : public IFxnTemplateEditorPrompts {
public:
    // Used up from the front, one per question.
    std::vector<TFxnTemplateAnswer> answers;
    QStringList asked, errors, infos;
    TFxnTemplateAnswer AskYesNoCancel(const QString& q) override {
        asked << q;
        // A question the test has not prepared for gets Cancel, the answer that stops the command.
        if (answers.empty()) return TFxnTemplateAnswer::Cancel;
        const auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // Shares the list and the record with AskYesNoCancel: a confirmation also uses up an answer,
    // appears in asked, and is false for No, Cancel or an empty list.
    bool Confirm(const QString& q) override { return AskYesNoCancel(q) == TFxnTemplateAnswer::Yes; }
    void ShowError(const QString& m) override { errors << m; }
    void ShowInfo(const QString& m) override { infos << m; }
    void ShowWarning(const QString& m) override { warnings << m; }
    QStringList warnings;
};

// Members are initialised in the order of their declaration, so roots and prompts must stay above
// the members built from them.
struct Fixture {
    test::TemplateRoots roots;
    TFxnTemplates catalogue{roots};
    Prompts prompts;
    TFxnTemplateEditorLogic logic{catalogue, roots.user, prompts};
    // Writes the template trees to disk. The catalogue member already exists by then, so the list
    // has to be updated at the end or it would not know these templates. The first argument of add
    // is true for the system folder, whose templates are the standard ones, and false for the
    // user's.
    Fixture() {
        roots.add(true, "html", "default",
                  "[config]\nname=Default\ncategory=Web\nextension=html\n");
        roots.add(true, "word", "default", "[config]\nname=Word Book\nextension=docx\n");
        roots.add(true, "pdf", "default",
                  "[config]\nname=Pdf Book\ncategory=Print\nextension=pdf\n");
        // A kind the selector leaves out; its absence from the list is checked below.
        roots.add(true, "code", "consts", "[config]\nname=Consts\n");
        roots.add(false, "html", "mine", "[config]\nname=Mine\nextension=htm\n");
        // Gives the HTML default a script, so that a duplicate can be checked for carrying it
        // along.
        test::writeFile(roots.system + "html/default/index.pas.html", "<% %>");
        catalogue.UpdateTemplateList();
    }
    TFxnTemplateInfo find(const QString& name, const QString& kind) {
        return catalogue.GetTemplateFromName(name, kind);
    }
};

// Five templates exist but four are listed, as "code" is not an edited kind. The order is that of
// the descriptions across all kinds, not grouped by kind.
TEST(TemplateEditorLogic, SelectorListsEditedKindsSortedWithTheStandardSuffix) {
    Fixture f;
    QStringList descriptions, values;
    for (const auto& e : f.logic.FillTemplateList()) {
        descriptions << e.Description;
        values << e.Value;
    }
    EXPECT_EQ(descriptions, QStringList({"Default (Standard)", "Mine", "Pdf Book (Standard)",
                                         "Word Book (Standard)"}));
    // The value is the description with the kind in brackets before it, which lets ResolveEntry
    // tell apart equal names of different kinds.
    EXPECT_EQ(values.first(), "[html] Default (Standard)");
    // Each entry leads back to its template, the suffix removed.
    for (const QString& v : values) {
        const TFxnTemplateInfo t = TFxnTemplateEditorLogic::ResolveEntry(f.catalogue, v);
        EXPECT_FALSE(t.name.isEmpty()) << v.toStdString();
        EXPECT_TRUE(v.contains(t.name));
    }
    // Written with other upper and lower case in both the kind and the name than the template has.
    EXPECT_TRUE(TFxnTemplateEditorLogic::ResolveEntry(f.catalogue, "[HTML] mine").standard ==
                false);
    // Without a kind in brackets there is no match. An info with an empty name means "no
    // template", as it also does in the results of Duplicate and RenameCurrent.
    EXPECT_TRUE(TFxnTemplateEditorLogic::ResolveEntry(f.catalogue, "no kind").name.isEmpty());
}

// AskSaveModifications returns whether the caller may go on. It asks only for a modified template
// of the user's own, and a Yes counts only if the save succeeds.
TEST(TemplateEditorLogic, UnsavedChangesQuestion) {
    const QString question = TFxnTemplateEditorLogic::kAskSave;
    struct Case {
        const char* name;
        bool standard;
        bool modified;
        TFxnTemplateAnswer answer;
        bool writable;
        bool goesOn;
        bool asked;
        // "No" lets the caller go on but leaves the flag set; only a successful save clears it
        // here.
        bool stillModified;
    } cases[] = {
        {"unmodified", false, false, TFxnTemplateAnswer::Cancel, true, true, false, false},
        {"standard never asks", true, true, TFxnTemplateAnswer::Cancel, true, true, false, false},
        {"Cancel", false, true, TFxnTemplateAnswer::Cancel, true, false, true, true},
        {"No", false, true, TFxnTemplateAnswer::No, true, true, true, true},
        {"Yes saves", false, true, TFxnTemplateAnswer::Yes, true, true, true, false},
        {"Yes whose save fails keeps the edits", false, true, TFxnTemplateAnswer::Yes, false, false,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, since the cases change files, flags and recorded texts.
        Fixture f;
        f.logic.ShowTemplate(c.standard ? f.find("Default", "html") : f.find("Mine", "html"));
        if (c.modified) {
            // Differs from the "htm" in the template's file, so a save can be recognised there.
            // Changing a setting does not mark the template by itself in this test; SetModified is
            // called for that.
            f.logic.Html().GlobalSettings.FileExtension = "xhtml";
            f.logic.SetModified();
        }
        const QString info = f.roots.user + "html/mine/template.info";
        if (!c.writable) {
            // A folder where the file should be: no write can replace it.
            QFile::remove(info);
            QDir().mkpath(info);
        }
        // Queued even where no question may come; the count of asked questions then shows that it
        // was not used.
        f.prompts.answers = {c.answer};
        EXPECT_EQ(f.logic.AskSaveModifications(), c.goesOn);
        EXPECT_EQ(f.prompts.asked.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(f.prompts.asked[0], question);
        }
        EXPECT_EQ(f.logic.Modified(), c.stillModified);
        if (c.answer == TFxnTemplateAnswer::Yes && c.writable) {
            // Read from the file itself, so the check does not depend on what the logic holds in
            // memory.
            EXPECT_EQ(TFxnIniDocument::Load(info).ReadString("config", "extension"), "xhtml");
        }
        EXPECT_EQ(f.prompts.errors.size(), c.writable ? 0 : 1) << "a failed save is shown";
    }
}

// Each refusal must show exactly one error. Names are filtered first, so "  ***  " and "%%%" count
// as empty, and a command without a current template has its own message.
TEST(TemplateEditorLogic, CommandsRefuseWithTheirMessages) {
    using L = TFxnTemplateEditorLogic;
    struct Case {
        const char* name;
        const char* current;  // "Mine", "Default" or none
        std::function<void(L&)> command;
        // The code whose text is expected; the loop compares through MessageText, and the wording
        // itself is pinned down after it.
        L::Message message;
    } cases[] = {
        {"copy to an empty name", "Default", [](L& l) { l.Duplicate("  ***  ", "html"); }, L::N1},
        {"copy onto a taken name", "Default", [](L& l) { l.Duplicate("Mine", "html"); }, L::N2},
        {"duplicate without a template", nullptr, [](L& l) { l.Duplicate("x", "html"); }, L::D1},
        {"rename a standard template", "Default", [](L& l) { l.RenameCurrent("Other"); }, L::R1},
        {"rename to an empty name", "Mine", [](L& l) { l.RenameCurrent("%%%"); }, L::N1},
        {"rename without a template", nullptr, [](L& l) { l.RenameCurrent("x"); }, L::R4},
        {"delete a standard template", "Default", [](L& l) { l.DeleteCurrent(); }, L::X2},
        {"delete without a template", nullptr, [](L& l) { l.DeleteCurrent(); }, L::X1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // With no name given, ShowTemplate is not called and the logic stays without a current
        // template.
        if (c.current) f.logic.ShowTemplate(f.find(c.current, "html"));
        c.command(f.logic);
        ASSERT_EQ(f.prompts.errors.size(), 1);
        EXPECT_EQ(f.prompts.errors[0], L::MessageText(c.message));
    }
    EXPECT_EQ(L::MessageText(L::N1),
              "Invalid template name: Please use alpha-numeric and underscore characters only.");
    // This message takes a folder, which is set between the quotes.
    EXPECT_EQ(L::MessageText(L::D2, "/x/"),
              "An error occurred while duplicating the template: Couldn't create template "
              "directory \"/x/\".");
}

// What the copy's template.info says depends on the kind it is copied to: the new name is written
// in, while category and extension follow the target kind's default when the kind changes.
TEST(TemplateEditorLogic, CopyWritesNameCategoryAndExtension) {
    Fixture f;
    // Word duplicated to PDF takes the PDF default's category and extension.
    f.logic.ShowTemplate(f.find("Word Book", "word"));
    // The accent is stripped and the "!" dropped, so "My Bóok!" becomes "My Book", which is also
    // the folder's name. Word Book has extension docx and no category, so the "Print" and "pdf"
    // read below cannot come from it.
    const TFxnTemplateInfo copy = f.logic.Duplicate("My Bóok!", "pdf");
    ASSERT_EQ(copy.name, "My Book");
    EXPECT_FALSE(copy.standard);
    const QString info = f.roots.user + "pdf/My Book/template.info";
    // Found without this test updating the list after Duplicate.
    const TFxnTemplateInfo again = f.find("My Book", "pdf");
    EXPECT_TRUE(again.folder.contains("pdf/My Book"));
    const TFxnIniDocument ini = TFxnIniDocument::Load(info);
    EXPECT_EQ(ini.ReadString("config", "name"), "My Book");
    EXPECT_EQ(ini.ReadString("config", "category"), "Print");
    EXPECT_EQ(ini.ReadString("config", "extension"), "pdf");
    // A copy of the HTML default carries its scripts.
    f.logic.ShowTemplate(f.find("Default", "html"));
    ASSERT_FALSE(f.logic.Duplicate("Site", "html").name.isEmpty());
    EXPECT_TRUE(QFileInfo(f.roots.user + "html/Site/index.pas.html").isFile());
    // A source without template.info gives D3.
    f.roots.add(true, "html", "bare", nullptr);
    // Described by hand and passed to CopyTemplate, which takes its source as an argument where
    // Duplicate uses the template shown.
    TFxnTemplateInfo bare;
    bare.name = "Bare";
    bare.kind = "html";
    bare.folder = f.roots.system + "html/bare/";
    f.logic.CopyTemplate(bare, "Bare copy", "html");
    // value(0) gives an empty string when no error was recorded, so the comparison fails cleanly
    // instead of reading past the end.
    EXPECT_EQ(f.prompts.errors.value(0),
              TFxnTemplateEditorLogic::MessageText(TFxnTemplateEditorLogic::D3));
}

TEST(TemplateEditorLogic, RenameAndDelete) {
    Fixture f;
    f.logic.ShowTemplate(f.find("Mine", "html"));
    // A name the filter brings back to the current one does nothing.
    EXPECT_TRUE(f.logic.RenameCurrent(" Mine!! ").name.isEmpty());
    // An empty result alone does not mean an error: here nothing had to be done and no message
    // appears.
    EXPECT_TRUE(f.prompts.errors.isEmpty());
    const TFxnTemplateInfo renamed = f.logic.RenameCurrent("Yours");
    ASSERT_EQ(renamed.name, "Yours");
    // Renaming moves the folder as well: html/mine is gone and html/Yours holds the template.info
    // with the new name.
    EXPECT_FALSE(QFileInfo::exists(f.roots.user + "html/mine"));
    EXPECT_EQ(TFxnIniDocument::Load(f.roots.user + "html/Yours/template.info")
                  .ReadString("config", "name"),
              "Yours");
    // Makes the renamed template the current one, which DeleteCurrent works on.
    f.logic.ShowTemplate(renamed);
    // No answer is queued, so a Confirm would come back false; the deletion goes ahead all the
    // same.
    EXPECT_TRUE(f.logic.DeleteCurrent());
    EXPECT_FALSE(QFileInfo::exists(f.roots.user + "html/Yours"));
    EXPECT_EQ(f.prompts.infos,
              QStringList({"The selected template has been deleted from the file system."}));
}

// AddHelpIdHook changes the text in place and returns whether it did. Plain script text gets the
// function at its end, text closed by a script block gets it before the "%>", and empty text gets
// a new block.
TEST(TemplateEditorLogic, HelpIdHookSkeleton) {
    const QString skeleton =
        "function Hook_HelpIds(aTopicID: string; aHelpId: string): string;\nbegin\n\nend;\n";
    struct Case {
        const char* name;
        QString before;
        bool changed;
        // Outer blanks do not survive a change: the line break after "%>" is gone, and "
        // procedure Other;" loses its indent with one blank line left before the hook. Text that
        // already declares the hook comes back exactly as it was, even without a body.
        QString after;
    } cases[] = {
        {"empty text gets a script block", "", true, "<%\n\n" + skeleton + "\n%>"},
        {"blank text counts as empty", " \n\t", true, "<%\n\n" + skeleton + "\n%>"},
        {"inside the closing block", "<%\nprocedure Other;\n%>\n", true,
         "<%\nprocedure Other;\n" + skeleton + "%>"},
        {"other hooks kept before it", "  procedure Other;\n\n", true,
         "procedure Other;\n\n" + skeleton},
        {"declared already", skeleton, false, skeleton},
        {"declared in another case and spacing", "FUNCTION   hook_helpids (", false,
         "FUNCTION   hook_helpids ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the case is const and the function writes to its argument.
        QString text = c.before;
        EXPECT_EQ(TFxnTemplateEditorLogic::AddHelpIdHook(text), c.changed);
        EXPECT_EQ(text, c.after);
    }
}

// Refusals come in two forms: an empty name or one with a slash is turned down silently, the
// others with a message. The comparison with other scripts ignores case but leaves out the script
// being renamed, so "index" may become "Index".
TEST(TemplateEditorLogic, ScriptRenameInPlace) {
    using L = TFxnTemplateEditorLogic;
    struct Case {
        const char* name;
        QString oldName, newName;
        bool renamed;
        QString error;
    } cases[] = {
        {"nothing selected", "", "a.pas.html", false, L::kSelectScript},
        {"empty", "index.pas.html", "", false, ""},
        {"a slash", "index.pas.html", "sub/x.pas.html", false, ""},
        {"another script's name in another case", "index.pas.html", "TOPIC.PAS.HTML", false,
         L::kScriptNameUsed},
        {"without .pas.", "index.pas.html", "index.html", false, L::kScriptNameForm},
        {"its own name in another case", "index.pas.html", "Index.pas.html", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.logic.ShowTemplate(f.find("Mine", "html"));
        // Maps script name to content; it replaces whatever the template loaded, giving each case
        // the same two scripts.
        f.logic.Html().Scripts.Files = {{"index.pas.html", "A"}, {"topic.pas.html", "B"}};
        EXPECT_EQ(f.logic.RenameScript(c.oldName, c.newName), c.renamed);
        EXPECT_EQ(f.prompts.errors, c.error.isEmpty() ? QStringList() : QStringList({c.error}));
        // A refused rename must not mark the template as changed.
        EXPECT_EQ(f.logic.Modified(), c.renamed);
        if (c.renamed) {
            // The map's keys are case-sensitive, so the old spelling must be gone even when only
            // the case changed; the content "A" moves along.
            EXPECT_EQ(f.logic.Html().Scripts.Files.count(c.oldName), 0u);
            EXPECT_EQ(f.logic.Html().Scripts.Files.at(c.newName), "A");
        } else {
            EXPECT_EQ(f.logic.Html().Scripts.Files.size(), 2u);
        }
    }
}

// Edits a report template, saves it and shows it again to compare.
TEST(TemplateEditorLogic, ReportTemplatesLoadAndSave) {
    Fixture f;
    f.logic.ShowTemplate(f.find("Pdf Book", "pdf"));
    ASSERT_TRUE(f.logic.IsReport());
    // Pdf Book is a standard template, so the edits are made to a copy in the user's folder.
    ASSERT_FALSE(f.logic.Duplicate("Print", "pdf").name.isEmpty());
    f.logic.ShowTemplate(f.find("Print", "pdf"));
    f.logic.Report().PageInfo.SetPaperSize("A5");
    f.logic.Report().PageInfo.SetMarginTop(40);
    f.logic.Report().FontForTocLevels.Items[2].NumberingFormat = "n.n";
    f.logic.Report().HeadersInfo.Reset();
    f.logic.SetModified();
    ASSERT_TRUE(f.logic.SaveTemplate());
    // Shown anew before the checks, which also expect the flag to be clear after loading.
    f.logic.ShowTemplate(f.find("Print", "pdf"));
    EXPECT_EQ(f.logic.Report().PageInfo.PaperSize(), "A5");
    EXPECT_EQ(f.logic.Report().PageInfo.MarginTop(), 40);
    EXPECT_EQ(f.logic.Report().FontForTocLevels.Items[2].NumberingFormat, "n.n");
    EXPECT_FALSE(f.logic.Modified());
    // HTML templates are not report templates.
    f.logic.ShowTemplate(f.find("Mine", "html"));
    EXPECT_FALSE(f.logic.IsReport());

    const QStringList names = TFxnTemplateEditorLogic::PaperSizeNames();
    EXPECT_EQ(names.first(), "A3");
    EXPECT_EQ(names.last(), "Custom");
    // Counted from 0, right after "A3". An unknown name gives the last index, "Custom", instead of
    // -1.
    EXPECT_EQ(TFxnTemplateEditorLogic::PaperSizeIndex("A4"), 1);
    EXPECT_EQ(TFxnTemplateEditorLogic::PaperSizeIndex("Nonsense"), names.size() - 1);
}

// In a word template the header and the footer share the first-page and even-page settings, so
// changing one changes both and shows a warning; in pdf they are independent.
TEST(TemplateEditorLogic, WordLinksHeadersAndFootersPdfDoesNot) {
    using L = TFxnTemplateEditorLogic;
    struct Case {
        const char* name;
        const char* kind;
        bool headers, firstPage;
        // Expected both as the result of SetSpecific and as the state of the other side.
        bool linked;
        QString warning;
    } cases[] = {
        {"word first page header", "word", true, true, true, L::kLinkedFirstPage},
        {"word even pages footer", "word", false, false, true, L::kLinkedEvenPages},
        {"pdf first page header", "pdf", true, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // One operand must be a QString: two C strings would be compared by address, not by text.
        f.logic.ShowTemplate(f.find(c.kind == QString("word") ? "Word Book" : "Pdf Book", c.kind));
        ASSERT_FALSE(f.logic.Duplicate("Mine too", c.kind).name.isEmpty());
        f.logic.ShowTemplate(f.find("Mine too", c.kind));
        // Taken after the copy is shown, so that it refers to the copy's settings.
        auto& r = f.logic.Report();
        // Turns the stored "same as default" round, so true means a specific header or footer, as
        // in the argument of SetSpecific.
        const auto flag = [&](bool headers) {
            auto& info = headers ? r.HeadersInfo : r.FootersInfo;
            return !(c.firstPage ? info.FirstPageSameAsDefault : info.EvenPagesSameAsDefault);
        };
        EXPECT_EQ(f.logic.SetSpecific(c.headers, c.firstPage, true), c.linked);
        EXPECT_TRUE(flag(c.headers));
        EXPECT_EQ(flag(!c.headers), c.linked);
        EXPECT_EQ(f.prompts.warnings,
                  c.warning.isEmpty() ? QStringList() : QStringList({c.warning}));
        // Turning it off again follows the same way.
        f.prompts.warnings.clear();
        f.logic.SetSpecific(c.headers, c.firstPage, false);
        EXPECT_FALSE(flag(c.headers));
        // For word the link has to switch this side off again; for pdf it was never on.
        EXPECT_FALSE(flag(!c.headers));
        EXPECT_TRUE(f.logic.Modified());
    }
}

}  // namespace
