// The build-tag links over the API table of "builds_tags", condition lists and the tag test.
#include "data/client/Fxn.Data.BuildsTags.h"

#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.Projects.h"

namespace fxn {

// Links builds to tags, edits lists of tag conditions and decides by tags whether a topic goes
// into a build. The link methods only hand a log text and their arguments to the base class, which
// learns here that the links name their build in "idbuild" and that the builds table has its id in
// "idbuilds". The condition methods change a list that belongs to the caller and leave a null one
// alone. The inclusion test joins a build's linked tags with its kind and looks for one that the
// topic carries too.
TFxnBuildsTags::TFxnBuildsTags(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aBuildsTable,
                               dataset::TDAMemTable* aTagsTable)
    : TFxnTagLinks(aDataTable, "TFxnBuildsTags", "idbuild", aBuildsTable, "idbuilds", aTagsTable) {}

bool TFxnBuildsTags::AreBuildAndTagAssociated(const QString& aBuildId, const QString& aTagName) {
    return AreAssociated("AreBuildAndTagAssociated(\"%s\", \"%s\")", aBuildId, aTagName);
}
bool TFxnBuildsTags::AssociateBuildWithTag(const QString& aBuildId, const QString& aTagName) {
    return Associate("AssociateBuildWithTag(\"%s\", \"%s\")", aBuildId, aTagName);
}
void TFxnBuildsTags::DissociateAllForBuild(const QString& aBuildId) {
    DissociateAllForOwner("DissociateAllForBuild(\"%s\")", aBuildId);
}
void TFxnBuildsTags::DissociateAllForTag(const QString& aTagName) {
    DissociateAllForTagName("DissociateAllForTag(\"%s\")", aTagName);
}
bool TFxnBuildsTags::DissociateBuildFromTag(const QString& aBuildId, const QString& aTagName) {
    return Dissociate("DissociateBuildFromTag(\"%s\", \"%s\")", aBuildId, aTagName);
}
QStringList TFxnBuildsTags::GetBuildsAssociatedWithTag(const QString& aTagName) {
    return OwnersOf("GetBuildsAssociatedWithTag(\"%s\")", aTagName);
}
QStringList TFxnBuildsTags::GetTagsAssociatedWithBuild(const QString& aBuildId) {
    return TagsOf("GetTagsAssociatedWithBuild(\"%s\")", aBuildId);
}

// ---- TFxnBuildsTagsEx ---------------------------------------------------------------------------

void TFxnBuildsTagsEx::ConditionAdd(const QString& aCondition, QStringList* aConditionList) {
    if (!aConditionList) return;
    // System tags are asked for first; the custom list is searched only when that fails, without
    // regard to letter case.
    const bool known = FTags.IsSystemTag(aCondition) ||
                       FTags.GetTagListCustom().contains(aCondition, Qt::CaseInsensitive);
    if (!known || aConditionList->contains(aCondition, Qt::CaseInsensitive)) return;
    aConditionList->append(aCondition.toUpper());
}

void TFxnBuildsTagsEx::ConditionInvert(QStringList* aConditionList) {
    if (!aConditionList) return;
    QStringList inverted;
    // The result is built from the known tags, so an entry of the old list that is not a known tag
    // is lost. With known tags A, B and C, the list {b} becomes {A, C}.
    for (const QString& tag : FTags.GetTagListAll())
        if (!aConditionList->contains(tag, Qt::CaseInsensitive)) inverted << tag;
    *aConditionList = inverted;
}

bool TFxnBuildsTagsEx::ConditionRemove(const QString& aCondition, QStringList* aConditionList) {
    if (!aConditionList) return false;
    const QString upper = aCondition.toUpper();
    for (qsizetype i = 0; i < aConditionList->size(); ++i) {
        // The comparison ignores case, so entries that ConditionReset put in with their stored
        // case are found as well.
        if (aConditionList->at(i).compare(upper, Qt::CaseInsensitive) == 0) {
            aConditionList->removeAt(i);
            // Leaving at once matters: after removeAt the next entry has moved to index i, and the
            // loop's step would pass over it.
            return true;
        }
    }
    return false;
}

void TFxnBuildsTagsEx::ConditionReset(QStringList* aConditionList) {
    if (!aConditionList) return;
    *aConditionList = FTags.GetTagListAll();
}

bool TFxnBuildsTagsEx::AddDataVersions(std::vector<quint64>& aVersions) {
    // The inclusion test rests on topic tags, build tags and build kinds, so their versions must
    // be in the list for a change to show. A new source read by the test needs its version added
    // here.
    aVersions.push_back(FTags.DataVersion());
    aVersions.push_back(FTopicsTags.DataVersion());
    aVersions.push_back(FBuildsTags.DataVersion());
    aVersions.push_back(FBuilds.DataVersion());
    return true;
}

bool TFxnBuildsTagsEx::IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) {
    if (aTopicId == QLatin1String(kFxnRootTopicId)) return true;
    QStringList buildTags = FBuildsTags.GetTagsAssociatedWithBuild(aBuildId);
    // Added to this local copy only; the link table never gets a row for the kind.
    buildTags << FBuilds.GetBuildKind(aBuildId);
    const QStringList topicTags = FTopicsTags.GetTagsAssociatedWithTopic(aTopicId);
    if (topicTags.isEmpty()) return true;
    // One shared tag is enough: topic tags {Web, Draft} against build tags {PDF} and kind "web"
    // match on the first pair that differs only in ASCII case.
    for (const QString& topicTag : topicTags)
        for (const QString& buildTag : buildTags)
            if (FxnSameTextAscii(topicTag, buildTag)) return true;
    return false;
}

}  // namespace fxn
