/*
 * Gathers findings about documents while their items are handed over one at a time: jumps,
 * checkpoints, counts, conditions, uses of library items and misspelled words. Starting() empties
 * a reporter's results and, for the counter, library items and keywords, reads the data
 * connection, so it has to run before the first callback of a run. Positions go through linear(),
 * which asks the engine for offsets over the whole document, and FxnAnalyzerPlaceKey() turns them
 * into the text stored as a place of use. The word reporter instead takes a whole document and
 * receives its words back through a callback into wordFound().
 */
#include "analyzer/u_Cli_Func_Analyze_Reporters.h"

#include <QCoreApplication>

#include "core/Fxn.Cli.Dictionaries.h"
#include "data/client/Fxn.Data.Builds.h"
#include "data/client/Fxn.Data.BuildsEx.h"
#include "data/client/Fxn.Data.BuildsMeta.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/spelling/SpellChecker.h"
#include "richtext/RVStyle.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

// Throws when there is no connection, so a Starting() that needs project data fails outright
// instead of reporting an empty project. checker() below makes the opposite choice and falls back.
TmodDataConnection& connection() {
    TmodDataConnection* c = TmodDataConnection::Instance();
    if (!c) throw std::runtime_error("no data connection");
    return *c;
}

// The style sheet is passed along because for text the jump property belongs to the text style,
// not to the item itself.
bool isJump(TCustomRVData& aData, const TCustomRVItemInfo& anItem) {
    return anItem.GetBoolValueEx(rvbpJump, aData.GetRVStyle());
}

// Null for a non-text item (negative StyleNo), for a document without a style sheet and for a
// style number outside the list, so callers must test the result. The pointer refers into
// TextStyles and lasts only as long as that list is unchanged.
const TFontInfo* textStyle(TCustomRVData& aData, TCustomRVItemInfo& anItem) {
    const TRVStyle* style = aData.GetRVStyle();
    const int no = anItem.StyleNo >= 0 ? aData.GetActualTextStyle(anItem) : -1;
    if (!style || no < 0 || no >= int(style->TextStyles.size())) return nullptr;
    return &style->TextStyles[size_t(no)];
}

// Without linear positions in the engine each offset becomes 0, so places then collapse to the
// document's start rather than failing.
int linear(const TFxnAnalyzer& anEngine, TCustomRVData& aData, int anItemNo, int anOffset) {
    const TRVLinearPositions* positions = anEngine.LinearPositions();
    return positions ? positions->ToLinear(aData, anItemNo, anOffset) : 0;
}

}  // namespace

QString FxnAnalyzerBrokenMark() {
    return u'<' + QCoreApplication::translate("Analyzer", "Broken") + u'>';
}

TFxnAnalyzerPlace FxnAnalyzerItemPlace(const TFxnAnalyzer& anEngine, TCustomRVData& aData,
                                       int anItemNo) {
    TCustomRVItemInfo& item = *aData.GetItem(anItemNo);
    TFxnAnalyzerPlace place;
    // Both fields start from offset 0 of the item. For a five-character text whose offsets 0 and 5
    // map to 10 and 15, the place is LinearPos 10, SelStart 10, SelLength 5.
    place.SelStart = place.LinearPos = linear(anEngine, aData, anItemNo, 0);
    int end;
    if (item.StyleNo < 0) {
        // A non-text item has just two offsets, 0 before it and 1 after it.
        end = linear(anEngine, aData, anItemNo, 1);
    } else if (!item.ItemText.isEmpty()) {
        end = linear(anEngine, aData, anItemNo, int(item.ItemText.size()));
    } else {
        // Start and end coincide in an empty text item. If its style gives empty text a width,
        // there is something to select, so the length becomes 1 instead of 0.
        const TFontInfo* style = textStyle(aData, item);
        end = place.SelStart + (style && style->EmptyWidth > 0 ? 1 : 0);
    }
    place.SelLength = end - place.SelStart;
    return place;
}

