// Fuzzes the reader of dictionary configuration files: any text either binds or raises the
// parse error, within the depth bound.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <QByteArray>
#include <QString>

#include "analyzer/u_Cli_Xml_OOoDictionaries.h"

namespace {
int Depth(const fxn::TXMLNodeType& aNode) {
    int deepest = 0;
    for (int i = 0; i < aNode.node.Count(); ++i) deepest = std::max(deepest, Depth(aNode.node[i]));
    return deepest + 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    text.remove(QStringLiteral("oor:"));
    try {
        auto root = fxn::BindComponentData(text);
        if (!root) std::abort();
        if (root->node && Depth(*root->node) > fxn::kMaxXcuDepth) std::abort();
    } catch (const fxn::EFxnXcuParseError&) {
    }
    return 0;
}
