// The editing widget over a small document: keys, mouse and clipboard change the document as an
// author expects, and the caret stays in sight.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVEditFormat.h"
#include "richtext/RVFStream.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/RVLayout.h"
#include "platform/spelling/SpellChecker.h"
#include "WindowFocus.h"

using namespace fxn;

namespace {

// A document of paragraphs (one text item each) in an edit control that has the focus.
struct Edited {
    TRVStyle style;
    TRVDocument doc{&style};
    std::unique_ptr<TRVEditor> editor;
    TRVEditControl control;

    explicit Edited(const QStringList& paragraphs) {
        for (const QString& p : paragraphs) doc.AddText(p, 0, 0);
        editor = std::make_unique<TRVEditor>(doc);
        control.resize(400, 300);
        control.SetEditor(editor.get());
        control.show();
        EXPECT_TRUE(fxn::test::focus(&control));
        QApplication::processEvents();
    }
    // Paragraphs joined by "|", line breaks inside a paragraph shown as "/".
    QString text() const {
        QString out;
        for (int i = 0; i < doc.ItemCount(); ++i) {
            const TCustomRVItemInfo* item = doc.GetItem(i);
            if (i > 0 && item->IsParaStart()) out += u'|';
            if (i > 0 && item->BR()) out += u'/';
            out += item->ItemText;
        }
        return out;
    }
};

// A key with modifiers, or a text typed ("text:...").
struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* typed = nullptr;
};

void run(TRVEditControl& c, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.typed)
            QTest::keyClicks(&c, QString::fromUtf8(s.typed));
        else
            QTest::keyClick(&c, s.key, s.modifiers);
    }
}

constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;

}  // namespace

TEST(EditControl, KeysEditTheDocument) {
    struct Case {
        const char* name;
        QStringList start;
        std::vector<Step> steps;
        const char* expected;
    };
    const Case cases[] = {
        {"typing at the start", {"world"}, {{Qt::Key_unknown, {}, "Hello "}}, "Hello world"},
        {"backspace at the end", {"abc"}, {{Qt::Key_End}, {Qt::Key_Backspace}}, "ab"},
        {"delete at the start", {"abc"}, {{Qt::Key_Delete}}, "bc"},
        {"enter splits a paragraph", {"ab"}, {{Qt::Key_Right}, {Qt::Key_Return}}, "a|b"},
        {"shift enter breaks the line", {"ab"}, {{Qt::Key_Right}, {Qt::Key_Return, Shift}}, "a/b"},
        {"backspace joins paragraphs",
         {"ab", "cd"},
         {{Qt::Key_Down}, {Qt::Key_Home}, {Qt::Key_Backspace}},
         "abcd"},
        {"delete at a paragraph end joins",
         {"ab", "cd"},
         {{Qt::Key_End}, {Qt::Key_Delete}},
         "abcd"},
        {"down keeps the column",
         {"abc", "def"},
         {{Qt::Key_Down}, {Qt::Key_unknown, {}, "x"}},
         "abc|xdef"},
        {"up from the second line",
         {"abc", "def"},
         {{Qt::Key_End, Ctrl}, {Qt::Key_Up}, {Qt::Key_unknown, {}, "x"}},
         "abcx|def"},
        {"ctrl end goes to the document end",
         {"ab", "cd"},
         {{Qt::Key_End, Ctrl}, {Qt::Key_unknown, {}, "!"}},
         "ab|cd!"},
        {"right crosses a paragraph break",
         {"a", "b"},
         {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_unknown, {}, "x"}},
         "a|xb"},
        {"left crosses it back",
         {"a", "b"},
         {{Qt::Key_Down}, {Qt::Key_Home}, {Qt::Key_Left}, {Qt::Key_unknown, {}, "x"}},
         "ax|b"},
        {"a selection is replaced by typing",
         {"one two"},
         {{Qt::Key_Right, Shift},
          {Qt::Key_Right, Shift},
          {Qt::Key_Right, Shift},
          {Qt::Key_unknown, {}, "1"}},
         "1 two"},
        {"select all and delete", {"ab", "cd"}, {{Qt::Key_A, Ctrl}, {Qt::Key_Delete}}, ""},
        {"a selection over paragraphs is deleted whole",
         {"ab", "cd"},
         {{Qt::Key_Right}, {Qt::Key_Down, Shift}, {Qt::Key_Backspace}},
         "ad"},
        {"backspace at the document start changes nothing", {"ab"}, {{Qt::Key_Backspace}}, "ab"},
        {"ctrl right moves by words",
         {"one two"},
         {{Qt::Key_Right, Ctrl}, {Qt::Key_unknown, {}, "x"}},
         "one xtwo"},
        {"a surrogate pair is one step",
         {QStringLiteral("a\U0001F600b")},
         {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Backspace}},
         "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edited e(c.start);
        int changes = 0;
        QObject::connect(&e.control, &TRVEditControl::Changed, [&] { ++changes; });
        run(e.control, c.steps);
        EXPECT_EQ(e.text(), QString::fromUtf8(c.expected));
        if (e.text() != c.start.join(u'|')) EXPECT_GT(changes, 0);
    }
}

