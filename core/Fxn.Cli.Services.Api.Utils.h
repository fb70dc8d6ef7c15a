// The script API's door to text, colour and address conversions: each operation hands its
// arguments unchanged to the strings or utilities service and answers theirs (their errors pass
// unchanged).
#pragma once

#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Services.h"
#include "core/base/Fxn.Services.h"
#include "platform/container/Container.h"

namespace fxn {

// Forwards text, colour and address conversions to two other services through one interface. With
// a container, inject stores only the container's address; the first call that needs a service
// resolves it and keeps the pointer for later calls. The strings service serves the alphanumeric
// filter, the utilities service the rest. Its type is only declared here, which is enough for
// pointers and references.
class IFxnCliServiceStrings;

class IFxnCliServiceApiUtils : public virtual IFxnCliServiceApi {
public:
    virtual QString FilterAlphaNumericString(const QString& aStr, bool doKeepSpaces,
                                             bool doKeepUnderscore, bool doKeepDash) = 0;
    virtual TColor HexToTColor(const QString& sColor) = 0;
    virtual QString HTMLDecode(const QString& S) = 0;
    virtual QString HTMLEncode(const QString& S) = 0;
    virtual QString HTMLEscape(const QString& S) = 0;
    virtual QString HTMLToText(const QString& HtmlInput) = 0;
    virtual QString IdnEncode(const QString& S) = 0;
    virtual QString IdnDecode(const QString& S) = 0;
    virtual QString JSEncode(const QString& S) = 0;
    virtual QString JSEscapeQuote(const QString& S) = 0;
    virtual QString TColorToHex(const QString& Color) = 0;
    virtual QString TColorToHex(TColor Color) = 0;
    virtual QString UrlEncode(const QString& S) = 0;
    virtual QString UrlDecode(const QString& S) = 0;
};

// Needs either inject before the first conversion or the constructor that takes both services.
// Neither service is owned, so both must outlive this object.
class TFxnCliServiceApiUtils : public TFxnCliService, public IFxnCliServiceApiUtils {
public:
    FXN_CLASS_NAME(TFxnCliServiceApiUtils)
    TFxnCliServiceApiUtils() = default;
    // Over the given services (not owned), for a host without a container.
    TFxnCliServiceApiUtils(IFxnCliServiceUtils& aUtils, IFxnCliServiceStrings& aStrings)
        : FSvcUtils(&aUtils), FSvcStrings(&aStrings) {}
    void inject(container::Container& c);
    // Defined in the source file because the call needs the full strings interface, which is
    // incomplete here.
    QString FilterAlphaNumericString(const QString& aStr, bool doKeepSpaces, bool doKeepUnderscore,
                                     bool doKeepDash) override;
    // Like the other inline forwards, goes through utils() and not FSvcUtils, which is still null
    // before the first use.
    TColor HexToTColor(const QString& sColor) override { return utils().HexToTColor(sColor); }
    QString HTMLDecode(const QString& S) override { return utils().HTMLDecode(S); }
    QString HTMLEncode(const QString& S) override { return utils().HTMLEncode(S); }
    QString HTMLEscape(const QString& S) override { return utils().HTMLEscape(S); }
    QString HTMLToText(const QString& HtmlInput) override { return utils().HTMLToText(HtmlInput); }
    QString IdnEncode(const QString& S) override { return utils().IdnEncode(S); }
    QString IdnDecode(const QString& S) override { return utils().IdnDecode(S); }
    QString JSEncode(const QString& S) override { return utils().JSEncode(S); }
    QString JSEscapeQuote(const QString& S) override { return utils().JSEscapeQuote(S); }
    QString TColorToHex(const QString& Color) override { return utils().TColorToHex(Color); }
    // The argument's type picks the overload here and again in the utilities service, so the two
    // forms must be kept in step.
    QString TColorToHex(TColor Color) override { return utils().TColorToHex(Color); }
    QString UrlEncode(const QString& S) override { return utils().UrlEncode(S); }
    QString UrlDecode(const QString& S) override { return utils().UrlDecode(S); }

private:
    // Resolves the service if the pointer is null, then answers the kept one.
    IFxnCliServiceUtils& utils();
    // Stays null when the services were given to the constructor; it is then not read, because
    // both pointers are already set.
    container::Container* FContainer = nullptr;
    IFxnCliServiceUtils* FSvcUtils = nullptr;
    IFxnCliServiceStrings* FSvcStrings = nullptr;
};

namespace services_api_utils {
// Registered as a singleton, so the resolved pointers are kept once for the container.
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
