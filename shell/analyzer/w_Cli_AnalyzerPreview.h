// The print preview of the analyzer's report: the pages one below the other at the window's
// width, "Print..." through the print dialog, "Export to PDF..." through the save dialog, and
// "Close". 950 × 750 the first time, then the size it was left at.
#pragma once

#include <QScrollArea>
#include <memory>

#include "analyzer/u_Cli_AnalyzerPrint.h"
#include "core/Fxn.Cli.Forms.h"

class QLabel;
class QPrinter;
class QPushButton;

namespace fxn {

namespace ui {
class OrgChart;
}

class TwinAnalyzerPreview : public TFxnForm {
    Q_OBJECT

public:
    // The print is not owned and must outlive the window.
    explicit TwinAnalyzerPreview(const TFxnAnalyzerPrint& aPrint, QWidget* aParent = nullptr);

    int PageCount() const { return FPrint.PageCount(); }
    // Prints every page on the printer (the print dialog's choice, or a test's PDF printer).
    void PrintTo(QPrinter& aPrinter) const;
    // Writes the PDF; a failure is told and leaves an earlier file in place. True when written.
    bool ExportPdf(const QString& aFileName);

    QLabel* lblPages;
    QPushButton* btnPrint;
    QPushButton* btnExportPdf;
    QPushButton* btnClose;
    QScrollArea* scrPages;

private:
    void print();
    void exportPdf();
    const TFxnAnalyzerPrint& FPrint;
};

// The print of the analyzer's pages (all, or the current one) with the program icon on the
// cover and the window's chart, fitted to its page but never enlarged.
std::unique_ptr<TFxnAnalyzerPrint> FxnAnalyzerPrint(const TFxnAnalyzerWindowLogic& aLogic,
                                                    const ui::OrgChart* aChart, bool allPages,
                                                    TFxnAnalyzerPage aCurrent);
// The preview over the analyzer window: the window is hidden meanwhile and shown again after.
void FxnShowAnalyzerPreview(QWidget& anAnalyzer, const TFxnAnalyzerWindowLogic& aLogic,
                            const ui::OrgChart* aChart, bool allPages, TFxnAnalyzerPage aCurrent);

}  // namespace fxn
