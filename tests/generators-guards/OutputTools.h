// Helpers of the build-guard tests: files, tool runs, fxn7 runs with a private home, and pages
// loaded in headless Chromium.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "Fxn7Process.h"
#include "ToolRun.h"

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}
inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline QString ReadText(const QString& path) {
    return QString::fromUtf8(ReadBytes(path));
}

// The files below a folder whose names match, in name order.
inline QStringList FilesIn(const QString& folder, const QStringList& patterns) {
    QStringList files;
    QDirIterator it(folder, patterns, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}
inline QByteArray ReadAll(const QStringList& files) {
    QByteArray all;
    for (const QString& f : files) all += ReadBytes(f);
    return all;
}

// The environment of an fxn7 run with the private home of a work folder.
inline QProcessEnvironment PrivateEnvironment(const QTemporaryDir& work) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = work.filePath(QStringLiteral("home"));
    for (const char* sub : {"", "/.config", "/run"}) QDir().mkpath(home + QLatin1String(sub));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// fxn7 run in a folder, with the private home of the work folder.
inline RunResult RunIn(const QTemporaryDir& work, const QString& folder, const QStringList& args,
                       int seconds = 120) {
    QProcess p;
    p.setProcessEnvironment(PrivateEnvironment(work));
    p.setWorkingDirectory(folder);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(FXN_TEST_FXN7), args);
    if (!p.waitForFinished(ScaledTimeoutMs(seconds * 1000))) {
        p.kill();
        p.waitForFinished();
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2,
            QString::fromUtf8(p.readAll())};
}

// An address a browser would run a script from or read content of: the scheme with blanks and
// control characters removed, in any case.
inline bool IsScriptAddressText(const QString& address) {
    QString flat;
    for (QChar c : address)
        if (c.unicode() > 0x20) flat += c.toLower();
    return flat.startsWith(u"javascript:") || flat.startsWith(u"vbscript:") ||
           flat.startsWith(u"data:");
}

// The e-book checker: a jar that the "epubcheck" command links to.
inline ToolRun EpubCheck(const QString& book) {
    const QString jar =
        QFileInfo(QStandardPaths::findExecutable(QStringLiteral("epubcheck"))).canonicalFilePath();
    return RunTool(QStringLiteral("java"), {QStringLiteral("-jar"), jar, book}, 300);
}

// Loads the addresses one after another in a frame of a harness page, in one Chromium run; once
// a frame has loaded, `inspect` (script text with `frame` and the result object `r`) fills in
// what the test reads. Answers one object per address, its address as "page".
inline QJsonArray LoadInChromium(const QString& work, const QStringList& urls,
                                 const QByteArray& inspect) {
    const QString harness = work + QStringLiteral("/harness.html");
    QFile f(harness);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<!DOCTYPE html><html><body><pre id=\"out\"></pre><script>\nvar urls = " +
            QJsonDocument(QJsonArray::fromStringList(urls)).toJson(QJsonDocument::Compact) +
            ";\nvar out = [];\nfunction next(i) {\n  if (i >= urls.length) {\n"
            "    document.getElementById(\"out\").textContent = JSON.stringify(out);\n"
            "    return;\n  }\n  var frame = document.createElement(\"iframe\");\n"
            "  frame.onload = function () {\n    var r = {page: urls[i]};\n    try { " +
            inspect +
            " } catch (e) { r.error = String(e); }\n    out.push(r);\n    frame.remove();\n"
            "    next(i + 1);\n  };\n  frame.src = urls[i];\n  document.body.appendChild(frame);\n"
            "}\nnext(0);\n</script></body></html>");
    f.close();
    const ToolRun r = RunTool(
        QStringLiteral("chromium"),
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
         "--user-data-dir=" + work + "/chromium-profile", "--allow-file-access-from-files",
         "--virtual-time-budget=60000", "--dump-dom", QUrl::fromLocalFile(harness).toString()},
        300);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString json = r.out.section(QStringLiteral("<pre id=\"out\">"), 1).section(u'<', 0, 0);
    json.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
    return QJsonDocument::fromJson(json.toUtf8()).array();
}
