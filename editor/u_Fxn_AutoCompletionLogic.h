// The rules of the auto-completion window that the topic editor opens at the word being typed
// (Ctrl+Space): from the word it decides what to offer (topics to link to, library items to
// insert, or a hyperlink to the typed address), narrows the rows with the filter text and hands
// the chosen row to the caller's callback. One logic serves every request; its mode is
// recomputed from each word.
//
// Choices made here:
// - The filter is a case-insensitive substring match on the caption: "%" and "_" match
//   themselves. The hyperlink row always passes.
// - The rows are read once per request, so typing in the filter costs a pass over the rows.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "editor/u_Fxn_EditorItemLists.h"

namespace fxn {

enum class TwinAutoCompletionMode { amInsertTopicLink, amInsertLibraryItem, amInsertHyperlink };

struct TwinAutoCompletionAction {
    TwinAutoCompletionMode Mode = TwinAutoCompletionMode::amInsertTopicLink;
    QString ItemId;
    QString ItemText;
    bool operator==(const TwinAutoCompletionAction&) const = default;
};

class TFxnAutoCompletionLogic {
public:
    // The id of the one row of hyperlink mode.
    static constexpr const char* kHyperlinkRowId = "{5B1D61A8-4999-433E-9FEA-9317D6E141D8}";

    // The mode a word gives, and the word without a leading "!" of library item mode.
    static TwinAutoCompletionMode ModeOf(QString& aWord);
    static QString CaptionOf(TwinAutoCompletionMode aMode);
    static QString HyperlinkRowCaption(const QString& aText);

    // Starts a request: the mode from the word, the rows of that mode from the lists (none:
    // no rows but the hyperlink one), the word as the filter, the first passing row selected.
    // Answers the filter text (the word, without its "!" in library item mode).
    QString Start(const QString& aWord, IFxnEditorItemLists* aLists);

    TwinAutoCompletionMode Mode() const { return FMode; }
    QString Caption() const { return CaptionOf(FMode); }
    // Applies a filter text; the selection goes to the first passing row (-1: none passes).
    void SetFilter(const QString& aText);
    QString Filter() const { return FFilter; }

    // The rows that pass the filter, in order (the hyperlink row's caption follows the text).
    const std::vector<TFxnEditorListRow>& Visible() const { return FVisible; }
    int Selected() const { return FSelected; }
    void Select(int aRow);
    // Down moves to the next row, wrapping to the first; Up to the previous, wrapping to the
    // last. Nothing without rows.
    void MoveDown();
    void MoveUp();

    // The action of the selected row; false when no row is selected.
    bool Pick(TwinAutoCompletionAction& anAction) const;

private:
    void Refilter();

    TwinAutoCompletionMode FMode = TwinAutoCompletionMode::amInsertTopicLink;
    std::vector<TFxnEditorListRow> FRows;
    std::vector<TFxnEditorListRow> FVisible;
    QString FFilter;
    int FSelected = -1;
};

}  // namespace fxn
