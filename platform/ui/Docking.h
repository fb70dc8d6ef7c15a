// Docking on QMainWindow: a fixed central panel with a caption and an image, tool panels on
// QDockWidgets that hide but never close, an emulated auto-hide (a side bar of buttons; the panel
// slides over the central area and goes when it loses the focus), floating panels that keep the
// main window's keys, a size cap, and a versioned layout (Qt's state plus the auto-hide flags).
#pragma once

#include <QByteArray>
#include <QFrame>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

class QDockWidget;
class QKeyEvent;
class QLabel;
class QMainWindow;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace fxn::ui {

// The central panel: a header (image and caption) over the hosted content.
class CentralPanel : public QFrame {
    Q_OBJECT

public:
    explicit CentralPanel(QWidget* parent = nullptr);
    void setCaption(const QString& caption);
    QString caption() const;
    void setImage(const QIcon& icon, int imageIndex);
    int imageIndex() const { return imageIndex_; }
    // The content area; a hosted frame is given it as parent.
    QWidget* contentArea() const { return content_; }

private:
    QLabel* image_;
    QLabel* caption_;
    QWidget* content_;
    int imageIndex_ = -1;
};

class DockManager : public QObject {
    Q_OBJECT

public:
    // Makes the central panel the window's central widget.
    explicit DockManager(QMainWindow* window);
    ~DockManager() override;

    QMainWindow* window() const { return window_; }
    CentralPanel* centralPanel() const { return central_; }

    // Adds a tool panel holding content (taken over). A panel that cannot float stays docked.
    QDockWidget* addPanel(const QString& name, const QString& caption, QWidget* content,
                          Qt::DockWidgetArea area, bool canFloat = true);
    QDockWidget* panel(const QString& name) const;
    QStringList panelNames() const { return order_; }
    // Docks a panel below another one (a vertical container).
    void splitBelow(const QString& upper, const QString& lower);

    // Shown means: docked or floating and visible, or auto-hidden with its side button shown.
    void showPanel(const QString& name);
    void hidePanel(const QString& name);
    bool isPanelVisible(const QString& name) const;
    void setAutoHide(const QString& name, bool autoHide);
    bool isAutoHide(const QString& name) const;
    // Slides an auto-hidden panel out over the central area and focuses it.
    void popOut(const QString& name);
    void popIn();
    QString poppedOut() const;
    QToolButton* sideButton(const QString& name) const;

    // Batches changes: the window repaints once at the end; nests.
    void beginUpdate();
    void endUpdate();

    // The layout of every panel: versioned.
    QByteArray saveLayout() const;
    // False, with nothing changed, when the bytes are not a layout of this version or lack one
    // of the panels.
    bool restoreLayout(const QByteArray& bytes);

    // Cuts every panel to fraction of its window's client size (floating ones: of the screen's).
    void capPanelSizes(double fraction = 0.7);
    static QSize CappedSize(const QSize& size, const QSize& limit, double fraction);

    // Key presses in a floating panel that no widget took go to this handler (the main window's
    // named shortcuts); it answers whether it used the key.
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) {
        keyHandler_ = std::move(handler);
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void panelVisibilityChanged(const QString& name, bool visible);

private:
    struct Panel {
        QDockWidget* dock = nullptr;
        Qt::DockWidgetArea area = Qt::LeftDockWidgetArea;
        bool autoHide = false;
        bool visible = true;
        QToolButton* side = nullptr;
    };
    QToolBar* sideBar(Qt::DockWidgetArea area);
    void applyPanel(const QString& name);
    void onFocusChanged(QWidget* old, QWidget* now);

    QMainWindow* window_;
    CentralPanel* central_;
    QHash<QString, Panel> panels_;
    QStringList order_;
    QHash<int, QToolBar*> sideBars_;
    QFrame* popup_ = nullptr;
    QString popped_;
    int updateDepth_ = 0;
    std::function<bool(QKeyEvent*)> keyHandler_;
};

}  // namespace fxn::ui
