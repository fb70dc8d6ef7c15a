// Rich-text HTML output: the HTML of the non-text items and the picture files they share.
#include "richtext/RVHTMLItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "platform/graphics/Picture.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Carries a failed write out of nested item code without a result check at each step. Nothing here
// catches it, so it leaves RVSaveItemToHTML and reaches the caller.
struct ItemWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void put(QIODevice& s, const QByteArray& b) {
    // A short write counts as a failure too; an empty chunk is skipped without touching the
    // device.
    if (!b.isEmpty() && s.write(b) != b.size()) throw ItemWriteError("write failed");
}

const TRVStyle& styleOf(TCustomRVData& d) {
    // The reference is taken without a check, so the document must have a style collection before
    // an item is written.
    return *d.GetRVStyle();
}

bool isHTMLFormat(graphics::PictureFormat f) {
    // Decides two things: whether savePicture copies the stored bytes unchanged, and whether
    // RVSaveSharedImage may ignore the background colour when it looks for an earlier copy.
    return f == graphics::PictureFormat::Png || f == graphics::PictureFormat::Jpeg ||
           f == graphics::PictureFormat::Gif;
}

QString withSlashes(const QString& loc) {
    // Network paths with two leading backslashes and paths with a colon as second character keep
    // their backslashes. Others are turned into URL form, so "img\a.png" becomes "img/a.png".
    if (loc.startsWith(QLatin1String("\\\\")) || (loc.size() > 1 && loc[1] == u':')) return loc;
    QString s = loc;
    s.replace(u'\\', u'/');
    return s;
}

