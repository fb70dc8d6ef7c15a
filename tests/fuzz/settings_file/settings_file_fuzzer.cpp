// Feeds arbitrary bytes to the settings file reader: no crash, only text that is UTF-8 as a whole
// is taken, and a tree it takes writes out as a text that reads back to the same tree and text.
#include <cstdint>
#include <cstdlib>

#include <QStringDecoder>

#include "platform/settings/RegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fxn::settings::RegistryKey;
    using fxn::settings::RegistryStore;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RegistryKey root;
    if (!RegistryStore::parseText(bytes, root)) {
        if (!root.values().empty() || !root.subKeys().empty()) std::abort();
        return 0;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8.decode(bytes));
    if (utf8.hasError()) std::abort();
    const QByteArray text = RegistryStore::formatText(root);
    RegistryKey again;
    if (!RegistryStore::parseText(text, again) || !(again == root)) std::abort();
    if (RegistryStore::formatText(again) != text) std::abort();
    return 0;
}
