/*
 * Turns document items into WordprocessingML markup appended to a byte array. Small helpers escape
 * text, convert colours and lengths, and write font and paragraph properties; BodyWriter uses them
 * while it walks the items of one document, opening and closing paragraphs, hyperlinks, direction
 * overrides and runs as the items require. Notes and text boxes lead back into the same walk with
 * the shared TRVDocXSavingData, which carries the counters, the property caches, the relationship
 * catalogs and the part being written. Items have to be written in document order, because list
 * restarts, note numbers and object ids come from counters that move forward as the text grows.
 * The functions at the end wrap the walk into a whole part and add the section properties.
 */
#include "richtext/RVDocXBody.h"

#include <QBuffer>
#include <algorithm>
#include <cmath>

#include "richtext/RVCSS.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXBoxes.h"
#include "richtext/RVDocXTables.h"
#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVRTFItems.h"
#include "richtext/RVRTFSave.h"
#include "richtext/RVSafeText.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Leaves out what XML cannot hold: control characters but TAB (and line ends when kept),
// U+FFFE, U+FFFF and unpaired surrogates. Text without such characters (nearly all) comes
// back shared, uncopied.
QString cleanXMLChars(const QString& s, bool keepLineEnds) {
    // Tests a unit together with its neighbour in the source string, so both halves of a valid
    // surrogate pair pass and a half standing alone fails. A high half at the very end of the
    // string, or a low half at index 0, has no partner and is dropped.
    const auto bad = [&](qsizetype i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c))
            return !(i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()));
        if (QChar::isLowSurrogate(c)) return !(i > 0 && QChar::isHighSurrogate(s[i - 1].unicode()));
        // TAB passes in every mode, while LF and CR pass only when the caller keeps line ends.
        // Everything else below 32 is left out.
        const bool control = c < 32 && c != 9 && !(keepLineEnds && (c == 10 || c == 13));
        return control || c == 0xFFFE || c == 0xFFFF;
    };
    qsizetype i = 0;
    while (i < s.size() && !bad(i)) ++i;
    if (i == s.size()) return s;
    // The units before i are already known to be good and are copied in one go. The loop goes on
    // testing s, not r, so the surrogate checks still see the original neighbours after something
    // was dropped.
    QString r = s.left(i);
    r.reserve(s.size());
    for (; i < s.size(); ++i)
        if (!bad(i)) r += s[i];
    return r;
}

// Cleans the text, converts it to UTF-8 and then replaces markup characters byte by byte. Working
// on bytes is sound because every byte of a multi-byte UTF-8 character is 0x80 or above and can't
// be mistaken for an ASCII character. Quotes and apostrophes become entities only for attribute
// values.
QByteArray escape(const QString& s, bool attr, bool keepLineEnds = false) {
    const QByteArray u = cleanXMLChars(s, keepLineEnds).toUtf8();
    const auto entity = [attr](char c) -> const char* {
        switch (c) {
            case '&':
                return "&amp;";
            case '>':
                return "&gt;";
            case '<':
                return "&lt;";
            case '"':
                return attr ? "&quot;" : nullptr;
            case '\'':
                return attr ? "&apos;" : nullptr;
            default:
                return nullptr;
        }
    };
    qsizetype i = 0;
    while (i < u.size() && !entity(u[i])) ++i;
    if (i == u.size()) return u;
    QByteArray r;
    r.reserve(u.size() + 16);
    // Marks the start of the stretch not yet copied. For "a<b" the loop stops at i = 1, appends
    // "a" and "&lt;" and sets from to 2; the append after the loop then adds the remaining "b".
    qsizetype from = 0;
    for (; i < u.size(); ++i) {
        const char* e = entity(u[i]);
        if (!e) continue;
        r.append(u.constData() + from, i - from);
        r += e;
        from = i + 1;
    }
    r.append(u.constData() + from, u.size() - from);
    return r;
}

}  // namespace

QByteArray MakeOOXMLText(const QString& s) {
    return escape(s, false);
}
QByteArray MakeOOXMLAttrText(const QString& s) {
    return escape(s, true);
}
// Differs from MakeOOXMLText only in letting CR and LF through; the other control characters are
// still dropped.
QByteArray MakeOOXMLMultiLineText(const QString& s) {
    return escape(s, false, true);
}

// Escapes for an attribute first and percent-encodes afterwards, which leaves the entities intact
// since they hold none of the encoded characters. With percentEncoded false, "a b+c" gives
// "a%20b%2Bc"; with true, the "+" and any "%" stay as they are, so existing escapes aren't encoded
// a second time.
QByteArray MakeOOXMLURL(const QString& s, bool percentEncoded) {
    const QByteArray e = escape(s, true);
    QByteArray r;
    r.reserve(e.size());
    for (char c : e) {
        const bool enc =
            c == '\n' || c == '\r' || c == ' ' || (!percentEncoded && (c == '%' || c == '+'));
        if (enc)
            r += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        else
            r += c;
    }
    return r;
}

// Prints the low byte of the colour value first, so 0x336699 becomes "996633". With allowAuto,
// clWindowText and clNone give "auto" instead of digits; callers whose target takes only a hex
// colour pass false.
QByteArray OOXMLColor(TColor color, bool allowAuto) {
    if (allowAuto && (color == clWindowText || color == clNone)) return "auto";
    const quint32 rgb = quint32(RVColorToRGB(color));
    // Six hex digits and the terminating zero.
    char buf[7];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return buf;
}

// The off state is written out as w:val="0" and not left out, because an absent element would let
// a value inherited from a style show through.
QByteArray OOXMLOnOffProp(const char* name, bool on) {
    return QByteArray("<w:") + name + (on ? "/>" : " w:val=\"0\"/>");
}
QByteArray OOXMLValProp(const char* name, const QByteArray& value) {
    return QByteArray("<w:") + name + " w:val=\"" + value + "\"/>";
}
QByteArray OOXMLIntProp(const char* name, qint64 value) {
    return OOXMLValProp(name, QByteArray::number(value));
}
// The one font name is set for all four script classes, so a reader doesn't pick another font for
// complex or East Asian characters. The space before the equals sign in w:cs is legal XML.
QByteArray OOXMLFontsProp(const QString& fontName) {
    const QByteArray n = MakeOOXMLAttrText(fontName);
    return "<w:rFonts w:ascii=\"" + n + "\" w:hAnsi=\"" + n + "\" w:cs =\"" + n +
           "\" w:eastAsia=\"" + n + "\"/>";
}

QByteArray OOXMLTextElement(const char* name, const QString& text, bool preserve) {
    QByteArray r = "<";
    r += name;
    // Without xml:space="preserve" a reader may trim spaces at the ends of the text, which would
    // join words that meet at a run boundary. The preserve argument forces the attribute when the
    // text has no such spaces.
    if (preserve || text.startsWith(u' ') || text.endsWith(u' ')) r += " xml:space=\"preserve\"";
    r += '>';
    r += MakeOOXMLText(text);
    r += "</";
    r += name;
    r += '>';
    return r;
}

// Splits the text at tabs and line breaks, which are elements of their own inside a run. "a", TAB,
// "b", CR LF, "c" becomes a text element for "a", w:tab, text "b", one w:br and text "c". Text
// without such characters, including an empty string, becomes a single w:t.
QByteArray OOXMLRunText(const QString& text, bool preserve) {
    const auto special = [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\r' || c == QChar(0x2028);
    };
    if (std::none_of(text.begin(), text.end(), special))
        return OOXMLTextElement("w:t", text, preserve);
    QByteArray r;
    qsizetype from = 0;
    // Runs one step past the last character so that the final piece is flushed by the same code as
    // the others. Empty pieces, as between two tabs, write no text element.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !special(text[i])) continue;
        if (i > from) r += OOXMLTextElement("w:t", text.mid(from, i - from), preserve);
        from = i + 1;
        if (i == text.size()) break;
        if (text[i] == u'\t') {
            r += "<w:tab/>";
        } else {
            // Counts CR LF as one break: both i and from step over the LF, so it neither makes a
            // second w:br nor ends up in the next piece.
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i, ++from;
            r += "<w:br/>";
        }
    }
    return r;
}

// Converts a length in the style's units to twips, 1440 to the inch. Without a style the length is
// taken as pixels at 96 per inch, so 96 gives 1440. An EMU length is divided by 635, the number of
// EMU in a twip; pixel lengths use the style's own resolution, kept at 1 or more to avoid dividing
// by zero.
qint64 OOXMLTwips(const TRVStyle* style, int length) {
    if (!style) return std::llround(double(length) * 1440.0 / 96.0);
    switch (style->Units) {
        case rvstuTwips:
            return length;
        case rvstuEMU:
            return std::llround(double(length) / 635.0);
        default:
            return std::llround(double(length) * 1440.0 /
                                double(std::max(1, style->UnitsPixelsPerInch)));
    }
}

// The same conversion to EMU, 914400 to the inch. One pixel at 96 per inch gives 9525, and twips
// convert exactly. Results are 64-bit because a large length times 635 would not fit an int.
qint64 OOXMLEMU(const TRVStyle* style, int length) {
    if (!style) return std::llround(double(length) * 914400.0 / 96.0);
    switch (style->Units) {
        case rvstuTwips:
            return qint64(length) * 635;
        case rvstuEMU:
            return length;
        default:
            return std::llround(double(length) * 914400.0 /
                                double(std::max(1, style->UnitsPixelsPerInch)));
    }
}

