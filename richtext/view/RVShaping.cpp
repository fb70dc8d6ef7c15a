// Words shaped once per font and lines broken as QTextLayout breaks them.
#include "richtext/view/RVShaping.h"

#include <algorithm>
#include <atomic>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace fxn {

namespace {

// Words a font keeps before its cache is emptied (a few MB at most).
constexpr size_t kMaxWords = 1 << 16;
// The longest word shaped alone: finding a word's character positions costs the square of its
// length, so a paragraph with a longer word goes to Qt's layout, which costs its length.
constexpr size_t kMaxWordLength = 512;

bool IsAlnum(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The x of each character boundary of a text laid out alone on one line, in 1/64 units; the
// glyphs of the line in its only run (none when it shaped into several).
struct Alone {
    std::vector<int64_t> x;
    QGlyphRun run;
    bool single = false;
};
Alone LayOutAlone(const QString& text, const QFont& font) {
    Alone out;
    QTextLayout tl(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::NoWrap);
    tl.setTextOption(opt);
    tl.setCacheEnabled(true);
    tl.beginLayout();
    QTextLine line = tl.createLine();
    tl.endLayout();
    if (!line.isValid()) return out;
    for (int i = 0; i <= int(text.size()); ++i) out.x.push_back(int64_t(line.cursorToX(i) * 64));
    const QList<QGlyphRun> runs = tl.glyphRuns();
    if (runs.size() == 1) {
        out.run = runs.front();
        out.single = true;
    }
    return out;
}

std::atomic<bool> simplePath{true};

}  // namespace

bool RVSimpleTextPath() {
    return simplePath.load(std::memory_order_relaxed);
}
void RVSetSimpleTextPath(bool on) {
    simplePath.store(on, std::memory_order_relaxed);
}

bool RVIsSimpleChar(char16_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    if (c < 0x300) return c >= 0xA0 && c != 0xAD;  // Latin-1 and Latin Extended, modifiers
    if (c < 0x370) return false;                   // combining marks
    if (c < 0x400) return true;                    // Greek
    if (c < 0x500) return c < 0x483 || c > 0x489;  // Cyrillic without its combining marks
    if (c >= 0x2010 && c <= 0x2027) return true;   // dashes, quotes, bullets, ellipsis
    return c >= 0x2030 && c <= 0x205E;             // per mille, primes, other punctuation
}

TRVShapingFont::TRVShapingFont(const QFont& font) : font_(font) {
    const QFontMetricsF fm(font_);
    ascent_ = RVFixed(fm.ascent());
    descent_ = RVFixed(fm.descent());
    minRightBearing_ = std::abs(RVFixed(fm.minRightBearing()));
    const Alone space = LayOutAlone(QStringLiteral(" "), font_);
    if (space.single) raw_ = space.run.rawFont();
    if (space.x.size() == 2) space_ = int32_t(space.x[1] - space.x[0]);
}

const TRVWordShape* TRVShapingFont::Word(std::u16string_view word) {
    if (word.size() > kMaxWordLength) return nullptr;
    auto it = words_.find(word);
    if (it == words_.end()) {
        if (words_.size() >= kMaxWords) words_.clear();
        TRVWordShape shape;
        const QString text = QString::fromUtf16(word.data(), qsizetype(word.size()));
        const Alone alone = LayOutAlone(text, font_);
        if (alone.single && raw_.isValid() && alone.run.rawFont() == raw_ &&
            alone.x.size() == word.size() + 1) {
            const QList<quint32> ids = alone.run.glyphIndexes();
            const QList<quint32> own = raw_.glyphIndexesForString(text);
            shape.simple = ids.size() == qsizetype(word.size()) && ids == own;
            for (size_t k = 0; shape.simple && k < word.size(); ++k) {
                shape.glyphs.push_back(quint16(ids[qsizetype(k)]));
                shape.advances.push_back(int32_t(alone.x[k + 1] - alone.x[k]));
            }
        }
        it = words_.emplace(std::u16string(word), std::move(shape)).first;
    }
    return it->second.simple ? &it->second : nullptr;
}

int32_t TRVShapingFont::SpaceKern(char16_t next) {
    auto it = spaceKerns_.find(next);
    if (it == spaceKerns_.end()) {
        const QChar pairChars[] = {QChar(u' '), QChar(next)};
        const Alone pair = LayOutAlone(QString(pairChars, 2), font_);
        const int32_t kern = pair.x.size() == 3 ? int32_t(pair.x[1] - pair.x[0]) - space_ : 0;
        it = spaceKerns_.emplace(next, kern).first;
    }
    return it->second;
}

int32_t TRVShapingFont::RightBearing(char16_t c) {
    auto it = bearings_.find(c);
    if (it == bearings_.end())
        it = bearings_
                 .emplace(c, int32_t(std::min<int64_t>(
                                 0, RVFixed(QFontMetricsF(font_).rightBearing(QChar(c))))))
                 .first;
    return it->second;
}

bool TRVSimpleText::Prepare(QStringView text, const std::vector<Run>& runs) {
    chars_ =
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    runs_ = runs;
    const size_t n = chars_.size();
    glyphs_.assign(n, 0);
    advances_.assign(n, 0);
    flags_.assign(n, 0);
    runOf_.assign(n, 0);
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        for (int i = run.start; i < run.end; ++i) runOf_[size_t(i)] = uint16_t(r);
        // Words: characters up to a space, with the spaces after them.
        for (int i = run.start; i < run.end;) {
            int j = i;
            while (j < run.end && chars_[size_t(j)] != u' ') ++j;
            while (j < run.end && chars_[size_t(j)] == u' ') ++j;
            const TRVWordShape* w = run.font->Word(chars_.substr(size_t(i), size_t(j - i)));
            if (!w) return false;
            std::copy(w->glyphs.begin(), w->glyphs.end(), glyphs_.begin() + i);
            std::copy(w->advances.begin(), w->advances.end(), advances_.begin() + i);
            // A space kerns with the word after it when both are shaped as one.
            if (j < run.end && chars_[size_t(j - 1)] == u' ')
                advances_[size_t(j - 1)] += run.font->SpaceKern(chars_[size_t(j)]);
            i = j;
        }
    }
    // Where lines may break inside a run of characters without spaces (none between letters
    // and digits): the line-break opportunities of Unicode's rules, as Qt finds them.
    for (size_t i = 0; i < n;) {
        if (chars_[i] == u' ') {
            flags_[i++] |= Space;
            continue;
        }
        size_t j = i;
        bool plain = true;
        for (; j < n && chars_[j] != u' '; ++j) plain = plain && IsAlnum(chars_[j]);
        if (!plain && j - i > 1) {
            const QString word = QString::fromUtf16(chars_.data() + i, qsizetype(j - i));
            QTextBoundaryFinder finder(QTextBoundaryFinder::Line, word);
            for (qsizetype b = finder.toNextBoundary(); b > 0 && b < word.size();
                 b = finder.toNextBoundary())
                flags_[i + size_t(b)] |= BreakBefore;
        }
        i = j;
    }
    return true;
}

