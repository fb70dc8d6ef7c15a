/*
 * Parses Markdown bytes with cmark-gfm and replays the resulting tree into a rich-text document
 * through TRVReadBuilder. A first pass in Run gathers footnote definitions and the kinds of nested
 * lists; walk then follows the tree's enter and exit events and emits paragraphs, text, pictures
 * and tables. Open lists, list items and inline formatting sit on stacks, so nested content takes
 * its look from the stack tops. Note bodies and table cells are read by calling walk again on a
 * subtree while the builder points at a nested document.
 */
#include "richtext/RVMarkdownReader.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cstring>

#include "platform/graphics/Picture.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVCode.h"
#include "richtext/RVFrontMatter.h"
#include "richtext/RVReadBuilder.h"

namespace fxn {

// Bounds the work of table parsing by multiplying the pipes of the fullest line by the pipes of
// the whole text. One line of 7071 pipes gives 49,999,041 and passes; 7072 gives 50,013,184 and
// does not. Pipes in code or escaped ones count too. A false result leaves the table extension
// off, and the rest of the document is still read.
bool RVMarkdownTablesAffordable(const QByteArray& markdown) {
    // The counts are 64-bit because of the product: a million pipes on one line already gives
    // 10^12.
    qint64 total = 0, line = 0, longest = 0;
    for (char c : markdown) {
        if (c == '|') {
            ++total;
            // The maximum is updated at each pipe rather than at the line end, so a last line
            // without a newline counts as well.
            longest = std::max(longest, ++line);
        } else if (c == '\n') {
            line = 0;
        }
    }
    return longest * total <= 50000000;
}

namespace {

// Owns the parser and the parsed tree, so the early return after a failed parse frees what exists
// by then. It must not be copied, since both copies would free the same pointers.
struct Tree {
    cmark_parser* parser = nullptr;
    cmark_node* doc = nullptr;
    ~Tree() {
        if (doc) cmark_node_free(doc);
        if (parser) cmark_parser_free(parser);
    }
};

struct IterDeleter {
    void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
using Iter = std::unique_ptr<cmark_iter, IterDeleter>;

// cmark returns null for a node that has no such string; turning that into an empty QString lets
// callers pass its results in unchecked.
QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Node types of an extension get their numbers when it is registered, so they cannot be case
// labels in walk's switch; the type's name is compared instead.
bool typeIs(cmark_node* n, const char* name) {
    const char* t = cmark_node_get_type_string(n);
    return t && std::strcmp(t, name) == 0;
}

// Turns each run of spaces, tabs and line ends into one space, so "a \t\n b" becomes "a b". A run
// at either end also leaves one space, which keeps words of neighbouring inline pieces apart.
// Non-breaking spaces are not touched.
QString collapse(const QString& s) {
    QString out;
    out.reserve(s.size());
    bool blank = false;
    for (QChar c : s) {
        const bool b = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
        if (b && blank) continue;
        out += b ? QChar(u' ') : c;
        blank = b;
    }
    return out;
}

// Reads one document and is then done with: the note list, the used notes and the style caches are
// filled during Run and not cleared. The properties are held by reference and have to outlive the
// reader.
class MarkdownReader {
public:
    MarkdownReader(TCustomRVData& target, const TRVMarkdownProperties& props, const QString& base)
        : b_(target, rvlfMarkdown), props_(props), base_(base) {}

    void Run(cmark_node* doc);

private:
    // State of one open list. The number stays -1 until walk assigns a list style; first is
    // cleared by itemMarker once an item has been written, so numbering restarts once per list.
    struct ListCtx {
        int listNo = -1, level = 0;
        bool ordered = false;
        int start = 1;
        bool first = true;
        int indent = 0;  // left indent of the list's paragraphs
    };
    struct ItemCtx {
        bool marker = false;  // the item's first paragraph (with its marker) was written
    };
    // Formatting in force at a point of the text. Entering an inline element pushes a copy of the
    // top with one thing changed, so nested elements add up and popping restores the outer look.
    struct Inline {
        bool bold = false, italic = false, code = false;
        bool codeBlock = false;  // the text of a code block, in the code paragraph's font
        int heading = 0;
        QString link, extras;
    };

