// The canvas of the PDF writer.
#include "pdf/PdfCanvas.h"

#include <cmath>

#include "pdf/PdfShaping.h"

namespace fxn {

namespace {

// Turns drawing calls into PDF content operators for one page at a time, and adds font lookup,
// text layout, shapes and coordinate mapping on top of them. SetPage picks the content stream and
// font resources; the operator methods then append to the writer that W() returns and do nothing
// when there is none. The page remembers the current font, size and spacing, which saves repeated
// operators and feeds the width calculations. Unicode text goes through shaping or character by
// character, and is split into byte strings for the WinAnsi font and hexadecimal glyph runs for
// its Unicode companion or a fallback font.
const double kBezier = 0.5522848;

// The null character is refused even if the conversion would accept it. On success b receives the
// one-byte code.
bool IsWinAnsi(char32_t c, uint8_t& b) {
    return c != 0 && PdfCharToWinAnsi(c, b);
}

}  // namespace

// The factor turns screen pixels into points: at 96 pixels per inch it is 0.75.
TPdfCanvas::TPdfCanvas(TPdfDocument* pdfDoc) : FDoc(pdfDoc) {
    FFactor = FFactorX = FFactorY = 72.0 / pdfDoc->ScreenLogPixels();
}

// The old stream and font list are dropped first, so a null page, or one without these entries,
// cannot leave the canvas writing to the page before.
void TPdfCanvas::SetPage(TPdfPage* page) {
    FPage = page;
    FContents = nullptr;
    FPageFontList = nullptr;
    if (page) {
        FContents = dynamic_cast<TPdfStream*>(page->ValueByName("Contents"));
        if (TPdfDictionary* res = page->PdfDictionaryByName("Resources"))
            FPageFontList = res->PdfDictionaryByName("Font");
    }
    FFactor = 72.0 / FDoc->ScreenLogPixels();
}

// Throws instead of returning null, so callers may use the result directly. Doc works the same
// way.
TPdfPage* TPdfCanvas::Page() const {
    if (!FPage) throw EPdfInvalidOperation(QStringLiteral("GetPage"));
    return FPage;
}

TPdfDocument* TPdfCanvas::Doc() const {
    if (!FDoc) throw EPdfInvalidOperation(QStringLiteral("GetDoc"));
    return FDoc;
}

// ---- operators

#define FXN_W           \
    TPdfWrite* w = W(); \
    if (!w) return

// FXN_W declares w and leaves the method when there is no stream, so it fits just methods that
// return nothing. A q must be matched by a Q from GRestore on the same page.
void TPdfCanvas::GSave() {
    FXN_W;
    w->Add("q\n");
}
void TPdfCanvas::GRestore() {
    FXN_W;
    w->Add("Q\n");
}

// The matrix is multiplied onto the current one, so it stays in force until the enclosing
// GRestore. Callers can ask for more decimals where rounding a small scale would show.
void TPdfCanvas::ConcatToCTM(double a, double b, double c, double d, double e, double f,
                             int decimals) {
    FXN_W;
    for (double v : {a, b, c, d, e, f}) w->AddWithSpace(v, decimals);
    w->Add("cm\n");
}

void TPdfCanvas::SetFlat(uint8_t flatness) {
    FXN_W;
    w->Add(int(flatness)).Add(" i\n");
}
// The enum value is written as the operand, so the order of its members must follow the PDF
// numbering. Line joins and text rendering modes depend on this too.
void TPdfCanvas::SetLineCap(TLineCapStyle linecap) {
    FXN_W;
    w->Add(int(linecap)).Add(" J\n");
}
void TPdfCanvas::SetLineJoin(TLineJoinStyle linejoin) {
    FXN_W;
    w->Add(int(linejoin)).Add(" j\n");
}

// An empty array or a leading zero gives "[] 0 d" for phase 0, which is a solid line. {3, 2} gives
// "[3 2 ] 0 d".
void TPdfCanvas::SetDash(const std::vector<int>& aarray, int phase) {
    FXN_W;
    w->Add('[');
    if (!aarray.empty() && aarray[0] != 0)
        for (int v : aarray) w->Add(v).Add(' ');
    w->Add("] ").Add(phase).Add(" d\n");
}

void TPdfCanvas::SetLineWidth(double linewidth) {
    FXN_W;
    w->AddWithSpace(linewidth).Add("w\n");
}
void TPdfCanvas::SetMiterLimit(double miterlimit) {
    FXN_W;
    w->AddWithSpace(miterlimit).Add("M\n");
}
void TPdfCanvas::MoveTo(double x, double y) {
    FXN_W;
    w->AddWithSpace(x).AddWithSpace(y).Add("m\n");
}
void TPdfCanvas::LineTo(double x, double y) {
    FXN_W;
    w->AddWithSpace(x).AddWithSpace(y).Add("l\n");
}

void TPdfCanvas::CurveToC(double x1, double y1, double x2, double y2, double x3, double y3) {
    FXN_W;
    for (double v : {x1, y1, x2, y2, x3, y3}) w->AddWithSpace(v);
    w->Add("c\n");
}

// The first control point is the current point, so it is not passed.
void TPdfCanvas::CurveToV(double x2, double y2, double x3, double y3) {
    FXN_W;
    for (double v : {x2, y2, x3, y3}) w->AddWithSpace(v);
    w->Add("v\n");
}

// Here the second control point coincides with the end point.
void TPdfCanvas::CurveToY(double x1, double y1, double x3, double y3) {
    FXN_W;
    for (double v : {x1, y1, x3, y3}) w->AddWithSpace(v);
    w->Add("y\n");
}

void TPdfCanvas::Rectangle(double x, double y, double width, double height) {
    FXN_W;
    for (double v : {x, y, width, height}) w->AddWithSpace(v);
    w->Add("re\n");
}

void TPdfCanvas::Closepath() {
    FXN_W;
    w->Add("h\n");
}
// Ends the path without painting it. After Clip this is the step that puts the clip into force
// with nothing drawn.
void TPdfCanvas::NewPath() {
    FXN_W;
    FNewPath = true;
    w->Add("n\n");
}
void TPdfCanvas::Stroke() {
    FXN_W;
    w->Add("S\n");
}
void TPdfCanvas::ClosePathStroke() {
    FXN_W;
    w->Add("s\n");
}
void TPdfCanvas::Fill() {
    FXN_W;
    w->Add("f\n");
}
void TPdfCanvas::EoFill() {
    FXN_W;
    w->Add("f*\n");
}
void TPdfCanvas::FillStroke() {
    FXN_W;
    w->Add("B\n");
}
void TPdfCanvas::ClosepathFillStroke() {
    FXN_W;
    w->Add("b\n");
}
void TPdfCanvas::EofillStroke() {
    FXN_W;
    w->Add("B*\n");
}
void TPdfCanvas::ClosepathEofillStroke() {
    FXN_W;
    w->Add("b*\n");
}
// W merely marks the path as a clip; a painting operator or NewPath has to follow before the clip
// takes effect.
void TPdfCanvas::Clip() {
    FXN_W;
    w->Add("W\n");
}
void TPdfCanvas::EoClip() {
    FXN_W;
    w->Add("W*\n");
}

// The page keeps the last value written, so an unchanged one costs no operator. CharWidth reads
// the same value, so writing Tc past this method would make measured and shown widths differ. The
// three setters below follow the same pattern.
void TPdfCanvas::SetCharSpace(double charSpace) {
    FXN_W;
    if (FPage->CharSpace() == charSpace) return;
    FPage->SetCharSpace(charSpace);
    w->AddWithSpace(charSpace).Add("Tc\n");
}

void TPdfCanvas::SetWordSpace(double wordSpace) {
    FXN_W;
    if (FPage->WordSpace() == wordSpace) return;
    FPage->SetWordSpace(wordSpace);
    w->AddWithSpace(wordSpace).Add("Tw\n");
}

// A percentage: 100 is the normal width.
void TPdfCanvas::SetHorizontalScaling(double hScaling) {
    FXN_W;
    if (FPage->HorizontalScaling() == hScaling) return;
    FPage->SetHorizontalScaling(hScaling);
    w->Add(hScaling).Add(" Tz\n");
}

// The leading is the distance that T* and the ' operator move down, so it must be set before
// MoveToNextLine is used.
void TPdfCanvas::SetLeading(double leading) {
    FXN_W;
    if (FPage->Leading() == leading) return;
    FPage->SetLeading(leading);
    w->AddWithSpace(leading).Add("TL\n");
}

void TPdfCanvas::SetFontAndSize(const QByteArray& fontshortcut, double size) {
    FXN_W;
    w->Add('/').Add(fontshortcut).Add(' ').AddWithSpace(size).Add("Tf\n");
}

void TPdfCanvas::SetTextRenderingMode(TTextRenderingMode mode) {
    FXN_W;
    w->Add(int(mode)).Add(" Tr\n");
}
// The rise is unsigned, so text can be raised through this method but not lowered.
void TPdfCanvas::SetTextRise(uint16_t rise) {
    FXN_W;
    w->Add(int(rise)).Add(" Ts\n");
}
void TPdfCanvas::BeginText() {
    FXN_W;
    w->Add("BT\n");
}
void TPdfCanvas::EndText() {
    FXN_W;
    w->Add("ET\n");
}
// The offset counts from the start of the current text line. Right after BeginText that is the
// origin, which is why TextOut can pass its coordinates unchanged.
void TPdfCanvas::MoveTextPoint(double tx, double ty) {
    FXN_W;
    w->AddWithSpace(tx).AddWithSpace(ty).Add("Td\n");
}

void TPdfCanvas::SetTextMatrix(double a, double b, double c, double d, double x, double y) {
    FXN_W;
    for (double v : {a, b, c, d, x, y}) w->AddWithSpace(v);
    w->Add("Tm\n");
}

void TPdfCanvas::MoveToNextLine() {
    FXN_W;
    w->Add("T*\n");
}
void TPdfCanvas::ExecuteXObject(const QByteArray& xObject) {
    FXN_W;
    w->Add('/').Add(xObject).Add(" Do\n");
}
void TPdfCanvas::SetRGBFillColor(int32_t value) {
    FXN_W;
    w->AddColorStr(value).Add("rg\n");
}
void TPdfCanvas::SetRGBStrokeColor(int32_t value) {
    FXN_W;
    w->AddColorStr(value).Add("RG\n");
}

// Components are percentages and PDF wants 0 to 1, so 50 is written as 0.5.
void TPdfCanvas::SetCMYKFillColor(int c, int m, int y, int k) {
    FXN_W;
    for (int v : {c, m, y, k}) w->AddWithSpace(v / 100.0);
    w->Add("k\n");
}

void TPdfCanvas::SetCMYKStrokeColor(int c, int m, int y, int k) {
    FXN_W;
    for (int v : {c, m, y, k}) w->AddWithSpace(v / 100.0);
    w->Add("K\n");
}

// ---- fonts

void TPdfCanvas::SetPDFFont(TPdfFont* font, double size) {
    if (!font || !FPage) return;
    // A font already in force at this size is skipped, which lets the text methods call this
    // before each piece without filling the stream with Tf operators.
    if (FPage->Font() == font && FPage->FontSize() == size) return;
    // The name used by Tf must be in the page's font resources, so the font is entered there on
    // its first use.
    if (FPageFontList && !FPageFontList->ValueByName(font->ShortCut()))
        FPageFontList->AddItem(font->ShortCut(), font->Data());
    if (FContents) SetFontAndSize(font->ShortCut(), size);
    FPage->SetFont(font);
    FPage->SetFontSize(size);
}

// With forceTTF at 0 or above the font is looked up or created but not selected; FallbackFontOf
// relies on this to test a font without touching the page.
TPdfFont* TPdfCanvas::SetFont(const QString& name, double size, TPdfFontStyles style, int charSet,
                              int forceTTF, bool isFixedWidth) {
    TPdfFont* font = FindFont(name, style, charSet, forceTTF, isFixedWidth);
    if (font && forceTTF < 0) SetPDFFont(font, size);
    return font;
}
// Finds or creates a font without selecting it. A negative forceTTF searches by name: standard
// fonts if the document allows them, then installed fonts and their substitutes. Otherwise
// forceTTF is the index in the document's TrueType list and the name is ignored. Returns null when
// nothing fits.
TPdfFont* TPdfCanvas::FindFont(const QString& name, TPdfFontStyles style, int charSet, int forceTTF,
                               bool isFixedWidth) {
    if (!FDoc) return nullptr;
    const bool select = forceTTF < 0;
    int index = forceTTF;
    if (select) {
        if (FDoc->CharSet() == 0 && FDoc->StandardFontsReplace()) {
            static const char* const kFamilies[3][2] = {
                {"Times", "Times New Roman"}, {"Helvetica", "Arial"}, {"Courier", "Courier New"}};
            static const char* const kStandard[3][4] = {
                {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
                {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
                {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}};
            for (int f = 0; f < 3; ++f) {
                if (name.compare(QLatin1String(kFamilies[f][0]), Qt::CaseInsensitive) != 0 &&
                    name.compare(QLatin1String(kFamilies[f][1]), Qt::CaseInsensitive) != 0)
                    continue;
                // Bold adds 1 and italic adds 2, matching the column order of kStandard: bold
                // italic is 3, "Times-BoldItalic". Underline and strikeout have no effect on this
                // choice.
                const int s =
                    (style & PdfStyle(pfsBold) ? 1 : 0) + (style & PdfStyle(pfsItalic) ? 2 : 0);
                const QByteArray standard = kStandard[f][s];
                TPdfFont* found = nullptr;
                // An index of 0 marks a font that is not TrueType, since TrueType fonts store
                // their list index plus one.
                for (auto& font : FDoc->Fonts())
                    if (font->fTrueTypeFontsIndex == 0 && font->Name() == standard)
                        found = font.get();
                if (!found)
                    found = FDoc->AddFont(std::make_unique<TPdfFontType1>(
                        FDoc->Xref(), standard, TPdfFontType1::Metrics(standard)));
                return found;
            }
        }
        // Text often asks for the same name many times in a row, so the last result is kept and
        // the search below is skipped.
        if (!FPreviousRasterFontName.isEmpty() && name == FPreviousRasterFontName) {
            index = FPreviousRasterFontIndex;
        } else {
            // An installed font, or the font fontconfig offers as its metric-compatible twin.
            const auto installed = [this](const QString& family) {
                int k = FDoc->FindTrueTypeFontIndex(family);
                if (k < 0) {
                    const QString alias = TPdfFontCatalog::Instance().MetricAlias(family);
                    if (!alias.isEmpty()) k = FDoc->FindTrueTypeFontIndex(alias);
                }
                return k;
            };
            // The order matters: the exact family comes first, then Courier New for fixed-width
            // requests, then the well-known name beginnings, so "Helvetica Neue" can end at Arial.
            // The document's fallback font and Arial are the last resorts.
            index = installed(name);
            if (index < 0 && isFixedWidth) index = installed(QStringLiteral("Courier New"));
            if (index < 0) {
                const QString upper = name.toUpper();
                if (upper.startsWith(QLatin1String("TIMES")))
                    index = installed(QStringLiteral("Times New Roman"));
                else if (upper.startsWith(QLatin1String("HELVETICA")))
                    index = installed(QStringLiteral("Arial"));
                else if (upper.startsWith(QLatin1String("COURIER")))
                    index = installed(QStringLiteral("Courier New"));
            }
            if (index < 0) index = FDoc->FontFallBackIndex();
            if (index < 0) index = installed(QStringLiteral("Arial"));
            if (index < 0) return nullptr;
            FPreviousRasterFontName = name;
            FPreviousRasterFontIndex = index;
        }
    }
    // Catches a forced index outside the list as well as a failed search.
    if (index < 0 || index >= FDoc->TrueTypeFonts().size()) return nullptr;
    if (charSet < 0) charSet = FDoc->CharSet();
    // Unused high bits are cut off, as they would make the style comparison below fail and create
    // a duplicate font.
    style &= 15;
    TPdfFontTrueType* font = nullptr;
    for (auto& f : FDoc->Fonts()) {
        auto* tt = dynamic_cast<TPdfFontTrueType*>(f.get());
        // Unicode companions are passed over because they are reached through their WinAnsi half.
        // The result is thus the WinAnsi font, and the text methods switch to the companion when
        // they need glyph numbers.
        if (tt && !tt->Unicode() && tt->fTrueTypeFontsIndex == index + 1 && tt->Style() == style &&
            tt->LogFont().CharSet == charSet) {
            font = tt;
            break;
        }
    }
    if (!font) {
        TPdfLogFont lf;
        // By the LOGFONT convention a negative height is the em size, so measures come out in
        // thousandths of the em, the unit of PDF widths.
        lf.Height = -1000;
        lf.Weight = style & PdfStyle(pfsBold) ? 700 : 400;
        lf.Italic = style & PdfStyle(pfsItalic);
        lf.Underline = style & PdfStyle(pfsUnderline);
        lf.StrikeOut = style & PdfStyle(pfsStrikeOut);
        lf.CharSet = charSet;
        lf.FaceName = FDoc->TrueTypeFonts()[index];
        // A font that cannot be used makes the lookup return null, so callers must check; other
        // exceptions pass through.
        try {
            font =
                FDoc->AddFont(std::make_unique<TPdfFontTrueType>(FDoc, index, style, lf, nullptr));
        } catch (const EPdfInvalidValue&) {
            return nullptr;
        }
    }
    return font;
}

// Looks first for a TrueType font made from the same description. Height is left out of the
// comparison because one font serves every size.
TPdfFont* TPdfCanvas::SetFont(const TPdfLogFont& logFont, double size) {
    for (auto& f : FDoc->Fonts()) {
        auto* tt = dynamic_cast<TPdfFontTrueType*>(f.get());
        if (!tt || tt->Unicode()) continue;
        const TPdfLogFont& l = tt->LogFont();
        if (l.Weight == logFont.Weight && l.Italic == logFont.Italic &&
            l.Underline == logFont.Underline && l.StrikeOut == logFont.StrikeOut &&
            l.CharSet == logFont.CharSet && l.FaceName == logFont.FaceName) {
            SetPDFFont(tt, size);
            return tt;
        }
    }
    TPdfFontStyles style = 0;
    // Weights from 600 count as bold, the rest as regular. A font created from here stores 700 or
    // 400, not the weight asked for.
    if (logFont.Weight > 599) style |= PdfStyle(pfsBold);
    if (logFont.Italic) style |= PdfStyle(pfsItalic);
    if (logFont.Underline) style |= PdfStyle(pfsUnderline);
    if (logFont.StrikeOut) style |= PdfStyle(pfsStrikeOut);
    // In LOGFONT the low two bits of the pitch are 1 for a fixed-width font, which lets the search
    // fall back to Courier New.
    return SetFont(logFont.FaceName, size, style, logFont.CharSet, -1,
                   (logFont.PitchAndFamily & 3) == 1);
}

// ---- text

void TPdfCanvas::TextOut(double x, double y, const QByteArray& text) {
    BeginText();
    MoveTextPoint(x, y);
    ShowText(text, false);
    EndText();
}

void TPdfCanvas::TextOutW(double x, double y, const QString& text) {
    BeginText();
    MoveTextPoint(x, y);
    ShowText(text, false);
    EndText();
}

void TPdfCanvas::ShowText(const QByteArray& text, bool nextLine) {
    TPdfWrite* w = W();
    if (!w || text.isEmpty()) return;
    // Bytes up to 126 mean the same in WinAnsi, so plain ASCII takes the short path under other
    // character sets too.
    bool winAnsi = FDoc->CharSet() == 0;
    if (!winAnsi)
        winAnsi = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) <= 126; });
    auto* tt = dynamic_cast<TPdfFontTrueType*>(FPage->Font());
    if (winAnsi) {
        // One-byte codes need the WinAnsi half; its Unicode companion would read them in pairs as
        // glyph numbers.
        if (tt && tt->Unicode()) SetPDFFont(tt->WinAnsiFont(), FPage->FontSize());
        w->Add('(').AddEscapeText(text, FPage->Font()).Add(')');
    } else if (tt) {
        // Other code pages go through Unicode, because the TrueType font is addressed by character
        // there and not by code page byte.
        ShowText(PdfFromCodePage(text, FDoc->CodePage()), nextLine);
        return;
    } else {
        w->Add('<').AddHex(text).Add('>');
    }
    // The ' operator moves to the next line before showing, Tj shows at the current position.
    w->Add(nextLine ? " '\n" : " Tj\n");
}

