// File helpers of the tests: write bytes (making folders), read bytes, list the files below a
// folder.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace fxn::test {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below the folder (hidden and special ones too), relative and sorted.
inline QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

}  // namespace fxn::test

namespace fxn::test {

// The files that are in one folder only or differ in their bytes, relative and sorted.
inline QStringList filesDifferingBetween(const QString& one, const QString& other) {
    QStringList names = filesBelow(one) + filesBelow(other);
    names.sort();
    names.removeDuplicates();
    QStringList out;
    for (const QString& n : names) {
        const QString a = QDir(one).filePath(n), b = QDir(other).filePath(n);
        if (!QFileInfo::exists(a) || !QFileInfo::exists(b) || readFile(a) != readFile(b)) out << n;
    }
    return out;
}

}  // namespace fxn::test
