// The ribbon's controls that act on the topic editor: the table gallery that inserts a table,
// the font boxes following the caret, the contextual tabs of pictures and tables, and the zoom
// label. The rules are free functions (tested alone); TFxnRibbonEditing binds them to the
// controls the layout made, acting on the rich-text actions' default editor.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "shell/editor/u_Cli_RibbonEditingPicture.h"

class QIcon;
class QLocale;

namespace fxn {

class TFxnDevExColorPicker;
class TRVActions;
class TRVStyleTemplate;
class TRVEditControl;
class TRVEditor;
struct TFxnRibbonControls;

namespace ui {
class Gallery;
class FontComboBox;
class Ribbon;
}  // namespace ui

// The table gallery: 80 items in rows of this many columns.
constexpr int kFxnTableGalleryColumns = 10;
constexpr int kFxnTableGalleryItems = 80;

// The rows and columns of the table an item of the table gallery inserts (by its tag).
struct TFxnTableGallerySize {
    int Rows = 0;
    int Cols = 0;
};
TFxnTableGallerySize FxnTableGallerySize(int aTag);
// Whether an item is inside the rectangle from the top-left item to the hot item.
bool FxnTableGalleryCovers(int anItem, int aHot);
// The font size box's text in half points (its decimal notation that of the locale); -1 for a
// text that is no number or gives less than one half point.
int FxnFontSizeHalfPoints(const QString& aText, const QLocale& aLocale);
// The size box's text for a size in points.
QString FxnFontSizeText(double aPoints);
// The zoom label's text ("%3d %%").
QString FxnZoomLabelText(int aPercent);
// The styles gallery's picture of a style template: its sample text in its font and colour.
QIcon FxnStyleTemplateSample(const TRVStyleTemplate& aTemplate);

class TFxnRibbonEditing : public QObject {
    Q_OBJECT

public:
    // Binds the controls to the rich-text actions; they act on the actions' default editor
    // (none: they do nothing).
    TFxnRibbonEditing(ui::Ribbon& aRibbon, TFxnRibbonControls& aControls, TRVActions& anActions,
                      QObject* aParent = nullptr);
    ~TFxnRibbonEditing() override;

    // Inserts the table of a gallery tag at the editor's caret; the caret goes into its first
    // cell. False without a writable editor.
    bool InsertGalleryTable(int aTag);
    // Selects the items of the table gallery up to the hot item (-1: none).
    void HotTrackTableGallery(int aHot);
    ui::Gallery* TableGallery() const { return FTableGallery; }
    // The font name box (recent fonts on top, kept in the project as "FontMRU") in place of the
    // layout's text box; none when the layout has no font name box.
    ui::FontComboBox* FontNameBox() const { return FFontName; }
    // The font boxes show the font at the caret (their change handlers stay quiet).
    void ShowEditorFont(const QString& aName, double aSize);
    // The font boxes' texts applied to the editor's selection; a size that is not a number or
    // below one half point only beeps.
    bool ApplyFontNameBox();
    bool ApplyFontSizeBox();
    // Fills the styles gallery with the project's quick-access style templates.
    void FillStylesGallery();
    // The colour galleries: font, highlight, paragraph background, picture background. A
    // chosen colour becomes the current one and is applied; the button applies the current one.
    enum TColorKind { ckText, ckHighlight, ckParagraph, ckPicture };
    TFxnDevExColorPicker* ColorPicker(TColorKind aKind) const;
    bool ApplyColor(TColorKind aKind, std::int32_t aColor);
    // The button of a colour shows the current colour in its icon.
    void RepaintColorButton(TColorKind aKind);

    // The picture tools: filled from the picture at the editor's caret when the caret enters
    // another picture (or the one shown changed); their changes go to that picture, each one
    // undo step. Width and height keep the proportions while "Constrain Proportions" is
    // checked, and are shown again (the other one may have followed).
    void UpdatePictureInfo();
    void UpdatePictureInfo_WidthAndHeight();
    // The picture at the caret as the tools show it; false when the caret is at no picture.
    bool CurrentPicture(TFxnPictureToolsValues& aValues) const;
    bool ApplyPictureBox(TFxnPictureToolsLogic::TBox aBox, int aValue);
    bool ApplyPictureAltText(const QString& aText);
    bool SetPictureAlign(int aVAlign);
    // The reset commands: all properties or only the size, from the picture's library item
    // defaults or to the picture's own.
    bool ResetPicture(bool anOnlySize, bool anOriginal);
    const TFxnPictureToolsLogic& PictureLogic() const { return FPictureLogic; }

private:
    void SetupTableGallery();
    void SetupFontBoxes();
    // The recent fonts of the project: read after it opens, emptied for a new one, stored
    // before it is saved.
    void LoadRecentFonts(bool aNewProject);
    void SaveRecentFonts();
    void SetupColorGalleries();
    void SetupPictureTools();
    // Runs an edit of the picture at the caret as one undo step and lays the editor out;
    // false without a writable editor at a picture.
    bool EditPicture(const std::function<void(TRVEditor*)>& anEdit);
    void ShowPictureValues(const TFxnPictureToolsValues& aValues, bool anOnlySize);
    TRVEditControl* Editor() const;
    void FocusEditor() const;

    ui::Ribbon& FRibbon;
    TFxnRibbonControls& FControls;
    TRVActions& FActions;
    ui::Gallery* FTableGallery = nullptr;
    bool FSelectingTableItem = false;
    bool FUpdatingFontCombo = false;
    ui::FontComboBox* FFontName = nullptr;
    std::vector<TFxnDevExColorPicker*> FColorPickers;  // by TColorKind; owned by their menus
    std::vector<std::int32_t> FCurrentColors;
    TFxnPictureToolsLogic FPictureLogic;
    std::vector<std::function<void()>> FUnsubscribe;
};

}  // namespace fxn