namespace {

QByteArray num(qint64 v) {
    return QByteArray::number(v);
}

// Eighths of a point of a style length.
qint64 eighths(const TRVStyle& st, int length) {
    // A twip is a twentieth of a point, hence 8/20: 20 twips give 8 eighths, and 15 twips (one
    // pixel at 96 per inch) give 6.
    return std::llround(double(OOXMLTwips(&st, length)) * 8.0 / 20.0);
}

// The table is indexed by the enum's ordinal, so its order has to follow TRVUnderlineType. A value
// outside the table falls back to "single".
const char* underlineType(TRVUnderlineType t) {
    static const char* const names[] = {"single",         "thick",   "double",       "dotted",
                                        "dottedHeavy",    "dash",    "dashedHeavy",  "dashLong",
                                        "dashLongHeavy",  "dotDash", "dashDotHeavy", "dotDotDash",
                                        "dashDotDotHeavy"};
    const int i = int(t);
    return i >= 0 && i < int(std::size(names)) ? names[i] : "single";
}

}  // namespace

// Writes the properties named in p, with their values taken from f. The set decides what is
// written, so a property that is in p but switched off in f still gives an explicit off element,
// which lets a run cancel what its style turned on.
QByteArray OOXMLFontInfoProps(const TRVStyle& st, const TCustomRVFontInfo& f,
                              TRVFontInfoProperties p) {
    QByteArray r;
    if (p.Has(rvfiFontName)) r += OOXMLFontsProp(f.FontName);
    if (p.Has(rvfiBold)) r += OOXMLOnOffProp("b", f.Style.Has(fsBold));
    if (p.Has(rvfiItalic)) r += OOXMLOnOffProp("i", f.Style.Has(fsItalic));
    if (p.Has(rvfiStrikeout)) r += OOXMLOnOffProp("strike", f.Style.Has(fsStrikeOut));
    const bool underlined = f.Style.Has(fsUnderline);
    // A change of underline type matters only when the text is underlined, so for plain text the
    // type alone writes nothing. Switching the underline off gives "none".
    if (p.Has(rvfiUnderline) || (underlined && p.Has(rvfiUnderlineType))) {
        if (underlined) {
            r += QByteArray("<w:u w:val=\"") + underlineType(f.UnderlineType) + '"';
            if (p.Has(rvfiUnderlineColor))
                r += " w:color=\"" + OOXMLColor(f.UnderlineColor, true) + '"';
            r += "/>";
        } else {
            r += "<w:u w:val=\"none\"/>";
        }
    } else if (p.Has(rvfiUnderlineColor)) {
        // Reached when only the colour is to be written. The element then carries no w:val,
        // leaving the kind of underline to whatever the run inherits.
        r += "<w:u w:color=\"" + OOXMLColor(f.UnderlineColor, true) + "\"/>";
    }
    if (p.Has(rvfiAllCaps)) r += OOXMLOnOffProp("caps", f.StyleEx.Has(rvfsAllCaps));
    if (p.Has(rvfiSubSuperScriptType))
        r += OOXMLValProp("vertAlign", f.SubSuperScriptType == rvsssSubscript     ? "subscript"
                                       : f.SubSuperScriptType == rvsssSuperScript ? "superscript"
                                                                                  : "baseline");
    // w:sz counts half-points and SizeDouble goes in unscaled, so 24 stands for a 12 point font.
    // The sign is dropped.
    if (p.Has(rvfiSize)) r += OOXMLIntProp("sz", std::abs(qint64(f.SizeDouble)));
    if (p.Has(rvfiCharScale)) r += OOXMLIntProp("w", f.CharScale);
    if (p.Has(rvfiCharSpacing)) r += OOXMLIntProp("spacing", OOXMLTwips(&st, f.CharSpacing));
    // The shift is a percentage of the font size and w:position also counts half-points:
    // SizeDouble 24 with VShift 25 gives 6, a rise of 3 points. A negative VShift gives a negative
    // position, which lowers the text.
    if (p.Has(rvfiVShift))
        r += OOXMLIntProp("position",
                          std::llround(std::abs(double(f.SizeDouble)) * f.VShift / 100.0));
    if (p.Has(rvfiColor)) r += OOXMLValProp("color", OOXMLColor(f.Color, true));
    if (p.Has(rvfiBackColor))
        r += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + OOXMLColor(f.BackColor, true) +
             "\"/>";
    if (p.Has(rvfiBiDiMode)) r += OOXMLOnOffProp("rtl", f.BiDiMode == rvbdRightToLeft);
    return r;
}

