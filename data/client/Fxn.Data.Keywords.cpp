// The keyword index on the API keywords table, and the project list of the projects service.
#include "data/client/Fxn.Data.Keywords.h"

#include <map>
#include <utility>
#include <QHash>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/u_Fxn_Utils.h"
#include "platform/container/Exception.h"
#include "data/client/Fxn.Data.Connection.h"
#include "platform/container/Container.h"

namespace fxn {

using dataset::TDAFieldFilter;
using dataset::TDALocateOptions;
using dataset::TDASortField;
using dataset::TDATableState;

namespace {

// Keeps a tree of keywords in a flat table, each row naming its parent, and walks and edits that
// tree by filtering, sorting and locating rows. The operations on rows run inside RunGuarded,
// which saves the cursor, filter and sort and puts them back, so the helpers within are free to
// move them. Siblings have no stored position: their order is the caption order. An optional
// caption index, shared by nested holders, spares table passes when captions are checked, and the
// edits made here keep it up to date. The project list at the end is separate and asks the
// connection's projects service.
const QString kRoot = QLatin1String(TFxnKeywords::RootKeywordId);
const QString kMarker = QLatin1String(TFxnKeywords::RootParentId);

const QString kId = QStringLiteral("idkeywords");
const QString kParent = QStringLiteral("idparent");
const QString kCaption = QStringLiteral("caption");

QString newKeywordCaption() {
    return FxnTr("New keyword");
}

bool sameId(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The form of an id in sets of ids (ids compare without regard to case).
QString idKey(const QString& anId) {
    return anId.toUpper();
}

bool isAsciiUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

char16_t asciiLower(char16_t c) {
    return isAsciiUpper(c) ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Equal when only ASCII letters differ in case.
bool equalsAsciiCaseless(const QString& a, const QString& b) {
    // Letters outside A to Z must match exactly: "INDEX" equals "index", but "É" does not equal
    // "é".
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode())) return false;
    return true;
}

// The caption order of the table's sort: nulls first, then text without regard to case.
bool captionBefore(const QVariant& a, const QVariant& b) {
    const bool aNull = !a.isValid() || a.isNull();
    const bool bNull = !b.isValid() || b.isNull();
    // Two nulls are equal, so neither comes before the other; a null comes before any text, even
    // an empty one.
    if (aNull || bNull) return aNull && !bNull;
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
}

}  // namespace

// Captions by parent: one entry per row, and per parent the rows of each case-folded caption.
struct TFxnKeywords::TCaptionIndex {
    struct Row {
        QString Parent;  // idKey form
        QString Caption;
    };
    QHash<QString, Row> Rows;                              // idKey(id) -> row
    QHash<QString, QHash<QString, QStringList>> Children;  // parent -> folded caption -> ids

