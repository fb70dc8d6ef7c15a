// Rich-text HTML output: the document writer, paragraph by paragraph, with lists, hyperlinks,
// checkpoint anchors and the notes after the content.
#include "richtext/RVHTML.h"
#include "platform/files/SaveFile.h"

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>

#include "richtext/RVCode.h"
#include "richtext/RVHTMLClassic.h"
#include "richtext/RVHTMLItems.h"
#include "richtext/RVHTMLText.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVSafeText.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

const QByteArray CRLF = "\r\n";

// Thrown by Out::w on a short write and by notes() when a note fails; RVSaveHTMLDataToStream
// catches it and returns false, so the methods between need no result checks.
struct WriteError {};

class Out {
public:
    explicit Out(QIODevice& s) : s_(s) {}
    void w(const QByteArray& b) {
        if (!b.isEmpty() && s_.write(b) != b.size()) throw WriteError{};
    }
    void line(const QByteArray& b) { w(b + CRLF); }

private:
    QIODevice& s_;
};

// n is passed by reference through the recursion, so numbers run on across nested documents. An
// item takes its number before the items in its own sub-documents do: a sequence item, then a
// table holding two more, gives 0, 1, 2.
void collectSeq(TCustomRVData& data, TRVHTMLSavingData& sd, int& n) {
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRVItemInfo* it = data.GetItem(i);
        if (dynamic_cast<TRVSeqItemInfo*>(it)) sd.SeqPositions[it] = n++;
        for (TCustomRVData* sub : it->GetSubRVDataList())
            if (sub) collectSeq(*sub, sd, n);
    }
}

// Gathers the notes of one kind in document order. The search goes down into table cells but not
// into the documents of the notes themselves, so a note inside a note is not listed.
void collectNotes(TCustomRVData& data, int kind, std::vector<TCustomRVNoteItemInfo*>& out) {
    for (int i = 0; i < data.ItemCount(); ++i) {
        TCustomRVItemInfo* it = data.GetItem(i);
        if (it->StyleNo == kind)
            if (auto* n = dynamic_cast<TCustomRVNoteItemInfo*>(it)) out.push_back(n);
        if (auto* t = dynamic_cast<TRVTableItemInfo*>(it))
            for (TCustomRVData* sub : t->GetSubRVDataList())
                if (sub) collectNotes(*sub, kind, out);
    }
}

// The test is a range over the enum, so the place of a list type between rvlstDecimal and
// rvlstImageListCounter decides whether its list is written as ol or as ul.
bool isNumbered(const TRVListLevel& l) {
    return l.ListType >= rvlstDecimal && l.ListType <= rvlstImageListCounter;
}

// Writes one document to the stream, item by item. An element opened for a paragraph stays open
// until the next paragraph starts or the document ends; paraOpen_, liOpen_, codeOpen_, closeKind_
// and openTag_ remember how it has to be closed. Lists stay open longer: listMarker_ tells which
// list and level are open, and changeLevel moves from there to the next one. Notes, headers and
// footers get a Walker of their own, while sd_ is shared between them.
class Walker {
public:
    Walker(TCustomRVData& data, Out& out, QIODevice& stream, TRVHTMLSavingData& sd,
           TColor pageColor)
        : d_(data), o_(out), stream_(stream), sd_(sd), st_(*data.GetRVStyle()), page_(pageColor) {
        // When true, text of style 0 can go out without a span in the style sheet form. A link, a
        // background colour or rvsoNoDefCSSStyle rules that out.
        textStyle0Default_ = !st_.TextStyles.empty() && !st_.TextStyles[0].Jump &&
                             st_.TextStyles[0].BackColor == clNone && !sd_.Has(rvsoNoDefCSSStyle);
    }

    void Content();

private:
    QByteArray enc(const QString& s) const { return sd_.Encode(st_, s); }
    QByteArray paraTag(int paraNo) const {
        // Levels 1 to 6 become h1 to h6; 0, negative levels and 7 or more are plain p.
        const int ol = para(paraNo).OutlineLevel;
        return ol >= 1 && ol <= 6 ? "h" + QByteArray::number(ol) : QByteArray("p");
    }
    const TParaInfo& para(int paraNo) const {
        static const TParaInfo none;
        return paraNo >= 0 && paraNo < int(st_.ParaStyles.size()) ? st_.ParaStyles[size_t(paraNo)]
                                                                  : none;
    }
    QByteArray breakClearText(int itemNo) const;
    QByteArray paraOwnCSS(int itemNo, bool listPara) const;
    QByteArray paraAttrs(int itemNo) const;
    QByteArray classAttr(int paraNo, const QByteArray& pb) const;
    // " dir=..." for a style's own direction when the pages carry directions as attributes.
    QByteArray dirAttr(TRVBiDiMode aMode) const;
    QByteArray textClassAttr(int styleNo) const;
    void closePara(int nextItemNo = -1);
    void closeLists();
    void changeLevel(const TRVListInfo& list, int from, int to);
    void moveToMarker(TRVMarkerItemInfo& k);
    void openLi(int itemNo, TRVMarkerItemInfo& k);
    void checkpoint(TRVCPInfo* cp);
    // Code paragraphs: <pre><code>, lines ended by line feeds, text as it stands.
    bool isCode(int paraNo) const { return RVIsCodePara(st_, paraNo); }
    bool codeInsideItem(int itemNo) const;
    void openCode(int paraNo);
    bool linkStart(int itemNo, const QByteArray& cls);
    void textItem(int itemNo);
    void notes();
    // The classic form (no style sheet).
    bool classic() const { return !sd_.CSSVersion; }
    QByteArray classicAttrs(int itemNo) const;
    QByteArray classicListAttr(const TRVListLevel& level) const;
    QByteArray font0(bool open) const;
    void classicParaStart(int itemNo);

    TCustomRVData& d_;
    Out& o_;
    QIODevice& stream_;
    TRVHTMLSavingData& sd_;
    const TRVStyle& st_;
    TColor page_;
    bool textStyle0Default_;
    bool paraOpen_ = false;
    int closeKind_ = 0;  // 0 element, 1 div, 2 nothing
    QByteArray openTag_;
    TRVMarkerItemInfo* listMarker_ = nullptr;  // marker whose lists are open
    bool liOpen_ = false;
    bool codeOpen_ = false;  // a <pre><code> is open
    bool liDiv_ =
        false;  // classic form: the li is wrapped in a div with the paragraph's attributes
    // Rises for named checkpoints too: with names in use, an unnamed, a named and an unnamed
    // checkpoint get the prefix with 0, their own name, and the prefix with 2.
    int cpCounter_ = 0;
    std::vector<int> heldLi_;  // list levels whose li stays open around a deeper list
};

// Page break and clearing sides as CSS declarations, each with its semicolon, or empty. A page
// break with both sides cleared gives "page-break-before: always; clear: both;".
QByteArray Walker::breakClearText(int itemNo) const {
    QList<QByteArray> parts;
    if (d_.GetPageBreaksBeforeItems(itemNo)) parts << "page-break-before: always;";
    const bool l = d_.GetClearLeft(itemNo), r = d_.GetClearRight(itemNo);
    if (l && r)
        parts << "clear: both;";
    else if (l)
        parts << "clear: left;";
    else if (r)
        parts << "clear: right;";
    return parts.join(' ');
}

