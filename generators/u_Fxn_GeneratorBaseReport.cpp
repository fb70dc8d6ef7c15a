/*
 * Builds a paged report: a cover, a table of contents and the project's topics are assembled in
 * FRVEditor's document, moved to FRVReport and laid out page by page. DoBeforeCompile, DoCompile
 * and DoAfterCompile run in that order, with FBeforeOk stopping the later two when preparation
 * failed. A document can be cut at page breaks into FParts, whose items are held live or packed
 * into a store, so that a part is laid out on its own and dropped. Paginate finds the page of the
 * topic checkpoints, and UpdatePageNumbers then writes those pages into the contents, so it has to
 * come after a pagination.
 */
#include "generators/u_Fxn_GeneratorBaseReport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <set>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsEx.h"
#include "data/client/Fxn.Data.TopicsMeta.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "pdf/PdfObjects.h"
#include "pdf/PdfPipeline.h"
#include "platform/container/Container.h"
#include "richtext/RVFStream.h"
#include "richtext/RVItemWalk.h"
#include "richtext/RVNumbering.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVReportHelper.h"
#include "templates/u_Cli_Templates_Report.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Topic checkpoints are named with this prefix and the topic's help id; Paginate and
// UpdatePageNumbers tell them from other anchors by it, so names must be built the same way
// everywhere.
const QString kTopicPrefix = QStringLiteral("_topic_");
// A switch for the whole process: when off, DoCompile sets nothing aside and makeParts leaves the
// document undivided.
bool gPartsAllowed = true;
// Starts the Tag of a contents page number that is still to be filled in; the topic id follows it.
// UpdatePageNumbers cuts the id out and then replaces the tag.
const QString kPagePrefix = QStringLiteral("P#");
constexpr int kMaxLevel = 9;

// Name and description are translated here, while aDefault is stored as given, so a default that
// is shown to users has to be translated by the caller.
TFxnTemplateVariableInfo setting(const QString& anId, const char* aName, const QString& aKind,
                                 const QString& aDefault, const char* aDescription) {
    TFxnTemplateVariableInfo v;
    v.id = anId;
    v.kind = aKind;
    v.default_ = aDefault;
    v.name = FxnTr(aName);
    v.description = FxnTr(aDescription);
    return v;
}

// Topics are added until the document holds this many items before what was added may be set
// aside as parts: enough to make the steps on it cheap, few enough to keep memory small.
constexpr int kItemsSetAside = 2048;
// The threshold in force, which SetItemsBeforeSetAside can lower or raise.
int gItemsSetAside = kItemsSetAside;

// The pages of a part whose layout is kept whole while it is drawn: memory holds the shaped
// lines of that many pages at most.
constexpr int kWholeLayoutPages = 16;
// The limit in force; DrawnCompact compares a part's page count with it, so 0 makes a part with
// pages compact.
int gWholeLayoutPages = kWholeLayoutPages;

// The shaped words the parts share before they are dropped (about a megabyte): a project's
// common words stay shaped from part to part, its rarer ones go now and then.
constexpr size_t kSharedWords = 4096;

// What reaches across a page break or needs the page's number: a document holding one is laid
// out whole.
bool reachesOtherPages(TCustomRVItemInfo& anItem) {
    const int kind = anItem.StyleNo;
    if (kind == rvsFootnote || kind == rvsEndnote || kind == rvsSidenote || kind == rvsTextBox ||
        kind == rvsPageNumber || kind == rvsPageCount ||
        dynamic_cast<TFxnRVPageNumberItem*>(&anItem))
        return true;
    // An object aligned to a side has text flowing beside it, so its place depends on more than
    // its own paragraph; it rules out splitting just as a note does.
    const auto* r = dynamic_cast<const TRVRectItemInfo*>(&anItem);
    return r && (r->VAlign == rvvaLeft || r->VAlign == rvvaRight);
}

// Tables and breaks form blocks by themselves: partStarts begins a block at one, and at the item
// after one, even when that item is not marked as a paragraph start.
bool isSolid(const TCustomRVItemInfo& anItem) {
    return anItem.StyleNo == rvsTable || anItem.StyleNo == rvsBreak;
}

// Whether the block starting at aFirst is kept with the one after it.
bool keptWithNext(const TCustomRVItemInfo& aFirst, const TRVStyle& aStyle) {
    if (aFirst.GetPageBreak() == rvipbKeepWithNext) return true;
    // A table or break is judged by its own page break setting; the options of its paragraph style
    // are not consulted.
    if (isSolid(aFirst)) return false;
    const int para = aFirst.ParaNo;
    // A paragraph number outside the style sheet counts as kept with the next block, the cautious
    // answer: no part is started after it.
    return para < 0 || para >= int(aStyle.ParaStyles.size()) ||
           aStyle.ParaStyles[size_t(para)].Options.Has(rvpaoKeepWithNext);
}

// The first item of each part of a document: a block with a page break before it, unless the
// block before is kept with its next one.
std::vector<int> partStarts(TCustomRVData& aDoc, const TRVStyle& aStyle) {
    // The first part starts at item 0 whatever stands there, so even an empty document yields one
    // part. With blocks at 0, 5 and 9, a page break before 9 and block 5 not kept with its next,
    // the result is {0, 9}.
    std::vector<int> starts{0};
    int blockFirst = 0;
    for (int k = 1; k < aDoc.ItemCount(); ++k) {
        const TCustomRVItemInfo* item = aDoc.GetItem(k);
        // Items that merely continue a paragraph are passed over, since a part can be cut only
        // between blocks.
        if (!item->IsParaStart() && !isSolid(*item) && !isSolid(*aDoc.GetItem(k - 1))) continue;
        // The previous block is read before blockFirst moves on; the other way round the block
        // would be compared with itself.
        const TCustomRVItemInfo* before = aDoc.GetItem(blockFirst);
        blockFirst = k;
        // A page break can be set on the item in two ways, and either one is enough.
        if (!item->PageBreakBefore() && item->GetPageBreak() != rvipbPageBreakBefore) continue;
        if (!keptWithNext(*before, aStyle)) starts.push_back(k);
    }
    return starts;
}

// Visits the items aFirst to before anEnd and the documents inside them, in document order.
void visitRange(TCustomRVData& aDoc, int aFirst, int anEnd,
                const std::function<void(TCustomRVData&, int)>& f) {
    // The callback receives the document that holds the item together with the index inside that
    // document, so callers must read d.GetItem(k) and not use k on aDoc.
    for (int i = aFirst; i < anEnd; ++i) {
        f(aDoc, i);
        for (TCustomRVData* sub : aDoc.GetItem(i)->GetSubRVDataList())
            if (sub)
                IterateRVItems_Forward(*sub, [&](TCustomRVData& d, int k) {
                    f(d, k);
                    return true;
                });
    }
}

// Whether a part numbers alone as it does in the whole document: it has no sequence fields, and
// each numbered list marker reads only counts set in the part or ended in it for every
// document (a paragraph outside a list ends the lists' levels that do not count on, a level
// that resets the deeper ones ends those); a count from before the part would differ.
bool numbersAlone(TCustomRVData& aDoc, int aFirst, int anEnd, bool atStart,
                  const TRVStyle& aStyle) {
    // Counts that are settled inside the part. A marker may read a count found here without
    // knowing what came before the part.
    std::set<std::pair<int, int>> made;  // list and level
    std::set<int> paragraphLists;        // of the paragraphs so far, -1 outside lists
    for (int i = aFirst; i < anEnd; ++i) {
        TCustomRVItemInfo* item = aDoc.GetItem(i);
        // List markers stand at the start of a paragraph, so the items within one cannot change
        // the lists.
        if (!item->IsParaStart()) continue;
        const auto* marker = dynamic_cast<const TRVMarkerItemInfo*>(item);
        const int list = marker ? marker->ListNo : -1;
        const bool valid = marker && list >= 0 && list < int(aStyle.ListStyles.size()) &&
                           !aStyle.ListStyles[size_t(list)].Levels.empty();
        if (valid) {
            const auto& levels = aStyle.ListStyles[size_t(list)].Levels;
            // True when an earlier paragraph of the part was outside this list. For list 2, {2}
            // gives 1 > 1, false, while {-1, 2} gives 2 > 1, true; an empty set gives false.
            const bool othersBefore = paragraphLists.size() > (paragraphLists.count(list) ? 1 : 0);
            // A level's count is known when the part opens the document, when the part has already
            // set it, or when another paragraph came between and the level does not count on
            // across such breaks.
            const auto known = [&](int level) {
                if (atStart || made.count({list, level})) return true;
                return othersBefore && !levels[size_t(level)].Options.Has(rvloContinuous);
            };
            // A marker may name a level its list does not have; it is brought into range before it
            // is used as an index.
            const int level = qBound(0, marker->Level, int(levels.size()) - 1);
            const TRVListLevel& lv = levels[size_t(level)];
            if (lv.HasNumbering()) {
                // A marker that resets starts from its own value and needs no earlier count.
                // Levels without numbering, such as bullets, read no count and skip this test.
                if (!marker->Reset && !known(level)) return false;
                const QString format = lv.MarkerFormat();
                // Looks for references to outer levels in the marker's format. In "%0:s.%1:s" at
                // level 1, k = 0 finds level 0, whose count must be known; k = 5 finds level 1,
                // the marker's own, which was tested above.
                for (int k = 0; k + 3 < format.size(); ++k)
                    if (format[k] == u'%' && format[k + 1].isDigit() && format[k + 2] == u':' &&
                        format[k + 1].digitValue() < level && !known(format[k + 1].digitValue()))
                        return false;
            }
            made.insert({list, level});
            // After this marker the deeper levels start afresh in any document, so their counts
            // are known from here on.
            if (lv.Options.Has(rvloLevelReset))
                for (int deeper = level + 1; deeper < int(levels.size()); ++deeper)
                    made.insert({list, deeper});
        }
        // Recorded after the tests, so that othersBefore speaks of earlier paragraphs and not of
        // the current one.
        paragraphLists.insert(valid ? list : -1);
    }
    bool alone = true;
    // This second walk also enters table cells: a sequence field, or something that reaches other
    // pages, spoils the part wherever it is nested.
    visitRange(aDoc, aFirst, anEnd, [&](TCustomRVData& d, int k) {
        TCustomRVItemInfo& item = *d.GetItem(k);
        if (dynamic_cast<TRVSeqItemInfo*>(&item) || reachesOtherPages(item)) alone = false;
    });
    return alone;
}

