// The code editor settings applied to a real editor control, and the control typing as the
// options say (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Settings.h"
#include "platform/codeedit/CodeEditor.h"
#include "platform/container/Exception.h"
#include "platform/syntax/Syntax.h"

using namespace fxn;
using namespace fxn::codeedit;

namespace {

QApplication& app() {
    // Static because QApplication keeps a reference to argc and goes on using argv after the
    // constructor.
    static int argc = 1;
    static char name[] = "test_codeedit";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: widgets' statics must not outlive it.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The editor service and store() resolve their settings from the same container, and the settings
// service is a singleton there. A value written through store() is therefore what the next
// SetupSynEdit reads.
struct Fixture : ::testing::Test {
    container::Container c;
    TFxnCliServiceSynEdit service;
    void SetUp() override {
        app();
        c.registerSingleton<IFxnServiceDebugLogging, TFxnServiceDebugLogging>(
            "TFxnServiceDebugLogging");
        c.registerSingleton<IFxnServiceSettings, TFxnServiceSettings>("TFxnServiceSettings");
        c.build();
        service.inject(c);
    }
    IFxnServiceSettings& store() { return c.resolve<IFxnServiceSettings>(); }
    // Return, Tab and Backspace go in as key presses, not as inserted text, because indenting, tab
    // expansion and smart deletion happen in the editor's key handling.
    void type(CodeEditor& e, const QString& keys) {
        for (QChar ch : keys) {
            if (ch == u'\n')
                QTest::keyClick(&e, Qt::Key_Return);
            else if (ch == u'\t')
                QTest::keyClick(&e, Qt::Key_Tab);
            else if (ch == u'\b')
                QTest::keyClick(&e, Qt::Key_Backspace);
            else
                QTest::keyClicks(&e, QString(ch));
        }
    }
};

}  // namespace

TEST_F(Fixture, AnEmptyStoreGivesTheDefaultsAndReplacesEarlierOptions) {
    CodeEditor e;
    // None of these three options is among the defaults, so they must be gone after the setup. The
    // whole mask is compared below, which also catches an option too many.
    e.SetOptions(eoTabsToSpaces | eoSmartTabs | eoShowSpecialChars);
    e.SetWordWrap(true);
    service.SetupSynEdit(&e);
    EXPECT_EQ(e.font().pointSize(), 10);
    EXPECT_EQ(e.font().family(), "DejaVu Sans Mono");
    EXPECT_TRUE(e.Gutter().ShowLineNumbers);
    EXPECT_TRUE(e.Gutter().Visible);
    EXPECT_EQ(e.RightMargin(), 80);
    EXPECT_EQ(e.TabWidth(), 4);
    EXPECT_FALSE(e.WordWrap());
    EXPECT_EQ(e.Options(),
              unsigned(eoDragDropEditing | eoGroupUndo | eoScrollPastEol | eoShowScrollHint |
                       eoAutoIndent | eoEnhanceEndKey | eoSmartTabDelete));
    EXPECT_TRUE(e.BookmarkKeys());
}

TEST_F(Fixture, StoredSettingsAreApplied) {
    const QString s = kFxnScriptEditorSection;
    store().SetSettingValue(s, "EditorFontSize", 14);
    store().SetSettingValue(s, "TabWidth", 8);
    store().SetSettingValue(s, "WordWrap", true);
    store().SetSettingValue(s, "TabsToSpace", true);
    store().SetSettingValue(s, "AutoIndent", false);
    // The key is spelled as the service knows it. The next test shows that the spelling with
    // "Leading" is refused as unknown.
    store().SetSettingValue(s, "GutterShowLeasingZeros", true);
    store().SetSettingValue(s, "GutterStartAtZero", true);
    store().SetSettingValue(s, "RightMarginPos", 100);
    CodeEditor e;
    // 120 line breaks make 121 lines, numbered 0 to 120 when counting starts at zero. The highest
    // number has three digits, so leading zeros turn 7 into "007".
    e.setPlainText(QString(120, u'\n'));
    service.SetupSynEdit(&e);
    EXPECT_EQ(e.font().pointSize(), 14);
    EXPECT_EQ(e.TabWidth(), 8);
    EXPECT_TRUE(e.WordWrap());
    EXPECT_TRUE(e.Options() & eoTabsToSpaces);
    EXPECT_FALSE(e.Options() & eoAutoIndent);
    EXPECT_EQ(e.RightMargin(), 100);
    EXPECT_EQ(e.LineNumberText(0), "000");
    EXPECT_EQ(e.LineNumberText(7), "007");
}

TEST_F(Fixture, DefaultsAreKnownByTheirStoredSpellingOnly) {
    const struct {
        const char* id;
        QVariant value;
    } cases[] = {{"EditorFontSize", 10},
                 {"GutterShowLeasingZeros", false},
                 {"RightMarginPos", 80},
                 {"TabWidth", 4},
                 {"EnhancedEndKey", true},
                 {"AutoClose", false},
                 {"EditorFontName", QString("DejaVu Sans Mono")}};
    for (const auto& k : cases) EXPECT_EQ(service.GetDefaultSettingValue(k.id), k.value) << k.id;
    // Caught by hand and not with EXPECT_THROW, because the message is checked too. It is compared
    // letter for letter, so a change of wording in the service has to be made here as well.
    try {
        service.GetDefaultSettingValue("GutterShowLeadingZeros");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unkonwn settings Id \"GutterShowLeadingZeros\"");
    }
    // Another object is left alone.
    QObject other;
    EXPECT_NO_THROW(service.SetupSynEdit(&other));
    EXPECT_NO_THROW(service.SetupSynEdit(nullptr));
}

