/*
 * Builds the items of a rich-text document from the calls of a format reader, and holds the
 * helpers such readers share: code page decoding, field instructions, picture addresses and a
 * table grid. The builder keeps a stack of levels, one for the target and one for each nested
 * document entered; text, breaks, anchors and blocks go to the top level. A line break, page break
 * or anchor is not written at once but waits as state of the level until the next item is placed,
 * so the order of calls decides where it lands. Style look-ups append to the document's own
 * collections and index them by hash. Finish closes what is still open and then renumbers markers
 * and sequences.
 */
#include "richtext/RVReadBuilder.h"

#include "richtext/RVCode.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include "platform/graphics/Picture.h"
#include "richtext/RVCode.h"
#include "richtext/RVHTMLText.h"

#include "richtext/RVFStream.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVSafeText.h"

namespace fxn {

namespace {

// Hash keys over the properties that most often tell styles apart; equal styles have equal
// keys, and IsEqual settles the rest. Text and paragraph styles are looked up for every run
// read: their keys are numbers, made without allocating.
size_t fontKey(const TFontInfo& f) {
    // The name is folded to lower case so that fonts differing only in the case of their name
    // share a key; whether they count as the same style is left to IsEqual.
    size_t name = 0;
    for (QChar c : f.FontName) name = name * 31 + c.toLower().unicode();
    return qHashMulti(0, name, qint64(f.SizeDouble), qint64(f.Style.Bits()), qint64(f.Color),
                      qint64(f.BackColor), qint64(f.Jump), qint64(f.SubSuperScriptType),
                      qint64(f.VShift), qint64(f.Options.Bits()), qint64(f.StyleTemplateId),
                      qint64(f.ParaStyleTemplateId));
}

// Tabs enter by number alone: two styles with three tabs at different positions share a key, and
// IsEqual then tells them apart.
size_t paraKey(const TParaInfo& p) {
    return qHashMulti(0, qint64(p.Alignment), qint64(p.FirstIndent), qint64(p.LeftIndent),
                      qint64(p.RightIndent), qint64(p.SpaceBefore), qint64(p.SpaceAfter),
                      qint64(p.Options.Bits()), qint64(p.OutlineLevel), qint64(p.StyleTemplateId),
                      qint64(p.Tabs.size()), qint64(p.LineSpacing), qint64(p.Background.Color));
}

// The key is the level count followed by one part per level: type, start, left indent and marker
// format. A single level that starts from 1 at indent 24 gives "1:" + type + ",1,24," + format.
QByteArray listKey(const TRVListInfo& l) {
    QByteArray k = QByteArray::number(qint64(l.Levels.size()));
    for (const TRVListLevel& v : l.Levels)
        k += ':' + QByteArray::number(int(v.ListType)) + ',' + QByteArray::number(v.StartFrom) +
             ',' + QByteArray::number(v.LeftIndent) + ',' + v.MarkerFormat().toUtf8();
    return k;
}

// Walks the entries with the same key and returns the first whose style is equal. Otherwise it
// gives -1, or with add set it appends a copy and indexes it, so the next equal style is found
// instead of added again.
template <typename S, typename K, typename Key>
int findOrAdd(std::vector<S>& styles, QMultiHash<K, int>& index, const S& s, Key key, bool add) {
    const K k = key(s);
    for (auto it = index.constFind(k); it != index.cend() && it.key() == k; ++it)
        if (styles[size_t(it.value())].IsEqual(s)) return it.value();
    if (!add) return -1;
    styles.push_back(s);
    // A style made by reading is not one of the standard styles, whatever the flag of its source
    // said.
    styles.back().Standard = false;
    const int no = int(styles.size()) - 1;
    index.insert(k, no);
    return no;
}

bool isFullLine(const TCustomRVItemInfo& item) {
    return item.GetBoolValue(rvbpFullWidth);
}

}  // namespace

// Indices of the target's styles by key, kept per builder (the collections only grow while it
// reads).
struct TRVReadBuilderIndex {
    // The values are positions, not pointers, so they stay right when a style vector reallocates.
    // Removing or reordering styles while a builder lives would make them point to other styles.
    QMultiHash<size_t, int> text, para;
    QMultiHash<QByteArray, int> list;
};

// Needed before a builder is made, since the constructor uses the style without testing it. A size
// equal to the limit passes, and error is empty on success.
bool TRVReadBuilder::CheckInput(const TCustomRVData& target, qint64 size, qint64 limit,
                                const QString& kind, QString& error) {
    error.clear();
    if (!target.GetRVStyle()) {
        error = QStringLiteral("The document has no style");
        return false;
    }
    if (size > limit) {
        error = QStringLiteral("The %1 document is too large").arg(kind);
        return false;
    }
    return true;
}

// Fills bytes and leaves error as it was on success; error is set when the file cannot be opened
// or is over the limit. A file of exactly the limit is accepted.
bool TRVReadBuilder::ReadInputFile(const QString& fileName, qint64 limit, const QString& kind,
                                   QByteArray& bytes, QString& error) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open \"%1\"").arg(fileName);
        return false;
    }
    if (f.size() > limit) {
        error = QStringLiteral("The %1 document is too large").arg(kind);
        return false;
    }
    // The read is bounded as well, because the file may grow after its size was asked. The one
    // extra byte lets a caller see from the length that the limit was passed.
    bytes = f.read(limit + 1);
    return true;
}

// Indexes the styles already in the document, so that reading reuses them. Unlike EnterDocument it
// does not clear the target: new items are appended to what is there.
TRVReadBuilder::TRVReadBuilder(TCustomRVData& target, TRVLoadFormat format)
    : style_(target.GetRVStyle()), root_(target.GetRootDocument()), format_(format) {
    index_ = std::make_unique<TRVReadBuilderIndex>();
    for (size_t i = 0; i < style_->TextStyles.size(); ++i)
        index_->text.insert(fontKey(style_->TextStyles[i]), int(i));
    for (size_t i = 0; i < style_->ParaStyles.size(); ++i)
        index_->para.insert(paraKey(style_->ParaStyles[i]), int(i));
    for (size_t i = 0; i < style_->ListStyles.size(); ++i)
        index_->list.insert(listKey(style_->ListStyles[i]), int(i));
    levels_.push_back(Level{&target, false, false, false, false, 0, 0, nullptr});
    if (!target.Items.empty()) levels_.back().lastText = 0;
}

// Defaulted here because index_ owns a type that is defined in this file, and deleting it needs
// the complete type.
TRVReadBuilder::~TRVReadBuilder() = default;

// May append to TextStyles, so a reference to an element of that vector must not be used after
// this call; the returned number stays good.
int TRVReadBuilder::TextStyleNo(const TFontInfo& font) {
    return findOrAdd(style_->TextStyles, index_->text, font, fontKey, true);
}

