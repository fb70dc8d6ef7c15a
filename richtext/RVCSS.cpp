// Rich-text HTML output: the style sheet of the text, paragraph and list styles.
#include "richtext/RVCSS.h"

#include <cmath>
#include <cstdlib>

#include "richtext/RVCode.h"
#include "richtext/RVHTMLText.h"

namespace fxn {

namespace {

// Turns a style collection into CSS text, with rules for text styles, paragraph styles and list
// levels in that order. RVStyleCSS drives the whole sheet: it picks a selector and an optional
// base style for each rule, then has RVTextStyleCSS or RVParaStyleCSS write the properties, mostly
// just those that differ from the base. The small helpers compute one value from one style, so the
// same helper can be run on style and base and the results compared. List rules go through a
// collection that drops duplicates and so fixes their numbers. Lengths pass through RVGetCSSSize,
// which converts from the unit of the style collection.
const QByteArray CRLF = "\r\n";

// Collects properties in the multi-line or the one-line form.
class Emitter {
public:
    // Keeps a reference to the output, which must outlive the emitter, but its own copy of the
    // indent.
    Emitter(QByteArray& out, bool multiline, const QByteArray& indent)
        : out_(out), multi_(multiline), indent_(indent) {}
    // In the one-line form the indent serves as the separator between properties, so the first one
    // goes without it. In the multi-line form it opens each line, and a line break closes it.
    void operator()(const QByteArray& prop) {
        if (multi_) {
            out_ += indent_ + prop + CRLF;
        } else {
            if (!first_) out_ += indent_;
            out_ += prop;
        }
        first_ = false;
    }

private:
    QByteArray& out_;
    bool multi_;
    QByteArray indent_;
    bool first_ = true;
};

// Computes a * b / c in floating point, so the product can't overflow an int, and rounds halves
// away from zero: 13 * 96 / 72 is 17.33 and gives 17. A zero divisor gives -1 instead of a
// division.
int mulDiv(long long a, long long b, long long c) {
    if (c == 0) return -1;
    return int(std::llround(double(a) * double(b) / double(c)));
}

// Two thirds of a size, rounded to the nearest whole number with integers only: 12 gives 8, 10
// gives 2 * 4 - 1 = 7, and 11 also gives 7. Negative sizes mirror this, so -10 gives -7.
int reducedSize(int a) {
    if (a % 3 == 0) return 2 * a / 3;
    const int q = ((a + 1) % 3 != 0) ? (a + 2) / 3 : (a + 1) / 3;
    return 2 * q - 1;
}

bool isSubSuper(const TCustomRVFontInfo& s) {
    return s.SubSuperScriptType != rvsssNormal;
}
int sizeKey(const TCustomRVFontInfo& s) {
    return isSubSuper(s) ? reducedSize(s.SizeDouble / 2) : s.SizeDouble;
}

// SizeDouble counts half points. A size of 25 is written as 12.5pt, and as a subscript or
// superscript 24 becomes 12 points, reduced to 8pt.
QByteArray sizeText(const TCustomRVFontInfo& s) {
    if (s.SizeDouble < 1) {
        // Sizes below 1 are written in pixels with the sign turned round. For -24 the normal case
        // gives 24 * 96 / 144 = 16px. The reduced case takes -12 to -8 points, and 10.67 pixels
        // round to 11px.
        const int px = isSubSuper(s) ? -mulDiv(reducedSize(s.SizeDouble / 2), 96, 72)
                                     : -mulDiv(s.SizeDouble, 96, 144);
        return QByteArray::number(px) + "px";
    }
    if (isSubSuper(s)) return RVCSSPoints(reducedSize(s.SizeDouble / 2));
    return RVCSSPoints(s.SizeDouble / 2.0);
}

// An unspecified direction becomes "inherit", which lets a style undo an explicit direction set by
// its base.
QByteArray bidiText(TRVBiDiMode m) {
    return m == rvbdLeftToRight ? "ltr" : m == rvbdRightToLeft ? "rtl" : "inherit";
}

// An explicit subscript or superscript wins over a vertical shift. Of the shift only the sign
// counts, positive for up, and its amount is not carried into the CSS. Empty means the style asks
// for no vertical alignment.
QByteArray vAlignOf(const TCustomRVFontInfo& s) {
    if (s.SubSuperScriptType == rvsssSubscript) return "sub";
    if (s.SubSuperScriptType == rvsssSuperScript) return "super";
    if (s.VShift > 0) return "super";
    if (s.VShift < 0) return "sub";
    return {};
}

// Underlined, in the hover state also through the hover underline effect.
bool underlinedIn(const TCustomRVFontInfo& s, bool hover) {
    return s.Style.Has(fsUnderline) || (hover && s.HoverEffects.Has(rvheUnderline));
}

// Reports an underline only when it is plain, with no special type and no colour of its own. Any
// other underline is left to underlineBorderOf, so the two never draw the same line twice. The
// result is never empty, as "none" stands for no decoration.
QByteArray decorationOf(const TCustomRVFontInfo& s, bool hover = false) {
    QList<QByteArray> parts;
    if (underlinedIn(s, hover) && s.UnderlineType == rvutNormal && s.UnderlineColor == clNone &&
        s.HoverUnderlineColor == clNone)
        parts << "underline";
    if (s.Style.Has(fsStrikeOut)) parts << "line-through";
    if (s.StyleEx.Has(rvfsOverline)) parts << "overline";
    return parts.isEmpty() ? QByteArray("none") : parts.join(' ');
}

// The underline drawn as a bottom border ("border-bottom: dotted 1px #ff0000"), empty for a
// plain underline or a style that is not underlined.
QByteArray underlineBorderOf(const TCustomRVFontInfo& s, bool hover) {
    if (!underlinedIn(s, hover)) return {};
    TColor color = s.UnderlineColor;
    if (hover && s.HoverUnderlineColor != clNone) color = s.HoverUnderlineColor;
    QByteArray w;
    // A hover colour alone is enough to turn the underline into a border, in the normal state as
    // well. That border then has no colour of its own and takes the text colour, and only the
    // hover rule adds one.
    if (s.UnderlineType != rvutNormal || color != clNone || s.HoverUnderlineColor != clNone) {
        const int points = std::abs(s.SizeDouble) / 2;
        // The line grows with the font: 1px up to 22 points, 2px from 23 to 37, 3px from 38, and
        // so on every 15 points. A SizeDouble of 48 is 24 points and gives 2px, doubled to 4px for
        // a thick underline.
        const int one = points <= 22 ? 1 : (points - 23) / 15 + 2;
        auto px = [](const char* kind, int n) {
            return QByteArray(kind) + " " + QByteArray::number(n) + "px";
        };
        switch (s.UnderlineType) {
            case rvutNormal:
                w = px("solid", one);
                break;
            case rvutThick:
                w = px("solid", 2 * one);
                break;
            case rvutDouble:
                // No width is given, so the browser's default border width applies.
                w = "double";
                break;
            case rvutDotted:
                w = px("dotted", one);
                break;
            case rvutThickDotted:
                w = px("dotted", 2 * one);
                break;
            case rvutDashed:
            case rvutLongDashed:
            case rvutDashDotted:
            case rvutDashDotDotted:
                w = px("dashed", one);
                break;
            // The types not named above are drawn dashed at double width.
            default:
                w = px("dashed", 2 * one);
                break;
        }
    }
    // A colour set here implies that the block above filled w, so the border text always has a
    // line style before its colour.
    if (color != clNone) w += " " + RVHTMLColor(color);
    return w.isEmpty() ? QByteArray() : "border-bottom: " + w;
}

// The link's own hover colour, or else the one shared by the whole style collection. The result
// can still be clNone when neither is set.
TColor hoverColorOf(const TRVStyle& style, const TCustomRVFontInfo& s) {
    return s.HoverColor != clNone ? s.HoverColor : style.HoverColor;
}

// Spelling out "transparent" lets a style cancel a background that its base would otherwise show
// through.
QByteArray colorOrTransparent(TColor c) {
    return c == clNone ? QByteArray("transparent") : RVHTMLColor(c);
}

// A border needs both a line style and a colour. The width, padding and margin calculations all
// rely on this test, so a border with only one of the two takes up no room.
bool borderVisible(const TRVBorder& b) {
    return b.Style != rvbNone && b.Color != clNone;
}

int totalBorderWidth(const TRVBorder& b) {
    return borderVisible(b) ? b.TotalWidth() : 0;
}

bool sameRect(const TRVRect& a, const TRVRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

void boxOf(const TCustomRVParaInfo& s, TRVRect& p) {
    p = borderVisible(s.Border) ? s.Border.BorderOffsets : TRVRect{};
}

struct Margins {
    int t, r, b, l;
    bool operator==(const Margins&) const = default;
};

// Paragraph indents reach to the text, while a CSS margin ends at the border. The padding and
// border width are therefore taken off: an indent of 24 with padding 5 and a border of 1 leaves a
// margin of 18. Results below zero become 0, so a wide border can push the text further in than
// the indent asks.
Margins marginsOf(const TCustomRVParaInfo& s, const TRVRect& p) {
    const int bw = totalBorderWidth(s.Border);
    auto clamp = [](int v) { return v < 0 ? 0 : v; };
    return {clamp(s.SpaceBefore - p.Top - bw), clamp(s.RightIndent - p.Right - bw),
            clamp(s.SpaceAfter - p.Bottom - bw), clamp(s.LeftIndent - p.Left - bw)};
}

// Bullet recognition: "disc", "square", "circle" or empty.
QByteArray bulletType(const TRVListLevel& level) {
    const QString bullet =
        level.ListType == rvlstUnicodeBullet ? level.FormatStringW : level.FormatString;
    // Only a bullet of one UTF-16 unit can map to a CSS marker. Longer strings and characters that
    // need a surrogate pair give an empty result, and the rule then names no marker type.
    if (bullet.size() != 1) return {};
    const QString font = level.Font ? level.Font->Name : QStringLiteral("Arial");
    const char16_t c = bullet[0].unicode();
    if (font.compare(QLatin1String("Wingdings"), Qt::CaseInsensitive) == 0) {
        // Symbol fonts often have their characters at 0xF000 and up, so the low byte is used
        // there: 0xF06C becomes 0x6C and counts as a disc. Lower codes are compared as they are.
        const int b = c >= 0xF000 ? (c & 0xFF) : c;
        if (b == 0x6C || b == 0xAD || b == 0xAE) return "disc";
        if (b == 0x6E || b == 0xA7) return "square";
        if (b == 0x6D || b == 0xA1 || b == 0xA2 || b == 0xA3 || b == 0xA6) return "circle";
        return {};
    }
    if (font.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0) {
        const int b = c >= 0xF000 ? (c & 0xFF) : c;
        return b == 0xB7 ? QByteArray("disc") : QByteArray();
    }
    // For all other fonts the code is compared as plain Unicode. A level without a font is treated
    // as Arial and ends up here too.
    static const char16_t disc[] = {0x00B7, 0x2022, 0x2219, 0x25CF, 0x2B24, 0x2B2C, 0x2B2E};
    static const char16_t square[] = {0x2B1B, 0x2B1D, 0x25A0, 0x25AA,
                                      0x25AC, 0x25AE, 0x25FC, 0x25FE};
    static const char16_t circle[] = {0x006F, 0x004F, 0x0030, 0x25EF, 0x25E6,
                                      0x25CB, 0x2B2D, 0x2B2F, 0x2B55, 0x2B58};
    for (char16_t d : disc)
        if (c == d) return "disc";
    for (char16_t d : square)
        if (c == d) return "square";
    for (char16_t d : circle)
        if (c == d) return "circle";
    return {};
}

}  // namespace

// Keeps the texts unique and in order of arrival. False tells the caller that an equal text is
// already there, so no new rule is needed. A text keeps its index for good, since this only
// appends.
bool TRVHTMLListCSSList::Add(const QByteArray& text) {
    if (Find(text) >= 0) return false;
    items_.push_back(text);
    return true;
}

int TRVHTMLListCSSList::Find(const QByteArray& text) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == text) return int(i);
    return -1;
}

