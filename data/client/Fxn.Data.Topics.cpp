// The topic tree of the open project.
#include "data/client/Fxn.Data.Topics.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <QHash>
#include <QSet>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "platform/container/Exception.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.TopicsContent.h"
#include "platform/container/Container.h"
#include "richtext/RVSafeText.h"

namespace fxn {

using dataset::TDAMemTable;

namespace {

// Column names of the topic table. Reads and writes of one topic go by these names, while LoadTree
// and the loops over many rows turn them into field indexes once, before the loop.
const QString fId = QStringLiteral("idtopics");
const QString fParent = QStringLiteral("idparent");
const QString fOrder = QStringLiteral("order");
const QString fKind = QStringLiteral("kind");
const QString fCaption = QStringLiteral("caption");
const QString fDescription = QStringLiteral("description");
const QString fUrlLink = QStringLiteral("urllink");
const QString fUrlFile = QStringLiteral("urlfile");
const QString fHeaderText = QStringLiteral("headertext");
const QString fHeaderKind = QStringLiteral("headerkind");
const QString fFooterText = QStringLiteral("footertext");
const QString fFooterKind = QStringLiteral("footerkind");
const QString fHelpId = QStringLiteral("helpid");
const QString fHelpContext = QStringLiteral("helpcontext");
const QString fVisibility = QStringLiteral("visibility");
const QString fIconIndex = QStringLiteral("iconindex");
const QString fStatus = QStringLiteral("idstatus");
const QString fCreated = QStringLiteral("datecreated");
const QString fModified = QStringLiteral("datemodified");

QString rootId() {
    return QString::fromLatin1(kFxnRootTopicId);
}
// The parent id that ends a valid chain of parents. Level accepts a topic only when its chain
// arrives here, and Next and CreateMultipleTopics stop climbing when they meet it, so the row of
// the project topic has to carry it as its parent.
QString markerId() {
    return QString::fromLatin1(kFxnRootsParentId);
}

// Null and a stored 0 are told apart here only through aNull: the getters of order and icon index
// pass -1 for it, those of kind, visibility and help context pass 0.
int number(const QVariant& v, int aNull) {
    return FxnIsNull(v) ? aNull : v.toInt();
}
// Keeps the low eight bits, so the kind and visibility setters store 0 to 255 whatever they are
// given: 257 becomes 1 and -1 becomes 255.
int lowByte(int v) {
    return v & 0xFF;
}
}  // namespace

namespace {
// The numbers `aKey` may end in as a candidate: each tail of its trailing digits without a
// leading zero, with the length of the text before it.
template <class Visit>
void numberedTails(const QString& aKey, Visit&& visit) {
    // Steps back over the ASCII digits at the end; start ends up at the first of them, or at the
    // size of the key when there are none, and then nothing is visited.
    qsizetype start = aKey.size();
    while (start > 0 && aKey[start - 1] >= QLatin1Char('0') && aKey[start - 1] <= QLatin1Char('9'))
        --start;
    // At most the last ten digits are tried, since an int has no more. For "topic105" the visits
    // are (5, 105) and (7, 5); the tail "05" is left out because a candidate is made with
    // QString::number, which writes no leading zero.
    for (qsizetype at = std::max(start, aKey.size() - 10); at < aKey.size(); ++at)
        if (aKey[at] != QLatin1Char('0')) visit(at, aKey.mid(at).toInt());
}
}  // namespace

void TFxnHelpIdRanges::Clear() {
    FWhole.clear();
    FCut.clear();
}

// Called with a folded help id that no row holds any longer. A range claims that every number
// inside it is taken, so a freed number makes the range of its stem untrue and it has to go.
// Releasing "topic12" drops the ranges of both "topic" (number 12) and "topic1" (number 2), as
// either stem could have made that id.
void TFxnHelpIdRanges::Released(const QString& aFoldedHelpId) {
    if (FWhole.isEmpty() && FCut.isEmpty()) return;
    bool numbered = false;
    numberedTails(aFoldedHelpId, [&](qsizetype at, int) {
        numbered = true;
        FWhole.remove(aFoldedHelpId.left(at));
    });
    // A range in FCut belongs to a stem that was shortened to make room for the digits, so the
    // text before the number no longer tells which stem it came from. All of them are dropped,
    // which costs a new scan but cannot leave an untrue range behind.
    if (numbered) FCut.clear();
}

QString FxnUniqueHelpId(const QString& aFilteredBase,
                        const std::function<bool(const QString&)>& isTaken) {
    return FxnUniqueHelpId(aFilteredBase, isTaken, nullptr, {});
}

// Returns the base itself when it is free, otherwise the stem with the first free number after the
// one the base ends in: "Intro" taken leads to "Intro1", "Intro7" taken leads to "Intro8".
// aRanges, which may be null, remembers runs of taken numbers between calls so that the thousandth
// topic of one caption does not test a thousand ids. aFreed lists folded ids that rows still hold
// but that count as free for this call.
QString FxnUniqueHelpId(const QString& aFilteredBase,
                        const std::function<bool(const QString&)>& isTaken,
                        TFxnHelpIdRanges* aRanges, const QStringList& aFreed) {
    QString base = aFilteredBase;
    if (base.trimmed().isEmpty()) base = FxnTr("Newtopic");
    base = base.left(kFxnHelpIdLength);
    if (!isTaken(base)) return base;
    int n = GetTrailingNumber(base);
    QString stem = base;
    // A negative result stands for no trailing number, and counting then starts at 1 with the
    // whole base as stem. Otherwise only as many characters are cut off as the number has when
    // printed, so zeros in front of it stay part of the stem.
    if (n < 0)
        n = 0;
    else
        stem.chop(QString::number(n).size());
    // The stem gives way to the digits when both would exceed kFxnHelpIdLength, so a candidate
    // keeps within the limit however large the number grows.
    auto candidateOf = [&](int aNumber) {
        const QString digits = QString::number(aNumber);
        return stem.left(kFxnHelpIdLength - digits.size()) + digits;
    };
    // Lower end of the range to be remembered: the numbers above it and below the one finally
    // found were all seen taken.
    int after = n;
    if (aRanges) {
        // Ranges are keyed by the folded stem because ids that differ only in case clash. A range
        // found under the key is still used only if it was made for the same spelling of the stem.
        const QString folded = stem.toCaseFolded();
        bool cut = false;
        auto known = aRanges->FWhole.constFind(folded);
        if (known == aRanges->FWhole.cend()) {
            known = aRanges->FCut.constFind(folded);
            cut = known != aRanges->FCut.cend();
        }
        // The range helps only when the number to start from lies within it. With After 0 and
        // Before 6, the numbers 1 to 5 are known to be taken; a start at 6 or later gains nothing
        // from it.
        if (known != aRanges->FWhole.cend() && known != aRanges->FCut.cend() &&
            known->Stem == stem && known->After <= n && n < known->Before) {
            // A freed id inside the range is the first free one there.
            int freed = known->Before;
            bool usable = true;
            // The ranges know nothing of aFreed, as the rows still hold those ids. The smallest
            // freed number above n and inside the range is looked for; with a range up to 6, n 0
            // and "topic3" freed, the answer is the candidate with 3. For a cut range the stem of
            // a freed id cannot be compared, so any numbered freed id makes this call scan from n
            // instead.
            for (const QString& f : aFreed)
                numberedTails(f, [&](qsizetype at, int m) {
                    if (cut)
                        usable = false;
                    else if (m > n && m < freed && f.left(at) == folded)
                        freed = m;
                });
            if (usable) {
                // Returned without touching the range: the row holds the freed id until it is
                // posted, and if the id is then given up for good, Released drops the range.
                if (freed < known->Before) return candidateOf(freed);
                after = known->After;
                // One less than Before because the loop below counts up before it tests. Before
                // was free when the range was stored but may have been taken since, so it is
                // tested again.
                n = known->Before - 1;
            }
        }
    }
    QString candidate;
    do {
        ++n;
        candidate = candidateOf(n);
    } while (isTaken(candidate));
    // Replaces what was known for the stem with the range from after to the number found. Removing
    // from both tables first keeps a stem in one of them only, as it moves from FWhole to FCut
    // once its number has too many digits to fit.
    if (aRanges) {
        const QString folded = stem.toCaseFolded();
        aRanges->FWhole.remove(folded);
        aRanges->FCut.remove(folded);
        const bool cut = stem.size() + QString::number(n).size() > kFxnHelpIdLength;
        (cut ? aRanges->FCut : aRanges->FWhole).insert(folded, {stem, after, n});
    }
    return candidate;
}

// ---- the tree of all rows -----------------------------------------------------------------------

// A snapshot of the topic rows taken inside one operation: ids, parents, orders and the fields of
// the info records, with the children of every parent id in sibling order. It follows the rows'
// later posts and deletes through Apply.
class TFxnTopics::Tree {
public:
    // One topic row as the tree sees it. Nodes refer to each other by their position in nodes_, so
    // a node keeps its slot for good; a deleted row only turns Live off. Place must equal the
    // node's position in the list of its parent at all times, since Apply removes by it and
    // Sibling steps from it.
    struct Node {
        QString Id;
        QString Parent;
        bool HasOrder = false;
        int Order = 0;
        TFxnTopicsInfo Info;
        int RecId = 0;
        qint64 Seq = 0;  // the row's place in table order
        bool Live = true;
        int Place = 0;  // among its siblings
    };
    // Where the fields of a topic row are.
    struct Fields {
        std::size_t Id, Parent, Order, Caption, HelpId, HelpContext, Kind, Visibility;
    };

