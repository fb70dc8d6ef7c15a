// Topic content changed on the client and not yet sent to the server (TFxnTopicsContent). A
// topic's content (a native document stream) is not a column of the topics table: it is read
// from the server on demand and written into a pending store in memory, which reaches the
// server when the project is saved (_ApplyUpdates) and is dropped when the project is closed
// without saving (_CancelUpdates). With a remote server every write is sent at once.
//
// Choices made here:
// - Streams are QIODevice objects; GetTopicContent answers a new open QBuffer at position 0,
//   whether the content came from the store or from the server.
// - A stream of size 0 is an empty document (the native writer writes an empty document as no
//   bytes at all): it is stored like any other content, so a topic that was emptied is saved
//   empty instead of keeping its old content. A missing stream (null) is ignored.
// - GetTopicContent tells the caller, through its optional flag, when the server could not give
//   the content, so that an editor can refuse to overwrite content it never read.
// - The store is keyed by the topic id exactly as given; callers pass the id of the topic's row.
// - The table given to the constructor is kept but never read: the store needs no cursor, so no
//   operation saves or restores table state.
// - Server errors of _ApplyUpdates leave the whole store in place (entries already sent are sent
//   again by the next save, which is harmless: the server replaces a topic's content).
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"
#include "platform/dataset/Delta.h"

namespace fxn {

class IFxnCliServiceUserNotification;
class TmodDataConnection;

class TFxnTopicsContent : public TFxnFuncBase {
public:
    // aDataTable: the API topics table (not owned, not read); aConnection: the data connection,
    // for the server calls and its server mode.
    TFxnTopicsContent(dataset::TDAMemTable* aDataTable, TmodDataConnection& aConnection);
    ~TFxnTopicsContent() override;

    // A new stream (owned by the caller, never null) with the pending content of the topic, else
    // the server's. When the server fails, the user is told, oFetchFailed (when given) is set
    // and the stream is empty.
    std::unique_ptr<QBuffer> GetTopicContent(const QString& aTopicId, bool* oFetchFailed = nullptr);
    // Stores a copy of the whole of aContentStream (read from its start) as the topic's pending
    // content, replacing an earlier one; in server mode sends every pending content at once.
    // Nothing for a null stream; raises when the stream is not open for reading.
    void SetTopicContent(const QString& aTopicId, QIODevice* aContentStream);
    // Drops the pending content of the topic, if any; in server mode then sends the others.
    void DeleteItem(const QString& aTopicId);

    // Sends every pending content to the server, then empties the store. A server error ends
    // the sending and passes to the caller; the store then still holds every entry.
    void _ApplyUpdates();
    // Empties the store without sending.
    void _CancelUpdates();
    // The pending contents as inserts of content rows, for a save that sends them in one update
    // with the table changes; none when nothing is pending.
    std::optional<dataset::TDADelta> _PendingDelta() const;
    // Drops the pending contents that _PendingDelta gave, once the server stored them.
    void _Sent(const dataset::TDADelta& aDelta);
    // Keeps each pending content that aDelta holds unchanged as aDelta's bytes instead of its own:
    // a save reads its contents back from the update it sends, so that they are in memory once
    // (in the update) while the server writes them.
    void _KeepIn(const dataset::TDADelta& aDelta);

    int PendingCount() const { return static_cast<int>(FLocalData.size()); }
    bool HasPendingContent(const QString& aTopicId) const {
        return FLocalData.find(aTopicId) != FLocalData.end();
    }

protected:
    // Whether every write goes to the server at once (the connection's server mode).
    virtual bool IsServerMode() const;

private:
    TmodDataConnection& FConnection;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;  // not owned
    // Topic id -> content. Hashed: a save of many topics sets one each, and a sorted map's
    // insert walked a path of nodes (and compared an id at each) that grew with the project.
    std::unordered_map<QString, QByteArray> FLocalData;
    // The pending contents in the order of their ids, the order a save sends them in.
    std::vector<const std::pair<const QString, QByteArray>*> InIdOrder() const;
};

}  // namespace fxn