// A part's items in the native stream, styles left out (the part is read back into a document
// of the same style sheet); empty when the stream cannot be written. It is kept as it is, not
// compressed: inflating it costs more than reading it back from the temporary file.
struct PackingOptions {
    TRVDocument& doc;
    // Must be copied before the constructor's body changes the options, as it is what the
    // destructor puts back.
    const TRVFOptions kept;
    explicit PackingOptions(TRVDocument& aDoc) : doc(aDoc), kept(aDoc.RootProperties.RVFOptions) {
        TRVFOptions& o = doc.RootProperties.RVFOptions;
        // Pictures go into the stream with their content, since the items themselves are dropped
        // once the part is packed.
        o.Include(rvfoSavePicturesBody);
        o.Include(rvfoSaveBinary);
        // Without styles in the stream, items refer to them by index; the part can be read back
        // only against a style sheet in which those indexes mean the same.
        for (TRVFOption left : {rvfoSaveTextStyles, rvfoSaveParaStyles, rvfoSaveDocProperties,
                                rvfoSaveBack, rvfoUseStyleNames, rvfoSaveLayout})
            o.Exclude(left);
    }
    // Restores the options on every way out, including an exception, so that a later save of the
    // document is not affected by the packing.
    ~PackingOptions() { doc.RootProperties.RVFOptions = kept; }
};

// The range is half open, as elsewhere here, while the save call takes the last item itself: 10 to
// 14 is written as items 10 to 13.
QByteArray stream(TRVDocument& aDoc, int aFirst, int anEnd) {
    PackingOptions options(aDoc);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!SaveRVFItemRangeToStream(aDoc, buffer, aFirst, anEnd - 1)) return {};
    return buffer.data();
}

// A document made for some items of another lays them out as that one would: its page, its
// resolution and whether it uses style templates.
void takeLayoutSettings(const TRVDocument& aFrom, TRVDocument& aTo) {
    // Parts are measured in documents of their own, so a setting that affects line or page breaks
    // and is left out here would make their page counts differ from the whole document's.
    aTo.RootProperties.DocParameters = aFrom.RootProperties.DocParameters;
    aTo.RootProperties.DocumentPixelsPerInch = aFrom.RootProperties.DocumentPixelsPerInch;
    aTo.RootProperties.UseStyleTemplates = aFrom.RootProperties.UseStyleTemplates;
}

// An item moving from one document to another takes its sub-documents (table cells) along.
void reparent(TCustomRVItemInfo& anItem, const TRVDocument& aFrom, TRVDocument& aTo) {
    for (TCustomRVData* sub : anItem.GetSubRVDataList())
        if (sub && sub->Parent == &aFrom) sub->Parent = &aTo;
}

// Appends a packed part's items to a document, their checkpoints raising their events. They
// are read into a document of their own and moved: a read into a long document costs its length.
void unpack(const QByteArray& aPacked, TRVDocument& aDoc) {
    // QBuffer needs an array it could modify, so it gets a local one; Qt shares the bytes until
    // one side changes, which keeps this cheap.
    QByteArray bytes = aPacked;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Shares the target's style sheet, because the packed bytes hold style indexes and no styles.
    TRVDocument read(aDoc.GetRVStyle());
    takeLayoutSettings(aDoc, read);
    read.RootProperties.RVFOptions = aDoc.RootProperties.RVFOptions;
    {
        // The same options as for writing are in force while reading, and are put back at the end
        // of this block.
        PackingOptions options(read);
        InsertRVFFromStream(read, buffer, 0);
    }
    // The flag is set again after reading, inside table cells too, so that the checkpoints of a
    // packed part report their place like those of items that stayed live.
    visitRange(read, 0, read.ItemCount(), [](TCustomRVData& d, int k) {
        if (TRVCPInfo* cp = d.GetItem(k)->Checkpoint.get()) cp->RaiseEvent = true;
    });
    aDoc.Items.reserve(aDoc.Items.size() + read.Items.size());
    for (auto& item : read.Items) {
        // Parents are set before the move, while the item is still reached through the temporary
        // document; otherwise its cells would point to a document about to be destroyed.
        reparent(*item, read, aDoc);
        aDoc.Items.push_back(std::move(item));
    }
    // Moving leaves null pointers behind; they are cleared so that the temporary document does not
    // end its life with empty items.
    read.Items.clear();
}

// Looks at top-level items, where the contents entries are put. The type test still recognises a
// number after UpdatePageNumbers has replaced its tag, which a later pagination relies on.
bool hasTocNumbers(TCustomRVData& aDoc, int aFirst, int anEnd) {
    for (int i = aFirst; i < anEnd; ++i) {
        const TCustomRVItemInfo* item = aDoc.GetItem(i);
        if (item->Tag.startsWith(kPagePrefix) ||
            dynamic_cast<const TFxnRVTocNumberItem*>(item) != nullptr)
            return true;
    }
    return false;
}

// Names come in document order and may repeat; TakeLinkTargets settles which one wins.
QStringList anchorsOf(TCustomRVData& aDoc, int aFirst, int anEnd) {
    QStringList names;
    visitRange(aDoc, aFirst, anEnd, [&](TCustomRVData& d, int k) {
        if (const TRVCPInfo* cp = d.GetItem(k)->Checkpoint.get()) names << cp->Name;
    });
    return names;
}

// Returns null when the container is not built or the service is not registered; numberingPrefix
// then leaves the number out.
IFxnCliServiceUtils* utilities() {
    container::Container& c = container::ServiceLocator::global();
    return c.isBuilt() && c.isRegistered<IFxnCliServiceUtils>() ? &c.resolve<IFxnCliServiceUtils>()
                                                                : nullptr;
}

}  // namespace

TFxnGeneratorBaseReport::TFxnGeneratorBaseReport()
    : FTemplateInfo(std::make_unique<TFxnReportTemplate>()) {
    TFxnEditor& facade = TFxnEditor::Instance();
    FRVEditor = facade.CreateTemporaryEditor();
    // Six bands in pairs, header at the even slot and footer at the odd one: 0 and 1 for ordinary
    // pages, 2 and 3 for the first page, 4 and 5 for even pages. loadBand's callers and BandFor
    // depend on this order.
    for (int k = 0; k < 6; ++k) FHeadersFooters.push_back(facade.CreateTemporaryEditor());
    FRVReport = facade.CreateTemporaryReportHelper();
    // The whole project is paginated before the first page is drawn: a compact layout keeps
    // only the lines' places, so memory does not grow with the shaped text of every page.
    FRVReport->SetCompact(true);
}

// The editors and the helper came from the facade and are handed back to it rather than deleted
// here.
TFxnGeneratorBaseReport::~TFxnGeneratorBaseReport() {
    TFxnEditor& facade = TFxnEditor::Instance();
    facade.DestroyTemporaryReportHelper(FRVReport);
    for (TRVEditor* e : FHeadersFooters) facade.DestroyTemporaryEditor(e);
    facade.DestroyTemporaryEditor(FRVEditor);
}

// The ids and defaults are repeated where DoCompile reads the settings; a change here has to be
// made there as well, or an unset value will behave differently from the default shown.
void TFxnGeneratorBaseReport::AddCustomVariables(TFxnTemplateVariableInfoArray& aVariableList) {
    aVariableList.push_back(setting(QStringLiteral("TocTitle"), "Table of contents title",
                                    QStringLiteral("string"), FxnTr("Table of contents"),
                                    "Specify the title to use for the table of contents."));
    aVariableList.push_back(setting(QStringLiteral("HideCoverPage"), "Hide the cover page",
                                    QStringLiteral("bool"), QStringLiteral("0"),
                                    "Hide the cover page for the generated documentation."));
    aVariableList.push_back(setting(QStringLiteral("HideToc"), "Hide the table of contents",
                                    QStringLiteral("bool"), QStringLiteral("0"),
                                    "Hide the table of contents for the generated documentation."));
    aVariableList.push_back(setting(QStringLiteral("TocMaxLevels"),
                                    "Number of levels in table of contents", QStringLiteral("int"),
                                    QStringLiteral("9"),
                                    "Maximum number of levels which will be displayed in the table "
                                    "of contents."));
}

