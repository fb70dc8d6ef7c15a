// The rich-text action set: every formatting, list, table, note, insert and style command of the
// editing control by its action name ("rvActionFontBold", ...), with its Execute and its State,
// acting on the control panel's default editor through the formatting layer (RVEditFormat.h).
//
// State: an action is enabled while there is a default editor; one that changes the document
// only while that editor is writable, and the table commands only with the caret in a table
// (merging with more than one cell in the range, splitting in a cell that can be split). Toggles
// are checked from the caret: the text style of the text typed next, the caret paragraph's
// alignment, spacing, list and floats, the edited cell's alignment and borders.
//
// Execute runs the command (one undo step) and lets the control lay the document out again; a
// disabled or unknown action does nothing and answers false. Commands with a dialog ask their
// runner in Dialogs (the widget dialogs of RVADialogs.h unless replaced, as tests do); a runner
// answering false cancels the command.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "richtext/view/actions/RVADialogValues.h"

class QWidget;

namespace fxn {

class TRVAControlPanel;
class TRVEditControl;
class TCustomRVNoteItemInfo;

struct TRVActionState {
    bool Enabled = false;
    bool Checked = false;
    bool operator==(const TRVActionState&) const = default;
};

// The dialogs of the actions, each given its values and answering whether to go on.
struct TRVADialogRunners {
    std::function<bool(TRVAFontValues&)> Font;
    std::function<bool(TRVAParagraphValues&)> Paragraph;
    std::function<bool(TRVABorderValues&)> Border;
    std::function<bool(TRVAListValues&)> List;
    std::function<bool(TRVASymbolValues&)> Symbol;
    std::function<bool(TRVAHyperlinkValues&)> Hyperlink;
    std::function<bool(TRVAAnchorValues&)> Anchor;
    std::function<bool(TRVAInsertTableValues&)> InsertTable;
    std::function<bool(TRVATablePropertiesValues&)> TableProperties;
    std::function<bool(TRVASplitCellsValues&)> SplitCells;
    std::function<bool(TRVASortValues&)> Sort;
    std::function<bool(TRVAPasteSpecialValues&)> PasteSpecial;
    // The style templates of the document's style, edited in place.
    std::function<bool(TRVStyleTemplateCollection&)> StyleTemplates;
    std::function<void(const TRVAStyleInspectorValues&)> StyleInspector;
    // A colour (the standard colour dialog), a file to open (filter in the dialog's form).
    std::function<bool(TColor&)> Color;
    std::function<QString(const QString& filter)> OpenFile;
    // The pop-up editor of a note's document.
    std::function<bool(TCustomRVNoteItemInfo&, TRVStyle&)> EditNote;
};

class TRVActions {
public:
    // The dialogs default to the widget dialogs, owned by parent (none: top-level).
    explicit TRVActions(TRVAControlPanel& panel, QWidget* dialogParent = nullptr);

    // The names of the actions, in the command set's order.
    static const QStringList& Names();
    static bool Has(const QString& aName);
    // Whether an action shows a check mark (its state's Checked means something).
    static bool IsToggle(const QString& aName);

    TRVActionState State(const QString& aName) const;
    bool Execute(const QString& aName);

    // The font action's silent mode: a font name or a size (in half points) applied to the
    // selection without the dialog, as the ribbon's font boxes do.
    bool ApplyFontName(const QString& aName);
    bool ApplyFontSize(int aSizeDouble);
    // The colour commands with a colour already chosen (the ribbon's colour buttons).
    bool ApplyTextColor(TColor aColor);
    bool ApplyHighlightColor(TColor aColor);
    bool ApplyParaColor(TColor aColor);
    // Paste special: the dialog over the clipboard's formats, then the chosen one.
    bool PasteSpecial();

    TRVADialogRunners Dialogs;
    // The program's own hyperlink form; when set it replaces the standard hyperlink dialog.
    std::function<void()> OnHyperlinkForm;

    TRVAControlPanel& Panel() const { return panel_; }

    struct Row;

private:
    TRVEditControl* writableControl() const;
    bool run(const std::function<void(TRVEditFormat&)>& command);

    TRVAControlPanel& panel_;
};

}  // namespace fxn
