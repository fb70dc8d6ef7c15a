// The script host service: loading, compiling, running, running one function, messages, output,
// the HTML filter, the API registration and the system unit's routines.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "templates/Fxn.Cli.Services.Scripter.DWS.h"
#include "templates/u_Cli_GeneratorInfo.h"

using namespace fxn;

namespace {

// A host with the API registered and its output collected. The handler captures this object's
// address, so a Host must stay where it was built.
struct Host {
    TFxnCliServiceScripter_DWS host;
    QStringList printed;
    TFxnScriptPrintEvent::Handler handler;
    // The host receives the address of this pointer, not its value, so a test can set it later
    // without registering again.
    TFxnGeneratorInfo* info = nullptr;
    Host() {
        host.RegisterAll();
        host.SetVariableAddress_GeneratorInfo(&info);
        handler = container::makeDelegate<const QString&>([this](const QString& s) { printed << s; });
        host.OnPrint().Add(handler);
    }
    // Loads, compiles and runs; a failed compile ends it before the run. With true, RunScript
    // reports failure by its result and messages; with false it throws.
    bool run(const QString& src, bool html = false) {
        host.SetUseHtmlFilter(html);
        host.LoadFromString(src, QString());
        return host.CompileScript(true) && host.RunScript(true);
    }
};

// A blank name becomes "script", and an empty one for a file becomes the file's own name.
TEST(Scripter, LoadNamesTheScript) {
    TFxnCliServiceScripter_DWS h;
    EXPECT_TRUE(h.LoadFromString("x", "  "));
    EXPECT_EQ(h.CurrentScriptName(), "script");
    QTemporaryDir dir;
    QString path = dir.filePath("hello.pas");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Starts with a UTF-8 byte order mark, which must be missing from the content. The error is
    // then at column 7, where "Foo" begins after the six characters of "Print(".
    f.write("\xEF\xBB\xBFPrint(Foo);");
    f.close();
    EXPECT_TRUE(h.LoadFromFile(path, ""));
    EXPECT_EQ(h.CurrentScriptName(), "hello.pas");
    EXPECT_EQ(h.ScriptContent(), "Print(Foo);");
    EXPECT_FALSE(h.CompileScript(true));
    auto msgs = h.GetMessagesCompile();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].module, "hello.pas");
    EXPECT_EQ(msgs[0].kind, TFxnCliServiceLoggingLevel::llError);
    EXPECT_EQ(msgs[0].line, 1);
    EXPECT_EQ(msgs[0].col, 7);
}

// A failed load also drops the script loaded before, and the empty script that remains compiles.
TEST(Scripter, MissingFileLeavesTheHostEmpty) {
    TFxnCliServiceScripter_DWS h;
    h.LoadFromString("Print(1);", "a");
    EXPECT_FALSE(h.LoadFromFile(QDir::temp().filePath("no-such-script.pas"), "x"));
    EXPECT_TRUE(h.CurrentScriptName().isEmpty());
    EXPECT_TRUE(h.ScriptContent().isEmpty());
    EXPECT_TRUE(h.CompileScript(true));
}

// An unknown directive leaves a message, but only errors make CompileScript return false.
TEST(Scripter, WarningsOnlyCompileSucceeds) {
    TFxnCliServiceScripter_DWS h;
    h.LoadFromString("{$UNKNOWN} Print(1);", "w");
    EXPECT_TRUE(h.CompileScript(true));
    ASSERT_EQ(h.GetMessagesCompile().size(), 1u);
    EXPECT_EQ(h.GetMessagesCompile()[0].kind, TFxnCliServiceLoggingLevel::llWarning);
}

// A run uses up the compiled program. The two refused runs print nothing, so "a" appears once for
// each compile.
TEST(Scripter, SecondRunNeedsANewCompile) {
    Host h;
    ASSERT_TRUE(h.run("Print('a');"));
    EXPECT_FALSE(h.host.RunScript(true));
    EXPECT_THROW(h.host.RunScript(false), std::exception);
    ASSERT_TRUE(h.host.CompileScript(true));
    EXPECT_TRUE(h.host.RunScript(true));
    EXPECT_EQ(h.printed, QStringList({"a", "a"}));
}

TEST(Scripter, RuntimeErrorsAreMessages) {
    Host h;
    EXPECT_FALSE(h.run("Print('x');\nraise Exception.Create('bad');"));
    auto msgs = h.host.GetMessagesRuntime();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].msg, "bad");
    EXPECT_EQ(msgs[0].line, 2);
    EXPECT_EQ(msgs[0].kind, TFxnCliServiceLoggingLevel::llError);
}

