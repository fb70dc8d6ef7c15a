/*
 * Turns the paginated report into a PDF in two layers. TFxnGeneratorPdf runs the build: it
 * paginates, draws bands and body page by page, collects checkpoints and links from the drawing
 * events and hands them on through engine hooks. TFxnGeneratorPdfWriter implements the hooks: the
 * build's thread paints each page into a recorder, while the work on the PDF document is queued as
 * steps for an engine thread. The hooks run in the order create, update, start, pages, outline,
 * stop, destroy. The build's thread may touch the document directly only before the first step or
 * after sync().
 */
#include "generators/u_Fxn_GeneratorPdf.h"
#include "generators/u_Fxn_OutputGuard.h"
#include "platform/files/SaveFile.h"

#include <algorithm>
#include <cerrno>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "pdf/PdfPageRecordPlayer.h"
#include "pdf/PdfWriter.h"
#include "platform/container/Container.h"
#include "platform/pagerecord/PageRecorder.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVSafeText.h"
#include "richtext/view/RVReportHelper.h"

namespace fxn {

namespace {

// The height a header or footer is formatted in: all of it on one page.
constexpr double kBandHeight = 1e6;

// Makes a switch that is off by default ("0"). The name and description pass through FxnTr when
// the list is built, so they are given as plain Latin-1 literals.
TFxnTemplateVariableInfo boolSetting(const char* anId, const char* aName,
                                     const char* aDescription) {
    TFxnTemplateVariableInfo v;
    v.id = QString::fromLatin1(anId);
    v.kind = QStringLiteral("bool");
    v.default_ = QStringLiteral("0");
    v.name = FxnTr(aName);
    v.description = FxnTr(aDescription);
    return v;
}

}  // namespace

// ---- the engine-independent part ----------------------------------------------------------------

TFxnGeneratorPdf::TFxnGeneratorPdf() {
    // The six band helpers are obtained from the editor facade and handed back to it in the
    // destructor, which names the same six. A helper added to one list must be added to the other.
    TFxnEditor& facade = TFxnEditor::Instance();
    for (TRVReportHelper** r : {&FReportHeaderNormal, &FReportHeaderFirst, &FReportHeaderEven,
                                &FReportFooterNormal, &FReportFooterFirst, &FReportFooterEven})
        *r = facade.CreateTemporaryReportHelper();
}

TFxnGeneratorPdf::~TFxnGeneratorPdf() {
    TFxnEditor& facade = TFxnEditor::Instance();
    for (TRVReportHelper* r : {FReportHeaderNormal, FReportHeaderFirst, FReportHeaderEven,
                               FReportFooterNormal, FReportFooterFirst, FReportFooterEven})
        facade.DestroyTemporaryReportHelper(r);
}

void TFxnGeneratorPdf::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorBaseReport::AddCustomVariables(aVariableList);
    aVariableList.push_back(
        boolSetting("DoNotGenerateBkm", "Do not generate bookmarks",
                    "Do not generate any bookmarks in the PDF reader's bookmarks panel."));
}

// This list is the fallback for the "PdfFontEmbedExclude" value: PDFEngineUpdate joins it with
// commas and splits the result again, so a name here must not contain a comma or semicolon.
QStringList TFxnGeneratorPdf::GetDefaultFontExclusionList() {
    return {QStringLiteral("Arial"), QStringLiteral("Courier"), QStringLiteral("Courier New"),
            QStringLiteral("Times New Roman")};
}

// The value is looked up on the item of the current build; without a project the default is the
// answer. GeneratorInfo() is not callable on a const object, hence the cast. MetaInt and MetaBool
// work the same way.
QString TFxnGeneratorPdf::MetaText(const char* aKey, const QString& aDefault) const {
    IFxnGeneratorProject* p = Project();
    const QString build = const_cast<TFxnGeneratorPdf*>(this)->GeneratorInfo().GetCurrentBuildId();
    return p ? p->GetItemMetaStringValue(build, QString::fromLatin1(aKey), aDefault) : aDefault;
}

int TFxnGeneratorPdf::MetaInt(const char* aKey, int aDefault) const {
    IFxnGeneratorProject* p = Project();
    const QString build = const_cast<TFxnGeneratorPdf*>(this)->GeneratorInfo().GetCurrentBuildId();
    return p ? p->GetItemMetaIntValue(build, QString::fromLatin1(aKey), aDefault) : aDefault;
}

bool TFxnGeneratorPdf::MetaBool(const char* aKey, bool aDefault) const {
    IFxnGeneratorProject* p = Project();
    const QString build = const_cast<TFxnGeneratorPdf*>(this)->GeneratorInfo().GetCurrentBuildId();
    return p ? p->GetItemMetaBoolValue(build, QString::fromLatin1(aKey), aDefault) : aDefault;
}

// The engine is created before the base prepares the report, so a failed creation ends the build
// early. FEngineCreated records the outcome for DoFinishReport, which does nothing with the PDF
// unless it is set.
bool TFxnGeneratorPdf::DoBeforeCompile() {
    try {
        FEngineCreated = PDFEngineCreate();
        if (!FEngineCreated) return false;
        return TFxnGeneratorBaseReport::DoBeforeCompile();
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.DoBeforeCompile"));
        throw;
    }
}

// Copies the six band documents into their helpers and notes two facts about each band that save
// work per page: whether it shows page numbers, so its layout can't be reused, and whether it
// holds checkpoints or links, so the events pass has to visit it.
void TFxnGeneratorPdf::setupHeadersFooters() {
    try {
        const auto load = [](TRVReportHelper* aHelper, TRVEditor* aBand) {
            CopyDocument(aBand->Document(), aHelper->RichView());
        };
        // The second argument picks the variant: 0 the normal band, 1 the first page's, 2 the even
        // pages'.
        load(FReportHeaderNormal, BandFor(true, 0));
        load(FReportHeaderFirst, BandFor(true, 1));
        load(FReportHeaderEven, BandFor(true, 2));
        load(FReportFooterNormal, BandFor(false, 0));
        load(FReportFooterFirst, BandFor(false, 1));
        load(FReportFooterEven, BandFor(false, 2));
        // The notes describe the former content of the helpers, so they go before the new content
        // is examined.
        FBandLayouts.clear();
        for (TRVReportHelper* h : {FReportHeaderNormal, FReportHeaderFirst, FReportHeaderEven,
                                   FReportFooterNormal, FReportFooterFirst, FReportFooterEven}) {
            BandLayout& band = FBandLayouts[h];
            band.PageDependent = band.RaisesEvents = false;
            const TRVStyle* style = h->RichView().GetRVStyle();
            IterateRVItems_Forward(h->RichView(), [&](TCustomRVData& data, int itemNo) {
                TCustomRVItemInfo* item = data.GetItem(itemNo);
                band.PageDependent = band.PageDependent || item->StyleNo == rvsPageNumber ||
                                     item->StyleNo == rvsPageCount ||
                                     dynamic_cast<TFxnRVPageNumberItem*>(item) != nullptr;
                // An item with a style number below zero is no plain text, so its associated text
                // style is asked instead. That may be missing too, which is why the range is
                // checked before the style's Jump is read.
                const int textStyle =
                    item->StyleNo >= 0 ? item->StyleNo : item->GetAssociatedTextStyleNo();
                band.RaisesEvents =
                    band.RaisesEvents || item->Checkpoint || item->StyleNo == rvsHotPicture ||
                    item->StyleNo == rvsHotspot ||
                    (style && textStyle >= 0 && textStyle < int(style->TextStyles.size()) &&
                     style->TextStyles[size_t(textStyle)].Jump);
                // The walk goes on while either flag could still change; once both are set, the
                // remaining items can't alter the result.
                return !(band.PageDependent && band.RaisesEvents);
            });
        }
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.SetupHeadersFooters"));
        throw;
    }
}