// Writes the paragraph properties named in props. Tabs at or before minTab are written as cleared.
// When inherited is given, it holds the tabs of the paragraph's style template, and those missing
// from the paragraph's own list are cleared as well.
QByteArray OOXMLParaInfoProps(const TRVStyle& st, const TCustomRVParaInfo& p,
                              TRVParaInfoProperties props, int minTab,
                              const std::vector<TRVTabInfo>* inherited) {
    QByteArray r;
    if (props.Has(rvpiAlignment)) {
        // Indexed by the ordinal of the alignment, so the order has to follow that enum; other
        // values give "left".
        static const char* const jc[] = {"left", "right", "center", "both", "distribute"};
        const int a = int(p.Alignment);
        r += OOXMLValProp("jc", a >= 0 && a < 5 ? jc[a] : "left");
    }
    // Levels count from 1 here and from 0 in the file: level 1 is written as 0 and level 9 as 8. A
    // level outside 1 to 9 writes no element.
    if (props.Has(rvpiOutlineLevel) && p.OutlineLevel > 0 && p.OutlineLevel <= 9)
        r += OOXMLIntProp("outlineLvl", p.OutlineLevel - 1);
    if (props.Has(rvpiKeepLinesTogether))
        r += OOXMLOnOffProp("keepLines", p.Options.Has(rvpaoKeepLinesTogether));
    if (props.Has(rvpiKeepWithNext))
        r += OOXMLOnOffProp("keepNext", p.Options.Has(rvpaoKeepWithNext));
    if (props.Has(rvpiWidowOrphanControl))
        r += OOXMLOnOffProp("widowControl", p.Options.Has(rvpaoWidowOrphanControl));
    if (props.Has(rvpiLeftIndent) || props.Has(rvpiRightIndent) || props.Has(rvpiFirstIndent)) {
        r += "<w:ind";
        if (props.Has(rvpiLeftIndent)) r += " w:left=\"" + num(OOXMLTwips(&st, p.LeftIndent)) + '"';
        if (props.Has(rvpiRightIndent))
            r += " w:right=\"" + num(OOXMLTwips(&st, p.RightIndent)) + '"';
        if (props.Has(rvpiFirstIndent)) {
            // A negative first-line indent has to be written as a positive w:hanging value: -20
            // pixels at 96 per inch gives w:hanging="300". The sign is turned before the
            // conversion.
            if (p.FirstIndent < 0)
                r += " w:hanging=\"" + num(OOXMLTwips(&st, -p.FirstIndent)) + '"';
            else
                r += " w:firstLine=\"" + num(OOXMLTwips(&st, p.FirstIndent)) + '"';
        }
        r += "/>";
    }
    if (props.Has(rvpiBiDiMode)) r += OOXMLOnOffProp("bidi", p.BiDiMode == rvbdRightToLeft);
    const TRVBorder& b = p.Border;
    const bool border = b.Style != rvbNone;
    if (props.Has(rvpiSpaceBefore) || props.Has(rvpiSpaceAfter) || props.Has(rvpiLineSpacing) ||
        props.Has(rvpiLineSpacingType)) {
        r += "<w:spacing";
        if (props.Has(rvpiSpaceBefore)) {
            int v = p.SpaceBefore;
            // A visible top border and its offset are taken out of the space before the paragraph:
            // a space of 10 with a border 1 wide at offset 2 leaves 7. If the border needs more
            // than the space, 0 is written and not a negative value.
            if (border && b.VisibleBorders.Top) v -= b.TotalWidth() + b.BorderOffsets.Top;
            r += " w:before=\"" + num(std::max<qint64>(0, OOXMLTwips(&st, v))) + '"';
        }
        if (props.Has(rvpiSpaceAfter)) {
            int v = p.SpaceAfter;
            // The same deduction for the bottom border, with its own visibility flag and offset.
            if (border && b.VisibleBorders.Bottom) v -= b.TotalWidth() + b.BorderOffsets.Bottom;
            r += " w:after=\"" + num(std::max<qint64>(0, OOXMLTwips(&st, v))) + '"';
        }
        if (props.Has(rvpiLineSpacing) || props.Has(rvpiLineSpacingType)) {
            switch (p.LineSpacingType) {
                case rvlsPercent:
                    // With lineRule "auto" the value counts 240ths of a single line, so 150
                    // percent gives 360. The integer division drops any fraction.
                    r += " w:line=\"" + num(qint64(p.LineSpacing) * 240 / 100) +
                         "\" w:lineRule=\"auto\"";
                    break;
                case rvlsLineHeightAtLeast:
                    r += " w:line=\"" + num(OOXMLTwips(&st, p.LineSpacing)) +
                         "\" w:lineRule=\"atLeast\"";
                    break;
                case rvlsLineHeightExact:
                    r += " w:line=\"" + num(OOXMLTwips(&st, p.LineSpacing)) +
                         "\" w:lineRule=\"exact\"";
                    break;
                default:
                    break;
            }
        }
        r += "/>";
    }
    if (props.Has(rvpiBackground_Color) && p.Background.Color != clNone)
        r += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" +
             OOXMLColor(p.Background.Color, true) + "\"/>";
    // Style, width and colour are common to the whole border, so a change in one of them writes
    // all four sides. Offsets and visibility belong to one side and bring in just that side.
    const bool styleIn = props.Has(rvpiBorder_Style), widthIn = props.Has(rvpiBorder_Width),
               colorIn = props.Has(rvpiBorder_Color);
    struct Side {
        const char* name;
        bool visible;
        int offset;
        TRVParaInfoProperty offsetProp, visProp;
        // Set for the top and left sides. The thick and thin lines of a compound border are named
        // in the opposite order on the other two sides, so that the frame is mirrored and not
        // shifted.
        bool leading;
    } sides[] = {
        {"top", b.VisibleBorders.Top, b.BorderOffsets.Top, rvpiBorder_BO_Top, rvpiBorder_Vis_Top,
         true},
        {"left", b.VisibleBorders.Left, b.BorderOffsets.Left, rvpiBorder_BO_Left,
         rvpiBorder_Vis_Left, true},
        {"bottom", b.VisibleBorders.Bottom, b.BorderOffsets.Bottom, rvpiBorder_BO_Bottom,
         rvpiBorder_Vis_Bottom, false},
        {"right", b.VisibleBorders.Right, b.BorderOffsets.Right, rvpiBorder_BO_Right,
         rvpiBorder_Vis_Right, false},
    };
    QByteArray bdr;
    for (const Side& s : sides) {
        const bool offIn = props.Has(s.offsetProp);
        if (!(styleIn || widthIn || colorIn || offIn || props.Has(s.visProp))) continue;
        bdr += QByteArray("<w:") + s.name;
        const bool thick = b.Style == rvbThickInside || b.Style == rvbThickOutside;
        // A side without a line is written as "none" and not skipped, so it also removes a border
        // that the paragraph style would supply.
        if (!border || !s.visible) {
            bdr += " w:val=\"none\"";
        } else {
            const char* v = "single";
            if (b.Style == rvbDouble) v = "double";
            if (b.Style == rvbTriple) v = "triple";
            if (b.Style == rvbThickInside)
                v = s.leading ? "thickThinMediumGap" : "thinThickMediumGap";
            if (b.Style == rvbThickOutside)
                v = s.leading ? "thinThickMediumGap" : "thickThinMediumGap";
            bdr += QByteArray(" w:val=\"") + v + '"';
        }
        // Compound thick borders are written with twice the line width: a width of 15 twips gives
        // w:sz 6 for a single line and 12 for a thick one.
        if (widthIn) bdr += " w:sz=\"" + num(eighths(st, b.Width) * (thick ? 2 : 1)) + '"';
        // w:space counts whole points, so twips are divided by 20 and rounded: 60 twips give 3.
        // Negative offsets become 0.
        if (offIn)
            bdr += " w:space=\"" +
                   num(std::max<qint64>(0, std::llround(OOXMLTwips(&st, s.offset) / 20.0))) + '"';
        if (colorIn) bdr += " w:color=\"" + OOXMLColor(b.Color, true) + '"';
        bdr += "/>";
    }
    if (!bdr.isEmpty()) r += "<w:pBdr>" + bdr + "</w:pBdr>";
    if (props.Has(rvpiTabs)) {
        // Only the first character of the leader string is looked at. An empty string means no
        // leader attribute, and a character not listed here gives "dot".
        auto leader = [](const QString& l) -> QByteArray {
            if (l.isEmpty()) return {};
            const char16_t c = l[0].unicode();
            const char* v = c == u'-'   ? "hyphen"
                            : c == u'=' ? "heavy"
                            : c == u'_' ? "underscore"
                            : c == 0xB7 ? "middleDot"
                                        : "dot";
            return QByteArray(" w:leader=\"") + v + '"';
        };
        auto normal = [&](const TRVTabInfo& t) {
            const char* v = t.Align == rvtaRight    ? "right"
                            : t.Align == rvtaCenter ? "center"
                                                    : "left";
            return QByteArray("<w:tab w:val=\"") + v + "\" w:pos=\"" +
                   num(OOXMLTwips(&st, t.Position)) + '"' + leader(t.Leader) + "/>";
        };
        // A "clear" entry cancels a tab stop that the paragraph would otherwise get from its style
        // or numbering level at this position.
        auto cleared = [&](int pos) {
            return "<w:tab w:val=\"clear\" w:pos=\"" + num(OOXMLTwips(&st, pos)) + "\"/>";
        };
        QByteArray tabs;
        if (!inherited) {
            for (const TRVTabInfo& t : p.Tabs)
                tabs += t.Position <= minTab ? cleared(t.Position) : normal(t);
        } else {
            // Inherited and own tabs merged by position.
            std::vector<int> positions;
            // Collects every position from both lists, sorted and without repeats, so each
            // position gets exactly one entry. With inherited tabs at 100 and 200 and own tabs at
            // 200 and 300, the result clears 100 and sets 200 and 300.
            for (const auto* list : {inherited, &p.Tabs})
                for (const TRVTabInfo& t : *list) positions.push_back(t.Position);
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            for (int pos : positions) {
                const TRVTabInfo* own = nullptr;
                // The loop doesn't stop at the first match, so of several own tabs at one position
                // the last one wins.
                for (const TRVTabInfo& t : p.Tabs)
                    if (t.Position == pos) own = &t;
                // An own tab beyond minTab is written in full. An inherited tab the paragraph
                // doesn't have, or any tab at or before minTab, is cleared.
                tabs += pos > minTab && own ? normal(*own) : cleared(pos);
            }
        }
        if (!tabs.isEmpty()) r += "<w:tabs>" + tabs + "</w:tabs>";
    }
    return r;
}

// With style templates every property is written, switched off ones included, because a template
// may supply other values. Otherwise only what differs from Arial, size 10, plain and clWindowText
// is written. The size is doubled because w:sz counts half-points.
QByteArray OOXMLMarkerFontProps(const TRVMarkerFont& font, bool useTemplates) {
    QByteArray r;
    if (useTemplates) {
        r += OOXMLFontsProp(font.Name);
        r += OOXMLOnOffProp("b", font.Style.Has(fsBold));
        r += OOXMLOnOffProp("i", font.Style.Has(fsItalic));
        r += OOXMLOnOffProp("strike", font.Style.Has(fsStrikeOut));
        r += OOXMLIntProp("sz", qint64(font.Size) * 2);
        r += OOXMLValProp("color", OOXMLColor(font.Color, true));
        r += font.Style.Has(fsUnderline) ? "<w:u w:val=\"single\"/>" : "<w:u w:val=\"none\"/>";
        return r;
    }
    if (font.Name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) != 0)
        r += OOXMLFontsProp(font.Name);
    if (font.Style.Has(fsBold)) r += "<w:b/>";
    if (font.Style.Has(fsItalic)) r += "<w:i/>";
    if (font.Style.Has(fsStrikeOut)) r += "<w:strike/>";
    if (font.Style.Has(fsUnderline)) r += "<w:u w:val=\"single\"/>";
    if (font.Size != 10) r += OOXMLIntProp("sz", qint64(font.Size) * 2);
    if (font.Color != clWindowText) r += OOXMLValProp("color", OOXMLColor(font.Color, true));
    return r;
}

// Writes a bookmark whose start and end stand side by side, marking a place and not a range.
// Characters other than letters and digits turn into underscores, so "Part 1.2" becomes
// "Part_1_2". A missing or unnamed checkpoint writes nothing and uses up no id.
QByteArray OOXMLCheckpoint(const TRVCPInfo* cp, TRVDocXSavingData& sd) {
    if (!cp || cp->Name.isEmpty()) return {};
    QString name = cp->Name;
    for (QChar& c : name)
        if (!c.isLetterOrNumber()) c = u'_';
    // Cut at 43 UTF-16 units, never inside a surrogate pair.
    if (name.size() > 43) name.truncate(name[42].isHighSurrogate() ? 42 : 43);
    // Sidenotes take their bookmark ids from the same counter, which keeps the ids of both kinds
    // apart.
    const QByteArray id = num(sd.BookmarkIndex++);
    return "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + MakeOOXMLText(name) +
           "\"/><w:bookmarkEnd w:id=\"" + id + "\"/>";
}

// Asks the owner's event for additional markup at a given place. The answer goes into the output
// unescaped, so it has to be well-formed and fit the element being written. Without a handler the
// result is empty.
QByteArray OOXMLExtraCode(TCustomRVData& data, int area, TCustomRVItemInfo* obj, int index1,
                          int index2) {
    TRVDataRootEvents* ev = data.GetRootEvents();
    if (!ev || !ev->OnSaveDocXExtra) return {};
    return ev->OnSaveDocXExtra(area, obj, index1, index2).toUtf8();
}

