// The base of the program's dialogs: a coloured overlay that dims the dialog while it is busy
// (locks nest; only the outermost pair shows and hides it), the first-show flag, and close, show
// and destroy hooks whose errors go to one error handler instead of the event loop.
#pragma once

#include <QBoxLayout>
#include <QColor>
#include <QDialog>
#include <QPushButton>
#include <QWidget>
#include <exception>
#include <functional>
#include <tuple>
#include <utility>

namespace fxn::ui {

// A translucent layer over the whole of its parent that follows the parent's size.
class Overlay : public QWidget {
    Q_OBJECT

public:
    explicit Overlay(QWidget* parent);
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

using ErrorHandler = std::function<void(const std::exception&)>;

class Dialog : public QDialog {
    Q_OBJECT

public:
    explicit Dialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    void beginLock(const QColor& color);
    void endLock(bool force = false);
    int lockCount() const { return lockCount_; }
    Overlay* overlay() const { return overlay_; }
    bool isFirstTimeShown() const { return firstTimeShown_; }

    // Where errors of the hooks go (the application's error box); by default they are dropped.
    static void setErrorHandler(ErrorHandler handler);
    static void reportError(const std::exception& error);

protected:
    // Hooks for derived dialogs. closeQuery may set canClose to false.
    virtual void closeQuery(bool& canClose) {}
    virtual void onShow() {}
    virtual void onDestroy() {}
    // Ends the hooks: call from the destructor of the most derived dialog.
    void runDestroyHook();

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool askClose();

    Overlay* overlay_;
    int lockCount_ = 0;
    bool firstTimeShown_ = true;
    bool destroyed_ = false;
    bool asked_ = false;
};

// The OK and Cancel buttons of a dialog's footer, added to `row` in that order: named for the
// accessibility bus by their captions, OK joined to accept and Cancel to reject. OK is the default
// button unless the dialog keeps Enter for itself; neither takes Enter by having the focus.
// Returns the two buttons, OK first (for std::tie).
using OkCancelButtons = std::pair<QPushButton*, QPushButton*>;
OkCancelButtons addOkCancelButtons(QDialog* dialog, QBoxLayout* row, const QString& okCaption,
                                   const QString& cancelCaption, bool okIsDefault = true);

}  // namespace fxn::ui