    void Reserve(int aCount) {
        nodes_.reserve(static_cast<std::size_t>(aCount));
        index_.reserve(aCount);
        byRow_.reserve(static_cast<std::size_t>(aCount) + 1);
    }
    // Registers the row by topic id and by record id but does not yet enter it among the children
    // of its parent. That is left to Finish, which has to be called once after the last Add; a
    // second call would list each child twice.
    void Add(const dataset::TDAMemRow& aRow, const Fields& aFields) {
        levels_.clear();
        const int i = static_cast<int>(nodes_.size());
        nodes_.push_back(NodeOf(aRow, aFields));
        index_.insert(nodes_.back().Id, i);
        SetNodeOfRow(aRow.RecId, i);
        ++live_;
    }
    // Sorts every list of children by order (none first), equal orders in table order.
    void Finish() {
        // Children are grouped by the parent id written in the row, whether or not a row with that
        // id exists, so a topic whose parent is missing still has siblings and a place.
        for (int i = 0; i < static_cast<int>(nodes_.size()); ++i)
            kids_[nodes_[static_cast<std::size_t>(i)].Parent].push_back(i);
        for (auto it = kids_.begin(); it != kids_.end(); ++it) {
            std::sort(it->begin(), it->end(), [this](int a, int b) { return Before(a, b); });
            Renumber(*it, 0);
        }
    }
    // The rows posted or deleted since the snapshot, each moved to where it belongs now.
    void Apply(const std::vector<dataset::TDAChangedRow>& aChanged, const Fields& aFields) {
        // Any change may alter depths further down, so the kept answers of Level are dropped as a
        // whole.
        levels_.clear();
        for (const dataset::TDAChangedRow& c : aChanged) {
            int i = NodeOfRow(c.Row->RecId);
            if (i >= 0) {
                // The row is taken out of its list by the old parent and place before its node is
                // overwritten. In the other order the list would no longer be sorted by what its
                // nodes say, and the binary search below relies on that.
                Node& old = nodes_[static_cast<std::size_t>(i)];
                std::vector<int>& siblings = kids_[old.Parent];
                siblings.erase(siblings.begin() + old.Place);
                Renumber(siblings, static_cast<std::size_t>(old.Place));
                // Another row may carry the same topic id and own the index entry by now, for
                // instance one handled earlier in this same run, so the entry is removed only if
                // it still points to this node.
                if (index_.value(old.Id, -1) == i) index_.remove(old.Id);
                old.Live = false;
                --live_;
                if (!c.Live) continue;
                // NodeOf returns a node with Live on, which undoes the line above for a row that
                // was changed rather than deleted; live_ is counted up again below.
                old = NodeOf(*c.Row, aFields);
            } else {
                // A row that was made and deleted again since the snapshot never had a node and
                // needs none.
                if (!c.Live) continue;
                i = static_cast<int>(nodes_.size());
                nodes_.push_back(NodeOf(*c.Row, aFields));
                SetNodeOfRow(c.Row->RecId, i);
            }
            ++live_;
            const Node& n = nodes_[static_cast<std::size_t>(i)];
            index_.insert(n.Id, i);
            std::vector<int>& siblings = kids_[n.Parent];
            // Inserts behind the siblings that do not come after the node, which keeps the list
            // sorted without a full sort. Only the places from the insertion point on change,
            // hence the partial renumbering.
            auto at =
                siblings.insert(std::upper_bound(siblings.begin(), siblings.end(), i,
                                                 [this](int a, int b) { return Before(a, b); }),
                                i);
            Renumber(siblings, static_cast<std::size_t>(at - siblings.begin()));
        }
    }

    int Size() const { return live_; }
    // Every row (those no longer live among them), not in any order.
    const std::vector<Node>& Nodes() const { return nodes_; }
    // index_ holds live rows only, so this is false for a deleted topic although its node is still
    // in nodes_.
    bool Has(const QString& id) const { return index_.contains(id); }
    const Node* Find(const QString& id) const {
        auto it = index_.constFind(id);
        return it == index_.constEnd() ? nullptr : &nodes_[static_cast<std::size_t>(*it)];
    }
    QString ParentOf(const QString& id) const {
        const Node* n = Find(id);
        return n ? n->Parent : QString();
    }
    // The pointers lead into nodes_ and are good only as long as the tree lives unchanged. A
    // caller that uses the nodes has to keep the shared pointer from LoadTree for that time.
    std::vector<const Node*> Children(const QString& parent) const {
        std::vector<const Node*> r;
        auto it = kids_.constFind(parent);
        if (it == kids_.constEnd()) return r;
        for (int i : *it) r.push_back(&nodes_[static_cast<std::size_t>(i)]);
        return r;
    }
    QString FirstChild(const QString& id) const {
        auto it = kids_.constFind(id);
        return it == kids_.constEnd() || it->empty()
                   ? QString()
                   : nodes_[static_cast<std::size_t>(it->front())].Id;
    }
    QString LastChild(const QString& id) const {
        auto it = kids_.constFind(id);
        return it == kids_.constEnd() || it->empty()
                   ? QString()
                   : nodes_[static_cast<std::size_t>(it->back())].Id;
    }
    // The order after the greatest among the children of an id (0 when none has one). Siblings
    // run by ascending order, those without one first, so the last holds the greatest; a look
    // at every sibling made each topic added below a parent cost the parent's child count.
    int NextOrder(const QString& parent) const {
        // Orders need not be gapless: with children at 0, 1 and 5 the next one is 6.
        auto it = kids_.constFind(parent);
        if (it == kids_.constEnd() || it->empty()) return 0;
        const Node& last = nodes_[static_cast<std::size_t>(it->back())];
        return last.HasOrder ? last.Order + 1 : 0;
    }
    // Position among the siblings, -1 when the id matches no row.
    int SiblingIndex(const QString& id) const {
        const Node* n = Find(id);
        if (!n) return -1;
        return n->Place;
    }
    // The topic aStep places further among the children of the same parent, or empty beyond either
    // end and for an unknown id. The list of the parent surely exists, as SiblingIndex has just
    // found a live node and each live node is in the list of its parent.
    QString Sibling(const QString& id, int aStep) const {
        const int i = SiblingIndex(id);
        if (i < 0) return QString();
        const std::vector<int>& list = *kids_.constFind(Find(id)->Parent);
        const int j = i + aStep;
        if (j < 0 || j >= static_cast<int>(list.size())) return QString();
        return nodes_[static_cast<std::size_t>(list[static_cast<std::size_t>(j)])].Id;
    }
    // Whether `id` is `ancestor` or lies below it (a chain that ends or loops answers false).
    bool IsSelfOrBelow(const QString& id, const QString& ancestor) const {
        // Climbs from id towards the root. A chain without a loop cannot be longer than the number
        // of rows, so the step limit ends a looping one.
        QString p = id;
        for (int steps = 0; !p.isEmpty() && steps <= Size(); ++steps) {
            if (p == ancestor) return true;
            p = ParentOf(p);
        }
        return false;
    }
    // The next topic in document order; empty after the last.
    QString Next(const QString& id) const {
        // Document order is parent, then its subtree, then the next sibling. With A holding A1 and
        // A2 and followed by B, the steps are A, A1, A2, B: from A2 there is neither child nor
        // sibling, so the climb finds the sibling of A.
        const QString child = FirstChild(id);
        if (!child.isEmpty()) return child;
        const QString sibling = Sibling(id, 1);
        if (!sibling.isEmpty()) return sibling;
        QString p = ParentOf(id);
        for (int steps = 0; steps <= Size(); ++steps) {
            // The root and its siblings are outside the walk, so climbing up to the root means
            // that id was the last topic.
            if (p.isEmpty() || p == markerId() || p == rootId()) return QString();
            const QString s = Sibling(p, 1);
            if (!s.isEmpty()) return s;
            p = ParentOf(p);
        }
        return QString();
    }
    // The reverse of Next: the last topic of the previous sibling's subtree, or the parent for a
    // first child. In A (A1, A2), B the topic before B is A2 and the one before A1 is A. For the
    // first topic below the root this gives the root id itself, not an empty one.
    QString Previous(const QString& id) const {
        if (id == rootId() || id == markerId() || !Has(id)) return QString();
        QString s = Sibling(id, -1);
        if (s.isEmpty()) return ParentOf(id);
        for (int steps = 0; steps <= Size(); ++steps) {
            const QString last = LastChild(s);
            if (last.isEmpty()) break;
            s = last;
        }
        return s;
    }
    // Depth below the root; -1 when the chain does not reach the marker. Each answer is kept
    // with those of the ancestors found on the way, so a build asking every topic of a deep
    // chain walks the chain once.
    int Level(const QString& id) const {
        // Climbs until it meets the marker, an ancestor whose level is kept, or a dead end. More
        // chain entries than rows means the parents loop, which counts as a dead end like a
        // missing parent does.
        std::vector<QString> chain;  // id, its parent, ... up to a known level or the marker
        int above = -1;              // the level of what lies above the chain's top
        bool reaches = true;
        for (QString p = id;; p = ParentOf(p)) {
            if (p == markerId() && !chain.empty()) break;
            auto known = levels_.constFind(p);
            if (known != levels_.constEnd()) {
                above = *known;
                reaches = above >= 0;
                break;
            }
            if (!Has(p) || static_cast<int>(chain.size()) > Size()) {
                reaches = false;
                break;
            }
            chain.push_back(p);
        }
        // The entry at j lies count - j steps below what is above the chain. For a topic directly
        // under the root the chain is the topic and the root with above at -1, giving 1 and 0;
        // below a known level 3 a single entry gets 4. On a dead end the whole chain is kept as
        // -1, so it is not climbed again.
        const int count = static_cast<int>(chain.size());
        for (int j = 0; j < count; ++j)
            levels_.insert(chain[static_cast<std::size_t>(j)], reaches ? above + count - j : -1);
        return chain.empty() ? (reaches ? above : -1) : levels_.value(id, -1);
    }

private:
    // Builds a node from the current values of a row. A null order is remembered through HasOrder,
    // since Order alone would read as 0. Info.Order is not filled; GetTopicList sets it from the
    // node.
    static Node NodeOf(const dataset::TDAMemRow& aRow, const Fields& f) {
        const std::vector<QVariant>& v = aRow.Current;
        Node n;
        n.Id = FxnText(v[f.Id]);
        n.Parent = FxnText(v[f.Parent]);
        n.HasOrder = !FxnIsNull(v[f.Order]);
        n.Order = n.HasOrder ? v[f.Order].toInt() : 0;
        n.Info.Id = n.Id;
        n.Info.Caption = FxnText(v[f.Caption]);
        n.Info.HelpId = FxnText(v[f.HelpId]);
        n.Info.HelpContext = number(v[f.HelpContext], 0);
        n.Info.Kind = number(v[f.Kind], 0);
        n.Info.Visibility = number(v[f.Visibility], 0);
        n.RecId = aRow.RecId;
        n.Seq = aRow.Seq;
        return n;
    }
    // The places of the siblings from `aFrom` on.
    // The node of a record id, -1 when none.
    int NodeOfRow(int aRecId) const {
        const auto at = static_cast<std::size_t>(aRecId);
        return aRecId >= 0 && at < byRow_.size() ? byRow_[at] : -1;
    }
    // Grows to at least double the size so that rows added one at a time do not copy the table
    // each time; the new slots get -1, which NodeOfRow reads as no node.
    void SetNodeOfRow(int aRecId, int aNode) {
        if (aRecId < 0) return;
        const auto at = static_cast<std::size_t>(aRecId);
        if (at >= byRow_.size()) byRow_.resize(std::max(at + 1, byRow_.size() * 2), -1);
        byRow_[at] = aNode;
    }
    // Places before aFrom are unaffected by an insertion or removal there, so they are left alone;
    // the caller passes the first position that moved.
    void Renumber(const std::vector<int>& aSiblings, std::size_t aFrom) {
        for (std::size_t k = aFrom; k < aSiblings.size(); ++k)
            nodes_[static_cast<std::size_t>(aSiblings[k])].Place = static_cast<int>(k);
    }
    // The sibling order: topics without an order first, then by ascending order, with equal ones
    // in table order. The fallback to Seq makes the result the same on every run, and NextOrder
    // depends on the topics without an order being in front.
    bool Before(int a, int b) const {
        const Node& na = nodes_[static_cast<std::size_t>(a)];
        const Node& nb = nodes_[static_cast<std::size_t>(b)];
        if (na.HasOrder != nb.HasOrder) return !na.HasOrder;
        if (na.HasOrder && na.Order != nb.Order) return na.Order < nb.Order;
        return na.Seq < nb.Seq;
    }