bool TFxnGeneratorBaseReport::Compile(const QString& aFileName, const QString& aTemplatePath) {
    // The hook is optional and is tested before each use.
    if (Environment().FreezeDataControls) Environment().FreezeDataControls(true);
    // Thaws the data controls when Compile ends, whether it returns or throws, so that they do not
    // stay frozen after a failed build.
    struct Release {
        TFxnGeneratorEnvironment& env;
        ~Release() {
            if (env.FreezeDataControls) env.FreezeDataControls(false);
        }
    } release{Environment()};
    return Step(QStringLiteral("TFxnGeneratorBaseReport.Compile(\"%1\", \"%2\")")
                    .arg(aFileName, aTemplatePath),
                [&] { return TFxnGeneratorBase::Compile(aFileName, aTemplatePath); });
}

void TFxnGeneratorBaseReport::SetCurrentPageNumber(int aValue) {
    FCurrentPageNumber = aValue;
    // The total only grows here: after 12 pages, setting the current page back to 0 leaves it at
    // 12, and a second pagination can already use that count.
    FTotalPageNumber = std::max(FTotalPageNumber, aValue);
}

TFxnReportPageGeometry TFxnGeneratorBaseReport::PageGeometry() const {
    const TFxnReportTemplatePageInfo& p = FTemplateInfo->PageInfo;
    // Template sizes are at 96 units per inch. The whole-number division drops the fraction: 100
    // at 300 dpi becomes 30000 / 96 = 312.
    const auto s = [this](int v) { return v * FDpiTarget / 96; };
    const auto rect = [&](const TRVRect& r) {
        // QRect built from two points includes both corners, hence the minus one: a right edge of
        // 96 at 96 dpi gives a last column of 95 and a width of 96.
        return QRect(QPoint(s(r.Left), s(r.Top)), QPoint(s(r.Right) - 1, s(r.Bottom) - 1));
    };
    TFxnReportPageGeometry g;
    // The page size keeps its fraction, unlike the rectangles, which are in whole pixels.
    g.PageWidth = p.CalculatedWidth() * FDpiTarget / 96.0;
    g.PageHeight = p.CalculatedHeight() * FDpiTarget / 96.0;
    g.Doc = QRect(s(p.CalculatedDocLeftRounded()), s(p.CalculatedDocTopRounded()),
                  s(p.CalculatedDocWidthRounded()), s(p.CalculatedDocHeightRounded()));
    g.Header = rect(p.CalculatedHeaderRectRounded());
    g.Footer = rect(p.CalculatedFooterRectRounded());
    g.Landscape = p.Landscape();
    g.HeaderFirstPageSame = FTemplateInfo->HeadersInfo.FirstPageSameAsDefault;
    g.HeaderEvenPagesSame = FTemplateInfo->HeadersInfo.EvenPagesSameAsDefault;
    g.FooterFirstPageSame = FTemplateInfo->FootersInfo.FirstPageSameAsDefault;
    g.FooterEvenPagesSame = FTemplateInfo->FootersInfo.EvenPagesSameAsDefault;
    return g;
}

int TFxnGeneratorBaseReport::topicLevel(const QString& aTopicId) {
    const auto it = FLevels.constFind(aTopicId);
    if (it != FLevels.constEnd()) return *it;
    TmodDataConnection* c = Connection();
    const int level = c ? c->Topics().GetTopicLevel(aTopicId) : 0;
    // The answer is kept even when it is the 0 used without a connection. DoAfterCompile empties
    // this cache.
    FLevels.insert(aTopicId, level);
    return level;
}

TmodDataConnection* TFxnGeneratorBaseReport::Connection() const {
    return TmodDataConnection::Instance();
}

// GeneratorInfo is not const, so these const readers cast the constness away in order to look up a
// value. An unset setting gives the caller's default.
bool TFxnGeneratorBaseReport::SettingBool(const QString& anId, bool aDefault) const {
    const QVariant v =
        const_cast<TFxnGeneratorBaseReport*>(this)->GeneratorInfo().GetCustomSettingValue(anId);
    return v.isValid() ? v.toBool() : aDefault;
}

int TFxnGeneratorBaseReport::SettingInt(const QString& anId, int aDefault) const {
    const QVariant v =
        const_cast<TFxnGeneratorBaseReport*>(this)->GeneratorInfo().GetCustomSettingValue(anId);
    bool ok = false;
    const int n = v.toInt(&ok);
    // Text that is not a whole number counts as unset, so "abc" gives the default and not 0.
    return v.isValid() && ok ? n : aDefault;
}

QString TFxnGeneratorBaseReport::SettingText(const QString& anId, const QString& aDefault) const {
    const QVariant v =
        const_cast<TFxnGeneratorBaseReport*>(this)->GeneratorInfo().GetCustomSettingValue(anId);
    return v.isValid() ? v.toString() : aDefault;
}

int TFxnGeneratorBaseReport::Scaled(double aValue) const {
    // Rounds to a whole unit first and scales afterwards, dropping the fraction: 10.6 becomes 11,
    // which at 300 dpi is 3300 / 96 = 34.
    return int(std::lround(aValue)) * FDpiTarget / 96;
}

TFxnTopicsInfoArray TFxnGeneratorBaseReport::GetTopicList(bool doExcludeHiddenInToc) {
    // Reads the lists that DoBeforeCompile has just found. They are emptied once the build has
    // copied them, so after preparation this returns empty arrays.
    return doExcludeHiddenInToc ? FGenerated.InToc : FGenerated.All;
}

bool TFxnGeneratorBaseReport::DoBeforeCompile() {
    // Stays false until the last step of preparation, so that a failure or an exception on the way
    // makes DoCompile refuse to run.
    FBeforeOk = false;
    FPartsMade = FInParts = FPaginated = false;
    FParts.clear();
    // The packer is dropped ahead of the spans and the store, because the steps posted to it write
    // into both.
    FPacker.reset();
    FPackedSpans.clear();
    FPackedStore.reset();
    FFonts.reset();
    FTopicPages.clear();
    FStepsRun = 0;
    FLibraryWarned = FAssembledInParts = false;
    // Holds until a part turns out not to number alone; setAddedAside then clears it for the rest
    // of the build.
    FPackable = true;
    FHeld.clear();
    if (!TFxnGeneratorBase::DoBeforeCompile()) return false;
    return Step(QStringLiteral("TFxnGeneratorBaseReport.DoBeforeCompile"), [&] {
        // The page-number items of the document read the page being laid out from the build.
        TFxnRunningBuild& hooks = RunningBuild();
        // The hooks capture this generator, so they may be called only while it exists.
        hooks.CurrentPageNumber = [this] { return FCurrentPageNumber; };
        hooks.TotalPageNumber = [this] { return FTotalPageNumber; };
        const QString info = TemplatePath() + QStringLiteral("template.info");
        if (QFileInfo::exists(info)) {
            Log(QStringLiteral("Template info file found. Reading customized settings."), ltInfo);
            FTemplateInfo->LoadFromIniFile(info);
        } else {
            Log(QStringLiteral("The template folder didn't contain any template info file. Using "
                               "default values."),
                ltWarning);
            // Reset clears what an earlier build with another template may have loaded.
            FTemplateInfo->Reset();
        }
        Step(QStringLiteral("TFxnGeneratorBaseReport.UpdatePageInfoAndStyles"),
             [&] { updatePageInfoAndStyles(); });
        // The generated topics and their numbers, found once for the whole build.
        TmodDataConnection* c = Connection();
        FGenerated = c ? c->TopicsEx().GetTopicTreeGenerated(false) : TFxnTopicsGenerated{};
        FHelpIds.clear();
        // Filled in one go from the tree, so that helpId seldom has to ask the database topic by
        // topic.
        for (const TFxnTopicsInfo& t : FGenerated.All) FHelpIds.insert(t.Id, t.HelpId);
        // Both lists must be taken before FGenerated's own are emptied below. Its numbers and
        // parents stay, as numberingPrefix and addTopicCheckpoint still read them.
        FTopicsGenerated = GetTopicList(false);
        FTopicsGeneratedInToc = GetTopicList(true);
        // The build keeps its own lists: the walk's are not held twice.
        FGenerated.All = {};
        FGenerated.InToc = {};
        FTocIndex.clear();
        // Maps a topic to its place in the contents; if an id occurs twice, the first place is
        // kept.
        for (size_t k = 0; k < FTopicsGeneratedInToc.size(); ++k)
            if (!FTocIndex.contains(FTopicsGeneratedInToc[k].Id))
                FTocIndex.insert(FTopicsGeneratedInToc[k].Id, int(k));
        FBeforeOk = true;
        return true;
    });
}