void TPdfCanvas::ShowText(const QString& text, bool nextLine) {
    if (!W() || text.isEmpty()) return;
    ShowUnicode(text, nextLine);
}

// nextLine is passed by reference and cleared by the first piece that is shown, so text split into
// several strings moves down one line and not once per piece. Shaping gets the first chance; if it
// declines, the characters are shown one by one up to the first null.
void TPdfCanvas::ShowUnicode(const QString& text, bool& nextLine) {
    auto* tt = dynamic_cast<TPdfFontTrueType*>(FPage->Font());
    if (FDoc->UseUniscribe() && tt && ShowUnicodeComplex(text, nextLine)) return;
    const QList<uint> ucs = text.toUcs4();
    std::u32string chars;
    for (uint c : ucs) {
        if (c == 0) break;
        chars.push_back(char32_t(c));
    }
    ShowUnicodeCharacters(chars, nextLine);
}

// Ends the hexadecimal string that addGlyph opened, or does nothing if none is open. It has to run
// before a font change, or the Tf operator would land inside the string.
void TPdfCanvas::CloseGlyphRun(bool& nextLine) {
    TPdfWrite* w = W();
    if (w->fAddGlyphFont == TPdfWrite::fNone) return;
    w->Add('>').Add(nextLine ? " '\n" : " Tj\n");
    nextLine = false;
    w->fAddGlyphFont = TPdfWrite::fNone;
}

