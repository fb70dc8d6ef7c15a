// The rules of the template dialogs without their widgets. The template variable dialog: the
// check made on "Save" and the write-back of its fields into the variable.
#pragma once

#include <QString>
#include <QStringList>

#include "templates/u_Cli_Templates_HtmlBased.h"

namespace fxn {

// What the variable dialog's fields hold.
struct TFxnTemplateVariableFields {
    QString Id, Name, Description, Kind, DefaultValue, Options;
    QString NameDE, DescriptionDE, NameFR, DescriptionFR, NameES, DescriptionES;
};

class TFxnTemplateVariableLogic {
public:
    // The kinds of the "Kind :" list, in order.
    static const QStringList& Kinds();
    static TFxnTemplateVariableFields FieldsOf(const TFxnHtmlBasedTemplateVariable& aVariable);
    // The message that refuses "Save", empty when the fields may be saved. A new variable's id
    // may not be another variable's (compared without regard to case).
    static QString Error(const TFxnHtmlBasedTemplateVariableList& aList,
                         const TFxnTemplateVariableFields& aFields, bool isNew);
    // Writes the fields back: the id only for a new variable, the options only for an enum.
    static void Apply(const TFxnTemplateVariableFields& aFields, bool isNew,
                      TFxnHtmlBasedTemplateVariable& aVariable);
};

}  // namespace fxn