// Formats by hand with at most two decimals, so the decimal point is a dot in every locale.
// Trailing zeros are dropped: 12.5 gives "12.5pt", 0.05 gives "0.05pt" and 3 gives "3pt".
QByteArray RVCSSPoints(double value, bool withUnit) {
    const bool neg = value < 0;
    const double a = std::fabs(value);
    long long ip = (long long)a;
    long long hundredths = (long long)std::nearbyint((a - double(ip)) * 100.0);
    // Rounding can fill up the fraction: 2.999 gives 2 and 100 hundredths, which has to carry over
    // to 3.
    if (hundredths >= 100) {
        ++ip;
        hundredths -= 100;
    }
    // The sign is decided after rounding, so that -0.001 comes out as "0pt" and not "-0pt".
    QByteArray s = (neg && (ip || hundredths)) ? "-" : "";
    s += QByteArray::number(ip);
    if (hundredths != 0) {
        // Padding to two digits keeps 5 hundredths as ".05" where ".5" would be ten times as much.
        // At most one zero can be cut, because the value isn't 0 here.
        QByteArray d = QByteArray::number(hundredths).rightJustified(2, '0');
        if (d.endsWith('0')) d.chop(1);
        s += "." + d;
    }
    if (withUnit) s += "pt";
    return s;
}

