// Fuzz target: reads arbitrary bytes as a contents and as an index sitemap, walks both trees, and
// reads them as a "#STRINGS" file. Any crash, hang or sanitizer report is a fault.
#include <cstddef>
#include <cstdint>

#include "import/u_Cli_ImporterChm.h"

using namespace fxn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool index : {false, true}) {
        TChmTree tree;
        TFxnImporterChm::ParseSitemap(bytes, index, tree);
        int count = 0;
        for (auto* n : tree.Walk())
            if (n->Depth >= TChmTree::kMaxDepth)
                __builtin_trap();
            else
                ++count;
        if (count != tree.Count()) __builtin_trap();
    }
    TFxnImporterChm::ParseStrings(bytes);
    return 0;
}
