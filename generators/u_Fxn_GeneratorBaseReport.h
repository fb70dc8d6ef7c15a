// The base of the paginated builds (PDF and Word): the whole project assembled into one rich-text
// document (cover, table of contents, every generated topic with its numbered title), laid out at
// the page geometry and with the level styles of the build's report template, paginated, and the
// page numbers written into the table of contents. A subclass writes the file in DoFinishReport.
#pragma once

#include <functional>
#include <memory>
#include <vector>
#include <QHash>
#include <QRect>
#include <QString>
#include <QStringList>

#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "generators/u_Fxn_GeneratorBase.h"
#include "richtext/RVData.h"

namespace fxn {

class TRVEditor;
class TRVReportHelper;
class TmodDataConnection;
class TPdfOutlineEntry;
class TPdfAheadStore;
class PdfStepThread;
class TFxnReportTemplate;
class TFxnReportTemplateFontInfo;
struct TRVFontCache;

// The page of the report template at the target resolution (pixels): page size, the text area
// and the header and footer rectangles; and which header and footer variants the template has.
struct TFxnReportPageGeometry {
    double PageWidth = 0, PageHeight = 0;
    QRect Doc, Header, Footer;
    bool Landscape = false;
    bool HeaderFirstPageSame = true, HeaderEvenPagesSame = true;
    bool FooterFirstPageSame = true, FooterEvenPagesSame = true;
};

// A position in the paginated document: a topic's title or an anchor inside a topic.
class TFxnGeneratorBaseReportCheckPoint {
public:
    QString Name;  // "_topic_" and the help id for a topic; the anchor's name
    TPdfOutlineEntry* AssociatedPdfOutline = nullptr;
    QString AssociatedTopicId;
    bool IsTopicCheckPoint = false;
    int Level = 0;
    int PageIndex = -1;  // 0-based page where it was drawn
    double PageTop = 0;  // target pixels from the top of that page
    QString ParentCheckpointName;
    int ParentIndexInToc = -1;
    int RvCheckPointIndex = -1;
    QString Title;  // numbering prefix and caption
    QString Url;
    bool VisibleInToc = false;
};

class TFxnGeneratorBaseReport : public TFxnGeneratorBase {
public:
    TFxnGeneratorBaseReport();
    ~TFxnGeneratorBaseReport() override;

    TFxnGeneratorFamily Family() const override { return gfPaginated; }
    static void AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList);

    using TFxnGeneratorBase::Compile;
    // The base run with the data-aware controls frozen.
    bool Compile(const QString& aFileName, const QString& aTemplatePath) override;

    int CurrentPageNumber() const { return FCurrentPageNumber; }
    // Also raises the total when it is exceeded.
    void SetCurrentPageNumber(int aValue);
    int TotalPageNumber() const { return FTotalPageNumber; }
    int DpiTarget() const { return FDpiTarget; }
    void SetDpiTarget(int aValue) { FDpiTarget = aValue > 0 ? aValue : 96; }
    const std::vector<std::unique_ptr<TFxnGeneratorBaseReportCheckPoint>>& CheckpointList() const {
        return FCheckpointList;
    }
    const TFxnReportTemplate& TemplateInfo() const { return *FTemplateInfo; }
    TFxnReportPageGeometry PageGeometry() const;
    // The page number (from 1) of the topic's title, -1 when not found (as once the contents'
    // numbers are written).
    int GetTopicTitlePageNb(const QString& aTopicId);
    // The paginator holding the assembled document once it has moved there.
    TRVReportHelper* Report() const { return FRVReport; }

