// The script editor's rules: the lines of a build and a run, the controls lock on every way
// out, the two modes, the check before the text is replaced, New, Load and Save, the scripts
// listing and the template script's name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "templates/Fxn.Cli.Services.Scripter.DWS.h"
#include "templates/u_Cli_GeneratorInfo.h"
#include "templates/u_Cli_ScriptEditorLogic.h"

using namespace fxn;

namespace {

// An editor window held in memory. The logic under test drives it through the view interface, and
// the tests set its fields beforehand and read them afterwards. Questions, errors and dialogs are
// recorded in the order they come, while the answers to them are prepared by the test.
class FakeView : public IFxnScriptEditorView {
public:
    QString text;
    bool modified = false;
    int caretLine = 0, caretColumn = 0;
    QStringList lines;
    QStringList errors;
    QStringList questions;
    std::vector<TFxnScriptAnswer> answers;  // given in turn; Cancel when none is left
    QString chosen;                         // the file the dialog answers
    // The flag is true for a save dialog and false for an open dialog; the second part is the
    // setup the logic asked for.
    std::vector<std::pair<bool, TFxnScriptFileDialog>> dialogs;

    QString Text() const override { return text; }
    void SetText(const QString& t) override {
        text = t;
        modified = true;  // as an editor does: the caller marks it unmodified
    }
    bool Modified() const override { return modified; }
    void SetModified(bool m) override { modified = m; }
    void SetCaret(int l, int c) override {
        caretLine = l;
        caretColumn = c;
    }
    void ClearLines() override { lines.clear(); }
    void AddLine(const QString& l) override { lines << l; }
    // Each question uses up one answer from the front. A question the test did not prepare gets
    // Cancel, the answer that stops an action, and still shows up in the count of questions.
    TFxnScriptAnswer Ask(const QString& q) override {
        questions << q;
        if (answers.empty()) return TFxnScriptAnswer::Cancel;
        const TFxnScriptAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void ShowError(const QString& m) override { errors << m; }
    // Gives the same file for load and save. An empty name plays the user cancelling the dialog.
    QString ChooseFile(bool isSave, const TFxnScriptFileDialog& d) override {
        dialogs.push_back({isSave, d});
        return chosen;
    }
};

// One editor ready for use: view, script host and logic wired together as a window would do it.
// The logic is built from the view, the host and the counters' callbacks, so it is declared after
// them. The callbacks and the print handler capture this, so an Editor must stay where it was
// built and not be copied or moved.
struct Editor {
    FakeView view;
    TFxnCliServiceScripter_DWS host;
    TFxnGeneratorInfo info;
    // The host is given the address of this pointer, not of info itself, so the pointer has to be
    // a field that lives as long as the script can run.
    TFxnGeneratorInfo* infoVar = &info;
    int locks = 0;     // held now
    int maxLocks = 0;  // the deepest nesting seen
    QString userFolder;
    TFxnScriptEditorLogic logic;
    TFxnScriptPrintEvent::Handler printed;