void TFxnGeneratorBaseReport::updatePageInfoAndStyles() {
    TRVDocument& doc = FRVEditor->Document();
    TRVDocParameters& p = doc.RootProperties.DocParameters;
    // Starts from default parameters, so that nothing of an earlier build's page remains.
    p = TRVDocParameters();
    const TFxnReportTemplatePageInfo& page = FTemplateInfo->PageInfo;
    const double k = FDpiTarget / 96.0;
    p.Units = rvuPixels;
    p.PageWidth = page.CalculatedWidth() * k;
    p.PageHeight = page.CalculatedHeight() * k;
    p.LeftMargin = page.MarginLeft() * k;
    p.TopMargin = page.MarginTop() * k;
    p.RightMargin = page.MarginRight() * k;
    p.BottomMargin = page.MarginBottom() * k;
    p.HeaderY = page.HeaderFromTop() * k;
    p.FooterY = page.FooterFromBottom() * k;
    p.Orientation = page.Landscape() ? poLandscape : poPortrait;
    if (TmodDataConnection* c = Connection()) {
        p.Title = c->Projects().GetProjectTitle();
        p.Author = c->Projects().GetProjectAuthor();
    }
    doc.RootProperties.DocumentPixelsPerInch = FDpiTarget;

    // Each font of the template gets a text style and a paragraph style of its own at the end of
    // the sheet; the indexes passed are those of the two just added.
    TRVStyle& style = *doc.GetRVStyle();
    int level = 1;
    for (TFxnReportTemplateFontInfo& font : FTemplateInfo->FontForLevels.Items) {
        style.TextStyles.emplace_back();
        style.ParaStyles.emplace_back();
        font.ApplyToTextAndParaStyle(style, int(style.TextStyles.size()) - 1,
                                     int(style.ParaStyles.size()) - 1, false, level++);
        // Keeps a heading on the page of the text below it. It also matters to partStarts, which
        // does not cut after a block that is kept with its next one.
        style.ParaStyles.back().Options.Include(rvpaoKeepWithNext);
    }
    for (TFxnReportTemplateFontInfo& font : FTemplateInfo->FontForTocLevels.Items) {
        style.TextStyles.emplace_back();
        style.ParaStyles.emplace_back();
        font.ApplyToTextAndParaStyle(style, int(style.TextStyles.size()) - 1,
                                     int(style.ParaStyles.size()) - 1, true, 0);
        TParaInfo& para = style.ParaStyles.back();
        TRVTabInfo tab;
        tab.Align = rvtaRight;
        tab.Leader = font.LeaderChar;
        // The page number's tab stands one unit inside the right indent, less the extra margin, in
        // the template's units: a text width of 600 with no indent and no extra margin gives 599.
        tab.Position =
            page.CalculatedDocWidthRounded() - para.RightIndent - 1 - TocTabExtraMargin();
        para.Tabs = {tab};
    }
}

TCustomRVItemInfo& TFxnGeneratorBaseReport::append(std::unique_ptr<TCustomRVItemInfo> anItem,
                                                   int aParaNo) {
    TRVDocument& doc = FRVEditor->Document();
    // The checkpoint made by addTopicCheckpoint goes onto the next item appended, whichever that
    // is, so the order of the append calls decides where a topic's anchor lies.
    if (FPendingCheckpoint) anItem->Checkpoint = std::move(FPendingCheckpoint);
    // A negative paragraph number continues the current paragraph. In an empty document there is
    // none to continue, so the item starts one with paragraph style 0.
    const bool continues = aParaNo < 0 && doc.ItemCount() > 0;
    TCustomRVItemInfo& item = doc.AddItem(std::move(anItem), continues ? -1 : std::max(0, aParaNo));
    return item;
}

QString TFxnGeneratorBaseReport::numberingPrefix(const TFxnReportTemplateFontInfo& aFont,
                                                 const QString& aTopicId, bool inToc) {
    if (aFont.NumberingFormat.isEmpty()) return {};
    IFxnCliServiceUtils* u = utilities();
    if (!u) return {};
    // The contents and the topic titles take their numbers from separate tables. A topic missing
    // from its table is formatted with an empty list of numbers.
    const TFxnIntegerArray numbers =
        (inToc ? FGenerated.InTocNumbers : FGenerated.AllNumbers).value(aTopicId);
    // The separating space is part of the result, so callers can join it to the caption directly,
    // and an empty prefix adds no space.
    return u->FormatListNumbers(aFont.NumberingFormat, numbers) + u' ';
}

// Asks the database once per topic. UpdatePageNumbers empties the cache, after which a call simply
// looks the id up again.
QString TFxnGeneratorBaseReport::helpId(const QString& aTopicId) {
    const auto it = FHelpIds.constFind(aTopicId);
    if (it != FHelpIds.constEnd()) return *it;
    TmodDataConnection* c = Connection();
    const QString result = c ? c->Topics().GetTopicHelpId(aTopicId) : QString();
    FHelpIds.insert(aTopicId, result);
    return result;
}

void TFxnGeneratorBaseReport::addTopicCheckpoint(const TFxnTopicsInfo& aTopic) {
    const QString& topicId = aTopic.Id;
    Step(QStringLiteral("TFxnGeneratorBaseReport.AddTopicCheckpoint(\"%1\")").arg(topicId), [&] {
        auto cp = std::make_unique<TFxnGeneratorBaseReportCheckPoint>();
        // The parent comes from the generated tree when it is known there, which saves a query;
        // otherwise the database is asked.
        const auto known = FGenerated.Parents.constFind(topicId);
        const QString parent = known != FGenerated.Parents.constEnd()
                                   ? *known
                                   : Connection()->Topics().GetTopicParent(topicId);
        cp->Name = kTopicPrefix + helpId(topicId);
        cp->ParentCheckpointName = kTopicPrefix + helpId(parent);
        cp->IsTopicCheckPoint = true;
        cp->Level = topicLevel(topicId);
        // The contents list is the generated topics not hidden from it.
        cp->ParentIndexInToc = FTocIndex.value(parent, -1);
        cp->VisibleInToc = FTocIndex.contains(topicId);
        // Levels count from 1 and font entries from 0: level 3 uses entry 2, and level 12 is first
        // brought down to 9 and uses entry 8.
        TFxnReportTemplateFontInfo& font = FTemplateInfo->FontForLevels.GetFontInfoForItem(
            std::clamp(cp->Level, 0, kMaxLevel) - 1);
        cp->Title = numberingPrefix(font, topicId, false) + aTopic.Caption;
        // The list's size is read before the push below, so the index here and the tag further
        // down both name the place this entry is about to take. The tag thus leads from an anchor
        // in the document back to its entry.
        cp->RvCheckPointIndex = int(FCheckpointList.size());
        FPendingCheckpoint = std::make_unique<TRVCPInfo>();
        FPendingCheckpoint->Name = cp->Name;
        FPendingCheckpoint->Tag = QString::number(FCheckpointList.size());
        FPendingCheckpoint->RaiseEvent = true;
        FCheckpointList.push_back(std::move(cp));
    });
}