int TRVReadBuilder::ParaStyleNo(const TParaInfo& para) {
    return findOrAdd(style_->ParaStyles, index_->para, para, paraKey, true);
}

// With reuse an equal list style is taken if there is one. Without it the list gets a style of its
// own even when an equal one exists.
int TRVReadBuilder::ListStyleNo(const TRVListInfo& list, bool reuse) {
    if (reuse) {
        const int found = findOrAdd(style_->ListStyles, index_->list, list, listKey, false);
        if (found >= 0) return found;
    }
    TRVListInfo copy = list;
    // The copy gets a fresh id so that it does not share the id of the list it was copied from. It
    // is indexed too, so a later call with reuse can find it.
    copy.ListID = style_->NewListId();
    style_->ListStyles.push_back(copy);
    style_->ListStyles.back().Standard = false;
    const int no = int(style_->ListStyles.size()) - 1;
    index_->list.insert(listKey(copy), no);
    return no;
}

// The collection's own look-up goes first; the second pass ignores case, so "heading 1" also finds
// a template named "Heading 1". The result is -1 for an empty name or no match.
int TRVReadBuilder::TemplateIdByName(const QString& name) const {
    if (name.isEmpty()) return -1;
    const TRVStyleTemplateCollection& t = style_->Templates();
    if (const TRVStyleTemplate* found = t.FindByName(name)) return found->Id;
    for (int i = 0; i < t.Count(); ++i)
        if (t[i].Name.compare(name, Qt::CaseInsensitive) == 0) return t[i].Id;
    return -1;
}

// Levels outside 1 to 9 have no template and give -1, the same answer as a level whose template is
// absent.
int TRVReadBuilder::HeadingTemplateId(int level) const {
    if (level < 1 || level > 9) return -1;
    return TemplateIdByName(QStringLiteral("heading %1").arg(level));
}

// The template is applied first, so that what RVMakeCodePara sets lies over it. Without such a
// template the paragraph is still made a code paragraph.
void TRVReadBuilder::ApplyCodePara(TParaInfo& para, const QString& language) const {
    const TRVStyleTemplateCollection& templates = style_->Templates();
    if (const TRVStyleTemplate* t = templates.FindByName(RVCodeTemplateName)) {
        templates.ApplyToParaStyle(para, t);
        para.StyleTemplateId = t->Id;
    }
    RVMakeCodePara(para, language);
}

// The template is noted as the paragraph template of the font, not as its text template. The font
// name is set last and so wins over the one the template brings.
void TRVReadBuilder::ApplyCodeFont(TFontInfo& font) const {
    const TRVStyleTemplateCollection& templates = style_->Templates();
    if (const TRVStyleTemplate* t = templates.FindByName(RVCodeTemplateName)) {
        templates.ApplyToTextStyle(font, t, nullptr);
        font.ParaStyleTemplateId = t->Id;
    }
    font.FontName = RVCodeFontName;
}

// Gives the link variant of a text style. A style that is already a link is returned as it is, a
// number out of range counts as 0, and an empty collection first gets one default style so that 0
// exists.
int TRVReadBuilder::JumpStyleNo(int styleNo) {
    if (styleNo < 0 || styleNo >= int(style_->TextStyles.size())) styleNo = 0;
    if (style_->TextStyles.empty()) style_->TextStyles.resize(1);
    if (style_->TextStyles[size_t(styleNo)].Jump) return styleNo;
    // jumpOf_ remembers the link style made for each source style; -1 marks one not made yet. This
    // spares the template work for later links in the same style.
    if (size_t(styleNo) < jumpOf_.size() && jumpOf_[size_t(styleNo)] >= 0)
        return jumpOf_[size_t(styleNo)];
    TFontInfo f = style_->TextStyles[size_t(styleNo)];
    f.Jump = true;
    // In a document of style templates a link style carries the "Hyperlink" template over the
    // formatting of its text, as links made in an editor do; the lookup then finds the link
    // style an earlier read made, and reading the same links again adds no style.
    const TRVStyleTemplateCollection& templates = style_->Templates();
    const TRVStyleTemplate* link = root_ && root_->RootProperties.UseStyleTemplates
                                       ? templates.FindByName(QStringLiteral("Hyperlink"))
                                       : nullptr;
    // A font that already has a text template keeps it; the "Hyperlink" template goes only to one
    // without.
    if (link && f.StyleTemplateId < 0) {
        const TRVStyleTemplate* para = templates.FindById(f.ParaStyleTemplateId);
        templates.UpdateModifiedTextStyleProperties(f, para, nullptr);
        templates.ApplyToTextStyle(f, para, link);
    }
    const int no = TextStyleNo(f);
    // The gap is filled with -1: for style 5 and an empty cache there are six entries, of which
    // the first five still read as not made.
    if (jumpOf_.size() <= size_t(styleNo)) jumpOf_.resize(size_t(styleNo) + 1, -1);
    jumpOf_[size_t(styleNo)] = no;
    return no;
}

// True while one more level keeps the depth below the limit. EnterDocument makes no such test, so
// ask here before entering.
bool TRVReadBuilder::CanNest() const {
    return Depth() + 1 < RVFMaxNestingDepth;
}

// Empties the nested document and directs the following calls to it. The paragraph, breaks and
// anchor of the outer level wait unchanged until the matching LeaveDocument.
void TRVReadBuilder::EnterDocument(TCustomRVData& data) {
    data.Clear();
    levels_.push_back(Level{&data, false, false, false, false, 0, 0, nullptr});
}

// The level of the target itself is never popped here; a call without a matching EnterDocument
// does nothing.
void TRVReadBuilder::LeaveDocument() {
    if (levels_.size() < 2) return;
    closeLevel(levels_.back());
    levels_.pop_back();
}

// The level passed must be the top one, since EndParagraph works on the top of the stack; that is
// why LeaveDocument closes before it pops.
void TRVReadBuilder::closeLevel(Level& l) {
    EndParagraph();
    // A nested document is not left without items: an empty one gets a single empty text.
    if (l.data->Items.empty()) l.data->AddText(QString(), 0, 0);
    // An anchor still waiting has no item after it to sit on, so it becomes the end checkpoint of
    // the document.
    if (l.anchor) l.data->EndCheckpoint = std::move(l.anchor);
    l.pendingBR = false;
}

// Closes the open paragraph and opens the next one without writing an item yet. A held list marker
// is the exception: its paragraph goes on and paraNo is ignored. A pending page break survives and
// goes to the first item.
void TRVReadBuilder::StartParagraph(int paraNo) {
    if (levels_.back().heldMarker && levels_.back().open) {
        levels_.back().heldMarker = false;  // the held marker's paragraph takes the content
        return;
    }
    EndParagraph();
    Level& l = levels_.back();
    l.open = true;
    l.hasItems = false;
    l.pendingBR = false;
    l.paraNo = paraNo;
}