    // A document whose forced page breaks start parts that paginate alone (no notes, boxes,
    // floating pictures or page numbers in its text) is paginated part by part: each part is
    // laid out in a paginator of its own, its pages counted and its layout dropped, so memory
    // holds the layout of one part, not of the whole document. The pages are the same.
    //
    // A long project is also assembled part by part: topics are added until a forced page break
    // after some thousand items, the whole-document steps (conditions, counters, picture
    // fitting, library items) run on what was added, and each part of it that lays out and
    // numbers alone is kept packed in the native stream until it is laid out or drawn, so
    // memory never holds the items of the whole document.
    struct TPart {
        int First = 0, End = 0;  // the items of the assembled document (none when packed)
        int FirstPage = 0;       // 0-based
        int Pages = 0;
        bool HasTocNumbers = false;  // holds page numbers of the contents
        // The items in the native stream, compressed, kept in the build's temporary file (a
        // size of -1 when the part is not packed).
        qint64 PackedAt = 0;
        qint32 PackedSize = -1;
        bool IsPacked() const { return PackedSize >= 0; }
        QStringList Anchors;  // its checkpoints' names in the order of the document
        // Of a part drawn from a compact layout, unpacked, for each of its pages: its first
        // item (from the part's first) when the items from it on paginate alone into the pages
        // from that one on (TRVReportHelper::PageStartItem), else -1. Empty for other parts.
        std::vector<int> PageStarts;
    };
    bool InParts() const { return FInParts; }
    // Off: every document is paginated whole (the tests compare the two ways).
    static void SetPartsAllowed(bool on);
    const std::vector<TPart>& Parts() const { return FParts; }
    // Whether parts were set aside while the topics were added, and the items the document
    // holds before they may be (tests make it small; at most 0 restores the default).
    bool AssembledInParts() const { return FAssembledInParts; }
    static void SetItemsBeforeSetAside(int aCount);
    // The most pages of a part drawn from a layout that keeps its lines; longer parts are drawn
    // from a compact one (tests set 0 for none; below 0 restores the default).
    static void SetPagesLaidOutWhole(int aPages);

protected:
    bool DoBeforeCompile() override;
    bool DoCompile() override;
    bool DoAfterCompile() override;
    virtual bool DoFinishReport() { return true; }
    // The generated topics (all, or those the contents show) of the build's one walk, asked
    // once before the build (the walk's lists are dropped then).
    virtual TFxnTopicsInfoArray GetTopicList(bool doExcludeHiddenInToc);
    virtual void DoOnDrawCheckpoints(const QString& aName, const QString& aTag, double aY) {}
    virtual void DoOnDrawHyperLinks(const QRectF& aRect, TCustomRVData* aData, int anItemNo) {}
    // The help id a contents page-number item refers to (Word replaces "-" by "_").
    virtual QString TocHelpId(const QString& aHelpId) const { return aHelpId; }
    // Less room for the contents' right tab (the PDF builds take 14 pixels more).
    virtual int TocTabExtraMargin() const { return 0; }
    // Whether the parts set aside are kept packed (a build that writes the whole document at
    // once gains nothing by it).
    virtual bool PacksParts() const { return true; }
    // Each part of a document in parts, in order, once laid out by the first pagination.
    virtual void DoOnPartLaidOut(TRVDocument& aItems) {}

    // Runs a step; an error is noted in the diagnostic log under the step's name and raised again.
    template <class F>
    auto Step(const QString& aName, F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (...) {
            DiagnosticLog(aName);
            throw;
        }
    }
    // Lays the assembled document out into pages of the template's text area; the volatile line
    // names each page (from 0). The current page number ends at the page count.
    void Paginate(const QString& aLine);
    // Writes the page numbers of the first pagination into the table of contents (nothing when
    // "HideToc" is set).
    void UpdatePageNumbers();

    // Moves a part's items into a paginator of their own (compact, numbers made) for the call,
    // and back afterwards; aPaginate lays it out and makes its pages first, a part of a few
    // pages in a layout that keeps its lines for drawing. Without aKeep the
    // items are freed after the call instead, their places in the document left empty (the
    // caller is done with them and removes the empty places).
    void WithPart(size_t aPart, bool aPaginate, const std::function<void(TRVReportHelper&)>& f,
                  bool aKeep = true);
    // Moves the items [aFirst, anEnd) of an unpacked part (counted from its first) into a
    // paginator of their own, lays them out (compact, or with their lines kept) and makes their
    // pages, for the call; the items are freed afterwards, their places left empty (as WithPart
    // does without aKeep). A long part is so drawn a few pages at a time (TPart::PageStarts).
    void WithPartItems(size_t aPart, int aFirst, int anEnd, bool aCompact,
                       const std::function<void(TRVReportHelper&)>& f);
    // Whether a part's pages are drawn from a compact layout, not from one that keeps its lines.
    static bool DrawnCompact(const TPart& aPart);
    // The most pages drawn from one layout that keeps its lines.
    static int PagesLaidOutWhole();
    // The first checkpoint of each name by its name in lower case: the topics' (made with the
    // document), then the parts' anchors in the order of the document. The parts' anchors are
    // dropped (Anchors is empty afterwards).
    QHash<QString, QString> TakeLinkTargets();
    // Puts every packed part's items back into the assembled document, for a build that writes
    // the whole document at once.
    void UnpackParts();
    // A template setting of the build: Boolean, integer or text.
    bool SettingBool(const QString& anId, bool aDefault) const;
    int SettingInt(const QString& anId, int aDefault) const;
    QString SettingText(const QString& anId, const QString& aDefault) const;
    // A measure of the template (pixels at 96 per inch) at the target resolution.
    int Scaled(double aValue) const;
    // The six header and footer editors, in the order of TRVRTFHeaderFooters.
    TRVEditor* HeaderFooterEditor(int aSlot) const { return FHeadersFooters[size_t(aSlot)]; }
    // The band used in a slot after DoAfterCompile (default ones stand in for unmarked slots).
    TRVEditor* BandFor(bool isHeader, int aWhich) const;  // 0 default, 1 first, 2 even pages
    TmodDataConnection* Connection() const;
    // Replaces a document's content, styles and page parameters by another's (native stream).
    static void CopyDocument(TRVDocument& aFrom, TRVDocument& aTo);
    // The same, moving the items (aFrom is left empty): no stream between the two.
    static void MoveDocument(TRVDocument& aFrom, TRVDocument& aTo);