namespace {

bool usesTemplates(const TCustomRVData& data) {
    return RVRTFUsesStyleTemplates(data);
}

bool isSymbolFont(const TCustomRVFontInfo& f) {
    return f.Charset == 2;
}

// Text in HTML or RTF code styles is not written.
bool writableStyle(const TCustomRVFontInfo& f) {
    // Text passes when its style has none of the four code options, or exactly one of the two DocX
    // ones. Any HTML or RTF code option blocks it even next to a DocX option, and so do both DocX
    // options together.
    const TRVTextOptions code{rvteoHTMLCode, rvteoRTFCode, rvteoDocXCode, rvteoDocXInRunCode};
    const TRVTextOptions o = f.Options & code;
    return o.Empty() || o == TRVTextOptions{rvteoDocXCode} ||
           o == TRVTextOptions{rvteoDocXInRunCode};
}

TRVFontInfoProperties allFontProps() {
    // Sets the lowest rvfiCount bits: a count of 3 would give binary 111. The count has to stay
    // below 64 for the shift to be defined.
    return TRVFontInfoProperties::FromBits((std::uint64_t(1) << rvfiCount) - 1);
}
TRVParaInfoProperties allParaProps() {
    return TRVParaInfoProperties::FromBits((std::uint64_t(1) << rvpiCount) - 1);
}

const char* const drawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char* const drawingPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// Writes the items of one document into out_. An instance keeps what is open at the moment
// (paragraph, hyperlink, direction override), while everything that has to go on across documents
// and parts lives in the shared saving data. Notes get a writer of their own, so their open
// elements never mix with those of the text around the reference.
class BodyWriter {
public:
    BodyWriter(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd, bool inCell,
               bool hiddenParent)
        : data_(data),
          out_(out),
          sd_(sd),
          style_(data.GetRVStyle()),
          templates_(usesTemplates(data)),
          inCell_(inCell),
          hidden_(hiddenParent) {}

    // startsBody: the items begin the root's body (a later part of it breaks the page as the
    // whole would).
    void walk(bool root, bool startsBody = true) {
        // Each item is either a block, which stands between paragraphs, or in-run content, which
        // needs an open paragraph. At the end nothing is left open, so the caller can append its
        // closing tag or the next part straight away.
        const int n = data_.ItemCount();
        for (int i = 0; i < n; ++i) {
            TCustomRVItemInfo& item = *data_.GetItem(i);
            // The break gets a paragraph of its own. Closing the current one leaves paraOpen_
            // false, so the item that follows opens a new paragraph even if it isn't a paragraph
            // start. The very first item of the root's body writes no break, which would put an
            // empty page in front of the text.
            if (item.PageBreakBefore() && !(root && startsBody && i == 0)) {
                closePara();
                out_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
            }
            if (!inRun(item)) {
                closePara();
                // Only the root's walk may spill. A nested walk isn't at the top level of the
                // part, and its output may be a buffer that belongs to something else, such as the
                // collected notes.
                if (root) spill();
                writeBlock(i, item);
                lastWasBlock_ = true;
                continue;
            }
            lastWasBlock_ = false;
            // The last condition covers an in-run item that follows a table, another block or a
            // page break without starting a paragraph itself: it still needs a w:p around its run.
            if (i == 0 || item.IsParaStart() || !paraOpen_) {
                if (root) spill();
                openPara(i, item);
                // A break in a run of the smallest font size moves the paragraph below
                // side-aligned objects while adding as little height as possible.
                if (item.ItemOptions.Has(rvioClearLeft) || item.ItemOptions.Has(rvioClearRight))
                    out_ +=
                        "<w:r><w:rPr><w:sz w:val=\"1\"/></w:rPr>" + breakElement(item) + "</w:r>";
            }
            // Comes before anything else of the item is written, so that its line break, bookmark
            // and runs all land inside the hyperlink and direction elements.
            setLink(i, item);
            if (item.BR()) out_ += "<w:r>" + breakElement(item) + "</w:r>";
            out_ += OOXMLCheckpoint(item.Checkpoint.get(), sd_);
            if (item.IsTextItem())
                writeText(i, item);
            else
                writeInRunItem(i, item);
        }
        closePara();
        // A table cell has to end with a paragraph, so one is added when the last item was a
        // block. In hidden content its paragraph mark is hidden too, so it takes up no visible
        // line.
        if (inCell_ && n > 0 && lastWasBlock_)
            out_ += hidden_ ? "<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr></w:p>" : "<w:p/>";
        // Content such as a note or a cell may not be empty either. For an empty root,
        // SaveOOXMLDocumentToStream adds the paragraph itself.
        if (n == 0 && !root) out_ += "<w:p/>";
    }

private:
    const TRVStyle& st() const { return *style_; }

    // The main part's text written so far goes to its spill once it is large: memory holds a
    // few paragraphs of it, not the whole part.
    void spill() {
        // One mebibyte, 1,048,576 bytes. Text of other parts is never moved, even while a spill
        // device is set, because CurPart is checked first.
        constexpr qsizetype kSpillAt = 1 << 20;
        QIODevice* to = sd_.CurPart == rvdocxpMain ? sd_.MainSpill : nullptr;
        if (!to || out_.size() < kSpillAt) return;
        // A short write would leave a gap in the main part, so it ends the save with an exception.
        // The buffer is emptied only after all of it has been written.
        if (to->write(out_) != out_.size())
            throw ERichViewError(QStringLiteral("Error writing DocX"));
        out_.truncate(0);
    }

    bool inRun(TCustomRVItemInfo& item) const {
        // Tested first because RVDocXIsBuiltInKind also answers true for tables, which would put
        // them inside a run.
        if (item.StyleNo == rvsTable) return false;
        if (RVDocXIsBuiltInKind(item.StyleNo)) return true;
        return item.GetBoolValue(rvbpDocXInRun);
    }

    static QByteArray breakElement(const TCustomRVItemInfo& item) {
        const bool l = item.ItemOptions.Has(rvioClearLeft),
                   r = item.ItemOptions.Has(rvioClearRight);
        if (l && r) return "<w:br w:type=\"textWrapping\" w:clear=\"all\"/>";
        if (l) return "<w:br w:type=\"textWrapping\" w:clear=\"left\"/>";
        if (r) return "<w:br w:type=\"textWrapping\" w:clear=\"right\"/>";
        return "<w:br/>";
    }

    // ---- paragraphs ----

    void openPara(int itemNo, TCustomRVItemInfo& item) {
        // Closes any paragraph still open, so the caller needn't check. The properties are
        // gathered in ppr first, and w:pPr is written only if there are some.
        closePara();
        paraOpen_ = true;
        out_ += "<w:p>";
        QByteArray ppr;
        const auto* marker =
            item.StyleNo == rvsListMarker ? static_cast<const TRVMarkerItemInfo*>(&item) : nullptr;
        int levelNo = 0;
        const TRVListLevel* level =
            marker && style_ ? RVMarkerLevel(st(), *marker, &levelNo) : nullptr;
        if (style_ && item.ParaNo >= 0 && item.ParaNo < int(st().ParaStyles.size()))
            ppr = paraProps(item.ParaNo, level);
        if (level) {
            // A marker that restarts its list advances the list's counter in the first array and
            // takes the new value as its number id: a counter at 4 gives 5, and the next restart
            // gives 6. Other markers use the unchanged id in the second array. This works only if
            // each paragraph is written once and in order. A list number beyond the arrays leaves
            // numId at 0.
            const size_t li = size_t(marker->ListNo);
            int numId = 0;
            if (li < sd_.ListOverrideOffsetsList1.size()) {
                numId = RVRTFIsRestartMarker(st(), *marker) ? ++sd_.ListOverrideOffsetsList1[li]
                                                            : sd_.ListOverrideOffsetsList2[li];
            }
            // An id of 0 means no numbering. The level is capped at 8 because the format has nine
            // levels, 0 to 8.
            if (numId > 0)
                ppr += "<w:numPr>" + OOXMLIntProp("ilvl", std::min(marker->Level, 8)) +
                       OOXMLIntProp("numId", numId) + "</w:numPr>";
        }
        // The request holds for one paragraph, so it is reset as soon as it has been used.
        if (sd_.SavePageBreakBeforePara) {
            ppr += "<w:pageBreakBefore/>";
            sd_.SavePageBreakBeforePara = false;
        }
        // Run properties inside w:pPr apply to the paragraph mark. Hiding only the runs would
        // leave an empty line where a hidden paragraph stood.
        if (hidden_ || data_.IsHiddenParaEnd(itemNo)) ppr += "<w:rPr><w:vanish/></w:rPr>";
        ppr += OOXMLExtraCode(data_, rv_docxs_ParaStyle, nullptr, itemNo, item.ParaNo);
        if (!ppr.isEmpty()) out_ += "<w:pPr>" + ppr + "</w:pPr>";
    }

    // Builds the properties of one paragraph style; the caller checks that paraNo is a valid
    // index. Only results without a list level are cached, because a level changes the indents and
    // tabs, and a cached copy would then be wrong for other paragraphs of the same style.
    QByteArray paraProps(int paraNo, const TRVListLevel* level) {
        auto& cache = sd_.ParaPropsCache;
        if (!level && size_t(paraNo) < cache.size() && cache[size_t(paraNo)])
            return *cache[size_t(paraNo)];
        const TParaInfo& p = st().ParaStyles[size_t(paraNo)];
        QByteArray r;
        TRVParaInfoProperties props;
        const std::vector<TRVTabInfo>* inherited = nullptr;
        if (templates_) {
            const auto& ts = st().Templates();
            const int ti = ts.IndexOfId(p.StyleTemplateId);
            const TRVStyleTemplate* t = ti >= 0 ? &ts[ti] : nullptr;
            if (t && t != ts.NormalStyleTemplate()) r += OOXMLIntProp("pStyle", ti);
            // Works on a copy because the update changes ModifiedProps, and saving must leave the
            // document's styles as they are. The updated set tells which properties have to be
            // written over the template's.
            TParaInfo copy = p;
            ts.UpdateModifiedParaStyleProperties(copy, t);
            props = copy.ModifiedProps;
            if (t) inherited = &t->ParaStyle.Tabs;
        } else {
            // Without templates the paragraph carries everything that differs from a default
            // TParaInfo.
            props = p.DiffProps(TParaInfo(), allParaProps());
        }
        int minTab = 0;
        if (level) {
            // In a list the level supplies the left and first-line indents, so the paragraph must
            // not override them. Tabs up to the start of the first line are cleared: with a left
            // indent of 40 and a first indent of -20, minTab is 20, so a tab at 15 is cleared and
            // one at 50 stays.
            props.Exclude(rvpiFirstIndent);
            props.Exclude(rvpiLeftIndent);
            minTab = level->FirstIndent + level->LeftIndent;
        }
        r += OOXMLParaInfoProps(st(), p, props, minTab, inherited);
        if (!level) {
            if (cache.size() <= size_t(paraNo)) cache.resize(st().ParaStyles.size());
            cache[size_t(paraNo)] = r;
        }
        return r;
    }

