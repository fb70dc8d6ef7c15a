// The clipboard service: topic subtrees copied, cut and pasted through the system clipboard (the
// topics stream under the topic format), and the library-item transfer between running
// instances: the pipe name announced on the clipboard, the command lines and content bytes the
// copying instance sends, and the receiver that turns them into calls on the receiving project.
//
// Choices made here:
// - What the topic clipboard does in the open project and its editor (rows, contents, links,
//   pictures into the library) is IFxnClipbdTopicProject, which the editor layer provides; the
//   order of records, the parents of pasted topics and the id map are this service's.
// - Pasting a cut deletes the cut subtree first and only then looks for the target, so a target
//   inside the cut subtree falls back to the root topic as a missing target does.
// - A topic block that cannot be read pastes nothing (the error is logged); a walk of the copied
//   tree visits each topic once, whatever the stored parents say.
// - Without a GUI application there is no clipboard: the operations raise "The clipboard is not
//   available.".
// - CopyLibraryItem sends the item it names (the current one when the name is empty), read when a
//   receiver connects: the sender thread asks the thread that copied (the user-interface thread)
//   for the fields and the content and only writes to the pipe itself. The pipe listens before it
//   is announced on the clipboard; after the item the sender writes "!FXN-CMD!DONE", so the
//   receiver knows the transfer is complete and disconnects.
// - The receiving side is ConnectToPipe / ReceiveLibraryItems of the class; Paste receives when
//   the clipboard holds an announcement and no topics. Each connection starts a new transfer;
//   the map of copied ids lives as long as the service.
//   An error while received data is applied is logged and ends that connection (it arrives
//   through the event loop, where it cannot be raised to anyone).
#pragma once

#include <atomic>
#include <memory>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.h"
#include "core/Fxn.Cli.Types.h"
#include "platform/container/Container.h"

class QObject;
class QThread;