// Without rvsoInlineCSS the paragraph's look comes from its class, so just the break and clear
// declarations are returned; with it the style's CSS is put in front of them.
QByteArray Walker::paraOwnCSS(int itemNo, bool listPara) const {
    const QByteArray pb = breakClearText(itemNo);
    if (!sd_.Has(rvsoInlineCSS)) return pb;
    QByteArray p = RVParaStyleCSS(st_, para(d_.GetItemPara(itemNo)), nullptr, false, false,
                                  listPara, d_.GetParaBiDiMode(d_.GetItemPara(itemNo)), " ")
                       .trimmed();
    if (!p.isEmpty() && !pb.isEmpty())
        p += " " + pb;
    else if (p.isEmpty())
        p = pb;
    return p;
}

QByteArray Walker::dirAttr(TRVBiDiMode aMode) const {
    if (!sd_.Has(rvsoDirAttributes) || aMode == rvbdUnspecified) return {};
    return " dir=" + sd_.GetStrAttrVal(aMode == rvbdRightToLeft ? "rtl" : "ltr");
}

// Paragraph style 3 with a page break gives class=rvps3 style="page-break-before: always;", with
// the class value in quotes under rvsoXHTML. The text starts without a blank, which the caller
// adds.
QByteArray Walker::classAttr(int paraNo, const QByteArray& pb) const {
    QByteArray c = "class=" + sd_.GetStrAttrVal("rvps" + QByteArray::number(paraNo));
    if (!pb.isEmpty()) c += " style=\"" + pb + "\"";
    return c + dirAttr(para(paraNo).BiDiMode);
}

// Three forms, none with a leading blank: a style attribute with the full CSS under rvsoInlineCSS,
// a class for styles above 0 or with rvsoNoDefCSSStyle, and for style 0 just a break, clear or
// direction where there is one.
QByteArray Walker::paraAttrs(int itemNo) const {
    const int paraNo = d_.GetItemPara(itemNo);
    const QByteArray pb = breakClearText(itemNo);
    if (sd_.Has(rvsoInlineCSS)) {
        const QByteArray p = paraOwnCSS(itemNo, false);
        return p.isEmpty() ? QByteArray() : "style=\"" + p + "\"";
    }
    if (paraNo > 0 || sd_.Has(rvsoNoDefCSSStyle)) return classAttr(paraNo, pb);
    const QByteArray dir = dirAttr(para(paraNo).BiDiMode).trimmed();
    if (pb.isEmpty()) return dir;
    return "style=\"" + pb + "\"" + (dir.isEmpty() ? QByteArray() : QByteArray(" ") + dir);
}

QByteArray Walker::textClassAttr(int styleNo) const {
    if (sd_.Has(rvsoInlineCSS)) {
        const TFontInfo& f = st_.TextStyles[size_t(styleNo)];
        return "style=\"" + RVTextStyleCSS(st_, f, nullptr, false, sd_.Has(rvsoUTF8), f.Jump, " ") +
               "\"";
    }
    return "class=" + sd_.GetStrAttrVal("rvts" + QByteArray::number(styleNo)) +
           dirAttr(st_.TextStyles[size_t(styleNo)].BiDiMode);
}

QByteArray Walker::font0(bool open) const {
    if (sd_.Has(rvsoDefault0Style) || st_.TextStyles.empty()) return {};
    const TFontInfo& s0 = st_.TextStyles[0];
    return enc(open ? RVOpenFontTag(sd_, s0, s0, false) : RVCloseFontTag(sd_, s0, s0, false));
}

// Attributes of a paragraph in the classic form, each with its leading blank. Left alignment gives
// none, so an ordinary left paragraph without direction or page break returns empty, which
// classicParaStart and openLi use to decide whether a div is needed.
QByteArray Walker::classicAttrs(int itemNo) const {
    const TParaInfo& p = para(d_.GetItemPara(itemNo));
    QByteArray a;
    switch (p.Alignment) {
        case rvaRight:
            a += " align=" + sd_.GetStrAttrVal("right");
            break;
        case rvaCenter:
            a += " align=" + sd_.GetStrAttrVal("center");
            break;
        case rvaJustify:
        case rvaDistribute:
            a += " align=" + sd_.GetStrAttrVal("justify");
            break;
        default:
            break;
    }
    if (p.BiDiMode != rvbdUnspecified)
        a += " dir=" + sd_.GetStrAttrVal(p.BiDiMode == rvbdRightToLeft ? "RTL" : "LTR");
    if (sd_.UseCSS && d_.GetPageBreaksBeforeItems(itemNo))
        a += " style=\"page-break-before: always;\"";
    return a;
}

QByteArray Walker::classicListAttr(const TRVListLevel& level) const {
    if (sd_.Has(rvsoForceNonTextCSS)) {
        const QByteArray css = RVListLevelCSS(st_, level, nullptr, rvbdUnspecified, true);
        return css.isEmpty() ? QByteArray() : " style=\"" + css + "\"";
    }
    const char* type = nullptr;
    switch (level.ListType) {
        case rvlstLowerAlpha:
            type = "a";
            break;
        case rvlstUpperAlpha:
            type = "A";
            break;
        case rvlstLowerRoman:
            type = "i";
            break;
        case rvlstUpperRoman:
            type = "I";
            break;
        case rvlstBullet:
        case rvlstUnicodeBullet: {
            const QString f = level.MarkerFormat();
            if (f == QString(QChar(0x2022)) || f == QString(QChar(0xB7)))
                type = "disc";
            else if (f == QString(QChar(0x25AA)) || f == QString(QChar(0x25A0)) ||
                     f == QStringLiteral("n"))
                type = "square";
            else if (f == QString(QChar(0x25CB)) || f == QStringLiteral("o"))
                type = "circle";
            break;
        }
        default:
            break;
    }
    return type ? QByteArray(" type=\"") + type + "\"" : QByteArray();
}

void Walker::classicParaStart(int itemNo) {
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    const QByteArray a = classicAttrs(itemNo);
    QByteArray tag;
    paraOpen_ = true;
    // A table or an item marked rvbpNoHTML_P is not put in a p, which cannot hold block elements
    // such as a table. Without attributes no tag is written at all, yet paraOpen_ is true, and
    // closePara then writes nothing for closeKind_ 2.
    if (item->GetBoolValue(rvbpNoHTML_P) || item->StyleNo == rvsTable) {
        if (a.isEmpty()) {
            closeKind_ = 2;
            return;
        }
        tag = "div";
        closeKind_ = 1;
    } else {
        tag = paraTag(item->ParaNo);
        closeKind_ = 0;
    }
    openTag_ = tag;
    QByteArray r = "<" + tag + a + ">";
    const bool l = d_.GetClearLeft(itemNo), rt = d_.GetClearRight(itemNo);
    if (l || rt)
        r = "<font size=1><br clear=" +
            sd_.GetStrAttrVal(l && rt ? "all"
                              : l     ? "left"
                                      : "right") +
            sd_.GetEndingSlash() + "></font>" + r;
    if (closeKind_ == 1) r += CRLF;
    // closePara writes the matching font0(false) for tags starting with h, so the two tests have
    // to agree.
    if (tag.startsWith('h')) r += font0(true);
    o_.w(sd_.Indent + r);
}

// A code paragraph after a list paragraph, indented at least as far as the item's text,
// belongs to the item: the list goes on after it.
bool Walker::codeInsideItem(int itemNo) const {
    if (!liOpen_ || !listMarker_ || itemNo < 0 || itemNo >= d_.ItemCount()) return false;
    const TCustomRVItemInfo* item = d_.GetItem(itemNo);
    if (item->SameAsPrev() || item->BR() || item->StyleNo == rvsListMarker) return false;
    if (!isCode(item->ParaNo)) return false;
    const TRVListLevel* level = RVMarkerLevel(st_, *listMarker_);
    // With a level LeftIndent of 48, a code paragraph indented 48 or 60 stays in the item and one
    // at 24 ends it. A marker whose level is not found keeps no code inside.
    return level && para(item->ParaNo).LeftIndent >= level->LeftIndent;
}

