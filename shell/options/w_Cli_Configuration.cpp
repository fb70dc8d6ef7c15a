// The options dialog.
#include "shell/options/w_Cli_Configuration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "core/Fxn.Cli.Types.h"
#include "core/base/Fxn.Services.Settings.h"
#include "platform/container/Container.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/FontComboBox.h"
#include "platform/ui/PropertyGrid.h"
#include <QTreeView>
#include "shell/options/Fxn.Cli.Forms.Options.ShortcutPopup.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

// Builds the options dialog and connects it to TFxnConfigurationLogic, which holds the values and
// rules; ConfigurationHost gives that logic its way to messages, languages, events and program
// exit. When the dialog is shown, the logic loads the settings and load() copies them into the
// widgets. The two grids report changes to the logic at once, while collect() gathers the other
// widgets before a reset or on OK. done() then stores, but only for Accepted. The function defined
// here is what runs when a reset ends the program, and it does nothing without a TmodGeneral
// instance.
std::function<void()> FxnConfigurationQuitProgram = [] {
    if (TmodGeneral* general = TmodGeneral::Instance()) general->actnExitExecute();
};

namespace {

using L = TFxnConfigurationLogic;
constexpr int kHeaderImage = 8;
// Category rows and shortcut rows share the grid's names. The prefix lets the double-click handler
// tell a heading from a shortcut id.
const char* const kShortcutCategoryPrefix = "category:";

container::Container& locator() {
    return container::ServiceLocator::global();
}

// The dialog's way to the program.
class ConfigurationHost : public IFxnConfigurationHost {
public:
    // Without a TmodGeneral instance this answers false, so RunReset treats the situation as "no
    // project open".
    bool ProjectIsOpen() override {
        TmodGeneral* general = TmodGeneral::Instance();
        return general && general->CommandSnapshot().ProjectOpen;
    }
    bool Ask(const QString& aQuestion, bool aWarning) override {
        // Only an explicit Yes counts. No, or any other result of the message, answers false, and
        // RunReset then changes nothing.
        return notification().NotifyUser(
                   aQuestion, aWarning ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation,
                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) == mrYes;
    }
    void ShowError(const QString& aMessage) override {
        notification().NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
    }
    void ShowInformation(const QString& aMessage) override {
        notification().NotifyUser(aMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
    }
    void PostToAllForms(int aMessage) override { PostMessageToAllForms(aMessage, 0, 0); }
    void SettingsChanged() override {
        locator().resolve<IFxnCliServiceEvents>().OnSettingsChanged().Invoke();
    }
    // A zero timer delays the call until control is back in an event loop. This lets
    // TFxnConfigurationLogic::RunReset return and the dialog call done() first; quitting directly
    // would run the exit command in the middle of the reset.
    void QuitProgram() override {
        // Once the dialog's own loop has ended.
        QTimer::singleShot(0, [] {
            // Calling an empty std::function throws, so a hook that was set to nothing is skipped.
            if (FxnConfigurationQuitProgram) FxnConfigurationQuitProgram();
        });
    }
    QStringList LanguageResourceList() override { return localization().GetLanguageResourceList(); }
    std::uint32_t ExtensionToLocale(const QString& aCode) override {
        return localization().ExtensionToLocale(aCode);
    }
    // Asks the service first and falls back on QLocale, which needs only the code and not aLocale.
    // For "fr" the fallback gives "français" as the native and "French" as the English name, and
    // the logic joins them as "Français (French)".
    QString LocaleName(std::uint32_t aLocale, bool aNative, const QString& aCode) override {
        const QString name = localization().GetWindowsLocaleName(aLocale, aNative, aCode);
        if (!name.isEmpty()) return name;
        // A bare language ("en") has no row of the locale table: the language's own names.
        const QLocale locale(aCode);
        return aNative ? locale.nativeLanguageName() : QLocale::languageToString(locale.language());
    }
    int ActiveLangId(int aDefaultLangId) override {
        return localization().GetActiveLangId(aDefaultLangId);
    }
    void SaveAppLocale(const QString& aCode) override {
        localization().SaveAppLocaleToRegistry(aCode);
    }

private:
    // Looked up on each call and not kept, unlike the services whose references the logic holds
    // from its construction.
    static IFxnCliServiceUserNotification& notification() {
        return locator().resolve<IFxnCliServiceUserNotification>();
    }
    static IFxnCliServiceLocalization& localization() {
        return locator().resolve<IFxnCliServiceLocalization>();
    }
};

// The pages in the tab order with their captions.
const std::pair<L::Page, const char*> kPages[] = {
    {L::Page::General, "General Settings"},
    {L::Page::Importers, "Importers"},
    {L::Page::Compilers, "Compilers"},
    {L::Page::CustomPaths, "Custom paths"},
    {L::Page::Shortcuts, "Keyboard shortcuts"},
    {L::Page::ScriptEditor, "Script Editor"},
    {L::Page::SyntaxHighlighter, "Syntax highlighter"},
};

// The compilers' packages on this system: the download links name them.
struct CompilerLink {
    // Has to equal the Name of a text field in the logic's table, as buildPages matches the two by
    // text. edKindleGenPath has no entry in the list, so that row gets no download button.
    const char* Field;
    const char* Package;
};
const CompilerLink kCompilerLinks[] = {
    {"edChmCompilerPath", "fp-utils"},
    {"edQtHelpPath", "qt6-documentation-tools"},
};

// A real push button styled as a link, so it keeps keyboard focus and the clicked signal. The
// separate accessible name is needed because captions such as "Reset" repeat on every row of a
// page.
QPushButton* linkButton(QWidget* aParent, const QString& aCaption, const QString& anAccessible) {
    auto* b = new QPushButton(aCaption, aParent);
    b->setFlat(true);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // this link instead of OK.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { color: palette(link); "
                       "text-decoration: underline; border: none; }"));
    b->setAccessibleName(anAccessible);
    return b;
}

}  // namespace