// Draws header, footer and body of the current page in that order. With eventsOnly the same
// drawing is run just to raise the checkpoint and link events, untagged and without artifact
// marks. The current page number must be set before the call.
void TFxnGeneratorPdf::drawPdfPage(QPainter& aPainter, bool eventsOnly) {
    try {
        const TFxnReportPageGeometry g = PageGeometry();
        const int page = CurrentPageNumber();
        TRVDrawOptions options;
        options.EventsOnly = eventsOnly;
        // The body's content is tagged with its structure; headers, footers and their page
        // numbers are artifacts.
        options.Tagged = !eventsOnly;
        // The entries of the table of contents, made by the report, are the entries of a
        // contents element.
        options.TagParagraph = [](TCustomRVData& aData, int aFirst,
                                  std::vector<pagerecord::Mark::Step>& aPath) {
            const TCustomRVItemInfo* item = aData.GetItem(aFirst);
            // Entries are recognised by the tag of their first item; false leaves the path
            // untouched for other paragraphs.
            if (!item || !item->Tag.startsWith(QLatin1String("topiclink,"))) return false;
            // The key is the item's address shifted left with the low bit set, so an item at
            // 0x1000 gets 0x2001. The item is not null here, so the key can't equal 1, the key of
            // the TOC step.
            const uint64_t key = (uint64_t(quintptr(item)) << 1) | 1;
            // The TOC step carries the same key for each entry, while TOCI and P carry the entry's
            // own: the entries share one contents element and still stay apart.
            aPath.push_back({"TOC", 1});
            aPath.push_back({"TOCI", key});
            aPath.push_back({"P", key});
            return true;
        };
        pagerecord::TPageRecorder* recorder = pagerecord::RecorderOf(aPainter);
        const auto band = [&](TRVReportHelper* first, TRVReportHelper* even,
                              TRVReportHelper* normal, const QRect& area) {
            // Pages count from 0 here, so an odd index is an even printed page: index 0 takes the
            // first-page band, index 1 (page 2) the even band, index 2 (page 3) the normal one.
            TRVReportHelper* h = page == 0 ? first : page % 2 == 1 ? even : normal;
            if (h->RichView().ItemCount() == 0) return;
            BandLayout& layout = FBandLayouts[h];
            // Nothing of a band without checkpoints and links is wanted from the events pass.
            if (eventsOnly && !layout.RaisesEvents) return;
            // A band with page numbers is laid out for each page. Others keep their layout until
            // the total number of pages changes, so a fixed header in a 300-page report is
            // formatted once per band helper, not 300 times.
            if (layout.PageDependent || layout.LaidOutFor != TotalPageNumber()) {
                h->Init(DpiTarget(), g.Doc.width(), TotalPageNumber());
                // The band height of a million leaves the whole band on a single page, which is
                // why page 1 is the one drawn below.
                h->FormatNextPage(kBandHeight);
                layout.LaidOutFor = TotalPageNumber();
            }
            TRVDrawOptions bandOptions = options;
            // A band is kept out of the structure: its drawing is untagged and enclosed in an
            // artifact mark and an end mark. The two marks are added under the same condition, so
            // they stay paired.
            bandOptions.Tagged = false;
            if (recorder && !eventsOnly)
                recorder->AddMark({pagerecord::Mark::Artifact, {{"Pagination", 0}}, {}});
            h->DrawPageAt(aPainter, area.left(), area.top(), 1, bandOptions);
            if (recorder && !eventsOnly) recorder->AddMark({pagerecord::Mark::End, {}, {}});
        };
        band(FReportHeaderFirst, FReportHeaderEven, FReportHeaderNormal, g.Header);
        band(FReportFooterFirst, FReportFooterEven, FReportFooterNormal, g.Footer);
        // While a part is drawn, FBody is that part's own paginator and FBodyFirstPage the report
        // page it starts on; otherwise the whole report is used. The paginator counts from 1: with
        // FBodyFirstPage 10, report page 12 is its page 3 (12 - 10 + 1).
        TRVReportHelper* body = FBody ? FBody : FRVReport;
        body->DrawPageAt(aPainter, g.Doc.left(), g.Doc.top(), page - FBodyFirstPage + 1, options);
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.DrawPdfPage"));
        throw;
    }
}

// Connects the drawing events of the body and the six bands to this generator, or disconnects
// them. The body is FBody when one is set, so events must be unbound before FBody changes or its
// paginator is left with handlers.
void TFxnGeneratorPdf::bindEvents(bool on) {
    const TFxnReportPageGeometry g = PageGeometry();
    const auto bind = [&](TRVReportHelper* h, QPointF offset) {
        if (!on) {
            h->OnDrawCheckpoint = nullptr;
            h->OnDrawHyperlink = nullptr;
            return;
        }
        // The helper reports positions within its own area; adding the area's top left corner
        // gives positions on the page. A checkpoint at 30 in a body that starts at 100 lies at
        // 130.
        h->OnDrawCheckpoint = [this, offset](const QString& name, const QString& tag, double y) {
            DoOnDrawCheckpoints(name, tag, offset.y() + y);
        };
        h->OnDrawHyperlink = [this, offset](const QRectF& r, TCustomRVData* data, int item) {
            DoOnDrawHyperLinks(r.translated(offset), data, item);
        };
    };
    bind(FBody ? FBody : FRVReport, g.Doc.topLeft());
    for (TRVReportHelper* h : {FReportHeaderNormal, FReportHeaderFirst, FReportHeaderEven})
        bind(h, g.Header.topLeft());
    for (TRVReportHelper* h : {FReportFooterNormal, FReportFooterFirst, FReportFooterEven})
        bind(h, g.Footer.topLeft());
}

