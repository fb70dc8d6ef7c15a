/*
 * Writes a rich-text document as RTF: the header with its tables, the page headers and footers,
 * then the body item by item. RVSaveRTF and RVSaveRTFToStream prepare the target and the header
 * and footer copies, and RVSaveRTFDataToStream does the work, calling itself through header() for
 * those copies. Fonts, colours and list data are collected before any text goes out, because the
 * tables stand ahead of the text that refers to them. TRVRTFSavingData carries the shared state
 * through all calls, and each Writer hangs its own body state into it while it lives.
 */
#include "richtext/RVRTF.h"
#include "platform/files/SaveFile.h"

#include <QFileInfo>
#include <algorithm>
#include <QPainter>
#include <QSaveFile>

#include "platform/graphics/Picture.h"
#include "richtext/RVHFCopies.h"
#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVRTFItems.h"
#include "richtext/RVSafeText.h"
#include "richtext/RVStreamUtils.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

const QByteArray CRLF = "\r\n";

QByteArray num(int v) {
    return QByteArray::number(v);
}

// Looks into table cells at any depth, so a note that occurs only in a nested table still counts.
// Sub-documents of other items are not searched.
bool containsKind(TCustomRVData& d, int kind) {
    for (int i = 0; i < d.ItemCount(); ++i) {
        TCustomRVItemInfo* it = d.GetItem(i);
        if (it->StyleNo == kind) return true;
        if (it->StyleNo == rvsTable)
            for (TCustomRVData* sub : it->GetSubRVDataList())
                if (sub && containsKind(*sub, kind)) return true;
    }
    return false;
}

// Packs list and level into one number, so that Body sees a change of either with one comparison:
// list 2, level 3 gives 35. -1 means the item is not a marker with a usable level.
int markerLevelKey(const TRVStyle& st, TCustomRVItemInfo* item) {
    auto* m = dynamic_cast<TRVMarkerItemInfo*>(item);
    if (!m || item->StyleNo != rvsListMarker) return -1;
    int ln = 0;
    return RVMarkerLevel(st, *m, &ln) ? m->ListNo * 16 + ln : -1;
}

class Writer {
public:
    // Dereferences the style, so data without one must be turned away earlier, as
    // RVSaveRTFDataToStream does. The previous body state is kept and put back by the destructor,
    // also when an exception ends the writing.
    Writer(TCustomRVData& d, QIODevice& s, int level, TRVRTFSavingData& sd, TRVRTFDocType dt,
           bool hidden)
        : d_(d), s_(s), sd_(sd), st_(*d.GetRVStyle()), dt_(dt) {
        body_.Level = level;
        body_.HiddenParent = hidden;
        prevBody_ = sd_.Body;
        sd_.Body = &body_;
    }
    ~Writer() { sd_.Body = prevBody_; }

    void Body();

private:
    void put(const QByteArray& b) { RVRTFPut(s_, b); }
    void closeLink();
    void link(int itemNo);
    void bookmark(const TRVCPInfo* cp);
    bool dup() const { return sd_.Options.Has(rvrtfDuplicateUnicode); }

    TCustomRVData& d_;
    QIODevice& s_;
    TRVRTFSavingData& sd_;
    const TRVStyle& st_;
    TRVRTFDocType dt_;
    TRVRTFBodyState body_;
    TRVRTFBodyState* prevBody_;
    QByteArray linkTarget_, linkMark_, linkExtras_;
    // Held and open are separate: a link with neither address nor mark is held, so that equal
    // neighbours are recognised, but opens no field and needs no closing braces.
    bool linkHeld_ = false;
    bool fieldOpen_ = false;
};

// The two braces end the result group and the field group. Character formatting set inside them
// ends there too, so the style is forgotten and the next text writes it again.
void Writer::closeLink() {
    if (fieldOpen_) {
        put("}}");
        body_.LastTextStyle = -1;
    }
    fieldOpen_ = false;
    linkHeld_ = false;
}

// Start and end stand side by side because a checkpoint marks a point, not a range. A name that
// encodes to nothing is left out.
void Writer::bookmark(const TRVCPInfo* cp) {
    if (!cp || cp->Name.isEmpty()) return;
    const QByteArray n = EncodeRTFText(MakeRTFBookmarkName(cp->Name), st_.DefCodePage, dup());
    if (n.isEmpty()) return;
    put("{\\*\\bkmkstart " + n + "}{\\*\\bkmkend " + n + "}");
}

