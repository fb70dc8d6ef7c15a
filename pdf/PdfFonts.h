// Fonts of the PDF writer: the standard Type1 fonts, installed TrueType fonts as simple WinAnsi
// fonts and as Type0 (Identity-H) fonts with ToUnicode maps, embedding whole or as subsets.
// Installed fonts are listed with fontconfig, read with FreeType and subset with HarfBuzz,
// keeping glyph ids so that the Type0 codes stay valid.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <climits>
#include <vector>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "pdf/PdfObjects.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct hb_font_t hb_font_t;

namespace fxn {

class TPdfDocument;

enum TPdfFontStyle { pfsBold, pfsItalic, pfsUnderline, pfsStrikeOut };
// A set of font styles: bit 0 bold, bit 1 italic, bit 2 underline, bit 3 strike-out.
using TPdfFontStyles = unsigned;
constexpr TPdfFontStyles PdfStyle(TPdfFontStyle s) {
    return 1u << s;
}

// The logical font a TrueType font is made from (heights in font units at -1000 = 1/1000 em).
struct TPdfLogFont {
    QString FaceName;
    int Height = -1000;
    int Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int CharSet = 0;
    int PitchAndFamily = 0;  // low bits: 1 fixed pitch, 2 variable pitch
};

// The installed fonts of the system, as fontconfig lists them (TrueType outlines only).
class TPdfFontCatalog {
public:
    // The process-wide list, read once.
    static const TPdfFontCatalog& Instance();
    // Family names, sorted without regard to ASCII case.
    const QStringList& Names() const { return names_; }
    // The installed family fontconfig gives as a metric-compatible stand-in for a name that is not
    // installed ("Arial" gives "Liberation Sans"), empty when there is none.
    QString MetricAlias(const QString& name) const;
    // The writer's default fallback font: "Arial Unicode MS", else the first family with
    // "Unicode" in its name, else "DejaVu Sans"; empty when none of them is installed.
    QString DefaultFallback() const;
    // The fallback chain for a character no chosen font has: the family first, then the
    // installed TrueType families in fontconfig's order of preference for it and the style.
    // The first family of the chain that has the character; empty when none has it.
    QString FallbackFamily(char32_t c, const QString& first, bool bold, bool italic) const;

private:
    TPdfFontCatalog();
    ~TPdfFontCatalog();
    QStringList names_;
    struct Chains;
    std::unique_ptr<Chains> chains_;
};

// One installed face, opened with FreeType over the bytes of its file.
class TPdfSystemFont {
public:
    // Opens the best installed face of a family and style; none when nothing matches.
    static std::unique_ptr<TPdfSystemFont> Open(FT_Library library, const QString& family,
                                                bool bold, bool italic);
    ~TPdfSystemFont();
    // The raw bytes of a table of the face, empty when absent.
    QByteArray Table(const char* tag) const;
    // The table Advance reads, by glyph (kNoAdvance where not yet asked), with its size; made
    // on the first call, so it stays where it is.
    static constexpr int kNoAdvance = INT_MIN;
    const int* AdvanceTable(size_t& count) const;
    // Advance of a glyph in font units.
    int Advance(uint32_t glyph) const {
        if (glyph < advances_.size() && advances_[glyph] != kNoAdvance) return advances_[glyph];
        return LoadAdvance(glyph);
    }
    uint32_t GlyphOf(char32_t c) const;
    // The HarfBuzz font of the face (made on first use).
    hb_font_t* HbFont();

