// The colour gallery popup.
#include "platform/ui/ColorGallery.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace fxn::ui {
namespace {

// Builds a colour popup inside a QMenu and reports clicks by signal, leaving the meaning of the
// tags to the caller. The constructor lays out the menu, addGroup() stacks a header and a grid in
// the panel, and addSwatch() fills that grid row by row. The click handlers keep one choice marked
// through selected_ and the check mark of noColor_. Group indexes come from addGroup() and stay
// good, since groups are only appended; an index out of range is ignored or answered with false, 0
// or nullptr.
const QColor kFrame(0xDD, 0xDD, 0xDD);

// A square swatch framed in light grey; an invalid colour leaves it empty.
QIcon swatchIcon(const QColor& paint, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (paint.isValid()) p.fillRect(0, 0, size, size, paint);
    p.setPen(kFrame);
    p.drawRect(0, 0, size - 1, size - 1);
    return QIcon(pixmap);
}

}  // namespace

// The menu is the parent and deletes the gallery with itself. The class must declare panel_ before
// layout_, which is built on it.
ColorGallery::ColorGallery(QMenu* menu, int columns, int swatchSize, const QString& noColorCaption,
                           const QString& moreColorsCaption)
    : QObject(menu),
      menu_(menu),
      panel_(new QWidget(menu)),
      layout_(new QVBoxLayout(panel_)),
      columns_(columns),
      swatchSize_(swatchSize) {
    noColor_ = menu_->addAction(swatchIcon(QColor(), 16), noColorCaption);
    noColor_->setCheckable(true);
    connect(noColor_, &QAction::triggered, this, [this]() {
        select(nullptr);
        // A click toggles a checkable action, so choosing it a second time would clear the mark;
        // this puts it back.
        noColor_->setChecked(true);
        emit noColorClicked();
    });
    layout_->setContentsMargins(4, 4, 4, 4);
    layout_->setSpacing(4);
    // Lets the menu show a plain widget between its two entries, and takes ownership of the panel.
    auto* holder = new QWidgetAction(menu_);
    holder->setDefaultWidget(panel_);
    menu_->addAction(holder);
    moreColors_ = menu_->addAction(moreColorsCaption);
    connect(moreColors_, &QAction::triggered, this, [this]() { emit moreColorsClicked(); });
}

int ColorGallery::addGroup(const QString& header, bool headerVisible, bool visible) {
    Group g;
    g.header = new QLabel(header, panel_);
    g.header->setVisible(headerVisible && visible);
    // Remembers the wish for a header apart from its present visibility, so that hiding and
    // showing the group brings back only a header that was wanted.
    g.header->setProperty("headerVisible", headerVisible);
    g.body = new QWidget(panel_);
    g.grid = new QGridLayout(g.body);
    g.grid->setContentsMargins(0, 0, 0, 0);
    g.grid->setSpacing(1);
    g.body->setVisible(visible);
    layout_->addWidget(g.header);
    layout_->addWidget(g.body);
    groups_.append(g);
    return int(groups_.size()) - 1;
}

void ColorGallery::setGroupVisible(int group, bool visible) {
    if (group < 0 || group >= groups_.size()) return;
    Group& g = groups_[group];
    g.body->setVisible(visible);
    g.header->setVisible(visible && g.header->property("headerVisible").toBool());
}

bool ColorGallery::isGroupVisible(int group) const {
    // Asks isHidden(), not isVisible(), which would be false for every group while the menu is
    // closed.
    return group >= 0 && group < groups_.size() && !groups_[group].body->isHidden();
}

void ColorGallery::setGroupHeaderVisible(int group, bool visible) {
    if (group < 0 || group >= groups_.size()) return;
    Group& g = groups_[group];
    g.header->setProperty("headerVisible", visible);
    g.header->setVisible(visible && !g.body->isHidden());
}

QToolButton* ColorGallery::addSwatch(int group, const QColor& paint, const QString& caption,
                                     quint32 tag) {
    if (group < 0 || group >= groups_.size()) return nullptr;
    Group& g = groups_[group];
    auto* button = new QToolButton(g.body);
    button->setIcon(swatchIcon(paint, swatchSize_));
    button->setIconSize(QSize(swatchSize_, swatchSize_));
    button->setAutoRaise(true);
    button->setCheckable(true);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setProperty("tag", tag);
    const int index = int(g.swatches.size());
    // With 10 columns, swatch 23 goes to row 2, column 3, both counted from 0; columns_ must be
    // above 0.
    g.grid->addWidget(button, index / columns_, index % columns_);
    g.swatches.append(button);
    connect(button, &QToolButton::clicked, this, [this, button, tag]() {
        noColor_->setChecked(false);
        // Also checks the button again when the click fell on the selected swatch and had toggled
        // it off.
        select(button);
        emit swatchClicked(tag);
        // A click inside an embedded widget does not close the menu by itself; receivers of the
        // signal have run by now.
        menu_->close();
    });
    return button;
}

int ColorGallery::swatchCount(int group) const {
    return group >= 0 && group < groups_.size() ? int(groups_[group].swatches.size()) : 0;
}

QToolButton* ColorGallery::swatch(int group, int index) const {
    if (group < 0 || group >= groups_.size()) return nullptr;
    const auto& s = groups_[group].swatches;
    return index >= 0 && index < s.size() ? s[index] : nullptr;
}

// Passing nullptr clears the selection. The mark of noColor_ is left alone, so a caller from
// outside has to set it to match.
void ColorGallery::select(QToolButton* swatch) {
    if (selected_ && selected_ != swatch) selected_->setChecked(false);
    selected_ = swatch;
    if (swatch) swatch->setChecked(true);
}

void ColorGallery::setNoColorLook(const QString& caption, const QColor& swatch) {
    noColor_->setText(caption);
    // Uses the same 16-pixel size as the constructor; an invalid colour gives the empty frame
    // again.
    noColor_->setIcon(swatchIcon(swatch, 16));
}

}  // namespace fxn::ui