    // Removes an earlier entry of the id first, so the same call serves new, renamed and moved
    // rows. Without that, a keyword renamed from "Cat" to "Dog" would still count as a child
    // captioned "cat".
    void add(const QString& anId, const QString& aParentId, const QString& aCaption) {
        remove(anId);
        const QString key = idKey(anId);
        Rows.insert(key, Row{idKey(aParentId), aCaption});
        Children[idKey(aParentId)][aCaption.toCaseFolded()].append(key);
    }
    // Does nothing for an unknown id. Emptied caption lists and parents are dropped too, so a
    // lookup finds either a list with at least one id or nothing.
    void remove(const QString& anId) {
        const auto row = Rows.find(idKey(anId));
        if (row == Rows.end()) return;
        const auto siblings = Children.find(row->Parent);
        if (siblings != Children.end()) {
            const auto same = siblings->find(row->Caption.toCaseFolded());
            if (same != siblings->end()) {
                same->removeOne(row.key());
                if (same->isEmpty()) siblings->erase(same);
            }
            if (siblings->isEmpty()) Children.erase(siblings);
        }
        // Last, because the parent, caption and key read above live in this entry.
        Rows.erase(row);
    }
    // The ids (idKey form) of the children of aParentId whose caption folds like aCaption.
    const QStringList* folded(const QString& aParentId, const QString& aCaption) const {
        const auto siblings = Children.constFind(idKey(aParentId));
        if (siblings == Children.constEnd()) return nullptr;
        const auto same = siblings->constFind(aCaption.toCaseFolded());
        return same == siblings->constEnd() ? nullptr : &*same;
    }
    // The child of aParentId captioned exactly aCaption (idKey form); empty when none.
    QString exact(const QString& aParentId, const QString& aCaption) const {
        // The folded list narrows the search and the stored caption decides: with "Index" and
        // "INDEX" under one parent, both are in the list for "index", but neither is an exact
        // match for that text.
        if (const QStringList* ids = folded(aParentId, aCaption))
            for (const QString& id : *ids)
                if (Rows.value(id).Caption == aCaption) return id;
        return QString();
    }
    // Tells whether a child outside anIgnored has the caption in any letter case. The ignored ids
    // must be in idKey form, as the lists hold them.
    bool taken(const QString& aParentId, const QString& aCaption,
               const std::set<QString>& anIgnored) const {
        if (const QStringList* ids = folded(aParentId, aCaption))
            for (const QString& id : *ids)
                if (!anIgnored.count(id)) return true;
        return false;
    }
};

TFxnKeywords::TFxnKeywords(dataset::TDAMemTable* aDataTable) : TFxnFuncBase(aDataTable) {}

TFxnKeywords::~TFxnKeywords() = default;

// Leaves the filter off and the cursor at the end, so it must be called inside a guarded
// operation. Rows the caller's filter hides are read too, since the index stands for the whole
// table.
std::unique_ptr<TFxnKeywords::TCaptionIndex> TFxnKeywords::ReadCaptionIndex() {
    auto index = std::make_unique<TCaptionIndex>();
    Unfiltered();
    for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
        index->add(FDataTable->Value(kId).toString(), FDataTable->Value(kParent).toString(),
                   FDataTable->Value(kCaption).toString());
    return index;
}

// Answers the held index, or else one read just now into aScratch. The caller must keep aScratch
// alive as long as it uses the reference, and later edits do not update a scratch index.
TFxnKeywords::TCaptionIndex& TFxnKeywords::Captions(std::unique_ptr<TCaptionIndex>& aScratch) {
    if (FCaptionIndex) return *FCaptionIndex;
    aScratch = ReadCaptionIndex();
    return *aScratch;
}

// Reads the row under the cursor, so it must follow Post before anything moves the cursor.
void TFxnKeywords::IndexCurrentRow() {
    if (!FCaptionIndex) return;
    FCaptionIndex->add(FDataTable->Value(kId).toString(), FDataTable->Value(kParent).toString(),
                       FDataTable->Value(kCaption).toString());
}

// Only the first holder reads the table; later ones raise the count and share the index. When the
// table is missing or closed the count still rises but no index exists, and caption checks go to
// the table.
void TFxnKeywords::HoldCaptionIndex() {
    if (FCaptionIndexHolders++ > 0) return;
    RunUnlogged([&] { FCaptionIndex = ReadCaptionIndex(); });
}

// The index goes with the last holder, so two holds need two releases. A release without a hold is
// ignored and the count stays at 0.
void TFxnKeywords::ReleaseCaptionIndex() {
    if (FCaptionIndexHolders <= 0) return;
    if (--FCaptionIndexHolders == 0) FCaptionIndex.reset();
}

template <class Work>
bool TFxnKeywords::RunUnlogged(Work&& aWork) {
    return RunGuarded(QString(), {}, std::forward<Work>(aWork));
}

void TFxnKeywords::Unfiltered() {
    if (FDataTable->Filtered()) FDataTable->SetFiltered(false);
}

// Finds the row whatever filter was set, and leaves the filter off. Callers must not read or edit
// the current row when the answer is false.
bool TFxnKeywords::LocateKeyword(const QString& aKeywordId) {
    if (aKeywordId.isEmpty()) return false;
    Unfiltered();
    return FDataTable->Locate(kId, {aKeywordId}, TDALocateOptions{.CaseInsensitive = true});
}

// Shows only the rows whose parent is aParentId. LocateKeyword and Unfiltered end that view, so a
// loop over the children must not call them directly.
void TFxnKeywords::FilterChildren(const QString& aParentId) {
    FDataTable->SetFilter({TDAFieldFilter{kParent, aParentId, true}});
    FDataTable->SetFiltered(true);
}

// ---- creating, renaming, deleting ---------------------------------------------------------------

QString TFxnKeywords::CreateKeyword() {
    QString result;
    RunGuarded(QStringLiteral("TFxnKeywords.CreateKeyword()"), {}, [&] {
        if (!LocateKeyword(kRoot)) return;
        const QString id = NewItemId(32);
        const QString caption = newKeywordCaption();
        FDataTable->Append();
        FDataTable->SetValue(kId, id);
        FDataTable->SetValue(kParent, kRoot);
        FDataTable->SetValue(kCaption, caption);
        FDataTable->Post();
        IndexCurrentRow();
        // The row is posted with the plain default caption first and then renamed, which makes the
        // caption unique under the root. The row's own id is ignored in that check, so the default
        // stays when no other child has it.
        SetKeywordCaption(id, caption);
        result = id;
    });
    return result;
}

// Answers the caption really stored, which can differ from the one asked for when a sibling
// already has it; empty when the keyword is not found.
QString TFxnKeywords::SetKeywordCaption(const QString& aKeywordId, const QString& sNewCaption) {
    QString result;
    RunGuarded(QStringLiteral("TFxnKeywords.SetKeywordCaption(\"%s\", \"%s\")"),
               {aKeywordId, sNewCaption}, [&] {
                   if (!LocateKeyword(aKeywordId)) return;
                   const QString parent = FDataTable->Value(kParent).toString();
                   // The keyword itself is left out of the check, so a change of letter case only,
                   // such as "cat" to "Cat", does not clash with its own row.
                   const QString caption =
                       GenerateUniqueCaption(sNewCaption, parent, QStringList{aKeywordId});
                   // Located again because GenerateUniqueCaption does not put the cursor back
                   // while the state is locked, and Edit could then hit another row.
                   if (!LocateKeyword(aKeywordId)) return;
                   FDataTable->Edit();
                   FDataTable->SetValue(kCaption, caption);
                   FDataTable->Post();
                   IndexCurrentRow();
                   result = FDataTable->Value(kCaption).toString();
               });
    return result;
}

// Tries the trimmed caption, then the same caption with a blank and a growing number, until no
// child of aParentId outside aFilteredItems has it in any letter case. With an empty parent the
// captions of the whole table count.
QString TFxnKeywords::GenerateUniqueCaption(const QString& aBaseCaption, const QString& aParentId,
                                            const QStringList& aFilteredItems) {
    QString result;
    RunGuarded(QStringLiteral("TFxnKeywords.GenerateUniqueCaption(%s, %s, LIST)"),
               {aBaseCaption, aParentId}, [&] {
                   std::set<QString> ignored;
                   for (const QString& id : aFilteredItems)
                       if (!id.isEmpty()) ignored.insert(idKey(id));
                   // The captions in use, case-folded (from the index when one is held).
                   std::set<QString> used;
                   // The index is kept per parent, so it cannot answer for the whole table when no
                   // parent is given.
                   const bool indexed = FCaptionIndex && !aParentId.isEmpty();
                   if (!indexed) {
                       if (aParentId.isEmpty())
                           Unfiltered();
                       else
                           FilterChildren(aParentId);
                       for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
                           if (ignored.count(idKey(FDataTable->Value(kId).toString()))) continue;
                           used.insert(FDataTable->Value(kCaption).toString().toCaseFolded());
                       }
                   }
                   auto taken = [&](const QString& aCaption) {
                       return indexed ? FCaptionIndex->taken(aParentId, aCaption, ignored)
                                      : used.count(aCaption.toCaseFolded()) > 0;
                   };
                   QString base = meta_text::TrimBlanks(aBaseCaption);
                   if (base.isEmpty()) base = newKeywordCaption();
                   // Counting starts from what GetTrailingNumber finds in the given caption, with
                   // 0 in place of a negative answer, while the base stays whole. From 0, with
                   // "Cat" and "Cat 1" taken, "Cat" leads to "Cat 2".
                   int counter = GetTrailingNumber(aBaseCaption);
                   if (counter < 0) counter = 0;
                   QString candidate = base;
                   while (taken(candidate)) {
                       ++counter;
                       candidate = base + QLatin1Char(' ') + QString::number(counter);
                   }
                   result = candidate;
               });
    return result;
}

