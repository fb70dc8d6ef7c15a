// Fonts of the PDF writer.
#include "pdf/PdfFonts.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <mutex>
#include <QFile>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <zlib.h>

#include "pdf/PdfDocument.h"

namespace fxn {

namespace {

// Reads two bytes at a byte offset as a big-endian number, as font tables store them. An offset
// outside the table gives 0 instead of a read past the end, so the table readers below can follow
// offsets taken from the font itself without checking each one first.
uint16_t Be16(const QByteArray& t, qsizetype at) {
    if (at < 0 || at + 2 > t.size()) return 0;
    return uint16_t((uint8_t(t[at]) << 8) | uint8_t(t[at + 1]));
}

// Joins two Be16 reads, high half first: the bytes 00 01 00 0A give 65546. The range is checked
// here for all four bytes, so a value cut off by the table's end gives 0 and not just its high
// half.
uint32_t Be32(const QByteArray& t, qsizetype at) {
    if (at < 0 || at + 4 > t.size()) return 0;
    return (uint32_t(Be16(t, at)) << 16) | Be16(t, at + 2);
}

// The one order used for names_: the constructor sorts with it, and the binary searches in
// MetricAlias and DefaultFallback must use the same order or they would miss names.
bool LessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

}  // namespace

// ---- installed fonts

// Fallback chains by first family and style: the faces fontconfig sorts for them, with the
// characters each has, and the family found for each character asked for.
struct TPdfFontCatalog::Chains {
    struct Chain {
        // Kept in fontconfig's order of preference. Each character set is a reference of its own,
        // released in the destructor.
        std::vector<std::pair<QString, FcCharSet*>> faces;
        // Holds misses as well: an empty name means that no face of the chain has the character,
        // so the chain isn't searched again for it.
        QHash<char32_t, QString> found;
    };
    // Guards chains and the maps inside it, which FallbackFamily fills although it is a const
    // method of a shared catalog.
    std::mutex mutex;
    // The key is first family, bold, italic.
    std::map<std::tuple<QString, bool, bool>, Chain> chains;
    ~Chains() {
        for (auto& [key, chain] : chains)
            for (auto& face : chain.faces) FcCharSetDestroy(face.second);
    }
};

// Defined here, where Chains is a complete type, as the unique_ptr needs it to delete the object.
TPdfFontCatalog::~TPdfFontCatalog() = default;

// Lists the families of the installed TrueType fonts. fontconfig reports one entry per font, so a
// family with several styles turns up several times; sorting and then removing neighbours that
// differ at most in case leaves one name per family.
TPdfFontCatalog::TPdfFontCatalog() : chains_(std::make_unique<Chains>()) {
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    for (int k = 0; set && k < set->nfont; ++k) {
        FcChar8* format = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[k], FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
        // Other formats, such as CFF or Type 1, are left out, since the fonts are written with a
        // TrueType font program ("FontFile2").
        if (qstrcmp(reinterpret_cast<char*>(format), "TrueType") != 0) continue;
        if (FcPatternGetString(set->fonts[k], FC_FAMILY, 0, &family) != FcResultMatch) continue;
        const QString name = QString::fromUtf8(reinterpret_cast<char*>(family));
        if (!name.startsWith(QLatin1Char('@'))) names_.append(name);
    }
    // The strings read above belong to the set's patterns. They have been copied into QString by
    // now, so the set can go.
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(names_.begin(), names_.end(), LessNoCase);
    // std::unique compares neighbours only, so it relies on the sort just before.
    names_.erase(std::unique(names_.begin(), names_.end(),
                             [](const QString& a, const QString& b) {
                                 return QString::compare(a, b, Qt::CaseInsensitive) == 0;
                             }),
                 names_.end());
}

// Built on the first call and shared from then on; a font installed later isn't seen by this
// process.
const TPdfFontCatalog& TPdfFontCatalog::Instance() {
    static TPdfFontCatalog catalog;
    return catalog;
}

// Runs the name through fontconfig's substitution rules and returns the first strongly bound
// family that is installed as TrueType. The result is empty if there is none.
QString TPdfFontCatalog::MetricAlias(const QString& name) const {
    QString result;
    FcPattern* p = FcPatternCreate();
    const QByteArray utf8 = name.toUtf8();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcValue value;
    FcValueBinding binding;
    // Counting starts at 1 because the pattern was made with the name itself as its only family;
    // the substitutes are looked for behind it.
    for (int k = 1; FcPatternGetWithBinding(p, FC_FAMILY, k, &value, &binding) == FcResultMatch;
         ++k) {
        // Metric-compatible aliases are bound strongly; generic defaults only weakly.
        if (binding == FcValueBindingWeak || value.type != FcTypeString) continue;
        // The value still belongs to the pattern, so its text is copied before the pattern is
        // destroyed.
        const QString candidate = QString::fromUtf8(reinterpret_cast<const char*>(value.u.s));
        if (std::binary_search(names_.begin(), names_.end(), candidate, LessNoCase)) {
            result = candidate;
            break;
        }
    }
    FcPatternDestroy(p);
    return result;
}

// Tries three choices in turn: Arial Unicode MS, the first family in alphabetical order with
// "Unicode" in its name, then DejaVu Sans. An empty result means that none of them is installed.
QString TPdfFontCatalog::DefaultFallback() const {
    const auto installed = [this](const QString& name) {
        return std::binary_search(names_.begin(), names_.end(), name, LessNoCase);
    };
    if (installed(QStringLiteral("Arial Unicode MS"))) return QStringLiteral("Arial Unicode MS");
    for (const QString& name : names_)
        if (name.contains(QLatin1String("Unicode"))) return name;
    // On this platform the font with the widest repertoire that is always there.
    if (installed(QStringLiteral("DejaVu Sans"))) return QStringLiteral("DejaVu Sans");
    return {};
}

// Finds the first family in fontconfig's sorted list whose face has the character. The costly sort
// is done once for each combination of first family, bold and italic, and each answer is
// remembered per character, so repeated calls cost only lookups. Values above the Unicode range
// are turned away before the lock is taken.
QString TPdfFontCatalog::FallbackFamily(char32_t c, const QString& first, bool bold,
                                        bool italic) const {
    if (c > 0x10FFFF) return {};
    std::lock_guard lock(chains_->mutex);
    // try_emplace tells in one step whether the chain is new; only then is it filled below. An
    // existing chain is used as it is, even if it has no faces.
    auto [it, made] = chains_->chains.try_emplace(std::make_tuple(first, bold, italic));
    Chains::Chain& chain = it->second;
    if (made) {
        FcPattern* p = FcPatternCreate();
        const QByteArray utf8 = first.toUtf8();
        // Without a first family the pattern asks for style alone, and fontconfig's defaults
        // decide the order.
        if (!first.isEmpty())
            FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
        FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result;
        // FcFalse asks for the untrimmed list: faces that add no new characters to those before
        // them stay in.
        FcFontSet* set = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
        FcPatternDestroy(p);
        for (int k = 0; set && k < set->nfont; ++k) {
            FcChar8* format = nullptr;
            FcChar8* family = nullptr;
            FcCharSet* chars = nullptr;
            FcPattern* font = set->fonts[k];
            if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
                qstrcmp(reinterpret_cast<char*>(format), "TrueType") != 0 ||
                FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
                FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch)
                continue;
            const QString name = QString::fromUtf8(reinterpret_cast<char*>(family));
            if (name.startsWith(QLatin1Char('@'))) continue;
            // FcCharSetCopy takes another reference to the set, so it outlives the font set
            // destroyed below.
            chain.faces.emplace_back(name, FcCharSetCopy(chars));
        }
        if (set) FcFontSetDestroy(set);
    }
    auto found = chain.found.constFind(c);
    if (found != chain.found.constEnd()) return *found;
    QString family;
    for (const auto& [name, chars] : chain.faces)
        if (FcCharSetHasChar(chars, FcChar32(c))) {
            family = name;
            break;
        }
    // Stored even when empty, which is how misses are remembered.
    chain.found.insert(c, family);
    return family;
}