// Tries the document's fallback font first, then a family the catalog proposes for this character.
// The result can be null, and it can also be the document's fallback without the glyph when the
// proposed family does not help either, so the caller must accept glyph 0.
TPdfFontTrueType* TPdfCanvas::FallbackFontOf(char32_t c, TPdfFontStyles style) {
    if (!FDoc->UseFontFallBack() || FDoc->FontFallBackIndex() < 0) return nullptr;
    const double size = FPage ? FPage->FontSize() : 0;
    auto* fb = dynamic_cast<TPdfFontTrueType*>(
        SetFont(QString(), size, style, -1, FDoc->FontFallBackIndex()));
    if (fb && fb->GlyphOfChar(c)) return fb;
    const QString family = TPdfFontCatalog::Instance().FallbackFamily(
        c, FDoc->FontFallBackName(), style & PdfStyle(pfsBold), style & PdfStyle(pfsItalic));
    const int index = family.isEmpty() ? -1 : FDoc->FindTrueTypeFontIndex(family);
    if (index < 0 || index == FDoc->FontFallBackIndex()) return fb;
    auto* chained = dynamic_cast<TPdfFontTrueType*>(SetFont(QString(), size, style, -1, index));
    return chained && chained->GlyphOfChar(c) ? chained : fb;
}

