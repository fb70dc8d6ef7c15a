/*
 * Converts display units between two enumerations, walks the items of a rich-text document
 * together with the cells of its tables, and renames the controls of the anchors dialog. Both unit
 * conversions search one table of pairs, so a pair added there works in both directions. Both
 * iterators check their data first and then share one recursive walk that differs only in a
 * direction flag. The class has no fields of its own, so its methods can be called in any order.
 */
#include "richtext/view/actions/Fxn.Cli.Services.RichView.h"

#include <QLabel>
#include <QWidget>

#include "richtext/RVData.h"
#include "richtext/RVItem.h"
#include "richtext/RVTable.h"
#include "richtext/RVTypes.h"
#include "richtext/view/actions/RVADialogs.h"

namespace fxn {

namespace {

// The two enumerations order their members differently: the table pairs them by name.
constexpr std::pair<TFxnDisplayUnit, TRVUnits> kUnits[] = {
    {TFxnDisplayUnit::hduPixels, rvuPixels},
    {TFxnDisplayUnit::hduInches, rvuInches},
    {TFxnDisplayUnit::hduCentimeters, rvuCentimeters},
    {TFxnDisplayUnit::hduMillimeters, rvuMillimeters},
    {TFxnDisplayUnit::hduPicas, rvuPicas},
    {TFxnDisplayUnit::hduPoints, rvuPoints},
};

// The walks see table cells only (notes and boxes are the items' own documents).
bool walk(TCustomRVData& d, TFxnRVItemIterateFunc& f, int custom, bool forward) {
    // The count is read once per document, so a callback must not add or remove items of the
    // document being walked.
    const int n = d.ItemCount();
    for (int k = 0; k < n; ++k) {
        TCustomRVItemInfo* item = d.GetItem(forward ? k : n - 1 - k);
        // The callback sees a table before its cells in both directions; going backward reverses
        // only the order of items, rows and columns.
        if (!f.Invoke(&d, item, custom)) return false;
        auto* table = dynamic_cast<TRVTableItemInfo*>(item);
        if (!table) continue;
        const int rows = table->RowCount(), cols = table->ColCount();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                TRVTableCellData* cell =
                    table->Cell(forward ? r : rows - 1 - r, forward ? c : cols - 1 - c);
                // An empty cell slot is skipped. A false from a nested cell is handed up through
                // every level, so one refusal ends the whole walk.
                if (cell && !walk(*cell, f, custom, forward)) return false;
            }
    }
    return true;
}

}  // namespace

TRVUnits TFxnCliServiceRichView::ConvertFxnUnitToRvUnit(TFxnDisplayUnit aUnit) {
    for (const auto& [fxnUnit, rvUnit] : kUnits)
        if (fxnUnit == aUnit) return rvUnit;
    throw EFxnRichViewError(QStringLiteral("Internal Error: unknown TFxnDisplayUnit"));
}

TFxnDisplayUnit TFxnCliServiceRichView::ConvertRvUnitToFxnUnit(TRVUnits aUnit) {
    for (const auto& [fxnUnit, rvUnit] : kUnits)
        if (rvUnit == aUnit) return fxnUnit;
    throw EFxnRichViewError(QStringLiteral("Internal Error: unknown TRVUnits"));
}

// The cast also gives null for a null form, so the method can be called for whatever form was
// created.
void TFxnCliServiceRichView::HandleControlPanelOnCreateForm(QObject* aForm) {
    auto* anchors = qobject_cast<TRVAAnchorDialog*>(aForm);
    if (!anchors) return;
    anchors->setWindowTitle(QStringLiteral("Anchors"));
    anchors->setAccessibleName(QStringLiteral("Anchors"));
    anchors->NameLabel()->setText(QStringLiteral("Anchor name") + u':');
    if (QWidget* buddy = anchors->NameLabel()->buddy())
        buddy->setAccessibleName(QStringLiteral("Anchor name"));
}

bool TFxnCliServiceRichView::IterateRVItems_Backward(TCustomRVData* aRVData,
                                                     TFxnRVItemIterateFunc* aFunc, int aCustom) {
    if (!aRVData)
        throw EFxnRichViewError(QStringLiteral("INTERNAL ERROR: Invalid RVData argument passed"));
    // Without a callback the walk counts as completed and gives true, but missing data still
    // throws because it is tested first.
    return !aFunc || walk(*aRVData, *aFunc, aCustom, false);
}

bool TFxnCliServiceRichView::IterateRVItems_Forward(TCustomRVData* aRVData,
                                                    TFxnRVItemIterateFunc* aFunc, int aCustom) {
    if (!aRVData)
        throw EFxnRichViewError(QStringLiteral("INTERNAL ERROR: Invalid RVData argument passed"));
    return !aFunc || walk(*aRVData, *aFunc, aCustom, true);
}

namespace services_richview {
void RegisterTypes(container::Container& c) {
    c.registerSingleton<IFxnCliServiceRichView, TFxnCliServiceRichView>("TFxnCliServiceRichView");
}
}  // namespace services_richview

}  // namespace fxn
