// Simple text laid out without a QTextLayout per paragraph: left-to-right text of scripts that
// need no complex shaping (Latin, Greek, Cyrillic, digits, common punctuation) is shaped a word
// at a time, each distinct word once per font, and broken into lines as QTextLayout breaks it
// (the same widths in Qt's 1/64 units, the same break opportunities, the same rules for
// trailing spaces, right bearings and words broken anywhere), so both give the same lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <QFont>
#include <QRawFont>
#include <QStringView>

namespace fxn {

// Whether a character can take the simple path: a printable character of Latin, Greek or
// Cyrillic (no combining marks), a digit, a space (U+0020; U+00A0, which breaks no line) or
// common punctuation (no soft hyphen).
bool RVIsSimpleChar(char16_t c);

// One word (a run of characters without spaces, with the spaces after it) shaped alone: one
// glyph per character, each with its advance (kerning with the next character included).
struct TRVWordShape {
    std::vector<quint16> glyphs;
    std::vector<int32_t> advances;  // in 1/64 of a layout unit
    bool simple = false;            // false: shaped into other glyphs (ligatures, case forms)
};

// A font's shaped words and the metrics line breaking needs, kept for a layout's life. Words
// beyond a bound empty the cache, which holds nothing a laid-out paragraph refers to.
class TRVShapingFont {
public:
    explicit TRVShapingFont(const QFont& font);
    const QFont& Font() const { return font_; }
    const QRawFont& Raw() const { return raw_; }
    int64_t Ascent() const { return ascent_; }                    // 1/64 units
    int64_t Descent() const { return descent_; }                  // 1/64 units
    int64_t MinRightBearing() const { return minRightBearing_; }  // its size, 1/64 units
    // The shape of a word, null when it does not shape one glyph per character or is too long
    // to shape alone.
    const TRVWordShape* Word(std::u16string_view word);
    size_t WordCount() const { return words_.size(); }
    // What kerning changes in a space's advance before a character.
    int32_t SpaceKern(char16_t next);
    // A character's right bearing where negative (ink past its advance), else 0; 1/64 units.
    int32_t RightBearing(char16_t c);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::u16string_view s) const {
            return std::hash<std::u16string_view>{}(s);
        }
    };
    QFont font_;
    QRawFont raw_;
    int64_t ascent_ = 0, descent_ = 0, minRightBearing_ = 0;
    int32_t space_ = 0;  // a space's advance alone
    std::unordered_map<std::u16string, TRVWordShape, Hash, std::equal_to<>> words_;
    std::unordered_map<char16_t, int32_t> spaceKerns_, bearings_;
};

// A paragraph's text made ready for line breaking: each character's glyph, advance and
// font, and where lines may break.
class TRVSimpleText {
public:
    // A stretch of the text in one font; the breaker takes it as Qt takes a script item.
    struct Run {
        int start = 0, end = 0;
        TRVShapingFont* font = nullptr;
    };
    // Prepares the text from its runs (in order, covering it); false when a word cannot take
    // the simple path (then nothing here is to be used).
    bool Prepare(QStringView text, const std::vector<Run>& runs);

    // One line as QTextLine lays it out at a width (1/64 units): its characters (trailing
    // spaces included), those with glyphs (spaces left past a break have none), its width
    // with and without the last glyph's right bearing, its ascent and descent.
    struct Line {
        int start = 0, length = 0, shown = 0;
        int64_t textWidth = 0, textAdvance = 0;
        int64_t ascent = 0, descent = 0;
    };
    Line Break(int from, int64_t width, bool noWrap) const;

    int Size() const { return int(chars_.size()); }
    quint16 Glyph(int i) const { return glyphs_[size_t(i)]; }
    int32_t Advance(int i) const { return advances_[size_t(i)]; }
    // The run a character is in.
    int RunOf(int i) const { return runOf_[size_t(i)]; }

private:
    Line BreakPass(int from, int64_t width, bool noWrap, bool anywhere) const;
    int PreviousGlyph(int before, const Run& run) const;
    enum : uint8_t { Space = 1, BreakBefore = 2 };
    std::u16string_view chars_;
    std::vector<quint16> glyphs_;
    std::vector<int32_t> advances_;
    std::vector<uint8_t> flags_;
    std::vector<uint16_t> runOf_;
    std::vector<Run> runs_;
};

// Whether layouts take the simple path for simple text (on unless turned off, as tests do to
// compare both paths).
bool RVSimpleTextPath();
void RVSetSimpleTextPath(bool on);

// Qt's fixed-point value of a length (1/64 units, cut towards zero as Qt cuts it).
inline int64_t RVFixed(double v) {
    return int64_t(v * 64);
}

}  // namespace fxn