void TPdfCanvas::ShowUnicodeCharacters(const std::u32string& text, bool& nextLine) {
    TPdfWrite* w = W();
    const double size = FPage->FontSize();
    auto* tt = dynamic_cast<TPdfFontTrueType*>(FPage->Font());
    uint8_t b;
    // Without a TrueType font there are no glyph numbers to write, so characters outside WinAnsi
    // become question marks.
    if (!tt) {
        QByteArray bytes;
        for (char32_t c : text) bytes.append(IsWinAnsi(c, b) ? char(b) : '?');
        w->Add('(').AddEscapeText(bytes, FPage->Font()).Add(')').Add(nextLine ? " '\n" : " Tj\n");
        nextLine = false;
        return;
    }
    // The selected font may be either half of the pair; the WinAnsi half is the starting point for
    // both kinds of run.
    TPdfFontTrueType* main = tt->WinAnsiFont();
    // Symbol fonts do not follow the WinAnsi layout, so their text goes out as glyph numbers
    // throughout.
    const bool symbol =
        main->UnicodeFont() ? main->UnicodeFont()->IsSymbolFont() : main->IsSymbolFont();
    const size_t n = text.size();
    size_t i = 0;
    w->fAddGlyphFont = TPdfWrite::fNone;
    const auto addGlyph = [&](char32_t c) {
        TPdfFontTrueType* t = main;
        uint16_t g = t->GlyphOfChar(c);
        const int fallback = FDoc->FontFallBackIndex();
        // PDF/A-1 does not allow a missing glyph, so the export stops here if no fallback font is
        // there to supply it.
        if (FDoc->PDFA1() && g == 0 && fallback < 0)
            throw Exception(
                QStringLiteral("PDFA/1 expects font fallback to be enabled, and the "
                               "required font is not available on this system"));
        TPdfFontTrueType* fb = g == 0 ? FallbackFontOf(c, main->Style()) : nullptr;
        // A run belongs to one font. Moving between the main and the fallback font closes the open
        // run first.
        if (!fb) {
            if (w->fAddGlyphFont == TPdfWrite::fFallBack) CloseGlyphRun(nextLine);
        } else {
            if (w->fAddGlyphFont == TPdfWrite::fMain) CloseGlyphRun(nextLine);
            t = fb;
            g = t->GlyphOfChar(c);
        }
        const bool fallbackRun = t != main;
        TPdfFontTrueType* unicode = t->EnsureUnicodeFont();
        // Two fallback characters in a row can need different fonts, which the run marker alone
        // does not show, so the selected font is compared as well.
        if (FPage->Font() != unicode || FPage->FontSize() != size) {
            CloseGlyphRun(nextLine);
            SetPDFFont(unicode, size);
        }
        // The bracket is opened after any font change, and the marker then records which kind of
        // run is open. Glyph 36, for instance, is added as 0024.
        if (w->fAddGlyphFont == TPdfWrite::fNone) w->Add('<');
        w->fAddGlyphFont = fallbackRun ? TPdfWrite::fFallBack : TPdfWrite::fMain;
        w->AddHex4(g);
    };
    // Alternates between byte strings and glyph runs. "ab" followed by a Cyrillic letter and "1"
    // gives (ab) Tj, a font change, one glyph in <> with Tj, a change back and (1) Tj.
    while (i < n) {
        if (!symbol && IsWinAnsi(text[i], b)) {
            QByteArray bytes;
            while (i < n && IsWinAnsi(text[i], b)) {
                bytes.append(char(b));
                ++i;
            }
            SetPDFFont(main, size);
            w->Add('(').AddEscapeText(bytes, main).Add(')').Add(nextLine ? " '\n" : " Tj\n");
            nextLine = false;
        } else {
            // The first character is added without a test, which guarantees progress in a symbol
            // font, where a WinAnsi character arrives here too and gets a run to itself.
            addGlyph(text[i++]);
            while (i < n && !IsWinAnsi(text[i], b)) addGlyph(text[i++]);
            CloseGlyphRun(nextLine);
        }
    }
}

