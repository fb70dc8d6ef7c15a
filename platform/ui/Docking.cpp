// Docking panels on QMainWindow with emulated auto-hide and a versioned layout.
#include "platform/ui/Docking.h"

#include <QApplication>
#include <QDataStream>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace fxn::ui {
namespace {

// Keeps a main window's tool panels in step with a small record for each: its dock, area,
// auto-hide and visible flags and side button. Public calls change the flags, and applyPanel then
// brings docks, side buttons and side bars in line with them. An auto-hidden panel's dock stays
// hidden; popOut moves its content into a popup over the central panel, and popIn moves it back on
// a second click or when the focus goes elsewhere. At most one panel is popped out at a time. A
// saved layout holds the flags together with Qt's own window state.
constexpr quint32 kLayoutMagic = 0x46584c59;  // "FXLY"
constexpr quint32 kLayoutVersion = 1;

Qt::ToolBarArea toolBarArea(Qt::DockWidgetArea area) {
    switch (area) {
        case Qt::RightDockWidgetArea:
            return Qt::RightToolBarArea;
        case Qt::TopDockWidgetArea:
            return Qt::TopToolBarArea;
        case Qt::BottomDockWidgetArea:
            return Qt::BottomToolBarArea;
        default:
            return Qt::LeftToolBarArea;
    }
}

bool isInside(const QWidget* w, const QWidget* container) {
    for (; w; w = w->parentWidget())
        if (w == container) return true;
    return false;
}

}  // namespace

// ---- CentralPanel ----

CentralPanel::CentralPanel(QWidget* parent)
    : QFrame(parent),
      image_(new QLabel(this)),
      caption_(new QLabel(this)),
      content_(new QWidget(this)) {
    setObjectName(QStringLiteral("pnlMain"));
    setAccessibleName(caption_->text());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QFrame(this);
    header->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(image_);
    row->addWidget(caption_, 1);
    layout->addWidget(header);
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_, 1);
}

void CentralPanel::setCaption(const QString& caption) {
    caption_->setText(caption);
    setAccessibleName(caption);
}
QString CentralPanel::caption() const {
    return caption_->text();
}

void CentralPanel::setImage(const QIcon& icon, int imageIndex) {
    imageIndex_ = imageIndex;
    image_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
}

// ---- DockManager ----

DockManager::DockManager(QMainWindow* window)
    : QObject(window), window_(window), central_(new CentralPanel(window)) {
    window_->setCentralWidget(central_);
    window_->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                            QMainWindow::AllowTabbedDocks);
    connect(qApp, &QApplication::focusChanged, this, &DockManager::onFocusChanged);
}

DockManager::~DockManager() = default;

QDockWidget* DockManager::addPanel(const QString& name, const QString& caption, QWidget* content,
                                   Qt::DockWidgetArea area, bool canFloat) {
    auto* dock = new QDockWidget(caption, window_);
    // Qt's saveState and restoreState find a dock by its object name, so each panel needs a
    // distinct name that stays the same between runs.
    dock->setObjectName(name);
    QDockWidget::DockWidgetFeatures features =
        QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetClosable;
    if (canFloat) features |= QDockWidget::DockWidgetFloatable;
    dock->setFeatures(features);
    dock->setWidget(content);
    window_->addDockWidget(area, dock);
    dock->installEventFilter(this);
    Panel p;
    p.dock = dock;
    p.area = area;
    panels_.insert(name, p);
    order_.append(name);
    // The close button hides the panel; it is never destroyed.
    connect(dock, &QDockWidget::visibilityChanged, this, [this, name](bool) {
        // The record is looked up by name at each signal, because a reference held from addPanel
        // could dangle once panels_ grows.
        Panel& panel = panels_[name];
        // An auto-hidden panel's dock is hidden while the panel still counts as visible, so its
        // dock signals say nothing about the flag.
        if (panel.autoHide || updateDepth_ > 0) return;
        // The signal also comes when a dock is covered by another tab; isHidden() is true only
        // after an explicit hide, so switching tabs does not count as closing.
        const bool shown = !panel.dock->isHidden();
        if (shown != panel.visible) {
            panel.visible = shown;
            emit panelVisibilityChanged(name, shown);
        }
    });
    return dock;
}

QDockWidget* DockManager::panel(const QString& name) const {
    const auto it = panels_.constFind(name);
    return it == panels_.cend() ? nullptr : it->dock;
}

void DockManager::splitBelow(const QString& upper, const QString& lower) {
    QDockWidget* a = panel(upper);
    QDockWidget* b = panel(lower);
    if (!a || !b) return;
    window_->splitDockWidget(a, b, Qt::Vertical);
    // The lower panel takes over the upper one's recorded area, which decides the side its popup
    // opens on.
    panels_[lower].area = panels_[upper].area;
}

