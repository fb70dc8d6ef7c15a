// Picture formats: recognition, header sizes, decoding and encoding.
#include "platform/graphics/Picture.h"

#include "platform/graphics/Svg.h"

#include <climits>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QBuffer>
#include <algorithm>
#include <QImageReader>
#include <QImageWriter>

#include <jpeglib.h>
#include <png.h>

namespace fxn::graphics {

namespace {

// Each byte is widened to quint32 before the shift, as an int shifted by 24 would run into the
// sign bit when p[0] is 0x80 or more. These readers check no length: the caller must know that the
// bytes are there.
quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}
quint16 be16(const uchar* p) {
    return quint16((p[0] << 8) | p[1]);
}
quint32 le32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint16 le16(const uchar* p) {
    return quint16(p[0] | (p[1] << 8));
}
qint32 sle32(const uchar* p) {
    return qint32(le32(p));
}

const uchar* bytes(const QByteArray& d) {
    return reinterpret_cast<const uchar*>(d.constData());
}

// The size in the SOF marker of a JPEG stream.
QSize jpegSize(const QByteArray& d) {
    const uchar* p = bytes(d);
    // Starts at 2, past the FF D8 that opens the stream, and goes from segment to segment until a
    // frame header turns up.
    qsizetype n = d.size(), i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF) return {};
        uchar m = p[i + 1];
        if (m == 0xFF) {
            ++i;
            continue;
        }
        // Start of image, TEM and the restart markers carry no length field, so only their two
        // bytes are passed.
        if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes, so a value under 2 is damage. A segment at offset 2
        // with length 16 ends at 20, where the next marker is read.
        quint16 len = be16(p + i + 2);
        if (len < 2) return {};
        // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) lie within the SOF
        // range but hold no frame size.
        bool sof = (m >= 0xC0 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            // After the marker come length (2 bytes), precision (1), height (2) and width (2),
            // nine bytes in all, with height before width.
            if (i + 9 > n) return {};
            return QSize(be16(p + i + 7), be16(p + i + 5));
        }
        i += 2 + len;
    }
    return {};
}

// QSize counts 0 as valid, hence the tests for zero. The product is taken in 64 bits: at the
// default limits 32768 by 32768 passes both side tests but makes 2^30 pixels, over the 2^26
// allowed.
bool overLimits(QSize s, const DecodeLimits& limits) {
    return !s.isValid() || s.width() <= 0 || s.height() <= 0 || s.width() > limits.maxSide ||
           s.height() > limits.maxSide || qint64(s.width()) * s.height() > limits.maxPixels;
}

// libpng reads from memory.
struct PngSource {
    const uchar* data;
    size_t size, pos;
};
void pngRead(png_structp png, png_bytep out, png_size_t len) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return but leaves through the jump in pngErr, so the copy runs only when
    // all len bytes are there and pos never passes size.
    if (src->pos + len > src->size) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, len);
    src->pos += len;
}
void pngWrite(png_structp png, png_bytep in, png_size_t len) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(in), qsizetype(len));
}
// A byte array needs no flush, but with a null function libpng would fall back on its own, which
// takes the io pointer for a FILE.
void pngFlush(png_structp) {}
void pngWarn(png_structp, png_const_charp) {}
// libpng requires that an error handler does not return, so this ends in a jump to the setjmp of
// decodePng or EncodePng. The message is stored first; EncodePng gives no string, hence the null
// test.
void pngErr(png_structp png, png_const_charp msg) {
    auto* error = static_cast<QString*>(png_get_error_ptr(png));
    if (error) *error = QString::fromLatin1(msg);
    png_longjmp(png, 1);
}