// Opens pre and code together; codeOpen_ then makes line breaks, tabs and text go out in their
// plain code form until the pair is closed. The paragraph's class is left out in the classic form
// and inside a list item.
void Walker::openCode(int paraNo) {
    const QString language = RVCodeLanguage(st_, paraNo);
    o_.w("<pre");
    if (!classic() && !liOpen_) {
        const QByteArray a = classAttr(paraNo, {});
        if (!a.isEmpty()) o_.w(" " + a);
    }
    o_.w("><code");
    if (!language.isEmpty()) o_.w(" class=\"language-" + language.toLatin1() + "\"");
    o_.w(">");
    codeOpen_ = true;
}

// Ends the paragraph or list item in progress. nextItemNo is the item that starts the next
// paragraph, looked at to decide whether a list item has to stay open; -1, the default, means the
// document ends.
void Walker::closePara(int nextItemNo) {
    if (codeOpen_) {
        o_.w("</code></pre>");
        codeOpen_ = false;
        // Code outside a list is the paragraph itself, so nothing else is open. Inside an item the
        // code is just part of it, and the li is dealt with below.
        if (!liOpen_) {
            o_.w(CRLF);
            paraOpen_ = false;
            return;
        }
    }
    if (liOpen_) {
        if (codeInsideItem(nextItemNo)) return;
        // A deeper level of the same list is nested inside this li, so that the list elements
        // hold only li elements.
        auto* next =
            nextItemNo >= 0 ? dynamic_cast<TRVMarkerItemInfo*>(d_.GetItem(nextItemNo)) : nullptr;
        int cur = 0, nl = 0;
        // Take a level 0 item followed by a level 1 item of the same list: cur is 0 and nl is 1,
        // so 0 goes on heldLi_ and no end tag is written. changeLevel writes that li's end tag
        // after the inner list's own.
        if (next && listMarker_ && next->ListNo == listMarker_->ListNo &&
            RVMarkerLevel(st_, *next, &nl) && RVMarkerLevel(st_, *listMarker_, &cur) && nl > cur) {
            heldLi_.push_back(cur);
            o_.w(CRLF);
            sd_.DecIndent();
            liOpen_ = false;
            return;
        }
        o_.line("</li>");
        if (liDiv_) o_.line(sd_.Indent + "</div>");
        liDiv_ = false;
        sd_.DecIndent();
        liOpen_ = false;
        return;
    }
    if (!paraOpen_) return;
    if (closeKind_ == 0 && classic() && openTag_.startsWith('h'))
        o_.line(font0(false) + "</" + openTag_ + ">");
    else if (closeKind_ == 0)
        o_.line("</" + openTag_ + ">");
    else if (closeKind_ == 1)
        o_.line(sd_.Indent + "</div>");
    paraOpen_ = false;
}

// Steps from one open level to another, where -1 stands for no list at all: from -1 opens a new
// list, to -1 closes all of it. Levels beyond the list's last one borrow the settings of the last.
void Walker::changeLevel(const TRVListInfo& list, int from, int to) {
    const int last = int(list.Levels.size()) - 1;
    auto lvl = [&](int n) -> const TRVListLevel& { return list.Levels[size_t(std::min(n, last))]; };
    int o = from;
    // Going from 2 to 0 with 0 and 1 on heldLi_ closes the level 2 list, the li of level 1, the
    // level 1 list and then the li of level 0. Each closed list also drops its counter from
    // FListIndexes.
    while (o > to) {
        o_.w(sd_.Indent);
        if (o != 0) sd_.DecIndent();
        o_.line(isNumbered(lvl(o)) ? "</ol>" : "</ul>");
        if (!sd_.FListIndexes.empty()) sd_.FListIndexes.pop_back();
        if (!heldLi_.empty() && heldLi_.back() == o - 1) {
            o_.line(sd_.Indent + "</li>");
            heldLi_.pop_back();
        }
        --o;
    }
    for (int n = o + 1; n <= to; ++n) {
        // A level whose level above was only just opened has no li to sit in: one without a
        // marker holds it, so that a list holds only li elements.
        if (n > o + 1) {
            // From -1 to 1, the first pass opens the level 0 list and the second writes this li
            // and puts 0 on heldLi_, so that closing level 1 later ends it.
            o_.line(sd_.Indent + "<li style=\"list-style-type: none\">");
            heldLi_.push_back(n - 1);
        }
        if (n != 0) sd_.IncIndent();
        o_.w(sd_.Indent);
        const int ln = std::min(n, last);
        // The same CSS text serves as the key into FListBullets: a level found there is written
        // with its class, such as list0, and one that is not gets the CSS in a style attribute.
        const QByteArray css =
            RVListLevelCSS(st_, list.Levels[size_t(ln)],
                           ln > 0 ? &list.Levels[size_t(ln - 1)] : nullptr, rvbdUnspecified, false);
        const int idx = sd_.FListBullets.Find(css);
        const QByteArray attr =
            classic()  ? classicListAttr(list.Levels[size_t(ln)])
            : idx >= 0 ? " class=" + sd_.GetStrAttrVal("list" + QByteArray::number(idx))
                       : " style=\"" + css + "\"";
        o_.line((isNumbered(lvl(n)) ? "<ol" : "<ul") + attr + ">");
        sd_.FListIndexes.push_back(0);
    }
}

// Needs the current li closed first, as it writes just the list end tags and those of held items.
// Calling it with no list open does nothing.
void Walker::closeLists() {
    if (!listMarker_) return;
    int levelNo = 0;
    RVMarkerLevel(st_, *listMarker_, &levelNo);
    changeLevel(st_.ListStyles[size_t(listMarker_->ListNo)], levelNo, -1);
    listMarker_ = nullptr;
}

void Walker::moveToMarker(TRVMarkerItemInfo& k) {
    int kl = 0;
    RVMarkerLevel(st_, k, &kl);
    if (listMarker_ && listMarker_->ListNo == k.ListNo) {
        int ml = 0;
        RVMarkerLevel(st_, *listMarker_, &ml);
        changeLevel(st_.ListStyles[size_t(k.ListNo)], ml, kl);
    } else {
        closeLists();
        changeLevel(st_.ListStyles[size_t(k.ListNo)], -1, kl);
    }
    listMarker_ = &k;
}

// moveToMarker comes first because it may open the list whose counter IncLastListIndex then
// raises. Afterwards liOpen_ is what closePara and Content go by.
void Walker::openLi(int itemNo, TRVMarkerItemInfo& k) {
    moveToMarker(k);
    liOpen_ = true;
    sd_.IncIndent();
    sd_.IncLastListIndex();
    const TRVListLevel* level = RVMarkerLevel(st_, k);
    if (classic()) {
        const QByteArray a = classicAttrs(itemNo);
        liDiv_ = !a.isEmpty();
        if (liDiv_) o_.line(sd_.Indent + "<div" + a + ">");
    }
    QByteArray li = sd_.Indent + "<li";
    if (level && isNumbered(*level)) {
        // The browser counts by itself, so value is written for a reset, or for the first item of
        // an ol that does not start at 1: a list taken up again at Counter 4 after a plain
        // paragraph has count 1 and gets value=4.
        const int count = sd_.FListIndexes.empty() ? 1 : sd_.FListIndexes.back();
        if (k.Reset || (count == 1 && k.Counter != 1))
            li += " value=" + sd_.GetIntAttrVal(k.Counter);
    }
    const int paraNo = d_.GetItemPara(itemNo);
    if (classic()) {
        if (sd_.UseCSS && d_.GetPageBreaksBeforeItems(itemNo))
            li += " style=\"page-break-before: always;\"";
        o_.w(li + ">");
        return;
    }
    QByteArray css = RVMarkerLICSS(d_, itemNo, sd_);
    const QByteArray p = paraOwnCSS(itemNo, true);
    if (!css.isEmpty() && !p.isEmpty())
        css += "; " + p;
    else if (css.isEmpty())
        css = p;
    QByteArray attrs;
    if (!css.isEmpty()) attrs = "style=\"" + css + "\"";
    if (!sd_.Has(rvsoInlineCSS) && (paraNo > 0 || sd_.Has(rvsoNoDefCSSStyle))) {
        if (!attrs.isEmpty()) attrs += " ";
        attrs += "class=" + sd_.GetStrAttrVal("rvps" + QByteArray::number(paraNo)) +
                 dirAttr(para(paraNo).BiDiMode);
    }
    if (!attrs.isEmpty()) li += " " + attrs;
    o_.w(li + ">");
}

