// The command line: options into the option models, error lines, usage texts.
#include <gtest/gtest.h>

#include <QDir>

#include "FakeConsole.h"
#include "QtPrint.h"
#include "core/Fxn.Cli.Options.Build.h"
#include "core/Fxn.Cli.Options.Global.h"
#include "core/Fxn.Cli.Options.Script.h"
#include "core/Fxn.Cli.Services.CommandLine.h"
#include "core/Fxn.Cli.Services.Logging.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Settings.h"

using namespace fxn;

namespace {

// Feeds argument lists to the command-line parser and checks what reaches the global, build and
// script option models, the error text, the warnings and the usage text on a recording console.
// Each test has its own container; the pointers are borrowed from it and are set in SetUp once it
// has been built. Parse runs on one parser instance, so a test that calls it several times also
// sees which state carries over: option models keep their values until something sets them again,
// while errors, warnings and the command word start afresh.
struct CommandLineFixture : ::testing::Test {
    container::Container c;
    IFxnCliOptionsGlobal* global = nullptr;
    IFxnCliOptionsBuild* build = nullptr;
    IFxnCliOptionsScript* script = nullptr;
    IFxnServiceSettings* store = nullptr;
    FakeConsole* console = nullptr;
    IFxnCliServiceCommandLine* cmd = nullptr;

    void SetUp() override {
        options_build::RegisterTypes(c);
        options_global::RegisterTypes(c);
        options_script::RegisterTypes(c);
        services_debuglogging::RegisterTypes(c);
        services_settings::RegisterTypes(c);
        // Registered under the console interface, so whatever resolves that interface gets the
        // recorder and not a terminal.
        c.registerSingleton<IFxnCliServiceConsole, FakeConsole>("FakeConsole");
        services_logging::RegisterTypes(c);
        services_commandline::RegisterTypes(c);
        c.build();
        global = &c.resolve<IFxnCliOptionsGlobal>();
        build = &c.resolve<IFxnCliOptionsBuild>();
        script = &c.resolve<IFxnCliOptionsScript>();
        store = &c.resolve<IFxnServiceSettings>();
        // Casts from the interface back to the recording class to reach its lines and pause count;
        // the result would be null if another class were registered for the interface.
        console = dynamic_cast<FakeConsole*>(&c.resolve<IFxnCliServiceConsole>());
        cmd = &c.resolve<IFxnCliServiceCommandLine>();
        // Gives every test the same starting point, with silent mode off.
        global->SetIsSilent(false);
    }
    // The parser takes no list itself: it works on the process arguments, which therefore have to
    // be set first. The list holds no program name, so its first entry is the one that error lines
    // call argument 1.
    bool Parse(const QStringList& args) {
        FxnSetProcessArguments(args);
        return cmd->Parse();
    }
};

}  // namespace

// The name may follow "-", "--" or "@", be long or short and in any case. Double or single quotes
// around the value are dropped, so -Log="/tmp/a.log" gives /tmp/a.log.
TEST_F(CommandLineFixture, TheLogOptionInEveryForm) {
    const char* forms[] = {"-log=/tmp/a.log", "--LOG=/tmp/a.log",    "@log=/tmp/a.log",
                           "-l=/tmp/a.log",   "-Log=\"/tmp/a.log\"", "-log='/tmp/a.log'"};
    for (const char* f : forms) {
        // The model keeps the path of the previous form, which is the same text; without clearing
        // it a form that sets nothing would still pass.
        global->SetLogFilePath(QString());
        EXPECT_TRUE(Parse({QString::fromUtf8(f)})) << f << cmd->GetErrorText().toStdString();
        EXPECT_EQ(global->GetLogFilePath(), QStringLiteral("/tmp/a.log")) << f;
    }
}

// A slash does not introduce an option, since absolute paths begin with one. The word fills the
// project path, blanks included, and the option after it is still read.
TEST_F(CommandLineFixture, ASlashWordIsAPathNotAnOption) {
    EXPECT_TRUE(Parse({QStringLiteral("/home/u/My Project.fxn"), QStringLiteral("-v")}));
    EXPECT_EQ(global->GetProjectPath(), QStringLiteral("/home/u/My Project.fxn"));
    EXPECT_TRUE(global->GetIsVerbose());
}