// Does nothing when no paragraph is open or while a list marker is held; the hold keeps the
// marker's paragraph open for the content that follows.
void TRVReadBuilder::EndParagraph() {
    Level& l = levels_.back();
    if (!l.open || l.heldMarker) return;
    // An anchor ending the paragraph stays in it, on its last item.
    if (l.anchor && l.hasItems && !l.data->Items.empty() && !l.data->Items.back()->Checkpoint)
        l.data->Items.back()->Checkpoint = std::move(l.anchor);
    // A paragraph exists only through its items, so one opened and closed without content gets an
    // empty text in the last text style. Without it the blank line would vanish.
    if (!l.hasItems) {
        auto item = std::make_unique<TRVTextItemInfo>(l.data);
        item->StyleNo = l.lastText;
        push(std::move(item));
    }
    l.open = false;
    l.hasItems = false;
}

// Ends the paragraph and then, looking back at its items, may turn it into a line of code.
// codeStyle means the caller already knows it is code; fixedPitchIsCode lets the fonts decide.
// With both false it is a plain EndParagraph.
void TRVReadBuilder::EndParagraphOfLines(bool codeStyle, bool fixedPitchIsCode) {
    Level& l = levels_.back();
    // Taken before EndParagraph clears the flag: without an open paragraph the last items belong
    // to an earlier one and must not be changed.
    const bool open = l.open && !l.heldMarker;
    EndParagraph();
    auto& items = l.data->Items;
    if (!open || items.empty() || (!codeStyle && !fixedPitchIsCode)) return;
    size_t first = items.size() - 1;
    while (first > 0 && !items[first]->IsParaStart()) --first;
    const int paraNo = items[first]->ParaNo;
    if (paraNo < 0 || paraNo >= int(style_->ParaStyles.size())) return;
    const TParaInfo& para = style_->ParaStyles[size_t(paraNo)];
    bool text = false;
    for (size_t i = first; i < items.size(); ++i) {
        const TCustomRVItemInfo& it = *items[i];
        // Tabs are part of a line of code, so they are passed over before the next test gives up
        // on items that are not text.
        if (it.StyleNo == rvsTab) continue;
        if (it.StyleNo < 0) return;  // markers, pictures, tables: not a line of code
        if (!codeStyle && !RVIsFixedPitchFont(style_->TextStyles[size_t(it.StyleNo)].FontName))
            return;
        text = text || !it.ItemText.trimmed().isEmpty();
    }
    // Fixed-pitch fonts alone do not make a blank paragraph or a heading into code; when codeStyle
    // is set, both are accepted.
    if (!codeStyle && (!text || para.OutlineLevel > 0)) return;
    int codeNo = paraNo;
    if (!RVHasCodeMark(para)) {
        // A copy is changed because other paragraphs may use the same style. ParaStyleNo can
        // reallocate the vector that para refers to, so para must not be used after it.
        TParaInfo code = para;
        const int t = TemplateIdByName(RVCodeTemplateName);
        if (t >= 0) code.StyleTemplateId = t;
        RVMakeCodePara(code, {});
        codeNo = ParaStyleNo(code);
    }
    for (size_t i = first; i < items.size(); ++i) items[i]->ParaNo = codeNo;
    // Joins neighbouring lines of code into one paragraph. If the last code line ended at item
    // count 2 and this one starts at item 2 in the same style, its first item becomes a line
    // break. A paragraph in between moves the start past 2, and the line starts a paragraph of its
    // own.
    if (l.codeEnd == first && first > 0 && items[first - 1]->ParaNo == codeNo)
        items[first]->SetBR(true);
    // Remembered after the join, as the place where the next line of code has to start to be
    // joined.
    l.codeEnd = items.size();
}

// Lets the first paragraph inside a list item share the line of its marker. The hold is taken only
// when the marker is the last item of an open paragraph; otherwise a call clears it. Placing an
// item ends it too.
void TRVReadBuilder::HoldListMarker() {
    Level& l = levels_.back();
    l.heldMarker = l.open && l.hasItems && !l.data->Items.empty() &&
                   dynamic_cast<TRVMarkerItemInfo*>(l.data->Items.back().get()) != nullptr;
}

// For a list item that ends without content: after this EndParagraph can close the marker's
// paragraph again.
void TRVReadBuilder::ReleaseListMarker() {
    levels_.back().heldMarker = false;
}

// An open paragraph that has no items yet does not count as blank, because ending it would still
// write an empty line.
bool TRVReadBuilder::ParagraphBlank() const {
    const Level& l = levels_.back();
    return !l.open || l.heldMarker;
}

// Cuts the spaces at the end of the last text item. Only that item is looked at, so spaces at the
// end of the one before it stay.
void TRVReadBuilder::TrimParagraphEnd() {
    Level& l = levels_.back();
    // In a paragraph just opened the last item belongs to the paragraph before, and after a
    // pending break it belongs to the line before; neither may be trimmed.
    if ((l.open && !l.hasItems) || l.pendingBR || l.data->Items.empty()) return;
    TCustomRVItemInfo* last = l.data->Items.back().get();
    if (last->StyleNo < 0) return;
    QString& t = last->ItemText;
    qsizetype end = t.size();
    while (end > 0 && t[end - 1] == u' ') --end;
    if (end == t.size()) return;
    t.truncate(end);
    // An item trimmed to nothing is removed unless it starts the paragraph or carries an anchor,
    // since either would be lost with it.
    if (t.isEmpty() && !last->IsParaStart() && !last->Checkpoint) l.data->Items.pop_back();
}

// Restyles the open paragraph. The items already placed are changed back to the paragraph's start,
// and later ones take the new number from the level. Without an open paragraph it does nothing.
void TRVReadBuilder::SetParagraphStyle(int paraNo) {
    Level& l = levels_.back();
    if (!l.open) return;
    l.paraNo = paraNo;
    if (!l.hasItems) return;  // the items before belong to the paragraph before
    for (auto it = l.data->Items.rbegin(); it != l.data->Items.rend(); ++it) {
        (*it)->ParaNo = paraNo;
        if ((*it)->IsParaStart()) break;
    }
}

