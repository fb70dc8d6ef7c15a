// The library preview's rules without its window: where the preview goes beside a hovered node,
// the kind icons it shows, and the thumbnails of included pictures, decoded on the thread pool
// and cached per item.
//
// Choices made here:
// - A thumbnail task owns its bytes; a generation number, checked before and after decoding and
//   when the result is handed over on the user-interface thread, cancels it: a newer request, a
//   cancel or an invalidation means its picture is never shown nor cached.
// - The content of an item is read once per request on the user-interface thread; a request for
//   the item whose task is running starts no second one.
// - An ".ico" picture (by its bytes or its stored extension) is turned into JPEG in the task
//   before it is decoded.
#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace fxn {

// The preview's side at 96 dots per inch.
inline constexpr int kFxnLibraryPreviewSide = 200;

// The preview's square of that side beside the node aCaller, inside aBounds (the tree), left
// of the node, or right of it when the left would pass aMainLeft.
QRect FxnLibraryPreviewPlacement(const QRect& aBounds, const QRect& aCaller, int aMainLeft,
                                 int aSide);
// The image (of the command image lists) of a kind.
int FxnLibraryPreviewKindIcon(int aKind);
// Whether the preview shows a thumbnail of the item (pictures, image maps, barcodes).
bool FxnLibraryPreviewIsPicture(int aKind);

class TFxnLibraryThumbnails : public QObject {
    Q_OBJECT
public:
    // The item's bytes and stored extension (read on the user-interface thread).
    using ContentReader = std::function<QByteArray(const QString& anId, QString& oExtension)>;
    using Decoder = std::function<QImage(const QByteArray& aBytes, int aSide)>;
    using Ready = std::function<void(const QImage& aThumbnail)>;

    explicit TFxnLibraryThumbnails(ContentReader aReader, QObject* aParent = nullptr);
    ~TFxnLibraryThumbnails() override;

    // The cached thumbnail (answers true, oCached holds it), or a task started that hands the
    // thumbnail to aReady on the user-interface thread unless it is cancelled first.
    bool Request(const QString& anId, int aSide, Ready aReady, QImage* oCached);
    // Cancels the running task.
    void Cancel();
    // Drops the entries of the ids (every entry for an empty list); a running task is cancelled.
    void Invalidate(const QStringList& anIds);
    bool Contains(const QString& anId) const { return FCache.contains(anId); }
    int Count() const { return int(FCache.size()); }
    // Tests hold a task on a latch or count decodes.
    void SetDecoder(Decoder aDecoder) { FDecoder = std::move(aDecoder); }
    // Waits until every started task has ended (the tasks of this object only).
    void WaitForTasks();

private:
    ContentReader FReader;
    Decoder FDecoder;
    QHash<QString, QImage> FCache;
    std::shared_ptr<std::atomic<quint64>> FGeneration;
    QString FRunningId;
    struct Tasks;
    std::shared_ptr<Tasks> FTasks;
};

}  // namespace fxn
