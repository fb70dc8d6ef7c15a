// What a build reads and changes of the open project, answered by the data-access classes of the
// data connection; and the start-up wiring of the generators: the project access, the kind table,
// the catalogue and folders every new generator starts with, and the generator settings the
// catalogue adds to each template.
#pragma once

#include "generators/u_Fxn_GeneratorBase.h"

namespace fxn {

class TmodDataConnection;

class TFxnGeneratorProjectData : public IFxnGeneratorProject {
public:
    // Over the given connection, or (none given) over the process's connection at each call;
    // without a connection every query gives its neutral result and changes are dropped.
    explicit TFxnGeneratorProjectData(TmodDataConnection* aConnection = nullptr);

    QString GetItemMetaStringValue(const QString& aBuildId, const QString& aKey,
                                   const QString& aDefault) override;
    int GetItemMetaIntValue(const QString& aBuildId, const QString& aKey, int aDefault) override;
    bool GetItemMetaBoolValue(const QString& aBuildId, const QString& aKey, bool aDefault) override;
    void SetCurrentTopic(const QString& aTopicId) override;

    QString GetProjectName() override;
    QString GetProjectTitle() override;
    int GetProjectCodePage() override;
    QString GetProjectDefaultTopic() override;
    void SetProjectDefaultTopic(const QString& aTopicId) override;
    QString GetRootTopicId() override;
    QString GetFirstGeneratedTopic() override;
    QString GetCurrentTopic() override;
    QStringList GetLibraryItemIds() override;
    QStringList GetVariableIds() override;
    QString GetItemContentAsText(const QString& aItemId) override;
    void SetItemContentFromText(const QString& aItemId, const QString& aText) override;
    void DeleteLibraryItem(const QString& aItemId) override;
    QVariant GetProjectSettingsSnapshot() override;
    QByteArray GetItemContentGraphic(const QString& aItemId) override;
    std::vector<std::pair<QString, QString>> GetTopicHelpIds() override;
    QString GetTopicCaption(const QString& aTopicId) override;
    QString GetTopicNextGenerated(const QString& aTopicId, bool doExcludeHiddenInToc) override;
    int GetTopicKind(const QString& aTopicId) override;
    QString FindTopicWithHelpId(const QString& aHelpId) override;
    void RestoreProjectSettingsSnapshot(const QVariant& aSnapshot) override;
    void ApplyProjectSettingsOverrides(const QString& aBuildId) override;

private:
    TmodDataConnection* connection() const;

    TmodDataConnection* FConnection;
};

// The folders of a new generator from the program's services: the user output folder, the temp
// folders, the program's folder and the two template roots. Services not registered leave their
// fields as they are.
void FxnUpdateGeneratorEnvironment(TFxnGeneratorEnvironment& aEnvironment);

// Called once at start-up by the program's registration list: the data-access adapter becomes the
// project access of every generator and generation context, the build kinds join the kind table
// (each new generator starts with fresh folders), new generators find the catalogue, the data
// controls and live spelling through the data connection, the catalogue adds each kind's settings
// to its templates, and copy errors are logged on the running generator.
void FxnRegisterGenerators();

}  // namespace fxn