TEST_F(CommandLineFixture, ErrorLines) {
    // The errors field is the complete expected text, with the newline that ends each line, so an
    // extra line fails a case as well.
    struct Case {
        QStringList args;
        const char* errors;
    };
    // Positions count every word from 1, options and the command word included: in "-s build
    // --frobnicate" the bad option is argument 3. Build options are unknown before the command
    // word, so "-only=Web build" fails although build follows. In "a.fxn b.fxn" the first word has
    // taken the project path and the second has nowhere to go. Parsing goes on after an error, so
    // two bad words give two lines in argument order.
    const Case cases[] = {
        {{"-log"}, "Option [log] expected a following =<value> but none was found (argument 1)\n"},
        {{"--log="},
         "Option [log] expected a following =<value> but none was found (argument 1)\n"},
        {{"-x=Web"}, "Unknown command line option : -x=Web (argument 1)\n"},
        {{"-only=Web", "build"}, "Unknown command line option : -only=Web (argument 1)\n"},
        {{"a.fxn", "b.fxn"}, "Unknown option : b.fxn (argument 2)\n"},
        {{"build", "extra"},
         "Unknown option : extra (argument 2, after the command word \"build\")\n"},
        {{"-s", "build", "--frobnicate"},
         "Unknown command line option : --frobnicate (argument 3, after the command word "
         "\"build\")\n"},
        {{"-silent=maybe"},
         "Error setting option : silent to maybe : Invalid value, not boolean (argument 1)\n"},
        {{"-nope", "-log"},
         "Unknown command line option : -nope (argument 1)\n"
         "Option [log] expected a following =<value> but none was found (argument 2)\n"},
        // After "--" every word is a bare word: a second one has no option to fill.
        {{"--", "-a.fxn", "-s"}, "Unknown option : -s (argument 3)\n"},
    };
    for (const Case& k : cases) {
        EXPECT_FALSE(Parse(k.args)) << k.args.join(' ').toStdString();
        EXPECT_TRUE(cmd->GetHasErrors());
        // An exact match also shows that the errors of the previous case are gone, as all cases
        // share one parser.
        EXPECT_EQ(cmd->GetErrorText(), QString::fromUtf8(k.errors))
            << k.args.join(' ').toStdString();
    }
}

// The usual spellings beside the documented ones: long names after "--", "-V" told from "-v"
// by its case, and "--" ending the options so that a project path may begin with "-".
TEST_F(CommandLineFixture, LongNamesVersionAndTheEndOfOptions) {
    // Global options and the project path stand before the command word and build options after
    // it. The output value is split at its colon into the build name Web and the path /out.
    ASSERT_TRUE(Parse({"--silent", "p.fxn", "build", "--only=Web", "--output=Web:/out"}));
    EXPECT_TRUE(global->GetIsSilent());
    EXPECT_EQ(build->GetOnly(), QStringList{"Web"});
    EXPECT_EQ(build->GetOutputOverrides().Value(QStringLiteral("Web")), QStringLiteral("/out"));
    EXPECT_FALSE(cmd->GetShowVersion());

    struct Case {
        QStringList args;
        bool version;
        bool verbose;
    };
    // Case matters only for the single letter: -V asks for the version and -v for verbose mode,
    // while -VERSION means the same as --version. After "--" the word -V is a bare word, so
    // neither flag is set.
    const Case cases[] = {
        {{"-V"}, true, false}, {{"--version"}, true, false},   {{"-VERSION"}, true, false},
        {{"-v"}, false, true}, {{"build", "-V"}, true, false}, {{"--", "-V"}, false, false},
    };
    for (const Case& k : cases) {
        // Verbose mode stays in the model from one parse to the next, so it is cleared by hand.
        // The version flag is not, and "-v" expects false right after "-VERSION" gave true, so
        // Parse has to clear that flag itself.
        global->SetIsVerbose(false);
        EXPECT_TRUE(Parse(k.args)) << k.args.join(' ').toStdString();
        EXPECT_EQ(cmd->GetShowVersion(), k.version) << k.args.join(' ').toStdString();
        EXPECT_EQ(global->GetIsVerbose(), k.verbose) << k.args.join(' ').toStdString();
    }
    // "build -v" stays the variable override of the build command.
    ASSERT_TRUE(Parse({"build", "-v=Name:1"}));
    EXPECT_EQ(build->GetVariableOverrides().Value(QStringLiteral("Name")), QStringLiteral("1"));

    // Only option reading ends at "--": the first bare word after it still fills the project path
    // and "build" is still taken as the command word.
    ASSERT_TRUE(Parse({"--", "-draft.fxn", "build"}));
    // The path has been made absolute, so just its end is compared.
    EXPECT_TRUE(global->GetProjectPath().endsWith(QStringLiteral("/-draft.fxn")));
    EXPECT_EQ(cmd->GetCommand(), QStringLiteral("build"));
}

