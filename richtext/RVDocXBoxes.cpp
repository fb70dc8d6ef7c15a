/*
 * Turns a text box into Word markup in one of two forms: a DrawingML anchor holding a
 * wordprocessing shape, or a VML shape inside w:pict. Each entry function builds a short-lived
 * Box, whose constructor settles size and border, and then calls one writer that appends to the
 * output. Both writers read the same properties and position, so a rule changed for one form
 * usually needs its counterpart in the other. Numeric options become markup words through tables
 * indexed by their value. The text inside the box is written by the general body writer with the
 * same saving data, between the opening and closing tags of the shape.
 */
#include "richtext/RVDocXBoxes.h"

#include <cmath>

#include "richtext/RVCSS.h"
#include "richtext/RVDocX.h"
#include "richtext/RVDocXBody.h"

namespace fxn {

namespace {

QByteArray num(qint64 v) {
    return QByteArray::number(v);
}

// The values index the word tables in horizontal() and style(), so the order here and the order
// there must change together.
enum { hanCharacter, hanPage, hanMainTextArea, hanLeftMargin, hanRightMargin, hanInner, hanOuter };
// Index of the word tables in vertical() and style(). Unlike the horizontal areas, the page is 2
// here and not 1, because line and paragraph come first.
enum { vanLine, vanParagraph, vanPage, vanMainTextArea, vanTopMargin, vanBottomMargin };
enum { fpkAlignment, fpkAbsPosition, fpkPercentPosition };
// Any other width type is a percentage of an area, and its value is the index of that area in the
// tables.
enum { bwtAbsolute = 0 };
// Types 1 to 4 are percentages of an area. Auto lies past the end of the height tables, so it has
// to be tested before a lookup; pick() would otherwise turn it into the fallback "page".
enum { bhtAbsolute = 0, bhtAuto = 5 };

// Table lookup that tolerates any index: a negative or too large one yields the fallback. A null
// entry inside the table is returned as it is, so a caller whose table has such entries must test
// the result.
template <size_t N>
const char* pick(const char* const (&names)[N], int i, const char* fallback) {
    return i >= 0 && i < int(N) ? names[i] : fallback;
}

// Holds references to the box, its properties and the saving data, copying none of them, so it
// must not outlive the call that creates it.
class Box {
public:
    Box(TRVSidenoteItemInfo& box, TCustomRVData& data, TRVDocXSavingData& sd, bool hidden)
        : b_(box.BoxProperties),
          p_(box.BoxPosition),
          box_(box),
          data_(data),
          sd_(sd),
          st_(data.GetRVStyle()),
          hidden_(hidden) {
        const int ppi = st_ ? st_->UnitsPixelsPerInch : 96;
        const int hundred = RVConvertLength(100, rvstuPixels, st_ ? st_->Units : rvstuPixels, ppi);
        width_ = b_.WidthType == bwtAbsolute ? b_.Width : hundred;
        height_ = b_.HeightType == bhtAbsolute ? b_.Height : hundred;
        TRVBorder border;
        // The clamp keeps the cast within the styles 0 to 5 before the total width is worked out;
        // a stored 7 is measured as style 5.
        border.Style = TRVBorderStyle(std::clamp(b_.BorderStyle, 0, 5));
        border.Width = b_.BorderWidth;
        border.InternalWidth = b_.BorderInternalWidth;
        borderTotal_ = border.TotalWidth();
        // A border needs a style, a width and a colour at once; if one is missing, both forms
        // state explicitly that there is no outline.
        visibleBorder_ = b_.BorderStyle != 0 && b_.BorderWidth != 0 && b_.BorderColor != clNone;
    }