    std::vector<Node> nodes_;
    QHash<QString, int> index_;  // live nodes by id
    // Nodes by record id (-1: none): ids count up from 1 in the order the rows were made, so
    // the rows of a change are reached in memory order, not at random as in a hash.
    std::vector<int> byRow_;
    // Lists of children by parent id, as positions in nodes_, each kept sorted by Before. A list
    // stays behind empty when its last child leaves, so having an entry does not mean having
    // children.
    QHash<QString, std::vector<int>> kids_;
    mutable QHash<QString, int> levels_;  // answers of Level since the last change
    // Rows still present. nodes_ may be longer after deletions, so Size and the step limits go by
    // this number.
    int live_ = 0;
};

// ---- help ids and contexts held ---------------------------------------------------------------

// The values one field of the topic rows holds (help ids folded to one case, or help contexts),
// kept in step with the rows' changes: how many rows hold each, and for numbers the runs of
// consecutive values held, so that a free value is found without walking the rows.
namespace {
// Update has to run before Count or FirstFree are asked, as nothing here notices a change of the
// table by itself. An instance serves one field: the record ids, counts and runs would be mixed if
// it were updated with another.
class HeldValues {
public:
    explicit HeldValues(bool aNumbers, TFxnHelpIdRanges* aRanges = nullptr)
        : numbers_(aNumbers), ranges_(aRanges) {}

    // Brings it up to the rows (every row visible); reads them all when it cannot catch up.
    void Update(const TDAMemTable& aTable, int aField) {
        std::vector<dataset::TDAChangedRow> changed;
        const auto field = static_cast<std::size_t>(aField);
        // The start value of version_ means the rows were never read. Later calls go through the
        // changed rows only, provided the table can still name them.
        if (version_ != ~0ull && aTable.RowChangesSince(version_, changed)) {
            for (const dataset::TDAChangedRow& c : changed) {
                std::optional<QString>* held = HeldBy(c.Row->RecId);
                // A row written again with the value it held changes nothing.
                if (held && *held && c.Live && !(numbers_ && FxnIsNull(c.Row->Current[field])) &&
                    KeyOf(c.Row->Current[field]) == **held)
                    continue;
                // The table row shows only the new value, so the one to give back comes from
                // byRow_. It is released before the new one is entered, or the old value would
                // stay counted for ever.
                if (held && *held) {
                    Remove(**held);
                    held->reset();
                }
                if (c.Live) Hold(c.Row->RecId, c.Row->Current[field]);
            }
        } else {
            // Everything is counted anew, without a Remove for the values that vanished. The
            // ranges would therefore not hear of freed ids and have to be emptied too.
            byRow_.clear();
            counts_.clear();
            runs_.clear();
            if (ranges_) ranges_->Clear();
            for (const auto& row : aTable.VisibleRows()) Hold(row->RecId, row->Current[field]);
        }
        version_ = aTable.DataVersion();
    }
    // The value as it is counted: folded text, or the number's text.
    QString KeyOf(const QVariant& aValue) const {
        // Text is folded so that ids differing only in case share one count. A null number would
        // come out as "0", which is why Hold and the callers test for null before asking for the
        // key of a number.
        return numbers_ ? QString::number(aValue.toInt()) : FxnText(aValue).toCaseFolded();
    }
    int Count(const QString& aKey) const { return counts_.value(aKey); }
    // The first number from `aBase` on that no row holds, the values of `aLeftOut` aside.
    int FirstFree(int aBase, const QStringList& aLeftOut) {
        // The left-out values are taken away for the length of the search and put back after it.
        // Each entry stands for one row, so a value that two left-out rows hold has to be in the
        // list twice.
        for (const QString& k : aLeftOut) Remove(k);
        // If the run that starts at or before aBase reaches it, the answer is the number after
        // that run, which is free because neighbouring runs are always merged. With 1 to 3 and 5
        // to 6 held, base 2 gives 4 and base 4 gives 4 at once.
        qint64 free = aBase;
        auto next = runs_.upper_bound(aBase);
        if (next != runs_.begin() && std::prev(next)->second >= aBase)
            free = std::prev(next)->second + 1;
        for (const QString& k : aLeftOut) Add(k);
        return static_cast<int>(std::min<qint64>(free, std::numeric_limits<int>::max()));
    }

private:
    void Hold(int aRecId, const QVariant& aValue) {
        // Rows with a null number hold nothing, while a null text is counted as an empty key.
        if ((FxnIsNull(aValue) && numbers_) || aRecId < 0) return;
        const QString key = KeyOf(aValue);
        const auto at = static_cast<std::size_t>(aRecId);
        if (at >= byRow_.size()) byRow_.resize(std::max(at + 1, byRow_.size() * 2));
        byRow_[at] = key;
        Add(key);
    }
    // The key a row holds (empty when none), null for a record id never seen.
    std::optional<QString>* HeldBy(int aRecId) {
        const auto at = static_cast<std::size_t>(aRecId);
        return aRecId >= 0 && at < byRow_.size() ? &byRow_[at] : nullptr;
    }
    void Add(const QString& aKey) {
        // Runs record whether a number is held, not how often, so only its first holder changes
        // them. With 1 to 3 and 5 to 6 held, adding 4 joins both into 1 to 6.
        if (counts_[aKey]++ > 0 || !numbers_) return;
        const qint64 v = aKey.toLongLong();
        auto next = runs_.upper_bound(v);
        const bool joinsNext = next != runs_.end() && next->first == v + 1;
        if (next != runs_.begin() && std::prev(next)->second == v - 1) {
            auto prev = std::prev(next);
            prev->second = joinsNext ? next->second : v;
            if (joinsNext) runs_.erase(next);
        } else if (joinsNext) {
            // A run is keyed by its first value, so growing it downwards takes a new entry; the
            // end is read before the old one is erased.
            const qint64 end = next->second;
            runs_.erase(next);
            runs_[v] = end;
        } else {
            runs_[v] = v;
        }
    }
    void Remove(const QString& aKey) {
        auto count = counts_.find(aKey);
        if (count == counts_.end()) return;
        // While another row still holds the value, neither the ranges nor the runs may hear of it,
        // or an id in use would be offered again.
        if (--*count > 0) return;
        counts_.erase(count);
        if (ranges_) ranges_->Released(aKey);
        if (!numbers_) return;
        const qint64 v = aKey.toLongLong();
        // A number that was counted lies in the run that starts at or before it. Taking 4 out of 1
        // to 6 leaves 1 to 3 and 5 to 6; at the edge of a run only one part is left, and for a run
        // of one number none.
        auto run = std::prev(runs_.upper_bound(v));
        const qint64 start = run->first, end = run->second;
        runs_.erase(run);
        if (start < v) runs_[start] = v - 1;
        if (v < end) runs_[v + 1] = end;
    }

