// Saves a picture of a widget when FXN_UI_WIDGETS_SCREENSHOTS names a folder.
#pragma once

#include <QDir>
#include <QWidget>

inline void SaveScreenshot(QWidget& widget, const char* name) {
    const QString folder = qEnvironmentVariable("FXN_UI_WIDGETS_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}