bool TFxnGeneratorBaseReport::DoCompile() {
    if (!FBeforeOk || !TFxnGeneratorBase::DoCompile()) return false;
    return Step(QStringLiteral("TFxnGeneratorBaseReport.DoCompile"), [&] {
        TmodDataConnection* c = Connection();
        if (!c) return false;
        TFxnEditor& facade = TFxnEditor::Instance();
        TRVDocument& doc = FRVEditor->Document();
        TFxnTopics& topics = c->Topics();
        // first holds until a topic has got its title. pendingBreak says that a cover or contents
        // stand before the next heading, which then must start a new page whatever its font says.
        bool first = true, pendingBreak = false;

        if (!SettingBool(QStringLiteral("HideCoverPage"), false) &&
            !FTemplateInfo->Cover.CoverRVF.isEmpty()) {
            QByteArray cover = FTemplateInfo->Cover.CoverRVF;
            QBuffer buffer(&cover);
            buffer.open(QIODevice::ReadOnly);
            InsertRVFFromStream(doc, buffer, doc.ItemCount());
            pendingBreak = true;
        }

        if (!SettingBool(QStringLiteral("HideToc"), false)) {
            Log(QStringLiteral("Generating the table of contents") + QStringLiteral("..."), ltInfo);
            // The contents title borrows the font of top-level headings.
            TFxnReportTemplateFontInfo& title = FTemplateInfo->FontForLevels.GetFontInfoForItem(0);
            auto text = std::make_unique<TRVTextItemInfo>(&doc);
            text->StyleNo = title.TextStyleNo;
            text->ItemText = SettingText(QStringLiteral("TocTitle"), FxnTr("Table of contents"));
            TCustomRVItemInfo& head = append(std::move(text), title.ParaStyleNo);
            // Makes the title start below any object aligned to a side of the text before it.
            head.SetClearLeft(true);
            head.SetClearRight(true);
            // A cover that added no items leaves the title as item 0, and a page break there would
            // be needless.
            if (pendingBreak && doc.ItemCount() > 1) head.SetPageBreakBefore(true);
            pendingBreak = true;
            const int maxLevels = SettingInt(QStringLiteral("TocMaxLevels"), 9);
            for (const TFxnTopicsInfo& t : FTopicsGeneratedInToc) {
                // Url topics get no title or page in the report, so there is no page number to
                // list.
                if (FxnTopicKindOf(t.Kind) == TFxnTopicKind::Url) continue;
                const int level = std::max(0, topicLevel(t.Id));
                // With TocMaxLevels at 2, a topic on level 3 is left out, while one on level 2
                // stays.
                if (level > maxLevels) continue;
                TFxnReportTemplateFontInfo& font =
                    FTemplateInfo->FontForTocLevels.GetFontInfoForItem(level - 1);
                auto entry = std::make_unique<TRVTextItemInfo>(&doc);
                entry->StyleNo = font.TextStyleNo;
                entry->ItemText = numberingPrefix(font, t.Id, true) + t.Caption;
                entry->Tag = QStringLiteral("topiclink,") + t.Id;
                append(std::move(entry), font.ParaStyleNo);
                if (font.ShowPageNumber) {
                    // The tab and the number continue the entry's paragraph, so the tab's leader
                    // fills the space up to the right-aligned number.
                    auto tab = std::make_unique<TRVTabItemInfo>(&doc);
                    tab->TextStyleNo = font.TextStyleNo;
                    tab->Leader = font.LeaderChar;
                    append(std::move(tab), -1);
                    // The text holds the place until the page is known; the contents must be laid
                    // out with something here to find how many pages they take.
                    auto number = std::make_unique<TFxnRVTocNumberItem>(
                        &doc, QStringLiteral("XXXXX"), font.TextStyleNo);
                    number->TopicId = t.Id;
                    number->TopicHelpId = TocHelpId(helpId(t.Id));
                    // UpdatePageNumbers finds the item by this tag and reads the topic from it.
                    number->Tag = kPagePrefix + t.Id;
                    append(std::move(number), -1);
                }
            }
        }

        Log(QStringLiteral("Preparing topics") + QStringLiteral("..."), ltInfo);
        for (const TFxnTopicsInfo& t : FTopicsGenerated) {
            Log(QStringLiteral("Preparing ") + t.Caption, ltVolatile);
            // Ends conditions that earlier content may have left open, so that they cannot swallow
            // this topic's title.
            auto end = std::make_unique<TFxnRVItemConditional>(&doc, QString(), 0);
            end->SetOperation(QStringLiteral("END"));
            append(std::move(end), 0);
            // Comes after the END item on purpose: the next item appended takes the checkpoint,
            // and that should be the title.
            addTopicCheckpoint(t);
            // Every kind with a page of its own gets its title (the contents list it with a
            // page); an empty topic (a chapter heading) has no content to insert.
            const TFxnTopicKind kind = FxnTopicKindOf(t.Kind);
            if (kind != TFxnTopicKind::Url) {
                const QString header = topics.GetTopicHeaderTextCalculated(t.Id).trimmed();
                const int level = std::clamp(topicLevel(t.Id), 0, kMaxLevel);
                TFxnReportTemplateFontInfo& font =
                    FTemplateInfo->FontForLevels.GetFontInfoForItem(level - 1);
                // The first titled topic breaks only when a cover or contents precede it; later
                // ones also when their heading font or the topic's own setting asks for it.
                const bool pageBreak =
                    pendingBreak ||
                    (!first &&
                     (font.PageBreakBefore ||
                      c->TopicsMeta().GetItemMetaBoolValue(
                          t.Id, QLatin1String(TFxnTopicsMeta::PageBreakBeforeKey), false)));
                // What was added goes aside at a page break that starts a part.
                if (pageBreak && gPartsAllowed && doc.ItemCount() >= gItemsSetAside &&
                    !keptWithNext(*doc.GetItem(doc.ItemCount() - 1), *doc.GetRVStyle())) {
                    // The items are processed while they still stand in the document; once set
                    // aside they may exist only as packed bytes. The pending checkpoint is a
                    // member and survives this, to be put on the title that follows.
                    processAdded();
                    setAddedAside();
                }
                // Is 0 again right after a set-aside, since that empties the document.
                const int firstItem = doc.ItemCount();
                if (!header.isEmpty()) {
                    auto text = std::make_unique<TRVTextItemInfo>(&doc);
                    text->StyleNo = font.TextStyleNo;
                    text->ItemText = numberingPrefix(font, t.Id, false) + header;
                    append(std::move(text), font.ParaStyleNo);
                } else {
                    // Without a title an invisible item stands in for it, so that the page break
                    // and the checkpoint still have something to sit on.
                    append(std::make_unique<TFxnRVItemInvisible>(&doc, QString(), 0), 0);
                }
                TCustomRVItemInfo& start = *doc.GetItem(firstItem);
                // The very first item of the report gets no page break. Item 0 after a set-aside
                // is not that one, and the break on it is what marks the start of the next part.
                if (pageBreak && (firstItem > 0 || FAssembledInParts))
                    start.SetPageBreakBefore(true);
                if (pageBreak) pendingBreak = false;
                start.SetClearLeft(true);
                start.SetClearRight(true);
                first = false;
                append(std::make_unique<TFxnRVItemInvisibleTopicBeginner>(&doc, t.Id, 0), -1);
                // The topic's content is inserted at the caret, which therefore has to follow the
                // items just appended.
                facade.MoveCarretToEnd(FRVEditor);
                if (kind == TFxnTopicKind::Normal || kind == TFxnTopicKind::File)
                    facade.InsertTopicContent(FRVEditor, t.Id);
                // Closes what the topic's own content left open, before the separator is added.
                auto close = std::make_unique<TFxnRVItemConditional>(&doc, QString(), 0);
                close->SetOperation(QStringLiteral("END"));
                append(std::move(close), 0);
            }
            // Every topic ends with a separator; for a Url topic it is the first item after the
            // checkpoint and so carries it.
            append(std::make_unique<TFxnRVItemInvisibleTopicSeparator>(&doc, t.Id, 0), 0);
        }
        // Handles what was added since the last set-aside, or the whole document when nothing was
        // set aside.
        processAdded();
        if (FAssembledInParts) {
            // Once a part has been set aside the rest must follow, or the parts would not cover
            // the document's end.
            setAddedAside();
            // The document now holds the live items of the parts in order; First and End of the
            // parts are indexes into exactly this list.
            doc.Items = std::move(FHeld);
            FHeld.clear();
            if (FPackable) {
                // The numbers run through the whole document; every part numbers alone.
                RVUpdateListMarkers(doc);
                RVUpdateSeqNumbers(doc);
                // Setting both flags keeps makeParts from dividing the document again and makes
                // Paginate use the parts made here.
                FPartsMade = FInParts = true;
            } else {
                // A part that does not lay out or number alone: the document is assembled whole
                // and split (or not) as any other.
                unpackInto(doc);
                // The bounds are no longer wanted; makeParts decides afresh on the complete
                // document.
                FParts.clear();
            }
        }
        // A checkpoint left by a last topic without items goes onto the document's end.
        if (FPendingCheckpoint) doc.EndCheckpoint = std::move(FPendingCheckpoint);
        return true;
    });
}

// Runs once for each stretch of added items. What must happen once per build, such as the log
// lines, is tied to the first run.
void TFxnGeneratorBaseReport::processAdded() {
    TFxnEditor& facade = TFxnEditor::Instance();
    const bool first = FStepsRun++ == 0;
    // Conditions are settled before counting and resizing, so that content they remove does not
    // take part in those.
    facade.ProcessConditionalsForCurrentBuild(FRVEditor);
    // The last argument is false on the first run and true later, which tells the counters whether
    // earlier items of the same build came before these.
    DoUpdateCounters(FRVEditor->Document(), {}, !first);
    if (first) Log(QStringLiteral("Resizing pictures"), ltInfo);
    resizeFitPictures();
    if (first) Log(QStringLiteral("Replacing library items"), ltInfo);
    // The library items' walk leaves the first topic current, as it would have done over the
    // whole document.
    IFxnEditorProject* project = FxnEditorProject();
    // On later runs the project's current topic is remembered and put back, because replacing
    // library items changes it while topics are still being added.
    const QString current = project && !first ? project->GetCurrentTopic() : QString();
    // The warning is given once per build, however many runs fail.
    if (!facade.ReplaceLibraryItems(FRVEditor) && !FLibraryWarned) {
        FLibraryWarned = true;
        Log(QStringLiteral("Some library items couldn't be replaced. Make sure associated "
                           "files are available and handled by Folionix."),
            ltWarning);
    }
    if (project && !first) project->SetCurrentTopic(current);
}

void TFxnGeneratorBaseReport::setAddedAside() {
    TRVDocument& doc = FRVEditor->Document();
    const TRVStyle& style = *doc.GetRVStyle();
    const std::vector<int> starts = partStarts(doc, style);
    const auto endOf = [&](size_t k) {
        return k + 1 < starts.size() ? starts[k + 1] : doc.ItemCount();
    };
    // Every part is packed before any is moved out: packing reads the styles the whole
    // document uses, and a part moved out leaves empty places behind.
    const size_t known = FParts.size();
    for (size_t k = 0; k < starts.size(); ++k) {
        const int first = starts[k], end = endOf(k);
        TPart part;
        part.HasTocNumbers = hasTocNumbers(doc, first, end);
        part.Anchors = anchorsOf(doc, first, end);
        // Once false this stays false, and numbersAlone is no longer asked. The argument
        // FParts.empty() is true for the document's first part, before which there are no counts
        // to miss.
        FPackable = FPackable && numbersAlone(doc, first, end, FParts.empty(), style);
        // The contents' page numbers are written into their items later: those stay items.
        if (FPackable && !part.HasTocNumbers && PacksParts()) {
            QByteArray items = stream(doc, first, end);
            // A part that could not be written stays as live items and loses nothing but the
            // memory saving.
            if (!items.isEmpty()) {
                // Stored on the packer's thread while the next topics are added; where it is
                // kept is known once the packer is done (takePacked).
                if (!FPackedStore) FPackedStore = std::make_unique<TPdfAheadStore>();
                if (!FPacker) FPacker = std::make_unique<PdfStepThread>(4);
                // Zero marks the part as packed although its real size is not known yet;
                // takePacked fills that in and sets -1 when the part is no longer packed.
                part.PackedSize = 0;
                // The step captures the index the part will have after the push below, and not a
                // reference, since FParts may move its elements while the packer's thread is
                // working. FPackedSpans is likewise left alone here until the packer is done.
                FPacker->Post([this, k = FParts.size(), items = std::move(items)] {
                    const TPdfAheadStore::Span kept = FPackedStore->Put(items);
                    FPackedSpans.push_back({k, kept.At, kept.Size});
                });
            }
        }
        FParts.push_back(std::move(part));
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        TPart& part = FParts[known + k];
        // A packed part adds nothing to FHeld, so its First and End are equal. With 40 items held,
        // a live part of 25 gets 40 to 65.
        part.First = int(FHeld.size());
        if (!part.IsPacked())
            for (int i = starts[k]; i < endOf(k); ++i)
                FHeld.push_back(std::move(doc.Items[size_t(i)]));
        part.End = int(FHeld.size());
    }
    // Removes the packed items and the empty places left by the moved ones, so that the next
    // topics start in an empty document.
    TFxnEditor::Instance().Clear(FRVEditor);
    // From here on item 0 of the document is not the start of the report, which DoCompile needs to
    // know for page breaks.
    FAssembledInParts = true;
}