    void walk(cmark_node* root, bool inNote);
    void enterBlock(cmark_node* n);
    void itemMarker();
    int paraStyle(int heading, bool code, bool marker = false, const QString& language = {});
    int textStyle(const Inline& in);
    void addText(const QString& text, bool code);
    void footnote(cmark_node* ref);
    void image(cmark_node* n, cmark_iter* it);
    void table(cmark_node* n, cmark_iter* it);
    // Converts at 15 twips to the pixel (24 pixels are 360 twips) and then to the document's
    // units. The product is formed in 64 bits and clamped before the cast, so a huge pixel setting
    // cannot overflow int.
    int px(int pixels) const {
        return b_.Units(
            int(std::clamp<qint64>(qint64(pixels) * 15, -RVReadMaxTwips, RVReadMaxTwips)));
    }
    bool has(TRVMarkdownLoadOption o) const { return props_.LoadOptions.Has(o); }
    QString linkTarget(const QString& url) const;
    int listStyle(cmark_node* list, int indent);

    TRVReadBuilder b_;
    const TRVMarkdownProperties& props_;
    QString base_;
    std::vector<ListCtx> lists_;
    std::vector<ItemCtx> items_;
    // The plain entry at the bottom has to stay: the text methods read back() without checking for
    // an empty stack.
    std::vector<Inline> inline_{Inline{}};
    int quote_ = 0;
    std::vector<cmark_node*> notes_;  // footnote definitions in document order
    // Indexes into notes_ of the notes already placed; footnote consults it so that a body is read
    // once.
    std::set<int> used_;
    std::map<cmark_node*, std::vector<bool>> listLevels_;  // outermost list -> ordered per level
    // Style numbers already obtained. Text styles are keyed by format bits and heading level,
    // paragraph styles by kind and indent in pixels; anything new that affects a style has to
    // enter its key, or different looks would share a number.
    std::map<std::pair<int, int>, int> textStyles_, paraStyles_;
    // Set while cells are read. It keeps a second table from starting inside a cell and stops
    // paragraphs from opening, since table has already opened the cell's paragraph.
    bool inTable_ = false;
    // An item opened by a code block, heading or quote: the item's paragraph takes that block's
    // first text, as a browser shows it beside the marker.
    bool takeMarker_ = false;
    bool holdMarker_ = false;  // an HTML block opens the item: its paragraph takes the marker
};

// A target without a scheme names a file or an anchor: kept as its plain text, since writers
// percent-encode what they write.
QString localTarget(const QString& url) {
    // "my%20file.md" becomes "my file.md", while a target with a scheme keeps its percent codes.
    if (!url.contains(u'%') || !QUrl(url).scheme().isEmpty()) return url;
    return QUrl::fromPercentEncoding(url.toUtf8());
}

// Joins a relative target to the base folder: with base "/docs", "a/b.md" becomes "/docs/a/b.md".
// Anchors, rooted paths and targets with a scheme are returned unjoined, as is everything when the
// option is off or there is no base.
QString MarkdownReader::linkTarget(const QString& encoded) const {
    const QString url = localTarget(encoded);
    if (!has(rvmdloBasePathLinks) || base_.isEmpty() || url.isEmpty() || url.startsWith(u'#'))
        return url;
    const QUrl u(url);
    if (!u.scheme().isEmpty() || url.startsWith(u'/')) return url;
    return QDir(base_).filePath(url);
}

// Builds a font for the formatting and asks the builder for its style number, once per
// combination. Bold code in a level 2 heading has the bits 1 + 4 = 5 and so the key (5, 2).
int MarkdownReader::textStyle(const Inline& in) {
    const int key = int(in.bold) | int(in.italic) << 1 | int(in.code) << 2 | int(in.codeBlock) << 3;
    const auto cacheKey = std::make_pair(key, in.heading);
    auto found = textStyles_.find(cacheKey);
    if (found != textStyles_.end()) return found->second;
    TFontInfo f;
    const TRVStyleTemplateCollection& templates = b_.Style().Templates();
    const TRVStyleTemplate* para = nullptr;
    // The heading's template is tried first, then the normal one. The fixed sizes further down
    // apply when neither exists.
    if (in.heading > 0) para = templates.FindById(b_.HeadingTemplateId(in.heading));
    if (!para) para = templates.NormalStyleTemplate();
    // The text of a code block takes the code font in place of any template; bold and italic from
    // the surroundings are still added below.
    if (in.codeBlock) {
        b_.ApplyCodeFont(f);
    } else if (para) {
        templates.ApplyToTextStyle(f, para, nullptr);
        f.ParaStyleTemplateId = para->Id;
    } else if (in.heading > 0) {
        static const int sizes[] = {48, 36, 28, 24, 20, 16};
        // Level 1 takes the first size, 48, and level 6 the last, 16; the clamp keeps the index
        // inside the array.
        f.SizeDouble = sizes[std::clamp(in.heading, 1, 6) - 1];
        f.Style.Include(fsBold);
    }
    // Direct formatting comes after the template so that it wins. A code span therefore changes
    // the font name and keeps the size and colour of the text around it.
    if (in.bold) f.Style.Include(fsBold);
    if (in.italic) f.Style.Include(fsItalic);
    if (in.code) f.FontName = RVCodeFontName;
    const int no = b_.TextStyleNo(f);
    textStyles_[cacheKey] = no;
    return no;
}

// A paragraph inside list items is indented as the list; a marker paragraph takes the list
// level's indents.
int MarkdownReader::paraStyle(int heading, bool code, bool marker, const QString& language) {
    // A later paragraph of an item in a list nested two deep, outside any quote, gets 48 pixels
    // with the default step of 24. A marker paragraph adds nothing here because its list level
    // carries the indents.
    const int indent = (lists_.empty() || marker ? 0 : lists_.back().indent) +
                       (marker ? 0 : quote_ * props_.DefaultItemProperties.ListLeftIndentPix);
    // Bit 0 is code, bit 1 is quoted and the heading level sits above them: a level 3 heading in a
    // quote gives 12 + 2 = 14. The depth of the quote is not in this number but shows in the
    // indent, the other half of the key.
    const auto key = std::make_pair(heading * 4 + int(code) + (quote_ > 0 ? 2 : 0), indent);
    // code of a language is looked up by the builder, which finds equal styles
    const bool cached = !code || language.isEmpty();
    auto found = paraStyles_.find(key);
    if (cached && found != paraStyles_.end()) return found->second;
    TParaInfo p;
    const TRVStyleTemplateCollection& templates = b_.Style().Templates();
    if (code) {
        b_.ApplyCodePara(p, language);
    } else {
        const TRVStyleTemplate* t = heading > 0 ? templates.FindById(b_.HeadingTemplateId(heading))
                                                : templates.NormalStyleTemplate();
        if (t) {
            templates.ApplyToParaStyle(p, t);
            p.StyleTemplateId = t->Id;
        }
        if (heading > 0) p.OutlineLevel = heading;
    }
    // Added to the indent the template or code style set, not put in its place.
    p.LeftIndent += px(indent);
    if (quote_ > 0 && props_.DefaultItemProperties.BlockQuoteBackColor != clNone)
        p.Background.Color = props_.DefaultItemProperties.BlockQuoteBackColor;
    // Set after the quote's colour, so code inside a quote shows the code colour. With clNone the
    // colour set before stays.
    if (code && props_.DefaultItemProperties.CodeBlockBackColor != clNone)
        p.Background.Color = props_.DefaultItemProperties.CodeBlockBackColor;
    const int no = b_.ParaStyleNo(p);
    // Code with a language is not stored, because the key does not hold the language and the next
    // block could get the wrong style.
    if (cached) paraStyles_[key] = no;
    return no;
}

// The list style of a list: with enforced levels the outermost list's style holds a level for
// each depth of its nested lists; otherwise each list has a style of its own.
int MarkdownReader::listStyle(cmark_node* list, int indent) {
    // The map holds outermost lists, and those only when levels are enforced. Any other list falls
    // back to a single level of its own kind.
    std::vector<bool> ordered;
    auto it = listLevels_.find(list);
    if (it != listLevels_.end())
        ordered = it->second;
    else
        ordered = {cmark_node_get_list_type(list) == CMARK_ORDERED_LIST};
    TRVListInfo info;
    const auto& d = props_.DefaultItemProperties;
    // A style is limited to nine levels. With the default 24 pixel settings and no base indent,
    // level 0 has its text at 24 and its marker at 0, and level 1 has them at 48 and 24.
    for (size_t i = 0; i < ordered.size() && i < 9; ++i) {
        TRVListLevel lv;
        TRVReadBuilder::SetListLevelKind(lv, ordered[i], int(i));
        lv.LeftIndent = px(indent + int(i + 1) * d.ListLeftIndentPix);
        lv.MarkerIndent = lv.LeftIndent - px(d.ListMarkerIndentPix);
        lv.FirstIndent = 0;
        info.Levels.push_back(lv);
    }
    return b_.ListStyleNo(info, true);
}

// Opens the paragraph that carries the current item's marker, at most once per item, so callers
// may call it freely. Without an open item or list it does nothing.
void MarkdownReader::itemMarker() {
    if (items_.empty() || items_.back().marker || lists_.empty()) return;
    items_.back().marker = true;
    ListCtx& l = lists_.back();
    // Numbering restarts at the first item of an ordered list only. In a list that starts at 5 the
    // first item restarts it at 5, and the later ones pass false and count on.
    const bool reset = l.first && l.ordered;
    b_.StartListParagraph(paraStyle(0, false, true), l.listNo, l.level, l.start, reset);
    l.first = false;
}

// Adds text in the current inline formatting, as a link when one is open. Text of a code span is
// collapsed only if both whitespace options are set. Code blocks bypass this method to keep their
// line ends.
void MarkdownReader::addText(const QString& s, bool code) {
    if (s.isEmpty()) return;
    QString t = s;
    if (has(rvmdloCollapseWhitespace) && (!code || has(rvmdloCollapseWhitespaceInCodeSpans)))
        t = collapse(t);
    Inline in = inline_.back();
    in.code = in.code || code;
    const int style = textStyle(in);
    if (!in.link.isEmpty())
        b_.AddLinkText(t, style, in.link, in.extras);
    else
        b_.AddText(t, style);
}

// Places a note where it is referred to: its body is read into a document of its own, its number
// is put in front, and the finished note is added to the outer paragraph. Label "3" stands for
// notes_[2].
void MarkdownReader::footnote(cmark_node* ref) {
    // the parser numbers references from 1 and puts the definitions in that order at the end
    const QString label = text(cmark_node_get_literal(ref));
    bool ok = false;
    const int index = label.toInt(&ok) - 1;
    if (!ok || index < 0 || size_t(index) >= notes_.size() || used_.count(index) || !b_.CanNest()) {
        // a note is read once; a further reference to it keeps its number as text
        addText(QStringLiteral("[^") + label + u']', false);
        return;
    }
    used_.insert(index);
    cmark_node* def = notes_[size_t(index)];
    // Created before EnterDocument, so its owner is the document holding the reference.
    auto note = std::make_unique<TRVFootnoteItemInfo>(&b_.Current());
    note->TextStyleNo = textStyle(inline_.back());
    b_.EnterDocument(*note->Document);
    // the note's own number first, then its paragraphs
    const auto lists = std::move(lists_);
    // The reading state is put aside because the note starts afresh; otherwise its paragraphs
    // would inherit the list indent, quote depth or link at the place of the reference.
    const auto items = std::move(items_);
    const auto inl = std::move(inline_);
    const int quote = quote_;
    lists_.clear(), items_.clear(), inline_ = {Inline{}}, quote_ = 0;
    // Created after EnterDocument, so Current() is now the note's own document. The item is kept
    // back until the body has been read and is then inserted at the front.
    auto number = std::make_unique<TRVNoteReferenceItemInfo>(&b_.Current());
    number->TextStyleNo = textStyle(Inline{});
    // Passing true makes references inside the body come out as text, so notes do not nest and a
    // note that refers to itself cannot recurse.
    walk(def, true);
    lists_ = lists, items_ = items, inline_ = inl, quote_ = quote;
    b_.LeaveDocument();
    // the number goes before the note's first item
    TCustomRVData& nd = *note->Document;
    // Taken before the insertion, while item 0 is still the body's first item. An empty note uses
    // paragraph style 0.
    number->ParaNo = nd.ItemCount() > 0 ? nd.GetItem(0)->ParaNo : 0;
    if (nd.ItemCount() > 0 && nd.GetItem(0)->IsTextItem()) {
        // the first paragraph starts with the number
        nd.GetItem(0)->SetSameAsPrev(true);
        // The number is now the item that begins the paragraph, so a checkpoint there has to move
        // to it.
        if (nd.GetItem(0)->Checkpoint) number->Checkpoint = std::move(nd.GetItem(0)->Checkpoint);
    }
    nd.Items.insert(nd.Items.begin(), std::move(number));
    // Follows LeaveDocument, so the note lands in the outer document at the reference.
    b_.AddInline(std::move(note));
}

// Adds a picture with its alternative text, or that text alone when there is no picture.
// Formatting inside the brackets is dropped: "a *b* c" yields "a b c".
void MarkdownReader::image(cmark_node* n, cmark_iter* it) {
    // the alternative text is the text of the children
    QString alt;
    for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
        Iter sub(cmark_iter_new(c));
        cmark_event_type ev;
        while ((ev = cmark_iter_next(sub.get())) != CMARK_EVENT_DONE)
            if (ev == CMARK_EVENT_ENTER)
                alt += text(cmark_node_get_literal(cmark_iter_get_node(sub.get())));
    }
    // Moves the walk past the children; without this the alternative text would also appear as
    // body text. A reset makes the given event the current one, so the loop goes on with what
    // follows the picture.
    cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
    const QString url = localTarget(text(cmark_node_get_url(n)));
    QString file;
    // Addresses that start with "data:" are not looked up, so these pictures come out as their
    // alternative text.
    const TRVGraphic g = url.startsWith(u"data:", Qt::CaseInsensitive)
                             ? nullptr
                             : TRVReadBuilder::PictureFromAddress(url, base_, &file);
    if (!g) {
        // a remote picture, or one we cannot read: its alternative text
        addText(alt, false);
        return;
    }
    const Inline& in = inline_.back();
    b_.AddPicture(g, alt, file, text(cmark_node_get_title(n)), in.link, in.extras, 0, 0);
}

// Reads a table node cell by cell, each cell as a nested document. The caller's iterator is moved
// to the table's end first, so where a table cannot be nested it is left out together with its
// contents.
void MarkdownReader::table(cmark_node* n, cmark_iter* it) {
    cmark_iter_reset(it, n, CMARK_EVENT_EXIT);
    if (!b_.CanNest() || inTable_) return;
    inTable_ = true;
    b_.EndParagraph();
    TRVTableBuilder tb(b_.Current());
    const uint16_t columns = cmark_gfm_extensions_get_table_columns(n);
    const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(n);
    const int width = px(props_.DefaultItemProperties.TableCellWidthPix);
    int headingRows = 0;
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
        tb.AddRow();
        // Counts header rows only while they lead the table: the count must equal the number of
        // rows above this one.
        if (cmark_gfm_extensions_get_table_row_is_header(row) && headingRows == tb.RowCount() - 1)
            ++headingRows;
        int col = 0;
        for (cmark_node* cell = cmark_node_first_child(row); cell;
             cell = cmark_node_next(cell), ++col) {
            auto data = std::make_unique<TRVTableCellData>(&tb.Table());
            // The cell is filled before it joins the table: enter, open a paragraph, walk, leave,
            // then hand the data to the table builder. Enter and leave have to stay paired, or
            // later text would go into the cell.
            b_.EnterDocument(*data);
            TParaInfo p;
            // The alignment is one letter per column. Cells past the column count, and columns
            // without an alignment, are set left.
            const char a = aligns && col < columns ? char(aligns[col]) : 0;
            p.Alignment = a == 'c' ? rvaCenter : a == 'r' ? rvaRight : rvaLeft;
            // The inline nodes stand directly in the cell with no paragraph node around them, so
            // the paragraph with the column's alignment is opened here.
            b_.StartParagraph(b_.ParaStyleNo(p));
            walk(cell, false);
            b_.LeaveDocument();
            TRVTableCellData& placed = tb.AddCell(1, 1, std::move(data));
            placed.BestWidth = width;
        }
    }
    // An empty result from Finish adds nothing to the document.
    if (auto t = tb.Finish()) {
        t->BorderWidth = 1;
        t->CellBorderWidth = 1;
        t->HeadingRowCount = headingRows;
        b_.AddBlock(std::move(t), 0);
    }
    inTable_ = false;
}

// Called by walk for direct children of a list item. Paragraphs are left out because walk writes
// their marker itself.
void MarkdownReader::enterBlock(cmark_node* n) {
    // a block other than a paragraph opening a list item: the item's marker comes first
    const cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_ITEM) return;
    // Must be read before itemMarker, which sets the flag it looks at.
    const bool opens = !items_.back().marker;
    itemMarker();
    takeMarker_ = opens && (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HEADING ||
                            type == CMARK_NODE_BLOCK_QUOTE);
    holdMarker_ = opens && type == CMARK_NODE_HTML_BLOCK;
}