QImage decodePng(const QByteArray& d, QString* error, const DecodeLimits& limits) {
    QString err;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, pngErr, pngWarn);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    PngSource src{bytes(d), size_t(d.size()), 0};
    QImage image;
    std::vector<png_bytep> rows;
    // Every png_error from here on, libpng's or our own, comes back to this branch, which frees
    // both structs and turns the failure into a null image.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (error) *error = err.isEmpty() ? QStringLiteral("damaged PNG data") : err;
        return {};
    }
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The sides are cut to 2^30 before the cast, so a huge png_uint_32 cannot become a negative
    // int. The test comes before the image is made, so a refused picture costs no pixel memory.
    if (overLimits(QSize(int(qMin<png_uint_32>(w, 1u << 30)), int(qMin<png_uint_32>(h, 1u << 30))),
                   limits))
        png_error(png, "picture too large");
    // These settings bring every kind of PNG to four 8-bit channels, matching ARGB32: palettes and
    // tRNS are expanded, 16-bit samples cut to 8, grey spread over three channels, and an opaque
    // 0xFF added where there is no alpha. They must precede png_read_update_info, which works out
    // the new row layout.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);  // QImage ARGB32 is B,G,R,A in memory on little-endian
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image = QImage(int(w), int(h), QImage::Format_ARGB32);
    if (image.isNull()) png_error(png, "out of memory");
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.scanLine(int(y));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// mgr must stay the first member: libjpeg only hands back a pointer to it, which jpegExit casts to
// the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};
// libjpeg's default error_exit ends the process; this one keeps the text and jumps back into
// decodeJpeg or EncodeJpeg. It must not return, as libjpeg cannot go on after it.
void jpegExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}
void jpegSilent(j_common_ptr, int) {}

// side > 0: libjpeg's DCT scaling picks the smallest of 1/1, 1/2, 1/4 and 1/8 whose larger side
// is still at least side.
QImage decodeJpeg(const QByteArray& d, QString* error, const DecodeLimits& limits, int side = 0) {
    jpeg_decompress_struct cinfo;
    JpegError jerr;
    jerr.message[0] = 0;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegExit;
    jerr.mgr.emit_message = jpegSilent;
    QImage image;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        if (error) *error = QString::fromLatin1(jerr.message);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes(d), static_cast<unsigned long>(d.size()));
    jpeg_read_header(&cinfo, TRUE);
    // The limits are held against the full size in the header, even when side would shrink the
    // result. Our own refusals take the same jump as libjpeg's errors, so the cleanup stays in one
    // place.
    if (overLimits(QSize(int(cinfo.image_width), int(cinfo.image_height)), limits)) {
        std::strcpy(jerr.message, "picture too large");
        std::longjmp(jerr.jump, 1);
    }
    // Colour space and scale must be set between jpeg_read_header, which fills in defaults, and
    // jpeg_start_decompress, which fixes the output size.
    cinfo.out_color_space = JCS_RGB;
    if (side > 0) {
        // With 4000 as the larger side and side 600, 4000/2 and 4000/4 are still at least 600 but
        // 4000/8 = 500 is not, so denom stops at 4 and the larger side comes out at 1000.
        const unsigned larger = std::max(cinfo.image_width, cinfo.image_height);
        unsigned denom = 1;
        while (denom < 8 && larger / (denom * 2) >= unsigned(side)) denom *= 2;
        cinfo.scale_num = 1;
        cinfo.scale_denom = denom;
    }
    jpeg_start_decompress(&cinfo);
    image = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    if (image.isNull()) {
        std::strcpy(jerr.message, "out of memory");
        std::longjmp(jerr.jump, 1);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image.convertToFormat(QImage::Format_RGB32);
}

// The formats Qt's readers decode (GIF, BMP, ICO, ...), under the limits; a side above 0 has the
// reader scale the picture down to fit it as it decodes.
QImage readOtherFormat(const QByteArray& source, QString* error, const DecodeLimits& limits,
                       int side) {
    // An SVG is rendered only from its sanitised copy: the renderer would open the files and
    // addresses its references name.
    const bool svg = DetectFormat(source) == PictureFormat::Svg;
    const QByteArray data = svg ? SanitizeSvg(source, error) : source;
    if (svg && data.isEmpty()) return {};
    const QSize s = PixelSize(data);
    if (overLimits(s, limits)) {
        if (error) *error = QStringLiteral("picture size unknown or too large");
        return {};
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is in megabytes: the default 2^26 pixels of 4 bytes make 256, plus 1. The addition
    // also keeps small limits from giving 0, which Qt takes as no limit. The setting is static, so
    // it applies to other QImageReader objects in the process too.
    reader.setAllocationLimit(int(limits.maxPixels * 4 / (1024 * 1024)) + 1);
    if (side > 0 && std::max(s.width(), s.height()) > side)
        reader.setScaledSize(s.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull() && error) *error = reader.errorString();
    return image;
}

}  // namespace