TEST(EditControl, ReadOnlyRefusesEditsButMovesTheCaret) {
    Edited e({"abc"});
    e.control.SetReadOnly(true);
    int changes = 0;
    QObject::connect(&e.control, &TRVEditControl::Changed, [&] { ++changes; });
    run(e.control, {{Qt::Key_unknown, {}, "x"}, {Qt::Key_Delete}, {Qt::Key_Return}, {Qt::Key_End}});
    EXPECT_EQ(e.text(), "abc");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(e.editor->Caret(), (TRVEditPosition{0, 3}));
}

TEST(EditControl, TheClipboardCarriesTextAndTheNativeStream) {
    Edited e({"bold words", "second"});
    // "words" selected, copied and pasted at the document's end.
    e.editor->SetSelection({0, 5}, {0, 10});
    QTest::keyClick(&e.control, Qt::Key_C, Ctrl);
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_EQ(mime->text(), "words");
    EXPECT_FALSE(mime->data(TRVEditControl::kNativeMimeType).isEmpty());
    QTest::keyClick(&e.control, Qt::Key_End, Ctrl);
    QTest::keyClick(&e.control, Qt::Key_V, Ctrl);
    EXPECT_EQ(e.text(), "bold words|secondwords");
    // Cut takes the text out; plain text from another program pastes with its paragraphs.
    e.editor->SetSelection({0, 0}, {0, 5});
    QTest::keyClick(&e.control, Qt::Key_X, Ctrl);
    EXPECT_EQ(e.text(), "words|secondwords");
    EXPECT_EQ(QApplication::clipboard()->text(), "bold ");
    QApplication::clipboard()->setText("p1\np2");
    QTest::keyClick(&e.control, Qt::Key_Home, Ctrl);
    QTest::keyClick(&e.control, Qt::Key_V, Ctrl);
    EXPECT_EQ(e.text(), "p1|p2words|secondwords");
}

TEST(EditControl, TheMousePlacesTheCaretAndSelects) {
    Edited e({"first paragraph", "second paragraph"});
    // A click on the second line puts the caret there; a double click selects the word.
    const QRectF second = e.control.Layout()->CaretRect({&e.doc, 1, 0});
    const QPoint onSecond = e.control.ToViewport(second.center()) + QPoint(2, 0);
    QTest::mouseClick(e.control.viewport(), Qt::LeftButton, {}, onSecond);
    EXPECT_EQ(e.editor->Caret().ItemNo, 1);
    EXPECT_LE(e.editor->Caret().Offset, 1);
    QTest::mouseDClick(e.control.viewport(), Qt::LeftButton, {}, onSecond + QPoint(10, 0));
    EXPECT_EQ(e.control.SelectedText(), "second");
    // Shift+click extends from the caret.
    const QPoint start =
        e.control.ToViewport(e.control.Layout()->CaretRect({&e.doc, 0, 0}).center());
    QTest::mouseClick(e.control.viewport(), Qt::LeftButton, {}, start);
    QTest::mouseClick(e.control.viewport(), Qt::LeftButton, Shift, onSecond);
    EXPECT_EQ(e.control.SelectedText(), "first paragraph\n");
}

