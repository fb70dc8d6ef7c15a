// The box of a stretch of an item's characters (where a wavy underline goes) placed from the
// glyphs a simple paragraph kept gives what the caret's places at both ends give, on every line
// of every alignment, and nothing for a stretch that wraps.
#include <gtest/gtest.h>

#include <functional>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

TEST(TextRangeTest, AStretchLiesBetweenTheCaretsAtItsEnds) {
    struct Case {
        const char* name;
        std::function<void(TRVDocument&)> build;
    };
    const std::vector<Case> cases = {
        {"plain", [](TRVDocument& d) { d.AddText(Words(90), 0, 0); }},
        {"two styles in a word, a link, 8 pt",
         [](TRVDocument& d) {
             d.AddText(Words(20) + " wo", 0, 0);
             d.AddText(QStringLiteral("rd ") + Words(20, 1), 1, -1);
             d.AddText(Words(6, 2), 3, -1);
             d.AddText(Words(15, 3) + ".", 7, -1);
         }},
        {"right-aligned, centred, indented",
         [](TRVDocument& d) {
             d.AddText(Words(40), 0, 7);
             d.AddText(Words(40, 1), 0, 10);
         }},
        {"justified", [](TRVDocument& d) { d.AddText(Words(60) + " end", 0, 1); }},
        {"runs of spaces and spaces at a line's end",
         [](TRVDocument& d) { d.AddText(Words(30).replace(" ", "    ") + "        ", 0, 0); }},
        {"a word longer than the line",
         [](TRVDocument& d) {
             d.AddText(
                 QStringLiteral("short ") + QStringLiteral("abcdefghij").repeated(40) + " tail", 0,
                 0);
         }},
        {"accented and Greek letters",
         [](TRVDocument& d) {
             d.AddText(QString::fromUtf8("\u00e9t\u00e9 na\u00efve \u03b1\u03bb\u03c6\u03ac "
                                         "caf\u00e9 ")
                           .repeated(12),
                       0, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        c.build(*d.doc);
        TRVDocLayout layout(*d.doc, *d.style);
        layout.Format(3000);
        bool simple = false;
        for (int b = 0; b < layout.BlockCount(); ++b) simple = simple || layout.SimpleText(b);
        EXPECT_TRUE(simple);  // placed from the kept glyphs
        TCustomRVData& data = *d.doc;
        int compared = 0, wrapped = 0;
        for (int k = 0; k < data.ItemCount(); ++k) {
            const QString& text = data.GetItem(k)->ItemText;
            // Stretches of one to twelve characters from every offset: letters, spaces, the
            // ends of lines and of the item among them.
            for (int from = 0; from < text.size(); ++from)
                for (int to = from + 1; to <= std::min<int>(text.size(), from + 12); ++to) {
                    const QRectF a = layout.CaretRect({&data, k, from});
                    const QRectF b = layout.CaretRect({&data, k, to});
                    const QRectF r = layout.TextRangeRect({&data, k, from}, to);
                    const bool oneLine = std::abs(a.bottom() - b.bottom()) <= 1;
                    if (!oneLine) {
                        EXPECT_TRUE(r.isNull()) << k << ": " << from << ".." << to;
                        ++wrapped;
                        continue;
                    }
                    ASSERT_FALSE(r.isNull()) << k << ": " << from << ".." << to;
                    EXPECT_NEAR(r.left(), a.left(), 0.05) << k << ": " << from << ".." << to;
                    EXPECT_NEAR(r.right(), b.left(), 0.05) << k << ": " << from << ".." << to;
                    EXPECT_NEAR(r.top(), a.top(), 1e-9);
                    EXPECT_NEAR(r.bottom(), a.bottom(), 1e-9);
                    ++compared;
                }
        }
        EXPECT_GT(compared, 100);
        if (QString::fromUtf8(c.name) != "two styles in a word, a link, 8 pt")
            EXPECT_GT(wrapped, 0);  // the text runs over several lines
    }
}

}  // namespace
}  // namespace fxn::viewtest