// Stores where a checkpoint was drawn. A tag that is a valid index names an entry already in
// FCheckpointList, which gets its page and position; any other tag adds a new entry. With ten
// entries, "3" updates the fourth, while "intro" or "12" adds one.
void TFxnGeneratorPdf::DoOnDrawCheckpoints(const QString& aName, const QString& aTag, double aY) {
    try {
        bool isIndex = false;
        const int index = aTag.toInt(&isIndex);
        TFxnGeneratorBaseReportCheckPoint* cp = nullptr;
        if (isIndex && index >= 0 && index < int(FCheckpointList.size())) {
            cp = FCheckpointList[size_t(index)].get();
            cp->Name = aName;
            // The list of drawn indexes is kept only while drawing in parts; drawInParts uses it
            // to tell which checkpoints belong to which page.
            if (FBody) FCheckpointsDrawn.push_back(size_t(index));
        } else {
            FCheckpointList.push_back(std::make_unique<TFxnGeneratorBaseReportCheckPoint>());
            cp = FCheckpointList.back().get();
            cp->Name = aName;
            if (FBody) FCheckpointsDrawn.push_back(FCheckpointList.size() - 1);
        }
        // Drawing a checkpoint again overwrites its place, so the last page it was drawn on
        // counts.
        cp->PageIndex = CurrentPageNumber();
        cp->PageTop = aY;
    } catch (const std::exception&) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.DoOnDrawCheckpoints"));
        // The failure costs this anchor only; the page goes on being drawn.
        Log(QStringLiteral("An error occurred while generating anchor %1.").arg(aName), ltWarning);
    }
}

// Collects a link found while drawing, with its area in page pixels and the page it lies on. The
// target is declared outside the try block so that the warning can name it.
void TFxnGeneratorPdf::DoOnDrawHyperLinks(const QRectF& aRect, TCustomRVData* aData, int anItemNo) {
    QString target, extras;
    try {
        if (!aData) return;
        TFxnEditorHelper::DoOnWriteHyperlink(*aData, anItemNo, target, extras);
        // Items without a target and script addresses make no link in the PDF.
        if (target.isEmpty() || RVIsScriptAddress(target)) return;
        const uint64_t key = RVTagKey(aData, anItemNo);
        // A leading "#" marks a target inside the document and is cut off: "#intro" is kept as a
        // link to the checkpoint "intro". Other targets are kept whole as addresses.
        if (target.startsWith(u'#'))
            FLinksToCheckpoints.push_back({aRect, target.mid(1), CurrentPageNumber(), key});
        else
            FLinksToInternet.push_back({aRect, CurrentPageNumber(), target, key});
    } catch (const std::exception&) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.DoOnDrawHyperLinks"));
        Log(QStringLiteral("An error occurred while generating link %1.").arg(target), ltWarning);
    }
}

// Runs the whole writing phase once the report is complete. From a started engine on, each failure
// caught here logs an error, destroys the engine, clears FEngineCreated and returns false, so the
// engine is not used again.
bool TFxnGeneratorPdf::DoFinishReport() {
    if (!TFxnGeneratorBaseReport::DoFinishReport()) return false;
    // Without an engine nothing below may run.
    if (!FEngineCreated) return false;
    try {
        // The settings go to the engine before it starts, because starting already adds the first
        // page and begins the output file.
        PDFEngineUpdate();
        if (!PDFEngineStart()) {
            DiagnosticLog(QStringLiteral("PDF Engine didn't start"));
            Log(QStringLiteral("An error occurred while starting the PDF generator. Make sure the "
                               "file is not already in use."),
                ltError);
            PDFEngineDestroy();
            FEngineCreated = false;
            return false;
        }
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.DoFinishReport"));
        throw;
    }
    try {
        setupHeadersFooters();
        Log(QStringLiteral("Building PDF report") + QStringLiteral("..."), ltInfo);
        // The page numbers in the table of contents are known only after a pagination. They are
        // then filled in, and since the new text can move lines, the report is paginated again.
        // With the table hidden one pass is enough.
        Paginate(QStringLiteral("Building page"));
        if (!SettingBool(QStringLiteral("HideToc"), false)) {
            UpdatePageNumbers();
            Paginate(QStringLiteral("Updating page"));
        }
        if (InParts()) {
            drawInParts();
        } else {
            const int pages = FRVReport->PagesCount();
            const TFxnReportPageGeometry g = PageGeometry();

            Log(QStringLiteral("Getting links and checkpoints information"), ltInfo);
            // The events of every page are collected before the first page is written, because a
            // link on an early page may lead to a checkpoint on a later one, and its page and
            // position are passed along with the link.
            recordPageEvents(0, pages);

            Log(QStringLiteral("Creating PDF pages") + QStringLiteral("..."), ltInfo);
            // What each page carries: its checkpoints and links, found by page.
            std::multimap<int, TFxnGeneratorBaseReportCheckPoint*> checkpointsOn;
            QHash<QString, TFxnGeneratorBaseReportCheckPoint*> byName;  // the first of a name
            for (const auto& cp : FCheckpointList) {
                checkpointsOn.emplace(cp->PageIndex, cp.get());
                // Names are compared in lower case and the first checkpoint keeps the name, so a
                // link to "Intro" finds "intro", and a later "INTRO" does not take its place.
                if (!byName.contains(cp->Name.toLower()))
                    byName.insert(cp->Name.toLower(), cp.get());
            }
            std::multimap<int, const TFxnGeneratorPdfLinkToCheckpoint*> linksOn;
            for (const TFxnGeneratorPdfLinkToCheckpoint& link : FLinksToCheckpoints)
                linksOn.emplace(link.PageIndex, &link);
            std::multimap<int, const TFxnGeneratorPdfLinkToInternet*> addressesOn;
            for (const TFxnGeneratorPdfLinkToInternet& link : FLinksToInternet)
                addressesOn.emplace(link.PageIndex, &link);
            for (int page = 0; page < pages; ++page) {
                Log(QStringLiteral("Creating page #") + QString::number(page), ltVolatile);
                SetCurrentPageNumber(page);
                // Starting the engine has already added the first page, so only later pages are
                // added here.
                if (page > 0) NewPage();
                if (QPainter* canvas = Canvas()) drawPdfPage(*canvas);
                EndPage();
                // Bookmarks and links carry no number for the page they lie on: they go to the
                // engine's current page. They must therefore be issued before the next NewPage.
                for (auto [it, end] = checkpointsOn.equal_range(page); it != end; ++it)
                    AddBookmark(*it->second);
                for (auto [it, end] = linksOn.equal_range(page); it != end; ++it)
                    if (const TFxnGeneratorBaseReportCheckPoint* target =
                            byName.value(it->second->CheckpointName.toLower()))
                        AddLinkToCheckpoint(target->PageIndex, target->Name, target->PageTop,
                                            it->second->Area, it->second->StructKey);
                for (auto [it, end] = addressesOn.equal_range(page); it != end; ++it)
                    AddLinkToInternet(it->second->URI, it->second->Area, it->second->StructKey);
            }
        }
        FRVReport->RichView().Clear();
        // The room the pages took goes back before the outline and the file's end are made.
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
        if (!SettingBool(QStringLiteral("DoNotGenerateBkm"), false)) {
            Log(QStringLiteral("Saving table of contents"), ltInfo);
            // The outline needs the document still open and the bookmarks of all pages already
            // issued, so it is made after the last page and before the engine stops.
            savePdfToc();
        }
        Log(QStringLiteral("Generating PDF file"), ltInfo);
        // Clearing errno first and reading it right after the stop ties the value to this write;
        // calls in between could change it and the message would give a wrong reason.
        errno = 0;
        const bool stopped = PDFEngineStop();
        const int error = errno;
        PDFEngineDestroy();
        FEngineCreated = false;
        if (!stopped)
            Log(QStringLiteral("An error occurred while generating the PDF documentation: %1.")
                    .arg(TFxnOutputGuard::WriteFailure(FileName(), error)),
                ltError);
        return stopped;
    } catch (const std::exception& e) {
        // Read before anything else in the handler, since the logging below may change errno.
        const int error = errno;
        // The exception may have come in the middle of a pass, with the handlers still bound.
        bindEvents(false);
        DiagnosticLog(QStringLiteral("PDF Generation Exception"));
        // A write that failed is told with the file and why (a full disk as such).
        const QString what = QString::fromUtf8(e.what());
        // An exception text that begins with "write:" is replaced by the reason taken from errno;
        // other texts are shown in quotation marks.
        Log(QStringLiteral("An error occurred while generating the PDF documentation: %1.")
                .arg(what.startsWith(QLatin1String("write:"))
                         ? TFxnOutputGuard::WriteFailure(FileName(), error)
                         : u'"' + what + u'"'),
            ltError);
        PDFEngineDestroy();
        FEngineCreated = false;
        return false;
    }
}

