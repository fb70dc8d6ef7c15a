// Images of the PDF writer: pixel and JPEG image XObjects and their reuse by hash.
#include "pdf/PdfImages.h"

#include <QBuffer>
#include <QFile>
#include <QHash>

#include "pdf/PdfCanvas.h"
#include "pdf/PdfPageRecordPlayer.h"
#include "platform/graphics/Picture.h"

namespace fxn {

namespace {

// The lookup table of the reflected Castagnoli polynomial.
const std::array<uint32_t, 256>& Crc32cTable() {
    // The lambda runs once, on the first call, because a function-local static is initialised a
    // single time; later calls return the same table.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            // Shifts out one bit at a time and folds in the polynomial whenever the bit that
            // leaves is 1. For n = 128, seven shifts give 1 and the eighth gives 0x82F63B78; n = 0
            // stays 0.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0x82F63B78u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// The store of each living document (the document owns it and it removes itself).
QHash<TPdfDocument*, TPdfImageStore*>& Stores() {
    static QHash<TPdfDocument*, TPdfImageStore*> stores;
    return stores;
}

int Be16(const QByteArray& d, qsizetype at) {
    // Gives 0 when the two bytes do not both lie inside the data, which SetJpeg then takes as an
    // invalid segment length. The casts keep bytes above 0x7F from turning negative: 0x01 0x2C
    // gives 300.
    return at + 1 < d.size() ? (uint8_t(d[at]) << 8) | uint8_t(d[at + 1]) : 0;
}

}  // namespace

uint32_t Crc32c(uint32_t crc, const void* data, size_t length) {
    const auto& table = Crc32cTable();
    const auto* p = static_cast<const uint8_t*>(data);
    // Inverting on entry and again on return lets calls be chained: the result for one block,
    // passed as crc with the next block, equals the checksum of both blocks joined. A length of 0
    // returns crc unchanged.
    crc = ~crc;
    for (size_t k = 0; k < length; ++k) crc = table[(crc ^ p[k]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Shared start of the pixel and JPEG images. A null document is accepted here and gives an object
// without a registry.
TPdfImage::TPdfImage(TPdfDocument* aDoc) : TPdfXObject(aDoc, aDoc ? aDoc->Xref() : nullptr) {
    FAttributes.AddItem("Type", "XObject");
    FAttributes.AddItem("Subtype", "Image");
}

TPdfImage::TPdfImage(TPdfDocument* aDoc, const QImage& aImage, int64_t transparentColor)
    : TPdfImage(aDoc) {
    fPixelWidth = aImage.width();
    fPixelHeight = aImage.height();
    const int w = fPixelWidth, h = fPixelHeight;
    TPdfWrite& out = Writer();
    const bool indexed = aImage.format() == QImage::Format_Indexed8 ||
                         aImage.format() == QImage::Format_Mono ||
                         aImage.format() == QImage::Format_MonoLSB;
    if (indexed) {
        // 1-, 4- and 8-bit palettes are written as 8-bit indices over 256 entries.
        const QImage img = aImage.convertToFormat(QImage::Format_Indexed8);
        QList<QRgb> palette = img.colorTable();
        // The colour space below declares 255 as its highest index, so the table must hold exactly
        // 256 entries. Missing ones are filled with black.
        palette.resize(256, qRgb(0, 0, 0));
        // The table is written as a PDF hexadecimal string, three bytes per entry: the colour
        // (255, 0, 128) becomes "FF 00 80 ".
        QByteArray lookup("<");
        for (QRgb c : palette)
            for (int v : {qRed(c), qGreen(c), qBlue(c)})
                lookup += QByteArray::number(v, 16).rightJustified(2, '0').toUpper() + ' ';
        lookup += '>';
        auto cs = std::make_unique<TPdfArray>(aDoc->Xref());
        cs->AddItem(std::make_unique<TPdfName>("Indexed"));
        cs->AddItem(std::make_unique<TPdfName>("DeviceRGB"));
        cs->AddItem(std::make_unique<TPdfNumber>(255));
        cs->AddItem(std::make_unique<TPdfRawText>(lookup));
        FAttributes.AddItem("ColorSpace", std::move(cs));
        // Only the w index bytes of each row are written, since QImage pads its rows to 4 bytes. A
        // row 5 pixels wide takes 8 bytes in memory and 5 in the stream.
        for (int y = 0; y < h; ++y) out.Add(reinterpret_cast<const char*>(img.constScanLine(y)), w);
    } else {
        const bool alpha = aImage.hasAlphaChannel();
        const bool pdfa = aDoc && aDoc->PDFA1();
        // ARGB32 holds colours not multiplied by alpha, and its rows can be read as QRgb. The
        // blending below and the separate soft mask both rely on plain colours.
        const QImage argb = aImage.convertToFormat(QImage::Format_ARGB32);
        QImage img = argb;
        if (alpha && pdfa) {
            // Archiving files have no soft masks: the picture goes onto white.
            QImage white(img.size(), QImage::Format_ARGB32);
            white.fill(Qt::white);
            for (int y = 0; y < h; ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                QRgb* dst = reinterpret_cast<QRgb*>(white.scanLine(y));
                for (int x = 0; x < w; ++x) {
                    const int a = qAlpha(src[x]);
                    // Blends one channel over white, with 127 added so that the division rounds to
                    // nearest. For c = 100 and a = 51 this is (5100 + 52020 + 127) / 255 = 224; a
                    // = 0 gives 255 and a = 255 gives c back.
                    const auto mix = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                    dst[x] = qRgb(mix(qRed(src[x])), mix(qGreen(src[x])), mix(qBlue(src[x])));
                }
            }
            img = white;
        }
        FAttributes.AddItem("ColorSpace", "DeviceRGB");
        // One buffer of exactly 3 bytes per pixel is refilled for each row, so no row padding
        // reaches the stream.
        QByteArray row(qsizetype(w) * 3, '\0');
        for (int y = 0; y < h; ++y) {
            const QRgb* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                row[3 * x] = char(qRed(src[x]));
                row[3 * x + 1] = char(qGreen(src[x]));
                row[3 * x + 2] = char(qBlue(src[x]));
            }
            out.Add(row);
        }
        if (alpha && !pdfa) {
            // The alpha channel becomes a grey image of the same size, where 0 is fully
            // transparent and 255 opaque. It is a stream of its own because the RGB rows carry no
            // alpha.
            TPdfStream* mask = TPdfStream::Create(aDoc);
            mask->Attributes().AddItem("Type", "XObject");
            mask->Attributes().AddItem("Subtype", "Image");
            mask->Attributes().AddItem("Width", w);
            mask->Attributes().AddItem("Height", h);
            mask->Attributes().AddItem("ColorSpace", "DeviceGray");
            mask->Attributes().AddItem("BitsPerComponent", 8);
            QByteArray alphaRow(w, '\0');
            for (int y = 0; y < h; ++y) {
                const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < w; ++x) alphaRow[x] = char(qAlpha(src[x]));
                mask->Writer().Add(alphaRow);
            }
            FAttributes.AddItem("SMask", mask);
        } else if (transparentColor >= 0) {
            // Reached only when no soft mask was written, so a mask takes precedence over the
            // colour key. The array holds a lowest and a highest value per component, equal here
            // to match a single colour: 0xFF8000 gives 255 255 128 128 0 0.
            const int r = int(transparentColor >> 16) & 255, g = int(transparentColor >> 8) & 255,
                      b = int(transparentColor) & 255;
            FAttributes.AddItem(
                "Mask", TPdfArray::CreateReals(aDoc->Xref(), {double(r), double(r), double(g),
                                                              double(g), double(b), double(b)}));
        }
    }
    FAttributes.AddItem("Width", w);
    FAttributes.AddItem("Height", h);
    FAttributes.AddItem("BitsPerComponent", 8);
}

void TPdfImage::SetJpeg(const QByteArray& data) {
    // Walks the markers to the start-of-frame header for the size and the components.
    int width = 0, height = 0, components = 0;
    bool found = false;
    // Requires the start-of-image marker FF D8 and enough bytes for the loop's look-ahead;
    // anything else leaves found false.
    if (data.size() >= 9 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xD8) {
        qsizetype p = 2;
        // The bound keeps p at most size - 9. After the step over the marker, the height and width
        // at p + 3 to p + 6 are therefore still inside the data, while the component count at p +
        // 7 may lie just past the end and is checked separately.
        while (p < data.size() - 8 && uint8_t(data[p]) == 0xFF) {
            const uint8_t marker = uint8_t(data[p + 1]);
            p += 2;
            // These markers stand alone, with no length field after them, so the walk goes
            // straight on to the next marker.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9) || marker == 0xFF) {
                if (marker == 0xFF) --p;  // a fill byte: the next byte is the marker
                continue;
            }
            // Start-of-frame segments hold a 2-byte length, 1 byte of precision, a 2-byte height,
            // a 2-byte width and the component count, hence the offsets 3, 5 and 7. Height comes
            // before width.
            if (marker >= 0xC0 && marker <= 0xC3) {
                height = Be16(data, p + 3);
                width = Be16(data, p + 5);
                components = p + 7 < data.size() ? uint8_t(data[p + 7]) : 0;
                found = true;
                break;
            }
            // The length counts its own two bytes but not the marker. With p = 4 and a length of
            // 16, the next marker is expected at 20. A value below 2 cannot be valid and ends the
            // search.
            const int len = Be16(data, p);
            if (len < 2) break;
            p += len;
        }
    }
    // Nothing has been changed up to here, so data without a frame header leaves the stream empty
    // and the pixel size 0, which CreateJpegDirect tests.
    if (!found) return;
    // The bytes are already compressed, so the stream's own filter is cleared and DCTDecode is
    // named instead.
    FFilter.clear();
    FAttributes.AddItem("Filter", "DCTDecode");
    Writer().Add(data);
    fPixelWidth = width;
    fPixelHeight = height;
    FAttributes.AddItem("Width", width);
    FAttributes.AddItem("Height", height);
    if (components == 1)
        FAttributes.AddItem("ColorSpace", "DeviceGray");
    else if (components == 3)
        FAttributes.AddItem("ColorSpace", "DeviceRGB");
    FAttributes.AddItem("BitsPerComponent", 8);
}

std::unique_ptr<TPdfImage> TPdfImage::CreateJpegDirect(TPdfDocument* aDoc,
                                                       const QByteArray& aJpegFile) {
    // Uses new because the constructor is private and std::make_unique could not call it.
    std::unique_ptr<TPdfImage> image(new TPdfImage(aDoc));
    // Without a frame the stream keeps no image entries at all.
    image->FAttributes.RemoveItem("Type");
    image->FAttributes.RemoveItem("Subtype");
    image->SetJpeg(aJpegFile);
    // A positive width is the sign that SetJpeg found a frame; only then do the image entries come
    // back.
    if (image->fPixelWidth > 0) {
        image->FAttributes.AddItem("Type", "XObject");
        image->FAttributes.AddItem("Subtype", "Image");
    }
    return image;
}

std::unique_ptr<TPdfImage> TPdfImage::CreateJpegDirectFromFile(TPdfDocument* aDoc,
                                                               const QString& aJpegFileName) {
    QFile f(aJpegFileName);
    // A file that cannot be opened is treated as empty data, so the caller gets an image object
    // without content rather than a null pointer.
    return CreateJpegDirect(aDoc, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
}

// ---- forms

TPdfForm::TPdfForm(TPdfDocument* aDoc, const pagerecord::TPageRecord& aMetaFile)
    : TPdfXObject(aDoc, aDoc->Xref()) {
    const double width = aMetaFile.size.width(), height = aMetaFile.size.height();
    // A page outside the document with the record's height takes the drawing.
    TPdfPage page(aDoc);
    // Page sizes are whole numbers, so a fractional record size is rounded up to leave room for
    // the whole drawing. The form's BBox below keeps the exact size.
    page.SetPageWidth(int(std::ceil(width)));
    page.SetPageHeight(int(std::ceil(height)));
    auto contents = std::make_unique<TPdfStream>(aDoc);
    // The plain pointer is taken before ownership moves into the page, because the content is read
    // back after rendering. The same is done for the font dictionary.
    TPdfStream* stream = contents.get();
    page.AddItem("Contents", std::move(contents));
    auto resources = std::make_unique<TPdfDictionary>(aDoc->Xref());
    auto fonts = std::make_unique<TPdfDictionary>(aDoc->Xref());
    TPdfDictionary* pageFonts = fonts.get();
    resources->AddItem("Font", std::move(fonts));
    page.AddItem("Resources", std::move(resources));
    TPdfCanvas* canvas = aDoc->Canvas();
    // The document's one canvas is lent to the temporary page. It must go back to the current page
    // on both the normal and the exception path, or it would keep pointing at a local object that
    // is destroyed when the constructor ends.
    canvas->SetPage(&page);
    try {
        RenderMetaFile(*canvas, aMetaFile, aMetaFile.dpi / 72.0, 0, 0, 0, tpSetTextJustification,
                       99, 101, tcAlwaysClip);
    } catch (...) {
        canvas->SetPage(aDoc->CurrentPage());
        throw;
    }
    canvas->SetPage(aDoc->CurrentPage());
    // Copies the drawing out while the temporary page, which owns the stream, still exists.
    Writer().Add(stream->Writer().ToPDFString());
    auto formResources = std::make_unique<TPdfDictionary>(aDoc->Xref());
    auto formFonts = std::make_unique<TPdfDictionary>(aDoc->Xref());
    FFontList = formFonts.get();
    // The fonts keep their resource names, because the copied content selects them by those names.
    for (int k = 0; k < pageFonts->ItemCount(); ++k) {
        const QByteArray key = pageFonts->Items(k).FKey.Value;
        if (TPdfObject* font = pageFonts->ValueByName(key)) FFontList->AddItem(key, font);
    }
    formResources->AddItem("Font", std::move(formFonts));
    // Graphics states of transparency the drawing set.
    if (TPdfDictionary* states =
            page.PdfDictionaryByName("Resources")->PdfDictionaryByName("ExtGState")) {
        // Built only when the drawing set graphics states; otherwise the form has no ExtGState
        // entry. The keys are kept for the same reason as the font names.
        auto formStates = std::make_unique<TPdfDictionary>(aDoc->Xref());
        for (int k = 0; k < states->ItemCount(); ++k) {
            const QByteArray key = states->Items(k).FKey.Value;
            if (TPdfObject* gs = states->ValueByName(key)) formStates->AddItem(key, gs);
        }
        formResources->AddItem("ExtGState", std::move(formStates));
    }
    formResources->AddItem("ProcSet",
                           TPdfArray::CreateNames(aDoc->Xref(), {"PDF", "Text", "ImageC"}));
    FAttributes.AddItem("Type", "XObject");
    FAttributes.AddItem("Subtype", "Form");
    FAttributes.AddItem("BBox", TPdfArray::CreateReals(aDoc->Xref(), {0, 0, width, height}));
    FAttributes.AddItem("Matrix", std::make_unique<TPdfRawText>("[1 0 0 1 0 0]"));
    FAttributes.AddItem("Resources", std::move(formResources));
}

// ---- the store

TPdfImageStore& TPdfImageStore::Of(TPdfDocument& doc) {
    if (TPdfImageStore* s = Stores().value(&doc)) return *s;
    // The document takes ownership, and the map keeps only a plain pointer for later lookups.
    auto* s = doc.Own(std::unique_ptr<TPdfImageStore>(new TPdfImageStore(&doc)));
    Stores().insert(&doc, s);
    return *s;
}

TPdfImageStore::~TPdfImageStore() {
    // Removing the entry prevents a later document at the same address from finding a destroyed
    // store. The comparison leaves the entry alone if it belongs to another store.
    if (Stores().value(doc_) == this) Stores().remove(doc_);
}

std::array<uint32_t, 4> TPdfImageStore::Hash(const QImage& image) {
    std::array<uint32_t, 4> h{0, 0x5376F6B9u, 0x932688C1u, 0xBA0A537Du};
    // Two checksums with different starting values run over the same data, and the other two words
    // add up their state after every block. The result thus depends on the order of the blocks and
    // on where each ends.
    const auto absorb = [&h](const void* data, size_t len) {
        h[0] = Crc32c(h[0], data, len);
        h[1] = Crc32c(h[1], data, len);
        h[2] += h[0];
        h[3] += h[1];
    };
    const QList<QRgb> palette = image.colorTable();
    // Without the palette, two images with equal indices but different colours would get the same
    // hash.
    if (!palette.isEmpty()) absorb(palette.constData(), size_t(palette.size()) * sizeof(QRgb));
    const size_t line = size_t(image.bytesPerLine());  // Qt aligns rows to 32 bits
    for (int y = 0; y < image.height(); ++y) absorb(image.constScanLine(y), line);
    return h;
}

QByteArray TPdfImageStore::GetXObjectImageName(const std::array<uint32_t, 4>& hash, int width,
                                               int height) const {
    // An all-zero hash marks images stored while reuse was off. They must not match one another.
    if (hash == std::array<uint32_t, 4>{0, 0, 0, 0}) return {};
    // The hash covers palette and row bytes but not the dimensions, so width and height are
    // compared as well.
    for (const Entry& e : images_)
        if (e.hash == hash && e.width == width && e.height == height) return e.name;
    return {};
}

QByteArray TPdfImageStore::CreateOrGetImage(const QImage& image, const TPdfBox* drawAt,
                                            const TPdfBox* clip, int64_t transparentColor) {
    if (image.isNull()) return {};
    std::array<uint32_t, 4> hash{0, 0, 0, 0};
    QByteArray name;
    // With reuse off the name stays empty, so the image is stored anew on every call.
    if (!ForceNoBitmapReuse) {
        hash = Hash(image);
        // The transparent colour is part of what the image looks like.
        if (transparentColor >= 0) hash[3] ^= uint32_t(transparentColor) + 1;
        name = GetXObjectImageName(hash, image.width(), image.height());
    }
    if (name.isEmpty()) {
        // Skips names the document already uses for other XObjects. The counter advances on every
        // try, so a number is not handed out twice.
        do {
            name = "SynImg" + QByteArray::number(counter_++);
        } while (doc_->GetXObjectIndex(name) >= 0);
        std::unique_ptr<TPdfImage> pdfImage;
        if (ForceJPEGCompression != 0) {
            // Any non-zero setting selects JPEG, with the quality limited to 1 to 100: 150 becomes
            // 100 and -5 becomes 1.
            pdfImage = TPdfImage::CreateJpegDirect(
                doc_, graphics::EncodeJpeg(image, std::clamp(ForceJPEGCompression, 1, 100)));
        } else {
            pdfImage = std::make_unique<TPdfImage>(doc_, image, transparentColor);
        }
        pdfImage->fHash = hash;
        // The image has to be registered before the drawing below, which refers to it by name
        // alone.
        doc_->AddXObject(name, std::move(pdfImage));
        images_.push_back({name, hash, image.width(), image.height()});
    }
    // Runs for reused and newly stored images alike, so one stored image can be drawn at many
    // places.
    if (drawAt) {
        if (clip)
            doc_->Canvas()->DrawXObjectEx(drawAt->Left, drawAt->Top, drawAt->Width, drawAt->Height,
                                          clip->Left, clip->Top, clip->Width, clip->Height, name);
        else
            doc_->Canvas()->DrawXObject(drawAt->Left, drawAt->Top, drawAt->Width, drawAt->Height,
                                        name);
    }
    return name;
}

}  // namespace fxn
