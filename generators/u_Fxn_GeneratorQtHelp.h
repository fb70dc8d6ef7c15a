// The Qt Help build: the HTML export base, then the two icon pictures exported into the library
// folder, the help collection compiler run on the first ".qhcp" project the template's scripts
// wrote, and the intermediate files deleted.
#pragma once

#include "generators/u_Fxn_GeneratorBaseScriptHtml.h"

namespace fxn {

class IFxnCliOptionsSettings;

class TFxnGeneratorQtHelp : public TFxnGeneratorBaseScriptHtml {
public:
    TFxnGeneratorQtHelp();
    QString Kind() const override { return QStringLiteral("qthelp"); }
    TFxnGeneratorFamily Family() const override { return gfHtml; }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    // The first ".qhcp" file written becomes the collection project to compile.
    void WriteToFile(const QString& aFileName, const QString& aText) override;
    QString ProjectFile() const { return FProjectFile; }

    // The longest a compiler run may take.
    static constexpr int CompilerTimeLimitMs = 30 * 60 * 1000;

protected:
    bool DoAfterCompile() override;
    // The compiler's path: the one set in the options when it names a file, else qhelpgenerator
    // in Qt's library-executables folder, else on the PATH; empty when there is none.
    virtual QString GetCompilerPath();

private:
    void exportIcon(const QString& aSettingId, const QString& aCaption);
    bool runCompiler(const QString& aCompiler);

    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    QString FProjectFile;
};

}  // namespace fxn