void Writer::link(int itemNo) {
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    QString hint = item->Hint;
    // The hint is placed between double quotes in the field instruction, so a double quote inside
    // it would end it early.
    hint.replace(u'"', u'\'');
    QString target = item->Tag;
    QString extras = hint.isEmpty() ? QString() : QStringLiteral("\\o \"") + hint + u'"';
    TRVDataRootEvents* ev = d_.GetRootEvents();
    // The counter advances for each link item, even one that is merged into the open field below,
    // so the ids count items and not fields.
    const QString id = QString::number(sd_.JumpCounter++);
    if (ev && ev->OnWriteHyperlink) ev->OnWriteHyperlink(id, d_, itemNo, rvsfRTF, target, extras);
    // Done after the event, so whatever the target holds by then is what gets checked and encoded.
    if (RVIsScriptAddress(target)) target.clear();
    target = RVPercentEncodeURL(target);
    QString address, mark;
    if (target.startsWith(u'#')) {
        mark = target.mid(1);
    } else {
        address = target;
        qsizetype from = 0;
        for (;;) {
            const qsizetype h = target.indexOf(u'#', from);
            if (h < 0) break;
            // A '#' separates the mark only when a dot comes before it. "a#b.htm#top" passes over
            // the first one and splits into "a#b.htm" and "top"; "page#top" has no dot and stays
            // whole as the address.
            if (target.left(h).contains(u'.')) {
                address = target.left(h);
                mark = target.mid(h + 1);
                break;
            }
            from = h + 1;
        }
    }
    const int cp = st_.DefCodePage;
    const QByteArray a = EncodeRTFFieldArgument(address, cp, dup());
    const QByteArray m = EncodeRTFFieldArgument(mark, cp, dup());
    const QByteArray x = EncodeRTFTextEx(extras, cp, dup(), false, false, false);
    // Neighbouring items with the same link, such as one link in two text styles, stay in a single
    // field.
    if (linkHeld_ && a == linkTarget_ && m == linkMark_ && x == linkExtras_) return;
    closeLink();
    linkHeld_ = true;
    linkTarget_ = a, linkMark_ = m, linkExtras_ = x;
    QByteArray instr = address.isEmpty() ? QByteArray() : "\"" + a + "\"";
    if (!mark.isEmpty()) {
        if (!instr.isEmpty()) instr += ' ';
        // The four backslashes here are two in the RTF, which a reader takes as one, so the
        // instruction receives the \l switch that names a place in the document.
        instr += " \\\\l \"" + m + "\"";
    }
    if (!instr.isEmpty() && !x.isEmpty()) instr += ' ' + x;
    if (!instr.isEmpty()) {
        // The instruction in a group of its own, as Word writes it: pandoc drops the result of
        // a field whose instruction is bare.
        put("{\\field{\\*\\fldinst {HYPERLINK " + instr + "}}{\\fldrslt ");
        fieldOpen_ = true;
        body_.LastTextStyle = -1;
    }
}

