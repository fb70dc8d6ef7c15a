// Library item extras over TFxnLibraryItems: the caption filter of the library and the setting of
// a variable's value by its name.
//
// Choices made here:
// - SetVariableValueByName finds the variable by the name as given and, failing that, by the name
//   as the caption filter stores it, so a name holding characters the filter drops sets the same
//   variable on every call instead of creating a new one each time.
// - Every table change goes through the TFxnLibraryItems instance given at creation.
#pragma once

#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

class TFxnLibraryItems;

class TFxnLibraryItemsEx : public TFxnFuncBase {
public:
    // aDataTable: the API libraryitems table (not owned); aLibraryItems: the library items object
    // of the same table (not owned).
    TFxnLibraryItemsEx(dataset::TDAMemTable* aDataTable, TFxnLibraryItems& aLibraryItems);

    // aCaption without the characters a library caption may not hold (see
    // FilterLibraryCaptionString).
    static QString FilterCaptionString(const QString& aCaption);
    // Stores aVariableValue as the content text of the variable item (kind 5) of that caption,
    // created under the root when there is none.
    void SetVariableValueByName(const QString& aVariableName, const QString& aVariableValue);

private:
    TFxnLibraryItems& FLibraryItems;
};

}  // namespace fxn