// Twips and EMU become points, at 20 and 12700 to the point, so 720 twips give 36pt. Other units
// are taken as pixels at the collection's own resolution and rescaled to the 96 per inch of CSS:
// 10 pixels at 120 per inch give 8px.
QByteArray RVGetCSSSize(const TRVStyle& style, int value) {
    switch (style.Units) {
        case rvstuTwips:
            return RVCSSPoints(value / 20.0);
        case rvstuEMU:
            return RVCSSPoints(value / 12700.0);
        default:
            return QByteArray::number(mulDiv(value, 96, style.UnitsPixelsPerInch)) + "px";
    }
}

int RVGetAsHTMLPixels(const TRVStyle& style, int value) {
    int r;
    switch (style.Units) {
        case rvstuTwips:
            r = int(std::lround(value / 1440.0 * 96.0));
            break;
        case rvstuEMU:
            r = int(std::lround(value / 914400.0 * 96.0));
            break;
        default:
            return mulDiv(value, 96, style.UnitsPixelsPerInch);
    }
    // A small but nonzero length must not vanish: 5 twips are 0.33 pixels, round to 0 and are
    // raised to 1. The pixel case has already returned above without this step.
    if (r == 0 && value != 0) r = value > 0 ? 1 : -1;
    return r;
}

// Known fonts get a fixed list of fallbacks, matched without regard to case and written with the
// table's spelling. Symbol fonts are replaced by a list of fonts with wide Unicode coverage,
// without naming the original font. Any other name is encoded and quoted, with no fallback.
QByteArray RVCSSFontFamily(const QString& fontName, bool utf8) {
    static const char* const table[][2] = {
        {"Arial", "'Arial', 'Helvetica', sans-serif"},
        {"Trebuchet MS", "'Trebuchet MS', 'Helvetica', sans-serif"},
        {"Times New Roman", "'Times New Roman', 'Times', serif"},
        {"Verdana", "'Verdana', 'Geneva', sans-serif"},
        {"Tahoma", "'Tahoma', 'Geneva', sans-serif"},
        {"MS Sans Serif", "'MS Sans Serif', 'Geneva', sans-serif"},
        {"Arial Black", "'Arial Black', 'Gadget', sans-serif"},
        {"MS Serif", "'MS Serif', 'New York', serif"},
        {"Book Antiqua", "'Book Antiqua', 'Palatino', serif"},
        {"Palatino Linotype", "'Palatino Linotype', 'Palatino', serif"},
        {"Georgia", "'Georgia', serif"},
        {"Lucida Console", "'Lucida Console', 'Monaco', monospace"},
        {"Courier New", "'Courier New', 'Courier', monospace"},
        {"Comic Sans MS", "'Comic Sans MS', cursive"},
        {"Impact", "'Impact', 'Charcoal', fantasy"},
        {"Arial Unicode MS", "'Arial Unicode MS', 'Arial', 'Helvetica', sans-serif"},
    };
    for (const auto& row : table)
        if (fontName.compare(QLatin1String(row[0]), Qt::CaseInsensitive) == 0) return row[1];
    if (RVSymbolFontNo(fontName) >= 0)
        return "Symbola, 'Arial Unicode MS', 'Lucida Sans Unicode', 'Arial', 'Helvetica', "
               "sans-serif";
    return "'" + RVEncodeHTML(fontName, utf8, 0) + "'";
}