// Paragraph ends are written when the next paragraph starts, so the last one is left open and the
// caller has to end it. Style and direction are written only when they differ from what body_
// remembers, so code that puts out formatting of its own must reset those fields.
void Writer::Body() {
    const int n = d_.ItemCount();
    const bool templates = RVRTFUsesStyleTemplates(d_);
    TRVDataRootEvents* ev = d_.GetRootEvents();
    bool prevWasTable = false;
    bool prevListPara = false;
    for (int i = 0; i < n; ++i) {
        TCustomRVItemInfo* item = d_.GetItem(i);
        if (!item->SameAsPrev()) {
            // RTF readers ignore line ends between control words; this only breaks the output into
            // lines.
            put(CRLF);
            const bool fullWidth = item->StyleNo == rvsTable || item->StyleNo == rvsBreak;
            // A line break stays inside its paragraph, so the paragraph properties are neither
            // ended nor written again.
            if (item->BR()) {
                closeLink();
                put("\\line ");
            } else {
                // Tables and breaks get their \page ahead of the \par that ends the previous
                // paragraph, other paragraphs get it after. Between two tables an additional \par
                // ends the paragraph that carries the \page.
                if (fullWidth && item->PageBreakBefore()) {
                    closeLink();
                    put("\\page ");
                    if (item->StyleNo == rvsTable && prevWasTable && i > 0) put("\\par ");
                }
                if (!body_.FirstParagraph) {
                    // A field must not run over a paragraph end, so a link that goes on in the
                    // next paragraph is opened there anew.
                    closeLink();
                    put("\\par ");
                    // Keeps the character formatting of a list paragraph from running on into the
                    // next one.
                    if (prevListPara) {
                        put("\\plain");
                        body_.LastTextStyle = -1;
                    }
                }
                if (!fullWidth && item->PageBreakBefore()) put("\\page ");
                const int key = markerLevelKey(st_, item);
                // RTF paragraph properties carry over \par until \pard resets them, so paragraphs
                // with the same style and list level need nothing here.
                if (item->ParaNo != body_.LastParaStyle || key != body_.LastListLevel) {
                    put("\\pard");
                    RVWriteRTFParaGroup(s_, d_, sd_, &body_, item->ParaNo, nullptr, false, item);
                }
                prevListPara = key >= 0;
            }
            prevWasTable = item->StyleNo == rvsTable;
        }
        // Set for each item, and ahead of the skip below, so that an item without output still
        // counts as the start of the body.
        body_.FirstParagraph = false;
        bookmark(item->Checkpoint.get());
        if (item->GetBoolValueEx(rvbpJump, &st_))
            link(i);
        else
            closeLink();
        int textNo = -1;
        if (item->StyleNo >= 0) {
            textNo = d_.GetActualStyle(*item);
        } else {
            // Items other than text may name a text style too. rvsDefStyle stands for the default
            // of the paragraph style, with 0 for a negative default or an invalid paragraph
            // number; any other negative value leaves the item without a style.
            textNo = item->GetAssociatedTextStyleNo();
            if (textNo == rvsDefStyle) {
                const int p = item->ParaNo;
                textNo = p >= 0 && p < int(st_.ParaStyles.size())
                             ? std::max(0, st_.ParaStyles[size_t(p)].DefStyleNo)
                             : 0;
            }
            if (textNo >= 0 && templates) {
                const int mapped = st_.GetStyleFromStyleTemplate(textNo, item->ParaNo);
                if (mapped != textNo) {
                    // This changes the document itself: the item keeps the mapped style after
                    // saving.
                    item->SetAssociatedTextStyleNo(mapped);
                    textNo = mapped;
                }
            }
        }
        const int count = int(st_.TextStyles.size());
        // A style number past the end falls back to style 0, and f is null only for an item
        // without a text style or a document without any.
        const TFontInfo* f = textNo >= 0 && count > 0
                                 ? &st_.TextStyles[size_t(textNo < count ? textNo : 0)]
                                 : nullptr;
        // Code meant for HTML or DocX is not put into RTF. The paragraph start, the bookmark and
        // the link handling of the item have already taken place.
        if (f && (f->Options.Has(rvteoHTMLCode) || f->Options.Has(rvteoDocXCode) ||
                  f->Options.Has(rvteoDocXInRunCode)))
            continue;
        QString supplied;
        if (f) {
            if (textNo != body_.LastTextStyle) {
                put("\\plain ");
                RVWriteRTFTextStyleGroup(s_, d_, sd_, &body_, textNo, nullptr, false, false);
                // \plain also drops the text direction, so a style without one of its own takes
                // that of its paragraph. LastDirPara remembers whose direction was written, -1 for
                // none.
                body_.LastDirPara = -1;
                if (f->BiDiMode == rvbdUnspecified) {
                    const TRVBiDiMode pd = d_.GetParaBiDiMode(item->ParaNo);
                    if (pd != rvbdUnspecified) {
                        put(pd == rvbdRightToLeft ? "\\rtlch " : "\\ltrch ");
                        body_.LastDirPara = item->ParaNo;
                    }
                }
            } else if (f->BiDiMode == rvbdUnspecified && item->ParaNo != body_.LastDirPara) {
                // The text style runs on into a paragraph of another style. Direction is written
                // only if it differs: from right-to-left to left-to-right gives \ltrch, and a
                // paragraph without a direction also returns to \ltrch.
                const TRVBiDiMode pd = d_.GetParaBiDiMode(item->ParaNo);
                const TRVBiDiMode prev = body_.LastDirPara >= 0
                                             ? d_.GetParaBiDiMode(body_.LastDirPara)
                                             : rvbdUnspecified;
                if (pd != rvbdUnspecified && (body_.LastDirPara < 0 || pd != prev)) {
                    put(pd == rvbdRightToLeft ? "\\rtlch " : "\\ltrch ");
                    body_.LastDirPara = item->ParaNo;
                } else if (pd == rvbdUnspecified && body_.LastDirPara >= 0) {
                    put("\\ltrch ");
                    body_.LastDirPara = -1;
                }
            }
            // A handler that returns true replaces the usual output of the item by the text it
            // supplied.
            if (ev && ev->SaveItemToFile(sd_.Path, d_, i, rvsfRTF, supplied)) {
                put(RVRTFCodePageBytes(supplied, 0));
            } else if (item->StyleNo < 0) {
                RVSaveItemToRTF(s_, d_, i, body_.Level, sd_, dt_, body_.HiddenParent);
            } else {
                TRVRTFTextSwitches sw;
                sw.AlreadyRTF = f->Options.Has(rvteoRTFCode);
                sw.DuplicateUnicode = dup();
                WriteRTFText(s_, item->ItemText, d_.GetStyleCodePage(textNo), sw);
            }
        } else {
            // Items without a text style are written in a left-to-right paragraph, with
            // right-to-left switched back on afterwards. The style is then forgotten, since such
            // an item may leave other formatting behind.
            const bool rtl = body_.LastParaStyle >= 0 &&
                             d_.GetParaBiDiMode(body_.LastParaStyle) == rvbdRightToLeft;
            if (rtl) put("\\ltrpar");
            if (ev && ev->SaveItemToFile(sd_.Path, d_, i, rvsfRTF, supplied))
                put(RVRTFCodePageBytes(supplied, 0));
            else
                RVSaveItemToRTF(s_, d_, i, body_.Level, sd_, dt_, body_.HiddenParent);
            body_.LastTextStyle = -1;
            if (d_.GetParaBiDiMode(item->ParaNo) == rvbdRightToLeft) put("\\rtlpar");
        }
    }
    bookmark(d_.EndCheckpoint.get());
    // A field still open here would leave two groups unclosed in everything that follows.
    closeLink();
}

