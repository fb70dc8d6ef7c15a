// The analyzer's reporters: links and anchors, statistics, conditions, library item uses,
// keywords, and words with their misspellings. None changes a document.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "analyzer/u_Cli_Func_Analyze.h"
#include "richtext/RVWords.h"

namespace fxn {

// Serves links and anchors alike. For a link, Caption is the item's text and the selection covers
// it; for an anchor, Caption is the checkpoint's name and SelStart and SelLength are -1. Info
// holds the tag in both cases.
struct TFxnAnalyzerReporterLinkInfo {
    QString Caption;
    QString Info;
    QString TopicId;
    int LinearPos = 0;
    int SelStart = 0;
    int SelLength = 0;
};
using TFxnAnalyzerReporterLinkInfoList = std::vector<TFxnAnalyzerReporterLinkInfo>;

// UsedInTopic is a full place key with position and length, not a bare topic id.
struct TFxnAnalyzerReporterConditionInfo {
    QString Operation;
    QString Condition;
    QString UsedInTopic;
};

// One library item with its uses. UsedInPlaces mixes topic keys and build keys and gets one entry
// per use, so its size is a use count, and empty means unused. An entry made for an unknown id has
// the broken mark as Caption and leaves the other descriptive fields at their defaults.
struct TFxnAnalyzerReporterLibItemInfo {
    QString Id;
    QString Caption;
    QString Extension;
    int Kind = 0;
    int Source = 0;
    QStringList UsedInPlaces;
};

// UsedInTopics comes from the stored association of topics and keywords, not from searching the
// text.
struct TFxnAnalyzerReporterKeywordsInfo {
    QString Id;
    QString Caption;
    QStringList UsedInTopics;
};

// One misspelling and where to select it. Start and length are linear offsets over the document
// and both stay 0 when the word came without an item.
struct TFxnRvItemSelection {
    TFxnAnalyzerMode Kind = amTopics;
    QString ItemId;
    int SelectionStart = 0;
    int SelectionLength = 0;
    QString MisspelledWord;
};

// "<Broken>" in the active language: the caption of what a reference finds no more.
QString FxnAnalyzerBrokenMark();

// An item's place over the whole document being walked.
struct TFxnAnalyzerPlace {
    // SelStart is the same value as LinearPos when FxnAnalyzerItemPlace() fills this, and
    // SelLength is 0 for an empty text item without width.
    int LinearPos = 0, SelStart = 0, SelLength = 0;
};
TFxnAnalyzerPlace FxnAnalyzerItemPlace(const TFxnAnalyzer& anEngine, TCustomRVData& aData,
                                       int anItemNo);
// "topic://ID#LINEAR|START|LENGTH" and "build://ID".
QString FxnAnalyzerPlaceKey(const QString& anItemId, const TFxnAnalyzerPlace& aPlace);
QString FxnAnalyzerBuildPlaceKey(const QString& aBuildId);

// Collects the jumps and checkpoints of the items passed to it, in the order they arrive.
class TFxnAnalyzerReporterLinks : public TFxnAnalyzerReporter {
public:
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item, int ItemNo,
                  bool& doContinue) override;
    void Starting() override;
    // Both getters return the live lists, which the next Starting() empties; copy them to keep a
    // result across runs.
    const TFxnAnalyzerReporterLinkInfoList& Anchors() const { return FAnchors; }
    const TFxnAnalyzerReporterLinkInfoList& Links() const { return FLinks; }

private:
    TFxnAnalyzerReporterLinkInfoList FAnchors, FLinks;
};

// Totals over all items passed to CallBack() since the last Starting(). The keyword total alone is
// taken from the data connection.
class TFxnAnalyzerReporterCounter : public TFxnAnalyzerReporter {
public:
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item, int ItemNo,
                  bool& doContinue) override;
    void Starting() override;

    int AnchorCount() const { return FAnchorCount; }
    int CharacterCount() const { return FCharacterCount; }
    int ConditionsCount() const { return FConditionsCount; }
    int KeywordsCount() const { return FKeywordCount; }
    int LibItemBarcodeCount() const { return FLibItemBarcodeCount; }
    int LibItemCountersCount() const { return FLibItemCounterCount; }
    int LibItemDocumentCount() const { return FLibItemDocumentCount; }
    int LibItemHtmlCodeCount() const { return FLibItemHtmlCodeCount; }
    int LibItemImageMapCount() const { return FLibItemImageMapCount; }
    int LibItemMovieCount() const { return FLibItemMovieCount; }
    int LibItemPictureCount() const { return FLibItemPictureCount; }
    int LibItemSnippetCount() const { return FLibItemSnippetCount; }
    int LibItemVariableCount() const { return FLibItemVariableCount; }
    int LinkCount() const { return FLinkCount; }
    int ParagraphCount() const { return FParagraphCount; }

