// Fonts of the layout: a text style's family, weight and slant resolved to one installed face
// through the PDF writer's fontconfig resolution, so every glyph run names a face the writer
// embeds; Qt fonts made for that face at layout pixel sizes, without font merging.
#pragma once

#include <map>
#include <memory>
#include <vector>
#include <QFont>
#include <QRawFont>
#include <QString>

namespace fxn {

// The characters a face has: a bit per character of the basic plane, a sorted list beyond it.
struct TRVCoverage {
    std::vector<uint64_t> basic;
    std::vector<char32_t> beyond;
    bool Has(char32_t c) const;
};

// One resolved face.
struct TRVFace {
    QString family;  // the installed family name of the face
    QString file;    // its font file
    int faceIndex = 0;
    bool bold = false, italic = false;  // the face's own style
    bool valid = false;
    std::shared_ptr<const TRVCoverage> coverage;  // made with the face, never changed
    // Whether the face has a glyph for the character (an invalid face has none).
    bool Has(char32_t c) const { return coverage && coverage->Has(c); }
};

class TRVFonts {
public:
    // The process-wide resolver (faces are looked up once per family and style).
    static TRVFonts& Instance();
    // The face for a requested family and style; a family that is not installed takes the
    // writer's substitute (its metric-compatible twin or fallback).
    const TRVFace& Face(const QString& family, bool bold, bool italic);
    // The face that draws a character a chosen face lacks: the first face of the writer's
    // fallback chain that has it, in the style asked for when there is one; none when no
    // installed face has the character.
    const TRVFace* FallbackFace(char32_t c, bool bold, bool italic);
    // A Qt font of the face at a pixel size, merging off, no hinting.
    QFont Font(const QString& family, bool bold, bool italic, int pixelSize);
    // Whether a raw font Qt shaped with is the resolved face (compared by its tables).
    bool IsFace(const QRawFont& raw, const TRVFace& face);

private:
    TRVFonts();
    ~TRVFonts();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fxn
