// The topic tree as an output will show it.
#include "data/client/Fxn.Data.TopicsEx.h"

#include <algorithm>
#include <optional>
#include <QSet>

#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.RunningBuild.h"

namespace fxn {

namespace {

const QString fId = QStringLiteral("idtopics");
const QString fParent = QStringLiteral("idparent");
const QString fVisibility = QStringLiteral("visibility");
const QString fHelpId = QStringLiteral("helpid");
const QString fHelpContext = QStringLiteral("helpcontext");
const QString fCaption = QStringLiteral("caption");

// The root passes the visibility and build tests below whatever its row holds, and it has neither
// an index nor a number: every number path starts with a topic beneath it.
QString rootId() {
    return QString::fromLatin1(kFxnRootTopicId);
}
// Visibility 2 is never generated; 1 only when the table of contents does not count.
bool visibilityPasses(const QVariant& v, bool doExcludeHiddenInToc) {
    // A topic without a stored visibility counts as visible. A stored 0 always passes, 1 passes
    // only with doExcludeHiddenInToc false, and any other number fails both ways.
    if (FxnIsNull(v)) return true;
    const int visibility = v.toInt();
    return visibility == 0 || (visibility == 1 && !doExcludeHiddenInToc);
}
// Empty when no build supplies an id. The callers take an empty id to mean that tags and status
// are not tested, so that only visibility decides.
QString currentBuildId() {
    const auto& build = FxnRunningBuild().CurrentBuildId;
    return build ? build() : QString();
}

}  // namespace

// Either inclusion may be null; the topics are then not tested by it. FTopics answers the
// questions about order and parents, while FDataTable gives the rows themselves.
TFxnTopicsEx::TFxnTopicsEx(dataset::TDAMemTable* aDataTable, TFxnTopics& aTopics,
                           IFxnTopicBuildInclusion* aTagsInclusion,
                           IFxnTopicBuildInclusion* aStatusInclusion)
    : TFxnFuncBase(aDataTable),
      FTopics(aTopics),
      FTagsInclusion(aTagsInclusion),
      FStatusInclusion(aStatusInclusion) {}

// Leaves the cursor on the topic's row, and the callers read FDataTable's fields directly after
// it, so nothing that moves the cursor may come between. The filter goes off first so that it
// cannot hide the row, and it stays off afterwards. An empty id answers false and leaves the
// cursor where it was.
bool TFxnTopicsEx::Locate(const QString& aTopicId) {
    FDataTable->SetFiltered(false);
    return !aTopicId.isEmpty() && FDataTable->Locate(fId, {aTopicId});
}

// Gives an empty id when no row matches. The search ignores case, so "INTRO" finds a topic whose
// help id is "intro".
QString TFxnTopicsEx::FindTopicWithHelpId(const QString& aHelpId) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.FindTopicWithHelpId(\"%s\")"), {aHelpId}, [&] {
        FDataTable->SetFiltered(false);
        // An empty help id also names the topics that have none.
        if (aHelpId.isEmpty()) {
            // A scan instead of a Locate, because FxnText makes a null and an empty help id look
            // the same here. The first such row in table order wins.
            for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
                if (FxnText(FDataTable->Value(fHelpId)).isEmpty()) {
                    result = FxnText(FDataTable->Value(fId));
                    // Leaves only the lambda; the id goes out through the captured result.
                    return;
                }
        } else if (FDataTable->Locate(fHelpId, {aHelpId}, {.CaseInsensitive = true})) {
            result = FxnText(FDataTable->Value(fId));
        }
    });
    return result;
}

QString TFxnTopicsEx::FindTopicWithHelpContext(int aHelpContext) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.FindTopicWithHelpContext(%d)"), {aHelpContext}, [&] {
        FDataTable->SetFiltered(false);
        if (FDataTable->Locate(fHelpContext, {aHelpContext}))
            result = FxnText(FDataTable->Value(fId));
    });
    return result;
}

bool TFxnTopicsEx::GetTopicIsGenerated(const QString& aTopicId, bool doExcludeHiddenInToc,
                                       bool doCheckParentVisibilityToo) {
    try {
        // The build id is asked for at each call, so the answer follows the build that is running
        // at that moment.
        return GetTopicIsGeneratedForBuild(aTopicId, currentBuildId(), doExcludeHiddenInToc,
                                           doCheckParentVisibilityToo);
    } catch (...) {
        // The argument texts are put together only after a failure, so a call that succeeds does
        // not pay for them. The bare throw then passes on the same exception.
        LogCurrentException(
            QStringLiteral("TFxnTopicsEx.GetTopicIsGenerated(\"%s\", %s, %s)"),
            {aTopicId, FxnBoolText(doExcludeHiddenInToc), FxnBoolText(doCheckParentVisibilityToo)});
        throw;
    }
}