// Runs the events pass over the pages from aFirst up to, but not including, anEnd. Each page is
// drawn into a recorder of its own that is thrown away; what remains are the entries added to the
// checkpoint and link lists.
void TFxnGeneratorPdf::recordPageEvents(int aFirst, int anEnd) {
    const TFxnReportPageGeometry g = PageGeometry();
    bindEvents(true);
    for (int page = aFirst; page < anEnd; ++page) {
        Log(QStringLiteral("Processing page #") + QString::number(page), ltVolatile);
        // The event handlers stamp their entries with the current page number, so it has to be set
        // before the page is drawn.
        SetCurrentPageNumber(page);
        // Only the events: where checkpoints and links are, nothing drawn.
        pagerecord::TPageRecorder scratch(QSizeF(g.PageWidth, g.PageHeight), DpiTarget());
        QPainter painter(&scratch);
        drawPdfPage(painter, true);
    }
    bindEvents(false);
}

// Draws the report part by part, with one pass per page for both the picture and its events. Only
// the items of the part in hand need to be laid out, at the price of holding back each page's
// bookmarks and links until the following page is drawn.
void TFxnGeneratorPdf::drawInParts() {
    // The targets of links, the first checkpoint of each name in any case: the topics' (made
    // with the document), then the anchors in the order of the document, which is the order
    // they are drawn in. The writer finds a target on a later page by its name.
    const QHash<QString, QString> targets = TakeLinkTargets();
    const TFxnReportPageGeometry g = PageGeometry();
    Log(QStringLiteral("Getting links and checkpoints information"), ltInfo);
    Log(QStringLiteral("Creating PDF pages") + QStringLiteral("..."), ltInfo);
    // A part's items are freed once its pages are drawn: the document shrinks as the file grows.
    struct Sweep {
        // Parts address their items by position, so freed items leave empty slots in place during
        // the loop. The slots are removed only at the end, and by a destructor so that an
        // exception does not leave null items in the document.
        TFxnGeneratorPdf& g;
        ~Sweep() {
            g.FBodyFirstPage = 0;
            auto& items = g.FRVReport->RichView().Items;
            items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
        }
    } sweep{*this};
    for (size_t k = 0; k < Parts().size(); ++k) {
        const TPart& part = Parts()[k];
        // Entries before these positions were there before this part and are left alone; the part
        // works only on the tail of both vectors.
        const size_t linksFrom = FLinksToCheckpoints.size();
        const size_t addressesFrom = FLinksToInternet.size();
        // The positions noted per page below count from the start of this list, so it is emptied
        // for each part, not in between.
        FCheckpointsDrawn.clear();
        // The checkpoints and links are found while the pages are drawn. A page's bookmarks
        // and links go to the writer once the next page is drawn: a checkpoint drawn again
        // there is bookmarked on the later page. The links are then dropped: the vectors hold
        // those of two pages at most.
        struct Drawn {
            int page = -1;
            size_t checkpoints = 0;  // where its checkpoints start
        } last;
        size_t linksEnd = linksFrom, addressesEnd = addressesFrom;  // the last page's links end
        const auto writeEvents = [&](const Drawn& d, size_t checkpointsEnd) {
            // Takes the checkpoints drawn from this page's start up to the next page's start: with
            // starts 3 and 7, the entries 3 to 6.
            std::vector<size_t> on(FCheckpointsDrawn.begin() + ptrdiff_t(d.checkpoints),
                                   FCheckpointsDrawn.begin() + ptrdiff_t(checkpointsEnd));
            // Sorting the indexes and dropping repeats bookmarks a checkpoint once even if it was
            // drawn several times on the page, in the order of the checkpoint list.
            std::sort(on.begin(), on.end());
            on.erase(std::unique(on.begin(), on.end()), on.end());
            // A checkpoint drawn on page 7 and again on page 8 already has page index 8 when page
            // 7 is written out, so it is passed over now and bookmarked with page 8.
            for (size_t i : on)
                if (FCheckpointList[i]->PageIndex == d.page) AddBookmark(*FCheckpointList[i]);
            for (size_t i = linksFrom; i < linksEnd; ++i) {
                const TFxnGeneratorPdfLinkToCheckpoint& link = FLinksToCheckpoints[i];
                // The lookup gives the name as its first checkpoint spells it. A link whose target
                // is not in the table is left out. The page -1 and position 0 passed along are
                // placeholders, as the target may not be drawn yet.
                const QString target = targets.value(link.CheckpointName.toLower());
                if (!target.isEmpty())
                    AddLinkToCheckpoint(-1, target, 0, link.Area, link.StructKey);
            }
            for (size_t i = addressesFrom; i < addressesEnd; ++i)
                AddLinkToInternet(FLinksToInternet[i].URI, FLinksToInternet[i].Area,
                                  FLinksToInternet[i].StructKey);
            // Only the written page's links go; those of the page just drawn move to the front of
            // the tail. With linksFrom 0, linksEnd 3 and five links, the last two end up at
            // positions 0 and 1.
            FLinksToCheckpoints.erase(FLinksToCheckpoints.begin() + ptrdiff_t(linksFrom),
                                      FLinksToCheckpoints.begin() + ptrdiff_t(linksEnd));
            FLinksToInternet.erase(FLinksToInternet.begin() + ptrdiff_t(addressesFrom),
                                   FLinksToInternet.begin() + ptrdiff_t(addressesEnd));
        };
        // The pages of a paginator, the first of them the part's page aFirst (from 0).
        const auto drawPages = [&](TRVReportHelper& h, int aFirst) {
            FBody = &h;
            // Turns a page of the part into a page of the report, which is what page numbers, band
            // choice and checkpoints go by.
            FBodyFirstPage = part.FirstPage + aFirst;
            const int first = FBodyFirstPage, end = first + h.PagesCount();
            // The paginator goes after the call, whatever happens: nothing is left bound to it.
            struct Release {
                TFxnGeneratorPdf& g;
                ~Release() {
                    // Unbinding comes first because it acts on FBody; with FBody already cleared
                    // it would act on the report's own paginator.
                    g.bindEvents(false);
                    g.FBody = nullptr;
                }
            } release{*this};
            bindEvents(true);
            for (int page = first; page < end; ++page) {
                Log(QStringLiteral("Creating page #") + QString::number(page), ltVolatile);
                SetCurrentPageNumber(page);
                // The count is taken before the page is drawn, so this page's checkpoints start
                // exactly there.
                const Drawn drawn{page, FCheckpointsDrawn.size()};
                if (QPainter* canvas = Canvas()) drawPdfPage(*canvas);
                // The former page's events are written after this page is drawn, when a checkpoint
                // drawn again has its new page, and before NewPage, while the engine's current
                // page is still the former one.
                if (last.page >= 0) writeEvents(last, drawn.checkpoints);
                // This page's links now start where the last page's did.
                linksEnd = FLinksToCheckpoints.size();
                addressesEnd = FLinksToInternet.size();
                // The page was already painted on the canvas; adding the engine's page only now is
                // possible because the painting reaches the engine in EndPage.
                if (page > 0) NewPage();
                EndPage();
                last = drawn;
            }
        };
        const std::vector<int>& starts = part.PageStarts;
        // Drawing in runs needs one start entry for each page, since the starts are indexed by
        // page number below. Otherwise the part is drawn in one go.
        if (!part.IsPacked() && DrawnCompact(part) && int(starts.size()) == part.Pages) {
            // A long part a few pages at a time: only their items are laid out, each run of
            // pages from a page that paginates alone (its items are freed once drawn). Where
            // no page starts so for long, the rest is drawn from a compact layout.
            const int run = std::max(1, PagesLaidOutWhole());
            for (int from = 0; from < part.Pages;) {
                // The run is extended until a page that has a start of its own, or the part's end.
                // With a run of 4 and no start for page 4 but 37 for page 5, the run covers pages
                // 0 to 4 and the items from 0 to 37.
                int to = std::min(part.Pages, from + run);
                while (to < part.Pages && starts[size_t(to)] < 0) ++to;
                // A stretch of more than four runs counts as too long to lay out whole: with a run
                // of 4, from 17 pages on the rest of the part is taken at once in compact form.
                const bool compact = to - from > 4 * run;
                if (compact) to = part.Pages;
                // Starts are counted from the part's first item, so the end of the last run is the
                // part's length, not its end position in the document.
                const int itemsEnd = to < part.Pages ? starts[size_t(to)] : part.End - part.First;
                WithPartItems(k, starts[size_t(from)], itemsEnd, compact, [&](TRVReportHelper& h) {
                    // Page numbers and the table of contents rest on the part's earlier
                    // pagination. A run that comes out with another number of pages would shift
                    // everything after it, so the build is stopped by the exception instead.
                    if (h.PagesCount() != to - from)
                        throw std::logic_error("the pages of a run differ from the part's");
                    drawPages(h, from);
                });
                from = to;
                // What the run's items, layout and pages took goes back to the system: the
                // next run's would otherwise come on top of it.
#if defined(__GLIBC__)
                malloc_trim(0);
#endif
            }
        } else {
            WithPart(
                k, true, [&](TRVReportHelper& h) { drawPages(h, 0); }, false);
        }
        // The last page has no following page to trigger its writing, so its bookmarks and links
        // go out here, before the next part adds a page.
        if (last.page >= 0) writeEvents(last, FCheckpointsDrawn.size());
        // Cuts both vectors back to their length before the part, and the lines after give back
        // the room they had grown to.
        FLinksToCheckpoints.resize(linksFrom);
        FLinksToInternet.resize(addressesFrom);
        FLinksToCheckpoints.shrink_to_fit();
        FLinksToInternet.shrink_to_fit();
    }
}