TEST(EditControl, TheCaretStaysInSightAndZoomScales) {
    QStringList many;
    for (int i = 0; i < 200; ++i) many << QStringLiteral("line %1").arg(i);
    Edited e(many);
    EXPECT_EQ(e.control.verticalScrollBar()->value(), 0);
    QTest::keyClick(&e.control, Qt::Key_End, Ctrl);
    const QRect caret = e.control.CaretRectangle();
    EXPECT_GT(e.control.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(e.control.viewport()->rect().contains(caret.center())) << caret.y();
    const int range = e.control.verticalScrollBar()->maximum();
    e.control.SetZoom(200);
    EXPECT_GT(e.control.verticalScrollBar()->maximum(), range * 3 / 2);
    e.control.SetZoom(1000);
    EXPECT_EQ(e.control.Zoom(), 500);
}

TEST(EditControl, AnEmptyDocumentTakesTyping) {
    TRVStyle style;
    TRVDocument doc(&style);
    TRVEditor editor(doc);
    TRVEditControl control;
    control.SetEditor(&editor);
    control.show();
    ASSERT_TRUE(fxn::test::focus(&control));
    QTest::keyClicks(&control, "new");
    ASSERT_EQ(doc.ItemCount(), 1);
    EXPECT_EQ(doc.GetItem(0)->ItemText, "new");
    // Keys on a control without a document do nothing.
    TRVEditControl none;
    QTest::keyClicks(&none, "x");
    QTest::keyClick(&none, Qt::Key_Backspace);
}

TEST(EditControl, CtrlClickOnAHyperlinkReportsIt) {
    Edited e({"See "});
    e.style.TextStyles.push_back(e.style.TextStyles[0]);
    e.style.TextStyles.back().Jump = true;
    e.doc.AddText("a link", int(e.style.TextStyles.size()) - 1, -1).Tag = "urltopic,x,";
    e.control.Format();
    int jumps = 0, item = -1;
    QObject::connect(&e.control, &TRVEditControl::Jump, [&](TCustomRVData*, int anItem) {
        ++jumps;
        item = anItem;
    });
    const QRectF linkRect = e.control.Layout()->ItemRect(&e.doc, 1);
    const QPoint onLink = e.control.ToViewport(linkRect.center());
    const QPoint onText = e.control.ToViewport(e.control.Layout()->ItemRect(&e.doc, 0).center());
    EXPECT_NE(e.control.HyperlinkAt(onLink).Data, nullptr) << linkRect.x() << "," << linkRect.y();
    EXPECT_EQ(e.control.HyperlinkAt(onText).Data, nullptr);
    QTest::mouseClick(e.control.viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(jumps, 0);
    QTest::mouseClick(e.control.viewport(), Qt::LeftButton, Qt::ControlModifier, onLink);
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(item, 1);
}

// The user-interface facade reaches the control as its rich-text view: linear positions count
// through table cells, a selection stays in the document it starts in, and checkpoints place the
// caret before their item, in a cell too.
TEST(EditControl, TheFacadePlacesTheCaretBySelectionAndCheckpoint) {
    Edited e({"first line", "second"});
    e.editor->SetCaret(1, 6);
    ASSERT_TRUE(e.editor->InsertTable(1, 2));
    TRVTableItemInfo* table = e.editor->EditedTable();
    ASSERT_NE(table, nullptr);
    table->Cell(0, 0)->GetItem(0)->ItemText = "ab";
    table->Cell(0, 1)->GetItem(0)->ItemText = "cd";
    e.doc.GetItem(1)->Checkpoint = std::make_unique<TRVCPInfo>();
    e.doc.GetItem(1)->Checkpoint->Name = "second-part";
    table->Cell(0, 1)->GetItem(0)->Checkpoint = std::make_unique<TRVCPInfo>();
    table->Cell(0, 1)->GetItem(0)->Checkpoint->Name = "in-cell";
    e.editor->SetEditedCell(nullptr);
    e.control.Format();

    IFxnUIRichView* view = dynamic_cast<IFxnUIRichView*>(static_cast<QObject*>(&e.control));
    ASSERT_NE(view, nullptr);
    struct Case {
        int start, length;
        TCustomRVData* data;  // the document then edited
        const char* selected;
    } cases[] = {
        {6, 4, &e.doc, "line"},
        {11, 3, &e.doc, "sec"},
        {19, 2, table->Cell(0, 0), "ab"},
        {20, 10, table->Cell(0, 0), "b"},  // clamped to the cell's end
        {22, 2, table->Cell(0, 1), "cd"},
        {-5, 5, &e.doc, "first"},  // clamped to the document's start
    };
    for (const Case& c : cases) {
        view->SelectLinear(c.start, c.length);
        EXPECT_EQ(&e.editor->EditedData(), c.data) << c.start;
        EXPECT_EQ(e.control.SelectedText(), c.selected) << c.start;
    }
    view->SetCaretLinear(13);
    EXPECT_EQ(e.editor->EditedCell(), nullptr);
    EXPECT_FALSE(e.editor->SelectionExists());
    EXPECT_EQ(e.editor->Caret(), (TRVEditPosition{1, 2}));

    view->GoToCheckpoint("in-cell");
    EXPECT_EQ(e.editor->EditedCell(), table->Cell(0, 1));
    EXPECT_EQ(e.editor->Caret(), (TRVEditPosition{0, 0}));
    view->GoToCheckpoint("second-part");
    EXPECT_EQ(e.editor->EditedCell(), nullptr);
    EXPECT_EQ(e.editor->Caret(), (TRVEditPosition{1, 0}));
    view->GoToCheckpoint("no such anchor");
    EXPECT_EQ(e.editor->Caret(), (TRVEditPosition{1, 0}));

    EXPECT_TRUE(view->IsEditable());
    EXPECT_TRUE(view->CanFocus());
    e.control.SetReadOnly(true);
    EXPECT_FALSE(view->IsEditable());
}

// Live spelling marks the words the checker refuses, reading a word across its styles as one,
// and checks an edited paragraph again; a suggestion replaces the whole word.
TEST(EditControl, LiveSpellingMarksMisspelledWordsAcrossStyles) {
    const QString dictionary = QStringLiteral("/usr/share/hunspell/en_US");
    ASSERT_TRUE(QFileInfo::exists(dictionary + ".dic")) << "hunspell-en-us is not installed";
    spelling::SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, dictionary + ".aff", dictionary + ".dic"), true);
    Edited e({"A wrongg word", "good text"});
    // "Helo" in two styles: one misspelled word.
    e.style.TextStyles.push_back(e.style.TextStyles[0]);
    e.style.TextStyles.back().Style.Include(fsBold);
    e.doc.AddText("He", 0, 0);
    e.doc.AddText("lo there", 1, -1);
    e.control.Format();
    e.control.SetSpellCheckerSource([&checker] { return &checker; });
    for (int i = 0; i < 1000 && !e.control.LiveSpellDone(); ++i) QApplication::processEvents();
    ASSERT_TRUE(e.control.LiveSpellDone());
    auto marks = [&] {
        QStringList out;
        for (const auto& m : e.control.SpellMarks(e.doc))
            out << QStringLiteral("%1:%2-%3").arg(m.ItemNo).arg(m.From).arg(m.To);
        return out;
    };
    EXPECT_EQ(marks(), (QStringList{"0:2-8", "2:0-2", "3:0-2"}));
    const TRVEditControl::TMisspelling split = e.control.MisspellingAt({3, 1});
    EXPECT_EQ(split.Word, "Helo");
    EXPECT_EQ(split.From, (TRVEditPosition{2, 0}));
    EXPECT_EQ(split.To, (TRVEditPosition{3, 2}));
    EXPECT_TRUE(e.control.MisspellingAt({1, 2}).Word.isEmpty());
    // Typing into the second paragraph checks it again.
    e.editor->SetCaret(1, 9);
    QTest::keyClicks(&e.control, " badd");
    EXPECT_EQ(marks(), (QStringList{"0:2-8", "1:10-14", "2:0-2", "3:0-2"}));
    // A suggestion replaces the word where the caret is.
    e.editor->SetCaret(0, 4);
    ASSERT_TRUE(e.control.ReplaceMisspelling("wrong"));
    EXPECT_EQ(e.text(), "A wrong word|good text badd|Helo there");
    EXPECT_EQ(marks(), (QStringList{"1:10-14", "2:0-2", "3:0-2"}));
    // A paused check (a build runs) keeps no marks and checks no edit.
    e.control.ClearLiveSpellMarks();
    EXPECT_TRUE(marks().isEmpty());
    QTest::keyClicks(&e.control, " nott");
    EXPECT_TRUE(marks().isEmpty());
    e.control.StartLiveSpell();
    for (int i = 0; i < 1000 && !e.control.LiveSpellDone(); ++i) QApplication::processEvents();
    EXPECT_EQ(marks().size(), 4);
}

