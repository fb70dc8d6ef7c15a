// The topic tree of the open project (TFxnTopics): create, delete, rename and move topics, keep
// sibling order, keep help ids and help contexts unique, read and write every topic field and
// walk the tree in document order (a topic, then its children by ascending order, each followed
// by its own subtree). Works on the API cursor of the topics table only, never on the table the
// panels show.
//
// Choices made here:
// - Siblings are ordered by ascending `order` (a topic without order first), topics of equal
//   order in table order (the rows' stored order, whatever sort the API cursor has). Next and
//   previous sibling, index and the document order walk all use that one ordering, so equal orders
//   never hide a topic from a walk.
// - Walks up a parent chain stop at a parent id that matches no row and never visit a topic
//   twice: a topic whose chain does not reach the root has level -1, is not reached by the
//   document order walk, and a cycle in a damaged project ends the walk instead of looping.
// - A move is refused (false) when it would hang a topic below itself or one of its descendants,
//   or under a reference that matches no row (the topic would drop out of the tree).
// - In a move a topic without order counts as order 0; the greatest order of no numbered child
//   is taken as absent (the new child gets 0).
// - Deleting a topic collects its whole subtree first and deletes the rows children first.
// - Operations look at every row: they switch the API cursor's filter off (and, where they read
//   the tree or renumber or delete many rows, its sort) and the guard puts both back;
//   SetCurrentTopic, whose purpose is the cursor move, leaves the filter off.
// - The calculated header and footer texts of an id that matches no row are empty.
// - Dates are answered as QDateTime (invalid for none); the lock time of GetTopicIsLocked in the
//   server's day-number form.
// - The running build (data/client/Fxn.Data.RunningBuild.h) gives these queries its help ids;
//   outside a build the stored ones are answered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <exception>
#include <vector>
#include <QBuffer>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/Fxn.Cli.Services.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/client/Fxn.Data.RunningBuild.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

class IFxnCliServiceStrings;
class TmodDataConnection;
class TRVGraphicObject;

// The roots' parent id, kFxnRootsParentId: data/Fxn.Data.Domain.h.

// One topic for callers. Only GetTopicList fills Order.
struct TFxnTopicsInfo {
    QString Id;
    QString Caption;
    QString HelpId;
    int HelpContext = 0;
    int Kind = 0;
    int Order = 0;
    int Visibility = 0;
    bool operator==(const TFxnTopicsInfo&) const = default;
};
using TFxnTopicsInfoArray = std::vector<TFxnTopicsInfo>;

enum TFxnTopicsAttachMode : int {
    ftamAdd,
    ftamAddFirst,
    ftamAddChild,
    ftamAddChildFirst,
    ftamInsert
};

// The declared length of help ids.
inline constexpr int kFxnHelpIdLength = 32;
// The longest caption a topic takes (SetTopicCaption refuses a longer one).
inline constexpr int kFxnTopicCaptionLength = 4096;

// A help id made from a base already passed through the help-id filter: "Newtopic" (localized)
// when the base is blank, cut to 32 characters, then numbered on from its trailing number (the
// stem keeps a leading zero) while `isTaken` holds for the candidate.
QString FxnUniqueHelpId(const QString& aFilteredBase,
                        const std::function<bool(const QString&)>& isTaken);

// What earlier walks of FxnUniqueHelpId found, per stem: a range of numbers whose candidates were
// all taken, so that topics made one after another from the same caption start past them instead
// of walking them again. A range holds while no help id in it is given up: Released drops every
// range the (case-folded) id may lie in. Its owner clears it whenever the ids it reports change
// in another way.
class TFxnHelpIdRanges {
public:
    void Clear();
    void Released(const QString& aFoldedHelpId);

private:
    friend QString FxnUniqueHelpId(const QString&, const std::function<bool(const QString&)>&,
                                   TFxnHelpIdRanges*, const QStringList&);
    struct Range {
        QString Stem;
        int After = 0;  // the candidates of every number in (After, Before) are taken
        int Before = 0;
    };
    QHash<QString, Range> FWhole;  // by folded stem: no candidate of the range cut to length
    QHash<QString, Range> FCut;    // by folded stem: the stem cut for some numbers
};