// One visited set serves the whole recursion, which keeps a cyclic subtree from recursing forever.
bool TFxnKeywords::DeleteKeyword(const QString& aKeywordId) {
    std::set<QString> visited;
    return DeleteKeywordOnce(aKeywordId, visited);
}

// Deletes from the leaves up: for A with child B and grandchild C the order is C, B, A. A child
// that cannot be deleted stops the work with false, and what was deleted before it stays deleted.
bool TFxnKeywords::DeleteKeywordOnce(const QString& aKeywordId, std::set<QString>& aVisited) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnKeywords.DeleteKeyword(\"%s\")"), {aKeywordId}, [&] {
        if (aKeywordId.isEmpty() || sameId(aKeywordId, kRoot)) return;
        aVisited.insert(idKey(aKeywordId));
        FilterChildren(aKeywordId);
        // The ids are collected first, because the recursion deletes rows and changes the filter,
        // which would upset a loop still running over the table.
        QStringList children;
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            children << FDataTable->Value(kId).toString();
        Unfiltered();
        for (const QString& child : children) {
            // A keyword met again in a damaged (cyclic) subtree is deleted by its first visit.
            if (aVisited.count(idKey(child))) continue;
            if (!DeleteKeywordOnce(child, aVisited)) return;
        }
        if (!LocateKeyword(aKeywordId)) return;
        FDataTable->Delete();
        if (FCaptionIndex) FCaptionIndex->remove(aKeywordId);
        result = true;
    });
    return result;
}

