// Fuzz target: reads arbitrary bytes as a compiled help file's directory and places every entry
// it lists. Any crash, hang or sanitizer report is a fault; so is an entry past the limit or a
// placed path that climbs out of its folder.
#include <cstddef>
#include <cstdint>

#include "import/u_Cli_ChmArchive.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<TFxnChmEntry> entries;
    QString reason;
    const bool ok = TFxnChmArchive::ParseDirectory(bytes, entries, reason);
    if (!ok && reason.isEmpty()) __builtin_trap();  // a refusal says why
    if (entries.size() > TFxnChmArchive::kMaxEntries) __builtin_trap();
    for (const TFxnChmEntry& e : entries) {
        TFxnChmArchive::IsFileEntry(e);
        const QString path = TFxnChmArchive::RelativePath(e.sName);
        if (path.startsWith(u'/') || path.split(u'/').contains(QStringLiteral("..")))
            __builtin_trap();
    }
    return 0;
}