// True unless a test fails: the root, an empty id and an id without a row all count as generated.
// With doCheckParentVisibilityToo, one failing ancestor is enough to make the topic not generated.
bool TFxnTopicsEx::GetTopicIsGeneratedForBuild(const QString& aTopicId, const QString& aBuildId,
                                               bool doExcludeHiddenInToc,
                                               bool doCheckParentVisibilityToo) {
    bool result = true;
    RunGuarded(
        QStringLiteral("TFxnTopicsEx.GetTopicIsGeneratedForBuild(\"%s\", \"%s\", %s, %s)"),
        {aTopicId, aBuildId, FxnBoolText(doExcludeHiddenInToc),
         FxnBoolText(doCheckParentVisibilityToo)},
        [&] {
            FDataTable->SetFiltered(false);
            // The answers kept for the ancestors hold while no row they depend on changed.
            std::vector<quint64> versions{FDataTable->DataVersion()};
            // Only answers that include the ancestors are kept, since the answer for a topic alone
            // can differ from them. An inclusion that cannot give its data versions turns the memo
            // off for this call; the memo is then neither read nor changed.
            const bool keep = doCheckParentVisibilityToo &&
                              (!FTagsInclusion || FTagsInclusion->AddDataVersions(versions)) &&
                              (!FStatusInclusion || FStatusInclusion->AddDataVersions(versions));
            GeneratedMemo& memo = FGeneratedMemo;
            // One memo serves one combination of data versions, build and table of contents flag.
            // A change in any of them empties it, so alternating between two builds starts it
            // afresh each time.
            if (keep && (memo.Versions != versions || memo.BuildId != aBuildId ||
                         memo.ExcludeHiddenInToc != doExcludeHiddenInToc)) {
                memo.Generated.clear();
                memo.Versions = versions;
                memo.BuildId = aBuildId;
                memo.ExcludeHiddenInToc = doExcludeHiddenInToc;
            }
            // Up the ancestors, without recursion, until one whose answer is known, one that is
            // not generated, or the root: each topic's answer is its own and its parent's.
            const int limit = FDataTable->RecordCount();
            QStringList chain;
            QString topic = aTopicId;
            // A chain of parents without a loop visits each row at most once, so the row count
            // bounds the climb. If the parents form a loop, the count ends it, and the result
            // stays true when no topic in the loop failed.
            for (int steps = 0; steps <= limit; ++steps) {
                if (topic == rootId()) break;
                if (keep) {
                    const auto known = memo.Generated.constFind(topic);
                    // The known answer already covers everything above this topic, and all topics
                    // below it in the chain passed their own tests, so it is the answer for them
                    // too.
                    if (known != memo.Generated.constEnd()) {
                        result = *known;
                        break;
                    }
                }
                if (!Locate(topic)) break;
                // Read while the cursor is still on the topic's row. After the inclusion tests
                // nothing is read from the row, so they are free to move the cursor.
                const QString parent = FxnText(FDataTable->Value(fParent));
                // Added before the tests, so that a topic that fails is remembered as well.
                chain << topic;
                if (!visibilityPasses(FDataTable->Value(fVisibility), doExcludeHiddenInToc) ||
                    (!aBuildId.isEmpty() && FTagsInclusion &&
                     !FTagsInclusion->IsTopicIncludedInBuild(topic, aBuildId)) ||
                    (!aBuildId.isEmpty() && FStatusInclusion &&
                     !FStatusInclusion->IsTopicIncludedInBuild(topic, aBuildId))) {
                    result = false;
                    break;
                }
                if (!doCheckParentVisibilityToo || parent.isEmpty()) break;
                topic = parent;
            }
            // One result fits the whole chain. Take C under B under A, with A at visibility 2: the
            // climb from C collects C, B, A and stores false for all three. A later question about
            // D, another child of B, tests D alone, finds B's false and stops.
            if (keep)
                for (const QString& t : chain) memo.Generated.insert(t, result);
        });
    return result;
}