// A value has to be joined to its option with "=". Here -log alone is an error and Parse returns
// false, yet reading continues and run.log, the first bare word, becomes the project path.
TEST_F(CommandLineFixture, ALogValueAsASeparateWordIsTheProjectPath) {
    EXPECT_FALSE(Parse({QStringLiteral("-log"), QStringLiteral("run.log")}));
    EXPECT_EQ(global->GetProjectPath(),
              QDir::current().absoluteFilePath(QStringLiteral("run.log")));
}

// The same letter changes meaning at the command word: -v before it is verbose mode, -v=Version:2
// after it is a variable override. The command word is found in any case and reported in lower
// case, and a global option such as -silent is still accepted behind it.
TEST_F(CommandLineFixture, CommandOptionsOnlyAfterTheCommandWord) {
    ASSERT_TRUE(Parse({QStringLiteral("p.fxn"), QStringLiteral("-v"), QStringLiteral("BUILD"),
                       QStringLiteral("-x=Web"), QStringLiteral("-only=Pdf"),
                       QStringLiteral("-v=Version:2"), QStringLiteral("-statuses=Web:A"),
                       QStringLiteral("-u=Web:B,C"), QStringLiteral("-o=Web:/out/site"),
                       QStringLiteral("-silent")}))
        << cmd->GetErrorText().toStdString();
    EXPECT_EQ(cmd->GetCommand(), QStringLiteral("build"));
    EXPECT_TRUE(global->GetIsVerbose());
    EXPECT_TRUE(global->GetIsSilent());
    // Both spellings feed one list, in the order given.
    EXPECT_EQ(build->GetOnly(), (QStringList{"Web", "Pdf"}));
    EXPECT_EQ(build->GetVariableOverrides().Value(QStringLiteral("Version")), QStringLiteral("2"));
    // The second list for a build replaces the first instead of extending it: Web:A and then
    // Web:B,C leaves B and C. The build name is looked up without regard to case.
    EXPECT_EQ(build->GetStatusesOverrides().Value(QStringLiteral("web")), (QStringList{"B", "C"}));
    EXPECT_EQ(build->GetOutputOverrides().Value(QStringLiteral("Web")),
              QStringLiteral("/out/site"));
}

// The import command takes every bare word after it as a file or folder, in order, and the
// import dialog's choices as options.
TEST_F(CommandLineFixture, ImportTakesItsFilesInOrderAndTheDialogsChoices) {
    struct Case {
        QStringList args;
        QStringList paths;
        bool split;
        bool fontSize;
        int levels;
        bool subFolders;
        bool systemChm;
    };
    // The word before "import" is the project path and is not part of Paths; the files are kept as
    // typed. With no options there is no splitting, 9 levels and no subfolders. The value outline
    // turns splitting on alone, while FontSize sets the font size flag too. After "--" a name such
    // as -odd.md counts as a file.
    const Case cases[] = {
        {{"m.fxn", "import", "a.md"}, {"a.md"}, false, false, 9, false, false},
        {{"m.fxn", "import", "a.md", "b.docx", "docs"},
         {"a.md", "b.docx", "docs"},
         false,
         false,
         9,
         false,
         false},
        {{"m.fxn", "import", "--split=outline", "--levels=2", "a.md"},
         {"a.md"},
         true,
         false,
         2,
         false,
         false},
        {{"m.fxn", "import", "a.md", "-p=FontSize", "-n=3"}, {"a.md"}, true, true, 3, false, false},
        {{"m.fxn", "import", "docs", "-subfolders", "-sc"}, {"docs"}, false, false, 9, true, true},
        {{"m.fxn", "import", "--", "-odd.md"}, {"-odd.md"}, false, false, 9, false, false},
    };
    for (const Case& k : cases) {
        // Names the arguments in every failure below, since the field checks do not print them.
        SCOPED_TRACE(k.args.join(' ').toStdString());
        ASSERT_TRUE(Parse(k.args)) << cmd->GetErrorText().toStdString();
        EXPECT_EQ(cmd->GetCommand(), QStringLiteral("import"));
        const TFxnCliImportOptions& o = cmd->GetImportOptions();
        EXPECT_EQ(o.Paths, k.paths);
        EXPECT_EQ(o.Split, k.split);
        EXPECT_EQ(o.SplitByFontSize, k.fontSize);
        // The case with docs expects 9 again right after -n=3, so each parse has to start from
        // default import options.
        EXPECT_EQ(o.SplitLevels, k.levels);
        EXPECT_EQ(o.IncludeSubFolders, k.subFolders);
        EXPECT_EQ(o.ChmDecompilerUseSystem, k.systemChm);
    }
    // An unknown split word, a level of 0 and a level that is not a number all make the parse
    // fail.
    for (const QStringList& wrong : {QStringList{"m.fxn", "import", "-split=pages", "a.md"},
                                     QStringList{"m.fxn", "import", "-levels=0", "a.md"},
                                     QStringList{"m.fxn", "import", "-levels=x", "a.md"}}) {
        EXPECT_FALSE(Parse(wrong)) << wrong.join(' ').toStdString();
        // Checks just the part of the message that names the command word, not the wording of each
        // refusal.
        EXPECT_TRUE(
            cmd->GetErrorText().contains(QLatin1String("after the command word \"import\"")))
            << cmd->GetErrorText().toStdString();
    }
    // Another command still refuses a second bare word.
    EXPECT_FALSE(Parse({"m.fxn", "build", "a.md"}));
}