// Keys typed while the document is being checked look up only their paragraph's words, and the
// check goes on where it was: each word is looked up once, and every paragraph's marks stand
// where its items moved.
TEST(EditControl, KeysTypedDuringTheCheckCheckTheirParagraphOnly) {
    const QString dictionary = QStringLiteral("/usr/share/hunspell/en_US");
    ASSERT_TRUE(QFileInfo::exists(dictionary + ".dic")) << "hunspell-en-us is not installed";
    spelling::SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, dictionary + ".aff", dictionary + ".dic"), true);
    constexpr int kParagraphs = 200;
    Edited e(QStringList(kParagraphs, QStringLiteral("alpha wrongg beta text")));
    e.editor->SetCaret(kParagraphs / 2, 12);
    e.control.Format();
    // A paragraph a slice: keys come between the slices.
    e.control.SetLiveSpellSlice(0);
    e.control.SetSpellCheckerSource([&checker] { return &checker; });
    quint64 typedLookups = 0;
    int keys = 0;
    for (int i = 0; i < 100000 && !e.control.LiveSpellDone(); ++i) {
        QApplication::processEvents();
        if (keys == 12) continue;
        const quint64 before = checker.Lookups();
        QTest::keyClick(&e.control, keys % 3 ? Qt::Key_X : Qt::Key_Return);
        ++keys;
        // Its paragraph, or the two an Enter makes of it.
        EXPECT_LE(checker.Lookups() - before, 8u);
        typedLookups += checker.Lookups() - before;
    }
    ASSERT_TRUE(e.control.LiveSpellDone());
    EXPECT_LE(checker.Lookups(), 4u * kParagraphs + typedLookups);
    // One mark a paragraph, on "wrongg" (the typed paragraphs' words are not all words).
    int wrongg = 0;
    for (const auto& m : e.control.SpellMarks(e.doc))
        wrongg += e.doc.GetItem(m.ItemNo)->ItemText.mid(m.From, m.To - m.From) == u"wrongg";
    EXPECT_EQ(wrongg, kParagraphs);
}

