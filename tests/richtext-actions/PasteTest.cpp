// Paste from other programs: the clipboard's formats in the order native stream, RTF, HTML,
// picture, plain text, through the document readers; pictures keep the bytes they came with.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "ActionsFixture.h"
#include "richtext/RVFStream.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// The buffer writes straight into `bytes`, so the array holds the finished PNG once save returns.
// Tests compare pasted pictures with these bytes, not with pixels.
QByteArray png() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The mime object is not deleted here because the clipboard owns it after setMimeData. Each call
// replaces the earlier contents as a whole, so one case's formats don't reach the next.
void putOnClipboard(std::initializer_list<std::pair<const char*, QByteArray>> formats) {
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : formats) mime->setData(QLatin1String(type), bytes);
    QApplication::clipboard()->setMimeData(mime);
}

// The pictures of a document (cells included), their bytes.
QList<QByteArray> pictures(TCustomRVData& d) {
    QList<QByteArray> out;
    for (auto& item : d.Items) {
        if (auto* g = dynamic_cast<TRVGraphicItemInfo*>(item.get()); g && g->Image)
            out << g->Image->Data();
        for (TCustomRVData* sub : item->GetSubRVDataList()) out << pictures(*sub);
    }
    return out;
}

// Joins items whose style number is zero or more and skips the rest. Nothing is put between
// paragraphs and cells are not entered: "ab" and "cd" in two paragraphs give "abcd".
QString text(TCustomRVData& d) {
    QString s;
    for (auto& item : d.Items)
        if (item->StyleNo >= 0) s += item->ItemText;
    return s;
}

}  // namespace

TEST(Paste, FromOtherPrograms) {
    const QByteArray picture = png();
    // As a browser writes a copied page part: a fragment inside a whole page.
    const QByteArray html =
        "<html><body><!--StartFragment--><p>Hello <b>bold</b> <img src=\"data:image/png;base64," +
        picture.toBase64() + "\"></p><!--EndFragment--></body></html>";
    const QByteArray rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Picture {\\pict\\pngblip\\picw6\\pich4 " +
        picture.toHex() + "}\\par}";
    struct Case {
        const char* name;
        // An initializer_list only points at its elements. They live as long as `cases`, which is
        // initialised in place; a Case copied out of this scope would dangle.
        std::initializer_list<std::pair<const char*, QByteArray>> formats;
        const char* text;
        int pictures;
    };
    // The plain text offered beside HTML or RTF has no picture, so the picture count tells which
    // format was read. The fourth row sets HTML before RTF and still expects the RTF, so the order
    // of setting doesn't decide.
    const Case cases[] = {
        {"HTML with a picture",
         {{"text/html", html}, {"text/plain", "Hello bold"}},
         "Hello bold ",
         1},
        {"RTF with a PNG picture", {{"text/rtf", rtf}, {"text/plain", "Picture"}}, "Picture ", 1},
        {"RTF under its other name", {{"application/rtf", rtf}}, "Picture ", 1},
        {"RTF before HTML", {{"text/html", "<p>html</p>"}, {"text/rtf", rtf}}, "Picture ", 1},
        {"a PNG picture", {{"image/png", picture}}, "", 1},
        {"plain text", {{"text/plain", "just text"}}, "just text", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f({""});
        putOnClipboard(c.formats);
        ASSERT_TRUE(f.control.CanPaste());
        f.control.Paste();
        // Both sides are trimmed, so the blank before a picture may be kept or dropped.
        EXPECT_EQ(text(f.doc).trimmed(), QString(c.text).trimmed());
        const QList<QByteArray> got = pictures(f.doc);
        ASSERT_EQ(got.size(), c.pictures);
        for (const QByteArray& bytes : got) EXPECT_EQ(bytes, picture) << "the bytes as they came";
        if (c.pictures) EXPECT_TRUE(f.editor.Undo()) << "one step";
    }
}

TEST(Paste, NativeStreamComesFirst) {
    ActionsFixture source({"from the program"});
    source.editor.SelectAll();
    // Real output of the editor's own writer is used as the native format. The rival formats all
    // say "other", so the resulting text names the format that was taken.
    const QByteArray native = source.editor.SelectionAsRVF();
    ActionsFixture f({""});
    putOnClipboard({{"application/x-folionix-rvf", native},
                    {"text/rtf", "{\\rtf1 other}"},
                    {"text/plain", "other"}});
    f.control.Paste();
    EXPECT_EQ(text(f.doc), "from the program");
}

TEST(Paste, AsTextTakesOnlyText) {
    ActionsFixture f({""});
    putOnClipboard({{"text/rtf", "{\\rtf1\\b bold\\b0}"}, {"text/plain", "plain"}});
    f.control.PasteAsText();
    EXPECT_EQ(text(f.doc), "plain");
    // Style 0 shows that the bold of the RTF did not come along with the text.
    EXPECT_EQ(f.doc.GetItem(0)->StyleNo, 0);
    ActionsFixture none({""});
    putOnClipboard({{"image/png", png()}});
    none.control.PasteAsText();
    EXPECT_TRUE(pictures(none.doc).isEmpty());
}

TEST(Paste, SpecialOffersEachFormatPresent) {
    // Six types give four captions: the two RTF names fold into one, the unknown type is dropped,
    // and the order is fixed instead of following the input.
    const TRVAPasteSpecialValues v = TRVAPasteSpecialValues::From(
        {"text/plain", "image/png", "text/html", "text/rtf", "application/rtf", "text/x-other"});
    QStringList captions;
    for (const auto& f : v.Formats) captions << f.Caption;
    EXPECT_EQ(captions, QStringList({"Rich Text Format (RTF)", "HTML Format", "Picture (PNG)",
                                     "Unformatted Text"}));
    ActionsFixture f({""});
    putOnClipboard({{"text/html", "<p><i>html</i></p>"}, {"text/plain", "plain"}});
    // Stands in for the dialog: HTML is entry 0 and text entry 1, and returning true means it was
    // accepted.
    f.actions.Dialogs.PasteSpecial = [](TRVAPasteSpecialValues& values) {
        values.Chosen = 1;  // Unformatted Text
        return true;
    };
    EXPECT_TRUE(f.actions.PasteSpecial());
    EXPECT_EQ(text(f.doc), "plain");
}

TEST(Paste, InACellFormattedTextComesAsItsText) {
    ActionsFixture f({"x"});
    f.addTable();
    putOnClipboard({{"text/html", "<p>cell <b>text</b></p>"}});
    f.control.Paste();
    // EditedCell is dereferenced, so addTable has to leave a cell being edited for the paste to go
    // into.
    EXPECT_EQ(text(*f.editor.EditedCell()).trimmed(), "cell text");
}