// Builds the reader's outline from the topic checkpoints that are visible in the table of
// contents. A parent is found only if it stands before its children in the list; a child whose
// parent has no entry, for example because it is hidden, goes to the top level.
void TFxnGeneratorPdf::savePdfToc() {
    try {
        // Topic checkpoints by name, once they have an entry.
        QHash<QString, TFxnGeneratorBaseReportCheckPoint*> entered;
        for (const auto& cp : FCheckpointList) {
            if (!cp->IsTopicCheckPoint || !cp->VisibleInToc) continue;
            AddOutlineEntry(*cp, entered.value(cp->ParentCheckpointName));
            // The first entry of a name stays the parent for children that refer to that name.
            if (cp->AssociatedPdfOutline && !entered.contains(cp->Name))
                entered.insert(cp->Name, cp.get());
        }
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdf.SavePdfToc"));
        throw;
    }
}

// ---- the build on the program's own writer ------------------------------------------------------

struct TFxnGeneratorPdfWriter::Page {
    // Members are destroyed in reverse order, so the painter ends before the recorder it paints on
    // goes. Keep this order of declaration.
    std::unique_ptr<pagerecord::TPageRecorder> Recorder;
    std::unique_ptr<QPainter> Painter;
};

// The writer's steps and the lines they leave for the build's log (a warning) or the diagnostic
// log, written by the build's thread.
class TFxnGeneratorPdfWriter::EngineThread : public PdfStepThread {
public:
    // The steps of a few pages wait at most (a page's record and its links each).
    EngineThread() : PdfStepThread(8) {}

    // Steps on the engine's thread leave their messages here instead of logging themselves. The
    // lock is needed because the build's thread may be taking the notes at the same moment.
    void Note(bool isDiagnostic, const QString& aText) {
        std::lock_guard<std::mutex> lock(notesMutex_);
        notes_.push_back({isDiagnostic, aText});
    }

    std::vector<std::pair<bool, QString>> TakeNotes() {
        std::lock_guard<std::mutex> lock(notesMutex_);
        // Empties the list while locked and hands the lines out, so each is logged once and the
        // logging itself runs without the lock.
        return std::exchange(notes_, {});
    }

private:
    std::mutex notesMutex_;
    std::vector<std::pair<bool, QString>> notes_;
};