// ---- one installed face

std::unique_ptr<TPdfSystemFont> TPdfSystemFont::Open(FT_Library library, const QString& family,
                                                     bool bold, bool italic) {
    // Asks fontconfig for the closest match, reads the whole file into memory and opens the face
    // from there. The match can be of another family when the one asked for isn't installed. The
    // result is null if there is no match, the file can't be read, or FreeType can't open it as an
    // SFNT font.
    FcPattern* p = FcPatternCreate();
    const QByteArray utf8 = family.toUtf8();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(p, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddString(p, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    std::unique_ptr<TPdfSystemFont> font;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        QFile f(QString::fromUtf8(reinterpret_cast<char*>(file)));
        if (f.open(QIODevice::ReadOnly)) {
            font = std::make_unique<TPdfSystemFont>();
            font->FilePath = f.fileName();
            font->FileData = f.readAll();
            // The low 16 bits are the number of the face within the file; for variable fonts
            // fontconfig puts the named instance in the upper bits, which are dropped here.
            font->FaceIndex = index & 0xFFFF;
            // A font collection starts with this tag. EmbeddedData needs to know, because a
            // collection can't be embedded as one font.
            font->IsCollection = font->FileData.startsWith("ttcf");
            // FreeType doesn't copy the buffer, so FileData must stay unchanged for as long as
            // Face is open. The SFNT test comes second because it needs an open face.
            if (FT_New_Memory_Face(
                    library, reinterpret_cast<const FT_Byte*>(font->FileData.constData()),
                    FT_Long(font->FileData.size()), font->FaceIndex, &font->Face) != 0 ||
                !FT_IS_SFNT(font->Face)) {
                font.reset();
            } else {
                // Widths are divided by this number, so a face that gives 0 gets 1000 instead.
                font->UnitsPerEm = font->Face->units_per_EM ? font->Face->units_per_EM : 1000;
                // A font without a Unicode map is read through its symbol map.
                if (!font->Face->charmap) FT_Select_Charmap(font->Face, FT_ENCODING_MS_SYMBOL);
            }
        }
    }
    FcPatternDestroy(match);
    return font;
}

// Both objects read from FileData. They are released in the destructor's body, before the members,
// and with them the buffer, are destroyed.
TPdfSystemFont::~TPdfSystemFont() {
    if (hbFont_) hb_font_destroy(hbFont_);
    if (Face) FT_Done_Face(Face);
}

// Returns a copy of an SFNT table of this face, empty if the font doesn't have it. The tag must
// have four characters, as in "cmap".
QByteArray TPdfSystemFont::Table(const char* tag) const {
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    // With a null buffer and length 0 FreeType only reports the table's size; the second call then
    // fills a buffer of that size.
    if (FT_Load_Sfnt_Table(Face, t, 0, nullptr, &length) != 0 || length == 0) return {};
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    FT_Load_Sfnt_Table(Face, t, 0, reinterpret_cast<FT_Byte*>(data.data()), &length);
    return data;
}

// Gives direct access to the cached advances, one entry per glyph. The table is made on first use
// with kNoAdvance in each entry, which tells "not loaded yet" from a real advance of 0;
// LoadAdvance fills the entries one by one.
const int* TPdfSystemFont::AdvanceTable(size_t& count) const {
    if (Face && advances_.empty())
        advances_.assign(size_t(std::max<FT_Long>(0, Face->num_glyphs)), kNoAdvance);
    count = advances_.size();
    return advances_.data();
}

// Fetches one advance and stores it in the table. The value is in font units, so callers scale it
// by UnitsPerEm. If FreeType fails the advance stays 0.
int TPdfSystemFont::LoadAdvance(uint32_t glyph) const {
    size_t count = 0;
    int* table = const_cast<int*>(AdvanceTable(count));
    FT_Fixed advance = 0;
    FT_Get_Advance(Face, glyph, FT_LOAD_NO_SCALE, &advance);
    // A glyph number beyond the font's count is answered but not stored, as the table has no place
    // for it.
    if (glyph < count) table[glyph] = int(advance);
    return int(advance);
}

// Returns 0, the missing glyph, if the font lacks the character. In a symbol font a character
// below 0x100 gets a second try: 0x41 is looked up again as 0xF041.
uint32_t TPdfSystemFont::GlyphOf(char32_t c) const {
    uint32_t glyph = FT_Get_Char_Index(Face, c);
    // A symbol font maps its characters at 0xF000 and up.
    if (!glyph && Face->charmap && Face->charmap->encoding == FT_ENCODING_MS_SYMBOL && c < 0x100)
        glyph = FT_Get_Char_Index(Face, 0xF000 + c);
    return glyph;
}

// Made on the first call and kept until the font is destroyed; the caller must not destroy it.
hb_font_t* TPdfSystemFont::HbFont() {
    if (!hbFont_) {
        // READONLY mode makes HarfBuzz use FileData in place, with no copy and no release
        // callback.
        hb_blob_t* blob = hb_blob_create(FileData.constData(), unsigned(FileData.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, unsigned(FaceIndex));
        hbFont_ = hb_font_create(face);
        // The font holds a reference to the face and the face one to the blob, so dropping the
        // local references frees nothing yet.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    return hbFont_;
}

// ---- base classes

void TPdfDictionaryWrapper::SetData(TPdfDictionary* data) {
    // Keeps a plain pointer. The dictionary is marked to be saved at the end because entries are
    // still added to it late, by CompleteForSaving for instance.
    FData = data;
    if (data) data->FSaveAtTheEnd = true;
}

// The registry takes the new dictionary over; the font only points to it.
TPdfFont::TPdfFont(TPdfXref* registry, const QByteArray& name) : fName(name) {
    SetData(registry->Register(std::make_unique<TPdfDictionary>(registry)));
}

// Positions count from 1, so pos 1 is the first byte. Position 0 or one past the length isn't
// allowed.
int TPdfFontWinAnsi::GetAnsiCharWidth(const QByteArray& text, int pos) const {
    return WidthOfByte(uint8_t(text.at(pos - 1)));
}

// Describes a font by name only, without a descriptor or an embedded file. With metrics the
// widths, ascent and descent come from them; without, each character counts as 600 wide and no
// "Widths" entry is written.
TPdfFontType1::TPdfFontType1(TPdfXref* registry, const QByteArray& name,
                             const TPdfStandardFontMetrics* metrics)
    : TPdfFontWinAnsi(registry, name) {
    FData->AddItem("Type", "Font");
    FData->AddItem("Subtype", "Type1");
    FData->AddItem("Encoding", "WinAnsiEncoding");
    FData->AddItem("FirstChar", 32);
    FData->AddItem("LastChar", 255);
    FData->AddItem("BaseFont", std::make_unique<TPdfName>(name));
    fDefaultWidth = 600;
    fAscent = 833;
    fDescent = -300;
    fWinAnsiWidth = std::make_unique<TPdfWinAnsiWidth>();
    fWinAnsiWidth->fill(uint16_t(fDefaultWidth));
    if (metrics) {
        fAscent = metrics->Ascent;
        fDescent = metrics->Descent;
        // The array must match FirstChar and LastChar above: 32 to 255 makes 224 widths. The same
        // numbers go into fWinAnsiWidth, so measuring text and the written file agree.
        FData->AddItem("Widths",
                       std::make_unique<TPdfArray>(FData->ObjectMgr(), metrics->Widths, 224), true);
        std::copy(metrics->Widths, metrics->Widths + 224, fWinAnsiWidth->begin());
    }
}

// ---- names

QByteArray PdfTrueTypeFontName(const QString& installedName, const QByteArray& nameTable,
                               TPdfFontStyles style) {
    // Builds a PDF font name from printable ASCII without spaces, then adds the style: "Noto Sans"
    // in bold becomes "NotoSans,Bold". A name with other characters is replaced by the PostScript
    // name from the font's "name" table.
    QByteArray name = installedName.toUtf8();
    const auto hasHigh = [](const QByteArray& s) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // pass as small.
        return std::any_of(s.begin(), s.end(), [](char c) { return uint8_t(c) > 126; });
    };
    if (hasHigh(name)) {
        // The PostScript name (id 6) of the Windows platform, US English.
        name.clear();
        const int count = Be16(nameTable, 2);
        const int strings = Be16(nameTable, 4);
        for (int k = 0; k < count; ++k) {
            // Records are 12 bytes each and follow a 6-byte header, so record 2 starts at offset
            // 30.
            const qsizetype r = 6 + 12 * k;
            if (Be16(nameTable, r) == 3 && Be16(nameTable, r + 2) == 1 &&
                Be16(nameTable, r + 4) == 1033 && Be16(nameTable, r + 6) == 6) {
                const int len = Be16(nameTable, r + 8), off = Be16(nameTable, r + 10);
                QString ps;
                // The text is UTF-16, two bytes per unit; an odd last byte is ignored.
                for (int i = 0; i + 1 < len; i += 2)
                    ps.append(QChar(Be16(nameTable, strings + off + i)));
                name = ps.toUtf8();
                break;
            }
        }
    }
    QByteArray result;
    // Drops the space (32) too, since only 33 to 126 are kept.
    for (char c : name)
        if (uint8_t(c) >= 33 && uint8_t(c) <= 126) result.append(c);
    // Removing characters could make two different names equal, so the checksum of the full name
    // is appended as eight hexadecimal digits.
    if (hasHigh(name)) {
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(name.constData()), uInt(name.size()));
        result.append(QByteArray::number(qulonglong(crc), 16).rightJustified(8, '0'));
    }
    const bool bold = style & PdfStyle(pfsBold), italic = style & PdfStyle(pfsItalic);
    if (bold && italic)
        result.append(",BoldItalic");
    else if (bold)
        result.append(",Bold");
    else if (italic)
        result.append(",Italic");
    return result;
}

// ---- TrueType fonts

TPdfFontTrueType::TPdfFontTrueType(TPdfDocument* doc, int fontIndex, TPdfFontStyles style,
                                   const TPdfLogFont& logFont, TPdfFontTrueType* winAnsiFont)
    : TPdfFontWinAnsi(doc->Xref(), QByteArray()), fStyle(style), fLogFont(logFont), fDoc(doc) {
    // Kept one higher than the index passed in; EnsureUnicodeFont subtracts 1 again when it passes
    // it on.
    fTrueTypeFontsIndex = fontIndex + 1;
    if (!winAnsiFont) {
        // Without winAnsiFont this is the simple font of the pair: it points to itself, owns the
        // opened face and creates the descriptor. The other branch makes the Unicode font, which
        // shares all of that through fWinAnsiFont.
        fWinAnsiFont = this;
        // Weights from 600 up ask for the bold face.
        fSystem = TPdfSystemFont::Open(doc->FontLibrary(), logFont.FaceName, logFont.Weight > 599,
                                       logFont.Italic);
        if (!fSystem) throw EPdfInvalidValue(QStringLiteral("TPdfFontTrueType"));
        fName = PdfTrueTypeFontName(logFont.FaceName, fSystem->Table("name"), style);
        FData->AddItem("Type", "Font");
        FData->AddItem("BaseFont", std::make_unique<TPdfName>(fName));
        FData->AddItem("Subtype", "TrueType");
        FData->AddItem("Encoding", "WinAnsiEncoding");
        FT_Face face = fSystem->Face;
        // PDF widths are in thousandths of the em. An advance of 1139 in a font of 2048 units
        // gives 556.15, rounded to 556.
        const double scale = 1000.0 / fSystem->UnitsPerEm;
        const auto widthOf = [&](char32_t c) {
            return int(std::lround(fSystem->Advance(fSystem->GlyphOf(c)) * scale));
        };
        // The space's width serves as default, and as the width of all characters in a fixed-width
        // font.
        fDefaultWidth = widthOf(' ');
        fWinAnsiWidth = std::make_unique<TPdfWinAnsiWidth>();
        fFixedWidth = FT_IS_FIXED_WIDTH(face);
        for (int b = 32; b < 256; ++b)
            (*fWinAnsiWidth)[b - 32] =
                uint16_t(fFixedWidth ? fDefaultWidth : widthOf(PdfWinAnsiToChar(uint8_t(b))));
        fAscent = int(std::lround(face->ascender * scale));
        fDescent = int(std::lround(face->descender * scale));
        auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        // The "post" table stores the angle as a 16.16 fixed-point number: -786432 means -12
        // degrees. Without the table the angle is 0.
        const double italicAngle = post ? post->italicAngle / 65536.0 : 0.0;
        fIsSymbolFont = logFont.CharSet == 2;
        // A Microsoft symbol map (platform 3, encoding 0) makes this a symbol font even if the
        // requested character set doesn't say so.
        for (int k = 0; k < face->num_charmaps; ++k)
            if (face->charmaps[k]->platform_id == 3 && face->charmaps[k]->encoding_id == 0)
                fIsSymbolFont = true;
        TPdfXref* xref = doc->Xref();
        fFontDescriptor = xref->Register(std::make_unique<TPdfDictionary>(xref));
        fFontDescriptor->FSaveAtTheEnd = true;
        fFontDescriptor->AddItem("Type", "FontDescriptor");
        fFontDescriptor->AddItem("FontName", std::make_unique<TPdfName>(fName));
        fFontDescriptor->AddItem("Ascent", fAscent);
        fFontDescriptor->AddItem("CapHeight", 666);
        fFontDescriptor->AddItem("Descent", fDescent);
        fFontDescriptor->AddItem("ItalicAngle", int(std::lround(italicAngle)));
        fFontDescriptor->AddItem("StemV", 87);
        // Exactly one of the two flags is set: 4 for symbolic fonts, 32 for nonsymbolic ones.
        fFontDescriptor->AddItem("Flags", fIsSymbolFont ? 4 : 32);
        auto box = std::make_unique<TPdfArray>(xref);
        for (FT_Pos v : {face->bbox.xMin, face->bbox.yMin, face->bbox.xMax, face->bbox.yMax})
            box->AddItem(std::make_unique<TPdfNumber>(int(std::lround(v * scale))));
        fFontDescriptor->AddItem("FontBBox", std::move(box));
        FData->AddItem("FontDescriptor", fFontDescriptor);
    } else {
        fWinAnsiFont = winAnsiFont;
        fUnicode = true;
        fName = winAnsiFont->fName;
        fStyle = winAnsiFont->fStyle;
        FData->AddItem("Type", "Font");
        FData->AddItem("BaseFont", std::make_unique<TPdfName>(fName));
        FData->AddItem("Subtype", "Type0");
        // With this encoding the codes in the text are two-byte character ids, which the font uses
        // as glyph numbers.
        FData->AddItem("Encoding", "Identity-H");
        fFixedWidth = winAnsiFont->fFixedWidth;
        fDefaultWidth = winAnsiFont->fDefaultWidth;
        fAscent = winAnsiFont->fAscent;
        fDescent = winAnsiFont->fDescent;
        fFontDescriptor = winAnsiFont->fFontDescriptor;
        // Does its work in the constructor: it fills this font's character table. fWinAnsiFont and
        // fFixedWidth must be set before, because the reader uses them.
        TPdfTTF reader(this);
    }
}

TPdfFontTrueType::~TPdfFontTrueType() = default;

// Only the simple font holds the opened face, so both fonts of a pair reach it through
// fWinAnsiFont.
TPdfSystemFont* TPdfFontTrueType::System() const {
    return fWinAnsiFont->fSystem.get();
}

// The Unicode font has no byte widths of its own and passes the question to its simple font.
int TPdfFontTrueType::GetAnsiCharWidth(const QByteArray& text, int pos) const {
    return fWinAnsiFont == this ? TPdfFontWinAnsi::GetAnsiCharWidth(text, pos)
                                : fWinAnsiFont->GetAnsiCharWidth(text, pos);
}

// Returns the Unicode font of the pair and creates it on first need, whichever of the two it is
// called on. A document that needs only WinAnsi text thus never reads the full character map.
TPdfFontTrueType* TPdfFontTrueType::EnsureUnicodeFont() {
    TPdfFontTrueType* simple = fWinAnsiFont;
    if (!simple->fUnicodeFont) {
        // Passing the simple font as last argument selects the constructor's Unicode branch. The
        // document takes the new font over.
        simple->fUnicodeFont = fDoc->AddFont(std::make_unique<TPdfFontTrueType>(
            fDoc, simple->fTrueTypeFontsIndex - 1, simple->fStyle, simple->fLogFont, simple));
        // The Unicode font points to itself, so code holding either font can use fUnicodeFont
        // directly.
        simple->fUnicodeFont->fUnicodeFont = simple->fUnicodeFont;
    }
    return simple->fUnicodeFont;
}

// Returns the character's index in the simple font's sorted list of used characters, adding it if
// new. The same two vectors have another content in the Unicode font: there they list what the
// whole font offers. An index is good only until the next insertion, which moves the entries
// behind it.
int TPdfFontTrueType::FindOrAddUsedWideChar(char32_t c) {
    TPdfFontTrueType* simple = fWinAnsiFont;
    if (simple != this) return simple->FindOrAddUsedWideChar(c);
    auto it = std::lower_bound(fUsedWideChar.begin(), fUsedWideChar.end(), c);
    const int index = int(it - fUsedWideChar.begin());
    if (it != fUsedWideChar.end() && *it == c) return index;
    TPdfFontTrueType* full = EnsureUnicodeFont();
    const auto lookup = [full](char32_t ch) -> uint32_t {
        auto f = std::lower_bound(full->fUsedWideChar.begin(), full->fUsedWideChar.end(), ch);
        // 0 stands for "no glyph", both for a character missing from the map and for one mapped to
        // glyph 0.
        if (f == full->fUsedWideChar.end() || *f != ch) return 0;
        return full->fUsedWide[size_t(f - full->fUsedWideChar.begin())];
    };
    uint32_t value = lookup(c);
    uint8_t b;
    // Symbol fonts list their characters from 0xF000 up, so the WinAnsi code is tried there: "A"
    // is looked up as 0xF041.
    if (!value && full->fIsSymbolFont && PdfCharToWinAnsi(c, b)) value = lookup(0xF000 + b);
    if (fUsedWideChar.capacity() == fUsedWideChar.size()) {
        fUsedWideChar.reserve(fUsedWideChar.size() + 100);
        fUsedWide.reserve(fUsedWide.size() + 100);
    }
    // Both vectors get the entry at the same index, as they are read in parallel. A character
    // without a glyph is stored too, with value 0.
    fUsedWideChar.insert(fUsedWideChar.begin() + index, c);
    fUsedWide.insert(fUsedWide.begin() + index, value);
    return index;
}

// The width is in thousandths of the em. WinAnsi characters are answered from the byte widths and
// aren't recorded as used; others go through FindOrAddUsedWideChar, so merely measuring one adds
// it to the used characters.
int TPdfFontTrueType::GetWideCharWidth(char32_t c) {
    uint8_t b;
    if (PdfCharToWinAnsi(c, b)) return fWinAnsiFont->WidthOfByte(b);
    TPdfFontTrueType* simple = fWinAnsiFont;
    // The low 16 bits of a value are the width, the high 16 bits the glyph.
    return int(simple->fUsedWide[size_t(simple->FindOrAddUsedWideChar(c))] & 0xFFFF);
}

// Returns a table of 65536 entries, indexed by glyph number, with 0 where no character leads to
// the glyph. It is built once and belongs to the Unicode font.
const char32_t* TPdfFontTrueType::MakeGlyphChars() {
    TPdfFontTrueType* full = EnsureUnicodeFont();
    if (full->fGlyphToChar.empty()) {
        // Asked for every glyph drawn: a table by glyph, the first character of each glyph.
        full->fGlyphToChar.assign(size_t(1) << 16, 0);
        // Runs from the highest character down so that the lowest one is written last and wins: if
        // U+0020 and U+00A0 share a glyph, the table says U+0020.
        for (size_t k = full->fUsedWideChar.size(); k-- > 0;)
            full->fGlyphToChar[uint16_t(full->fUsedWide[k] >> 16)] = full->fUsedWideChar[k];
    }
    return full->fGlyphToChar.data();
}

// Recorded on the simple font, where CompleteUnicode reads it for widths and text, and
// EmbeddedData to keep the glyph in the subset.
void TPdfFontTrueType::AddUsedGlyph(uint16_t glyph, const QString& text) {
    fWinAnsiFont->fShapedGlyphs.insert(glyph, text);
}

// ---- reading the character map

void PdfReadCharacterMap(const QByteArray& cmap, const QByteArray& head, const QByteArray& hhea,
                         const QByteArray& hmtx, bool fixedWidth, bool& symbol,
                         std::vector<char32_t>& chars, TUsedWide& values) {
    // Lists the font's characters in ascending order with one packed value each, glyph in the high
    // 16 bits and width in the low 16. Both lists are emptied first and stay empty if a table is
    // missing or there is no usable format 4 map; symbol is changed only when a matching map is
    // found.
    chars.clear();
    values.clear();
    if (cmap.isEmpty() || head.isEmpty() || hhea.isEmpty() || hmtx.isEmpty()) return;
    qsizetype sub4 = -1, sub12 = -1;
    const int records = Be16(cmap, 2);
    for (int k = 0; k < records; ++k) {
        const qsizetype r = 4 + 8 * k;
        // Only maps of the Windows platform (3) are used: encoding 10 for the full range, 0 for
        // symbols, 1 for the basic plane. If 0 and 1 both occur, the later record decides.
        if (Be16(cmap, r) != 3) continue;
        const int encoding = Be16(cmap, r + 2);
        const qsizetype offset = Be32(cmap, r + 4);
        if (encoding == 10) sub12 = offset;
        if (encoding == 0) {
            symbol = true;
            sub4 = offset;
        } else if (encoding == 1) {
            symbol = false;
            sub4 = offset;
        }
    }
    if (sub4 < 0 || (sub4 & 1) || sub4 >= cmap.size() || Be16(cmap, sub4) != 4) return;
    const int upem = Be16(head, 18);
    const int longMetrics = Be16(hhea, 34);
    const auto advance = [&](uint32_t glyph) -> uint32_t {
        if (longMetrics == 0 || upem == 0) return 0;
        // The "hmtx" table has full entries only for the first glyphs; those behind share the last
        // advance. With 3 entries, glyph 10 uses entry 2.
        const uint32_t g = std::min<uint32_t>(glyph, uint32_t(longMetrics - 1));
        // Divided by the em size: the same as a shift for power-of-two em sizes, and right for
        // the others too.
        return uint32_t(uint64_t(Be16(hmtx, qsizetype(4) * g)) * 1000 / uint32_t(upem));
    };
    std::vector<std::pair<char32_t, uint32_t>> entries;
    // A malformed map with overlapping segments could list far more characters than exist.
    const size_t limit = 0x110000;
    const auto add = [&](char32_t c, uint32_t glyph) {
        if (entries.size() >= limit) return;
        // A character mapped to the missing glyph gets value 0 without a width, so value 0 can be
        // tested as "no glyph".
        if (glyph == 0) {
            entries.emplace_back(c, 0);
            return;
        }
        const uint32_t width = fixedWidth ? advance(0) : advance(glyph);
        // Glyph 36 with width 667 is packed as 0x0024029B.
        entries.emplace_back(c, (glyph << 16) | (width & 0xFFFF));
    };
    const int segX2 = Be16(cmap, sub4 + 6);
    const int segCount = segX2 / 2;
    // Four parallel arrays follow each other, with two spare bytes after the end codes. With segX2
    // = 8 they start 14, 24, 32 and 40 bytes into the subtable.
    const qsizetype endCodes = sub4 + 14, startCodes = endCodes + segX2 + 2;
    const qsizetype deltas = startCodes + segX2, rangeOffsets = deltas + segX2;
    for (int i = 0; i < segCount; ++i) {
        const uint32_t end = Be16(cmap, endCodes + 2 * i), start = Be16(cmap, startCodes + 2 * i);
        const uint16_t delta = Be16(cmap, deltas + 2 * i);
        const uint16_t rangeOffset = Be16(cmap, rangeOffsets + 2 * i);
        if (end < start) continue;
        for (uint32_t c = start; c <= end && entries.size() < limit; ++c) {
            // 0xFFFF closes the segment list and is no character.
            if (c == 0xFFFF) break;
            uint32_t glyph;
            if (rangeOffset == 0) {
                // The sum wraps at 16 bits, which is how a negative delta works: 0x41 + 0xFFE3
                // gives 0x24, glyph 36.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // The offset counts from the place of the range offset itself. For segment 1 with
                // offset 6 and the third character, the glyph is read 2 + 6 + 4 = 12 bytes after
                // the start of the array.
                const qsizetype at = rangeOffsets + 2 * i + rangeOffset + 2 * qsizetype(c - start);
                glyph = Be16(cmap, at);
                if (glyph) glyph = (glyph + delta) & 0xFFFF;
            }
            add(char32_t(c), glyph);
        }
    }
    // Characters outside the basic plane, from the full-repertoire map.
    if (sub12 >= 0 && Be16(cmap, sub12) == 12) {
        const uint32_t groups = Be32(cmap, sub12 + 12);
        // The number of groups comes from the font, so it is capped, like the number of entries,
        // to bound the work on a damaged map.
        for (uint32_t g = 0; g < groups && g < 65536; ++g) {
            const qsizetype at = sub12 + 16 + 12 * qsizetype(g);
            const uint32_t start = Be32(cmap, at), end = Be32(cmap, at + 4),
                           glyph = Be32(cmap, at + 8);
            // Characters below 0x10000 are skipped, as format 4 has covered them. The glyph still
            // counts from the group's own start, so a group that begins lower keeps its numbering.
            for (uint32_t c = std::max<uint32_t>(start, 0x10000);
                 c <= end && c <= 0x10FFFF && entries.size() < limit; ++c)
                add(char32_t(c), (glyph + (c - start)) & 0xFFFF);
        }
    }
    // The lookups use std::lower_bound, which needs ascending order; the loop below then keeps one
    // entry per character.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    chars.reserve(entries.size());
    values.reserve(entries.size());
    for (auto& [c, v] : entries) {
        if (!chars.empty() && chars.back() == c) continue;
        chars.push_back(c);
        values.push_back(v);
    }
}

// Passes the font's own fields as the output, so they are filled when the constructor returns. The
// face's tables come from the simple font by way of System().
TPdfTTF::TPdfTTF(TPdfFontTrueType* font) {
    TPdfSystemFont* sys = font->System();
    PdfReadCharacterMap(sys->Table("cmap"), sys->Table("head"), sys->Table("hhea"),
                        sys->Table("hmtx"), font->fFixedWidth, font->fIsSymbolFont,
                        font->fUsedWideChar, font->fUsedWide);
}

// ---- completion at saving

void TPdfFontTrueType::CompleteForSaving() {
    // The Unicode font takes its name from the simple font, so the simple font must be completed
    // first for a subset tag to reach both.
    if (fUnicode) {
        CompleteUnicode();
    } else {
        CompleteWinAnsi();
    }
}

namespace {

// Appends the UTF-16 of a code point as hexadecimal digits.
void AddUtf16Hex(TPdfWrite& w, char32_t c) {
    if (c > 0xFFFF) {
        c -= 0x10000;
        // Makes a surrogate pair of ten bits each: U+1F600 leaves 0xF600, which gives D83D and
        // DE00.
        w.AddHex4(uint16_t(0xD800 + (c >> 10))).AddHex4(uint16_t(0xDC00 + (c & 0x3FF)));
    } else {
        w.AddHex4(uint16_t(c));
    }
}

}  // namespace

// Adds what a Type0 font needs once the text is known: a descendant font with glyph widths, and a
// "ToUnicode" map that lets readers turn glyph codes back into text. The used characters are taken
// from the simple font, as this font's own list holds all that the font offers.
void TPdfFontTrueType::CompleteUnicode() {
    TPdfFontTrueType* simple = fWinAnsiFont;
    TPdfXref* xref = fDoc->Xref();
    // Read again because CompleteWinAnsi may have put a subset tag before the name since this font
    // was created.
    fName = simple->fName;
    FData->AddItem("BaseFont", std::make_unique<TPdfName>(fName));
    auto* descendant = xref->Register(std::make_unique<TPdfDictionary>(xref));
    descendant->AddItem("Type", "Font");
    descendant->AddItem("Subtype", "CIDFontType2");
    descendant->AddItem("BaseFont", std::make_unique<TPdfName>(fName));
    if (fDoc->PDFA1()) descendant->AddItem("CIDToGIDMap", "Identity");
    auto info = std::make_unique<TPdfDictionary>(xref);
    info->AddItem("Supplement", 0);
    info->AddItemText("Ordering", "Identity");
    info->AddItemText("Registry", "Adobe");
    descendant->AddItem("CIDSystemInfo", std::move(info));
    // Applies to glyphs that aren't listed in "W".
    descendant->AddItem("DW", simple->fDefaultWidth);

    // Entries: the used characters, then the shaped glyphs that stand for several characters.
    struct Entry {
        uint16_t glyph;
        uint16_t width;
        QString text;
    };
    std::vector<Entry> entries;
    for (size_t k = 0; k < simple->fUsedWideChar.size(); ++k) {
        const uint32_t v = simple->fUsedWide[k];
        // Characters without a glyph have nothing to map and are left out.
        if (!v) continue;
        QString text;
        const char32_t c = simple->fUsedWideChar[k];
        text = QString::fromUcs4(&c, 1);
        entries.push_back({uint16_t(v >> 16), uint16_t(v & 0xFFFF), text});
    }
    TPdfSystemFont* sys = System();
    for (auto it = simple->fShapedGlyphs.cbegin(); it != simple->fShapedGlyphs.cend(); ++it) {
        // A shaped glyph may have no character of its own in the map, so its width comes from the
        // face, scaled to thousandths.
        const int width = sys->Advance(it.key()) * 1000 / sys->UnitsPerEm;
        entries.push_back({it.key(), uint16_t(width), it.value()});
    }
    // In a fixed-width font "DW" already gives the width, so the list is left out except for
    // PDF/A-1.
    if (fDoc->PDFA1() || !simple->fFixedWidth) {
        QByteArray w = "[";
        // Each glyph gets its own group: glyph 36 with width 667 is written as 36[667].
        for (const Entry& e : entries)
            w += QByteArray::number(e.glyph) + '[' + QByteArray::number(e.width) + ']';
        w += ']';
        descendant->AddItem("W", std::make_unique<TPdfRawText>(w));
    }
    // Both fonts refer to the same descriptor, so a font file embedded by CompleteWinAnsi serves
    // both.
    descendant->AddItem("FontDescriptor", simple->fFontDescriptor);
    auto kids = std::make_unique<TPdfArray>(xref);
    kids->AddItem(descendant);
    FData->AddItem("DescendantFonts", std::move(kids));

    TPdfStream* map = TPdfStream::Create(fDoc);
    TPdfWrite& w = map->Writer();
    w.Add(
         "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<\n"
         "/Registry (")
        .Add(fShortCut)
        .Add("+0)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName /")
        .Add(fShortCut)
        .Add("+0 def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
    // A CMap allows at most 100 entries in one block, so they are written in groups of up to 99:
    // 250 entries make blocks of 99, 99 and 52.
    for (size_t group = 0; group < entries.size(); group += 99) {
        const size_t end = std::min(entries.size(), group + 99);
        w.Add(int64_t(end - group)).Add(" beginbfchar\n");
        for (size_t k = group; k < end; ++k) {
            w.Add('<').AddHex4(entries[k].glyph).Add("> <");
            // One glyph can stand for several characters, as a ligature does; their UTF-16 codes
            // are written one after the other.
            for (char32_t c : entries[k].text.toUcs4()) AddUtf16Hex(w, c);
            w.Add(">\n");
        }
        w.Add("endbfchar\n");
    }
    w.Add("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend");
    FData->AddItem("ToUnicode", map);
}

// Returns the font program to embed and sets subset if glyphs were left out. It works on the
// simple font, which owns the face and the lists of used characters; without a face the result is
// empty.
QByteArray TPdfFontTrueType::EmbeddedData(bool& subset) {
    subset = false;
    TPdfSystemFont* sys = fSystem.get();
    if (!sys || sys->FileData.isEmpty()) return {};
    const QString installed = fLogFont.FaceName;
    const bool whole = fDoc->EmbeddedWholeTTF() ||
                       fDoc->EmbeddedWholeTTFForce().contains(installed, Qt::CaseSensitive);
    // A whole single font is its file; a font of a collection is taken out of it with every
    // glyph (a collection is no font file of its own).
    if (whole && !sys->IsCollection) return sys->FileData;
    hb_blob_t* blob = hb_blob_create(sys->FileData.constData(), unsigned(sys->FileData.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, unsigned(sys->FaceIndex));
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    QByteArray result;
    if (input) {
        hb_set_t* unicodes = hb_subset_input_unicode_set(input);
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        if (whole) {
            hb_face_collect_unicodes(face, unicodes);
            // Adding all glyph numbers keeps those that no character leads to as well.
            hb_set_add_range(glyphs, 0, hb_face_get_glyph_count(face) - 1);
        }
        // Three sources decide what is kept: WinAnsi bytes drawn, wide characters recorded and
        // shaped glyphs. A glyph missing from all of them may be dropped from the file.
        for (int b = 32; b < 256; ++b)
            if (fWinAnsiUsed.test(size_t(b))) hb_set_add(unicodes, PdfWinAnsiToChar(uint8_t(b)));
        for (size_t k = 0; k < fUsedWideChar.size(); ++k) {
            hb_set_add(unicodes, fUsedWideChar[k]);
            // The glyph is added by number too, because a symbol font may have it under 0xF000 and
            // up, where the character alone wouldn't find it.
            if (fUsedWide[k]) hb_set_add(glyphs, fUsedWide[k] >> 16);
        }
        for (auto it = fShapedGlyphs.cbegin(); it != fShapedGlyphs.cend(); ++it)
            hb_set_add(glyphs, it.key());
        // Glyph ids stay as they are: the Type0 codes are glyph ids.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        if (hb_face_t* sub = hb_subset_or_fail(face, input)) {
            hb_blob_t* out = hb_face_reference_blob(sub);
            unsigned len = 0;
            const char* data = hb_blob_get_data(out, &len);
            // The bytes are copied, as the blob that holds them is destroyed next.
            if (len > 0) result = QByteArray(data, qsizetype(len));
            hb_blob_destroy(out);
            hb_face_destroy(sub);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    if (result.isEmpty()) return sys->FileData;  // subsetting failed: the whole font
    // A whole font taken out of a collection also passes here but isn't a subset, so it gets no
    // name tag.
    subset = !whole;
    return result;
}

// Writes the range of used bytes with their widths, then embeds the font if the document's
// settings ask for it. If no byte was used, the range and widths are left out, but the font can
// still be embedded for the Unicode font that shares the descriptor.
void TPdfFontTrueType::CompleteWinAnsi() {
    int first = -1, last = -1;
    for (int b = 32; b < 256; ++b)
        if (fWinAnsiUsed.test(size_t(b))) {
            if (first < 0) first = b;
            last = b;
        }
    if (first >= 0) {
        fFirstChar = first;
        fLastChar = last;
        FData->AddItem("FirstChar", first);
        FData->AddItem("LastChar", last);
        QByteArray widths = "[";
        for (int b = first; b <= last; ++b) {
            if (fWinAnsiUsed.test(size_t(b))) {
                widths += QByteArray::number(WidthOfByte(uint8_t(b))) + ' ';
            } else {
                // "Widths" needs one number per code from first to last, so gaps are filled: if
                // only 65 and 67 are used, the middle of the three numbers is 0.
                widths += "0 ";
            }
        }
        widths += ']';
        FData->AddItem("Widths", std::make_unique<TPdfRawText>(widths));
    }
    const QString installed = fLogFont.FaceName;
    // PDF/A-1 requires embedded fonts, so it overrides both the general setting and the list of
    // fonts to ignore.
    const bool embed = fDoc->PDFA1() || (fDoc->EmbeddedTTF() && !fDoc->EmbeddedTTFIgnore().contains(
                                                                    installed, Qt::CaseSensitive));
    if (!embed) return;
    bool subset = false;
    QByteArray data = EmbeddedData(subset);
    if (data.isEmpty()) return;
    if (subset) {
        // A subset's name starts with a tag of six capitals made from what it keeps.
        QByteArray keep = fName;
        for (char32_t c : fUsedWideChar) keep.append(reinterpret_cast<const char*>(&c), 4);
        keep.append(QByteArray::fromStdString(fWinAnsiUsed.to_string()));
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(keep.constData()), uInt(keep.size()));
        // Six base-26 digits, lowest first: a checksum of 100 would give "WDAAAA".
        for (int k = 0; k < 6; ++k) {
            fSubsetTag.append(char('A' + crc % 26));
            crc /= 26;
        }
        fSubsetTag.append('+');
        fName = fSubsetTag + fName;
        FData->AddItem("BaseFont", std::make_unique<TPdfName>(fName));
        // The descriptor's name must match "BaseFont", so both are replaced together.
        fFontDescriptor->AddItem("FontName", std::make_unique<TPdfName>(fName));
    }
    fFontFile2 = TPdfStream::Create(fDoc);
    fFontFile2->Writer().Add(data);
    // "Length1" is the size of the font program before any compression of the stream.
    fFontFile2->Attributes().AddItem("Length1", int32_t(data.size()));
    fFontDescriptor->AddItem("FontFile2", fFontFile2);
}

}  // namespace fxn