// Keeps the order of FTopics' list. The parent itself is not tested, so the generated children of
// a topic that is not generated are still listed.
TFxnTopicsInfoArray TFxnTopicsEx::GetTopicDirectChildrenListGenerated(const QString& aParentId,
                                                                      bool doExcludeHiddenInToc) {
    TFxnTopicsInfoArray result;
    RunGuarded(
        QStringLiteral("TFxnTopicsEx.GetTopicDirectChildrenListGenerated(\"%s\", %s)"),
        {aParentId, FxnBoolText(doExcludeHiddenInToc)}, [&] {
            for (const TFxnTopicsInfo& child : FTopics.GetTopicDirectChildrenList(aParentId)) {
                // The visibility in the info rules a child out before the table lookup and the
                // build tests are spent on it.
                if (child.Visibility == 2 || (doExcludeHiddenInToc && child.Visibility == 1))
                    continue;
                if (GetTopicIsGenerated(child.Id, doExcludeHiddenInToc, false))
                    result.push_back(child);
            }
        });
    return result;
}

int TFxnTopicsEx::GetTopicDirectChildrenCountGenerated(const QString& aParentId,
                                                       bool doExcludeHiddenInToc) {
    int result = 0;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicDirectChildrenCountGenerated(\"%s\", %s)"),
               {aParentId, FxnBoolText(doExcludeHiddenInToc)}, [&] {
                   // Counted from the list itself, so the count and the list cannot disagree.
                   result = static_cast<int>(
                       GetTopicDirectChildrenListGenerated(aParentId, doExcludeHiddenInToc).size());
               });
    return result;
}

int TFxnTopicsEx::GetTopicIndexGenerated(const QString& aTopicId, bool isZeroBased,
                                         bool doExcludeHiddenInToc) {
    int result = -1;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicIndexGenerated(\"%s\", %s, %s)"),
               {aTopicId, FxnBoolText(isZeroBased), FxnBoolText(doExcludeHiddenInToc)}, [&] {
                   // The root and unknown topics answer -1, which the hierarchy below relies on to
                   // leave them out.
                   if (aTopicId == rootId() || !Locate(aTopicId)) return;
                   // Must be read before the siblings are listed, because testing each of them
                   // moves the cursor.
                   const QString parent = FxnText(FDataTable->Value(fParent));
                   const TFxnTopicsInfoArray siblings =
                       GetTopicDirectChildrenListGenerated(parent, doExcludeHiddenInToc);
                   const auto it =
                       std::find_if(siblings.begin(), siblings.end(),
                                    [&](const TFxnTopicsInfo& i) { return i.Id == aTopicId; });
                   // With the siblings A, B, C, topic B gets 1 when zero based and 2 otherwise.
                   result = static_cast<int>(it - siblings.begin()) + (isZeroBased ? 0 : 1);
               });
    return result;
}

TFxnIntegerArray TFxnTopicsEx::GetTopicIndexHierarchyGenerated(const QString& aTopicId,
                                                               bool isZeroBased,
                                                               bool doExcludeHiddenInToc) {
    TFxnIntegerArray result;
    RunGuarded(
        QStringLiteral("TFxnTopicsEx.GetTopicIndexHierarchyGenerated(\"%s\", %s, %s)"),
        {aTopicId, FxnBoolText(isZeroBased), FxnBoolText(doExcludeHiddenInToc)}, [&] {
            // A topic without an index of its own gives an empty array, not the numbers of its
            // ancestors.
            const int own = GetTopicIndexGenerated(aTopicId, isZeroBased, doExcludeHiddenInToc);
            if (own < 0) return;
            result.push_back(own);
            FDataTable->SetFiltered(false);
            const int limit = FDataTable->RecordCount();
            QString p = FTopics.GetTopicParent(aTopicId);
            // Ends at an empty or unknown parent; the row count stops a loop of parents. The root
            // adds nothing, as its index is -1.
            for (int steps = 0; steps <= limit && Locate(p); ++steps) {
                const int index = GetTopicIndexGenerated(p, isZeroBased, doExcludeHiddenInToc);
                if (index >= 0) result.push_back(index);
                p = FTopics.GetTopicParent(p);
            }
            // The climb collects from the topic upwards, but the number is read from the top down.
            // The third child of the second chapter is collected as 3, 2 and becomes 2, 3.
            std::reverse(result.begin(), result.end());
        });
    return result;
}