void TFxnGeneratorBaseReport::unpackInto(TRVDocument& aDoc) {
    // The items are taken out first, since the parts' bounds refer to the old list while the new
    // one grows in document order.
    std::vector<std::unique_ptr<TCustomRVItemInfo>> held = std::move(aDoc.Items);
    aDoc.Items.clear();
    for (TPart& part : FParts) {
        const int first = aDoc.ItemCount();
        if (part.IsPacked()) {
            unpack(takePacked(part, false), aDoc);
        } else {
            for (int i = part.First; i < part.End; ++i)
                aDoc.Items.push_back(std::move(held[size_t(i)]));
        }
        // The bounds are renewed for the new list, where packed parts take up room as well.
        part.First = first;
        part.End = aDoc.ItemCount();
    }
}

QByteArray TFxnGeneratorBaseReport::takePacked(TPart& aPart, bool aKeep) {
    // The first call waits for the packer to finish and then copies the places it recorded into
    // the parts; before that, PackedAt and PackedSize say nothing about the store.
    if (FPacker) {
        FPacker->Sync();
        FPacker.reset();
        for (const PackedPart& kept : FPackedSpans) {
            FParts[kept.Part].PackedAt = kept.At;
            FParts[kept.Part].PackedSize = kept.Size;
        }
        FPackedSpans.clear();
        FPackedSpans.shrink_to_fit();
    }
    const QByteArray packed = FPackedStore->Get({aPart.PackedAt, aPart.PackedSize});
    // Without aKeep the part stops counting as packed, so its bytes can be asked for this one
    // time.
    if (!aKeep) aPart.PackedSize = -1;
    return packed;
}

void TFxnGeneratorBaseReport::UnpackParts() {
    // Turns the packed parts into live items of the paginator's document, for work that needs the
    // whole of it there. The parts keep valid bounds, as unpackInto renews them.
    if (!FParts.empty()) unpackInto(FRVReport->RichView());
}

void TFxnGeneratorBaseReport::resizeFitPictures() {
    Step(QStringLiteral("TFxnGeneratorBaseReport.ResizeFitPictures"), [&] {
        TRVDocument& doc = FRVEditor->Document();
        const TRVStyle* style = doc.GetRVStyle();
        // Sizes are compared in pixels of the target resolution; picture sizes are stored in the
        // style sheet's units, twips or pixels.
        const double docWidth =
            FTemplateInfo->PageInfo.CalculatedDocWidthRounded() * double(FDpiTarget) / 96.0;
        const double unitsPerInch = style && style->Units == rvstuTwips
                                        ? 1440.0
                                        : double(style ? style->UnitsPixelsPerInch : 96);
        // At 300 dpi, 1440 twips become 1440 * 300 / 1440 = 300 pixels.
        const auto toTarget = [&](int units) { return units * FDpiTarget / unitsPerInch; };
        IterateRVItems_Backward(doc, [&](TCustomRVData& data, int itemNo) {
            auto* picture = dynamic_cast<TRVGraphicItemInfo*>(data.GetItem(itemNo));
            if (!picture || !picture->Image) return true;
            // A size set on the item wins; otherwise the image's own pixels are taken as 96 per
            // inch.
            double width = picture->ImageWidth > 0 ? toTarget(picture->ImageWidth)
                                                   : picture->Image->Width() * FDpiTarget / 96.0;
            double height = picture->ImageHeight > 0 ? toTarget(picture->ImageHeight)
                                                     : picture->Image->Height() * FDpiTarget / 96.0;
            double available = docWidth;
            // In a table cell the picture has to fit the cell's columns and not the page.
            if (auto* cell = dynamic_cast<TRVTableCellData*>(&data)) {
                if (auto* table = dynamic_cast<TRVTableItemInfo*>(cell->OwnerItem)) {
                    // The table computes in style units, so the text width is converted back for
                    // it.
                    const std::vector<int> widths = table->GetColumnWidths(
                        int(std::lround(docWidth * unitsPerInch / FDpiTarget)));
                    for (int r = 0; r < table->RowCount(); ++r)
                        for (int col = 0; col < table->ColCount() && col < int(widths.size());
                             ++col)
                            if (table->Cell(r, col) == cell) {
                                int w = 0;
                                // A cell that spans columns may use the width of all of them; the
                                // loop stops at the last known width if the span runs past it.
                                for (int s = 0; s < cell->ColSpan && col + s < int(widths.size());
                                     ++s)
                                    w += widths[size_t(col + s)];
                                available = toTarget(w);
                            }
                }
            }
            // Pictures that fit are left as they are, so this shrinks and does not enlarge.
            if (width <= 0 || available <= 0 || available >= width) return true;
            // Keeps the proportions: 800 by 600 in a space of 400 becomes 400 / 800 * 600 = 300
            // high.
            height = std::lround(available / width * height);
            picture->ImageWidth = int(std::lround(available * unitsPerInch / FDpiTarget));
            picture->ImageHeight = int(std::lround(height * unitsPerInch / FDpiTarget));
            return true;
        });
    });
}

void TFxnGeneratorBaseReport::loadBand(int aSlot, const QByteArray& aContent) {
    TRVEditor* e = FHeadersFooters[size_t(aSlot)];
    TFxnEditor& facade = TFxnEditor::Instance();
    // Cleared even when there is no content, so that a band of an earlier build does not remain.
    facade.Clear(e);
    if (aContent.isEmpty()) return;
    QByteArray bytes = aContent;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TRVDocument& doc = e->Document();
    InsertRVFFromStream(doc, buffer, doc.ItemCount());
    if (!facade.ReplaceLibraryItems(e))
        Log(QStringLiteral("Some library items couldn't be replaced. Make sure associated files "
                           "are available and handled by Folionix."),
            ltWarning);
}

TRVEditor* TFxnGeneratorBaseReport::BandFor(bool isHeader, int aWhich) const {
    const TFxnReportTemplateHeadersFootersInfo& info =
        isHeader ? FTemplateInfo->HeadersInfo : FTemplateInfo->FootersInfo;
    const int base = isHeader ? 0 : 1;
    // Footers stand one slot after their headers, so the even-page footer is 1 + 4 = slot 5. When
    // first or even pages share the default, the default band is returned, because their own slot
    // is empty.
    if (aWhich == 1 && !info.FirstPageSameAsDefault) return FHeadersFooters[size_t(base + 2)];
    if (aWhich == 2 && !info.EvenPagesSameAsDefault) return FHeadersFooters[size_t(base + 4)];
    return FHeadersFooters[size_t(base)];
}

bool TFxnGeneratorBaseReport::DoAfterCompile() {
    bool result = false;
    try {
        result = Step(QStringLiteral("TFxnGeneratorBaseReport.DoAfterCompile"), [&] {
            // The topic lists are released before the layout, which needs the memory. FHelpIds is
            // kept, since UpdatePageNumbers still builds checkpoint names from it.
            FTopicsGenerated.clear();
            FTopicsGeneratedInToc.clear();
            FGenerated = {};
            FTocIndex.clear();
            FLevels.clear();
            if (!FBeforeOk) return false;
            const TFxnReportTemplateHeadersFootersInfo& h = FTemplateInfo->HeadersInfo;
            const TFxnReportTemplateHeadersFootersInfo& f = FTemplateInfo->FootersInfo;
            loadBand(0, h.DefaultRVF);
            loadBand(1, f.DefaultRVF);
            // A band marked as the same as the default is loaded as empty; BandFor does not hand
            // it out.
            loadBand(2, h.FirstPageSameAsDefault ? QByteArray() : h.FirstPageRVF);
            loadBand(3, f.FirstPageSameAsDefault ? QByteArray() : f.FirstPageRVF);
            loadBand(4, h.EvenPagesSameAsDefault ? QByteArray() : h.EvenPagesRVF);
            loadBand(5, f.EvenPagesSameAsDefault ? QByteArray() : f.EvenPagesRVF);

            // The assembled document moves to the paginator's; every checkpoint reports where
            // it is drawn.
            MoveDocument(FRVEditor->Document(), FRVReport->RichView());
            // Covers the live items; those in packed parts get the same flag when they are
            // unpacked.
            IterateRVItems_Forward(FRVReport->RichView(), [](TCustomRVData& data, int itemNo) {
                if (TRVCPInfo* cp = data.GetItem(itemNo)->Checkpoint.get()) cp->RaiseEvent = true;
                return true;
            });
            return DoFinishReport();
        });
    } catch (...) {
        // The base class finishes its work also after an exception, which is then passed on.
        TFxnGeneratorBase::DoAfterCompile();
        throw;
    }
    // The base call stands first, so that it runs even when the report itself failed.
    return TFxnGeneratorBase::DoAfterCompile() && result;
}