namespace fxn {

class IFxnServiceDebugLogging;
class IFxnServiceIpcPipesClient;
class IFxnServiceIpcPipesServer;
class TFxnClipbdLibItemReceiver;
class TFxnClipbdPipeServerThread;

// What the topic clipboard needs of the open project and the editor.
class IFxnClipbdTopicProject {
public:
    virtual ~IFxnClipbdTopicProject() = default;
    virtual bool TopicExists(const QString& aTopicId) = 0;
    virtual QString CurrentTopic() = 0;
    virtual QString ProjectTopic() = 0;
    // The direct children in tree order.
    virtual QStringList DirectChildren(const QString& aTopicId) = 0;
    // The topic's fields, and its content in the native stream with the pictures' data inside
    // (empty when it has none).
    virtual TFxn3ClipboardTopicsInfoRec ReadTopic(const QString& aTopicId) = 0;
    virtual void DeleteTopic(const QString& aTopicId) = 0;
    // A new last child of aParentId carrying the record's fields and unique help id and context;
    // with aKeepId it takes the record's own id. Answers the new topic's id.
    virtual QString CreateTopic(const QString& aParentId,
                                const TFxn3ClipboardTopicsInfoRec& aRecord, bool aKeepId) = 0;
    // Stores a pasted content: links to copied topics retargeted through the map (old id to new
    // id), pictures moved into the project library.
    virtual void SetTopicContent(const QString& aTopicId, const QByteArray& aContent,
                                 const QHash<QString, QString>& anOldIdsToNewIds) = 0;
};
// The MIME type under which topics travel.
QString FxnClipbdTopicFormat();

// Set by the layer that provides it (null until then: the topic operations raise).
IFxnClipbdTopicProject*& FxnClipbdTopicProject();

class IFxnCliServiceClipboard : public virtual IFxnCliService {
public:
    // Offers the library item (the current one when empty) to other instances: a pipe announced
    // on the clipboard in the pipe format.
    virtual void CopyLibraryItem(const QString& aLibraryItemId) = 0;
    // Empty ids mean the current topic.
    virtual void CopyTopic(const QString& aTopicId) = 0;
    virtual void CutTopic(const QString& aTopicId) = 0;
    virtual void Paste(const QString& aParentTopicId) = 0;
};

namespace services_clipboard {
void RegisterTypes(container::Container& c);
}

// One library item as it travels.
struct TFxnClipbdLibItem {
    QString Id;
    QString Caption;
    QString Extension;
    QString UrlLink;
    QString UrlFile;
    int Kind = 1;
    int Source = 1;
    bool HasContent = false;
    QByteArray Content;
};

// "pipe://" and the pipe name, in ASCII, for the pipe format.
QByteArray FxnPipeAnnouncement(const QString& aPipeName);
// The pipe name of an announcement; empty unless it is "pipe://" followed by one valid pipe name,
// so a name from the clipboard never points at another socket.
QString FxnPipeNameFromAnnouncement(const QByteArray& anAnnouncement);

// The bytes the sender writes for one item: the command lines (fields joined with "|", a field
// holding "|" or a double quote quoted), then, with content, its start line with the byte count,
// the content, an empty line and the end line.
QByteArray FxnLibItemTransferBytes(const TFxnClipbdLibItem& anItem);

// What the sender reads of the copying project; the editor layer provides it. Called on the
// thread that copied only.
class IFxnClipbdLibItemSource {
public:
    virtual ~IFxnClipbdLibItemSource() = default;
    // The library item selected in the user interface; empty when none.
    virtual QString CurrentItem() = 0;
    // The item's fields and content (HasContent false when it has none); false when there is no
    // such item.
    virtual bool ReadItem(const QString& anId, TFxnClipbdLibItem& oItem) = 0;
};

// What the receiver does in the receiving project; the data layer provides it.
class IFxnClipbdLibItemTarget {
public:
    virtual ~IFxnClipbdLibItemTarget() = default;
    // A new library item; answers its id (empty on failure).
    virtual QString CreateItem() = 0;
    virtual void SetItemCaption(const QString& anId, const QString& aCaption) = 0;
    virtual void SetItemExtension(const QString& anId, const QString& anExtension) = 0;
    virtual void SetItemUrlLink(const QString& anId, const QString& anAddress) = 0;
    virtual void SetItemUrlFile(const QString& anId, const QString& aPath) = 0;
    virtual void SetItemKind(const QString& anId, int aKind) = 0;
    virtual void SetItemSource(const QString& anId, int aSource) = 0;
    virtual void SetItemContent(const QString& anId, const QByteArray& aContent) = 0;
};

// Set by the layer that provides them (null until then: a copy offers nothing, received lines
// change nothing).
IFxnClipbdLibItemSource*& FxnClipbdLibItemSource();
IFxnClipbdLibItemTarget*& FxnClipbdLibItemTarget();
// The MIME type of the pipe announcement.
QString FxnClipbdPipeFormat();

// Reads the sender's lines and bytes as the pipe client delivers them (each piece with its
// line-end flag) and applies them to the target.
class TFxnClipbdLibItemReceiver {
public:
    // Content beyond this is refused (the item keeps no content).
    static constexpr qint64 kMaxContent = qint64(512) << 20;

    explicit TFxnClipbdLibItemReceiver(IFxnClipbdLibItemTarget& aTarget) : FTarget(aTarget) {}
    void DataIn(const QByteArray& aBytes, bool aLineEnd);
    // A new connection: forgets what a cut-off transfer left (the map of copied ids stays).
    void NewConnection();
    // True once "!FXN-CMD!DONE" arrived: the client should disconnect.
    bool DoneReceived() const { return FDone; }
    // The id created here for a copied id (compared without regard to case); empty when none.
    QString MappedId(const QString& aCopiedId) const {
        return FCopyToPasteId.value(aCopiedId.toLower());
    }

private:
    void command(const QString& aLine);