TFxnTopicsInfoArray TFxnTopicsEx::GetTopicListGenerated(bool doExcludeHiddenInToc,
                                                        bool aIncludingProjectTopic) {
    TFxnTopicsInfoArray result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicListGenerated(%s, %s)"),
               {FxnBoolText(doExcludeHiddenInToc), FxnBoolText(aIncludingProjectTopic)}, [&] {
                   // Just one of the two lists is passed, and the walk skips the way whose list is
                   // null. No numbers or parents are gathered.
                   WalkGenerated(aIncludingProjectTopic, doExcludeHiddenInToc ? nullptr : &result,
                                 doExcludeHiddenInToc ? &result : nullptr, nullptr, nullptr);
               });
    return result;
}

TFxnTopicsGenerated TFxnTopicsEx::GetTopicTreeGenerated(bool aIncludingProjectTopic) {
    TFxnTopicsGenerated result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicTreeGenerated(%s)"),
               {FxnBoolText(aIncludingProjectTopic)}, [&] {
                   // Both lists come from one walk, so each topic is located once and its build
                   // tests run at most once. Parents covers the topics of All, which includes
                   // those hidden in the table of contents.
                   WalkGenerated(aIncludingProjectTopic, &result.All, &result.InToc,
                                 &result.AllNumbers, &result.InTocNumbers, &result.Parents);
               });
    return result;
}

void TFxnTopicsEx::WalkGenerated(bool aIncludingProjectTopic, TFxnTopicsInfoArray* anAll,
                                 TFxnTopicsInfoArray* anInToc,
                                 QHash<QString, TFxnIntegerArray>* anAllNumbers,
                                 QHash<QString, TFxnIntegerArray>* anInTocNumbers,
                                 QHash<QString, QString>* aParents) {
    // Document order; a topic that is not generated drops out with its whole subtree, which
    // follows it in that order. Its parent is then met first, so a topic's number is its
    // parent's followed by its place among the generated children met so far.
    struct Way {
        TFxnTopicsInfoArray* list;
        QHash<QString, TFxnIntegerArray>* numbers;
        bool excludeHidden;
        // Ids left out so far in this way. A child whose parent is here is left out and added in
        // turn, which carries the drop down to any depth.
        QSet<QString> dropped;
        // Parent id to the number of its children listed so far; a missing entry starts at 0, so
        // numbers begin at 1.
        QHash<QString, int> children;
    };
    // Each way keeps its own drops and counts, so a topic can have two numbers. Say A has
    // visibility 1 and child A1, and B follows A, all else passing: among all topics they are 1,
    // 1.1 and 2, while in the table of contents A and A1 drop out and B is 1.
    Way ways[] = {{anAll, anAllNumbers, false, {}, {}}, {anInToc, anInTocNumbers, true, {}, {}}};
    const QString build = currentBuildId();
    for (TFxnTopicsInfo info : FTopics.GetTopicList(aIncludingProjectTopic)) {
        if (info.Id.isEmpty() || !Locate(info.Id)) continue;
        // Both fields are taken from the row now, before the inclusion tests run and while the
        // cursor is sure to be on it.
        const QString parent = FxnText(FDataTable->Value(fParent));
        const QVariant visibility = FDataTable->Value(fVisibility);
        // The build's tests, once for both ways (the root and unknown topics pass them).
        std::optional<bool> included;
        // Runs at the first need only: a topic already out by its parent or its visibility in both
        // ways never reaches the build tests.
        const auto isIncluded = [&] {
            if (!included) {
                included =
                    info.Id == rootId() || build.isEmpty() ||
                    ((!FTagsInclusion || FTagsInclusion->IsTopicIncludedInBuild(info.Id, build)) &&
                     (!FStatusInclusion ||
                      FStatusInclusion->IsTopicIncludedInBuild(info.Id, build)));
            }
            return *included;
        };
        // The info is a copy, so this does not touch the list it came from.
        info.Order = 0;
        for (Way& way : ways) {
            if (!way.list) continue;
            const bool passes =
                info.Id == rootId() || visibilityPasses(visibility, way.excludeHidden);
            if (way.dropped.contains(parent) || !passes || !isIncluded()) {
                way.dropped.insert(info.Id);
                continue;
            }
            if (way.numbers && info.Id != rootId()) {
                // The root has no entry, so its children start from an empty array and get a
                // single number.
                TFxnIntegerArray number = way.numbers->value(parent);
                number.push_back(++way.children[parent]);
                way.numbers->insert(info.Id, std::move(number));
            }
            // Filled by the way of all topics only, and so only when anAll is given.
            if (aParents && !way.excludeHidden) aParents->insert(info.Id, parent);
            way.list->push_back(info);
        }
    }
}

