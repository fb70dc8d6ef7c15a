// Small template trees on disk for the catalogue tests.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "templates/u_Cli_Templates.h"

namespace fxn::test {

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