    // The hyperlink is closed before the paragraph, as XML nesting demands. The call does nothing
    // when no paragraph is open.
    void closePara() {
        if (!paraOpen_) return;
        closeLink();
        out_ += "</w:p>";
        paraOpen_ = false;
    }

    // ---- hyperlinks and run direction ----

    void closeDir() {
        if (dir_.isEmpty()) return;
        out_ += "</w:bdo>";
        dir_.clear();
    }
    // Writes an override only when the direction changes, so neighbouring items of one direction
    // share a single w:bdo. An item with neither direction set closes the open one and starts
    // none.
    void setDir(int itemNo) {
        const TRVBiDiMode m = data_.GetItemBiDiMode(itemNo);
        const QByteArray d = m == rvbdLeftToRight ? "ltr" : m == rvbdRightToLeft ? "rtl" : "";
        if (d == dir_) return;
        closeDir();
        if (!d.isEmpty()) out_ += "<w:bdo w:val=\"" + d + "\">";
        dir_ = d;
    }
    void closeLink() {
        // The override is opened inside the hyperlink and therefore has to be closed first.
        closeDir();
        if (!linkOpen_) return;
        out_ += "</w:hyperlink>";
        linkOpen_ = false;
        linkTarget_.clear();
        linkAnchor_.clear();
        linkExtras_.clear();
    }
    // Brings the open hyperlink in line with the item: it goes on, is closed, or is replaced by a
    // new one. A link can't cross a paragraph end, since closePara closes it and the next item
    // opens it again.
    void setLink(int itemNo, TCustomRVItemInfo& item) {
        if (!item.GetBoolValueEx(rvbpJump, style_)) {
            closeLink();
            setDir(itemNo);
            return;
        }
        QString target, extras;
        TRVDataRootEvents* ev = data_.GetRootEvents();
        if (ev) {
            ev->WriteHyperlink(item.Tag, data_, itemNo, rvsfDocX, target, extras);
            // Without a handler extras is plain text and becomes an escaped tooltip attribute.
            // With one, extras is inserted as given, so the handler has to return complete
            // attributes.
            if (!ev->IsOnWriteHyperlinkAssigned())
                extras = extras.isEmpty() ? QString()
                                          : QStringLiteral("w:tooltip=\"") +
                                                QString::fromUtf8(MakeOOXMLAttrText(extras)) + u'"';
        } else {
            target = item.Tag;
        }
        // A script address gives no hyperlink; the item's text is still written.
        if (RVIsScriptAddress(target)) target.clear();
        QString url = target, anchor;
        if (url.startsWith(u'#')) {
            anchor = url.mid(1);
            url.clear();
        } else {
            // Splits off the anchor at the first "#" with a dot somewhere before it, as earlier
            // ones may belong to a folder name. "docs#1/a.htm#top" gives "docs#1/a.htm" and "top".
            // In "page#top" no dot precedes the "#", so the whole string stays the address.
            for (qsizetype from = 0;;) {
                const qsizetype h = url.indexOf(u'#', from);
                if (h < 0) break;
                if (url.left(h).contains(u'.')) {
                    anchor = url.mid(h + 1);
                    url.truncate(h);
                    break;
                }
                from = h + 1;
            }
        }
        if (url.size() > 1 && url[1] == u':')
            url = QStringLiteral("file:///") + url;
        else if (url.startsWith(u'/'))
            url = QStringLiteral("file://") + url;
        // Neighbouring items with the same link share one w:hyperlink element. The comparison uses
        // the address after the changes above, which is also the form kept in linkTarget_.
        if (linkOpen_ && url == linkTarget_ && anchor == linkAnchor_ && extras == linkExtras_) {
            setDir(itemNo);
            return;
        }
        closeLink();
        if (!url.isEmpty() || !anchor.isEmpty()) {
            linkOpen_ = true;
            linkTarget_ = url;
            linkAnchor_ = anchor;
            linkExtras_ = extras;
            out_ += "<w:hyperlink";
            // The relationship goes into the catalog of the part being written, so a link in a
            // footnote is resolved by the footnotes part. A link to an anchor alone needs no
            // relationship.
            if (!url.isEmpty())
                out_ += " r:id=\"hrId" + num(sd_.CurCatalog().AddHyperlink(url)) + '"';
            if (!extras.isEmpty()) out_ += ' ' + extras.toUtf8();
            if (!anchor.isEmpty()) out_ += " w:anchor=\"" + MakeOOXMLURL(anchor, false) + '"';
            out_ += '>';
        }
        setDir(itemNo);
    }

    // ---- runs ----

    // The run properties of a text style (index -1: none) with extra text in front.
    QByteArray runProps(int styleNo, int itemNo, const QByteArray& extra) {
        // Joins the item's extra properties, those of the text style and the hidden mark. Only the
        // style's share is cached, since the other two depend on the item. Because of the cache
        // the owner's text style event is called once per style in a save, not once per run.
        QByteArray r = extra;
        if (style_ && styleNo >= 0 && styleNo < int(st().TextStyles.size())) {
            auto& cache = sd_.RunPropsCache;
            if (size_t(styleNo) < cache.size() && cache[size_t(styleNo)]) {
                r += *cache[size_t(styleNo)];
            } else {
                const TFontInfo& f = st().TextStyles[size_t(styleNo)];
                QByteArray p;
                TRVFontInfoProperties props;
                if (templates_) {
                    const auto& ts = st().Templates();
                    const int ti = ts.IndexOfId(f.StyleTemplateId);
                    const int pi = ts.IndexOfId(f.ParaStyleTemplateId);
                    // Character styles are referred to by "c" and the template's index; paragraph
                    // styles use the bare index, so the two sets of ids can't clash.
                    if (ti >= 0) p += OOXMLValProp("rStyle", "c" + num(ti));
                    TFontInfo copy = f;
                    ts.UpdateModifiedTextStyleProperties(copy, pi >= 0 ? &ts[pi] : nullptr,
                                                         ti >= 0 ? &ts[ti] : nullptr);
                    props = copy.ModifiedProps;
                } else {
                    props = f.DiffProps(TFontInfo(), allFontProps());
                    // Arial, in any letter case, is left out like a default value, the same rule
                    // as in OOXMLMarkerFontProps.
                    if (f.FontName.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
                        props.Exclude(rvfiFontName);
                }
                // Characters of a symbol font are written as w:sym elements that name the font
                // themselves, so the run doesn't set it.
                if (isSymbolFont(f)) props.Exclude(rvfiFontName);
                p += OOXMLFontInfoProps(st(), f, props);
                p += OOXMLExtraCode(data_, rv_docxs_TextStyle, nullptr, -1, styleNo);
                if (cache.size() <= size_t(styleNo)) cache.resize(st().TextStyles.size());
                cache[size_t(styleNo)] = p;
                r += p;
            }
        }
        if (hidden_ || (itemNo >= 0 && data_.IsHiddenItem(itemNo))) r += "<w:vanish/>";
        return r.isEmpty() ? r : "<w:rPr>" + r + "</w:rPr>";
    }

    // The text style of a non-text item (-1 when it has none), mapped through the templates.
    int itemTextStyle(const TCustomRVItemInfo& item) const {
        // Resolves rvsDefStyle through the paragraph's default text style, with 0 for a negative
        // one. An index past the end of the style list also becomes 0. The result is therefore -1
        // or a valid index before the template mapping.
        if (!style_) return -1;
        int s = item.GetAssociatedTextStyleNo();
        if (s == rvsDefStyle) {
            s = item.ParaNo >= 0 && item.ParaNo < int(st().ParaStyles.size())
                    ? std::max(0, st().ParaStyles[size_t(item.ParaNo)].DefStyleNo)
                    : 0;
        }
        if (s < 0) return -1;
        if (s >= int(st().TextStyles.size())) s = 0;
        if (templates_) s = st().GetStyleFromStyleTemplate(s, item.ParaNo);
        return s;
    }

    // Lets the owner's event replace the content of an item. False means that there is no handler
    // or that it declined, and the caller then writes its own form. The text returned is inserted
    // without escaping.
    bool handlerText(int itemNo, QByteArray& text) {
        TRVDataRootEvents* ev = data_.GetRootEvents();
        if (!ev || !ev->IsOnSaveItemToFileAssigned()) return false;
        QString t;
        if (!ev->SaveItemToFile(QString(), data_, itemNo, rvsfDocX, t)) return false;
        text = t.toUtf8();
        return true;
    }

    void writeText(int itemNo, TCustomRVItemInfo& item) {
        const int s = data_.GetActualTextStyle(item);
        const TFontInfo* f = style_ && s >= 0 && s < int(st().TextStyles.size())
                                 ? &st().TextStyles[size_t(s)]
                                 : nullptr;
        if (f && !writableStyle(*f)) return;
        QByteArray handled;
        const bool byHandler = handlerText(itemNo, handled);
        const bool code = f && f->Options.Has(rvteoDocXCode);
        const bool inRunCode = f && f->Options.Has(rvteoDocXInRunCode);
        // Text in this style is markup that stands directly in the paragraph, so it gets no w:r
        // and no run properties.
        if (code) {
            out_ += byHandler ? handled : item.ItemText.toUtf8();
            return;
        }
        // In the remaining cases a run surrounds the content. The handler's text comes first in
        // rank, then raw in-run markup, then symbol characters, and last ordinary text, the only
        // one of them split at tabs and line breaks.
        out_ += "<w:r>" + runProps(s, itemNo, {});
        if (byHandler)
            out_ += handled;
        else if (inRunCode)
            out_ += item.ItemText.toUtf8();
        else if (f && isSymbolFont(*f))
            out_ += symbols(item.ItemText, f->FontName);
        else
            out_ += OOXMLRunText(item.ItemText);
        out_ += "</w:r>";
    }

    // Writes one w:sym per UTF-16 unit with the code as four hex digits, so U+00B7 gives "00B7".
    // The font is named in each element.
    static QByteArray symbols(const QString& text, const QString& font) {
        QByteArray r;
        const QByteArray fn = MakeOOXMLText(font);
        for (QChar c : text) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "%04X", unsigned(c.unicode()));
            r += "<w:sym w:font=\"" + fn + "\" w:char=\"" + hex + "\"/>";
        }
        return r;
    }