// Without a base b the style is written nearly whole, leaving out optional properties at their
// defaults. With a base, most properties appear only when they differ, so the result is complete
// only where the base rule applies as well. The order of the properties is fixed, and the text can
// be compared or reused as a string.
QByteArray RVTextStyleCSS(const TRVStyle& style, const TFontInfo& s, const TFontInfo* b,
                          bool multiline, bool utf8, bool link, const QByteArray& indent,
                          bool withDirection) {
    QByteArray out;
    Emitter put(out, multiline, indent);
    if (!b || sizeKey(*b) != sizeKey(s)) put("font-size: " + sizeText(s) + ";");
    if (s.Options.Has(rvteoHidden) && !(b && b->Options.Has(rvteoHidden))) put("display: none;");
    // Without a base, an unspecified direction is left out. With one, any difference is written,
    // and going back to unspecified gives "inherit".
    if (withDirection &&
        ((!b && s.BiDiMode != rvbdUnspecified) || (b && b->BiDiMode != s.BiDiMode)))
        put(" direction: " + bidiText(s.BiDiMode) + ";");
    if (!b || b->FontName.compare(s.FontName, Qt::CaseInsensitive) != 0)
        put("font-family: " + RVCSSFontFamily(s.FontName, utf8) + ";");
    if (!b || b->Style.Has(fsItalic) != s.Style.Has(fsItalic))
        put(QByteArray("font-style: ") + (s.Style.Has(fsItalic) ? "italic" : "normal") + ";");
    if (!b || b->Style.Has(fsBold) != s.Style.Has(fsBold))
        put(QByteArray("font-weight: ") + (s.Style.Has(fsBold) ? "bold" : "normal") + ";");
    if (!b || b->Color != s.Color) put("color: " + RVHTMLColor(s.Color) + ";");
    if ((!b && s.CharSpacing != 0) || (b && b->CharSpacing != s.CharSpacing))
        put("letter-spacing: " + RVGetCSSSize(style, s.CharSpacing) + ";");
    const bool caps = s.StyleEx.Has(rvfsAllCaps), bcaps = b && b->StyleEx.Has(rvfsAllCaps);
    if (caps && !bcaps) put("text-transform: uppercase;");
    // Capitals inherited from the base have to be switched off explicitly.
    if (!caps && bcaps) put("text-transform: none;");
    // Without a base the one-line form states the background even when there is none, as
    // "transparent". The multi-line form leaves it out.
    if ((!b && (s.BackColor != clNone || !multiline)) || (b && b->BackColor != s.BackColor))
        put("background-color: " + colorOrTransparent(s.BackColor) + ";");
    const QByteArray va = vAlignOf(s);
    if (!va.isEmpty() && (!b || vAlignOf(*b) != va)) put("vertical-align: " + va + ";");
    const QByteArray deco = decorationOf(s);
    // Browsers underline links by default, so a link without decoration needs an explicit "none"
    // even when its base has the same value.
    if (!b || decorationOf(*b) != deco || (link && deco == "none"))
        put("text-decoration: " + deco + ";");
    const QByteArray border = underlineBorderOf(s, false);
    if (!border.isEmpty() && (!b || underlineBorderOf(*b, false) != border)) put(border + ";");
    return out;
}

