// The open project as the topic editor needs it: the narrow store its rules work over, and the
// store over the data connection running at each call.
//
// Choices made here:
// - Without an open project every answer is the neutral one (empty, 0, none) and every write
//   does nothing; only ProjectBusy asks a connection whose project is not open yet.
// - Content travels as the bytes of its stream; the caller reads and writes the format.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

namespace dataset {
class TDAMemTable;
}

class IFxnDictionaries;
class IFxnTopicLockStore;

// What the topic editor needs of the project.
class IFxnTopicEditorStore {
public:
    virtual ~IFxnTopicEditorStore() = default;
    virtual bool ProjectOpen() = 0;
    // The project is being opened, saved or closed: the editor keeps still meanwhile.
    virtual bool ProjectBusy() = 0;
    // A project of a server: its topics are edited under a lock.
    virtual bool ServerMode() = 0;
    virtual void SetProjectModified() = 0;
    // The folder of the project's file (empty for none), against which file links resolve.
    virtual QString ProjectFolder() = 0;
    virtual QString DefaultTopic() = 0;
    // The top-level topic, where the breadcrumb ends.
    virtual QString ProjectTopic() = 0;

    virtual QByteArray TopicContent(const QString& aTopicId) = 0;
    virtual void SetTopicContent(const QString& aTopicId, const QByteArray& aContent) = 0;
    virtual int TopicKind(const QString& aTopicId) = 0;
    virtual void SetTopicKind(const QString& aTopicId, int aKind) = 0;
    virtual int TopicHeaderKind(const QString& aTopicId) = 0;
    virtual int TopicFooterKind(const QString& aTopicId) = 0;
    virtual QString TopicUrl(const QString& aTopicId) = 0;
    virtual void SetTopicUrl(const QString& aTopicId, const QString& aUrl) = 0;
    virtual QString TopicFile(const QString& aTopicId) = 0;
    virtual void SetTopicFile(const QString& aTopicId, const QString& aPath) = 0;
    virtual QString TopicCaption(const QString& aTopicId) = 0;
    virtual QString TopicParent(const QString& aTopicId) = 0;
    // The topic's depth in the tree (0 for the top-level one, below 0 for no topic).
    virtual int TopicLevel(const QString& aTopicId) = 0;
    // The topics in their order, without the top-level one.
    virtual TFxnTopicsInfoArray TopicOrder() = 0;

    // The UI table of the topics, whose rows follow renames and moves (null: no project).
    virtual dataset::TDAMemTable* TopicsTable() = 0;
    // The project's dictionaries (null: none) and the lock store of a server project (null:
    // no project open).
    virtual IFxnDictionaries* Dictionaries() = 0;
    virtual IFxnTopicLockStore* LockStore() = 0;
};

// The store over the data connection running at each call.
std::unique_ptr<IFxnTopicEditorStore> FxnTopicEditorStore();

}  // namespace fxn