void TFxnKeywords::DeleteAllKeywords() {
    RunGuarded(QStringLiteral("TFxnKeywords.DeleteAllKeywords()"), {}, [&] {
        Unfiltered();
        FDataTable->First();
        // The loop relies on Delete leaving the cursor on the following row, so only the kept root
        // needs Next.
        while (!FDataTable->Eof()) {
            if (sameId(FDataTable->Value(kId).toString(), kRoot))
                FDataTable->Next();
            else
                FDataTable->Delete();
        }
        // Read afresh in one pass instead of removing the deleted ids one by one.
        if (FCaptionIndex) FCaptionIndex = ReadCaptionIndex();
    });
}

// Answers the existing child when one has exactly this caption, so adding the same caption twice
// yields one row. Letter case counts here, unlike in SetKeywordCaption: "Cat" and "cat" can both
// be added. An empty parent means the root; an unknown one adds nothing and gives empty text.
QString TFxnKeywords::AddKeyword(const QString& aParentId, const QString& aCaption) {
    QString result;
    RunGuarded(QStringLiteral("TFxnKeywords.AddKeyword(%s, %s)"), {aParentId, aCaption}, [&] {
        if (!LocateKeyword(aParentId.isEmpty() ? kRoot : aParentId)) return;
        const QString parent = FDataTable->Value(kId).toString();
        QString caption = meta_text::TrimBlanks(aCaption);
        if (caption.isEmpty()) caption = newKeywordCaption();
        std::unique_ptr<TCaptionIndex> scratch;
        const QString same = Captions(scratch).exact(parent, caption);
        // The index holds ids in upper case, so the row is located to answer the id as it is
        // stored.
        if (!same.isEmpty() && LocateKeyword(same)) {
            result = FDataTable->Value(kId).toString();
            return;
        }
        const QString id = NewItemId(32);
        FDataTable->Append();
        FDataTable->SetValue(kId, id);
        FDataTable->SetValue(kParent, parent);
        FDataTable->SetValue(kCaption, caption);
        FDataTable->Post();
        IndexCurrentRow();
        result = id;
    });
    return result;
}

// ---- reading ------------------------------------------------------------------------------------

QString TFxnKeywords::GetKeywordByCaption(const QString& aCaption, const QString& aParentId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnKeywords.GetKeywordByCaption(%s, %s)"), {aCaption, aParentId},
               [&] {
                   // The caption is compared untrimmed, and the first match in the table's current
                   // sort wins, since no sort is set here.
                   FilterChildren(aParentId.isEmpty() ? kRoot : aParentId);
                   for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
                       if (equalsAsciiCaseless(FDataTable->Value(kCaption).toString(), aCaption)) {
                           result = FDataTable->Value(kId).toString();
                           return;
                       }
                   }
               });
    return result;
}