PictureFormat DetectFormat(const QByteArray& data) {
    const uchar* p = bytes(data);
    qsizetype n = data.size();
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return PictureFormat::Png;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return PictureFormat::Jpeg;
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return PictureFormat::Gif;
    if (n >= 14 && p[0] == 'B' && p[1] == 'M') return PictureFormat::Bmp;
    if (n >= 6 && le16(p) == 0 && (le16(p + 2) == 1 || le16(p + 2) == 2) && le16(p + 4) > 0)
        return PictureFormat::Ico;
    if (n >= 4 && le32(p) == 0x9AC6CDD7u) return PictureFormat::Wmf;
    // The first record type must be 1 and the bytes 20 45 4D 46 (" EMF") must stand at offset 40,
    // hence the 44 bytes.
    if (n >= 44 && le32(p) == 1 && le32(p + 40) == 0x464D4520u) return PictureFormat::Emf;
    if (n >= 4 && (std::memcmp(p, "II*\0", 4) == 0 || std::memcmp(p, "MM\0*", 4) == 0))
        return PictureFormat::Tiff;
    if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
        return PictureFormat::Webp;
    if (n >= 5) {
        QByteArray head = data.left(256).trimmed();
        if (head.startsWith("<svg") ||
            (head.startsWith("<?xml") && data.left(1024).contains("<svg")))
            return PictureFormat::Svg;
    }
    return PictureFormat::Unknown;
}

// Encode also passes these names to QImageWriter as format names, so a change here changes what it
// can write.
QString FormatExtension(PictureFormat f) {
    switch (f) {
        case PictureFormat::Png:
            return "png";
        case PictureFormat::Jpeg:
            return "jpg";
        case PictureFormat::Gif:
            return "gif";
        case PictureFormat::Bmp:
            return "bmp";
        case PictureFormat::Ico:
            return "ico";
        case PictureFormat::Wmf:
            return "wmf";
        case PictureFormat::Emf:
            return "emf";
        case PictureFormat::Tiff:
            return "tif";
        case PictureFormat::Webp:
            return "webp";
        case PictureFormat::Svg:
            return "svg";
        default:
            return {};
    }
}

QString FormatMimeType(PictureFormat f) {
    switch (f) {
        case PictureFormat::Png:
            return "image/png";
        case PictureFormat::Jpeg:
            return "image/jpeg";
        case PictureFormat::Gif:
            return "image/gif";
        case PictureFormat::Bmp:
            return "image/bmp";
        case PictureFormat::Ico:
            return "image/x-icon";
        case PictureFormat::Wmf:
            return "image/wmf";
        case PictureFormat::Emf:
            return "image/emf";
        case PictureFormat::Tiff:
            return "image/tiff";
        case PictureFormat::Webp:
            return "image/webp";
        case PictureFormat::Svg:
            return "image/svg+xml";
        default:
            return {};
    }
}

