// The commands that work on the editor the author types in and the clipboard commands, which
// work on whatever control has the focus: topics in the table of contents, rich text in an
// editor, plain text in edit boxes. Their enabling is one pure function of the focused control's
// kind and the clipboard's formats.
#pragma once

#include <QStringList>

class QWidget;

namespace fxn {

class TmodGeneral;

// What the clipboard commands read of the focused control.
struct TFxnClipboardFocus {
    enum class TKind { Other, TextBox, TopicTree, RichEditor, LibraryTree } Kind = TKind::Other;
    bool HasSelection = false;  // text selected, a rich-text selection, a tree node
    bool RootTopic = false;     // the tree's current topic (or library item) is its root
    bool ReadOnly = false;      // the text box or editor refuses changes
};
struct TFxnClipboardEnabling {
    bool CanCopy = false;  // Cut and Copy
    bool CanPaste = false;
};
TFxnClipboardEnabling FxnClipboardEnabling(const TFxnClipboardFocus& aFocus,
                                           const QStringList& aClipboardFormats);
// The focus record of a widget (none: Other) and the clipboard's formats (read again only when
// the clipboard changes).
TFxnClipboardFocus FxnClipboardFocusOf(QWidget* aFocus);
QStringList FxnClipboardFormats();

// Joins the handlers of the editor and clipboard commands to the command module.
void JoinEditorCommands(TmodGeneral& aGeneral);
// The insert-hyperlink command runs the rich-text actions' own dialog (true) or the program's
// hyperlink dialog (false, the default once joined).
void SetHyperlinkUseStandardAction(TmodGeneral& aGeneral, bool aStandard);

}  // namespace fxn
