// The pop-up content editor's rules: where the content comes from and goes to, what closing
// does with a changed document, the initial selection and the system-variable menu.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <QFile>
#include <QTemporaryDir>

#include "editor/u_Fxn_EditorPopupLogic.h"
#include "richtext/RVEdit.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"

using namespace fxn;

namespace {

// Builds a stream in the native format, with each string as a paragraph in the first text and
// paragraph style.
QByteArray documentOf(const QStringList& someParagraphs) {
    TRVStyle style;
    TRVDocument doc(&style);
    for (const QString& p : someParagraphs) doc.AddText(p, 0, 0);
    return SaveRVFToBytes(doc);
}

QStringList textOf(TRVDocument& aDocument) {
    QStringList out;
    for (int i = 0; i < aDocument.ItemCount(); ++i) out << aDocument.GetItemText(i);
    return out;
}

// An unreadable stream gives a marker text and not an empty list, so a failed load cannot pass for
// a document without items.
QStringList textOf(const QByteArray& aStream) {
    TRVStyle style;
    TRVDocument doc(&style);
    if (!LoadRVFFromBytes(doc, aStream)) return {"<unreadable>"};
    return textOf(doc);
}

}  // namespace

// Bytes that cannot be read open as one empty line, so the user always gets a document to type in.
// The last case is a real document cut after nine bytes, so a good beginning alone is not enough.
TEST(EditorPopupLogic, AStreamLoadsItsDocumentAndABadOrEmptyOneAnEmptyLine) {
    struct Case {
        const char* name;
        QByteArray stream;
        QStringList expected;
    };
    const Case cases[] = {
        {"two paragraphs",
         documentOf({"Opening hours", "Nine to five"}),
         {"Opening hours", "Nine to five"}},
        {"empty", QByteArray(), {""}},
        {"not a document", QByteArray("\x01\x02garbage\xff", 11), {""}},
        {"cut short", documentOf({"Opening hours"}).left(9), {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The editor gets a pointer to this copy, and the comparison with c.stream at the end
        // shows whether loading has touched it.
        QByteArray stream = c.stream;
        TFxnEditorPopupLogic logic;
        logic.EditStream(&stream, true);
        EXPECT_EQ(textOf(logic.Document()), c.expected);
        EXPECT_FALSE(logic.Modified());
        EXPECT_EQ(stream, c.stream);  // read, never written before confirmation
    }
}

// In the rows where no question is expected, the prepared answer would spoil the result if it were
// used: Cancel would keep the window open after OK, and Yes would save an unchanged document.
TEST(EditorPopupLogic, ClosingSavesOnOkAndAsksOnlyForAModifiedDocument) {
    using A = TFxnPopupAnswer;
    struct Case {
        const char* name;
        bool confirmed, modified;
        A answer;
        bool asked, closes, saved;
    };
    const Case cases[] = {
        {"OK", true, false, A::Cancel, false, true, true},
        {"OK after a change", true, true, A::Cancel, false, true, true},
        {"Cancel unchanged", false, false, A::Yes, false, true, false},
        {"Cancel changed, Yes", false, true, A::Yes, true, true, true},
        {"Cancel changed, No", false, true, A::No, true, true, false},
        {"Cancel changed, Cancel", false, true, A::Cancel, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The logic writes back through the pointer it was given, so the stream has to live until
        // CloseQuery is done.
        const QByteArray original = documentOf({"Old"});
        QByteArray stream = original;
        TFxnEditorPopupLogic logic;
        bool asked = false;
        std::vector<bool> standard;
        logic.AskSave = [&] {
            asked = true;
            return c.answer;
        };
        // Set before EditStream, because choosing snippet mode there already makes the first call.
        logic.OnHyperlinkUseStandardAction = [&](bool aStandard) { standard.push_back(aStandard); };
        logic.EditStream(&stream, true);
        // Position 3 is the end of "Old", so the document becomes "Old and new" in each case.
        logic.Editor().SetCaret(0, 3);
        logic.Editor().InsertText(QStringLiteral(" and new"));
        // The flag is forced after the typing. The text differs from the stream even in the
        // unmodified rows, so the stream shows whether a save took place; OK saves without regard
        // to the flag.
        logic.SetModified(c.modified);
        EXPECT_EQ(logic.CloseQuery(c.confirmed), c.closes);
        EXPECT_EQ(asked, c.asked);
        // When nothing is saved the stream must still hold the old text, also in the row where the
        // window stays open.
        EXPECT_EQ(textOf(stream), c.saved ? QStringList{"Old and new"} : QStringList{"Old"});
        // Snippet mode keeps the program's hyperlink dialog; closing puts it back.
        const std::vector<bool> expected =
            c.closes ? std::vector<bool>{false, false} : std::vector<bool>{false};
        EXPECT_EQ(standard, expected);
    }
}

TEST(EditorPopupLogic, AFileIsReadWhenItExistsAndWrittenWholeOnSave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("new.fxc");
    TFxnEditorPopupLogic logic;
    // A path without a file opens as one empty line and is no error; the file comes into being on
    // save.
    logic.EditFile(missing, false);
    EXPECT_EQ(textOf(logic.Document()), QStringList{""});
    logic.Editor().InsertText(QStringLiteral("Cover page"));
    // Confirming is enough to save here; the test does not set the modified flag itself.
    ASSERT_TRUE(logic.CloseQuery(true));
    // Saving created the file; editing it again reads it back.
    TFxnEditorPopupLogic again;
    again.EditFile(missing, false);
    EXPECT_EQ(textOf(again.Document()), QStringList{"Cover page"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"new.fxc"});  // no leftovers

    // A file that cannot be written keeps the window open and says why.
    TFxnEditorPopupLogic blocked;
    // Opening succeeds because a missing file is allowed. The missing folder shows only when the
    // save is tried.
    blocked.EditFile(dir.filePath("no/such/folder/cover.fxc"), false);
    QString error;
    // A failed save makes CloseQuery return false even though the user confirmed, so the typed
    // text is not lost with the window.
    EXPECT_FALSE(blocked.CloseQuery(true, &error));
    EXPECT_TRUE(error.contains("cover.fxc")) << error.toStdString();
}

TEST(EditorPopupLogic, SnippetModeChoosesTheHyperlinkDialogAndTheSystemVariableMenu) {
    TFxnEditorPopupLogic logic;
    std::vector<bool> standard;
    logic.OnHyperlinkUseStandardAction = [&](bool aStandard) { standard.push_back(aStandard); };
    logic.SetSnippetMode(true);
    EXPECT_FALSE(logic.ShowsSystemVariables());
    logic.SetSnippetMode(false);
    EXPECT_TRUE(logic.ShowsSystemVariables());
    // The callback gets the opposite of the snippet mode: false while a snippet is edited, true
    // otherwise.
    EXPECT_EQ(standard, (std::vector<bool>{false, true}));
}

TEST(EditorPopupLogic, AnInitialSelectionNeedsBothValuesAtLeastZero) {
    struct Case {
        int start, length;
        bool selects;
    };
    // One negative value is enough to switch the selection off, while 0 with length 0 counts as a
    // selection at the very start.
    for (const Case& c : {Case{-1, -1, false}, Case{-1, 3, false}, Case{4, -1, false},
                          Case{0, 0, true}, Case{5, 3, true}}) {
        SCOPED_TRACE(testing::Message() << c.start << ", " << c.length);
        EXPECT_EQ(TFxnEditorPopupLogic::SelectsInitially(c.start, c.length), c.selects);
    }
}

TEST(EditorPopupLogic, SystemVariablesAreSortedByCaptionOrOneDisabledEntry) {
    using E = TFxnEditorPopupLogic::TSystemVariableEntry;
    // The menu is never empty: without variables it shows one entry that has no id and cannot be
    // chosen.
    EXPECT_EQ(TFxnEditorPopupLogic::SystemVariableEntries({}),
              (std::vector<E>{{"(no item in the library)", "", false}}));
    // The input is id then caption, the entry caption then id. Sorting ignores case: by character
    // codes the capital letters would come first and "date" would end up last.
    EXPECT_EQ(TFxnEditorPopupLogic::SystemVariableEntries(
                  {{"3", "Topic Title"}, {"1", "date"}, {"2", "Date - long"}}),
              (std::vector<E>{
                  {"date", "1", true}, {"Date - long", "2", true}, {"Topic Title", "3", true}}));
}
