// The "Syntax highlighting editor" dialog: per language, the colours and font style of each
// attribute the code highlighter uses, bound to TFxnSyntaxHighlighterEditLogic
// (u_Cli_SyntaxHighlighterEditLogic). OK saves the changed languages into the user folder; a
// failed save is told and the dialog stays open with its changes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Fxn.Cli.Forms.h"
#include "shell/templates/u_Cli_SyntaxHighlighterEditLogic.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QToolButton;

namespace fxn {

namespace ui {
class ColorGallery;
}

// A colour box of the dialog: the colour's name ("#BBGGRR") or the empty caption, a drop-down
// gallery of colours with "More Colors...", and a button beside it that sets no colour.
class TFxnHighlighterColorBox : public QWidget {
    Q_OBJECT

public:
    TFxnHighlighterColorBox(QWidget* aParent, const QString& aCaption, const QString& anEmpty);

    std::int32_t Color() const { return FColor; }
    // No signal.
    void SetColor(std::int32_t aColor);
    // As the user picks a colour (the signal follows).
    void ChooseColor(std::int32_t aColor);

    QToolButton* Box = nullptr;
    QToolButton* NoColor = nullptr;

signals:
    void ColorChanged(std::int32_t aColor);

private:
    void moreColors();

    QString FEmpty;
    std::int32_t FColor;
    ui::ColorGallery* FGallery = nullptr;
};

class TwinSyntaxHighlighterEdit : public TFxnForm {
    Q_OBJECT

public:
    // The folders end with a separator.
    TwinSyntaxHighlighterEdit(QWidget* aParent, const TFxnSyntaxHighlighterClassArray& aClasses,
                              const QString& aUserFolder, const QString& aSystemFolder);
    ~TwinSyntaxHighlighterEdit() override;

    TFxnSyntaxHighlighterEditLogic& Logic() { return FLogic; }

    QListWidget* lbLanguages = nullptr;
    QListWidget* lbAttributes = nullptr;
    QGroupBox* grpStyle = nullptr;
    TFxnHighlighterColorBox* cmbColorForeground = nullptr;
    TFxnHighlighterColorBox* cmbColorBackground = nullptr;
    QCheckBox* cbFontStyleBold = nullptr;
    QCheckBox* cbFontStyleItalic = nullptr;
    QCheckBox* cbFontStyleUnderline = nullptr;
    QCheckBox* cbFontStyleStrikethrough = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void onShow() override;
    void done(int aResult) override;

private:
    void languageSelected();
    void showAttribute();
    void changed();
    bool save();

    TFxnSyntaxHighlighterEditLogic FLogic;
    bool FShowing = false;
};

// The "Customize syntax highlighters..." command: the dialog over the program's languages and
// the settings' folders, modal, released.
void FxnCustomizeSyntaxHighlighters(QWidget* aParent);

}  // namespace fxn
