// The script API's utility service.
#include "core/Fxn.Cli.Services.Api.Utils.h"

#include "core/Fxn.Cli.Services.Strings.h"

namespace fxn {

// The two services are taken on first use: both are registered after this one.
void TFxnCliServiceApiUtils::inject(container::Container& c) {
    FContainer = &c;
}

IFxnCliServiceUtils& TFxnCliServiceApiUtils::utils() {
    if (!FSvcUtils) FSvcUtils = &FContainer->resolve<IFxnCliServiceUtils>();
    return *FSvcUtils;
}

QString TFxnCliServiceApiUtils::FilterAlphaNumericString(const QString& aStr, bool doKeepSpaces,
                                                         bool doKeepUnderscore, bool doKeepDash) {
    if (!FSvcStrings) FSvcStrings = &FContainer->resolve<IFxnCliServiceStrings>();
    return FSvcStrings->FilterAlphaNumericString(aStr, doKeepSpaces, doKeepUnderscore, doKeepDash);
}

namespace services_api_utils {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceApiUtils, TFxnCliServiceApiUtils>("TFxnCliServiceApiUtils");
}
}  // namespace services_api_utils

}  // namespace fxn