// The check shows again only where marks came or went: the window then looks as a whole repaint
// draws it, after the first check and after a check again without some of the marks (words at
// a line's end and inside lines, words split between two styles among them).
TEST(EditControl, TheMarksShownAreThoseAWholeRepaintDraws) {
    const QString dictionary = QStringLiteral("/usr/share/hunspell/en_US");
    ASSERT_TRUE(QFileInfo::exists(dictionary + ".dic")) << "hunspell-en-us is not installed";
    spelling::SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, dictionary + ".aff", dictionary + ".dic"), true);
    QStringList paragraphs;
    for (int i = 0; i < 12; ++i)
        paragraphs << QStringLiteral(
            "some wrongg words and speling errors in a paragraph long "
            "enough to wrap onto a second line here mistakke");
    Edited e(paragraphs);
    e.style.TextStyles.push_back(e.style.TextStyles[0]);
    e.style.TextStyles.back().Style.Include(fsBold);
    e.doc.AddText(QStringLiteral("half a wor"), 0, 0);
    e.doc.AddText(QStringLiteral("dd in bold"), 1, -1);
    e.control.Format();
    QApplication::processEvents();
    const auto shown = [&] {
        QApplication::processEvents();
        return e.control.screen()->grabWindow(e.control.winId()).toImage();
    };
    const auto repainted = [&] {
        e.control.viewport()->repaint();
        return shown();
    };
    const QImage before = shown();
    e.control.SetSpellCheckerSource([&checker] { return &checker; });
    for (int i = 0; i < 1000 && !e.control.LiveSpellDone(); ++i) QApplication::processEvents();
    ASSERT_TRUE(e.control.LiveSpellDone());
    ASSERT_GE(e.control.SpellMarks(e.doc).size(), 30u);
    const QImage checked = shown();
    EXPECT_NE(checked, before);  // the marks show
    EXPECT_EQ(checked, repainted());
    // Checked again with two of the words accepted: their marks go from the window.
    checker.IgnoreWord(QStringLiteral("wrongg"));
    checker.IgnoreWord(QStringLiteral("mistakke"));
    e.control.StartLiveSpell();
    for (int i = 0; i < 1000 && !e.control.LiveSpellDone(); ++i) QApplication::processEvents();
    const QImage again = shown();
    EXPECT_NE(again, checked);
    EXPECT_EQ(again, repainted());
}

// Pasted paragraphs are checked, not only the one the caret ends in.
TEST(EditControl, PastedParagraphsAreChecked) {
    const QString dictionary = QStringLiteral("/usr/share/hunspell/en_US");
    ASSERT_TRUE(QFileInfo::exists(dictionary + ".dic")) << "hunspell-en-us is not installed";
    spelling::SpellChecker checker;
    checker.SetEnabled(checker.AddDictionary(1033, dictionary + ".aff", dictionary + ".dic"), true);
    Edited e({"good text", "more text"});
    e.control.SetSpellCheckerSource([&checker] { return &checker; });
    for (int i = 0; i < 1000 && !e.control.LiveSpellDone(); ++i) QApplication::processEvents();
    ASSERT_TRUE(e.control.SpellMarks(e.doc).empty());
    QApplication::clipboard()->setText(QStringLiteral("firstt line\nsecondd line\nlast"));
    e.editor->SetCaret(0, 4);
    e.control.PasteAsText();
    for (int i = 0; i < 1000 && !e.control.LiveSpellDone(); ++i) QApplication::processEvents();
    QStringList words;
    for (const auto& m : e.control.SpellMarks(e.doc))
        words << e.doc.GetItem(m.ItemNo)->ItemText.mid(m.From, m.To - m.From);
    // "goodfirstt" runs through two items: a mark in each.
    EXPECT_EQ(words, (QStringList{"good", "firstt", "secondd"}));
}

// Enter in a list item starts the next item of the list; Enter in an empty item ends the list.
TEST(EditControl, EnterContinuesAListAndAnEmptyItemEndsIt) {
    Edited e({"one"});
    e.editor->SetCaret(0, 3);
    TRVEditFormat(*e.editor).ToggleList(TRVStandardList::Bullets);
    e.control.Format();
    const int listNo = TRVEditFormat(*e.editor).CurrentListNo();
    ASSERT_GE(listNo, 0);
    e.editor->SetCaret(e.doc.ItemCount() - 1, e.editor->ItemEndOffset(e.doc.ItemCount() - 1));
    QTest::keyClick(&e.control, Qt::Key_Return);
    QTest::keyClicks(&e.control, "two");
    EXPECT_EQ(TRVEditFormat(*e.editor).CurrentListNo(), listNo);
    QTest::keyClick(&e.control, Qt::Key_Return);
    QTest::keyClick(&e.control, Qt::Key_Return);  // an empty item: the list ends
    QTest::keyClicks(&e.control, "after");
    EXPECT_EQ(TRVEditFormat(*e.editor).CurrentListNo(), -1);
    int markers = 0;
    for (int i = 0; i < e.doc.ItemCount(); ++i)
        markers += e.doc.GetItem(i)->StyleNo == rvsListMarker;
    EXPECT_EQ(markers, 2);
    EXPECT_EQ(e.text(), "one|two|after");
}

// A list read back from its stream (another topic shown, the project opened again, a document
// imported) shows its markers: the numbers and bullets are made when the control lays it out.
TEST(EditControl, AListReadFromItsStreamShowsItsMarkers) {
    Edited e({"one", "two"});
    e.editor->SelectAll();
    TRVEditFormat(*e.editor).ToggleList(TRVStandardList::Numbering);
    const QByteArray stream = SaveRVFToBytes(e.doc);
    TRVStyle style;
    TRVDocument read(&style);
    ASSERT_TRUE(LoadRVFFromBytes(read, stream));
    TRVEditor editor(read);
    e.control.SetEditor(&editor);
    e.control.Format();
    QStringList markers;
    for (int i = 0; i < read.ItemCount(); ++i)
        if (auto* m = dynamic_cast<TRVMarkerItemInfo*>(read.GetItem(i)))
            markers << m->DisplayString;
    EXPECT_EQ(markers, (QStringList{"1.", "2."}));
    e.control.SetEditor(e.editor.get());
}