    // The schema fixes the order of the anchor's children: simple position, horizontal and
    // vertical position, extent, wrapping, properties, graphic, then the relative sizes. New
    // elements have to be inserted at their place in that sequence.
    void Drawing(QByteArray& out) {
        const QByteArray cx = num(emu(width_)), cy = num(emu(height_));
        out += QByteArray(
                   "<w:drawing><wp:anchor distT=\"45720\" distB=\"45720\" distL=\"114300\" "
                   "distR=\"114300\" simplePos=\"0\" relativeHeight=\"251659264\" behindDoc=\"") +
               (below() ? "1" : "0") + "\" locked=\"0\" layoutInCell=\"" +
               (p_.RelativeToCell ? "1" : "0") +
               "\" allowOverlap=\"1\"><wp:simplePos x=\"0\" y=\"0\"/>";
        horizontal(out);
        vertical(out);
        // The number is read here and not advanced, so the caller has to give each box its own
        // DrawingIndex before the call.
        const QByteArray id = num(sd_.DrawingIndex);
        out +=
            "<wp:extent cx=\"" + cx + "\" cy=\"" + cy +
            "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/><wp:docPr id=\"" +
            id + "\" name=\"TextBox " + id + "\"/>";
        out +=
            "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
            "<a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/"
            "wordprocessingShape\"><wps:wsp><wps:cNvSpPr txBox=\"1\"><a:spLocks "
            "noChangeArrowheads=\"1\"/></wps:cNvSpPr><wps:spPr bwMode=\"auto\"><a:xfrm><a:off "
            "x=\"0\" y=\"0\"/><a:ext cx=\"" +
            cx + "\" cy=\"" + cy + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>";
        if (b_.Color == clNone) {
            out += "<a:noFill/>";
        } else {
            out += "<a:solidFill><a:srgbClr val=\"" + OOXMLColor(b_.Color, false) + '"';
            // The colour element is still open at this point and each branch closes it. Opacity is
            // in thousandths of a percent: 100000 is opaque and needs no child, while 50000 adds
            // an alpha of one half.
            out += b_.Opacity != 100000 ? "><a:alpha val=\"" + num(b_.Opacity) + "\"/></a:srgbClr>"
                                        : QByteArray("/>");
            out += "</a:solidFill>";
        }
        if (visibleBorder_) {
            static const char* const cmpd[] = {"sng", "sng",       "dbl",
                                               "tri", "thinThick", "thickThin"};
            out += "<a:ln w=\"" + num(emu(borderTotal_)) + "\" cmpd=\"" +
                   pick(cmpd, b_.BorderStyle, "sng") + "\"><a:solidFill><a:srgbClr val=\"" +
                   OOXMLColor(b_.BorderColor, false) +
                   "\"/></a:solidFill><a:miter lim=\"800000\"/><a:headEnd/><a:tailEnd/></a:ln>";
        } else {
            out += "<a:ln><a:noFill/></a:ln>";
        }
        out += "</wps:spPr><wps:txbx><w:txbxContent>";
        content(out);
        static const char* const anchors[] = {"t", "ctr", "b"};
        out +=
            "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" vert=\"horz\" wrap=\"square\" "
            "lIns=\"" +
            num(emu(b_.PaddingLeft)) + "\" tIns=\"" + num(emu(b_.PaddingTop)) + "\" rIns=\"" +
            num(emu(b_.PaddingRight)) + "\" bIns=\"" + num(emu(b_.PaddingBottom)) + "\" anchor=\"" +
            pick(anchors, b_.ContentVAlign, "t") + "\" anchorCtr=\"0\"";
        out += b_.HeightType == bhtAuto ? "><a:spAutoFit/></wps:bodyPr>" : QByteArray("/>");
        out += "</wps:wsp></a:graphicData></a:graphic>";
        // The percentage is stored in thousandths, the unit of pctWidth, so 50000 is written
        // unchanged and means half of the chosen area. The extent above remains for readers that
        // ignore this element.
        if (b_.WidthType != bwtAbsolute) {
            static const char* const rel[] = {
                "", "page", "margin", "leftMargin", "rightMargin", "insideMargin", "outsideMargin"};
            out += QByteArray("<wp14:sizeRelH relativeFrom=\"") + pick(rel, b_.WidthType, "page") +
                   "\"><wp14:pctWidth>" + num(b_.Width) + "</wp14:pctWidth></wp14:sizeRelH>";
        }
        if (b_.HeightType != bhtAbsolute && b_.HeightType != bhtAuto) {
            static const char* const rel[] = {"", "page", "margin", "topMargin", "bottomMargin"};
            out += QByteArray("<wp14:sizeRelV relativeFrom=\"") + pick(rel, b_.HeightType, "page") +
                   "\"><wp14:pctHeight>" + num(b_.Height) + "</wp14:pctHeight></wp14:sizeRelV>";
        }
        out += "</wp:anchor></w:drawing>";
    }