// Creates the widgets without any settings in them; the values arrive in onShow().
TwinConfiguration::TwinConfiguration(QWidget* aParent) : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winConfiguration"));
    setWindowTitle(FxnTr("Folionix Options"));
    // Created before the logic, which keeps a reference to it, and has to stay alive as long as
    // the logic does.
    FHost = std::make_unique<ConfigurationHost>();
    FLogic = std::make_unique<TFxnConfigurationLogic>(
        locator().resolve<IFxnCliOptionsSettings>(), locator().resolve<IFxnServiceSettings>(),
        locator().resolve<IFxnCliServiceSynEdit>(), *FHost);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new ui::DialogHeader(
        this, FxnTr("Folionix options and settings"),
        FxnTr("Specify global options for the Folionix application."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage)));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 12);
    root->addLayout(body, 1);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("pcPages"));
    Pages->setUsesScrollButtons(false);
    body->addWidget(Pages, 1);
    buildPages();

    auto* buttons = new QHBoxLayout;
    btnReset = new QPushButton(FxnTr("Reset"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnReset->setAccessibleName(FxnTr("Reset"));
    btnReset->setAutoDefault(false);
    mnuReset = new QMenu(btnReset);
    mnuReset->setObjectName(QStringLiteral("mnuReset"));
    // The action's Name becomes the object name and is also what the handler passes to RunReset.
    // The lambda holds its own copy of the name, since it runs long after this loop has ended.
    for (const L::ResetAction& a : L::ResetActions()) {
        if (a.SeparatorBefore) mnuReset->addSeparator();
        QAction* act = mnuReset->addAction(FxnTr(a.Caption));
        act->setObjectName(QLatin1String(a.Name));
        const QString name = QLatin1String(a.Name);
        connect(act, &QAction::triggered, this, [this, name] { RunReset(name); });
    }
    btnReset->setMenu(mnuReset);
    buttons->addWidget(btnReset);
    buttons->addStretch(1);
    std::tie(btnOK, btnCancel) =
        ui::addOkCancelButtons(this, buttons, FxnTr("OK"), FxnTr("Cancel"));
    body->addLayout(buttons);
    resize(780, 580);
}

TwinConfiguration::~TwinConfiguration() = default;

// Uses the enum value as an index, which works because kPages lists the pages in the order of the
// Page enum: CustomPaths is 3 and is the fourth tab. A page added to one has to be added at the
// same place in the other.
QWidget* TwinConfiguration::pageOf(L::Page aPage) {
    return FPages[std::size_t(aPage)];
}

// Appends to Checks, Texts and PathResets in table order and relies on their being empty, so it
// may run only once for each dialog.
void TwinConfiguration::buildPages() {
    std::vector<QVBoxLayout*> layouts;
    for (const auto& [page, caption] : kPages) {
        auto* w = new QWidget(Pages);
        w->setAccessibleName(FxnTr(caption));
        auto* layout = new QVBoxLayout(w);
        Pages->addTab(w, FxnTr(caption));
        FPages.push_back(w);
        layouts.push_back(layout);
    }
    // The layouts are filled in the same loop as FPages, so the same enum index fits both.
    auto layoutOf = [&](L::Page p) { return layouts[std::size_t(p)]; };

    // Check boxes, on their pages in the table's order.
    for (const L::CheckField& f : L::CheckFields()) {
        auto* cb = new QCheckBox(FxnTr(f.Caption), pageOf(f.OnPage));
        cb->setObjectName(QLatin1String(f.Name));
        cb->setAccessibleName(FxnTr(f.Caption));
        Checks.push_back(cb);
        // The boxes of these two pages are created now, so that Checks keeps the table's order,
        // but are placed only after the pages' fields, below them.
        if (f.OnPage != L::Page::Compilers && f.OnPage != L::Page::SyntaxHighlighter)
            layoutOf(f.OnPage)->addWidget(cb);
    }

    // General: the language and the port.
    auto* general = new QFormLayout;
    cmbLanguages = new QComboBox(pageOf(L::Page::General));
    cmbLanguages->setObjectName(QStringLiteral("cmbLanguages"));
    cmbLanguages->setAccessibleName(FxnTr("Application language :"));
    general->addRow(FxnTr("Application language :"), cmbLanguages);
    edHttpServerPort = new QSpinBox(pageOf(L::Page::General));
    edHttpServerPort->setObjectName(QStringLiteral("edHttpServerPort"));
    // The same limits as in TFxnConfigurationLogic::PortFromText.
    edHttpServerPort->setRange(1, 65535);
    edHttpServerPort->setAccessibleName(FxnTr("Default HTTP server port:"));
    general->addRow(FxnTr("Default HTTP server port:"), edHttpServerPort);
    layoutOf(L::Page::General)->addLayout(general);

    // Compilers and custom paths: a field, its browse button, its link.
    auto* compilers = new QGridLayout;
    auto* paths = new QGridLayout;
    const auto& texts = L::TextFields();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const L::TextField& f = texts[i];
        QWidget* page = pageOf(f.OnPage);
        const QString caption = FxnTr(f.Caption);
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QLatin1String(f.Name));
        edit->setAccessibleName(caption);
        Texts.push_back(edit);
        auto* browse = new QPushButton(QStringLiteral("..."), page);
        browse->setAutoDefault(false);
        browse->setAccessibleName(FxnTr("Browse") + QLatin1Char(' ') + caption);
        QGridLayout* grid = f.OnPage == L::Page::Compilers ? compilers : paths;
        // An empty QGridLayout already reports one row, so the first field puts its label in row 1
        // and its edit in row 2; the count is then 3, and the next field takes rows 3 and 4. Row 0
        // stays empty.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(caption, page), row, 0, 1, 3);
        grid->addWidget(edit, row + 1, 0);
        grid->addWidget(browse, row + 1, 1);
        // Copied so that each lambda keeps the index of its own field. The index is valid for
        // Texts and for the logic's table alike.
        const int field = int(i);
        QPushButton* reset = nullptr;
        if (f.OnPage == L::Page::Compilers) {
            connect(browse, &QPushButton::clicked, this, [this, field] { browseCompiler(field); });
            for (const CompilerLink& link : kCompilerLinks) {
                if (qstrcmp(link.Field, f.Name) != 0) continue;
                const QString package = QLatin1String(link.Package);
                auto* b = linkButton(
                    page, FxnTr("Download") + QStringLiteral(" (") + package + QLatin1Char(')'),
                    FxnTr("Download") + QLatin1Char(' ') + package);
                connect(b, &QPushButton::clicked, this, [package] {
                    locator().resolve<IFxnCliServiceUtils>().OpenWebBrowser(
                        QStringLiteral("https://packages.debian.org/stable/") + package);
                });
                grid->addWidget(b, row + 1, 2);
            }
        } else {
            connect(browse, &QPushButton::clicked, this, [this, field] { browseFolder(field); });
            reset = linkButton(page, FxnTr("Reset"), FxnTr("Reset") + QLatin1Char(' ') + caption);
            // Only this field is refreshed from the logic, so unsaved edits in the other fields
            // survive.
            connect(reset, &QPushButton::clicked, this, [this, field] {
                Texts[std::size_t(field)]->setText(FLogic->ResetPath(field));
            });
            grid->addWidget(reset, row + 1, 2);
        }
        // Null for a compiler field, which has no reset link. Adding it anyway keeps PathResets
        // parallel to Texts.
        PathResets.push_back(reset);
    }
    layoutOf(L::Page::Compilers)->addLayout(compilers);
    // Placed here, once the grid of compiler fields is in the layout, so the boxes appear under
    // it.
    for (std::size_t i = 0; i < Checks.size(); ++i)
        if (L::CheckFields()[i].OnPage == L::Page::Compilers)
            layoutOf(L::Page::Compilers)->addWidget(Checks[i]);
    layoutOf(L::Page::CustomPaths)->addLayout(paths);

    // Keyboard shortcuts.
    QWidget* keys = pageOf(L::Page::Shortcuts);
    layoutOf(L::Page::Shortcuts)
        ->addWidget(new QLabel(FxnTr("Customize keyboard shortcuts:"), keys));
    grdShortcuts = new ui::PropertyGrid(keys);
    grdShortcuts->setObjectName(QStringLiteral("grdShortcuts"));
    grdShortcuts->setAccessibleName(FxnTr("Customize keyboard shortcuts:"));
    grdShortcuts->View()->setAccessibleName(FxnTr("Customize keyboard shortcuts:"));
    grdShortcuts->SetCaptionWidth(260);
    layoutOf(L::Page::Shortcuts)->addWidget(grdShortcuts, 1);
    connect(grdShortcuts, &ui::PropertyGrid::ButtonClicked, this,
            [this](const QString& aName, int aButton) {
                // The index follows the order of row.Buttons in loadShortcuts: 0 is "Reset" and 1
                // is "Edit". Changing that order means changing this test. The new text is fetched
                // from the logic, which leaves the key pending until OK.
                if (aButton == 0) {
                    FLogic->ResetShortcut(aName);
                    grdShortcuts->SetValue(aName, FLogic->ShortcutText(aName));
                } else {
                    EditShortcut(aName);
                }
            });
    connect(grdShortcuts, &ui::PropertyGrid::RowDoubleClicked, this, [this](const QString& aName) {
        // Headings can be double-clicked too, but their names are not shortcut ids, so they must
        // not open the editor.
        if (!aName.startsWith(QLatin1String(kShortcutCategoryPrefix))) EditShortcut(aName);
    });

    // Script editor.
    grdScriptEditor = new ui::PropertyGrid(pageOf(L::Page::ScriptEditor));
    grdScriptEditor->setObjectName(QStringLiteral("grdScriptEditor"));
    grdScriptEditor->setAccessibleName(FxnTr("Script Editor"));
    grdScriptEditor->View()->setAccessibleName(FxnTr("Script Editor"));
    grdScriptEditor->SetCaptionWidth(240);
    layoutOf(L::Page::ScriptEditor)->addWidget(grdScriptEditor, 1);
    connect(grdScriptEditor, &ui::PropertyGrid::ValueChanged, this,
            [this](const QString& aName, const QVariant& aValue) {
                // Edits go straight to the logic, which is why collect() does not read this grid.
                // While the grid is being filled, FLoading keeps its own signals from being taken
                // for edits.
                if (!FLoading) FLogic->SetScriptValue(aName, aValue);
            });

    // Syntax highlighter.
    QWidget* syntaxPage = pageOf(L::Page::SyntaxHighlighter);
    auto* syntax = new QFormLayout;
    cmbSyntaxHighlighterFontName = new ui::FontComboBox(syntaxPage);
    cmbSyntaxHighlighterFontName->setObjectName(QStringLiteral("cmbSyntaxHighlighterFontName"));
    cmbSyntaxHighlighterFontName->setAccessibleName(FxnTr("Font name:"));
    syntax->addRow(FxnTr("Font name:"), cmbSyntaxHighlighterFontName);
    edSyntaxHighlighterFontSize = new QSpinBox(syntaxPage);
    edSyntaxHighlighterFontSize->setObjectName(QStringLiteral("edSyntaxHighlighterFontSize"));
    edSyntaxHighlighterFontSize->setRange(L::kFontSizeMin, L::kFontSizeMax);
    edSyntaxHighlighterFontSize->setValue(10);
    edSyntaxHighlighterFontSize->setAccessibleName(FxnTr("Font size:"));
    syntax->addRow(FxnTr("Font size:"), edSyntaxHighlighterFontSize);
    layoutOf(L::Page::SyntaxHighlighter)->addLayout(syntax);
    for (std::size_t i = 0; i < Checks.size(); ++i)
        if (L::CheckFields()[i].OnPage == L::Page::SyntaxHighlighter)
            layoutOf(L::Page::SyntaxHighlighter)->addWidget(Checks[i]);

    // The stretch at the end pushes the fields to the top of their page. The two grid pages go
    // without it, because their grid was added with stretch 1 and is meant to take the free
    // height.
    for (QVBoxLayout* layout : layouts)
        if (layout != layoutOf(L::Page::Shortcuts) && layout != layoutOf(L::Page::ScriptEditor))
            layout->addStretch(1);
}

