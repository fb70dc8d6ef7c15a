// The custom properties of topics (table topicsproperties): free name/value pairs per topic that
// templates can read. A topic has at most one property of a name, names compared without regard
// to case; a property keeps the letter case of the call that created it.
//
// Choices made here:
// - Every operation works on the API cursor under the cursor-state guard (and on the API topics
//   table where it checks that the topic exists): position, filter and sort are put back before
//   it returns, also when it raises. With no open table it does nothing and answers its neutral
//   result (false, an empty text, an empty list).
// - Topic ids and names are located and filtered without regard to case. Before locating or
//   filtering, an operation switches the table's filter off, so a filter left by a caller never
//   hides a row.
// - A property has a name: setting one without a name does nothing, renaming to no name is
//   refused (false).
// - A write that the table refuses is cancelled and changes nothing. SetTopicCustomPropertyValue
// then logs the error and raises it again, so a
//   failed write is never taken for a stored value; RenameTopicCustomProperty logs it and answers
//   false.
// - Other errors are logged under the operation's name and arguments and raised again.
#pragma once

#include <vector>
#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

// One custom property of a topic.
struct TFxnTopicsPropertyInfo {
    QString key;
    QString value;
    QString topicid;
    bool operator==(const TFxnTopicsPropertyInfo&) const = default;
};
using TFxnTopicsPropertyInfoArray = std::vector<TFxnTopicsPropertyInfo>;

class TFxnTopicsProperties : public TFxnFuncBase {
public:
    // aDataTable: the API topicsproperties table; aTopicsTable: the API topics table, where a
    // topic must exist before it takes a property (neither owned).
    TFxnTopicsProperties(dataset::TDAMemTable* aDataTable, dataset::TDAMemTable* aTopicsTable);

    // The topic's properties in table order.
    TFxnTopicsPropertyInfoArray GetTopicCustomPropertiesList(const QString& aTopicId);
    bool GetTopicCustomPropertyExists(const QString& aTopicId, const QString& aCustomPropertyName);
    // The value; empty when the property is missing or empty.
    QString GetTopicCustomPropertyValue(const QString& aTopicId,
                                        const QString& aCustomPropertyName);
    // Replaces the value of the property, or creates it under the name as given; nothing when
    // the topic does not exist or the name is empty. A refused write raises (nothing changed).
    void SetTopicCustomPropertyValue(const QString& aTopicId, const QString& aCustomPropertyName,
                                     const QString& aValue);
    // True when the name was changed; false when the old name is not found, when the topic
    // already has a property of the new name (in any letter case, so a change of case alone is
    // refused too), when the new name is empty or when the table refuses the new name.
    bool RenameTopicCustomProperty(const QString& aTopicId, const QString& aOldCustomPropertyName,
                                   const QString& aNewCustomPropertyName);
    // Deletes the property; nothing when it is missing.
    void DeleteTopicCustomProperty(const QString& aTopicId, const QString& aCustomPropertyName);
    void DeleteAllTopicCustomProperties(const QString& aTopicId);

private:
    // Inside a guard: moves to the property's row (filter off); false when there is none.
    bool LocateProperty(const QString& aTopicId, const QString& aCustomPropertyName);
    // Inside a guard: only the rows of the topic are visible.
    void FilterTopic(const QString& aTopicId);

    dataset::TDAMemTable* FTopicsTable = nullptr;  // not owned
};

}  // namespace fxn
