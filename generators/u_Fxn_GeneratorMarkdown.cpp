/*
 * Prepares all Markdown before the template's scripts run. DoBeforeCompile walks the generated
 * topics, has prepareTopic fill one shared temporary editor with each, and stores the converted
 * text in FTopicsAsMarkdown under the lower-cased id. The scripts then read that table through a
 * function set in the build content, until DoAfterCompile empties it.
 */
#include "generators/u_Fxn_GeneratorMarkdown.h"

#include <QSet>

#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Topic kind whose content comes from an outside file.

}  // namespace

void TFxnGeneratorMarkdown::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseScript::AddCustomVariables(aVariableList);
    aVariableList.push_back(Setting("CompactMarkdownStyle", "Generate compact Markdown", "bool",
                                    "1", "Generated Markdown is more compact, but less readable."));
    aVariableList.push_back(Setting("LineWidth", "Line width", "int", "0",
                                    "Preferred number of characters per line before line "
                                    "wrapping. Purely cosmetic effect."));
    aVariableList.push_back(Setting("UseSetextStyleHeading", "Use Setext-style headings", "bool",
                                    "0",
                                    "If enabled, headings are underlined. If not, atx-style "
                                    "headings with leading hash marks (#) is used."));
}

QString TFxnGeneratorMarkdown::GetDefaultLinkFormat(bool aIsTopic) {
    return aIsTopic ? QStringLiteral("%helpid%.md") : QStringLiteral("%helpid%.md#%anchorname%");
}

QString TFxnGeneratorMarkdown::GetMarkdownContentForTopic(const QString& aTopicId) const {
    return FTopicsAsMarkdown.value(aTopicId.toLower());
}

// The default counts only when the build holds no valid value; a stored "0" is a value and gives
// false even where the default is true.
bool TFxnGeneratorMarkdown::settingBool(const QString& aId, bool aDefault) {
    const QVariant v = GeneratorInfo().GetCustomSettingValue(aId);
    return v.isValid() ? v.toBool() : aDefault;
}

bool TFxnGeneratorMarkdown::DoBeforeCompile() {
    if (!TFxnGeneratorBaseScript::DoBeforeCompile()) return false;
    FTopicsAsMarkdown.clear();
    WarnAboutDefaultTopic();
    IFxnGeneratorProject* project = Project();
    TFxnEditor& facade = TFxnEditor::Instance();
    TRVEditor* editor = facade.CreateTemporaryEditor();
    if (!editor) return false;
    // Gives the editor back on every way out of the method, also when a topic's conversion throws.
    struct Release {
        TFxnEditor& facade;
        TRVEditor* editor;
        ~Release() { facade.DestroyTemporaryEditor(editor); }
    } release{facade, editor};
    SetupExportEditor(editor);

    TRVMarkdownProperties properties = TRVMarkdownProperties::ProgramEditors();
    properties.SaveOptions.Set(rvmdsoCompact,
                               settingBool(QStringLiteral("CompactMarkdownStyle"), true));
    properties.SaveOptions.Set(rvmdsoUseSetextHeadings,
                               settingBool(QStringLiteral("UseSetextStyleHeading"), false));
    bool isNumber = false;
    // Text that is no number and widths below 1 end as 0: "80" gives 80, while "abc", "-5" and an
    // empty setting give 0.
    const int width = GeneratorInfo()
                          .GetCustomSettingValue(QStringLiteral("LineWidth"))
                          .toString()
                          .toInt(&isNumber);
    properties.LineWidth = isNumber && width > 0 ? width : 0;

    Log(FxnTr("Preparing topics") + QStringLiteral("..."), ltInfo);
    if (!project) return true;
    // A tree that leads back to a topic already seen ends the walk.
    QSet<QString> seen;
    QString topic = project->GetTopicNextGenerated(project->GetRootTopicId(), false);
    while (!topic.isEmpty() && !seen.contains(topic)) {
        seen.insert(topic);
        prepareTopic(editor, topic);
        // The key is lower-cased as in GetMarkdownContentForTopic; a change to one side alone
        // would make lookups miss.
        FTopicsAsMarkdown.insert(topic.toLower(),
                                 facade.GetContentAsMarkdown(&editor->Document(), properties));
        topic = project->GetTopicNextGenerated(topic, false);
    }
    // The scripts fetch the prepared text through the script API for the rest of the run.
    ScriptBuildContent().Markdown = [this](const QString& aTopicId) {
        // The function holds a pointer to this generator and looks the text up at each call, so it
        // must not be called after the generator is gone.
        return GetMarkdownContentForTopic(aTopicId);
    };
    return true;
}

// Leaves the editor holding one topic, ready for conversion. The steps build on each other:
// content, conditions, counters, then library items, each working on what the one before left.
void TFxnGeneratorMarkdown::prepareTopic(TRVEditor* anEditor, const QString& aTopicId) {
    IFxnGeneratorProject* project = Project();
    TFxnEditor& facade = TFxnEditor::Instance();
    Log(FxnTr("Preparing") + u' ' + project->GetTopicCaption(aTopicId), ltVolatile);
    GeneratorInfo().SetCurrentTopic(aTopicId);
    // The editor still holds the previous topic, whose text would otherwise run into this one.
    facade.Clear(anEditor);
    if (FxnTopicKindOf(project->GetTopicKind(aTopicId)) == TFxnTopicKind::File)
        facade.MoveCarretToEnd(anEditor);
    facade.InsertTopicContent(anEditor, aTopicId);
    // Ends any condition the topic left open.
    facade.MoveCarretToEnd(anEditor);
    // The closing condition has to stand at the very end and be in place before the conditions are
    // processed on the next line.
    facade.InsertCondition(anEditor, QStringLiteral("END"), QString());
    facade.ProcessConditionalsForCurrentBuild(anEditor);
    // Counters are updated after the conditions, so they are numbered on the content that remains
    // for this build.
    DoUpdateCounters(anEditor->EditedData(), aTopicId);
    Log(FxnTr("Replacing library items"), ltVolatile);
    // A library item that can't be replaced costs a warning only; the topic is still converted
    // with what the editor holds.
    if (!facade.ReplaceLibraryItems(anEditor))
        Log(FxnTr("Some library items couldn't be replaced. Make sure associated files are "
                  "available and handled by Folionix."),
            ltWarning);
}

bool TFxnGeneratorMarkdown::DoAfterCompile() {
    // The table is emptied before the base's closing step, so a lookup from there on gives an
    // empty text.
    FTopicsAsMarkdown.clear();
    return TFxnGeneratorBaseScript::DoAfterCompile();
}

}  // namespace fxn
