// The lists of the open project that the pop-up editor and the auto-completion window offer:
// topics and library items, each row an id and a caption. The shell answers them over the data
// connection; tests give a fixture.
#pragma once

#include <QString>
#include <vector>

namespace fxn {

struct TFxnEditorListRow {
    QString Id;
    QString Caption;
    bool operator==(const TFxnEditorListRow&) const = default;
};

class IFxnEditorItemLists {
public:
    virtual ~IFxnEditorItemLists() = default;
    // Every topic of the project, in the order of the table of contents.
    virtual std::vector<TFxnEditorListRow> Topics() = 0;
    // The library items of the given kinds (every kind when empty), sorted by caption.
    virtual std::vector<TFxnEditorListRow> LibraryItems(const std::vector<int>& aKinds) = 0;
};

}  // namespace fxn
