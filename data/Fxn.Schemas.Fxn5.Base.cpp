// The change-reporting content stream of the typed table interfaces.
#include "data/Fxn.Schemas.Fxn5.Base.h"

namespace fxn::data {

void TFxnContentStream::SetPosition(qint64 aPosition) {
    position_ = qBound<qint64>(0, aPosition, bytes_.size());
}

QByteArray TFxnContentStream::Read(qint64 aCount) {
    if (aCount <= 0 || position_ >= bytes_.size()) return {};
    QByteArray out = bytes_.mid(position_, aCount);
    position_ += out.size();
    return out;
}

void TFxnContentStream::Write(const QByteArray& aBytes) {
    if (aBytes.isEmpty()) return;
    const qint64 end = position_ + aBytes.size();
    if (end > bytes_.size()) bytes_.resize(end);
    std::copy(aBytes.begin(), aBytes.end(), bytes_.begin() + position_);
    position_ = end;
    changed();
}

void TFxnContentStream::SetSize(qint64 aSize) {
    bytes_.resize(qMax<qint64>(0, aSize));
    if (position_ > bytes_.size()) position_ = bytes_.size();
    changed();
}

void TFxnContentStream::BeginUpdate() {
    if (inUpdate_) throw EDAStreamError(QStringLiteral("The stream is already being updated"));
    inUpdate_ = true;
}

void TFxnContentStream::EndUpdate() {
    if (!inUpdate_) throw EDAStreamError(QStringLiteral("The stream is not being updated"));
    inUpdate_ = false;
    changed();
}

void TFxnContentStream::changed() {
    if (!inUpdate_ && OnChange) OnChange();
}

}  // namespace fxn::data
