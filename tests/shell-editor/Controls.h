// What the editor's window tests ask of any window: its focusable controls that have no
// accessible name, and its picture kept when screenshots are asked for.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace shelltest {

// The focusable controls shown in aWindow without an accessible name ("class objectName"),
// leaving out the parts of other controls (viewports, scroll bars, headers, a combo box's edit).
inline QStringList unnamedControls(QWidget* aWindow) {
    QStringList out;
    for (QWidget* w : aWindow->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(aWindow)) continue;
        if (w->parent() && w->parent()->inherits("QAbstractScrollArea")) continue;  // viewports
        if (w->inherits("QScrollBar") || w->inherits("QHeaderView")) continue;
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        if (w->accessibleName().isEmpty())
            out << w->metaObject()->className() + u' ' + w->objectName();
    }
    return out;
}

// Saves the window's picture as aName in the folder FXN_SCREENSHOTS names, when it is set.
inline void screenshot(QWidget* aWindow, const char* aName) {
    const QString out = qEnvironmentVariable("FXN_SCREENSHOTS");
    if (!out.isEmpty()) aWindow->grab().save(out + u'/' + QLatin1String(aName));
}

}  // namespace shelltest
