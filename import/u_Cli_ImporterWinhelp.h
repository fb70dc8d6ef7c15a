// The WinHelp importer: a help file decompiled by the outside tool into a help project (".hpj",
// RTF topic files, pictures), the project's title, copyright, index separators, topic files and
// context map read, and each topic file read into a temporary editor whose footnoted topics
// become top-level topics with their help ids, contexts and keywords, pictures library items and
// jumps topic links. It writes into the project during the import itself.
#pragma once

#include <memory>
#include <vector>

#include "import/u_Cli_ImporterBase.h"

namespace fxn {

struct TFxnImporterWinhelpTopicInfo {
    QString Help_TopicId;
    QString Help_TopicName;
    QStringList Help_TopicKeywords;
    int Help_TopicContextNb = -1;
    QString FXN_TopicId;
    int RVF_Title_StartItemNo = -1;
    int RVF_Content_StartItemNo = -1, RVF_Content_EndItemNo = -1, RVF_Content_EndItemOffs = -1;
};

// Keyed by a help topic id trimmed of blanks and "%" at both ends, compared without case.
class TFxnImporterWinhelpTopicInfoList {
public:
    std::vector<TFxnImporterWinhelpTopicInfo> Items;
    int GetTopicIndex(const QString& aHelpTopicId) const;
    int CreateOrGetTopic(const QString& aHelpTopicId);
    void SetTopic_Help_TopicName(const QString& aHelpTopicId, const QString& aName);
    void SetTopic_Help_TopicKeywords(const QString& aHelpTopicId, const QString& aKeywords);
    void SetTopic_Help_TopicContextNb(const QString& aHelpTopicId, int aContext);
    void SetTopic_FXN_TopicId(const QString& aHelpTopicId, const QString& aTopicId);
    void SetTopic_RVF_Title_Position(const QString& aHelpTopicId, int aStartItemNo);
    static QString Key(const QString& aHelpTopicId);
};

class TFxnImporterWinhelp : public TFxnImporterBase {
public:
    explicit TFxnImporterWinhelp(const QString& aFileName);
    const TFxnImporterWinhelpTopicInfoList& TopicList() const { return FTopicList; }
    // The outside tool's path: "helpdeco/helpdeco" in the outside-tools folder.
    static QString DecompilerPath();

protected:
    bool DoImport() override;

private:
    bool doDecompileHlp(QString& anOutput);
    void doParseHPJFile();
    void doParseRTFFiles();
    void doParseRTFFile(const QString& aFile);
    void createTopic(TRVEditor& anEditor, int aStartItem, int aDecidedAt);
    void addKeywords(const QString& aTopicId, const QStringList& aKeywords);
    void convertJumps(TRVEditor& anEditor);
    void storeContents(TRVEditor& anEditor);

    QString FOutputFolder;
    QString FIndexSeparators = QStringLiteral(",");
    TFxnImporterWinhelpTopicInfoList FTopicList;
    QStringList FRtfFiles;
    std::vector<int> FFileTopics;  // topics of the file being read, by list index
};

}  // namespace fxn