// Place 12, 12, 5 in topic abc ends up as abc#12|12|5 after the scheme. The first two numbers are
// equal whenever the place comes from FxnAnalyzerItemPlace().
QString FxnAnalyzerPlaceKey(const QString& anItemId, const TFxnAnalyzerPlace& aPlace) {
    return QStringLiteral("topic://%1#%2|%3|%4")
        .arg(anItemId)
        .arg(aPlace.LinearPos)
        .arg(aPlace.SelStart)
        .arg(aPlace.SelLength);
}

QString FxnAnalyzerBuildPlaceKey(const QString& aBuildId) {
    return QStringLiteral("build://") + aBuildId;
}

// Links and anchors.

void TFxnAnalyzerReporterLinks::Starting() {
    FAnchors.clear();
    FLinks.clear();
}

void TFxnAnalyzerReporterLinks::CallBack(const QString& ItemId, TCustomRVData& RVData,
                                         TCustomRVItemInfo& Item, int ItemNo, bool&) {
    // The two tests are independent: an item that is a jump and also carries a checkpoint goes
    // into both lists.
    if (isJump(RVData, Item)) {
        const TFxnAnalyzerPlace p = FxnAnalyzerItemPlace(*Parent(), RVData, ItemNo);
        FLinks.push_back({Item.ItemText, Item.Tag, ItemId, p.LinearPos, p.SelStart, p.SelLength});
    }
    if (const TRVCPInfo* cp = Item.Checkpoint.get()) {
        // Offset 0 of a text item lies one character before its first one.
        int pos = linear(*Parent(), RVData, ItemNo, 0);
        // The maximum keeps a checkpoint at the very start of the document at 0 instead of -1; one
        // whose offset 0 maps to 12 is stored as 11.
        if (Item.StyleNo >= 0) pos = std::max(pos - 1, 0);
        // An anchor has a position but no extent, which the two -1 values mark; links carry a real
        // start and length.
        FAnchors.push_back({cp->Name, cp->Tag, ItemId, pos, -1, -1});
    }
}

// Statistics.

void TFxnAnalyzerReporterCounter::Starting() {
    FAnchorCount = FCharacterCount = FConditionsCount = FKeywordCount = 0;
    FLibItemBarcodeCount = FLibItemCounterCount = FLibItemDocumentCount = 0;
    FLibItemHtmlCodeCount = FLibItemImageMapCount = FLibItemMovieCount = 0;
    FLibItemPictureCount = FLibItemSnippetCount = FLibItemVariableCount = 0;
    FLinkCount = FParagraphCount = 0;
    // Keywords are counted from the data connection, not from the documents, so this number is
    // final before the first item arrives.
    FKeywordCount = int(connection().Keywords().GetKeywordList(false).size());
}

void TFxnAnalyzerReporterCounter::CallBack(const QString&, TCustomRVData& RVData,
                                           TCustomRVItemInfo& Item, int ItemNo, bool&) {
    const int style = RVData.GetItemStyle(ItemNo);
    // Style numbers from 0 up are text, negative ones name an item type. Types without a case
    // below add to no type counter but still take part in the three tests after the switch.
    if (style >= 0) {
        FCharacterCount += int(Item.ItemText.size());
    } else {
        switch (style) {
            // A tab is an item of its own rather than part of a text, so it is added here to keep
            // the character total complete.
            case rvsTab:
                ++FCharacterCount;
                break;
            case rvsPicture:
            case rvsHotPicture:
                ++FLibItemPictureCount;
                break;
            case fxnRVLibHtmlCode:
                ++FLibItemHtmlCodeCount;
                break;
            case fxnRVLibDocument:
                ++FLibItemDocumentCount;
                break;
            case fxnRVLibMovie:
                ++FLibItemMovieCount;
                break;
            case fxnRVConditional:
                ++FConditionsCount;
                break;
            case fxnRVLibVariable:
                ++FLibItemVariableCount;
                break;
            case fxnRVLibSnippet:
                ++FLibItemSnippetCount;
                break;
            case fxnRVImageMap:
                ++FLibItemImageMapCount;
                break;
            case fxnRVBarCode:
                ++FLibItemBarcodeCount;
                break;
            case fxnRVLibCounter:
                ++FLibItemCounterCount;
                break;
            default:
                break;
        }
    }
    // Kept outside the switch because these traits go with text and non-text items alike: a
    // picture that is a jump raises both the picture and the link count.
    if (isJump(RVData, Item)) ++FLinkCount;
    if (Item.Checkpoint) ++FAnchorCount;
    if (Item.IsParaStart()) ++FParagraphCount;
}