QString TFxnKeywords::GetKeywordCaption(const QString& aKeywordId) {
    QString result;
    RunUnlogged([&] {
        if (LocateKeyword(aKeywordId)) result = FDataTable->Value(kCaption).toString();
    });
    return result;
}

QString TFxnKeywords::GetKeywordParent(const QString& aKeywordId) {
    QString result;
    RunUnlogged([&] {
        if (LocateKeyword(aKeywordId)) result = FDataTable->Value(kParent).toString();
    });
    return result;
}

QString TFxnKeywords::GetProjectKeyword() {
    QString result;
    RunUnlogged([&] {
        // The id is a constant; the lookup only tells whether the root row exists, and the answer
        // is empty without it.
        if (LocateKeyword(kRoot)) result = kRoot;
    });
    return result;
}

int TFxnKeywords::GetKeywordDirectChildrenCount(const QString& aKeywordId) {
    int result = 0;
    if (aKeywordId.isEmpty()) return result;
    RunUnlogged([&] {
        FilterChildren(aKeywordId);
        result = FDataTable->RecordCount();
    });
    return result;
}

TFxnKeywordsInfoArray TFxnKeywords::GetKeywordDirectChildrenList(const QString& aParentId) {
    TFxnKeywordsInfoArray result;
    if (aParentId.isEmpty()) return result;
    RunUnlogged([&] {
        FilterChildren(aParentId);
        FDataTable->SetSort({TDASortField{kCaption, false}});
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            result.push_back({FDataTable->Value(kId).toString(),
                              FDataTable->Value(kCaption).toString(),
                              FDataTable->Value(kParent).toString()});
    });
    return result;
}

// Counts the steps up to the marker: the root, whose parent is the marker, gives 0, its children
// 1, their children 2. A missing keyword, a broken chain or a cycle gives -1, because the result
// is set only once the marker is reached.
int TFxnKeywords::GetKeywordLevel(const QString& aKeywordId) {
    int result = -1;
    RunUnlogged([&] {
        if (!LocateKeyword(aKeywordId)) return;
        std::set<QString> visited{idKey(aKeywordId)};
        QString parent = FDataTable->Value(kParent).toString();
        int level = 0;
        while (!sameId(parent, kMarker)) {
            // A chain that breaks off or turns back on itself does not reach the marker.
            if (parent.isEmpty() || !visited.insert(idKey(parent)).second || !LocateKeyword(parent))
                return;
            ++level;
            parent = FDataTable->Value(kParent).toString();
        }
        result = level;
    });
    return result;
}

// ---- siblings and the tree walk -----------------------------------------------------------------

QString TFxnKeywords::GetKeywordNextSibbling(const QString& aKeywordId) {
    QString result;
    RunUnlogged([&] {
        if (!LocateKeyword(aKeywordId)) return;
        FilterChildren(FDataTable->Value(kParent).toString());
        FDataTable->SetSort({TDASortField{kCaption, false}});
        // LocateKeyword will not do here: it would switch the children filter off, and Next could
        // then step to a row of another parent.
        if (!FDataTable->Locate(kId, {aKeywordId}, TDALocateOptions{.CaseInsensitive = true}))
            return;
        FDataTable->Next();
        if (!FDataTable->Eof()) result = FDataTable->Value(kId).toString();
    });
    return result;
}

QString TFxnKeywords::GetKeywordPreviousSibbling(const QString& aKeywordId) {
    QString result;
    RunUnlogged([&] {
        if (!LocateKeyword(aKeywordId)) return;
        const QVariant caption = FDataTable->Value(kCaption);
        FilterChildren(FDataTable->Value(kParent).toString());
        // Sorted descending, so the first row captioned before this one is the nearest. Captions
        // equal but for letter case are passed over: among "Alpha", "Beta" and "beta", either of
        // the last two has "Alpha" before it.
        FDataTable->SetSort({TDASortField{kCaption, true}});
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            if (captionBefore(FDataTable->Value(kCaption), caption)) {
                result = FDataTable->Value(kId).toString();
                return;
            }
        }
    });
    return result;
}