// Places an item after the last one: the first of a paragraph starts it, a pending line break
// starts a new line, any other continues the line.
void TRVReadBuilder::place(TCustomRVItemInfo& item) {
    ++placed_;
    Level& l = levels_.back();
    if (!l.open) {
        // text after a paragraph ended inside it continues in the same paragraph style
        l.open = true;
        // Makes the item the first of a new paragraph, whose style is the paraNo left in the
        // level.
        l.hasItems = false;
    }
    item.ParaNo = l.paraNo;
    if (!l.hasItems) {
        // The item may arrive with either option set, and a paragraph start must have neither.
        item.ItemOptions.Exclude(rvioSameAsPrev);
        item.ItemOptions.Exclude(rvioBR);
        if (l.pendingPage) item.SetPageBreakBefore(true);
        l.pendingPage = false;
    } else if (l.pendingBR) {
        item.SetBR(true);
    } else {
        item.SetSameAsPrev(true);
    }
    l.pendingBR = false;
    l.hasItems = true;
}

// The common way in for new items: it ends a marker hold, places the item, and gives it the
// waiting anchor. Items are owned by the document from here on.
void TRVReadBuilder::push(std::unique_ptr<TCustomRVItemInfo> item) {
    Level& l = levels_.back();
    l.heldMarker = false;
    place(*item);
    if (l.anchor) item->Checkpoint = std::move(l.anchor);
    // The item may have been built for another owner, so its inner documents are tied to the
    // document that now holds it.
    for (TCustomRVData* sub : item->GetSubRVDataList()) sub->Parent = l.data;
    l.data->Items.push_back(std::move(item));
}

// Splits the text at tabs and line ends and adds the pieces between them. For "a\tb\r\nc" it makes
// the text a, a tab, the text b, a line break and the text c. An unknown style number counts as 0.
void TRVReadBuilder::AddText(const QString& text, int styleNo) {
    Level& l = levels_.back();
    if (styleNo < 0 || styleNo >= int(style_->TextStyles.size())) styleNo = 0;
    // Recorded even for empty text, since the empty items made for blank paragraphs and lines take
    // this style.
    l.lastText = styleNo;
    qsizetype from = 0;
    auto flush = [&](qsizetype to) {
        if (to <= from) return;
        QString piece;
        piece.reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = text[i];
            // Tabs and line ends never reach this point, so what is dropped are the remaining
            // control characters.
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F) piece += c;
        }
        if (piece.isEmpty()) return;
        TCustomRVItemInfo* last = l.data->Items.empty() ? nullptr : l.data->Items.back().get();
        // Text in the same style is appended to the last item instead of making a new one. A
        // pending break or anchor needs an item of its own to sit on, and text after a link must
        // not grow into the link, which is why a tag prevents it.
        if (l.hasItems && !l.pendingBR && !l.anchor && last && last->StyleNo == styleNo &&
            last->Tag.isEmpty()) {
            last->ItemText += piece;
            return;
        }
        auto item = std::make_unique<TRVTextItemInfo>(l.data);
        item->StyleNo = styleNo;
        item->ItemText = piece;
        push(std::move(item));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The piece before the character is written first, so that the order of the text is kept.
        // A line feed right after a carriage return adds no second break.
        if (c == u'\t' || c == u'\n' || c == u'\r') {
            flush(i);
            if (c == u'\t')
                AddTab(styleNo);
            else if (!(c == u'\n' && i > 0 && text[i - 1] == u'\r'))
                AddLineBreak();
            from = i + 1;
        }
    }
    flush(text.size());
}

// When this is false, the callers drop the link and keep its text or picture.
bool TRVReadBuilder::IsSafeLinkTarget(const QString& target) {
    return !RVIsScriptAddress(target);
}

// Builds attribute text from the frame and title, leaving out an empty one. One leading underscore
// of the frame is removed: "_blank" with the title "Info" gives target="blank" title="Info".
QString TRVReadBuilder::LinkExtras(const QString& frame, const QString& title) {
    QString extras;
    QString f = frame;
    if (f.startsWith(u'_')) f.remove(0, 1);
    // The values come from the document: escaped, they stay values wherever the text goes.
    if (!f.isEmpty()) extras = QStringLiteral("target=\"%1\"").arg(RVEscapeHTMLAttr(f));
    if (!title.isEmpty()) {
        if (!extras.isEmpty()) extras += u' ';
        extras += QStringLiteral("title=\"%1\"").arg(RVEscapeHTMLAttr(title));
    }
    return extras;
}

// Adds text as a link, or as plain text when the target is empty or refused, or when the
// ReadHyperlink hook empties the tag. The hook sees the link before any item is made and may
// change its style and tag.
void TRVReadBuilder::AddLinkText(const QString& text, int styleNo, const QString& target,
                                 const QString& extras) {
    if (target.isEmpty() || !IsSafeLinkTarget(target)) {
        AddText(text, styleNo);
        return;
    }
    int linkStyle = JumpStyleNo(styleNo);
    // Preset to the target, so that without a root document, and hence without a hook, the link
    // keeps its address.
    QString tag = target, name;
    if (root_)
        root_->RootEvents.ReadHyperlink(Current(), target, extras, format_, linkStyle, tag, name);
    if (tag.isEmpty()) {  // the hook dropped the link: its text stays
        AddText(text, styleNo);
        return;
    }
    // The hook may hand back a style number that is not in the collection; the style of the plain
    // text is used then.
    if (linkStyle < 0 || linkStyle >= int(style_->TextStyles.size())) linkStyle = styleNo;
    Level& l = levels_.back();
    TCustomRVItemInfo* last = l.data->Items.empty() ? nullptr : l.data->Items.back().get();
    // A link often arrives in several runs; runs with the same tag and style are joined into one
    // item. Text with a tab takes the longer way, because a tab is an item of its own.
    if (l.hasItems && !l.pendingBR && !l.anchor && last && last->StyleNo == linkStyle &&
        last->Tag == tag && !text.contains(u'\t')) {
        // Adds no text; it is called for its side effect of making the link style the last text
        // style.
        AddText(QString(), linkStyle);
        for (QChar c : text)
            if (c.unicode() >= 0x20) last->ItemText += c;
        return;
    }
    // The items made by AddText start at this position. Those in the link style get the tag, while
    // tabs among them stay untagged.
    const int before = l.data->ItemCount();
    AddText(text.isEmpty() ? QString() : text, linkStyle);
    for (int i = before; i < l.data->ItemCount(); ++i)
        if (l.data->GetItem(i)->StyleNo == linkStyle) l.data->GetItem(i)->Tag = tag;
}

// A full-width item cannot stand in a line of text, so it becomes a block in the style of the
// current paragraph.
void TRVReadBuilder::AddInline(std::unique_ptr<TCustomRVItemInfo> item) {
    if (isFullLine(*item)) {
        AddBlock(std::move(item), levels_.back().paraNo);
        return;
    }
    push(std::move(item));
}