    FT_Face Face = nullptr;
    QByteArray FileData;  // the whole file (a collection holds several faces)
    int FaceIndex = 0;
    bool IsCollection = false;
    int UnitsPerEm = 1000;
    QString FilePath;

private:
    int LoadAdvance(uint32_t glyph) const;
    hb_font_t* hbFont_ = nullptr;
    mutable std::vector<int> advances_;  // by glyph, kNoAdvance until asked
};

// Wraps a registered dictionary; wrapped dictionaries are written at the end of the file.
class TPdfDictionaryWrapper {
public:
    virtual ~TPdfDictionaryWrapper() = default;
    TPdfDictionary* Data() const { return FData; }
    void SetData(TPdfDictionary* data);

protected:
    TPdfDictionary* FData = nullptr;
};

// A font resource: its dictionary (registered, written at the end), PDF name and short cut.
class TPdfFont : public TPdfDictionaryWrapper {
public:
    TPdfFont(TPdfXref* registry, const QByteArray& name);
    // Adds a code page 1252 byte to the set written with this font.
    void AddUsedWinAnsiChar(uint8_t c) { fWinAnsiUsed.set(c); }
    // Width of the byte at the 1-based position, 1/1000 em (0 in the base).
    virtual int GetAnsiCharWidth(const QByteArray& text, int pos) const { return 0; }
    // The resource name ("F0", "F1", ...), whether this is a Type0 form, the PDF base font name.
    QByteArray ShortCut() const { return fShortCut; }
    bool Unicode() const { return fUnicode; }
    QByteArray Name() const { return fName; }

    QByteArray fName;
    QByteArray fShortCut;
    int fFirstChar = 0, fLastChar = 0;
    int fDefaultWidth = 0;
    int fAscent = 0, fDescent = 0;
    bool fUnicode = false;
    int fTrueTypeFontsIndex = 0;
    std::bitset<256> fWinAnsiUsed;
};

// Widths of the bytes 32 to 255 in 1/1000 em.
using TPdfWinAnsiWidth = std::array<uint16_t, 224>;

// A font with a width table of the WinAnsi bytes.
class TPdfFontWinAnsi : public TPdfFont {
public:
    using TPdfFont::TPdfFont;
    int GetAnsiCharWidth(const QByteArray& text, int pos) const override;
    // The width of a byte; the default width below 32 or without a table.
    int WidthOfByte(uint8_t c) const {
        return c < 32 || !fWinAnsiWidth ? fDefaultWidth : (*fWinAnsiWidth)[c - 32];
    }
    std::unique_ptr<TPdfWinAnsiWidth> fWinAnsiWidth;
};

// Widths and vertical metrics of a standard font.
struct TPdfStandardFontMetrics {
    int Ascent, Descent;
    const uint16_t* Widths;  // 224 entries
};

// One of the twelve standard fonts; never embedded.
class TPdfFontType1 : public TPdfFontWinAnsi {
public:
    // metrics may be none (the Courier fonts: every width 600).
    TPdfFontType1(TPdfXref* registry, const QByteArray& name,
                  const TPdfStandardFontMetrics* metrics);
    // The metrics of a Times or Helvetica font by name, none for others.
    static const TPdfStandardFontMetrics* Metrics(const QByteArray& name);
};

// Width and glyph of a character, packed with the width in the low half; 0 for none.
using TUsedWide = std::vector<uint32_t>;

// An installed TrueType font, in its simple form (WinAnsi encoding, the bytes of code page
// 1252) or its Type0 form (Identity-H codes = glyph ids, for every other character).
class TPdfFontTrueType : public TPdfFontWinAnsi {
public:
    // The simple variant when winAnsiFont is none, else the Type0 variant of that font.
    // Raises EPdfInvalidValue "TPdfFontTrueType" when the installed face cannot be opened.
    TPdfFontTrueType(TPdfDocument* doc, int fontIndex, TPdfFontStyles style,
                     const TPdfLogFont& logFont, TPdfFontTrueType* winAnsiFont);
    ~TPdfFontTrueType() override;

    // Index of a character in the simple font's used list, added (with its Type0 glyph and width,
    // 0 when the font lacks it) when missing.
    int FindOrAddUsedWideChar(char32_t c);
    // Width of a character in 1/1000 em.
    int GetWideCharWidth(char32_t c);
    // Glyph of a character in the used list (added when missing); 0 when the font lacks it.
    uint16_t GlyphOfChar(char32_t c) {
        return uint16_t(fUsedWide[size_t(FindOrAddUsedWideChar(c))] >> 16);
    }
    // Records a shaped glyph (of the Type0 variant) that no single character maps to, with the
    // text it stands for, so that it is embedded and extracted.
    void AddUsedGlyph(uint16_t glyph, const QString& text);
    // The character the font maps to a glyph, 0 when none.
    char32_t CharOfGlyph(uint16_t glyph) { return GlyphChars()[glyph]; }
    // CharOfGlyph of every glyph id, a table of 65,536 characters.
    const char32_t* GlyphChars() {
        const TPdfFontTrueType* full = fWinAnsiFont->fUnicodeFont;
        return full && !full->fGlyphToChar.empty() ? full->fGlyphToChar.data() : MakeGlyphChars();
    }
    // The glyphs drawn as their own character (CharOfGlyph) whose character is already in the
    // used list: a glyph marked here needs no FindOrAddUsedWideChar.
    std::bitset<65536>& GlyphsOfCharUsed() { return fWinAnsiFont->fGlyphOfCharUsed; }
    // Creates the Type0 variant when missing.
    TPdfFontTrueType* EnsureUnicodeFont();
    // Writes widths, the embedded font file and, for the Type0 form, the descendant and ToUnicode.
    void CompleteForSaving();

