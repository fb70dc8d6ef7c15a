// The script system library: string lists, object lists, streams, StringReplace and the global
// text and colour functions, each case a small script and what it prints.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "templates/Fxn.Cli.Scripter.DWS.Reg.System.h"
#include "templates/Fxn.Cli.Services.Scripter.DWS.h"

using namespace fxn;

namespace {

// Runs one script at a time against a fully registered host and turns the outcome, printed text or
// message, into a single string a test can compare. The print handler captures this, so a Runner
// has to stay where it was built: a copy would carry a delegate that still writes into the first
// object's list.
struct Runner {
    TFxnCliServiceScripter_DWS host;
    QStringList printed;
    TFxnScriptPrintEvent::Handler handler;
    Runner() {
        // Registration comes before any compile, because the scripts name library types and
        // functions such as TStringList and StringReplace without declaring them.
        host.RegisterAll();
        handler =
            container::makeDelegate<const QString&>([this](const QString& s) { printed << s; });
        host.OnPrint().Add(handler);
    }
    // The printed text, or the first compile or run-time message prefixed with "error:
    // EHostException: ".
    QString run(const QString& src) {
        // One Runner may run several scripts; without this the next result would begin with what
        // the previous script printed.
        printed.clear();
        host.LoadFromString(src, QString());
        // The code adds just "error: " here. Where an expected text goes on with "EHostException:
        // ", that part belongs to the message itself, which is why a freed list gives the plain
        // "error: Object already destroyed".
        if (!host.CompileScript(true)) return "error: " + host.GetMessagesCompile()[0].msg;
        // A run-time failure returns the message in place of the output, so whatever the script
        // printed before it failed is lost to the test.
        if (!host.RunScript(true)) {
            auto m = host.GetMessagesRuntime();
            return "error: " + (m.empty() ? QString() : m[0].msg);
        }
        // The prints are joined with nothing between them: printing 3 and then 'ca' gives "3ca". A
        // script that needs a visible border has to print one, as the HTML cases do with '|'.
        return printed.join(QString());
    }
};

struct Case {
    // Becomes part of the test's name, so it has to be unique in the table and hold just ASCII
    // letters, digits or underscores.
    const char* name;
    const char* script;
    const char* expected;
};

class SystemLibrary : public ::testing::TestWithParam<Case> {};

TEST_P(SystemLibrary, Prints) {
    Runner r;
    // Script and output both pass through UTF-8, so the accented letters in the table compare byte
    // for byte. GetParam().expected is a char pointer, but the std::string on the other side makes
    // this a comparison of contents, not of addresses.
    EXPECT_EQ(r.run(QString::fromUtf8(GetParam().script)).toStdString(), GetParam().expected);
}

// Worked example from MemoryStreamCopy, "5055533730": size 5 and position 0; CopyFrom with count 0
// copies the whole source, giving 5 copied, size 5, position 5. After a.Position := 1 and b.Clear,
// copying 3 gives 3 and size 3 and leaves a at 4, where saving b's 3 bytes grows a to 7. Loading b
// back into a gives size 3, position 0. In SortedIgnoresDuplicates the leading 0 of "03c,m,x" is
// the index of the 'c' already there, and the 3 is the unchanged count.
const Case kCases[] = {
    // StringReplace flags: rfReplaceAll 0, rfIgnoreCase 1.
    {"ReplaceAllIgnoreCase", "Print(StringReplace('aAa', 'a', 'x', [rfReplaceAll, rfIgnoreCase]));",
     "xxx"},
    {"ReplaceAll", "Print(StringReplace('aAa', 'a', 'x', [rfReplaceAll]));", "xAx"},
    {"ReplaceFirst", "Print(StringReplace('aAa', 'a', 'x', []));", "xAa"},
    {"Constants",
     "Print(IntToStr(dupIgnore) + IntToStr(dupAccept) + IntToStr(dupError) + "
     "IntToStr(rfReplaceAll) + IntToStr(rfIgnoreCase));",
     "01201"},
    {"Synonyms",
     "var c: TColor := 5; var d: TDateTime := 1.5; var k: Cardinal := 2; Print(c + k); Print(d);",
     "71.5"},
    // String lists.
    {"StringListBasics",
     "var l := TStringList.Create; l.Add('b'); l.Add('a'); l.Insert(0, 'c');"
     "Print(l.Count); Print(l[0] + l.Strings[2]); l[1] := 'B'; Print(l.Text); l.Delete(0);"
     "Print(l.CommaText); l.Clear; Print(l.Count); l.Free;",
     "3ca"
     "c\r\nB\r\na\r\n"
     "B,a"
     "0"},
    {"IndexOfIgnoresCase",
     "var l := TStringList.Create; l.Add('Alpha'); Print(l.IndexOf('ALPHA')); "
     "Print(l.IndexOf('x'));"
     "l.CaseSensitive := True; Print(l.IndexOf('ALPHA')); Print('alpha' in l); Print('Alpha' in "
     "l); l.Free;",
     "0-1-1FalseTrue"},
    {"Operators",
     "var l := TStringList.Create; l += 'a'; l += 'b'; l += 'a'; l -= 'a'; Print(l.CommaText); "
     "l.Free;",
     "b,a"},
    {"SortedIgnoresDuplicates",
     "var l := TStringList.Create; l.Sorted := True; l.Add('m'); l.Add('c'); l.Add('x');"
     "Print(l.Add('c')); Print(l.Count); Print(l.CommaText); l.Free;",
     "03c,m,x"},
    {"SortedAcceptsDuplicates",
     "var l := TStringList.Create; l.Duplicates := dupAccept; l.Sorted := True; l.Add('c');"
     "l.Add('c'); Print(l.Count); l.Free;",
     "2"},
    {"SortedDuplicateError",
     "var l := TStringList.Create; l.Sorted := True; l.Duplicates := dupError; l.Add('c'); "
     "l.Add('c');",
     "error: EHostException: String list does not allow duplicates"},
    {"SortAndFind",
     "var l := TStringList.Create; l.CommaText := 'd,b,a'; l.Sort; var i: Integer;"
     "Print(l.Find('b', i)); Print(i); Print(l.Find('c', i)); Print(i); l.Free;",
     "True1False2"},
    {"SortSwitchedOnSortsAtOnce",
     "var l := TStringList.Create; l.Text := 'z'#13#10'y'#10'x'; l.Sorted := True; "
     "Print(l.CommaText);"
     "l.Free;",
     "x,y,z"},
    {"InsertIntoSortedList", "var l := TStringList.Create; l.Sorted := True; l.Insert(0, 'a');",
     "error: EHostException: Operation not allowed on sorted list"},
    {"CommaTextQuotes",
     "var l := TStringList.Create; l.Add('a b'); l.Add('c,d'); l.Add('say \"hi\"'); l.Add('e');"
     "Print(l.CommaText); l.CommaText := l.CommaText; Print(l.Count); Print(l[2]); l.Free;",
     "\"a b\",\"c,d\",\"say \"\"hi\"\"\",e"
     "4"
     "say \"hi\""},
    {"CommaTextBlanksSeparate",
     "var l := TStringList.Create; l.CommaText := 'a b,\"c d\",'; Print(l.Count); Print(l[2]); "
     "l.Free;",
     "4c d"},
    {"NamesAndValues",
     "var l := TStringList.Create; l.Add('key=v'); l.Add('other=1=2'); Print(l.Names[0]);"
     "Print(l.Values['key']); Print(l.Values['OTHER']); Print(l.IndexOfName('other'));"
     "l.Values['new'] := 'n'; l.Values['key'] := ''; Print(l.CommaText); l.Free;",
     "keyv1=21other=1=2,new=n"},
    {"ObjectsAreTheScriptObjects",
     "var l := TStringList.Create; var o := TStringList.Create; o.Add('inner');"
     "l.AddObject('x', o); l.Add('y'); Print(TStringList(l.Objects[0])[0]);"
     "Print(Assigned(l.Objects[1])); Print(l.IndexOfObject(o)); l.Free; o.Free;",
     "innerFalse0"},
    {"ExchangeMoveAddStrings",
     "var l := TStringList.Create; l.CommaText := 'a,b,c'; l.Exchange(0, 2); Print(l.CommaText);"
     "l.Move(0, 2); Print(l.CommaText); var m := TStringList.Create; m.AddStrings(l);"
     "m.AddStrings(m); Print(m.Count); l.Free; m.Free;",
     "c,b,ab,a,c6"},
    {"StringIndexOutOfBounds", "var l := TStringList.Create; l.Add('a'); Print(l[1]);",
     "error: EHostException: List index out of bounds (1)"},
    {"StringDeleteOutOfBounds", "var l := TStringList.Create; l.Delete(-1);",
     "error: EHostException: List index out of bounds (-1)"},
    {"FreedListUsedAgain", "var l := TStringList.Create; l.Free; l.Add('a');",
     "error: Object already destroyed"},
    {"FreedTwice", "var l := TList.Create; l.Free; l.Free;", "error: Object already destroyed"},
    {"DroppedObjectsAreReleased",
     "for var i := 1 to 100 do begin var l := TStringList.Create; l.Add('x'); end; Print('ok');",
     "ok"},
    // Object lists.
    {"ListSameObjectTwice",
     "var l := TList.Create; var a := TStringList.Create; var b := TStringList.Create;"
     "l.Add(a); l.Add(b); l.Add(a); Print(l.Remove(a)); Print(l.Count); Print(a in l);"
     "Print(l.IndexOf(a)); Print(l.IndexOf(nil)); l -= a; Print(a in l); l.Free; a.Free; b.Free;",
     "02True1-1False"},
    {"ListItemsAndOperators",
     "var l := TList.Create; var a := TStringList.Create; a.Add('A'); l += a; l.Insert(0, nil);"
     "Print(Assigned(l[0])); Print(TStringList(l[1])[0]); l[0] := a; Print(l.Contains(a));"
     "l.Delete(0); l.Clear; Print(l.Count); l.Free; a.Free;",
     "FalseATrue0"},
    {"ListIndexOutOfBounds", "var l := TList.Create; l.Delete(0);",
     "error: EHostException: List index out of bounds (0)"},
    {"ListHoldsObjectsAfterFreeOfList",
     "var a := TStringList.Create; a.Add('kept'); var l := TList.Create; l.Add(a); l.Free;"
     "Print(a[0]); a.Free;",
     "kept"},
    // Streams.
    {"MemoryStreamCopy",
     "var a := TMemoryStream.Create; var s := TStringList.Create; s.Add('abc');"
     "var b := TMemoryStream.Create; a.Size := 5; Print(a.Size); Print(a.Position); a.Position := "
     "0;"
     "Print(b.CopyFrom(a, 0)); Print(b.Size); Print(b.Position); a.Position := 1; b.Clear;"
     "Print(b.CopyFrom(a, 3)); Print(b.Size); b.SaveToStream(a); Print(a.Size);"
     "a.LoadFromStream(b); Print(a.Size); Print(a.Position); a.Free; b.Free; s.Free;",
     "5055533730"},
    {"CopyBeyondTheEnd",
     "var a := TMemoryStream.Create; a.Size := 2; var b := TMemoryStream.Create; b.CopyFrom(a, 3);",
     "error: EHostException: Stream read error"},
    {"LoadFromPlainStream",
     "var a := TMemoryStream.Create; var b := TStream.Create; a.LoadFromStream(b);",
     "error: EHostException: Invalid class typecast"},
    {"LoadFromNilStream", "var a := TMemoryStream.Create; a.SaveToStream(nil);",
     "error: EHostException: Access violation: stream is nil"},
    {"MissingFile", "var a := TMemoryStream.Create; a.LoadFromFile('/nonexistent/x.bin');",
     "error: EHostException: Cannot open file \"/nonexistent/x.bin\". No such file or directory"},
    // A graphic created by a script holds no picture format.
    {"GraphicWithoutFormat",
     "var g := TGraphic.Create; Print(g.Empty); Print(g.Width); Print(g.Height); g.Free;",
     "True00"},
    {"GraphicLoadNeedsAFormat", "var g := TGraphic.Create; g.LoadFromFile('x.png');",
     "error: EHostException: Abstract error"},
    {"GraphicResizeNeedsAFormat", "var g := TGraphic.Create; g.Width := 3;",
     "error: EHostException: Abstract error"},
    // Global functions forwarding to the utility and string services.
    {"HtmlFunctions",
     "Print(HTMLEncode('<a&b>')); Print('|'); Print(HTMLDecode('&lt;x&gt;')); Print('|');"
     "Print(HTMLToText('<p>Hi</p>'));",
     "&lt;a&amp;b&gt;|<x>|Hi"},
    {"Colours",
     "Print(TColorToHex($0000FF)); Print(' '); Print(HexToTColor('#FF0000')); Print(' ');"
     "Print(TColorToHex('255'));",
     "FF0000 255 FF0000"},
    {"FilterDefaults", "Print(FilterAlphaNumericString('Café d-x_y'));", "Cafedx_y"},
    {"FilterKeepSpaces", "Print(FilterAlphaNumericString('Café d-x_y', True));", "Cafe dx_y"},
    {"FilterKeepDash", "Print(FilterAlphaNumericString('Café d-x_y', False, True, True));",
     "Cafed-x_y"},
    {"FilterString", "Print(FilterString('Café d-x_y')); Print(FilterString('a b', True));",
     "Cafedx_ya b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemLibrary, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(SystemLibraryFiles, StringListAndStreamRoundTrips) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    Runner r;
    QString src = QStringLiteral(
                      "var l := TStringList.Create; l.Add('Café'); l.Add(''); l.Add('end');"
                      "l.SaveToFile('%1'); var m := TStringList.Create; m.LoadFromFile('%1');"
                      "Print(m.CommaText); var s := TMemoryStream.Create; s.LoadFromFile('%1');"
                      "Print(s.Size); s.SaveToFile('%1.copy'); l.Free; m.Free; s.Free;")
                      .arg(path);
    // The 17 is the stream's byte count: 3 for the byte order mark, 5 for Café in UTF-8, 3 for end
    // and 2 for each of the three line ends. The list read back shows no mark, and its empty
    // middle line survives as the gap between the commas.
    EXPECT_EQ(r.run(src).toStdString(), "Café,,end17");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The literal is split after the mark because a hex escape takes in all hex digits that follow
    // it, and the C of Café is one.
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF"
                                "Caf\xC3\xA9\r\n\r\nend\r\n"));
    QFile copy(path + ".copy");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
}

