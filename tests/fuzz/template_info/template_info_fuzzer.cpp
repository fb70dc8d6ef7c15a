// Fuzzes the reader of template settings files: any bytes must parse, and the text written back
// must read again to the same sections, keys and values.
#include <cstdint>
#include <cstdlib>
#include <QByteArray>

#include "templates/Fxn.Cli.IniDocument.h"

using fxn::TFxnIniDocument;

static bool sameContent(const TFxnIniDocument& a, const TFxnIniDocument& b) {
    if (a.ReadSections() != b.ReadSections()) return false;
    for (const QString& section : a.ReadSections()) {
        if (a.ReadSection(section) != b.ReadSection(section)) return false;
        for (const QString& key : a.ReadSection(section))
            if (a.ReadString(section, key) != b.ReadString(section, key)) return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fxn::TFxnIniEncoding encoding;
    const QString text = fxn::FxnDecodeText(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), encoding);
    TFxnIniDocument first;
    first.SetText(text);
    TFxnIniDocument second;
    second.SetText(first.GetText());
    if (!sameContent(first, second) || second.GetText() != first.GetText()) std::abort();

    // Writing every key again with its own value changes nothing.
    for (const QString& section : first.ReadSections())
        for (const QString& key : first.ReadSection(section))
            second.WriteString(section, key, first.ReadString(section, key));
    if (!sameContent(first, second)) std::abort();
    return 0;
}
