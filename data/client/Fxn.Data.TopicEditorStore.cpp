// The topic editor's store over the running data connection.
#include "data/client/Fxn.Data.TopicEditorStore.h"

#include <QBuffer>
#include <QFileInfo>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.TopicLockStore.h"

namespace fxn {

namespace {

// Serves the topic editor by passing each request to the data connection that exists at that
// moment. Almost every method first asks Open, which gives null unless a project is open, and then
// falls back to a neutral answer or does nothing. Content crosses as a byte array and is wrapped
// in a QBuffer for the topics. Only the lock store is kept between calls, together with the
// connection it was made over.
class TFxnConnectionTopicEditorStore : public IFxnTopicEditorStore {
public:
    bool ProjectOpen() override { return Open() != nullptr; }
    bool ProjectBusy() override {
        // Goes to the instance directly, because Open gives null while a project is still being
        // opened and the busy state would then be missed.
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c && c->Projects().GetProjectBusy();
    }
    bool ServerMode() override {
        TmodDataConnection* c = Open();
        return c && c->IsServerMode();
    }
    void SetProjectModified() override {
        if (TmodDataConnection* c = Open()) c->Projects().SetProjectModified(true);
    }
    QString ProjectFolder() override {
        TmodDataConnection* c = Open();
        const QString project = c ? c->Projects().GetProjectName() : QString();
        // The path is the folder part only, so /work/manual/book.dat gives /work/manual. It is not
        // made absolute: a relative project name gives a relative folder.
        return project.isEmpty() ? QString() : QFileInfo(project).path();
    }
    QString DefaultTopic() override {
        TmodDataConnection* c = Open();
        return c ? c->Projects().GetProjectDefaultTopic() : QString();
    }
    QString ProjectTopic() override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetProjectTopic() : QString();
    }
    QByteArray TopicContent(const QString& anId) override {
        TmodDataConnection* c = Open();
        // The buffer is owned here and freed on return, while the byte array handed back stays
        // valid. No buffer also gives an empty array, so the caller cannot tell missing content
        // from empty content.
        std::unique_ptr<QBuffer> content = c ? c->Topics().GetTopicContent(anId) : nullptr;
        return content ? content->data() : QByteArray();
    }
    void SetTopicContent(const QString& anId, const QByteArray& aContent) override {
        TmodDataConnection* c = Open();
        if (!c) return;
        // QBuffer needs a byte array it may change and works on it in place, hence the local copy,
        // declared first so that it outlives the buffer.
        QByteArray bytes = aContent;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // The buffer lives only until this method returns, so the bytes have to be read during the
        // call.
        c->Topics().SetTopicContent(anId, &buffer);
    }
    int TopicKind(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicKind(anId) : 0;
    }
    void SetTopicKind(const QString& anId, int aKind) override {
        if (TmodDataConnection* c = Open()) c->Topics().SetTopicKind(anId, aKind);
    }
    int TopicHeaderKind(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicHeaderKind(anId) : 0;
    }
    int TopicFooterKind(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicFooterKind(anId) : 0;
    }
    QString TopicUrl(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicUrlLink(anId) : QString();
    }
    void SetTopicUrl(const QString& anId, const QString& aUrl) override {
        if (TmodDataConnection* c = Open()) c->Topics().SetTopicUrlLink(anId, aUrl);
    }
    QString TopicFile(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicUrlFile(anId) : QString();
    }
    void SetTopicFile(const QString& anId, const QString& aPath) override {
        if (TmodDataConnection* c = Open()) c->Topics().SetTopicUrlFile(anId, aPath);
    }
    QString TopicCaption(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicCaption(anId) : QString();
    }
    QString TopicParent(const QString& anId) override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicParent(anId) : QString();
    }
    int TopicLevel(const QString& anId) override {
        TmodDataConnection* c = Open();
        // No project gives -1 and not 0, since 0 is the depth of the top-level topic.
        return c ? c->Topics().GetTopicLevel(anId) : -1;
    }
    TFxnTopicsInfoArray TopicOrder() override {
        TmodDataConnection* c = Open();
        return c ? c->Topics().GetTopicList(false) : TFxnTopicsInfoArray();
    }
    dataset::TDAMemTable* TopicsTable() override {
        TmodDataConnection* c = Open();
        // The address is that of the connection's own table, so the caller must not delete it.
        return c ? &c->DoGetTable_UI(QStringLiteral("topics")) : nullptr;
    }
    IFxnDictionaries* Dictionaries() override {
        TmodDataConnection* c = Open();
        return c ? c->Dictionaries() : nullptr;
    }
    IFxnTopicLockStore* LockStore() override {
        TmodDataConnection* c = Open();
        if (!c) return nullptr;
        // Made anew when the connection is: it holds the connection it was made over.
        if (c != FLockConnection) {
            // Replacing the store destroys the former one, and a pointer handed out earlier is
            // then no longer valid. Callers should ask for the lock store again and not keep it
            // across a change of connection.
            FLock = std::make_unique<TFxnTopicLockStore>(*c);
            FLockConnection = c;
        }
        return FLock.get();
    }

private:
    static TmodDataConnection* Open() {
        // Looked up at each call, so the store follows a connection that is replaced or a project
        // that is closed in between.
        TmodDataConnection* c = TmodDataConnection::Instance();
        return c && c->Projects().GetProjectIsOpen() ? c : nullptr;
    }

    std::unique_ptr<TFxnTopicLockStore> FLock;
    // Only compared with the current connection, never used to reach it.
    TmodDataConnection* FLockConnection = nullptr;
};

}  // namespace

std::unique_ptr<IFxnTopicEditorStore> FxnTopicEditorStore() {
    // Needs no connection yet, so the store can be made before a project is opened. The caller
    // owns it.
    return std::make_unique<TFxnConnectionTopicEditorStore>();
}

}  // namespace fxn
