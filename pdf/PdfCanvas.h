// The canvas of the PDF writer: writes the content stream of the current page, one operator per
// call, encodes text for the page's font (WinAnsi strings, Type0 glyph codes, fallback-font runs,
// shaped complex scripts), measures and wraps text, and maps device to PDF coordinates.
#pragma once

#include <cstdint>
#include <vector>
#include <QByteArray>
#include <QString>

#include "pdf/PdfDocument.h"

namespace fxn {

enum TLineCapStyle { lcButt_End, lcRound_End, lcProjectingSquareEnd };
enum TLineJoinStyle { ljMiterJoin, ljRoundJoin, ljBevelJoin };
enum TTextRenderingMode {
    trFill,
    trStroke,
    trFillThenStroke,
    trInvisible,
    trFillClipping,
    trStrokeClipping,
    trFillStrokeClipping,
    trClipping
};
enum TPdfAlignment { paLeftJustify, paRightJustify, paCenter };
enum TPdfTextPositioning {
    tpSetTextJustification,
    tpExactTextCharacterPositining,
    tpKerningFromAveragePosition
};

// An integer point or size of device coordinates.
struct TPdfIntPair {
    int x = 0, y = 0;
};

// The document's one canvas (owned by it). Numbers are PDF units: points, y upwards.
class TPdfCanvas {
public:
    explicit TPdfCanvas(TPdfDocument* pdfDoc);
    virtual ~TPdfCanvas() = default;
    // Points the canvas at a page, its font resources and its content stream.
    virtual void SetPage(TPdfPage* page);

    // ---- operators (nothing is written without a content stream)
    void GSave();
    void GRestore();
    void ConcatToCTM(double a, double b, double c, double d, double e, double f, int decimals = 6);
    void SetFlat(uint8_t flatness);
    void SetLineCap(TLineCapStyle linecap);
    void SetLineJoin(TLineJoinStyle linejoin);
    void SetDash(const std::vector<int>& aarray, int phase);
    void SetLineWidth(double linewidth);
    void SetMiterLimit(double miterlimit);
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveToC(double x1, double y1, double x2, double y2, double x3, double y3);
    void CurveToV(double x2, double y2, double x3, double y3);
    void CurveToY(double x1, double y1, double x3, double y3);
    void Rectangle(double x, double y, double width, double height);
    void Closepath();
    void NewPath();
    void Stroke();
    void ClosePathStroke();
    void Fill();
    void EoFill();
    void FillStroke();
    void ClosepathFillStroke();
    void EofillStroke();
    void ClosepathEofillStroke();
    void Clip();
    void EoClip();
    // The text state operators write only when the value differs from the page's.
    void SetCharSpace(double charSpace);
    void SetWordSpace(double wordSpace);
    void SetHorizontalScaling(double hScaling);
    void SetLeading(double leading);
    void SetFontAndSize(const QByteArray& fontshortcut, double size);
    void SetTextRenderingMode(TTextRenderingMode mode);
    void SetTextRise(uint16_t rise);
    void BeginText();
    void EndText();
    void MoveTextPoint(double tx, double ty);
    void SetTextMatrix(double a, double b, double c, double d, double x, double y);
    void MoveToNextLine();
    void ExecuteXObject(const QByteArray& xObject);
    // Colours 0x00BBGGRR (negative: a system colour).
    void SetRGBFillColor(int32_t value);
    void SetRGBStrokeColor(int32_t value);
    void SetCMYKFillColor(int c, int m, int y, int k);
    void SetCMYKStrokeColor(int c, int m, int y, int k);