// The order matters: load() only copies from the logic, so without FLogic->Load() before it the
// widgets would show the initial values.
void TwinConfiguration::onShow() {
    Pages->setCurrentIndex(int(L::Page::General));
    FLogic->Load();
    load();
}

// Copies the logic's values into the widgets, both when shown and after a reset that leaves the
// program running. FLoading is lowered before the grids are filled, because loadScriptEditor
// raises and lowers it itself.
void TwinConfiguration::load() {
    FLoading = true;
    for (std::size_t i = 0; i < Checks.size(); ++i) Checks[i]->setChecked(FLogic->Check(int(i)));
    for (std::size_t i = 0; i < Texts.size(); ++i) Texts[i]->setText(FLogic->Text(int(i)));
    edHttpServerPort->setValue(FLogic->HttpPort());
    // Without clearing, a second load() would append the languages again and the positions would
    // no longer match the logic's indexes.
    cmbLanguages->clear();
    for (const L::TFxnLanguageListItem& item : FLogic->Languages())
        cmbLanguages->addItem(item.Text);
    // An index of -1 leaves the box without a selection, and collect() hands the same -1 back.
    cmbLanguages->setCurrentIndex(FLogic->LanguageIndex());
    cmbSyntaxHighlighterFontName->SetFontName(FLogic->FontName());
    // The spin box limits what it is given: a stored size of 80 shows as 72, and 72 is what
    // collect() then returns.
    edSyntaxHighlighterFontSize->setValue(FLogic->FontSize());
    FLoading = false;
    loadShortcuts();
    loadScriptEditor();
}

