// The topic tree as an output will show it (TFxnTopicsEx): whether a topic is generated (its
// visibility, and during a build the build's tags and statuses), the generated children,
// neighbours, positions and list, the topic of a help id or help context, and the re-derivation
// of every help id from its caption. Tree walks go through TFxnTopics, so sibling and document
// order are the same as there.
//
// Choices made here:
// - The build's tag and status tests are reached through IFxnTopicBuildInclusion, given at
//   creation; without one, that test admits every topic.
// - Walks that step through the tree (generated neighbours, ancestors) stop after as many steps
//   as the table has rows, so a damaged parent chain cannot make them loop.
// - Generated records carry Id, Caption, HelpId (through the running build's help-id hook),
//   HelpContext, Kind and Visibility; Order is 0.
#pragma once

#include <QHash>
#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

// Whether a build admits a topic (by the topic's tags, or by its status).
class IFxnTopicBuildInclusion {
public:
    virtual ~IFxnTopicBuildInclusion() = default;
    virtual bool IsTopicIncludedInBuild(const QString& aTopicId, const QString& aBuildId) = 0;
    // Adds the versions of the rows the answers depend on; false when they cannot be told (the
    // answers are then never kept).
    virtual bool AddDataVersions(std::vector<quint64>& aVersions) { return false; }
};

// The generated topics of a build, found in one walk of the tree: every generated topic and
// those the table of contents shows, in document order, each with its index hierarchy among
// its generated siblings (from 1, as GetTopicIndexHierarchyGenerated gives it for a generated
// topic), and the parent of each generated topic.
struct TFxnTopicsGenerated {
    TFxnTopicsInfoArray All, InToc;
    QHash<QString, TFxnIntegerArray> AllNumbers, InTocNumbers;
    QHash<QString, QString> Parents;
};

class TFxnTopicsEx : public TFxnFuncBase {
public:
    // aDataTable: the API topics table (not owned); aTopics: the topics class; the two tests of
    // build inclusion (not owned; may be null).
    TFxnTopicsEx(dataset::TDAMemTable* aDataTable, TFxnTopics& aTopics,
                 IFxnTopicBuildInclusion* aTagsInclusion = nullptr,
                 IFxnTopicBuildInclusion* aStatusInclusion = nullptr);

    QString FindTopicWithHelpId(const QString& aHelpId);
    QString FindTopicWithHelpContext(int aHelpContext);
    // With the running build's id (none outside a build: only visibility counts).
    bool GetTopicIsGenerated(const QString& aTopicId, bool doExcludeHiddenInToc,
                             bool doCheckParentVisibilityToo);
    bool GetTopicIsGeneratedForBuild(const QString& aTopicId, const QString& aBuildId,
                                     bool doExcludeHiddenInToc, bool doCheckParentVisibilityToo);
    TFxnTopicsInfoArray GetTopicDirectChildrenListGenerated(const QString& aParentId,
                                                            bool doExcludeHiddenInToc);
    int GetTopicDirectChildrenCountGenerated(const QString& aParentId, bool doExcludeHiddenInToc);
    int GetTopicIndexGenerated(const QString& aTopicId, bool isZeroBased,
                               bool doExcludeHiddenInToc);
    TFxnIntegerArray GetTopicIndexHierarchyGenerated(const QString& aTopicId, bool isZeroBased,
                                                     bool doExcludeHiddenInToc);
    TFxnTopicsInfoArray GetTopicListGenerated(bool doExcludeHiddenInToc,
                                              bool aIncludingProjectTopic);
    // Both lists and their numbers at once, each topic's build tests made once (a build asks
    // for them all: no topic's siblings are walked again).
    TFxnTopicsGenerated GetTopicTreeGenerated(bool aIncludingProjectTopic);
    QString GetTopicNextGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    QString GetTopicPreviousGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    QString GetTopicNextSibblingGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    QString GetTopicPreviousSibblingGenerated(const QString& aTopicId, bool doExcludeHiddenInToc);
    // Gives every topic the help id made from its caption, unique among the others.
    void SynchronizeAllHelpIds();

private:
    // Inside a guard: the row of the id made current (filter off).
    bool Locate(const QString& aTopicId);
    // The walk of GetTopicTreeGenerated, filling what is asked (null: not wanted).
    void WalkGenerated(bool aIncludingProjectTopic, TFxnTopicsInfoArray* anAll,
                       TFxnTopicsInfoArray* anInToc, QHash<QString, TFxnIntegerArray>* anAllNumbers,
                       QHash<QString, TFxnIntegerArray>* anInTocNumbers,
                       QHash<QString, QString>* aParents = nullptr);
    // Steps with `aStep` from the topic until a topic is generated, ancestors included.
    QString StepGenerated(const QString& aTopicId, bool doExcludeHiddenInToc,
                          QString (TFxnTopics::*aStep)(const QString&));

    TFxnTopics& FTopics;
    IFxnTopicBuildInclusion* FTagsInclusion = nullptr;    // not owned
    IFxnTopicBuildInclusion* FStatusInclusion = nullptr;  // not owned
    // Whether each topic is generated with its ancestors, for one build and visibility rule,
    // while the rows they depend on stay as they were: a walk of the tree asks for every topic,
    // and each would walk its ancestors again (quadratic in the depth).
    struct GeneratedMemo {
        std::vector<quint64> Versions;
        QString BuildId;
        bool ExcludeHiddenInToc = false;
        QHash<QString, bool> Generated;
    } FGeneratedMemo;
};

}  // namespace fxn
