// Images of the PDF writer: image XObjects from pixels (RGB with a soft mask for alpha, indexed
// for palette images, a colour-key mask for a transparent colour) or from JPEG data kept as it
// is, reused within a document by a CRC-32C hash of their pixels.
#pragma once

#include <array>
#include <cstdint>
#include <QByteArray>
#include <QImage>
#include <QString>

#include "pdf/PdfDocument.h"

namespace fxn::pagerecord {
class TPageRecord;
}

namespace fxn {

// CRC-32C (Castagnoli polynomial, reflected, as used by iSCSI) continued from crc.
uint32_t Crc32c(uint32_t crc, const void* data, size_t length);

class TPdfImage : public TPdfXObject {
public:
    // An image from pixels. Palette images of 1 to 8 bits become 8-bit indexed images with 256
    // palette entries; others RGB. An alpha channel becomes a soft mask (under PDF/A-1 the
    // pixels are composited onto white instead); transparentColor (0x00RRGGBB, or -1) a colour
    // key. The caller registers the stream (AddXObject).
    TPdfImage(TPdfDocument* aDoc, const QImage& aImage, int64_t transparentColor = -1);
    // JPEG data stored unchanged with the DCT filter; without a frame header the stream stays
    // empty and has no image entries.
    static std::unique_ptr<TPdfImage> CreateJpegDirect(TPdfDocument* aDoc,
                                                       const QByteArray& aJpegFile);
    static std::unique_ptr<TPdfImage> CreateJpegDirectFromFile(TPdfDocument* aDoc,
                                                               const QString& aJpegFileName);
    int PixelWidth() const { return fPixelWidth; }
    int PixelHeight() const { return fPixelHeight; }
    std::array<uint32_t, 4> fHash{0, 0, 0, 0};

private:
    explicit TPdfImage(TPdfDocument* aDoc);
    void SetJpeg(const QByteArray& data);
    int fPixelWidth = 0, fPixelHeight = 0;
};

// A form XObject holding a whole page record as reusable content, one record unit to one point.
// The record is played onto a page of its own, so pictures in it cannot be placed: they raise
// EPdfInvalidValue "DrawXObject: no XObject". The caller registers the form (AddXObject).
class TPdfForm : public TPdfXObject {
public:
    TPdfForm(TPdfDocument* aDoc, const pagerecord::TPageRecord& aMetaFile);
    // The form's own font resources (owned by its resource dictionary).
    TPdfDictionary* FFontList = nullptr;
};

// The images a document stored through CreateOrGetImage, with the reuse settings. One per
// document (owned by it), made on first use.
class TPdfImageStore {
public:
    static TPdfImageStore& Of(TPdfDocument& doc);
    ~TPdfImageStore();
    // JPEG quality for stored bitmaps, 0 = lossless; no reuse of equal bitmaps.
    int ForceJPEGCompression = 0;
    bool ForceNoBitmapReuse = false;

    // The name of a stored image of the same size and non-zero hash, empty when none.
    QByteArray GetXObjectImageName(const std::array<uint32_t, 4>& hash, int width,
                                   int height) const;
    // The image's XObject name (empty for a null image), storing it when no equal one exists
    // ("SynImg" and a number); draws it into drawAt when given (clipped to clip when given).
    QByteArray CreateOrGetImage(const QImage& image, const TPdfBox* drawAt = nullptr,
                                const TPdfBox* clip = nullptr, int64_t transparentColor = -1);
    // The hash of an image's pixels (palette first, then every row).
    static std::array<uint32_t, 4> Hash(const QImage& image);

private:
    explicit TPdfImageStore(TPdfDocument* doc) : doc_(doc) {}
    struct Entry {
        QByteArray name;
        std::array<uint32_t, 4> hash;
        int width, height;
    };
    TPdfDocument* doc_;
    std::vector<Entry> images_;
    int counter_ = 0;
};

}  // namespace fxn
