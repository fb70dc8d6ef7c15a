// The rich-text service: display units by name, the item walks (forward and backward, table
// cells included, over richtext/RVItemWalk), and the bookmark dialog re-captioned as the
// program's anchors dialog.
#pragma once

#include "core/Fxn.Cli.Services.h"
#include "platform/container/Container.h"

namespace fxn {

// Errors of the conversions and walks.
FXN_DECLARE_EXCEPTION(EFxnRichViewError, Exception);

class TFxnCliServiceRichView : public TFxnCliService, public virtual IFxnCliServiceRichView {
public:
    FXN_CLASS_NAME(TFxnCliServiceRichView)
    // Raises "Internal Error: unknown TFxnDisplayUnit" / "... unknown TRVUnits" for a value
    // outside the enumerations.
    TRVUnits ConvertFxnUnitToRvUnit(TFxnDisplayUnit aUnit) override;
    TFxnDisplayUnit ConvertRvUnitToFxnUnit(TRVUnits aUnit) override;
    // The anchors dialog gets the caption "Anchors" and the name label "Anchor name:"; every
    // other form is left alone.
    void HandleControlPanelOnCreateForm(QObject* aForm) override;
    // Without data: "INTERNAL ERROR: Invalid RVData argument passed". Every item, a table's
    // cells row by row after the table (backward: the mirror image); false when the callback
    // stopped the walk.
    bool IterateRVItems_Backward(TCustomRVData* aRVData, TFxnRVItemIterateFunc* aFunc,
                                 int aCustom) override;
    bool IterateRVItems_Forward(TCustomRVData* aRVData, TFxnRVItemIterateFunc* aFunc,
                                int aCustom) override;
};

namespace services_richview {
void RegisterTypes(container::Container& c);
}

}  // namespace fxn
