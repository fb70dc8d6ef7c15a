// The generation commands of the command set: the generation window ("Generate help"), the
// quick generation of each output kind, the local web server and the status list.
#pragma once

#include <functional>
#include <vector>
#include <QString>

#include "generators/u_Fxn_GeneratorBase.h"

namespace fxn {

class TmodGeneral;

// A quick generation command and the build kind it generates.
struct TFxnQuickGenerationCommand {
    const char* Action;
    const char* Kind;
};
const std::vector<TFxnQuickGenerationCommand>& FxnQuickGenerationCommands();

// The generator class of a kind when the command runs ("pdf": GetPdfGeneratorClass).
TFxnGeneratorBase::TFxnGeneratorClass FxnQuickGenerationClass(const QString& aKind);

// One quick generation of the kind through aQuickGenerate, with the data-aware controls of every
// table group locked; they are released also when it raises.
bool FxnRunQuickGeneration(
    const QString& aKind,
    const std::function<bool(const TFxnGeneratorBase::TFxnGeneratorClass&)>& aQuickGenerate);

// Gives the commands their handlers (the generation window from FxnGenerationWindow()).
void JoinGenerationCommands(TmodGeneral& aGeneral);

}  // namespace fxn
