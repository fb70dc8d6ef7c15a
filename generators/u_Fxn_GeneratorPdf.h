// PDF builds: the paginated document drawn page by page with the report template's headers and
// footers, anchors and links collected in a first drawing pass (a document in parts collects
// them while its pages are drawn), then every page recorded and played into the PDF writer
// with its bookmarks and links, then the outline. TFxnGeneratorPdf
// holds what does not depend on the engine; TFxnGeneratorPdfWriter is the build on the
// program's own PDF writer, the only engine there is.
#pragma once

#include <functional>
#include <memory>
#include <QHash>
#include <QSet>
#include <QRectF>
#include <QSaveFile>

#include "generators/u_Fxn_GeneratorBaseReport.h"

class QPainter;

namespace fxn {

class TPdfDocument;
class TPdfEncryption;
struct TPdfRect;

struct TFxnGeneratorPdfLinkToCheckpoint {
    QRectF Area;  // target pixels on the page
    QString CheckpointName;
    int PageIndex = 0;
    uint64_t StructKey = 0;  // the key of its text's link element in the tagged document
};

struct TFxnGeneratorPdfLinkToInternet {
    QRectF Area;
    int PageIndex = 0;
    QString URI;
    uint64_t StructKey = 0;
};

class TFxnGeneratorPdf : public TFxnGeneratorBaseReport {
public:
    TFxnGeneratorPdf();
    ~TFxnGeneratorPdf() override;

    QString Kind() const override { return QStringLiteral("pdf"); }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);
    // "Arial", "Courier", "Courier New", "Times New Roman": the fonts not embedded by default.
    static QStringList GetDefaultFontExclusionList();

    const std::vector<TFxnGeneratorPdfLinkToCheckpoint>& LinksToCheckpoints() const {
        return FLinksToCheckpoints;
    }
    const std::vector<TFxnGeneratorPdfLinkToInternet>& LinksToInternet() const {
        return FLinksToInternet;
    }

protected:
    bool DoBeforeCompile() override;
    bool DoFinishReport() override;
    int TocTabExtraMargin() const override { return 14; }
    void DoOnDrawCheckpoints(const QString& aName, const QString& aTag, double aY) override;
    void DoOnDrawHyperLinks(const QRectF& aRect, TCustomRVData* aData, int anItemNo) override;

    // The engine: empty or true here.
    virtual void AddBookmark(TFxnGeneratorBaseReportCheckPoint& aCheckpoint) {}
    // A link to a checkpoint by its name; its page and top are -1 and 0 when it is drawn later
    // (pages drawn in parts). aStructKey: the link element of its text (0: none).
    virtual void AddLinkToCheckpoint(int aTargetPage, const QString& aCheckpointName,
                                     double aTargetTop, const QRectF& anArea,
                                     uint64_t aStructKey = 0) {}
    virtual void AddLinkToInternet(const QString& anUri, const QRectF& anArea,
                                   uint64_t aStructKey = 0) {}
    virtual void NewPage() {}
    virtual void AddOutlineEntry(TFxnGeneratorBaseReportCheckPoint& aCheckpoint,
                                 TFxnGeneratorBaseReportCheckPoint* aParent) {}
    virtual bool PDFEngineCreate() { return true; }
    virtual bool PDFEngineDestroy() { return true; }
    virtual void EndPage() {}
    // The painter of the current page, none without an engine.
    virtual QPainter* Canvas() { return nullptr; }
    virtual bool PDFEngineStart() { return true; }
    virtual bool PDFEngineStop() { return true; }
    virtual void PDFEngineUpdate() {}

    // A build meta value of the build being generated.
    QString MetaText(const char* aKey, const QString& aDefault) const;
    int MetaInt(const char* aKey, int aDefault) const;
    bool MetaBool(const char* aKey, bool aDefault) const;

private:
    void setupHeadersFooters();
    // Draws the current page with its header and footer; with eventsOnly only raises the
    // checkpoint and link events.
    void drawPdfPage(QPainter& aPainter, bool eventsOnly = false);
    void bindEvents(bool on);
    // Raises the checkpoint and link events of the pages from aFirst to before anEnd, drawing
    // nothing.
    void recordPageEvents(int aFirst, int anEnd);
    void savePdfToc();
    // The pages drawn part by part (InParts): each part laid out again, its pages drawn and
    // their checkpoints and links found meanwhile, its layout dropped; a long part held as
    // items (the contents) is laid out and drawn a few pages at a time.
    void drawInParts();