// The character whose glyph Qt takes as the one before a part of a word starting after a
// character: that one in the same run; at the start of a run, the glyph of the new run at the
// index the character had in its own run (Qt indexes the new run's glyphs with it), if any.
int TRVSimpleText::PreviousGlyph(int before, const Run& run) const {
    if (before < 0) return -1;
    if (before >= run.start) return before;
    const int index = before - runs_[runOf_[size_t(before)]].start;
    if (index >= run.end - run.start || glyphs_[size_t(run.start + index)] == 0) return -1;
    return run.start + index;
}

TRVSimpleText::Line TRVSimpleText::Break(int from, int64_t width, bool noWrap) const {
    const Line line = BreakPass(from, width, noWrap, false);
    if (noWrap || line.textWidth <= width) return line;
    // A line wider than its room (a word longer than the line) is broken anywhere; it keeps
    // the height the first try gave it (Qt lays the same line out again without resetting it).
    Line again = BreakPass(from, width, noWrap, true);
    again.ascent = std::max(again.ascent, line.ascent);
    again.descent = std::max(again.descent, line.descent);
    return again;
}

// Qt's line breaking for these texts: words (with the spaces before them) join the line while
// they fit, the right bearing of a word's last glyph counted where the line is nearly full.
TRVSimpleText::Line TRVSimpleText::BreakPass(int from, int64_t width, bool noWrap,
                                             bool anywhere) const {
    constexpr int64_t kNotCalculated = 1;
    const int n = int(chars_.size());
    Line line;
    line.start = from;
    int length = 0, tmpLength = 0, spaceLength = 0;
    int64_t textWidth = 0, tmpWidth = 0, spaceWidth = 0;
    int64_t bearing = kNotCalculated;
    int64_t visitedAscent = 0, visitedDescent = 0;
    bool spaceLast = false;
    const auto negative = [&] { return bearing == kNotCalculated ? 0 : -bearing; };
    const auto bearingOf = [&](int i) {
        return int64_t(runs_[runOf_[size_t(i)]].font->RightBearing(chars_[size_t(i)]));
    };
    // Takes the pending word and spaces into the line unless they overflow it.
    const auto takeOrFull = [&] {
        if (length && !noWrap && textWidth + tmpWidth + spaceWidth + negative() > width)
            return true;
        textWidth += tmpWidth + spaceWidth;
        length += tmpLength + spaceLength;
        line.ascent = std::max(line.ascent, visitedAscent);
        line.descent = std::max(line.descent, visitedDescent);
        tmpWidth = spaceWidth = 0;
        tmpLength = spaceLength = 0;
        return false;
    };
    int pos = from;
    bool found = false;
    while (pos < n && !found) {
        bearing = kNotCalculated;
        const Run& run = runs_[runOf_[size_t(pos)]];
        visitedAscent = std::max(visitedAscent, run.font->Ascent());
        visitedDescent = std::max(visitedDescent, run.font->Descent());
        if (flags_[size_t(pos)] & Space) {
            spaceLast = true;
            while (pos < run.end && (flags_[size_t(pos)] & Space)) {
                spaceWidth += advances_[size_t(pos++)];
                ++spaceLength;
            }
            if (!noWrap && spaceWidth > width) break;
            continue;
        }
        if (!noWrap && spaceWidth > width) break;
        spaceLast = false;
        const int before = pos - 1;
        bool atBreak = false;
        do {
            tmpWidth += advances_[size_t(pos++)];
            ++tmpLength;
            if (pos >= n || (flags_[size_t(pos)] & (Space | BreakBefore))) {
                atBreak = true;
                break;
            }
            if (anywhere) break;
        } while (pos < run.end);
        if (atBreak || anywhere) {
            const int64_t previousBearing = bearing;
            if (textWidth + tmpWidth + spaceWidth + negative() + run.font->MinRightBearing() >
                width)
                bearing = bearingOf(pos - 1);
            if (takeOrFull()) {
                if (previousBearing != kNotCalculated)
                    bearing = previousBearing;
                else if (const int g = PreviousGlyph(before, run); g >= 0)
                    bearing = bearingOf(g);
                found = true;
                break;
            }
        }
    }
    if (!found && pos >= n) takeOrFull();
    line.textAdvance = textWidth;
    if (bearing == kNotCalculated && !spaceLast && pos > from) bearing = bearingOf(pos - 1);
    line.textWidth = textWidth + negative();
    if (length == 0) {
        length = tmpLength;
        line.textWidth += tmpWidth;
        line.ascent = std::max(line.ascent, visitedAscent);
        line.descent = std::max(line.descent, visitedDescent);
    }
    line.shown = length;
    line.length = length + spaceLength;
    return line;
}

}  // namespace fxn
