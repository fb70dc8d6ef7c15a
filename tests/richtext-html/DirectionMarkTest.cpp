// Direction marks between text items of opposite directions.
#include <gtest/gtest.h>

#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// A mark needs four things together: the item runs against its paragraph, another item follows in
// that paragraph, the item's text ends in its own direction, and the next one starts in the
// paragraph's direction. The mark itself follows the paragraph: &rlm; in a right-to-left one,
// &lrm; otherwise. Each row without a mark breaks one of these conditions.
TEST(DirectionMarks, WrittenWhereAnItemAgainstTheParagraphMeetsTheOtherDirection) {
    const QString hebrew = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
    struct Case {
        const char* name;
        TRVBiDiMode para, first, second;  // directions of the paragraph and the two styles
        QString firstText, secondText;
        bool secondInNewParagraph;
        const char* mark;  // written after the first item's text; "" for none
    } cases[] = {
        {"ltr item in rtl paragraph", rvbdRightToLeft, rvbdLeftToRight, rvbdUnspecified, "abc",
         hebrew, false, "&rlm;"},
        {"rtl item in ltr paragraph", rvbdLeftToRight, rvbdRightToLeft, rvbdUnspecified, hebrew,
         "abc", false, "&lrm;"},
        {"unspecified paragraph counts as ltr", rvbdUnspecified, rvbdRightToLeft, rvbdLeftToRight,
         hebrew, "abc", false, "&lrm;"},
        {"next item of the same direction", rvbdRightToLeft, rvbdLeftToRight, rvbdLeftToRight,
         "abc", "def", false, ""},
        {"item along the paragraph", rvbdLeftToRight, rvbdLeftToRight, rvbdRightToLeft, "abc",
         hebrew, false, ""},
        {"item ends in the other direction", rvbdRightToLeft, rvbdLeftToRight, rvbdUnspecified,
         "ab" + hebrew, hebrew, false, ""},
        {"next item starts in the other direction", rvbdRightToLeft, rvbdLeftToRight,
         rvbdUnspecified, "abc", "x" + hebrew, false, ""},
        {"neutral ends take the item's direction", rvbdRightToLeft, rvbdLeftToRight,
         rvbdUnspecified, "abc 1.", " " + hebrew, false, "&rlm;"},
        {"last of its paragraph", rvbdRightToLeft, rvbdLeftToRight, rvbdUnspecified, "abc", hebrew,
         true, ""},
    };
    for (const Case& c : cases) {
        HDoc d;
        d.style->ParaStyles[0].BiDiMode = c.para;
        // Items use styles 1 and 2, so the collection a new HDoc brings must hold at least three
        // text styles.
        d.style->TextStyles[1].BiDiMode = c.first;
        d.style->TextStyles[2].BiDiMode = c.second;
        d->AddText(c.firstText, 1, 0);
        // AddText starts a new paragraph, while addRun continues the current one. Only the last
        // row needs the paragraph break between the two items.
        if (c.secondInNewParagraph)
            d->AddText(c.secondText, 2, 0);
        else
            addRun(*d, c.secondText, 2);
        const QByteArray out = html(*d, editorOptions());
        const int at = out.indexOf(c.firstText.toUtf8());
        ASSERT_GE(at, 0) << c.name << out.constData();
        // Begins right after the first item's text, so a mark counts only if it follows
        // immediately.
        const QByteArray rest = out.mid(at + c.firstText.toUtf8().size());
        // The conditional yields a C string. Wrapping the expected mark in std::string makes this
        // a comparison of contents and not of pointers.
        EXPECT_EQ(rest.startsWith("&rlm;")   ? "&rlm;"
                  : rest.startsWith("&lrm;") ? "&lrm;"
                                             : "",
                  std::string(c.mark))
            << c.name << "\n"
            << out.constData();
        // Counts both kinds over the whole page, so a second or misplaced mark fails too. The
        // first character of "" is zero, which makes the expected count 0.
        EXPECT_EQ(out.count("&rlm;") + out.count("&lrm;"), *c.mark ? 1 : 0) << c.name;
    }
}

}  // namespace
}  // namespace fxn::test