QByteArray RVParaStyleCSS(const TRVStyle& style, const TCustomRVParaInfo& s,
                          const TCustomRVParaInfo* b, bool multiline, bool ignoreLeftAlign,
                          bool ignoreStartIndents, TRVBiDiMode mainDir, const QByteArray& indent,
                          bool withDirection) {
    QByteArray out;
    Emitter put(out, multiline, indent);
    // Indexed by the alignment value, so the order must follow the enumeration. Two alignments
    // share "justify" and are told apart by text-justify below.
    static const char* const align[] = {"left", "right", "center", "justify", "justify"};
    // ignoreLeftAlign leaves out left alignment only when there is no base. Against a base with
    // another alignment it still has to be written.
    if ((!b && !(s.Alignment == rvaLeft && ignoreLeftAlign)) ||
        (b && b->Alignment != s.Alignment)) {
        put(QByteArray("text-align: ") + align[s.Alignment] + ";");
        // Written only against a base, where a "distribute" might have to be overridden. A style
        // written whole has nothing to override.
        if (s.Alignment == rvaJustify && b) put("text-justify: inter-word;");
        if (s.Alignment == rvaDistribute) put("text-justify: distribute;");
    }
    // The alignment of the last line matters only for the two justified kinds. It is repeated when
    // the alignment itself changed, even if both styles have the same last-line value.
    if ((s.Alignment == rvaJustify || s.Alignment == rvaDistribute) &&
        (!b || b->Alignment != s.Alignment || b->LastLineAlignment != s.LastLineAlignment)) {
        static const char* const last[] = {"auto", "left", "right", "center", "justify"};
        put(QByteArray("text-align-last: ") + last[s.LastLineAlignment] + ";");
    }
    if (withDirection &&
        ((!b && s.BiDiMode != rvbdUnspecified) || (b && b->BiDiMode != s.BiDiMode)))
        put("direction: " + bidiText(s.BiDiMode) + ";");
    if (!ignoreStartIndents && (!b || b->FirstIndent != s.FirstIndent))
        put("text-indent: " + RVGetCSSSize(style, s.FirstIndent) + ";");
    if (s.LineSpacingType == rvlsPercent) {
        if ((!b && s.LineSpacing != 100) ||
            (b && (b->LineSpacingType != s.LineSpacingType || b->LineSpacing != s.LineSpacing))) {
            // Percent becomes a factor without a unit, so line height scales with the font: 150
            // gives 1.50. The two-digit remainder matters for 105, which must give 1.05 and not
            // 1.5.
            char buf[32];
            std::snprintf(buf, sizeof buf, "line-height: %d.%.2d;", s.LineSpacing / 100,
                          s.LineSpacing % 100);
            put(buf);
        }
    } else if (s.LineSpacingType != rvlsSpaceBetween) {
        if (!b || b->LineSpacingType != s.LineSpacingType || b->LineSpacing != s.LineSpacing)
            put("line-height: " + RVGetCSSSize(style, s.LineSpacing) + ";");
    }
    // The "on" text is written whenever the option is set, even if the base has it too. The "off"
    // text appears only to cancel an option the base has.
    auto flag = [&](TRVParaOption o, const char* on, const char* off) {
        if (s.Options.Has(o))
            put(on);
        else if (b && b->Options.Has(o))
            put(off);
    };
    // code keeps its spaces, as <pre> does
    if (RVHasCodeMark(s))
        put("white-space: pre;");
    else
        flag(rvpaoNoWrap, "white-space: nowrap;", "white-space: normal;");
    flag(rvpaoKeepLinesTogether, "page-break-inside: avoid;", "page-break-inside: auto;");
    flag(rvpaoKeepWithNext, "page-break-after: avoid;", "page-break-after: auto;");
    if (s.Options.Has(rvpaoWidowOrphanControl)) {
        put("widows: 2;");
        put("orphans: 2;");
    } else if (b && b->Options.Has(rvpaoWidowOrphanControl)) {
        // One line each lifts the restriction that the base rule set to two.
        put("widows: 1;");
        put("orphans: 1;");
    }
    // Gathers the padding: first the offsets of a visible border, then those of the background.
    // The margins below are computed from it, so it must be complete by then.
    TRVRect p;
    if (borderVisible(s.Border)) {
        put("border-color: " + RVHTMLColor(s.Border.Color) + ";");
        put(QByteArray("border-style: ") + (s.Border.Style == rvbSingle ? "solid" : "double") +
            ";");
        put("border-width: " + RVGetCSSSize(style, totalBorderWidth(s.Border)) + ";");
        const auto& v = s.Border.VisibleBorders;
        // The hidden sides must follow the three lines above, which set the line on all four sides
        // and would bring them back.
        if (!v.Top) put("border-top: none;");
        if (!v.Right) put("border-right: none;");
        if (!v.Bottom) put("border-bottom: none;");
        if (!v.Left) put("border-left: none;");
        p = s.Border.BorderOffsets;
    } else if (b && borderVisible(b->Border)) {
        put("border: none;");
    }
    const TColor bg = s.Background.Color;
    if ((!b && bg != clNone) || (b && b->Background.Color != bg))
        put("background: " + colorOrTransparent(bg) + ";");
    if (bg != clNone && ((!b && s.Background.Opacity != 100000) ||
                         (b && b->Background.Opacity != s.Background.Opacity))) {
        if (s.Background.Opacity == 100000) {
            put("background-color: " + RVHTMLColor(bg) + ";");
        } else {
            // The red part sits in the lowest byte, then green, then blue. An opacity of 50000 out
            // of 100000 gives an alpha of 0.5. This line comes after the "background" shorthand,
            // which would otherwise reset the colour to opaque.
            const TColor rgb = RVColorToRGB(bg);
            put("background-color: rgba(" + QByteArray::number(rgb & 0xFF) + "," +
                QByteArray::number((rgb >> 8) & 0xFF) + "," +
                QByteArray::number((rgb >> 16) & 0xFF) + "," +
                RVCSSPoints(s.Background.Opacity / 100000.0, false) + ");");
        }
    }
    if (bg != clNone) {
        const TRVRect& o = s.Background.BorderOffsets;
        // Border and background share one CSS padding, so each side takes the larger offset and
        // not the sum: 5 for the border and 8 for the background give 8.
        p.Left = std::max(p.Left, o.Left);
        p.Top = std::max(p.Top, o.Top);
        p.Right = std::max(p.Right, o.Right);
        p.Bottom = std::max(p.Bottom, o.Bottom);
    }
    TRVRect pb;
    if (b) boxOf(*b, pb);
    if (!b || !sameRect(pb, p))
        put("padding: " + RVGetCSSSize(style, p.Top) + " " + RVGetCSSSize(style, p.Right) + " " +
            RVGetCSSSize(style, p.Bottom) + " " + RVGetCSSSize(style, p.Left) + ";");
    const Margins m = marginsOf(s, p);
    if (!(b && marginsOf(*b, pb) == m)) {
        // The margin on the starting side and the first-line indent are left out in this mode. The
        // remaining sides have to be written one by one, because the "margin" shorthand would set
        // the starting side as well.
        if (ignoreStartIndents) {
            // The paragraph's own direction decides which side is the start, and mainDir steps in
            // when it has none. Right to left the start is the right side, so the left margin is
            // written and the right one left out.
            const TRVBiDiMode dir = s.BiDiMode != rvbdUnspecified ? s.BiDiMode : mainDir;
            const bool rtl = dir == rvbdRightToLeft;
            if (rtl) put("margin-left: " + RVGetCSSSize(style, m.l) + ";");
            put("margin-top: " + RVGetCSSSize(style, m.t) + ";");
            if (!rtl) put("margin-right: " + RVGetCSSSize(style, m.r) + ";");
            put("margin-bottom: " + RVGetCSSSize(style, m.b) + ";");
        } else {
            put("margin: " + RVGetCSSSize(style, m.t) + " " + RVGetCSSSize(style, m.r) + " " +
                RVGetCSSSize(style, m.b) + " " + RVGetCSSSize(style, m.l) + ";");
        }
    }
    return out;
}