// The same, starting past the range `aRanges` knows for the stem and noting the new one there.
// `aFreed`: folded help ids that `isTaken` reports free although they are held (the ids of the
// topics left out); a range never hides them.
QString FxnUniqueHelpId(const QString& aFilteredBase,
                        const std::function<bool(const QString&)>& isTaken,
                        TFxnHelpIdRanges* aRanges, const QStringList& aFreed);

class TFxnTopics : public TFxnFuncBase {
public:
    // aDataTable: the API topics table (not owned); aConnection: the data connection, for the
    // project's copyright, its meta values and the server's lock query.
    TFxnTopics(dataset::TDAMemTable* aDataTable, TmodDataConnection& aConnection);

    // Identity and cursor.
    QString GetProjectTopic();
    // The id at the API cursor; no state save.
    QString GetCurrentTopic();
    // Moves the API cursor to the topic (the purpose: nothing is put back).
    bool SetCurrentTopic(const QString& aTopicId);
    int GetTopicCount();
    bool GetTopicIsLocked(const QString& aTopicId, QString& aLockUser, double& aLockDateTime);

    // Field getters.
    QString GetTopicCaption(const QString& aTopicId);
    QString GetTopicDescription(const QString& aTopicId);
    QString GetTopicParent(const QString& aTopicId);
    QString GetTopicStatusId(const QString& aTopicId);
    QString GetTopicUrlLink(const QString& aTopicId);
    QString GetTopicUrlFile(const QString& aTopicId);
    QString GetTopicHeaderText(const QString& aTopicId);
    QString GetTopicFooterText(const QString& aTopicId);
    int GetTopicKind(const QString& aTopicId);
    int GetTopicHeaderKind(const QString& aTopicId);
    int GetTopicFooterKind(const QString& aTopicId);
    int GetTopicHelpContext(const QString& aTopicId);
    int GetTopicOrder(const QString& aTopicId);
    int GetTopicIconIndex(const QString& aTopicId);
    int GetTopicVisibility(const QString& aTopicId);
    QDateTime GetTopicCreationDateTime(const QString& aTopicId);
    QDateTime GetTopicModificationDateTime(const QString& aTopicId);
    // The stored help id passed through the running build's help-id hook.
    QString GetTopicHelpId(const QString& aTopicId);
    QString GetTopicHeaderTextCalculated(const QString& aTopicId);
    QString GetTopicFooterTextCalculated(const QString& aTopicId);

    // Field setters.
    void SetTopicDescription(const QString& aTopicId, const QString& aDescription);
    void SetTopicStatusId(const QString& aTopicId, const QString& aStatusId);
    void SetTopicUrlLink(const QString& aTopicId, const QString& anUrlLink);
    void SetTopicUrlFile(const QString& aTopicId, const QString& anUrlFile);
    void SetTopicIconIndex(const QString& aTopicId, int nIconIndex);
    void SetTopicHeaderKind(const QString& aTopicId, int anHeaderKind);
    void SetTopicFooterKind(const QString& aTopicId, int aFooterKind);
    QString SetTopicHeaderText(const QString& aTopicId, const QString& anHeaderText);
    QString SetTopicFooterText(const QString& aTopicId, const QString& aFooterText);
    void SetTopicVisibility(const QString& aTopicId, int aVisibility);
    int SetTopicKind(const QString& aTopicId, int aNewKind);
    void SetTopicCaption(const QString& aTopicId, const QString& sNewCaption);
    QString SetTopicHelpId(const QString& aTopicId, const QString& aHelpId);
    int SetTopicHelpContext(const QString& aTopicId, int aHelpContext);

    // Tree navigation.
    int GetTopicDirectChildrenCount(const QString& aParentId);
    TFxnTopicsInfoArray GetTopicDirectChildrenList(const QString& aParentId);
    QString GetTopicFirst();
    QString GetTopicLast();
    QString GetTopicNext(const QString& aTopicId);
    QString GetTopicPrevious(const QString& aTopicId);
    QString GetTopicNextSibbling(const QString& aTopicId);
    QString GetTopicPreviousSibbling(const QString& aTopicId);
    int GetTopicIndex(const QString& aTopicId, bool isZeroBased);
    TFxnIntegerArray GetTopicIndexHierarchy(const QString& aTopicId, bool isZeroBased);
    int GetTopicLevel(const QString& aTopicId);
    TFxnTopicsInfoArray GetTopicList(bool aIncludingProjectTopic);
    TFxnTopicsInfoArray GetTopicListWithCaption(const QString& aCaption, bool isPartialCaption);