    // The shape type is written along with each shape because the shape refers to it by its id.
    void VML(QByteArray& out) {
        out +=
            "<w:pict><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
            "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path "
            "gradientshapeok=\"t\" o:connecttype=\"rect\"/></v:shapetype>";
        out += "<v:shape id=\"TextBox " + num(sd_.DrawingIndex) +
               "\" type=\"#_x0000_t202\" style=\"" + style() + '"';
        if (!p_.RelativeToCell) out += " o:allowincell=\"f\"";
        out += b_.Color == clNone ? QByteArray(" filled=\"f\"")
                                  : " fillcolor=\"" + vmlColor(b_.Color) + '"';
        if (visibleBorder_)
            out += " strokecolor=\"" + vmlColor(b_.BorderColor) + "\" strokeweight=\"" +
                   pt(borderTotal_) + '"';
        else
            out += " stroked=\"f\"";
        out += '>';
        // Styles 0 and 1 have null entries: a plain line needs no stroke element, and an index
        // outside the table gives null as well.
        static const char* const lines[] = {nullptr,     nullptr,    "thinThin", "thickBetweenThin",
                                            "thinThick", "thickThin"};
        if (const char* l = pick(lines, b_.BorderStyle, nullptr))
            out += QByteArray("<v:stroke linestyle=\"") + l + "\"/>";
        out += "<v:textbox";
        if (b_.HeightType == bhtAuto) out += " style=\"mso-fit-shape-to-text:t\"";
        out += " inset=\"" + pt(b_.PaddingLeft) + ',' + pt(b_.PaddingTop) + ',' +
               pt(b_.PaddingRight) + ',' + pt(b_.PaddingBottom) + "\"><w:txbxContent>";
        content(out);
        out += "</w:txbxContent></v:textbox></v:shape></w:pict>";
    }

private:
    bool below() const { return p_.PositionInText == 1; }
    // Lengths are in the style sheet's units; the result is EMU, 914400 to the inch.
    qint64 emu(int v) const { return OOXMLEMU(st_, v); }
    // A point is 20 twips, so 100 pixels at 96 per inch are 1500 twips and come out as 75 points.
    QByteArray pt(int v) const { return RVCSSPoints(double(OOXMLTwips(st_, v)) / 20.0); }
    static QByteArray vmlColor(TColor c) {
        if (c == clWindowText) return "#000000";
        return '#' + OOXMLColor(c, false).toLower();
    }

    // Writes only body content, with no declaration or root element, as it lands inside
    // w:txbxContent. The hidden flag is passed on here and has no other effect on the shape.
    void content(QByteArray& out) {
        if (box_.Document)
            SaveOOXMLDocumentToStream(*box_.Document, out, sd_, false, false, hidden_);
    }

    void horizontal(QByteArray& out) {
        static const char* const rel[] = {"character",    "page",        "margin",
                                          "leftMargin",   "rightMargin", "insideMargin",
                                          "outsideMargin"};
        static const char* const al[] = {"left", "center", "right"};
        // A percentage needs an area with a width to measure, which a character position does not
        // offer.
        const bool pct =
            p_.HorizontalPositionKind == fpkPercentPosition && p_.HorizontalAnchor != hanCharacter;
        position(out, "H", pick(rel, p_.HorizontalAnchor, "character"),
                 body(p_.HorizontalPositionKind, pick(al, p_.HorizontalAlignment, "left"),
                      p_.HorizontalOffset, pct, "wp14:pctPosHOffset", {}),
                 pct);
    }