TEST(SystemLibraryFiles, LoadWithoutMarkAndUnwritableTarget) {
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A lone line feed and a lone carriage return both end a line, and the last line counts though
    // nothing ends it, which gives three items.
    f.write("a\nb\rc");
    // Closing flushes the buffered bytes; the script opens the file by name and could otherwise
    // find it empty.
    f.close();
    Runner r;
    EXPECT_EQ(r.run(QStringLiteral("var l := TStringList.Create; l.LoadFromFile('%1');"
                                   "Print(l.CommaText);")
                        .arg(path))
                  .toStdString(),
              "a,b,c");
    // The parent folder doesn't exist, so creating the file fails whatever rights the test runs
    // with.
    const QString bad = dir.filePath("missing-folder/x.txt");
    // rfind with position 0 gives 0 just when the text starts with this prefix, so the rest of the
    // message is left open.
    EXPECT_EQ(r.run(QStringLiteral("var l := TStringList.Create; l.SaveToFile('%1');").arg(bad))
                  .toStdString()
                  .rfind("error: EHostException: Cannot create file", 0),
              0u);
}

}  // namespace

namespace {

// A graphic that holds a picture, as API members hand them out: resized, saved through a memory
// stream and loaded back into a second one.
TEST(SystemLibraryGraphic, PictureThroughAStream) {
    script::Engine engine;
    TFxnCliServiceScripter_DWS_Registration reg;
    reg.RegisterAll(engine);
    QString out;
    engine.output = [&out](const QString& s) { out += s; };
    script::Unit& u = engine.addUnit("TestPictures");
    u.dependencies << "FxnSystem";
    u.addFunction("NewPicture", {}, "TGraphic", [](script::CallContext& c) {
        auto* g = new TFxnScriptGraphic;
        // The format is what sets this graphic apart from one a script creates with
        // TGraphic.Create: without it, resizing and loading end in "Abstract error", as the table
        // above shows.
        g->Format = "png";
        c.setResult(c.newObject("TGraphic", g, true));
    });
    QList<script::Message> msgs;
    // a is sized 4 by 3 and saved, which leaves the stream's position behind the data; s.Position
    // := 0 rewinds it so that b reads the picture from its start. b then reports 4, 3 and not
    // empty, and a.Height := 7 shows that a can still be resized after saving.
    auto prog = engine.compile(
        "var a := NewPicture; a.SetSize(4, 3); var s := TMemoryStream.Create; a.SaveToStream(s);"
        "Print(s.Size > 0); var b := NewPicture; s.Position := 0; b.LoadFromStream(s);"
        "Print(b.Width); Print(b.Height); Print(b.Empty); a.Height := 7; Print(a.Height);",
        "t", false, msgs);
    // value(0) gives an empty message when the list is empty, so printing the reason can't itself
    // go out of range. The ASSERT keeps a program with errors from being executed.
    ASSERT_FALSE(prog->hasErrors()) << msgs.value(0).text.toStdString();
    ASSERT_TRUE(engine.execute(*prog, msgs)) << msgs.value(0).text.toStdString();
    EXPECT_EQ(out.toStdString(), "True43False7");
}

}  // namespace
