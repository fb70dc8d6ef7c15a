// The rules of the topic properties panel.
#include "shell/tree/u_Cli_TopicProperties.h"

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

namespace {
QString L(const char* s) {
    return QLatin1String(s);
}
}  // namespace

QString TFxnTopicPropertiesLogic::AliasesDisplay(const QString& aStoredText) {
    // Counts the separators and adds one: "a|b|c" holds two bars and gives 3. The empty text is
    // handled apart, as the same sum would give 1 for it.
    const int count = aStoredText.isEmpty() ? 0 : int(aStoredText.count(QLatin1Char('|'))) + 1;
    // The number goes in after translation, so a translated text may place %d wherever it needs
    // to.
    return FxnTr("%d alias(es)").replace(QStringLiteral("%d"), QString::number(count));
}

// Rows asks for a new name for every custom row on each call. Such a name therefore identifies a
// row only within one result, and two results for the same topic differ in it.
QString TFxnTopicPropertiesLogic::NewCustomRowName() {
    return QStringLiteral("cst") + NewItemId();
}

std::vector<TFxnTopicPropertiesLogic::Row> TFxnTopicPropertiesLogic::Rows(const QString& aTopicId) {
    const bool topic = !aTopicId.isEmpty();
    // The fixed rows are built with or without a topic, but the store is asked for values only
    // when there is one. The custom category has to stay last, because the custom rows are
    // appended after it.
    std::vector<Row> rows{
        {Kind::Category, L(kGroupSystem), FxnTr("System Properties"), {}, kTagCategory},
        {Kind::Text, L(kDescription), FxnTr("Description"),
         topic ? FStore.Description(aTopicId) : QString(), kTagSystem},
        {Kind::Text, L(kHelpId), FxnTr("Help id"), topic ? FStore.HelpId(aTopicId) : QString(),
         kTagSystem},
        {Kind::Integer, L(kHelpContext), FxnTr("Help context"),
         topic ? FStore.HelpContext(aTopicId) : 0, kTagSystem},
        {Kind::Category, L(kGroupHtml), FxnTr("HTML Properties"), {}, kTagCategory},
        {Kind::Aliases, L(kAliases), FxnTr("Aliases"),
         AliasesDisplay(topic ? FStore.AliasesText(aTopicId) : QString()), kTagSystem},
        {Kind::Category, L(kGroupReport), FxnTr("Word/PDF Properties"), {}, kTagCategory},
        {Kind::Check, L(kPageBreakBefore), FxnTr("Page break before"),
         topic && FStore.PageBreakBefore(aTopicId), kTagSystem},
        {Kind::Category, L(kGroupCustom), FxnTr("Custom Properties"), {}, kTagCategory},
    };
    if (topic)
        for (const auto& [key, value] : FStore.CustomProperties(aTopicId))
            rows.push_back({Kind::Text, NewCustomRowName(), key, value, kTagCustom});
    return rows;
}

QVariant TFxnTopicPropertiesLogic::Edit(const QString& aTopicId, const Row& aRow,
                                        const QVariant& aValue) {
    // With no topic nothing is written and the row keeps the value that was typed.
    if (aTopicId.isEmpty()) return aValue;
    const QString text = aValue.toString();
    // Tested before the names: a custom row has a generated name, so its caption is the key under
    // which the property is stored.
    if (aRow.Tag == kTagCustom) {
        FStore.SetCustomProperty(aTopicId, aRow.Caption, text);
        return text;
    }
    if (aRow.Name == L(kDescription)) {
        FStore.SetDescription(aTopicId, text);
        // Read back rather than echoed, so the row shows what the store holds after the write. The
        // help id and help context do the same.
        return FStore.Description(aTopicId);
    }
    if (aRow.Name == L(kHelpId)) {
        FStore.SetHelpId(aTopicId, text);
        return FStore.HelpId(aTopicId);
    }
    if (aRow.Name == L(kHelpContext)) {
        // A value that cannot be converted becomes 0 here.
        FStore.SetHelpContext(aTopicId, aValue.toInt());
        return FStore.HelpContext(aTopicId);
    }
    if (aRow.Name == L(kAliases)) {
        FStore.SetAliasesText(aTopicId, text);
        // The row shows a count, not the list, so the answer is worked out from the text just
        // written: "a|b" shows 2.
        return AliasesDisplay(text);
    }
    if (aRow.Name == L(kPageBreakBefore)) {
        // The value may arrive as a bool or as text. Of the other types, only what reads as "true"
        // in any case switches the flag on; the text "1" switches it off.
        const bool on = aValue.typeId() == QMetaType::Bool
                            ? aValue.toBool()
                            : text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        FStore.SetPageBreakBefore(aTopicId, on);
        return on;
    }
    // Reached by category rows and unknown names, for which nothing is stored.
    return aValue;
}

QString TFxnTopicPropertiesLogic::SetAliases(const QString& aTopicId, const QStringList& aList) {
    FStore.SetAliases(aTopicId, aList);
    // Joined with the same bar that AliasesDisplay counts, so two plain aliases show 2 and an
    // empty list shows 0.
    return AliasesDisplay(aList.join(QLatin1Char('|')));
}

QString TFxnTopicPropertiesLogic::AddCustomProperty(const QString& aTopicId, const QString& aName) {
    if (aName.isEmpty() || aTopicId.isEmpty() || !FStore.IsOpen()) return {};
    // Checked before the write because SetCustomProperty is also how Edit changes an existing
    // property; adding a name twice would otherwise set the present value to empty.
    if (FStore.CustomPropertyExists(aTopicId, aName))
        return FxnTr(
            "This property already exists. Make sure that you choose a unique property "
            "name.");
    // Stored with an empty value; the text follows later through Edit.
    FStore.SetCustomProperty(aTopicId, aName, QString());
    return {};
}

QString TFxnTopicPropertiesLogic::RenameCustomProperty(const QString& aTopicId,
                                                       const QString& anOld, const QString& aNew) {
    // An empty name on either side counts as nothing to do and gives no error; only a refusal by
    // the store gives the message.
    if (aTopicId.isEmpty() || anOld.isEmpty() || aNew.isEmpty()) return {};
    if (!FStore.RenameCustomProperty(aTopicId, anOld, aNew))
        return FxnTr(
            "An error occurred while renaming this property. Make sure that the property "
            "exists first.");
    return {};
}

QString TFxnTopicPropertiesLogic::DeleteQuestion(const QString& aName) {
    // The replacement does not scan inserted text again, so a property name that itself contains
    // %s is shown as it is.
    return FxnTr("Delete the custom property \"%s\" ? This action cannot be undone.")
        .replace(QStringLiteral("%s"), aName);
}

void TFxnTopicPropertiesLogic::DeleteCustomProperty(const QString& aTopicId, const QString& aName) {
    if (aTopicId.isEmpty() || aName.isEmpty()) return;
    FStore.DeleteCustomProperty(aTopicId, aName);
}

}  // namespace fxn
