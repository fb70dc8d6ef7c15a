// The links between topics and the keywords of the index (table topics_keywords):
// TFxnTopicsKeywords links, unlinks and lists them; TFxnTopicsKeywordsEx lists the topics of a
// keyword that an output will contain.
//
// Choices made here:
// - Every operation works on the API cursors under the cursor-state guard: position, filter and
//   sort of the link table are put back before it returns, also when it raises, and so are those
//   of the topics and keywords tables where an operation looks a topic or a keyword up. With no
//   open table an operation does nothing and answers its neutral result (false, an empty list).
// - Ids are located and filtered without regard to case, as the tables' keys compare them.
//   Before locating or filtering, an operation switches the table's filter off, so a filter left
//   by a caller (or by an earlier operation while the state is locked) never hides a row.
// - A link joins two existing rows: the root topic and the root keyword take part in none, and a
//   topic or keyword that names no row is refused (false). A topic and a keyword are linked at
//   most once.
// - Errors of the link operations pass to the caller unlogged (an edit left open is cancelled
//   first); TFxnTopicsKeywordsEx logs its own.
// - Lists answer the ids as stored, in the link table's order (the API cursor's sort, if any).
#pragma once

#include <initializer_list>
#include <vector>
#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

class TFxnTopicsEx;

class TFxnTopicsKeywords : public TFxnFuncBase {
public:
    // aDataTable: the API topics_keywords table; aTopicsTable and aKeywordsTable: the API topics
    // and keywords tables, where the linked rows must exist (none owned).
    TFxnTopicsKeywords(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aTopicsTable,
                       dataset::TDAMemTable* aKeywordsTable);

    // Whether a link row of the pair exists.
    bool AreTopicAndKeywordAssociated(const QString& aTopicId, const QString& aKeywordId);
    // True when the topic and the keyword exist (neither a root) and are linked afterwards,
    // whether the link is new or was there already.
    bool AssociateTopicWithKeyword(const QString& aTopicId, const QString& aKeywordId);
    // The dissociations delete the matching link rows; true, false only with no project open.
    bool DissociateTopicFromKeyword(const QString& aTopicId, const QString& aKeywordId);
    bool DissociateTopicFromAllKeywords(const QString& aTopicId);
    bool DissociateKeywordFromAllTopics(const QString& aKeywordId);
    // The keyword ids linked to the topic, and the topic ids linked to the keyword.
    QStringList GetKeywordsAssociatedWithTopic(const QString& aTopicId);
    QStringList GetTopicsAssociatedWithKeyword(const QString& aKeywordId);

private:
    // Inside a guard: moves to the row whose id column holds the id (filter off).
    static bool LocateId(dataset::TDAMemTable& aTable, const QString& anIdField,
                         const QString& anId);
    // Inside a guard: deletes the link rows that the filter terms select.
    void DeleteLinks(std::vector<dataset::TDAFieldFilter> aFilter);
    // Inside a guard: the `aResultField` values of the link rows whose `aField` holds the id.
    QStringList ListLinks(const QString& aField, const QString& anId, const QString& aResultField);

    dataset::TDAMemTable* FTopicsTable = nullptr;    // not owned
    dataset::TDAMemTable* FKeywordsTable = nullptr;  // not owned
};

class TFxnTopicsKeywordsEx : public TFxnFuncBase {
public:
    // aDataTable: the API topics_keywords table; aTopicsKeywords and aTopicsEx: the link class
    // and the generated-topic queries (none owned).
    TFxnTopicsKeywordsEx(dataset::TDAMemTable* aDataTable, TFxnTopicsKeywords& aTopicsKeywords,
                         TFxnTopicsEx& aTopicsEx);

    // The topics linked to the keyword that are generated, themselves and every ancestor (hidden
    // from the table of contents counts as not generated; during a build, what the build
    // excludes drops out too), in the order of GetTopicsAssociatedWithKeyword.
    QStringList GetGeneratedTopicsAssociatedWithKeyword(const QString& aKeywordId);

private:
    TFxnTopicsKeywords& FTopicsKeywords;
    TFxnTopicsEx& FTopicsEx;
};

}  // namespace fxn