    void vertical(QByteArray& out) {
        static const char* const rel[] = {"line",   "paragraph", "page",
                                          "margin", "topMargin", "bottomMargin"};
        static const char* const al[] = {"top", "center", "bottom"};
        const bool aligned = p_.VerticalPositionKind == fpkAlignment;
        QByteArray from = pick(rel, p_.VerticalAnchor, "line");
        // Alignment against a paragraph is written as alignment against the line; style() applies
        // the same substitution for VML.
        if (p_.VerticalAnchor == vanParagraph && aligned) from = "line";
        // Line and paragraph have no height to take a percentage of, so such a position falls back
        // to a zero offset from them.
        const bool pct = p_.VerticalPositionKind == fpkPercentPosition &&
                         p_.VerticalAnchor != vanLine && p_.VerticalAnchor != vanParagraph;
        position(
            out, "V", from,
            body(p_.VerticalPositionKind, pick(al, p_.VerticalAlignment, "top"), p_.VerticalOffset,
                 pct, "wp14:pctPosVOffset", "<wp:posOffset>0</wp:posOffset>"),
            pct);
    }

    // The content of a position element by its kind; percentElse: for a percent position that
    // is not written as one.
    QByteArray body(int kind, const char* align, int offset, bool pct, const char* pctTag,
                    const QByteArray& percentElse) const {
        if (kind == fpkAlignment) return QByteArray("<wp:align>") + align + "</wp:align>";
        if (kind == fpkAbsPosition) return "<wp:posOffset>" + num(emu(offset)) + "</wp:posOffset>";
        // The offset is already in thousandths of a percent, so it goes out without unit
        // conversion: 25000 is a quarter of the area.
        if (pct) return QByteArray("<") + pctTag + '>' + num(offset) + "</" + pctTag + '>';
        return percentElse;
    }

    static void position(QByteArray& out, const char* axis, const QByteArray& from,
                         const QByteArray& inner, bool wrapped) {
        auto element = [&](const QByteArray& body) {
            const QByteArray tag = QByteArray("wp:position") + axis;
            const QByteArray open = '<' + tag + " relativeFrom=\"" + from + '"';
            return body.isEmpty() ? open + "/>" : open + '>' + body + "</" + tag + '>';
        };
        // Only percentage positions are wrapped, because their element belongs to the wp14
        // extension. A reader without it takes the fallback, a zero offset from the same area. The
        // mc and wp14 prefixes must be declared by an enclosing element.
        if (!wrapped) {
            out += element(inner);
            return;
        }
        out += "<mc:AlternateContent><mc:Choice Requires=\"wp14\">" + element(inner) +
               "</mc:Choice><mc:Fallback>" + element("<wp:posOffset>0</wp:posOffset>") +
               "</mc:Fallback></mc:AlternateContent>";
    }

