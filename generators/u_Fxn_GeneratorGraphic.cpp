/*
 * Binding an id reads the picture once, takes its size, format and extension from the bytes and
 * lets the bytes go, so painting and saving each read them again. Both paths and the binding go
 * through load(), which picks the source and counts the read for this object and for the process.
 * Whatever can't be measured falls back to the values Reset() sets.
 */
#include "generators/u_Fxn_GeneratorGraphic.h"

#include "generators/u_Fxn_GeneratorBase.h"

namespace fxn {

TFxnGeneratorGraphic::TFxnGeneratorGraphic(IFxnGeneratorProject* aProject)
    : FProject(aProject ? aProject : TFxnGeneratorBase::DefaultProject()) {
    Reset();
}

TFxnGeneratorGraphic::TFxnGeneratorGraphic(TFxnPictureReader aReader)
    : FProject(nullptr), FReader(std::move(aReader)) {
    Reset();
}

TFxnGeneratorGraphic::TFxnLoadTally& TFxnGeneratorGraphic::Loads() {
    static TFxnLoadTally tally;
    return tally;
}

QByteArray TFxnGeneratorGraphic::load(bool aBinding) const {
    // Without an id or a source the answer is empty bytes, and neither counter moves: the tallies
    // hold attempted reads only.
    if (FAssociatedLibItemId.isEmpty() || (!FProject && !FReader)) return {};
    ++FLoads;
    ++(aBinding ? Loads().Binding : Loads().Content);
    return FReader ? FReader(FAssociatedLibItemId)
                   : FProject->GetItemContentGraphic(FAssociatedLibItemId);
}

void TFxnGeneratorGraphic::Reset() {
    FCachedGraphicExt.clear();
    FCachedGraphicKind = graphics::PictureFormat::Unknown;
    FCachedHeight = 50;
    FCachedWidth = 50;
}

void TFxnGeneratorGraphic::SetAssociatedLibItemId(const QString& Value) {
    // Binding the same id again returns before any read, so the cached size stays as first
    // measured.
    if (Value == FAssociatedLibItemId) return;
    FAssociatedLibItemId = Value;
    const QByteArray bytes = load(true);
    const QSize size = graphics::PixelSize(bytes);
    // The id stays bound although the cached values are reset, so a later Draw tries the picture
    // again.
    if (bytes.isEmpty() || !size.isValid()) {
        Reset();
        return;
    }
    FCachedGraphicKind = graphics::DetectFormat(bytes);
    FCachedGraphicExt = graphics::FormatExtension(FCachedGraphicKind);
    FCachedWidth = size.width();
    FCachedHeight = size.height();
}

// The load count is not copied: it belongs to the object that did the reading.
void TFxnGeneratorGraphic::Assign(const TFxnGeneratorGraphic& aSource) {
    FProject = aSource.FProject;
    FReader = aSource.FReader;
    FAssociatedLibItemId = aSource.FAssociatedLibItemId;
    FCachedGraphicExt = aSource.FCachedGraphicExt;
    FCachedGraphicKind = aSource.FCachedGraphicKind;
    FCachedHeight = aSource.FCachedHeight;
    FCachedWidth = aSource.FCachedWidth;
}

void TFxnGeneratorGraphic::Draw(QPainter& aCanvas, const QRect& aRect) const {
    const QImage image = graphics::Decode(load(false));
    if (!image.isNull()) {
        aCanvas.drawImage(aRect, image);
        return;
    }
    QImage placeholder(50, 50, QImage::Format_ARGB32);
    placeholder.fill(Qt::white);
    QPainter p(&placeholder);
    p.setPen(QPen(Qt::red, 1));
    p.drawLine(0, 0, 49, 49);
    p.end();
    aCanvas.drawImage(aRect, placeholder);
}

void TFxnGeneratorGraphic::SaveToStream(QIODevice& aStream) const {
    const QByteArray bytes = load(false);
    if (!bytes.isEmpty()) aStream.write(bytes);
}

}  // namespace fxn