    // ---- non-text items ----

    void writeInRunItem(int itemNo, TCustomRVItemInfo& item) {
        const int ts = itemTextStyle(item);
        // An item placed in one of the code styles that writableStyle refuses is left out
        // entirely, like text in such a style.
        if ((item.StyleNo == rvsListMarker || ts >= 0) && ts >= 0 &&
            !writableStyle(st().TextStyles[size_t(ts)]))
            return;
        switch (item.StyleNo) {
            case rvsFootnote:
            case rvsEndnote:
                writeNote(itemNo, static_cast<TCustomRVNoteItemInfo&>(item), ts);
                return;
            case rvsSidenote:
                writeSidenote(itemNo, static_cast<TRVSidenoteItemInfo&>(item), ts);
                return;
            case rvsTextBox:
                writeBox(itemNo, static_cast<TRVSidenoteItemInfo&>(item));
                return;
            default:
                break;
        }
        // An item is written as up to three pieces: markup before its run, the content inside it
        // and markup after it. Fields need the outer pieces because w:fldSimple surrounds the run.
        QByteArray before, content, after, extra;
        const bool builtIn = RVDocXIsBuiltInKind(item.StyleNo);
        if (builtIn) {
            builtInItem(itemNo, item, ts, before, content, after, extra);
        } else {
            before = callHook(item, itemNo, &TCustomRVItemInfo::SaveOOXMLBeforeRun);
            extra = item.GetAdditionalOOXMLRunProperties(data_, itemNo, sd_).toUtf8();
        }
        out_ += before;
        // An item type that writes everything outside a run sets this property, and then neither
        // the run nor the handler's replacement is written.
        if (builtIn || !item.GetBoolValue(rvbpDocXOnlyBeforeAfter)) {
            out_ += "<w:r>" + runProps(ts, itemNo, extra);
            QByteArray handled;
            // The handler replaces the content only; the run, its properties and the markup around
            // it stay.
            if (handlerText(itemNo, handled))
                out_ += handled;
            else if (builtIn)
                out_ += content;
            else
                out_ += callHook(item, itemNo, &TCustomRVItemInfo::SaveOOXML);
            out_ += "</w:r>";
        }
        out_ += builtIn ? after : callHook(item, itemNo, &TCustomRVItemInfo::SaveOOXMLAfterRun);
    }

    using Hook = void (TCustomRVItemInfo::*)(QIODevice&, TCustomRVData&, int, TRVDocXSavingData&,
                                             bool);
    // The item methods write to a device, so a memory buffer collects their output. The caller can
    // then place it in order with its own markup.
    QByteArray callHook(TCustomRVItemInfo& item, int itemNo, Hook hook) {
        QByteArray bytes;
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        (item.*hook)(b, data_, itemNo, sd_, hidden_);
        return bytes;
    }

    void writeBlock(int itemNo, TCustomRVItemInfo& item) {
        if (item.StyleNo == rvsTable) {
            SaveOOXMLTable(static_cast<TRVTableItemInfo&>(item), data_, out_, sd_, hidden_);
            return;
        }
        out_ += callHook(item, itemNo, &TCustomRVItemInfo::SaveOOXML);
    }

    // Writes a run border, or nothing if the width or the colour says there is none. w:sz counts
    // eighths of a point and w:space whole points, so a width of 2 pixels at 96 per inch is 30
    // twips and gives 12. With fromTwips the width is taken as twips already.
    QByteArray borderProp(const TRVRectItemInfo& r, bool fromTwips) const {
        if (r.BorderWidth <= 0 || r.BorderColor == clNone) return {};
        const qint64 tw = fromTwips ? r.BorderWidth : OOXMLTwips(style_, r.BorderWidth);
        return "<w:bdr w:val=\"single\" w:sz=\"" + num(std::llround(tw * 8 / 20.0)) +
               "\" w:space=\"" + num(std::llround(OOXMLTwips(style_, r.Spacing) / 20.0)) +
               "\" w:color=\"" + OOXMLColor(r.BorderColor, true) + "\"/>";
    }

    QByteArray labelContent(const TRVLabelItemInfo& l, int ts) const {
        if (ts >= 0 && isSymbolFont(st().TextStyles[size_t(ts)]))
            return symbols(l.Text, st().TextStyles[size_t(ts)].FontName);
        return OOXMLRunText(l.Text, true);
    }

    // Opens a SEQ field, which the caller has to close after writing the run with the current
    // number. For the name "Fig", lower-case roman numbers and a reset to 5 the instruction is "
    // SEQ Fig \* roman \r 5 \* MERGEFORMAT ". The first number type needs no format switch.
    static QByteArray seqStart(const TRVSeqItemInfo& q) {
        QByteArray instr = " SEQ " + MakeOOXMLAttrText(q.SeqName);
        static const char* const fmt[] = {"", "alphabetic", "ALPHABETIC", "roman", "ROMAN"};
        const int t = int(q.NumberType);
        if (t > 0 && t < 5) instr += QByteArray(" \\* ") + fmt[t];
        if (q.Reset) instr += " \\r " + num(q.StartFrom);
        instr += " \\* MERGEFORMAT ";
        return "<w:fldSimple w:instr=\"" + instr + "\">";
    }

    // Fills in the pieces for an item kind known here; those left alone stay empty. The caller
    // writes the run around content even when it is empty.
    void builtInItem(int itemNo, TCustomRVItemInfo& item, int ts, QByteArray& before,
                     QByteArray& content, QByteArray& after, QByteArray& extra) {
        switch (item.StyleNo) {
            case rvsPicture:
            case rvsHotPicture: {
                auto& g = static_cast<TRVGraphicItemInfo&>(item);
                content = picture(itemNo, g);
                extra = borderProp(g, false);
                return;
            }
            case rvsBullet:
            case rvsHotspot:
                // The headless model keeps image lists without their images.
                content = "<w:t/>";
                return;
            case rvsTab:
                content = "<w:tab/>";
                return;
            case rvsBreak:
                content = horizontalLine(static_cast<TRVBreakItemInfo&>(item));
                return;
            case rvsComponent: {
                TRVDataRootEvents* ev = data_.GetRootEvents();
                if (ev && ev->OnSaveComponentToFile)
                    content = ev->OnSaveComponentToFile(QString(), item, data_, itemNo, rvsfDocX)
                                  .toUtf8();
                return;
            }
            // The marker's number or bullet comes from the w:numPr that openPara wrote, so the run
            // stays empty. Text here would show the number twice.
            case rvsListMarker:
                return;
            case rvsNoteReference:
                noteReference(before, content, after);
                return;
            case rvsSequence: {
                auto& q = static_cast<TRVSeqItemInfo&>(item);
                before = seqStart(q);
                content = labelContent(q, ts);
                after = "</w:fldSimple>";
                extra = borderProp(q, false);
                return;
            }
            case rvsPageNumber:
            case rvsPageCount: {
                const bool page = item.StyleNo == rvsPageNumber;
                before = page ? "<w:fldSimple w:instr=\" PAGE  \\* MERGEFORMAT \">"
                              : "<w:fldSimple w:instr=\" NUMPAGES  \\* MERGEFORMAT \">";
                // Stands in for the result until the reader works out the field.
                content = page ? "<w:t>1</w:t>" : "<w:t>?</w:t>";
                after = "</w:fldSimple>";
                extra = borderProp(static_cast<TRVRectItemInfo&>(item), false);
                return;
            }
            // Everything not named above is cast to a label. A kind added to RVDocXIsBuiltInKind
            // that isn't derived from TRVLabelItemInfo therefore needs a case of its own here.
            default: {  // labels
                auto& l = static_cast<TRVLabelItemInfo&>(item);
                content = labelContent(l, ts);
                extra = borderProp(l, false);
                return;
            }
        }
    }