// ---- document parameters ----

bool defaultParameters(const TRVDocParameters& p) {
    return p == TRVDocParameters();
}

QByteArray infoGroup(const char* keyword, const QString& text, int cp, bool dup) {
    bool wide = false;
    for (QChar c : text) wide = wide || c.unicode() > 127;
    const QByteArray kw = keyword;
    const QByteArray enc = EncodeRTFTextEx(text, cp, dup, false, false, false);
    if (!wide) return "{\\" + kw + " " + enc + "}";
    const QByteArray bytes =
        EscapeRTFBytes(RVRTFCodePageBytes(text, cp), false, true, false, false);
    return "{\\upr{\\" + kw + " " + bytes + "}{\\*\\ud{\\" + kw + " " + enc + "}}}";
}

QByteArray docParameters(const TRVDocParameters& p, const TRVStyle& st, bool dup) {
    auto tw = [&](double v) { return num(int(p.ToTwips(v, st.UnitsPixelsPerInch))); };
    QByteArray b;
    if (p.Orientation == poLandscape) b += "\\landscape";
    b += "\\paperw" + tw(p.PageWidth) + "\\paperh" + tw(p.PageHeight) + "\\margl" +
         tw(p.LeftMargin) + "\\margr" + tw(p.RightMargin) + "\\margt" + tw(p.TopMargin) +
         "\\margb" + tw(p.BottomMargin);
    if (p.HeaderY != 0.5) b += "\\headery" + tw(p.HeaderY);
    if (p.FooterY != 0.5) b += "\\footery" + tw(p.FooterY);
    switch (p.ZoomMode) {
        case rvzmFullPage:
            b += "\\viewzk1";
            break;
        case rvzmPageWidth:
            b += "\\viewzk2";
            break;
        case rvzmCustom:
            b += "\\viewscale" + num(p.ZoomPercent) + "\\viewzk0";
            break;
    }
    if (p.FacingPages) b += "\\facingp";
    if (p.TitlePage) b += "\\titlepg";
    if (p.MirrorMargins) b += "\\margmirror";
    if (!p.Author.isEmpty() || !p.Title.isEmpty() || !p.Comments.isEmpty()) {
        b += "{\\info";
        if (!p.Author.isEmpty()) b += infoGroup("author", p.Author, 0, dup);
        if (!p.Title.isEmpty()) b += infoGroup("title", p.Title, 0, dup);
        if (!p.Comments.isEmpty()) {
            QString c = p.Comments;
            // Brings mixed line ends to CR LF. Reducing all of them to LF first keeps an existing
            // CR LF from being doubled: CR LF, CR and LF each end as one CR LF.
            c.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            c.replace(u'\r', u'\n');
            c.replace(QLatin1String("\n"), QLatin1String("\r\n"));
            b += infoGroup("doccomm", c, 0, dup);
        }
        b += "}";
    }
    return b + CRLF;
}

