// Tags: the custom tags of the open project (TFxnTags, table tags) with the nine system tags that
// every build kind is, and the links of topics and builds to tags (TFxnTopicsTags, table
// topics_tags; TFxnBuildsTags, table builds_tags, in Fxn.Data.BuildsTags).
//
// Choices made here:
// - Operations see every row: the API cursor's filter is switched off while they run and put
//   back after.
// - Tag lists are sorted without regard to case and hold each name once (in any case).
// - Deleting a custom tag also deletes the links that name it: a link to a tag that no longer
//   exists would keep its topics out of every build without the author seeing why.
// - The system tags and IsSystemTag need no project: they answer the same with no project open.
// - Link rows are selected with typed filter terms (field equals value, exact, the name taken as
//   literal text), never with a filter text.
// - A link is made only when its owner exists (id compared exactly in the owner's API table,
//   whose position is put back; the root topic never) and the tag is a system tag or a custom
//   tag (any case, API tags table, whose cursor stays on it). The row stores id and name as given.
#pragma once

#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

// Works on the API table of "tags". With no project open the table operations do nothing and
// answer their neutral result.
class TFxnTags : public TFxnFuncBase {
public:
    // aDataTable: the API table of "tags"; aTopicsTagsTable, aBuildsTagsTable: the API tables of
    // "topics_tags" and "builds_tags", whose links to a deleted tag go with it (none owned; each
    // may be null).
    explicit TFxnTags(dataset::TDAMemTable* aDataTable,
                      dataset::TDAMemTable* aTopicsTagsTable = nullptr,
                      dataset::TDAMemTable* aBuildsTagsTable = nullptr);

    // The trimmed name; empty for an empty or system name. An existing tag (any case) is not
    // added again; its name is answered as given, trimmed.
    QString CreateTag(const QString& aTagName);
    // Deleting a custom tag deletes the topic and build links that name it (in any case).
    void DeleteAllCustomTags();
    void DeleteCustomTag(const QString& aTagName);
    // Custom tags whatever the table's filter, plus 9 with the system tags.
    int GetTagCount(bool doIncludeSystemTags);
    QStringList GetTagListAll();
    QStringList GetTagListCustom();
    QStringList GetTagListSystem();
    bool IsSystemTag(const QString& aTagName);

    // "chm", "code", "epub", "html", "markdown", "mobi", "pdf", "qthelp", "word".
    static const QStringList& SystemTags();
    // The name (trimmed) is a system tag in any letter case.
    static bool IsSystemTagName(const QString& aTagName);
    // Sorted without regard to case, each name once.
    static QStringList SortedTagList(const QStringList& aNames);

private:
    // The operation pattern over every row: the guard, with the table's filter switched off.
    template <class Work>
    bool Run(const QString& aLogFmt, const QVariantList& aLogArgs, Work&& aWork) {
        return RunGuarded(aLogFmt, aLogArgs, [&] {
            FDataTable->SetFiltered(false);
            aWork();
        });
    }
    QStringList CustomNames();
    // Deletes the links of both link tables whose tag name equals aTagName in any case, or, for
    // an empty name, every link to a custom tag.
    void DeleteLinks(const QString& aLogFmt, const QString& aTagName);

    dataset::TDAMemTable* FTopicsTagsTable = nullptr;  // not owned
    dataset::TDAMemTable* FBuildsTagsTable = nullptr;  // not owned
};

// The links of one kind of owner (topic or build) to tags.
class TFxnTagLinks : public TFxnFuncBase {
protected:
    // aDataTable: the link table; aOwnerTable: the owners' API table with its id field; aTagsTable:
    // the API tags table (none owned). aClassName names the class in logged texts.
    TFxnTagLinks(dataset::TDAMemTable* aDataTable, const char* aClassName, const char* aIdField,
                 dataset::TDAMemTable* aOwnerTable, const char* aOwnerIdField,
                 dataset::TDAMemTable* aTagsTable);

    bool AreAssociated(const char* aOperation, const QString& anId, const QString& aTagName);
    bool Associate(const char* aOperation, const QString& anId, const QString& aTagName);
    void DissociateAllForTagName(const char* aOperation, const QString& aTagName);
    void DissociateAllForOwner(const char* aOperation, const QString& anId);
    bool Dissociate(const char* aOperation, const QString& anId, const QString& aTagName);
    QStringList TagsOf(const char* aOperation, const QString& anId);
    QStringList OwnersOf(const char* aOperation, const QString& aTagName);

    // Whether the owner may be linked at all (the root topic may not).
    virtual bool MayLink(const QString& anId) const;

private:
    // The operation pattern over every row: the guard, with the table's filter switched off.
    template <class Work>
    bool Run(const QString& aLogFmt, const QVariantList& aLogArgs, Work&& aWork) {
        return RunGuarded(aLogFmt, aLogArgs, [&] {
            FDataTable->SetFiltered(false);
            aWork();
        });
    }
    QString LogText(const char* aOperation) const;
    bool OwnerExists(const QString& anId);
    bool TagExists(const QString& aTagName);
    QStringList Collect(const QString& aField, const QString& aValue, const QString& aResultField);
    void DeleteMatching(std::vector<dataset::TDAFieldFilter> aTerms);

    QString FClassName;
    QString FIdField;
    dataset::TDAMemTable* FOwnerTable = nullptr;  // not owned
    QString FOwnerIdField;
    dataset::TDAMemTable* FTagsTable = nullptr;  // not owned
};

class TFxnTopicsTags : public TFxnTagLinks {
public:
    // aDataTable: the API table of "topics_tags"; aTopicsTable, aTagsTable: the API tables of
    // "topics" and "tags" (none owned).
    TFxnTopicsTags(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aTopicsTable,
                   dataset::TDAMemTable* aTagsTable);

    bool AreTopicAndTagAssociated(const QString& aTopicId, const QString& aTagName);
    bool AssociateTopicWithTag(const QString& aTopicId, const QString& aTagName);
    void DissociateAllForTag(const QString& aTagName);
    void DissociateAllForTopic(const QString& aTopicId);
    bool DissociateTopicFromTag(const QString& aTopicId, const QString& aTagName);
    // In table order, as stored.
    QStringList GetTagsAssociatedWithTopic(const QString& aTopicId);
    QStringList GetTopicsAssociatedWithTag(const QString& aTagName);

protected:
    bool MayLink(const QString& anId) const override;
};

}  // namespace fxn
