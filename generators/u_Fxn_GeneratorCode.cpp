/*
 * Makes the code generator available under the kind "code" through a factory.
 */
#include "generators/u_Fxn_GeneratorCode.h"

namespace fxn {

void TFxnGeneratorCode::Register() {
    RegisterGeneratorClass(QStringLiteral("code"),
                           [] { return std::make_unique<TFxnGeneratorCode>(); });
}

}  // namespace fxn
