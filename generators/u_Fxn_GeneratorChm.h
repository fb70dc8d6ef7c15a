// The compiled help build: the HTML export base, then the CHM compiler run on the first ".hhp"
// project the template's scripts wrote, and the intermediate files deleted.
#pragma once

#include "generators/u_Fxn_GeneratorBaseScriptHtml.h"

namespace fxn {

class IFxnCliOptionsSettings;

// The line logged when the CHM compiler is missing; the generation log links it to the page
// on installing the compiler.
extern const char* const kFxnChmCompilerMissing;

class TFxnGeneratorChm : public TFxnGeneratorBaseScriptHtml {
public:
    TFxnGeneratorChm();
    QString Kind() const override { return QStringLiteral("chm"); }
    TFxnGeneratorFamily Family() const override { return gfChm; }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    // The first ".hhp" file written becomes the project to compile.
    void WriteToFile(const QString& aFileName, const QString& aText) override;
    QString ProjectFile() const { return FProjectFile; }

    // The longest a compiler run may take.
    static constexpr int CompilerTimeLimitMs = 30 * 60 * 1000;

protected:
    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;
    // The compiler's path: the one set in the options when it names a file, else chmcmd found on
    // the PATH; empty when there is none.
    virtual QString GetCompilerPath();

private:
    bool runCompiler(const QString& aCompiler);
    // The ".chm" a failed run left, removed when it lies inside the output folder.
    void removePartialOutput();

    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    QString FProjectFile;
};

}  // namespace fxn