    bool numbers_;
    TFxnHelpIdRanges* ranges_;  // told of every value no row holds any longer
    quint64 version_ = ~0ull;
    // The key each row holds by record id: ids count up from 1 in the order the rows were
    // made, so a save's rows are reached in memory order, not at random as in a hash.
    std::vector<std::optional<QString>> byRow_;
    QHash<QString, int> counts_;
    std::map<qint64, qint64> runs_;  // numbers: first to last value of each run held
};
}  // namespace

// The help ids and the help contexts the rows hold.
class TFxnTopics::HelpContexts {
public:
    // Ids keeps the address of this member, so the object must stay where it was made; it is held
    // through a shared pointer and not copied.
    TFxnHelpIdRanges IdRanges;
    HeldValues Ids{false, &IdRanges};
    HeldValues Contexts{true};
};

// ---- construction and helpers -------------------------------------------------------------------

TFxnTopics::TFxnTopics(TDAMemTable* aDataTable, TmodDataConnection& aConnection)
    : TFxnFuncBase(aDataTable), FConnection(aConnection) {
    // Looked up once and kept as a plain pointer; GenerateUniqueHelpId filters its base through
    // it, so the service has to outlive this object.
    FSvcStrings = &container::ServiceLocator::global().resolve<IFxnCliServiceStrings>();
}

// Each read of the tree passes through here. It has a side effect: filter and sort of the table
// are cleared, as a filtered table would yield a tree with topics missing. The table's data
// version decides whether the cached tree still fits.
std::shared_ptr<const TFxnTopics::Tree> TFxnTopics::LoadTree() {
    UnsortedRows();
    // The tree of the rows as they are now, built once per state of the rows (with the info
    // records, so one copy serves every caller) and brought up to later changes of a few rows;
    // a caller keeps its copy alive, unchanged, while it holds it.
    const quint64 version = FDataTable->DataVersion();
    if (FTreeCache && FTreeVersion == version) return FTreeCache;
    const Tree::Fields fields{static_cast<std::size_t>(FDataTable->FieldIndex(fId)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fParent)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fOrder)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fCaption)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fHelpId)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fHelpContext)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fKind)),
                              static_cast<std::size_t>(FDataTable->FieldIndex(fVisibility))};
    std::vector<dataset::TDAChangedRow> changed;
    // A few changes are applied one by one, many are cheaper as a new build. With 1000 topics the
    // limit lies at 132 changed rows (132 * 8 = 1056, below 1064); in an empty tree it is 7.
    if (FTreeCache && FDataTable->RowChangesSince(FTreeVersion, changed) &&
        changed.size() * 8 < static_cast<std::size_t>(FTreeCache->Size()) + 64) {
        // With the cache as the only owner the tree is changed in place. As soon as a caller still
        // holds it, a copy is changed instead, so that the nodes the caller points to stay as they
        // were.
        std::shared_ptr<Tree> updated = FTreeCache.use_count() == 1
                                            ? std::const_pointer_cast<Tree>(FTreeCache)
                                            : std::make_shared<Tree>(*FTreeCache);
        updated->Apply(changed, fields);
        FTreeCache = std::move(updated);
        FTreeVersion = version;
        return FTreeCache;
    }
    auto built = std::make_shared<Tree>();
    const auto rows = FDataTable->VisibleRows();
    built->Reserve(static_cast<int>(rows.size()));
    // Rows go in as they come, and Finish links and sorts them all in one go; the tree is of no
    // use before that.
    for (const auto& row : rows) built->Add(*row, fields);
    built->Finish();
    FTreeCache = std::move(built);
    FTreeVersion = version;
    return FTreeCache;
}

// Clears the filter and, only if there is one, the sort, so that loops over the table meet every
// row and none moves while its order field is being written.
void TFxnTopics::UnsortedRows() {
    FDataTable->SetFiltered(false);
    if (!FDataTable->Sort().empty()) FDataTable->SetSort({});
}

// Moves the table's cursor to the topic, which the Value, Edit and Delete calls after it depend
// on. The filter is cleared first, because a topic hidden by it would count as missing. An empty
// id is refused without a search.
bool TFxnTopics::Locate(const QString& aTopicId) {
    FDataTable->SetFiltered(false);
    return !aTopicId.isEmpty() && FDataTable->Locate(fId, {aTopicId});
}

// An empty optional means there is no such topic, a null value inside it that the field is not
// set. The getters rely on the difference, for example to tell kind 0 from -1.
std::optional<QVariant> TFxnTopics::ReadField(const QString& aTopicId, const QString& aField,
                                              const char* aLogName) {
    std::optional<QVariant> result;
    // Only %1 is filled in here; the %s stays in the text for the topic id that RunGuarded is
    // handed as an argument.
    RunGuarded(QStringLiteral("TFxnTopics.%1(\"%s\")").arg(QLatin1String(aLogName)), {aTopicId},
               [&] {
                   if (Locate(aTopicId)) result = FDataTable->Value(aField);
               });
    return result;
}

template <class Write, class Posted>
bool TFxnTopics::WriteRow(const QString& aLogFmt, const QVariantList& aLogArgs,
                          const QString& aTopicId, Write&& aWrite, Posted&& aPosted) {
    // The common path of the simple setters: locate, edit, write, post, and then aPosted, which
    // sees the row as the table stored it. With no such topic neither callback runs and false is
    // returned.
    bool found = false;
    RunGuarded(aLogFmt, aLogArgs, [&] {
        if (!Locate(aTopicId)) return;
        found = true;
        FDataTable->Edit();
        aWrite(*FDataTable);
        FDataTable->Post();
        aPosted(*FDataTable);
    });
    return found;
}

// Lets a build replace the help id at the moment it is read. The table keeps the stored id, and
// GenerateUniqueHelpId compares stored ids, so a replacement has no part in what counts as taken.
QString TFxnTopics::ApplyHelpIdHook(const QString& aTopicId, const QString& aHelpId) const {
    const auto& hook = FxnRunningBuild().Hook_HelpID;
    return hook ? hook(aTopicId, aHelpId) : aHelpId;
}

// ---- identity and cursor ------------------------------------------------------------------------

QString TFxnTopics::GetProjectTopic() {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GetProjectTopic()"), {}, [&] {
        // The id is known beforehand; what is asked is whether its row exists. CreateTopic uses
        // the empty answer as a sign that there is nothing to add topics to. The cursor ends up on
        // the project topic.
        if (Locate(rootId())) result = rootId();
    });
    return result;
}

// The current topic is simply the row under the table's cursor, so any getter or setter that
// locates another topic changes the answer. Read it before calling them if it is needed later.
QString TFxnTopics::GetCurrentTopic() {
    if (!FDataTable || !FDataTable->Active() || FDataTable->IsEmpty()) return QString();
    return FxnText(FDataTable->Value(fId));
}

bool TFxnTopics::SetCurrentTopic(const QString& aTopicId) {
    if (!FDataTable || !FDataTable->Active()) return false;
    // Errors are logged and then passed on to the caller, with false reserved for a topic that is
    // not there.
    try {
        return Locate(aTopicId);
    } catch (...) {
        LogCurrentException(QStringLiteral("TFxnTopics.SetCurrentTopic(\"%s\")"), {aTopicId});
        throw;
    }
}

// Counts the row of the project topic as well, so it is one more than the size GetTopicList gives
// without that topic.
int TFxnTopics::GetTopicCount() {
    int result = 0;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicCount()"), {}, [&] {
        FDataTable->SetFiltered(false);
        result = FDataTable->RecordCount();
    });
    return result;
}

bool TFxnTopics::GetTopicIsLocked(const QString& aTopicId, QString& aLockUser,
                                  double& aLockDateTime) {
    return FConnection.ServiceFxn5().IsResourceLocked(FxnResourceType::Topic, aTopicId, aLockUser,
                                                      aLockDateTime);
}

// ---- field getters ------------------------------------------------------------------------------

namespace {
// A number field: `aNull` for a null field, `aNone` for a missing row.
int numberOf(const std::optional<QVariant>& v, int aNull, int aNone) {
    if (!v) return aNone;
    return number(*v, aNull);
}
QString textOf(const std::optional<QVariant>& v) {
    return v ? FxnText(*v) : QString();
}
// A missing topic and a null date both give an invalid QDateTime, so callers test it with isValid.
QDateTime dateOf(const std::optional<QVariant>& v) {
    return v && !FxnIsNull(*v) ? v->toDateTime() : QDateTime();
}
}  // namespace

