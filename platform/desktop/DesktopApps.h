// The desktop's applications for a file type: found by the desktop entry and MIME applications
// rules of freedesktop.org, and started with an argument vector, never through a shell.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace fxn::desktop {

// One application entry ("gimp.desktop" and what it says).
struct DesktopApp {
    QString id;    // the desktop file id, subfolders joined with "-" ("kde-kate.desktop")
    QString name;  // the Name key
    QString exec;  // the Exec key, unescaped
    QString icon;  // the Icon key
    QString file;  // the entry's path
};

// The applications that open files of the MIME type or one of its ancestors, each once: the
// defaults of the mimeapps.list files first (the type's, then its ancestors'), then the added
// associations, then the other entries naming the type in id order. Entries that are hidden, not
// displayed, run in a terminal, are not applications, or whose TryExec program is missing are
// left out, and so are removed associations. Unreadable files are skipped.
QList<DesktopApp> ApplicationsForMimeType(const QString& mimeType);
// The same for a file, its type found from its name and content.
QList<DesktopApp> ApplicationsForFile(const QString& path);

// The argument vector of the entry's Exec line for the files: the line split with its quoting
// ("..." with \" \` \$ \\ inside), %f and %u the first file (its path, or its file URL), %F and %U
// every file as arguments of their own, %% a "%", the other field codes dropped. Empty when the
// line cannot be split (an open quote).
QStringList CommandLine(const DesktopApp& app, const QStringList& files);

// Starts the application on the files, detached. False with the reason in error when the entry
// has no usable command or the program cannot be started.
bool StartApplication(const DesktopApp& app, const QStringList& files, QString* error = nullptr);

}  // namespace fxn::desktop
