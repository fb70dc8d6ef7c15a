// "Text layout" of one level of a report template: font, paragraph and border settings with a
// preview, edited on a private copy of the level (TFxnTextLayoutLogic,
// templates/u_Cli_TemplateDialogsLogic). Title mode shows the alignment and "Page break before";
// contents mode shows the page number and its leader instead.
#pragma once

#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace fxn {

class TRVDocument;
class TRVEditControl;
class TRVEditor;
class TRVStyle;

namespace ui {
class ColorBox;
class FontComboBox;
}  // namespace ui

class TwinReportTemplateTextLayout : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinReportTemplateTextLayout(QWidget* aParent = nullptr);
    ~TwinReportTemplateTextLayout() override;

    // The modal result; after OK the level holds the edits, after Cancel it is untouched.
    int EditFontInfo(TFxnReportTemplateFontInfo& aFontInfo, TTextLayoutMode aTextLayoutMode);
    // Takes the level and mode without running the dialog (tests, EditFontInfo).
    void Prepare(const TFxnReportTemplateFontInfo& aFontInfo, TTextLayoutMode aTextLayoutMode);
    const TFxnReportTemplateFontInfo& Level() const { return FLevel; }
    TRVDocument& Preview() { return *FPreview; }

    ui::FontComboBox* cbFont = nullptr;
    QComboBox* cbSize = nullptr;
    QToolButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr;
    QGroupBox* grpAlignment = nullptr;
    QToolButton *btnAlignLeft = nullptr, *btnAlignCenter = nullptr, *btnAlignRight = nullptr,
                *btnAlignJustify = nullptr;
    ui::ColorBox *cbBackground = nullptr, *cbColor = nullptr, *cbBorderColor = nullptr;
    QLineEdit *edIndentLeft = nullptr, *edIndentRight = nullptr, *edSpaceBefore = nullptr,
              *edSpaceAfter = nullptr;
    QComboBox* cbNumbering = nullptr;
    QCheckBox* chkPageBreak = nullptr;
    QGroupBox* grpPageNumber = nullptr;
    QCheckBox* chkShowPageNumber = nullptr;
    QLineEdit* edLeader = nullptr;
    QToolButton *btnBorderTop = nullptr, *btnBorderBottom = nullptr, *btnBorderLeft = nullptr,
                *btnBorderRight = nullptr;
    QLineEdit *edBorderSize = nullptr, *edOffsetTop = nullptr, *edOffsetBottom = nullptr,
              *edOffsetLeft = nullptr, *edOffsetRight = nullptr;
    TRVEditControl* rvPreview = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* anEvent) override;

private:
    void ShowLevel();
    void RebuildPreview();

    TFxnReportTemplateFontInfo FLevel{QString()};
    TTextLayoutMode FMode = TTextLayoutMode::tlmTitle;
    bool FShowing = false;
    std::unique_ptr<TRVStyle> FStyle;
    std::unique_ptr<TRVDocument> FPreview;
    std::unique_ptr<TRVEditor> FEditor;
};

}  // namespace fxn