namespace {

// The document's items as a stream, without the styles (a paste may add styles, which undo
// leaves).
QByteArray itemsOf(TRVDocument& d) {
    const TRVFOptions options = d.RootProperties.RVFOptions;
    d.RootProperties.RVFOptions.Exclude(rvfoSaveTextStyles);
    d.RootProperties.RVFOptions.Exclude(rvfoSaveParaStyles);
    d.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
    const QByteArray out = SaveRVFToBytes(d);
    d.RootProperties.RVFOptions = options;
    return out;
}

// Where a layout puts the root's items and lines.
struct Placed {
    std::vector<std::vector<int>> lines;
    std::vector<QRectF> carets, items;
    double height = 0;
    bool operator==(const Placed&) const = default;
};

Placed placedBy(const TRVDocLayout& l, TRVDocument& d) {
    Placed p;
    for (int b = 0; b < l.BlockCount(); ++b) p.lines.push_back(l.LineStarts(b));
    for (int i = 0; i < d.ItemCount(); ++i) {
        p.carets.push_back(l.CaretRect({&d, i, 0}));
        p.items.push_back(l.ItemRect(&d, i));
    }
    p.height = l.Height();
    return p;
}

}  // namespace

// A paste or a cut lays out only what it changed: the control's layout is the one a whole layout
// of the document gives, and one undo step takes the edit back exactly.
TEST(EditControl, PasteAndCutLayOutAsAWholeLayoutAndUndoExactly) {
    struct Case {
        const char* name;
        // fills the clipboard (nothing: the selection is cut)
        std::function<void(QMimeData&, Edited&)> fill;
        bool intoCell = false;
    };
    const auto native = [](Edited& e, TRVEditPosition from, TRVEditPosition to) {
        e.doc.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
        e.editor->SetSelection(from, to);
        return e.editor->SelectionAsRVF();
    };
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    const std::vector<Case> cases = {
        {"plain text of several lines",
         [](QMimeData& m, Edited&) { m.setText(QStringLiteral("one\ntwo words\nthree")); }},
        {"paragraphs as a native stream",
         [&](QMimeData& m, Edited& e) {
             m.setData(TRVEditControl::kNativeMimeType, native(e, {0, 3}, {1, 4}));
         }},
        {"a table as a native stream",
         [&](QMimeData& m, Edited& e) {
             m.setData(TRVEditControl::kNativeMimeType, native(e, {3, 0}, {3, 1}));
         }},
        {"a picture", [&](QMimeData& m, Edited&) { m.setData(QStringLiteral("image/png"), png); }},
        {"HTML with a table and a bold word",
         [](QMimeData& m, Edited&) {
             m.setHtml(
                 QStringLiteral("<p>a <b>bold</b> word</p><table border=1><tr><td>x</td>"
                                "<td>y</td></tr></table><p>after</p>"));
         }},
        {"RTF with a larger font",
         [](QMimeData& m, Edited&) {
             m.setData(QStringLiteral("text/rtf"),
                       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs40 large\\par small\\par}");
         }},
        {"text into a cell",
         [](QMimeData& m, Edited&) { m.setText(QStringLiteral("cell one\ncell two")); }, true},
        {"a cut over paragraphs", {}},
        {"a cut in a cell", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edited e({"first paragraph of a few words", "second paragraph", "third one"});
        auto table = std::make_unique<TRVTableItemInfo>(&e.doc, 2, 2);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col)
                table->Cell(r, col)->GetItem(0)->ItemText =
                    QStringLiteral("cell %1%2").arg(r).arg(col);
        TRVTableItemInfo* cells = table.get();
        e.doc.AddItem(std::move(table), 0);
        e.doc.AddText(QStringLiteral("last paragraph"), 0, 0);
        e.editor->SetUndoLimit(-1);
        e.control.Format();
        auto mime = std::make_unique<QMimeData>();
        if (c.fill) c.fill(*mime, e);
        if (c.intoCell) {
            e.editor->SetEditedCell(cells->Cell(1, 0));
            if (c.fill)
                e.editor->SetCaret(0, 4);
            else
                e.editor->SetSelection({0, 2}, {0, 6});
        } else if (c.fill) {
            e.editor->SetCaret(1, 6);
        } else {
            e.editor->SetSelection({0, 10}, {2, 3});
        }
        const QByteArray before = itemsOf(e.doc);
        if (c.fill) {
            QApplication::clipboard()->setMimeData(mime.release());
            e.control.Paste();
        } else {
            e.control.Cut();
        }
        const QByteArray after = itemsOf(e.doc);
        ASSERT_NE(after, before);
        TRVDocLayout whole(e.doc, e.style);
        TRVDisplayContext ctx;
        ctx.PixelsPerInch = int(kRVLayoutDpi);
        whole.Format(e.control.Layout()->Width(), ctx);
        EXPECT_EQ(placedBy(*e.control.Layout(), e.doc), placedBy(whole, e.doc));
        ASSERT_TRUE(e.editor->Undo());
        EXPECT_FALSE(e.editor->CanUndo());
        EXPECT_EQ(itemsOf(e.doc), before);
        ASSERT_TRUE(e.editor->Redo());
        EXPECT_EQ(itemsOf(e.doc), after);
        e.control.Format();
    }
}