void TwinConfiguration::loadShortcuts() {
    grdShortcuts->BeginUpdate();
    grdShortcuts->Clear();
    QString category;
    for (const L::ShortcutRow& r : L::ShortcutRows()) {
        // A heading is added when the category changes from one row to the next, so the table has
        // to keep the rows of a category together.
        if (category != QLatin1String(r.Category)) {
            category = QLatin1String(r.Category);
            grdShortcuts->AddCategory(QLatin1String(kShortcutCategoryPrefix) + category,
                                      FxnTr(r.Category));
        }
        ui::PropertyRow row;
        // The text cannot be typed over; a key changes only through the row's buttons or a
        // double-click, and both ways go through the logic.
        row.Kind = ui::PropertyKind::ReadOnly;
        row.Name = QLatin1String(r.Id);
        row.Caption = FxnTr(r.Caption);
        row.Value = FLogic->ShortcutText(row.Name);
        // The click handler in buildPages depends on this order.
        row.Buttons = QStringList{FxnTr("Reset"), FxnTr("Edit")};
        grdShortcuts->AddRow(row);
    }
    grdShortcuts->EndUpdate();
}

// Rebuilds the grid from the logic's values. BeginUpdate and EndUpdate enclose the whole rebuild,
// and FLoading stays set until after EndUpdate, so signals raised by either are ignored.
void TwinConfiguration::loadScriptEditor() {
    FLoading = true;
    grdScriptEditor->BeginUpdate();
    grdScriptEditor->Clear();
    QString category;
    for (const L::ScriptRow& r : L::ScriptRows()) {
        if (category != QLatin1String(r.Category)) {
            category = QLatin1String(r.Category);
            grdScriptEditor->AddCategory(QStringLiteral("category:") + category, FxnTr(r.Category));
        }
        ui::PropertyRow row;
        row.Name = QLatin1String(r.Key);
        row.Caption = FxnTr(r.Caption);
        row.Value = FLogic->ScriptValue(row.Name);
        switch (r.Kind) {
            case L::ScriptKind::Boolean:
                row.Kind = ui::PropertyKind::Check;
                break;
            case L::ScriptKind::FontName:
                row.Kind = ui::PropertyKind::FontName;
                break;
            // Only this kind uses the bounds. They are the ones the logic has already clamped the
            // value to, so the row starts within its range.
            case L::ScriptKind::Integer:
                row.Kind = ui::PropertyKind::Integer;
                row.Minimum = r.Minimum;
                row.Maximum = r.Maximum;
                break;
        }
        grdScriptEditor->AddRow(row);
    }
    grdScriptEditor->EndUpdate();
    FLoading = false;
}

