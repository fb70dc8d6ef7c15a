// The editing widget through Qt's accessibility text interface: the document read as one run of
// characters (a line start a line feed, an object U+FFFC), offsets to positions and back, the
// caret and the selection a screen reader follows and sets.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditAccessible.h"
#include "richtext/view/RVEditControl.h"
#include "WindowFocus.h"

using namespace fxn;

namespace {

// A document from parts: "|" starts a paragraph, "+" joins the next text to the paragraph, "#"
// is a break line (an object on a line of its own).
void build(TRVDocument& doc, const std::vector<const char*>& parts) {
    bool join = false;
    for (const char* p : parts) {
        const QString part = QString::fromUtf8(p);
        if (part == QLatin1String("+")) {
            join = true;
            continue;
        }
        TCustomRVItemInfo& item = part == QLatin1String("#")
                                      ? doc.AddItem(std::make_unique<TRVBreakItemInfo>(&doc), 0)
                                      : doc.AddText(part, 0, 0);
        if (join) item.SetSameAsPrev(true);
        join = false;
    }
}

}  // namespace

TEST(LinearText, TheDocumentReadsAsOneRunWithItsOffsets) {
    struct Case {
        const char* name;
        std::vector<const char*> parts;
        QString text;
        // An offset and the position it stands for (and comes back from).
        int linear;
        TRVEditPosition position;
    };
    const Case cases[] = {
        {"empty", {}, "", 0, {0, 0}},
        {"one paragraph", {"Hello"}, "Hello", 3, {0, 3}},
        {"two paragraphs", {"Hello", "World"}, "Hello\nWorld", 6, {1, 0}},
        {"the line feed belongs to the end of its line",
         {"Hello", "World"},
         "Hello\nWorld",
         5,
         {0, 5}},
        {"joined items", {"ab", "+", "cd"}, "abcd", 3, {1, 1}},
        {"an object on its own line",
         {"ab", "#", "cd"},
         QString::fromUtf8("ab\n\uFFFC\ncd"),
         5,
         {2, 0}},
        {"after the object", {"ab", "#", "cd"}, QString::fromUtf8("ab\n\uFFFC\ncd"), 4, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRVStyle style;
        TRVDocument doc(&style);
        build(doc, c.parts);
        const TRVLinearText linear(doc);
        EXPECT_EQ(linear.Length(), c.text.size());
        EXPECT_EQ(linear.Text(0, -1), c.text);
        if (doc.ItemCount() == 0) continue;
        EXPECT_EQ(linear.ToPosition(c.linear), c.position);
        EXPECT_EQ(linear.ToLinear(c.position), c.linear);
    }
}

TEST(LinearText, PartsAndOutOfRangeOffsets) {
    TRVStyle style;
    TRVDocument doc(&style);
    build(doc, {"Hello", "World"});
    const TRVLinearText linear(doc);
    EXPECT_EQ(linear.Text(3, 8), "lo\nWo");
    EXPECT_EQ(linear.Text(5, 6), "\n");
    EXPECT_EQ(linear.Text(-4, 2), "He");
    EXPECT_EQ(linear.Text(9, 400), "ld");
    EXPECT_EQ(linear.Text(7, 3), "");
    EXPECT_EQ(linear.ToPosition(-1), (TRVEditPosition{0, 0}));
    EXPECT_EQ(linear.ToPosition(99), (TRVEditPosition{1, 5}));
    EXPECT_EQ(linear.ToLinear({7, 0}), 6);
}

// A reader sees the control's name, the typed text, the caret after it, and sets a selection.
TEST(AccessibleEditControl, AReaderReadsTheTextFollowsTheCaretAndSelects) {
    TRVStyle style;
    TRVDocument doc(&style);
    build(doc, {"Harbour", "Quay"});
    TRVEditor editor(doc);
    TRVEditControl control;
    control.setAccessibleName(QStringLiteral("Topic Editor"));
    control.resize(400, 300);
    control.SetEditor(&editor);
    control.show();
    ASSERT_TRUE(fxn::test::focus(&control));
    QApplication::processEvents();

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    EXPECT_EQ(a->text(QAccessible::Name), "Topic Editor");
    EXPECT_TRUE(a->state().editable);
    QAccessibleTextInterface* t = a->textInterface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text(0, t->characterCount()), "Harbour\nQuay");
    EXPECT_EQ(a->text(QAccessible::Value), "Harbour\nQuay");

    QTest::keyClick(&control, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(&control, " east");
    EXPECT_EQ(t->text(0, t->characterCount()), "Harbour\nQuay east");
    EXPECT_EQ(t->cursorPosition(), t->characterCount());
    EXPECT_EQ(t->selectionCount(), 0);

    t->setSelection(0, 2, 10);
    EXPECT_EQ(control.SelectedText(), "rbour\nQu");
    int from = -1, to = -1;
    t->selection(0, &from, &to);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 10);
    t->setCursorPosition(8);
    EXPECT_EQ(t->selectionCount(), 0);
    EXPECT_EQ(editor.Caret(), (TRVEditPosition{1, 0}));
    EXPECT_EQ(t->cursorPosition(), 8);

    // A character's rectangle lies on the screen inside the control, and the offset at its
    // left edge is that character.
    const QRect r = t->characterRect(9);
    EXPECT_GT(r.width(), 2);
    EXPECT_TRUE(QRect(control.mapToGlobal(QPoint(0, 0)), control.size()).contains(r.center()));
    EXPECT_EQ(t->offsetAtPoint(QPoint(r.left() + 1, r.center().y())), 9);
}

