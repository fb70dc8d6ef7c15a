// Helpers of the DOCX tests: the save into bytes, external tools, a package on disk with its
// entries and parts.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "richtext/RVDocX.h"
#include "tests/richtext-rtf/RTFFixtures.h"

namespace fxn::test {

inline QByteArray docx(TRVDocument& d, bool selectionOnly = false) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(SaveDocXToStream(d, b, selectionOnly));
    return b.data();
}

inline bool haveTool(const char* name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool; its standard output.
inline QByteArray run(const QString& prog, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(prog, args);
    p.waitForFinished(600000);
    if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// A zip package with the time fields of its local headers and directory entries cleared:
// packages written at different seconds compare by the rest.
inline QByteArray ZipWithoutTimes(QByteArray d) {
    const auto at32 = [&](qsizetype at) {
        return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8 |
               quint32(uchar(d[at + 2])) << 16 | quint32(uchar(d[at + 3])) << 24;
    };
    const auto at16 = [&](qsizetype at) {
        return quint32(uchar(d[at])) | quint32(uchar(d[at + 1])) << 8;
    };
    const qsizetype end = d.size() - 22;
    if (end < 0 || at32(end) != 0x06054B50u) return d;
    qsizetype at = at32(end + 16);
    for (quint32 k = 0; k < at16(end + 8) && at + 46 <= end; ++k) {
        const qsizetype local = at32(at + 42);
        for (qsizetype b = 0; b < 4; ++b) d[at + 12 + b] = d[local + 10 + b] = 0;
        at += 46 + at16(at + 28) + at16(at + 30) + at16(at + 32);
    }
    return d;
}

class Package {
public:
    explicit Package(const QByteArray& bytes) {
        path = dir.filePath(QStringLiteral("doc.docx"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    QStringList entries() const {
        return QString::fromUtf8(run(QStringLiteral("zipinfo"), {QStringLiteral("-1"), path}))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    QByteArray part(const QString& name) const {
        QString pattern = name;  // unzip reads names as wildcard patterns
        pattern.replace(u'[', QLatin1String("\\[")).replace(u']', QLatin1String("\\]"));
        return run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, pattern});
    }
    // xmllint --noout on every entry ending in .xml or .rels; the names that fail.
    QStringList malformedParts() const {
        QStringList bad;
        for (const QString& e : entries()) {
            if (!e.endsWith(QLatin1String(".xml")) && !e.endsWith(QLatin1String(".rels"))) continue;
            const QString file = dir.filePath(QStringLiteral("part.xml"));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(part(e));
            f.close();
            int rc = -1;
            run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &rc);
            if (rc != 0) bad << e;
        }
        return bad;
    }
    QTemporaryDir dir;
    QString path;
};

// pandoc's JSON of a package (empty when pandoc fails).
inline QByteArray pandocJson(const QString& path) {
    return run(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("docx"),
                                          QStringLiteral("-t"), QStringLiteral("json"), path});
}

inline bool havePackageTools() {
    return haveTool("unzip") && haveTool("zipinfo") && haveTool("xmllint");
}

}  // namespace fxn::test
