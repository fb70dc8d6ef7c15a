// Fuzz target of the script compiler: any bytes, as UTF-8 source, plain and HTML-filtered, must
// compile to a program or to messages without crashing. Programs are not run.
#include <cstddef>
#include <cstdint>
#include "platform/script/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    QString src = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    fxn::script::Engine engine;
    QList<fxn::script::Message> messages;
    bool html = size > 0 && (data[0] & 1);
    auto program = engine.compile(src, QStringLiteral("fuzz"), html, messages);
    engine.findSymbol(*program, QStringLiteral("main"));
    return 0;
}
