// Fuzz target of the PDF writer's reader of font character maps and widths. The input is one
// flag byte (fixed width) and four big-endian 32-bit lengths, followed by the cmap, head, hhea
// and hmtx tables.
#include <cstdint>
#include <cstdlib>
#include <QByteArray>

#include "pdf/PdfFonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 17) return 0;
    const bool fixed = data[0] & 1;
    size_t at = 17;
    QByteArray tables[4];
    for (int k = 0; k < 4; ++k) {
        const uint8_t* p = data + 1 + 4 * k;
        size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        length = std::min(length, size - at);
        tables[k] = QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
    }
    bool symbol = false;
    std::vector<char32_t> chars;
    fxn::TUsedWide values;
    fxn::PdfReadCharacterMap(tables[0], tables[1], tables[2], tables[3], fixed, symbol, chars,
                             values);
    if (chars.size() != values.size()) std::abort();
    for (size_t k = 1; k < chars.size(); ++k)
        if (chars[k - 1] >= chars[k]) std::abort();  // sorted and distinct
    return 0;
}