QString TFxnTopics::GetTopicCaption(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fCaption, "GetTopicCaption"));
}
QString TFxnTopics::GetTopicDescription(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fDescription, "GetTopicDescription"));
}
QString TFxnTopics::GetTopicParent(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fParent, "GetTopicParent"));
}
QString TFxnTopics::GetTopicStatusId(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fStatus, "GetTopicStatusId"));
}
QString TFxnTopics::GetTopicUrlLink(const QString& aTopicId) {
    // Outside a build the stored address is returned as it is, so what was entered can still be
    // seen and edited.
    const QString url = textOf(ReadField(aTopicId, fUrlLink, "GetTopicUrlLink"));
    // A build writes no address that runs a script: such a link topic points nowhere.
    if (FxnBuildRunning() && RVIsScriptAddress(url)) return {};
    return url;
}
QString TFxnTopics::GetTopicUrlFile(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fUrlFile, "GetTopicUrlFile"));
}
QString TFxnTopics::GetTopicHeaderText(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fHeaderText, "GetTopicHeaderText"));
}
QString TFxnTopics::GetTopicFooterText(const QString& aTopicId) {
    return textOf(ReadField(aTopicId, fFooterText, "GetTopicFooterText"));
}

int TFxnTopics::GetTopicKind(const QString& aTopicId) {
    // A topic without a stored kind has kind 0; -1 is left for a topic that does not exist.
    return numberOf(ReadField(aTopicId, fKind, "GetTopicKind"), 0, -1);
}
int TFxnTopics::GetTopicHeaderKind(const QString& aTopicId) {
    return numberOf(ReadField(aTopicId, fHeaderKind, "GetTopicHeaderKind"), 0, 0);
}
int TFxnTopics::GetTopicFooterKind(const QString& aTopicId) {
    return numberOf(ReadField(aTopicId, fFooterKind, "GetTopicFooterKind"), 0, 0);
}
int TFxnTopics::GetTopicHelpContext(const QString& aTopicId) {
    return numberOf(ReadField(aTopicId, fHelpContext, "GetTopicHelpContext"), 0, 0);
}
int TFxnTopics::GetTopicOrder(const QString& aTopicId) {
    // Here a null order gives -1 and cannot be told from a missing topic, unlike in the tree,
    // where such a row sorts first and its Order reads 0.
    return numberOf(ReadField(aTopicId, fOrder, "GetTopicOrder"), -1, -1);
}
int TFxnTopics::GetTopicIconIndex(const QString& aTopicId) {
    return numberOf(ReadField(aTopicId, fIconIndex, "GetTopicIconIndex"), -1, -1);
}
int TFxnTopics::GetTopicVisibility(const QString& aTopicId) {
    // The project topic has visibility 0 whatever its row says; SetTopicVisibility ignores it for
    // the same reason.
    if (aTopicId == rootId()) return 0;
    return numberOf(ReadField(aTopicId, fVisibility, "GetTopicVisibility"), 0, 0);
}
QDateTime TFxnTopics::GetTopicCreationDateTime(const QString& aTopicId) {
    return dateOf(ReadField(aTopicId, fCreated, "GetTopicCreationDateTime"));
}
QDateTime TFxnTopics::GetTopicModificationDateTime(const QString& aTopicId) {
    return dateOf(ReadField(aTopicId, fModified, "GetTopicModificationDateTime"));
}

QString TFxnTopics::GetTopicHelpId(const QString& aTopicId) {
    const std::optional<QVariant> v = ReadField(aTopicId, fHelpId, "GetTopicHelpId");
    // The hook is asked only for a topic that exists, otherwise the answer is empty.
    return v ? ApplyHelpIdHook(aTopicId, FxnText(*v)) : QString();
}

QString TFxnTopics::GetTopicHeaderTextCalculated(const QString& aTopicId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicHeaderTextCalculated(\"%s\")"), {aTopicId}, [&] {
        if (!Locate(aTopicId)) return;
        // Kind 0, also taken for null, shows the caption and kind 1 the topic's own text. Any
        // other kind leaves the header empty, as does a missing topic.
        switch (number(FDataTable->Value(fHeaderKind), 0)) {
            case 0:
                result = FxnText(FDataTable->Value(fCaption));
                break;
            case 1:
                result = FxnText(FDataTable->Value(fHeaderText));
                break;
            default:
                break;
        }
    });
    return result;
}

QString TFxnTopics::GetTopicFooterTextCalculated(const QString& aTopicId) {
    QString result;
    bool copyright = false;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicFooterTextCalculated(\"%s\")"), {aTopicId}, [&] {
        if (!Locate(aTopicId)) return;
        switch (number(FDataTable->Value(fFooterKind), 0)) {
            case 0:
                copyright = true;
                break;
            case 1:
                result = FxnText(FDataTable->Value(fFooterText));
                break;
            default:
                break;
        }
    });
    return copyright ? FConnection.Projects().GetProjectCopyright() : result;
}

// ---- field setters ------------------------------------------------------------------------------

void TFxnTopics::SetTopicDescription(const QString& aTopicId, const QString& aDescription) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicDescription(\"%s\", \"%s\")"),
             {aTopicId, aDescription}, aTopicId,
             [&](TDAMemTable& t) { t.SetValue(fDescription, aDescription); });
}

void TFxnTopics::SetTopicStatusId(const QString& aTopicId, const QString& aStatusId) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicStatusId(\"%s\", \"%s\")"), {aTopicId, aStatusId},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fStatus, aStatusId); });
}

void TFxnTopics::SetTopicUrlLink(const QString& aTopicId, const QString& anUrlLink) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicUrlLink(\"%s\", \"%s\")"), {aTopicId, anUrlLink},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fUrlLink, anUrlLink); });
}

void TFxnTopics::SetTopicUrlFile(const QString& aTopicId, const QString& anUrlFile) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicUrlFile(\"%s\", \"%s\")"), {aTopicId, anUrlFile},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fUrlFile, anUrlFile); });
}

void TFxnTopics::SetTopicIconIndex(const QString& aTopicId, int nIconIndex) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicIconIndex(\"%s\", %d)"), {aTopicId, nIconIndex},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fIconIndex, nIconIndex); });
}

void TFxnTopics::SetTopicHeaderKind(const QString& aTopicId, int anHeaderKind) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicHeaderKind(\"%s\", %d)"), {aTopicId, anHeaderKind},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fHeaderKind, lowByte(anHeaderKind)); });
}

void TFxnTopics::SetTopicFooterKind(const QString& aTopicId, int aFooterKind) {
    WriteRow(QStringLiteral("TFxnTopics.SetTopicFooterKind(\"%s\", %d)"), {aTopicId, aFooterKind},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fFooterKind, lowByte(aFooterKind)); });
}

QString TFxnTopics::SetTopicHeaderText(const QString& aTopicId, const QString& anHeaderText) {
    // Returns the text as the table holds it after the post, which lets a caller show what was
    // really stored. For a missing topic the given text comes back unchanged.
    QString result = anHeaderText;
    WriteRow(
        QStringLiteral("TFxnTopics.SetTopicHeaderText(\"%s\", \"%s\")"), {aTopicId, anHeaderText},
        aTopicId, [&](TDAMemTable& t) { t.SetValue(fHeaderText, anHeaderText); },
        [&](TDAMemTable& t) { result = FxnText(t.Value(fHeaderText)); });
    return result;
}

QString TFxnTopics::SetTopicFooterText(const QString& aTopicId, const QString& aFooterText) {
    QString result = aFooterText;
    WriteRow(
        QStringLiteral("TFxnTopics.SetTopicFooterText(\"%s\", \"%s\")"), {aTopicId, aFooterText},
        aTopicId, [&](TDAMemTable& t) { t.SetValue(fFooterText, aFooterText); },
        [&](TDAMemTable& t) { result = FxnText(t.Value(fFooterText)); });
    return result;
}

void TFxnTopics::SetTopicVisibility(const QString& aTopicId, int aVisibility) {
    if (aTopicId == rootId()) return;
    WriteRow(QStringLiteral("TFxnTopics.SetTopicVisibility(\"%s\", %d)"), {aTopicId, aVisibility},
             aTopicId, [&](TDAMemTable& t) { t.SetValue(fVisibility, lowByte(aVisibility)); });
}

int TFxnTopics::SetTopicKind(const QString& aTopicId, int aNewKind) {
    // Stays -1 if the topic does not exist; otherwise the kind as stored, so 256 comes back as 0.
    int result = -1;
    WriteRow(
        QStringLiteral("TFxnTopics.SetTopicKind(\"%s\", %d)"), {aTopicId, aNewKind}, aTopicId,
        [&](TDAMemTable& t) { t.SetValue(fKind, lowByte(aNewKind)); },
        [&](TDAMemTable& t) { result = number(t.Value(fKind), 0); });
    return result;
}