private:
    // These are running sums, so a counter added here must also be zeroed in Starting(), or a
    // second run would add to the first.
    int FAnchorCount = 0, FCharacterCount = 0, FConditionsCount = 0, FKeywordCount = 0,
        FLibItemBarcodeCount = 0, FLibItemCounterCount = 0, FLibItemDocumentCount = 0,
        FLibItemHtmlCodeCount = 0, FLibItemImageMapCount = 0, FLibItemMovieCount = 0,
        FLibItemPictureCount = 0, FLibItemSnippetCount = 0, FLibItemVariableCount = 0,
        FLinkCount = 0, FParagraphCount = 0;
};

// Keeps one entry per conditional item, duplicates included, in the order met.
class TFxnAnalyzerReporterConditions : public TFxnAnalyzerReporter {
public:
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item, int ItemNo,
                  bool& doContinue) override;
    void Starting() override;
    const std::vector<TFxnAnalyzerReporterConditionInfo>& Conditions() const { return FConditions; }

private:
    std::vector<TFxnAnalyzerReporterConditionInfo> FConditions;
};

// Matches library items against their uses in topics and in build settings. Starting() loads the
// known items and the uses by builds; CallBack() adds the uses in documents.
class TFxnAnalyzerReporterLibraryItems : public TFxnAnalyzerReporter {
public:
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item, int ItemNo,
                  bool& doContinue) override;
    void Starting() override;
    // The kinds the next run lists; empty lists every kind.
    void IncludeOnly(const std::vector<int>& aKindList) { FIncludingOnly = aKindList; }
    // Keyed by item id. The hash has no defined order, so a caller that shows the items has to
    // sort them.
    const QHash<QString, TFxnAnalyzerReporterLibItemInfo>& LibItemList() const {
        return FLibItemList;
    }

private:
    // Shared by Starting() and CallBack(), so that builds and topics treat an unknown id in the
    // same way.
    void addPlace(const QString& anId, const QString& aPlace);

    // Survives Starting(), so a choice of kinds stays in force for later runs until it is
    // replaced.
    std::vector<int> FIncludingOnly;
    QHash<QString, TFxnAnalyzerReporterLibItemInfo> FLibItemList;
};

// Does all its work in Starting(); it overrides no item callback.
class TFxnAnalyzerReporterKeywords : public TFxnAnalyzerReporter {
public:
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    void Starting() override;
    const QHash<QString, TFxnAnalyzerReporterKeywordsInfo>& KeywordsList() const {
        return FKeywordsList;
    }

private:
    QHash<QString, TFxnAnalyzerReporterKeywordsInfo> FKeywordsList;
};

// Every word of a document, cells included, by the spell checker's word rules.
class TFxnRvDxSpellHelper {
public:
    // May be left unset; Run() then walks the words without reporting them.
    TRVWordFound OnWordFound;
    void Run(TCustomRVData& aData);
};

// Counts words and lists the misspelled ones. It works per document rather than per item and
// connects the helper's callback to wordFound() in the constructor.
class TFxnAnalyzerReporterWordsAndSpelling : public TFxnAnalyzerReporter {
public:
    explicit TFxnAnalyzerReporterWordsAndSpelling(TFxnAnalyzer* aParent);
    bool DoProcessSnippets() override { return true; }
    void ProcessWholeDocument(TRVEditor& RVEditor) override;
    void Starting() override;
    // In the order found, with one entry per occurrence, so a word misspelled twice is listed
    // twice.
    const std::vector<TFxnRvItemSelection>& MisspelledWordList() const {
        return FMisspelledWordList;
    }
    int WordCount() const { return FWordCount; }

private:
    void wordFound(TCustomRVData& aData, const QString& aWord, int anItemNo, int aStart, int anEnd);

    QString FCurrentItemId;
    // Holds a callback that points back to this reporter, so the two have to stay together.
    TFxnRvDxSpellHelper FFxnRvDxSpellHelper;
    std::vector<TFxnRvItemSelection> FMisspelledWordList;
    TRVEditor* FRvEditor = nullptr;
    int FWordCount = 0;
};

}  // namespace fxn