QSize PixelSize(const QByteArray& d) {
    const uchar* p = bytes(d);
    qsizetype n = d.size();
    switch (DetectFormat(d)) {
        case PictureFormat::Png:
            // IHDR must be the first chunk: its type stands at 12, after signature and length,
            // with width at 16 and height at 20. Clearing the top bit keeps both ints from going
            // negative.
            if (n >= 24 && std::memcmp(p + 12, "IHDR", 4) == 0)
                return QSize(int(be32(p + 16) & 0x7FFFFFFF), int(be32(p + 20) & 0x7FFFFFFF));
            return {};
        case PictureFormat::Jpeg:
            return jpegSize(d);
        case PictureFormat::Gif:
            if (n >= 10) return QSize(le16(p + 6), le16(p + 8));
            return {};
        case PictureFormat::Bmp:
            if (n >= 26) {
                quint32 hdr = le32(p + 14);
                if (hdr == 12) return QSize(le16(p + 18), le16(p + 20));
                if (n >= 26 && hdr >= 40) {
                    // A negative height means rows stored top down, so -480 gives 480. INT32_MIN
                    // has no positive counterpart in 32 bits and is refused.
                    qint32 w = sle32(p + 18), h = sle32(p + 22);
                    if (w < 0 || h == INT32_MIN) return {};
                    return QSize(w, h < 0 ? -h : h);
                }
            }
            return {};
        case PictureFormat::Ico:
            if (n >= 22) {
                // the largest entry of the directory
                int count = le16(p + 4), best = 0, bw = 0, bh = 0;
                // The count comes from the data, so the loop also ends where a 16-byte entry would
                // pass the end. A side byte of 0 stands for 256: an entry with 0 and 0 beats one
                // of 48 by 48.
                for (int i = 0; i < count && 6 + 16 * (i + 1) <= n; ++i) {
                    int w = p[6 + 16 * i] ? p[6 + 16 * i] : 256;
                    int h = p[7 + 16 * i] ? p[7 + 16 * i] : 256;
                    if (w * h > best) best = w * h, bw = w, bh = h;
                }
                if (best) return QSize(bw, bh);
            }
            return {};
        case PictureFormat::Wmf:
            // placeable header: bounding box in units of 1/inch-units
            if (n >= 16) {
                qint16 l = qint16(le16(p + 6)), t = qint16(le16(p + 8)), r = qint16(le16(p + 10)),
                       b = qint16(le16(p + 12));
                // A box 2000 units wide at 1000 units to the inch gives 2000 * 96 / 1000 = 192
                // pixels. inch is the divisor, so 0 is refused.
                int inch = le16(p + 14);
                if (inch <= 0) return {};
                return QSize(int((r - l) * 96 / inch), int((b - t) * 96 / inch));
            }
            return {};
        case PictureFormat::Emf:
            // The bounds include both edges, hence the + 1: left 0 and right 99 make a width of
            // 100.
            if (n >= 24) {
                // Bounds from untrusted bytes: computed wide, refused when out of range.
                const qint64 w = qint64(sle32(p + 16)) - sle32(p + 8) + 1;
                const qint64 h = qint64(sle32(p + 20)) - sle32(p + 12) + 1;
                if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) return {};
                return QSize(int(w), int(h));
            }
            return {};
        default: {
            // The remaining formats are measured by Qt's reader. SVG goes through SanitizeSvg
            // first, so data coming from readOtherFormat is sanitised a second time.
            QBuffer buffer;
            buffer.setData(DetectFormat(d) == PictureFormat::Svg ? SanitizeSvg(d) : d);
            QImageReader reader(&buffer);
            QSize s = reader.size();
            return s;
        }
    }
}

bool HasTransparency(const QByteArray& d) {
    const uchar* p = bytes(d);
    qsizetype n = d.size();
    switch (DetectFormat(d)) {
        case PictureFormat::Png: {
            if (n < 26) return false;
            uchar colorType = p[25];
            if (colorType == 4 || colorType == 6) return true;
            // look for a tRNS chunk before IDAT
            qsizetype i = 8;
            while (i + 8 <= n) {
                // A chunk is length, type, data and CRC, so the next one lies 12 + len further on:
                // IHDR at 8 with 13 bytes leads to 33. A length beyond the file size ends the
                // walk.
                quint32 len = be32(p + i);
                if (std::memcmp(p + i + 4, "tRNS", 4) == 0) return true;
                if (std::memcmp(p + i + 4, "IDAT", 4) == 0) return false;
                if (len > quint32(n)) return false;
                i += 12 + qsizetype(len);
            }
            return false;
        }
        case PictureFormat::Gif: {
            // a graphic control extension with the transparency flag
            for (qsizetype i = 13; i + 3 < n; ++i)
                if (p[i] == 0x21 && p[i + 1] == 0xF9 && p[i + 2] == 4) return (p[i + 3] & 1) != 0;
            return false;
        }
        case PictureFormat::Ico:
            return true;
        // The alpha mask is at 66, that is 52 bytes into a header that starts at 14, so the header
        // must have at least 56 bytes and the data 70.
        case PictureFormat::Bmp:
            // 32-bit pixels with an alpha mask (version 4 and later headers)
            return n >= 70 && le16(p + 28) == 32 && le32(p + 14) >= 56 && le32(p + 66) != 0;
        default:
            return false;
    }
}