// Returns false before anything is written, so the caller can fall back to the simple path with
// nextLine still intact.
bool TPdfCanvas::ShowUnicodeComplex(const QString& text, bool& nextLine) {
    auto* tt = dynamic_cast<TPdfFontTrueType*>(FPage->Font());
    TPdfSystemFont* sys = tt ? tt->System() : nullptr;
    if (!sys) return false;
    std::vector<PdfShapedRun> runs;
    if (!PdfShapeText(text, fRightToLeftText, sys->HbFont(), runs)) return false;
    TPdfWrite* w = W();
    // The line move is written by itself here, since AddGlyphs ends its strings with Tj and cannot
    // move down.
    if (nextLine) {
        w->Add("T*\n");
        nextLine = false;
    }
    TPdfFontTrueType* main = tt->WinAnsiFont();
    const double size = FPage->FontSize();
    for (const PdfShapedRun& run : runs) {
        if (!run.shaped) {
            // A previous run may have ended in a fallback font. Without this reset
            // ShowUnicodeCharacters would take that font as its main one.
            SetPDFFont(main, size);
            ShowUnicodeCharacters(run.chars, nextLine);
            continue;
        }
        SetPDFFont(main, size);
        QStringList texts;
        for (const QString& t : run.texts) texts.append(t);
        AddGlyphs(run.glyphs.data(), int(run.glyphs.size()), nullptr, &texts);
    }
    return true;
}

