// Fuzz target: reads arbitrary bytes as an ePub container, package document and navigation file.
// Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include "import/u_Cli_ImporterEpub.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TFxnImporterEPub::ParseContainer(bytes);
    QHash<QString, TEPubManifestItem> manifest;
    bool malformed = false;
    TFxnImporterEPub::ParsePackage(bytes, manifest, malformed);
    TEPubTree tree;
    TFxnImporterEPub::ParseNavigation(bytes, tree);
    if (int(tree.Walk().size()) != tree.Count()) __builtin_trap();
    return 0;
}