// Turns the events of one subtree into builder calls. Containers come twice, on enter and on exit,
// leaves once. It is re-entered for note bodies and table cells, which is why the state lives in
// members that those callers save or guard.
void MarkdownReader::walk(cmark_node* root, bool inNote) {
    Iter it(cmark_iter_new(root));
    cmark_event_type ev;
    while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
        cmark_node* n = cmark_iter_get_node(it.get());
        const bool enter = ev == CMARK_EVENT_ENTER;
        const cmark_node_type type = cmark_node_get_type(n);
        // A note's body is walked with its definition as the root. Skipping that node lets its
        // children through, where the case below would jump over them.
        if (n == root && type == CMARK_NODE_FOOTNOTE_DEFINITION) continue;
        const bool block = (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
        bool take = false;  // this block continues the item's paragraph
        if (block && enter) {
            // The request lasts for one block, except that a quote hands it on. For "- > text" the
            // quote sets it after this read, the paragraph inside then finds it true and opens
            // nothing, and the text lands beside the marker.
            take = takeMarker_;
            takeMarker_ = take && type == CMARK_NODE_BLOCK_QUOTE;  // its paragraph takes it
            if (!items_.empty() && cmark_node_parent(n) &&
                cmark_node_get_type(cmark_node_parent(n)) == CMARK_NODE_ITEM)
                enterBlock(n);
        }
        switch (type) {
            case CMARK_NODE_FOOTNOTE_DEFINITION:
                cmark_iter_reset(it.get(), n, CMARK_EVENT_EXIT);
                cmark_iter_next(it.get());  // past its exit
                break;
            case CMARK_NODE_BLOCK_QUOTE:
                quote_ += enter ? 1 : -1;
                break;
            case CMARK_NODE_LIST:
                if (enter) {
                    ListCtx l;
                    l.ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
                    l.start = std::max(0, cmark_node_get_list_start(n));
                    const int step = props_.DefaultItemProperties.ListLeftIndentPix;
                    // With enforced levels a nested list shares the outer list's number and goes
                    // one level deeper, up to level 8, the ninth. Otherwise it gets a style of its
                    // own, whose indent starts from that of the list around it.
                    if (!lists_.empty() && has(rvmdloEnforceListLevels)) {
                        l.listNo = lists_.back().listNo;
                        l.level = std::min(8, lists_.back().level + 1);
                        l.indent = lists_.back().indent + step;
                        // a deeper level than the outermost list's style holds continues the
                        // deepest one
                        const int levels =
                            int(b_.Style().ListStyles[size_t(l.listNo)].Levels.size());
                        l.level = std::min(l.level, levels - 1);
                    } else {
                        const int indent = lists_.empty() ? quote_ * step : lists_.back().indent;
                        l.listNo = listStyle(n, indent);
                        l.indent = indent + step;
                    }
                    lists_.push_back(l);
                } else if (!lists_.empty()) {
                    lists_.pop_back();
                }
                break;
            case CMARK_NODE_ITEM:
                if (enter) {
                    items_.push_back(ItemCtx{});
                } else {
                    // Does nothing if the marker was already written. It has to run before the
                    // pop, since it works on the top item.
                    itemMarker();  // an empty item
                    b_.EndParagraph();
                    items_.pop_back();
                }
                break;
            case CMARK_NODE_PARAGRAPH:
                if (enter) {
                    // The item's first paragraph opens as the marker paragraph. Others open a
                    // plain one, unless a table cell or a taken-over item paragraph is already
                    // open.
                    if (!items_.empty() && !items_.back().marker &&
                        cmark_node_get_type(cmark_node_parent(n)) == CMARK_NODE_ITEM)
                        itemMarker();
                    else if (!inTable_ && !take)
                        b_.StartParagraph(paraStyle(0, false));
                } else {
                    b_.EndParagraph();
                }
                break;
            case CMARK_NODE_HEADING:
                if (enter) {
                    const int level = std::clamp(cmark_node_get_heading_level(n), 1, 6);
                    // Two flags are tested because enterBlock sets takeMarker_ during this same
                    // event when the heading is the item's direct child, while take is true when
                    // the request came through a quote.
                    if (!take && !takeMarker_) b_.StartParagraph(paraStyle(level, false));
                    takeMarker_ = false;
                    // The level travels with the inline formatting, so emphasis and links inside
                    // the heading copy it and keep the heading's font.
                    inline_.push_back(inline_.back());
                    inline_.back().heading = level;
                } else {
                    inline_.pop_back();
                    b_.EndParagraph();
                }
                break;
            case CMARK_NODE_CODE_BLOCK: {
                // the info string's first word names the language
                const QString language =
                    RVSafeCodeLanguage(text(cmark_node_get_fence_info(n))
                                           .section(u' ', 0, 0, QString::SectionSkipEmpty));
                if (!take && !takeMarker_)
                    b_.StartParagraph(paraStyle(0, true, false, language));
                else
                    b_.SetParagraphStyle(paraStyle(0, true, true, language));
                takeMarker_ = false;
                QString code = text(cmark_node_get_literal(n));
                // The parser ends the block's text with a newline, which would show as an extra
                // empty line. One is removed, so blank lines before it stay.
                if (code.endsWith(u'\n')) code.chop(1);
                Inline in = inline_.back();
                in.code = true;
                in.codeBlock = true;
                b_.AddText(code.isEmpty() ? QString() : code, textStyle(in));
                b_.EndParagraph();
                break;
            }
            case CMARK_NODE_HTML_BLOCK: {
                // blocks of HTML one after another (split by blank lines) are one fragment, as a
                // browser reads them: a table may open in one and close in another
                QString html = text(cmark_node_get_literal(n));
                cmark_node* last = n;
                for (cmark_node* next = cmark_node_next(last);
                     next && cmark_node_get_type(next) == CMARK_NODE_HTML_BLOCK;
                     last = next, next = cmark_node_next(next))
                    html += u'\n' + text(cmark_node_get_literal(next));
                // The joined blocks are consumed by moving to the last of them; otherwise each
                // would be read a second time. An HTML block is a leaf, so its enter event is its
                // only one.
                if (last != n) cmark_iter_reset(it.get(), last, CMARK_EVENT_ENTER);
                // Opening an item, its first paragraph holds the item's marker; inside one, its
                // paragraphs keep the item's indentation.
                const bool inItem = cmark_node_parent(n) &&
                                    cmark_node_get_type(cmark_node_parent(n)) == CMARK_NODE_ITEM;
                if (holdMarker_)
                    b_.HoldListMarker();
                else
                    b_.EndParagraph();
                holdMarker_ = false;
                const int indent = (inItem && !lists_.empty() ? lists_.back().indent : 0) +
                                   quote_ * props_.DefaultItemProperties.ListLeftIndentPix;
                RVReadHTMLFragment(b_, html, base_, indent);
                b_.ReleaseListMarker();
                b_.EndParagraph();
                break;
            }
            case CMARK_NODE_THEMATIC_BREAK: {
                auto line = std::make_unique<TRVBreakItemInfo>(&b_.Current());
                line->Color = props_.DefaultItemProperties.BreakColor;
                b_.AddBlock(std::move(line), paraStyle(0, false));
                break;
            }
            case CMARK_NODE_TEXT:
                addText(text(cmark_node_get_literal(n)), false);
                break;
            case CMARK_NODE_CODE:
                addText(text(cmark_node_get_literal(n)), true);
                break;
            case CMARK_NODE_SOFTBREAK:
                if (has(rvmdloKeepLineBreaks))
                    b_.AddLineBreak();
                else
                    addText(QStringLiteral(" "), false);
                break;
            case CMARK_NODE_LINEBREAK:
                b_.AddLineBreak();
                break;
            case CMARK_NODE_HTML_INLINE: {
                // Of inline HTML only line breaks have an effect, in any letter case. Other tags
                // are dropped, and the text between them arrives as ordinary text nodes.
                const QString tag = text(cmark_node_get_literal(n)).toLower();
                if (tag.startsWith(u"<br")) b_.AddLineBreak();
                break;
            }
            case CMARK_NODE_EMPH:
            case CMARK_NODE_STRONG:
                if (enter) {
                    inline_.push_back(inline_.back());
                    (type == CMARK_NODE_EMPH ? inline_.back().italic : inline_.back().bold) = true;
                } else if (inline_.size() > 1) {
                    inline_.pop_back();
                }
                break;
            case CMARK_NODE_LINK:
                if (enter) {
                    inline_.push_back(inline_.back());
                    inline_.back().link = linkTarget(text(cmark_node_get_url(n)));
                    inline_.back().extras =
                        TRVReadBuilder::LinkExtras(QString(), text(cmark_node_get_title(n)));
                } else if (inline_.size() > 1) {
                    inline_.pop_back();
                }
                break;
            case CMARK_NODE_IMAGE:
                if (enter) image(n, it.get());
                break;
            case CMARK_NODE_FOOTNOTE_REFERENCE:
                if (!enter) break;
                if (inNote)
                    addText(QStringLiteral("[^") + text(cmark_node_get_literal(n)) + u']', false);
                else
                    footnote(n);
                break;
            default:
                // Reached when the table extension was attached; without it the rows with pipes
                // come as paragraph text.
                if (enter && typeIs(n, "table")) table(n, it.get());
                break;
        }
    }
}

