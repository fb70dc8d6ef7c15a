// The dialog header band.
#include "platform/ui/DialogHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fxn::ui {

// Builds the band from three labels, the picture beside a column of title and subtitle, then fills
// them through the same setters that callers use later. The title and subtitle labels hold the
// texts themselves, so the getters read them back from there. An empty subtitle or a null icon
// hides its label.
DialogHeader::DialogHeader(QWidget* parent, const QString& title, const QString& subtitle,
                           const QIcon& picture)
    : QFrame(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Both colours are fixed together, so a dark theme cannot put light text on the white band.
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    picture_ = new QLabel(this);
    layout->addWidget(picture_);
    auto* titles = new QVBoxLayout;
    // Texts are shown as they stand, never read as markup.
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel(this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    layout->addLayout(titles, 1);
    SetTitle(title);
    SetSubtitle(subtitle);
    // Comes after SetTitle, since SetPicture names the picture by the title label's text.
    SetPicture(picture);
}

void DialogHeader::SetTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

void DialogHeader::SetSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
    setAccessibleDescription(subtitle);
}

void DialogHeader::SetPicture(const QIcon& picture) {
    picture_->setPixmap(picture.isNull() ? QPixmap() : picture.pixmap(48, 48));
    picture_->setVisible(!picture.isNull());
    picture_->setAccessibleName(title_->text());
}

QString DialogHeader::Title() const {
    return title_->text();
}

QString DialogHeader::Subtitle() const {
    return subtitle_->text();
}

}  // namespace fxn::ui
