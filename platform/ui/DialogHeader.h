// The header band of a dialog: a white panel with a picture on the left, the title in bold and a
// line of help under it. The title is the band's accessible name, the subtitle its description.
#pragma once

#include <QFrame>
#include <QIcon>

class QLabel;

namespace fxn::ui {

class DialogHeader : public QFrame {
    Q_OBJECT

public:
    DialogHeader(QWidget* parent, const QString& title, const QString& subtitle,
                 const QIcon& picture = {});

    void SetTitle(const QString& title);
    void SetSubtitle(const QString& subtitle);
    // An empty icon hides the picture.
    void SetPicture(const QIcon& picture);
    QString Title() const;
    QString Subtitle() const;
    QLabel* TitleLabel() const { return title_; }
    QLabel* SubtitleLabel() const { return subtitle_; }
    QLabel* PictureLabel() const { return picture_; }

private:
    QLabel* picture_;
    QLabel* title_;
    QLabel* subtitle_;
};

}  // namespace fxn::ui