// Writes an empty anchor. The name goes through RVValidAnchorName, as linkStart does with the
// target of a link into the page, so that the two names still match.
void Walker::checkpoint(TRVCPInfo* cp) {
    if (!cp) return;
    QString name = (sd_.Has(rvsoUseCheckpointsNames) && !cp->Name.isEmpty())
                       ? cp->Name
                       : sd_.CPPrefix + QString::number(cpCounter_);
    ++cpCounter_;
    o_.w("<a name=\"" + enc(RVEscapeHTMLAttr(RVValidAnchorName(name))) + "\"></a>");
}

// Writes the opening a tag and returns true, in which case the caller must write the end tag; on
// false nothing has been written. cls is a complete attribute without a leading blank, or empty.
bool Walker::linkStart(int itemNo, const QByteArray& cls) {
    QString target, extras;
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    TRVDataRootEvents* ev = d_.GetRootEvents();
    const QString id = QString::number(sd_.JumpCounter++);
    if (ev) {
        // With root events present the handler alone supplies target and extras; the item's Tag
        // and Hint are the source just when there are none.
        ev->WriteHyperlink(id, d_, itemNo, rvsfHTML, target, extras);
    } else {
        target = item->Tag;
        extras = item->Hint;
    }
    // Extras that are simply the item's hint become a title attribute. Anything else is taken as
    // ready attribute text and is encoded but not escaped here.
    if (!extras.isEmpty() && extras == item->Hint) extras = RVMakeHTMLTitleAttr(extras);
    // An address that runs a script leaves its text without the link.
    if (RVIsScriptAddress(target)) return false;
    // A link into the page points at the anchor under the name its anchor is written with.
    if (target.startsWith(u'#')) target = u'#' + RVValidAnchorName(target.mid(1));
    if (target.isEmpty() && extras.isEmpty()) return false;
    const QByteArray x = extras.isEmpty() ? QByteArray() : " " + enc(extras);
    const QByteArray c = cls.isEmpty() ? QByteArray() : " " + cls;
    if (!target.isEmpty()) {
        QString t = target;
        // The ampersand has to be replaced first; a later pass would escape the ampersands of the
        // other entities a second time.
        t.replace(u'&', QStringLiteral("&amp;"));
        t.replace(u'>', QStringLiteral("&gt;"));
        t.replace(u'<', QStringLiteral("&lt;"));
        t.replace(u'"', QStringLiteral("&quot;"));
        t.replace(u'\'', QStringLiteral("&apos;"));
        for (QChar& ch : t) {
            const char16_t u = ch.unicode();
            // Control characters and the two noncharacters become question marks; a tab, code 9,
            // is the one control character below 32 left alone.
            if (u <= 8 || (u >= 10 && u <= 31) || u == 0xFFFE || u == 0xFFFF) ch = u'?';
        }
        if (!sd_.PercentEncodedURL) t = RVPercentEncodeURL(t);
        o_.w("<a" + c + " href=\"" + enc(t) + "\"" + x + ">");
    } else {
        o_.w("<a" + c + x + ">");
    }
    return true;
}

// The direction of the last (atEnd) or first strongly directed character of a text; the
// fallback when it has none.
TRVBiDiMode strongDirection(const QString& text, bool atEnd, TRVBiDiMode fallback) {
    const int n = int(text.size());
    for (int k = 0; k < n; ++k) {
        const QChar c = text[atEnd ? n - 1 - k : k];
        switch (c.direction()) {
            case QChar::DirL:
                return rvbdLeftToRight;
            case QChar::DirR:
            case QChar::DirAL:
                return rvbdRightToLeft;
            default:
                break;
        }
    }
    return fallback;
}

void Walker::textItem(int itemNo) {
    TCustomRVItemInfo* item = d_.GetItem(itemNo);
    const int n = d_.ItemCount();
    // last is about the line and paraLast about the paragraph, so a line break inside a paragraph
    // sets just the first.
    const bool last = itemNo + 1 >= n || !d_.GetItem(itemNo + 1)->SameAsPrev();
    const bool paraLast = itemNo + 1 >= n || d_.GetItem(itemNo + 1)->IsParaStart();
    const bool start = !item->SameAsPrev();
    QString supplied;
    if (TRVDataRootEvents* ev = d_.GetRootEvents())
        if (ev->SaveItemToFile(sd_.Path, d_, itemNo, rvsfHTML, supplied)) {
            o_.w(sd_.Has(rvsoUTF8) ? supplied.toUtf8()
                                   : RVEncodeToCodePage(supplied, d_.GetItemCodePage(itemNo)));
            return;
        }
    if (item->ItemText.isEmpty()) {
        if (codeOpen_) return;  // an empty line of code: its line feed is written
        const bool afterMarker = itemNo > 0 && d_.GetItem(itemNo - 1)->StyleNo == rvsListMarker &&
                                 !sd_.Has(rvsoMarkersAsText);
        // A paragraph that is just an empty text item, alone or after its list marker, gets a br;
        // without content browsers would give an empty p no height.
        if (paraLast && (start || afterMarker)) o_.w("<br" + sd_.GetEndingSlash() + ">");
        return;
    }
    bool nextSpace = false;
    if (!last) {
        TCustomRVItemInfo* next = d_.GetItem(itemNo + 1);
        nextSpace =
            next->StyleNo == rvsTab || (next->StyleNo >= 0 && next->ItemText.startsWith(u' '));
    }
    const TFontInfo& f = st_.TextStyles[size_t(item->StyleNo)];
    // Code is escaped here for the three markup characters and then passed with true where the
    // call below passes rvteoHTMLCode, so that it is taken as ready HTML and not escaped twice.
    if (codeOpen_ && !f.Options.Has(rvteoHTMLCode)) {
        QString escaped = item->ItemText;
        escaped.replace(u'&', QStringLiteral("&amp;"))
            .replace(u'<', QStringLiteral("&lt;"))
            .replace(u'>', QStringLiteral("&gt;"));
        o_.w(RVMakeHTMLText(escaped, f.FontName, true, false, false, false, sd_.Has(rvsoUTF8)));
        return;
    }
    o_.w(RVMakeHTMLText(item->ItemText, f.FontName, f.Options.Has(rvteoHTMLCode), nextSpace, last,
                        start, sd_.Has(rvsoUTF8)));
    // A direction mark where an item of explicit direction, against the paragraph's, meets an
    // item of the other direction.
    const TRVBiDiMode dir = f.BiDiMode;
    // In a left-to-right paragraph, a right-to-left item followed by left-to-right text gets a
    // left-to-right mark after it. A text whose nearest strong character runs against its set
    // direction gets no mark, while one without strong characters passes by its fallback. The test
    // of paraLast comes first because the lines below read item itemNo + 1.
    if (!paraLast && dir != rvbdUnspecified &&
        (dir == rvbdRightToLeft) != (d_.GetParaBiDiMode(item->ParaNo) == rvbdRightToLeft)) {
        const TRVBiDiMode nextDir = d_.GetItemBiDiMode(itemNo + 1);
        const TCustomRVItemInfo* next = d_.GetItem(itemNo + 1);
        if (nextDir != dir && strongDirection(item->ItemText, true, dir) == dir &&
            strongDirection(next->StyleNo >= 0 ? next->ItemText : QString(), false, nextDir) ==
                nextDir)
            o_.w(dir == rvbdRightToLeft ? "&lrm;" : "&rlm;");
    }
}