// Under script, -x carries inline code, where under build it names a build to include. Brackets
// and the semicolon in the value come through unchanged.
TEST_F(CommandLineFixture, ScriptOptionsAndAliasesAreNotCommands) {
    ASSERT_TRUE(Parse({QStringLiteral("script"), QStringLiteral("-x=print(1);"),
                       QStringLiteral("-file=/tmp/s.pas")}));
    EXPECT_EQ(cmd->GetCommand(), QStringLiteral("script"));
    EXPECT_EQ(script->GetScriptContent(), QStringLiteral("print(1);"));
    EXPECT_EQ(script->GetScriptFileName(), QStringLiteral("/tmp/s.pas"));
    // There is no short form of a command word: "b" is accepted as a plain bare word. The command
    // is empty afterwards, although the parse before it had set "script".
    EXPECT_TRUE(Parse({QStringLiteral("b")}));
    EXPECT_TRUE(cmd->GetCommand().isEmpty());
}

// A switch without a value means true, and "off" means false.
TEST_F(CommandLineFixture, SwitchValues) {
    EXPECT_TRUE(Parse({QStringLiteral("-silent=off")}));
    EXPECT_FALSE(global->GetIsSilent());
    EXPECT_TRUE(Parse({QStringLiteral("-ss")}));
    EXPECT_TRUE(global->GetIsVerySilent());
    // Silent mode was switched off by the previous parse, so its true value here comes from -ss,
    // which sets both flags.
    EXPECT_TRUE(global->GetIsSilent());
}

TEST_F(CommandLineFixture, OnlyATrueResetClearsTheStore) {
    store->SetSettingValue(QStringLiteral("ScriptEditor"), QStringLiteral("Font"),
                           QStringLiteral("Mono"));
    // The option is present but false, so the stored font has to survive.
    EXPECT_TRUE(Parse({QStringLiteral("-reset=false")}));
    EXPECT_FALSE(global->GetResetSettings());
    EXPECT_EQ(
        store->GetSettingValueAsString(QStringLiteral("ScriptEditor"), QStringLiteral("Font"), {}),
        QStringLiteral("Mono"));
    // The store is already empty when Parse returns: the clearing happens while the options are
    // read, not in a later step.
    EXPECT_TRUE(Parse({QStringLiteral("-r")}));
    EXPECT_TRUE(global->GetResetSettings());
    EXPECT_TRUE(
        store->GetSettingValueAsString(QStringLiteral("ScriptEditor"), QStringLiteral("Font"), {})
            .isEmpty());
    // The count is on the concrete settings class, hence the cast. It stands at exactly 1 after
    // both parses.
    EXPECT_EQ(dynamic_cast<TFxnServiceSettings*>(store)->LockLoadCount(), 1);
}

