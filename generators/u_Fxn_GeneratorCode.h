// The code build: a code template produces whatever its scripts print.
#pragma once

#include "generators/u_Fxn_GeneratorBaseScript.h"

namespace fxn {

class TFxnGeneratorCode : public TFxnGeneratorBaseScript {
public:
    QString Kind() const override { return QStringLiteral("code"); }
    // Adds "code" to the kind table.
    static void Register();
};

}  // namespace fxn
