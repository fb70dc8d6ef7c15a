// The project's keyword index: a tree of keywords under one fixed root keyword, kept in the
// keywords table (TFxnKeywords), and the project list of the projects service (TFxnCliFuncServer).
//
// Choices made here:
// - Every operation works on the API keywords table under the cursor-state guard: position,
//   filter and sort are put back before it returns, also when it raises. With no open table it
//   does nothing and answers its neutral result.
// - Ids are located and filtered without regard to case, as the table's key compares them.
//   Before locating a row by id an operation switches the table's filter off, so a filter left
//   by a caller (or by an earlier operation while the state is locked) never hides a keyword.
// - Siblings are ordered by the table's own caption sort (ascending, case-insensitive, stable);
//   "sorts before" in GetKeywordPreviousSibbling uses the same comparison.
// - Captions are unique among siblings without regard to case (Unicode case folding);
//   GetKeywordByCaption compares ASCII letters only without regard to case.
// - The tree stays acyclic: MoveKeyword refuses a move under the keyword itself or one of its
//   descendants (false). Walks up a parent chain end at the root's parent marker, at an id that
//   names no keyword, or at an id seen before: GetKeywordLevel then answers -1, GetKeywordNext
//   an empty text, and GetKeywordList lists only the keywords it reached (never more than the
//   table holds, never an empty entry). DeleteKeyword deletes each keyword of a damaged
//   (cyclic) subtree once.
// - DeleteAllKeywords works on the whole table, whatever filter the caller had set.
// - While a caption index is held (TFxnKeywordsCaptionIndex, the importers hold one for a whole
//   import), caption look-ups among siblings go through a hash built once from the table and
//   kept in step by this class's own changes, in place of a pass over the siblings: the table
//   must then change through this class only. Without it each look-up reads the siblings.
// - AddKeyword keeps a caption as written: captions that differ in letter case are distinct
//   keywords there; only the same caption under the same parent answers the keyword already made.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>
#include <QString>
#include <QStringList>

#include "data/client/FxnServer_Intf.Proxies.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

// One keyword for callers (the script API mirrors it).
struct TFxnKeywordsInfo {
    QString Id;
    QString Caption;
    QString ParentId;
};
using TFxnKeywordsInfoArray = std::vector<TFxnKeywordsInfo>;

// Where MoveKeyword puts a keyword. Siblings are ordered by caption, so the three sibling modes
// behave alike (a sibling of the reference), and so do the two child modes (a child of it).
enum TFxnKeywordsAttachMode : std::uint8_t {
    fkamAdd,
    fkamAddFirst,
    fkamAddChild,
    fkamAddChildFirst,
    fkamInsert
};

class TFxnKeywords : public TFxnFuncBase {
public:
    // The root keyword's fixed id, and the parent id it carries (which names no row).
    static constexpr const char* RootKeywordId = kFxnRootKeywordId;
    static constexpr const char* RootParentId = kFxnRootsParentId;

    // aDataTable: the API keywords table (not owned).
    explicit TFxnKeywords(dataset::TDAMemTable* aDataTable);
    ~TFxnKeywords() override;