    // The paginator drawn from and the page its first page is: a part's while the pages are
    // drawn in parts, else the whole document's.
    TRVReportHelper* FBody = nullptr;
    int FBodyFirstPage = 0;

    std::vector<TFxnGeneratorPdfLinkToCheckpoint> FLinksToCheckpoints;
    std::vector<TFxnGeneratorPdfLinkToInternet> FLinksToInternet;
    // The checkpoints a part's pages drew (kept only while drawing in parts), by their place in
    // the checkpoint list: the part takes its bookmarks from here, not from the whole list.
    std::vector<size_t> FCheckpointsDrawn;
    // Header and footer paginators: normal, first page, even pages.
    TRVReportHelper *FReportHeaderNormal = nullptr, *FReportHeaderFirst = nullptr,
                    *FReportHeaderEven = nullptr;
    TRVReportHelper *FReportFooterNormal = nullptr, *FReportFooterFirst = nullptr,
                    *FReportFooterEven = nullptr;
    bool FEngineCreated = false;
    // Bands without page numbers are laid out once for a count of pages, the others for each
    // page: the count they were laid out for (-1 none).
    struct BandLayout {
        bool PageDependent = true;
        bool RaisesEvents = true;  // it holds a checkpoint or a link: the events pass draws it
        int LaidOutFor = -1;
    };
    QHash<const TRVReportHelper*, BandLayout> FBandLayouts;
};

// The build on the program's own PDF writer: each page is recorded and played into the writer,
// then written to the file at once; the file is a temporary one beside the target, put in its
// place only when the whole document was written.
class TFxnGeneratorPdfWriter : public TFxnGeneratorPdf {
public:
    TFxnGeneratorPdfWriter();
    ~TFxnGeneratorPdfWriter() override;
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);
    // The protection of the build from its settings, none when off or without owner password.
    std::unique_ptr<TPdfEncryption> GetEncryptionObject();

protected:
    void AddBookmark(TFxnGeneratorBaseReportCheckPoint& aCheckpoint) override;
    void AddLinkToCheckpoint(int aTargetPage, const QString& aCheckpointName, double aTargetTop,
                             const QRectF& anArea, uint64_t aStructKey = 0) override;
    void AddLinkToInternet(const QString& anUri, const QRectF& anArea,
                           uint64_t aStructKey = 0) override;
    void NewPage() override;
    void AddOutlineEntry(TFxnGeneratorBaseReportCheckPoint& aCheckpoint,
                         TFxnGeneratorBaseReportCheckPoint* aParent) override;
    bool PDFEngineCreate() override;
    bool PDFEngineDestroy() override;
    void EndPage() override;
    QPainter* Canvas() override;
    bool PDFEngineStart() override;
    bool PDFEngineStop() override;
    void PDFEngineUpdate() override;

private:
    struct Page;
    class EngineThread;
    double toPoints(double aPixels) const;
    void startCanvas();
    // The writer's work of the pages (playing, flushing, bookmarks, links) runs in order on a
    // thread of its own while the next page is drawn: post queues a step, sync waits for all of
    // them; both raise what a step raised and log the warnings steps left. The steps go to the
    // thread a page at a time (postSteps), so that it is woken once a page.
    void post(std::function<void()> aStep);
    void postSteps();
    void postLink(const QRectF& anArea, const QString& aStep,
                  std::function<void(const TPdfRect&)> aMake);
    void sync();
    void logStepWarnings();

    std::unique_ptr<TPdfDocument> FPDFEngine;
    std::unique_ptr<QSaveFile> FFileStream;
    std::unique_ptr<Page> FPage;
    QSet<QString> FBookmarkNames;  // the anchors given a bookmark
    std::unique_ptr<EngineThread> FEngineThread;
    std::vector<std::function<void()>> FSteps;  // posted, not yet given to the thread
};

// The PDF build class in use: always the one on the program's own writer.
TFxnGeneratorBase::TFxnGeneratorClass GetPdfGeneratorClass();

}  // namespace fxn
