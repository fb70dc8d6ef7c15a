// The templates family: the template catalogue and its companion.
#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

#include "templates/u_Cli_Templates.h"
#include "templates/Fxn.Cli.Scripter.DWS.Reg.Records.h"

namespace fxn {

// Publishes two template classes to scripts, TFxnTemplates and TFxnTemplatesEx, after the enum and
// the records they work with. Each class has its own block, so the first registrar k is destroyed
// before the second one is created.
void TDwsReg_FxnTemplates::Register() {
    script::Unit& u = Unit();
    u.addEnum(QStringLiteral("TFxnTemplateGroup"), {"tgCode", "tgHtml", "tgReport", "tgMarkdown"});
    DeclareRecord<TFxnTemplateVariableInfo>(u, true);
    DeclareRecord<TFxnTemplateInfo>(u, true);
    DeclareRecord<TFxnTemplateHierarchy>(u, true);

    {
        // The script ancestor is TObject, in line with FxnApiGlobalBinding, which fills only the
        // Exact pointer for FxnTemplates and FxnTemplatesEx.
        TFxnApiClass<TFxnTemplates> k(u, "TFxnTemplates", "TObject");
        k("function GetDefaultTemplateFor(aTemplateKind: String): TFxnTemplateInfo",
          &TFxnTemplates::GetDefaultTemplateFor);
        k("function GetTemplateCategoryHierarchy: TFxnTemplateHierarchyArray",
          &TFxnTemplates::GetTemplateCategoryHierarchy);
        k("function GetTemplateFromName(aTemplateName: String; aTemplateKind: String): "
          "TFxnTemplateInfo",
          &TFxnTemplates::GetTemplateFromName);
        k("function GetTemplateList: TFxnTemplateInfoArray", &TFxnTemplates::GetTemplateList);
        k("procedure UpdateTemplateList", &TFxnTemplates::UpdateTemplateList);
    }
    {
        TFxnApiClass<TFxnTemplatesEx> k(u, "TFxnTemplatesEx", "TObject");
        k("function CopyAndMergeTemplateToFolder(aTemplateInfo: TFxnTemplateInfo; aFolder: "
          "String): Boolean",
          &TFxnTemplatesEx::CopyAndMergeTemplateToFolder);
        k("function GetTemplateInfoFromPath(aTemplatePath: String): TFxnTemplateInfo",
          &TFxnTemplatesEx::GetTemplateInfoFromPath);
        k("function GetTemplateKindFromPath(aTemplatePath: String): String",
          &TFxnTemplatesEx::GetTemplateKindFromPath);
        // GetTemplateRawNameFromPath is a static member, so its address carries no object type.
        // The lambda adds the object parameter that the other entries have and leaves it unused.
        k("function GetTemplateRawNameFromPath(aTemplatePath: String): String",
          [](TFxnTemplatesEx&, const QString& aTemplatePath) {
              return TFxnTemplatesEx::GetTemplateRawNameFromPath(aTemplatePath);
          });
    }
}

}  // namespace fxn