    // Builds the value of a double-quoted attribute, so nothing added here may contain a double
    // quote. VML percentages are in tenths, hence the division by 100: a width of 50000 becomes
    // 500. Margins carry only absolute offsets and stay 0 for aligned and percentage positions.
    QByteArray style() const {
        const bool absH = p_.HorizontalPositionKind == fpkAbsPosition;
        const bool absV = p_.VerticalPositionKind == fpkAbsPosition;
        QByteArray s = "position:absolute;margin-left:" + (absH ? pt(p_.HorizontalOffset) : "0") +
                       ";margin-top:" + (absV ? pt(p_.VerticalOffset) : "0") +
                       ";width:" + pt(width_) + ";height:" + pt(height_) +
                       ";z-index:" + (below() ? "-251659264" : "251659264") +
                       ";visibility:visible;mso-wrap-style:square;mso-width-percent:" +
                       num(b_.WidthType != bwtAbsolute ? std::lround(b_.Width / 100.0) : 0) +
                       ";mso-height-percent:" +
                       num(b_.HeightType != bhtAbsolute && b_.HeightType != bhtAuto
                               ? std::lround(b_.Height / 100.0)
                               : 0) +
                       ';';
        // VML names of the horizontal areas (index 0: the character).
        static const char* const hrel[] = {"char",
                                           "page",
                                           "margin",
                                           "left-margin-area",
                                           "right-margin-area",
                                           "inner-margin-area",
                                           "outer-margin-area"};
        // One table serves both the width type and the horizontal anchor, as their numbers agree
        // from 1 on; entry 0 is reached by the anchor alone.
        if (b_.WidthType != bwtAbsolute)
            s += QByteArray("mso-width-relative:") + pick(hrel, b_.WidthType, "page") + ';';
        if (b_.HeightType != bhtAbsolute && b_.HeightType != bhtAuto) {
            // Height types need their own table, since they number the page 1 where the vertical
            // anchors number it 2.
            static const char* const rel[] = {"", "page", "margin", "top-margin-area",
                                              "bottom-margin-area"};
            s += QByteArray("mso-height-relative:") + pick(rel, b_.HeightType, "page") + ';';
        }
        // The side distances match the DrawingML form: 114300 EMU at 12700 to the point are 9
        // points.
        s += "mso-wrap-distance-left:9pt;mso-wrap-distance-top:3.75pt;mso-wrap-distance-right:"
             "9pt;mso-wrap-distance-bottom:3.75pt;";
        static const char* const hal[] = {"left", "center", "right"};
        if (p_.HorizontalPositionKind == fpkAlignment)
            s += QByteArray("mso-position-horizontal:") +
                 pick(hal, p_.HorizontalAlignment, "left") + ';';
        else if (absH || p_.HorizontalAnchor == hanCharacter)
            s += "mso-position-horizontal:absolute;";
        else
            s += "mso-left-percent:" + num(std::lround(p_.HorizontalOffset / 100.0)) + ';';
        s += QByteArray("mso-position-horizontal-relative:") +
             pick(hrel, p_.HorizontalAnchor, "char") + ';';
        static const char* const val[] = {"top", "center", "bottom"};
        const bool alignedV = p_.VerticalPositionKind == fpkAlignment;
        // Exactly one of three forms is written: an alignment word, "absolute" with the distance
        // in margin-top, or a percentage in tenths, so that an offset of 25000 gives 250.
        if (alignedV)
            s +=
                QByteArray("mso-position-vertical:") + pick(val, p_.VerticalAlignment, "top") + ';';
        else if (absV || p_.VerticalAnchor == vanLine || p_.VerticalAnchor == vanParagraph)
            s += "mso-position-vertical:absolute;";
        else
            s += "mso-top-percent:" + num(std::lround(p_.VerticalOffset / 100.0)) + ';';
        static const char* const vrel[] = {
            "line", "text", "page", "margin", "top-margin-area", "bottom-margin-area"};
        const char* vr = pick(vrel, p_.VerticalAnchor, "line");
        if (p_.VerticalAnchor == vanParagraph && alignedV) vr = "line";
        s += QByteArray("mso-position-vertical-relative:") + vr + ';';
        static const char* const anchors[] = {"top", "middle", "bottom"};
        s += QByteArray("v-text-anchor:") + pick(anchors, b_.ContentVAlign, "top");
        return s;
    }

    const TRVBoxProperties& b_;
    const TRVBoxPosition& p_;
    TRVSidenoteItemInfo& box_;
    TCustomRVData& data_;
    TRVDocXSavingData& sd_;
    const TRVStyle* st_;
    bool hidden_;
    int width_ = 0, height_ = 0, borderTotal_ = 0;
    bool visibleBorder_ = false;
};

}  // namespace

void SaveOOXMLBoxDrawing(TRVSidenoteItemInfo& box, TCustomRVData& data, QByteArray& out,
                         TRVDocXSavingData& sd, bool hidden) {
    Box(box, data, sd, hidden).Drawing(out);
}

void SaveOOXMLBoxVML(TRVSidenoteItemInfo& box, TCustomRVData& data, QByteArray& out,
                     TRVDocXSavingData& sd, bool hidden) {
    Box(box, data, sd, hidden).VML(out);
}

}  // namespace fxn