// The command name is matched in any case, so "Build" prints the usage of build.
TEST_F(CommandLineFixture, UsageOfTheBuildCommand) {
    cmd->DisplayUsage(QStringLiteral("Build"), false);
    // Compared line by line, column padding included, so a new option or a reworded description
    // has to be entered here. Options are sorted by long name, with the nameless project path
    // first. The letter -v is listed twice, as verbose among the global options and as variable
    // among the command options, since its meaning depends on its place.
    const QStringList expected = {
        "usage : fxn7 [project] [global-options] build [command-options]",
        "",
        "  Build a project",
        "    Build a specific Folionix project from the command line",
        "",
        "global options :",
        " -             (-)   Project path",
        " -help         (-h)  Help on this software",
        " -log          (-l)  Log file path",
        " -openhelpctx  (-oc) Open help context",
        " -openhelpid   (-oi) Open help ID",
        " -reset        (-r)  Reset Folionix settings",
        " -silent       (-s)  Silent mode",
        " -verbose      (-v)  Verbose mode",
        " -version      (-V)  Show the version and exit",
        " -verysilent   (-ss) Very silent mode",
        "",
        "command options :",
        " -except       (-e)  Except specified build names",
        " -full         (-f)  Write every file again",
        " -help         (-h)  Help on this command",
        " -jobs         (-j)  Jobs of each build (1: one at a time)",
        " -only         (-x)  Only specified build names",
        " -output       (-o)  Override output path",
        " -statuses     (-u)  Override statuses",
        " -tags         (-a)  Override tags",
        " -template     (-t)  Override template",
        " -variable     (-v)  Override variable",
        "",
        "Options may also be written --name or --name=value; \"--\" ends them.",
        "",
        "exit codes :",
        " 0  success",
        " 1  error: the command line, a project or file refused, a failed or stopped command",
        " 2  stopped by a signal before the command started",
    };
    EXPECT_EQ(console->lines, expected);
    EXPECT_EQ(console->pauses, 0);  // the terminal keeps the usage: no key to wait for
}

// Silent mode does not hold back a usage that was asked for.
TEST_F(CommandLineFixture, UsageOfTheScriptCommandWithoutWaitingWhenSilent) {
    global->SetIsSilent(true);
    cmd->DisplayUsage(QStringLiteral("script"), false);
    // Ends the test here if there are fewer lines, because at(3) needs a fourth entry.
    ASSERT_GE(console->lines.size(), 4);
    EXPECT_EQ(console->lines.at(3),
              QStringLiteral("    Automate project creation or modification by targeting "
                             "Folionix's API via a script"));
    // Counted from the end: three option lines, then a blank, the note on spellings, a blank, the
    // heading and three exit codes make 10. A change to that closing part shifts this window.
    EXPECT_EQ(console->lines.mid(console->lines.size() - 10, 3),
              (QStringList{" -execute      (-x)  Execute inline script code",
                           " -file         (-f)  Load and run script from file",
                           " -help         (-h)  Help on this command"}));
    EXPECT_EQ(console->pauses, 0);
}

// A single-value option given again keeps the last value, with a warning naming it; options that
// collect values, and per-build overrides for different builds, repeat silently.
TEST_F(CommandLineFixture, RepeatedSingleValueOptionsWarn) {
    struct Case {
        QStringList args;
        QStringList warnings;
    };
    // The warning names the option as it was typed the second time, so -log and then -l warns
    // about l. Each repeat gives its own warning, hence two for three script values. The global -v
    // before the command word and -verbose after it are one option. Overrides clash only for the
    // same build, in any case: Web:A and web:B warn, Web:A and Pdf:B do not.
    const Case cases[] = {
        {{"-log=a.log", "-l=b.log"}, {"Option [l] given more than once: the last value is used"}},
        {{"script", "-x=A;", "-execute=B;", "-x=C;"},
         {"Option [execute] given more than once: the last value is used",
          "Option [x] given more than once: the last value is used"}},
        {{"-v", "build", "-verbose"},
         {"Option [verbose] given more than once: the last value is used"}},
        {{"build", "-u=Web:A", "-statuses=web:B"},
         {"Option [statuses] given more than once: the last value is used"}},
        {{"build", "-only=Web", "-x=Pdf", "-u=Web:A", "-u=Pdf:B", "-a=Web:x", "-t=Web:T"}, {}},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(Parse(k.args)) << cmd->GetErrorText().toStdString();
        // The last case expects no warnings after one that gave a warning, so a parse has to drop
        // the old ones.
        EXPECT_EQ(cmd->GetWarnings(), k.warnings) << k.args.join(' ').toStdString();
    }
    // The script case gave A;, B; and C; in turn. The cases after it set no script content, so the
    // last value is still in the model.
    EXPECT_EQ(script->GetScriptContent(), QStringLiteral("C;"));
}
