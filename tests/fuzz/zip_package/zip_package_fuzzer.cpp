// Fuzzes the extraction of outside zip packages: any bytes either extract or raise the zip
// error, and nothing is ever written beside the target folder.
#include <cstdint>
#include <cstdlib>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/zip/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTemporaryDir work;
    if (!work.isValid()) std::abort();
    const QString package = work.filePath(QStringLiteral("p.zip"));
    QFile f(package);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    f.close();
    const QString target = work.filePath(QStringLiteral("out"));
    QDir().mkpath(target);
    try {
        fxn::zip::ExtractAll(package, target, {64, 1 << 20});
    } catch (const fxn::zip::ZipError&) {
    }
    const QStringList beside =
        QDir(work.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside != QStringList({QStringLiteral("out"), QStringLiteral("p.zip")})) std::abort();
    return 0;
}