// Finds the next keyword in depth-first order: the first child, else the next sibling, else the
// next sibling of the closest ancestor that has one. With A (child A1) and B under the root, A
// leads to A1, A1 to B, and B to empty text.
QString TFxnKeywords::GetKeywordNext(const QString& aKeywordId) {
    QString result;
    RunUnlogged([&] {
        if (!LocateKeyword(aKeywordId)) return;
        FilterChildren(aKeywordId);
        FDataTable->SetSort({TDASortField{kCaption, false}});
        FDataTable->First();
        if (!FDataTable->Eof()) {
            result = FDataTable->Value(kId).toString();
            return;
        }
        result = GetKeywordNextSibbling(aKeywordId);
        if (!result.isEmpty()) return;
        std::set<QString> visited{idKey(aKeywordId)};
        QString parent = GetKeywordParent(aKeywordId);
        // The climb stops at the root, whose siblings are not part of the walk, and at a parent
        // met before, which would otherwise loop forever in a cyclic chain.
        while (!parent.isEmpty() && !sameId(parent, kMarker) && !sameId(parent, kRoot) &&
               visited.insert(idKey(parent)).second) {
            result = GetKeywordNextSibbling(parent);
            if (!result.isEmpty()) return;
            parent = GetKeywordParent(parent);
        }
    });
    return result;
}

TFxnKeywordsInfoArray TFxnKeywords::GetKeywordList(bool aIncludingProjectKeyword) {
    // One pass over the table in caption order, then a depth-first walk of the root's subtree:
    // the order of repeated GetKeywordNext calls from the root, without a table pass per step.
    TFxnKeywordsInfoArray result;
    RunUnlogged([&] {
        Unfiltered();
        FDataTable->SetSort({TDASortField{kCaption, false}});
        std::vector<TFxnKeywordsInfo> rows;
        std::map<QString, std::vector<std::size_t>> children;  // parent -> rows in caption order
        const TFxnKeywordsInfo* root = nullptr;
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            rows.push_back({FDataTable->Value(kId).toString(),
                            FDataTable->Value(kCaption).toString(),
                            FDataTable->Value(kParent).toString()});
        // Done once rows is complete, because root points into the vector and further push_back
        // calls could move its elements.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            children[idKey(rows[i].ParentId)].push_back(i);
            if (!root && sameId(rows[i].Id, kRoot)) root = &rows[i];
        }
        if (!root) return;
        result.reserve(rows.size());
        if (aIncludingProjectKeyword) result.push_back(*root);
        std::set<QString> visited{idKey(root->Id)};
        // Pending rows, the next one at the back.
        std::vector<std::size_t> stack;
        auto pushChildren = [&](const QString& anId) {
            const auto it = children.find(idKey(anId));
            if (it == children.end()) return;
            // Pushed in reverse, so the child first in caption order lies on top and is taken
            // next. Its own children then go above its siblings, which gives the depth-first
            // order.
            for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) stack.push_back(*c);
        };
        pushChildren(root->Id);
        while (!stack.empty()) {
            const TFxnKeywordsInfo& row = rows[stack.back()];
            stack.pop_back();
            // An id seen before is skipped, which ends cycles and drops repeated ids. Rows not
            // reachable from the root do not enter the result.
            if (!visited.insert(idKey(row.Id)).second) continue;
            result.push_back(row);
            pushChildren(row.Id);
        }
    });
    return result;
}

// ---- moving -------------------------------------------------------------------------------------

bool TFxnKeywords::IsSelfOrAncestorOf(const QString& aKeywordId, const QString& aCandidateId) {
    // Climbs from aCandidateId and looks for aKeywordId on the way; a chain that breaks off or
    // closes on itself before that answers false. It moves the cursor and leaves the filter off,
    // so the caller must locate its row again.
    std::set<QString> visited;
    QString current = aCandidateId;
    while (!current.isEmpty() && !sameId(current, kMarker) &&
           visited.insert(idKey(current)).second) {
        if (sameId(current, aKeywordId)) return true;
        if (!LocateKeyword(current)) return false;
        current = FDataTable->Value(kParent).toString();
    }
    return false;
}

