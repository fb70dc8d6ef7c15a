// Picture formats: recognising a format from its bytes, reading pixel sizes and transparency from
// the headers, decoding and encoding PNG (libpng) and JPEG (libjpeg), and GIF, BMP and ICO
// through QImage. Every function is safe on untrusted bytes: sizes are checked before any
// pixel memory is allocated, and failures give an empty result, never an exception.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace fxn::graphics {

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp, Ico, Wmf, Emf, Tiff, Webp, Svg };

// Upper bounds for decoding: a picture larger than this is refused.
struct DecodeLimits {
    qint64 maxPixels = qint64(1) << 26;  // 64 Mpixel (256 MiB of 32-bit pixels)
    int maxSide = 32768;
};

// The format the bytes begin with (magic numbers only; no decoding).
PictureFormat DetectFormat(const QByteArray& data);
// The usual file extension of a format, without the dot ("png", "jpg", ...); empty for Unknown.
QString FormatExtension(PictureFormat format);
// The MIME type ("image/png", ...); empty for Unknown.
QString FormatMimeType(PictureFormat format);

// The pixel size read from the header (PNG, JPEG, GIF, BMP, ICO, WMF with placeable header, EMF);
// an invalid size when the header cannot be read.
QSize PixelSize(const QByteArray& data);

// True when the picture can show transparent pixels: PNG with an alpha channel or a tRNS chunk,
// GIF with a transparent colour, ICO, BMP with an alpha mask. Read from the headers.
bool HasTransparency(const QByteArray& data);

// Decodes a picture into an image. PNG and JPEG go through libpng and libjpeg, the rest through
// QImage. An empty image (isNull) when the data are damaged, of unknown format or over limits;
// error (when given) then holds the reason.
QImage Decode(const QByteArray& data, QString* error = nullptr, const DecodeLimits& limits = {});

// Decodes a picture no larger than side by side (kept proportional; a smaller one keeps its
// size) under the same limits: JPEG through libjpeg's DCT scaling, then smoothed to the size;
// formats Qt reads through QImageReader's scaled size.
QImage DecodeScaled(const QByteArray& data, int side, QString* error = nullptr,
                    const DecodeLimits& limits = {});

// Encodes an image. PNG keeps the alpha channel; JPEG drops it over a white background; BMP,
// GIF and ICO through QImage (GIF and ICO only where the Qt plug-in can write them). Empty on
// failure.
QByteArray EncodePng(const QImage& image);
QByteArray EncodeJpeg(const QImage& image, int quality = 90);
QByteArray Encode(const QImage& image, PictureFormat format);

// Converts picture bytes to another format (decode, then encode); the data unchanged when it
// already has that format, empty on failure.
QByteArray Convert(const QByteArray& data, PictureFormat to);

}  // namespace fxn::graphics