// Copies through the native stream and leaves the source intact, unlike MoveDocument. The style
// sheet is assigned before the items are read.
void TFxnGeneratorBaseReport::CopyDocument(TRVDocument& aFrom, TRVDocument& aTo) {
    aTo.Clear();
    aTo.EndCheckpoint.reset();
    takeLayoutSettings(aFrom, aTo);
    *aTo.GetRVStyle() = *aFrom.GetRVStyle();
    QByteArray content = SaveRVFToBytes(aFrom);
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    InsertRVFFromStream(aTo, buffer, 0);
    // The end checkpoint belongs to the document and not to an item, so it is copied separately.
    if (aFrom.EndCheckpoint) aTo.EndCheckpoint = std::make_unique<TRVCPInfo>(*aFrom.EndCheckpoint);
}

void TFxnGeneratorBaseReport::MoveDocument(TRVDocument& aFrom, TRVDocument& aTo) {
    aTo.Clear();
    takeLayoutSettings(aFrom, aTo);
    *aTo.GetRVStyle() = *aFrom.GetRVStyle();
    aTo.Items = std::move(aFrom.Items);
    aFrom.Items.clear();
    aTo.EndCheckpoint = std::move(aFrom.EndCheckpoint);
    // Table cells still name the old document as their parent until this is done.
    for (auto& item : aTo.Items) reparent(*item, aFrom, aTo);
}

void TFxnGeneratorBaseReport::Paginate(const QString& aLine) {
    const TFxnReportPageGeometry g = PageGeometry();
    // Does nothing when the parts, or the decision against them, were made before.
    makeParts();
    if (!FInParts) {
        // Passes the page total known so far: zero at first, the earlier result when the document
        // is paginated again.
        FRVReport->Init(FDpiTarget, g.Doc.width(), FTotalPageNumber);
        SetCurrentPageNumber(0);
        bool more = true;
        while (more) {
            more = FRVReport->FormatNextPage(g.Doc.height());
            // Ends the loop when the last call added no page. With 3 pages made and the counter at
            // 3, 3 <= 3 stops it before a fourth is counted.
            if (FRVReport->PagesCount() <= FCurrentPageNumber) break;
            Log(aLine + QStringLiteral(" #") + QString::number(FCurrentPageNumber), ltVolatile);
            SetCurrentPageNumber(FCurrentPageNumber + 1);
        }
        return;
    }
    // Taken before the loop, because SetCurrentPageNumber can raise the total on the way and the
    // parts should all be laid out with the same count.
    const int pageCount = FTotalPageNumber;
    const bool again = FPaginated;
    SetCurrentPageNumber(0);
    int page = 0;
    for (size_t k = 0; k < FParts.size(); ++k) {
        TPart& part = FParts[k];
        // The number of pages before the part. It is renewed on every pass, since a change in the
        // length of the contents shifts the parts after them.
        part.FirstPage = page;
        // A later pagination lays out again only the parts whose text changed since: those
        // holding the contents' page numbers.
        if (!again || part.HasTocNumbers)
            WithPart(k, false, [&](TRVReportHelper& h) {
                paginatePart(h, pageCount, aLine, page);
                part.Pages = h.PagesCount();
                part.PageStarts.clear();
                // For long live parts the first item of each page is noted, counted from the
                // part's start, which is how WithPartItems takes its bounds.
                if (DrawnCompact(part) && !part.IsPacked()) {
                    part.PageStarts.reserve(size_t(part.Pages));
                    for (int n = 1; n <= part.Pages; ++n)
                        part.PageStarts.push_back(n == 1 ? 0 : h.PageStartItem(n));
                }
                // On a later pass the positions of topics inside their parts are already recorded,
                // and the hook below is meant to run once per part.
                if (again) return;
                TRVDocument& d = h.RichView();
                DoOnPartLaidOut(d);
                for (int i = 0; i < d.ItemCount(); ++i) {
                    const TRVCPInfo* cp = d.GetItem(i)->Checkpoint.get();
                    // If a name occurs more than once, its first place is the one that counts.
                    if (!cp || !cp->Name.startsWith(kTopicPrefix) || FTopicPages.contains(cp->Name))
                        continue;
                    // Stores the part and the page within it, so that the final number follows
                    // FirstPage when that shifts. An item without a page is stored as 0.
                    FTopicPages.insert(cp->Name, {int(k), std::max(0, h.GetPageNo(&d, i))});
                }
            });
        else
            for (int n = 0; n < part.Pages; ++n)
                Log(aLine + QStringLiteral(" #") + QString::number(page + n), ltVolatile);
        // For a part not laid out again, the page count of the earlier pass is used.
        page += part.Pages;
        SetCurrentPageNumber(page);
    }
    FPaginated = true;
}

void TFxnGeneratorBaseReport::paginatePart(TRVReportHelper& aHelper, int aPageCount,
                                           const QString& aLine, int aFirstPage) {
    const TFxnReportPageGeometry g = PageGeometry();
    aHelper.Init(FDpiTarget, g.Doc.width(), aPageCount);
    bool more = true;
    for (int n = 0; more; ++n) {
        more = aHelper.FormatNextPage(g.Doc.height());
        // Stops when a call brought no new page, even if it announced more.
        if (aHelper.PagesCount() <= n) break;
        // With an empty aLine no progress is reported, as when a part is laid out again for
        // drawing.
        if (!aLine.isEmpty())
            Log(aLine + QStringLiteral(" #") + QString::number(aFirstPage + n), ltVolatile);
    }
}

void TFxnGeneratorBaseReport::SetPartsAllowed(bool on) {
    gPartsAllowed = on;
}

void TFxnGeneratorBaseReport::SetItemsBeforeSetAside(int aCount) {
    // Zero or a negative count brings the standard threshold back.
    gItemsSetAside = aCount > 0 ? aCount : kItemsSetAside;
}

void TFxnGeneratorBaseReport::SetPagesLaidOutWhole(int aPages) {
    // Zero is a valid limit here, unlike above; a negative value brings the standard one back.
    gWholeLayoutPages = aPages >= 0 ? aPages : kWholeLayoutPages;
}

void TFxnGeneratorBaseReport::makeParts() {
    if (FPartsMade) return;
    // Set before the tests, so that a document found unfit for parts is not examined again at the
    // next pagination.
    FPartsMade = true;
    FParts.clear();
    FInParts = false;
    TRVDocument& doc = FRVReport->RichView();
    const TRVStyle* style = doc.GetRVStyle();
    if (!style) return;
    bool alone = true;
    IterateRVItems_Forward(doc, [&](TCustomRVData& data, int itemNo) {
        // The walk stops at the first item that reaches other pages, so the last value written is
        // the answer.
        alone = !reachesOtherPages(*data.GetItem(itemNo));
        return alone;
    });
    if (!alone || !gPartsAllowed) return;
    const std::vector<int> starts = partStarts(doc, *style);
    // A single part would be the whole document, with nothing gained by lending its items out.
    if (starts.size() < 2) return;
    const int n = doc.ItemCount();
    for (size_t k = 0; k < starts.size(); ++k) {
        TPart part;
        part.First = starts[k];
        part.End = k + 1 < starts.size() ? starts[k + 1] : n;
        part.HasTocNumbers = hasTocNumbers(doc, part.First, part.End);
        part.Anchors = anchorsOf(doc, part.First, part.End);
        FParts.push_back(std::move(part));
    }
    // The numbers run through the whole document: made once here, not by each part.
    RVUpdateListMarkers(doc);
    RVUpdateSeqNumbers(doc);
    FInParts = true;
}