// Only the parent and, on a clash, the caption change, as siblings have no stored position; the
// modes within each group below therefore do the same. False means that this keyword was not
// moved.
bool TFxnKeywords::MoveKeyword(const QString& aKeywordId, const QString& aReferencedKeywordId,
                               TFxnKeywordsAttachMode oAttachMode) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnKeywords.MoveKeyword(%s, %s, ATTACH_MODE)"),
               {aKeywordId, aReferencedKeywordId}, [&] {
                   if (sameId(aKeywordId, kRoot)) return;
                   if (!LocateKeyword(aReferencedKeywordId)) return;
                   const QString referenceParent = FDataTable->Value(kParent).toString();
                   if (!LocateKeyword(aKeywordId)) return;
                   switch (oAttachMode) {
                       case fkamAdd:
                       case fkamAddFirst:
                       case fkamInsert:
                           // Nothing can stand beside the root, so such a move is refused.
                           if (sameId(aReferencedKeywordId, kRoot) || referenceParent.isEmpty())
                               return;
                           result = MoveKeyword(aKeywordId, referenceParent, fkamAddChild);
                           return;
                       case fkamAddChild:
                       case fkamAddChildFirst: {
                           // A move under itself or one of its descendants would close a cycle and
                           // cut the subtree off from the root.
                           if (IsSelfOrAncestorOf(aKeywordId, aReferencedKeywordId)) return;
                           if (!LocateKeyword(aKeywordId)) return;
                           const QString caption =
                               GenerateUniqueCaption(FDataTable->Value(kCaption).toString(),
                                                     aReferencedKeywordId, QStringList{aKeywordId});
                           // Needed while the state is locked: the caption check can then leave
                           // the cursor on another row.
                           if (!LocateKeyword(aKeywordId)) return;
                           FDataTable->Edit();
                           // Caption and parent go into one posted edit, so the row is not stored
                           // under the new parent with a caption that clashes there.
                           FDataTable->SetValue(kCaption, caption);
                           FDataTable->SetValue(kParent, aReferencedKeywordId);
                           FDataTable->Post();
                           IndexCurrentRow();
                           result = true;
                           return;
                       }
                   }
               });
    return result;
}

bool TFxnKeywords::MoveKeywordLeft(const QString& aKeywordId) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnKeywords.MoveKeywordLeft(%s)"), {aKeywordId}, [&] {
        if (!LocateKeyword(aKeywordId)) return;
        const QString parent = FDataTable->Value(kParent).toString();
        // A child of the root stays where it is, since one step further left would put it beside
        // the root.
        if (parent.isEmpty() || sameId(parent, kMarker) || sameId(parent, kRoot)) return;
        // The keyword lands beside its old parent: B under A under the root becomes a child of the
        // root.
        result = MoveKeyword(aKeywordId, parent, fkamAdd);
    });
    return result;
}

bool TFxnKeywords::MoveKeywordRight(const QString& aKeywordId) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnKeywords.MoveKeywordRight(%s)"), {aKeywordId}, [&] {
        // The previous sibling in caption order becomes the new parent; a keyword without one
        // stays where it is.
        const QString previous = GetKeywordPreviousSibbling(aKeywordId);
        if (previous.isEmpty() || sameId(previous, kRoot)) return;
        result = MoveKeyword(aKeywordId, previous, fkamAddChild);
    });
    return result;
}

// ---- the project list ---------------------------------------------------------------------------

AFxnProjectInfo TFxnCliFuncServer::ListProjects() {
    try {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        // Thrown inside the try, so a missing connection takes the same logging path as any other
        // failure.
        if (!connection) throw Exception(QStringLiteral("No data connection"));
        return connection->ServiceProjects().ListProjects();
    } catch (...) {
        container::Container& c = container::ServiceLocator::global();
        if (c.isBuilt() && c.isRegistered<IFxnServiceDebugLogging>()) {
            // An error raised by the log itself is swallowed, so the rethrow below still carries
            // the original one.
            try {
                c.resolve<IFxnServiceDebugLogging>().LogException(
                    QStringLiteral("TFxnCliFuncServer.ListProjects"));
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace fxn