// Writes glyph numbers in the Unicode companion of the current font and records each one as used.
// texts, if given, holds the characters behind each glyph, so that text can be extracted from the
// result; a list shorter than count counts as empty beyond its end.
void TPdfCanvas::AddGlyphs(const uint16_t* glyphs, int count, const bool* zeroWidth,
                           const QStringList* texts) {
    TPdfWrite* w = W();
    auto* tt = w ? dynamic_cast<TPdfFontTrueType*>(FPage->Font()) : nullptr;
    if (!tt) return;
    TPdfFontTrueType* main = tt->WinAnsiFont();
    SetPDFFont(main->EnsureUnicodeFont(), FPage->FontSize());
    bool open = false;
    for (int k = 0; k < count; ++k) {
        if (zeroWidth && zeroWidth[k]) continue;
        uint16_t g = glyphs[k];
        const QString text = texts && k < texts->size() ? texts->at(k) : QString();
        const QList<uint> ucs = text.toUcs4();
        const char32_t mapped = main->CharOfGlyph(g);
        // The glyph is recorded through its character if the shaped text is that very character or
        // is not given. A ligature for "fi" has two characters behind it, so it takes the next
        // branch.
        if (mapped && (ucs.isEmpty() || (ucs.size() == 1 && ucs[0] == mapped))) {
            main->FindOrAddUsedWideChar(mapped);  // the character's own glyph
        } else if (texts) {
            // A contextual form or ligature: kept as it is, extracted as its characters.
            main->AddUsedGlyph(g, text);
        } else if (!mapped) {
            // With neither a character nor a text for the glyph there is nothing to map it to, so
            // the missing-glyph number is written in its place.
            g = 0;
        } else {
            main->FindOrAddUsedWideChar(mapped);
        }
        // Opened at the first glyph that is kept, so a list of zero-width glyphs alone writes
        // nothing.
        if (!open) w->Add('<');
        open = true;
        w->AddHex4(g);
    }
    if (open) w->Add("> Tj\n");
}

void TPdfCanvas::ShowGlyph(const uint16_t* glyphs, int count) {
    AddGlyphs(glyphs, count);
}

// Width in points: a glyph of 500 units at size 12 is 6. Horizontal scaling is applied to the
// glyph before spacing is added, and 0 counts as not set. A glyph without width gets no character
// spacing, and a space at the end of the text gets no word spacing.
double TPdfCanvas::CharWidth(uint8_t c, bool last) const {
    const QByteArray one(1, char(c));
    double width = FPage->Font()->GetAnsiCharWidth(one, 1) * FPage->FontSize() / 1000.0;
    const double h = FPage->HorizontalScaling();
    if (h != 0 && h != 100) width = width * h / 100.0;
    width = width > 0 ? width + FPage->CharSpace() : 0;
    if (c == ' ' && !last && FPage->WordSpace() > 0) width += FPage->WordSpace();
    return width;
}

double TPdfCanvas::TextWidth(const QByteArray& text) {
    if (!FPage || !FPage->Font() || text.isEmpty()) return 0;
    double sum = 0;
    for (qsizetype k = 0; k < text.size(); ++k)
        sum += CharWidth(uint8_t(text[k]), k == text.size() - 1);
    // The gap after the last character is not part of the text: three characters of 6 with spacing
    // 1 add up to 21 and measure 20.
    return sum - FPage->CharSpace();
}

// Counts the leading bytes that fit into width; 0 means that not even the first does, or that no
// font is set. The spacing after a character counts toward the limit here.
int TPdfCanvas::MeasureText(const QByteArray& text, double width) {
    if (!FPage || !FPage->Font()) return 0;
    double sum = 0;
    int count = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        sum += CharWidth(uint8_t(text[k]), k == text.size() - 1);
        if (sum > width) break;
        ++count;
    }
    return count;
}

// Sums glyph widths and leaves out spacing and horizontal scaling, unlike TextWidth. A character
// the font lacks is measured in the fallback font, as it would be shown there, and at 600 units if
// that has no width either.
double TPdfCanvas::UnicodeTextWidth(const QString& text) {
    if (!FPage || !FPage->Font()) return 0;
    double sum = 0;
    if (auto* tt = dynamic_cast<TPdfFontTrueType*>(FPage->Font())) {
        for (char32_t c : text.toUcs4()) {
            int width = tt->GetWideCharWidth(c);
            if (width == 0)
                if (TPdfFontTrueType* fallback = FallbackFontOf(c, tt->Style()))
                    width = fallback->GetWideCharWidth(c);
            sum += width ? width : 600;
        }
    } else {
        const QByteArray bytes = PdfToCodePage(text, FDoc->CodePage());
        // The position passed to GetAnsiCharWidth starts at 1.
        for (qsizetype k = 0; k < bytes.size(); ++k)
            sum += FPage->Font()->GetAnsiCharWidth(bytes, int(k) + 1);
    }
    return sum * FPage->FontSize() / 1000.0;
}