    // Whether characters outside WinAnsi were written; the style; fixed pitch; the two forms
    // (the Type0 form is none until needed); the symbol flag; the logical font; the installed
    // face (owned by the simple form, shared by the Type0 form).
    bool WideCharUsed() const { return !fUsedWideChar.empty(); }
    TPdfFontStyles Style() const { return fStyle; }
    bool FixedWidth() const { return fFixedWidth; }
    TPdfFontTrueType* UnicodeFont() const { return fUnicodeFont; }
    TPdfFontTrueType* WinAnsiFont() const { return fWinAnsiFont; }
    bool IsSymbolFont() const { return fIsSymbolFont; }
    const TPdfLogFont& LogFont() const { return fLogFont; }
    TPdfSystemFont* System() const;
    int GetAnsiCharWidth(const QByteArray& text, int pos) const override;
    // The name prefix of an embedded subset ("ABCDEF+"), empty otherwise.
    QByteArray SubsetTag() const { return fSubsetTag; }

    TPdfFontStyles fStyle;
    std::vector<char32_t> fUsedWideChar;  // sorted code points
    TUsedWide fUsedWide;
    bool fFixedWidth = false;
    TPdfDictionary* fFontDescriptor = nullptr;
    TPdfStream* fFontFile2 = nullptr;
    TPdfFontTrueType* fUnicodeFont = nullptr;
    TPdfFontTrueType* fWinAnsiFont = nullptr;
    bool fIsSymbolFont = false;
    TPdfLogFont fLogFont;

private:
    friend class TPdfTTF;
    void CompleteUnicode();
    void CompleteWinAnsi();
    QByteArray EmbeddedData(bool& subset);
    TPdfDocument* fDoc;
    std::unique_ptr<TPdfSystemFont> fSystem;  // the simple variant owns it
    QHash<uint16_t, QString> fShapedGlyphs;   // glyphs without a character of their own
    const char32_t* MakeGlyphChars();
    std::vector<char32_t> fGlyphToChar;   // reverse of the full list by glyph, made on first need
    std::bitset<65536> fGlyphOfCharUsed;  // glyphs whose own character is in the used list
    QByteArray fSubsetTag;
};

// Reads the character map and horizontal metrics of a font into its Type0 variant's full list.
class TPdfTTF {
public:
    // Fills font's full list (sorted by character) and its symbol flag.
    explicit TPdfTTF(TPdfFontTrueType* font);
};

// Reads a font's Unicode character map (the Windows format 4 map, and the format 12 map beyond
// the basic plane) with the advance widths in 1/1000 em: chars sorted and distinct, values
// parallel (glyph in the high half, width in the low half, 0 for no glyph); symbol tells whether
// the map is a symbol map. Malformed tables give an empty or partial list, never an error and
// never more than 0x110000 entries.
void PdfReadCharacterMap(const QByteArray& cmap, const QByteArray& head, const QByteArray& hhea,
                         const QByteArray& hmtx, bool fixedWidth, bool& symbol,
                         std::vector<char32_t>& chars, TUsedWide& values);

// The PDF base font name of an installed font: the name without characters outside 33 to 126
// (the PostScript name for a non-ASCII name, with its CRC-32 when that is not ASCII either), and
// the style suffix.
QByteArray PdfTrueTypeFontName(const QString& installedName, const QByteArray& nameTable,
                               TPdfFontStyles style);

}  // namespace fxn
