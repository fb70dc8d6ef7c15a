// Server utility routines.
#include "server/u_Fxn_Utils.h"

#include <malloc.h>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace fxn::svr {

// Independent helpers that share no state: one tells a project file's kind from its first two
// bytes, two report memory figures from the C library and from Linux's /proc, and one turns bytes
// into MD5 text. File trouble raises an exception, while an unreadable /proc figure comes back as
// 0.
qint32 DetectProjectFileKind(const QString& aFileName) {
    if (!QFileInfo(aFileName).isFile()) return -1;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFxnFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()));
    const QByteArray head = file.read(2);
    // A failed read can also yield fewer than two bytes, so the error is tested before the size.
    if (file.error() != QFileDevice::NoError)
        throw EFxnFileError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(aFileName, file.errorString()));
    if (head.size() != 2) return -1;
    if (head == "<?") return 1;
    if (head == "PK") return 2;
    if (head == "SQ") return 3;
    return -1;
}

quint64 GetMemoryManagerUsage() {
    // Small and medium blocks in use plus the large blocks the allocator maps on their own.
    const struct mallinfo2 info = mallinfo2();
    return quint64(info.uordblks) + quint64(info.hblkhd);
}

quint64 GetPageFileUsage() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmData:")) continue;
        bool ok = false;
        // From "VmData:   2048 kB", dropping the seven-character label and taking the first word
        // gives 2048, returned as 2097152 bytes.
        const quint64 kib = line.mid(7).trimmed().split(' ').value(0).toULongLong(&ok);
        return ok ? kib * 1024 : 0;
    }
    return 0;
}

QString GetStreamChecksumText(const QByteArray& aStream) {
    return QString::fromLatin1(QCryptographicHash::hash(aStream, QCryptographicHash::Md5).toHex());
}

}  // namespace fxn::svr