// Each item goes through the same steps: the start of a paragraph or line, its checkpoint, then
// the item itself within its link, span or font tags. After the loop the open elements are closed,
// and the end checkpoint and the notes follow.
void Walker::Content() {
    const int n = d_.ItemCount();
    // Only the root document reports; cells, notes, headers and footers are part of its items.
    const bool root = sd_.Level == 0 && !d_.GetParentData();
    TRVSaveProgress progress(root ? d_.GetRootEvents() : nullptr, rvloHTMLWrite, n);
    if (classic() && !sd_.Has(rvsoDefault0Style)) o_.line(sd_.Indent + font0(true));
    for (int i = 0; i < n; progress.Step(++i)) {
        TCustomRVItemInfo* item = d_.GetItem(i);
        if (!item->SameAsPrev()) {
            // After a break item nothing is open, and closePara below would write no line end, so
            // it is written here.
            if (i > 0 && !paraOpen_ && !liOpen_) o_.w(CRLF);
            if (item->BR() && codeOpen_) {
                o_.w("\n");
            } else if (item->BR() && classic()) {
                const bool l = d_.GetClearLeft(i), r = d_.GetClearRight(i);
                const QByteArray clear = l || r ? " clear=" + sd_.GetStrAttrVal(l && r ? "all"
                                                                                : l    ? "left"
                                                                                       : "right")
                                                : QByteArray();
                o_.w("<br" + clear + sd_.GetEndingSlash() + ">");
            } else if (item->BR()) {
                QByteArray clear;
                const bool l = d_.GetClearLeft(i), r = d_.GetClearRight(i);
                if (l || r)
                    clear = QByteArray(" style=\"clear: ") +
                            (l && r ? "both"
                             : l    ? "left"
                                    : "right") +
                            ";\"";
                o_.w("<br" + clear + sd_.GetEndingSlash() + ">");
            } else {
                // Has to run before the tests below: it can leave liOpen_ set, and that tells the
                // next branch that this code paragraph goes on inside the item.
                closePara(i);
                const TColor pc = para(item->ParaNo).Background.Color;
                sd_.CurrentFileColor = pc != clNone ? pc : page_;
                auto* marker = dynamic_cast<TRVMarkerItemInfo*>(item);
                // level is null for a marker whose list level is not found; such a paragraph takes
                // the branches for ordinary paragraphs instead of opening a list.
                const TRVListLevel* level = marker ? RVMarkerLevel(st_, *marker) : nullptr;
                if (liOpen_ && !marker) {
                    // closePara kept the item open: a code block inside it
                    o_.w(CRLF + sd_.Indent);
                    openCode(item->ParaNo);
                } else if (classic() && (!marker || !level || sd_.Has(rvsoMarkersAsText)) &&
                           item->StyleNo != rvsBreak) {
                    closeLists();
                    classicParaStart(i);
                } else if (marker && level && sd_.Has(rvsoMarkersAsText)) {
                    closeLists();
                    const int paraNo = item->ParaNo;
                    const QByteArray tag = paraTag(paraNo);
                    // A MarkerIndent of 24 and a LeftIndent of 48 give a text-indent of -24 and a
                    // margin-left of 48, so the first line starts at the marker and the others at
                    // the text.
                    const QByteArray ind =
                        "text-indent: " +
                        RVGetCSSSize(st_, level->MarkerIndent - level->LeftIndent) +
                        "; margin-left: " + RVGetCSSSize(st_, level->LeftIndent) + ";";
                    if ((paraNo == 0 && !sd_.Has(rvsoNoDefCSSStyle)) || sd_.Has(rvsoInlineCSS))
                        o_.w(sd_.Indent + "<" + tag + " style=\"" +
                             (paraOwnCSS(i, true) + " " + ind).trimmed() + "\">");
                    else
                        o_.w(sd_.Indent + "<" + tag + " " + classAttr(paraNo, breakClearText(i)) +
                             " style=\"" + ind + "\">");
                    paraOpen_ = true;
                    closeKind_ = 0;
                    openTag_ = tag;
                } else if (marker && level) {
                    openLi(i, *marker);
                    if (isCode(item->ParaNo)) openCode(item->ParaNo);
                } else if (item->StyleNo == rvsBreak) {
                    // A break is a block of its own: it ends the lists and opens no element, so
                    // paraOpen_ stays false.
                    closeLists();
                } else {
                    closeLists();
                    const QByteArray a = paraAttrs(i);
                    const QByteArray sp = a.isEmpty() ? QByteArray() : " " + a;
                    if (!marker &&
                        (item->GetBoolValue(rvbpNoHTML_P) || item->StyleNo == rvsTable)) {
                        if (!a.isEmpty()) {
                            o_.line(sd_.Indent + "<div" + sp + ">");
                            closeKind_ = 1;
                        } else {
                            closeKind_ = 2;
                        }
                    } else if (isCode(item->ParaNo)) {
                        o_.w(sd_.Indent);
                        openCode(item->ParaNo);
                        closeKind_ = 0;
                    } else {
                        openTag_ = paraTag(item->ParaNo);
                        o_.w(sd_.Indent + "<" + openTag_ + sp + ">");
                        closeKind_ = 0;
                    }
                    paraOpen_ = true;
                }
            }
        }
        // Comes after any paragraph tag, so the anchor lies inside the element, and before the
        // item's own tags. It is written even for items that are skipped further down.
        checkpoint(item->Checkpoint.get());
        // Text items carry their text style in StyleNo. The others have a negative StyleNo and may
        // name a style to be shown in; a negative assoc means they have none.
        const int assoc = item->StyleNo < 0 ? item->GetAssociatedTextStyleNo() : item->StyleNo;
        if (codeOpen_ && item->StyleNo == rvsTab) {
            o_.w("\t");
            continue;
        }
        if (item->StyleNo < 0 && assoc < 0) {
            bool link = item->GetBoolValueEx(rvbpJump, &st_) && linkStart(i, {});
            QString supplied;
            TRVDataRootEvents* ev = d_.GetRootEvents();
            if (ev && ev->SaveItemToFile(sd_.Path, d_, i, rvsfHTML, supplied))
                o_.w(sd_.Has(rvsoUTF8) ? supplied.toUtf8()
                                       : RVEncodeToCodePage(supplied, d_.GetItemCodePage(i)));
            else
                RVSaveItemToHTML(stream_, d_, i, sd_);
            if (classic() && item->StyleNo == rvsBreak) o_.w(CRLF);
            if (link) o_.w("</a>");
            continue;
        }
        // Guards the index on the next line: an item whose style number is past the collection
        // writes no content.
        if (assoc >= int(st_.TextStyles.size())) continue;
        const TFontInfo& s = st_.TextStyles[size_t(assoc)];
        if (s.Options.Has(rvteoRTFCode) || s.Options.Has(rvteoDocXCode) ||
            s.Options.Has(rvteoDocXInRunCode))
            continue;
        if (classic()) {
            const bool isLink = item->StyleNo >= 0 ? s.Jump : item->GetBoolValueEx(rvbpJump, &st_);
            const bool link = isLink && linkStart(i, {});
            // The hint gets a span of its own just where no link was opened; on a link, linkStart
            // deals with it.
            const bool hint = !link && !item->Hint.isEmpty();
            if (hint) o_.w("<span " + enc(RVMakeHTMLTitleAttr(item->Hint)) + ">");
            const TFontInfo& s0 = st_.TextStyles[0];
            if (assoc != 0) o_.w(enc(RVOpenFontTag(sd_, s, s0, true)));
            if (item->StyleNo < 0)
                RVSaveItemToHTML(stream_, d_, i, sd_);
            else
                textItem(i);
            if (assoc != 0) o_.w(enc(RVCloseFontTag(sd_, s, s0, true)));
            if (hint) o_.w("</span>");
            if (link) o_.w("</a>");
            continue;
        }
        const int ol = para(item->ParaNo).OutlineLevel;
        const bool heading = ol >= 1 && ol <= 6;
        // Heading text sits in a span of style 0, with the item's own link or span nested inside
        // it; its end tag comes last below.
        if (heading) o_.w("<span " + textClassAttr(0) + ">");
        const bool isLink = item->StyleNo >= 0 ? s.Jump : item->GetBoolValueEx(rvbpJump, &st_);
        const bool link = isLink && linkStart(i, textClassAttr(assoc));
        bool classSpan = false;
        if (!link && (assoc != 0 || !textStyle0Default_ || sd_.Has(rvsoInlineCSS))) {
            o_.w("<span " + textClassAttr(assoc) + ">");
            classSpan = true;
        }
        // Text set bold or italic against the normal text is stressed: a screen reader hears
        // it so (the class keeps the look). Headings are bold by their own nature.
        const TFontInfo& plain = st_.TextStyles[0];
        // Needs classSpan, so links are not marked as strong or em. Compared with style 0, a text
        // is stressed only if the normal text is not bold itself.
        const bool strong =
            classSpan && !heading && s.Style.Has(fsBold) && !plain.Style.Has(fsBold);
        const bool em =
            classSpan && !heading && s.Style.Has(fsItalic) && !plain.Style.Has(fsItalic);
        if (strong) o_.w("<strong>");
        if (em) o_.w("<em>");
        const bool hint = !link && !item->Hint.isEmpty();
        if (hint) o_.w("<span " + enc(RVMakeHTMLTitleAttr(item->Hint)) + ">");
        if (item->StyleNo < 0)
            RVSaveItemToHTML(stream_, d_, i, sd_);
        else
            textItem(i);
        // End tags follow in the reverse order of the start tags; link and classSpan cannot both
        // be true.
        if (hint) o_.w("</span>");
        if (em) o_.w("</em>");
        if (strong) o_.w("</strong>");
        if (link)
            o_.w("</a>");
        else if (classSpan)
            o_.w("</span>");
        if (heading) o_.w("</span>");
    }
    // A document that ends in a list closes the code, then the li, then the lists around it, as
    // closeLists writes no end tag for the current li.
    if (liOpen_) {
        if (codeOpen_) o_.w("</code></pre>");
        codeOpen_ = false;
        o_.line("</li>");
        sd_.DecIndent();
        liOpen_ = false;
        closeLists();
    } else {
        closePara();
    }
    if (classic() && !sd_.Has(rvsoDefault0Style)) o_.line(sd_.Indent + font0(false));
    checkpoint(d_.EndCheckpoint.get());
    notes();
}