// Saves a picture under the next free numbered name; returns the location.
QString savePicture(TRVHTMLSavingData& sd, const TRVGraphic& g, TColor back) {
    // An empty result means there is no picture to show, and the callers then leave out the image.
    // A picture that exists but cannot be stored raises ItemWriteError instead.
    if (!g || g->Empty()) return {};
    QByteArray bytes = g->Data();
    QString ext;
    if (isHTMLFormat(g->Format())) {
        ext = QStringLiteral(".") + graphics::FormatExtension(g->Format());
    } else {
        QImage img = graphics::Decode(bytes);
        if (img.isNull()) return {};
        QImage canvas(img.size(), QImage::Format_RGB32);
        // JPEG has no transparency, so the picture is painted over an opaque canvas in the colour
        // behind it, white when none is known. The lowest byte of a TColor is red, hence the order
        // of the shifts.
        const TColor rgb = back == clNone ? clWhite : RVColorToRGB(back);
        canvas.fill(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
        QPainter p(&canvas);
        p.drawImage(0, 0, img);
        // The painter must be finished before the canvas is read for encoding.
        p.end();
        bytes = graphics::EncodeJpeg(canvas);
        ext = QStringLiteral(".jpg");
    }
    const QString prefix = sd.imgSavePrefix;
    // A relative prefix is appended to Path as plain text, so Path must already end with a
    // separator.
    const QString base = QDir::isAbsolutePath(prefix) ? prefix : sd.Path + prefix;
    QString name;
    for (;;) {
        // The counter belongs to the saving state and rises before each try, so a number is not
        // used twice in one save, even when overwriting is allowed. With pic1.png present and no
        // rvsoOverrideImages, the first PNG becomes pic2.png. A read-only file is passed over even
        // with that option.
        ++sd.ImgSaveNo;
        name = base + QString::number(sd.ImgSaveNo) + ext;
        QFileInfo fi(name);
        if (!fi.exists()) break;
        if (sd.Has(rvsoOverrideImages) && fi.isWritable()) break;
    }
    QFile f(name);
    // QFile creates no folders, so a prefix that points into a missing folder ends here with the
    // error.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw ItemWriteError("picture file cannot be written");
    const QString folder = QFileInfo(prefix).path();
    // The location is relative to the page, so it keeps the folder part of the prefix but not
    // Path. Prefix "img/pic" with number 3 gives "img/pic3.png", while plain "pic" gives
    // "pic3.png"; the test avoids the "." that QFileInfo returns as the path of a bare name.
    QString loc = (prefix.contains(u'/') || prefix.contains(u'\\')) ? folder + u'/' : QString();
    loc += QFileInfo(name).fileName();
    return loc;
}

QByteArray rectCSS(const TRVStyle& st, const TRVRectItemInfo& r, int height, bool spacingInSize,
                   bool noColor) {
    QList<QByteArray> parts;
    // The shift applies to baseline alignment alone, since the other alignments write their own
    // vertical-align or float below. A relative shift is a percentage of the height: height 40 and
    // VShift 25 give 10px. Callers without a meaningful height pass 0, which leaves the shift out.
    if (r.VShift != 0 && height != 0 && r.VAlign == rvvaBaseline) {
        if (r.VShiftAbs)
            parts << "vertical-align : " + RVGetCSSSize(st, r.VShift) + ";";
        else
            parts << "vertical-align : " + QByteArray::number(height * r.VShift / 100) + "px;";
    }
    switch (r.VAlign) {
        case rvvaMiddle:
        case rvvaAbsMiddle:
            parts << "vertical-align: middle;";
            break;
        case rvvaAbsTop:
            parts << "vertical-align: text-top;";
            break;
        case rvvaAbsBottom:
            parts << "vertical-align: text-bottom;";
            break;
        case rvvaLeft:
            parts << "float: left;";
            break;
        case rvvaRight:
            parts << "float: right;";
            break;
        default:
            break;
    }
    if (r.Hidden) parts << "display: none;";
    if (r.Spacing > 0 && !spacingInSize) parts << "padding : " + RVGetCSSSize(st, r.Spacing) + ";";
    if (r.BackgroundColor != clNone && !noColor)
        parts << "background-color : " + RVHTMLColor(r.BackgroundColor) + ";";
    // A border without a colour is written as transparent, so it still takes up its width in the
    // layout.
    if (r.BorderWidth > 0)
        parts << "border : " +
                     (r.BorderColor == clNone ? QByteArray("transparent")
                                              : RVHTMLColor(r.BorderColor)) +
                     " solid " + RVGetCSSSize(st, r.BorderWidth) + ";";
    // The CSS margin shorthand takes the vertical value first and the horizontal one second.
    if (r.OuterHSpacing > 0 || r.OuterVSpacing > 0)
        parts << "margin : " + RVGetCSSSize(st, r.OuterVSpacing) + " " +
                     RVGetCSSSize(st, r.OuterHSpacing) + ";";
    return parts.join(' ');
}

// "hspace=H vspace=V" in HTML pixels of the spacing with the outer spacings.
QByteArray spaceAttrs(const TRVStyle& st, const TRVRectItemInfo& r, const TRVHTMLSavingData& sd) {
    // Inner and outer spacing are added before the conversion to pixels, because hspace and vspace
    // have a single value for each direction.
    return "hspace=" + sd.GetIntAttrVal(RVGetAsHTMLPixels(st, r.Spacing + r.OuterHSpacing)) +
           " vspace=" + sd.GetIntAttrVal(RVGetAsHTMLPixels(st, r.Spacing + r.OuterVSpacing));
}

// The align attribute of a picture written without CSS.
QByteArray alignAttr(TRVVAlign a, const TRVHTMLSavingData& sd) {
    const char* v = nullptr;
    switch (a) {
        case rvvaMiddle:
            v = "middle";
            break;
        case rvvaAbsTop:
            v = "top";
            break;
        case rvvaAbsBottom:
            v = "absbottom";
            break;
        case rvvaAbsMiddle:
            v = "absmiddle";
            break;
        case rvvaLeft:
            v = "left";
            break;
        case rvvaRight:
            v = "right";
            break;
        default:
            // Baseline and the remaining alignments need no attribute; the empty result lets the
            // caller append it unconditionally.
            return {};
    }
    return " align=" + sd.GetStrAttrVal(v);
}

// The location comes from one of three sources: the item's own file name when the option allows
// it, the OnHTMLSaveImage handler, or a file saved now. The handler is asked even when the item
// has a name, and its answer wins once it clears the do-default flag.
void savePictureItem(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    auto& g = static_cast<TRVGraphicItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    QString loc;
    // A name with a question mark is kept as it is, because relativeFilePath would treat it as a
    // plain file path. Other names become relative to the page folder: with Path "/out/",
    // "/out/img/a.png" becomes "img/a.png".
    if (!g.ImageFileName.isEmpty() && sd.Has(rvsoUseItemImageFileNames))
        loc = g.ImageFileName.contains(u'?') ? g.ImageFileName
                                             : QDir(sd.Path).relativeFilePath(g.ImageFileName);
    bool def = true;
    QString asked;
    // This colour is what a transparent picture is flattened onto if it has to become a JPEG;
    // without one of its own, the item takes the colour of the page or cell around it.
    const TColor back = g.BackgroundColor != clNone ? g.BackgroundColor : sd.CurrentFileColor;
    if (sd.OnHTMLSaveImage) sd.OnHTMLSaveImage(d, itemNo, sd.Path, back, asked, def);
    if (!def)
        loc = asked;
    else if (loc.isEmpty())
        loc = RVSaveSharedImage(sd, g.Image, back);
    // A handler that clears the flag and leaves the location empty thereby removes the picture
    // from the page.
    if (loc.isEmpty()) return;
    // Rectangle attributes.
    QList<QByteArray> parts;
    // One dimension set by the user is enough to write both attributes, even without
    // rvsoImageSizes or with NoHTMLImageSize set, since the file's natural size would then be
    // wrong.
    const bool explicitSize = g.ImageWidth > 0 || g.ImageHeight > 0;
    const int w = g.GetImageWidth(&st), h = g.GetImageHeight(&st);
    // With rvsoNoHypertextImageBorders a zero width is written as well, because browsers may draw
    // a border around a linked image that has no border attribute.
    if (!sd.UseCSS && (g.BorderWidth > 0 || sd.Has(rvsoNoHypertextImageBorders)))
        parts << "border=" + sd.GetIntAttrVal(RVGetAsHTMLPixels(st, g.BorderWidth));
    if ((sd.Has(rvsoImageSizes) && !g.NoHTMLImageSize) || explicitSize)
        parts << "width=" + sd.GetIntAttrVal(w) + " height=" + sd.GetIntAttrVal(h);
    // The alt attribute is written even when empty, since HTML 4.01 requires it on images; it also
    // means the list of parts is never empty.
    parts << "alt=\"" + sd.Encode(st, RVEscapeHTMLAttr(g.Alt)) + "\"";
    if (!sd.UseCSS && g.Spacing > 0) parts << spaceAttrs(st, g, sd);
    if (!g.Hint.isEmpty()) parts << sd.Encode(st, RVMakeHTMLTitleAttr(g.Hint));
    if (sd.UseCSS) {
        // The real height is passed so that a relative vertical shift can be worked out.
        const QByteArray css = rectCSS(st, g, h, false, false);
        if (!css.isEmpty()) parts << "style=\"" + css + "\"";
    }
    // The outer spaces separate these attributes from the tag name or align before them and from
    // src after them.
    const QByteArray rect = " " + parts.join(' ') + " ";
    put(s, "<img" + (sd.UseCSS ? QByteArray() : alignAttr(g.VAlign, sd)) + rect + "src=\"" +
               sd.Encode(st, RVPercentEncodeURL(withSlashes(loc))) + "\"" + sd.GetEndingSlash() +
               ">");
}

// A bullet's image can come from the handler alone, so without a handler, or with one that leaves
// the do-default flag set, nothing is written.
void saveBulletItem(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    auto& b = static_cast<TRVBulletItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    bool def = true;
    QString loc;
    const TColor back = b.BackgroundColor != clNone ? b.BackgroundColor : sd.CurrentFileColor;
    if (sd.OnHTMLSaveImage) sd.OnHTMLSaveImage(d, itemNo, sd.Path, back, loc, def);
    if (def || loc.isEmpty()) return;  // no image lists in this model
    loc.replace(u'\\', u'/');
    QList<QByteArray> parts;
    if (sd.UseCSS) {
        const QByteArray css = rectCSS(st, b, 0, false, false);
        if (!css.isEmpty()) parts << "style=\"" + css + "\"";
    }
    parts << "alt=\"" + sd.Encode(st, b.Alt) + "\"";
    if (!b.Hint.isEmpty()) parts << sd.Encode(st, RVMakeHTMLTitleAttr(b.Hint));
    if (!sd.UseCSS && b.Spacing > 0) parts << spaceAttrs(st, b, sd);
    // GetExtraIMGStr begins and ends with a space, so its text can follow the tag name directly
    // and the parts can follow it.
    put(s, "<img" +
               sd.GetExtraIMGStr(b.GetImageWidth(&st), b.GetImageHeight(&st), b.NoHTMLImageSize) +
               parts.join(' ') + " src=\"" + sd.Encode(st, loc) + "\"" + sd.GetEndingSlash() + ">");
}

void saveBreak(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    auto& br = static_cast<TRVBreakItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    // The line width is held in the style's units, so the minimum thickness of one pixel has to be
    // converted to them first.
    const int onePixel = st.Units == rvstuPixels
                             ? 1
                             : RVConvertLength(1, rvstuPixels, st.Units, st.UnitsPixelsPerInch);
    // The inner maximum keeps the minimum at 1 unit even if the conversion gives 0. A LineWidth of
    // 0 in pixel units therefore yields a height of 1.
    const int thick = std::max(br.LineWidth, std::max(onePixel, 1));
    // A break without its own colour takes that of text style 0, or the window text colour when
    // the collection has no text styles.
    const TColor c0 = st.TextStyles.empty() ? clWindowText : st.TextStyles[0].Color;
    const QByteArray color = RVHTMLColor(br.Color != clNone ? br.Color : c0);
    const QByteArray hint =
        br.Hint.isEmpty() ? QByteArray() : sd.Encode(st, RVMakeHTMLTitleAttr(br.Hint)) + " ";
    QList<QByteArray> parts;
    parts << "height: " + RVGetCSSSize(st, thick) + ";";
    // The 3D style gets no colour, which leaves the browser's own shaded rule in place.
    if (br.Style != rvbs3d) parts << "color : " + color + ";";
    // A plain line is drawn as a filled bar: the background gives the colour, and the zero border
    // removes the browser's frame.
    if (br.Style == rvbsLine)
        parts << " background-color : " + color + ";" + " border-width : 0px;";
    // These styles are the reverse of the plain line: the inside stays transparent and the border
    // draws the shape.
    if (br.Style == rvbsRectangle || br.Style == rvbsDotted || br.Style == rvbsDashed) {
        const char* bs = br.Style == rvbsRectangle ? "solid"
                         : br.Style == rvbsDotted  ? "dotted"
                                                   : "dashed";
        QByteArray p = QByteArray("background-color : transparent; border-style : ") + bs + ";" +
                       " border-color : " + color + ";";
        if (br.Style == rvbsRectangle) p += " border-width : 1px;";
        parts << p;
    }
    if (br.Hidden) parts << "display: none;";
    put(s, sd.Indent + "<hr " + hint + "style=\"" + parts.join(' ') + "\"" + sd.GetEndingSlash() +
               ">");
}

// HTML has no tab stops, so a tab becomes a run of repeated units about as wide as the style's
// SpacesInTab, or 8 when that is not positive.
void saveTab(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    auto& tab = static_cast<TRVTabItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    QByteArray unit;
    int len;
    if (tab.Leader.isEmpty()) {
        // An ordinary space paired with a non-breaking one stands for two spaces, because browsers
        // collapse a run of ordinary spaces but still may break the line at this one.
        unit = " &nbsp;";
        len = 2;
    } else {
        unit = sd.Encode(st, tab.Leader);
        // The ampersand must be replaced first, or the entities added by the later steps would be
        // escaped again. In a double space the first becomes non-breaking, so both stay visible.
        unit.replace("&", "&amp;")
            .replace(">", "&gt;")
            .replace("<", "&lt;")
            .replace("  ", "&nbsp; ");
        for (char& c : unit)
            if ((c >= 0 && c <= 8) || (c >= 10 && c <= 31)) c = '?';
        // The length counts the characters of the original leader, not the escaped bytes, so an
        // ampersand still counts as one.
        len = int(tab.Leader.size());
    }
    const int spaces = st.SpacesInTab > 0 ? st.SpacesInTab : 8;
    // Rounds up so the run is never shorter than the tab: 8 spaces with the leader "..." give (8 +
    // 2) / 3 = 3 copies, or 9 characters. The default unit gives (8 + 1) / 2 = 4 copies, exactly
    // 8.
    const int count = (spaces + len - 1) / len;
    if (tab.Hidden) put(s, "<span style=\"{display: none}\">");
    for (int i = 0; i < count; ++i) put(s, unit);
    if (tab.Hidden) put(s, "</span>");
}

// Notes and note references share this writer, so the text is passed in separately from the item.
// The cast is unchecked, which means the item must be a TRVLabelItemInfo or a type derived from
// it.
void saveLabelText(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd,
                   const QString& text) {
    auto& l = static_cast<TRVLabelItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    const bool floatDiv = l.VAlign == rvvaLeft || l.VAlign == rvvaRight;
    // The extra span is opened for a visible border or outer spacing. Everything rectCSS and
    // MinWidth contribute sits inside it, and inline-block is what lets the minimum width take
    // effect.
    const bool span = (l.BorderWidth > 0 && l.BorderColor != clNone) || l.OuterHSpacing > 0 ||
                      l.OuterVSpacing > 0;
    if (floatDiv)
        put(s, QByteArray("<div style=\"float: ") + (l.VAlign == rvvaLeft ? "left" : "right") +
                   ";\">");
    if (span) {
        QByteArray css = rectCSS(st, l, 0, false, false);
        if (l.MinWidth > 0) {
            // Indexed by the label's alignment, so its values must stay within 0 to 4; the last
            // two have no equivalent here and use left. A new alignment value needs an entry.
            static const char* const al[] = {"left", "right", "center", "left", "left"};
            css += " min-width : " + RVGetCSSSize(st, l.MinWidth) +
                   "; text-align : " + al[l.Alignment] + ";";
        }
        put(s, "<span style=\"display: inline-block; " + css.trimmed() + "\">");
    }
    // An index outside the collection falls back to style 0; the empty collection is handled where
    // the font name is read.
    const int ts =
        l.TextStyleNo >= 0 && l.TextStyleNo < int(st.TextStyles.size()) ? l.TextStyleNo : 0;
    const int n = d.ItemCount();
    // The item ends its run when nothing follows or when the next item starts a new paragraph or
    // line. Testing the index first keeps GetItem within its range.
    const bool last = itemNo + 1 >= n || !d.GetItem(itemNo + 1)->SameAsPrev();
    bool nextSpace = false;
    if (!last) {
        TCustomRVItemInfo* next = d.GetItem(itemNo + 1);
        // RVMakeHTMLText receives this item's text alone, so it has to be told whether white space
        // follows in the next item.
        nextSpace =
            next->StyleNo == rvsTab || (next->StyleNo >= 0 && next->ItemText.startsWith(u' '));
    }
    put(s,
        RVMakeHTMLText(text, st.TextStyles.empty() ? QString() : st.TextStyles[size_t(ts)].FontName,
                       false, nextSpace, last, !l.SameAsPrev(), sd.Has(rvsoUTF8)));
    if (span) put(s, "</span>");
    if (floatDiv) put(s, "</div>");
}

void saveMarkerText(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    // Without this option markers are not written as text; the list elements and RVMarkerLICSS
    // represent them.
    if (!sd.Has(rvsoMarkersAsText)) return;
    auto& m = static_cast<TRVMarkerItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    const TRVListLevel* level = RVMarkerLevel(st, m);
    if (!level) return;
    const auto k = level->ListType;
    if (k == rvlstDecimalLeadingZero || k == rvlstLowerGreek) return;
    if (k == rvlstPicture) {
        bool def = true;
        QString loc;
        if (sd.OnHTMLSaveImage)
            sd.OnHTMLSaveImage(d, itemNo, sd.Path, sd.CurrentFileColor, loc, def);
        // The handler may supply a location even for a level without a picture. If it leaves the
        // flag set, the level's own picture is saved or reused.
        if (def)
            loc = level->Picture ? RVSaveSharedImage(sd, level->Picture, sd.CurrentFileColor)
                                 : QString();
        if (loc.isEmpty()) return;
        // Without a picture there is no size to write, so the size option is switched off for this
        // one call. The store and restore calls must stay paired, or the changed options would
        // apply to the rest of the page.
        sd.StoreSaveOptions();
        if (!level->Picture) sd.SaveOptions.Exclude(rvsoImageSizes);
        const QByteArray extra =
            level->Picture ? sd.GetExtraIMGStr(level->Picture->Width(), level->Picture->Height(),
                                               m.NoHTMLImageSize)
                           : sd.GetExtraIMGStr(0, 0, m.NoHTMLImageSize);
        sd.RestoreSaveOptions();
        put(s, "<img" + extra + "src=\"" + sd.Encode(st, RVPercentEncodeURL(loc)) + "\"" +
                   (m.Hidden ? QByteArray(" style = \"display : none;\"") : QByteArray()) +
                   sd.GetEndingSlash() + ">" + "\r\n");
        return;
    }
    if (k == rvlstImageList || k == rvlstImageListCounter) return;  // no image lists here
    // This text is also the search key for FListBullets below, so its wording and order must match
    // how the list was filled; otherwise the marker falls back to an inline style.
    QByteArray css = RVMarkerFontCSS(level->Font.value_or(TRVMarkerFont{}), true, sd.Has(rvsoUTF8));
    // The room between the marker's start and the first line of text: LeftIndent 48, FirstIndent 0
    // and MarkerIndent 24 leave 24. The text then starts at the same place whatever the marker's
    // width, as long as the marker fits.
    const int w = level->LeftIndent + level->FirstIndent - level->MarkerIndent;
    if (w > 0)
        css += " display: inline-block; text-indent: " + RVGetCSSSize(st, 0) +
               "; min-width: " + RVGetCSSSize(st, w) + ";";
    const int idx = sd.FListBullets.Find(css);
    if (idx >= 0) {
        put(s, "<span class=" + sd.GetStrAttrVal("bullet" + QByteArray::number(idx)) +
                   (m.Hidden ? QByteArray(" style=\"display: none;\"") : QByteArray()) + ">");
    } else {
        // The rule for inline-block has to go, because a hidden marker needs its one display value
        // to be none. In the class form above, the style attribute overrides the class instead.
        if (m.Hidden) {
            css.replace("display: inline-block; ", "");
            css += " display: none;";
        }
        put(s, "<span style=\"" + css + "\">");
    }
    // A Unicode bullet takes its character from the list level; the other kinds use the text
    // already worked out for this marker.
    const QString text = k == rvlstUnicodeBullet ? level->FormatStringW : m.DisplayString;
    const int n = d.ItemCount();
    const bool last = itemNo + 1 >= n || !d.GetItem(itemNo + 1)->SameAsPrev();
    bool nextSpace = false;
    if (!last) {
        TCustomRVItemInfo* next = d.GetItem(itemNo + 1);
        nextSpace =
            next->StyleNo == rvsTab || (next->StyleNo >= 0 && next->ItemText.startsWith(u' '));
    }
    put(s, RVMakeHTMLText(text, level->Font ? level->Font->Name : QString(), false, nextSpace, last,
                          k == rvlstUnicodeBullet || !m.SameAsPrev(), sd.Has(rvsoUTF8)));
    put(s, "</span>");
}

// BestWidth holds two kinds of value: positive is a length, negative a percentage, and 0 means no
// width. So -50 gives a quoted 50%, while a length comes back unquoted. Callers look for the
// leading quote to decide whether GetStrAttrVal still has to be applied.
QByteArray tableWidth(const TRVStyle& st, int bestWidth) {
    if (bestWidth == 0) return {};
    if (bestWidth < 0) return "\"" + QByteArray::number(-bestWidth) + "%\"";
    return QByteArray::number(RVGetAsHTMLPixels(st, bestWidth));
}

// Table border styles, in their stored order.
enum { tbRaised, tbLowered, tbColor, tbRaisedColor, tbLoweredColor };

// "border-color: a b b a; border-style: solid;" (the cell form has a space before the colon).
QByteArray fourColors(TColor a, TColor b, bool cellForm) {
    // CSS lists the sides as top, right, bottom, left, so the first colour goes to the top and
    // left and the second to the right and bottom. Passing light then dark gives a raised look,
    // the reverse a sunken one.
    return QByteArray(cellForm ? "border-color : " : "border-color: ") + RVHTMLColor(a) + " " +
           RVHTMLColor(b) + " " + RVHTMLColor(b) + " " + RVHTMLColor(a) + "; border-style: solid;";
}

// A colour at an opacity (100000 = opaque): the plain colour, else rgba().
QByteArray opacityColor(TColor c, int opacity) {
    if (opacity == 100000) return RVHTMLColor(c);
    // A system colour has to be resolved to plain RGB before its bytes can be split. An opacity of
    // 50000 becomes an alpha of 0.5.
    const TColor rgb = RVColorToRGB(c);
    return "rgba(" + QByteArray::number(rgb & 0xFF) + "," + QByteArray::number((rgb >> 8) & 0xFF) +
           "," + QByteArray::number((rgb >> 16) & 0xFF) + "," +
           RVCSSPoints(opacity / 100000.0, false) + ")";
}

// True when a length converts to HTML pixels and back to itself.
bool wholeHTMLPixels(const TRVStyle& st, int value) {
    // The result tells whether an HTML attribute in whole pixels can express the length exactly.
    // At 15 twips to a pixel, 30 twips come back as 30, but 20 cannot, so the caller adds an exact
    // CSS width.
    const int px = RVGetAsHTMLPixels(st, value);
    int back;
    switch (st.Units) {
        case rvstuTwips:
            back = px * 15;
            break;
        case rvstuEMU:
            back = px * 9525;
            break;
        default:
            back = int(std::lround(px * double(st.UnitsPixelsPerInch) / 96.0));
    }
    return back == value;
}

// "border-top: none;" ... for each side that is not visible.
void hiddenSides(QList<QByteArray>& out, const TRVBooleanRect& v) {
    if (!v.Top) out << "border-top: none;";
    if (!v.Right) out << "border-right: none;";
    if (!v.Bottom) out << "border-bottom: none;";
    if (!v.Left) out << "border-left: none;";
}

QList<QByteArray> cellBorderCSS(const TRVStyle& st, const TRVTableItemInfo& t, TColor dark,
                                TColor light) {
    QList<QByteArray> cb;
    const int cpx = RVGetAsHTMLPixels(st, t.CellBorderWidth);
    const int tpx = RVGetAsHTMLPixels(st, t.BorderWidth);
    // The table's border attribute already gives cells a border of one pixel, so CSS is needed
    // only for other widths. With a whole-pixel table border of 3 and cell border of 1 the width
    // is left out; with 3 and 2 it is written. Equal borders of 0 or 1 need nothing either.
    const bool givenByAttr =
        wholeHTMLPixels(st, t.CellBorderWidth) &&
        ((t.CellBorderWidth == t.BorderWidth && tpx <= 1) || (cpx == 1 && tpx >= 2));
    if (!givenByAttr) cb << "border-width : " + RVGetCSSSize(st, t.CellBorderWidth) + ";";
    if (t.CellBorderWidth > 0) {
        switch (t.CellBorderStyle) {
            case tbRaised:
                cb << "border-style: outset;";
                break;
            case tbLowered:
                cb << "border-style: inset;";
                break;
            case tbColor:
                cb << "border-color: " + RVHTMLColor(dark) + "; border-style: solid;";
                break;
            case tbRaisedColor:
                cb << fourColors(light, dark, true);
                break;
            case tbLoweredColor:
                cb << fourColors(dark, light, true);
                break;
            default:
                break;
        }
    }
    if (t.CellVPadding == t.CellHPadding)
        cb << "padding: " + RVGetCSSSize(st, t.CellPadding) + ";";
    else
        cb << "padding: " + RVGetCSSSize(st, t.CellVPadding) + " " +
                  RVGetCSSSize(st, t.CellHPadding) + ";";
    return cb;
}

// Table and cell background styles, in their stored order (0: colour only).
enum { ibColor, ibStretched, ibTiled, ibCentered };

// The location of a table or cell background picture, with slashes and encoded; empty when
// there is none.
QByteArray itemBackgroundLocation(TRVHTMLSavingData& sd, TCustomRVData& d, const QString& fileName,
                                  const TRVGraphic& image, TColor colour) {
    // The sources are tried as for pictures, but the handler gets item number -1, which marks a
    // background. The new file is saved by savePicture directly, so a graphic repeated in several
    // cells is written again under another number.
    QString loc;
    if (!fileName.isEmpty() && sd.Has(rvsoUseItemImageFileNames))
        loc = fileName.contains(u'?') ? fileName : QDir(sd.Path).relativeFilePath(fileName);
    bool def = true;
    QString asked;
    if (sd.OnHTMLSaveImage) sd.OnHTMLSaveImage(d, -1, sd.Path, colour, asked, def);
    if (!def)
        loc = asked;
    else if (loc.isEmpty())
        loc = savePicture(sd, image, colour);
    if (loc.isEmpty()) return {};
    return sd.Encode(styleOf(d), withSlashes(loc));
}

// Writes the table in layers: attributes and style of the table, then rows, then cells, whose
// content goes back through RVSaveHTMLDataToStream. Nested tables therefore come through here
// again with the same saving state.
void saveTable(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    auto& t = static_cast<TRVTableItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    // In this mode cell sizes, padding and spacing are left out of the attributes and go into CSS
    // instead.
    const bool strict = sd.CSSVersion && sd.Has(rvsoMarkersAsText);
    // The cellspacing attribute has one value for both directions, so the mean is used: 2 and 5
    // give 4. The sign of this mean later selects collapsed borders.
    const int avgSpacing = int(std::lround((t.CellHSpacing + t.CellVSpacing) / 2.0));
    QByteArray widthAttr;
    {
        const QByteArray w = tableWidth(st, t.BestWidth);
        if (!w.isEmpty()) widthAttr = " width=" + (w.startsWith('"') ? w : sd.GetStrAttrVal(w));
    }
    // Cells with borders in a table without one still need a border attribute of 1 to get their
    // default borders. The table's own border is then removed by the zero border width in its
    // style.
    const int borderAttr = (sd.UseCSS && t.BorderWidth < 1 && t.CellBorderWidth != 0)
                               ? 1
                               : RVGetAsHTMLPixels(st, t.BorderWidth);
    QByteArray attrs = widthAttr + " border=" + sd.GetIntAttrVal(borderAttr);
    if (!strict)
        attrs += sd.AddAttribute("cellpadding",
                                 QByteArray::number(RVGetAsHTMLPixels(st, t.CellPadding)), {}) +
                 sd.AddAttribute("cellspacing",
                                 QByteArray::number(RVGetAsHTMLPixels(st, avgSpacing)), {});
    if (!sd.CSSVersion) {
        if (t.BorderStyle == tbColor) attrs += sd.AddColorAttribute("bordercolor", t.BorderColor);
        if (t.BorderStyle == tbRaisedColor)
            attrs += sd.AddColorAttribute("bordercolorlight", t.BorderLightColor) +
                     sd.AddColorAttribute("bordercolordark", t.BorderColor);
        // A lowered border swaps the two colours, so that the darker one lands on the top and
        // left.
        if (t.BorderStyle == tbLoweredColor)
            attrs += sd.AddColorAttribute("bordercolorlight", t.BorderColor) +
                     sd.AddColorAttribute("bordercolordark", t.BorderLightColor);
        if (t.Color != clNone) attrs += " bgcolor=" + RVHTMLColor(t.Color, true);
    }
    // Table style.
    QList<QByteArray> ts;
    if (sd.UseCSS) {
        // This cancels the frame that a border attribute of 1 would otherwise draw around the
        // table.
        if (t.BorderWidth < 1) {
            ts << "border-width: 0px;";
        } else {
            switch (t.BorderStyle) {
                case tbLowered:
                    ts << "border-style: inset;";
                    break;
                case tbColor:
                    // In the classic form the bordercolor attribute written above already carries
                    // this colour.
                    if (sd.CSSVersion)
                        ts << "border-color: " + RVHTMLColor(t.BorderColor) +
                                  "; border-style: solid;";
                    break;
                case tbRaisedColor:
                    ts << fourColors(t.BorderLightColor, t.BorderColor, false);
                    break;
                case tbLoweredColor:
                    ts << fourColors(t.BorderColor, t.BorderLightColor, false);
                    break;
                default:
                    break;
            }
            // Written only when the pixel value in the border attribute is not exact.
            if (!wholeHTMLPixels(st, t.BorderWidth))
                ts << "border-width: " + RVGetCSSSize(st, t.BorderWidth) + ";";
        }
        const bool tableBack =
            t.BackgroundStyle != ibColor && t.BackgroundImage && !t.BackgroundImage->Empty();
        if (tableBack && t.BackgroundStyle == ibStretched)
            ts << "background-size: 100% 100%; background-repeat: no-repeat;";
        if (tableBack && t.BackgroundStyle == ibCentered)
            ts << "background-position: center center; background-repeat: no-repeat;";
        if (tableBack && sd.CSSVersion) {
            const QByteArray loc = itemBackgroundLocation(sd, d, t.BackgroundImageFileName,
                                                          t.BackgroundImage, t.Color);
            if (!loc.isEmpty()) ts << "background-image: url('" + loc + "');";
        }
        if (t.Color != clNone) {
            ts << "background-color: " + RVHTMLColor(t.Color) + ";";
            // The opaque colour comes first as a fallback: a browser that does not know rgba()
            // ignores the second declaration, and others let it replace the first.
            if (t.Opacity != 100000)
                ts << "background-color: " + opacityColor(t.Color, t.Opacity) + ";";
        }
        // Negative spacing means the cell borders overlap, which CSS expresses by collapsing them;
        // border-spacing accepts no negative values.
        if (avgSpacing < 0) {
            ts << "border-collapse: collapse;";
        } else {
            const int h = std::max(0, t.CellHSpacing), v = std::max(0, t.CellVSpacing);
            // Unlike margin and padding, border-spacing takes the horizontal value first.
            ts << (h == v ? "border-spacing: " + RVGetCSSSize(st, h) + ";"
                          : "border-spacing: " + RVGetCSSSize(st, h) + " " + RVGetCSSSize(st, v) +
                                ";");
            if (h < t.BorderHSpacing || v < t.BorderVSpacing) {
                // The cell spacing already surrounds the outer cells, so padding adds just the
                // missing part: BorderHSpacing 10 with CellHSpacing 4 needs 6 more.
                const int ph = std::max(0, t.BorderHSpacing - t.CellHSpacing);
                const int pv = std::max(0, t.BorderVSpacing - t.CellVSpacing);
                if (ph + pv > 0)
                    ts << (ph == pv ? "padding: " + RVGetCSSSize(st, ph) + ";"
                                    : "padding: " + RVGetCSSSize(st, pv) + " " +
                                          RVGetCSSSize(st, ph) + ";");
            }
        }
        // This has to follow the border declarations above, since a later declaration overrides an
        // earlier one for the same side.
        if (t.BorderWidth > 0) hiddenSides(ts, t.VisibleBorders);
        const int paraNo = t.ParaNo;
        if (paraNo >= 0 && paraNo < int(st.ParaStyles.size())) {
            const auto a = st.ParaStyles[size_t(paraNo)].Alignment;
            // Text alignment does not move a table block, so the paragraph's alignment is turned
            // into automatic margins: left for right-aligned, both sides for centred.
            if (a == rvaRight) ts << "margin: 0px 0px 0px auto;";
            if (a == rvaCenter) ts << "margin: 0px auto;";
        }
    }
    if (!ts.isEmpty()) attrs += " style=\"" + ts.join(' ') + "\"";
    put(s, sd.Indent + "<table" + attrs + ">\r\n");
    // Cell border CSS, once for the table and again for a cell with its own border colours.
    const QList<QByteArray> cb =
        sd.UseCSS ? cellBorderCSS(st, t, t.CellBorderColor, t.CellBorderLightColor)
                  : QList<QByteArray>();
    // Paired with EndSavingSubDoc after the last row; both need the same argument so that the
    // indent returns to the table's own level.
    sd.BeginSavingSubDoc(true);
    // Indexed by the vertical alignment of rows and cells, which must stay within 0 to 3. The last
    // entry is empty and equals the default passed to AddAttribute.
    static const char* const valign[] = {"top", "middle", "bottom", ""};
    for (const TRVTableRow& row : t.Rows) {
        put(s,
            sd.Indent + "<tr" + sd.AddAttribute("valign", valign[row.CellVAlign()], {}) + ">\r\n");
        sd.IncIndent();
        for (const auto& cellPtr : row.Cells) {
            TRVTableCellData* cell = cellPtr.get();
            // A null entry writes no cell element, so the cells after it keep their columns only
            // where a span covers its place.
            if (!cell) continue;
            QByteArray ca = sd.AddIntAttribute("colspan", cell->ColSpan, 1) +
                            sd.AddIntAttribute("rowspan", cell->RowSpan, 1);
            if (!strict) {
                const QByteArray w = tableWidth(st, cell->BestWidth);
                if (!w.isEmpty()) ca += " width=" + (w.startsWith('"') ? w : sd.GetStrAttrVal(w));
                // BestHeight excludes the padding, so both sides are added: 20 with a vertical
                // padding of 3 gives 26.
                if (cell->BestHeight > 0)
                    ca += " height=" + sd.GetIntAttrVal(RVGetAsHTMLPixels(
                                           st, cell->BestHeight + 2 * t.CellVPadding));
            }
            ca += sd.AddAttribute("valign", valign[cell->VAlign], {});
            QList<QByteArray> cs = cb;
            if (sd.UseCSS) {
                // A cell may set just one of the two colours; the other then comes from the table.
                // The new list replaces the shared one completely, so border properties are not
                // written twice.
                if (cell->BorderColor != clNone || cell->BorderLightColor != clNone)
                    cs = cellBorderCSS(
                        st, t, cell->BorderColor != clNone ? cell->BorderColor : t.CellBorderColor,
                        cell->BorderLightColor != clNone ? cell->BorderLightColor
                                                         : t.CellBorderLightColor);
                if (cell->BackgroundStyle != ibColor && cell->BackgroundImage &&
                    !cell->BackgroundImage->Empty()) {
                    const int bs = cell->BackgroundStyle;
                    const QByteArray pos = bs == ibStretched  ? "100%"
                                           : bs == ibCentered ? "center center"
                                                              : "left top";
                    const QByteArray rep =
                        bs == ibStretched || bs == ibCentered ? "no-repeat" : "repeat";
                    QByteArray image;
                    if (sd.CSSVersion) {
                        const QByteArray loc =
                            itemBackgroundLocation(sd, d, cell->BackgroundImageFileName,
                                                   cell->BackgroundImage, cell->Color);
                        if (!loc.isEmpty()) image = "url('" + loc + "')";
                    }
                    if (!image.isEmpty()) cs << "background-image: " + image + ";";
                    cs << "background-position: " + pos + ";";
                    cs << "background-repeat: " + rep + ";";
                }
                // Comes after the border style and width of the list, which would otherwise make
                // the hidden sides visible again.
                if (t.CellBorderWidth > 0) hiddenSides(cs, cell->VisibleBorders);
                // An opaque cell in the table's own colour needs no declaration, since the table's
                // background shows through. Once either opacity is less than full, the layers mix
                // and the cell's colour must be written.
                if (cell->Color != t.Color || t.Opacity != 100000 || cell->Opacity != 100000) {
                    if (cell->Color != clNone) {
                        cs << "background-color: " + RVHTMLColor(cell->Color) + ";";
                        if (cell->Opacity != 100000)
                            cs << "background-color: " + opacityColor(cell->Color, cell->Opacity) +
                                      ";";
                    }
                }
                if (strict) {
                    // Negative again means a percentage, so -25 becomes a width of 25%.
                    if (cell->BestWidth < 0)
                        cs << "width: " + QByteArray::number(-cell->BestWidth) + "%;";
                    else if (cell->BestWidth > 0)
                        cs << "width: " + RVGetCSSSize(st, cell->BestWidth) + ";";
                    if (cell->BestHeight > 0)
                        cs << "height: " + RVGetCSSSize(st, cell->BestHeight + 2 * t.CellVPadding) +
                                  ";";
                }
            }
            if (!cs.isEmpty()) ca += " style=\"" + cs.join(' ') + "\"";
            put(s, sd.Indent + "<td" + ca + ">\r\n");
            sd.IncIndent();
            // A cell that holds a single text item without characters counts as empty too; StyleNo
            // is 0 or more for text items.
            const bool empty =
                cell->IsEmpty() || (cell->ItemCount() == 1 && cell->GetItem(0)->StyleNo >= 0 &&
                                    cell->GetItem(0)->ItemText.isEmpty());
            if (!empty) {
                // The nested writer receives the cell's colour as its page colour and shares this
                // state. The outer value must be back before the next cell, or its pictures could
                // be flattened onto the wrong colour.
                const TColor saved = sd.CurrentFileColor;
                if (!RVSaveHTMLDataToStream(*cell, s, cell->Color, sd))
                    throw ItemWriteError("cell could not be written");
                sd.CurrentFileColor = saved;
            } else {
                // A line break gives the empty cell some content, so it keeps the height of a
                // line.
                put(s, sd.Indent + "<br" + sd.GetEndingSlash() + ">\r\n");
            }
            sd.DecIndent();
            put(s, sd.Indent + "</td>\r\n");
        }
        sd.DecIndent();
        put(s, sd.Indent + "</tr>\r\n");
    }
    sd.EndSavingSubDoc(true);
    put(s, sd.Indent + "</table>\r\n");
}

}  // namespace