// Opens the outermost group and leaves it open; RVSaveRTFDataToStream closes it after the body.
// The tables must already be filled, and they go out before the page headers, whose text refers to
// them.
void header(QIODevice& s, TCustomRVData& d, TRVRTFSavingData& sd, TColor color,
            const TRVRTFHeaderFooters& hf, const std::vector<int>& templateToFont) {
    const TRVStyle& st = *d.GetRVStyle();
    const int cs0 = st.TextStyles.empty() ? 1 : st.TextStyles[0].Charset;
    const int lang = RVRTFCharsetLanguage(cs0);
    QByteArray b = "{\\rtf1\\fbidis\\ansi\\ansicpg" + num(st.DefCodePage) + "\\uc" +
                   num(sd.Options.Has(rvrtfDuplicateUnicode) ? 1 : 0) + "\\deff0\\deflang" +
                   num(lang) + "\\deflangfe" + num(lang) + "\\notvatxbx";
    const TRVBiDiMode dir = st.ParaStyles.empty() ? rvbdUnspecified : st.ParaStyles[0].BiDiMode;
    if (dir == rvbdLeftToRight) b += "\\ltrdoc";
    if (dir == rvbdRightToLeft) b += "\\rtldoc";
    if (containsKind(d, rvsEndnote))
        b += "\\fet2{\\*\\aftnsep\\pard\\plain\\chftnsep }{\\*\\aftnsepc\\pard\\plain\\chftnsepc}";
    if (containsKind(d, rvsFootnote))
        b += "\\fet2{\\*\\ftnsep\\pard\\plain\\chftnsep }{\\*\\ftnsepc\\pard\\plain\\chftnsepc}";
    if (sd.Options.Has(rvrtfSaveDocParameters)) {
        const TRVDocParameters* p = d.GetDocParameters();
        // Parameters equal to a newly constructed set count as not given, and a fixed page is
        // written for them: A4 in twips, with side margins of 1800 (1.25 inch) and 1440 (1 inch)
        // at top and bottom.
        if (p && !defaultParameters(*p))
            b += docParameters(*p, st, sd.Options.Has(rvrtfDuplicateUnicode));
        else
            b += "\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440\\margb1440" + CRLF;
    }
    RVRTFPut(s, b);
    RVWriteRTFFontTable(s, *sd.RTFTables, sd.Options.Has(rvrtfDuplicateUnicode));
    RVWriteRTFColorTable(s, *sd.RTFTables);
    if (RVRTFUsesStyleTemplates(d) || sd.Options.Has(rvrtfSaveStyleSheet))
        RVWriteRTFStyleSheet(s, d, sd, templateToFont);
    std::vector<TCustomRVData*> docs = hf.List();
    docs.push_back(&d);
    SaveRTFListTable97(s, d, sd, docs);
    sd.ListOverrideOffsetsList2 = sd.ListOverrideOffsetsList1;
    static const char* const keywords[] = {"header",  "footer",  "headerf",
                                           "footerf", "headerl", "footerl"};
    // The position in the list selects the keyword, so an absent header or footer must keep its
    // place as a null entry.
    const auto list = hf.List();
    for (size_t k = 0; k < list.size(); ++k) {
        if (!list[k]) continue;
        RVRTFPut(s, QByteArray("{\\") + keywords[k] + " ");
        // Passing false for a complete document makes the nested call write only a body that uses
        // the tables already in sd. Its failure is raised as an exception, so that the whole save
        // fails and not just this part.
        if (!RVSaveRTFDataToStream(*list[k], s, 0, clNone, sd, rvrtfdtHeaderFooter, false, false))
            throw ERichViewError(QStringLiteral("Error writing a header or footer"));
        RVRTFPut(s, "\\par}");
    }
    // The page colour is written as the fill of a rectangle in the background group. The window
    // colour and clNone mean that there is no colour of its own to write.
    if (color != clWindow && color != clNone) {
        const TColor rgb = RVColorToRGB(color);
        RVRTFPut(
            s,
            "\\viewbksp1{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0"
            "\\shpbottom0\\shpfhdr0\\shpbxmargin\\shpbxignore\\shpbymargin\\shpbyignore\\shpwr0"
            "\\shpwrk0\\shpfblwtxt1\\shpz0{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv "
            "0}}{\\sp{\\sn fFlipV}{\\sv 0}}{\\sp{\\sn fillColor}{\\sv " +
                num(rgb) +
                "}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn "
                "fLine}{\\sv 0}}{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv "
                "1}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}}}}" +
                CRLF);
    }
    RVRTFPut(s, RVRTFExtraCode(d, rv_rtfs_Doc, nullptr, -1, -1, false) + CRLF);
}