QImage Decode(const QByteArray& data, QString* error, const DecodeLimits& limits) {
    PictureFormat f = DetectFormat(data);
    if (f == PictureFormat::Png) return decodePng(data, error, limits);
    if (f == PictureFormat::Jpeg) return decodeJpeg(data, error, limits);
    if (f == PictureFormat::Unknown) {
        if (error) *error = QStringLiteral("unknown picture format");
        return {};
    }
    return readOtherFormat(data, error, limits, 0);
}

// For side 600 a JPEG of 4000 by 3000 leaves decodeJpeg at 1000 by 750 and is then smoothed to 600
// by 450. PNG is decoded in full before it is scaled. A side of 0 or less means no bound.
QImage DecodeScaled(const QByteArray& data, int side, QString* error, const DecodeLimits& limits) {
    if (side <= 0) return Decode(data, error, limits);
    const PictureFormat f = DetectFormat(data);
    QImage image;
    if (f == PictureFormat::Jpeg) {
        image = decodeJpeg(data, error, limits, side);
    } else if (f == PictureFormat::Png || f == PictureFormat::Unknown) {
        image = Decode(data, error, limits);
    } else {
        image = readOtherFormat(data, error, limits, side);
    }
    if (image.isNull() || std::max(image.width(), image.height()) <= side) return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QByteArray EncodePng(const QImage& source) {
    if (source.isNull()) return {};
    const bool alpha = source.hasAlphaChannel();
    // Both formats take four bytes a pixel, so one row loop serves both, and neither is
    // premultiplied, as PNG wants it.
    QImage image = source.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErr, pngWarn);
    if (!png) return {};
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the unused fourth byte
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(image.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

QByteArray EncodeJpeg(const QImage& source, int quality) {
    if (source.isNull()) return {};
    QImage image = source;
    if (image.hasAlphaChannel()) {
        // ARGB32 is not premultiplied, which the blend needs: red 0 at alpha 128 gives (0 * 128 +
        // 255 * 127) / 255 = 127, and alpha 0 gives white.
        QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        QImage flat(image.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            QRgb* t = reinterpret_cast<QRgb*>(flat.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                int a = qAlpha(s[x]);
                t[x] = qRgb((qRed(s[x]) * a + 255 * (255 - a)) / 255,
                            (qGreen(s[x]) * a + 255 * (255 - a)) / 255,
                            (qBlue(s[x]) * a + 255 * (255 - a)) / 255);
            }
        }
        image = flat;
    }
    image = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    JpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.mgr);
    jerr.mgr.error_exit = jpegExit;
    // Given a null pointer and size 0, libjpeg allocates and grows the buffer itself. Both values
    // are final only after jpeg_finish_compress, and the buffer is ours to free.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    if (setjmp(jerr.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The order counts: the defaults depend on in_color_space, and they would overwrite a quality
    // set earlier.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, qBound(1, quality, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char*>(mem), qsizetype(memSize));
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

QByteArray Encode(const QImage& image, PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return EncodePng(image);
        case PictureFormat::Jpeg:
            return EncodeJpeg(image);
        case PictureFormat::Gif:
        case PictureFormat::Bmp:
        case PictureFormat::Ico: {
            if (image.isNull()) return {};
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, FormatExtension(format).toLatin1());
            if (!writer.write(image)) return {};
            return out;
        }
        default:
            return {};
    }
}

QByteArray Convert(const QByteArray& data, PictureFormat to) {
    // Data already in the target format comes back byte for byte and undecoded, so damage in it is
    // not noticed. Otherwise Decode runs with the default limits.
    if (DetectFormat(data) == to) return data;
    QImage image = Decode(data);
    if (image.isNull()) return {};
    return Encode(image, to);
}

}  // namespace fxn::graphics
