// The "Folionix Options" dialog: general options, importers, compilers, custom folders, keyboard
// shortcuts, the script editor's options and the syntax highlighter, bound to
// TFxnConfigurationLogic (u_Cli_ConfigurationLogic). Values are shown when it opens and stored
// only by OK; the path "Reset" links and the "Reset" menu's actions act at once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/Fxn.Cli.Forms.h"
#include "shell/options/u_Cli_ConfigurationLogic.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace fxn {

namespace ui {
class FontComboBox;
class PropertyGrid;
}  // namespace ui

// Ends the program in order once a reset asked it (the main window closes); tests replace it.
extern std::function<void()> FxnConfigurationQuitProgram;

class TwinConfiguration : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinConfiguration(QWidget* aParent);
    ~TwinConfiguration() override;

    TFxnConfigurationLogic& Logic() { return *FLogic; }

    QTabWidget* Pages = nullptr;
    std::vector<QCheckBox*> Checks;        // TFxnConfigurationLogic::CheckFields() order
    std::vector<QLineEdit*> Texts;         // TextFields() order
    std::vector<QPushButton*> PathResets;  // custom paths, in TextFields() order (others null)
    QComboBox* cmbLanguages = nullptr;
    QSpinBox* edHttpServerPort = nullptr;
    ui::PropertyGrid* grdShortcuts = nullptr;
    ui::PropertyGrid* grdScriptEditor = nullptr;
    ui::FontComboBox* cmbSyntaxHighlighterFontName = nullptr;
    QSpinBox* edSyntaxHighlighterFontSize = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnReset = nullptr;
    QMenu* mnuReset = nullptr;

    // A row's "Edit": the shortcut editor on the field's key; a confirmed key becomes pending.
    void EditShortcut(const QString& anId);
    // Runs a reset action by name as its menu item does.
    void RunReset(const QString& aName);

protected:
    void onShow() override;
    void done(int aResult) override;

private:
    QWidget* pageOf(TFxnConfigurationLogic::Page aPage);
    void buildPages();
    void load();
    void loadShortcuts();
    void loadScriptEditor();
    void collect();
    void browseCompiler(int aField);
    void browseFolder(int aField);

    std::unique_ptr<IFxnConfigurationHost> FHost;
    std::unique_ptr<TFxnConfigurationLogic> FLogic;
    std::vector<QWidget*> FPages;
    bool FLoading = false;
};

// The "Options" command: the dialog owned by aParent, shown modally and released.
void FxnShowConfiguration(QWidget* aParent);

}  // namespace fxn
