// The generation context: the state of one build that the generator, the template scripts (as the
// script global FxnGeneratorInfo) and the content conversion share: build, current output file
// and topic, files written, assets copied, log counters, output folders, the template and the
// values of its settings for the build.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/container/Exception.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Types.h"

namespace fxn {

FXN_DECLARE_EXCEPTION(EFxnGeneratorInfo, Exception);

// What the context reads of the open project and tells it: the build meta values stored per build
// (each getter answers aDefault when the key has no value) and the project's current topic.
class IFxnGeneratorInfoProject {
public:
    virtual ~IFxnGeneratorInfoProject() = default;
    virtual QString GetItemMetaStringValue(const QString& aBuildId, const QString& aKey,
                                           const QString& aDefault) = 0;
    virtual int GetItemMetaIntValue(const QString& aBuildId, const QString& aKey, int aDefault) = 0;
    virtual bool GetItemMetaBoolValue(const QString& aBuildId, const QString& aKey,
                                      bool aDefault) = 0;
    virtual void SetCurrentTopic(const QString& aTopicId) = 0;
};

class TFxnGeneratorInfo {
public:
    // Starts empty: no build, counters 0, empty lists. The utilities come from the service
    // locator and the project access is the process-wide one (SetDefaultProject), unless they are
    // given; neither is owned.
    TFxnGeneratorInfo();
    TFxnGeneratorInfo(IFxnGeneratorInfoProject* aProject, IFxnCliServiceUtils* aUtils);

    // The project access every new context starts with (not owned); none until the data access
    // layer installs it, and then the settings take their defaults and topics are not forwarded.
    static void SetDefaultProject(IFxnGeneratorInfoProject* aProject);
    void SetProject(IFxnGeneratorInfoProject* aProject) { FProject = aProject; }

    // The asset files copied into the output, relative to the output folder, in list order.
    QStringList GetAssetsList() const { return FAssetsList; }
    // The full path of every file written in the run, in first-write order (assets first).
    QStringList GetGeneratedFiles() const { return FGeneratedFiles; }
    // The value of a template setting for the current build, by its id or "var_" and its id
    // (ASCII case-insensitive), typed by the setting's kind: string, integer, Boolean or colour
    // (integer); an empty string for an unknown kind; an invalid variant when no setting matches.
    // A colour setting needs the utilities service (EFxnGeneratorInfo without one).
    QVariant GetCustomSettingValue(const QString& aCustomSetting) const;

    // The output file the scripts print to, relative to the output folder. Leading ".", "/" and
    // "\" are removed, "\" is taken as a folder separator; a path that climbs out of the output
    // folder raises EFxnGeneratorInfo and leaves the current file unchanged.
    void SetCurrentFile(const QString& Value);
    // Stores the topic id and makes it the project's current topic.
    void SetCurrentTopic(const QString& Value);

    // The list objects themselves, for the compile run.
    QStringList& _AssetsList() { return FAssetsList; }
    QStringList& _GeneratedFiles() { return FGeneratedFiles; }

    // Accessors, under the names the script API gives them.
    bool GetBOMOutput() const { return BOMOutput; }
    void SetBOMOutput(bool Value) { BOMOutput = Value; }
    bool GetForceOutputEncoding() const { return ForceOutputEncoding; }
    void SetForceOutputEncoding(bool Value) { ForceOutputEncoding = Value; }
    QString GetCurrentBuildId() const { return FCurrentBuildId; }
    void SetCurrentBuildId(const QString& Value) { FCurrentBuildId = Value; }
    QString GetCurrentFile() const { return FCurrentFile; }
    QString GetCurrentTopic() const { return FCurrentTopic; }
    QString GetFolionixVersion() const { return FolionixVersion; }
    int GetLogInfoCount() const { return FLogInfoCount; }
    void SetLogInfoCount(int Value) { FLogInfoCount = Value; }
    int GetLogWarningCount() const { return FLogWarningCount; }
    void SetLogWarningCount(int Value) { FLogWarningCount = Value; }
    int GetLogErrorCount() const { return FLogErrorCount; }
    void SetLogErrorCount(int Value) { FLogErrorCount = Value; }
    QString GetOutputDir() const { return OutputDir; }
    void SetOutputDir(const QString& Value) { OutputDir = Value; }
    QString GetOutputDirLib() const { return FOutputDirLib; }
    void SetOutputDirLib(const QString& Value) { FOutputDirLib = Value; }
    QString GetOutputFile() const { return OutputFile; }
    void SetOutputFile(const QString& Value) { OutputFile = Value; }
    TFxnTemplateInfo GetTemplateInfo() const { return FTemplateInfo; }
    void SetTemplateInfo(const TFxnTemplateInfo& Value) { FTemplateInfo = Value; }

    // The next file the compile run creates starts with a byte order mark.
    bool BOMOutput = false;
    // Output is encoded in the project's character set instead of UTF-8.
    bool ForceOutputEncoding = false;
    // "Folionix", a space and the program version.
    QString FolionixVersion;
    // The output folder, with a trailing separator.
    QString OutputDir;
    // The full path of the build's output file.
    QString OutputFile;

private:
    IFxnCliServiceUtils* FSvcUtils = nullptr;
    IFxnGeneratorInfoProject* FProject = nullptr;
    QStringList FAssetsList;
    QString FCurrentBuildId;
    QString FCurrentFile;
    QString FCurrentTopic;
    QStringList FGeneratedFiles;
    int FLogInfoCount = 0;
    int FLogWarningCount = 0;
    int FLogErrorCount = 0;
    QString FOutputDirLib;
    TFxnTemplateInfo FTemplateInfo;
};

}  // namespace fxn