// The two indents decide where the marker goes. With onlyListType just the marker type is
// returned, which is empty for types without a CSS name here. The full form always has its indents
// and margins, so it is never empty.
QByteArray RVListLevelCSS(const TRVStyle& style, const TRVListLevel& level,
                          const TRVListLevel* previous, TRVBiDiMode dir, bool onlyListType) {
    QByteArray t;
    switch (level.ListType) {
        case rvlstBullet:
        case rvlstUnicodeBullet:
            t = bulletType(level);
            break;
        case rvlstDecimalLeadingZero:
            t = "decimal-leading-zero";
            break;
        case rvlstLowerAlpha:
            t = "lower-alpha";
            break;
        case rvlstUpperAlpha:
            t = "upper-alpha";
            break;
        case rvlstLowerRoman:
            t = "lower-roman";
            break;
        case rvlstUpperRoman:
            t = "upper-roman";
            break;
        case rvlstLowerGreek:
            t = "lower-greek";
            break;
        // Plain decimal and the remaining types get no type text and keep whatever marker the list
        // already has.
        default:
            break;
    }
    const QByteArray typeText = t.isEmpty() ? QByteArray() : "list-style-type: " + t + ";";
    if (onlyListType) return typeText;
    // Nested lists add up their margins, so only the step from the level above is written: 48
    // under a level at 24 gives 24. The first level has nothing above it and uses its whole
    // indent.
    QByteArray left = RVGetCSSSize(style, level.LeftIndent - (previous ? previous->LeftIndent : 0));
    QByteArray right = "0";
    // The swap moves the indent to the right side. Both margins below are built from these two
    // values, so it has to happen first.
    if (dir == rvbdRightToLeft) std::swap(left, right);
    const QByteArray tail = typeText.isEmpty() ? QByteArray() : " " + typeText;
    // A marker that starts left of the text hangs outside it, and the first line keeps its own
    // indent. Otherwise the marker is part of the line, and the indent is the distance from text
    // to marker: 36 with a left indent of 24 gives 12.
    if (level.MarkerIndent < level.LeftIndent)
        return "text-indent: " + RVGetCSSSize(style, level.FirstIndent) +
               "; padding: 0; margin: 0 " + right + " 0 " + left +
               "; list-style-position: outside;" + tail;
    return "text-indent: " + RVGetCSSSize(style, level.MarkerIndent - level.LeftIndent) +
           "; padding: 0; margin: 0 " + right + " 0 " + left + "; list-style-position: inside;" +
           tail;
}