    explicit Editor(const QString& aUserFolder = QString())
        : userFolder(aUserFolder),
          logic(view, host, aUserFolder,
                TFxnScriptControlsLock{[this] { maxLocks = std::max(maxLocks, ++locks); },
                                       [this] { --locks; }}) {
        host.RegisterAll();
        host.SetVariableAddress_GeneratorInfo(&infoVar);
        // Sends what the script prints on to the logic. This is the path by which the text of a
        // PrintLn ends up among the view's lines.
        printed =
            container::makeDelegate<const QString&>([this](const QString& s) { logic.Printed(s); });
        host.OnPrint().Add(printed);
        // Puts the start text of a new script into the view, which is why tests find a text there
        // before they call New.
        logic.StartScriptMode();
    }
    // Members are destroyed in reverse order, so infoVar goes before the host. Clearing the
    // address first keeps the host from holding a pointer to a field that is gone.
    ~Editor() { host.SetVariableAddress_GeneratorInfo(nullptr); }
    // Plays the user typing: it changes the view directly, behind the back of the logic, and
    // leaves the text marked as modified.
    void type(const QString& t) {
        view.text = t;
        view.modified = true;
    }
};

// Creating an object of a class with an abstract method compiles, but with a warning. That gives a
// build that succeeds and still has one message to show.
const QString kWarned = QStringLiteral(
    "type TA = class procedure P; virtual; abstract; end;\nvar a: TA;\nbegin\n  a := "
    "TA.Create;\nend.");

// Each case compares the complete list of lines. In the expected lists a PrintLn gives its text
// and then an empty line, because the line end is printed too. A run holds a build inside it, so
// Done appears twice, once for each; when the build fails, the second Done comes without a Running
// line before it.
TEST(ScriptEditorLogic, BuildAndRunLines) {
    const QString done = QStringLiteral("[Info] Done.");
    struct Case {
        const char* name;
        QString script;
        bool run;
        bool result;
        QStringList expected;  // "*" ends a line that is matched by its start
    } cases[] = {
        {"build without messages",
         "begin end.",
         false,
         true,
         {"[Info] Building...", "[Info] Build successful with 0 messages", done}},
        {"build with one warning",
         kWarned,
         false,
         true,
         {"[Info] Building...", "[Info] Build successful with 1 messages", "[Warning] script(*",
          done}},
        {"build that fails",
         "begin x := ; end.",
         false,
         false,
         {"[Info] Building...", "[Error] 1 errors occurred while building script",
          "[Error] script(*", done}},
        {"run printing two lines",
         "begin PrintLn('one'); PrintLn('two'); end.",
         true,
         true,
         {"[Info] Building...", "[Info] Build successful with 0 messages", done,
          "[Info] Running...", "one", "", "two", "", done}},
        {"run raising an error",
         "begin raise Exception.Create('boom'); end.",
         true,
         false,
         {"[Info] Building...", "[Info] Build successful with 0 messages", done,
          "[Info] Running...", "[Error] *boom*", done}},
        {"run that does not build",
         "begin x := ; end.",
         true,
         false,
         {"[Info] Building...", "[Error] 1 errors occurred while building script",
          "[Error] script(*", done, done}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.type(c.script);
        // A leftover line that the build or run has to clear. If it stayed, the number of lines
        // would be one too high.
        e.view.lines << "left from before";
        const bool result = c.run ? e.logic.Run() : e.logic.Build();
        EXPECT_EQ(result, c.result);
        // Stops the test here on a wrong count, since the loop below uses the index of the
        // expected line to read the actual one.
        ASSERT_EQ(e.view.lines.size(), c.expected.size()) << e.view.lines.join("\n").toStdString();
        for (int i = 0; i < c.expected.size(); ++i) {
            const QString& want = c.expected[i];
            const QString& got = e.view.lines[i];
            if (want.endsWith('*')) {
                // Drops the closing star. "[Error] script(*" leaves "[Error] script(", which must
                // start the line. "[Error] *boom*" leaves "[Error] *boom", which is split at the
                // inner star: the line must start with "[Error] " and contain "boom" somewhere.
                // This keeps positions and the wording around the error out of the test.
                const QString stem = want.left(want.size() - 1);
                if (stem.contains('*'))
                    EXPECT_TRUE(got.startsWith(stem.section('*', 0, 0)) &&
                                got.contains(stem.section('*', 1)))
                        << got.toStdString();
                else
                    EXPECT_TRUE(got.startsWith(stem)) << got.toStdString();
                // A message carries its tag once.
                EXPECT_EQ(
                    got.count(QLatin1String("[Error] ")) + got.count(QLatin1String("[Warning] ")),
                    got.startsWith('[') ? 1 : 0);
            } else {
                EXPECT_EQ(got, want);
            }
        }
        // Each lock adds one and each release takes one away, so zero means they were balanced.
        // The cases include failed builds and a script that raises, so the ways out on error are
        // covered too.
        EXPECT_EQ(e.locks, 0) << "the controls come back";
        EXPECT_GE(e.maxLocks, 1);
        if (c.run) {
            // Run takes the first lock and the build inside it the second. A depth of 1 would mean
            // that the controls came free between the build and the run.
            EXPECT_EQ(e.maxLocks, 2) << "the run's lock holds across the build";
        }
    }
}

// The same page is built in both modes. As a plain script the HTML around the code is a syntax
// error; in template mode it is filtered out first and the code between the marks compiles.
TEST(ScriptEditorLogic, TemplateModeFiltersHtml) {
    const QString page = QStringLiteral("<html><body><% PrintLn('x'); %></body></html>");
    Editor script;
    script.type(page);
    EXPECT_FALSE(script.logic.Build());
    Editor tmpl;
    tmpl.logic.StartTemplateScript("page.pas.html", page, nullptr);
    // The view marks any text it is given as modified, so an unmodified view here proves that the
    // logic resets the mark after setting the text.
    EXPECT_TRUE(tmpl.view.text == page && !tmpl.view.modified);
    EXPECT_EQ(tmpl.view.caretLine, 1);
    EXPECT_TRUE(tmpl.logic.Build());
    EXPECT_FALSE(tmpl.logic.Run()) << "a template script is built, never run";
}

TEST(ScriptEditorLogic, NewScript) {
    Editor e;
    EXPECT_EQ(e.view.text, "begin\r\n  \r\nend.");
    EXPECT_EQ(e.view.caretLine, 2);
    EXPECT_EQ(e.view.caretColumn, 1);
    EXPECT_FALSE(e.view.modified);
    e.type("begin PrintLn('changed'); end.");
    // No drops the changed text without saving, so New goes on and the start text is back.
    e.view.answers = {TFxnScriptAnswer::No};
    e.logic.New();
    EXPECT_EQ(e.view.questions.size(), 1);
    EXPECT_EQ(e.view.text, "begin\r\n  \r\nend.");
}

// Check decides whether the text in the editor may be replaced. In script mode the modified flag
// alone brings up the question; the text here is still the start text.
TEST(ScriptEditorLogic, CheckInScriptMode) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool modified;
        TFxnScriptAnswer answer;
        bool canSave;
        TFxnScriptCheck expected;
        bool asked;
    } cases[] = {
        {"unmodified goes on without asking", false, TFxnScriptAnswer::Cancel, true,
         TFxnScriptCheck::Go, false},
        {"Cancel stops", true, TFxnScriptAnswer::Cancel, true, TFxnScriptCheck::Stop, true},
        {"No goes on", true, TFxnScriptAnswer::No, true, TFxnScriptCheck::Go, true},
        {"Yes saves and goes on", true, TFxnScriptAnswer::Yes, true, TFxnScriptCheck::Go, true},
        {"Yes whose save fails stops", true, TFxnScriptAnswer::Yes, false, TFxnScriptCheck::Stop,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.view.modified = c.modified;
        e.view.answers = {c.answer};
        // The script has no file yet, so Yes leads through the save dialog to this name. The
        // second path lies in a folder that does not exist, which makes the write fail and Check
        // stop.
        e.view.chosen = c.canSave ? dir.filePath("saved.pas") : dir.filePath("no/such/x.pas");
        // The name given is empty and Check can still answer Go: the name rules of template mode
        // do not apply to a script.
        EXPECT_EQ(e.logic.Check(false, QString()), c.expected);
        EXPECT_EQ(e.view.questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(e.view.questions[0],
                      "The current project has been modified. Do you want to save it first ?");
        }
    }
}

// In template mode Check depends on how the window closes. With OK nothing is asked, but the name
// is checked even if the text is unchanged. Without OK an unchanged text passes whatever the name,
// a changed one asks, and the name is checked only after Yes, which then counts as OK.
TEST(ScriptEditorLogic, CheckAndNamesInTemplateMode) {
    const QStringList others = {"other.pas.html"};
    // Answers true when the name is free. The template's own name is not in the list, so keeping
    // page.pas.html is accepted.
    const auto unique = [others](const QString& n) { return !others.contains(n); };
    const QString empty = TFxnScriptEditorLogic::kNameEmpty;
    const QString used = TFxnScriptEditorLogic::kNameUsed;
    const QString form = TFxnScriptEditorLogic::kNameForm;
    struct Case {
        const char* name;
        bool closingWithOk;
        bool textChanged;
        QString nameField;
        TFxnScriptAnswer answer;
        TFxnScriptCheck expected;
        QString error;
    } cases[] = {
        {"Save with a good name", true, true, "script.pas.html", TFxnScriptAnswer::Cancel,
         TFxnScriptCheck::Go, ""},
        {"Save with the extension first", true, true, "script.html.pas", TFxnScriptAnswer::Cancel,
         TFxnScriptCheck::Stop, form},
        {"Save with an empty name", true, true, "   ", TFxnScriptAnswer::Cancel,
         TFxnScriptCheck::Stop, empty},
        {"Save with another script's name", true, true, "other.pas.html", TFxnScriptAnswer::Cancel,
         TFxnScriptCheck::Stop, used},
        {"a rename alone onto another script is refused", true, false, "other.pas.html",
         TFxnScriptAnswer::Cancel, TFxnScriptCheck::Stop, used},
        {"Save of nothing changed", true, false, "page.pas.html", TFxnScriptAnswer::Cancel,
         TFxnScriptCheck::Go, ""},
        {"closing unchanged", false, false, "bad", TFxnScriptAnswer::Cancel, TFxnScriptCheck::Go,
         ""},
        {"closing changed, Cancel", false, true, "page.pas.html", TFxnScriptAnswer::Cancel,
         TFxnScriptCheck::Stop, ""},
        {"closing changed, No drops the changes", false, true, "bad", TFxnScriptAnswer::No,
         TFxnScriptCheck::Go, ""},
        {"closing changed, Yes closes with OK", false, true, "page.pas.html", TFxnScriptAnswer::Yes,
         TFxnScriptCheck::GoWithOk, ""},
        {"closing changed, Yes with a bad name stays", false, true, "page.html",
         TFxnScriptAnswer::Yes, TFxnScriptCheck::Stop, form},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.logic.StartTemplateScript("page.pas.html", "<% %>", unique);
        // Typing sets the modified mark; without it the text stays as StartTemplateScript left it.
        if (c.textChanged) e.type("<% PrintLn('x'); %>");
        e.view.answers = {c.answer};
        EXPECT_EQ(e.logic.Check(c.closingWithOk, c.nameField), c.expected);
        // value(0) gives an empty string when no error was shown, which matches the cases that
        // expect none.
        EXPECT_EQ(e.view.errors.value(0), c.error);
        EXPECT_EQ(e.view.questions.size(), (!c.closingWithOk && c.textChanged) ? 1 : 0);
    }
    // The name field's own check on Enter trims the name and applies the same rules.
    Editor e;
    e.logic.StartTemplateScript("page.pas.html", "", unique);
    EXPECT_EQ(e.logic.NameError("  page.pas.html  "), "");
    // The trailing space must go before the comparison, or "other.pas.html " would pass as a free
    // name.
    EXPECT_EQ(e.logic.NameError("other.pas.html "), used);
    EXPECT_EQ(e.logic.NameError(""), empty);
}

// Creates the parent folders as needed and returns the path, so a file can be made and named in
// one expression.
QString write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Opened without text mode, so the bytes come back as stored and a test can tell \r\n from \n.
QByteArray read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// One editor goes through load, save, New and save again, and the steps build on each other: the
// file name and the recorded dialogs carry over from one to the next.
TEST(ScriptEditorLogic, LoadAndSave) {
    QTemporaryDir dir;
    const QString user = dir.filePath("user");
    Editor e(user);
    // Load: the dialog is set up for scripts in the user folder.
    e.view.chosen = write(dir.filePath("crlf.pas"), "begin\r\n  PrintLn('a');\r\nend.");
    e.logic.Load();
    ASSERT_EQ(e.view.dialogs.size(), 1u);
    // A reference into the vector of dialogs. It is valid until the next dialog is added, so it is
    // read before the saves further down.
    const TFxnScriptFileDialog& d = e.view.dialogs[0].second;
    EXPECT_FALSE(e.view.dialogs[0].first);
    EXPECT_EQ(d.DefaultExt, "pas");
    EXPECT_EQ(d.Filter, "Folionix Script file  (*.pas)|*.pas|All Files  (*.*)|*.*");
    EXPECT_EQ(d.FilterIndex, 1);
    EXPECT_EQ(d.InitialDir, user);
    EXPECT_EQ(e.logic.CurrentFileName(), e.view.chosen);
    EXPECT_FALSE(e.view.modified);
    // Save keeps the file's line ends; an unmodified text is not written.
    EXPECT_TRUE(e.logic.Save());
    // Typed with \n only, while the loaded file had \r\n. The save has to bring the line ends back
    // to those of the file, as the next read shows.
    e.type("begin\n  PrintLn('b');\nend.");
    EXPECT_TRUE(e.logic.Save());
    EXPECT_EQ(read(e.view.chosen), "begin\r\n  PrintLn('b');\r\nend.");
    EXPECT_FALSE(e.view.modified);
    EXPECT_EQ(e.view.dialogs.size(), 1u) << "a named script saves without the dialog";

    // A new script asks for a file; cancelling saves nothing and is no failure.
    e.logic.New();
    e.type("begin\nend.");
    // An empty choice is a cancelled dialog. Save answers true, yet the text must stay modified,
    // because nothing has reached a file.
    e.view.chosen.clear();
    EXPECT_TRUE(e.logic.Save());
    EXPECT_TRUE(e.view.modified);
    e.view.chosen = dir.filePath("new.pas");
    EXPECT_TRUE(e.logic.Save());
    EXPECT_TRUE(e.view.dialogs.back().first);
    // No file was loaded after New, so there are no line ends to follow and the \n goes out as
    // typed.
    EXPECT_EQ(read(dir.filePath("new.pas")), "begin\nend.");

    // A failed write is reported and the text stays modified.
    Editor f(user);
    f.type("begin end.");
    f.view.chosen = dir.filePath("missing/folder/x.pas");
    EXPECT_FALSE(f.logic.Save());
    ASSERT_EQ(f.view.errors.size(), 1);
    EXPECT_TRUE(f.view.errors[0].startsWith("An error occurred while saving the file: \""));
    // The mark has to survive a failed write, or a later check would let the text be replaced
    // without asking.
    EXPECT_TRUE(f.view.modified);
}

TEST(ScriptEditorLogic, ScriptsListingAndOpening) {
    QTemporaryDir dir;
    const QString sys = dir.filePath("system"), user = dir.filePath("user");
    // Written before a.pas, so the expected order comes from sorting and not from the order of
    // creation. The text file and the script in the subfolder are there to be left out.
    write(sys + "/b.pas", "begin PrintLn('b'); end.");
    write(sys + "/a.pas", "begin end.");
    write(sys + "/notes.txt", "x");
    write(sys + "/sub/deep.pas", "begin end.");
    write(user + "/mine.pas", "begin end.");
    // Marks a separator with two dashes, so headings and scripts can be compared in one plain
    // list.
    const auto captions = [](const std::vector<TFxnScriptMenuEntry>& list) {
        QStringList out;
        for (const auto& e : list) out << (e.IsSeparator ? "--" + e.Caption : e.Caption);
        return out;
    };
    EXPECT_EQ(captions(FxnListScripts(sys, user)),
              QStringList({"--System scripts", "a.pas", "b.pas", "--User scripts", "mine.pas"}));
    // A folder that does not exist gives neither entries nor its heading.
    EXPECT_EQ(captions(FxnListScripts(dir.filePath("none"), user)),
              QStringList({"--User scripts", "mine.pas"}));
    // Index 0 is the heading and 1 is a.pas, so 2 is b.pas.
    EXPECT_EQ(FxnListScripts(sys, user)[2].Path, sys + "/b.pas");

    // Opening from the listing: a missing file is reported, nothing loaded.
    Editor e(user);
    e.logic.OpenScript(sys + "/gone.pas");
    EXPECT_EQ(e.view.errors.value(0), "File \"" + sys + "/gone.pas\" doesn't exist");
    // The start text is still there: the file is looked for before the current text is touched.
    EXPECT_EQ(e.view.text, "begin\r\n  \r\nend.");
    e.logic.OpenScript(sys + "/b.pas");
    EXPECT_EQ(e.view.text, "begin PrintLn('b'); end.");
    // The run when shown: a missing file is reported; a script that runs answers true.
    EXPECT_FALSE(e.logic.LoadAndRun(sys + "/gone.pas"));
    // One error from OpenScript and one from LoadAndRun, as both report the missing file.
    EXPECT_EQ(e.view.errors.size(), 2);
    EXPECT_TRUE(e.logic.LoadAndRun(sys + "/b.pas"));
    EXPECT_TRUE(e.view.lines.contains("b"));
    EXPECT_EQ(e.locks, 0);
}

TEST(ScriptEditorLogic, CancelledRunEndsAndUnlocks) {
    // A signal sets the flag the slot holds while the window's script runs: here the script's
    // own output does, as a signal arriving mid-run would.
    Editor e;
    // The loop has no end of its own, so the test finishes only if the cancel flag really stops
    // the script.
    e.type("begin\n  while True do PrintLn('tick');\nend.");
    std::atomic<bool>* seen = nullptr;
    bool onlyCancels = false;
    // Runs inside the script's PrintLn, while the run is under way, and reads the slot and the
    // signal mode at that moment. They are checked after the run, when both have been reset.
    auto cancel = container::makeDelegate<const QString&>([&](const QString&) {
        seen = FxnRunningScriptCancel().load();
        onlyCancels = FxnSignalOnlyCancelsScript().load();
        if (seen) seen->store(true);
    });
    e.host.OnPrint().Add(cancel);
    EXPECT_FALSE(e.logic.Run());
    // The slot has to point to this host's own flag, otherwise a signal would set a flag that the
    // running script does not look at.
    EXPECT_EQ(seen, &e.host.CancelFlag());
    EXPECT_TRUE(onlyCancels) << "the program and the project stay open";
    EXPECT_EQ(FxnRunningScriptCancel().load(), nullptr) << "the slot is emptied after the run";
    EXPECT_FALSE(FxnSignalOnlyCancelsScript().load());
    // A cancelled run still closes its output with the Done line, like a run that ends by itself.
    EXPECT_EQ(e.view.lines.last(), "[Info] Done.");
    EXPECT_EQ(e.locks, 0);
    // The next run starts uncancelled.
    e.host.OnPrint().Remove(cancel);
    // The handler above must be removed by now, since the first line printed would set the flag
    // again and cancel this run too.
    e.type("begin PrintLn('again'); end.");
    EXPECT_TRUE(e.logic.Run());
}

}  // namespace
