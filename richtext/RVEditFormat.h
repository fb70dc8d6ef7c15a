// Formatting through the editing layer, headless: text attributes, sizes, colours, case and
// clearing; paragraph alignment, indents, spacing, floats, borders and page breaks; lists and
// their levels; tables (through the editor's table operations); notes, lines and symbols.
//
// Every call acts on the editor's selection: the cells of a cell range (their whole contents),
// else the selected range of the edited document (tables inside it included), else for text
// attributes the text typed next (the editor's CurrentTextStyle) and for paragraph changes the
// caret's paragraph. Each call that changes the document is one undo step. Styles are found or
// added in the document's style: a style equal to the wanted one is reused.
#pragma once

#include <functional>
#include <utility>
#include <vector>
#include <QString>

#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"

namespace fxn {

// Case changes of the selected text.
enum TRVCharCase { rvccLower, rvccUpper, rvccTitle, rvccSentence, rvccToggle };

// The kinds of the standard lists.
enum class TRVStandardList { Bullets, Numbering };

class TRVEditFormat {
public:
    explicit TRVEditFormat(TRVEditor& editor);
    TRVEditor& Editor() const { return editor_; }

    // What the caret shows: the text style of the text typed next (or of the caret's item),
    // the caret paragraph's style, its list (-1 when none) and level.
    int CurrentTextStyleNo() const;
    const TFontInfo& CurrentFont() const;
    int CurrentParaStyleNo() const;
    const TParaInfo& CurrentPara() const;
    int CurrentListNo(int* level = nullptr) const;

    // Text attributes: the given properties of font go to every selected text.
    void ApplyFont(const TCustomRVFontInfo& font, TRVFontInfoProperties props);
    void SetFontStyle(TFontStyle style, bool on);
    // Turns a style on unless the caret's text has it (then off).
    void ToggleFontStyle(TFontStyle style);
    void SetSubSuperScript(TRVSubSuperScriptType type);
    // Each text's size grows or shrinks by points (1 to 1638 points).
    void ChangeFontSize(int points);
    void SetTextColor(TColor color);
    void SetTextBackColor(TColor color);
    void ChangeCase(TRVCharCase mode);
    // The case the case command goes to next from the selected text: upper after lower, title
    // after upper, lower otherwise.
    TRVCharCase NextCase() const;
    // Selected texts take the document's first text style, links keeping their jump.
    void ClearFormat();

    // Paragraphs: the given properties of para go to every selected paragraph.
    void ApplyPara(const TCustomRVParaInfo& para, TRVParaInfoProperties props);
    void SetAlignment(TRVAlignment alignment);
    // Left indents step by IndentStep (never below 0).
    void ChangeIndent(int steps);
    static constexpr int kIndentStepPixels = 24;
    void SetLineSpacing(int percent);
    // Which floating pictures the selected paragraphs start below.
    void SetClear(bool left, bool right);
    void SetParaBorder(const TRVBorder& border, const TRVBackgroundRect& background);
    void SetParaBackColor(TColor color);
    void SetPageBreak(bool on);

    // Lists: every selected paragraph becomes a paragraph of the list at a level; removing
    // takes the markers away; the standard lists toggle (off when every selected paragraph is
    // already in a list of that kind); levels step within 0..8 of the list.
    void ApplyList(const TRVListInfo& list, int level);
    void RemoveList();
    void ToggleList(TRVStandardList kind);
    void ChangeListLevel(int delta);
    // The caret's list level puts its marker and its text at new places (style units): the
    // markers of that list in the edited document take a list equal to it but for those places
    // (found or added), so the list keeps its numbering. One undo step; false outside a list or
    // when the places are those the level has.
    bool SetListLevelIndents(int markerIndent, int leftIndent);
    // The standard list styles.
    static TRVListInfo StandardList(TRVStandardList kind);

    // Inserted at the caret (replacing the selection): a footnote or an endnote with its
    // reference and a space to type at, the caret after it; a horizontal line; a character in
    // a font (empty: the caret's); a link (text in a jump style, the target as its tag).
    TCustomRVNoteItemInfo* InsertNote(bool endnote);
    void InsertLine();
    void InsertSymbol(char32_t code, const QString& fontName = QString());
    void InsertHyperlink(const QString& text, const QString& target);

    // Cell content alignment: the paragraphs of the selected cells, and the cells' vertical
    // alignment, in one step.
    bool SetCellAlignment(TRVAlignment horizontal, TRVCellVAlign vertical);

private:
    using Convert = std::function<int(int)>;
    // Text styles of the selection (or of the text typed next) through convert.
    void convertText(const Convert& convert);
    // Paragraph styles of the selected paragraphs through convert.
    void convertParas(const Convert& convert);
    int textStyleWith(int styleNo, const std::function<void(TFontInfo&)>& change);
    int paraStyleWith(int paraNo, const std::function<void(TParaInfo&)>& change);
    // The selected paragraphs of the edited document, as (first item, last item), or of every
    // selected cell.
    std::vector<std::pair<TCustomRVData*, int>> selectedParas();
    void forEachPara(const std::function<void(TCustomRVData&, int, int)>& visit);
    // Makes the paragraph starting at first a paragraph of a list at a level (-1: none).
    void setListOf(TCustomRVData& d, int first, int listNo, int level);
    // Every selected paragraph to a list (-1: none), the selection kept on its text.
    void setLists(int listNo, int level);

    TRVEditor& editor_;
};

}  // namespace fxn