// Only collects the step. Nothing runs until postSteps, so the small steps of a page travel to the
// engine's thread as one batch.
void TFxnGeneratorPdfWriter::post(std::function<void()> aStep) {
    FSteps.push_back(std::move(aStep));
}

// Sends the collected steps as one batch that runs them in the order they were posted. The thread
// is made with the first batch, and notes left by earlier batches are logged on the way.
void TFxnGeneratorPdfWriter::postSteps() {
    if (FSteps.empty()) return;
    if (!FEngineThread) FEngineThread = std::make_unique<EngineThread>();
    logStepWarnings();
    // The exchange moves the steps into the batch and leaves FSteps empty for the next page, so
    // the two threads do not share the vector.
    FEngineThread->Post([steps = std::exchange(FSteps, {})] {
        for (const std::function<void()>& step : steps) step();
    });
}

// Sends what is still collected and waits for the engine's thread to finish it. After that the
// build's thread may work on the document itself, until it posts steps again.
void TFxnGeneratorPdfWriter::sync() {
    postSteps();
    if (!FEngineThread) return;
    FEngineThread->Sync();
    logStepWarnings();
}

void TFxnGeneratorPdfWriter::logStepWarnings() {
    if (!FEngineThread) return;
    for (const auto& [isDiagnostic, text] : FEngineThread->TakeNotes()) {
        if (isDiagnostic)
            DiagnosticLog(text);
        else
            Log(text, ltWarning);
    }
}

TFxnGeneratorPdfWriter::TFxnGeneratorPdfWriter() : FPage(std::make_unique<Page>()) {}

TFxnGeneratorPdfWriter::~TFxnGeneratorPdfWriter() {
    // The thread ends first, because its steps use the document and the output file. Then the
    // painter goes before its recorder.
    FEngineThread.reset();
    FSteps.clear();
    FPage->Painter.reset();
    FPage->Recorder.reset();
    // A file still open is left unwritten: the target keeps its former content.
    if (FFileStream) FFileStream->cancelWriting();
}

void TFxnGeneratorPdfWriter::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    TFxnGeneratorPdf::AddCustomVariables(aVariableList);
    aVariableList.push_back(boolSetting(
        "UseUniscribe", "Use Windows Uniscribe API",
        "Could produce better results for some Middle-East and Asian languages, but slower."));
}

double TFxnGeneratorPdfWriter::toPoints(double aPixels) const {
    // A PDF point is 1/72 inch: at 96 pixels per inch, 96 pixels become 72 points.
    return aPixels * 72.0 / DpiTarget();
}

// Reads the build's encryption settings. A null result means an unencrypted document, either
// because encryption is off or because no owner password is set, which is told by a warning.
std::unique_ptr<TPdfEncryption> TFxnGeneratorPdfWriter::GetEncryptionObject() {
    try {
        if (!MetaBool("PdfEncrypted", false)) return nullptr;
        const QString owner = MetaText("PdfOwnerPwd", QString());
        const QString user = MetaText("PdfUserPwd", QString());
        if (owner.isEmpty()) {
            Log(QStringLiteral("An owner password is required for encrypted PDF documents. "
                               "Generating an unencrypted document instead."),
                ltWarning);
            return nullptr;
        }
        // Level 0 selects the 40-bit key; every other number, the default 1 included, selects 128
        // bits.
        const TPdfEncryptionLevel level =
            MetaInt("PdfEncryptionLevel", 1) == 0 ? elRC4_40 : elRC4_128;
        TPdfEncryptionPermissions permissions = 0;
        const std::pair<const char*, TPdfEncryptionPermission> keys[] = {
            {"PdfPermPrint", epPrinting},
            {"PdfPermModify", epGeneralEditing},
            {"PdfPermCopy", epContentCopy},
            {"PdfPermAnnotation", epAuthoringComment},
            {"PdfPermFormFill", epFillingForms},
            {"PdfPermAccessibility", epContentExtraction},
            {"PdfPermDocAssembly", epDocumentAssembly},
            {"PdfPermHighResPrint", epPrintingHighResolution},
        };
        // A permission counts as granted unless the build switches it off, so a build without any
        // of these values grants all eight.
        for (const auto& [key, permission] : keys)
            if (MetaBool(key, true)) permissions |= PdfPermission(permission);
        return TPdfEncryption::New(level, user, owner, permissions);
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdfWriter.GetEncryptionObject"));
        throw;
    }
}

bool TFxnGeneratorPdfWriter::PDFEngineCreate() {
    try {
        // The options are asked only when the container is built and has them registered, so the
        // build also runs without that service. The setting changes nothing but this message.
        container::Container& c = container::ServiceLocator::global();
        if (c.isBuilt() && c.isRegistered<IFxnCliOptionsSettings>() &&
            c.resolve<IFxnCliOptionsSettings>().GetPdfGeneratorUseLegacy())
            Log(QStringLiteral("The legacy PDF engine is not available: the built-in PDF writer "
                               "is used."),
                ltInfo);
        // Encryption is handed over at construction, so its settings are read here and not with
        // the others in PDFEngineUpdate.
        FPDFEngine = std::make_unique<TPdfDocument>(true, 0, false, GetEncryptionObject());
        // Tagged: assistive technology reads the structure of the topics, in reading order.
        FPDFEngine->SetTagged(true);
        // The editor and the report both measure in target pixels, the unit toPoints converts
        // from; another density in either would put text and links at the wrong scale.
        FRVEditor->Document().RootProperties.DocumentPixelsPerInch = DpiTarget();
        FRVReport->RichView().RootProperties.DocumentPixelsPerInch = DpiTarget();
        return true;
    } catch (const std::exception& e) {
        LogException(e);
        FPDFEngine.reset();
        return false;
    }
}

// Takes the engine down in the order of dependence: the thread first, as its steps use the
// document, then steps never sent, then painter, recorder and document. The output file is not
// touched; if it is still open, the destructor cancels it.
bool TFxnGeneratorPdfWriter::PDFEngineDestroy() {
    try {
        FEngineThread.reset();
        FSteps.clear();
        FBookmarkNames.clear();
        FPage->Painter.reset();
        FPage->Recorder.reset();
        FPDFEngine.reset();
        return true;
    } catch (const std::exception& e) {
        LogException(e);
        return false;
    }
}

