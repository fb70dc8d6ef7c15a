// The generation context family: the build state scripts read and change.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "templates/u_Cli_GeneratorInfo.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes the generation context to scripts as the class TFxnGeneratorInfo. Each k(...) call
// pairs a Pascal declaration with the C++ member that carries it out, and a loop then adds
// properties on top of the accessors registered before it. Script code therefore reads or assigns
// a property such as OutputDir, which leads by name to a getter or setter and from there to the
// C++ object. The accessors are declared private, so the properties are the way in for scripts,
// while the asset list, the generated files and the custom settings stay plain public functions.
void TDwsReg_FxnGeneratorInfo::Register() {
    script::Unit& u = Unit();
    {
        // This class asks for the Raise mode and supplies the message that goes with it, since a
        // script can mention the generation context at a time when there is none to bind to.
        TFxnApiClass<TFxnGeneratorInfo> k(u, "TFxnGeneratorInfo", "TObject", true,
                                          TFxnApiUnbound::Raise,
                                          QStringLiteral("There is no generation context."));
        k("function GetAssetsList: TStringDynArray", &TFxnGeneratorInfo::GetAssetsList);
        k("private function GetBOMOutput: Boolean", &TFxnGeneratorInfo::GetBOMOutput);
        k("private function GetForceOutputEncoding: Boolean",
          &TFxnGeneratorInfo::GetForceOutputEncoding);
        k("private function GetCurrentBuildId: String", &TFxnGeneratorInfo::GetCurrentBuildId);
        k("private function GetCurrentFile: String", &TFxnGeneratorInfo::GetCurrentFile);
        k("private function GetCurrentTopic: String", &TFxnGeneratorInfo::GetCurrentTopic);
        // The result is a Variant, unlike the typed accessors around it, so the declaration does
        // not fix the type of a setting's value.
        k("function GetCustomSettingValue(aCustomSetting: String): Variant",
          &TFxnGeneratorInfo::GetCustomSettingValue);
        k("function GetGeneratedFiles: TStringDynArray", &TFxnGeneratorInfo::GetGeneratedFiles);
        k("private function GetFolionixVersion: String", &TFxnGeneratorInfo::GetFolionixVersion);
        k("private function GetLogInfoCount: Integer", &TFxnGeneratorInfo::GetLogInfoCount);
        k("private function GetLogWarningCount: Integer", &TFxnGeneratorInfo::GetLogWarningCount);
        k("private function GetLogErrorCount: Integer", &TFxnGeneratorInfo::GetLogErrorCount);
        k("private function GetOutputDir: String", &TFxnGeneratorInfo::GetOutputDir);
        k("private function GetOutputDirLib: String", &TFxnGeneratorInfo::GetOutputDirLib);
        k("private function GetOutputFile: String", &TFxnGeneratorInfo::GetOutputFile);
        k("private function GetTemplateInfo: TFxnTemplateInfo",
          &TFxnGeneratorInfo::GetTemplateInfo);
        k("private procedure SetBOMOutput(Value: Boolean)", &TFxnGeneratorInfo::SetBOMOutput);
        k("private procedure SetCurrentBuildId(Value: String)",
          &TFxnGeneratorInfo::SetCurrentBuildId);
        k("private procedure SetCurrentFile(Value: String)", &TFxnGeneratorInfo::SetCurrentFile);
        k("private procedure SetCurrentTopic(Value: String)", &TFxnGeneratorInfo::SetCurrentTopic);
        k("private procedure SetForceOutputEncoding(Value: Boolean)",
          &TFxnGeneratorInfo::SetForceOutputEncoding);
        k("private procedure SetLogInfoCount(Value: Integer)", &TFxnGeneratorInfo::SetLogInfoCount);
        k("private procedure SetLogWarningCount(Value: Integer)",
          &TFxnGeneratorInfo::SetLogWarningCount);
        k("private procedure SetLogErrorCount(Value: Integer)",
          &TFxnGeneratorInfo::SetLogErrorCount);
        k("private procedure SetOutputDir(Value: String)", &TFxnGeneratorInfo::SetOutputDir);
        k("private procedure SetOutputDirLib(Value: String)", &TFxnGeneratorInfo::SetOutputDirLib);
        k("private procedure SetOutputFile(Value: String)", &TFxnGeneratorInfo::SetOutputFile);
        k("private procedure SetTemplateInfo(Value: TFxnTemplateInfo)",
          &TFxnGeneratorInfo::SetTemplateInfo);
        // Each entry gives a property name and its Pascal type. The type has to agree with the
        // getter's result and the setter's parameter declared above, and the name has to match
        // what follows Get and Set there.
        const std::pair<const char*, const char*> properties[] = {
            {"BOMOutput", "Boolean"},
            {"CurrentBuildId", "String"},
            {"CurrentFile", "String"},
            {"CurrentTopic", "String"},
            {"ForceOutputEncoding", "Boolean"},
            {"FolionixVersion", "String"},
            {"LogInfoCount", "Integer"},
            {"LogWarningCount", "Integer"},
            {"LogErrorCount", "Integer"},
            {"OutputDir", "String"},
            {"OutputDirLib", "String"},
            {"OutputFile", "String"},
            {"TemplateInfo", "TFxnTemplateInfo"}};
        for (const auto& [name, type] : properties) {
            const QString n = QLatin1String(name);
            // The accessor names are built from the property name: OutputDir is read through
            // GetOutputDir and written through SetOutputDir. FolionixVersion is the exception and
            // is passed without a setter name, because no SetFolionixVersion is registered; that
            // makes it read-only. A new read-only property needs the same treatment here.
            k.Decl().addProperty(
                n, QLatin1String(type), QStringLiteral("Get") + n,
                n == QLatin1String("FolionixVersion") ? QString() : QStringLiteral("Set") + n);
        }
    }
}

}  // namespace fxn