QString RVPercentEncodeURL(const QString& src) {
    QString out;
    for (QChar c : src) {
        // Encodes characters that would end or change the attribute or the URL: a space becomes
        // %20 and a plus sign %2B. The percent sign is encoded as well, so applying this twice
        // changes the result, from %20 to %2520. All other characters pass through unchanged.
        const char16_t u = c.unicode();
        if (u == '\r' || u == '\n' || u == ' ' || u == '"' || u == '%' || u == '+')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

const TRVListLevel* RVMarkerLevel(const TRVStyle& st, const TRVMarkerItemInfo& m, int* levelNo) {
    // A marker can refer to a list that does not exist, so callers must expect null; levelNo is
    // then left untouched.
    if (m.ListNo < 0 || m.ListNo >= int(st.ListStyles.size()) || m.Level < 0) return nullptr;
    const auto& levels = st.ListStyles[size_t(m.ListNo)].Levels;
    if (levels.empty()) return nullptr;
    // A level deeper than the list defines uses the last one: level 5 in a list of three gives
    // index 2. The returned pointer leads into the style collection and holds only while its lists
    // are unchanged.
    const int n = std::min(m.Level, int(levels.size()) - 1);
    if (levelNo) *levelNo = n;
    return &levels[size_t(n)];
}

QString RVSaveSharedImage(TRVHTMLSavingData& sd, const TRVGraphic& graphic, TColor backColor) {
    // Pictures are recognised by the address of the graphic, so a graphic must stay alive for the
    // whole save; otherwise a new one at the same address would get the old location.
    if (!graphic) return {};
    // A picture the page shows in its own format (transparent or not) is saved once; one turned
    // into a JPEG on its background once per background.
    for (const TRVSharedImageSaveInfo& r : sd.FSharedImages)
        if (r.ImageList == -1 && r.Graphic == graphic.get() &&
            (isHTMLFormat(graphic->Format()) || r.BackColor == backColor))
            return r.Location;
    QString loc = withSlashes(savePicture(sd, graphic, backColor));
    // A failed picture is not recorded, so a later item with the same graphic tries again.
    if (loc.isEmpty()) return {};
    sd.FSharedImages.push_back({-1, -1, graphic.get(), backColor, loc});
    return loc;
}

QString RVNoteAnchorName(const TRVHTMLSavingData& sd, const TCustomRVItemInfo& item) {
    const auto it = sd.SeqPositions.find(&item);
    // Position 0 stands for an item that is not in the map. The map must therefore be filled
    // before notes are written, or their links would all get the same number.
    const int pos = it == sd.SeqPositions.end() ? 0 : it->second;
    switch (item.StyleNo) {
        case rvsFootnote:
            return QStringLiteral("_footnote%1").arg(pos);
        case rvsEndnote:
            return QStringLiteral("_endnote%1").arg(pos);
        case rvsSidenote:
        case rvsTextBox:
            return QStringLiteral("_sidenote%1").arg(pos);
        default:
            // Other item kinds have no anchor, which the empty name signals.
            return {};
    }
}

// Builds the style of a list item from the difference between its list level and its paragraph. An
// empty result means the list item needs no style of its own.
QByteArray RVMarkerLICSS(TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    auto& m = static_cast<TRVMarkerItemInfo&>(*d.GetItem(itemNo));
    const TRVStyle& st = styleOf(d);
    const TRVListLevel* level = RVMarkerLevel(st, m);
    if (!level) return {};
    QList<QByteArray> parts;
    if (level->ListType == rvlstPicture && level->Picture) {
        const QString loc = RVSaveSharedImage(sd, level->Picture, sd.CurrentFileColor);
        if (!loc.isEmpty()) parts << "list-style-image: url('" + sd.Encode(st, loc) + "')";
    }
    const int paraNo = m.ParaNo;
    // Stands in when the paragraph number is out of range, so the comparisons below use default
    // indents.
    static const TParaInfo none;
    const TParaInfo& p =
        paraNo >= 0 && paraNo < int(st.ParaStyles.size()) ? st.ParaStyles[size_t(paraNo)] : none;
    // The paragraph's own left margin is cancelled, since the list supplies the indent and the two
    // would add up.
    if (p.LeftIndent != 0) parts << "margin-left: " + RVGetCSSSize(st, 0);
    // A marker left of the text leaves the first line at FirstIndent. Otherwise the line must
    // start at the marker: MarkerIndent 30 with LeftIndent 24 gives 6. The value is written only
    // if the paragraph's style does not already say the same.
    const int t = level->MarkerIndent < level->LeftIndent ? level->FirstIndent
                                                          : level->MarkerIndent - level->LeftIndent;
    if (t != p.FirstIndent) parts << "text-indent: " + RVGetCSSSize(st, t);
    if (m.Hidden) parts << "display : none";
    return parts.join("; ");
}

// Picks the writer in three stages: by style number, then the program's own kinds, then by class
// for the label family. The casts in the individual writers rely on a style number always
// belonging to its matching class.
void RVSaveItemToHTML(QIODevice& s, TCustomRVData& d, int itemNo, TRVHTMLSavingData& sd) {
    TCustomRVItemInfo* item = d.GetItem(itemNo);
    switch (item->StyleNo) {
        case rvsPicture:
        case rvsHotPicture:
            savePictureItem(s, d, itemNo, sd);
            return;
        case rvsBullet:
        case rvsHotspot:
            saveBulletItem(s, d, itemNo, sd);
            return;
        case rvsBreak:
            saveBreak(s, d, itemNo, sd);
            return;
        case rvsTab:
            saveTab(s, d, itemNo, sd);
            return;
        case rvsListMarker:
            saveMarkerText(s, d, itemNo, sd);
            return;
        case rvsTable:
            saveTable(s, d, itemNo, sd);
            return;
        case rvsComponent:
            return;  // controls have no HTML without their owner
        default:
            break;
    }
    // This test comes before the class tests, so a program's kind derived from a label still
    // reaches its own SaveToHTML.
    if (!RVIsBuiltInItemKind(item->StyleNo)) {
        // The program's own kinds write themselves (RVSaveLabelToHTML, RVSavePictureToHTML).
        item->SaveToHTML(s, d, itemNo, item->ItemText, sd);
        return;
    }
    // Notes must be tested before labels, because a note is a label as well and would otherwise be
    // written without its link. The link target has to equal the anchor name at the note's text,
    // so both need RVNoteAnchorName.
    if (auto* note = dynamic_cast<TCustomRVNoteItemInfo*>(item)) {
        put(s, "<a href=\"#" + sd.Encode(styleOf(d), RVNoteAnchorName(sd, *note)) + "\">");
        saveLabelText(s, d, itemNo, sd, note->Text);
        put(s, "</a>");
        return;
    }
    if (auto* ref = dynamic_cast<TRVNoteReferenceItemInfo*>(item)) {
        // The reference takes its text from the document being written, and the item itself keeps
        // that text afterwards.
        ref->Text = d.GetNoteText();
        saveLabelText(s, d, itemNo, sd, ref->Text);
        return;
    }
    if (auto* label = dynamic_cast<TRVLabelItemInfo*>(item)) {
        saveLabelText(s, d, itemNo, sd, label->Text);
        return;
    }
    item->SaveToHTML(s, d, itemNo, item->ItemText, sd);
}

bool RVIsBuiltInItemKind(int styleNo) {
    // A new built-in kind outside these ranges would be taken for one of the program's own and be
    // sent to its SaveToHTML.
    return styleNo >= rvsTab || styleNo == rvsTable ||
           (styleNo <= rvsLabel && styleNo >= rvsPageCount);
}

// Lets a program's own label kind reuse the standard output from its SaveToHTML. Calling
// RVSaveItemToHTML from there instead would lead straight back to SaveToHTML without end. The item
// must derive from TRVLabelItemInfo.
void RVSaveLabelToHTML(QIODevice& stream, TCustomRVData& data, int itemNo, TRVHTMLSavingData& sd) {
    saveLabelText(stream, data, itemNo, sd,
                  static_cast<TRVLabelItemInfo&>(*data.GetItem(itemNo)).Text);
}

void RVSavePictureToHTML(QIODevice& stream, TCustomRVData& data, int itemNo,
                         TRVHTMLSavingData& sd) {
    // The item must be a TRVGraphicItemInfo or derive from it, because the cast in savePictureItem
    // is unchecked.
    savePictureItem(stream, data, itemNo, sd);
}

}  // namespace fxn
