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
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "core/Fxn.Cli.Services.h"
#include "core/Fxn.Cli.Types.h"
#include "platform/container/Container.h"

namespace fxn {

class IFxnServiceDebugLogging;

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
    // Empty ids mean the current topic.
    virtual void CopyTopic(const QString& aTopicId) = 0;
    virtual void CutTopic(const QString& aTopicId) = 0;
    virtual void Paste(const QString& aParentTopicId) = 0;
};

class TFxnCliServiceClipboard : public TFxnCliService, public IFxnCliServiceClipboard {
public:
    FXN_CLASS_NAME(TFxnCliServiceClipboard)
    void inject(container::Container& c);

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

private:
    void copy(const QString& aTopicId, bool isCut);
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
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

// Reads the sender's lines and bytes as the pipe client delivers them (each piece with its
// line-end flag) and applies them to the target.
class TFxnClipbdLibItemReceiver {
public:
    // Content beyond this is refused (the item keeps no content).
    static constexpr qint64 kMaxContent = qint64(512) << 20;

    explicit TFxnClipbdLibItemReceiver(IFxnClipbdLibItemTarget& aTarget) : FTarget(aTarget) {}
    void DataIn(const QByteArray& aBytes, bool aLineEnd);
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

}  // namespace fxn