// Notes are written once, by the outermost document. The call of RVSaveHTMLDataToStream for a note
// makes a Walker whose own notes() returns here, as Level is then at least 1.
void Walker::notes() {
    if (d_.GetParentData() || sd_.Level != 0) return;
    for (int kind : {rvsFootnote, rvsEndnote, rvsSidenote}) {
        std::vector<TCustomRVNoteItemInfo*> list;
        collectNotes(*d_.GetAbsoluteRootData(), kind, list);
        if (list.empty()) continue;
        const QByteArray color = sd_.UseCSS
                                     ? QByteArray("style= \"color: #c0c0c0; border-width: 0px\"")
                                     : QByteArray("color=\"#c0c0c0\"");
        o_.line("<hr " + sd_.GetNoValueAttribute("noshade") + " " + color +
                " width=\"30%\" align=\"left\" size=\"2\" " + sd_.GetEndingSlash() + ">");
        sd_.BeginSavingSubDoc(false);
        for (TCustomRVNoteItemInfo* note : list) {
            o_.w("<a name=\"" + enc(RVEscapeHTMLAttr(RVNoteAnchorName(sd_, *note))) + "\"></a>");
            if (note->Document) {
                if (!RVSaveHTMLDataToStream(*note->Document, stream_, page_, sd_))
                    throw WriteError{};
            }
        }
        sd_.EndSavingSubDoc(false);
    }
}

// Declarations for the body: margins, page colour and background picture. headPart calls it with
// line ends and double quotes for the style sheet, and with blanks and single quotes for the style
// attribute, which is itself in double quotes.
QByteArray bodyCSS(TCustomRVData& data, TRVHTMLSavingData& sd, TColor pageColor,
                   const QByteArray& sep, const char* quote) {
    const TRVStyle& st = *data.GetRVStyle();
    // Units into pixels at 96 per inch: 20 units at 120 per inch give 16. A UnitsPixelsPerInch of
    // 0 counts as 96, which also avoids a division by zero.
    auto px = [&](int v) {
        return QByteArray::number(int(std::llround(
            double(v) * 96.0 / double(st.UnitsPixelsPerInch ? st.UnitsPixelsPerInch : 96))));
    };
    QByteArray s = "margin: " + px(sd.TopMargin) + "px " + px(sd.RightMargin) + "px " +
                   px(sd.BottomMargin) + "px " + px(sd.LeftMargin) + "px;";
    if (pageColor != clNone) s += sep + "background-color: " + RVHTMLColor(pageColor) + ";";
    const TRVGraphic& pic = sd.BackgroundImage;
    // The upper bound keeps the style inside the nine entries of the tables below; 0 means no
    // background picture.
    if (sd.BackgroundStyle > 0 && sd.BackgroundStyle <= 8 && pic && !pic->Empty()) {
        bool def = true;
        QString loc;
        // The handler gets -1 in place of an item number. It can set loc and clear def; while def
        // stays true the picture is saved by RVSaveSharedImage, and an empty loc leaves the
        // background out.
        if (sd.OnHTMLSaveImage) sd.OnHTMLSaveImage(data, -1, sd.Path, pageColor, loc, def);
        if (def) loc = RVSaveSharedImage(sd, pic, pageColor);
        if (!loc.isEmpty()) {
            // Relative paths get forward slashes, so img\a.png becomes img/a.png; network paths
            // starting with two backslashes and paths with a drive letter keep theirs.
            if (!loc.startsWith(QLatin1String("\\\\")) && !(loc.size() > 1 && loc[1] == u':'))
                loc.replace(u'\\', u'/');
            const QByteArray q = quote;
            s += sep + "background-image: url(" + q + sd.Encode(st, loc) + q + ");";
            static const char* const repeat[] = {"",          "no-repeat", "repeat",
                                                 "repeat",    "no-repeat", "no-repeat",
                                                 "no-repeat", "no-repeat", "no-repeat"};
            static const char* const position[] = {"",
                                                   "",
                                                   "",
                                                   "",
                                                   "center center",
                                                   "top left",
                                                   "top right",
                                                   "bottom left",
                                                   "bottom right"};
            // Style 6 gives no-repeat, fixed and top right; style 1 stretches the picture over the
            // page; 2 and 3 both tile it, and 3 alone scrolls with the content.
            const int bs = sd.BackgroundStyle;
            s += sep + "background-repeat: " + repeat[bs] + ";" + sep +
                 "background-attachment: " + (bs == 3 ? "scroll" : "fixed") + ";";
            if (bs == 1) s += sep + "background-size: 100% 100%;";
            if (bs >= 4) s += sep + "background-position: " + position[bs] + ";";
        }
    }
    return s;
}

