// Feeds arbitrary bytes to the readers of outside input on the remoting path: the message
// decoder, the server's dispatcher, and the table and delta stream readers. Each must answer or
// refuse, never crash.
#include <cstddef>
#include <cstdint>

#include "data/Fxn.Schemas.Fxn5.Dataset.h"
#include "data/FxnServer_Intf.h"
#include "platform/dataset/DataStreamer.h"
#include "platform/remoting/Dispatcher.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        remoting::DecodeMessage(bytes);
    } catch (const remoting::EROMessageFormatError&) {
    }
    static remoting::SessionManager sessions;
    static remoting::Dispatcher dispatcher(FxnServerLibrary(), sessions);
    remoting::DecodeMessage(dispatcher.Process(bytes));  // always a well-formed answer
    try {
        dataset::ReadTables(bytes);
    } catch (const dataset::EDADataError&) {
    }
    try {
        dataset::ReadDeltas(bytes, data::ServedSchemaDef());
    } catch (const dataset::EDADataError&) {
    }
    return 0;
}
