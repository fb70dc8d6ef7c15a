// Pagination of rich-text documents: units of the layout placed on pages.
#include "richtext/view/RVReportHelper.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

#include "platform/pagerecord/PageRecorder.h"
#include "richtext/RVNumbering.h"

namespace fxn {

namespace {

// Whether a document holds an item of a kind (sub-documents included).
bool Holds(TCustomRVData& data, int styleNo, int depth = 0) {
    // A document nested more than 64 levels deep is answered as holding nothing, which bounds the
    // recursion.
    if (depth > 64) return false;
    for (int k = 0; k < data.ItemCount(); ++k) {
        TCustomRVItemInfo* item = data.GetItem(k);
        if (item->StyleNo == styleNo) return true;
        for (TCustomRVData* sub : item->GetSubRVDataList())
            if (sub && Holds(*sub, styleNo, depth + 1)) return true;
    }
    return false;
}

// The endnotes of a document in order.
void CollectEndnotes(TCustomRVData& data, std::vector<TCustomRVNoteItemInfo*>& out, int depth = 0) {
    // The search descends into table cells but not into the sub-documents of other items, so an
    // endnote inside a note's own text is not collected. The order found here becomes the order in
    // which the endnotes follow the main text.
    if (depth > 64) return;
    for (int k = 0; k < data.ItemCount(); ++k) {
        TCustomRVItemInfo* item = data.GetItem(k);
        if (item->StyleNo == rvsEndnote) out.push_back(static_cast<TCustomRVNoteItemInfo*>(item));
        if (item->StyleNo == rvsTable)
            for (TCustomRVData* sub : item->GetSubRVDataList())
                if (sub) CollectEndnotes(*sub, out, depth + 1);
    }
}

// Six significant digits are kept for the error messages: 793.70079 by 1122.5197 reads "793.701 x
// 1122.52".
QString SizeText(double w, double h) {
    return QStringLiteral("%1 x %2").arg(w, 0, 'g', 6).arg(h, 0, 'g', 6);
}

// The footnotes of a document in order.
void CollectFootnotes(TCustomRVData& data, std::vector<TCustomRVNoteItemInfo*>& out,
                      int depth = 0) {
    // Unlike the endnote search, this one enters the sub-documents of every kind of item. A
    // footnote is listed before whatever its own sub-documents hold.
    if (depth > 64) return;
    for (int k = 0; k < data.ItemCount(); ++k) {
        TCustomRVItemInfo* item = data.GetItem(k);
        if (item->StyleNo == rvsFootnote) out.push_back(static_cast<TCustomRVNoteItemInfo*>(item));
        for (TCustomRVData* sub : item->GetSubRVDataList())
            if (sub) CollectFootnotes(*sub, out, depth + 1);
    }
}

// Where a note's part that starts at from ends within room: the last line end that fits,
// from when none does.
double NoteLinesEnd(const TRVDocLayout& note, double from, double room) {
    double end = from;
    for (const TRVLayoutUnit& u : note.Units()) {
        const double bottom = u.Top + u.Height;
        // Lines that end at or before from belong to an earlier part. When from lies inside a line
        // that was cut, that line counts with just the height left of it.
        if (bottom <= from + 1e-6) continue;
        if (bottom - from > room + 1e-6) break;
        end = bottom;
    }
    return end;
}

}  // namespace

// doc_ is initialized from own_, and members are initialized in the order of their declaration, so
// the class must declare own_ before doc_.
TRVReportHelper::TRVReportHelper(TRVStyle& style)
    : own_(std::make_unique<TRVDocument>(&style)), doc_(own_.get()) {}

// The helper keeps the document's address, so the document must outlive it. Init also writes into
// the document: list markers, sequence numbers and the footnote numbers of a page.
TRVReportHelper::TRVReportHelper(TRVDocument& document) : doc_(&document) {}

TRVReportHelper::~TRVReportHelper() = default;

// Prepares a pass: numbers the document, lays out the main text and the endnotes at the width, and
// resets pagination to the start. The width is in pixels of the given resolution and is kept in
// layout units. It may be called again with a better page count; the layout and the fonts are then
// reused, while the pages and the footnote layouts are made anew.
void TRVReportHelper::Init(int resolution, double width, int pageCount) {
    if (resolution <= 0) resolution = 96;
    // The comparison is negated so that a NaN width is refused as well.
    if (!(width > 0) || !std::isfinite(width))
        throw ERVPageSizeError(
            QStringLiteral("The text area has no room: width %1").arg(width, 0, 'g', 6));
    resolution_ = resolution;
    width_ = width * Scale();
    context_ = TRVDisplayContext();
    // The context's resolution is that of the layout units, not the caller's, because everything
    // is measured in 1/1152 inch and scaled only when drawn.
    context_.PixelsPerInch = int(kRVLayoutDpi);
    context_.PageCount = pageCount;
    context_.Report = true;
    if (!numbersMade_) {
        RVUpdateListMarkers(*doc_);
        RVUpdateSeqNumbers(*doc_);
    }
    TRVStyle* style = doc_->GetRVStyle();
    // These numbers were found by NumberFootnotesByPage from the pages of the pass before. They
    // are applied after the numbering of the whole document and before Format, so lines are
    // measured with the text that will be drawn. A note without an entry keeps the number it has.
    if (style->FootnotePageReset && !pageNoteNumbers_.empty()) {
        std::vector<TCustomRVNoteItemInfo*> notes;
        CollectFootnotes(*doc_, notes);
        for (TCustomRVNoteItemInfo* n : notes) {
            const auto it = pageNoteNumbers_.find(n);
            if (it == pageNoteNumbers_.end()) continue;
            n->Counter = it->second;
            n->Text = RVFormatSeqNumber(it->second, style->FootnoteNumbering);
            // The note's own text may repeat its number through reference items; they must show
            // the same text as the mark in the main text.
            if (n->Document)
                for (auto& ref : n->Document->Items)
                    if (auto* r = dynamic_cast<TRVNoteReferenceItemInfo*>(ref.get()))
                        r->Text = n->Text;
        }
    }
    // The layout of the last pass, if any, lays the document out again: paragraphs that come
    // out the same keep their lines.
    if (!layout_ || &layout_->Data() != doc_) {
        layout_ = std::make_unique<TRVDocLayout>(*doc_, *style);
        layout_->ShareFonts(fonts_);
    }
    // The first layout brings its own fonts, since ShareFonts ignores a null pointer. Taking them
    // back here lets the endnote and footnote layouts, and later passes, reuse the words already
    // shaped.
    fonts_ = layout_->Fonts();
    layout_->SetCompact(compact_);
    layout_->SetWrapAtMargin(true);
    layout_->Format(width_, context_);
    // Flow 0 is the main document and each endnote with a document adds one flow after it. The
    // pointers do not own: layout_ and endnotes_ hold the layouts, so flows_ must be rebuilt or
    // cleared together with them.
    flows_ = {layout_.get()};
    endnotes_.clear();
    footnotes_.clear();
    std::vector<TCustomRVNoteItemInfo*> notes;
    CollectEndnotes(*doc_, notes);
    for (TCustomRVNoteItemInfo* n : notes) {
        if (!n->Document) continue;
        auto l = std::make_unique<TRVDocLayout>(*n->Document, *style);
        l->ShareFonts(fonts_);
        l->SetCompact(compact_);
        l->SetWrapAtMargin(true);
        l->Format(width_, context_);
        flows_.push_back(l.get());
        endnotes_.push_back(std::move(l));
    }
    pages_.clear();
    mainPieces_.clear();
    carried_.clear();
    // flow_ and unit_ name the unit the next page starts with, and cut_ is the height of that unit
    // already shown on earlier pages.
    flow_ = unit_ = 0;
    cut_ = 0;
}

// Numbers the footnotes from 1 on each page by where their first part was placed, and keeps the
// result for the next Init. True means the numbers changed, so the document has to be laid out and
// paginated again; false means the pages already agree with them.
bool TRVReportHelper::NumberFootnotesByPage() {
    if (!layout_ || !doc_->GetRVStyle()->FootnotePageReset) return false;
    std::map<const TCustomRVItemInfo*, int> numbers;
    for (const Page& page : pages_) {
        int n = 0;
        // A page with the rest of an earlier note (from above 0) and two new notes numbers the new
        // ones 1 and 2.
        for (const Note& note : page.notes)
            if (note.from == 0) numbers[note.item] = ++n;  // not the parts run on
    }
    if (numbers == pageNoteNumbers_) return false;
    pageNoteNumbers_ = std::move(numbers);
    return true;
}

// Drops the layouts and pages but keeps the fonts and the footnote numbers for a later Init. Until
// then Finished answers true and FormatNextPage makes no page.
void TRVReportHelper::Release() {
    layout_.reset();
    endnotes_.clear();
    footnotes_.clear();
    flows_.clear();
    pages_.clear();
    mainPieces_.clear();
    carried_.clear();
    flow_ = unit_ = 0;
    cut_ = 0;
}

// Footnote parts still carried over keep pagination going after the last unit is placed: they get
// a page of their own.
bool TRVReportHelper::Finished() const {
    return !layout_ || (flow_ >= int(flows_.size()) && carried_.empty());
}

// Finds or makes the layout of a note's document. The width counts just on the first call for a
// note, since later calls get the stored layout whatever they pass; a width of 0 or less takes the
// text width. Null means the note has no document. The pointer stays valid until Init or Release,
// even as footnotes_ grows, because the vector holds owning pointers and not the layouts
// themselves.
TRVDocLayout* TRVReportHelper::FootnoteLayout(TCustomRVItemInfo* note, double width) {
    for (auto& f : footnotes_)
        if (f.first == note) return f.second.get();
    auto* n = static_cast<TCustomRVNoteItemInfo*>(note);
    if (!n->Document) return nullptr;
    auto l = std::make_unique<TRVDocLayout>(*n->Document, *doc_->GetRVStyle());
    l->ShareFonts(fonts_);
    l->SetCompact(compact_);
    l->SetWrapAtMargin(true);
    l->Format(width > 0 ? width : width_, context_);
    footnotes_.emplace_back(note, std::move(l));
    return footnotes_.back().second.get();
}

// Fills one page from the top with units and from the foot with footnotes until they would meet.
// Progress is kept in flow_, unit_, cut_ and carried_, so pages may have different heights. The
// result tells whether more remains: false comes both with the last page made and when there was
// nothing to place.
bool TRVReportHelper::FormatNextPage(double heightPixels) {
    if (!layout_) return false;
    const double H = heightPixels * Scale();
    if (!(heightPixels > 0) || !std::isfinite(heightPixels))
        throw ERVPageSizeError(QStringLiteral("The text area has no room: %1")
                                   .arg(SizeText(width_ / Scale(), heightPixels)));
    // Skips flows without units.
    while (flow_ < int(flows_.size()) && unit_ >= int(flows_[size_t(flow_)]->Units().size())) {
        ++flow_;
        unit_ = 0;
        cut_ = 0;
    }
    if (Finished()) return false;
    Page page;
    // 192 layout units, a sixth of an inch; it is counted once, with the first note of the page.
    const double separator = 16 * 12;  // room above the footnotes
    // y is the height used from the top and notes the height reserved at the foot, separator
    // included. A unit fits while y plus its height stays within H - notes.
    double y = 0, notes = 0;
    // Footnotes that do not fit run on to the next page; once one does, the footnotes after
    // it follow it there.
    std::vector<std::pair<TCustomRVItemInfo*, double>> carry;
    // Places the part of a note from a given height on, as many lines as the room takes, and
    // carries the rest over. The cut flag allows a cut inside a line; it is given to the first
    // part run on from the previous page, so that a line taller than the room cannot hold up
    // pagination. With H 12000 that part gets 6000 - 192 = 5808 units.
    const auto placeNote = [&](TCustomRVItemInfo* n, double from, double room, bool cut) {
        TRVDocLayout* l = FootnoteLayout(n);
        if (!l) return;
        // Once one note has run on, a later one must not overtake it, even if it would fit here.
        if (!carry.empty()) {
            carry.emplace_back(n, from);
            return;
        }
        double to = NoteLinesEnd(*l, from, room);
        // A line taller than the room is cut where the room ends, so pagination moves on.
        if (cut && to <= from + 1e-6) to = std::min(l->Height(), from + std::max(1.0, room));
        if (to > from + 1e-6) {
            if (page.notes.empty()) notes += separator;
            // The position on the page is left 0 here; it is known once all the notes of the page
            // are, and is filled in at the end.
            page.notes.push_back({n, 0, from, to});
            notes += to - from;
        }
        if (to < l->Height() - 1e-6) carry.emplace_back(n, to);
    };
    // The parts run on from the previous page come first and take at most half the page.
    for (const auto& [n, from] : carried_)
        placeNote(n, from, H / 2 - notes - (page.notes.empty() ? separator : 0),
                  page.notes.empty());
    carried_.clear();
    // A unit placed on this page, with its range in the flow and its position on the page. The y,
    // notes, noteCount and carryCount values are those from before it was placed, which lets the
    // widow and orphan step take it back.
    struct Placed {
        int flow, unit;
        double from, to, pageY, y, notes, cut;
        size_t noteCount, carryCount;
    };
    std::vector<Placed> placed;
    const auto unitAt = [&](int f, int u) -> const TRVLayoutUnit& {
        return flows_[size_t(f)]->Units()[size_t(u)];
    };
    // Finds the first and last unit of the block that unit u belongs to. It relies on the units of
    // a block lying next to each other in the list.
    const auto blockUnits = [&](int f, int u, int& first, int& last) {
        const auto& units = flows_[size_t(f)]->Units();
        first = u;
        while (first > 0 && units[size_t(first - 1)].Block == units[size_t(u)].Block) --first;
        last = u;
        while (last + 1 < int(units.size()) &&
               units[size_t(last + 1)].Block == units[size_t(u)].Block)
            ++last;
    };
    // Measured from the first top to the last bottom, so gaps between units count: tops 1000 and
    // 1600 with a last height of 200 give 800.
    const auto blockHeight = [&](int f, int first, int last) {
        const auto& units = flows_[size_t(f)]->Units();
        return units[size_t(last)].Top + units[size_t(last)].Height - units[size_t(first)].Top;
    };
    while (flow_ < int(flows_.size())) {
        const auto& units = flows_[size_t(flow_)]->Units();
        if (unit_ >= int(units.size())) {
            // The next flow goes on at the same y, so endnotes follow the main text on the same
            // page without a break.
            ++flow_;
            unit_ = 0;
            cut_ = 0;
            continue;
        }
        const TRVDocLayout& flow = *flows_[size_t(flow_)];
        const TRVLayoutUnit& u = units[size_t(unit_)];
        // Each rule below that would move a unit to the next page spares the first unit of a page;
        // without that, a unit that never fits would produce empty pages without end.
        const bool empty = placed.empty();
        if (!empty && cut_ == 0 && u.PageBreakBefore) break;
        // A table continued from an earlier page repeats its heading rows first.
        if (empty && !u.HeadingRow) {
            const std::vector<int> heads = flows_[size_t(flow_)]->HeadingUnits(u.Block);
            // The test is true once the table's last heading row is behind, that is, on a page
            // that starts among its body rows.
            if (!heads.empty() && unit_ > heads.back()) {
                const double hh = blockHeight(flow_, heads.front(), heads.back());
                // Heading rows that take half the page or more are not repeated, which leaves room
                // for the rows they head.
                if (hh < H / 2) {
                    page.headings.push_back({flow_, u.Block, int(heads.size()), y});
                    y += hh;
                }
            }
        }
        int first = 0, last = 0;
        blockUnits(flow_, unit_, first, last);
        if (!empty && cut_ == 0 && unit_ == first) {
            // Keep lines together: the whole block on the next page when it fits there.
            const double bh = blockHeight(flow_, first, last);
            // With H 9000, no notes, y 7000 and a block of 3000, the end would be at 10000, so the
            // block moves. A block taller than a whole page is let through and splits, as moving
            // it would gain nothing.
            if (u.KeepTogether && bh <= H && y + bh > H - notes) break;
            // Keep with next: the chain of kept blocks and the first unit after it.
            double chain = 0;
            // f and l are the first and last unit of the block being looked at. The mark to keep
            // with the next block sits on a block's last unit, so the walk tests l and moves on by
            // whole blocks.
            int f = first, l = last;
            bool kept = false;
            while (unitAt(flow_, l).KeepWithNext && l + 1 < int(units.size())) {
                chain += blockHeight(flow_, f, l);
                kept = true;
                f = l + 1;
                int ff = 0;
                blockUnits(flow_, f, ff, l);
            }
            if (kept) {
                // Of the block that ends the chain one unit is enough. Headings of 400 and 300
                // before a line of 200 need 900, so at y 8300 on a page of 9000 they all move on.
                // A chain longer than a page is not kept.
                chain += unitAt(flow_, f).Height;
                if (chain <= H && y + chain > H - notes) break;
            }
        }
        double noteHeight = 0;
        // Reserves the full height of the unit's footnotes. When notes are already being carried
        // over, these follow them to the next page and take no room here.
        if (cut_ == 0 && carry.empty())
            for (TCustomRVItemInfo* n : flow.Footnotes(u))
                if (TRVDocLayout* l = FootnoteLayout(n)) noteHeight += l->Height();
        if (noteHeight > 0 && page.notes.empty()) noteHeight += separator;
        // What is left of the unit after the parts shown on earlier pages.
        const double uh = u.Height - cut_;
        // Room for the footnotes when the line stays on this page; at least the first line of
        // its first footnote goes with it.
        const double noteRoom = H - notes - y - uh - (page.notes.empty() ? separator : 0);
        TRVDocLayout* firstNote =
            noteHeight > 0 ? FootnoteLayout(flow.Footnotes(u).front()) : nullptr;
        if (noteHeight > 0 && y + uh + noteHeight > H - notes + 1e-6 && firstNote && noteRoom > 0 &&
            NoteLinesEnd(*firstNote, 0, noteRoom) > 0) {
            // The line fits but not all of its footnotes: they start in the room left and
            // run on to the next page.
            placed.push_back({flow_, unit_, u.Top, u.Top + u.Height, y, y, notes, 0,
                              page.notes.size(), carry.size()});
            y += uh;
            // The room is worked out afresh for each note, because placeNote raises notes. As soon
            // as one does not fit whole, the following ones are carried over.
            for (TCustomRVItemInfo* n : flow.Footnotes(u))
                placeNote(n, 0, H - notes - y - (page.notes.empty() ? separator : 0), false);
            cut_ = 0;
            if (flow_ == 0)
                for (int item : flow.Boxes(u)) page.boxes.push_back(PlaceBox(item, y, H));
            ++unit_;
            continue;
        }
        if (y + uh + noteHeight > H - notes + 1e-6) {
            // A row that may split is cut when more than a quarter of the page is free; with less,
            // it starts on the next page. On a page of 12000 a row with 3500 left is cut, with
            // 2500 left it moves.
            if (empty || (u.RowSplits && H - notes - y > H / 4)) {
                // Taller than the room (or a row that may split): cut at the foot.
                const double take = std::max(1.0, H - notes - y);
                if (take >= uh) {
                    // Only its footnotes do not fit: they are cut instead.
                } else {
                    placed.push_back({flow_, unit_, u.Top + cut_, u.Top + cut_ + take, y, y, notes,
                                      cut_, page.notes.size(), carry.size()});
                    // cut_ grows from page to page: a unit of 20000 on pages of 9000 shows 9000,
                    // 9000 and then the last 2000, after which it is reset.
                    cut_ += take;
                    y += take;
                    break;
                }
            } else {
                if (u.WidowOrphan && cut_ == 0 && last > first) {
                    // Counts the lines of this block already on the page; lines on earlier pages
                    // do not matter here.
                    int onPage = 0;
                    for (const Placed& p : placed)
                        if (p.flow == flow_ && p.unit >= first && p.unit < unit_) ++onPage;
                    int back = 0;
                    if (onPage == 1)
                        back = 1;  // an orphan: the block starts on the next page
                    else if (unit_ == last && onPage >= 2)
                        back = onPage >= 3 ? 1 : 2;  // a widow: a line goes along with it
                    // Something stays on the page, so pagination always moves on.
                    if (back > 0 && back < int(placed.size())) {
                        for (int k = 0; k < back; ++k) {
                            const Placed& p = placed.back();
                            // Going back to the state saved with the unit also withdraws the
                            // footnotes it added, both those placed and those carried, so that
                            // they come again with their line on the next page.
                            unit_ = p.unit;
                            y = p.y;
                            notes = p.notes;
                            page.notes.resize(p.noteCount);
                            carry.resize(p.carryCount);
                            placed.pop_back();
                        }
                    }
                }
                break;
            }
        }
        placed.push_back({flow_, unit_, u.Top + cut_, u.Top + u.Height, y, y, notes, cut_,
                          page.notes.size(), carry.size()});
        y += uh;
        if (cut_ == 0) {
            for (TCustomRVItemInfo* n : flow.Footnotes(u)) {
                // Notes are appended after those already carried, so they keep the order of their
                // references.
                if (!carry.empty()) {
                    carry.emplace_back(n, 0);
                } else if (TRVDocLayout* l = FootnoteLayout(n)) {
                    page.notes.push_back({n, 0, 0, l->Height()});
                }
            }
            // PlaceBox looks the item up in the main document; item numbers of an endnote's flow
            // belong to another document and would name the wrong item.
            if (flow_ == 0)
                for (int item : flow.Boxes(u)) page.boxes.push_back(PlaceBox(item, y, H));
        }
        notes += noteHeight;
        cut_ = 0;
        ++unit_;
    }
    // Contiguous units become one piece each.
    for (const Placed& p : placed) {
        page.units.emplace_back(p.flow, p.unit);
        // A piece can be drawn in one go because its units touch in the flow. A gap between units
        // or a change of flow starts a new piece with its own position on the page.
        if (!page.pieces.empty() && page.pieces.back().flow == p.flow &&
            std::abs(page.pieces.back().to - p.from) < 1e-6) {
            page.pieces.back().to = p.to;
        } else {
            page.pieces.push_back({p.flow, p.from, p.to, p.pageY});
        }
    }
    // Footnotes at the foot, under the separator.
    double noteY = H;
    // Stacked from the bottom up: on a page of 9000, notes of 300 and 500 start at 8200 and 8500,
    // and notesTop becomes 8200.
    for (auto it = page.notes.rbegin(); it != page.notes.rend(); ++it) {
        noteY -= it->to - it->from;
        it->pageY = noteY;
    }
    page.notesTop = noteY;
    // The page is not in the list yet, hence the + 1 for numbers that start at 1. Pieces are
    // appended in the order of the document, which the binary search in GetPageNo depends on.
    for (const Piece& piece : page.pieces)
        if (piece.flow == 0) mainPieces_.push_back({piece.from, piece.to, int(pages_.size()) + 1});
    pages_.push_back(std::move(page));
    carried_ = std::move(carry);
    // Passing over empty flows now, and not just on the next call, keeps the result from promising
    // a page with nothing on it.
    while (flow_ < int(flows_.size()) && unit_ >= int(flows_[size_t(flow_)]->Units().size())) {
        ++flow_;
        unit_ = 0;
        cut_ = 0;
    }
    return !Finished();
}

// The first item of a page whose start does not hang on what lies before it, or -1. Anything that
// ties the page to its neighbours or goes beyond plain text gives -1: floating pictures, repeated
// headings, footnotes, boxes, a start in an endnote, or a start inside a block.
int TRVReportHelper::PageStartItem(int pageNo) const {
    if (!layout_ || layout_->HasFloats() || pageNo < 1 || pageNo > PagesCount()) return -1;
    const Page& page = pages_[size_t(pageNo - 1)];
    if (page.units.empty() || page.pieces.empty() || !page.headings.empty() ||
        !page.notes.empty() || !page.boxes.empty())
        return -1;
    const auto [flow, unit] = page.units.front();
    const auto& units = layout_->Units();
    if (flow != 0 || unit < 0 || unit >= int(units.size())) return -1;
    const TRVLayoutUnit& u = units[size_t(unit)];
    // Pagination looks ahead only through the blocks kept with their next ones: a block before
    // that is not kept ends what the pages before may depend on.
    if (u.Index != 0 || std::abs(page.pieces.front().from - u.Top) > 1e-6) return -1;
    // A block kept with this one could have been moved here by the look-ahead, so the page would
    // not be an independent start.
    if (unit > 0 && units[size_t(unit - 1)].KeepWithNext) return -1;
    return layout_->BlockFirstItem(u.Block);
}

// Both are in pixels with the page's corner as origin. Boxes are placed while pages are formed, so
// this has to be called before FormatNextPage for the margins to count.
void TRVReportHelper::SetPageGeometry(const QRectF& textArea, const QSizeF& page) {
    textArea_ = textArea;
    page_ = page;
}

// Works out a box's frame in layout units from the corner of the text area. Each axis first gets
// an anchor range, then a size and then a position in that range. The content is laid out on the
// way, because the height may follow from it.
TRVReportHelper::Box TRVReportHelper::PlaceBox(int item, double lineTop, double pageHeight) {
    auto* note = static_cast<TRVSidenoteItemInfo*>(doc_->GetItem(item));
    const TRVBoxProperties& bp = note->BoxProperties;
    const TRVBoxPosition& pos = note->BoxPosition;
    const double L = RVToLayout(*doc_->GetRVStyle(), 1), k = Scale();
    // The page and its margins around the text area, in layout units from its corner.
    const bool known = page_.isValid() && textArea_.isValid();
    // Without a page geometry the page is taken to be the text area itself, so the margins come
    // out empty.
    const double left = known ? textArea_.left() * k : 0, top = known ? textArea_.top() * k : 0;
    const double pageW = known ? page_.width() * k : width_;
    const double pageH = known ? page_.height() * k : pageHeight;
    const QRectF ref = layout_->ItemRect(doc_, item);
    double ax0 = 0, ax1 = width_;
    switch (pos.HorizontalAnchor) {
        case 0:
            // The range of a character has no width: alignment then puts the box's left edge,
            // centre or right edge at the character.
            ax0 = ax1 = ref.left();
            break;  // the character
        case 1:
            // The page lies around the text area, so its left edge is negative: with a margin of
            // one inch it is at -1152.
            ax0 = -left, ax1 = pageW - left;
            break;  // the page
        case 3:
        case 5:
            ax0 = -left, ax1 = 0;
            break;  // the left (inner) margin
        case 4:
        case 6:
            ax0 = width_, ax1 = pageW - left;
            break;  // the right (outer) margin
        default:
            break;  // the main text area
    }
    double ay0 = lineTop, ay1 = lineTop;
    switch (pos.VerticalAnchor) {
        case 2:
            ay0 = -top, ay1 = pageH - top;
            break;
        case 3:
            ay0 = 0, ay1 = pageHeight;
            break;
        case 4:
            ay0 = -top, ay1 = 0;
            break;
        case 5:
            ay0 = pageHeight, ay1 = pageH - top;
            break;
        default:
            break;  // the line or the paragraph
    }
    // Type 0 is a length in the style's units; the others are thousandths of a percent of the
    // span, so 50000 of a span of 11520 is 5760.
    const auto relative = [](int type, int value, double absUnit, double span) {
        return type == 0 ? value * absUnit : span * value / 100000.0;
    };
    const double w = std::max(L, relative(bp.WidthType, bp.Width, L,
                                          bp.WidthType == 1   ? pageW
                                          : bp.WidthType == 2 ? width_
                                                              : ax1 - ax0));
    Box box;
    box.item = item;
    box.padL = bp.PaddingLeft * L + bp.BorderWidth * L;
    box.padT = bp.PaddingTop * L + bp.BorderWidth * L;
    const double padR = bp.PaddingRight * L + bp.BorderWidth * L;
    const double padB = bp.PaddingBottom * L + bp.BorderWidth * L;
    // This should be the note's first request for a layout, since it fixes the width; drawing
    // later gets the same layout without naming one.
    TRVDocLayout* content = FootnoteLayout(note, std::max(L, w - box.padL - padR));
    const double contentH = content ? content->Height() : 0;
    // Height type 5 fits the box to its content; the other types set the height on their own, with
    // one style unit as the least.
    const double h = bp.HeightType == 5
                         ? contentH + box.padT + padB
                         : std::max(L, relative(bp.HeightType, bp.Height, L,
                                                bp.HeightType == 1 ? pageH : pageHeight));
    // Kind 1 is an offset in style units and kind 2 a share of the range in thousandths of a
    // percent; otherwise alignment decides. A box of 3000 in a range from 0 to 9000 starts at 3000
    // when centred and at 6000 when aligned to the end.
    const auto place = [](int kind, int align, int offset, double a0, double a1, double size,
                          double unit) {
        if (kind == 1) return a0 + offset * unit;
        if (kind == 2) return a0 + (a1 - a0) * offset / 100000.0;
        return align == 1 ? (a0 + a1 - size) / 2 : align == 2 ? a1 - size : a0;
    };
    const double x = place(pos.HorizontalPositionKind, pos.HorizontalAlignment,
                           pos.HorizontalOffset, ax0, ax1, w, L);
    const double y =
        place(pos.VerticalPositionKind, pos.VerticalAlignment, pos.VerticalOffset, ay0, ay1, h, L);
    box.rect = QRectF(x, y, w, h);
    // The free height inside the padding goes above the content, half of it or all. For a box
    // fitted to its content it comes to 0.
    box.contentY = bp.ContentVAlign == 1   ? (h - box.padT - padB - contentH) / 2
                   : bp.ContentVAlign == 2 ? h - box.padT - padB - contentH
                                           : 0;
    return box;
}

// Gives all remaining pages the same height. The loop ends because each call places or cuts at
// least something.
void TRVReportHelper::FormatPages(double height) {
    while (FormatNextPage(height)) {
    }
}

// Draws the body of a page, numbered from 1, with the text area's corner at (x, y) in pixels; a
// number out of range draws nothing. The painter is scaled so that the layouts draw in their own
// units. Repeated headings come first, then the text, the footnotes and, on top, the boxes.
void TRVReportHelper::DrawPageAt(QPainter& p, double x, double y, int pageNo,
                                 const TRVDrawOptions& options) const {
    if (pageNo < 1 || pageNo > int(pages_.size())) return;
    const Page& page = pages_[size_t(pageNo - 1)];
    const double k = Scale();
    TRVDrawOptions o = options;
    o.Context = context_;
    o.Context.PageNo = pageNo;
    o.Context.Printing = true;
    // Event positions are then relative to the text area's corner. The wrappers below turn them
    // from layout units into pixels and call both the helper's handler and the caller's.
    o.DrawPoint = QPointF();
    if (OnDrawCheckpoint || options.OnCheckpointDrawn)
        o.OnCheckpointDrawn = [&](const QString& name, const QString& tag, double at) {
            if (OnDrawCheckpoint) OnDrawCheckpoint(name, tag, at / k);
            if (options.OnCheckpointDrawn) options.OnCheckpointDrawn(name, tag, at / k);
        };
    if (OnDrawHyperlink || options.OnHyperlinkDrawn)
        o.OnHyperlinkDrawn = [&](const QRectF& r, TCustomRVData* data, int item) {
            const QRectF px(r.x() / k, r.y() / k, r.width() / k, r.height() / k);
            if (OnDrawHyperlink) OnDrawHyperlink(px, data, item);
            if (options.OnHyperlinkDrawn) options.OnHyperlinkDrawn(px, data, item);
        };
    p.save();
    p.translate(x, y);
    p.scale(1 / k, 1 / k);
    if (!page.headings.empty()) {
        TRVDrawOptions again = o;
        again.Repeated = true;
        for (const Heading& h : page.headings)
            flows_[size_t(h.flow)]->DrawRows(p, QPointF(), h.block, 0, h.rows, h.pageY, again);
    }
    for (const Piece& piece : page.pieces) {
        p.save();
        // The clip is exact in height, so lines of neighbouring pages stay hidden, but reaches a
        // text width beyond each side, so content hanging into the margins shows. Intersecting
        // keeps a clip the caller has set.
        p.setClipRect(QRectF(-width_, piece.pageY, 3 * width_, piece.to - piece.from),
                      Qt::IntersectClip);
        // The origin is moved up by what earlier pages showed: a piece from 18000 at the top of a
        // page is drawn with its flow's origin at -18000.
        flows_[size_t(piece.flow)]->Draw(p, QPointF(0, piece.pageY - piece.from), piece.from,
                                         piece.to, o);
        p.restore();
    }
    // Tagged drawing: the notes and boxes are structure elements of their own, the rule above
    // the notes and the boxes' frames artifacts.
    pagerecord::TPageRecorder* tags =
        o.Tagged && !o.EventsOnly ? pagerecord::RecorderOf(p) : nullptr;
    const auto artifact = [&](bool begin) {
        if (tags)
            tags->AddMark({begin ? pagerecord::Mark::Artifact : pagerecord::Mark::End, {}, {}});
    };
    const auto inElement = [&](const char* type, const void* item) {
        TRVDrawOptions in = o;
        // The item's address serves as key, so the parts of a note on two pages name the same
        // element. An object of this kind has an even address, so setting the low bit keeps keys
        // distinct and never 0.
        if (tags) in.TagPath.push_back({type, quint64(quintptr(item)) | 1});
        return in;
    };
    if (!page.notes.empty()) {
        if (!o.EventsOnly) {
            artifact(true);
            p.setPen(QPen(Qt::black, 12));
            // Halfway up the 192 units reserved above the notes; the rule is a third of the text
            // width long.
            const double sy = page.notesTop - 16 * 6;
            p.drawLine(QPointF(0, sy), QPointF(width_ / 3, sy));
            artifact(false);
        }
        for (const Note& n : page.notes)
            if (TRVDocLayout* l = const_cast<TRVReportHelper*>(this)->FootnoteLayout(n.item)) {
                p.save();
                // A note that runs on is laid out whole, and the clip shows just this page's part
                // of it.
                p.setClipRect(QRectF(-width_, n.pageY, 3 * width_, n.to - n.from),
                              Qt::IntersectClip);
                l->Draw(p, QPointF(0, n.pageY - n.from), n.from, n.to, inElement("Note", n.item));
                p.restore();
            }
    }
    // Sidenotes and text boxes over the text, which they do not move.
    for (const Box& b : page.boxes) {
        auto* note = static_cast<TRVSidenoteItemInfo*>(doc_->GetItem(b.item));
        const TRVBoxProperties& bp = note->BoxProperties;
        const double L = RVToLayout(*doc_->GetRVStyle(), 1);
        // Colours hold red in the low byte, then green, then blue, so 255 is pure red. An invalid
        // colour stands for no fill.
        QColor fill = o.EventsOnly           ? QColor()
                      : bp.Color == clWindow ? QColor(Qt::white)
                      : bp.Color == clNone   ? QColor()
                                             : QColor(bp.Color & 0xFF, (bp.Color >> 8) & 0xFF,
                                                      (bp.Color >> 16) & 0xFF);
        artifact(true);
        if (fill.isValid() && bp.Opacity > 0) p.fillRect(b.rect, fill);
        if (bp.BorderStyle != 0 && bp.BorderWidth > 0 && !o.EventsOnly) {
            const QColor c = bp.BorderColor < 0
                                 ? QColor(Qt::black)
                                 : QColor(bp.BorderColor & 0xFF, (bp.BorderColor >> 8) & 0xFF,
                                          (bp.BorderColor >> 16) & 0xFF);
            const double w = bp.BorderWidth * L;
            p.setPen(QPen(c, w));
            p.setBrush(Qt::NoBrush);
            // The pen is centred on its path, so the path is moved in by half the width: a border
            // of 24 covers the outer 24 units of the frame, which the padding already allows for.
            p.drawRect(b.rect.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
        artifact(false);
        if (TRVDocLayout* l = const_cast<TRVReportHelper*>(this)->FootnoteLayout(note))
            l->Draw(p, b.rect.topLeft() + QPointF(b.padL, b.padT + b.contentY), 0, 0,
                    inElement("Div", note));
    }
    p.restore();
}

// Draws the main document in one column without page breaks. Endnotes, the footnotes' area and
// boxes belong to pages and are not drawn here.
void TRVReportHelper::DrawAll(QPainter& p, double x, double y,
                              const TRVDrawOptions& options) const {
    if (!layout_) return;
    const double k = Scale();
    TRVDrawOptions o = options;
    o.Context = context_;
    p.save();
    p.translate(x, y);
    p.scale(1 / k, 1 / k);
    layout_->Draw(p, QPointF(), 0, 0, o);
    p.restore();
}

// The page on which an item's line starts, or 0 when nothing is laid out, the main layout does not
// hold the item, or no page shows that height yet.
int TRVReportHelper::GetPageNo(const TCustomRVData* data, int itemNo) const {
    if (!layout_) return 0;
    const double top = layout_->ItemTop(data, itemNo);
    if (top < 0) return 0;
    // The document's pieces follow each other down the pages.
    const auto it = std::partition_point(mainPieces_.begin(), mainPieces_.end(),
                                         [&](const MainPiece& p) { return p.to - 1e-6 <= top; });
    // With pieces 0 to 9000 on page 1 and 9000 to 17500 on page 2, a top of 9000 is past the first
    // piece and gives page 2. The check of from rejects a height that falls between two pieces.
    return it != mainPieces_.end() && top >= it->from - 1e-6 ? it->page : 0;
}

// Looks at the document's own items and not inside tables; of several checkpoints with the name
// the first one counts. 0 means not found or not on a page.
int TRVReportHelper::GetCheckpointPage(const QString& name) const {
    for (int k = 0; k < doc_->ItemCount(); ++k) {
        const TRVCPInfo* cp = doc_->GetItem(k)->Checkpoint.get();
        if (cp && cp->Name == name) return GetPageNo(doc_, k);
    }
    return 0;
}

// The point is in pixels of the unbroken document, as DrawAll shows it, not of a page.
TRVPosition TRVReportHelper::PointToPosition(const QPointF& point) const {
    return layout_ ? layout_->PointToPosition(point * Scale()) : TRVPosition{};
}

QRectF TRVReportHelper::CaretRect(const TRVPosition& position) const {
    if (!layout_) return {};
    const QRectF r = layout_->CaretRect(position);
    const double k = Scale();
    return QRectF(r.x() / k, r.y() / k, r.width() / k, r.height() / k);
}

QRectF TRVReportHelper::ItemRect(const TCustomRVData* data, int itemNo) const {
    if (!layout_) return {};
    const QRectF r = layout_->ItemRect(data, itemNo);
    const double k = Scale();
    return QRectF(r.x() / k, r.y() / k, r.width() / k, r.height() / k);
}

// The end is the text length for a text item and 1, the place after it, for any other. An empty
// document gives item 0, which does not exist yet, so callers must not look it up unchecked.
TRVPosition TRVReportHelper::EndPosition() const {
    if (doc_->ItemCount() == 0) return {doc_, 0, 0};
    const int last = doc_->ItemCount() - 1;
    const TCustomRVItemInfo* item = doc_->GetItem(last);
    return {doc_, last, item->StyleNo >= 0 ? int(item->ItemText.size()) : 1};
}

double TRVReportHelper::DocumentHeight() const {
    return layout_ ? layout_->Height() / Scale() : 0;
}

// ---- a document at its own page parameters

namespace {

// Pixels here are 96 to the inch whatever the output resolution; a unit not listed is taken as
// inches already. 21 cm gives about 8.268.
double ToInches(double v, TRVUnits u) {
    switch (u) {
        case rvuCentimeters:
            return v / 2.54;
        case rvuMillimeters:
            return v / 25.4;
        case rvuPicas:
            return v / 6;
        case rvuPixels:
            return v / 96;
        case rvuPoints:
            return v / 72;
        default:
            return v;
    }
}

}  // namespace

TRVPrintDocument::TRVPrintDocument(TRVDocument& document, int resolution)
    : doc_(document),
      resolution_(resolution > 0 ? resolution : 96),
      helper_(std::make_unique<TRVReportHelper>(document)) {}

TRVPrintDocument::~TRVPrintDocument() = default;

QSizeF TRVPrintDocument::PageSize() const {
    const TRVDocParameters& d = doc_.RootProperties.DocParameters;
    double w = ToInches(d.PageWidth, d.Units), h = ToInches(d.PageHeight, d.Units);
    // The stored width and height are those of the upright page: 8.5 by 11 inches at 96 dpi is 816
    // by 1056, and 1056 by 816 in landscape.
    if (d.Orientation == poLandscape) std::swap(w, h);
    return QSizeF(w * resolution_, h * resolution_);
}

QRectF TRVPrintDocument::TextArea() const {
    const TRVDocParameters& d = doc_.RootProperties.DocParameters;
    const QSizeF page = PageSize();
    const double l = ToInches(d.LeftMargin, d.Units) * resolution_,
                 r = ToInches(d.RightMargin, d.Units) * resolution_,
                 t = ToInches(d.TopMargin, d.Units) * resolution_,
                 b = ToInches(d.BottomMargin, d.Units) * resolution_;
    // Margins wider than the page make the size zero or negative; Paginate checks for that before
    // it lays anything out.
    return QRectF(l, t, page.width() - l - r, page.height() - t - b);
}

QRectF TRVPrintDocument::TextArea(int pageNo) const {
    const TRVDocParameters& d = doc_.RootProperties.DocParameters;
    QRectF area = TextArea();
    // Mirroring moves the area without changing its width, so one pagination serves odd and even
    // pages. On a page 816 wide with margins of 144 left and 96 right, the area ends at 720, and
    // an even page starts it at 96.
    if (d.MirrorMargins && pageNo % 2 == 0) area.moveLeft(PageSize().width() - area.right());
    return area;
}

void TRVPrintDocument::Paginate() {
    const QSizeF page = PageSize();
    const QRectF area = TextArea();
    if (!(page.width() > 0) || !(page.height() > 0) || !(area.width() > 0) || !(area.height() > 0))
        throw ERVPageSizeError(
            QStringLiteral("The page has no room for text: page %1, text area %2")
                .arg(SizeText(page.width(), page.height()), SizeText(area.width(), area.height())));
    // A page count shown in the text is measured with the previous pass's count; the pages are
    // made once more when the final count changes a line.
    const bool counts = Holds(doc_, rvsPageCount);
    int count = 0;
    // A document of 12 pages is first measured with count 0 and then with 12, and stops when the
    // second pass gives 12 again. Four passes bound the case where the count and the line breaks
    // keep changing each other; the last pass then stands.
    for (int pass = 0; pass < 4; ++pass) {
        helper_->Init(resolution_, area.width(), count);
        helper_->SetPageGeometry(area, page);
        helper_->FormatPages(area.height());
        // Footnotes numbered by page are made once more with their numbers.
        const bool renumbered = helper_->NumberFootnotesByPage();
        if ((!counts || helper_->PagesCount() == count) && !renumbered) break;
        count = counts ? helper_->PagesCount() : 0;
    }
}

int TRVPrintDocument::PageCount() const {
    return helper_->PagesCount();
}

// Lays out and draws a header or footer afresh for each page, since its page number may change its
// lines. For a header top is its upper edge, for a footer its lower edge. A null or empty band
// draws nothing.
void TRVPrintDocument::DrawBand(QPainter& p, TCustomRVData* band, int pageNo, double top,
                                bool footer, const QRectF& area, const TRVDrawOptions& o) const {
    if (!band || band->ItemCount() == 0) return;
    const double k = kRVLayoutDpi / resolution_;
    TRVDisplayContext ctx;
    ctx.PixelsPerInch = int(kRVLayoutDpi);
    ctx.PageNo = pageNo;
    ctx.PageCount = PageCount();
    ctx.Report = true;
    ctx.Printing = true;
    // A header or footer is formatted as one page with the page's numbers.
    RVUpdateSeqNumbers(*band);
    TRVDocLayout layout(*band, *doc_.GetRVStyle());
    layout.Format(area.width() * k, ctx);
    TRVDrawOptions opts = o;
    opts.Context = ctx;
    p.save();
    // A footer grows upwards: its height, turned back into pixels, is taken off the lower edge.
    const double y = footer ? top - layout.Height() / k : top;
    p.translate(area.left(), y);
    p.scale(1 / k, 1 / k);
    layout.Draw(p, QPointF(), 0, 0, opts);
    p.restore();
}

// Draws a whole page with the painter's origin at the page's corner, in pixels. Paginate must have
// run: without pages the body stays empty.
void TRVPrintDocument::DrawPage(QPainter& p, int pageNo, const TRVDrawOptions& o) const {
    const TRVDocParameters& d = doc_.RootProperties.DocParameters;
    const QRectF area = TextArea(pageNo);
    const QSizeF page = PageSize();
    helper_->DrawPageAt(p, area.left(), area.top(), pageNo, o);
    const double headerY = ToInches(d.HeaderY, d.Units) * resolution_;
    const double footerY = page.height() - ToInches(d.FooterY, d.Units) * resolution_;
    TCustomRVData* header = nullptr;
    TCustomRVData* footer = nullptr;
    if (haveBands_) {
        // The first page's and the even pages' own bands where the report has them.
        const auto pick = [&](TCustomRVData* normal, TCustomRVData* first, TCustomRVData* even) {
            // The first page's band goes before the others, and a missing special band falls back
            // to the normal one. The title page setting is not looked at when bands were given.
            if (pageNo == 1 && first) return first;
            if (pageNo % 2 == 0 && even) return even;
            return normal;
        };
        header = pick(bands_.Header, bands_.FirstPageHeader, bands_.EvenPagesHeader);
        footer = pick(bands_.Footer, bands_.FirstPageFooter, bands_.EvenPagesFooter);
    } else if (!(d.TitlePage && pageNo == 1)) {  // the title page shows no header or footer
        header = doc_.RootProperties.Header.get();
        footer = doc_.RootProperties.Footer.get();
    }
    DrawBand(p, header, pageNo, headerY, false, area, o);
    DrawBand(p, footer, pageNo, footerY, true, area, o);
}

QImage TRVPrintDocument::PageImage(int pageNo) const {
    const QSizeF size = PageSize();
    QImage image(size.toSize(), QImage::Format_ARGB32);
    // Images store dots per metre: 96 dpi divided by 0.0254 is 3779.5, rounded to 3780.
    image.setDotsPerMeterX(int(std::lround(resolution_ / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(resolution_ / 0.0254)));
    // A new QImage holds undefined pixels, and the page itself paints no background.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawPage(p, pageNo);
    // Painting has to be finished before the image is handed out.
    p.end();
    return image;
}

pagerecord::TPageRecord TRVPrintDocument::PageRecord(int pageNo, bool withComments) const {
    pagerecord::TPageRecorder recorder(PageSize(), resolution_);
    {
        // The inner block ends the painter before Take collects the record.
        QPainter p(&recorder);
        TRVDrawOptions o;
        o.WriteComments = withComments;
        DrawPage(p, pageNo, o);
    }
    return recorder.Take();
}

}  // namespace fxn
