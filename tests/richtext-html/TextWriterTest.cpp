// The plain-text writer on a fixture with a table, a list and notes.
#include <gtest/gtest.h>

#include <QBuffer>

#include "richtext/RVText.h"
#include "tests/richtext-html/HTMLFixtures.h"

namespace fxn::test {
namespace {

// Builds small documents in memory and compares the plain-text writer's output with exact text or
// bytes; the layout test goes through a helper that sets the line width, the byte test calls the
// 16-bit and 8-bit stream writers directly.
QString text(TRVDocument& d, int lineWidth) {
    TRVTextSavingData sd;
    sd.LineWidth = lineWidth;
    return RVDocumentText(d, sd, true);
}

TEST(TextWriter, TablesListsAndNotesLayout) {
    HDoc d;
    d->AddText(QStringLiteral("Title"), 0, 0);
    const int list = addList(*d.style);
    addListItem(*d, list, 0, QStringLiteral("bullet"));
    addListItem(*d, list, 1, QStringLiteral("numbered"));
    auto t = std::make_unique<TRVTableItemInfo>(d.doc.get(), 2, 2);
    const char* cells[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        // A new cell already holds an item, so it is cleared first; otherwise the letter would
        // follow that item.
        t->Cell(i / 2, i % 2)->Items.clear();
        t->Cell(i / 2, i % 2)->AddText(QString::fromLatin1(cells[i]), 0, 0);
    }
    d->AddItem(std::move(t), 0);
    d->AddText(QStringLiteral("Word"), 0, 0);
    auto fn = std::make_unique<TRVFootnoteItemInfo>(d.doc.get());
    fn->Document->AddText(QStringLiteral("foot"), 0, 0);
    // Paragraph -1 keeps the note on the line of "Word", which is why the expected text has "Word
    // [foot][i]" unbroken.
    d->AddItem(std::move(fn), -1);
    auto en = std::make_unique<TRVEndnoteItemInfo>(d.doc.get());
    en->Document->AddText(QStringLiteral("end"), 0, 0);
    d->AddItem(std::move(en), -1);
    auto tab = std::make_unique<TRVTabItemInfo>(d.doc.get());
    d->AddItem(std::move(tab), -1);
    d->AddItem(std::make_unique<TRVBreakItemInfo>(d.doc.get()), 0);
    const QString expected = QString::fromUtf8(
        "Title\r\n\u2022 bullet\r\n1. numbered\r\na\r\nb\r\nc\r\nd\r\nWord [foot][i]\t\r\n"
        "--------------------------------------------------------------------------------\r\n"
        "--------------------------\r\nend");
    EXPECT_EQ(text(*d, 80).toStdString(), expected.toStdString());
    // At width 1 the break and the line before the endnotes give a single dash together, so one of
    // them shrinks to nothing.
    EXPECT_EQ(text(*d, 1).count(u'-'), 1);
}

TEST(TextWriter, SignatureAndCodePage) {
    HDoc d;
    d->AddText(QStringLiteral("A"), 0, 0);
    d->AddText(QString(QChar(0xE9)), 0, 0);
    QBuffer w;
    w.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveTextToStreamW(*d, w, {}, 1, false, true));
    // The length is given because the literal contains zero bytes: 2 for the byte order mark plus
    // 4 characters of 2 bytes. The literal is split after \xFE since the A would otherwise be read
    // as another hex digit.
    EXPECT_EQ(w.data(), QByteArray("\xFF\xFE"
                                   "A\0\r\0\n\0\xE9\0",
                                   10));
    QBuffer a;
    a.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RVSaveTextToStreamA(*d, a, {}, 1, false, 1252));
    EXPECT_EQ(a.data(), QByteArray("A\r\n\xE9"));
}

}  // namespace
}  // namespace fxn::test
