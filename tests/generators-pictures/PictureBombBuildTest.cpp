// Pictures whose headers announce more pixels than any output needs (a PNG of 2^30 pixels, one
// of the largest dimensions a header holds, a very tall one, a huge BMP), each shown once: every
// build ends, names each refused picture in a warning line and shows a box in its place.
#include <QRegularExpression>
#include <QtEndian>

#include "ReportProject.h"
#include "core/base/u_Fxn_Utils.h"
#include "generators/u_Fxn_GeneratorProject.h"
#include "platform/graphics/Picture.h"

using namespace fxn;
using namespace fxn::test;

namespace {

quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= uchar(ch);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header (with its checksum) announces another size.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png = graphics::EncodePng(image);
    uchar dims[8];
    qToBigEndian(width, dims);
    qToBigEndian(height, dims + 4);
    png.replace(16, 8, reinterpret_cast<const char*>(dims), 8);
    uchar crc[4];
    qToBigEndian(crc32Of(png.mid(12, 17)), crc);
    png.replace(29, 4, reinterpret_cast<const char*>(crc), 4);
    return png;
}

// A BMP header of 24-bit pixels announcing a size, with a few bytes of pixels.
QByteArray bmpClaiming(qint32 width, qint32 height) {
    QByteArray bmp(54 + 64, '\0');
    uchar* p = reinterpret_cast<uchar*>(bmp.data());
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size()), p + 2);
    qToLittleEndian<quint32>(54, p + 10);
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);
    qToLittleEndian<quint16>(24, p + 28);
    return bmp;
}

class PictureBombBuilds : public ReportProject {
protected:
    void SetUp() override {
        ReportProject::SetUp();
        CopyDirectoryTree(built("html"), shipped("html"));
        TFxnTemplates::Global()->UpdateTemplateList();
        FxnUpdateGeneratorEnvironment(TFxnGeneratorBase::DefaultEnvironment());
    }
    // A library picture shown on a line of its own in a topic of its own.
    void show(const QString& aCaption, const char* anExtension, const QByteArray& aBytes) {
        TFxnLibraryItems& library = connection->LibraryItems();
        const QString item = library.CreateItem();
        library.SetItemKind(item, 1);
        library.SetItemSource(item, 1);
        library.SetItemCaption(item, aCaption);
        library.SetItemExtension(item, anExtension);
        library.SetItemContentFromBytes(item, aBytes);
        const QString id = topic(aCaption, aCaption.toLower().replace(u' ', u'-'));
        TFxnEditor& f = TFxnEditor::Instance();
        TRVEditor* e = f.CreateTemporaryEditor();
        TRVDocument& d = e->Document();
        d.RootProperties.UseStyleTemplates = false;
        d.Clear();
        d.AddText("Before the picture.", 0, 0);
        auto picture = std::make_unique<TRVGraphicItemInfo>(&d);
        picture->StyleNo = rvsPicture;
        picture->ItemText = item;
        picture->Image = TRVGraphicObject::FromData(aBytes);
        d.AddItem(std::move(picture), 0);
        d.AddText("After the picture.", 0, 0);
        f.MoveCarretToEnd(e);
        f.SetAsTopicContent(e, id);
        f.DestroyTemporaryEditor(e);
    }
};

}  // namespace

TEST_F(PictureBombBuilds, EveryBuildEndsAndNamesThePicturesItRefused) {
    show("Giga", "png", pngClaiming(1u << 15, 1u << 15));
    show("Widest", "png", pngClaiming(0x7FFFFFFFu, 0x7FFFFFFFu));
    show("Tall", "png", pngClaiming(4, 30000000));
    show("Huge bitmap", "bmp", bmpClaiming(40000, 40000));
    struct Case {
        const char* kind;
        const char* file;
    };
    for (const Case& c : {Case{"pdf", "guide.pdf"}, Case{"word", "guide.docx"},
                          Case{"word", "guide.rtf"}, Case{"html", "index.html"}}) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<TFxnGeneratorBase> g = generator(c.kind);
        EXPECT_TRUE(g->Compile(out + c.file + u'/' + c.file, shipped(c.kind)))
            << log().toStdString();
        for (const char* caption : {"Giga", "Widest", "Tall", "Huge bitmap"}) {
            const QStringList lines =
                log().split(u'\n').filter(QStringLiteral("The picture \"%1\" is").arg(caption));
            ASSERT_EQ(lines.size(), 1) << caption << "\n" << log().toStdString();
            EXPECT_TRUE(lines[0].startsWith(QString::number(ltWarning) + u' '));
            EXPECT_TRUE(lines[0].contains("a box stands in its place"));
        }
        if (QLatin1String(c.kind) == "pdf") {
            // The box of each refused picture is on its page.
            const QString list =
                QString::fromUtf8(run("pdfimages", {"-list", out + c.file + u'/' + c.file}).out);
            EXPECT_EQ(list.count(QRegularExpression(" image +50 +50 ")), 4) << list.toStdString();
        }
    }
}