// Makes two passes. The first has to finish before walk starts, because references come before the
// definitions they need and an outermost list's style is made before its nested lists are met.
void MarkdownReader::Run(cmark_node* doc) {
    // footnote definitions by label, and the list types of each depth of nested lists
    Iter it(cmark_iter_new(doc));
    cmark_event_type ev;
    std::vector<cmark_node*> open;
    while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
        cmark_node* n = cmark_iter_get_node(it.get());
        const cmark_node_type type = cmark_node_get_type(n);
        if (type == CMARK_NODE_FOOTNOTE_DEFINITION && ev == CMARK_EVENT_ENTER) notes_.push_back(n);
        if (type != CMARK_NODE_LIST) continue;
        if (ev == CMARK_EVENT_ENTER) {
            if (has(rvmdloEnforceListLevels)) {
                cmark_node* outer = open.empty() ? n : open.front();
                std::vector<bool>& levels = listLevels_[outer];
                // The first list met at a depth decides its kind. A bullet list holding a numbered
                // one gives {false, true}; a bullet list later at that same depth finds two levels
                // against one open list and changes nothing.
                if (levels.size() == open.size() && levels.size() < 9)
                    levels.push_back(cmark_node_get_list_type(n) == CMARK_ORDERED_LIST);
            }
            open.push_back(n);
        } else if (!open.empty()) {
            open.pop_back();
        }
    }
    walk(doc, false);
    b_.Finish();
}

}  // namespace

