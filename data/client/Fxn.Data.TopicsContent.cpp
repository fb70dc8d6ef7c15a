// Pending topic contents: read from the store or the server, written into the store, sent on save.
#include "data/client/Fxn.Data.TopicsContent.h"

#include <algorithm>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.RunningBuild.h"
#include "data/client/Fxn.Data.Topics.h"
#include "platform/container/Container.h"
#include "platform/container/Exception.h"

namespace fxn {

namespace {

QString messageOf(const std::exception& e) {
    if (const auto* fe = dynamic_cast<const Exception*>(&e)) return fe->Message();
    return QString::fromUtf8(e.what());
}

}  // namespace

TFxnTopicsContent::TFxnTopicsContent(dataset::TDAMemTable* aDataTable,
                                     TmodDataConnection& aConnection)
    : TFxnFuncBase(aDataTable), FConnection(aConnection) {
    FSvcUserNotification =
        &container::ServiceLocator::global().resolve<IFxnCliServiceUserNotification>();
}

TFxnTopicsContent::~TFxnTopicsContent() = default;

bool TFxnTopicsContent::IsServerMode() const {
    return FConnection.IsServerMode();
}

std::unique_ptr<QBuffer> TFxnTopicsContent::GetTopicContent(const QString& aTopicId,
                                                            bool* oFetchFailed) {
    if (oFetchFailed) *oFetchFailed = false;
    auto result = std::make_unique<QBuffer>();
    result->open(QIODevice::ReadWrite);
    auto pending = FLocalData.find(aTopicId);
    if (pending != FLocalData.end()) {
        result->buffer() = pending->second;  // shared, not copied
    } else {
        // Fetched content is not kept: every read of a topic without pending content asks.
        try {
            const QByteArray content = FConnection.ServiceFxn5().GetTopicContent(aTopicId);
            result->buffer() = content;
        } catch (const std::exception& e) {
            if (oFetchFailed) *oFetchFailed = true;
            result->buffer().clear();
            QString text = FxnTr(
                "An error occurred while fetching the topic content from the project file. Make "
                "sure this is a valid Folionix project: %s");
            text.replace(QLatin1String("%s"), messageOf(e));
            // A running build logs it as an error of its own, which fails it.
            if (const auto& log = FxnRunningBuild().Log)
                log(text, ltError);
            else
                FSvcUserNotification->NotifyUser(text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK},
                                                 -1);
        }
    }
    result->seek(0);
    return result;
}

void TFxnTopicsContent::SetTopicContent(const QString& aTopicId, QIODevice* aContentStream) {
    if (!aContentStream) return;
    if (!aContentStream->isOpen() || !aContentStream->isReadable())
        throw Exception(
            QStringLiteral("The content stream of the topic \"%1\" cannot be read.").arg(aTopicId));
    if (!aContentStream->isSequential()) aContentStream->seek(0);
    // Read everything first, so that a failing read leaves an earlier pending copy whole.
    QByteArray content = aContentStream->readAll();
    // Kept until the save, one a topic: without the room a read grows into (up to as much again).
    content.squeeze();
    FLocalData[aTopicId] = std::move(content);
    // The pending table changes first: a new topic's row reaches the server before its content.
    if (IsServerMode()) {
        FConnection.ApplyUpdates();
        _ApplyUpdates();
    }
}

void TFxnTopicsContent::DeleteItem(const QString& aTopicId) {
    FLocalData.erase(aTopicId);
    if (IsServerMode()) {
        FConnection.ApplyUpdates();
        _ApplyUpdates();
    }
}

std::vector<const std::pair<const QString, QByteArray>*> TFxnTopicsContent::InIdOrder() const {
    std::vector<const std::pair<const QString, QByteArray>*> entries;
    entries.reserve(FLocalData.size());
    for (const auto& entry : FLocalData) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

void TFxnTopicsContent::_ApplyUpdates() {
    for (const auto* entry : InIdOrder())
        FConnection.ServiceFxn5().SetTopicContent(entry->first, entry->second);
    FLocalData.clear();
}

void TFxnTopicsContent::_CancelUpdates() {
    FLocalData.clear();
}

std::optional<dataset::TDADelta> TFxnTopicsContent::_PendingDelta() const {
    if (FLocalData.empty()) return std::nullopt;
    dataset::TDADelta delta;
    delta.TableName = QStringLiteral("topicscontent");
    delta.FieldNames = {QStringLiteral("idtopics"), QStringLiteral("content"),
                        QStringLiteral("idproject")};
    int recId = 0;
    for (const auto* entry : InIdOrder()) {
        dataset::TDADeltaChange& change = delta.Add(dataset::TDADeltaChangeType::ctInsert, recId++);
        change.New(0) = {true, entry->first};
        change.New(1) = {true, entry->second};
        change.New(2) = {true, QVariant()};  // the server stamps the session's project
    }
    return delta;
}

void TFxnTopicsContent::_KeepIn(const dataset::TDADelta& aDelta) {
    for (const dataset::TDADeltaChange& change : aDelta.Changes) {
        const auto it = FLocalData.find(change.New(0).value.toString());
        const QByteArray bytes = change.New(1).value.toByteArray();
        if (it != FLocalData.end() && it->second == bytes) it->second = bytes;
    }
}

void TFxnTopicsContent::_Sent(const dataset::TDADelta& aDelta) {
    for (const dataset::TDADeltaChange& change : aDelta.Changes) {
        const auto it = FLocalData.find(change.New(0).value.toString());
        // A content set again meanwhile is still to be sent.
        if (it != FLocalData.end() && it->second == change.New(1).value.toByteArray())
            FLocalData.erase(it);
    }
}

}  // namespace fxn