// Puts the item into a paragraph of its own and closes it at once, so that text after it starts a
// new paragraph in the same style.
void TRVReadBuilder::AddBlock(std::unique_ptr<TCustomRVItemInfo> item, int paraNo) {
    Level& l = levels_.back();
    l.heldMarker = false;  // a block never shares the marker's line
    // Kept aside because closing an open empty paragraph writes an item that uses up the page
    // break; the block gets it in either case.
    const bool page = l.pendingPage;
    EndParagraph();
    StartParagraph(paraNo);
    l.pendingPage = page;
    push(std::move(item));
    l.open = false;
    l.hasItems = false;
}

// Ignores a null picture. The item becomes a hot picture only when the link is accepted and the
// hook leaves a tag; otherwise the picture is added without a link.
void TRVReadBuilder::AddPicture(const TRVGraphic& picture, const QString& alt,
                                const QString& fileName, const QString& hint, const QString& link,
                                const QString& extras, int width, int height) {
    if (!picture) return;
    bool hot = !link.isEmpty() && IsSafeLinkTarget(link);
    QString tag = link;
    int styleNo = rvsHotPicture;
    if (hot && root_) {
        QString name;
        root_->RootEvents.ReadHyperlink(Current(), link, extras, format_, styleNo, tag, name);
        hot = !tag.isEmpty();  // the hook may drop the link: the picture stays
    }
    std::unique_ptr<TRVGraphicItemInfo> item =
        hot ? std::make_unique<TRVHotGraphicItemInfo>(&Current())
            : std::make_unique<TRVGraphicItemInfo>(&Current());
    item->Image = picture;
    item->Alt = alt;
    item->ImageFileName = fileName;
    item->Hint = hint;
    // The largest size, converted to the units of the document. Sizes are held between 0 and this,
    // so a negative width becomes 0.
    const int most = Units(RVReadMaxTwips);
    item->ImageWidth = std::clamp(width, 0, most);
    item->ImageHeight = std::clamp(height, 0, most);
    if (hot) item->Tag = tag;
    push(std::move(item));
}

namespace {
// Kept per thread: a root set on one thread does not apply to reads on another. Empty means that
// files are not limited to a folder.
thread_local QString pictureFileRoot;
// The files read below the root, by their real path: a package's pages show the same banners
// and icons again and again. Kept up to a total size, forgotten when the root changes.
struct PictureFiles {
    QHash<QString, QByteArray> Bytes;
    // The sum of the sizes in Bytes; it must grow with each insertion for the limit to hold.
    qint64 Total = 0;
    // 64 shifted by 20 bits is 67,108,864 bytes, that is 64 MiB.
    static constexpr qint64 kMaxTotal = qint64(64) << 20;
};
thread_local PictureFiles pictureFiles;
// The picture files read from outside their document's folder, as resolved.
thread_local QStringList picturesFromOutside;
}  // namespace

// Hands over the list and leaves an empty one, so a call returns what this thread collected since
// the call before.
QStringList TRVReadBuilder::TakePicturesFromOutside() {
    QStringList taken;
    taken.swap(picturesFromOutside);
    return taken;
}

// Sets the folder that picture files must lie in; an empty name lifts the limit. The path is
// stored in canonical form because it is compared with canonical file paths.
void TRVReadBuilder::SetPictureFileRoot(const QString& folder) {
    pictureFiles = PictureFiles();
    pictureFileRoot = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    // The canonical path of a folder that does not exist is empty, which would read as "no limit".
    // A path that matches no picture keeps the limit in force.
    if (!folder.isEmpty() && pictureFileRoot.isEmpty())
        pictureFileRoot = QStringLiteral("/nonexistent");
}

// The canonical path, which may differ from the text given to SetPictureFileRoot.
QString TRVReadBuilder::PictureFileRoot() {
    return pictureFileRoot;
}

// Loads a picture from a data: address or a local file; other schemes give null. resolvedPath gets
// the absolute path of a file that was read and recognised, and is empty for embedded data and on
// failure.
TRVGraphic TRVReadBuilder::PictureFromAddress(const QString& address, const QString& base,
                                              QString* resolvedPath) {
    if (resolvedPath) resolvedPath->clear();
    const QString src = address.trimmed();
    QByteArray data;
    if (src.startsWith(u"data:", Qt::CaseInsensitive)) {
        // The part before the comma holds the type and the encoding. For
        // "data:image/png;base64,AAAA" the four characters after it decode to three bytes; without
        // the base64 mark the data stays empty and the result is null.
        const qsizetype comma = src.indexOf(u',');
        if (comma > 0 && src.left(comma).contains(u";base64", Qt::CaseInsensitive))
            data = QByteArray::fromBase64(src.mid(comma + 1).toLatin1());
    } else if (!src.isEmpty()) {
        const QUrl u(src);
        if (!(u.scheme().isEmpty() || u.scheme() == u"file")) return nullptr;
        // A plain path may be percent-encoded: "my%20pic.png" names the file "my pic.png".
        QString path =
            u.scheme() == u"file" ? u.toLocalFile() : QUrl::fromPercentEncoding(src.toUtf8());
        if (QFileInfo(path).isRelative() && !base.isEmpty()) path = QDir(base).filePath(path);
        QString real;
        if (!pictureFileRoot.isEmpty()) {
            // The canonical path has links and ".." resolved, so the comparison sees where the
            // file really lies. The slash after the root matters: with the root /a/b the file
            // /a/bc/x.png must not match. A missing file has an empty canonical path and is
            // refused.
            real = QFileInfo(path).canonicalFilePath();
            if (real.isEmpty() || !real.startsWith(pictureFileRoot + u'/')) return nullptr;
        }
        // The kept files are used only while a root is set; without one real is empty and the file
        // is read each time.
        const auto known =
            real.isEmpty() ? pictureFiles.Bytes.constEnd() : pictureFiles.Bytes.constFind(real);
        if (known != pictureFiles.Bytes.constEnd()) {
            data = *known;
        } else {
            QFile f(path);
            if (!QFileInfo(path).isFile() || f.size() > RVReadMaxFileSize ||
                !f.open(QIODevice::ReadOnly))
                return nullptr;
            data = f.readAll();
            // A file that would take the total over the limit is still used, just not kept.
            if (!real.isEmpty() && pictureFiles.Total + data.size() <= PictureFiles::kMaxTotal) {
                pictureFiles.Bytes.insert(real, data);
                pictureFiles.Total += data.size();
            }
        }
        if (resolvedPath) *resolvedPath = QFileInfo(path).absoluteFilePath();
        // Named by an absolute path, a file: address or a climb out of the document's folder.
        const QString inside = base.isEmpty() ? QString() : QFileInfo(base).canonicalFilePath();
        const QString file = QFileInfo(path).canonicalFilePath();
        if (!inside.isEmpty() && !file.isEmpty() &&
            (u.scheme() == u"file" ||
             QDir::isAbsolutePath(QUrl::fromPercentEncoding(src.toUtf8())) ||
             !file.startsWith(inside + u'/')) &&
            !picturesFromOutside.contains(file) && picturesFromOutside.size() < 1000)
            picturesFromOutside << file;
    }
    // The content decides, not the file name. The path set above is cleared again, so that it is
    // not reported without a picture.
    if (data.isEmpty() || graphics::DetectFormat(data) == graphics::PictureFormat::Unknown) {
        if (resolvedPath) resolvedPath->clear();
        return nullptr;
    }
    return TRVGraphicObject::FromData(data);
}

