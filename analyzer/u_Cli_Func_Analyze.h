// The project analyzer: walks the stored content of every normal topic (and, when a reporter asks,
// of every snippet) once through one temporary editor and hands every item to the registered
// reporters, which collect facts or change the document (then stored back on request).
#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <QString>

#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVLinear.h"

namespace fxn {

enum TFxnAnalyzerMode { amTopics, amSnippets };

class TFxnAnalyzer;

// A reporter registers itself with its engine and unregisters when destroyed; it must be freed
// while the engine exists.
class TFxnAnalyzerReporter {
public:
    explicit TFxnAnalyzerReporter(TFxnAnalyzer* aParent);
    virtual ~TFxnAnalyzerReporter();
    TFxnAnalyzerReporter(const TFxnAnalyzerReporter&) = delete;
    TFxnAnalyzerReporter& operator=(const TFxnAnalyzerReporter&) = delete;

    // Every item of a walked document (the document itself or a table cell's data).
    virtual void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item,
                          int ItemNo, bool& doContinue) {}
    virtual bool DoProcessSnippets() { return false; }
    virtual bool DoSaveBack() { return false; }
    // Called once at the end of a completed run.
    virtual void Finished() {}
    // Once per walked document, before its items.
    virtual void ProcessWholeDocument(TRVEditor& RVEditor) {}
    // Once per run, before the first document.
    virtual void Starting() {}

    TFxnAnalyzer* Parent() const { return FParent; }

private:
    friend class TFxnAnalyzer;
    TFxnAnalyzer* FParent;
};

using TFxnAnalyzerProgress = std::function<void(TFxnAnalyzer* Sender, int aPosition, int aMax)>;

class TFxnAnalyzer {
public:
    TFxnAnalyzer() = default;
    ~TFxnAnalyzer();
    TFxnAnalyzer(const TFxnAnalyzer&) = delete;
    TFxnAnalyzer& operator=(const TFxnAnalyzer&) = delete;

    void RegisterReporter(TFxnAnalyzerReporter* aReporter);
    void UnregisterReporter(TFxnAnalyzerReporter* aReporter);
    // One run; false when a failure ended it (nothing is passed on).
    bool Analyze();

    // Lookups over the lists of the latest run (first entry wins); empty or -1 when none.
    QString GetBuildCaptionForBuildId(const QString& aBuildId) const;
    int GetLibItemKindFromLibItemId(const QString& anItemId) const;
    QString GetSnippetCaptionForLibItemId(const QString& anItemId) const;
    QString GetTopicCaptionForTopicId(const QString& aTopicId) const;
    bool IsTopic(const QString& anId) const { return FTopicCaptions.contains(anId); }
    bool IsSnippet(const QString& anId) const { return FSnippetCaptions.contains(anId); }

    const QString& CurrentTopicId() const { return FCurrentTopicId; }
    const QString& CurrentSnippetId() const { return FCurrentSnippetId; }
    const QString& CurrentItemId() const {
        return FMode == amSnippets ? FCurrentSnippetId : FCurrentTopicId;
    }
    TFxnAnalyzerMode Mode() const { return FMode; }
    const TFxnLibraryItemsInfoArray& LibItemList() const { return FLibItemList; }
    const TFxnLibraryItemsInfoArray& SnippetList() const { return FSnippetList; }
    const TFxnTopicsInfoArray& TopicList() const { return FTopicList; }
    const std::vector<TFxnAnalyzerReporter*>& Reporters() const { return FAnalyzerReporterList; }
    // The linear positions of the document being walked, indexed once after it was loaded.
    const TRVLinearPositions* LinearPositions() const { return FPositions.get(); }

    TFxnAnalyzerProgress OnProgress;

private:
    void run(TRVEditor& anEditor);
    void walkContent(TRVEditor& anEditor);
    bool walkData(TCustomRVData& aData, int aDepth);
    void progress(int aPosition, int aMax);

    std::vector<TFxnAnalyzerReporter*> FAnalyzerReporterList;
    QString FCurrentTopicId, FCurrentSnippetId;
    TFxnBuildInfoArray FBuildList;
    TFxnLibraryItemsInfoArray FLibItemList;
    TFxnAnalyzerMode FMode = amTopics;
    TFxnLibraryItemsInfoArray FSnippetList;
    TFxnTopicsInfoArray FTopicList;
    QHash<QString, QString> FBuildNames, FSnippetCaptions, FTopicCaptions;
    QHash<QString, int> FLibItemKinds;
    std::unique_ptr<TRVLinearPositions> FPositions;
};

}  // namespace fxn