QToolBar* DockManager::sideBar(Qt::DockWidgetArea area) {
    QToolBar*& bar = sideBars_[int(area)];
    if (!bar) {
        bar = new QToolBar(window_);
        // Qt's saved state knows tool bars by object name as well; the area's number tells them
        // apart, such as autoHideBar2 for the right side.
        bar->setObjectName(QStringLiteral("autoHideBar%1").arg(int(area)));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        window_->addToolBar(toolBarArea(area), bar);
        bar->hide();
    }
    return bar;
}

void DockManager::applyPanel(const QString& name) {
    Panel& p = panels_[name];
    if (p.autoHide) {
        if (!p.side) {
            p.side = new QToolButton(window_);
            p.side->setText(p.dock->windowTitle());
            p.side->setAccessibleName(p.dock->windowTitle());
            p.side->setObjectName(QStringLiteral("autoHide_") + name);
            connect(p.side, &QToolButton::clicked, this,
                    [this, name]() { popped_ == name ? popIn() : popOut(name); });
            sideBar(p.area)->addWidget(p.side);
        }
        if (popped_ != name) p.dock->hide();
        p.side->setVisible(p.visible);
        if (!p.visible && popped_ == name) popIn();
    } else {
        if (p.side) p.side->setVisible(false);
        // The content must be back in the dock before the dock is shown, or it would appear empty.
        if (popped_ == name) popIn();
        p.dock->setVisible(p.visible);
    }
    // A side bar shows while one of its buttons does.
    for (auto it = sideBars_.begin(); it != sideBars_.end(); ++it) {
        bool any = false;
        for (const Panel& other : panels_)
            if (other.side && int(other.area) == it.key() && other.autoHide && other.visible)
                any = true;
        it.value()->setVisible(any);
    }
}

void DockManager::showPanel(const QString& name) {
    if (!panels_.contains(name)) return;
    Panel& p = panels_[name];
    const bool was = p.visible;
    // Set before applyPanel: the dock's visibilityChanged handler then finds no difference, and
    // the signal goes out once, from here.
    p.visible = true;
    applyPanel(name);
    if (!was) emit panelVisibilityChanged(name, true);
}

void DockManager::hidePanel(const QString& name) {
    if (!panels_.contains(name)) return;
    Panel& p = panels_[name];
    const bool was = p.visible;
    p.visible = false;
    applyPanel(name);
    if (was) emit panelVisibilityChanged(name, false);
}

bool DockManager::isPanelVisible(const QString& name) const {
    const auto it = panels_.constFind(name);
    return it != panels_.cend() && it->visible;
}

void DockManager::setAutoHide(const QString& name, bool autoHide) {
    if (!panels_.contains(name)) return;
    Panel& p = panels_[name];
    if (p.autoHide == autoHide) return;
    if (!autoHide && popped_ == name) popIn();
    p.autoHide = autoHide;
    if (autoHide && p.dock->isFloating()) p.dock->setFloating(false);
    applyPanel(name);
}

bool DockManager::isAutoHide(const QString& name) const {
    const auto it = panels_.constFind(name);
    return it != panels_.cend() && it->autoHide;
}

QToolButton* DockManager::sideButton(const QString& name) const {
    const auto it = panels_.constFind(name);
    return it == panels_.cend() ? nullptr : it->side;
}

void DockManager::popOut(const QString& name) {
    if (!panels_.contains(name) || !panels_[name].autoHide) return;
    if (!popped_.isEmpty()) popIn();
    Panel& p = panels_[name];
    QWidget* content = p.dock->widget();
    if (!content) return;
    popup_ = new QFrame(window_);
    popup_->setObjectName(QStringLiteral("autoHidePopup"));
    popup_->setFrameShape(QFrame::Box);
    popup_->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* title = new QLabel(p.dock->windowTitle(), popup_);
    layout->addWidget(title);
    p.dock->setWidget(nullptr);
    layout->addWidget(content, 1);
    content->show();
    // Over the central area, on the panel's side, at most 70 % of it wide.
    const QRect area = central_->geometry();
    // With a central area 1000 wide, a size hint of 150 gives 220 and one of 900 gives 700. On an
    // area 200 wide the cap wins over the 220 minimum and gives 140.
    const int width =
        std::min(std::max(content->sizeHint().width(), 220), int(std::lround(area.width() * 0.7)));
    QRect r = area;
    // Panels of the top and bottom areas open at the left too; the popup takes the area's full
    // height on either side.
    if (p.area == Qt::RightDockWidgetArea)
        r.setLeft(area.right() - width);
    else
        r.setWidth(width);
    popup_->setGeometry(r);
    popup_->show();
    popup_->raise();
    popped_ = name;
    content->setFocus();
}

