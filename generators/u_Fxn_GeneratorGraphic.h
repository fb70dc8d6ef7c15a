// The placeholder picture of a running build: it stands for a library picture, remembers only the
// item's id with the picture's size, format and extension (read once when the id is bound), and
// loads the picture only to paint it or to save its bytes. Without a picture it is 50 x 50 pixels
// and paints a red diagonal.
#pragma once

#include <functional>

#include <QByteArray>
#include <QIODevice>
#include <QPainter>
#include <QString>

#include "platform/graphics/Picture.h"

namespace fxn {

class IFxnGeneratorProject;

class TFxnGeneratorGraphic {
public:
    // The project the pictures are read from (none: the generator base's default project).
    explicit TFxnGeneratorGraphic(IFxnGeneratorProject* aProject = nullptr);
    // Pictures read by a function of the item id instead (its bytes as the library stores them).
    using TFxnPictureReader = std::function<QByteArray(const QString& aLibItemId)>;
    explicit TFxnGeneratorGraphic(TFxnPictureReader aReader);

    QString AssociatedLibItemId() const { return FAssociatedLibItemId; }
    void SetAssociatedLibItemId(const QString& Value);
    void Reset();
    // Copies the id and the cached values (nothing is loaded).
    void Assign(const TFxnGeneratorGraphic& aSource);

    graphics::PictureFormat GraphicKind() const { return FCachedGraphicKind; }
    QString GraphicExt() const { return FCachedGraphicExt; }
    int Width() const { return FCachedWidth; }
    int Height() const { return FCachedHeight; }
    bool Empty() const { return FCachedWidth == 0 && FCachedHeight == 0; }
    void SetWidth(int) {}
    void SetHeight(int) {}

    // Loads the picture and paints it into the rectangle, or the placeholder.
    void Draw(QPainter& aCanvas, const QRect& aRect) const;
    // Writes the picture's bytes in its own format; nothing without an id.
    void SaveToStream(QIODevice& aStream) const;
    void LoadFromStream(QIODevice&) {}

    // The number of picture loads so far (for checking that binding does not reload).
    int LoadCount() const { return FLoads; }
    // Loads by every generator graphic of the process: to bind an id, and to paint or save.
    struct TFxnLoadTally {
        int Binding = 0;
        int Content = 0;
    };
    static TFxnLoadTally& Loads();

private:
    QByteArray load(bool aBinding) const;

    IFxnGeneratorProject* FProject;
    TFxnPictureReader FReader;
    QString FAssociatedLibItemId;
    QString FCachedGraphicExt;
    graphics::PictureFormat FCachedGraphicKind = graphics::PictureFormat::Unknown;
    int FCachedHeight = 50, FCachedWidth = 50;
    mutable int FLoads = 0;
};

}  // namespace fxn
