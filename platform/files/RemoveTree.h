// Removing a file or a folder with what it holds, never through a symbolic link.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace fxn::files {

// Removes aPath: a link (to a folder too) is removed itself and what it points to stays; a
// folder goes with everything below it (the links below are removed the same way, by Qt). True
// when nothing is left at aPath.
inline bool RemoveTree(const QString& aPath) {
    const QFileInfo info(aPath);
    if (info.isSymLink() || (info.exists() && !info.isDir())) return QFile::remove(aPath);
    if (!info.exists()) return true;
    return QDir(aPath).removeRecursively();
}

}  // namespace fxn::files