// Passes the current key to the editor in value and, if accepted, takes the result from the same
// variable. The key then becomes pending in the logic, and the row shows the text the logic made
// of it.
void TwinConfiguration::EditShortcut(const QString& anId) {
    auto& editor = locator().resolve<IFxnCliFormOptionsShortcutPopup>();
    std::uint16_t value = FLogic->ShortcutValue(anId);
    editor.SetPopupParent(this);
    const int result = editor.EditKeyboardShortcut(value);
    // Done before the result is tested, so the editor drops its link to this dialog after a cancel
    // as well.
    editor.SetPopupParent(nullptr);
    if (result != QDialog::Accepted) return;
    FLogic->SetShortcut(anId, value);
    grdShortcuts->SetValue(anId, FLogic->ShortcutText(anId));
}

void TwinConfiguration::RunReset(const QString& aName) {
    // Taken over first because load() below rewrites all widgets from the logic; otherwise the
    // pages that were not reset would fall back to their values from before the user's edits. If
    // the reset is refused, the widgets stay as they are and the dialog remains open.
    collect();
    if (!FLogic->RunReset(aName)) return;
    // Not needed when the program is about to end, and most of the reset actions that end it do
    // not reload the logic's copies either.
    if (!FLogic->EndProgramRequested()) load();
    // Closing after a reset stores nothing.
    TFxnForm::done(QDialog::Rejected);
}

