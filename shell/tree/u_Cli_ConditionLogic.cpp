// The conditional-section dialog's rules.
#include "shell/tree/u_Cli_ConditionLogic.h"

namespace fxn {

// Turns a marker's operation and condition text into a page, an IF NOT flag and checked tags, and
// back into text. Fill rebuilds Tags, Present sets Page and IfNot, and the other methods compute
// their answers from those public fields on each call, so a change made in between counts at once.
void ConditionDialogLogic::Fill(IFxnConditionTagSource& aSource, const QString& aCondition) {
    const QStringList parts = aCondition.split(u',');
    auto named = [&](const QString& aName) {
        // Parts are not trimmed: "A, B" gives "A" and " B", and the second does not match a tag
        // named "B".
        for (const QString& part : parts)
            if (part.compare(aName, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    Tags.clear();
    for (const QString& name : aSource.SystemTags()) Tags.push_back({name, true, named(name)});
    for (const QString& name : aSource.CustomTags()) Tags.push_back({name, false, named(name)});
}

void ConditionDialogLogic::Present(const QString& anOperation) {
    const QString operation = anOperation.trimmed().toUpper();
    Page = operation == u"ELSE" ? TPage::Else : operation == u"END" ? TPage::End : TPage::If;
    IfNot = operation == u"IF NOT";
}

QString ConditionDialogLogic::Operation() const {
    switch (Page) {
        case TPage::If:
            return IfNot ? QStringLiteral("IF NOT") : QStringLiteral("IF");
        case TPage::Else:
            return QStringLiteral("ELSE");
        case TPage::End:
            break;
    }
    return QStringLiteral("END");
}

QString ConditionDialogLogic::CheckedTags() const {
    QStringList names;
    for (const Tag& tag : Tags)
        if (tag.Checked) names << tag.Name.toUpper();
    return names.join(u',');
}

QString ConditionDialogLogic::Condition() const {
    // Checks made on the If page stay in Tags but are left out for ELSE and END.
    return Page == TPage::If ? CheckedTags() : QString();
}

QString ConditionDialogLogic::Validate() const {
    if (Page == TPage::If && CheckedTags().isEmpty()) return QString::fromUtf8(kNoTagChecked);
    return {};
}

}  // namespace fxn
