// Fuzzes the HTML tokenizer: any text, under options taken from its first byte, is cut into
// tokens whose sources give the input back, each at its position, with texts inside them.
#include <cstdint>
#include <cstdlib>
#include <QString>

#include "platform/html/HtmlTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fxn::html::Options options;
    options.aspBlocks = data[0] & 1;
    options.phpBlocks = data[0] & 2;
    options.keepNamedReferences = data[0] & 4;
    options.keepNumericReferences = data[0] & 8;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1,
                                            static_cast<qsizetype>(size - 1));
    fxn::html::Tokenizer tokenizer(input, options);
    fxn::html::Token token;
    qsizetype at = 0;
    while (tokenizer.next(token)) {
        if (token.position != at || token.source.isEmpty()) std::abort();
        if (input.mid(at, token.source.size()) != token.source) std::abort();
        at += token.source.size();
        const bool kept = options.keepNamedReferences && options.keepNumericReferences;
        if (token.kind == fxn::html::TokenKind::Text && kept && token.text != token.source)
            std::abort();
        if (token.kind != fxn::html::TokenKind::Text && !token.source.contains(token.text))
            std::abort();
        for (const fxn::html::Attribute& a : token.attributes)
            if (!token.source.contains(a.rawValue)) std::abort();
        (void)fxn::html::TagCode(token);
    }
    if (at != input.size()) std::abort();
    return 0;
}
