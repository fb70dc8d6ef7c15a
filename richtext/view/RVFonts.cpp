// Fonts of the layout: one resolution shared with the PDF writer.
#include "richtext/view/RVFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <QFontDatabase>
#include <QHash>
#include <QMutex>

#include "pdf/PdfFonts.h"

namespace fxn {

struct TRVFonts::Impl {
    FT_Library library = nullptr;
    std::map<std::tuple<QString, bool, bool>, TRVFace> faces;
    QHash<QString, QString> appFamilies;  // font file -> the family Qt knows it by
    QHash<QString, QByteArray> heads;     // font file + index -> its "head" table
    QHash<QString, bool> checked;         // raw font and face -> same face
    QMutex mutex;
};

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
    const auto key = std::make_tuple(family, bold, italic);
    auto it = impl_->faces.find(key);
    if (it != impl_->faces.end()) return it->second;
    TRVFace face;
    // The writer's substitution: the metric twin of a missing family, else the family itself
    // (fontconfig then gives its own best match).
    QString name = family;
    const TPdfFontCatalog& catalog = TPdfFontCatalog::Instance();
    if (!catalog.Names().contains(name, Qt::CaseInsensitive)) {
        const QString alias = catalog.MetricAlias(name);
        if (!alias.isEmpty()) name = alias;
    }
    if (auto sys = TPdfSystemFont::Open(impl_->library, name, bold, italic)) {
        face.file = sys->FilePath;
        face.faceIndex = sys->FaceIndex;
        face.family = QString::fromUtf8(sys->Face->family_name);
        face.bold = sys->Face->style_flags & FT_STYLE_FLAG_BOLD;
        face.italic = sys->Face->style_flags & FT_STYLE_FLAG_ITALIC;
        face.valid = true;
        impl_->heads.insert(face.file + '#' + QString::number(face.faceIndex), sys->Table("head"));
    }
    return impl_->faces.emplace(key, face).first->second;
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
    QMutexLocker lock(&impl_->mutex);
    const QString faceKey = face.file + '#' + QString::number(face.faceIndex);
    const QString key = raw.familyName() + '|' + raw.styleName() + '|' +
                        QString::number(raw.weight()) + '|' + QString::number(int(raw.style())) +
                        '|' + faceKey;
    auto it = impl_->checked.find(key);
    if (it != impl_->checked.end()) return *it;
    const QByteArray head = impl_->heads.value(faceKey);
    // The head table holds the font's checksum adjustment and dates: equal tables, same file.
    const bool same = !head.isEmpty() && raw.fontTable("head") == head;
    impl_->checked.insert(key, same);
    return same;
}

}  // namespace fxn