// Advances index past one word and keeps the space or line break that ended it, so the pieces
// joined together give the text again. "ab cd\r\nef" yields "ab ", "cd\r\n" and "ef"; a line feed
// without a carriage return does not end a word.
QByteArray TPdfCanvas::GetNextWord(const QByteArray& s, int& index) {
    const int start = index;
    const int n = int(s.size());
    while (index < n) {
        const char c = s[index++];
        if (c == ' ') break;
        if (c == '\n' && index >= 2 && s[index - 2] == '\r') break;
    }
    return s.mid(start, index - start);
}

// The offset is rounded to whole points. Text wider than the rectangle gets a negative offset when
// centered or right-aligned and so starts left of it, which clipping then hides.
void TPdfCanvas::TextRect(const TPdfRect& rect, const QByteArray& text, TPdfAlignment alignment,
                          bool clipping) {
    const double w = TextWidth(text);
    double offset = 0;
    if (alignment == paRightJustify)
        offset = std::round(rect.Right - rect.Left - w);
    else if (alignment == paCenter)
        offset = std::round((rect.Right - rect.Left - w) / 2);
    if (clipping) {
        GSave();
        MoveTo(rect.Left, rect.Top);
        LineTo(rect.Left, rect.Bottom);
        LineTo(rect.Right, rect.Bottom);
        LineTo(rect.Right, rect.Top);
        Closepath();
        Clip();
        NewPath();
    }
    BeginText();
    // The baseline is placed 0.85 of the font size below the top edge, 10.2 points at size 12. y
    // grows upward, hence the subtraction.
    MoveTextPoint(rect.Left + offset, rect.Top - 0.85 * FPage->FontSize());
    ShowText(text, false);
    EndText();
    if (clipping) GRestore();
}

// Collects words into a line and shows the line once the next word no longer fits or a line break
// came before it. Lines that would fall below the rectangle are dropped. Leading must be set
// beforehand, as it drives both the T* moves and the height check.
void TPdfCanvas::MultilineTextRect(TPdfRect rect, const QByteArray& text, bool wordWrap) {
    if (!W() || !FPage->Font()) return;
    const double size = FPage->FontSize();
    BeginText();
    MoveTextPoint(rect.Left, rect.Top - 0.85 * size);
    QByteArray line;
    double x = rect.Left;
    bool first = true, previousEndedLine = false;
    int index = 0;
    // The line is cut to the characters that fit, which matters when a single word is wider than
    // the rectangle or wrapping is off.
    const auto showLine = [&] {
        ShowText(line.left(MeasureText(line, rect.Right - rect.Left)), false);
    };
    while (index < text.size()) {
        QByteArray word = GetNextWord(text, index);
        const bool endsLine = word.endsWith("\r\n");
        if (endsLine) word.chop(2);
        // TextWidth gives a final space no word spacing, but here another word may follow it, so
        // the spacing is added back.
        const double width =
            TextWidth(word) +
            (word.endsWith(' ') && FPage->WordSpace() > 0 ? FPage->WordSpace() : 0);
        // The first word is exempt, so a word that is too wide does not leave an empty line above
        // it. A line break takes effect when the next word arrives, so one at the very end adds no
        // blank line.
        if (!first && (previousEndedLine || (wordWrap && x + width > rect.Right))) {
            showLine();
            MoveToNextLine();
            rect.Top -= float(FPage->Leading());
            // Stops when a full line no longer fits. With top 100, bottom 70, size 12 and leading
            // 14 the second line starts at 86 and is kept, the third at 72 is below 82 and is
            // dropped. BT must still be closed before leaving.
            if (rect.Top < rect.Bottom + size) {
                EndText();
                return;
            }
            x = rect.Left;
            line.clear();
        }
        first = false;
        x += width;
        line += word;
        previousEndedLine = endsLine;
    }
    showLine();
    EndText();
}

// ---- shapes and objects