// What the owner changes on hearing of a paste (the topic editor stores pasted pictures in its
// library) is laid out with the paste, also away from it.
TEST(EditControl, WhatTheOwnerChangesAfterAPasteIsLaidOutWithIt) {
    Edited e({"first", "second", "third"});
    QObject::connect(&e.control, &TRVEditControl::AfterPaste, [&e] {
        e.doc.GetItem(e.doc.ItemCount() - 1)->ItemText +=
            QStringLiteral(" grows by words enough to wrap over more than one line of the view");
    });
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    e.editor->SetCaret(0, 5);
    e.control.Paste();
    EXPECT_EQ(e.text().left(18), "firstpasted|second");
    TRVDocLayout whole(e.doc, e.style);
    TRVDisplayContext ctx;
    ctx.PixelsPerInch = int(kRVLayoutDpi);
    whole.Format(e.control.Layout()->Width(), ctx);
    EXPECT_EQ(placedBy(*e.control.Layout(), e.doc), placedBy(whole, e.doc));
    EXPECT_GT(e.control.Layout()->LineStarts(2).size(), 1u);
}

namespace {

// The root's paragraphs joined by "|", a table as its rows in brackets ("[a,b;c,d]").
QString withCells(TCustomRVData& d) {
    QString out;
    for (int i = 0; i < d.ItemCount(); ++i) {
        const TCustomRVItemInfo* item = d.GetItem(i);
        if (i > 0 && item->IsParaStart()) out += u'|';
        if (auto* table = dynamic_cast<const TRVTableItemInfo*>(item)) {
            out += u'[';
            for (int r = 0; r < table->RowCount(); ++r) {
                if (r) out += u';';
                for (int c = 0; c < table->ColCount(); ++c) {
                    if (c) out += u',';
                    if (TRVTableCellData* cell = table->Cell(r, c)) out += withCells(*cell);
                }
            }
            out += u']';
        } else {
            out += item->ItemText;
        }
    }
    return out;
}

}  // namespace

// In a table Tab and Shift+Tab go from cell to cell and Tab in the last cell adds a row; Home
// and End stay in the cell; Up and Down go on to the cell above or below and out of the table;
// Ctrl+End leaves it for the document's end. Each case types "x" where the caret ends.
TEST(EditControl, TheCaretWalksATableAsInAWordProcessor) {
    struct Case {
        const char* name;
        int row, col, offset;  // where the caret starts
        std::vector<Step> steps;
        const char* expected;
    };
    const Case cases[] = {
        {"tab goes to the next cell",
         0,
         0,
         0,
         {{Qt::Key_Tab}},
         "before|[alpha,xbeta;gamma,delta]|after"},
        {"tab wraps to the next row",
         0,
         1,
         2,
         {{Qt::Key_Tab}},
         "before|[alpha,beta;xgamma,delta]|after"},
        {"shift tab goes back",
         1,
         0,
         3,
         {{Qt::Key_Backtab, Shift}},
         "before|[alpha,xbeta;gamma,delta]|after"},
        {"shift tab in the first cell stays",
         0,
         0,
         2,
         {{Qt::Key_Backtab, Shift}},
         "before|[alxpha,beta;gamma,delta]|after"},
        {"tab in the last cell adds a row",
         1,
         1,
         5,
         {{Qt::Key_Tab}},
         "before|[alpha,beta;gamma,delta;x,]|after"},
        {"ctrl tab types a tab",
         0,
         0,
         0,
         {{Qt::Key_Tab, Ctrl}},
         "before|[\txalpha,beta;gamma,delta]|after"},
        {"end stays in the cell",
         0,
         0,
         1,
         {{Qt::Key_End}},
         "before|[alphax,beta;gamma,delta]|after"},
        {"home stays in the cell",
         0,
         1,
         3,
         {{Qt::Key_Home}},
         "before|[alpha,xbeta;gamma,delta]|after"},
        {"down goes to the cell below",
         0,
         1,
         0,
         {{Qt::Key_Down}},
         "before|[alpha,beta;gamma,xdelta]|after"},
        {"up goes to the cell above",
         1,
         0,
         0,
         {{Qt::Key_Up}},
         "before|[alphax,beta;gamma,delta]|after"},
        {"down leaves the last row",
         1,
         0,
         2,
         {{Qt::Key_Down}},
         "before|[alpha,beta;gamma,delta]|xafter"},
        {"up leaves the first row",
         0,
         1,
         1,
         {{Qt::Key_Up}},
         "beforex|[alpha,beta;gamma,delta]|after"},
        {"ctrl end leaves for the document's end",
         0,
         0,
         0,
         {{Qt::Key_End, Ctrl}},
         "before|[alpha,beta;gamma,delta]|afterx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edited e({"before"});
        auto table = std::make_unique<TRVTableItemInfo>(&e.doc, 2, 2);
        const char* texts[] = {"alpha", "beta", "gamma", "delta"};
        for (int i = 0; i < 4; ++i) table->Cell(i / 2, i % 2)->GetItem(0)->ItemText = texts[i];
        TRVTableItemInfo* cells = table.get();
        e.doc.AddItem(std::move(table), 0);
        e.doc.AddText(QStringLiteral("after"), 0, 0);
        e.control.Format();
        e.editor->SetEditedCell(cells->Cell(c.row, c.col));
        e.editor->SetCaret(0, c.offset);
        run(e.control, c.steps);
        QTest::keyClicks(&e.control, "x");
        EXPECT_EQ(withCells(e.doc), QString::fromUtf8(c.expected));
    }
}

// Down from a heading with room below it reaches the next paragraph, and Up from there the
// heading: a point in the heading's spacing found the heading's own line.
TEST(EditControl, UpAndDownCrossTheSpaceAfterAHeading) {
    Edited e({});
    TFontInfo big = e.style.TextStyles[0];
    big.SetSize(24);
    e.style.TextStyles.push_back(big);
    const int heading = int(e.style.TextStyles.size()) - 1;
    TParaInfo spaced = e.style.ParaStyles[0];
    spaced.SpaceAfter = 40;
    spaced.SpaceBefore = 20;
    e.style.ParaStyles.push_back(spaced);
    const int headingPara = int(e.style.ParaStyles.size()) - 1;
    e.doc.AddText(QStringLiteral("Heading"), heading, headingPara);
    e.doc.AddText(QStringLiteral("body"), 0, 0);
    e.doc.AddText(QStringLiteral("Second heading"), heading, headingPara);
    e.control.Format();
    e.editor->SetCaret(0, 0);
    run(e.control, {{Qt::Key_Down}, {Qt::Key_unknown, {}, "x"}});
    EXPECT_EQ(e.text(), "Heading|xbody|Second heading");
    run(e.control, {{Qt::Key_Up}, {Qt::Key_unknown, {}, "y"}});
    EXPECT_EQ(e.text(), "yHeading|xbody|Second heading");
    // Over the body's line to the next heading, kept in the heading's first word.
    run(e.control, {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_Home}, {Qt::Key_unknown, {}, "z"}});
    EXPECT_EQ(e.text(), "yHeading|xbody|zSecond heading");
}

