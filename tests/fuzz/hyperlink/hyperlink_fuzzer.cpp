// Fuzz target: hyperlink targets (URI form, comma form) and the HTML-to-text reader, which all
// read text that arrives from pasted or imported documents.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Types.Uri.h"
#include "platform/container/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (fxn::TFxnUriClass cls = fxn::TFxnUri::GetClassForUrl(text)) {
        auto uri = cls->create();
        if (uri->Parse(text)) {
            try {
                (void)uri->ToString_FxnV7();
            } catch (const fxn::Exception&) {
                // an anchor with a bad escape is a link that cannot be read
            }
            (void)uri->ToString();
        }
    }
    const fxn::TFxnHyperlinkInfo info = fxn::TFxnHyperlinkInfo::FromString(text);
    (void)fxn::TFxnHyperlinkInfo::FromString(info.ToString());
    fxn::TFxnCliServiceUtils utils;
    (void)utils.HTMLToText(text);
    (void)utils.UrlDecode(text);
    (void)utils.IdnDecode(text);
    (void)utils.IdnEncode(text);
    return 0;
}
