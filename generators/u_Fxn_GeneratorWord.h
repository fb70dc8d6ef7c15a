// Word builds: the paginated document laid out once so that the table of contents gets its page
// numbers, then saved as DOCX or RTF (as the output file is named) with the report template's
// headers and footers, a title page when the first-page header differs and facing pages when the
// even-pages header does. A document in parts is written to DOCX part by part, each packed part
// read back only while it is written; RTF is written from the whole document.
#pragma once

#include <memory>

#include "generators/u_Fxn_GeneratorBaseReport.h"
#include "richtext/RVDocXStyles.h"

namespace fxn {

class TFxnGeneratorWord : public TFxnGeneratorBaseReport {
public:
    QString Kind() const override { return QStringLiteral("word"); }
    TFxnGeneratorFamily Family() const override { return gfWord; }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

protected:
    bool DoFinishReport() override;
    void DoOnPartLaidOut(TRVDocument& aItems) override;
    // Word bookmark names take no "-".
    QString TocHelpId(const QString& aHelpId) const override {
        return QString(aHelpId).replace(u'-', u'_');
    }

private:
    // The lists' restarts of the parts, gathered as they are laid out (the DOCX writer needs
    // them before the body and would read every part once more for them).
    std::unique_ptr<TRVDocXListRestarts> FRestarts;
};

}  // namespace fxn
