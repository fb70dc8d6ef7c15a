// The custom properties of topics on the API topicsproperties table.
#include "data/client/Fxn.Data.TopicsProperties.h"

namespace fxn {

using dataset::TDAFieldFilter;
using dataset::TDALocateOptions;
using dataset::TDAMemTable;
using dataset::TDATableState;

namespace {

// The first three are columns of the properties table; the last is the id column of the topics
// table, used just to check that a topic exists.
const QString kKey = QStringLiteral("key");
const QString kValue = QStringLiteral("value");
const QString kTopic = QStringLiteral("idtopic");
const QString kTopicsId = QStringLiteral("idtopics");

}  // namespace

TFxnTopicsProperties::TFxnTopicsProperties(TDAMemTable* aDataTable, TDAMemTable* aTopicsTable)
    : TFxnFuncBase(aDataTable), FTopicsTable(aTopicsTable) {}

// Leaves the cursor on the row found, and the callers read, edit or delete that current row
// directly afterwards. An empty topic id or name counts as not found.
bool TFxnTopicsProperties::LocateProperty(const QString& aTopicId,
                                          const QString& aCustomPropertyName) {
    if (aTopicId.isEmpty() || aCustomPropertyName.isEmpty()) return false;
    if (FDataTable->Filtered()) FDataTable->SetFiltered(false);
    // The columns are name first, then topic, so the values are given in the reverse order of the
    // parameters.
    return FDataTable->Locate(kKey + QStringLiteral(";") + kTopic, {aCustomPropertyName, aTopicId},
                              TDALocateOptions{.CaseInsensitive = true});
}

// Does not test for an empty id itself; both callers return before reaching it with one.
void TFxnTopicsProperties::FilterTopic(const QString& aTopicId) {
    FDataTable->SetFilter({TDAFieldFilter{kTopic, aTopicId, true}});
    FDataTable->SetFiltered(true);
}

TFxnTopicsPropertyInfoArray TFxnTopicsProperties::GetTopicCustomPropertiesList(
    const QString& aTopicId) {
    TFxnTopicsPropertyInfoArray result;
    if (aTopicId.isEmpty()) return result;
    RunGuarded(QStringLiteral("TFxnTopicsProperties.GetTopicCustomPropertiesList(\"%s\")"),
               {aTopicId}, [&] {
                   FilterTopic(aTopicId);
                   for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
                       result.push_back({FxnText(FDataTable->Value(kKey)),
                                         FxnText(FDataTable->Value(kValue)),
                                         FxnText(FDataTable->Value(kTopic))});
               });
    return result;
}

bool TFxnTopicsProperties::GetTopicCustomPropertyExists(const QString& aTopicId,
                                                        const QString& aCustomPropertyName) {
    bool result = false;
    RunGuarded(QStringLiteral("TFxnTopicsProperties.GetTopicCustomPropertyExists(\"%s\", \"%s\")"),
               {aTopicId, aCustomPropertyName},
               [&] { result = LocateProperty(aTopicId, aCustomPropertyName); });
    return result;
}

// A missing property and one with an empty value give the same answer;
// GetTopicCustomPropertyExists tells them apart.
QString TFxnTopicsProperties::GetTopicCustomPropertyValue(const QString& aTopicId,
                                                          const QString& aCustomPropertyName) {
    QString result;
    RunGuarded(QStringLiteral("TFxnTopicsProperties.GetTopicCustomPropertyValue(\"%s\", \"%s\")"),
               {aTopicId, aCustomPropertyName}, [&] {
                   if (LocateProperty(aTopicId, aCustomPropertyName))
                       result = FxnText(FDataTable->Value(kValue));
               });
    return result;
}

void TFxnTopicsProperties::SetTopicCustomPropertyValue(const QString& aTopicId,
                                                       const QString& aCustomPropertyName,
                                                       const QString& aValue) {
    // Without an open topics table the topic cannot be checked, so nothing is written.
    if (aCustomPropertyName.isEmpty() || !FTopicsTable || !FTopicsTable->Active()) return;
    // The topics table is saved by hand here, outside the guard that covers the properties table.
    // Each path after a successful save must therefore pass through RestoreState once, which is
    // why there is one call in the catch block and one at the end.
    TFxnFuncTableState topicsState;
    if (!SaveState(topicsState, FTopicsTable)) return;
    try {
        if (FTopicsTable->Filtered()) FTopicsTable->SetFiltered(false);
        // An empty or unknown topic id skips the write without an error or a log entry.
        if (!aTopicId.isEmpty() &&
            FTopicsTable->Locate(kTopicsId, {aTopicId}, TDALocateOptions{.CaseInsensitive = true}))
            RunGuarded(
                QStringLiteral(
                    "TFxnTopicsProperties.SetTopicCustomPropertyValue(\"%s\", \"%s\", \"%s\")"),
                {aTopicId, aCustomPropertyName, aValue}, [&] {
                    // An existing row gets a new value but keeps its name: with "Color" stored,
                    // setting "COLOR" to "red" leaves a single row "Color" with the value "red".
                    if (LocateProperty(aTopicId, aCustomPropertyName)) {
                        FDataTable->Edit();
                        FDataTable->SetValue(kValue, aValue);
                    } else {
                        FDataTable->Append();
                        FDataTable->SetValue(kKey, aCustomPropertyName);
                        FDataTable->SetValue(kValue, aValue);
                        FDataTable->SetValue(kTopic, aTopicId);
                    }
                    // One Post ends both the edit and the append. If it raises, the error leaves
                    // the guard and reaches the catch block below, which restores the topics
                    // cursor before passing it on.
                    FDataTable->Post();
                });
    } catch (...) {
        RestoreState(topicsState);
        throw;
    }
    RestoreState(topicsState);
}

bool TFxnTopicsProperties::RenameTopicCustomProperty(const QString& aTopicId,
                                                     const QString& aOldCustomPropertyName,
                                                     const QString& aNewCustomPropertyName) {
    bool result = false;
    // Kept in variables because both the guard and the inner catch block log under them.
    const QString logFmt =
        QStringLiteral("TFxnTopicsProperties.RenameTopicCustomProperty(\"%s\", \"%s\", \"%s\")");
    const QVariantList logArgs{aTopicId, aOldCustomPropertyName, aNewCustomPropertyName};
    if (aNewCustomPropertyName.isEmpty()) return result;
    RunGuarded(logFmt, logArgs, [&] {
        // The new name is looked up first and the old one last, because Edit works on the row the
        // last lookup found. Renaming "Color" to "color" stops here, since the first lookup finds
        // the property itself.
        if (LocateProperty(aTopicId, aNewCustomPropertyName)) return;
        if (!LocateProperty(aTopicId, aOldCustomPropertyName)) return;
        try {
            FDataTable->Edit();
            FDataTable->SetValue(kKey, aNewCustomPropertyName);
            FDataTable->Post();
            // Set after Post, so a write that raises leaves the answer false.
            result = true;
        } catch (...) {
            // A refused name changes nothing and answers false.
            if (FDataTable->State() != TDATableState::dsBrowse) FDataTable->Cancel();
            // The exception ends here: the guard sees a normal return, and the caller gets false
            // instead of an error.
            LogCurrentException(logFmt, logArgs);
        }
    });
    return result;
}

void TFxnTopicsProperties::DeleteTopicCustomProperty(const QString& aTopicId,
                                                     const QString& aCustomPropertyName) {
    RunGuarded(QStringLiteral("TFxnTopicsProperties.DeleteTopicCustomProperty(\"%s\", \"%s\")"),
               {aTopicId, aCustomPropertyName}, [&] {
                   // An empty topic id or name is not found either, so nothing is deleted.
                   if (LocateProperty(aTopicId, aCustomPropertyName)) FDataTable->Delete();
               });
}

void TFxnTopicsProperties::DeleteAllTopicCustomProperties(const QString& aTopicId) {
    // Tested before the guard because FilterTopic would otherwise select the rows with an empty
    // topic id and the loop would delete them.
    if (aTopicId.isEmpty()) return;
    RunGuarded(QStringLiteral("TFxnTopicsProperties.DeleteAllTopicCustomProperties(\"%s\")"),
               {aTopicId}, [&] {
                   FilterTopic(aTopicId);
                   // Deleting shrinks the filtered view to the topic's remaining rows, so the loop
                   // needs no Next.
                   FDataTable->First();
                   while (!FDataTable->Eof()) FDataTable->Delete();
               });
}

}  // namespace fxn
