// What the window tests of the import, analyzer and server dialogs share: the controls of a
// window that have no accessible name, and a picture of a window for a person to look at.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace shelltest {

// The controls below aWindow a person operates that have no accessible name (Qt's own parts of
// composite widgets speak through their owner).
inline QStringList unnamedControls(QWidget* aWindow) {
    QStringList out;
    QList<QWidget*> widgets = aWindow->findChildren<QWidget*>();
    widgets.prepend(aWindow);
    for (QWidget* w : widgets) {
        if (qobject_cast<QMenu*>(w) || qobject_cast<QScrollBar*>(w)) continue;
        const bool operated = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                              qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                              qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTabBar*>(w) ||
                              qobject_cast<QPlainTextEdit*>(w);
        if (!operated || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            inner = inner || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
                    qobject_cast<QAbstractItemView*>(p) || qobject_cast<QLineEdit*>(p);
        if (inner) continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') +
                       w->objectName();
    }
    return out;
}

// Saves a picture of the window into the test's working folder ("screens/NAME.png").
inline void saveScreenshot(QWidget* aWindow, const QString& aName) {
    QDir().mkpath(QStringLiteral("screens"));
    aWindow->grab().save(QStringLiteral("screens/%1.png").arg(aName));
}

}  // namespace shelltest
