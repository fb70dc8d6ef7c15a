// Small template trees on disk for the catalogue tests.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "templates/u_Cli_Templates.h"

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

// Two template roots in a private folder, "system/" and "user/".
class TemplateRoots : public IFxnTemplateRoots {
public:
    TemplateRoots() {
        system = dir.path() + QStringLiteral("/system/");
        user = dir.path() + QStringLiteral("/user/");
        QDir().mkpath(system);
        QDir().mkpath(user);
    }
    QString GetTemplatesSystemPath() override { return system; }
    QString GetTemplatesUserPath() override { return user; }

    // Adds a template folder <root><kind>/<folder>, with a template.info when info is not null.
    QString add(bool inSystem, const QString& kind, const QString& folder, const char* info) {
        const QString path = (inSystem ? system : user) + kind + QLatin1Char('/') + folder;
        QDir().mkpath(path);
        if (info) writeFile(path + QStringLiteral("/template.info"), QByteArray(info));
        return path;
    }

    QTemporaryDir dir;
    QString system;
    QString user;
};

}  // namespace fxn::test