    // Creation, deletion and moves.
    QString CreateTopic();
    void CreateMultipleTopics(const QStringList& aTopicList, const QString& aParentTopic,
                              QStringList* aGeneratedIds);
    bool DeleteTopic(const QString& aTopicId);
    void DeleteAllTopics();
    bool MoveTopic(const QString& aTopicId, const QString& aReferencedTopicId,
                   TFxnTopicsAttachMode oAttachMode);
    bool MoveTopicUp(const QString& aTopicId);
    bool MoveTopicDown(const QString& aTopicId);
    bool MoveTopicLeft(const QString& aTopicId);
    bool MoveTopicRight(const QString& aTopicId);

    // Help ids and contexts unique among the topics outside aFilteredTopics.
    QString GenerateUniqueHelpId(const QString& aBaseHelpId, const QStringList& aFilteredTopics);
    int GenerateUniqueHelpContext(int aBaseHelpContext, const QStringList& aFilteredTopics);

    // Content views of the running build.
    // The topic's content in the native document stream form: the staged copy when there is one,
    // else the server's; a new stream at position 0, or none when the topic does not exist or no
    // project is open.
    std::unique_ptr<QBuffer> GetTopicContent(const QString& aTopicId);
    // Stages a copy of the stream's content for the next save, when the topic exists.
    void SetTopicContent(const QString& aTopicId, QIODevice* aContentStream);

    // The topic and its descendants onto the clipboard (to be moved when isCut), and the
    // clipboard's topics pasted under a parent: the clipboard service does both.
    void CopyTopicToClipboard(const QString& aTopicId, bool isCut);
    void PasteTopicFromClipboard(const QString& aParentId);

private:
    class Tree;
    class HelpContexts;
    // Inside a guard: the tree of every row with its info records (filter and sort switched off),
    // built once per state of the rows and shared.
    std::shared_ptr<const Tree> LoadTree();
    // Inside a guard: every row visible, in table order (filter and sort off).
    void UnsortedRows();
    // Inside a guard: the row of the id made current (filter off); false when none matches.
    bool Locate(const QString& aTopicId);
    // One field of a topic under the guard; none when there is no table or no such row.
    std::optional<QVariant> ReadField(const QString& aTopicId, const QString& aField,
                                      const char* aLogName);
    // Edits one row under the guard: `aWrite` sets the values, the row is posted, then
    // `aPosted` may read it back. Answers false when no row matches.
    template <class Write, class Posted = void (*)(dataset::TDAMemTable&)>
    bool WriteRow(
        const QString& aLogFmt, const QVariantList& aLogArgs, const QString& aTopicId,
        Write&& aWrite, Posted&& aPosted = [](dataset::TDAMemTable&) {});
    bool DoMove(const QString& aTopicId, const QString& aReferencedTopicId,
                TFxnTopicsAttachMode oAttachMode);
    // The move steps read the tree once; the rows are written only at the end.
    bool DoMove(const Tree& aTree, const QString& aTopicId, const QString& aReferencedTopicId,
                TFxnTopicsAttachMode oAttachMode);
    bool DoMoveDown(const QString& aTopicId);
    // Writes parent and order of a row (the tree is read again after).
    void WriteParentAndOrder(const QString& aTopicId, const QString& aParentId, int anOrder);
    // The order a new last child of the parent takes: one past the greatest, 0 for the first.
    int NextChildOrder(const QString& aParentId);
    QString ApplyHelpIdHook(const QString& aTopicId, const QString& aHelpId) const;

    TmodDataConnection& FConnection;
    IFxnCliServiceStrings* FSvcStrings = nullptr;  // not owned
    std::shared_ptr<const Tree> FTreeCache;        // the tree of the rows at FTreeVersion
    quint64 FTreeVersion = 0;
    std::shared_ptr<HelpContexts> FHelpContexts;  // made on the first unique context asked
};

}  // namespace fxn
