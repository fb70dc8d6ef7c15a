// Complex-script text for the canvas.
#include "pdf/PdfShaping.h"

#include <algorithm>
#include <QList>
#include <fribidi.h>
#include <harfbuzz/hb.h>

namespace fxn {

namespace {

// Scripts that are written one glyph per character, left to right, without shaping.
bool IsSimpleScript(hb_script_t s) {
    // Common, inherited and unknown characters count as simple, so digits or punctuation in Latin
    // text do not call for shaping.
    switch (s) {
        case HB_SCRIPT_COMMON:
        case HB_SCRIPT_INHERITED:
        case HB_SCRIPT_UNKNOWN:
        case HB_SCRIPT_LATIN:
        case HB_SCRIPT_GREEK:
        case HB_SCRIPT_CYRILLIC:
        case HB_SCRIPT_ARMENIAN:
        case HB_SCRIPT_GEORGIAN:
        case HB_SCRIPT_HAN:
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
        case HB_SCRIPT_HANGUL:
            return true;
        default:
            return false;
    }
}

// A stretch of characters with one embedding level and one script; start and length count code
// points, and an odd level means right to left.
struct Run {
    int start, length, level;
    hb_script_t script;
};

}  // namespace

// Works on code points throughout: fribidi gives each a level, HarfBuzz a script, equal neighbours
// form runs, the runs are put in visual order and each is then shaped alone.
bool PdfShapeText(const QString& text, bool rightToLeft, hb_font_t* font,
                  std::vector<PdfShapedRun>& runs) {
    runs.clear();
    // A surrogate pair becomes one entry, so one index serves levels, scripts and HarfBuzz
    // clusters alike.
    const QList<uint> ucs = text.toUcs4();
    const int n = int(ucs.size());
    if (n == 0) return false;
    std::vector<FriBidiChar> chars(ucs.begin(), ucs.end());
    std::vector<FriBidiCharType> types(static_cast<size_t>(n));
    std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
    std::vector<FriBidiLevel> levels(static_cast<size_t>(n));
    fribidi_get_bidi_types(chars.data(), n, types.data());
    fribidi_get_bracket_types(chars.data(), n, types.data(), brackets.data());
    FriBidiParType base = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    // Returns the highest level plus one, so zero means failure.
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base,
                                             levels.data()))
        return false;

    hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(static_cast<size_t>(n));
    bool complex = rightToLeft;
    for (int k = 0; k < n; ++k) {
        scripts[size_t(k)] = hb_unicode_script(ufuncs, chars[size_t(k)]);
        // An odd level matters even for simple scripts, as when an override character turns Latin
        // letters around.
        if (!IsSimpleScript(scripts[size_t(k)]) || (levels[size_t(k)] & 1)) complex = true;
    }
    if (!complex) return false;
    // Common and inherited characters take the script of the character before (or after).
    hb_script_t last = HB_SCRIPT_COMMON;
    // Leading inherited characters become common here, which is why the backward pass tests for
    // common alone.
    for (int k = 0; k < n; ++k) {
        hb_script_t& s = scripts[size_t(k)];
        if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED)
            s = last;
        else
            last = s;
    }
    // Only leading characters are still common if the text has a real script: an opening bracket
    // before Arabic letters becomes Arabic here and joins their run.
    for (int k = n - 1; k >= 0; --k) {
        hb_script_t& s = scripts[size_t(k)];
        if (s == HB_SCRIPT_COMMON)
            s = last;
        else
            last = s;
    }

    std::vector<Run> items;
    for (int k = 0; k < n; ++k) {
        // Digits inside Arabic text take its script but level 2, so letters, digits, letters give
        // three runs of levels 1, 2, 1.
        if (!items.empty() && items.back().level == levels[size_t(k)] &&
            items.back().script == scripts[size_t(k)]) {
            ++items.back().length;
        } else {
            items.push_back({k, 1, levels[size_t(k)], scripts[size_t(k)]});
        }
    }
    // Visual order: from the highest level down to the lowest odd one, reverse every sequence
    // of runs at that level or above.
    int maxLevel = 0, minOdd = 255;
    for (auto& r : items) {
        maxLevel = std::max(maxLevel, r.level);
        if (r.level & 1) minOdd = std::min(minOdd, r.level);
    }
    // For runs A, B, C of levels 1, 2, 1, level 2 reverses B alone and level 1 all three, giving
    // C, B, A. Without an odd level minOdd stays 255 and nothing moves.
    for (int level = maxLevel; level >= minOdd && level > 0; --level) {
        for (size_t k = 0; k < items.size();) {
            if (items[k].level < level) {
                ++k;
                continue;
            }
            size_t e = k;
            while (e < items.size() && items[e].level >= level) ++e;
            std::reverse(items.begin() + qsizetype(k), items.begin() + qsizetype(e));
            k = e;
        }
    }

    hb_buffer_t* buffer = hb_buffer_create();
    for (const Run& r : items) {
        PdfShapedRun out;
        out.rightToLeft = r.level & 1;
        hb_buffer_clear_contents(buffer);
        // Passing the whole text lets HarfBuzz see the neighbours of the run for joining, and
        // makes cluster values indexes into chars.
        hb_buffer_add_utf32(buffer, chars.data(), n, unsigned(r.start), r.length);
        hb_buffer_set_direction(buffer, out.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, r.script);
        // Fills in only what is unset, here the language; direction and script stay as given.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        bool missing = count == 0;
        std::vector<unsigned> clusters;
        for (unsigned g = 0; g < count; ++g) {
            // Glyph 0 is the font's missing glyph; a single one sends the whole run out as plain
            // characters.
            if (info[g].codepoint == 0) missing = true;
            clusters.push_back(info[g].cluster);
        }
        if (missing) {
            // The font lacks the script: the characters go out one by one, in visual order.
            out.chars.assign(chars.begin() + r.start, chars.begin() + r.start + r.length);
            if (out.rightToLeft) std::reverse(out.chars.begin(), out.chars.end());
        } else {
            out.shaped = true;
            // Right-to-left glyphs come with falling cluster values, and the search for the next
            // cluster needs them rising and unique.
            std::sort(clusters.begin(), clusters.end());
            clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
            std::vector<unsigned> seen;
            for (unsigned g = 0; g < count; ++g) {
                const unsigned c = info[g].cluster;
                auto next = std::upper_bound(clusters.begin(), clusters.end(), c);
                // A cluster reaches to the next one or to the end of the run: with start 4, length
                // 3 and clusters 4 and 6, the first covers 4 and 5, the second 6.
                const unsigned end = next == clusters.end() ? unsigned(r.start + r.length) : *next;
                QString t;
                // Only the first glyph of a cluster carries its text, otherwise the characters
                // would be extracted twice.
                if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
                    seen.push_back(c);
                    // Readers put right-to-left text back in logical order by reversing the
                    // characters they extract, so a right-to-left ligature's characters are
                    // given in visual order.
                    for (unsigned i = c; i < end; ++i) {
                        // For a right-to-left cluster from 4 to end 6, i = 4 takes character 5 and
                        // i = 5 takes character 4.
                        const char32_t ch = chars[out.rightToLeft ? end - 1 - (i - c) : i];
                        t.append(QString::fromUcs4(&ch, 1));
                    }
                }
                // After shaping, codepoint holds a glyph index; glyphs and texts grow together so
                // that their indexes match.
                out.glyphs.push_back(uint16_t(info[g].codepoint));
                out.texts.push_back(t);
            }
        }
        runs.push_back(std::move(out));
    }
    hb_buffer_destroy(buffer);
    return true;
}

}  // namespace fxn
