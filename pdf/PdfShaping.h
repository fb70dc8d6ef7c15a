// Complex-script text for the canvas: bidirectional runs (fribidi) in visual order, each shaped
// with HarfBuzz; declines text that needs neither shaping nor reordering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <QString>

typedef struct hb_font_t hb_font_t;

namespace fxn {

// One run in visual order. When shaped, glyphs are in visual order and texts[i] holds the
// characters glyph i stands for (empty for further glyphs of one cluster; in visual order
// in a right-to-left run); when not shaped
// (the font lacks the script), chars holds the run's characters in visual order.
struct PdfShapedRun {
    bool shaped = false;
    bool rightToLeft = false;
    std::vector<uint16_t> glyphs;
    std::vector<QString> texts;
    std::u32string chars;
};

// Splits and shapes text; false (and no runs) when the text has no complex script and no
// right-to-left run and rightToLeft is false.
bool PdfShapeText(const QString& text, bool rightToLeft, hb_font_t* font,
                  std::vector<PdfShapedRun>& runs);

}  // namespace fxn