    QByteArray horizontalLine(const TRVBreakItemInfo& b) {
        // The line is at least 5 twips high, converted to the style's units, and at least one
        // unit, so that a thin line never comes out with zero height.
        const int minWidth = RVConvertLength(5, rvstuTwips, st().Units, st().UnitsPixelsPerInch);
        QByteArray r = "<w:pict><v:rect id=\"hr" + num(sd_.BreakIndex++) +
                       "\" style=\"width:0;height:" +
                       RVGetCSSSize(st(), std::max(b.LineWidth, std::max(1, minWidth))) +
                       "\" o:hralign=\"center\" o:hrstd=\"t\"";
        if (b.Style != rvbs3d) r += " o:hrnoshade=\"t\"";
        r += " o:hr=\"t\" fillcolor=\"";
        if (b.Style == rvbs3d) {
            r += "#a0a0a0";
        } else if (b.Color == clNone) {
            r += "#000000";
        } else {
            r += '#' + OOXMLColor(b.Color, false).toLower();
        }
        return r + "\" stroked=\"f\"/></w:pict>";
    }

    // Stores the image in the package, registers it with the current part and returns the drawing
    // that refers to it. An empty image returns no markup and uses up no numbers.
    QByteArray picture(int itemNo, TRVGraphicItemInfo& g) {
        if (!g.Image || g.Image->Empty()) return {};
        QByteArray bytes, ext;
        RVDocXPictureForSaving(*g.Image, bytes, ext);
        const int ppi = std::max(1, st().UnitsPixelsPerInch);
        int w = g.ImageWidth, h = g.ImageHeight;
        // A size not set on the item falls back to the image's own pixel size, converted to the
        // style's units. Width and height are decided separately.
        if (w <= 0) w = RVConvertLength(g.Image->Width(), rvstuPixels, st().Units, ppi);
        if (h <= 0) h = RVConvertLength(g.Image->Height(), rvstuPixels, st().Units, ppi);
        ++sd_.ImageIndex;
        ++sd_.DrawingIndex;
        // The owner may change the object's id (an integer) and name.
        TRVObjectExportProperties obj{QString::number(sd_.DrawingIndex),
                                      QStringLiteral("Pic ") + QString::number(sd_.DrawingIndex)};
        TRVDataRootEvents* ev = data_.GetRootEvents();
        if (ev && ev->OnWriteObjectProperties) {
            ev->OnWriteObjectProperties(data_, itemNo, rvsfDocX, obj);
            bool ok = false;
            const int id = obj.Id.toInt(&ok);
            if (!ok) throw ERichViewError(QStringLiteral("Integer identifier is expected"));
            // Later drawings count on from the id chosen by the owner: after 50 the next one is
            // 51. The media name isn't affected, as it comes from ImageIndex.
            sd_.DrawingIndex = id;
        }
        const int drawing = sd_.DrawingIndex;
        const QByteArray name = "img" + num(sd_.ImageIndex) + '.' + ext;
        TRVDocXRelationCatalog& cat = sd_.CurCatalog();
        if (!cat.Images) cat.Images = std::make_unique<QStringList>();
        cat.Images->append(QString::fromLatin1(name));
        sd_.AddGraphic(bytes, name);
        TRVDocXPicture p;
        p.MediaName = name;
        // Taken after the name was appended, so the first image of a part is "prId1". The number
        // is the position in this part's list and has to stay in step with it.
        p.RelId = "prId" + num(cat.Images->size());
        p.Background = g.BackgroundColor;
        p.BorderEMU =
            g.BorderColor != clNone && g.BorderWidth > 0 ? OOXMLEMU(style_, g.BorderWidth) : 0;
        p.Id = drawing;
        p.HSpacing = OOXMLEMU(style_, g.OuterHSpacing);
        p.VSpacing = OOXMLEMU(style_, g.OuterVSpacing);
        p.VAlign = g.VAlign;
        p.Width = OOXMLEMU(style_, w);
        p.Height = OOXMLEMU(style_, h);
        p.Name = obj.Name;
        p.Alt = g.Alt;
        return OOXMLPictureDrawing(p);
    }

    // ---- notes ----

    bool boxesAllowed() const {
        // Text boxes can't be nested, and the numbering and notes parts can't hold them; headers,
        // footers and the main text can.
        const TRVDocXPart part = sd_.CurPart;
        return !sd_.CurInTextBox && part != rvdocxpNumbering && part != rvdocxpFootnotes &&
               part != rvdocxpEndnotes;
    }

    // Writes a note's own number inside the note's text. In a sidenote this is a REF field to the
    // "_sidenote" bookmark that writeSidenote put around the number in the main text, so both have
    // to build the name from Counter in the same way.
    void noteReference(QByteArray& before, QByteArray& content, QByteArray& after) {
        const auto* owner = dynamic_cast<const TCustomRVNoteItemInfo*>(data_.OwnerItem);
        if (owner && owner->StyleNo == rvsSidenote) {
            before = "<w:fldSimple w:instr=\" REF _sidenote" + num(owner->Counter) + "\">";
            content = OOXMLRunText(owner->Text);
            after = "</w:fldSimple>";
            return;
        }
        // When the document doesn't belong to a note item, the part being written tells which kind
        // of reference is needed.
        const bool end = owner ? owner->StyleNo == rvsEndnote : sd_.CurPart == rvdocxpEndnotes;
        content = end ? "<w:endnoteRef/>" : "<w:footnoteRef/>";
    }

    // A note's reference run; its body goes into the notes collected for the notes part.
    // Notes are written only from the main document outside text boxes (readers refuse note
    // references in headers, footers and text boxes); elsewhere the run stays empty.
    void writeNote(int itemNo, TCustomRVNoteItemInfo& note, int ts) {
        const TRVDocXPart part = sd_.CurPart;
        const bool foot = note.StyleNo == rvsFootnote;
        const bool allowed = note.Document && part == rvdocxpMain && !sd_.CurInTextBox;
        if (!allowed) {
            out_ += "<w:r/>";
            return;
        }
        // Footnotes and endnotes count separately, each from 1. The same id goes into the
        // reference and into the note's element, which is how a reader connects them.
        const int id = foot ? ++sd_.FootnoteIndex : ++sd_.EndnoteIndex;
        const QByteArray n = num(id);
        // A format string of exactly one character is a mark chosen by hand. The attribute tells
        // the reader to show the text that follows and not a number.
        const bool custom = note.FormatString.size() == 1;
        out_ += "<w:r>" + runProps(ts, itemNo, {});
        out_ += foot ? "<w:footnoteReference" : "<w:endnoteReference";
        if (custom) out_ += " w:customMarkFollows=\"1\"";
        out_ += " w:id=\"" + n + "\"/>";
        if (custom) out_ += OOXMLRunText(note.FormatString);
        out_ += "</w:r>";
        QByteArray& notes = foot ? sd_.FootnotesStream : sd_.EndnotesStream;
        notes += (foot ? "<w:footnote w:id=\"" : "<w:endnote w:id=\"") + n + "\">";
        // With the part switched, links and pictures in the note enter the catalog of the notes
        // part. It also keeps a note within a note from being written, so nothing else is appended
        // to this stream halfway through.
        sd_.CurPart = foot ? rvdocxpFootnotes : rvdocxpEndnotes;
        const bool box = sd_.CurInTextBox;
        sd_.CurInTextBox = false;
        try {
            BodyWriter(*note.Document, notes, sd_, false, hidden_ || data_.IsHiddenItem(itemNo))
                .walk(false);
        } catch (...) {
            // The saving data is shared, so the part and the box flag are put back on failure too.
            sd_.CurPart = part;
            sd_.CurInTextBox = box;
            throw;
        }
        sd_.CurPart = part;
        sd_.CurInTextBox = box;
        notes += foot ? "</w:footnote>" : "</w:endnote>";
    }

    void writeSidenote(int itemNo, TRVSidenoteItemInfo& note, int ts) {
        if (!boxesAllowed() || !note.Document) {
            out_ += "<w:r/>";
            return;
        }
        // The bookmark surrounds the number field so that references inside the sidenote can find
        // it. The box with the sidenote's text follows right after it.
        const QByteArray id = num(sd_.BookmarkIndex++);
        sd_.NoteBookmarkIndex = int(id.toInt());
        out_ +=
            "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"_sidenote" + num(note.Counter) + "\"/>";
        out_ += seqStart(note);
        out_ += "<w:r>" + runProps(ts, itemNo, borderProp(note, false)) + labelContent(note, ts) +
                "</w:r>";
        out_ += "</w:fldSimple><w:bookmarkEnd w:id=\"" + id + "\"/>";
        writeBox(itemNo, note);
    }

    // Writes the box twice in one run: a drawing for readers that know "wps", and VML as the
    // fallback for the others.
    void writeBox(int itemNo, TRVSidenoteItemInfo& box) {
        if (!boxesAllowed() || !box.Document) {
            out_ += "<w:r/>";
            return;
        }
        ++sd_.DrawingIndex;
        const bool hidden = hidden_ || data_.IsHiddenItem(itemNo);
        out_ += "<w:r>";
        if (hidden) out_ += "<w:rPr><w:vanish/></w:rPr>";
        // While this is set, boxes and notes inside the box come out as empty runs. It was false
        // on entry, as boxesAllowed has checked, so resetting it to false restores the earlier
        // state.
        sd_.CurInTextBox = true;
        try {
            out_ += "<mc:AlternateContent><mc:Choice Requires=\"wps\">";
            // Both forms hold the same document: restarts of lists inside it count once.
            const std::vector<int> restarts = sd_.ListOverrideOffsetsList1;
            SaveOOXMLBoxDrawing(box, data_, out_, sd_, hidden);
            // If the counter was 3 and the box restarts the list once, the drawing uses id 4. Put
            // back to 3, it gives the VML form id 4 as well and ends at 4, so the text after the
            // box goes on correctly.
            sd_.ListOverrideOffsetsList1 = restarts;
            out_ += "</mc:Choice><mc:Fallback>";
            SaveOOXMLBoxVML(box, data_, out_, sd_, hidden);
            out_ += "</mc:Fallback></mc:AlternateContent>";
        } catch (...) {
            sd_.CurInTextBox = false;
            throw;
        }
        sd_.CurInTextBox = false;
        out_ += "</w:r>";
    }

