// The template dialogs' rules: the variable dialog's checks on "Save" in their order and what is
// written back; the duplicate dialog's name and kind; the text layout fields and previews; the
// HTML tag dialog's extensions; the outside-file dialog's temporary copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "richtext/RVData.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"
#include "templates/u_Cli_Templates.h"

using namespace fxn;

namespace {

// Error returns the text of the first check that fails, and an empty string when the fields may be
// saved. The ID is looked at before the name: the first case leaves both blank and expects the ID
// message alone.
TEST(TemplateVariableLogic, SaveChecksInOrder) {
    TFxnHtmlBasedTemplateVariableList list;
    list.Items.append(TFxnHtmlBasedTemplateVariable("AccentColor"));
    const QString emptyId =
        "Variable's ID field is empty. Please enter a valid ID for this variable.";
    const QString usedId =
        "Variable's ID field is already used by another variable. Please enter a valid ID for "
        "this variable.";
    const QString emptyName =
        "Variable's Name field is empty. Please enter a valid Name for this variable.";
    struct Case {
        const char* name;
        QString id, label;
        // Passed on to Error. An edited variable is itself in the list, so its own ID must not
        // count as taken: "AccentColor" passes with false, while a new "accentcolor" is refused.
        bool isNew;
        QString expected;
    } cases[] = {
        {"empty id first", "  ", "", true, emptyId},
        {"another variable's id in another case", "accentcolor", "Accent", true, usedId},
        {"an edited variable keeps its id", "AccentColor", "Accent", false, ""},
        {"empty name", "Title", "  ", true, emptyName},
        {"valid", "Title", "Title", true, ""},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure reported inside this pass of the loop.
        SCOPED_TRACE(c.name);
        TFxnTemplateVariableFields f;
        f.Id = c.id;
        f.Name = c.label;
        EXPECT_EQ(TFxnTemplateVariableLogic::Error(list, f, c.isNew), c.expected);
    }
}

// FieldsOf copies a variable into the dialog's fields and Apply writes them back. The flag given
// to Apply separates an edit from a new variable, and the two parts below differ in what they may
// change.
TEST(TemplateVariableLogic, WriteBack) {
    TFxnHtmlBasedTemplateVariable v("Choice");
    v.SetKindFromString("enum");
    v.EnumValues = {"a", "b"};
    TFxnTemplateVariableFields f = TFxnTemplateVariableLogic::FieldsOf(v);
    EXPECT_EQ(f.Kind, "enum");
    // The enum values become one line of text, joined with "|"; Apply splits the same form again.
    EXPECT_EQ(f.Options, "a|b");
    // An edit leaves the id; a kind changed to string keeps the enum values.
    f.Id = "Other";
    f.Kind = "string";
    // Changed together with the kind, so that values still reading a and b afterwards prove that
    // the options are not written for a string.
    f.Options = "x|y";
    f.NameDE = "Wahl";
    TFxnTemplateVariableLogic::Apply(f, false, v);
    EXPECT_EQ(v.Id, "Choice");
    EXPECT_EQ(v.GetKindAsString(), "string");
    EXPECT_EQ(v.EnumValues, QStringList({"a", "b"}));
    // A field that does get written. Without it, the unchanged ID and values above could also come
    // from an Apply that did nothing.
    EXPECT_EQ(v.NameDE, "Wahl");
    // A new enum takes its id trimmed and its options split at "|".
    TFxnHtmlBasedTemplateVariable n;
    // Only the ID and the kind are set anew; the options are still "x|y" from the edit above,
    // which is where x and y below come from.
    f.Id = "  Fresh ";
    f.Kind = "enum";
    TFxnTemplateVariableLogic::Apply(f, true, n);
    EXPECT_EQ(n.Id, "Fresh");
    EXPECT_EQ(n.EnumValues, QStringList({"x", "y"}));
}

// Fills in just the name and the kind, the two values the cases below vary or need; the other
// members keep their defaults.
TFxnTemplateInfo Template(const char* aKind) {
    TFxnTemplateInfo t;
    t.name = QStringLiteral("Book");
    t.kind = QLatin1String(aKind);
    return t;
}

// Error and Results take the same arguments and are used in that order: Results is asked for the
// final name and kind only once Error has come back empty.
TEST(TemplateDuplicateLogic, NameAndKind) {
    const QString emptyName = TFxnTemplateDuplicateLogic::kNameEmpty;
    const QString emptyKind = TFxnTemplateDuplicateLogic::kKindEmpty;
    struct Case {
        const char* name;
        const char* kind;
        // The chosen kind counts only where the dialog offers a choice: for an html source, "word"
        // is ignored and the copy stays html.
        QString entered, chosen;
        // The entered name is filtered before it is judged. "  a_1 b!  " loses the "!" and the
        // outer blanks and becomes "a_1 b"; "!?.-" loses everything and so gives the same error as
        // an empty field.
        QString error, newName, newKind;
    } cases[] = {
        {"html shows no choice and keeps its kind", "html", "My Site", "", "", "My Site", "html"},
        {"html ignores a stray choice", "html", "Site", "word", "", "Site", "html"},
        {"word preselected, duplicated to pdf", "word", "Print", "pdf", "", "Print", "pdf"},
        {"pdf to word", "pdf", "Doc", "word", "", "Doc", "word"},
        {"a report template needs a kind", "word", "Print", "", emptyKind, "", ""},
        {"accents stripped", "html", QString::fromUtf8("Écran été"), "", "", "Ecran ete", "html"},
        {"punctuation only is empty", "pdf", "!?.-", "pdf", emptyName, "", ""},
        {"blanks only are empty", "html", "   ", "", emptyName, "", ""},
        {"the name comes before the kind", "word", "", "", emptyName, "", ""},
        {"underscore and digits kept, blanks trimmed", "html", "  a_1 b!  ", "", "", "a_1 b",
         "html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TFxnTemplateInfo t = Template(c.kind);
        EXPECT_EQ(TFxnTemplateDuplicateLogic::Error(t, c.entered, c.chosen), c.error);
        // A refused case has no resulting name or kind, so its last two columns are blank and must
        // not be compared.
        if (!c.error.isEmpty()) continue;
        QString name, kind;
        TFxnTemplateDuplicateLogic::Results(t, c.entered, c.chosen, name, kind);
        EXPECT_EQ(name, c.newName);
        EXPECT_EQ(kind, c.newKind);
    }
    EXPECT_TRUE(TFxnTemplateDuplicateLogic::OffersKind(Template("word")));
    EXPECT_FALSE(TFxnTemplateDuplicateLogic::OffersKind(Template("markdown")));
    // The preselected kind is the source's own, so accepting the dialog as it opens duplicates
    // word to word and pdf to pdf.
    EXPECT_EQ(TFxnTemplateDuplicateLogic::PreselectedKind(Template("word")), "word");
    EXPECT_EQ(TFxnTemplateDuplicateLogic::PreselectedKind(Template("pdf")), "pdf");
}

// Both functions read a whole number and differ in the fallback: text that is not an integer gives
// 0 as a plain number but 10 as a size. "1.5" is not cut to 1, it falls back. "-3" is readable, so
// it comes through both unchanged.
TEST(TextLayoutLogic, FieldTexts) {
    struct Case {
        QString text;
        int integer, size;
    } cases[] = {{"12", 12, 12}, {" 7 ", 7, 7},  {"", 0, 10},
                 {"x", 0, 10},   {"1.5", 0, 10}, {"-3", -3, -3}};
    for (const Case& c : cases) {
        // These cases have no name, so the text itself is printed with a failure.
        EXPECT_EQ(TFxnTextLayoutLogic::IntegerOf(c.text), c.integer) << c.text.toStdString();
        EXPECT_EQ(TFxnTextLayoutLogic::SizeOf(c.text), c.size) << c.text.toStdString();
    }
}

// The texts of the document's paragraphs, a tab as "\t".
QStringList Paragraphs(const TRVDocument& d) {
    QStringList out;
    for (int i = 0; i < d.ItemCount(); ++i) {
        const TCustomRVItemInfo* item = d.GetItem(i);
        // Items are pieces of a line, and a paragraph may consist of several. The test for an
        // empty list makes sure there is a string to append to, as last() must not be called on an
        // empty list.
        if (d.IsFromNewLine(i) || out.isEmpty()) out << QString();
        // A tab is an item known by its style number, so it is written out here by hand; this is
        // how "preview\t123" can be compared as one text.
        out.last() += item->StyleNo == rvsTab ? QStringLiteral("\t") : d.GetItemText(i);
    }
    return out;
}

// One level is shown in each mode. The format "n.n" yields the "3.4 " before the title, and only
// the contents mode may add a tab and the page number.
TEST(TextLayoutLogic, PreviewOfEachMode) {
    TFxnReportTemplateFontInfo level("toclevel1");
    level.NumberingFormat = "n.n";
    level.IndentRight = 20;
    level.LeaderChar = "-";
    level.Bold = true;
    level.Size = 14;
    struct Case {
        const char* name;
        TTextLayoutMode mode;
        // Switched on for the title case too, which still expects neither tab nor number: the mode
        // outweighs the setting.
        bool showPage;
        QString text;
        bool tab;
    } cases[] = {
        {"contents with the page number", TTextLayoutMode::tlmToc, true,
         "3.4 Topic title preview\t123", true},
        {"contents without", TTextLayoutMode::tlmToc, false, "3.4 Topic title preview", false},
        {"titles never", TTextLayoutMode::tlmTitle, true, "3.4 Topic title preview", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level.ShowPageNumber = c.showPage;
        // The document holds a pointer to the style, so the style is declared first and is
        // destroyed last. Both are new in each pass, which keeps the counts below from adding up.
        TRVStyle style;
        TRVDocument doc(&style);
        TFxnTextLayoutLogic::BuildPreview(style, doc, level, c.mode, 400);
        EXPECT_EQ(Paragraphs(doc), QStringList({c.text}));
        // ASSERT rather than EXPECT, because the next line reads element 0.
        ASSERT_EQ(style.ParaStyles.size(), 1u);
        const auto& tabs = style.ParaStyles[0].Tabs;
        ASSERT_EQ(tabs.size(), c.tab ? 1u : 0u);
        if (c.tab) {
            // The tab stands at the right edge of the text: width 400, less 1, less the level's
            // right indent of 20, gives 379. Being right-aligned, it makes the page number end
            // there.
            EXPECT_EQ(tabs[0].Position, 400 - 1 - 20);
            EXPECT_EQ(tabs[0].Align, rvtaRight);
            EXPECT_EQ(tabs[0].Leader, "-");
        }
        EXPECT_TRUE(style.TextStyles[0].Style.Has(fsBold));
        EXPECT_EQ(style.TextStyles[0].Size(), 14);
    }
    // Without a format there is no prefix.
    level.NumberingFormat.clear();
    EXPECT_EQ(TFxnTextLayoutLogic::NumberingPrefix(level), "");
}

// Nine levels give nine paragraphs, and each item in them must be a link that carries a tag.
TEST(TextLayoutLogic, LevelsPreviewLinksEachLevel) {
    TFxnReportTemplateFontInfoList levels;
    levels.Reset(9, "level");
    // The list counts from 0, so this is level 2, the only one whose line starts with a number,
    // here the Roman "IV".
    levels.Items[1].NumberingFormat = "R";
    TRVStyle style;
    TRVDocument doc(&style);
    TFxnTextLayoutLogic::BuildLevelsPreview(style, doc, levels, TTextLayoutMode::tlmTitle, 300);
    const QStringList paragraphs = Paragraphs(doc);
    ASSERT_EQ(paragraphs.size(), 9);
    EXPECT_EQ(paragraphs[0], "Title level 1");
    EXPECT_EQ(paragraphs[1], "IV Title level 2");
    EXPECT_EQ(paragraphs[8], "Title level 9");
    // Goes through items instead of paragraphs, so a prefix, tab or page number that is an item of
    // its own must be a link as well.
    for (int i = 0; i < doc.ItemCount(); ++i) {
        EXPECT_FALSE(doc.GetItem(i)->Tag.isEmpty());
        EXPECT_TRUE(style.TextStyles[doc.GetItem(i)->StyleNo].Jump);
    }
    // Built into the same style and document again. The new content has to replace the old, or the
    // third paragraph would still read "Title level 3".
    TFxnTextLayoutLogic::BuildLevelsPreview(style, doc, levels, TTextLayoutMode::tlmToc, 300);
    EXPECT_EQ(Paragraphs(doc)[2], "Level 3\t123");
    // The tag is the level's number counted from 1, and the last item of the last line carries it
    // too.
    EXPECT_EQ(doc.GetItem(doc.ItemCount() - 1)->Tag, "9");
}

// An empty list and the text "<all>" stand for each other. The label functions go from list to
// text; EditorList and Apply go back.
TEST(TemplateHtmlTagLogic, Extensions) {
    TFxnCliServiceTemplateHtmlTag tag;
    EXPECT_EQ(TFxnTemplateHtmlTagLogic::ExtensionsLabel(tag), "<all>");
    tag.Extensions = {"mp4", "webm"};
    EXPECT_EQ(TFxnTemplateHtmlTagLogic::ExtensionsLabel(tag), "mp4,webm");
    struct Case {
        const char* name;
        QString label;
        QStringList editorList;
    } lists[] = {
        {"the all text", "<all>", {}},
        {"the all text in another case", "<ALL>", {}},
        {"lower-cased, split at commas only", "MP4, Ogv", {"mp4", " ogv"}},
    };
    for (const Case& c : lists)
        EXPECT_EQ(TFxnTemplateHtmlTagLogic::EditorList(c.label), c.editorList) << c.name;
    EXPECT_EQ(TFxnTemplateHtmlTagLogic::LabelOf({}), "<all>");
    // Lower-casing happens in this direction too, not only when a label is split.
    EXPECT_EQ(TFxnTemplateHtmlTagLogic::LabelOf({"MP4", "avi"}), "mp4,avi");
    // An emptied list saves no extensions: the tag applies to all of them.
    TFxnTemplateHtmlTagLogic::Apply(TFxnTemplateHtmlTagLogic::LabelOf({}), "<video/>", tag);
    // The text "<all>" must not itself be stored as an extension.
    EXPECT_TRUE(tag.Extensions.isEmpty());
    EXPECT_EQ(tag.Content, "<video/>");
    TFxnTemplateHtmlTagLogic::Apply("mp4,avi", "x", tag);
    EXPECT_EQ(tag.Extensions, QStringList({"mp4", "avi"}));
}

// A file that cannot be opened gives a marker text, so that it is not mistaken for an empty file.
QByteArray Read(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns nothing because ASSERT_TRUE needs a void function; a failure here ends this function,
// not the calling test. Opening with WriteOnly empties the file first, so "p {}" over the longer
// "body {}" leaves no tail. The data is on disk at return, when the QFile closes.
void Write(const QString& aPath, const QByteArray& aData) {
    QFile f(aPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(aData);
}

// Follows one editing session: Prepare makes the copy, a write to it plays the outside program,
// and Finish either copies it back or drops it.
TEST(EditExternalFileLogic, CopyFinishAndCancel) {
    QTemporaryDir dir;
    const QString file = dir.filePath("page style.css");
    Write(file, "body {}");
    struct Case {
        const char* name;
        bool keep;
        QByteArray expected;
    } cases[] = {{"finish editing copies back", true, "p {}"},
                 {"cancel leaves the file though the copy was saved", false, "body {}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves "p {}" in the file, so each case must begin by restoring it.
        Write(file, "body {}");
        TFxnEditExternalFileLogic logic(dir.filePath("session"));
        QString error;
        ASSERT_TRUE(logic.Prepare(file, error));
        // Taken before Finish, so the copy's path is still known once the copy is gone.
        const QFileInfo copy(logic.CopyPath());
        // The extension is kept while the rest of the name is replaced by 32 upper-case hex
        // digits; nothing of "page style" remains.
        EXPECT_EQ(copy.suffix(), "css");
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(copy.completeBaseName()).hasMatch())
            << copy.fileName().toStdString();
        // The mask picks out the owner's execute right and the read and write rights of group and
        // others; none of them may be set.
        EXPECT_EQ(copy.permissions() & (QFile::ExeOwner | QFile::ReadOther | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::WriteOther),
                  QFile::Permissions());
        EXPECT_EQ(Read(logic.CopyPath()), "body {}");
        Write(logic.CopyPath(), "p {}");
        logic.Finish(c.keep);
        EXPECT_EQ(Read(file), c.expected);
        // The static exists asks the file system again, whereas a QFileInfo object may answer from
        // what it read earlier.
        EXPECT_FALSE(QFileInfo::exists(copy.absoluteFilePath())) << "the copy goes in any case";
    }
    // The source does not exist: Prepare returns false and sets the error text instead of raising.
    TFxnEditExternalFileLogic missing(dir.filePath("session"));
    QString error;
    EXPECT_FALSE(missing.Prepare(dir.filePath("gone.css"), error));
    EXPECT_EQ(error, TFxnEditExternalFileLogic::kNoCopy);
}

TEST(EditExternalFileLogic, FinishRaisesWhenTheFileCannotBeWritten) {
    QTemporaryDir dir;
    // The file gets a folder of its own, which can be removed later without touching the session
    // folder.
    QDir().mkpath(dir.filePath("gone"));
    const QString file = dir.filePath("gone/a.txt");
    Write(file, "a");
    TFxnEditExternalFileLogic logic(dir.filePath("session"));
    QString error;
    ASSERT_TRUE(logic.Prepare(file, error));
    const QString copy = logic.CopyPath();
    // With its folder gone the file cannot be created again, so copying back has to fail.
    ASSERT_TRUE(QDir(dir.filePath("gone")).removeRecursively());
    EXPECT_THROW(logic.Finish(true), EFxnTemplates);
    // The copy is deleted even though Finish ended with an exception.
    EXPECT_FALSE(QFileInfo::exists(copy));
}

// The limit is 255 bytes, not characters: 127 two-byte letters make 254 and pass. "." and ".." are
// refused as the current and parent folder, but "..." is an ordinary name. The name with a zero
// character is put together from parts, since a literal would end at the zero.
TEST(TemplateFileNames, Valid) {
    struct Case {
        QString name;
        bool valid;
    } cases[] = {{"a.css", true},
                 {"", false},
                 {".", false},
                 {"..", false},
                 {"...", true},
                 {"a/b", false},
                 {QString("a") + QChar(0) + "b", false},
                 {QString(255, 'x'), true},
                 {QString(256, 'x'), false},
                 // 128 two-byte letters are 256 bytes.
                 {QString(128, QChar(0xE9)), false},
                 {QString(127, QChar(0xE9)), true}};
    // Prints the length, which tells the long names apart better than their text would.
    for (const Case& c : cases) EXPECT_EQ(FxnIsValidFileName(c.name), c.valid) << c.name.size();
}

}  // namespace