// Conditions.

void TFxnAnalyzerReporterConditions::Starting() {
    FConditions.clear();
}

void TFxnAnalyzerReporterConditions::CallBack(const QString& ItemId, TCustomRVData& RVData,
                                              TCustomRVItemInfo& Item, int ItemNo, bool&) {
    // The cast picks out conditional items; anything else is passed over. Each condition is stored
    // with its own place, so equal conditions give separate entries.
    if (auto* c = dynamic_cast<TFxnRVItemConditional*>(&Item))
        FConditions.push_back(
            {c->Operation(), c->Condition(),
             FxnAnalyzerPlaceKey(ItemId, FxnAnalyzerItemPlace(*Parent(), RVData, ItemNo))});
}

// Library items.

void TFxnAnalyzerReporterLibraryItems::Starting() {
    FLibItemList.clear();
    TmodDataConnection& c = connection();
    // Every listed item is entered first with no places. Items that nothing refers to therefore
    // stay in the result with an empty UsedInPlaces, which is how unused ones can be told.
    for (const TFxnLibraryItemsInfo& i : c.LibraryItems().GetItemList(FIncludingOnly))
        FLibItemList.insert(i.Id, {i.Id, i.Caption, i.Extension, i.Kind, i.Source, {}});
    // Owns a template list made just for this call when no global one exists; it must outlive the
    // loop below, which uses it through the plain pointer.
    std::unique_ptr<TFxnTemplates> own;
    TFxnTemplates* templates = TFxnTemplates::Global();
    if (!templates) {
        own = std::make_unique<TFxnTemplates>();
        templates = own.get();
    } else {
        // An existing global list may be older than the template files, so it is refreshed before
        // names are looked up in it.
        templates->UpdateTemplateList();
    }
    for (const TFxnBuildInfo& build : c.Builds().GetBuildList()) {
        const QString name = c.BuildsEx().GetBuildTemplateOrDefault(build.Id);
        const TFxnTemplateInfo info = templates->GetTemplateFromName(name, build.Kind);
        for (const TFxnTemplateVariableInfo& v : info.variables) {
            if (v.kind != QLatin1String("libpicture")) continue;
            // A build refers to a library picture through the stored value of a template variable.
            // With nothing stored the default is an empty string, and the build then counts as no
            // use.
            const QString id = c.BuildsMeta().GetItemMetaStringValue(build.Id, v.id, QString());
            if (!id.isEmpty()) addPlace(id, FxnAnalyzerBuildPlaceKey(build.Id));
        }
    }
}

void TFxnAnalyzerReporterLibraryItems::CallBack(const QString& ItemId, TCustomRVData& RVData,
                                                TCustomRVItemInfo& Item, int ItemNo, bool&) {
    QString id;
    if (auto* lib = dynamic_cast<TFxnRVItemFromLib*>(&Item))
        id = lib->LibItemId();
    else if (dynamic_cast<TRVGraphicItemInfo*>(&Item))
        id = Item.ItemText;
    else
        return;
    // An empty id names nothing; passing it on would create a broken entry under an empty key.
    if (id.isEmpty()) return;
    addPlace(id, FxnAnalyzerPlaceKey(ItemId, FxnAnalyzerItemPlace(*Parent(), RVData, ItemNo)));
}

// Adds one use, creating the entry if the id is unknown. Such an entry has the broken mark as
// caption and an empty Id field, so the missing id is found only as the hash key. Further uses of
// the same id join that entry.
void TFxnAnalyzerReporterLibraryItems::addPlace(const QString& anId, const QString& aPlace) {
    auto it = FLibItemList.find(anId);
    if (it == FLibItemList.end()) {
        TFxnAnalyzerReporterLibItemInfo broken;
        broken.Caption = FxnAnalyzerBrokenMark();
        it = FLibItemList.insert(anId, broken);
    }
    it->UsedInPlaces << aPlace;
}