// Checks the input, parses it with the extensions the properties ask for, and fills the target.
// False is returned for refused input or a failed parse.
bool RVLoadMarkdownFromBytes(TCustomRVData& target, const QByteArray& markdown, QString& error,
                             const TRVMarkdownProperties& props, const QString& base) {
    if (!TRVReadBuilder::CheckInput(target, markdown.size(), RVReadMaxTextFileSize,
                                    QStringLiteral("Markdown"), error))
        return false;
    // Has to come before the lookup below, which finds registered extensions only.
    cmark_gfm_core_extensions_ensure_registered();
    Tree tree;
    // Invalid UTF-8 is replaced by U+FFFD during parsing rather than rejected.
    int options = CMARK_OPT_VALIDATE_UTF8;
    if (props.Extensions.Has(rvmdeFootnotes)) options |= CMARK_OPT_FOOTNOTES;
    tree.parser = cmark_parser_new(options);
    if (props.Extensions.Has(rvmdeTables) && RVMarkdownTablesAffordable(markdown))
        if (cmark_syntax_extension* table = cmark_find_syntax_extension("table"))
            cmark_parser_attach_syntax_extension(tree.parser, table);
    QByteArray bytes = markdown;
    // The byte order mark goes first so that RVReadFrontMatter gets the text without it. What that
    // reports as front matter is cut off too and does not reach the parser.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    bytes.remove(0, RVReadFrontMatter(bytes).Length);
    cmark_parser_feed(tree.parser, bytes.constData(), size_t(bytes.size()));
    // The caller owns the returned tree, so it is stored in the Tree object at once. It has to
    // live until Run returns, as the reader keeps pointers to its nodes.
    tree.doc = cmark_parser_finish(tree.parser);
    if (!tree.doc) {
        error = QStringLiteral("The Markdown document could not be parsed");
        return false;
    }
    MarkdownReader reader(target, props, base);
    reader.Run(tree.doc);
    return true;
}

// The file's folder becomes the base, so relative pictures and links resolve beside the file. If
// reading fails the target is not handed on.
bool RVLoadMarkdownFromFile(TCustomRVData& target, const QString& fileName, QString& error,
                            const TRVMarkdownProperties& props) {
    QByteArray bytes;
    return TRVReadBuilder::ReadInputFile(fileName, RVReadMaxTextFileSize,
                                         QStringLiteral("Markdown"), bytes, error) &&
           RVLoadMarkdownFromBytes(target, bytes, error, props, QFileInfo(fileName).absolutePath());
}

}  // namespace fxn
