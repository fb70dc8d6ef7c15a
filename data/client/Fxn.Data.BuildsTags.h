// The links between builds and tags (TFxnBuildsTags, table builds_tags), the condition lists of
// conditional content and the tag test of build inclusion (TFxnBuildsTagsEx): a build admits the
// untagged topics and the topics sharing a tag with it, its kind counting as one of its tags.
//
// Choices made here:
// - A condition list is the caller's QStringList; "the list's own comparison" ignores letter case.
// - Tags compare ignoring the case of ASCII letters in the inclusion test.
#pragma once

#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.TopicsEx.h"

namespace fxn {

class TFxnBuilds;

class TFxnBuildsTags : public TFxnTagLinks {
public:
    // aDataTable: the API table of "builds_tags"; aBuildsTable, aTagsTable: the API tables of
    // "builds" and "tags" (none owned).
    TFxnBuildsTags(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aBuildsTable,
                   dataset::TDAMemTable* aTagsTable);

    bool AreBuildAndTagAssociated(const QString& aBuildId, const QString& aTagName);
    bool AssociateBuildWithTag(const QString& aBuildId, const QString& aTagName);
    void DissociateAllForBuild(const QString& aBuildId);
    void DissociateAllForTag(const QString& aTagName);
    bool DissociateBuildFromTag(const QString& aBuildId, const QString& aTagName);
    QStringList GetBuildsAssociatedWithTag(const QString& aTagName);
    // In table order, as stored.
    QStringList GetTagsAssociatedWithBuild(const QString& aBuildId);
};

class TFxnBuildsTagsEx : public IFxnTopicBuildInclusion {
public:
    TFxnBuildsTagsEx(TFxnTags& aTags, TFxnTopicsTags& aTopicsTags, TFxnBuildsTags& aBuildsTags,
                     TFxnBuilds& aBuilds)
        : FTags(aTags), FTopicsTags(aTopicsTags), FBuildsTags(aBuildsTags), FBuilds(aBuilds) {}

    // Adds aCondition in upper case when it is a known tag and the list does not hold it yet.
    void ConditionAdd(const QString& aCondition, QStringList* aConditionList);
    // Every known tag the list does not hold, sorted, in its stored case.
    void ConditionInvert(QStringList* aConditionList);
    // Removes the first entry equal to aCondition in upper case; true when one was removed.
    bool ConditionRemove(const QString& aCondition, QStringList* aConditionList);
    // Every known tag, sorted, in its stored case.
    void ConditionReset(QStringList* aConditionList);

    // The root topic and untagged topics pass; otherwise a tag of the topic must equal a tag of
    // the build or the build's kind.
    bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) override;
    bool AddDataVersions(std::vector<quint64>& aVersions) override;

private:
    TFxnTags& FTags;
    TFxnTopicsTags& FTopicsTags;
    TFxnBuildsTags& FBuildsTags;
    TFxnBuilds& FBuilds;
};

}  // namespace fxn