    TCustomRVData& data_;
    // Held by reference, like the data and the saving state; all three have to outlive the writer.
    QByteArray& out_;
    TRVDocXSavingData& sd_;
    TRVStyle* style_;
    bool templates_;
    bool inCell_, hidden_;
    bool paraOpen_ = false;
    bool lastWasBlock_ = false;
    bool linkOpen_ = false;
    QString linkTarget_, linkAnchor_, linkExtras_;
    // The value of the open w:bdo, "ltr" or "rtl"; empty when none is open.
    QByteArray dir_;
};

}  // namespace

// Builds the w:drawing element for a stored picture, with all sizes in EMU. Pictures aligned to
// the left or right side float in an anchor; all others stay in the line of text. The border width
// goes into the effect extent so that the line around the picture has room.
QByteArray OOXMLPictureDrawing(const TRVDocXPicture& p) {
    const QByteArray cx = num(p.Width), cy = num(p.Height), b = num(p.BorderEMU);
    const QByteArray dist = "distT=\"" + num(p.VSpacing) + "\" distB=\"" + num(p.VSpacing) +
                            "\" distL=\"" + num(p.HSpacing) + "\" distR=\"" + num(p.HSpacing) + '"';
    const QByteArray extents = "<wp:extent cx=\"" + cx + "\" cy=\"" + cy +
                               "\"/><wp:effectExtent l=\"" + b + "\" t=\"" + b + "\" r=\"" + b +
                               "\" b=\"" + b + "\"/>";
    const bool anchored = p.VAlign == rvvaLeft || p.VAlign == rvvaRight;
    const bool left = p.VAlign == rvvaLeft;
    QByteArray r = "<w:drawing>";
    if (anchored)
        r += "<wp:anchor " + dist +
             " behindDoc=\"0\" locked=\"0\" simplePos=\"0\" layoutInCell=\"1\" allowOverlap=\"0\" "
             "relativeHeight=\"1\"><wp:simplePos x=\"0\" y=\"0\"/><wp:positionH "
             "relativeFrom=\"column\"><wp:align>" +
             (left ? "left" : "right") +
             "</wp:align></wp:positionH><wp:positionV relativeFrom=\"line\"><wp:posOffset>0"
             "</wp:posOffset></wp:positionV>" +
             extents + "<wp:wrapSquare wrapText=\"" + (left ? "right" : "left") + "\"/>";
    else
        r += "<wp:inline " + dist + '>' + extents;
    r += "<wp:docPr id=\"" + num(p.Id) + "\" name=\"" + MakeOOXMLAttrText(p.Name) + '"';
    if (!p.Alt.isEmpty()) r += " descr=\"" + MakeOOXMLAttrText(p.Alt) + '"';
    r += "/>";
    r += QByteArray("<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"") + drawingMain +
         "\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>";
    r += QByteArray("<a:graphic xmlns:a=\"") + drawingMain + "\"><a:graphicData uri=\"" +
         drawingPicture + "\"><pic:pic xmlns:pic=\"" + drawingPicture +
         "\"><pic:nvPicPr><pic:cNvPr id=\"0\"";
    if (!p.MediaName.isEmpty())
        r += " name=\"" + MakeOOXMLAttrText(QString::fromUtf8(p.MediaName)) + '"';
    r += "/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + p.RelId +
         "\" cstate=\"print\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr>"
         "<a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
         cx + "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
    if (p.Background != clNone)
        r += "<a:solidFill><a:srgbClr val=\"" + OOXMLColor(p.Background, false) +
             "\"/></a:solidFill>";
    r += "</pic:spPr></pic:pic></a:graphicData></a:graphic>";
    r += anchored ? "</wp:anchor>" : "</wp:inline>";
    return r + "</w:drawing>";
}

// Tells which kinds BodyWriter writes itself and which go through the item's own methods. Every
// style number from 0 up is a text style and counts as built in. Tables are listed too, so code
// that needs the in-run kinds has to rule them out first, as inRun does.
bool RVDocXIsBuiltInKind(int styleNo) {
    switch (styleNo) {
        case rvsBreak:
        case rvsPicture:
        case rvsHotspot:
        case rvsComponent:
        case rvsBullet:
        case rvsHotPicture:
        case rvsListMarker:
        case rvsTab:
        case rvsTable:
        case rvsLabel:
        case rvsSequence:
        case rvsFootnote:
        case rvsEndnote:
        case rvsNoteReference:
        case rvsSidenote:
        case rvsTextBox:
        case rvsPageNumber:
        case rvsPageCount:
            return true;
        default:
            return styleNo >= 0;
    }
}

// Writes one document's items; with root they are wrapped in the declaration and the root element
// that fits the current part. Without root nothing but the items is added, which is the form for
// content inside another element.
void SaveOOXMLDocumentToStream(TCustomRVData& data, QByteArray& out, TRVDocXSavingData& sd,
                               bool root, bool inCell, bool hiddenParent) {
    const TRVDocXPart part = sd.CurPart;
    const bool header =
        part == rvdocxpHeader || part == rvdocxpHeader1 || part == rvdocxpHeaderEven;
    const bool footer =
        part == rvdocxpFooter || part == rvdocxpFooter1 || part == rvdocxpFooterEven;
    const QByteArray tag = header ? "w:hdr" : footer ? "w:ftr" : "w:document";
    if (root) {
        out += RVDocXDeclaration;
        out += '<' + tag + ' ' + RVDocXNamespaces(rvdxrDocument) + '>';
    }
    BodyWriter(data, out, sd, inCell, hiddenParent).walk(root);
    if (root) {
        // The walk adds an empty paragraph only for content that isn't a root, so an empty root
        // gets it here.
        if (data.ItemCount() == 0) out += "<w:p/>";
        out += "</" + tag + '>';
    }
}

// Writes the main part from items lent one part at a time. Each part has its own writer, which
// closes its last paragraph, so parts meet between paragraphs. Counters, caches and catalogs go on
// in sd, which is what makes the result the same as for one whole document.
void SaveOOXMLMainPartToStream(TCustomRVData& root, const TRVDocXParts& parts, QByteArray& out,
                               TRVDocXSavingData& sd, TColor color) {
    out += RVDocXDeclaration;
    out += "<w:document " + RVDocXNamespaces(rvdxrDocument) + '>';
    if (color != clNone && color != clWindow)
        out += "<w:background w:color=\"" + OOXMLColor(color, true) + "\"/>";
    out += "<w:body>";
    // Each part is asked for with last set, so the lender may free it after the call. Only the
    // first part begins the body; in the others a page break before the first item is written.
    for (size_t k = 0; k < parts.Count; ++k)
        parts.With(k, true, [&](TCustomRVData& items) {
            BodyWriter(items, out, sd, false, false).walk(true, k == 0);
        });
    // The section properties have to be the last child of the body, so they are written after all
    // parts.
    out += OOXMLSectionProperties(root, sd);
    out += "</w:body></w:document>";
}

QByteArray OOXMLSectionProperties(TCustomRVData& data, TRVDocXSavingData& sd) {
    const QByteArray extra = OOXMLExtraCode(data, rv_docxs_SectProps, nullptr, -1, -1);
    TRVDataRootProperties* rp = data.GetRootProperties();
    const bool params = rp && rp->RTFOptions.Has(rvrtfSaveDocParameters);
    const TRVStyle* st = data.GetRVStyle();
    // Without page parameters, collected section markup or markup from the owner there is no
    // w:sectPr at all, and the reader uses its own page setup.
    if (!params && sd.SectProps.isEmpty() && extra.isEmpty()) return {};
    QByteArray r = "<w:sectPr>" + sd.SectProps;
    if (params) {
        const TRVDocParameters& p = rp->DocParameters;
        const int ppi = st ? st->UnitsPixelsPerInch : 96;
        // Page measures are kept in the units of the document parameters, and the conversion to
        // twips needs the style's resolution, or 96 without a style.
        auto tw = [&](double v) { return num(p.ToTwips(v, ppi)); };
        r += "<w:pgSz w:w=\"" + tw(p.PageWidth) + "\" w:h=\"" + tw(p.PageHeight) + '"';
        if (p.Orientation == poLandscape) r += " w:orient=\"landscape\"";
        r += "/><w:pgMar w:top=\"" + tw(p.TopMargin) + "\" w:right=\"" + tw(p.RightMargin) +
             "\" w:bottom=\"" + tw(p.BottomMargin) + "\" w:left=\"" + tw(p.LeftMargin) +
             "\" w:header=\"" + tw(p.HeaderY) + "\" w:footer=\"" + tw(p.FooterY) +
             "\" w:gutter=\"0\"/>";
        if (p.TitlePage) r += "<w:titlePg/>";
    }
    r += extra;
    if (st && st->FootnotePageReset)
        r += "<w:footnotePr><w:numRestart w:val=\"eachPage\"/></w:footnotePr>";
    return r + "</w:sectPr>";
}

}  // namespace fxn