// ---- pictures ----

void pictData(QByteArray& b, const QByteArray& bytes, TRVRTFSavingData& sd) {
    if (bytes.isEmpty()) return;
    // The binary form gives the exact byte count and then the raw bytes, which must not be
    // escaped; the hexadecimal form takes twice the space but keeps the file plain text.
    if (sd.Options.Has(rvrtfSavePicturesBinary)) {
        b += "{\\bin" + num(int(bytes.size())) + " " + bytes + "}";
    } else {
        b += bytes.toHex().toUpper();
    }
}

QByteArray dib(const QImage& src, TRVRTFSavingData& sd) {
    QImage img(src.size(), QImage::Format_RGB32);
    // The 24-bit form has no transparency, so the picture is painted on white first; transparent
    // parts would otherwise have no defined colour.
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.drawImage(0, 0, src);
    }
    img = img.convertToFormat(QImage::Format_RGB888);
    const QByteArray bmp = graphics::Encode(img, graphics::PictureFormat::Bmp);
    // The 14 bytes are the bitmap file header, which RTF leaves out. Rows are padded to 4 bytes: 5
    // pixels are 120 bits and take 16 bytes.
    if (bmp.size() <= 14) return {};
    const int stride = ((img.width() * 24 + 31) / 32) * 4;
    QByteArray b = "\\dibitmap0\\wbmwidthbytes" + num(stride) + "\\picw" + num(img.width()) +
                   "\\pich" + num(img.height()) + " ";
    pictData(b, bmp.mid(14), sd);
    return b;
}

QByteArray png(const QByteArray& bytes, QSize size, TRVRTFSavingData& sd) {
    QByteArray b = "\\pngblip\\picw" + num(size.width()) + "\\pich" + num(size.height()) + " ";
    pictData(b, bytes, sd);
    return b;
}

}  // namespace