// A table pasted at the end of the document, or inside a paragraph, is followed by a paragraph
// of its own where the caret goes; one undo takes the paste back whole.
TEST(EditControl, APastedTableIsFollowedByAParagraph) {
    struct Case {
        const char* name;
        int caret;
        const char* expected;
    };
    const Case cases[] = {
        {"at the end", 4, "text|[cell,]|x"},
        {"inside a paragraph", 2, "te|[cell,]|xxt"},
    };
    TRVStyle style;
    TRVDocument copied(&style);
    auto table = std::make_unique<TRVTableItemInfo>(&copied, 1, 2);
    table->Cell(0, 0)->GetItem(0)->ItemText = "cell";
    copied.AddItem(std::move(table), 0);
    const QByteArray stream = SaveRVFToBytes(copied);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edited e({"text"});
        e.editor->SetUndoLimit(-1);
        e.editor->SetCaret(0, c.caret);
        const QString before = withCells(e.doc);
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QLatin1String(TRVEditControl::kNativeMimeType), stream);
        QApplication::clipboard()->setMimeData(mime.release());
        e.control.Paste();
        QTest::keyClicks(&e.control, "x");
        EXPECT_EQ(withCells(e.doc).toStdString(), c.expected);
        EXPECT_EQ(e.editor->EditedCell(), nullptr);
        ASSERT_TRUE(e.editor->Undo());  // the x
        ASSERT_TRUE(e.editor->Undo());  // the paste
        EXPECT_EQ(withCells(e.doc), before);
    }
}

// A range of empty cells is drawn: each cell's box is filled, though its text has no width.
TEST(EditControl, ARangeOfEmptyCellsIsDrawn) {
    Edited e({"before"});
    e.editor->SetCaret(0, 6);
    ASSERT_TRUE(e.editor->InsertTable(2, 3));
    e.control.Format();
    TRVTableItemInfo* table = e.editor->EditedTable();
    ASSERT_NE(table, nullptr);
    const QRectF cell = e.control.Layout()->CellRect(table->Cell(1, 1));
    ASSERT_FALSE(cell.isNull());
    EXPECT_GT(cell.width(), 100);
    EXPECT_TRUE(e.control.Layout()->CellRect(nullptr).isNull());
    // The middle of the cell, away from its borders and its caret.
    const QPoint middle = e.control.ToViewport(cell.center() + QPointF(cell.width() / 4, 0));
    auto shown = [&] {
        e.control.viewport()->repaint();
        return e.control.viewport()->grab().toImage().pixelColor(middle);
    };
    const QColor plain = shown();
    e.editor->SetCellSelection(0, 0, 1, 2);
    const QColor selected = shown();
    EXPECT_NE(selected, plain) << selected.name().toStdString();
}
