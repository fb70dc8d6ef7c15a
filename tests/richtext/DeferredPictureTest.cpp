// Deferred pictures: what they tell without reading their bytes, and the writers giving for one
// the same as for the picture held whole.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "Fixtures.h"
#include "richtext/RVDocX.h"
#include "richtext/RVGraphic.h"
#include "richtext/RVHTML.h"
#include "richtext/RVItem.h"
#include "richtext/RVRTF.h"
#include "richtext/RVStyle.h"
#include "tests/richtext-docx/DocXFixtures.h"

using namespace fxn;
using namespace fxn::test;

namespace {

// Red grows by 40 a column and green by 60 a row, reaching 160 and 180, so no two pixels share a
// colour. Width and height differ, so a size read the wrong way round would not pass as QSize(5,
// 4).
QByteArray picture(graphics::PictureFormat aFormat) {
    QImage image(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    return graphics::Encode(image, aFormat);
}

// A file that cannot be opened reads as no bytes, so the caller meets it as a difference in what
// it compares.
QByteArray readAll(const QString& aPath) {
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Format and pixel size are worked out here from the bytes, and later reads go through the loader.
// The loader keeps its own copy of the bytes but only a pointer to the counter, so the counter has
// to live as long as the picture may be read.
TRVGraphic deferred(const QByteArray& bytes, int* loads) {
    return std::make_shared<TRVGraphicObject>(graphics::DetectFormat(bytes),
                                              graphics::PixelSize(bytes), [bytes, loads] {
                                                  ++*loads;
                                                  return bytes;
                                              });
}

// A paragraph of text and the picture.
void fill(Doc& d, const TRVGraphic& g) {
    d->AddText(QStringLiteral("Before"), 0, 0);
    auto pic = std::make_unique<TRVGraphicItemInfo>(d.doc.get());
    pic->Image = g;
    d->AddItem(std::move(pic), 0);
}

}  // namespace

TEST(DeferredPicture, TellsFormatSizeAndClassWithoutReadingAndReadsEachTimeAsked) {
    const QByteArray bytes = picture(graphics::PictureFormat::Png);
    int loads = 0;
    const TRVGraphic g = deferred(bytes, &loads);
    EXPECT_TRUE(g->Deferred());
    EXPECT_FALSE(g->Empty());
    EXPECT_EQ(g->Format(), graphics::PictureFormat::Png);
    EXPECT_EQ(g->Size(), QSize(5, 4));
    EXPECT_EQ(g->ClassName(), TRVGraphicObject::FromData(bytes)->ClassName());
    EXPECT_EQ(loads, 0);
    // The count must be checked for zero before these calls. Two reads then bring it to 2, which
    // shows that the bytes are not kept after the first.
    EXPECT_EQ(g->Data(), bytes);
    EXPECT_EQ(g->Data(), bytes);
    EXPECT_EQ(loads, 2);
    EXPECT_FALSE(TRVGraphicObject::FromData(bytes)->Deferred());
    // Without a size there is nothing to show.
    EXPECT_TRUE(TRVGraphicObject(graphics::PictureFormat::Png, QSize(), [] {
                    return QByteArray();
                }).Empty());
}

TEST(DeferredPicture, WritersGiveWhatTheyGiveForThePictureHeldWhole) {
    using Writer = std::function<QByteArray(TRVDocument&, const QString& folder)>;
    // Runs a writer on a buffer in memory. A writer that returns false fails the test, but what it
    // had written so far is still returned for the comparison.
    const auto stream = [](const std::function<bool(QIODevice&)>& write) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        EXPECT_TRUE(write(b));
        return b.data();
    };
    struct Case {
        const char* name;
        Writer write;
    };
    const Case writers[] = {
        {"RVF with picture bodies",
         [](TRVDocument& d, const QString&) {
             d.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
             return SaveRVFToBytes(d);
         }},
        {"RTF",
         [&](TRVDocument& d, const QString&) {
             return stream([&](QIODevice& s) { return RVSaveRTFToStream(d, s); });
         }},
        // Packages written a second apart differ in their entries' times only.
        {"DOCX",
         [&](TRVDocument& d, const QString&) {
             return ZipWithoutTimes(stream([&](QIODevice& s) { return SaveDocXToStream(d, s); }));
         }},
        {"HTML and its picture file",
         [&](TRVDocument& d, const QString& folder) {
             // The folder must end in a slash, because file names are appended to it directly.
             // Names and contents of the files written are added to the page, so a picture saved
             // under another name or with other bytes shows up too. The names come sorted, so the
             // order agrees between folders.
             QByteArray page = stream([&](QIODevice& s) {
                 return RVSaveHTMLToStreamEx(d, s, folder, "t", "img", {}, {}, {},
                                             TRVSaveOptions::FromBits(RVEditorHTMLOptionBits));
             });
             for (const QString& f : QDir(folder).entryList(QDir::Files))
                 page += "\n" + f.toUtf8() + "\n" + readAll(folder + f);
             return page;
         }},
    };
    for (const graphics::PictureFormat format :
         {graphics::PictureFormat::Png, graphics::PictureFormat::Bmp}) {
        const QByteArray bytes = picture(format);
        for (const Case& c : writers) {
            SCOPED_TRACE(graphics::FormatExtension(format).toStdString() + " " + c.name);
            // Each run has its own folders and documents: a shared folder would list the other
            // run's pictures, and the RVF writer changes the options of the document it is given.
            QTemporaryDir wholeDir, deferredDir;
            Doc whole, lazy;
            fill(whole, TRVGraphicObject::FromData(bytes));
            int loads = 0;
            fill(lazy, deferred(bytes, &loads));
            const QByteArray expected = c.write(*whole, wholeDir.path() + u'/');
            EXPECT_EQ(c.write(*lazy, deferredDir.path() + u'/'), expected);
            // Since every Data() call reads again, a writer asking twice would give 2 here, and
            // one that skipped the picture would give 0.
            EXPECT_EQ(loads, 1);
        }
    }
}