void TFxnTopics::SetTopicCaption(const QString& aTopicId, const QString& sNewCaption) {
    // A caption is a title: a longer one would cost every output that shows it.
    if (sNewCaption.size() > kFxnTopicCaptionLength)
        throw fxn::Exception(QStringLiteral("A topic caption holds at most %1 characters; this one "
                                            "has %2")
                                 .arg(kFxnTopicCaptionLength)
                                 .arg(sNewCaption.size()));
    // The length is checked before this block, so a caption that is too long is thrown to the
    // caller and neither caption nor help id is touched.
    RunGuarded(QStringLiteral("TFxnTopics.SetTopicCaption(\"%s\", \"%s\")"),
               {aTopicId, sNewCaption}, [&] {
                   if (!Locate(aTopicId)) return;
                   QString helpId;
                   // With this project setting, on unless stored otherwise, the help id follows
                   // the caption. The topic itself is left out of the search, so setting the same
                   // caption again does not turn "Intro" into "Intro1" because of its own id.
                   if (FConnection.ProjectsMeta().GetItemMetaBoolValue(
                           FConnection.Projects().GetProjectId(),
                           QStringLiteral("SynchronizeHelpId"), true)) {
                       helpId = GenerateUniqueHelpId(sNewCaption, {aTopicId});
                       // Reading the settings and searching for an id work on tables in between,
                       // so the cursor is placed anew instead of being relied on.
                       if (!Locate(aTopicId)) return;
                   }
                   // Caption and help id are written in one edit, so they change together and the
                   // caches of tree and held ids see one changed row.
                   FDataTable->Edit();
                   FDataTable->SetValue(fCaption, sNewCaption);
                   if (!helpId.isEmpty()) FDataTable->SetValue(fHelpId, helpId);
                   FDataTable->Post();
               });
}

QString TFxnTopics::SetTopicHelpId(const QString& aTopicId, const QString& aHelpId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.SetTopicHelpId(\"%s\", \"%s\")"), {aTopicId, aHelpId},
               [&] {
                   if (!Locate(aTopicId)) return;
                   // The id stored may differ from the one asked for: it is filtered, and numbered
                   // if another topic has it. The stored one is returned, so callers should go on
                   // with that; an empty result means there is no such topic.
                   const QString unique = GenerateUniqueHelpId(aHelpId, {aTopicId});
                   if (!Locate(aTopicId)) return;
                   FDataTable->Edit();
                   FDataTable->SetValue(fHelpId, unique);
                   FDataTable->Post();
                   result = FxnText(FDataTable->Value(fHelpId));
               });
    return result;
}

int TFxnTopics::SetTopicHelpContext(const QString& aTopicId, int aHelpContext) {
    int result = -1;
    RunGuarded(QStringLiteral("TFxnTopics.SetTopicHelpContext(\"%s\", %d)"),
               {aTopicId, aHelpContext}, [&] {
                   if (!Locate(aTopicId)) return;
                   // Takes the first free number from the wanted one on, with this topic's own
                   // context counted as free. If another topic holds 5 and 6 is free, asking for 5
                   // stores and returns 6.
                   const int unique = GenerateUniqueHelpContext(aHelpContext, {aTopicId});
                   if (!Locate(aTopicId)) return;
                   FDataTable->Edit();
                   FDataTable->SetValue(fHelpContext, unique);
                   FDataTable->Post();
                   result = number(FDataTable->Value(fHelpContext), 0);
               });
    return result;
}

// ---- tree navigation ----------------------------------------------------------------------------

int TFxnTopics::GetTopicDirectChildrenCount(const QString& aParentId) {
    int result = 0;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicDirectChildrenCount(\"%s\")"), {aParentId},
               [&] { result = static_cast<int>(LoadTree()->Children(aParentId).size()); });
    return result;
}

TFxnTopicsInfoArray TFxnTopics::GetTopicDirectChildrenList(const QString& aParentId) {
    TFxnTopicsInfoArray result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicDirectChildrenList(\"%s\")"), {aParentId}, [&] {
        // Holding the shared pointer keeps the nodes valid during the loop, even if the cache is
        // replaced meanwhile.
        const auto treeHeld = LoadTree();
        const Tree& tree = *treeHeld;
        for (const Tree::Node* n : tree.Children(aParentId)) {
            TFxnTopicsInfo info = n->Info;
            info.HelpId = ApplyHelpIdHook(n->Id, info.HelpId);
            result.push_back(std::move(info));
        }
    });
    return result;
}

QString TFxnTopics::GetTopicFirst() {
    // The topic after the project topic in document order, empty when the project has no other.
    return GetTopicNext(rootId());
}

QString TFxnTopics::GetTopicLast() {
    // Builds the whole list to take its last entry, so the cost grows with the number of topics;
    // avoid it in a loop.
    const TFxnTopicsInfoArray all = GetTopicList(false);
    return all.empty() ? QString() : all.back().Id;
}

QString TFxnTopics::GetTopicNext(const QString& aTopicId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicNext(\"%s\")"), {aTopicId},
               [&] { result = LoadTree()->Next(aTopicId); });
    return result;
}

QString TFxnTopics::GetTopicPrevious(const QString& aTopicId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicPrevious(\"%s\")"), {aTopicId},
               [&] { result = LoadTree()->Previous(aTopicId); });
    return result;
}

QString TFxnTopics::GetTopicNextSibbling(const QString& aTopicId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicNextSibbling(\"%s\")"), {aTopicId},
               [&] { result = LoadTree()->Sibling(aTopicId, 1); });
    return result;
}

QString TFxnTopics::GetTopicPreviousSibbling(const QString& aTopicId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicPreviousSibbling(\"%s\")"), {aTopicId},
               [&] { result = LoadTree()->Sibling(aTopicId, -1); });
    return result;
}

int TFxnTopics::GetTopicIndex(const QString& aTopicId, bool isZeroBased) {
    int result = -1;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicIndex(\"%s\", %s)"),
               {aTopicId, FxnBoolText(isZeroBased)}, [&] {
                   // The project topic has no index among topics and gives -1, as an unknown id
                   // does.
                   if (aTopicId == rootId()) return;
                   const int i = LoadTree()->SiblingIndex(aTopicId);
                   if (i >= 0) result = isZeroBased ? i : i + 1;
               });
    return result;
}

TFxnIntegerArray TFxnTopics::GetTopicIndexHierarchy(const QString& aTopicId, bool isZeroBased) {
    TFxnIntegerArray result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicIndexHierarchy(\"%s\", %s)"),
               {aTopicId, FxnBoolText(isZeroBased)}, [&] {
                   if (aTopicId == rootId()) return;
                   const auto treeHeld = LoadTree();
                   const Tree& tree = *treeHeld;
                   const int base = isZeroBased ? 0 : 1;
                   // Own position first, then that of each ancestor below the root, and finally
                   // turned round so that the outermost comes first. The second child of the third
                   // top-level topic gives 3, 2 counted from one and 2, 1 counted from zero.
                   const int own = tree.SiblingIndex(aTopicId);
                   if (own < 0) return;
                   result.push_back(own + base);
                   QString p = tree.ParentOf(aTopicId);
                   // The marker has no node in the usual case, so the climb ends after the root,
                   // which adds no number of its own. The step limit ends a chain of parents that
                   // loops.
                   for (int steps = 0; tree.Has(p) && steps <= tree.Size(); ++steps) {
                       if (p != rootId()) result.push_back(tree.SiblingIndex(p) + base);
                       p = tree.ParentOf(p);
                   }
                   std::reverse(result.begin(), result.end());
               });
    return result;
}

int TFxnTopics::GetTopicLevel(const QString& aTopicId) {
    int result = -1;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicLevel(\"%s\")"), {aTopicId},
               [&] { result = LoadTree()->Level(aTopicId); });
    return result;
}

TFxnTopicsInfoArray TFxnTopics::GetTopicList(bool aIncludingProjectTopic) {
    TFxnTopicsInfoArray result;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicList(%s)"), {FxnBoolText(aIncludingProjectTopic)},
               [&] {
                   const auto treeHeld = LoadTree();
                   const Tree& tree = *treeHeld;
                   // The tree's size includes the project topic, hence one less without it; max
                   // keeps an empty table from giving a negative size.
                   const int size = std::max(0, tree.Size() - (aIncludingProjectTopic ? 0 : 1));
                   result.resize(static_cast<std::size_t>(size));
                   QString id = aIncludingProjectTopic ? rootId() : tree.Next(rootId());
                   std::size_t filled = 0;
                   QSet<QString> seen;
                   // Follows Next from topic to topic. An id met a second time ends the walk, so
                   // damaged parent links cannot keep it going.
                   while (!id.isEmpty() && filled < result.size() && !seen.contains(id)) {
                       seen.insert(id);
                       if (const Tree::Node* n = tree.Find(id)) {
                           TFxnTopicsInfo info = n->Info;
                           info.HelpId = ApplyHelpIdHook(id, info.HelpId);
                           info.Order = n->Order;
                           result[filled++] = std::move(info);
                       }
                       id = tree.Next(id);
                   }
               });
    return result;
}

TFxnTopicsInfoArray TFxnTopics::GetTopicListWithCaption(const QString& aCaption,
                                                        bool isPartialCaption) {
    TFxnTopicsInfoArray result;
    // A blank search text is contained in every caption, so it is answered with no hits instead of
    // all topics.
    if (aCaption.trimmed().isEmpty()) return result;
    const QString wanted = aCaption.toUpper();
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicListWithCaption(\"%s\", %s)"),
               {aCaption, FxnBoolText(isPartialCaption)}, [&] {
                   const auto treeHeld = LoadTree();
                   const Tree& tree = *treeHeld;
                   // In table order.
                   std::vector<const Tree::Node*> hits;
                   for (const Tree::Node& n : tree.Nodes()) {
                       // Nodes also yields the slots of deleted rows, which still carry their old
                       // captions.
                       if (!n.Live || n.Id == rootId()) continue;
                       const QString caption = n.Info.Caption.toUpper();
                       if (isPartialCaption ? caption.contains(wanted) : caption == wanted)
                           hits.push_back(&n);
                   }
                   // Slots are appended as changes arrive and reused for changed rows, so their
                   // sequence is not reliable as table order; Seq is.
                   std::sort(hits.begin(), hits.end(),
                             [](const auto* a, const auto* b) { return a->Seq < b->Seq; });
                   for (const Tree::Node* n : hits) {
                       TFxnTopicsInfo r = n->Info;
                       r.HelpId = ApplyHelpIdHook(r.Id, r.HelpId);
                       result.push_back(std::move(r));
                   }
               });
    return result;
}

