/*
 * Changes library item references inside the documents the analyzer walks. CallBack sees one
 * document item at a time: the merge modifier redirects listed ids to the final item, and the
 * defaults modifier writes stored picture settings onto uses of a single item. The ids and
 * settings must be in place before the run, since CallBack reads them for each item. The merge
 * deletes library items only in Finished, after the references have been rewritten.
 */
#include "analyzer/u_Cli_Func_Analyze_Modifiers.h"

#include "core/Fxn.Cli.Services.Utils.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Lets a real 0 be told apart from a missing number, so a margin of 0 is still written.
constexpr int kNotSet = -2147483647;  // an empty or non-numeric setting

bool isPicture(const TCustomRVItemInfo& anItem) {
    return dynamic_cast<const TRVGraphicItemInfo*>(&anItem) != nullptr;
}

}  // namespace

QString FxnAnalyzerReferencedLibItemId(const TCustomRVItemInfo& anItem) {
    if (auto* lib = dynamic_cast<const TFxnRVItemFromLib*>(&anItem)) return lib->LibItemId();
    if (isPicture(anItem)) return anItem.ItemText;
    return {};
}

// Merge.

bool TFxnAnalyzerModifierMergeLibItems::merged(const QString& anId) const {
    // The final item may itself stand in the list; the first test keeps it from being replaced or
    // deleted.
    return anId != FFinalItem && FItemListToMerge.contains(anId, Qt::CaseInsensitive);
}

void TFxnAnalyzerModifierMergeLibItems::CallBack(const QString&, TCustomRVData& RVData,
                                                 TCustomRVItemInfo& Item, int ItemNo, bool&) {
    if (auto* lib = dynamic_cast<TFxnRVItemFromLib*>(&Item)) {
        if (merged(lib->LibItemId())) lib->SetLibItemId(FFinalItem);
    } else if (isPicture(Item) && merged(RVData.GetItemText(ItemNo))) {
        // A picture has no separate id field: its text is the reference, so the text is
        // overwritten.
        RVData.GetItem(ItemNo)->ItemText = FFinalItem;
    }
}

// Kind 4, the system variables, is skipped even when listed. Without a connection nothing is
// deleted.
void TFxnAnalyzerModifierMergeLibItems::Finished() {
    TmodDataConnection* c = TmodDataConnection::Instance();
    if (!c) return;
    TFxnLibraryItems& items = c->LibraryItems();
    for (const TFxnLibraryItemsInfo& i : items.GetItemList({}))
        if (i.Kind != 4 && merged(i.Id)) items.DeleteItem(i.Id);
}

// Apply defaults.

TFxnAnalyzerModifierApplyDefaultsToLibItems::TFxnAnalyzerModifierApplyDefaultsToLibItems(
    TFxnAnalyzer* aParent)
    : TFxnAnalyzerReporter(aParent),
      FSvcUtils(&container::ServiceLocator::global().resolve<IFxnCliServiceUtils>()) {}

void TFxnAnalyzerModifierApplyDefaultsToLibItems::Starting() {
    FUpdatedItemsCount = 0;
}

void TFxnAnalyzerModifierApplyDefaultsToLibItems::CallBack(const QString&, TCustomRVData& RVData,
                                                           TCustomRVItemInfo& Item, int ItemNo,
                                                           bool&) {
    const QString id = FxnAnalyzerReferencedLibItemId(Item);
    if (id.isEmpty()) return;
    // The count rises for each matching use, even if every setting turns out to be null.
    if (Parent()->GetLibItemKindFromLibItemId(id) != ItemKind || id != ItemId) return;
    ++FUpdatedItemsCount;
    TCustomRVItemInfo& target = *RVData.GetItem(ItemNo);
    auto setIfGiven = [&](TRVExtraItemProperty aProperty, const QVariant& aValue) {
        if (aValue.isNull()) return;
        const int v = FSvcUtils->VarToIntDef(aValue, kNotSet);
        if (v != kNotSet) target.SetExtraIntProperty(aProperty, v);
    };
    setIfGiven(rvepVAlign, DefaultPictureAlign);
    // Only null is skipped here: an empty but non-null text is written and clears the use's own.
    if (!DefaultPictureAltText.isNull())
        target.SetExtraStrProperty(rvespAlt, DefaultPictureAltText.toString());
    setIfGiven(rvepOuterHSpacing, DefaultPictureMarginsLeftRight);
    setIfGiven(rvepOuterVSpacing, DefaultPictureMarginsTopBottom);
    setIfGiven(rvepSpacing, DefaultPicturePadding);
    // Unlike the settings above, these are written even when null, so a size set on the use is
    // lost.
    target.SetExtraIntProperty(rvepImageWidth, FSvcUtils->VarToIntDef(DefaultPictureWidth, 0));
    target.SetExtraIntProperty(rvepImageHeight, FSvcUtils->VarToIntDef(DefaultPictureHeight, 0));
}

}  // namespace fxn
