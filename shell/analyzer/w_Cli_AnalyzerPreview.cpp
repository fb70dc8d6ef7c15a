/*
 * Shows the analyzer's report as a scrollable column of pages and sends the same report to a
 * printer or a PDF file. One TFxnAnalyzerPrint feeds the three outputs: PagesView paints its pages
 * on the screen, print() passes it a printer and exportPdf() a file name. FxnShowAnalyzerPreview
 * builds that print from the window's logic and chart, then runs the preview modally while the
 * analyzer window is hidden. The preview and its pages keep references to the print, so it has to
 * be destroyed after them.
 */
#include "shell/analyzer/w_Cli_AnalyzerPreview.h"
#include "shell/main/u_Cli_FileDialogs.h"

#include <QFileDialog>
#include <QIcon>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/container/Container.h"
#include "platform/ui/OrgChart.h"
#include "shell/main/m_Cli_General.h"

namespace fxn {

namespace {

// Pixels of grey around the pages and between them; layout and painting both use it and must
// agree.
constexpr int kGap = 16;

// The pages at the width of the view, each drawn only while it is in sight.
class PagesView : public QWidget {
public:
    PagesView(const TFxnAnalyzerPrint& aPrint, QWidget* aParent)
        : QWidget(aParent), FPrint(aPrint) {
        setAccessibleName(FxnTr("Pages"));
    }
    // Widget pixels per unit of paper width. A view 832 pixels wide leaves 832 - 2 * 16 = 800
    // pixels for the page. The floor of 0.1 keeps the scale positive when the view is narrower
    // than the two gaps.
    double scale() const { return std::max(0.1, (width() - 2.0 * kGap) / kFxnAnalyzerPaperWidth); }
    int pageHeight() const { return int(kFxnAnalyzerPaperHeight * scale()); }
    // The width must be set first, since pageHeight() derives from width(). Three pages 1000
    // pixels high give 16 + 3 * 1016 = 3064: the pages and four gaps.
    void fitWidth(int aWidth) {
        setFixedWidth(aWidth);
        setFixedHeight(kGap + FPrint.PageCount() * (pageHeight() + kGap));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const int h = pageHeight();
        for (int i = 0; i < FPrint.PageCount(); ++i) {
            // The same spacing as in fitWidth(): with pages 1000 pixels high, page index 2 starts
            // at 16 + 2 * 1016 = 2048.
            const QRect page(kGap, kGap + i * (h + kGap), width() - 2 * kGap, h);
            // A scroll or an expose repaints a small area, so pages outside it cost nothing.
            if (!page.intersects(event->rect())) continue;
            // The shadow is drawn before the painter is scaled, so it stays 3 pixels wide at any
            // page size.
            painter.fillRect(page.translated(3, 3), QColor(70, 70, 70));
            // Translation, scale and clip would add up from page to page; restoring them lets the
            // next page start from plain widget coordinates.
            painter.save();
            painter.translate(page.topLeft());
            painter.scale(scale(), scale());
            // Set after scaling, so the rectangle is in paper units; whatever a page draws beyond
            // its edge stays off the grey and the neighbouring pages.
            painter.setClipRect(QRectF(0, 0, kFxnAnalyzerPaperWidth, kFxnAnalyzerPaperHeight));
            FPrint.PaintPage(painter, i);
            painter.restore();
        }
    }

private:
    const TFxnAnalyzerPrint& FPrint;
};

// The scroll area keeps its pages as wide as itself.
class PagesArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Null until the window's constructor sets it, which is why resizeEvent() tests it.
    PagesView* view = nullptr;

protected:
    // The viewport's width leaves out the vertical scroll bar. When that bar appears or goes, the
    // viewport changes size, this runs again and the pages are fitted anew.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (view) view->fitWidth(viewport()->width());
    }
};

}  // namespace