// ---- creation, deletion and moves ---------------------------------------------------------------

QString TFxnTopics::CreateTopic() {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.CreateTopic()"), {}, [&] {
        // Without the project topic there is no parent to add to, and the empty id tells the
        // caller that nothing was made.
        if (GetProjectTopic().isEmpty()) return;
        const QString id = NewItemId(32);
        const QString caption = FxnTr("New topic");
        // The order is written with the row: a row without one goes first among the siblings,
        // and moving it there and back cost the number of the project topic's children.
        const int order = NextChildOrder(rootId());
        // The order was asked before this point because NextChildOrder goes through LoadTree,
        // which clears sort and filter and reads the rows; that should not happen while a new row
        // is half filled.
        FDataTable->Append();
        FDataTable->SetValue(fCaption, caption);
        FDataTable->SetValue(fId, id);
        FDataTable->SetValue(fParent, rootId());
        FDataTable->SetValue(fOrder, order);
        FDataTable->Post();
        // Both setters find the topic by its id, so the row has to be posted first. They number
        // the values where needed: if the default caption's id is taken, the next topic gets it
        // with a number, and the context is the first free one from 0 on.
        SetTopicHelpId(id, caption);
        SetTopicHelpContext(id, 0);
        result = id;
    });
    return result;
}

void TFxnTopics::CreateMultipleTopics(const QStringList& aTopicList, const QString& aParentTopic,
                                      QStringList* aGeneratedIds) {
    RunGuarded(
        QStringLiteral("TFxnTopics.CreateMultipleTopics(LIST, \"%s\", LIST)"), {aParentTopic}, [&] {
            // Level and id of the topic made last; each new topic is placed relative to it. With
            // the root as parent and the lines A, tab B, tab C, D, the topic A stays below the
            // root, B becomes a child of A, C joins B, and D climbs from C to A and joins that.
            int previousLevel = 0;
            QString previous = aParentTopic;
            // Where help ids follow captions, setting the caption gave the topic the help
            // id of its caption already: made again it would be the same.
            const bool captionSetsHelpId = FConnection.ProjectsMeta().GetItemMetaBoolValue(
                FConnection.Projects().GetProjectId(), QStringLiteral("SynchronizeHelpId"), true);
            for (const QString& line : aTopicList) {
                int level = 0;
                while (level < line.size() && line[level] == QLatin1Char('\t')) ++level;
                const QString caption = line.mid(level).trimmed();
                // Blank lines are skipped without touching the level, so they do not break up an
                // indented group.
                if (caption.isEmpty()) continue;
                const QString id = CreateTopic();
                if (id.isEmpty()) return;
                SetTopicCaption(id, caption);
                if (!captionSetsHelpId) SetTopicHelpId(id, caption);
                if (aGeneratedIds) aGeneratedIds->append(id);
                if (level < previousLevel) {
                    // Climbs one parent for each level the line is less indented than the last,
                    // then adds the topic beside the one reached. The climb stops below the
                    // marker, so it cannot leave the tree.
                    QString target = previous;
                    for (int up = 0; up < previousLevel - level; ++up) {
                        const QString parent = GetTopicParent(target);
                        if (parent.isEmpty() || parent == markerId()) break;
                        target = parent;
                    }
                    MoveTopic(id, target, ftamAdd);
                } else if (level == previousLevel) {
                    MoveTopic(id, previous, ftamAdd);
                } else {
                    MoveTopic(id, previous, ftamAddChild);
                    // A line can go only one level deeper than the one before, whatever its tabs.
                    // Three tabs after a line at level 0 count as level 1, and later lines are
                    // measured against that.
                    level = std::min(level, previousLevel + 1);
                }
                previousLevel = level;
                previous = id;
            }
        });
}

bool TFxnTopics::DeleteTopic(const QString& aTopicId) {
    if (aTopicId == rootId()) return false;
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopics.DeleteTopic(\"%s\")"), {aTopicId}, [&] {
        // The held tree is a snapshot: deleting rows below does not alter it.
        const auto treeHeld = LoadTree();
        const Tree& tree = *treeHeld;
        if (!tree.Has(aTopicId)) return;
        // The subtree in document order, each topic once; deleted from its end, children first.
        QStringList subtree{aTopicId};
        // Children are appended to the list while it is being walked, so each topic stands behind
        // its parent, and going backwards deletes it before the parent. The set keeps looping
        // parent links from adding a topic twice.
        QSet<QString> seen{aTopicId};
        for (qsizetype i = 0; i < subtree.size(); ++i)
            for (const Tree::Node* child : tree.Children(subtree[i]))
                if (!seen.contains(child->Id) && child->Id != rootId()) {
                    seen.insert(child->Id);
                    subtree.append(child->Id);
                }
        for (qsizetype i = subtree.size() - 1; i >= 0; --i)
            if (Locate(subtree[i])) FDataTable->Delete();
        result = true;
    });
    return result;
}

void TFxnTopics::DeleteAllTopics() {
    RunGuarded(QStringLiteral("TFxnTopics.DeleteAllTopics()"), {}, [&] {
        // With the filter cleared, topics that were hidden by it are deleted too; only the row of
        // the project topic is kept.
        UnsortedRows();
        const int iId = FDataTable->FieldIndex(fId);
        // A deleted row's place is taken by the row after it.
        FDataTable->First();
        while (!FDataTable->Eof()) {
            if (FxnText(FDataTable->Value(iId)) == rootId())
                FDataTable->Next();
            else
                FDataTable->Delete();
        }
    });
}

// Writes the new place with no checks of its own: it would put a topic below itself if told to.
// DoMove tests the target before it calls this.
void TFxnTopics::WriteParentAndOrder(const QString& aTopicId, const QString& aParentId,
                                     int anOrder) {
    if (!Locate(aTopicId)) return;
    FDataTable->Edit();
    FDataTable->SetValue(fParent, aParentId);
    FDataTable->SetValue(fOrder, anOrder);
    FDataTable->Post();
}

int TFxnTopics::NextChildOrder(const QString& aParentId) {
    return LoadTree()->NextOrder(aParentId);
}

bool TFxnTopics::DoMove(const QString& aTopicId, const QString& aReferencedTopicId,
                        TFxnTopicsAttachMode oAttachMode) {
    // The temporary shared pointer lives until the whole call has returned, so the tree stays
    // valid throughout the move.
    return DoMove(*LoadTree(), aTopicId, aReferencedTopicId, oAttachMode);
}

// Decides everything from the given tree and writes to the table; the tree does not follow these
// writes, so a second move needs a fresh one. Only ftamAddChild and ftamInsert write. The other
// modes find the right parent or first child and hand over to those two.
bool TFxnTopics::DoMove(const Tree& tree, const QString& aTopicId,
                        const QString& aReferencedTopicId, TFxnTopicsAttachMode oAttachMode) {
    if (aReferencedTopicId.isEmpty() || !tree.Has(aTopicId)) return false;
    switch (oAttachMode) {
        case ftamAdd:
        case ftamAddFirst: {
            // The project topic cannot have siblings, as there is one root.
            if (aReferencedTopicId == rootId()) return false;
            const QString parent = tree.ParentOf(aReferencedTopicId);
            if (parent.isEmpty()) return false;
            return DoMove(tree, aTopicId, parent,
                          oAttachMode == ftamAdd ? ftamAddChild : ftamAddChildFirst);
        }
        case ftamAddChild: {
            // Never below itself, never out of the tree.
            if (!tree.Has(aReferencedTopicId) || tree.IsSelfOrBelow(aReferencedTopicId, aTopicId))
                return false;
            // The order after the last child places the topic at the end. If it is already a child
            // there it is counted as well, which just leaves a gap: the first of 0, 1, 2 gets 3.
            WriteParentAndOrder(aTopicId, aReferencedTopicId, tree.NextOrder(aReferencedTopicId));
            return true;
        }
        case ftamAddChildFirst: {
            const QString first = tree.FirstChild(aReferencedTopicId);
            // Without children, first and last are the same place, so the topic is added in the
            // plain way.
            if (first.isEmpty()) return DoMove(tree, aTopicId, aReferencedTopicId, ftamAddChild);
            return DoMove(tree, aTopicId, first, ftamInsert);
        }
        case ftamInsert: {
            if (aReferencedTopicId == rootId()) return false;
            // The topic goes in front of the reference, below the same parent. That parent has to
            // exist and must not be the topic itself or lie below it, or the branch would be cut
            // off from the root.
            const Tree::Node* ref = tree.Find(aReferencedTopicId);
            if (!ref || ref->Parent.isEmpty() || !tree.Has(ref->Parent) ||
                tree.IsSelfOrBelow(ref->Parent, aTopicId))
                return false;
            const QString parent = ref->Parent;
            // With siblings at 0, 1 and 2 and the middle one as reference, at is 1: the orders 1
            // and 2 become 2 and 3, and the topic takes 1.
            const int at = ref->Order;
            // The siblings from the reference on, in the rows' own order (under a sort on the
            // order column the rows would move as they are renumbered), each one further.
            UnsortedRows();
            const std::size_t iId = static_cast<std::size_t>(FDataTable->FieldIndex(fId));
            const int iOrder = FDataTable->FieldIndex(fOrder);
            // The ids are collected before the first write, so no row is posted while the rows
            // found are still being gone through. A topic moved within its own parent may be
            // shifted along with the others; its order is overwritten at the end.
            QStringList later;
            for (const auto& row : FDataTable->FindAll(fParent, {parent}))
                if (number(row->Current[static_cast<std::size_t>(iOrder)], 0) >= at)
                    later << FxnText(row->Current[iId]);
            for (const QString& id : later) {
                if (!Locate(id)) continue;
                const int order = number(FDataTable->Value(iOrder), 0);
                FDataTable->Edit();
                FDataTable->SetValue(iOrder, order + 1);
                FDataTable->Post();
            }
            WriteParentAndOrder(aTopicId, parent, at);
            return true;
        }
    }
    return false;
}

