// Links of the first video-sharing site: recognition and the embed address; and the program's
// percent-encoding of URLs.
#pragma once

#include <QString>

#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

// Percent-encodes a URL: existing escapes are kept (hex digits upper-cased), every UTF-8 byte
// that is not a literal byte becomes "%XX". Literal: printable ASCII but space, double quote,
// "%", "<", ">", backslash, "^", "`", "{", "|", "}".
QString FxnUrlEncode(const QString& S);

class IFxnCliServiceYouTube : public virtual IFxnCliService {
public:
    // The embed address of a watch or short-link address, else the address unchanged.
    virtual QString ConvertYouTubeURLToEmbed(const QString& aUrl) = 0;
    virtual bool IsUrlFromYouTube(const QString& aUrl) = 0;
};

// Hosts: youtube.com, youtube-nocookie.com, youtu.be (also written youtube.be); the embed
// address is https://www.youtube.com/embed/<id>.
class TFxnCliServiceYouTube : public TFxnCliService, public IFxnCliServiceYouTube {
public:
    FXN_CLASS_NAME(TFxnCliServiceYouTube)
    QString ConvertYouTubeURLToEmbed(const QString& aUrl) override;
    bool IsUrlFromYouTube(const QString& aUrl) override;
};

namespace services_youtube {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
