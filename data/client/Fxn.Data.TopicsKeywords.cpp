// The topic-keyword links on the API topics_keywords table, and the generated topics of a keyword.
#include "data/client/Fxn.Data.TopicsKeywords.h"

#include <vector>

#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.TopicsEx.h"

namespace fxn {

using dataset::TDAFieldFilter;
using dataset::TDALocateOptions;
using dataset::TDAMemTable;
using dataset::TDATableState;

namespace {

// Column names. The singular ones belong to the link table, while the plural ones below are the id
// columns of the topics and keywords tables, so the two pairs cannot be swapped.
const QString kTopic = QStringLiteral("idtopic");
const QString kKeyword = QStringLiteral("idkeyword");
const QString kTopicsId = QStringLiteral("idtopics");
const QString kKeywordsId = QStringLiteral("idkeywords");

bool sameId(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One root on either side is enough to refuse the link, whatever the other id is.
bool isRoot(const QString& aTopicId, const QString& aKeywordId) {
    return sameId(aTopicId, QLatin1String(kFxnRootTopicId)) ||
           sameId(aKeywordId, QLatin1String(TFxnKeywords::RootKeywordId));
}

}  // namespace

// ---- TFxnTopicsKeywords -------------------------------------------------------------------------

TFxnTopicsKeywords::TFxnTopicsKeywords(TDAMemTable* aDataTable, TDAMemTable* aTopicsTable,
                                       TDAMemTable* aKeywordsTable)
    : TFxnFuncBase(aDataTable), FTopicsTable(aTopicsTable), FKeywordsTable(aKeywordsTable) {}

// An empty id ends the search before the table's filter or position is touched. The cursor is left
// on the row found, so a caller has to hold the table's state in a guard.
bool TFxnTopicsKeywords::LocateId(TDAMemTable& aTable, const QString& anIdField,
                                  const QString& anId) {
    if (anId.isEmpty()) return false;
    if (aTable.Filtered()) aTable.SetFiltered(false);
    return aTable.Locate(anIdField, {anId}, TDALocateOptions{.CaseInsensitive = true});
}

// With two terms, a single empty id cancels the whole deletion: for a topic id and an empty
// keyword id the loop returns at the second term, before a filter is set, instead of deleting by
// topic alone.
void TFxnTopicsKeywords::DeleteLinks(std::vector<TDAFieldFilter> aFilter) {
    // A link never holds an empty id.
    for (const TDAFieldFilter& term : aFilter)
        if (term.Value.toString().isEmpty()) return;
    FDataTable->SetFilter(std::move(aFilter));
    FDataTable->SetFiltered(true);
    // The loop has no Next: each Delete takes a row out of the filtered view and the following
    // match becomes current, until Eof.
    FDataTable->First();
    while (!FDataTable->Eof()) FDataTable->Delete();
}

QStringList TFxnTopicsKeywords::ListLinks(const QString& aField, const QString& anId,
                                          const QString& aResultField) {
    QStringList result;
    if (anId.isEmpty()) return result;
    // The filter stays on when the list is done; the guard around the caller puts the earlier one
    // back.
    FDataTable->SetFilter({TDAFieldFilter{aField, anId, true}});
    FDataTable->SetFiltered(true);
    for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
        result << FDataTable->Value(aResultField).toString();
    return result;
}

bool TFxnTopicsKeywords::AreTopicAndKeywordAssociated(const QString& aTopicId,
                                                      const QString& aKeywordId) {
    bool result = false;
    RunUnlogged({}, [&] {
        if (aTopicId.isEmpty() || aKeywordId.isEmpty()) return;
        if (FDataTable->Filtered()) FDataTable->SetFiltered(false);
        // The values are matched to the columns by position, topic first. The result stays false
        // when the guard does not run the body.
        result = FDataTable->Locate(kTopic + QStringLiteral(";") + kKeyword, {aTopicId, aKeywordId},
                                    TDALocateOptions{.CaseInsensitive = true});
    });
    return result;
}

bool TFxnTopicsKeywords::AssociateTopicWithKeyword(const QString& aTopicId,
                                                   const QString& aKeywordId) {
    bool result = false;
    // Both lookup tables are handed to the guard because LocateId moves their cursors and switches
    // their filters off.
    RunUnlogged({FTopicsTable, FKeywordsTable}, [&] {
        if (isRoot(aTopicId, aKeywordId)) return;
        if (!LocateId(*FTopicsTable, kTopicsId, aTopicId) ||
            !LocateId(*FKeywordsTable, kKeywordsId, aKeywordId))
            return;
        // This opens a second guard inside the running one. Testing before Append is what keeps a
        // pair from being stored twice; a pair already linked skips the write and still answers
        // true.
        if (!AreTopicAndKeywordAssociated(aTopicId, aKeywordId)) {
            FDataTable->Append();
            // The ids are stored in the letter case of the call, not that of the rows just
            // located. A topic "ab1" linked as "AB1" is listed as "AB1", so ids from the lists
            // must be compared without regard to case.
            FDataTable->SetValue(kTopic, aTopicId);
            FDataTable->SetValue(kKeyword, aKeywordId);
            FDataTable->Post();
        }
        result = true;
    });
    return result;
}

bool TFxnTopicsKeywords::DissociateTopicFromKeyword(const QString& aTopicId,
                                                    const QString& aKeywordId) {
    // The answer is whether the guarded body ran, not whether a row was deleted: a pair that was
    // not linked, or an empty id, also gives true.
    return RunUnlogged({}, [&] {
        DeleteLinks(
            {TDAFieldFilter{kTopic, aTopicId, true}, TDAFieldFilter{kKeyword, aKeywordId, true}});
    });
}

bool TFxnTopicsKeywords::DissociateTopicFromAllKeywords(const QString& aTopicId) {
    return RunUnlogged({}, [&] { DeleteLinks({TDAFieldFilter{kTopic, aTopicId, true}}); });
}

bool TFxnTopicsKeywords::DissociateKeywordFromAllTopics(const QString& aKeywordId) {
    return RunUnlogged({}, [&] { DeleteLinks({TDAFieldFilter{kKeyword, aKeywordId, true}}); });
}

QStringList TFxnTopicsKeywords::GetKeywordsAssociatedWithTopic(const QString& aTopicId) {
    QStringList result;
    RunUnlogged({}, [&] { result = ListLinks(kTopic, aTopicId, kKeyword); });
    return result;
}

QStringList TFxnTopicsKeywords::GetTopicsAssociatedWithKeyword(const QString& aKeywordId) {
    QStringList result;
    RunUnlogged({}, [&] { result = ListLinks(kKeyword, aKeywordId, kTopic); });
    return result;
}

// ---- TFxnTopicsKeywordsEx -----------------------------------------------------------------------

TFxnTopicsKeywordsEx::TFxnTopicsKeywordsEx(TDAMemTable* aDataTable,
                                           TFxnTopicsKeywords& aTopicsKeywords,
                                           TFxnTopicsEx& aTopicsEx)
    : TFxnFuncBase(aDataTable), FTopicsKeywords(aTopicsKeywords), FTopicsEx(aTopicsEx) {}

QStringList TFxnTopicsKeywordsEx::GetGeneratedTopicsAssociatedWithKeyword(
    const QString& aKeywordId) {
    QStringList result;
    RunGuarded(
        QStringLiteral("TFxnTopicsKeywordsEx.GetGeneratedTopicsAssociatedWithKeyword(\"%s\")"),
        {aKeywordId}, [&] {
            // The ids are collected into a list of their own before the first test, so the loop
            // does not depend on the link table's cursor while the topic tests run. The first true
            // leaves out topics hidden from the table of contents, the second extends the test to
            // the ancestors: of A, B and C, with B under a hidden parent, A and C remain in that
            // order.
            for (const QString& id : FTopicsKeywords.GetTopicsAssociatedWithKeyword(aKeywordId))
                if (FTopicsEx.GetTopicIsGenerated(id, true, true)) result << id;
        });
    return result;
}

}  // namespace fxn