// The text style goes into TextStyleNo, because StyleNo marks the item as a tab.
void TRVReadBuilder::AddTab(int styleNo) {
    auto tab = std::make_unique<TRVTabItemInfo>(&Current());
    tab->TextStyleNo = styleNo < 0 || styleNo >= int(style_->TextStyles.size()) ? 0 : styleNo;
    push(std::move(tab));
}

// Only notes the break; the next item placed starts the new line. After "a" one break followed by
// the paragraph's end leaves a single line, while two breaks leave "a" and one empty line, since
// the second break writes an empty item for the line it ends.
void TRVReadBuilder::AddLineBreak() {
    Level& l = levels_.back();
    if (!l.open) {
        l.open = true;
        l.hasItems = false;
    }
    if (!l.hasItems) {
        // a break at the start of a paragraph: an empty first line
        auto item = std::make_unique<TRVTextItemInfo>(l.data);
        item->StyleNo = l.lastText;
        push(std::move(item));
    } else if (l.pendingBR) {
        auto item = std::make_unique<TRVTextItemInfo>(l.data);
        item->StyleNo = l.lastText;
        push(std::move(item));
    }
    l.pendingBR = true;
}

// The break goes to the first item of the next paragraph. Several in a row count as one, and one
// with no content after it leaves nothing.
void TRVReadBuilder::AddPageBreak() {
    EndParagraph();
    levels_.back().pendingPage = true;
}

// The anchor waits and is taken by the next item placed, or by the last item when the paragraph
// ends first. An empty name is ignored.
void TRVReadBuilder::AddAnchor(const QString& name) {
    if (name.isEmpty()) return;
    Level& l = levels_.back();
    if (l.anchor) {
        // Two anchors at one place: the first stays on an empty item of its own. Between
        // paragraphs it goes behind the text before, so that no paragraph is opened for it in
        // the style of the one before (the text after would join that one: a heading after a
        // code block read as code).
        const bool textBefore =
            !l.open && !l.data->Items.empty() && l.data->Items.back()->StyleNo >= 0;
        if (textBefore) {
            KeepAnchorBehind();
        } else {
            const bool between = !l.open;
            // Reached between paragraphs when the document is empty or ends with an item that is
            // not text. The code style is avoided so that the empty item does not look like a line
            // of code.
            if (between) StartParagraph(RVIsCodePara(*style_, l.paraNo) ? 0 : l.paraNo);
            auto item = std::make_unique<TRVTextItemInfo>(l.data);
            item->StyleNo = l.lastText;
            push(std::move(item));
            if (between) EndParagraph();
        }
    }
    // The earlier anchor has been moved to an item by now, so replacing the pointer loses nothing.
    l.anchor = std::make_unique<TRVCPInfo>();
    l.anchor->Name = name;
}

// Puts a waiting anchor on an empty item at the end of the last paragraph, in its text and
// paragraph style. It does nothing inside an open paragraph or when the last item is not text.
void TRVReadBuilder::KeepAnchorBehind() {
    Level& l = levels_.back();
    if (!l.anchor || l.open || l.data->Items.empty()) return;
    const TCustomRVItemInfo& last = *l.data->Items.back();
    if (last.StyleNo < 0) return;
    auto item = std::make_unique<TRVTextItemInfo>(l.data);
    item->StyleNo = last.StyleNo;
    item->ParaNo = last.ParaNo;
    item->SetSameAsPrev(true);
    item->Checkpoint = std::move(l.anchor);
    // Added directly and not through push, which would open a new paragraph, as none is open here.
    l.data->Items.push_back(std::move(item));
}

// Starts a paragraph whose first item is a list marker. The level is held to 0 to 8, so 12 becomes
// 8. The pointer returned is for adjusting the marker; the document owns it.
TRVMarkerItemInfo* TRVReadBuilder::StartListParagraph(int paraNo, int listNo, int level,
                                                      int startFrom, bool reset) {
    StartParagraph(paraNo);
    auto marker = std::make_unique<TRVMarkerItemInfo>(&Current());
    marker->ListNo = listNo;
    marker->Level = std::clamp(level, 0, 8);
    marker->StartFrom = startFrom;
    marker->Reset = reset;
    TRVMarkerItemInfo* placed = marker.get();
    push(std::move(marker));
    return placed;
}

// Turns the first count items of the open paragraph, such as a number typed as text, into a real
// marker. With three items and a count of 2 the marker replaces the first, the second is erased
// and the third follows on the marker's line. At least one item has to remain after the replaced
// ones.
bool TRVReadBuilder::MarkerForLeadingItems(int count, int listNo, int level, int startFrom,
                                           bool reset) {
    Level& l = levels_.back();
    auto& items = l.data->Items;
    if (!l.open || !l.hasItems || items.empty() || count <= 0) return false;
    size_t first = items.size() - 1;
    while (first > 0 && !items[first]->IsParaStart()) --first;
    if (items.size() - first <= size_t(count)) return false;
    const size_t rest = first + size_t(count);
    // anchors on the dropped items stay at the paragraph's start
    std::unique_ptr<TRVCPInfo> anchor;
    for (size_t i = first; i < rest; ++i)
        if (items[i]->Checkpoint && !anchor) anchor = std::move(items[i]->Checkpoint);
    TCustomRVItemInfo& next = *items[rest];
    if (next.BR()) return false;  // the marker's line ends at once: no list text after it
    // The remaining item must continue the marker's line, not start a line or paragraph itself.
    next.SetSameAsPrev(true);
    auto marker = std::make_unique<TRVMarkerItemInfo>(l.data);
    marker->ListNo = listNo;
    marker->Level = std::clamp(level, 0, 8);
    marker->StartFrom = startFrom;
    marker->Reset = reset;
    // Style and options are copied from the item being replaced, so that the paragraph still
    // starts where it did. This has to happen before the assignment below destroys that item.
    marker->ParaNo = items[first]->ParaNo;
    marker->ItemOptions = items[first]->ItemOptions;
    marker->Checkpoint = std::move(anchor);
    items[first] = std::move(marker);
    items.erase(items.begin() + std::ptrdiff_t(first) + 1, items.begin() + std::ptrdiff_t(rest));
    return true;
}

