// The benchmarks' end of a step: the event loop runs until a widget has painted once more.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace fxn::bench {

// Counts the paints of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    // Lets the event loop run until the widget painted once more.
    void waitForPaint() {
        const int before = paints_;
        widget_->update();
        while (paints_ == before) QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    QWidget* widget_;
    int paints_ = 0;
};

}  // namespace fxn::bench
