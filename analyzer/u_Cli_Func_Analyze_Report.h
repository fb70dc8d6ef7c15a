// The analyzer's report as data: the general information values, the six pages' rows (typed
// cells, captions, hidden columns), the keyword detail rows, the pages' filters as row
// predicates, the set of library items similar to one, and the workbook export of one page or of
// all seven. The windows show and act on what is built here.
#pragma once

#include <functional>
#include <vector>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "analyzer/u_Cli_Func_Analyze_Reporters.h"

namespace fxn {

// "<unknown>" in the active language: a general information value before a run.
QString FxnAnalyzerEmptyValueMark();

// A place key read back: kind ("topic" or "build"), id and the three positions (-1 when absent).
struct TFxnAnalyzerPlaceKey {
    QString Kind, Id;
    int LinearPos = -1, SelStart = -1, SelLength = -1;
};
TFxnAnalyzerPlaceKey FxnAnalyzerReadPlaceKey(const QString& aKey);

enum class TFxnReportCellType { ctText, ctInteger, ctImage };

struct TFxnReportColumn {
    QString Name;  // the column's name, as the filters know it
    QString Caption;
    TFxnReportCellType Type = TFxnReportCellType::ctText;
    bool Visible = true;
    // Image columns: the value's description ("Topic", "Picture", ...).
    QMap<int, QString> Images;
    QString ImageText(int aValue) const { return Images.value(aValue); }
};

// One page of the report: columns, then one row of cells per line (texts, integers, or the
// integer of an image).
struct TFxnReportPage {
    QString Caption;
    std::vector<TFxnReportColumn> Columns;
    std::vector<std::vector<QVariant>> Rows;
    // A page without captions (the general information) is written without a caption row.
    bool HasCaptions = true;

    int ColumnIndex(const QString& aName) const;  // -1 when none
    QVariant Cell(size_t aRow, const QString& aName) const;
    // The cell as shown: an image's description, an integer's digits, a text.
    QString DisplayText(size_t aRow, size_t aColumn) const;
};

// The general information page: category rows and named label rows, each row's value the
// empty-value mark until filled.
class TFxnAnalyzerGeneralInformation {
public:
    TFxnAnalyzerGeneralInformation();
    // Raises "Internal Error: Unknown row named "%s"" for a name no row has.
    void SetValue(const QString& aRowName, const QString& aValue);
    QString Value(const QString& aRowName) const;
    void Clear();
    void Fill(const TFxnAnalyzer& anEngine, const TFxnAnalyzerReporterCounter& aCounter,
              const TFxnAnalyzerReporterWordsAndSpelling& aWords, const QString& aProjectTitle);
    TFxnReportPage Page() const;

private:
    struct Row {
        QString Name, Caption;  // no name: a category row
        QString Value;
    };
    std::vector<Row> FRows;
};

// The six grid pages, each from its reporter of the latest run.
TFxnReportPage FxnAnalyzerHyperlinksPage(const TFxnAnalyzer& anEngine,
                                         const TFxnAnalyzerReporterLinks& aLinks);
TFxnReportPage FxnAnalyzerAnchorsPage(const TFxnAnalyzer& anEngine,
                                      const TFxnAnalyzerReporterLinks& aLinks);
TFxnReportPage FxnAnalyzerLibraryItemsPage(const TFxnAnalyzer& anEngine,
                                           const TFxnAnalyzerReporterLibraryItems& anItems);
TFxnReportPage FxnAnalyzerKeywordsPage(const TFxnAnalyzerReporterKeywords& aKeywords);
TFxnReportPage FxnAnalyzerConditionsPage(const TFxnAnalyzer& anEngine,
                                         const TFxnAnalyzerReporterConditions& aConditions);
TFxnReportPage FxnAnalyzerSpellingPage(const TFxnAnalyzer& anEngine,
                                       const TFxnAnalyzerReporterWordsAndSpelling& aWords);
// The linked topics of one keyword, sorted by caption ("Topic Id", "Linked topics"); an unknown
// or empty id is logged as an error and gives no rows.
TFxnReportPage FxnAnalyzerKeywordDetailPage(const TFxnAnalyzerReporterKeywords& aKeywords,
                                            const QString& aKeywordId);

// The pages' filters, as predicates over one row of their page.
using TFxnReportFilter = std::function<bool(const TFxnReportPage&, size_t aRow)>;
enum class TFxnAnalyzerFilter {
    afBrokenLinks,
    afUnusedLibraryItems,
    afBrokenLibraryItems,
    afUnusedKeywords,
    afConditionIf,
    afConditionIfNot,
    afConditionElse,
    afConditionEnd,
    afSpellingTopics,
    afSpellingSnippets
};
TFxnReportFilter FxnAnalyzerFilter(TFxnAnalyzerFilter aFilter);
// The rows of a page that a filter keeps, in order.
std::vector<size_t> FxnAnalyzerFilteredRows(const TFxnReportPage& aPage,
                                            const TFxnReportFilter& aFilter);

// The ids of the library items similar to anItemId: for an external file the items of its kind
// with the same source, extension and file path; for a web address the same with the same
// address; else the items with the same stored content, and the item itself.
QStringList FxnAnalyzerSimilarItems(const QString& anItemId);

// The report's seven pages in the workbook's order: general information, hyperlinks, anchors,
// library items, keywords, conditions, spelling.
std::vector<TFxnReportPage> FxnAnalyzerAllPages(const TFxnAnalyzerGeneralInformation& aGeneral,
                                                const TFxnAnalyzer& anEngine,
                                                const TFxnAnalyzerReporterLinks& aLinks,
                                                const TFxnAnalyzerReporterLibraryItems& anItems,
                                                const TFxnAnalyzerReporterKeywords& aKeywords,
                                                const TFxnAnalyzerReporterConditions& aConditions,
                                                const TFxnAnalyzerReporterWordsAndSpelling& aWords);

// Writes the pages as one workbook, a sheet per page named after its caption: the visible
// columns under a row of captions, integers as numbers, images as their descriptions. Raises
// the writer's error on failure.
void FxnAnalyzerExportWorkbook(const QString& aFileName, const std::vector<TFxnReportPage>& aPages);

}  // namespace fxn
