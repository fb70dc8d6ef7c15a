// The library preview's placement, kind icons and thumbnails.
#include "shell/library/u_Cli_LibraryPreview.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

#include "data/client/Fxn.Data.LibraryItems.h"
#include "platform/graphics/Picture.h"

namespace fxn {

// Places the preview beside a node, picks a kind's icon and makes thumbnails on the thread pool.
// Request answers from the cache, or reads the bytes and starts a task that decodes them and posts
// the image back to the object's thread, where it is cached and handed over. The generation and
// the task count sit behind shared pointers held by each task, while the cache and FRunningId are
// touched only on the object's thread.
QRect FxnLibraryPreviewPlacement(const QRect& aBounds, const QRect& aCaller, int aMainLeft,
                                 int aSide) {
    // With side 200 and a node at top 600 the preview starts at 500; if the bounds end at row 599,
    // its last row would be 699, so it moves up to 400. The bottom limit is applied last and wins
    // when the bounds are shorter than the side.
    int top = std::max(aCaller.top() - aSide / 2, aBounds.top());
    // A node at 500 with side 200 gives left 295, so columns 495 to 499 stay free between them.
    int left = aCaller.left() - aSide - 5;
    if (left < aMainLeft) left = aCaller.right() + 1;
    // QRect's bottom is the last row inside it: the preview's last row is the bounds' last row.
    if (top + aSide - 1 > aBounds.bottom()) top = aBounds.bottom() + 1 - aSide;
    return QRect(left, top, aSide, aSide);
}

int FxnLibraryPreviewKindIcon(int aKind) {
    static const int kIcons[] = {22, 32, 33, 29, 248, 76, 31, 25, 195, 196, 261, 264};
    // Kinds index the table directly, so a new kind needs both an entry and a higher upper limit
    // here.
    return aKind >= 1 && aKind <= 11 ? kIcons[aKind] : 22;
}

bool FxnLibraryPreviewIsPicture(int aKind) {
    return aKind == kFxnLibKindPicture || aKind == kFxnLibKindImageMap ||
           aKind == kFxnLibKindBarcode;
}

// The tasks started and not ended yet.
struct TFxnLibraryThumbnails::Tasks {
    std::mutex Lock;
    std::condition_variable Ended;
    int Running = 0;
};

TFxnLibraryThumbnails::TFxnLibraryThumbnails(ContentReader aReader, QObject* aParent)
    : QObject(aParent),
      FReader(std::move(aReader)),
      FDecoder(
          [](const QByteArray& bytes, int side) { return graphics::DecodeScaled(bytes, side); }),
      FGeneration(std::make_shared<std::atomic<quint64>>(0)),
      FTasks(std::make_shared<Tasks>()) {}

TFxnLibraryThumbnails::~TFxnLibraryThumbnails() {
    // Cancelling first lets tasks that have not begun decoding return at once. The wait is needed
    // because a task uses this object as the target of its posted call.
    Cancel();
    WaitForTasks();
}

void TFxnLibraryThumbnails::WaitForTasks() {
    std::unique_lock<std::mutex> lock(FTasks->Lock);
    FTasks->Ended.wait(lock, [this] { return FTasks->Running == 0; });
}

void TFxnLibraryThumbnails::Cancel() {
    // Raising the number outdates every earlier task; clearing the id lets the same item be
    // requested again.
    ++*FGeneration;
    FRunningId.clear();
}

void TFxnLibraryThumbnails::Invalidate(const QStringList& anIds) {
    Cancel();
    if (anIds.isEmpty()) {
        FCache.clear();
        return;
    }
    // Ids are compared without case while the cache's keys are case-sensitive, so the walk goes
    // through all entries and drops every spelling of an id.
    for (const QString& id : anIds)
        for (auto it = FCache.begin(); it != FCache.end();)
            it = it.key().compare(id, Qt::CaseInsensitive) == 0 ? FCache.erase(it) : std::next(it);
}

bool TFxnLibraryThumbnails::Request(const QString& anId, int aSide, Ready aReady, QImage* oCached) {
    if (const auto it = FCache.constFind(anId); it != FCache.constEnd()) {
        if (oCached) *oCached = it.value();
        return true;
    }
    if (anId == FRunningId) return false;
    Cancel();
    QString extension;
    QByteArray bytes = FReader ? FReader(anId, extension) : QByteArray();
    const bool icon = extension.compare(QLatin1String("ico"), Qt::CaseInsensitive) == 0 ||
                      graphics::DetectFormat(bytes) == graphics::PictureFormat::Ico;
    // Read after Cancel has raised it, so this task starts out as the current one.
    const quint64 generation = *FGeneration;
    FRunningId = anId;
    std::shared_ptr<std::atomic<quint64>> current = FGeneration;
    std::shared_ptr<Tasks> tasks = FTasks;
    {
        std::lock_guard<std::mutex> lock(tasks->Lock);
        // Counted before the task is queued, so a WaitForTasks that follows at once already waits
        // for it.
        ++tasks->Running;
    }
    QPointer<TFxnLibraryThumbnails> self(this);
    Decoder decode = FDecoder;
    QThreadPool::globalInstance()->start([=, bytes = std::move(bytes), aReady = std::move(aReady)] {
        // Declared first in the task so that the early returns also count down. Its own pointer
        // keeps the lock alive while it notifies, even if the waiting object is destroyed right
        // after.
        struct Done {
            std::shared_ptr<Tasks> T;
            ~Done() {
                std::lock_guard<std::mutex> lock(T->Lock);
                --T->Running;
                T->Ended.notify_all();
            }
        } done{tasks};
        if (*current != generation) return;
        const QByteArray source =
            icon ? graphics::Convert(bytes, graphics::PictureFormat::Jpeg) : bytes;
        QImage thumbnail = decode(source, aSide);
        if (*current != generation) return;
        // A picture that cannot be decoded is not cached: the next request reads it again.
        QMetaObject::invokeMethod(
            self.data(),
            [self, current, generation, anId, thumbnail, aReady] {
                if (!self || *current != generation) return;
                // Cleared before the null check, so a picture that failed to decode can be
                // requested again.
                self->FRunningId.clear();
                if (thumbnail.isNull()) return;
                self->FCache.insert(anId, thumbnail);
                if (aReady) aReady(thumbnail);
            },
            Qt::QueuedConnection);
    });
    return false;
}

}  // namespace fxn