// Keeps the picture's own bytes where format and options allow it, and otherwise converts to PNG
// or a 24-bit bitmap. The goal values are the display size in twips, while picw and pich describe
// the picture data. An empty picture writes nothing.
void RVWriteRTFPicture(QIODevice& s, TCustomRVData& data, const TRVGraphic& g, int width,
                       int height, int objectId, TRVRTFSavingData& sd) {
    if (!g || g->Empty()) return;
    const TRVStyle& st = *data.GetRVStyle();
    using graphics::PictureFormat;
    const QSize px(g->Width(), g->Height());
    const int ppi = 96;
    // At 96 pixels per inch one pixel is 15 twips, so 200 pixels give 3000. The 64-bit product
    // avoids overflow for large pictures, and a given width or height takes precedence.
    int gw = int(qint64(px.width()) * 1440 / ppi), gh = int(qint64(px.height()) * 1440 / ppi);
    if (width > 0) gw = st.ToTwips(width);
    if (height > 0) gh = st.ToTwips(height);
    auto limit = [](int& w, int& h) {
        const int m = std::max(w, h);
        // Both sides shrink by the same factor to keep the proportions: 40000 by 20000 becomes
        // 31681 by 15841.
        if (m > 31681) {
            w = int(std::llround(double(w) * 31681 / m));
            h = int(std::llround(double(h) * 31681 / m));
        }
    };
    limit(gw, gh);
    QByteArray b = "{\\pict\\picwgoal" + num(gw) + "\\pichgoal" + num(gh);
    if (objectId >= 0) b += "\\bliptag" + num(objectId);
    const PictureFormat f = g->Format();
    const QByteArray d = g->Data();  // read once: a deferred picture reads it anew each time
    const TRVRTFOptions o = sd.Options;
    // Metafiles state their size in hundredths of a millimetre instead of pixels: 96 pixels are
    // one inch and give 2540.
    auto hmm = [&](int& w, int& h) {
        w = int(std::llround(double(px.width()) * 2540 / ppi));
        h = int(std::llround(double(px.height()) * 2540 / ppi));
        limit(w, h);
    };
    if (f == PictureFormat::Jpeg && o.Has(rvrtfSaveJpegAsJpeg)) {
        b += "\\jpegblip\\picw" + num(px.width()) + "\\pich" + num(px.height()) + " ";
        pictData(b, d, sd);
    } else if (f == PictureFormat::Png && o.Has(rvrtfSavePngAsPng)) {
        b += png(d, px, sd);
    } else if (f == PictureFormat::Wmf || f == PictureFormat::Emf) {
        int w = 0, h = 0;
        hmm(w, h);
        if (f == PictureFormat::Wmf) {
            // A placeable metafile starts with a 22-byte header that belongs to the file form
            // only, so it is recognised by its first four bytes and cut off.
            const bool placeable = d.size() >= 22 && uchar(d[0]) == 0xD7 && uchar(d[1]) == 0xCD &&
                                   uchar(d[2]) == 0xC6 && uchar(d[3]) == 0x9A;
            b += "\\wmetafile8\\picw" + num(w) + "\\pich" + num(h) + " ";
            pictData(b, placeable ? d.mid(22) : d, sd);
        } else {
            b += "\\emfblip\\picw" + num(w) + "\\pich" + num(h) + " ";
            pictData(b, d, sd);
        }
    } else if (o.Has(rvrtfPNGInsteadOfBitmap)) {
        const QByteArray p = graphics::Convert(d, PictureFormat::Png);
        // A failed conversion leaves the group without data, but it is still closed below, so the
        // braces stay balanced.
        if (!p.isEmpty()) b += png(p, px, sd);
    } else if (f == PictureFormat::Bmp && d.size() > 14) {
        // The colour depth is at offset 28, low byte first: 14 bytes of file header and 14 into
        // the info header. Data too short to hold it, or a depth of 0, counts as 24 bits.
        int bits = d.size() >= 30 ? (uchar(d[28]) | (uchar(d[29]) << 8)) : 24;
        if (bits <= 0) bits = 24;
        const int stride = ((px.width() * bits + 31) / 32) * 4;
        b += "\\dibitmap0\\wbmwidthbytes" + num(stride) + "\\picw" + num(px.width()) + "\\pich" +
             num(px.height()) + " ";
        pictData(b, d.mid(14), sd);
    } else {
        const QImage img = graphics::Decode(d);
        if (!img.isNull()) b += dib(img, sd);
    }
    b += "}";
    RVRTFPut(s, b);
}

