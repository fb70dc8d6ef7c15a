// Fonts of the layout: one resolution shared with the PDF writer.
#include "richtext/view/RVFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <tuple>

#include "pdf/PdfFonts.h"

namespace fxn {

struct TRVFonts::Impl {
    FT_Library library = nullptr;
    std::map<std::tuple<QString, bool, bool>, TRVFace> faces;
    QHash<QString, QString> appFamilies;  // font file -> the family Qt knows it by
    QHash<QString, QByteArray> heads;     // font file + index -> its "head" table
    // A raw font (its family, style, weight and slant) and a face (file and index): whether
    // they are one face. Its strings are shared with the fonts, so looking up makes no copy.
    struct CheckKey {
        QString family, style, file;
        int weight = 0, slant = 0, faceIndex = 0;
        bool operator==(const CheckKey&) const = default;
    };
    friend size_t qHash(const CheckKey& k, size_t seed = 0) {
        return qHashMulti(seed, k.family, k.style, k.file, k.weight, k.slant, k.faceIndex);
    }
    QHash<CheckKey, bool> checked;
    std::map<std::tuple<char32_t, bool, bool>, const TRVFace*> fallbacks;
    QString firstFallback;
    bool haveFirstFallback = false;
    QMutex mutex;
    const TRVFace& face(const QString& family, bool bold, bool italic);
};

namespace {

// The characters of a face, read from its character map.
std::shared_ptr<const TRVCoverage> CoverageOf(TPdfSystemFont& font) {
    auto cov = std::make_shared<TRVCoverage>();
    cov->basic.assign(0x10000 / 64, 0);
    const bool symbol = font.Face->charmap && font.Face->charmap->encoding == FT_ENCODING_MS_SYMBOL;
    const auto add = [&](char32_t c) {
        if (c < 0x10000)
            cov->basic[c / 64] |= uint64_t(1) << (c % 64);
        else if (c <= 0x10FFFF)
            cov->beyond.push_back(c);
    };
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(font.Face, &glyph); glyph != 0;
         c = FT_Get_Next_Char(font.Face, c, &glyph)) {
        add(char32_t(c));
        // A symbol font's characters at 0xF000 and up stand for the bytes below 0x100.
        if (symbol && c >= 0xF000 && c < 0xF100) add(char32_t(c - 0xF000));
    }
    std::sort(cov->beyond.begin(), cov->beyond.end());
    return cov;
}

}  // namespace

bool TRVCoverage::Has(char32_t c) const {
    if (c < 0x10000) return !basic.empty() && (basic[c / 64] >> (c % 64)) & 1;
    return std::binary_search(beyond.begin(), beyond.end(), c);
}

TRVFonts::TRVFonts() : impl_(std::make_unique<Impl>()) {
    FT_Init_FreeType(&impl_->library);
}

TRVFonts::~TRVFonts() {
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

TRVFonts& TRVFonts::Instance() {
    static TRVFonts fonts;
    return fonts;
}

const TRVFace& TRVFonts::Face(const QString& family, bool bold, bool italic) {
    QMutexLocker lock(&impl_->mutex);
    return impl_->face(family, bold, italic);
}

const TRVFace& TRVFonts::Impl::face(const QString& family, bool bold, bool italic) {
    const auto key = std::make_tuple(family, bold, italic);
    auto it = faces.find(key);
    if (it != faces.end()) return it->second;
    TRVFace face;
    // The writer's substitution: the metric twin of a missing family, else the family itself
    // (fontconfig then gives its own best match).
    QString name = family;
    const TPdfFontCatalog& catalog = TPdfFontCatalog::Instance();
    if (!catalog.Names().contains(name, Qt::CaseInsensitive)) {
        const QString alias = catalog.MetricAlias(name);
        if (!alias.isEmpty()) name = alias;
    }
    if (auto sys = TPdfSystemFont::Open(library, name, bold, italic)) {
        face.file = sys->FilePath;
        face.faceIndex = sys->FaceIndex;
        face.family = QString::fromUtf8(sys->Face->family_name);
        face.bold = sys->Face->style_flags & FT_STYLE_FLAG_BOLD;
        face.italic = sys->Face->style_flags & FT_STYLE_FLAG_ITALIC;
        face.valid = true;
        face.coverage = CoverageOf(*sys);
        heads.insert(face.file + '#' + QString::number(face.faceIndex), sys->Table("head"));
    }
    return faces.emplace(key, face).first->second;
}

const TRVFace* TRVFonts::FallbackFace(char32_t c, bool bold, bool italic) {
    QMutexLocker lock(&impl_->mutex);
    const auto key = std::make_tuple(c, bold, italic);
    auto it = impl_->fallbacks.find(key);
    if (it != impl_->fallbacks.end()) return it->second;
    const TPdfFontCatalog& catalog = TPdfFontCatalog::Instance();
    if (!impl_->haveFirstFallback) {
        impl_->firstFallback = catalog.DefaultFallback();
        impl_->haveFirstFallback = true;
    }
    const TRVFace* found = nullptr;
    const QString family = catalog.FallbackFamily(c, impl_->firstFallback, bold, italic);
    if (!family.isEmpty()) {
        // The family's face in the style asked for, else its upright face, that has the
        // character (a family's faces need not have the same characters).
        const TRVFace& styled = impl_->face(family, bold, italic);
        const TRVFace& plain = impl_->face(family, false, false);
        found = styled.Has(c) ? &styled : plain.Has(c) ? &plain : nullptr;
    }
    impl_->fallbacks.emplace(key, found);
    return found;
}

QFont TRVFonts::Font(const QString& family, bool bold, bool italic, int pixelSize) {
    const TRVFace& face = Face(family, bold, italic);
    QFont font(face.valid ? face.family : family);
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

bool TRVFonts::IsFace(const QRawFont& raw, const TRVFace& face) {
    if (!face.valid || !raw.isValid()) return false;
    const Impl::CheckKey key{raw.familyName(), raw.styleName(),  face.file,
                             raw.weight(),     int(raw.style()), face.faceIndex};
    QMutexLocker lock(&impl_->mutex);
    auto it = impl_->checked.constFind(key);
    if (it != impl_->checked.constEnd()) return *it;
    const QByteArray head = impl_->heads.value(face.file + '#' + QString::number(face.faceIndex));
    // The head table holds the font's checksum adjustment and dates: equal tables, same file.
    const bool same = !head.isEmpty() && raw.fontTable("head") == head;
    impl_->checked.insert(key, same);
    return same;
}

}  // namespace fxn
