// Library item extras: caption filter and variables by name.
#include "data/client/Fxn.Data.LibraryItemsEx.h"

#include "data/client/Fxn.Data.LibraryItems.h"

namespace fxn {

TFxnLibraryItemsEx::TFxnLibraryItemsEx(dataset::TDAMemTable* aDataTable,
                                       TFxnLibraryItems& aLibraryItems)
    : TFxnFuncBase(aDataTable), FLibraryItems(aLibraryItems) {}

QString TFxnLibraryItemsEx::FilterCaptionString(const QString& aCaption) {
    return FilterLibraryCaptionString(aCaption);
}

void TFxnLibraryItemsEx::SetVariableValueByName(const QString& aVariableName,
                                                const QString& aVariableValue) {
    RunGuarded(QStringLiteral("TFxnLibraryItemsEx.SetVariableValueByName(\"%s\", \"%s\")"),
               {aVariableName, aVariableValue}, [&] {
                   const TFxnLibraryItemsInfoArray variables =
                       FLibraryItems.GetItemList({kFxnLibKindVariable});
                   auto find = [&](const QString& aCaption) {
                       for (const TFxnLibraryItemsInfo& v : variables)
                           if (v.Caption == aCaption) return v.Id;
                       return QString();
                   };
                   QString id = find(aVariableName);
                   if (id.isEmpty()) id = find(FilterLibraryCaptionString(aVariableName));
                   if (id.isEmpty()) {
                       id = FLibraryItems.CreateItem();
                       if (id.isEmpty()) return;
                       FLibraryItems.SetItemKind(id, kFxnLibKindVariable);
                       FLibraryItems.SetItemCaption(id, aVariableName);
                   }
                   FLibraryItems.SetItemContentFromText(id, aVariableValue);
               });
}

}  // namespace fxn