void DockManager::popIn() {
    if (popped_.isEmpty() || !popup_) return;
    Panel& p = panels_[popped_];
    const QString name = popped_;
    // Both members are cleared before any widget moves, since moving the content can shift the
    // focus and re-enter popIn through onFocusChanged; the nested call then returns at the first
    // test.
    popped_.clear();
    QFrame* popup = popup_;
    popup_ = nullptr;
    QWidget* content = nullptr;
    if (auto* layout = popup->layout())
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            if (w && !qobject_cast<QLabel*>(w)) content = w;
        }
    // Taken out of the popup first, as Qt deletes child widgets with their parent.
    if (content) p.dock->setWidget(content);
    popup->hide();
    // Deleted from the event loop, because this call may come from a focus change in the middle of
    // the popup's own event handling.
    popup->deleteLater();
    if (p.autoHide) p.dock->hide();
}

QString DockManager::poppedOut() const {
    return popped_;
}

void DockManager::onFocusChanged(QWidget*, QWidget* now) {
    if (popped_.isEmpty() || !popup_) return;
    // A popped-out panel goes once the focus leaves it (not while it has none in this window).
    if (now && !isInside(now, popup_)) popIn();
}

void DockManager::beginUpdate() {
    // Only the step from 0 to 1 freezes the window, and only the step back to 0 releases it; inner
    // pairs just count.
    if (updateDepth_++ == 0) window_->setUpdatesEnabled(false);
}

void DockManager::endUpdate() {
    if (updateDepth_ == 0) return;
    if (--updateDepth_ == 0) window_->setUpdatesEnabled(true);
}

QByteArray DockManager::saveLayout() const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // A fixed stream format keeps the bytes readable under later Qt 6 releases; restoreLayout must
    // set the same one.
    out.setVersion(QDataStream::Qt_6_0);
    out << kLayoutMagic << kLayoutVersion << quint32(order_.size());
    for (const QString& name : order_) {
        const Panel& p = panels_[name];
        out << name << p.autoHide << p.visible << qint32(p.area);
    }
    out << window_->saveState(int(kLayoutVersion));
    return bytes;
}

bool DockManager::restoreLayout(const QByteArray& bytes) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version >> count;
    // The limit of 1000 bounds the loop below when the count is corrupt.
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || version != kLayoutVersion ||
        count > 1000)
        return false;
    struct Stored {
        bool autoHide = false;
        bool visible = false;
        qint32 area = 0;
    };
    QHash<QString, Stored> stored;
    // Reads are not checked one by one: once QDataStream fails, its status stays failed, and the
    // test after the loop catches it.
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        Stored s;
        in >> name >> s.autoHide >> s.visible >> s.area;
        stored.insert(name, s);
    }
    QByteArray state;
    in >> state;
    if (in.status() != QDataStream::Ok) return false;
    // Each current panel must have an entry; entries for unknown names are ignored.
    for (const QString& name : order_)
        if (!stored.contains(name)) return false;
    popIn();
    if (!window_->restoreState(state, int(kLayoutVersion))) return false;
    // Comes after restoreState, which shows and hides docks itself; applyPanel then has the last
    // word from the stored flags.
    for (const QString& name : order_) {
        Panel& p = panels_[name];
        const Stored& s = stored[name];
        p.autoHide = s.autoHide;
        p.visible = s.visible;
        // Where Qt put the dock counts; the stored area serves only when the window reports none.
        p.area = window_->dockWidgetArea(p.dock) != Qt::NoDockWidgetArea
                     ? window_->dockWidgetArea(p.dock)
                     : Qt::DockWidgetArea(s.area);
        applyPanel(name);
    }
    return true;
}

QSize DockManager::CappedSize(const QSize& size, const QSize& limit, double fraction) {
    const int w = int(std::lround(limit.width() * fraction));
    const int h = int(std::lround(limit.height() * fraction));
    return QSize(std::min(size.width(), w), std::min(size.height(), h));
}

void DockManager::capPanelSizes(double fraction) {
    QList<QDockWidget*> docks;
    QList<int> widths, heights;
    for (const QString& name : order_) {
        QDockWidget* dock = panels_[name].dock;
        if (dock->isFloating()) {
            const QScreen* screen =
                window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
            const QSize limit = screen ? screen->availableGeometry().size() : window_->size();
            dock->resize(CappedSize(dock->size(), limit, fraction));
        } else {
            const QSize capped = CappedSize(dock->size(), window_->size(), fraction);
            // Only docks over the cap are collected, so the others are not asked to resize, though
            // they share the space that is freed.
            if (capped != dock->size()) {
                docks.append(dock);
                widths.append(capped.width());
                heights.append(capped.height());
            }
        }
    }
    if (docks.isEmpty()) return;
    window_->resizeDocks(docks, widths, Qt::Horizontal);
    window_->resizeDocks(docks, heights, Qt::Vertical);
}

bool DockManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && keyHandler_) {
        auto* dock = qobject_cast<QDockWidget*>(watched);
        // A docked panel's unused keys travel up to the main window by themselves; a floating one
        // is its own window, where they would stop. Returning true ends the event here.
        if (dock && dock->isFloating() && keyHandler_(static_cast<QKeyEvent*>(event))) return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace fxn::ui
