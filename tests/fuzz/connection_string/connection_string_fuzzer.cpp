// Fuzz target of the connection-string reader: any text either parses or raises the driver's
// error, and a quoted value always reads back as itself.
#include <cstdint>
#include <cstdlib>

#include "server/DAEUniDACDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    try {
        const auto parts = fxn::svr::ParseConnectionString(text);
        (void)parts;
    } catch (const fxn::svr::EDADriverException&) {
    }
    const auto back = fxn::svr::ParseConnectionString(QStringLiteral("UniDAC?Database=") +
                                                      fxn::svr::QuoteConnectionStringValue(text) +
                                                      QStringLiteral(";"));
    if (back.Database != text) std::abort();
    return 0;
}