void TPdfCanvas::Ellipse(double x, double y, double width, double height) {
    // Four Bézier quarter arcs. kBezier, 4/3 * (sqrt(2) - 1), is the share of the radius by which
    // the control points stand off: a width of 100 gives 50 * 0.5523 = 27.6. The last arc ends at
    // the starting point, and painting is left to the caller.
    const double rx = width / 2, ry = height / 2, kx = kBezier * rx, ky = kBezier * ry;
    MoveTo(x, y + ry);
    CurveToC(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    CurveToC(x + rx + kx, y, x + width, y + ry - ky, x + width, y + ry);
    CurveToC(x + width, y + ry + ky, x + rx + kx, y + height, x + rx, y + height);
    CurveToC(x + rx - kx, y + height, x, y + ry + ky, x, y + ry);
}

void TPdfCanvas::RoundRect(double x1, double y1, double x2, double y2, double cx, double cy) {
    // cx and cy are the full width and height of the corner ellipse, so 10 gives a radius of 5.
    // The caller keeps them within the rectangle's size and paints the path.
    const double rx = cx / 2, ry = cy / 2, kx = kBezier * rx, ky = kBezier * ry;
    MoveTo(x1 + rx, y1);
    LineTo(x2 - rx, y1);
    CurveToC(x2 - rx + kx, y1, x2, y1 + ry - ky, x2, y1 + ry);
    LineTo(x2, y2 - ry);
    CurveToC(x2, y2 - ry + ky, x2 - rx + kx, y2, x2 - rx, y2);
    LineTo(x1 + rx, y2);
    CurveToC(x1 + rx - kx, y2, x1, y2 - ry + ky, x1, y2 - ry);
    LineTo(x1, y1 + ry);
    CurveToC(x1, y1 + ry - ky, x1 + rx - kx, y1, x1 + rx, y1);
    Closepath();
}

void TPdfCanvas::DrawXObject(double x, double y, double width, double height,
                             const QByteArray& xObjectName) {
    // A clip size of zero means no clipping.
    DrawXObjectEx(x, y, width, height, 0, 0, 0, 0, xObjectName);
}

void TPdfCanvas::DrawXObjectEx(double x, double y, double width, double height, double clipX,
                               double clipY, double clipWidth, double clipHeight,
                               const QByteArray& xObjectName) {
    // The object and the page resources are checked before anything is written, so an exception
    // leaves no unmatched q in the stream.
    TPdfXObject* xobject = FDoc->GetXObject(xObjectName);
    if (!xobject)
        throw EPdfInvalidValue(
            QStringLiteral("DrawXObject: unknown %1").arg(QString::fromUtf8(xObjectName)));
    TPdfDictionary* res = Page()->PdfDictionaryByName("Resources");
    TPdfDictionary* xobjects = res ? res->PdfDictionaryByName("XObject") : nullptr;
    if (!xobjects) throw EPdfInvalidValue(QStringLiteral("DrawXObject: no XObject"));
    // The Do operator finds the object by name in the page resources, so it is entered there at
    // its first use on the page.
    if (!xobjects->ValueByName(xObjectName)) xobjects->AddItem(xObjectName, xobject);
    // Fonts of a form are also listed on the page. Names the page already has keep their entry,
    // and direct objects are skipped because PDF can share just indirect ones by reference.
    if (TPdfDictionary* formRes = xobject->Attributes().PdfDictionaryByName("Resources"))
        if (TPdfDictionary* formFonts = formRes->PdfDictionaryByName("Font");
            formFonts && FPageFontList)
            for (int k = 0; k < formFonts->ItemCount(); ++k) {
                const QByteArray key = formFonts->Items(k).FKey.Value;
                TPdfObject* font = formFonts->ValueByName(key);
                if (font && !FPageFontList->ValueByName(key) &&
                    font->ObjectType() == otIndirectObject)
                    FPageFontList->AddItem(key, font);
            }
    GSave();
    // The clip is set before the matrix, so its rectangle is in the coordinates of the caller and
    // not in the scaled ones of the object.
    if (clipWidth > 0 && clipHeight > 0) {
        Rectangle(clipX, clipY, clipWidth, clipHeight);
        Clip();
        NewPath();
        FNewPath = false;
    }
    // An image fills the unit square, so width and height act as its scale. Six decimals keep
    // small factors, such as those for a large form, from being rounded away.
    ConcatToCTM(width, 0, 0, height, x, y, 6);
    ExecuteXObject(xObjectName);
    GRestore();
}

// Content between this and EndMarkedContent belongs to the group's layer. Both methods test the
// same document setting, which must not change in between or BDC and EMC would no longer pair.
void TPdfCanvas::BeginMarkedContent(TPdfOptionalContentGroup* group) {
    FXN_W;
    if (!FDoc->UseOptionalContent()) return;
    // Without a group a plain marker is written, so the later EMC still has its partner.
    if (!group) {
        w->Add("/OC BMC\n");
        return;
    }
    TPdfDictionary* res = FPage->PdfDictionaryByName("Resources");
    TPdfDictionary* props = res->PdfDictionaryByName("Properties");
    if (!props) {
        res->AddItem("Properties", std::make_unique<TPdfDictionary>(FDoc->Xref()));
        // Fetched again because the new dictionary was handed over to the resources.
        props = res->PdfDictionaryByName("Properties");
    }
    // The object number keeps the names of different groups apart: object 12 becomes "oc12".
    const QByteArray name = "oc" + QByteArray::number(group->ObjectNumber());
    if (!props->ValueByName(name)) props->AddItem(name, group);
    w->Add("/OC /").Add(name).Add(" BDC\n");
}

void TPdfCanvas::EndMarkedContent() {
    FXN_W;
    if (!FDoc->UseOptionalContent()) return;
    w->Add("EMC\n");
}

// Maps a window coordinate to the viewport. With window size 1000, viewport size 500 and viewport
// origin 10, 200 becomes 110. A window size of zero counts as 1 to avoid dividing by zero.
double TPdfCanvas::ViewX(int x) const {
    return double(x - FWinOrg.x) * FViewSize.x / (FWinSize.x ? FWinSize.x : 1) + FViewOrg.x;
}

double TPdfCanvas::ViewY(int y) const {
    return double(y - FWinOrg.y) * FViewSize.y / (FWinSize.y ? FWinSize.y : 1) + FViewOrg.y;
}

// Each coordinate passes through the window mapping, then the world factor and offset, then the
// device scale and page offset. Without a page the default page height is used.
TPdfRect TPdfCanvas::DeviceRectToPdfRect(int left, int top, int right, int bottom,
                                         bool normalize) const {
    const double height = FPage ? FPage->PageHeight() : FDoc->DefaultPageHeight();
    const auto px = [&](int x) {
        return (FWorldFactorX * ViewX(x) + FWorldOffsetX) * FDevScaleX + FOffsetXDef;
    };
    // Flips the axis, as device y grows downward and PDF y upward: on a page 800 high with a
    // device scale of 0.75 and no other mapping, y = 100 lands at 725.
    const auto py = [&](int y) {
        return height - FOffsetYDef - (FWorldFactorY * ViewY(y) + FWorldOffsetY) * FDevScaleY;
    };
    TPdfRect r;
    r.Left = float(px(left));
    // The right and bottom edges are moved by one unit after scaling, so the shift does not depend
    // on the device scale.
    r.Right = float(px(right) - 1);
    r.Top = float(py(top));
    r.Bottom = float(py(bottom) - 1);
    // Because of the flip Top is normally the larger value; after normalizing it holds the smaller
    // one, so callers must know which form they asked for.
    if (normalize) {
        if (r.Left > r.Right) std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    }
    return r;
}

}  // namespace fxn