// Level 0 with completeDocument set writes a whole RTF file; any other call adds a body to one in
// progress and relies on the tables and options in sd. Exceptions end here and become false,
// possibly after part of the output was written.
bool RVSaveRTFDataToStream(TCustomRVData& data, QIODevice& stream, int level, TColor color,
                           TRVRTFSavingData& sd, TRVRTFDocType docType, bool completeDocument,
                           bool hiddenParent, const TRVRTFHeaderFooters& hf) {
    if (!data.GetRVStyle()) return false;
    const bool top = level == 0 && completeDocument;
    if (top) {
        if (TRVDataRootProperties* root = data.GetRootProperties()) sd.Options = root->RTFOptions;
        // Marker texts are brought up to date before they are written. Notes and sequences are
        // numbered only from the root, because their counting runs through the whole document and
        // would start again at 1 in a part of it.
        RVUpdateListMarkers(data);
        if (!data.GetParentData()) RVUpdateSeqNumbers(data);
    } else {
        RVUpdateListMarkers(data);
    }
    // Data without items is a success that writes nothing at all, not even the header.
    if (data.ItemCount() == 0) return true;
    TRVRTFTables tables;
    // The tables live on this call's stack, so both ways out put the previous pointer back before
    // they are destroyed.
    TRVRTFTables* prevTables = sd.RTFTables;
    TRVDataRootEvents* ev = data.GetRootEvents();
    try {
        if (top) {
            sd.RTFTables = &tables;
            sd.StyleToFont.clear();
            sd.ListOverrideOffsetsList1.clear();
            sd.ListOverrideOffsetsList2.clear();
            sd.SavePageBreakBeforePara = false;
            sd.JumpCounter = 0;
            if (ev) ev->DoProgress(rvloRTFWrite, rvpstgStarting, 0);
            std::vector<int> templateToFont;
            const TRVStyle& st = *data.GetRVStyle();
            MakeFontTable(st, RVRTFUsesStyleTemplates(data), tables, sd.StyleToFont,
                          templateToFont);
            // Headers and footers take part in the collecting, since their text shares the one
            // font, colour and list table with the body.
            std::vector<TCustomRVData*> docs = hf.List();
            docs.push_back(&data);
            MakeRTFTables(data, &tables, sd.ListOverrideOffsetsList1, true, docs);
            if (color != clWindow) tables.AddColor(color);
            header(stream, data, sd, color, hf, templateToFont);
        }
        {
            Writer w(data, stream, level, sd, docType, hiddenParent);
            w.Body();
        }
        // Ends the last paragraph, which Body leaves open, and the outermost group that header()
        // opened.
        if (top) RVRTFPut(stream, "\\par}");
    } catch (const std::exception&) {
        if (top) {
            sd.RTFTables = prevTables;
            if (ev) ev->DoProgress(rvloRTFWrite, rvpstgEnding, 100);
        }
        return false;
    }
    if (top) {
        sd.RTFTables = prevTables;
        if (ev) ev->DoProgress(rvloRTFWrite, rvpstgEnding, 100);
    }
    return true;
}

bool RVSaveRTFToStream(TRVDocument& doc, QIODevice& stream, const QString& path,
                       const TRVRTFHeaderFooters* bands) {
    TRVRTFSavingData sd;
    sd.Path = path;
    const TRVDataRootProperties& root = doc.RootProperties;
    const std::vector<TCustomRVData*> bandDocs =
        bands ? bands->List() : std::vector<TCustomRVData*>{root.Header.get(), root.Footer.get()};
    // Copies are made only if the option is set and at least one header or footer has content;
    // null entries are allowed.
    const bool hfWanted =
        root.RTFOptions.Has(rvrtfSaveHeaderFooter) &&
        std::any_of(bandDocs.begin(), bandDocs.end(), [](auto* d) { return d && !d->IsEmpty(); });
    if (!hfWanted)
        return RVSaveRTFDataToStream(doc, stream, 0, doc.GetColor(), sd, rvrtfdtMain, true, false);
    try {
        TRVHFCopies copies(doc);
        copies.Prepare(bandDocs);
        TRVRTFHeaderFooters hf;
        // The slots follow the order of bandDocs, which starts with header and footer in the
        // fallback list as well.
        hf.Header = copies.Slot(0);
        hf.Footer = copies.Slot(1);
        hf.FirstPageHeader = copies.Slot(2);
        hf.FirstPageFooter = copies.Slot(3);
        hf.EvenPagesHeader = copies.Slot(4);
        hf.EvenPagesFooter = copies.Slot(5);
        return RVSaveRTFDataToStream(doc, stream, 0, doc.GetColor(), sd, rvrtfdtMain, true, false,
                                     hf);
    } catch (const std::exception&) {
        return false;
    }
}

bool RVSaveRTF(TRVDocument& doc, const QString& fileName, const TRVRTFHeaderFooters* bands) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString path = QFileInfo(fileName).absolutePath();
    if (!path.endsWith(u'/')) path += u'/';
    if (!RVSaveRTFToStream(doc, f, path, bands)) {
        f.cancelWriting();
        return false;
    }
    return files::CommitSaveFile(f);
}

// Saves a part of a document, such as a cell, as a complete RTF file with tables of its own, but
// without page colour, headers or footers.
bool RVSaveSubDataRTFToStream(TCustomRVData& data, QIODevice& stream, const QString& path) {
    TRVRTFSavingData sd;
    sd.Path = path;
    return RVSaveRTFDataToStream(data, stream, 0, clNone, sd, rvrtfdtMain, true, false);
}

}  // namespace fxn
