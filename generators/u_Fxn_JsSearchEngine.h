// The word index that the search page of generated HTML documentation loads as a script: words of
// the topics' plain text counted per topic, written as the two arrays "aTl" (pages and captions)
// and "oWl" (words with their topic entries). One process-wide instance, registered for the script
// API as FxnJsSearchEngine.
#pragma once

#include <QHash>
#include <QStringList>
#include <utility>
#include <vector>

#include "templates/Fxn.Cli.Scripter.DWS.Reg.FxnApi.h"

namespace fxn {

class IFxnCliServiceUtils;
class TFxnTopics;

class TFxnJsSearchEngine : public IFxnJsSearchEngine {
public:
    // The utilities service from the service locator (own one when none); the topics of the
    // open data connection when aTopics is null.
    explicit TFxnJsSearchEngine(TFxnTopics* aTopics = nullptr);
    ~TFxnJsSearchEngine() override;

    // Adds the words of aSearchData for the topic; nothing for an empty text or id. Words shorter
    // than nMinWordLength are skipped, and an empty word is never counted. During a build of
    // several jobs the texts are counted in batches on worker threads, each text's words on
    // their own, and merged in the order they were added: the index is the same.
    void AddSearchData(const QString& aSearchData, const QString& aAssociatedTopicId,
                       int nMinWordLength) override;
    void ClearSearchData() override;
    // The JavaScript text of the index; help ids are escaped for the single-quoted strings.
    QString GetJsData() override;

    // The process-wide instance.
    static TFxnJsSearchEngine& Global();

private:
    // A text waiting to be counted, and the words of one text with their counts, in the order
    // they first appear.
    struct TPending {
        QString Text;
        int TopicIndex, MinLength;
    };
    using TWordCounts = std::vector<std::pair<QString, int>>;
    static TWordCounts CountWords(const QString& aText, int aMinLength);
    void Merge(const TWordCounts& aWords, int aTopicIndex);
    void CountPending();
    void AddWord(QStringView aWord, int aTopicIndex, int aMinLength);
    TFxnTopics* Topics() const;

    IFxnCliServiceUtils* FSvcUtils = nullptr;
    std::unique_ptr<IFxnCliServiceUtils> FOwnUtils;
    TFxnTopics* FTopics = nullptr;
    // Each word's [topic index, count] entries in the order the topics were added (a topic
    // added again later gets a second entry, merged when the index is written).
    QHash<QString, std::vector<std::pair<int, int>>> FSearchData;
    QString FWord;  // the word being looked up, reused between words
    QStringList FTopicReferenceList;
    QHash<QString, int> FTopicIndex;  // folded id -> index into FTopicReferenceList
    std::vector<TPending> FPending;
};

// Makes the process-wide index the script API's FxnJsSearchEngine.
void FxnRegisterJsSearchEngine();

}  // namespace fxn
