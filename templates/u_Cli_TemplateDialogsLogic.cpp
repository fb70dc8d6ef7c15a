// The rules of the template dialogs.
#include "templates/u_Cli_TemplateDialogsLogic.h"

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

const QStringList& TFxnTemplateVariableLogic::Kinds() {
    static const QStringList kinds = {"bool", "color", "enum", "int", "libpicture", "memo", "string"};
    return kinds;
}

TFxnTemplateVariableFields TFxnTemplateVariableLogic::FieldsOf(
    const TFxnHtmlBasedTemplateVariable& v) {
    TFxnTemplateVariableFields f;
    f.Id = v.Id;
    f.Name = v.Name;
    f.Description = v.Description;
    f.Kind = v.GetKindAsString();
    f.DefaultValue = v.DefaultValue;
    f.Options = v.EnumValues.join(QLatin1Char('|'));
    f.NameDE = v.NameDE;
    f.DescriptionDE = v.DescriptionDE;
    f.NameFR = v.NameFR;
    f.DescriptionFR = v.DescriptionFR;
    f.NameES = v.NameES;
    f.DescriptionES = v.DescriptionES;
    return f;
}

QString TFxnTemplateVariableLogic::Error(const TFxnHtmlBasedTemplateVariableList& aList,
                                         const TFxnTemplateVariableFields& aFields, bool isNew) {
    const QString valid = FxnTr("Please enter a valid ID for this variable.");
    const QString id = aFields.Id.trimmed();
    if (id.isEmpty()) return FxnTr("Variable's ID field is empty.") + QLatin1Char(' ') + valid;
    if (isNew)
        for (const TFxnHtmlBasedTemplateVariable& v : aList.Items)
            if (v.Id.compare(id, Qt::CaseInsensitive) == 0)
                return FxnTr("Variable's ID field is already used by another variable.") +
                       QLatin1Char(' ') + valid;
    if (aFields.Name.trimmed().isEmpty())
        return FxnTr("Variable's Name field is empty. Please enter a valid Name for this variable.");
    return QString();
}

void TFxnTemplateVariableLogic::Apply(const TFxnTemplateVariableFields& f, bool isNew,
                                      TFxnHtmlBasedTemplateVariable& v) {
    if (isNew) v.Id = f.Id.trimmed();
    v.Name = f.Name;
    v.Description = f.Description;
    v.SetKindFromString(f.Kind);
    v.DefaultValue = f.DefaultValue;
    if (f.Kind == QLatin1String("enum"))
        v.EnumValues = f.Options.isEmpty() ? QStringList() : f.Options.split(QLatin1Char('|'));
    v.NameDE = f.NameDE;
    v.DescriptionDE = f.DescriptionDE;
    v.NameFR = f.NameFR;
    v.DescriptionFR = f.DescriptionFR;
    v.NameES = f.NameES;
    v.DescriptionES = f.DescriptionES;
}

}  // namespace fxn
