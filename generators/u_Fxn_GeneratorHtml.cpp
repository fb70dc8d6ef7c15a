/*
 * Adds one check before the HTML export: the output name without its last extension ("my.guide"
 * for "my.guide.html") is looked up among the help ids, and a match only warns.
 */
#include "generators/u_Fxn_GeneratorHtml.h"

#include <QFileInfo>

namespace fxn {

bool TFxnGeneratorHtml::DoBeforeCompile() {
    if (IFxnGeneratorProject* project = Project())
        if (!project->FindTopicWithHelpId(QFileInfo(FileName()).completeBaseName()).isEmpty())
            Log(QStringLiteral("The output file name is the same as one of the topics' help id: "
                               "this could cause problems."),
                ltWarning);
    return TFxnGeneratorBaseScriptHtml::DoBeforeCompile();
}

}  // namespace fxn
