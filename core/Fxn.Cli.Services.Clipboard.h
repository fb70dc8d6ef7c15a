// The library-item transfer between running instances, under the clipboard service: the pipe
// name announced on the clipboard, the command lines and content bytes the copying instance
// sends, and the receiver that turns them into calls on the receiving project.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace fxn {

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