    // A new keyword under the root, captioned "New keyword" (localized) made unique among the
    // root's children; its id, or an empty text when the root keyword is missing.
    QString CreateKeyword();
    // Deletes every keyword except the root keyword.
    void DeleteAllKeywords();
    // Deletes the keyword and all its descendants (the descendants first); false for the root
    // keyword, for an id that names no keyword, and when a descendant could not be deleted.
    bool DeleteKeyword(const QString& aKeywordId);
    // aBaseCaption made unique among the children of aParentId (the whole table when it is
    // empty), the keywords of aFilteredItems left out: the trimmed base (or "New keyword" when
    // it is blank), followed while taken by a blank and a counter that starts after the trailing
    // number of aBaseCaption.
    QString GenerateUniqueCaption(const QString& aBaseCaption, const QString& aParentId,
                                  const QStringList& aFilteredItems);
    // The first child of aParentId (of the root when it is empty), in table order, whose
    // caption equals aCaption regardless of ASCII case; empty when none.
    QString GetKeywordByCaption(const QString& aCaption, const QString& aParentId);
    QString GetKeywordCaption(const QString& aKeywordId);
    int GetKeywordDirectChildrenCount(const QString& aKeywordId);
    // The children in caption order.
    TFxnKeywordsInfoArray GetKeywordDirectChildrenList(const QString& aParentId);
    // 0 for the root keyword, 1 for its children, ...; -1 when the keyword does not exist (or
    // its parent chain does not reach the root's parent marker).
    int GetKeywordLevel(const QString& aKeywordId);
    // The whole tree in depth-first pre-order by caption, with or without the root in front.
    TFxnKeywordsInfoArray GetKeywordList(bool aIncludingProjectKeyword);
    // The next keyword in depth-first pre-order by caption; empty after the last.
    QString GetKeywordNext(const QString& aKeywordId);
    // The next and previous sibling in caption order; empty when there is none.
    QString GetKeywordNextSibbling(const QString& aKeywordId);
    QString GetKeywordPreviousSibbling(const QString& aKeywordId);
    // The parent id; empty when the keyword does not exist.
    QString GetKeywordParent(const QString& aKeywordId);
    // RootKeywordId when that row exists, else empty.
    QString GetProjectKeyword();
    // Moves the keyword next to (sibling modes) or under (child modes) the reference, its
    // caption made unique among its new siblings. False for the root keyword, a missing keyword
    // or reference, a sibling of the root, and a move under the keyword itself or a descendant.
    bool MoveKeyword(const QString& aKeywordId, const QString& aReferencedKeywordId,
                     TFxnKeywordsAttachMode oAttachMode);
    // One level up: the keyword becomes a sibling of its parent; false for the root keyword,
    // its children and a missing keyword.
    bool MoveKeywordLeft(const QString& aKeywordId);
    // Under its previous sibling; false when there is none.
    bool MoveKeywordRight(const QString& aKeywordId);
    // Renames the keyword with sNewCaption made unique among its siblings; answers the caption
    // stored (the table's rules may change it on post), empty when the keyword does not exist.
    QString SetKeywordCaption(const QString& aKeywordId, const QString& sNewCaption);
    // The child of aParentId (the root when it is empty) captioned aCaption exactly (trimmed;
    // "New keyword" when blank), made when there is none, its caption kept as written; empty when
    // the parent does not exist.
    QString AddKeyword(const QString& aParentId, const QString& aCaption);

    // Builds the caption index (HoldCaptionIndex) or drops it when the last holder lets it go.
    void HoldCaptionIndex();
    void ReleaseCaptionIndex();

private:
    struct TCaptionIndex;

    // The index held, or one read from the table for this call alone (in aScratch).
    TCaptionIndex& Captions(std::unique_ptr<TCaptionIndex>& aScratch);
    // Reads every row into a new index (state kept by the caller's guard).
    std::unique_ptr<TCaptionIndex> ReadCaptionIndex();
    // The held index kept in step with the current row, just posted.
    void IndexCurrentRow();

    // The operation pattern without the log entry, for the operations whose errors pass
    // unlogged: state saved, work, an open edit cancelled and the state restored on error.
    template <class Work>
    bool RunUnlogged(Work&& aWork);

    // Switches the table's filter off when it is on.
    void Unfiltered();
    // Moves to the keyword's row (filter off); false when there is none.
    bool LocateKeyword(const QString& aKeywordId);
    // Restricts the visible rows to the children of aParentId.
    void FilterChildren(const QString& aParentId);
    bool DeleteKeywordOnce(const QString& aKeywordId, std::set<QString>& aVisited);
    // Whether aKeywordId is aCandidateId or one of its ancestors (the chain walked from
    // aCandidateId upwards, ending at the marker, an unknown id or a repeated one).
    bool IsSelfOrAncestorOf(const QString& aKeywordId, const QString& aCandidateId);

    std::unique_ptr<TCaptionIndex> FCaptionIndex;
    int FCaptionIndexHolders = 0;
};

// Holds the caption index of a keyword class for its lifetime (an import adding many keywords).
class TFxnKeywordsCaptionIndex {
public:
    explicit TFxnKeywordsCaptionIndex(TFxnKeywords& aKeywords) : FKeywords(aKeywords) {
        FKeywords.HoldCaptionIndex();
    }
    ~TFxnKeywordsCaptionIndex() { FKeywords.ReleaseCaptionIndex(); }
    TFxnKeywordsCaptionIndex(const TFxnKeywordsCaptionIndex&) = delete;
    TFxnKeywordsCaptionIndex& operator=(const TFxnKeywordsCaptionIndex&) = delete;

private:
    TFxnKeywords& FKeywords;
};

// The project list of the projects service.
class TFxnCliFuncServer {
public:
    // ListProjects of the data connection's projects service, unchanged. Errors (also a missing
    // data connection) are logged under "TFxnCliFuncServer.ListProjects" and raised again.
    static AFxnProjectInfo ListProjects();
};

}  // namespace fxn