// Only "in" is printed, so the main block did not run. The function is found whatever the case of
// its name.
TEST(Scripter, RunFunctionCallsWithoutTheMainBlock) {
    Host h;
    h.host.LoadFromString("PrintLn('main');\nfunction Twice(s: String): String; begin Print('in'); Result := s + s; end;", "f");
    ASSERT_TRUE(h.host.CompileScript(true));
    EXPECT_EQ(h.host.RunFunction("twice", {"ab"}, false).toString(), "abab");
    QVariant none = h.host.RunFunction("Nope", {}, false);
    // An unknown function gives a null value that is still valid, without a message, so isNull is
    // the test to use.
    EXPECT_TRUE(none.isValid() && none.isNull());
    EXPECT_TRUE(h.host.GetMessagesRuntime().empty());
    EXPECT_EQ(h.printed, QStringList({"in"}));
}

// PrintLn adds its line end before the check for empty text, so "\r\n" still arrives.
TEST(Scripter, EmptyPrintsAreDropped) {
    Host h;
    ASSERT_TRUE(h.run("Print(''); PrintLn('');"));
    EXPECT_EQ(h.printed, QStringList({"\r\n"}));
}

TEST(Scripter, HtmlFilterPrintsPlainTextUnchanged) {
    Host h;
    ASSERT_TRUE(h.run("<p>plain</p>\n", true));
    // Joined, because only the text matters here; the next script also checks the separate pieces.
    EXPECT_EQ(h.printed.join(QString()), "<p>plain</p>\n");
    h.printed.clear();
    ASSERT_TRUE(h.run("<b><%= 1+2 %></b>", true));
    EXPECT_EQ(h.printed, QStringList({"<b>", "3", "</b>"}));
}

// The limit holds for one host; the last test registers two hosts side by side.
TEST(Scripter, RegisterAllOnlyOnce) {
    TFxnCliServiceScripter_DWS h;
    h.RegisterAll();
    try {
        h.RegisterAll();
        FAIL() << "second registration accepted";
    } catch (fxn::Exception& e) {
        EXPECT_EQ(e.Message(), "FXN Api DWS registration must only be done once.");
    }
}

TEST(Scripter, SystemUnitAndGlobalRoutines) {
    Host h;
    ASSERT_TRUE(h.run("Printf('%d-%s', [4, 'x']); PrintfLn('!', []);\n"
                      "Print(StringReplace('aAaA', 'a', 'b', [rfReplaceAll]));\n"
                      "Print(StringReplace('aAaA', 'a', 'b', [rfReplaceAll, rfIgnoreCase]));\n"
                      "Print(StringReplace('aAaA', 'A', 'b', []));"));
    // The pieces run together: "4-x", "!" with a line end, "bAbA" for the small letters only,
    // "bbbb" when case is ignored, and "abaA" where only the first "A" is replaced.
    EXPECT_EQ(h.printed.join(QString()), "4-x!\r\nbAbAbbbbabaA");
    // An array held in a variable is refused at compile time, unlike one written in the call.
    EXPECT_FALSE(h.run("var a := [1]; Printf('%d', a);"));
    EXPECT_EQ(h.host.GetMessagesCompile()[0].msg, "Constant expression or open array expected");
}

TEST(Scripter, GeneratorInfoIsBoundAtEachCompile) {
    Host h;
    ASSERT_TRUE(h.run("Print(Assigned(FxnGeneratorInfo));"));
    TFxnGeneratorInfo info(nullptr, nullptr);
    // Set after the first run; the next compile picks it up through the address given in Host.
    h.info = &info;
    ASSERT_TRUE(h.run("Print(FxnGeneratorInfo.ClassName);"));
    EXPECT_EQ(h.printed, QStringList({"True", "TFxnGeneratorInfo"}));
}

// Each create returns a separate object, so the second may register although the first already
// has.
TEST(Scripter, EveryResolveGivesANewHost) {
    container::Container c;
    c.registerNewInstance<IFxnCliServiceScripter, TFxnCliServiceScripter_DWS>("TFxnCliServiceScripter_DWS");
    c.registerNewInstance<IFxnCliServiceScripter_Registration, TFxnCliServiceScripter_DWS_Registration>(
        "TFxnCliServiceScripter_DWS_Registration");
    c.build();
    auto a = c.create<IFxnCliServiceScripter>();
    auto b = c.create<IFxnCliServiceScripter>();
    EXPECT_NE(a.get(), b.get());
    a->RegisterAll();
    EXPECT_NO_THROW(b->RegisterAll());
    EXPECT_EQ(a->ServiceName(), "Scripter_DWS");
}

}  // namespace