// Hands the page size, document information, viewer settings and font rules to the engine. It has
// to run between PDFEngineCreate and PDFEngineStart, since the first page is added at the start
// and takes the default size set here.
void TFxnGeneratorPdfWriter::PDFEngineUpdate() {
    try {
        TPdfDocument& d = *FPDFEngine;
        d.SetUseUniscribe(SettingBool(QStringLiteral("UseUniscribe"), false));
        const TFxnReportPageGeometry g = PageGeometry();
        // Page sizes are rounded to whole points: a page 794 pixels wide at 96 per inch is 595.5
        // points and becomes 596.
        d.SetDefaultPageWidth(int(std::lround(toPoints(g.PageWidth))));
        d.SetDefaultPageHeight(int(std::lround(toPoints(g.PageHeight))));
        TPdfInfo& info = *d.Info();
        info.SetCreator(QStringLiteral("Folionix ") + QCoreApplication::applicationVersion());
        if (TmodDataConnection* c = Connection()) {
            info.SetAuthor(c->Projects().GetProjectAuthor());
            info.SetTitle(c->Projects().GetProjectTitle());
            info.SetSubject(c->Projects().GetProjectSummary());
        }
        const QDateTime now = QDateTime::currentDateTime();
        info.SetCreationDate(now);
        info.SetModDate(now);
        // Any number without a case of its own, like the default 1, gives one continuous column.
        switch (MetaInt("PdfPageLayout", 1)) {
            case 0:
                d.Root()->SetPageLayout(plSinglePage);
                break;
            case 2:
                d.Root()->SetPageLayout(plTwoColumnLeft);
                break;
            case 3:
                d.Root()->SetPageLayout(plTwoColumnRight);
                break;
            default:
                d.Root()->SetPageLayout(plOneColumn);
        }
        // Unlisted numbers open the document without a side panel, which is also the default.
        switch (MetaInt("PdfPageMode", 0)) {
            case 1:
                d.Root()->SetPageMode(pmUseOutlines);
                break;
            case 2:
                d.Root()->SetPageMode(pmUseThumbs);
                break;
            case 3:
                d.Root()->SetPageMode(pmFullScreen);
                break;
            default:
                d.Root()->SetPageMode(pmUseNone);
        }
        TPdfViewerPreferences preferences = 0;
        const std::pair<const char*, TPdfViewerPreference> keys[] = {
            {"PdfCenterWindow", vpCenterWindow}, {"PdfFitWindow", vpFitWindow},
            {"PdfHideMenu", vpHideMenubar},      {"PdfHideToolbar", vpHideToolbar},
            {"PdfHideWindowUI", vpHideWindowUI},
        };
        // The enumeration gives the position of a bit, not the bit, hence the shift. These
        // settings are off unless the build switches them on.
        for (const auto& [key, preference] : keys)
            if (MetaBool(key, false)) preferences |= 1u << preference;
        d.Root()->SetViewerPreference(preferences);
        // Viewers show the document's title rather than its file name, and assistive technology
        // reads the text in the project's language.
        TPdfDictionary* catalog = d.Root()->Data();
        // The dictionary is added only if the preferences set above did not make one; a fresh one
        // in its place would lose them.
        if (!catalog->PdfDictionaryByName("ViewerPreferences"))
            catalog->AddItem("ViewerPreferences",
                             std::make_unique<TPdfDictionary>(catalog->ObjectMgr()));
        catalog->PdfDictionaryByName("ViewerPreferences")
            ->AddItem("DisplayDocTitle", std::make_unique<TPdfBoolean>(true));
        if (TmodDataConnection* c = Connection()) {
            const QString lang = c->Projects().GetProjectLanguageCodeAsHtml(true).trimmed();
            // Without a language code the entry is left out instead of being written empty.
            if (!lang.isEmpty()) catalog->AddItem("Lang", std::make_unique<TPdfTextString>(lang));
        }
        // Only values below 1 turn compression off; 1, 2 and 3 all give the same Flate method.
        d.SetCompressionMethod(MetaInt("PdfCompressionLevel", 3) < 1 ? cmNone : cmFlateDecode);
        const int embed = MetaInt("PdfFontEmbed", 1);
        // 0 embeds no fonts, 1 embeds them, and 2 additionally asks for whole fonts.
        d.SetEmbeddedTTF(embed != 0);
        d.SetEmbeddedWholeTTF(embed == 2);
        d.EmbeddedWholeTTFForce() = {QStringLiteral("Symbol"), QStringLiteral("Wingdings"),
                                     QStringLiteral("Webdings")};
        const QString exclude =
            MetaText("PdfFontEmbedExclude", GetDefaultFontExclusionList().join(u','));
        // The list is cleared first so that only the names given here are excluded. They may be
        // separated by commas, semicolons or line breaks, and blank ones are skipped: "Arial;
        // ,Courier" gives Arial and Courier.
        d.EmbeddedTTFIgnore().clear();
        for (const QString& name :
             exclude.split(QRegularExpression(QStringLiteral("[,;\\r\\n]")), Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty()) d.EmbeddedTTFIgnore() << name.trimmed();
    } catch (...) {
        DiagnosticLog(QStringLiteral("TFxnGeneratorPdfWriter.PDFEngineUpdate"));
        throw;
    }
}

// Opens a fresh recorder of the page's size for the next page. The old painter has to end before
// its recorder is replaced, as it still paints on it.
void TFxnGeneratorPdfWriter::startCanvas() {
    const TFxnReportPageGeometry g = PageGeometry();
    FPage->Painter.reset();
    FPage->Recorder =
        std::make_unique<pagerecord::TPageRecorder>(QSizeF(g.PageWidth, g.PageHeight), DpiTarget());
    FPage->Painter = std::make_unique<QPainter>(FPage->Recorder.get());
}

bool TFxnGeneratorPdfWriter::PDFEngineStart() {
    try {
        // QSaveFile writes to a temporary file and replaces the target on commit, so a build that
        // fails leaves the former PDF as it was.
        FFileStream = std::make_unique<QSaveFile>(FileName());
        // With the fallback on, Qt would write straight into the target where no temporary file
        // can be made, and cancelling could no longer keep the old content. This way opening fails
        // and DoFinishReport reports it.
        FFileStream->setDirectWriteFallback(false);
        if (!FFileStream->open(QIODevice::WriteOnly)) {
            FFileStream.reset();
            return false;
        }
        // Writing to the stream is begun before the first page is added, so that finished pages
        // can be flushed to the file as the build goes on.
        FPDFEngine->SaveToStreamDirectBegin(FFileStream.get());
        FPDFEngine->AddPage();
        startCanvas();
        return true;
    } catch (const std::exception& e) {
        LogException(e);
        if (FFileStream) FFileStream->cancelWriting();
        FFileStream.reset();
        return false;
    }
}

// Completes the file and puts it in place. The result is false when the closing steps throw or the
// commit fails, and DoFinishReport then reads errno for the reason.
bool TFxnGeneratorPdfWriter::PDFEngineStop() {
    try {
        // Steps may still be waiting, among them the last page's bookmarks and links; the file
        // must not be ended before they have run.
        sync();
        // EndPage opens a new canvas after the last page too; it was never drawn to and is dropped
        // here.
        FPage->Painter.reset();
        FPDFEngine->SaveToStreamDirectEnd();
        const bool ok = FFileStream && files::CommitSaveFile(*FFileStream);
        FFileStream.reset();
        return ok;
    } catch (const std::exception& e) {
        LogException(e);
        if (FFileStream) FFileStream->cancelWriting();
        FFileStream.reset();
        return false;
    }
}

QPainter* TFxnGeneratorPdfWriter::Canvas() {
    // The painter belongs to the current page and is replaced by EndPage, so the pointer must be
    // fetched anew for each page.
    return FPage->Painter.get();
}

void TFxnGeneratorPdfWriter::NewPage() {
    // Queued like the rest, so that the page is added after the former page's links and before the
    // new page's content.
    post([this] { FPDFEngine->AddPage(); });
}

// Closes the painted page and passes it on. What was queued since the last call, such as the
// former page's links and the new page, goes out in the same batch as this page's content, and the
// build's thread can start painting the next page at once.
void TFxnGeneratorPdfWriter::EndPage() {
    // The painter must end before the record is taken from its recorder.
    FPage->Painter.reset();
    // The step is kept in a std::function, which needs captures it can copy; the shared pointer
    // lets the page's record be shared instead of copied.
    auto record = std::make_shared<pagerecord::TPageRecord>(FPage->Recorder->Take());
    post([this, record] {
        RenderMetaFile(*FPDFEngine->Canvas(), *record, 1, 0, 0, 0, tpSetTextJustification, 99, 101,
                       tcClipReference);
        // The flush follows the rendering in the same step, so the page's content is complete when
        // it is written out.
        FPDFEngine->SaveToStreamDirectPageFlush();
    });
    postSteps();
    startCanvas();
}

void TFxnGeneratorPdfWriter::AddBookmark(TFxnGeneratorBaseReportCheckPoint& aCheckpoint) {
    const QString name = aCheckpoint.Name;
    // The engine's bookmarks are the names kept here: the first of each name.
    if (name.isEmpty() || FBookmarkNames.contains(name)) {
        Log(QStringLiteral("Anchor with name \"%1\" already exists or is invalid").arg(name),
            ltWarning);
        return;
    }
    FBookmarkNames.insert(name);
    // PDF heights run from the bottom of the page: a checkpoint 123 pixels down a page of 1123 is
    // 1000 pixels up, which is 750 points at 96 per inch.
    const double top = toPoints(PageGeometry().PageHeight - aCheckpoint.PageTop);
    post([this, name, top] {
        try {
            FPDFEngine->CreateBookMark(top, name);
        } catch (const std::exception&) {
            // A failure is noted for both logs and not thrown on, so only this anchor is missing
            // and the batch goes on.
            FEngineThread->Note(true, QStringLiteral("TFxnGeneratorPdfWriter.AddBookmark"));
            FEngineThread->Note(
                false, QStringLiteral("Couldn't create the anchor named \"%1\"").arg(name));
        }
    });
}

namespace {

// A rectangle of target pixels (rounded to whole pixels) in PDF units of a page.
TPdfRect pdfRect(const QRectF& anArea, double aPageHeight, double aPointsPerPixel) {
    // Pixels are rounded before scaling and heights are turned to run from the bottom. On a page
    // 1000 pixels high at 0.75 points per pixel, a top of 100.4 becomes 100 and then 675, and a
    // bottom of 120 becomes 660, so Top is the larger number.
    const double left = std::lround(anArea.left()), top = std::lround(anArea.top());
    const double right = std::lround(anArea.right()), bottom = std::lround(anArea.bottom());
    TPdfRect r;
    r.Left = float(left * aPointsPerPixel);
    r.Right = float(right * aPointsPerPixel);
    r.Top = float((aPageHeight - top) * aPointsPerPixel);
    r.Bottom = float((aPageHeight - bottom) * aPointsPerPixel);
    return r;
}

}  // namespace

// The target's page and position are not used: the link is made by name, so it can be written
// before its target has been drawn.
void TFxnGeneratorPdfWriter::AddLinkToCheckpoint(int, const QString& aCheckpointName, double,
                                                 const QRectF& anArea, uint64_t aStructKey) {
    postLink(anArea, QStringLiteral("TFxnGeneratorPdf.WriteLinksToCheckpointsForCurrentPage"),
             [this, aCheckpointName, aStructKey](const TPdfRect& rect) {
                 FPDFEngine->CreateLink(rect, aCheckpointName, abSolid, 0, aStructKey);
             });
}

void TFxnGeneratorPdfWriter::AddLinkToInternet(const QString& anUri, const QRectF& anArea,
                                               uint64_t aStructKey) {
    postLink(anArea, QStringLiteral("TFxnGeneratorPdf.WriteLinksToInternetForCurrentPage"),
             [this, anUri, aStructKey](const TPdfRect& rect) {
                 FPDFEngine->CreateHyperLink(rect, anUri, abSolid, 0, aStructKey);
             });
}

// A link of this page made on the engine's thread, a failure noted under aStep.
void TFxnGeneratorPdfWriter::postLink(const QRectF& anArea, const QString& aStep,
                                      std::function<void(const TPdfRect&)> aMake) {
    // The rectangle is worked out here, on the build's thread, so the step does not have to ask
    // for the page geometry while the build has moved on.
    const TPdfRect rect = pdfRect(anArea, PageGeometry().PageHeight, 72.0 / DpiTarget());
    post([this, rect, aStep, make = std::move(aMake)] {
        try {
            make(rect);
        } catch (...) {
            // The note names the place for the diagnostic log, and the exception is passed on:
            // unlike a bookmark's, a link's failure is not swallowed in its step.
            FEngineThread->Note(true, aStep);
            throw;
        }
    });
}

void TFxnGeneratorPdfWriter::AddOutlineEntry(TFxnGeneratorBaseReportCheckPoint& aCheckpoint,
                                             TFxnGeneratorBaseReportCheckPoint* aParent) {
    // The outline is built directly on the build's thread and looks up the bookmarks that queued
    // steps create, so those steps must have finished first.
    sync();
    TPdfOutlineEntry* parent = aParent && aParent->AssociatedPdfOutline
                                   ? aParent->AssociatedPdfOutline
                                   : FPDFEngine->OutlineRoot();
    TPdfOutlineEntry* entry = parent->AddChild(-1);
    entry->Title = aCheckpoint.Title;
    entry->Level = parent->Level + 1;
    // A checkpoint without a bookmark still gets its entry, so its children have a parent, but the
    // entry has no destination to jump to.
    const auto it = FPDFEngine->fBookMarks.find(aCheckpoint.Name);
    if (it != FPDFEngine->fBookMarks.end()) entry->Dest = it->second;
    // Lets savePdfToc see that the entry exists and use it as a parent. The entry hangs in the
    // engine's outline, so the pointer is good only while the engine lives.
    aCheckpoint.AssociatedPdfOutline = entry;
}

// Gives a factory, so each build gets a writer of its own.
TFxnGeneratorBase::TFxnGeneratorClass GetPdfGeneratorClass() {
    return [] { return std::make_unique<TFxnGeneratorPdfWriter>(); };
}

}  // namespace fxn