    // ---- fonts and text
    // Makes a font the page's current font at a size (nothing for none or no change).
    void SetPDFFont(TPdfFont* font, double size);
    // Chooses a font by name and style (with substitutes and the fallback font) and, when
    // forceTTF is negative, selects it; forceTTF >= 0 names an installed font by index and only
    // returns the font. None when no font can be found.
    TPdfFont* SetFont(const QString& name, double size, TPdfFontStyles style, int charSet = -1,
                      int forceTTF = -1, bool isFixedWidth = false);
    // The font SetFont chooses, without selecting it.
    TPdfFont* FindFont(const QString& name, TPdfFontStyles style, int charSet = -1,
                       int forceTTF = -1, bool isFixedWidth = false);
    // Chooses a font from a logical font.
    TPdfFont* SetFont(const TPdfLogFont& logFont, double size);
    // One line of text at a point, in its own text object.
    void TextOut(double x, double y, const QByteArray& text);
    void TextOutW(double x, double y, const QString& text);
    // Shows text in the current text object with the page's font: 8-bit text of the document's
    // code page, or UTF-16 text (WinAnsi runs with the simple font, other characters as glyph
    // codes of its Type0 form or of the fallback font; complex scripts shaped when the document
    // asks for it). nextLine moves to the next line first. Under PDF/A-1, a character that no
    // font has raises fxn::Exception.
    void ShowText(const QByteArray& text, bool nextLine = false);
    void ShowText(const QString& text, bool nextLine = false);
    // Shows glyph ids of the page font.
    void ShowGlyph(const uint16_t* glyphs, int count);
    // One line in a rectangle (top-left corner; baseline 0.85 em below the top), aligned and
    // optionally clipped.
    void TextRect(const TPdfRect& rect, const QByteArray& text, TPdfAlignment alignment,
                  bool clipping = false);
    // Lines of text from the rectangle's top, broken at CR LF and (wordWrap) where a word would
    // pass the right edge, each line one leading below the last; stops at the bottom.
    void MultilineTextRect(TPdfRect rect, const QByteArray& text, bool wordWrap);
    // Widths in points at the page's font and size.
    double TextWidth(const QByteArray& text);
    double UnicodeTextWidth(const QString& text);
    // The number of characters whose widths add up to at most width.
    int MeasureText(const QByteArray& text, double width);
    // The word from index (through a space, or CR LF, or to the end); index moves past it.
    QByteArray GetNextWord(const QByteArray& s, int& index);
    // Path of an ellipse in a box (not closed) and of a rounded rectangle (closed); cx and cy
    // are the corner ellipse's width and height.
    void Ellipse(double x, double y, double width, double height);
    void RoundRect(double x1, double y1, double x2, double y2, double cx, double cy);
    // Draws a registered image or form scaled into a box, optionally clipped; an unknown name
    // raises EPdfInvalidValue "DrawXObject: unknown <name>".
    void DrawXObject(double x, double y, double width, double height,
                     const QByteArray& xObjectName);
    void DrawXObjectEx(double x, double y, double width, double height, double clipX, double clipY,
                       double clipWidth, double clipHeight, const QByteArray& xObjectName);
    // Marks content of an optional content group (nothing unless optional content is on).
    void BeginMarkedContent(TPdfOptionalContentGroup* group = nullptr);
    void EndMarkedContent();
    // A device rectangle (right and bottom exclusive) in PDF units, through the mapping fields;
    // normalize orders the edges.
    TPdfRect DeviceRectToPdfRect(int left, int top, int right, int bottom,
                                 bool normalize = true) const;

    // Writes glyph ids of the page font's Type0 variant (skipping zero-width non-diacritics when
    // attributes are given). texts, when given, holds the characters each glyph stands for.
    void AddGlyphs(const uint16_t* glyphs, int count, const bool* zeroWidth = nullptr,
                   const QStringList* texts = nullptr);

    // The page's content stream (none: drawing writes nothing); the page and document
    // (EPdfInvalidOperation "GetPage" / "GetDoc" when there is none); right-to-left text
    // (shaping starts at embedding level 1).
    TPdfStream* Contents() const { return FContents; }
    TPdfPage* Page() const;
    TPdfDocument* Doc() const;
    bool RightToLeftText() const { return fRightToLeftText; }
    void SetRightToLeftText(bool v) { fRightToLeftText = v; }

    // Coordinate mapping of device rectangles (set by the page renderer).
    double FFactor = 0.75, FFactorX = 0.75, FFactorY = 0.75;
    double FOffsetX = 0, FOffsetY = 0, FOffsetXDef = 0, FOffsetYDef = 0;
    double FWorldFactorX = 1, FWorldFactorY = 1, FWorldOffsetX = 0, FWorldOffsetY = 0;
    double FAngle = 0, FWorldCos = 1, FWorldSin = 0;
    double FDevScaleX = 1, FDevScaleY = 1;
    TPdfIntPair FWinSize{1, 1}, FViewSize{1, 1}, FWinOrg, FViewOrg;
    int FMappingMode = 1;
    bool FNewPath = false;
    TPdfTextPositioning fUseMetaFileTextPositioning = tpSetTextJustification;
    bool fUseMetaFileTextClipping = false;
    double fKerningHScaleBottom = 99.0, fKerningHScaleTop = 101.0;

private:
    TPdfWrite* W() const { return FContents ? &FContents->Writer() : nullptr; }
    void ShowUnicode(const QString& text, bool& nextLine);
    void ShowUnicodeCharacters(const std::u32string& text, bool& nextLine);
    bool ShowUnicodeComplex(const QString& text, bool& nextLine);
    void CloseGlyphRun(bool& nextLine);
    // The font of a character the page's font lacks, none when fallback is off or no installed
    // font has it: the document's fallback font, then the catalogue's fallback chain.
    TPdfFontTrueType* FallbackFontOf(char32_t c, TPdfFontStyles style);
    double CharWidth(uint8_t c, bool last) const;
    double ViewX(int x) const;
    double ViewY(int y) const;

    TPdfStream* FContents = nullptr;
    TPdfPage* FPage = nullptr;
    TPdfDictionary* FPageFontList = nullptr;
    TPdfDocument* FDoc;
    bool fRightToLeftText = false;
    QString FPreviousRasterFontName;
    int FPreviousRasterFontIndex = -1;
};

}  // namespace fxn