// The topic given is not tested itself, only those that aStep reaches from it. With A, B, C in
// step order and B not generated, the step from A tries B, goes on and answers C. Empty when the
// steps run out.
QString TFxnTopicsEx::StepGenerated(const QString& aTopicId, bool doExcludeHiddenInToc,
                                    QString (TFxnTopics::*aStep)(const QString&)) {
    FDataTable->SetFiltered(false);
    const int limit = FDataTable->RecordCount();
    QString candidate = (FTopics.*aStep)(aTopicId);
    for (int steps = 0; !candidate.isEmpty() && steps <= limit; ++steps) {
        // Ancestors count here: a visible topic under one that is not generated is passed over.
        // Neighbours often share ancestors, so the kept answers shorten these climbs.
        if (GetTopicIsGenerated(candidate, doExcludeHiddenInToc, true)) return candidate;
        candidate = (FTopics.*aStep)(candidate);
    }
    return QString();
}

QString TFxnTopicsEx::GetTopicNextGenerated(const QString& aTopicId, bool doExcludeHiddenInToc) {
    QString result;
    RunGuarded(
        QStringLiteral("TFxnTopicsEx.GetTopicNextGenerated(\"%s\", %s)"),
        {aTopicId, FxnBoolText(doExcludeHiddenInToc)},
        [&] { result = StepGenerated(aTopicId, doExcludeHiddenInToc, &TFxnTopics::GetTopicNext); });
    return result;
}

QString TFxnTopicsEx::GetTopicPreviousGenerated(const QString& aTopicId,
                                                bool doExcludeHiddenInToc) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicPreviousGenerated(\"%s\", %s)"),
               {aTopicId, FxnBoolText(doExcludeHiddenInToc)}, [&] {
                   result =
                       StepGenerated(aTopicId, doExcludeHiddenInToc, &TFxnTopics::GetTopicPrevious);
               });
    return result;
}

QString TFxnTopicsEx::GetTopicNextSibblingGenerated(const QString& aTopicId,
                                                    bool doExcludeHiddenInToc) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicNextSibblingGenerated(\"%s\", %s)"),
               {aTopicId, FxnBoolText(doExcludeHiddenInToc)}, [&] {
                   result = StepGenerated(aTopicId, doExcludeHiddenInToc,
                                          &TFxnTopics::GetTopicNextSibbling);
               });
    return result;
}

QString TFxnTopicsEx::GetTopicPreviousSibblingGenerated(const QString& aTopicId,
                                                        bool doExcludeHiddenInToc) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopicsEx.GetTopicPreviousSibblingGenerated(\"%s\", %s)"),
               {aTopicId, FxnBoolText(doExcludeHiddenInToc)}, [&] {
                   result = StepGenerated(aTopicId, doExcludeHiddenInToc,
                                          &TFxnTopics::GetTopicPreviousSibbling);
               });
    return result;
}

void TFxnTopicsEx::SynchronizeAllHelpIds() {
    RunGuarded(QStringLiteral("TFxnTopicsEx.SynchronizeAllHelpIds()"), {}, [&] {
        QStringList ids, captions;
        FDataTable->SetFiltered(false);
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            ids << FxnText(FDataTable->Value(fId));
            captions << FxnText(FDataTable->Value(fCaption));
        }
        // A second pass over the collected ids, because Locate and the edits move the cursor and
        // would upset the First/Next scan. Entry i of both lists belongs to the same row.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString helpId = FTopics.GenerateUniqueHelpId(captions[i], {ids[i]});
            // Located only after the help id is generated, so that the cursor is on this row for
            // the compare and the edit. A row whose help id is already right is not edited. The
            // compare minds case, so "Intro" is rewritten to "intro".
            if (!Locate(ids[i]) || FxnText(FDataTable->Value(fHelpId)) == helpId) continue;
            FDataTable->Edit();
            FDataTable->SetValue(fHelpId, helpId);
            // Posted inside the loop, so the table already holds this help id when the next one is
            // generated.
            FDataTable->Post();
        }
    });
}

}  // namespace fxn