// What a reader is told after an edit: the shortest change between the texts before and after,
// sent as the event class of its kind (the bridge reads an insertion's text from the insertion
// event, a replacement's from the update event).
TEST(AccessibleEditControl, AnEditIsToldAsItsInsertionRemovalOrReplacement) {
    struct Case {
        const char* name;
        QString before, after;
        TRVTextChange change;
        QAccessible::Event kind;
    };
    const Case cases[] = {
        {"nothing changed", "Quay", "Quay", {4, "", ""}, QAccessible::InvalidEvent},
        {"a character typed at the end", "Qua", "Quay", {3, "", "y"}, QAccessible::TextInserted},
        {"the first character of an empty topic", "", "Q", {0, "", "Q"}, QAccessible::TextInserted},
        {"a character typed in the middle", "Qay", "Quay", {1, "", "u"}, QAccessible::TextInserted},
        {"a paragraph broken", "Harbour", "Har\nbour", {3, "", "\n"}, QAccessible::TextInserted},
        {"a doubled letter typed", "Harbor", "Harboor", {5, "", "o"}, QAccessible::TextInserted},
        {"Backspace", "Quay", "Qua", {3, "y", ""}, QAccessible::TextRemoved},
        {"everything deleted", "Quay", "", {0, "Quay", ""}, QAccessible::TextRemoved},
        {"a selection typed over",
         "the old quay",
         "the new quay",
         {4, "old", "new"},
         QAccessible::TextUpdated},
        {"another document", "Harbour", "Quay", {0, "Harbour", "Quay"}, QAccessible::TextUpdated},
    };
    QObject object;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRVTextChange change = TextChange(c.before, c.after);
        EXPECT_EQ(change.Position, c.change.Position);
        EXPECT_EQ(change.Removed, c.change.Removed);
        EXPECT_EQ(change.Inserted, c.change.Inserted);
        const auto event = TextChangeEvent(&object, change);
        if (c.kind == QAccessible::InvalidEvent) {
            EXPECT_EQ(event, nullptr);
            continue;
        }
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->type(), c.kind);
        // Applying the told change to the text before gives the text after.
        QString applied = c.before;
        switch (c.kind) {
            case QAccessible::TextInserted: {
                auto* e = static_cast<QAccessibleTextInsertEvent*>(event.get());
                applied.insert(e->changePosition(), e->textInserted());
                break;
            }
            case QAccessible::TextRemoved: {
                auto* e = static_cast<QAccessibleTextRemoveEvent*>(event.get());
                applied.remove(e->changePosition(), e->textRemoved().size());
                break;
            }
            default: {
                auto* e = static_cast<QAccessibleTextUpdateEvent*>(event.get());
                EXPECT_EQ(c.before.mid(e->changePosition(), e->textRemoved().size()),
                          e->textRemoved());
                applied.replace(e->changePosition(), e->textRemoved().size(), e->textInserted());
            }
        }
        EXPECT_EQ(applied, c.after);
    }
}

// A reader asks what the text at an offset looks like: the run of the item's characters with its
// font, size, weight, slant, decoration and colour; a line feed and offsets beyond are plain.
TEST(AccessibleEditControl, TextAttributesFollowTheItemsStyle) {
    TRVStyle style;
    TFontInfo bold = style.TextStyles[0];
    bold.Style.Include(fsBold);
    bold.Style.Include(fsUnderline);
    bold.Color = 0x0000FF;  // red
    bold.SetSize(14);
    style.TextStyles.push_back(bold);
    TRVDocument doc(&style);
    doc.AddText(QStringLiteral("Plain "), 0, 0);
    doc.AddText(QStringLiteral("bold"), int(style.TextStyles.size()) - 1, 0).SetSameAsPrev(true);
    doc.AddText(QStringLiteral("next"), 0, 0);
    TRVEditor editor(doc);
    TRVEditControl control;
    control.SetEditor(&editor);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(a, nullptr);
    QAccessibleTextInterface* t = a->textInterface();
    ASSERT_NE(t, nullptr);
    struct Case {
        int offset;
        int start, end;
        QStringList has, lacks;
    } cases[] = {
        {2, 0, 6, {"font-weight:400", "font-style:normal", "font-size:10pt"}, {"text-decoration"}},
        {7,
         6,
         10,
         {"font-weight:700", "text-decoration:underline", "color:rgb(255,0,0)", "font-size:14pt",
          "font-family:\"Arial\""},
         {}},
        {10, 10, 11, {}, {"font"}},  // the line feed
        {11, 11, 15, {"font-weight:400"}, {}},
        {99, 99, 99, {}, {"font"}},
    };
    for (const Case& c : cases) {
        int start = -1, end = -1;
        const QString attributes = t->attributes(c.offset, &start, &end);
        EXPECT_EQ(start, c.start) << c.offset;
        EXPECT_EQ(end, c.end) << c.offset;
        for (const QString& part : c.has)
            EXPECT_TRUE(attributes.contains(part)) << c.offset << ": " << attributes.toStdString();
        for (const QString& part : c.lacks)
            EXPECT_FALSE(attributes.contains(part)) << c.offset << ": " << attributes.toStdString();
    }
}
