// The values the rich-text action dialogs show and give back, without widgets: each record is
// read from the editor's state (From), checked (Validate: an empty text when the values can be
// taken, else the reason shown to the author) and applied as one undo step (Apply). The dialogs
// of RVADialogs.h only bind these records to controls.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "richtext/RVEditFormat.h"

namespace fxn {

// Font: the caret's text style as the dialog starts; only what the author changed is applied.
struct TRVAFontValues {
    TCustomRVFontInfo Original, Font;
    static TRVAFontValues From(const TRVEditFormat& format);
    TRVFontInfoProperties Changed() const;
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Paragraph: alignment, indents, spacing, line spacing, keeping together; lengths in the
// style's units.
struct TRVAParagraphValues {
    TCustomRVParaInfo Original, Para;
    static TRVAParagraphValues From(const TRVEditFormat& format);
    TRVParaInfoProperties Changed() const;
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Borders and background of the selected paragraphs.
struct TRVABorderValues {
    TRVBorder Border;
    TRVBackgroundRect Background;
    static TRVABorderValues From(const TRVEditFormat& format);
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Bullets and numbering: no list, the standard bullets or a numbered list of a counter kind
// starting at a number, at a level.
struct TRVAListValues {
    enum Kind { None, Bullets, Numbering };
    Kind ListKind = None;
    TRVListType NumberType = rvlstDecimal;
    int StartFrom = 1;
    int Level = 0;
    static TRVAListValues From(const TRVEditFormat& format);
    // The list style these values make (Bullets and Numbering only).
    TRVListInfo List() const;
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Symbol: a character (any but controls, surrogates and non-characters) in a font.
struct TRVASymbolValues {
    QString FontName;
    char32_t Code = 0x00A9;
    static TRVASymbolValues From(const TRVEditFormat& format);
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Hyperlink: the text shown and the target. A link at the caret is edited in place (its target
// changes); else the text is inserted as a new link.
struct TRVAHyperlinkValues {
    QString Text, Target;
    bool Editing = false;  // the caret is on a link
    static TRVAHyperlinkValues From(const TRVEditFormat& format);
    // Targets that run scripts or carry data are refused.
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Anchors: the checkpoints of the edited document and the name of a new one placed at the caret.
struct TRVAAnchorValues {
    QStringList Existing;
    QString Name;
    static TRVAAnchorValues From(const TRVEditFormat& format);
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Insert table: rows, columns, width (percent of the text's, 0 automatic) and border width.
struct TRVAInsertTableValues {
    int Rows = 2, Cols = 2;
    int WidthPercent = 100;
    int BorderWidth = 1;
    static constexpr int kMaxRows = 1000, kMaxCols = 63;
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Table properties of the edited table.
struct TRVATablePropertiesValues {
    int WidthPercent = 0;  // 0: automatic
    int BorderWidth = 0, CellBorderWidth = 0, CellPadding = 1, CellSpacing = 2;
    int HeadingRowCount = 0;
    TColor Color = clNone;
    int RowCount = 0;  // for the heading rows' limit
    static TRVATablePropertiesValues From(const TRVEditFormat& format);
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Split cells: the parts the edited cell is cut into.
struct TRVASplitCellsValues {
    int Rows = 1, Cols = 2;
    static constexpr int kMax = 63;
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Sort: the column (by its caption "Column N"), the order and whether the first row stays.
struct TRVASortValues {
    QStringList Columns;
    int Column = 0;
    bool Ascending = true;
    bool SkipFirstRow = false;
    static TRVASortValues From(const TRVEditFormat& format);
    QString Validate() const;
    void Apply(TRVEditFormat& format) const;
};

// Paste special: the clipboard formats offered, in the order paste tries them, and the one
// chosen (an index into Formats).
struct TRVAPasteSpecialValues {
    struct Format {
        QString Caption;
        QString MimeType;
    };
    std::vector<Format> Formats;
    int Chosen = 0;
    static TRVAPasteSpecialValues From(const QStringList& mimeTypes);
    QString Validate() const;
};

// Style templates: one template's name, kind, parent, next and quick access, against the
// collection (names unique, parents of a fitting kind and without circles).
struct TRVAStyleTemplateValues {
    int Id = -1;  // -1: a new template
    QString Name;
    TRVStyleTemplateKind Kind = rvstkParaText;
    int ParentId = -1, NextId = -1;
    bool QuickAccess = true;
    static TRVAStyleTemplateValues From(const TRVStyleTemplate& t);
    QString Validate(const TRVStyleTemplateCollection& templates) const;
    // Adds or changes the template; answers its id.
    int Apply(TRVStyleTemplateCollection& templates) const;
};

// Style inspector: what the caret's text and paragraph are made of, line by line.
struct TRVAStyleInspectorValues {
    QStringList ParagraphLines, TextLines;
    static TRVAStyleInspectorValues From(const TRVEditFormat& format);
};

}  // namespace fxn
