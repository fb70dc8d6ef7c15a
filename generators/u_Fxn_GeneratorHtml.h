// The HTML site build: the HTML export base with its kind.
#pragma once

#include "generators/u_Fxn_GeneratorBaseScriptHtml.h"

namespace fxn {

class TFxnGeneratorHtml : public TFxnGeneratorBaseScriptHtml {
public:
    QString Kind() const override { return QStringLiteral("html"); }
    TFxnGeneratorFamily Family() const override { return gfHtml; }

protected:
    // Warns when the output file is named like a topic's help id, then exports.
    bool DoBeforeCompile() override;
};

}  // namespace fxn