void classicHead(TCustomRVData& data, Out& o, TRVHTMLSavingData& sd, TColor pageColor) {
    const TRVStyle& st = *data.GetRVStyle();
    // The charset of text style 0 names the encoding when the output is not UTF-8. With no text
    // styles it is empty, and the encoding declarations are left out.
    const QByteArray e =
        sd.Has(rvsoUTF8)
            ? QByteArray("UTF-8")
            : (st.TextStyles.empty() ? QByteArray() : RVCharsetName(st.TextStyles[0].Charset));
    if (sd.Has(rvsoXHTML)) {
        o.w("<?xml version=\"1.0\"");
        if (!e.isEmpty()) o.w(" encoding=\"" + e + "\"");
        o.line("?>");
    }
    o.line("<html><head><title>" + sd.Encode(st, sd.Title) + "</title>");
    if (!e.isEmpty())
        o.line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + e + "\"" +
               sd.GetEndingSlash() + ">");
    o.line("</head>");
    o.w("<body");
    if (pageColor != clNone) o.w(" bgcolor=" + RVHTMLColor(pageColor, true));
    const TRVGraphic& pic = sd.BackgroundImage;
    if (sd.BackgroundStyle > 0 && pic && !pic->Empty()) {
        bool def = true;
        QString loc;
        if (sd.OnHTMLSaveImage) sd.OnHTMLSaveImage(data, -1, sd.Path, pageColor, loc, def);
        if (def) loc = RVSaveSharedImage(sd, pic, pageColor);
        if (!loc.isEmpty()) {
            o.w(" background=\"" + sd.Encode(st, loc) + "\"");
            if (sd.BackgroundStyle != 3) o.w(" bgproperties=" + sd.GetStrAttrVal("fixed"));
        }
    }
    auto px = [&](int v) {
        return sd.GetIntAttrVal(int(std::llround(
            double(v) * 96.0 / double(st.UnitsPixelsPerInch ? st.UnitsPixelsPerInch : 96))));
    };
    o.line(" leftmargin=" + px(sd.LeftMargin) + " topmargin=" + px(sd.TopMargin) +
           " rightmargin=" + px(sd.RightMargin) + " bottommargin=" + px(sd.BottomMargin) + ">");
}