bool TFxnTopics::MoveTopic(const QString& aTopicId, const QString& aReferencedTopicId,
                           TFxnTopicsAttachMode oAttachMode) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopics.MoveTopic(\"%s\", \"%s\", %d)"),
               {aTopicId, aReferencedTopicId, static_cast<int>(oAttachMode)},
               [&] { result = DoMove(aTopicId, aReferencedTopicId, oAttachMode); });
    return result;
}

bool TFxnTopics::MoveTopicUp(const QString& aTopicId) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopics.MoveTopicUp(\"%s\")"), {aTopicId}, [&] {
        const auto treeHeld = LoadTree();
        const Tree& tree = *treeHeld;
        const QString s = tree.Sibling(aTopicId, -1);
        // Inserting before the previous sibling swaps the two. With orders 0, 1, 2 and the last
        // one moved, the middle one goes to 2 and the moved one takes 1.
        if (!s.isEmpty() && s != rootId()) result = DoMove(tree, aTopicId, s, ftamInsert);
    });
    return result;
}

bool TFxnTopics::DoMoveDown(const QString& aTopicId) {
    const auto treeHeld = LoadTree();
    const Tree& tree = *treeHeld;
    // Moving down means going in front of the sibling after the next. In A, B, C the topic A is
    // inserted before C; for B there is nothing behind C, so it is added as the last child of the
    // parent.
    const QString n1 = tree.Sibling(aTopicId, 1);
    if (n1.isEmpty()) return false;
    const QString n2 = tree.Sibling(n1, 1);
    if (!n2.isEmpty()) return DoMove(tree, aTopicId, n2, ftamInsert);
    return DoMove(tree, aTopicId, tree.ParentOf(aTopicId), ftamAddChild);
}

bool TFxnTopics::MoveTopicDown(const QString& aTopicId) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopics.MoveTopicDown(\"%s\")"), {aTopicId},
               [&] { result = DoMoveDown(aTopicId); });
    return result;
}

bool TFxnTopics::MoveTopicLeft(const QString& aTopicId) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopics.MoveTopicLeft(\"%s\")"), {aTopicId}, [&] {
        if (aTopicId == rootId()) return;
        const QString parent = LoadTree()->ParentOf(aTopicId);
        // A topic directly below the root has no level to go up to, so nothing is changed.
        if (parent.isEmpty() || parent == rootId() || parent == markerId()) return;
        // The topic is first put in front of its old parent, then moved down one place, which
        // leaves it right behind that parent. DoMoveDown loads the tree itself and so sees the
        // first step; the tree read above would still show the old parent.
        if (DoMove(aTopicId, parent, ftamInsert)) result = DoMoveDown(aTopicId);
    });
    return result;
}

bool TFxnTopics::MoveTopicRight(const QString& aTopicId) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopics.MoveTopicRight(\"%s\")"), {aTopicId}, [&] {
        const auto treeHeld = LoadTree();
        const Tree& tree = *treeHeld;
        const QString s = tree.Sibling(aTopicId, -1);
        // The topic becomes the last child of the sibling before it. A first child has none and
        // stays where it is.
        if (!s.isEmpty() && s != rootId()) result = DoMove(tree, aTopicId, s, ftamAddChild);
    });
    return result;
}

// ---- help ids and contexts ----------------------------------------------------------------------

QString TFxnTopics::GenerateUniqueHelpId(const QString& aBaseHelpId,
                                         const QStringList& aFilteredTopics) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopics.GenerateUniqueHelpId(\"%s\", LIST)"), {aBaseHelpId}, [&] {
        // A set, so that a topic named twice in the list has its help id subtracted only once.
        QSet<QString> excluded;
        for (const QString& id : aFilteredTopics)
            if (!id.isEmpty()) excluded.insert(id);
        FDataTable->SetFiltered(false);
        const int iHelpId = FDataTable->FieldIndex(fHelpId);
        if (!FHelpContexts) FHelpContexts = std::make_shared<HelpContexts>();
        // The counts live as long as this object and are brought up to the rows on each call, so
        // one new id does not read the whole table again.
        HeldValues& held = FHelpContexts->Ids;
        held.Update(*FDataTable, iHelpId);
        // The help ids of the topics left out, each as often as they hold it.
        QHash<QString, int> leftOut;
        for (const QString& id : excluded)
            for (const auto& row : FDataTable->FindAll(fId, {id}))
                ++leftOut[held.KeyOf(row->Current[static_cast<std::size_t>(iHelpId)])];
        // Ids held by no topic other than those left out. They are passed on because the
        // remembered ranges treat them as taken.
        QStringList freed;
        for (auto it = leftOut.cbegin(); it != leftOut.cend(); ++it)
            if (held.Count(it.key()) <= it.value()) freed << it.key();
        result = FxnUniqueHelpId(
            FSvcStrings->FilterHelpId(aBaseHelpId),
            [&](const QString& c) {
                // Taken means held by more rows than the left-out ones account for. An id on two
                // topics, one of them left out, is 2 against 1 and taken; an id that only the
                // left-out topic has is 1 against 1, so that topic may keep it.
                const QString key = c.toCaseFolded();
                return held.Count(key) > leftOut.value(key);
            },
            &FHelpContexts->IdRanges, freed);
    });
    return result;
}

int TFxnTopics::GenerateUniqueHelpContext(int aBaseHelpContext,
                                          const QStringList& aFilteredTopics) {
    int result = -1;
    RunGuarded(QStringLiteral("TFxnTopics.GenerateUniqueHelpContext(%d, LIST)"), {aBaseHelpContext},
               [&] {
                   QSet<QString> excluded;
                   for (const QString& id : aFilteredTopics)
                       if (!id.isEmpty()) excluded.insert(id);
                   FDataTable->SetFiltered(false);
                   const int iContext = FDataTable->FieldIndex(fHelpContext);
                   if (!FHelpContexts) FHelpContexts = std::make_shared<HelpContexts>();
                   HeldValues& held = FHelpContexts->Contexts;
                   held.Update(*FDataTable, iContext);
                   // A list and not a set: two left-out topics with the same context need two
                   // entries, since FirstFree takes one holder away for each.
                   QStringList leftOut;
                   for (const QString& id : excluded)
                       for (const auto& row : FDataTable->FindAll(fId, {id})) {
                           const QVariant& v = row->Current[static_cast<std::size_t>(iContext)];
                           if (!FxnIsNull(v)) leftOut << held.KeyOf(v);
                       }
                   // Negative wishes start at 0, so the result is never below it.
                   result = held.FirstFree(std::max(0, aBaseHelpContext), leftOut);
               });
    return result;
}

// ---- content views ------------------------------------------------------------------------------

void TFxnTopics::CopyTopicToClipboard(const QString& aTopicId, bool isCut) {
    IFxnCliServiceClipboard& clipboard =
        container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>();
    if (isCut)
        clipboard.CutTopic(aTopicId);
    else
        clipboard.CopyTopic(aTopicId);
}

void TFxnTopics::PasteTopicFromClipboard(const QString& aParentId) {
    container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>().Paste(aParentId);
}

std::unique_ptr<QBuffer> TFxnTopics::GetTopicContent(const QString& aTopicId) {
    if (!FDataTable || !FDataTable->Active()) return nullptr;
    bool found = false;
    RunGuarded(QStringLiteral("TFxnTopics.GetTopicContent(\"%s\")"), {aTopicId},
               [&] { found = Locate(aTopicId); });
    if (!found) return nullptr;
    // The caller owns the buffer and gets it at its start, ready to read. Null is returned for a
    // closed table, a missing topic or a topic without content.
    std::unique_ptr<QBuffer> content = FConnection.TopicsContent().GetTopicContent(aTopicId);
    if (content) content->seek(0);
    return content;
}

void TFxnTopics::SetTopicContent(const QString& aTopicId, QIODevice* aContentStream) {
    if (!FDataTable || !FDataTable->Active()) return;
    RunGuarded(QStringLiteral("TFxnTopics.SetTopicContent(\"%s\", STREAM)"), {aTopicId}, [&] {
        // Content is stored only for a topic that has a row, so none is left behind for an id that
        // does not exist; in that case the stream is not read.
        if (Locate(aTopicId)) FConnection.TopicsContent().SetTopicContent(aTopicId, aContentStream);
    });
}

}  // namespace fxn