void TRVReadBuilder::SetListLevelKind(TRVListLevel& level, bool ordered, int levelNo) {
    if (ordered) {
        level.ListType = rvlstDecimal;
        // Only "%1" is replaced by arg and the first percent sign stays: level 0 gives "%0:s.",
        // the placeholder that later stands for the number of that level.
        level.FormatString = QStringLiteral("%%1:s.").arg(levelNo);
        level.Font.reset();
    } else {
        level.ListType = rvlstBullet;
        // Character 0xB7 is the round bullet in the Symbol font set below, so the two belong
        // together.
        level.FormatString = QString(QChar(0xB7));
        level.Font = TRVMarkerFont{};
        level.Font->Name = QStringLiteral("Symbol");
    }
}

// Call it once, after the last content. Levels left open by the reader are closed first; markers
// and sequence numbers are updated last because they depend on the items before them. An empty
// target is not given an item here.
void TRVReadBuilder::Finish() {
    while (levels_.size() > 1) LeaveDocument();
    Level& l = levels_.back();
    EndParagraph();
    if (l.anchor) l.data->EndCheckpoint = std::move(l.anchor);
    RVUpdateListMarkers(*l.data);
    RVUpdateSeqNumbers(*l.data);
}

// ---- code pages ----

TRVCodePageDecoder::~TRVCodePageDecoder() {
    // A failed iconv_open is kept in the map as -1, which is not a handle and must not be closed.
    for (auto& [name, cd] : open_)
        if (cd != reinterpret_cast<void*>(-1)) iconv_close(iconv_t(cd));
}

// Opens a converter once per name and keeps the result. A failure is kept as well, so an unknown
// code page is not tried again for each text.
void* TRVCodePageDecoder::open(const QByteArray& name) {
    auto it = open_.find(name);
    if (it == open_.end())
        it = open_.emplace(name, reinterpret_cast<void*>(iconv_open("UTF-16LE", name.constData())))
                 .first;
    return it->second;
}