    std::vector<std::unique_ptr<TFxnGeneratorBaseReportCheckPoint>> FCheckpointList;
    std::unique_ptr<TFxnReportTemplate> FTemplateInfo;
    TRVEditor* FRVEditor = nullptr;
    TRVReportHelper* FRVReport = nullptr;

private:
    void updatePageInfoAndStyles();
    void addTopicCheckpoint(const TFxnTopicsInfo& aTopic);
    // A topic's help id, asked of the data once per build.
    QString helpId(const QString& aTopicId);
    void resizeFitPictures();
    int topicLevel(const QString& aTopicId);
    void loadBand(int aSlot, const QByteArray& aContent);
    QString numberingPrefix(const TFxnReportTemplateFontInfo& aFont, const QString& aTopicId,
                            bool inToc);
    // Appends an item: a new paragraph in paraNo, or continuing the line (paraNo -1); a pending
    // checkpoint goes onto it.
    TCustomRVItemInfo& append(std::unique_ptr<TCustomRVItemInfo> anItem, int aParaNo);

    int FCurrentPageNumber = 0;
    int FTotalPageNumber = 0;
    int FDpiTarget = 96;
    bool FBeforeOk = false;
    std::vector<TRVEditor*> FHeadersFooters;
    TFxnTopicsGenerated FGenerated;    // the topics' numbers and parents, for the build
    QHash<QString, QString> FHelpIds;  // topic id to help id, for the build
    TFxnTopicsInfoArray FTopicsGenerated, FTopicsGeneratedInToc;
    QHash<QString, int> FTocIndex;  // topic id to its index in FTopicsGeneratedInToc
    QHash<QString, int> FLevels;    // topic levels asked once
    std::unique_ptr<TRVCPInfo> FPendingCheckpoint;
    // Splits the assembled document into parts, once per build.
    void makeParts();
    // The whole-document steps on the topics added since the last part was set aside.
    void processAdded();
    // Sets the parts of what was added aside (packed, or held as items) and empties the editor.
    void setAddedAside();
    // Rebuilds a document from its parts in order (packed ones read back), all held as items.
    void unpackInto(TRVDocument& aDoc);
    int FStepsRun = 0;
    bool FLibraryWarned = false;
    bool FAssembledInParts = false;  // some parts were set aside while the topics were added
    bool FPackable = true;           // every part so far lays out and numbers alone
    std::vector<std::unique_ptr<TCustomRVItemInfo>> FHeld;  // the parts set aside unpacked
    // The packed parts' bytes: a long project's would hold memory to the end of the build.
    std::unique_ptr<TPdfAheadStore> FPackedStore;
    // Where the packer kept each part: the part and its place.
    struct PackedPart {
        size_t Part = 0;
        qint64 At = 0;
        qint32 Size = -1;
    };
    std::vector<PackedPart> FPackedSpans;
    // Stores the parts' streams in order (the store and the spans are its own until it is
    // done). Declared after both: a build ended early joins the thread before they go.
    std::unique_ptr<PdfStepThread> FPacker;
    // A packed part's bytes, which the part no longer holds unless aKeep.
    QByteArray takePacked(TPart& aPart, bool aKeep);
    // Lets a paginator lay out in the build's fonts and the words shaped so far, dropped at a
    // pass's start and past a few thousand words (the caller then keeps the paginator's).
    void shareFonts(TRVReportHelper& aHelper, bool atPassStart);
    void paginatePart(TRVReportHelper& aHelper, int aPageCount, const QString& aLine,
                      int aFirstPage);
    // The fonts and shaped words of the parts' layouts, shared by a run of parts: each part
    // laid out in fonts of its own would shape its words anew.
    std::shared_ptr<TRVFontCache> FFonts;
    bool FPartsMade = false, FInParts = false, FPaginated = false;
    std::vector<TPart> FParts;
    // The page of each topic's title at the first pagination: part and page in it (from 1, 0
    // when not drawn).
    QHash<QString, std::pair<int, int>> FTopicPages;
};

}  // namespace fxn