// Writes bold and italic only when set, but size and colour each time. Decorations are joined into
// one property, since a second text-decoration would replace the first.
QByteArray RVMarkerFontCSS(const TRVMarkerFont& font, bool withFamily, bool utf8) {
    QList<QByteArray> parts;
    if (font.Style.Has(fsBold)) parts << "font-weight: bold;";
    if (font.Style.Has(fsItalic)) parts << "font-style: italic;";
    parts << "font-size: " + QByteArray::number(font.Size) + "pt;";
    if (withFamily) parts << "font-family: " + RVCSSFontFamily(font.Name, utf8) + ";";
    QByteArray s = parts.join(' ');
    QList<QByteArray> deco;
    if (font.Style.Has(fsUnderline)) deco << "underline";
    if (font.Style.Has(fsStrikeOut)) deco << "line-through";
    if (!deco.isEmpty()) s += " text-decoration: " + deco.join(' ') + ";";
    s += " color: " + RVHTMLColor(font.Color) + ";";
    return s;
}

// levelNo must be a valid index into the list's levels, as it isn't checked here. Depending on the
// options the result describes either the marker as a text span or the list level itself.
QByteArray RVListRuleText(const TRVStyle& style, const TRVListInfo& list, int levelNo,
                          TRVSaveCSSOptions options) {
    const TRVListLevel& level = list.Levels[size_t(levelNo)];
    if (options.Has(rvcssMarkersAsText)) {
        const auto k = level.ListType;
        // Picture markers have no text to style. The empty result tells RVSaveListsCSS to skip the
        // level.
        if (k == rvlstPicture || k == rvlstImageList || k == rvlstImageListCounter) return {};
        QByteArray s =
            RVMarkerFontCSS(level.Font.value_or(TRVMarkerFont{}), true, options.Has(rvcssUTF8));
        // The room from the marker to the text of the first line. With a left indent of 48, no
        // first indent and a marker at 24 this is 24, which becomes the least width of the marker
        // box. The box would inherit the paragraph's text-indent, so that is set to zero.
        const int w = level.LeftIndent + level.FirstIndent - level.MarkerIndent;
        if (w > 0)
            s += " display: inline-block; text-indent: " + RVGetCSSSize(style, 0) +
                 "; min-width: " + RVGetCSSSize(style, w) + ";";
        return s;
    }
    return RVListLevelCSS(style, level, levelNo > 0 ? &list.Levels[size_t(levelNo - 1)] : nullptr,
                          rvbdUnspecified, false);
}

// Equal texts from different lists share one rule. When coll starts empty and out is given, the
// number in the selector equals the index of the text in coll, so Find can later lead back to the
// rule. Without out the collection is filled but nothing is written.
void RVSaveListsCSS(const TRVStyle& style, QByteArray* out, TRVHTMLListCSSList& coll,
                    TRVSaveCSSOptions options, const QByteArray& title) {
    int rule = 0;
    bool titled = false;
    for (const TRVListInfo& list : style.ListStyles) {
        for (int i = 0; i < int(list.Levels.size()); ++i) {
            const QByteArray text = RVListRuleText(style, list, i, options);
            if (options.Has(rvcssMarkersAsText) && text.isEmpty()) continue;
            if (coll.Add(text) && out) {
                // The title waits for the first rule, so a sheet without list rules has no empty
                // section.
                if (!titled) *out += title + CRLF;
                titled = true;
                *out += (options.Has(rvcssMarkersAsText) ? "span.bullet" : ".list") +
                        QByteArray::number(rule) + " {" + text + "}" + CRLF;
                ++rule;
            }
        }
    }
}

