// The rich-text action set: one row per action (see the header for the rules).
#include "richtext/view/actions/RVActions.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <array>

#include "richtext/RVDocXReader.h"
#include "richtext/RVDocumentFormats.h"
#include "richtext/RVFStream.h"
#include "richtext/RVHTMLReader.h"
#include "richtext/RVItem.h"
#include "richtext/RVMarkdownReader.h"
#include "richtext/RVRTFReader.h"
#include "richtext/RVTable.h"
#include "richtext/view/RVEditControl.h"
#include "richtext/view/actions/RVAControlPanel.h"
#include "richtext/view/actions/RVADialogs.h"

namespace fxn {

namespace {

// What the caret must be in for an action to be enabled.
enum class Needs : std::uint8_t {
    // Needs nothing beyond what State has already found by the time needMet runs: a default
    // control that holds an editor.
    Editor,        // a default editor
    Table,         // a cell of a table
    Mergeable,     // a cell range of more than one cell
    // As needMet decides it, this is a caret in a table while no range of cells is selected;
    // whether the cell is a merged one is not asked.
    Splittable,    // a merged cell or any cell (split into more parts)
    PageBreak,     // a page break before the caret's paragraph
    NoPageBreak,   // none there
    Note,          // the caret on a note
    // Rows count from 0, so row 1 is the first that qualifies; a split above row 0 would leave no
    // rows for the upper part.
    SplitTableRow  // a row below the first
};

// What a command or check works on, made anew by State and Execute for a single call. Its members
// are mostly references, so a lambda of the table must not keep the context after it returns.
struct Context {
    TRVActions& Actions;
    TRVEditControl& Control;
    TRVEditor& Editor;
    TRVEditFormat Format;
};

using Command = std::function<bool(Context&)>;
using Check = std::function<bool(Context&)>;

// Looks at the caret's item and, when the caret stands at offset 0, at the item before it, so a
// note is also found from just behind. With the caret at item 5, offset 0, items 5 and 4 are
// tried; at item 0 the second candidate is -1 and the range test drops it. At another offset the
// same item is tried twice, which does no harm. The note stays the document's; null means there is
// none.
TCustomRVNoteItemInfo* noteAtCaret(TRVEditor& editor) {
    TCustomRVData& d = editor.EditedData();
    const TRVEditPosition caret = editor.Caret();
    for (int n : {caret.ItemNo, caret.Offset == 0 ? caret.ItemNo - 1 : caret.ItemNo})
        if (n >= 0 && n < d.ItemCount())
            if (auto* note = dynamic_cast<TCustomRVNoteItemInfo*>(d.GetItem(n))) return note;
    return nullptr;
}

// The break is read from the first item of the caret's paragraph, not from the caret's own item.
// An empty document answers false, which leaves the insert action enabled and the remove action
// disabled.
bool pageBreakAtCaret(TRVEditor& editor) {
    TCustomRVData& d = editor.EditedData();
    if (d.ItemCount() == 0) return false;
    return d.GetItem(d.GetFirstParaItem(editor.Caret().ItemNo))->PageBreakBefore();
}

// Null for an empty document, so a caller must test the result before it reads the options.
const TCustomRVItemInfo* paraStartAtCaret(TRVEditor& editor) {
    TCustomRVData& d = editor.EditedData();
    if (d.ItemCount() == 0) return nullptr;
    return d.GetItem(d.GetFirstParaItem(editor.Caret().ItemNo));
}

// The list number indexes the style's ListStyles; a negative number, a missing style or a number
// past the end answers false. Text outside a list therefore shows neither the bullets nor the
// numbering action as checked, since both ask here with opposite values of numbered.
bool listKindAtCaret(Context& c, bool numbered) {
    const int listNo = c.Format.CurrentListNo();
    const TRVStyle* st = c.Editor.Document().GetRVStyle();
    return listNo >= 0 && st && listNo < int(st->ListStyles.size()) &&
           st->ListStyles[size_t(listNo)].HasNumbering() == numbered;
}

// Without an edited cell this gives a default-made record, which can't be told from real borders;
// the border check therefore tests EditedCell itself before it trusts the value.
TRVBooleanRect cellBorders(Context& c) {
    return c.Editor.EditedCell() ? c.Editor.EditedCell()->VisibleBorders : TRVBooleanRect{};
}

// A dialog command: the record read, the runner asked, the values checked and applied.
template <class Values>
bool withDialog(const std::function<bool(Values&)>& runner, Values values,
                const std::function<void(const Values&)>& apply) {
    // The order matters: a missing runner, then a cancelled dialog, then a refused record each end
    // the command before apply runs. Validate is asked here as well as in the dialog because
    // Dialogs can hold runners other than the default ones. The runner edits the local copy, so a
    // cancel leaves the document untouched.
    if (!runner || !runner(values) || !values.Validate().isEmpty()) return false;
    apply(values);
    return true;
}

// A file of a format the readers know as a native stream whose styles are those of style (the
// native stream itself as it is: inserting it merges its styles).
QByteArray readFileAsRVF(const QString& fileName, TRVStyle* style) {
    // Lower case lets a name such as "Report.RVF" match the tests below.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    QFile file(fileName);
    // A native stream is handed on unparsed, at most 64 MiB of it (64 << 20 bytes). A file that
    // can't be opened gives an empty array, which the caller takes as failure.
    if (ext == u"rvf" || ext == u"fxc")
        return file.open(QIODevice::ReadOnly) ? file.read(64 << 20) : QByteArray();
    // The scratch document is built on the target's own style, so the style numbers the reader
    // gives its items mean the same when the stream is inserted.
    TRVDocument into(style);
    QString error;
    bool ok = false;
    // A known format goes to its reader; a file of any other extension falls through and is taken
    // as UTF-8 plain text.
    if (const TRVDocumentFormat* format = RVDocumentFormatOf(fileName))
        ok = format->ReadFile(into, fileName, error);
    else if (file.open(QIODevice::ReadOnly)) {
        // Splitting at the line feed leaves the carriage return of Windows line ends behind, so it
        // is cut off: "a\r\nb" splits into "a\r" and "b" and is added as "a" and "b". The lines
        // take text style 0 and paragraph style 0.
        for (const QString& line : QString::fromUtf8(file.read(64 << 20)).split(u'\n'))
            into.AddText(line.endsWith(u'\r') ? line.chopped(1) : line, 0, 0);
        ok = true;
    }
    // A failed read and a document without items both come out as an empty array, so the caller
    // has a single case to test.
    return ok && into.ItemCount() > 0 ? SaveRVFToBytes(into) : QByteArray();
}

}  // namespace

// One action of the set. State reads Edits, Need and Checked to tell how the action shows, and
// Execute runs the command only after State has enabled it.
struct TRVActions::Row {
    const char* Name;
    // False keeps the action available in a read-only control, as for the selection commands and
    // the style inspector.
    bool Edits;
    Needs Need;
    // Answers whether the command was carried out; a cancelled dialog answers false.
    Command Execute;
    // Left empty for an action that has no on/off state; IsToggle goes by this.
    Check Checked;
};

namespace {

using R = TRVActions::Row;

// A command that always goes on (its editor call answers nothing).
template <class F>
Command always(F f) {
    // The callable is captured by value because the stored command outlives the call that made it.
    return [f](Context& c) {
        f(c);
        return true;
    };
}

// The table is built on the first call and not changed afterwards, so pointers into it, such as
// those rowOf returns, stay valid. Its order is also the order of Names.
const std::vector<R>& rows() {
    static const std::vector<R> kRows = [] {
        std::vector<R> r;
        // This helper and those below capture the vector by reference, which holds only while the
        // table is being built. The lambdas they store must capture by value, because they run
        // long after the builder has returned.
        auto fontStyle = [&r](const char* name, TFontStyle style) {
            r.push_back({name, true, Needs::Editor,
                         always([style](Context& c) { c.Format.ToggleFontStyle(style); }),
                         [style](Context& c) { return c.Format.CurrentFont().Style.Has(style); }});
        };
        auto script = [&r](const char* name, TRVSubSuperScriptType type) {
            r.push_back(
                {name, true, Needs::Editor, always([type](Context& c) {
                     // Choosing the type that is already on returns the text to normal, while
                     // choosing the other one replaces it. Subscript on superscript text gives
                     // subscript; subscript once more gives normal.
                     const bool on = c.Format.CurrentFont().SubSuperScriptType == type;
                     c.Format.SetSubSuperScript(on ? rvsssNormal : type);
                 }),
                 [type](Context& c) { return c.Format.CurrentFont().SubSuperScriptType == type; }});
        };
        // Not an on/off switch: running the action of the current alignment sets the same
        // alignment again, so one of the alignments stays in force.
        auto align = [&r](const char* name, TRVAlignment a) {
            r.push_back({name, true, Needs::Editor,
                         always([a](Context& c) { c.Format.SetAlignment(a); }),
                         [a](Context& c) { return c.Format.CurrentPara().Alignment == a; }});
        };
        auto spacing = [&r](const char* name, int percent) {
            r.push_back({name, true, Needs::Editor,
                         always([percent](Context& c) { c.Format.SetLineSpacing(percent); }),
                         [percent](Context& c) {
                             // The type is compared along with the number, since LineSpacing holds
                             // a percentage only under rvlsPercent; a 100 of another type must not
                             // show as 100 percent.
                             const TParaInfo& p = c.Format.CurrentPara();
                             return p.LineSpacingType == rvlsPercent && p.LineSpacing == percent;
                         }});
        };
        auto clear = [&r](const char* name, bool left, bool right) {
            r.push_back({name, true, Needs::Editor,
                         always([=](Context& c) { c.Format.SetClear(left, right); }),
                         [=](Context& c) {
                             // Both flags must match exactly, so at most one of the four clear
                             // actions is checked. With both flags set, the left action fails on
                             // the right flag and only the "both" action matches. In an empty
                             // document there is no item, and even the "none" action is unchecked.
                             const TCustomRVItemInfo* p = paraStartAtCaret(c.Editor);
                             return p && p->ItemOptions.Has(rvioClearLeft) == left &&
                                    p->ItemOptions.Has(rvioClearRight) == right;
                         }});
        };
        // Rows added through this helper count as editing and are disabled in a read-only control.
        // The table selection commands are pushed directly, with Edits false, for that reason.
        auto table = [&r](const char* name, Needs need, Command command, Check checked = {}) {
            r.push_back({name, true, need, std::move(command), std::move(checked)});
        };
        // The two arguments must name the same side: side tells the editor which border to set,
        // and member tells which field of the cell's record is read for the current state.
        auto border = [&](const char* name, int side, bool TRVBooleanRect::*member) {
            table(
                name, Needs::Table,
                [=](Context& c) {
                    // The new state is the opposite of what the edited cell shows now: a visible
                    // left border is switched off, a hidden one on.
                    return c.Editor.SetCellBorders(side, !(cellBorders(c).*member));
                },
                [=](Context& c) { return c.Editor.EditedCell() && cellBorders(c).*member; });
        };
        auto valign = [&](const char* name, TRVCellVAlign a) {
            table(
                name, Needs::Table, [a](Context& c) { return c.Editor.SetCellVAlign(a); },
                [a](Context& c) {
                    // The cell is tested first because State runs the check even when the caret is
                    // outside a table.
                    return c.Editor.EditedCell() && c.Editor.EditedCell()->VAlign == a;
                });
        };

        // Text.
        r.push_back({"rvActionFontEx", true, Needs::Editor, [](Context& c) {
                         // The apply lambda may hold the context by reference because withDialog
                         // calls it before returning.
                         return withDialog<TRVAFontValues>(
                             c.Actions.Dialogs.Font, TRVAFontValues::From(c.Format),
                             [&](const TRVAFontValues& v) { v.Apply(c.Format); });
                     }});
        fontStyle("rvActionFontBold", fsBold);
        fontStyle("rvActionFontItalic", fsItalic);
        fontStyle("rvActionFontUnderline", fsUnderline);
        fontStyle("rvActionFontStrikeout", fsStrikeOut);
        script("rvActionSubscript", rvsssSubscript);
        script("rvActionSuperscript", rvsssSuperScript);
        r.push_back({"rvActionFontGrowOnePoint", true, Needs::Editor,
                     always([](Context& c) { c.Format.ChangeFontSize(1); })});
        r.push_back({"rvActionFontShrinkOnePoint", true, Needs::Editor,
                     always([](Context& c) { c.Format.ChangeFontSize(-1); })});
        r.push_back({"rvActionTextColorStandard", true, Needs::Editor, [](Context& c) {
                         // The runner gets the current colour as its starting value and changes it
                         // in place; on a cancel the text is left as it was.
                         TColor color = c.Format.CurrentFont().Color;
                         if (!c.Actions.Dialogs.Color || !c.Actions.Dialogs.Color(color))
                             return false;
                         c.Format.SetTextColor(color);
                         return true;
                     }});
        r.push_back({"rvActionFontHighlightStandard", true, Needs::Editor, [](Context& c) {
                         TColor color = c.Format.CurrentFont().BackColor;
                         if (!c.Actions.Dialogs.Color || !c.Actions.Dialogs.Color(color))
                             return false;
                         c.Format.SetTextBackColor(color);
                         return true;
                     }});
        r.push_back({"rvActionCharCase", true, Needs::Editor,
                     always([](Context& c) { c.Format.ChangeCase(c.Format.NextCase()); })});
        // Lists.
        r.push_back({"rvActionParaBullets", true, Needs::Editor,
                     always([](Context& c) { c.Format.ToggleList(TRVStandardList::Bullets); }),
                     [](Context& c) { return listKindAtCaret(c, false); }});
        r.push_back({"rvActionParaNumbering", true, Needs::Editor,
                     always([](Context& c) { c.Format.ToggleList(TRVStandardList::Numbering); }),
                     [](Context& c) { return listKindAtCaret(c, true); }});
        r.push_back({"rvActionParaList", true, Needs::Editor, [](Context& c) {
                         return withDialog<TRVAListValues>(
                             c.Actions.Dialogs.List, TRVAListValues::From(c.Format),
                             [&](const TRVAListValues& v) { v.Apply(c.Format); });
                     }});
        // Paragraphs.
        r.push_back({"rvActionParagraph", true, Needs::Editor, [](Context& c) {
                         return withDialog<TRVAParagraphValues>(
                             c.Actions.Dialogs.Paragraph, TRVAParagraphValues::From(c.Format),
                             [&](const TRVAParagraphValues& v) { v.Apply(c.Format); });
                     }});
        align("rvActionAlignLeft", rvaLeft);
        align("rvActionAlignRight", rvaRight);
        align("rvActionAlignCenter", rvaCenter);
        align("rvActionAlignJustify", rvaJustify);
        r.push_back({"rvActionIndentInc", true, Needs::Editor,
                     always([](Context& c) { c.Format.ChangeIndent(1); })});
        r.push_back({"rvActionIndentDec", true, Needs::Editor,
                     always([](Context& c) { c.Format.ChangeIndent(-1); })});
        spacing("rvActionLineSpacing100", 100);
        spacing("rvActionLineSpacing150", 150);
        spacing("rvActionLineSpacing200", 200);
        r.push_back({"rvActionParaBorder", true, Needs::Editor, [](Context& c) {
                         return withDialog<TRVABorderValues>(
                             c.Actions.Dialogs.Border, TRVABorderValues::From(c.Format),
                             [&](const TRVABorderValues& v) { v.Apply(c.Format); });
                     }});
        clear("rvActionClearBoth", true, true);
        clear("rvActionClearLeft", true, false);
        clear("rvActionClearRight", false, true);
        clear("rvActionClearNone", false, false);
        // Inserting.
        r.push_back({"rvActionInsertFile", true, Needs::Editor, [](Context& c) {
                         if (!c.Actions.Dialogs.OpenFile) return false;
                         // The native formats come first, then the extensions the readers report,
                         // each with "*." put in front. If they reported only "docx", the filter
                         // would be "Documents (*.fxc *.rvf *.docx)".
                         QStringList patterns{QStringLiteral("*.fxc"), QStringLiteral("*.rvf")};
                         for (const QString& ext : RVDocumentExtensions())
                             patterns << QStringLiteral("*.") + ext;
                         const QString file = c.Actions.Dialogs.OpenFile(
                             QStringLiteral("Documents (%1)").arg(patterns.join(u' ')));
                         // An empty name means no file was chosen, and nothing is read then.
                         const QByteArray stream =
                             file.isEmpty() ? QByteArray()
                                            : readFileAsRVF(file, c.Editor.Document().GetRVStyle());
                         // The empty stream stands for a cancel, an unreadable file or a document
                         // without items alike; the editor is not called for any of them.
                         return !stream.isEmpty() && c.Editor.InsertRVF(stream);
                     }});
        r.push_back({"rvActionInsertHLine", true, Needs::Editor,
                     always([](Context& c) { c.Format.InsertLine(); })});
        r.push_back({"rvActionInsertSymbol", true, Needs::Editor, [](Context& c) {
                         return withDialog<TRVASymbolValues>(
                             c.Actions.Dialogs.Symbol, TRVASymbolValues::From(c.Format),
                             [&](const TRVASymbolValues& v) { v.Apply(c.Format); });
                     }});
        r.push_back({"rvActionInsertHyperlink", true, Needs::Editor, [](Context& c) {
                         // A hook set here takes the place of the whole dialog path, and the
                         // command answers true whatever the hook did.
                         if (c.Actions.OnHyperlinkForm) {
                             c.Actions.OnHyperlinkForm();
                             return true;
                         }
                         return withDialog<TRVAHyperlinkValues>(
                             c.Actions.Dialogs.Hyperlink, TRVAHyperlinkValues::From(c.Format),
                             [&](const TRVAHyperlinkValues& v) { v.Apply(c.Format); });
                     }});
        r.push_back({"rvActionInsertPictureStandard", true, Needs::Editor, [](Context& c) {
                         if (!c.Actions.Dialogs.OpenFile) return false;
                         const QString file = c.Actions.Dialogs.OpenFile(
                             QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)"));
                         QFile f(file);
                         if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
                         TRVGraphic picture = TRVGraphicObject::FromData(f.read(64 << 20));
                         // Data that gives no picture or one without width is refused before an
                         // item is made, so the document is not touched.
                         if (!picture || picture->Width() <= 0) return false;
                         // The item is made for the data being edited, which is where InsertItem
                         // puts it; the move hands its ownership to the editor.
                         auto item = std::make_unique<TRVGraphicItemInfo>(&c.Editor.EditedData());
                         item->Image = picture;
                         item->VAlign = rvvaBaseline;
                         c.Editor.InsertItem(std::move(item));
                         return true;
                     }});
        r.push_back({"rvActionInsertPageBreak", true, Needs::NoPageBreak,
                     always([](Context& c) { c.Format.SetPageBreak(true); })});
        // Its need is the exact opposite of the insert action's, so for a given caret in a
        // writable control just one of the two is enabled.
        r.push_back({"rvActionRemovePageBreak", true, Needs::PageBreak,
                     always([](Context& c) { c.Format.SetPageBreak(false); })});
        r.push_back({"rvActionBookmarks", true, Needs::Editor, [](Context& c) {
                         return withDialog<TRVAAnchorValues>(
                             c.Actions.Dialogs.Anchor, TRVAAnchorValues::From(c.Format),
                             [&](const TRVAAnchorValues& v) { v.Apply(c.Format); });
                     }});
        // Notes.
        r.push_back({"rvActionInsertFootnote", true, Needs::Editor,
                     always([](Context& c) { c.Format.InsertNote(false); })});
        r.push_back({"rvActionInsertEndnote", true, Needs::Editor,
                     always([](Context& c) { c.Format.InsertNote(true); })});
        r.push_back({"rvActionEditNote", true, Needs::Note, [](Context& c) {
                         // The note is looked up afresh, since needMet passes on only whether
                         // there was one.
                         TCustomRVNoteItemInfo* note = noteAtCaret(c.Editor);
                         TRVStyle* st = c.Editor.Document().GetRVStyle();
                         if (!note || !st || !c.Actions.Dialogs.EditNote) return false;
                         // The note's document as it was, for undo, while the pop-up edits it.
                         TRVEditor::UndoStep step(c.Editor, TRVUndoKind::Other);
                         const bool changed = c.Actions.Dialogs.EditNote(*note, *st);
                         // The step was opened before the outcome was known, so it has to be told;
                         // a cancelled pop-up reports no change.
                         step.SetChanged(changed);
                         return changed;
                     }});
        // Styles.
        r.push_back({"rvActionStyleTemplates", true, Needs::Editor, [](Context& c) {
                         TRVStyle* st = c.Editor.Document().GetRVStyle();
                         // The runner works on the collection of the document's style itself, not
                         // on a record that is applied afterwards as in withDialog.
                         return st && c.Actions.Dialogs.StyleTemplates &&
                                c.Actions.Dialogs.StyleTemplates(st->Templates());
                     }});
        r.push_back({"rvActionStyleInspector", false, Needs::Editor, [](Context& c) {
                         if (c.Actions.Dialogs.StyleInspector)
                             c.Actions.Dialogs.StyleInspector(
                                 TRVAStyleInspectorValues::From(c.Format));
                         // Answers false even after the inspector was shown, because nothing in
                         // the document was changed; a caller can't read this as a failure to
                         // open.
                         return false;
                     }});
        r.push_back({"rvActionStyleClearFormat", true, Needs::Editor,
                     always([](Context& c) { c.Format.ClearFormat(); })});
        // Tables.
        r.push_back({"rvActionInsertTable", true, Needs::Editor, [](Context& c) {
                         // Starts from the default record instead of values read at the caret, as
                         // there is no table yet to read from.
                         return withDialog<TRVAInsertTableValues>(
                             c.Actions.Dialogs.InsertTable, TRVAInsertTableValues{},
                             [&](const TRVAInsertTableValues& v) { v.Apply(c.Format); });
                     }});
        table("rvActionTableInsertRowsBelow", Needs::Table,
              [](Context& c) { return c.Editor.InsertRows(true); });
        table("rvActionTableInsertRowsAbove", Needs::Table,
              [](Context& c) { return c.Editor.InsertRows(false); });
        table("rvActionTableInsertColLeft", Needs::Table,
              [](Context& c) { return c.Editor.InsertCols(false); });
        table("rvActionTableInsertColRight", Needs::Table,
              [](Context& c) { return c.Editor.InsertCols(true); });
        table("rvActionTableProperties", Needs::Table, [](Context& c) {
            return withDialog<TRVATablePropertiesValues>(
                c.Actions.Dialogs.TableProperties, TRVATablePropertiesValues::From(c.Format),
                [&](const TRVATablePropertiesValues& v) { v.Apply(c.Format); });
        });
        table("rvActionTableDeleteRows", Needs::Table,
              [](Context& c) { return c.Editor.DeleteRows(); });
        table("rvActionTableDeleteCols", Needs::Table,
              [](Context& c) { return c.Editor.DeleteCols(); });
        table("rvActionTableDeleteTable", Needs::Table,
              [](Context& c) { return c.Editor.DeleteTable(); });
        // Pushed directly with Edits false, like the three below, so tables can be selected in a
        // read-only control too.
        r.push_back({"rvActionTableSelectTable", false, Needs::Table,
                     [](Context& c) { return c.Editor.SelectTable(); }});
        r.push_back({"rvActionTableSelectRows", false, Needs::Table,
                     [](Context& c) { return c.Editor.SelectRows(); }});
        r.push_back({"rvActionTableSelectCols", false, Needs::Table,
                     [](Context& c) { return c.Editor.SelectCols(); }});
        r.push_back({"rvActionTableSelectCell", false, Needs::Table,
                     [](Context& c) { return c.Editor.SelectCell(); }});
        table("rvActionTableMergeCells", Needs::Mergeable,
              [](Context& c) { return c.Editor.MergeCells(); });
        table("rvActionTableSplitCells", Needs::Splittable, [](Context& c) {
            return withDialog<TRVASplitCellsValues>(
                c.Actions.Dialogs.SplitCells, TRVASplitCellsValues{},
                [&](const TRVASplitCellsValues& v) { v.Apply(c.Format); });
        });
        border("rvActionTableCellLeftBorder", rvcsLeft, &TRVBooleanRect::Left);
        border("rvActionTableCellRightBorder", rvcsRight, &TRVBooleanRect::Right);
        border("rvActionTableCellTopBorder", rvcsTop, &TRVBooleanRect::Top);
        border("rvActionTableCellBottomBorder", rvcsBottom, &TRVBooleanRect::Bottom);
        // This one and the next set all four sides to a fixed state instead of switching them, so
        // they carry no check.
        table("rvActionTableCellAllBorders", Needs::Table,
              [](Context& c) { return c.Editor.SetCellBorders(rvcsAll, true); });
        table("rvActionTableCellNoBorders", Needs::Table,
              [](Context& c) { return c.Editor.SetCellBorders(rvcsAll, false); });
        valign("rvActionTableCellVAlignTop", rvcTop);
        valign("rvActionTableCellVAlignMiddle", rvcMiddle);
        valign("rvActionTableCellVAlignBottom", rvcBottom);
        table("rvActionTableSplit", Needs::SplitTableRow,
              [](Context& c) { return c.Editor.SplitTable(); });
        table("rvActionTableToText", Needs::Table,
              [](Context& c) { return c.Editor.TableToText(); });
        table("rvActionTableSort", Needs::Table, [](Context& c) {
            return withDialog<TRVASortValues>(c.Actions.Dialogs.Sort,
                                              TRVASortValues::From(c.Format),
                                              [&](const TRVASortValues& v) { v.Apply(c.Format); });
        });
        r.push_back({"actnSelectAll", false, Needs::Editor, always([](Context& c) {
                         // The cell range is dropped first, so selecting everything does not start
                         // with a range of cells still marked.
                         c.Editor.ClearCellSelection();
                         c.Editor.SelectAll();
                     })});
        return r;
    }();
    return kRows;
}

// An exact, case-sensitive match; an unknown name gives null, which the callers have to test.
const R* rowOf(const QString& name) {
    for (const R& row : rows())
        if (name == QLatin1String(row.Name)) return &row;
    return nullptr;
}

// Tests the place of the caret only. That a control and an editor exist, and that the control may
// be edited, is settled by State beforehand.
bool needMet(Needs need, TRVEditor& editor) {
    int row = 0, col = 0;
    switch (need) {
        case Needs::Editor:
            return true;
        case Needs::Table:
            return editor.EditedTable() != nullptr;
        case Needs::Mergeable:
            return editor.CanMergeCells();
        case Needs::Splittable:
            // A selected range of cells rules splitting out; that case belongs to Mergeable.
            return editor.EditedTable() && !editor.CellSelectionExists();
        case Needs::PageBreak:
            return pageBreakAtCaret(editor);
        case Needs::NoPageBreak:
            return !pageBreakAtCaret(editor);
        case Needs::Note:
            return noteAtCaret(editor) != nullptr;
        case Needs::SplitTableRow:
            // The position is filled in by the call on the left, so the row may be read only after
            // that call has answered true.
            return editor.EditedCellPosition(row, col) && row > 0;
    }
    return false;
}

}  // namespace

TRVActions::TRVActions(TRVAControlPanel& panel, QWidget* dialogParent) : panel_(panel) {
    // The widget dialogs are just the starting set: Dialogs is an open member, so a runner can be
    // replaced or cleared afterwards. The commands test for an empty runner for this reason.
    Dialogs = RVAWidgetDialogs(panel, dialogParent);
}

const QStringList& TRVActions::Names() {
    // Built once from the table and kept, so the reference returned stays valid and the list keeps
    // the table's order.
    static const QStringList names = [] {
        QStringList n;
        for (const R& row : rows()) n << QString::fromLatin1(row.Name);
        return n;
    }();
    return names;
}

bool TRVActions::Has(const QString& aName) {
    return rowOf(aName) != nullptr;
}

bool TRVActions::IsToggle(const QString& aName) {
    const R* row = rowOf(aName);
    return row && bool(row->Checked);
}

// Works out the state from the panel's default control at the moment of the call; nothing is
// cached. An unknown name, no control or no editor gives a default-made state.
TRVActionState TRVActions::State(const QString& aName) const {
    const R* row = rowOf(aName);
    TRVEditControl* control = panel_.DefaultControl();
    if (!row || !control || !control->Editor()) return {};
    if (row->Edits && control->ReadOnly()) return {};
    TRVEditor& editor = *control->Editor();
    // The context wants a changeable action set because commands use its dialogs and hooks. Only
    // the check is run here, and the checks in the table don't touch Actions, so the cast changes
    // nothing; a new check must keep to that.
    Context c{const_cast<TRVActions&>(*this), *control, editor, TRVEditFormat(editor)};
    TRVActionState state;
    state.Enabled = needMet(row->Need, editor);
    // The check runs even when the need is not met, so it must cope with a caret outside a table
    // or an empty document. An action without a check is simply unchecked.
    state.Checked = row->Checked && row->Checked(c);
    return state;
}

bool TRVActions::Execute(const QString& aName) {
    const R* row = rowOf(aName);
    // State has to come first: its Enabled answer proves that the control and editor exist and may
    // be edited, and the two lines below dereference them without a test. A refused action returns
    // here without CommandDone.
    if (!row || !State(aName).Enabled) return false;
    TRVEditControl& control = *panel_.DefaultControl();
    TRVEditor& editor = *control.Editor();
    Context c{*this, control, editor, TRVEditFormat(editor)};
    // The control is told the command is over whatever the answer, so a cancelled dialog gets the
    // same call as a finished edit.
    const bool done = row->Execute(c);
    // What only moves the selection repaints; what edits lays the document out again.
    control.CommandDone();
    return done;
}

// The shared gate of the commands outside the table: null when there is no default control, no
// editor in it, or the control is read-only.
TRVEditControl* TRVActions::writableControl() const {
    TRVEditControl* control = panel_.DefaultControl();
    return control && control->Editor() && !control->ReadOnly() ? control : nullptr;
}

// Carries out one formatting command on the default control and then reports it done. True means
// the command ran, not that it changed something. It runs before this returns, so callers may
// capture their arguments by reference.
bool TRVActions::run(const std::function<void(TRVEditFormat&)>& command) {
    TRVEditControl* control = writableControl();
    if (!control) return false;
    TRVEditFormat format(*control->Editor());
    command(format);
    control->CommandDone();
    return true;
}

bool TRVActions::ApplyFontName(const QString& aName) {
    if (aName.trimmed().isEmpty()) return false;
    return run([&](TRVEditFormat& f) {
        TCustomRVFontInfo font;
        font.FontName = aName.trimmed();
        // The set names the one field to take over. The rest of the record holds default values
        // and would overwrite the selection's other font properties if it were applied as well.
        f.ApplyFont(font, {rvfiFontName});
    });
}

bool TRVActions::ApplyFontSize(int aSizeDouble) {
    // The size comes doubled so that half sizes fit in a whole number: 21 stands for 10.5. The
    // limits 2 and 3276 thus allow sizes from 1 to 1638, and a value outside them is refused
    // before the control is looked at.
    if (aSizeDouble < 2 || aSizeDouble > 2 * 1638) return false;
    return run([&](TRVEditFormat& f) {
        TCustomRVFontInfo font;
        font.SizeDouble = aSizeDouble;
        f.ApplyFont(font, {rvfiSize});
    });
}

bool TRVActions::ApplyTextColor(TColor aColor) {
    return run([&](TRVEditFormat& f) { f.SetTextColor(aColor); });
}

bool TRVActions::ApplyHighlightColor(TColor aColor) {
    return run([&](TRVEditFormat& f) { f.SetTextBackColor(aColor); });
}

// Colours the paragraph's background, where ApplyHighlightColor colours that of the text.
bool TRVActions::ApplyParaColor(TColor aColor) {
    return run([&](TRVEditFormat& f) { f.SetParaBackColor(aColor); });
}

// Stands outside the action table, so it makes its own tests: a writable control, clipboard data
// and a runner must all be there before the formats are listed.
bool TRVActions::PasteSpecial() {
    TRVEditControl* control = writableControl();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!control || !mime || !Dialogs.PasteSpecial) return false;
    TRVAPasteSpecialValues values = TRVAPasteSpecialValues::From(mime->formats());
    // With nothing to offer, the dialog is not shown at all. Validate comes after the dialog and
    // before Chosen is used as an index below, so the two must stay in this order.
    if (values.Formats.empty() || !Dialogs.PasteSpecial(values) || !values.Validate().isEmpty())
        return false;
    return control->PasteFormat(values.Formats[size_t(values.Chosen)].MimeType);
}

}  // namespace fxn