    IFxnClipbdLibItemTarget& FTarget;
    QHash<QString, QString> FCopyToPasteId;
    QString FWaitingForId;
    QByteArray FWaitingForContent;
    qint64 FExpected = -1;    // the byte count announced; -1 without one
    qint64 FReceived = 0;     // content bytes taken so far
    bool FInContent = false;  // raw bytes are being collected
    bool FTooLarge = false;
    bool FDone = false;
};

class TFxnCliServiceClipboard : public TFxnCliService, public IFxnCliServiceClipboard {
public:
    FXN_CLASS_NAME(TFxnCliServiceClipboard)
    TFxnCliServiceClipboard();
    ~TFxnCliServiceClipboard() override;
    void inject(container::Container& c);

    void CopyLibraryItem(const QString& aLibraryItemId) override;

    void CopyTopic(const QString& aTopicId) override;
    void CutTopic(const QString& aTopicId) override;
    void Paste(const QString& aParentTopicId) override;

    // The records of a copy: the topic, then depth first each child followed by its own
    // descendants.
    static TFxn3ClipboardTopicsInfo CollectTopics(IFxnClipbdTopicProject& aProject,
                                                  const QString& aTopicId, bool isCut);
    // Creates the records' topics under the target and fills their contents; answers the map of
    // old ids to new ids.
    QHash<QString, QString> PasteTopics(IFxnClipbdTopicProject& aProject,
                                        const TFxn3ClipboardTopicsInfo& anInfo,
                                        const QString& aParentTopicId);

    // The receiving side: connects the pipe client to the pipe announced on the clipboard (or
    // named), and the received items are created through FxnClipbdLibItemTarget() as the data
    // arrives on this thread's event loop. False when there is no announcement or nobody listens.
    bool ReceiveLibraryItems();
    bool ConnectToPipe(const QString& aPipeName);
    // True from the connection until the sender's "done" or the end of the connection.
    bool IsReceiving() const { return FReceiving; }
    // The pipe of the last library-item copy (empty before the first).
    QString OfferedPipeName() const;

private:
    void copy(const QString& aTopicId, bool isCut);
    void dataIn(const QString& aText, const QByteArray& aBytes, bool aLineEnd);

    container::Container* FContainer = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    std::shared_ptr<IFxnServiceIpcPipesClient> FPipeClient;
    std::unique_ptr<IFxnClipbdLibItemTarget> FTargetForwarder;
    std::unique_ptr<TFxnClipbdLibItemReceiver> FReceiver;
    std::unique_ptr<TFxnClipbdPipeServerThread> FPipeServerThread;
    bool FReceiving = false;
};

// The sender of one library-item copy: its own pipe server, pumped on a thread of its own until
// the object is destroyed; every receiver that connects gets the copied item as it is then.
class TFxnClipbdPipeServerThread {
public:
    // Resolves its services from the container, listens on a new pipe and starts the thread.
    TFxnClipbdPipeServerThread(container::Container& c, const QStringList& aCopiedIdList,
                               const QString& aCopiedItemKind);
    // Stops the thread, then the server (on the destroying thread, which made the object).
    ~TFxnClipbdPipeServerThread();
    TFxnClipbdPipeServerThread(const TFxnClipbdPipeServerThread&) = delete;
    TFxnClipbdPipeServerThread& operator=(const TFxnClipbdPipeServerThread&) = delete;

    QString PipeName() const { return FPipeName; }
    bool IsListening() const { return FListening; }

private:
    void execute();
    void onConnected(int aConnectionId);
    // The copied item read on the thread that made this object; false when it is gone.
    bool readItem(TFxnClipbdLibItem& oItem);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    std::shared_ptr<IFxnServiceIpcPipesServer> FPipeServer;
    QStringList FCopiedIdList;
    QString FCopiedItemKind;
    QString FPipeName;
    bool FListening = false;
    std::unique_ptr<QObject> FOwnerThreadContext;
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FTerminated{false};
};

}  // namespace fxn
