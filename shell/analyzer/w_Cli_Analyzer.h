// The project analyzer window "Project analyzer": a gallery of eight reports beside their pages
// (general information, the chart of the topic tree, six grids with their toolbars and the
// shared popup menu), "Analyze" ("Refresh" after a run), the progress bar and "Close". One
// window for the program, without owner and above the others; closing hides it. Its rules are
// TFxnAnalyzerWindowLogic's (analyzer/u_Cli_AnalyzerWindowLogic); the widgets only show them.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QIcon>
#include <QTreeView>
#include <array>
#include <memory>

#include "analyzer/u_Cli_AnalyzerWindowLogic.h"
#include "core/Fxn.Cli.Forms.h"
#include "core/base/Fxn.Services.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;

namespace fxn {

namespace ui {
class ActionRegistry;
class DialogHeader;
class OrgChart;
}  // namespace ui

// A report page as rows of a view: its visible columns, the rows its filter shows (indexes into
// the page, no item per cell), image columns as icons with their descriptions, the broken mark
// in red. With a detail source each row has a second level, filled on request and dropped when
// asked.
class TFxnAnalyzerReportModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit TFxnAnalyzerReportModel(QObject* aParent = nullptr);

    // The page and the rows to show (not owned; both must live while shown).
    void SetPage(const TFxnReportPage* aPage, const std::vector<size_t>* aShown);
    // The icons of an image column's values; an icon-only column shows its description as a
    // tip and to a screen reader only.
    void SetImages(const QString& aColumn, QHash<int, QIcon> anImages, bool isIconOnly = false);
    // Rows with a second level (keywords): whether a row has one, and its page once filled.
    std::function<bool(size_t aRow)> HasDetail;
    void SetDetail(int aShownRow, TFxnReportPage aDetail);
    void DropDetail(int aShownRow);
    bool DetailFilled(int aShownRow) const { return FDetails.contains(aShownRow); }

    // The report row of a top-level index, or -1.
    int ReportRow(const QModelIndex& anIndex) const;
    // The view column of a report column name, or -1.
    int ViewColumn(const QString& aName) const;

    QModelIndex index(int aRow, int aColumn, const QModelIndex& aParent = {}) const override;
    QModelIndex parent(const QModelIndex& anIndex) const override;
    int rowCount(const QModelIndex& aParent = {}) const override;
    int columnCount(const QModelIndex& aParent = {}) const override;
    bool hasChildren(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& anIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation anOrientation, int aRole) const override;

private:
    const TFxnReportPage* FPage = nullptr;
    const std::vector<size_t>* FShown = nullptr;
    std::vector<int> FColumns;  // report column of each view column
    QHash<QString, QHash<int, QIcon>> FImages;
    QSet<QString> FIconOnly;
    QHash<int, TFxnReportPage> FDetails;  // by shown row
    QString FBrokenMark;                  // read once a page: each cell painted compares with it
};

class TwinAnalyzer : public TFxnForm {
    Q_OBJECT

public:
    TwinAnalyzer();
    ~TwinAnalyzer() override;

    TFxnAnalyzerWindowLogic& Logic() { return *FLogic; }
    // Shows and focuses the window.
    void ShowAndFocus();
    void ShowPage(TFxnAnalyzerPage aPage);
    TFxnAnalyzerPage CurrentPage() const { return FCurrentPage; }
    // The analyze command (the footer's first button).
    void Analyze();

    // The view and model of a grid page; its toolbar and the line naming its filter.
    QTreeView* Grid(TFxnAnalyzerPage aPage) const;
    TFxnAnalyzerReportModel* Model(TFxnAnalyzerPage aPage) const;
    QToolBar* Bar(TFxnAnalyzerPage aPage) const;
    QLabel* FilterLine(TFxnAnalyzerPage aPage) const;
    // The window's own commands: the toolbars' entries by name.
    ui::ActionRegistry& Actions() { return *FActions; }
    // The shared popup menu as it would open on the current page.
    QMenu* PopupMenu();

    ui::DialogHeader* Header;
    QListWidget* galReports;
    QStackedWidget* pcReports;
    QTreeWidget* vgGeneral;
    ui::OrgChart* chtTopics;
    QPushButton* btnAnalyze;
    QToolButton* btnExport;
    QProgressBar* pbProgress;
    QPushButton* btnClose;

protected:
    void onShow() override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;

private:
    class Host;
    struct GridPage {
        QWidget* Page = nullptr;
        QToolBar* Bar = nullptr;
        QTreeView* View = nullptr;
        TFxnAnalyzerReportModel* Model = nullptr;
        QWidget* FilterBox = nullptr;
        QLabel* FilterText = nullptr;
    };
    void buildGridPage(TFxnAnalyzerPage aPage, const QString& aSearchColumn, bool aMulti);
    void buildActions();
    void buildGeneralPages();
    void buildFooter(QVBoxLayout* aRoot);
    void showResults();
    void showGeneral();
    void refreshGrid(TFxnAnalyzerPage aPage);
    void runTool(TFxnAnalyzerPage aPage, const QString& aName);
    std::vector<size_t> selectedRows(TFxnAnalyzerPage aPage) const;
    int focusedRow(TFxnAnalyzerPage aPage) const;
    void clearResults();
    void exportWorkbook(bool allPages);

    std::unique_ptr<Host> FHost;
    std::unique_ptr<TFxnAnalyzerWindowLogic> FLogic;
    std::unique_ptr<ui::ActionRegistry> FActions;
    std::array<GridPage, kFxnAnalyzerPageCount> FGrids;
    TFxnAnalyzerPage FCurrentPage = TFxnAnalyzerPage::apGeneral;
    QMenu* FPopup = nullptr;
    TFxnEventProc<> FBeforeCloseHandler;
};

// The program's one analyzer window: made on the first request.
TwinAnalyzer& FxnAnalyzerWindow();
// Frees it (the shell's shutdown, before the data connection goes); nothing when never made.
void FxnFreeAnalyzerWindow();
// Whether it exists (without making it).
bool FxnAnalyzerWindowExists();

}  // namespace fxn