// Keywords.

void TFxnAnalyzerReporterKeywords::Starting() {
    // The whole result is built here with one topic lookup per keyword, so this reporter needs no
    // item callback.
    FKeywordsList.clear();
    TmodDataConnection& c = connection();
    for (const TFxnKeywordsInfo& k : c.Keywords().GetKeywordList(false))
        FKeywordsList.insert(
            k.Id, {k.Id, k.Caption, c.TopicsKeywords().GetTopicsAssociatedWithKeyword(k.Id)});
}

// Words and spelling.

namespace {

spelling::SpellChecker& checker() {
    if (TmodDataConnection* c = TmodDataConnection::Instance())
        if (IFxnDictionaries* d = c->Dictionaries()) return d->_SpellChecker();
    static spelling::SpellChecker none;  // no dictionary: the plain word rules, nothing wrong
    return none;
}

}  // namespace

void TFxnRvDxSpellHelper::Run(TCustomRVData& aData) {
    // One checker serves the whole run; its word rules split the text, while the enumeration
    // supplies the item number and offsets of each word.
    const spelling::SpellChecker& words = checker();
    EnumerateRVWords(
        aData,
        [&words](QStringView aText, const std::function<void(qsizetype, qsizetype)>& aWord) {
            words.ForEachWord(aText, aWord);
        },
        [this](TCustomRVData& d, const QString& w, int item, int start, int end) {
            if (OnWordFound) OnWordFound(d, w, item, start, end);
        });
}

TFxnAnalyzerReporterWordsAndSpelling::TFxnAnalyzerReporterWordsAndSpelling(TFxnAnalyzer* aParent)
    : TFxnAnalyzerReporter(aParent) {
    // The callback captures this object, so a copied or moved reporter would still deliver its
    // words to the original.
    FFxnRvDxSpellHelper.OnWordFound = [this](TCustomRVData& d, const QString& w, int item,
                                             int start,
                                             int end) { wordFound(d, w, item, start, end); };
}

void TFxnAnalyzerReporterWordsAndSpelling::Starting() {
    FCurrentItemId.clear();
    FMisspelledWordList.clear();
    FWordCount = 0;
}

void TFxnAnalyzerReporterWordsAndSpelling::ProcessWholeDocument(TRVEditor& RVEditor) {
    // Kept because the word callback brings no topic id, and each misspelling has to name its
    // topic.
    FCurrentItemId = Parent()->CurrentItemId();
    FRvEditor = &RVEditor;
    FFxnRvDxSpellHelper.Run(RVEditor.Document());
}

void TFxnAnalyzerReporterWordsAndSpelling::wordFound(TCustomRVData& aData, const QString& aWord,
                                                     int anItemNo, int aStart, int anEnd) {
    // Counted before any filter, so words inside jumps and words spelled correctly are part of
    // WordCount().
    ++FWordCount;
    if (anItemNo >= 0 && anItemNo < aData.ItemCount()) {
        const TFontInfo* style = textStyle(aData, *aData.GetItem(anItemNo));
        // Words shown in a jump style are not spell-checked.
        if (style && style->Jump) return;
    }
    if (!checker().IsMisspelled(aWord)) return;
    TFxnRvItemSelection s{Parent()->Mode(), FCurrentItemId, 0, 0, aWord};
    // With a negative item number the selection stays 0, 0 and just the word is reported.
    // Otherwise offsets 3 and 8 that map to 23 and 28 give start 23 and length 5.
    if (anItemNo >= 0) {
        s.SelectionStart = linear(*Parent(), aData, anItemNo, aStart);
        s.SelectionLength = linear(*Parent(), aData, anItemNo, anEnd) - s.SelectionStart;
    }
    FMisspelledWordList.push_back(std::move(s));
}

}  // namespace fxn
