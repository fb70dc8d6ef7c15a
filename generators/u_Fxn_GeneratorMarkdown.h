// The Markdown build: before the template's scripts run, every generated topic is converted to
// Markdown on its own in one reusable temporary editor (conditions applied, its counters numbered
// from 1, library items replaced); the scripts fetch each topic's text through the data access.
#pragma once

#include <QHash>

#include "generators/u_Fxn_GeneratorBaseScript.h"

namespace fxn {

class TRVEditor;

class TFxnGeneratorMarkdown : public TFxnGeneratorBaseScript {
public:
    QString Kind() const override { return QStringLiteral("markdown"); }
    TFxnGeneratorFamily Family() const override { return gfMarkdown; }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    // "%helpid%.md" for topics, "%helpid%.md#%anchorname%" for anchors.
    QString GetDefaultLinkFormat(bool aIsTopic) override;
    // The prepared Markdown of a topic (id ignoring case), empty when it was not prepared.
    QString GetMarkdownContentForTopic(const QString& aTopicId) const;

protected:
    bool DoBeforeCompile() override;
    bool DoAfterCompile() override;
    // Hook to adjust the temporary editor before the topics are converted.
    virtual void SetupExportEditor(TRVEditor* anEditor) {}

private:
    void prepareTopic(TRVEditor* anEditor, const QString& aTopicId);
    bool settingBool(const QString& aId, bool aDefault);

    // Keyed by the lower-cased topic id.
    QHash<QString, QString> FTopicsAsMarkdown;
};

}  // namespace fxn