// Writes everything up to and including the opening body tag; RVSaveHTMLDataToStream writes the
// matching end tags, possibly in a later call under rvsoLastOnly.
void headPart(TCustomRVData& data, Out& o, TRVHTMLSavingData& sd, TColor pageColor) {
    const TRVStyle& st = *data.GetRVStyle();
    if (!sd.CSSVersion) return classicHead(data, o, sd, pageColor);
    QByteArray e =
        sd.Has(rvsoUTF8)
            ? QByteArray("UTF-8")
            : (st.TextStyles.empty() ? QByteArray() : RVCharsetName(st.TextStyles[0].Charset));
    if (sd.Has(rvsoXHTML)) {
        o.w("<?xml version=\"1.0\"");
        if (!e.isEmpty()) o.w(" encoding=\"" + e + "\"");
        o.line("?>");
        // Lists written as ol and ul need the Transitional type, since the value attribute that
        // openLi puts on li is not part of Strict; with markers as text openLi is not used.
        if (sd.Has(rvsoMarkersAsText))
            o.line(
                "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
        else
            o.line(
                "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
        o.line("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
    } else {
        if (sd.Has(rvsoMarkersAsText))
            o.line(
                "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
                "\"http://www.w3.org/TR/html4/strict.dtd\">");
        else
            o.line("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
        o.w("<html>");
    }
    o.line("<head><title>" + sd.Encode(st, sd.Title) + "</title>");
    const QByteArray slash = sd.GetEndingSlash();
    if (!e.isEmpty())
        o.line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + e + "\"" +
               slash + ">");
    o.line("<meta http-equiv=\"Content-Style-Type\" content=\"text/css\"" + slash + ">");
    if (!sd.Has(rvsoInlineCSS) || !sd.ExtraStyles.isEmpty()) {
        o.w("<style type=\"text/css\">");
        // The comment marks hide the rules from browsers without style sheet support. An XML
        // parser would drop a comment with the rules in it, so XHTML goes without.
        if (sd.Has(rvsoXHTML))
            o.w(CRLF);
        else
            o.line("<!--");
        if (!sd.Has(rvsoInlineCSS)) {
            o.line("body {");
            o.line(sd.CSSIndentStep + bodyCSS(data, sd, pageColor, CRLF + sd.CSSIndentStep, "\""));
            o.line("}");
            if (sd.ExternalCSS.isEmpty()) {
                if (sd.Level == 0) {
                    // Has to come before the content: changeLevel later looks list CSS up in
                    // FListBullets to find its class.
                    RVSaveListsCSS(st, nullptr, sd.FListBullets, sd.GetCSSOptions(), {});
                    if (auto* root = data.GetRootProperties()) {
                        // A header or footer with a style collection of its own is written into
                        // the same page, so its lists join the same FListBullets and class numbers
                        // do not clash.
                        for (TRVSubData* hf : {root->Header.get(), root->Footer.get()})
                            if (hf && hf->GetRVStyle() && hf->GetRVStyle() != &st)
                                RVSaveListsCSS(*hf->GetRVStyle(), nullptr, sd.FListBullets,
                                               sd.GetCSSOptions(), {});
                    }
                }
                o.w(RVStyleCSS(st, sd.GetCSSOptions(), sd.CSSIndentStep));
            }
        }
        if (!sd.ExtraStyles.isEmpty()) o.line(sd.Encode(st, sd.ExtraStyles));
        if (!sd.Has(rvsoXHTML)) o.w("-->");
        o.line("</style>");
    }
    if (!sd.ExternalCSS.isEmpty() && !sd.Has(rvsoInlineCSS))
        o.line("<link type=\"text/css\" href=\"" + sd.Encode(st, sd.ExternalCSS) +
               "\" rel=\"stylesheet\"" + slash + ">");
    o.line("</head>");
    o.w("<body");
    if (sd.Has(rvsoInlineCSS)) o.w(" style=\"" + bodyCSS(data, sd, pageColor, " ", "'") + "\"");
    o.line(">");
}

}  // namespace

TRVHTMLSavingData::TRVHTMLSavingData() {
    FOldSaveOptionsArray.reserve(10);
}

// XHTML demands quotes around values: left stays left in HTML and becomes "left" under rvsoXHTML.
// A value already in quotes is not quoted twice. Nothing is escaped here.
QByteArray TRVHTMLSavingData::GetStrAttrVal(const QByteArray& v) const {
    if (!Has(rvsoXHTML)) return v;
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) return v;
    return "\"" + v + "\"";
}

// XML has no attributes without a value, so noshade becomes noshade="noshade" under rvsoXHTML.
QByteArray TRVHTMLSavingData::GetNoValueAttribute(const QByteArray& name) const {
    return Has(rvsoXHTML) ? name + "=\"" + name + "\"" : name;
}

QByteArray TRVHTMLSavingData::AddAttribute(const QByteArray& name, const QByteArray& value,
                                           const QByteArray& def) const {
    if (value.isEmpty() || value == def) return {};
    return " " + name + "=" + GetStrAttrVal(value);
}

QByteArray TRVHTMLSavingData::AddIntAttribute(const QByteArray& name, int value, int def) const {
    if (value == def) return {};
    return " " + name + "=" + GetIntAttrVal(value);
}

QByteArray TRVHTMLSavingData::AddStrAttribute(const TRVStyle& style, const QByteArray& name,
                                              const QString& value, const QString& def) const {
    if (value == def) return {};
    return " " + name + "=\"" + Encode(style, RVEscapeHTMLAttr(value)) + "\"";
}

QByteArray TRVHTMLSavingData::AddColorAttribute(const QByteArray& name, TColor color) const {
    if (color == clNone) return {};
    return " " + name + "=" + RVHTMLColor(color, true);
}

// The result starts and ends with a blank, so it can stand between other attributes: 32 by 16 with
// sizes on and borders kept gives width=32 height=16.
QByteArray TRVHTMLSavingData::GetExtraIMGStr(int width, int height, bool noSize) const {
    QByteArray r = Has(rvsoNoHypertextImageBorders) ? " border=0 " : " ";
    if (Has(rvsoImageSizes) && !noSize)
        r += "width=" + QByteArray::number(width) + " height=" + QByteArray::number(height) + " ";
    return r;
}

QByteArray TRVHTMLSavingData::Encode(const TRVStyle& style, const QString& text) const {
    return RVEncodeHTML(text, Has(rvsoUTF8), style.DefCodePage);
}

void TRVHTMLSavingData::RestoreSaveOptions() {
    if (FOldSaveOptionsArray.empty()) return;
    SaveOptions = FOldSaveOptionsArray.back();
    FOldSaveOptionsArray.pop_back();
}

// Turns the options to rvsoMiddleOnly, so a nested RVSaveHTMLDataToStream writes neither head nor
// closing body tag. Each call needs an EndSavingSubDoc with the same changeIndent, which brings
// back the options, Level and indent.
void TRVHTMLSavingData::BeginSavingSubDoc(bool changeIndent) {
    StoreSaveOptions();
    SaveOptions.Exclude(rvsoFirstOnly);
    SaveOptions.Exclude(rvsoLastOnly);
    SaveOptions.Include(rvsoMiddleOnly);
    ++Level;
    if (changeIndent) IncIndent();
}

void TRVHTMLSavingData::EndSavingSubDoc(bool changeIndent) {
    RestoreSaveOptions();
    --Level;
    if (changeIndent) DecIndent();
}

TRVSaveCSSOptions TRVHTMLSavingData::GetCSSOptions() const {
    TRVSaveCSSOptions o;
    if (Has(rvsoNoDefCSSStyle)) o.Include(rvcssNoDefCSSStyle);
    if (Has(rvsoUTF8)) o.Include(rvcssUTF8);
    if (Has(rvsoDefault0Style)) o.Include(rvcssDefault0Style);
    if (Has(rvsoMarkersAsText)) o.Include(rvcssMarkersAsText);
    return o;
}

// Writes a document, or the part of it that the options ask for, and returns false without a style
// collection or when writing fails. Notes, headers and footers come through here again with Level
// raised, so the steps meant for the whole page check Level or the parent.
bool RVSaveHTMLDataToStream(TCustomRVData& data, QIODevice& stream, TColor pageColor,
                            TRVHTMLSavingData& sd) {
    if (!data.GetRVStyle()) return false;
    // Brings marker counters up to date before openLi compares and writes them.
    RVUpdateListMarkers(data);
    // The positions are collected once for the whole tree; a nested call that cleared them would
    // lose those of the items still to come.
    if (sd.Level == 0 && !data.GetParentData()) {
        RVUpdateSeqNumbers(data);
        sd.SeqPositions.clear();
        int n = 0;
        collectSeq(data, sd, n);
    }
    sd.CurrentFileColor = pageColor;
    try {
        Out o(stream);
        // With none of the three set, head, content and end are all written; each one alone limits
        // the call to its part.
        const bool first = sd.Has(rvsoFirstOnly), middle = sd.Has(rvsoMiddleOnly),
                   lastOnly = sd.Has(rvsoLastOnly);
        TRVSubData* header = nullptr;
        TRVSubData* footer = nullptr;
        if (sd.Has(rvsoHeaderFooter) && !data.GetParentData()) {
            if (auto* root = data.GetRootProperties()) {
                header = root->Header.get();
                footer = root->Footer.get();
                if (header && header->IsEmpty()) header = nullptr;
                if (footer && footer->IsEmpty()) footer = nullptr;
            }
        }
        if (!middle && !lastOnly) headPart(data, o, sd, pageColor);
        if (!first && !lastOnly) {
            const QByteArray sep =
                "<br clear=" + sd.GetStrAttrVal("all") + sd.GetEndingSlash() + ">";
            if (header) {
                sd.BeginSavingSubDoc(false);
                const bool ok = RVSaveHTMLDataToStream(*header, stream, pageColor, sd);
                // Called before the result is tested, so options and Level are restored on failure
                // too.
                sd.EndSavingSubDoc(false);
                if (!ok) return false;
                o.line(sep);
            }
            Walker w(data, o, stream, sd, pageColor);
            w.Content();
            if (footer) {
                o.line(sep);
                sd.BeginSavingSubDoc(false);
                const bool ok = RVSaveHTMLDataToStream(*footer, stream, pageColor, sd);
                sd.EndSavingSubDoc(false);
                if (!ok) return false;
            }
        }
        if (!first && !middle) o.line("</body></html>");
    } catch (const WriteError&) {
        // What was written up to then stays in the stream; discarding it is left to the caller, as
        // RVSaveHTMLEx does by cancelling its file.
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// A state passed in has the fields set below overwritten, with picture numbering back at 0, while
// others such as JumpCounter and FListBullets carry on from the earlier call.
bool RVSaveHTMLToStreamEx(TRVDocument& doc, QIODevice& stream, const QString& path,
                          const QString& title, const QString& imgPrefix,
                          const QString& extraStyles, const QString& externalCSS,
                          const QString& cpPrefix, TRVSaveOptions options,
                          TRVHTMLSavingData* state) {
    TRVHTMLSavingData own;
    TRVHTMLSavingData& sd = state ? *state : own;
    sd.imgSavePrefix = imgPrefix;
    sd.CPPrefix = cpPrefix;
    sd.SaveOptions = options;
    sd.ImgSaveNo = 0;
    sd.Path = path;
    sd.Title = title;
    sd.ExtraStyles = extraStyles;
    sd.ExternalCSS = externalCSS;
    sd.CSSVersion = true;
    sd.UseCSS = true;
    if (TRVDataRootProperties* root = doc.GetRootProperties()) {
        sd.BackgroundStyle = root->BackgroundStyle;
        sd.BackgroundImage = root->BackgroundImage;
    }
    return RVSaveHTMLDataToStream(doc, stream, doc.GetColor(), sd);
}

bool RVSaveHTMLEx(TRVDocument& doc, const QString& fileName, const QString& title,
                  const QString& imgPrefix, const QString& extraStyles, const QString& externalCSS,
                  const QString& cpPrefix, TRVSaveOptions options) {
    // A temporary file beside the target replaces it only when the save succeeded.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) return false;
    QString path = QFileInfo(fileName).absolutePath();
    // absolutePath gives no closing slash except for a root directory, and Path is handed on with
    // one.
    if (!path.endsWith(u'/')) path += u'/';
    if (!RVSaveHTMLToStreamEx(doc, f, path, title, imgPrefix, extraStyles, externalCSS, cpPrefix,
                              options)) {
        f.cancelWriting();
        return false;
    }
    return files::CommitSaveFile(f);
}

}  // namespace fxn
