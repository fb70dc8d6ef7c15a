// Feeds arbitrary bytes to the copied-topics stream reader: it may refuse them with a conversion
// error, but never crash, and whatever it reads writes back and reads again to the same records.
#include <cstdint>
#include <cstdlib>

#include "core/Fxn.Cli.Types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fxn::TFxn3ClipboardTopicsInfo info;
    try {
        info.FromBytes(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const fxn::EConvertError&) {
        return 0;
    }
    fxn::TFxn3ClipboardTopicsInfo again;
    again.FromBytes(info.ToBytes());
    if (again.bIsCut != info.bIsCut || again.aTopicList != info.aTopicList) std::abort();
    return 0;
}