// Lends a part's items to a paginator that lives as long as the call. With aPaginate false the
// callback has to lay the part out itself, as Paginate does.
void TFxnGeneratorBaseReport::WithPart(size_t aPart, bool aPaginate,
                                       const std::function<void(TRVReportHelper&)>& f, bool aKeep) {
    TRVDocument& doc = FRVReport->RichView();
    TPart& part = FParts.at(aPart);
    TRVReportHelper helper(*doc.GetRVStyle());
    TRVDocument& into = helper.RichView();
    takeLayoutSettings(doc, into);
    const bool last = aPart + 1 == FParts.size();
    into.Items.reserve(size_t(part.End - part.First));
    // Moving leaves null places in the main document, so the callback must use the helper's
    // document and not read this range of the main one. For a packed part the range is empty.
    for (int i = part.First; i < part.End; ++i) {
        reparent(*doc.Items[size_t(i)], doc, into);
        into.Items.push_back(std::move(doc.Items[size_t(i)]));
    }
    if (part.IsPacked()) {
        unpack(takePacked(part, aKeep), into);
        // A packed part numbers alone as it does in the whole document.
        RVUpdateListMarkers(into);
        RVUpdateSeqNumbers(into);
    }
    // The document's end checkpoint travels with the last part, the one that holds the end.
    if (last) into.EndCheckpoint = std::move(doc.EndCheckpoint);
    // The items go back before the paginator goes, whatever happens.
    struct Back {
        // Declared after the helper and so destroyed before it, while the helper's document still
        // exists.
        TRVDocument &doc, &into;
        const TPart& part;
        bool last, keep;
        ~Back() {
            // Items return to their old places by position, so the callback must not add, remove
            // or reorder them. Without aKeep they are dropped and the part cannot be laid out
            // again.
            for (int i = part.First; i < part.End && keep; ++i) {
                auto& item = into.Items[size_t(i - part.First)];
                reparent(*item, into, doc);
                doc.Items[size_t(i)] = std::move(item);
            }
            into.Items.clear();
            if (last) doc.EndCheckpoint = std::move(into.EndCheckpoint);
        }
    } back{doc, into, part, last, aKeep};
    // A short part laid out to be drawn keeps its lines, so that drawing does not lay its
    // paragraphs out again; a long one (the contents of a large project) stays compact.
    helper.SetCompact(!aPaginate || DrawnCompact(part));
    // The numbers were made over the whole document, or just now for a packed part; making them
    // again in a part alone could restart lists.
    helper.SetNumbersMade(true);
    shareFonts(helper, aPart == 0);
    if (aPaginate) paginatePart(helper, FTotalPageNumber, QString(), part.FirstPage);
    f(helper);
    // The first paginator after a reset makes the cache of shaped words; it is kept here for those
    // that follow.
    if (!FFonts) FFonts = helper.Fonts();
        // The memory of the parts laid out and dropped goes back to the system now and then, so
        // that the pages written meanwhile do not keep it held.
#if defined(__GLIBC__)
    if (aPart % 64 == 63) malloc_trim(0);
#endif
}

// Lays out a stretch of a part. Its items are used up: they move to the helper and go with it, so
// a stretch can be asked for once. Packed parts have no items in the document to take.
void TFxnGeneratorBaseReport::WithPartItems(size_t aPart, int aFirst, int anEnd, bool aCompact,
                                            const std::function<void(TRVReportHelper&)>& f) {
    TRVDocument& doc = FRVReport->RichView();
    const TPart& part = FParts.at(aPart);
    // Bounds count from the part's start: for a part at 100 to 160, 10 and 25 give 110 to 125, and
    // an end of 90 is cut to 160. aFirst must lie within the part, since std::clamp requires its
    // lower bound not to exceed its upper one.
    const int first = part.First + std::clamp(aFirst, 0, part.End - part.First);
    const int end = part.First + std::clamp(anEnd, aFirst, part.End - part.First);
    TRVReportHelper helper(*doc.GetRVStyle());
    TRVDocument& into = helper.RichView();
    takeLayoutSettings(doc, into);
    into.Items.reserve(size_t(end - first));
    for (int i = first; i < end; ++i) {
        reparent(*doc.Items[size_t(i)], doc, into);
        into.Items.push_back(std::move(doc.Items[size_t(i)]));
    }
    // The document's end checkpoint goes with the items that end it, and back after the call.
    struct EndBack {
        TRVDocument &doc, &into;
        const bool holds;
        ~EndBack() {
            if (holds) doc.EndCheckpoint = std::move(into.EndCheckpoint);
        }
    } back{doc, into, aPart + 1 == FParts.size() && end == part.End};
    // Moved only if this stretch closes the last part; otherwise it stays with the main document.
    if (back.holds) into.EndCheckpoint = std::move(doc.EndCheckpoint);
    helper.SetCompact(aCompact);
    helper.SetNumbersMade(true);
    // A pass starts with the first item of the first part; later stretches of that part go on
    // using the shaped words.
    shareFonts(helper, aPart == 0 && first == part.First);
    paginatePart(helper, FTotalPageNumber, QString(), part.FirstPage);
    f(helper);
    if (!FFonts) FFonts = helper.Fonts();
}

void TFxnGeneratorBaseReport::shareFonts(TRVReportHelper& aHelper, bool atPassStart) {
    // The words shaped so far are dropped at every pass's start and when there are many: the
    // cache holds the words of some parts, not those of the whole document.
    if (atPassStart || (FFonts && RVShapedWords(*FFonts) > kSharedWords)) FFonts.reset();
    // After a reset this is null, and the caller keeps the helper's own cache for the next part
    // once it is done.
    aHelper.ShareFonts(FFonts);
}

// Maps names in lower case to their real spelling, so that links can be matched regardless of
// case. Topic checkpoints are entered first and win over other anchors of the same name.
QHash<QString, QString> TFxnGeneratorBaseReport::TakeLinkTargets() {
    QHash<QString, QString> targets;
    for (const auto& cp : FCheckpointList)
        if (!targets.contains(cp->Name.toLower())) targets.insert(cp->Name.toLower(), cp->Name);
    for (TPart& part : FParts) {
        for (const QString& name : std::as_const(part.Anchors))
            if (!targets.contains(name.toLower())) targets.insert(name.toLower(), name);
        // The names are released as they are read, so a second call knows just the topic
        // checkpoints.
        part.Anchors = QStringList();
    }
    return targets;
}

bool TFxnGeneratorBaseReport::DrawnCompact(const TPart& aPart) {
    // With the limit at 16, a part of 16 pages keeps its lines and one of 17 is compact. The
    // answer means something only after the part has been paginated.
    return aPart.Pages > gWholeLayoutPages;
}

int TFxnGeneratorBaseReport::PagesLaidOutWhole() {
    return gWholeLayoutPages;
}

void TFxnGeneratorBaseReport::UpdatePageNumbers() {
    if (SettingBool(QStringLiteral("HideToc"), false)) return;
    Step(QStringLiteral("TFxnGeneratorBaseReport.UpdatePageNumbers"), [&] {
        Log(QStringLiteral("Updating the table of contents") + QStringLiteral("..."), ltInfo);
        TRVDocument& doc = FRVReport->RichView();
        // From checkpoint name to page; a page of 0 means that none was found.
        QHash<QString, int> pages;
        if (FInParts) {
            // A part with 12 pages before it and a topic on its page 3 gives 15.
            for (auto it = FTopicPages.cbegin(); it != FTopicPages.cend(); ++it)
                pages.insert(it.key(),
                             it->second > 0 ? FParts[size_t(it->first)].FirstPage + it->second : 0);
        } else {
            for (int k = 0; k < doc.ItemCount(); ++k) {
                const TRVCPInfo* cp = doc.GetItem(k)->Checkpoint.get();
                // As in the parts' case, the first item with a name decides.
                if (!cp || !cp->Name.startsWith(kTopicPrefix) || pages.contains(cp->Name)) continue;
                const int page = FRVReport->GetPageNo(&doc, k);
                if (page >= 0) pages.insert(cp->Name, page);
            }
        }
        TmodDataConnection* c = Connection();
        if (!c) return;
        IterateRVItems_Backward(doc, [&](TCustomRVData& data, int itemNo) {
            TCustomRVItemInfo* item = data.GetItem(itemNo);
            if (!item->Tag.startsWith(kPagePrefix)) return true;
            const QString topic = item->Tag.mid(kPagePrefix.size());
            const int page = pages.value(kTopicPrefix + helpId(topic), 0);
            // Without a page the item keeps both its placeholder text and its tag.
            if (page <= 0) return true;
            const QString text = QString::number(page);
            // The number item holds its text in fields of its own besides ItemText, and they must
            // agree.
            if (auto* number = dynamic_cast<TFxnRVTocNumberItem*>(item)) {
                number->PageNumber = text;
                number->Text = text;
            }
            item->ItemText = text;
            // The entry the number follows links to the same topic: one tag serves both.
            QString tag = QStringLiteral("topiclink,") + topic;
            // The entry's text stands two items before its number, with the tab between. Assigning
            // its string makes both items share one buffer, which saves memory in long contents.
            for (int k = itemNo - 1; k >= std::max(0, itemNo - 2); --k)
                if (data.GetItem(k)->Tag == tag) {
                    tag = data.GetItem(k)->Tag;
                    break;
                }
            // The number becomes a link like its entry. As the prefix is gone, a later call passes
            // the item over.
            item->Tag = tag;
            return true;
        });
        // The help ids were wanted for the contents and the checkpoints, the topics' pages for
        // the contents: all made by now.
        FHelpIds.clear();
        FHelpIds.squeeze();
        FTopicPages.clear();
        FTopicPages.squeeze();
    });
}

// Gives -1 when the topic is not found and 0 when, with parts, its place has no page. With parts
// it reads FTopicPages, so it has to be asked after Paginate and before UpdatePageNumbers empties
// that table.
int TFxnGeneratorBaseReport::GetTopicTitlePageNb(const QString& aTopicId) {
    TmodDataConnection* c = Connection();
    if (!c) return -1;
    const QString name = kTopicPrefix + c->Topics().GetTopicHelpId(aTopicId);
    if (FInParts) {
        const auto it = FTopicPages.constFind(name);
        if (it == FTopicPages.cend()) return -1;
        return it->second > 0 ? FParts[size_t(it->first)].FirstPage + it->second : 0;
    }
    TRVDocument& doc = FRVReport->RichView();
    for (int k = 0; k < doc.ItemCount(); ++k) {
        const TRVCPInfo* cp = doc.GetItem(k)->Checkpoint.get();
        if (cp && cp->Name == name) return FRVReport->GetPageNo(&doc, k);
    }
    return -1;
}

}  // namespace fxn