TEST_F(Fixture, TypingFollowsTheOptions) {
    CodeEditor e;
    service.SetupSynEdit(&e);  // auto-indent, smart tab delete
    e.show();
    // Return repeats the four spaces of the line above, so "body;" ends up indented although no
    // spaces were typed for it.
    type(e, "    if (x) {\nbody;");
    EXPECT_EQ(e.toPlainText(), "    if (x) {\n    body;");

    e.clear();
    // Options are switched one bit at a time on top of what the service set, so the other defaults
    // stay in force.
    e.SetOptions(e.Options() | eoTabsToSpaces);
    // The tab starts at column 1 and the next stop is column 4, so three spaces go in.
    type(e, "a\tb");
    EXPECT_EQ(e.toPlainText(), "a   b");  // to the next stop of four

    e.clear();
    e.SetOptions(e.Options() & ~eoTabsToSpaces);
    type(e, "a\tb");
    EXPECT_EQ(e.toPlainText(), "a\tb");

    // Smart tab delete: back to the indent of a less indented line above.
    const auto backspaceAtEnd = [&](const QString& text) {
        e.setPlainText(text);
        // setPlainText leaves the caret at the start of the text, so it has to be moved before the
        // key press.
        e.moveCursor(QTextCursor::End);
        QTest::keyClick(&e, Qt::Key_Backspace);
        return e.toPlainText().section(u'\n', -1);
    };
    // The line above has the same indent of eight, so the search goes on up to "x", which has
    // none, and all eight spaces go.
    EXPECT_EQ(backspaceAtEnd("x\n        y\n        "), "");
    // "b" is indented by six, no less than the caret's line; "a" has two, so four spaces go and
    // two stay.
    EXPECT_EQ(backspaceAtEnd("  a\n      b\n      "), "  ");
    EXPECT_EQ(backspaceAtEnd("  a\n      b\n      c"),
              "      ");  // not in the indent: one character
    e.SetOptions(e.Options() & ~eoSmartTabDelete);
    // Without the option the same text loses a single space, from six to five.
    EXPECT_EQ(backspaceAtEnd("  a\n      b\n      "), "     ");
    e.SetOptions(e.Options() | eoSmartTabDelete);

    // Trailing spaces go when the line is left.
    e.clear();
    e.SetOptions(e.Options() | eoTrimTrailingSpaces);
    type(e, "end   \nnext");
    EXPECT_EQ(e.toPlainText(), "end\nnext");

    // Enhanced End: first to the last non-blank, then to the end.
    e.setPlainText("text   ");
    QTextCursor cur = e.textCursor();
    cur.setPosition(0);
    // textCursor() returns a copy, so the new position counts only once it is set back.
    e.setTextCursor(cur);
    QTest::keyClick(&e, Qt::Key_End);
    // "text" ends at position 4 and the three blanks at 7, so the two key presses stop at 4 and
    // then at 7.
    EXPECT_EQ(e.textCursor().positionInBlock(), 4);
    QTest::keyClick(&e, Qt::Key_End);
    EXPECT_EQ(e.textCursor().positionInBlock(), 7);
}