// Returns false only when there is no converter for the name; bytes that cannot be converted
// become replacement characters.
bool TRVCodePageDecoder::DecodeNamed(const QByteArray& bytes, const QByteArray& name,
                                     QString& out) {
    void* handle = open(name);
    if (handle == reinterpret_cast<void*>(-1)) return false;
    iconv_t cd = iconv_t(handle);
    // The converter is shared by calls, so the shift state left by the text before has to be
    // reset.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.clear();
    // iconv takes a pointer to non-const bytes and moves it along, so it works on a copy.
    QByteArray in = bytes;
    char* ip = in.data();
    size_t il = size_t(in.size());
    char buf[1024];
    while (il > 0) {
        char* op = buf;
        size_t ol = sizeof buf;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        out += QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), (op - buf) / 2);
        // E2BIG just means that the buffer is full, and the loop goes on with the rest. On other
        // errors one byte is skipped and the state reset, so the loop ends for any input: a bad
        // byte between A and B gives A, U+FFFD, B.
        if (r == size_t(-1) && errno != E2BIG) {
            // a byte the code page does not define, or a lead byte without its trail
            out += QChar(0xFFFD);
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

// Zero and negative pages count as 1252, and UTF-8 is left to Qt. Other numbers become names, as
// 1251 becomes "CP1251". Without a converter the bytes are read as Latin-1, which gives one
// character per byte.
QString TRVCodePageDecoder::Decode(const QByteArray& bytes, int codePage) {
    if (codePage <= 0) codePage = 1252;
    if (codePage == 65001) return QString::fromUtf8(bytes);
    const QByteArray name =
        codePage == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(codePage);
    QString out;
    if (!DecodeNamed(bytes, name, out)) return QString::fromLatin1(bytes);
    return out;
}

// ---- fields ----

namespace {
// Returns the next argument and moves at behind it. A quoted one may hold spaces, and \" inside it
// stands for a quote; other backslashes are kept. The result is empty at the end of the text, and
// also for "", which the loops in Parse take as the end.
QString fieldArgument(const QString& s, qsizetype& at) {
    while (at < s.size() && s[at].isSpace()) ++at;
    QString out;
    if (at < s.size() && s[at] == u'"') {
        for (++at; at < s.size() && s[at] != u'"'; ++at) {
            if (s[at] == u'\\' && at + 1 < s.size() && s[at + 1] == u'"') ++at;
            out += s[at];
        }
        // Steps over the closing quote. When that is missing, at ends up beyond the size, so
        // callers must compare with "less than" and not test for equality.
        ++at;
    } else {
        while (at < s.size() && !s[at].isSpace()) out += s[at++];
    }
    return out;
}
}  // namespace

// The kind is matched without regard to case, and an unknown one leaves Kind at its default.
// HYPERLINK "notes" \l "top" \o "Tip" gives the target notes#top and the extras title="Tip"; with
// a bookmark alone the target is #top.
TRVReadField TRVReadField::Parse(const QString& instruction) {
    TRVReadField f;
    const QString& s = instruction;
    qsizetype at = 0;
    const QString kind = fieldArgument(s, at).toUpper();
    if (kind == u"HYPERLINK") {
        f.Kind = Hyperlink;
        QString address, mark, frame, title;
        while (at < s.size()) {
            const QString a = fieldArgument(s, at);
            if (a.isEmpty()) break;
            if (a == u"\\l")
                mark = fieldArgument(s, at);
            else if (a == u"\\t")
                frame = fieldArgument(s, at);
            else if (a == u"\\o")
                title = fieldArgument(s, at);
            else if (!a.startsWith(u'\\') && address.isEmpty())
                address = a;
        }
        f.Target = mark.isEmpty() ? address : address + u'#' + mark;
        f.Extras = TRVReadBuilder::LinkExtras(frame, title);
    } else if (kind == u"PAGE") {
        f.Kind = Page;
    } else if (kind == u"NUMPAGES") {
        f.Kind = NumPages;
    } else if (kind == u"SEQ") {
        f.Kind = Seq;
        f.SeqName = fieldArgument(s, at);
        while (at < s.size()) {
            const QString a = fieldArgument(s, at);
            if (a.isEmpty()) break;
            if (a != u"\\*") continue;
            const QString t = fieldArgument(s, at);
            // The case of the word chooses the case of the number: "roman" gives lower-case
            // numerals and "ROMAN" upper-case ones. Other words, such as ARABIC, give decimal.
            f.SeqType = t == u"alphabetic"   ? rvseqLowerAlpha
                        : t == u"ALPHABETIC" ? rvseqUpperAlpha
                        : t == u"roman"      ? rvseqLowerRoman
                        : t == u"ROMAN"      ? rvseqUpperRoman
                                             : rvseqDecimal;
        }
    }
    return f;
}

// Returns null for a kind that has no label item, such as a hyperlink, so the result must be
// tested before use.
std::unique_ptr<TRVLabelItemInfo> TRVReadField::MakeLabel(TCustomRVData& data,
                                                          int textStyleNo) const {
    std::unique_ptr<TRVLabelItemInfo> label;
    if (Kind == Page) {
        label = std::make_unique<TRVPageNumberItemInfo>(&data);
    } else if (Kind == NumPages) {
        label = std::make_unique<TRVPageCountItemInfo>(&data);
    } else if (Kind == Seq) {
        auto seq = std::make_unique<TRVSeqItemInfo>(&data);
        seq->SeqName = SeqName;
        seq->NumberType = SeqType;
        label = std::move(seq);
    }
    if (label) label->TextStyleNo = textStyleNo;
    return label;
}

// ---- tables ----

TRVTableBuilder::TRVTableBuilder(TCustomRVData& owner)
    : table_(std::make_unique<TRVTableItemInfo>(&owner)) {}

// coveredUntil_ holds, for a column, the first row that no cell from above reaches. A cell in row
// 0 with a row span of 2 sets it to 2: row 1 skips that column, and row 2 can use it again.
int TRVTableBuilder::nextColumn() {
    const int row = int(rows_.size()) - 1;
    while (col_ < int(coveredUntil_.size()) && coveredUntil_[size_t(col_)] > row) ++col_;
    return col_;
}

// Places a cell at the next free column of the last row, creating the row or the cell when there
// is none. The reference stays good while further cells are added, because cells are held by
// pointer; a dropped one is kept in overflow_ so that the reader can still fill it.
TRVTableCellData& TRVTableBuilder::AddCell(int colSpan, int rowSpan,
                                           std::unique_ptr<TRVTableCellData> cell) {
    if (rows_.empty()) AddRow();
    const int row = int(rows_.size()) - 1;
    int col = nextColumn();
    if (!cell) cell = std::make_unique<TRVTableCellData>(table_.get());
    TRVTableCellData& ref = *cell;
    if (col >= RVReadMaxTableColumns) {
        // beyond the widest grid: the cell is read and dropped
        overflow_.push_back(std::move(cell));
        return ref;
    }
    colSpan = std::clamp(colSpan, 1, RVReadMaxTableColumns - col);
    // Shortens the span before a column still covered from above. From column 1 with a span of 3
    // and column 3 covered, the span becomes 2; otherwise two cells would claim one place.
    for (int c = col + 1; c < col + colSpan && c < int(coveredUntil_.size()); ++c)
        if (coveredUntil_[size_t(c)] > row) {
            colSpan = c - col;
            break;
        }
    rowSpan = std::clamp(rowSpan, 1, 65535);
    if (coveredUntil_.size() < size_t(col + colSpan)) {
        coveredUntil_.resize(size_t(col + colSpan), 0);
        lastAt_.resize(size_t(col + colSpan), {-1, -1});
    }
    // Each column of the span notes how far down it is taken and which cell took it. The index is
    // the current row length, since the cell is added just after.
    for (int c = col; c < col + colSpan; ++c) {
        coveredUntil_[size_t(c)] = row + rowSpan;
        lastAt_[size_t(c)] = {row, int(rows_.back().size())};
    }
    rows_.back().push_back(Placed{std::move(cell), col, colSpan, rowSpan});
    col_ = col + colSpan;
    return ref;
}

// Continues the cell above by one row instead of adding a cell. It returns false in the first row
// and when no cell starts at this column and ends directly above; the caller then still has to
// fill the place.
bool TRVTableBuilder::ContinueAbove(int colSpan) {
    const int row = int(rows_.size()) - 1;
    if (row < 1) return false;
    const int col = nextColumn();
    if (col >= int(lastAt_.size())) return false;
    const auto [r, i] = lastAt_[size_t(col)];
    if (r < 0) return false;
    Placed& p = rows_[size_t(r)][size_t(i)];
    // The cell has to start at this very column and end right above: one from row 0 with a row
    // span of 1 fits in row 1 and gets a span of 2.
    if (p.col != col || r + p.rowSpan != row) return false;
    ++p.rowSpan;
    for (int c = col; c < col + p.colSpan; ++c) coveredUntil_[size_t(c)] = row + 1;
    col_ = col + std::max(p.colSpan, colSpan);
    return true;
}

void TRVTableBuilder::AddRow() {
    rows_.emplace_back();
    col_ = 0;
}

// Builds the table from the placed cells and gives it away, so the builder cannot be used
// afterwards. Without a cell the result is null.
std::unique_ptr<TRVTableItemInfo> TRVTableBuilder::Finish() {
    int cols = 0;
    for (const auto& row : rows_)
        for (const Placed& p : row) cols = std::max(cols, p.col + p.colSpan);
    if (cols == 0) return nullptr;
    int rows = int(rows_.size());
    while (rows > 0 && rows_[size_t(rows - 1)].empty()) --rows;
    // Empty rows at the end are already gone; now the row count is cut so that rows times columns
    // stays within the limit on places.
    rows = int(std::min<qint64>(rows, RVReadMaxTablePlaces / cols));
    table_->Resize(1, cols);
    table_->Rows.clear();
    table_->Rows.resize(size_t(rows));
    for (int r = 0; r < rows; ++r) table_->Rows[size_t(r)].Cells.resize(size_t(cols));
    for (int r = 0; r < rows; ++r)
        for (Placed& p : rows_[size_t(r)]) {
            // A span must not reach below the last row: with three rows, a cell in row 2 that
            // asked for 5 rows gets 1.
            p.rowSpan = std::min(p.rowSpan, rows - r);
            p.cell->ColSpan = p.colSpan;
            p.cell->RowSpan = p.rowSpan;
            if (p.cell->Items.empty()) p.cell->AddText(QString(), 0, 0);
            table_->Rows[size_t(r)].Cells[size_t(p.col)] = std::move(p.cell);
        }
    // grid places no cell covers get an empty cell
    std::vector<int> covered(size_t(cols), 0);
    // Places under a span stay null and the others get an empty cell. For a cell at row 0, column
    // 0 spanning two by two, covered is 2 in both columns, so row 1 leaves them null.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto& slot = table_->Rows[size_t(r)].Cells[size_t(c)];
            if (slot) {
                for (int k = c; k < c + slot->ColSpan; ++k) covered[size_t(k)] = r + slot->RowSpan;
                // Goes to the last column of the span; the loop's own step then passes it.
                c += slot->ColSpan - 1;
            } else if (covered[size_t(c)] <= r) {
                slot = std::make_unique<TRVTableCellData>(table_.get());
                slot->AddText(QString(), 0, 0);
                covered[size_t(c)] = r + 1;
            }
        }
    // table_ is a member, so it is not moved on return without an explicit move.
    return std::move(table_);
}

}  // namespace fxn
