// Barcodes: the thirteen symbologies of the library's barcode items, encoded and drawn with
// QPainter. libzint encodes the linear ones, libqrencode the QR Code.
//
// Contract:
// - Encode answers the symbol as dark modules (rectangles in module units) plus its texts, or
//   the encoder's reason when the text cannot be encoded; nothing is drawn then.
// - Lengths and characters are checked here where the encoder would silently change the text:
//   EAN-8 takes 7 digits (8 with a correct check digit), EAN-13 12 (13), UPC-A 11 (12), UPC-E 6
//   to 8; plain Code 93 keeps to its 43 characters.
// - Wide elements of the ratio family (Code 39, Code 39 Extended, Interleaved 2 of 5, Code 11)
//   are Ratio times the narrow; every symbol keeps its quiet zones.
// - Render draws the symbol at ModuleSize pixels per module on opaque white, turned by Rotation
//   (+90 clockwise).
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;

namespace fxn::barcode {

enum class Symbology {
    Code11,
    Code39,
    Code39Extended,
    Code93,
    Code93Extended,
    Code128,
    EAN8,
    EAN13,
    Interleaved2Of5,
    MSI,
    QRCode,
    UPCA,
    UPCE
};

enum class QrMode { Numeric, AlphaNumeric, Byte };

struct Options {
    Symbology Kind = Symbology::QRCode;
    QString Text;
    bool ShowText = false;
    int FontSize = 13;  // pixels per module 1: the font's pixel size is FontSize * ModuleSize / 2
    QColor Color = Qt::black;
    int Rotation = 0;  // 0, 90, -90 or 180
    int ModuleSize = 2;
    int QrVersion = 0;  // 0: the smallest that holds the text
    QrMode QrCompaction = QrMode::Byte;
    int QrLevel = 1;     // L, M, Q, H
    double Ratio = 2.0;  // wide to narrow, 2 to 3
    bool Checksum = true;
};

// A text of the symbol: its baseline centre and pixel size in module units.
struct SymbolText {
    QString Text;
    QPointF Centre;
    double Size = 0;
};

struct Symbol {
    QString Error;                 // empty when encoded
    double Width = 0, Height = 0;  // module units, quiet zones included
    std::vector<QRectF> Modules;
    std::vector<SymbolText> Texts;
};

Symbol Encode(const Options& anOptions);

// The symbol's size in pixels once drawn (rotation applied).
QSize RenderSize(const Symbol& aSymbol, const Options& anOptions);
// Draws the symbol into aTarget (its own size when aTarget has it), turned, in the colour.
void Paint(QPainter& aPainter, const QRectF& aTarget, const Symbol& aSymbol,
           const Options& anOptions, const QColor& aColor);
// The symbol at its own size on opaque white; a null image when it cannot be encoded.
QImage Render(const Options& anOptions, QString* anError = nullptr);

}  // namespace fxn::barcode
