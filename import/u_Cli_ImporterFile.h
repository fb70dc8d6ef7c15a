// The plain text importer: a ".txt" file becomes one topic named after the file.
#pragma once

#include "import/u_Cli_ImporterBase.h"

namespace fxn {

class TFxnImporterFile : public TFxnImporterBase {
public:
    using TFxnImporterBase::TFxnImporterBase;

protected:
    bool DoImport() override;
};

}  // namespace fxn
