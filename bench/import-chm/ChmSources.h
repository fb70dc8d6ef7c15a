// The pieces of a compiled help project's sources that the import benchmarks write: files, and
// the sitemap entries of its contents and index.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace fxn::bench {

inline void WriteSource(const QString& aPath, const QByteArray& aBytes) {
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    if (f.open(QIODevice::WriteOnly)) f.write(aBytes);
}

// One "<li>" of a sitemap naming aName at the page aLocal.
inline QByteArray SitemapEntry(const QString& aName, const QString& aLocal) {
    return QStringLiteral(
               "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"%1\">"
               "<param name=\"Local\" value=\"%2\"></object>\n")
        .arg(aName, aLocal)
        .toUtf8();
}

}  // namespace fxn::bench