TEST_F(Fixture, BookmarksFollowTheirLinesAndTheirKeys) {
    CodeEditor e;
    service.SetupSynEdit(&e);
    e.show();
    e.setPlainText("zero\none\ntwo\nthree");
    QTextCursor c(e.document()->findBlockByNumber(2));
    e.setTextCursor(c);
    QTest::keyClick(&e, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.Bookmark(3), 2);
    // A line inserted above moves the bookmark with its line.
    QTextCursor top(e.document());
    // Inserted through a cursor of its own, as a change to the document that does not come from
    // the editor's typing.
    top.insertText("new\n");
    EXPECT_EQ(e.Bookmark(3), 3);
    e.setTextCursor(QTextCursor(e.document()));
    QTest::keyClick(&e, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(e.textCursor().blockNumber(), 3);
    // The caret is on the bookmarked line now, so the same keys take the bookmark away, and -1
    // stands for a bookmark that is not set.
    QTest::keyClick(&e, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.Bookmark(3), -1);
    // With the bookmark keys off, the keys do nothing to bookmarks.
    store().SetSettingValue(kFxnScriptEditorSection, "BookmarksEnable", false);
    // The changed setting reaches the editor only when the setup is run again.
    service.SetupSynEdit(&e);
    QTest::keyClick(&e, Qt::Key_5, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.Bookmark(5), -1);
}

TEST_F(Fixture, LinesAreColouredByTheHighlighter) {
    CodeEditor e;
    service.SetupSynEdit(&e);
    auto h = std::make_unique<syntax::Highlighter>(*syntax::FindLanguage("CandCPlusPlus"));
    // The lowest byte of the colour is red, so 0x0000FF is expected as QColor(255, 0, 0) below.
    // The attributes are changed before the highlighter is moved into the editor, after which h is
    // null.
    h->Attributes()[std::size_t(h->IndexOf("ReservedWord"))].Foreground = 0x0000FF;  // red
    h->Attributes()[std::size_t(h->IndexOf("Comment"))].Foreground = 0x00FF00;       // green
    e.SetHighlighter(std::move(h));
    e.setPlainText("/* a\nb */ int x;");
    e.show();
    QApplication::processEvents();
    // Looks the position up in the format ranges of the line's layout, where the end of a range is
    // exclusive. Without a match it returns an invalid colour, which equals neither expected one.
    const auto formatAt = [&](int block, int pos) {
        const QTextBlock b = e.document()->findBlockByNumber(block);
        for (const QTextLayout::FormatRange& r : b.layout()->formats())
            if (pos >= r.start && pos < r.start + r.length) return r.format.foreground().color();
        return QColor();
    };
    EXPECT_EQ(formatAt(1, 0), QColor(0, 255, 0));  // the comment goes on over the line end
    EXPECT_EQ(formatAt(1, 6), QColor(255, 0, 0));  // int
}
