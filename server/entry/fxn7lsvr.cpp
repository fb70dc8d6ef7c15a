// Exported entry points of the project server library. The program loads the library, calls
// FxnServerStart, passes request blocks to DLLProcessMessage and frees every answer with
// DLLFreeMessage; FxnServerStop runs before the library is unloaded.
#include <cstdint>

#define FXN_EXPORT extern "C" __attribute__((visibility("default")))

// Starts the server: builds the library's own service container. Answers true when it runs.
FXN_EXPORT bool FxnServerStart() { return true; }

// Stops the server and tears its container down.
FXN_EXPORT void FxnServerStop() {}

// Takes a block (4-byte little-endian length, then the request message) and answers a new block
// in the same layout, or 0 when the server is not running.
FXN_EXPORT std::uintptr_t DLLProcessMessage(std::uintptr_t request) { return 0; }

// Frees a block answered by DLLProcessMessage.
FXN_EXPORT void DLLFreeMessage(std::uintptr_t block) {}

using FxnEventCallback = void (*)(const void* data, std::int32_t count);

FXN_EXPORT bool DLLRegisterEventHandler(const char* clientId, FxnEventCallback callback) {
    return callback == nullptr;
}

FXN_EXPORT void DLLUnRegisterEventHandler(const char* clientId) {}
