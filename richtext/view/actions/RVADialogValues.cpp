// The action dialogs' value records (see the header).
#include "richtext/view/actions/RVADialogValues.h"

#include <algorithm>

#include "richtext/RVItem.h"
#include "richtext/RVTable.h"

namespace fxn {

namespace {

// Every bit is set, so DiffProps is asked about all properties and not a chosen few.
constexpr auto kAll = ~std::uint64_t(0);

// The link at the caret: a text item with a target or in a jump style.
TCustomRVItemInfo* linkAtCaret(TRVEditor& editor) {
    TCustomRVData& d = editor.EditedData();
    const int n = editor.Caret().ItemNo;
    // A caret index past the last item, as in an empty document, and an item with a negative style
    // number, which is not text, both mean no link.
    if (n >= d.ItemCount() || d.GetItem(n)->StyleNo < 0) return nullptr;
    TCustomRVItemInfo* item = d.GetItem(n);
    const TRVStyle* st = d.GetRVStyle();
    // The style number is checked against the table before it is used as an index. Without a style
    // only the item's tag can make it a link.
    const bool jump = st && item->StyleNo < int(st->TextStyles.size()) &&
                      st->TextStyles[size_t(item->StyleNo)].Jump;
    return jump || !item->Tag.isEmpty() ? item : nullptr;
}

QString yesNo(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

}  // namespace

// ---- font -------------------------------------------------------------------------------------

TRVAFontValues TRVAFontValues::From(const TRVEditFormat& format) {
    TRVAFontValues v;
    // Both copies start out equal and the dialog edits Font, so Changed can later tell what the
    // user touched by comparing the two.
    v.Original = v.Font = format.CurrentFont();
    return v;
}

TRVFontInfoProperties TRVAFontValues::Changed() const {
    return Font.DiffProps(Original, TRVFontInfoProperties::FromBits(kAll));
}

// An empty result means the values are valid. Apply does not call this, so a caller has to
// validate first; the other records here follow the same contract.
QString TRVAFontValues::Validate() const {
    if (Font.FontName.trimmed().isEmpty()) return QStringLiteral("Choose a font.");
    // SizeDouble counts half points: 2 is 1 point, and 2 * 1638 = 3276 is 1638 points.
    if (Font.SizeDouble < 2 || Font.SizeDouble > 2 * 1638)
        return QStringLiteral("The size must be between 1 and 1638 points.");
    return {};
}

void TRVAFontValues::Apply(TRVEditFormat& format) const {
    const TRVFontInfoProperties props = Changed();
    // Only the differing properties are handed over, so text of mixed fonts is not asked to take
    // the unchanged ones. With no difference the format is not called at all.
    if (!props.Empty()) format.ApplyFont(Font, props);
}

// ---- paragraph --------------------------------------------------------------------------------

TRVAParagraphValues TRVAParagraphValues::From(const TRVEditFormat& format) {
    TRVAParagraphValues v;
    v.Original = v.Para = format.CurrentPara();
    return v;
}

TRVParaInfoProperties TRVAParagraphValues::Changed() const {
    return Para.DiffProps(Original, TRVParaInfoProperties::FromBits(kAll));
}

QString TRVAParagraphValues::Validate() const {
    if (Para.LeftIndent < 0 || Para.RightIndent < 0 || Para.SpaceBefore < 0 || Para.SpaceAfter < 0)
        return QStringLiteral("Indents and spacing cannot be negative.");
    // FirstIndent is relative to LeftIndent and may be negative for a hanging indent: 20 with -20
    // gives 0 and passes, 20 with -21 is refused.
    if (Para.LeftIndent + Para.FirstIndent < 0)
        return QStringLiteral("The first line cannot start left of the margin.");
    // The range applies to percent spacing only, since for other types the number is not a
    // percentage.
    if (Para.LineSpacingType == rvlsPercent && (Para.LineSpacing < 50 || Para.LineSpacing > 1000))
        return QStringLiteral("Line spacing must be between 50 and 1000 percent.");
    return {};
}

void TRVAParagraphValues::Apply(TRVEditFormat& format) const {
    const TRVParaInfoProperties props = Changed();
    if (!props.Empty()) format.ApplyPara(Para, props);
}

// ---- borders ----------------------------------------------------------------------------------

TRVABorderValues TRVABorderValues::From(const TRVEditFormat& format) {
    const TParaInfo& p = format.CurrentPara();
    return {p.Border, p.Background};
}

QString TRVABorderValues::Validate() const {
    if (Border.Width < 0 || Border.Width > 100)
        return QStringLiteral("The width must be 0 to 100.");
    for (int o : {Border.BorderOffsets.Left, Border.BorderOffsets.Top, Border.BorderOffsets.Right,
                  Border.BorderOffsets.Bottom})
        if (o < 0) return QStringLiteral("Padding cannot be negative.");
    return {};
}

// Unlike the font and paragraph records, this one keeps no original to compare with, so border and
// background are both written even if nothing was changed.
void TRVABorderValues::Apply(TRVEditFormat& format) const {
    format.SetParaBorder(Border, Background);
}

// ---- lists ------------------------------------------------------------------------------------

TRVAListValues TRVAListValues::From(const TRVEditFormat& format) {
    TRVAListValues v;
    int level = 0;
    const int listNo = format.CurrentListNo(&level);
    const TRVStyle* st = format.Editor().Document().GetRVStyle();
    // Without a list, without a style, or with a list number outside the style's table, the record
    // keeps its defaults.
    if (listNo < 0 || !st || listNo >= int(st->ListStyles.size())) return v;
    const TRVListInfo& list = st->ListStyles[size_t(listNo)];
    v.Level = level;
    // The list may define fewer levels than the paragraph's level number; then only Level is taken
    // over and the kind stays at its default.
    if (level < int(list.Levels.size())) {
        const TRVListLevel& l = list.Levels[size_t(level)];
        v.ListKind = l.HasNumbering() ? Numbering : Bullets;
        // The type is copied from a numbered level only, because Validate accepts nothing but
        // numbering types once the user picks numbering.
        if (l.HasNumbering()) v.NumberType = l.ListType;
        v.StartFrom = l.StartFrom;
    }
    return v;
}

// Starts from the standard list of the chosen kind. For numbering, the type and the start value
// are written to every level, not just to the one in Level; bullets keep the standard levels
// unchanged.
TRVListInfo TRVAListValues::List() const {
    TRVListInfo list = TRVEditFormat::StandardList(
        ListKind == Numbering ? TRVStandardList::Numbering : TRVStandardList::Bullets);
    if (ListKind == Numbering)
        for (TRVListLevel& l : list.Levels) {
            l.ListType = NumberType;
            l.StartFrom = StartFrom;
        }
    return list;
}

QString TRVAListValues::Validate() const {
    // Level is zero-based while the message counts from one, so 0 to 8 is shown as 1 to 9.
    if (Level < 0 || Level > 8) return QStringLiteral("The level must be 1 to 9.");
    if (ListKind == Numbering && (StartFrom < 0 || StartFrom > 32767))
        return QStringLiteral("Numbering must start at 0 to 32767.");
    // This test relies on the numbering types lying next to each other in the enumeration, from
    // rvlstDecimal to rvlstLowerGreek.
    if (ListKind == Numbering && (NumberType < rvlstDecimal || NumberType > rvlstLowerGreek))
        return QStringLiteral("Choose a kind of numbering.");
    return {};
}

void TRVAListValues::Apply(TRVEditFormat& format) const {
    if (ListKind == None)
        format.RemoveList();
    else
        format.ApplyList(List(), Level);
}

// ---- symbol -----------------------------------------------------------------------------------

TRVASymbolValues TRVASymbolValues::From(const TRVEditFormat& format) {
    TRVASymbolValues v;
    v.FontName = format.CurrentFont().FontName;
    return v;
}

QString TRVASymbolValues::Validate() const {
    // Covers the control codes below the space, DEL, and the second control block from 0x80 to
    // 0x9F. Tab and line breaks are refused here too.
    const bool control = Code < 0x20 || (Code >= 0x7F && Code < 0xA0);
    // These values are halves of UTF-16 pairs and stand for no character by themselves.
    const bool surrogate = Code >= 0xD800 && Code <= 0xDFFF;
    // Besides the block at 0xFDD0, Unicode reserves the last two codes of each plane. The mask
    // drops the lowest bit and the plane number, so 0x1FFFE and 0x1FFFF both give 0xFFFE and are
    // caught.
    const bool nonCharacter = (Code >= 0xFDD0 && Code <= 0xFDEF) || (Code & 0xFFFE) == 0xFFFE;
    if (control || surrogate || nonCharacter || Code > 0x10FFFF)
        return QStringLiteral("This character cannot be inserted.");
    return {};
}

void TRVASymbolValues::Apply(TRVEditFormat& format) const {
    format.InsertSymbol(Code, FontName);
}

// ---- hyperlink --------------------------------------------------------------------------------

TRVAHyperlinkValues TRVAHyperlinkValues::From(const TRVEditFormat& format) {
    TRVAHyperlinkValues v;
    TRVEditor& editor = format.Editor();
    // A link at the caret takes precedence over a selection: the record then describes that link,
    // and Apply changes it instead of inserting another.
    if (TCustomRVItemInfo* link = linkAtCaret(editor)) {
        v.Editing = true;
        v.Text = link->ItemText;
        v.Target = link->Tag;
        return v;
    }
    if (editor.SelectionExists()) {
        TCustomRVData& d = editor.EditedData();
        const auto [s, e] = editor.SelectionBounds();
        // Joins the selected text item by item. The first item counts from the start offset and
        // the last one up to the end offset; if both are the same item, "Hello world" with offsets
        // 6 and 11 gives mid(6, 5), which is "world". Items that are not text add nothing, and no
        // separator is put between items.
        for (int i = s.ItemNo; i <= e.ItemNo && i < d.ItemCount(); ++i) {
            if (d.GetItem(i)->StyleNo < 0) continue;
            const QString& t = d.GetItem(i)->ItemText;
            const int a = i == s.ItemNo ? s.Offset : 0;
            const int b = i == e.ItemNo ? e.Offset : int(t.size());
            v.Text += t.mid(a, b - a);
        }
    }
    return v;
}

QString TRVAHyperlinkValues::Validate() const {
    const QString target = Target.trimmed();
    if (target.isEmpty()) return QStringLiteral("Enter the link's target.");
    if (!Editing && Text.isEmpty()) return QStringLiteral("Enter the text to show.");
    // The comparison ignores case and uses the trimmed target, so " JavaScript:x" is refused as
    // well. Apply trims in the same way, so the stored target is the one tested here.
    for (const char* scheme : {"javascript:", "vbscript:", "data:"})
        if (target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return QStringLiteral("This kind of target is not allowed.");
    return {};
}

void TRVAHyperlinkValues::Apply(TRVEditFormat& format) const {
    TRVEditor& editor = format.Editor();
    if (Editing) {
        // The link is looked up again and not kept from From, so no pointer has to outlive the
        // dialog. If the caret is no longer on a link, nothing is changed.
        if (TCustomRVItemInfo* link = linkAtCaret(editor)) {
            // The step is opened before the tag changes and lives until the end of the block, so
            // the change falls within it.
            TRVEditor::UndoStep step(editor, TRVUndoKind::Other);
            link->Tag = Target.trimmed();
        }
        return;
    }
    format.InsertHyperlink(Text, Target.trimmed());
}

// ---- anchors ----------------------------------------------------------------------------------

TRVAAnchorValues TRVAAnchorValues::From(const TRVEditFormat& format) {
    TRVAAnchorValues v;
    // Takes a snapshot of the names in use for the duplicate test in Validate. Checkpoints without
    // a name cannot clash and are left out.
    for (const TRVCPInfo* cp : format.Editor().EditedData().GetCheckpoints())
        if (!cp->Name.isEmpty()) v.Existing << cp->Name;
    return v;
}

QString TRVAAnchorValues::Validate() const {
    const QString name = Name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Enter a name.");
    // The comparison is case-sensitive, so "Top" and "top" count as two different anchors.
    if (Existing.contains(name)) return QStringLiteral("An anchor of this name exists.");
    return {};
}

void TRVAAnchorValues::Apply(TRVEditFormat& format) const {
    TRVEditor& editor = format.Editor();
    TCustomRVData& d = editor.EditedData();
    // An anchor is attached to an item, so a document without items has nothing to carry it.
    if (d.ItemCount() == 0) return;
    TRVEditor::UndoStep step(editor, TRVUndoKind::Other);
    auto cp = std::make_unique<TRVCPInfo>();
    cp->Name = Name.trimmed();
    // The item at the caret takes ownership of the new checkpoint, which replaces one it already
    // had.
    d.GetItem(editor.Caret().ItemNo)->Checkpoint = std::move(cp);
}

// ---- tables -----------------------------------------------------------------------------------

QString TRVAInsertTableValues::Validate() const {
    if (Rows < 1 || Rows > kMaxRows)
        return QStringLiteral("A table has 1 to %1 rows.").arg(kMaxRows);
    if (Cols < 1 || Cols > kMaxCols)
        return QStringLiteral("A table has 1 to %1 columns.").arg(kMaxCols);
    if (WidthPercent < 0 || WidthPercent > 100) return QStringLiteral("The width is 0 to 100 %.");
    if (BorderWidth < 0 || BorderWidth > 20) return QStringLiteral("The border is 0 to 20 wide.");
    return {};
}

void TRVAInsertTableValues::Apply(TRVEditFormat& format) const {
    TRVEditor& editor = format.Editor();
    // Opened before the insertion, so that the table and the settings made on it below fall within
    // one step.
    TRVEditor::UndoStep step(editor, TRVUndoKind::Insert);
    if (!editor.InsertTable(Rows, Cols)) return;
    // Relies on a successful InsertTable making the new table the edited one.
    TRVTableItemInfo* table = editor.EditedTable();
    // A negative BestWidth is a percentage: 50 percent is stored as -50, and From of the
    // properties record turns it back. A width of 0 leaves the table without a percentage.
    table->BestWidth = WidthPercent > 0 ? -WidthPercent : 0;
    table->BorderWidth = BorderWidth;
    table->CellBorderWidth = BorderWidth;
}

TRVATablePropertiesValues TRVATablePropertiesValues::From(const TRVEditFormat& format) {
    TRVATablePropertiesValues v;
    const TRVTableItemInfo* t = format.Editor().EditedTable();
    // Outside a table the defaults are returned, and Apply does nothing there either.
    if (!t) return v;
    v.WidthPercent = t->BestWidth < 0 ? -t->BestWidth : 0;
    v.BorderWidth = t->BorderWidth;
    v.CellBorderWidth = t->CellBorderWidth;
    v.CellPadding = t->CellPadding;
    v.CellSpacing = t->CellHSpacing;
    v.HeadingRowCount = t->HeadingRowCount;
    v.Color = t->Color;
    // Copied along so that Validate can limit the heading rows without access to the editor.
    v.RowCount = t->RowCount();
    return v;
}

QString TRVATablePropertiesValues::Validate() const {
    if (WidthPercent < 0 || WidthPercent > 100) return QStringLiteral("The width is 0 to 100 %.");
    if (BorderWidth < 0 || CellBorderWidth < 0 || CellPadding < 0 || CellSpacing < 0)
        return QStringLiteral("Widths and spacing cannot be negative.");
    // All rows may be heading rows, so a count equal to RowCount passes.
    if (HeadingRowCount < 0 || HeadingRowCount > RowCount)
        return QStringLiteral("The table has %1 rows.").arg(RowCount);
    return {};
}

void TRVATablePropertiesValues::Apply(TRVEditFormat& format) const {
    TRVEditor& editor = format.Editor();
    TRVTableItemInfo* t = editor.EditedTable();
    if (!t) return;
    TRVEditor::UndoStep step(editor, TRVUndoKind::Other);
    t->BestWidth = WidthPercent > 0 ? -WidthPercent : 0;
    t->BorderWidth = BorderWidth;
    t->CellBorderWidth = CellBorderWidth;
    // The dialog has a single padding value, so the general, horizontal and vertical fields are
    // kept equal; the two spacing fields below are treated alike.
    t->CellPadding = t->CellHPadding = t->CellVPadding = CellPadding;
    t->CellHSpacing = t->CellVSpacing = CellSpacing;
    t->HeadingRowCount = HeadingRowCount;
    t->Color = Color;
}

QString TRVASplitCellsValues::Validate() const {
    if (Rows < 1 || Rows > kMax || Cols < 1 || Cols > kMax)
        return QStringLiteral("A cell splits into 1 to %1 rows and columns.").arg(kMax);
    // One row by one column would leave the cell as it is, so it is refused although both numbers
    // are in range.
    if (Rows == 1 && Cols == 1) return QStringLiteral("Split into more than one cell.");
    return {};
}

void TRVASplitCellsValues::Apply(TRVEditFormat& format) const {
    format.Editor().SplitCells(Rows, Cols);
}

TRVASortValues TRVASortValues::From(const TRVEditFormat& format) {
    TRVASortValues v;
    const TRVTableItemInfo* t = format.Editor().EditedTable();
    // Outside a table the list stays empty, and Validate then refuses every column. Captions count
    // from one while Column counts from zero, so column 0 appears as "Column 1".
    for (int c = 0; t && c < t->ColCount(); ++c)
        v.Columns << QStringLiteral("Column %1").arg(c + 1);
    int row = 0, col = 0;
    // Preselects the column of the cell being edited; if there is no such cell, the default column
    // stays.
    if (format.Editor().EditedCellPosition(row, col)) v.Column = col;
    return v;
}

QString TRVASortValues::Validate() const {
    if (Column < 0 || Column >= Columns.size()) return QStringLiteral("Choose a column.");
    return {};
}

void TRVASortValues::Apply(TRVEditFormat& format) const {
    format.Editor().SortTable(Column, Ascending, SkipFirstRow);
}

// ---- paste special ----------------------------------------------------------------------------

TRVAPasteSpecialValues TRVAPasteSpecialValues::From(const QStringList& mimeTypes) {
    // In the order paste takes them.
    static const std::pair<const char*, const char*> kKnown[] = {
        {"application/x-folionix-rvf", "Folionix Format"},
        {"text/rtf", "Rich Text Format (RTF)"},
        {"application/rtf", "Rich Text Format (RTF)"},
        {"text/html", "HTML Format"},
        {"image/png", "Picture (PNG)"},
        {"text/plain", "Unformatted Text"},
    };
    TRVAPasteSpecialValues v;
    // The loop follows the table and not the offered list, so the order of the result does not
    // depend on the source of the data.
    for (const auto& [mime, caption] : kKnown) {
        const QString m = QString::fromLatin1(mime);
        const bool offered = mimeTypes.contains(m);
        // Two types share the RTF caption. If both are offered, only text/rtf is listed, because
        // it comes first in the table.
        const bool sameCaption = std::any_of(v.Formats.begin(), v.Formats.end(),
                                             [&](const Format& f) { return f.Caption == caption; });
        if (offered && !sameCaption) v.Formats.push_back({QString::fromLatin1(caption), m});
    }
    return v;
}

QString TRVAPasteSpecialValues::Validate() const {
    // Chosen is an index into Formats, so with no known format on offer every choice is refused.
    if (Chosen < 0 || Chosen >= int(Formats.size())) return QStringLiteral("Choose a format.");
    return {};
}

// ---- style templates --------------------------------------------------------------------------

TRVAStyleTemplateValues TRVAStyleTemplateValues::From(const TRVStyleTemplate& t) {
    TRVAStyleTemplateValues v;
    v.Id = t.Id;
    v.Name = t.Name;
    v.Kind = t.Kind;
    v.ParentId = t.ParentId;
    v.NextId = t.NextId;
    v.QuickAccess = t.QuickAccess;
    return v;
}

QString TRVAStyleTemplateValues::Validate(const TRVStyleTemplateCollection& templates) const {
    const QString name = Name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Enter a name.");
    const TRVStyleTemplate* same = templates.FindByName(name);
    // Finding the style itself under its own name is no clash, so it can be saved without
    // renaming. A new style has a negative Id.
    if (same && same->Id != Id) return QStringLiteral("A style of this name exists.");
    if (ParentId >= 0) {
        const TRVStyleTemplate* parent = templates.FindById(ParentId);
        if (!parent) return QStringLiteral("The parent style does not exist.");
        // A parent of another kind than the style's cannot lend it its properties.
        const bool fits = parent->Kind == Kind || parent->Kind == rvstkParaText;
        if (!fits) return QStringLiteral("Wrong kind of StyleTemplate parent");
        // Follows the chain of parents upward and refuses it if it leads back to this style. If
        // style 3 is to get parent 5, whose own parent is 3, the loop visits 5, then 3, and stops
        // with the error; choosing the style as its own parent fails at the first visit. A new
        // style has no Id yet and so cannot occur in the chain.
        for (const TRVStyleTemplate* p = parent; p; p = templates.FindById(p->ParentId)) {
            if (p->Id == Id && Id >= 0)
                return QStringLiteral("Circular references in StyleTemplates are not allowed");
            // A template that names itself as its parent would otherwise be visited forever.
            if (p->ParentId == p->Id) break;
        }
    }
    if (NextId >= 0 && !templates.FindById(NextId))
        return QStringLiteral("The next style does not exist.");
    return {};
}

// A negative Id adds a new template, any other updates the existing one. Returns the template's
// Id, which tells the caller the number of a new style, or -1 if the style to update is no longer
// in the collection.
int TRVAStyleTemplateValues::Apply(TRVStyleTemplateCollection& templates) const {
    TRVStyleTemplate* t = Id >= 0 ? templates.FindById(Id) : &templates.Add();
    if (!t) return -1;
    t->Name = Name.trimmed();
    t->Kind = Kind;
    t->NextId = NextId;
    t->QuickAccess = QuickAccess;
    templates.SetParent(*t, ParentId);
    return t->Id;
}

// ---- style inspector --------------------------------------------------------------------------

TRVAStyleInspectorValues TRVAStyleInspectorValues::From(const TRVEditFormat& format) {
    TRVAStyleInspectorValues v;
    const TRVStyle* st = format.Editor().Document().GetRVStyle();
    const TParaInfo& p = format.CurrentPara();
    const TFontInfo& f = format.CurrentFont();
    // A missing style table and an id that matches no template both give "(none)", so the
    // inspector can always show a line.
    auto templateName = [&](int id) {
        const TRVStyleTemplate* t = st ? st->Templates().FindById(id) : nullptr;
        return t ? t->Name : QStringLiteral("(none)");
    };
    // Indexed directly by the paragraph's alignment, so the words must stay in the order of that
    // enumeration, and a new alignment needs a word here.
    static const char* const kAlign[] = {"left", "right", "center", "justify", "distribute"};
    v.ParagraphLines << QStringLiteral("Style: %1").arg(templateName(p.StyleTemplateId))
                     << QStringLiteral("Alignment: %1").arg(QLatin1String(kAlign[p.Alignment]))
                     << QStringLiteral("Indents: left %1, right %2, first line %3")
                            .arg(p.LeftIndent)
                            .arg(p.RightIndent)
                            .arg(p.FirstIndent)
                     << QStringLiteral("Spacing: before %1, after %2, lines %3")
                            .arg(p.SpaceBefore)
                            .arg(p.SpaceAfter)
                            .arg(p.LineSpacing);
    // The size is kept in half points, and dividing by 2.0 preserves the half: 21 is shown as 10.5
    // pt.
    v.TextLines << QStringLiteral("Style: %1").arg(templateName(f.StyleTemplateId))
                << QStringLiteral("Font: %1, %2 pt").arg(f.FontName).arg(f.SizeDouble / 2.0)
                << QStringLiteral("Bold: %1, italic: %2, underline: %3")
                       .arg(yesNo(f.Style.Has(fsBold)), yesNo(f.Style.Has(fsItalic)),
                            yesNo(f.Style.Has(fsUnderline)))
                << QStringLiteral("Link: %1").arg(yesNo(f.Jump));
    return v;
}

}  // namespace fxn
