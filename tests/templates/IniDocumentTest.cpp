// The in-memory INI document of template settings files.
#include "templates/Fxn.Cli.IniDocument.h"

#include "TemplateFixture.h"

namespace fxn {
namespace {

using test::readFile;
using test::writeFile;

TEST(IniDocument, KeysAndSectionsMatchWithoutCaseAndKeepTheirOrder) {
    TFxnIniDocument ini;
    // The blanks around "=" and after "Site" are deliberate: the bare "Site" expected below shows
    // that the value is trimmed on both sides.
    ini.SetText(
        QStringLiteral("; header\n[Config]\nName = Site \nextension=html\nname=second\n"
                       "[VAR_Color]\nkind=color\n"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"Config", "VAR_Color"}));
    EXPECT_EQ(ini.ReadString("config", "NAME"), "Site");  // first of two equal keys
    // Both spellings of the repeated key are listed, so a duplicate stays in the document although
    // a lookup by name stops at the first.
    EXPECT_EQ(ini.ReadSection("CONFIG"), QStringList({"Name", "extension", "name"}));
    EXPECT_EQ(ini.ReadString("var_color", "missing", "dflt"), "dflt");
    EXPECT_FALSE(ini.ValueExists("nosuch", "kind"));
}

TEST(IniDocument, WritesReplaceOrAppendAndKeepCommentLines) {
    TFxnIniDocument ini;
    ini.SetText(QStringLiteral("[config]\r\nname=A\r\n; note\r\n[var_x]\r\nkind=int\r\n"));
    ini.WriteString("CONFIG", "NAME", "B");
    // A new key goes after the last key of its section, not at the section's end: it lands between
    // "name=B" and "; note".
    ini.WriteString("config", "category", "Web");
    ini.WriteString("new", "k", "v");
    ini.EraseSection("VAR_X");
    EXPECT_EQ(ini.GetText(),
              QStringLiteral("[config]\r\nname=B\r\ncategory=Web\r\n; note\r\n[new]\r\nk=v\r\n"));
}

// Each encoding is detected on reading and used again on writing.
TEST(IniDocument, WritesBackInTheEncodingItWasReadIn) {
    const QString text = QStringLiteral("[config]\nname=Caf\u00e9\n");
    struct Case {
        const char* label;
        QByteArray bytes;
        TFxnIniEncoding encoding;
    };
    // The marks hold no zero byte, so they can come from C strings. The text does produce zeros
    // (U+00E9 is E9 00 in little endian, 00 E9 in big endian), so it is appended byte by byte.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    for (QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const Case cases[] = {
        {"utf-8", text.toUtf8(), TFxnIniEncoding::ieUtf8},
        {"utf-8 bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TFxnIniEncoding::ieUtf8Bom},
        {"utf-16le", le, TFxnIniEncoding::ieUtf16LeBom},
        {"utf-16be", be, TFxnIniEncoding::ieUtf16BeBom},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.path() + "/" + c.label + ".info";
        writeFile(path, c.bytes);
        TFxnIniDocument ini = TFxnIniDocument::Load(path);
        EXPECT_TRUE(ini.FileExisted());
        EXPECT_EQ(ini.Encoding(), c.encoding);
        EXPECT_EQ(ini.ReadString("config", "name"), QStringLiteral("Caf\u00e9"));
        ini.Save();
        // Nothing was changed between loading and saving, so the file must match byte for byte,
        // mark and line ends included.
        EXPECT_EQ(readFile(path), c.bytes);
    }
}

TEST(IniDocument, MissingFileIsEmptyAndUnwritableTargetRaises) {
    QTemporaryDir dir;
    const TFxnIniDocument ini = TFxnIniDocument::Load(dir.path() + "/none.info");
    EXPECT_FALSE(ini.FileExisted());
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    // The parent folder does not exist. Saving raises instead of creating it, whereas loading a
    // missing file just gave an empty document.
    EXPECT_THROW(ini.Save(dir.path() + "/no/such/folder/x.info"), EFxnIniDocument);
}

}  // namespace
}  // namespace fxn