TwinAnalyzerPreview::TwinAnalyzerPreview(const TFxnAnalyzerPrint& aPrint, QWidget* aParent)
    : TFxnForm(aParent), FPrint(aPrint) {
    setObjectName(QStringLiteral("winAnalyzerPreview"));
    setWindowTitle(FxnTr("Print preview") + QStringLiteral(" - ") +
                   TFxnAnalyzerPrint::PrintTitle());
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    btnPrint = new QPushButton(FxnTr("Print..."), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnExportPdf = new QPushButton(FxnTr("Export to PDF..."), this);
    btnExportPdf->setObjectName(QStringLiteral("btnExportPdf"));
    lblPages = new QLabel(FxnTr("%1 page(s)").arg(FPrint.PageCount()), this);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    lblPages->setAccessibleName(lblPages->text());
    btnClose = new QPushButton(FxnTr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Push buttons in a QDialog are auto-default; without this, Enter could start a print or an
    // export.
    for (QPushButton* b : {btnPrint, btnExportPdf, btnClose}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
    }
    bar->addWidget(btnPrint);
    bar->addWidget(btnExportPdf);
    bar->addSpacing(12);
    bar->addWidget(lblPages);
    bar->addStretch(1);
    bar->addWidget(btnClose);
    root->addLayout(bar);
    auto* area = new PagesArea(this);
    area->setObjectName(QStringLiteral("scrPages"));
    area->setAccessibleName(FxnTr("Pages"));
    // The area must not size its widget itself: fitWidth() sets both dimensions, and as the pages
    // match the viewport's width no horizontal bar is needed.
    area->setWidgetResizable(false);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Assigned before setWidget(), so a resize that follows already finds the view; setWidget()
    // then makes the area its owner.
    area->view = new PagesView(FPrint, area);
    area->setWidget(area->view);
    area->verticalScrollBar()->setSingleStep(40);
    scrPages = area;
    root->addWidget(area, 1);
    connect(btnPrint, &QPushButton::clicked, this, &TwinAnalyzerPreview::print);
    connect(btnExportPdf, &QPushButton::clicked, this, &TwinAnalyzerPreview::exportPdf);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(950, 750);
    KeepFormSize();
}

void TwinAnalyzerPreview::PrintTo(QPrinter& aPrinter) const {
    FPrint.Print(aPrinter);
}

void TwinAnalyzerPreview::print() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    // With the full page the origin is the corner of the paper, not of the printable area, so
    // pages are placed by paper coordinates as on the screen.
    printer.setFullPage(true);
    printer.setDocName(TFxnAnalyzerPrint::PrintTitle());
    printer.setCreator(QStringLiteral("Folionix"));
    QPrintDialog dialog(&printer, this);
    // The preview itself stays on top, so a dialog without this flag could open behind it.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (dialog.exec() != QDialog::Accepted) return;
    // This runs as a slot, and an exception must not escape into Qt's event loop; a failed print
    // becomes a message.
    try {
        PrintTo(printer);
    } catch (const std::exception& e) {
        auto& locator = container::ServiceLocator::global();
        if (locator.isRegistered<IFxnCliServiceUserNotification>())
            locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(
                QString::fromUtf8(e.what()), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    }
}

// Reports the outcome twice: as a message to the user, when a notification service is registered,
// and as the return value, which holds without one.
bool TwinAnalyzerPreview::ExportPdf(const QString& aFileName) {
    auto& locator = container::ServiceLocator::global();
    auto tell = [&](const QString& aText, bool isError) {
        if (locator.isRegistered<IFxnCliServiceUserNotification>())
            locator.resolve<IFxnCliServiceUserNotification>().NotifyUser(
                aText, isError ? TMsgDlgType::mtError : TMsgDlgType::mtInformation,
                {TMsgDlgBtn::mbOK}, -1);
    };
    try {
        // Failure arrives as an exception, so the success message and the true result are reached
        // only when writing returned normally.
        FPrint.WritePdf(aFileName);
        tell(FxnTr("Report has been successfully saved."), false);
        return true;
    } catch (const std::exception& e) {
        if (locator.isRegistered<IFxnServiceDebugLogging>())
            locator.resolve<IFxnServiceDebugLogging>().LogException(
                e, QStringLiteral("TwinAnalyzerPreview.ExportToPdf"));
        tell(FxnTr("An error occurred while saving the report: \"%1\".")
                 .arg(QString::fromUtf8(e.what())),
             true);
        return false;
    }
}

// The filter is put together as "description|mask" pairs joined by "|", then QtFileFilters() turns
// it into Qt's form. The dialog gets the user's output folder when the settings are registered,
// otherwise an empty path. An empty file name means there is nothing to export.
void TwinAnalyzerPreview::exportPdf() {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    auto& locator = container::ServiceLocator::global();
    const QString file =
        FxnAskFileName(general->SaveDialog(),
                       TmodGeneral::QtFileFilters(FxnTr("PDF file  (*.pdf)|*.pdf") +
                                                  QLatin1Char('|') + FxnTr("All Files  (*.*)|*.*")),
                       QStringLiteral("pdf"),
                       locator.isRegistered<IFxnCliOptionsSettings>()
                           ? locator.resolve<IFxnCliOptionsSettings>().GetOutputUserPath()
                           : QString());
    if (!file.isEmpty()) ExportPdf(file);
}

std::unique_ptr<TFxnAnalyzerPrint> FxnAnalyzerPrint(const TFxnAnalyzerWindowLogic& aLogic,
                                                    const ui::OrgChart* aChart, bool allPages,
                                                    TFxnAnalyzerPage aCurrent) {
    const QImage icon =
        QIcon(QStringLiteral(":/fxn/icons/folionix.svg")).pixmap(500, 500).toImage();
    // The print keeps this function and calls it when it paints the chart, so the chart widget
    // must live as long as the print. A null or empty chart draws nothing.
    auto chart = [aChart](QPainter& aPainter, const QRectF& anArea) {
        if (!aChart) return;
        const QSizeF size = aChart->ChartSize();
        if (size.isEmpty()) return;
        QRectF target = anArea;
        // A chart that fits keeps its own size at the area's top left corner: 300 × 200 in an area
        // of 700 × 500 stays 300 × 200. One of 1400 × 400 is too wide and gets the whole area as
        // its target.
        if (size.width() <= anArea.width() && size.height() <= anArea.height())
            target.setSize(size);
        aChart->Paint(aPainter, target);
    };
    return std::make_unique<TFxnAnalyzerPrint>(aLogic, icon, chart, allPages, aCurrent);
}

void FxnShowAnalyzerPreview(QWidget& anAnalyzer, const TFxnAnalyzerWindowLogic& aLogic,
                            const ui::OrgChart* aChart, bool allPages, TFxnAnalyzerPage aCurrent) {
    // Declared before the preview, so it is destroyed after the window that refers to it.
    const std::unique_ptr<TFxnAnalyzerPrint> print =
        FxnAnalyzerPrint(aLogic, aChart, allPages, aCurrent);
    anAnalyzer.hide();
    {
        // The parent is the analyzer's parent, not the analyzer, which is hidden at this point.
        TwinAnalyzerPreview preview(*print, anAnalyzer.parentWidget());
        // Centres the preview on the analyzer: for a window at (100, 100) of 1000 × 800 and a
        // preview of 950 × 750, (599, 499) - (474, 374) puts it at (125, 125).
        preview.move(anAnalyzer.geometry().center() - preview.rect().center());
        preview.exec();
    }
    // Reached after exec() has returned and the block has destroyed the preview, so the two
    // windows are never on the screen together.
    anAnalyzer.show();
    anAnalyzer.activateWindow();
}

}  // namespace fxn