// Style 0 plays a special part in both sections: unless the options or its own settings prevent
// it, it is written under element selectors such as "body" and "p", and the other styles are
// written as differences from it.
QByteArray RVStyleCSS(const TRVStyle& style, TRVSaveCSSOptions options, const QByteArray& indent) {
    const bool utf8 = options.Has(rvcssUTF8);
    const bool noDef = options.Has(rvcssNoDefCSSStyle);
    QByteArray out = "/* ========== Text Styles ========== */" + CRLF;
    const TColor c0 = style.TextStyles.empty() ? clWindowText : style.TextStyles[0].Color;
    out += "hr { color: " + RVHTMLColor(c0) + "}" + CRLF;
    const int nt = int(style.TextStyles.size());
    for (int n = 0; n < nt; ++n) {
        const TFontInfo& s = style.TextStyles[size_t(n)];
        // Only the rule of style 0 is left out. Later styles can still use it as their base, so
        // its properties must then reach the page in some other way.
        if (n == 0 && options.Has(rvcssDefault0Style)) continue;
        const QByteArray c =
            s.Standard ? " /* " + RVEncodeHTML(s.StyleName, utf8, style.DefCodePage) + " */"
                       : QByteArray();
        const QByteArray num = QByteArray::number(n);
        // A link or a background colour in style 0 must not spread to the whole page, so in these
        // cases it gets an ordinary class selector.
        if (n != 0 || s.Jump || s.BackColor != clNone || noDef)
            out += (s.Jump ? "a.rvts" + num + ", span.rvts" + num : "span.rvts" + num) + c + CRLF;
        else
            out += "body, table, span.rvts0" + c + CRLF;
        const TFontInfo* base = nullptr;
        const TFontInfo& t0 = style.TextStyles[0];
        // A valid base style of its own comes first, but only with rvcssOnlyDifference. Otherwise
        // style 0 is the base, under the same conditions that put it on "body" above. The two
        // tests must stay in step, or differences would be taken from values the page doesn't
        // have.
        if (options.Has(rvcssOnlyDifference) && s.BaseStyleNo >= 0 && s.BaseStyleNo < nt)
            base = &style.TextStyles[size_t(s.BaseStyleNo)];
        else if (n > 0 && !t0.Jump && t0.BackColor == clNone && !noDef)
            base = &t0;
        out += "{" + CRLF +
               RVTextStyleCSS(style, s, base, true, utf8, s.Jump, indent,
                              !options.Has(rvcssNoDirection)) +
               "}" + CRLF;
        const TColor hc = hoverColorOf(style, s);
        if (s.Jump && (hc != clNone || s.HoverBackColor != clNone || !s.HoverEffects.Empty())) {
            QByteArray hover;
            Emitter put(hover, true, indent);
            // A base that isn't a link has no hover rule to build on, so hover values that are set
            // are then written even if they equal the base's.
            const bool baseLink = base && base->Jump;
            if ((!baseLink && hc != clNone) || (base && hoverColorOf(style, *base) != hc))
                put("color: " + RVHTMLColor(hc) + ";");
            if ((!baseLink && s.HoverBackColor != clNone) ||
                (base && base->HoverBackColor != s.HoverBackColor))
                put("background-color: " + RVHTMLColor(s.HoverBackColor) + ";");
            const bool hu = s.HoverEffects.Has(rvheUnderline);
            if ((!baseLink && hu) || (base && base->HoverEffects.Has(rvheUnderline) != hu))
                put("text-decoration: " + decorationOf(s, true) + ";");
            // The border is needed again only when the hover state has its own underline colour.
            // Otherwise the one from the normal rule stays in effect.
            if (underlinedIn(s, true) && s.HoverUnderlineColor != clNone) {
                const QByteArray border = underlineBorderOf(s, true);
                if (!border.isEmpty()) put(border + ";");
            }
            out += "a.rvts" + num + ":hover" + CRLF + "{" + CRLF + hover + "}" + CRLF;
        }
    }
    out += "/* ========== Para Styles ========== */" + CRLF;
    const int np = int(style.ParaStyles.size());
    for (int n = 0; n < np; ++n) {
        const TParaInfo& s = style.ParaStyles[size_t(n)];
        const QByteArray c =
            (s.Standard && !s.StyleName.isEmpty())
                ? " /* " + RVEncodeHTML(s.StyleName, utf8, style.DefCodePage) + " */"
                : QByteArray();
        if (n != 0 || noDef)
            out += ".rvps" + QByteArray::number(n) + c + CRLF;
        else
            out += "p,ul,ol" + c + CRLF;
        const TCustomRVParaInfo* base = nullptr;
        // Outline levels 1 to 6 get no base and are written whole, even with rvcssOnlyDifference.
        // Other paragraphs follow the order used for text styles.
        if (s.OutlineLevel < 1 || s.OutlineLevel > 6) {
            if (options.Has(rvcssOnlyDifference) && s.BaseStyleNo >= 0 && s.BaseStyleNo < np)
                base = &style.ParaStyles[size_t(s.BaseStyleNo)];
            else if (n >= 1 && !noDef)
                base = &style.ParaStyles[0];
        }
        out += "{" + CRLF +
               RVParaStyleCSS(style, s, base, true, options.Has(rvcssIgnoreLeftAlignment), false,
                              rvbdUnspecified, indent, !options.Has(rvcssNoDirection)) +
               "}" + CRLF;
    }
    // A new collection for each sheet, so list rules are numbered from 0.
    TRVHTMLListCSSList lists;
    RVSaveListsCSS(style, &out, lists, options, "/* ========== Lists ========== */");
    return out;
}

// The sheet is built in memory and handed over in one write. The device must already be open for
// writing and stays open.
void RVSaveCSSToStream(const TRVStyle& style, QIODevice& stream, TRVSaveCSSOptions options,
                       const QByteArray& indent) {
    stream.write(RVStyleCSS(style, options, indent));
}

}  // namespace fxn
