// Completion lists that never hold the pointer, and their adoption in file dialogs.
#include "platform/ui/CompletionList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace fxn::ui {
namespace {

const char* const kAdopted = "fxnCompletionAdopted";

// Watches an adopted list's field and the field's window.
class FieldWatcher : public QObject {
public:
    FieldWatcher(QCompleter* completer, QWidget* field)
        : QObject(completer), completer_(completer), field_(field) {
        field->installEventFilter(this);
        if (QWidget* top = field->window(); top && top != field) top->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        QAbstractItemView* list = completer_ ? completer_->popup() : nullptr;
        if (!list || !list->isVisible()) return false;
        switch (event->type()) {
            case QEvent::KeyPress:
                if (watched != field_) return false;
                // Escape closes the list only, never the dialog.
                if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                    list->hide();
                    return true;
                }
                if (walksTheList(static_cast<QKeyEvent*>(event)->key())) {
                    // The completer's own handling of the list's keys: choose, walk, close.
                    QApplication::sendEvent(list, event);
                    return true;
                }
                return false;
            case QEvent::FocusOut:
                if (watched == field_) list->hide();
                return false;
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::WindowDeactivate:
                if (watched != field_) list->hide();
                return false;
            default:
                return false;
        }
    }

private:
    static bool walksTheList(int key) {
        switch (key) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Return:
            case Qt::Key_Enter:
                return true;
            default:
                return false;
        }
    }

    QPointer<QCompleter> completer_;
    QPointer<QWidget> field_;
};

// Adopts the file dialogs' completion lists as they show.
class FileDialogWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                for (QCompleter* completer : dialog->findChildren<QCompleter*>())
                    AdoptCompletionList(completer);
        return false;
    }
};

}  // namespace

void AdoptCompletionList(QCompleter* completer) {
    if (!completer || !completer->widget() || completer->property(kAdopted).toBool()) return;
    completer->setProperty(kAdopted, true);
    QAbstractItemView* list = completer->popup();
    // A tool tip window: above the dialog, without a pointer or keyboard grab.
    list->setWindowFlags(Qt::ToolTip);
    list->setAttribute(Qt::WA_ShowWithoutActivating);
    list->setFocusPolicy(Qt::NoFocus);
    new FieldWatcher(completer, completer->widget());
}

void AdoptFileDialogCompletionLists() {
    static QPointer<FileDialogWatcher> watcher;
    if (watcher || !qApp) return;
    watcher = new FileDialogWatcher(qApp);
    qApp->installEventFilter(watcher);
}

}  // namespace fxn::ui
