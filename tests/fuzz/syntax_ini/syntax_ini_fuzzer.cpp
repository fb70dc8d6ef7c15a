// Feeds arbitrary bytes to the highlighter settings reader and, as code, to every tokenizer and
// both exporters: no crash, the tokens of each line cover it exactly, and what the reader took
// saves and reads back to the same values.
#include <cstdint>
#include <cstdlib>

#include "platform/syntax/Syntax.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto& languages = fxn::syntax::Languages();
    const auto& language = languages[size ? data[0] % languages.size() : 0];
    fxn::syntax::Highlighter h(language);
    h.LoadFromIni(bytes);
    fxn::syntax::Highlighter again(language);
    again.LoadFromIni(h.SaveToIni());
    if (again.SaveToIni() != h.SaveToIni()) std::abort();

    const QStringList lines = fxn::syntax::SplitLines(QString::fromUtf8(bytes));
    const auto tokens = h.Tokenize(lines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int at = 0;
        for (const fxn::syntax::Token& t : tokens[std::size_t(i)]) {
            if (t.Start != at || t.Length <= 0 || t.Attribute < 0 ||
                t.Attribute >= int(language.Attributes.size()))
                std::abort();
            at += t.Length;
        }
        if (at != lines[i].size()) std::abort();
    }
    fxn::syntax::ExportOptions o;
    o.FontName = QStringLiteral("Mono'</style>");
    fxn::syntax::ExportHtml(h, lines, o);
    fxn::syntax::ExportRtf(h, lines, o);
    return 0;
}