// Leaves out both grids, whose edits are already in the logic. The loops rely on Checks and Texts
// having the same order as the logic's tables.
void TwinConfiguration::collect() {
    for (std::size_t i = 0; i < Checks.size(); ++i)
        FLogic->SetCheck(int(i), Checks[i]->isChecked());
    for (std::size_t i = 0; i < Texts.size(); ++i) FLogic->SetText(int(i), Texts[i]->text());
    // Hands over the text and not the number, so PortFromText decides: a field that is still empty
    // gives 8080.
    FLogic->SetHttpPortText(edHttpServerPort->cleanText());
    FLogic->SetLanguageIndex(cmbLanguages->currentIndex());
    FLogic->SetFontName(cmbSyntaxHighlighterFontName->FontName());
    FLogic->SetFontSize(edSyntaxHighlighterFontSize->value());
}

// The file dialog belongs to TmodGeneral, so without an instance the button does nothing. A
// cancelled dialog returns an empty name and the field keeps its text. A chosen name goes only
// into the field and reaches the logic through collect().
void TwinConfiguration::browseCompiler(int aField) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    const QString chosen =
        FxnAskFileName(general->OpenDialog(), {FxnTr("All Files (*)")}, QString(), QString());
    if (!chosen.isEmpty()) Texts[std::size_t(aField)]->setText(chosen);
}

void TwinConfiguration::browseFolder(int aField) {
    QLineEdit* edit = Texts[std::size_t(aField)];
    // Starts in the folder now in the field, including one typed but not yet stored. Cancelling
    // gives an empty string, which leaves the field alone.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, FxnTr("Select a directory"), edit->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!chosen.isEmpty()) edit->setText(chosen);
}

// With Accepted the widgets are collected before Store, which would otherwise write the values
// from the last load. Storing comes before the base call, so the broadcasts and a possible
// language message happen while the dialog is still open. Another result goes straight to the base
// class and the edits are dropped.
void TwinConfiguration::done(int aResult) {
    if (aResult == QDialog::Accepted) {
        collect();
        FLogic->Store();
    }
    TFxnForm::done(aResult);
}

// The command: the dialog over the main window, modal, released.
void FxnShowConfiguration(QWidget* aParent) {
    // A new dialog for each call, so pending shortcuts and the end-of-program flag never carry
    // over from an earlier one.
    TwinConfiguration dialog(aParent);
    dialog.ShowModal();
}

}  // namespace fxn
