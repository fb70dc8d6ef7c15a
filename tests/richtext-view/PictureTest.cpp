// Metafile pictures: played as vectors onto the page (and into its records), the style's
// invalid picture when they cannot be played; deferred pictures read only when drawn.
#include <gtest/gtest.h>

#include "ViewFixtures.h"

namespace fxn::viewtest {
namespace {

struct Bytes {
    QByteArray b;
    Bytes& u16(quint32 v) {
        for (int i = 0; i < 2; ++i) b += char(v >> (8 * i));
        return *this;
    }
    Bytes& u32(quint32 v) {
        for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
        return *this;
    }
};

// A 48 x 48 enhanced metafile filled red by a rectangle; a record size can be made to lie.
QByteArray Emf(bool damaged = false) {
    Bytes body;
    body.u32(39).u32(24).u32(1).u32(0).u32(0x000000FF).u32(0);           // brush 1: solid red
    body.u32(37).u32(12).u32(1);                                         // select it
    body.u32(37).u32(12).u32(0x80000008);                                // the null pen
    body.u32(43).u32(damaged ? 400 : 24).u32(0).u32(0).u32(48).u32(48);  // rectangle
    body.u32(14).u32(20).u32(0).u32(16).u32(20);                         // end of file
    Bytes h;
    h.u32(1).u32(88).u32(0).u32(0).u32(47).u32(47).u32(0).u32(0).u32(1270).u32(1270);
    h.u32(0x464D4520u).u32(0x10000).u32(quint32(88 + body.b.size())).u32(5);
    h.u16(2).u16(0).u32(0).u32(0).u32(0).u32(1024).u32(768).u32(271).u32(203);
    h.b.resize(88);
    return h.b + body.b;
}

// The same as a placeable Windows metafile.
QByteArray Wmf() {
    Bytes h;
    h.u32(0x9AC6CDD7u).u16(0).u16(0).u16(0).u16(48).u16(48).u16(96).u32(0).u16(0);
    Bytes m;
    m.u16(1).u16(9).u16(0x300).u32(0).u16(1).u32(0).u16(0);
    Bytes r;
    r.u32(7).u16(0x02FC).u16(0).u16(0x00FF).u16(0).u16(0);  // brush: solid red
    r.u32(4).u16(0x012D).u16(0);                            // select it
    r.u32(7).u16(0x041B).u16(48).u16(48).u16(0).u16(0);     // rectangle
    r.u32(3).u16(0);                                        // end
    return h.b + m.b + r.b;
}

TEST(PictureTest, MetafilesAreDrawnAsVectorsAndDamagedOnesAsTheInvalidPicture) {
    struct Case {
        const char* name;
        QByteArray data;
        QColor centre;
        bool pixels;  // the page records hold a picture of pixels
    };
    const Case cases[] = {
        {"enhanced metafile", Emf(), Qt::red, false},
        {"placeable metafile", Wmf(), Qt::red, false},
        {"damaged metafile", Emf(true), Qt::green, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        d.Page();
        d.style->InvalidPicture = TRVGraphicObject::FromData(Png(16, 16, Qt::green));
        AddPicture(*d.doc, c.data, 0, 48, 48);
        d->AddText(QStringLiteral(" after"), 0, -1);
        TRVPrintDocument pages(*d.doc, 96);
        pages.Paginate();
        // The picture's box starts at the one-inch margins.
        const QImage page = pages.PageImage(1);
        EXPECT_EQ(QColor(page.pixel(120, 120)), c.centre);
        EXPECT_EQ(QColor(page.pixel(150, 120)), QColor(Qt::white));
        bool pixels = false;
        for (const pagerecord::Record& r : pages.PageRecord(1).records)
            pixels = pixels || std::holds_alternative<pagerecord::Picture>(r);
        EXPECT_EQ(pixels, c.pixels);
        // The PDF shows the same.
        if (!HaveTool("pdftoppm")) continue;
        QTemporaryDir tmp;
        ASSERT_TRUE(WritePdf(pages, tmp.filePath("p.pdf")));
        RunTool("pdftoppm",
                {"-r", "96", "-png", "-singlefile", tmp.filePath("p.pdf"), tmp.filePath("p")});
        const QImage shown(tmp.filePath("p.png"));
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(QColor(shown.pixel(120, 120)), c.centre);
        EXPECT_EQ(QColor(shown.pixel(150, 120)), QColor(Qt::white));
    }
}

// A deferred picture is laid out by the size it declares and read only when it is drawn, once per
// drawing; one whose bytes do not decode or play is drawn as the style's invalid picture.
TEST(PictureTest, DeferredPicturesAreReadOnlyWhenDrawn) {
    struct Case {
        const char* name;
        QByteArray data;
        QColor centre;
    };
    const Case cases[] = {
        {"PNG", Png(48, 48, Qt::red), Qt::red},
        {"enhanced metafile", Emf(), Qt::red},
        {"damaged metafile", Emf(true), Qt::green},
        {"PNG cut after its header", Png(48, 48, Qt::red).left(33), Qt::green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d;
        d.Page();
        d.style->InvalidPicture = TRVGraphicObject::FromData(Png(16, 16, Qt::green));
        int loads = 0;
        TRVGraphicItemInfo& pic = AddPicture(*d.doc, Png(1, 1, Qt::blue), 0);
        pic.Image =
            std::make_shared<TRVGraphicObject>(graphics::DetectFormat(c.data), QSize(48, 48), [&] {
                ++loads;
                return c.data;
            });
        d->AddText(QStringLiteral(" after"), 0, -1);
        TRVPrintDocument pages(*d.doc, 96);
        pages.Paginate();
        EXPECT_EQ(loads, 0);
        const QImage page = pages.PageImage(1);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(QColor(page.pixel(120, 120)), c.centre);
        EXPECT_EQ(QColor(page.pixel(150, 120)), QColor(Qt::white));
    }
}

}  // namespace
}  // namespace fxn::viewtest
