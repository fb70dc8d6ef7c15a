// The generator of test projects the benchmarks share: a project of a given size made through the
// data-access classes (bulk topic creation in levels, keywords, library items, tags, statuses
// and a build that takes some of them, topic contents with a list and a table).
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsStatus.h"
#include "data/client/Fxn.Data.BuildsTags.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Status.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.Topics_Fast.h"
#include "richtext/RVFStream.h"
#include "richtext/RVTable.h"

namespace fxn::bench {

struct ProjectShape {
    int Topics = 1000;
    int Depth = 5;       // levels below the root
    int Keywords = 100;  // each topic gets one
    int LibraryItems = 50;
    int Tags = 4;      // every other topic gets one
    int Statuses = 3;  // set round robin
    int Contents = 0;  // topics given a content of a few paragraphs, a list and a table
};

struct MadeProject {
    QStringList TopicIds;  // creation order
    QStringList ItemIds;   // library items, creation order
    QString BuildId;       // an html build taking the first tag and every status
};

inline QByteArray BenchTopicContent(int aNumber) {
    TRVStyle style;
    style.TextStyles.resize(2);
    TRVListInfo list;
    list.Levels.resize(1);
    style.ListStyles.push_back(list);
    style.ParaStyles.resize(2);
    TRVDocument doc(&style);
    for (int p = 0; p < 3; ++p)
        doc.AddText(QStringLiteral("Paragraph %1 of topic %2 with some words in it.")
                        .arg(p + 1)
                        .arg(aNumber),
                    0, 0);
    for (int i = 0; i < 3; ++i) doc.AddText(QStringLiteral("item %1").arg(i + 1), 0, 1);
    doc.AddItem(std::make_unique<TRVTableItemInfo>(&doc, 3, 3), 0);
    return SaveRVFToBytes(doc);
}

// Fills the open project of the connection; topics are made in creation order breadth by level:
// topic i's parent is topic (i - 1) / fan, so the tree has about Depth levels.
inline MadeProject MakeBenchProject(TmodDataConnection& c, const ProjectShape& aShape) {
    MadeProject made;
    std::vector<QString> statuses;
    for (int s = 0; s < aShape.Statuses; ++s) statuses.push_back(c.Status().CreateStatus());
    QStringList tags;
    for (int t = 0; t < aShape.Tags; ++t)
        tags << c.Tags().CreateTag(QStringLiteral("TAG%1").arg(t));
    std::vector<QString> keywords;
    for (int k = 0; k < aShape.Keywords; ++k) {
        const QString id = c.Keywords().CreateKeyword();
        c.Keywords().SetKeywordCaption(id, QStringLiteral("keyword %1").arg(k));
        keywords.push_back(id);
    }
    for (int l = 0; l < aShape.LibraryItems; ++l) {
        const QString id = c.LibraryItems().CreateItem();
        c.LibraryItems().SetItemKind(id, l % 2 ? kFxnLibKindVariable : kFxnLibKindSnippet);
        c.LibraryItems().SetItemCaption(id, QStringLiteral("item %1").arg(l));
        c.LibraryItems().SetItemContentFromText(id, QStringLiteral("value %1").arg(l));
        made.ItemIds << id;
    }
    // The fan that gives Depth levels for the count.
    int fan = 2;
    while (fan < aShape.Topics) {
        long long total = 0, level = 1;
        for (int d = 0; d < aShape.Depth; ++d) total += (level *= fan);
        if (total >= aShape.Topics) break;
        ++fan;
    }
    TFxnTopics& topics = c.Topics();
    for (int i = 0; i < aShape.Topics; ++i) {
        const QString id = c.Topics_Fast().CreateTopic_Fast(QStringLiteral("Topic %1").arg(i), 0,
                                                            QString(), QString(), -1);
        if (i >= fan) topics.MoveTopic(id, made.TopicIds[i / fan - 1], ftamAddChild);
        if (!keywords.empty())
            c.TopicsKeywords().AssociateTopicWithKeyword(
                id, keywords[std::size_t(i) % keywords.size()]);
        if (!tags.isEmpty() && i % 2 == 0)
            c.TopicsTags().AssociateTopicWithTag(id, tags[(i / 2) % tags.size()]);
        if (!statuses.empty())
            topics.SetTopicStatusId(id, statuses[std::size_t(i) % statuses.size()]);
        if (i < aShape.Contents) {
            QByteArray content = BenchTopicContent(i);
            QBuffer stream(&content);
            stream.open(QIODevice::ReadOnly);
            topics.SetTopicContent(id, &stream);
        }
        made.TopicIds << id;
    }
    made.BuildId = c.Builds().CreateBuild();
    if (!tags.isEmpty()) c.BuildsTags().AssociateBuildWithTag(made.BuildId, tags[0]);
    for (const QString& s : statuses) c.BuildsStatus().AssociateBuildWithStatus(made.BuildId, s);
    return made;
}

}  // namespace fxn::bench
