// The template editor window.
#include "shell/templates/w_Cli_EditTemplate.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Components.SynEdit.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.Templates.HTML.Tags.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/Fxn.Cli.Services.Utils.h"
#include "platform/codeedit/CodeEditor.h"
#include "platform/container/Container.h"
#include "platform/syntax/Syntax.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/InputBox.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVStyle.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/editor/w_Cli_EditorPopup.h"
#include "shell/templates/w_Cli_ScriptEditor.h"
#include "shell/templates/w_Cli_TemplateDuplicate.h"
#include "templates/u_Cli_TemplateAssetsLogic.h"
#include "shell/templates/w_Cli_TemplateVariable.h"
#include "templates/u_Cli_Templates.h"

namespace fxn {

namespace {

using uitext::T;

// A small badge per kind: its colour and initial.
QIcon KindIcon(const QString& aKind) {
    // A kind that is not in the table keeps the grey set below. "qthelp" gets its own colour and
    // the letter Q; an empty kind gives a badge without a letter.
    static const std::pair<const char*, const char*> colours[] = {
        {"chm", "#8e44ad"},  {"html", "#2e86de"}, {"epub", "#27ae60"},   {"mobi", "#e67e22"},
        {"word", "#2b579a"}, {"pdf", "#c0392b"},  {"qthelp", "#16a085"}, {"markdown", "#34495e"}};
    QColor colour(QStringLiteral("#7b8794"));
    for (const auto& [kind, c] : colours)
        if (aKind == QLatin1String(kind)) colour = QColor(QLatin1String(c));
    QIcon icon;
    // Each size is drawn by itself instead of scaled, with measures taken from the size: at 16 the
    // letter is 10 pixels high and the corner radius 3.2, at 32 they are 20 and 6.4.
    for (int size : {16, 32}) {
        QPixmap p(size, size);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        // The half-pixel inset keeps the smoothed edge inside the pixmap.
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
        painter.setPen(Qt::white);
        QFont f = painter.font();
        f.setBold(true);
        f.setPixelSize(size * 5 / 8);
        painter.setFont(f);
        painter.drawText(p.rect(), Qt::AlignCenter, aKind.left(1).toUpper());
        // The painter would otherwise stay active on the pixmap until the end of the loop body,
        // after the icon has taken it.
        painter.end();
        icon.addPixmap(p);
    }
    return icon;
}

// The kind and the untranslated caption of each entry in the "New" menu, in menu order. The kind
// goes unchanged to KindIcon and CreateOfKind, so it must be spelled as the templates spell it.
const std::pair<const char*, const char*> kCreateCommands[] = {
    {"chm", "Create CHM template"},        {"html", "Create HTML template"},
    {"epub", "Create ePub template"},      {"mobi", "Create MobiPocket/Kindle template"},
    {"pdf", "Create PDF template"},        {"word", "Create Word template"},
    {"qthelp", "Create Qt Help template"}, {"markdown", "Create Markdown template"},
};

}  // namespace

// Builds the widgets first, then connects them, and makes the catalogue, FLogic and FAssets last.
// The connected lambdas use FLogic without a test, so nothing before that point may set off one of
// their signals; the template combo box therefore stays empty until onShow fills it. From then on
// a choice in the combo box goes through OnTemplateChosen to ShowCurrent, edits go from the
// widgets into FLogic's model with a SetModified, and done or closeQuery settles what happens to
// them.
TwinEditTemplate::TwinEditTemplate(QWidget* aParent, IFxnTemplateRoots* aRoots)
    : TFxnForm(aParent) {
    setObjectName(QStringLiteral("winEditTemplate"));
    setWindowTitle(T("Edit template"));
    setAccessibleName(windowTitle());
    // Cover, headers and footers of report templates are edited in the pop-up content editor.
    OnEditStream = [this](QByteArray& aContent) { return FxnEditRichTextContent(this, aContent); };
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(new ui::DialogHeader(
        this, T("Create or edit a template"),
        T("Create a new template or update an existing one and specify its name and "
          "properties."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, 135)));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    auto* top = new QHBoxLayout;
    auto* lblTemplate = new QLabel(T("Template :"), this);
    cbTemplates = new QComboBox(this);
    cbTemplates->setObjectName(QStringLiteral("cbTemplates"));
    cbTemplates->setAccessibleName(T("Template :"));
    cbTemplates->setMinimumWidth(260);
    lblTemplate->setBuddy(cbTemplates);
    top->addWidget(lblTemplate);
    top->addWidget(cbTemplates, 1);
    barTemplates = new QToolBar(T("Templates"), this);
    barTemplates->setObjectName(QStringLiteral("barTemplates"));
    barTemplates->setAccessibleName(T("Templates"));
    barTemplates->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const auto action = [this](const char* name, const char* caption, QStyle::StandardPixmap pm) {
        auto* a = new QAction(style()->standardIcon(pm), T(caption), this);
        a->setObjectName(QLatin1String(name));
        barTemplates->addAction(a);
        return a;
    };
    actnNew = action("actnNew", "New", QStyle::SP_FileIcon);
    auto* mnuNew = new QMenu(T("New"), this);
    for (const auto& [kind, caption] : kCreateCommands) {
        QAction* a = mnuNew->addAction(KindIcon(QLatin1String(kind)), T(caption));
        // A lambda cannot capture a structured binding before C++20, so the kind is first copied
        // into a variable of its own.
        const QString k = QLatin1String(kind);
        connect(a, &QAction::triggered, this, [this, k] { CreateOfKind(k); });
    }
    actnNew->setMenu(mnuNew);
    // "New" has no handler of its own; with InstantPopup a click on any part of the button opens
    // the menu of kinds.
    if (auto* b = qobject_cast<QToolButton*>(barTemplates->widgetForAction(actnNew)))
        b->setPopupMode(QToolButton::InstantPopup);
    actnRename = action("actnRename", "Rename template", QStyle::SP_FileDialogDetailedView);
    actnDelete = action("actnDelete", "Delete template", QStyle::SP_TrashIcon);
    actnDuplicate = action("actnDuplicate", "Duplicate", QStyle::SP_FileDialogNewFolder);
    actnOpenLocation = action("actnOpenLocation", "Open location", QStyle::SP_DirOpenIcon);
    actnOpenLocation->setToolTip(T("Open template location"));
    // This has to follow the last action, since a tool button exists only once its action is in
    // the bar.
    for (QAction* a : barTemplates->actions())
        if (QWidget* w = barTemplates->widgetForAction(a)) w->setAccessibleName(a->text());
    body->addLayout(top);
    body->addWidget(barTemplates);

    // The sections and their pages.
    auto* middle = new QHBoxLayout;
    lbSections = new QListWidget(this);
    lbSections->setObjectName(QStringLiteral("lbSections"));
    lbSections->setAccessibleName(T("Sections"));
    lbSections->setMaximumWidth(190);
    pages = new QStackedWidget(this);
    middle->addWidget(lbSections);
    middle->addWidget(pages, 1);
    body->addLayout(middle, 1);

    // General settings.
    auto* general = new QWidget(this);
    auto* form = new QFormLayout(general);
    const auto line = [this, form](const char* name, const char* caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setAccessibleName(T(caption));
        form->addRow(T(caption), e);
        return e;
    };
    edFileExtension = line("edFileExtension", "Default file extension :");
    cbInherits = new QComboBox(this);
    cbInherits->setObjectName(QStringLiteral("cbInherits"));
    cbInherits->setAccessibleName(T("Inherits from :"));
    form->addRow(T("Inherits from :"), cbInherits);
    edLinkTopics = line("edLinkTopics", "Link format to topics :");
    edLinkAnchors = line("edLinkAnchors", "Link format to anchors :");
    form->addRow(new QLabel(T("%topicid%: Internal and unique topic id\n"
                              "%helpid%: Topic's Help ID value\n"
                              "%anchorname%: The name of the anchor as specified in Folionix"),
                            this));
    pages->addWidget(general);
    FGeneralPage = general;

    // Variables.
    tvVariables = new QTreeWidget(this);
    tvVariables->setObjectName(QStringLiteral("tvVariables"));
    tvVariables->setAccessibleName(T("Variables"));
    tvVariables->setHeaderLabels({T("Id"), T("Name"), T("Kind"), T("Default Value")});
    tvVariables->setRootIsDecorated(false);
    // Several rows can be selected for "Delete Variable", while "Edit Variable" works on the
    // current row alone.
    tvVariables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* variables = new QWidget(this);
    auto* variablesLayout = new QVBoxLayout(variables);
    variablesLayout->setContentsMargins(0, 0, 0, 0);
    variablesLayout->addWidget(
        new QLabel(T("Manage variables which can be used by this template."), this));
    variablesLayout->addWidget(tvVariables, 1);
    auto* variableButtons = new QHBoxLayout;
    const auto variableButton = [this, variableButtons](const char* name, const char* caption) {
        auto* b = new QPushButton(T(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(T(caption));
        b->setAutoDefault(false);
        variableButtons->addWidget(b);
        return b;
    };
    btnNewVariable = variableButton("btnNewVariable", "New Variable");
    btnEditVariable = variableButton("btnEditVariable", "Edit Variable");
    btnDeleteVariable = variableButton("btnDeleteVariable", "Delete Variable");
    variableButtons->addStretch(1);
    variablesLayout->addLayout(variableButtons);
    pages->addWidget(variables);
    FVariablesPage = variables;

    // Script files.
    auto* scripts = new QWidget(this);
    auto* scriptsLayout = new QVBoxLayout(scripts);
    scriptsLayout->setContentsMargins(0, 0, 0, 0);
    scriptsLayout->addWidget(
        new QLabel(T("Create, rename, delete and edit script files for this template."), this));
    lbScripts = new QListWidget(this);
    lbScripts->setObjectName(QStringLiteral("lbScripts"));
    lbScripts->setAccessibleName(T("Filename"));
    scriptsLayout->addWidget(lbScripts, 1);
    auto* scriptButtons = new QHBoxLayout;
    const auto button = [this, scriptButtons](const char* name, const char* caption) {
        auto* b = new QPushButton(T(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(T(caption));
        b->setAutoDefault(false);
        scriptButtons->addWidget(b);
        return b;
    };
    btnNewScript = button("btnNewScript", "New Script");
    btnEditScript = button("btnEditScript", "Edit Script");
    btnRenameScript = button("btnRenameScript", "Rename Script");
    btnDeleteScript = button("btnDeleteScript", "Delete Script");
    scriptButtons->addStretch(1);
    scriptsLayout->addLayout(scriptButtons);
    pages->addWidget(scripts);
    FScriptsPage = scripts;
    FAssetsPage = BuildAssetsPage();
    pages->addWidget(FAssetsPage);
    FHtmlTagsPage = BuildHtmlTagsPage();
    pages->addWidget(FHtmlTagsPage);

    // Hooks.
    auto* hooks = new QWidget(this);
    auto* hooksLayout = new QVBoxLayout(hooks);
    hooksLayout->setContentsMargins(0, 0, 0, 0);
    hooksLayout->addWidget(
        new QLabel(T("Define hooks executed during the generation process"), this));
    synHooks = new codeedit::CodeEditor(this);
    synHooks->setObjectName(QStringLiteral("synHooks"));
    synHooks->setAccessibleName(T("Hooks script"));
    // The service is optional: without it the editor keeps its own default setup and still gets
    // the script highlighter.
    if (auto* synEdit = container::ServiceLocator::tryResolve<IFxnCliServiceSynEdit>())
        synEdit->SetupSynEdit(synHooks);
    synHooks->SetHighlighter(syntax::NewScriptHighlighter());
    hooksLayout->addWidget(synHooks, 1);
    // "Edit hook" only drops down the skeletons it can add.
    btnEditHook = new QPushButton(T("Edit hook"), this);
    btnEditHook->setObjectName(QStringLiteral("btnEditHook"));
    btnEditHook->setAccessibleName(T("Edit hook"));
    btnEditHook->setAutoDefault(false);
    auto* hookMenu = new QMenu(btnEditHook);
    actnHelpIdHook = hookMenu->addAction(T("Help ID Generation"));
    actnHelpIdHook->setObjectName(QStringLiteral("actnHelpIdHook"));
    btnEditHook->setMenu(hookMenu);
    hooksLayout->addWidget(btnEditHook, 0, Qt::AlignLeft);
    pages->addWidget(hooks);
    FHooksPage = hooks;
    BuildReportPages();

    // The page ShowCurrent turns to when the current template is neither an HTML or Markdown one
    // nor a report, as with an empty template list.
    lblReport = new QLabel(this);
    lblReport->setWordWrap(true);
    lblReport->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    pages->addWidget(lblReport);

    connect(lbSections, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* anItem) {
        if (!anItem) return;
        // Each section item carries its page as a widget pointer under Qt::UserRole. An item
        // without one leaves the shown page as it is.
        if (auto* page = anItem->data(Qt::UserRole).value<QWidget*>())
            pages->setCurrentWidget(page);
    });

    auto* bottom = new QHBoxLayout;
    lblStandard = new QLabel(T(TFxnTemplateEditorLogic::kStandardWarning), this);
    lblStandard->setObjectName(QStringLiteral("lblStandard"));
    lblStandard->setStyleSheet(QStringLiteral("color: #c0392b;"));
    bottom->addWidget(lblStandard, 1);
    std::tie(btnSave, btnClose) = ui::addOkCancelButtons(this, bottom, T("Save"), T("Close"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    body->addLayout(bottom);
    root->addLayout(body, 1);

    // The model follows each edit.
    connect(edFileExtension, &QLineEdit::textEdited, this, [this](const QString& v) {
        // textEdited reports typing and not setText, so ShowCurrent can fill these three fields
        // without marking the template modified and without a test of FRefreshingUI.
        FLogic->Html().GlobalSettings.FileExtension = v;
        FLogic->SetModified();
    });
    connect(edLinkTopics, &QLineEdit::textEdited, this, [this](const QString& v) {
        FLogic->Html().GlobalSettings.LinkFormatTopics = v;
        FLogic->SetModified();
    });
    connect(edLinkAnchors, &QLineEdit::textEdited, this, [this](const QString& v) {
        FLogic->Html().GlobalSettings.LinkFormatAnchors = v;
        FLogic->SetModified();
    });
    // activated comes from the user's choice alone, not from ShowCurrent refilling the box. The
    // empty first row stores an empty name, which means no parent template.
    connect(cbInherits, &QComboBox::activated, this, [this](int) {
        FLogic->Html().GlobalSettings.Inherits_From = cbInherits->currentText();
        FLogic->SetModified();
    });
    connect(synHooks, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText. Without this test, showing a template would
        // write its hooks back and mark it modified.
        if (FRefreshingUI) return;
        FLogic->Html().Hooks = synHooks->toPlainText();
        FLogic->SetModified();
    });
    connect(actnHelpIdHook, &QAction::triggered, this, [this] {
        QString text = synHooks->toPlainText();
        // The skeleton is added to the local text, and setPlainText then raises textChanged, whose
        // handler stores the text and marks the template. No second SetModified is needed here.
        if (TFxnTemplateEditorLogic::AddHelpIdHook(text)) synHooks->setPlainText(text);
    });
    connect(btnNewVariable, &QPushButton::clicked, this, [this] {
        TwinTemplateVariable dialog(this);
        auto& list = FLogic->Html().VariableList;
        // The dialog gets the list to work against but returns the new variable by value; it joins
        // the list here, and a cancelled dialog leaves the list alone.
        if (auto v = dialog.NewVariable(list)) {
            list.Items.append(*v);
            FLogic->SetModified();
            FillVariables();
        }
    });
    // Shared by the button and the double click. The variable is found by the id in column 0, so
    // the tree's row order does not matter.
    const auto editVariable = [this] {
        QTreeWidgetItem* item = tvVariables->currentItem();
        auto& list = FLogic->Html().VariableList;
        const int index = item ? list.FindById(item->text(0)) : -1;
        // The double click does not pass through the button that ShowCurrent disables, so a
        // standard template has to be refused here as well.
        if (index < 0 || FLogic->IsStandard()) return;
        TwinTemplateVariable dialog(this);
        if (dialog.EditVariable(list, list.Items[index])) {
            FLogic->SetModified();
            FillVariables();
        }
    };
    connect(btnEditVariable, &QPushButton::clicked, this, editVariable);
    connect(tvVariables, &QTreeWidget::itemDoubleClicked, this, editVariable);
    connect(btnDeleteVariable, &QPushButton::clicked, this, [this] {
        const auto selected = tvVariables->selectedItems();
        if (selected.isEmpty() || !Confirm(T("Do you want to delete the selected variables ?")))
            return;
        auto& list = FLogic->Html().VariableList;
        // The index is looked up anew for each item because a removal shifts the ones behind it:
        // taking out 1 of 0, 1, 2 moves the last variable to 1. The tree is refilled after the
        // loop, so the selected items stay valid while it runs.
        for (QTreeWidgetItem* item : selected)
            if (const int i = list.FindById(item->text(0)); i >= 0) list.Items.removeAt(i);
        FLogic->SetModified();
        FillVariables();
    });
    connect(btnNewScript, &QPushButton::clicked, this, [this] { EditScript(true); });
    connect(btnEditScript, &QPushButton::clicked, this, [this] { EditScript(false); });
    connect(lbScripts, &QListWidget::itemDoubleClicked, this, [this] { EditScript(false); });
    // "Rename Script" edits the name in place; a refused name is put back.
    lbScripts->setEditTriggers(QAbstractItemView::EditKeyPressed);
    connect(btnRenameScript, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = lbScripts->currentItem();
        if (!item) {
            ShowError(T(TFxnTemplateEditorLogic::kSelectScript));
            return;
        }
        lbScripts->editItem(item);
    });
    // itemChanged fires for any change of an item, whether by the user or by code, hence the flag.
    // The name under Qt::UserRole is the last accepted one and tells what the script was called
    // before the edit.
    connect(lbScripts, &QListWidget::itemChanged, this, [this](QListWidgetItem* anItem) {
        if (FRefreshingUI) return;
        const QString oldName = anItem->data(Qt::UserRole).toString();
        const QString newName = anItem->text();
        if (newName == oldName) return;
        if (!FLogic->RenameScript(oldName, newName)) {
            FRefreshingUI = true;
            anItem->setText(oldName);
            FRefreshingUI = false;
            return;
        }
        // The stored name must follow the accepted one, or the next rename would look for a script
        // that no longer has that name.
        FRefreshingUI = true;
        anItem->setData(Qt::UserRole, newName);
        FRefreshingUI = false;
    });
    connect(btnDeleteScript, &QPushButton::clicked, this, [this] {
        QListWidgetItem* item = lbScripts->currentItem();
        if (!item || !Confirm(T("Do you want to delete the selected scripts ?"))) return;
        FLogic->Html().Scripts.Files.erase(item->text());
        FLogic->SetModified();
        FillScripts();
    });
    // FillTemplateList clears, fills and sets the box under the flag and shows the template
    // itself. Reacting here as well would switch templates halfway through the filling.
    connect(cbTemplates, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FRefreshingUI) OnTemplateChosen(i);
    });
    connect(actnDuplicate, &QAction::triggered, this, [this] { Duplicate(); });
    connect(actnRename, &QAction::triggered, this, [this] { Rename(); });
    connect(actnDelete, &QAction::triggered, this, [this] { Delete(); });
    connect(actnOpenLocation, &QAction::triggered, this, [this] {
        // A cancelled save question stops the command before anything is opened. Otherwise the
        // window closes afterwards, even when the folder does not exist or no service can open it.
        if (!FLogic->AskSaveModifications()) return;
        const QString folder = FLogic->Current().folder;
        if (QFileInfo(folder).isDir())
            if (auto* utils = container::ServiceLocator::tryResolve<IFxnCliServiceUtils>())
                utils->OpenFolderInExplorer(folder);
        TFxnForm::done(QDialog::Rejected);
    });

    auto* options = container::ServiceLocator::tryResolve<IFxnCliOptionsSettings>();
    FOwnCatalogue =
        aRoots ? std::make_unique<TFxnTemplates>(*aRoots) : std::make_unique<TFxnTemplates>();
    // The user root comes from the same source as the catalogue: the roots handed in, else the
    // settings, else an empty path.
    const QString userRoot = aRoots    ? aRoots->GetTemplatesUserPath()
                             : options ? options->GetTemplatesUserPath()
                                       : QString();
    // The tag list is optional and stays null unless the container is built and the type
    // registered; isBuilt is asked first.
    std::shared_ptr<IFxnCliServiceTemplateHtmlTagList> tags;
    auto& c = container::ServiceLocator::global();
    if (c.isBuilt() && c.isRegistered<IFxnCliServiceTemplateHtmlTagList>())
        tags = c.create<IFxnCliServiceTemplateHtmlTagList>();
    // The order is fixed: FLogic is built on the catalogue, and FAssets on the asset list inside
    // FLogic's model. This window is passed to both and answers their questions and messages.
    FLogic = std::make_unique<TFxnTemplateEditorLogic>(*FOwnCatalogue, userRoot, *this, tags);
    FAssets = std::make_unique<TFxnTemplateAssetsLogic>(FLogic->Html().Assets, *this,
                                                        [this] { FLogic->SetModified(); });

    // Starts with the sections of an HTML template, not a report and not Markdown; ShowCurrent
    // sets them again for each template shown.
    FillSections(false, true);
    resize(860, 600);
    setMinimumSize(640, 440);
    KeepFormSize();
}

// FLogic and the other members are destroyed before the base class deletes the child widgets, so a
// late textChanged or currentItemChanged would run a lambda on freed objects.
TwinEditTemplate::~TwinEditTemplate() {
    // The editors go with the base: their last signals must not reach this half-gone window.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
    DetachLevelPreviews();
}

// Only notes the wanted template; onShow uses it once exec shows the window.
int TwinEditTemplate::EditTemplates(const QString& anInitialTemplateName,
                                    const QString& anInitialTemplateKind) {
    FInitialTemplateName = anInitialTemplateName;
    FInitialTemplateKind = anInitialTemplateKind;
    return exec();
}

void TwinEditTemplate::onShow() {
    TFxnTemplateInfo select;
    // Both parts are needed, and a name without a kind is ignored. They are cleared after use so
    // that showing the window again does not jump back to this template. The folder stays empty,
    // which lets FillTemplateList accept any folder.
    if (!FInitialTemplateName.isEmpty() && !FInitialTemplateKind.isEmpty()) {
        select.name = FInitialTemplateName;
        select.kind = FInitialTemplateKind;
        FInitialTemplateName.clear();
        FInitialTemplateKind.clear();
    }
    FillTemplateList(select);
}

// Rebuilds the combo box and shows the wanted template, or the first one when none matches. It
// does not ask about unsaved changes: Duplicate, CreateOfKind and Rename have asked before they
// call it, and Delete asks its own question.
void TwinEditTemplate::FillTemplateList(const TFxnTemplateInfo& aSelect) {
    FRefreshingUI = true;
    cbTemplates->clear();
    int selected = 0;
    const auto entries = FLogic->FillTemplateList();
    for (const TFxnTemplateSelectorEntry& e : entries) {
        // The count before addItem is the index this entry is about to get. When no folder is
        // given and several entries share the name and kind, the last of them wins.
        if (e.Info.name == aSelect.name && e.Info.kind == aSelect.kind &&
            (aSelect.folder.isEmpty() || e.Info.folder == aSelect.folder))
            selected = cbTemplates->count();
        cbTemplates->addItem(KindIcon(e.Info.kind), e.Description, e.Value);
        // A screen reader hears the kind too: several kinds have a template of the same name.
        cbTemplates->setItemData(cbTemplates->count() - 1, e.Value, Qt::AccessibleTextRole);
    }
    // An empty list selects nothing, and an empty template info is shown below.
    cbTemplates->setCurrentIndex(entries.empty() ? -1 : selected);
    FRefreshingUI = false;
    // The index is remembered so that OnTemplateChosen can return to it.
    FShownIndex = cbTemplates->currentIndex();
    FLogic->ShowTemplate(
        entries.empty()
            ? TFxnTemplateInfo()
            : FLogic->ResolveEntry(*FOwnCatalogue, cbTemplates->currentData().toString()));
    ShowCurrent();
}

// The combo box has already moved when this runs. SelectTemplate may still refuse, and then the
// box is set back under FRefreshingUI, so that the step back does not count as another choice.
void TwinEditTemplate::OnTemplateChosen(int anIndex) {
    const TFxnTemplateInfo chosen =
        FLogic->ResolveEntry(*FOwnCatalogue, cbTemplates->itemData(anIndex).toString());
    if (!FLogic->SelectTemplate(chosen)) {
        // Cancelled: the previous template stays selected.
        FRefreshingUI = true;
        cbTemplates->setCurrentIndex(FShownIndex);
        FRefreshingUI = false;
        return;
    }
    // Updated only after the switch succeeded, so a later cancel returns to a template that was
    // really shown.
    FShownIndex = anIndex;
    ShowCurrent();
}

// Brings every part of the window in line with FLogic's current template. FRefreshingUI is set for
// the whole run because filling the hooks and the script list raises the same signals as the
// user's edits.
void TwinEditTemplate::ShowCurrent() {
    FRefreshingUI = true;
    const TFxnTemplateInfo& t = FLogic->Current();
    const bool standard = FLogic->IsStandard();
    lblStandard->setVisible(standard);
    // A standard template can be looked at but not saved, renamed or deleted. "Duplicate" stays
    // enabled and gives a copy to work on.
    btnSave->setEnabled(!standard);
    actnRename->setEnabled(!standard && !t.name.isEmpty());
    actnDelete->setEnabled(!standard && !t.name.isEmpty());
    const TFxnTemplateGroup group = t.GetTemplateGroup();
    // An empty name means no template is current, so the group is not trusted on its own.
    const bool html = !t.name.isEmpty() && (group == TFxnTemplateGroup::tgHtml ||
                                            group == TFxnTemplateGroup::tgMarkdown);
    lbSections->setVisible(html || FLogic->IsReport());
    FillSections(FLogic->IsReport(), group != TFxnTemplateGroup::tgMarkdown);
    // Must come before FillAssets, so that the asset logic follows the template now shown and not
    // the previous one.
    FAssets->Load();
    if (html) {
        const TFxnHtmlBasedTemplateGlobalSettings& g = FLogic->Html().GlobalSettings;
        edFileExtension->setText(g.FileExtension);
        edLinkTopics->setText(g.LinkFormatTopics);
        edLinkAnchors->setText(g.LinkFormatAnchors);
        cbInherits->clear();
        cbInherits->addItem(QString());
        // Offers templates of the same kind, without the template itself. A name is added once
        // even if the catalogue holds it in two folders, because the parent is stored by name
        // alone.
        for (const TFxnTemplateInfo& other : FOwnCatalogue->GetTemplateList())
            if (other.kind == t.kind && other.name != t.name &&
                cbInherits->findText(other.name) < 0)
                cbInherits->addItem(other.name);
        // findText gives -1 when the stored parent is not in the list, and max turns that into row
        // 0, the empty one. The stored name stays as it was, since setting the index does not
        // raise activated.
        cbInherits->setCurrentIndex(std::max(0, cbInherits->findText(g.Inherits_From)));
        FillVariables();
        FillScripts();
        synHooks->setPlainText(FLogic->Html().Hooks);
        FillAssets();
        FillHtmlTags();
    } else if (FLogic->IsReport()) {
        ShowReport();
    } else {
        lblReport->clear();
        pages->setCurrentWidget(lblReport);
    }
    // btnEditScript is not in this list on purpose of use: scripts of a standard template can
    // still be opened to read, and EditScript drops the result.
    for (QWidget* w : std::initializer_list<QWidget*>{
             edFileExtension, cbInherits, edLinkTopics, edLinkAnchors, btnNewScript, btnNewVariable,
             btnEditVariable, btnDeleteVariable, btnDeleteScript, btnRenameScript, btnEditHook})
        w->setEnabled(!standard);
    // Read-only rather than disabled, so the hooks of a standard template can still be scrolled,
    // selected and copied.
    synHooks->setReadOnly(standard);
    EnableExtraControls(standard);
    FRefreshingUI = false;
}

// The id must stay in column 0, where the edit and delete handlers read it back. A refill loses
// the selection and makes the first variable current.
void TwinEditTemplate::FillVariables() {
    tvVariables->clear();
    for (const TFxnHtmlBasedTemplateVariable& v : FLogic->Html().VariableList.Items)
        tvVariables->addTopLevelItem(
            new QTreeWidgetItem({v.Id, v.Name, v.GetKindAsString(), v.DefaultValue}));
    if (tvVariables->topLevelItemCount() > 0)
        tvVariables->setCurrentItem(tvVariables->topLevelItem(0));
}

void TwinEditTemplate::FillScripts() {
    // The flag is put back to its earlier value, not to false. ShowCurrent calls this with the
    // flag set and fills the hooks afterwards; clearing it here would let that filling mark the
    // template modified.
    const bool refreshing = FRefreshingUI;
    FRefreshingUI = true;
    lbScripts->clear();
    for (const auto& [name, text] : FLogic->Html().Scripts.Files) {
        auto* item = new QListWidgetItem(name, lbScripts);
        // The second copy of the name is what the itemChanged handler compares with after an edit
        // in place.
        item->setData(Qt::UserRole, name);
        // Without this flag editItem does nothing, so scripts of a standard template cannot be
        // renamed in the list.
        if (!FLogic->IsStandard()) item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (lbScripts->count() > 0) lbScripts->setCurrentRow(0);
    FRefreshingUI = refreshing;
}

// Opens one script in a modal script editor and, if accepted, writes it to the model. The editor
// works on local copies of the name and text, so a cancelled edit leaves the map untouched. An
// empty oldName marks a new script in the steps below.
void TwinEditTemplate::EditScript(bool isNew) {
    auto& files = FLogic->Html().Scripts.Files;
    QString oldName;
    if (!isNew) {
        QListWidgetItem* item = lbScripts->currentItem();
        if (!item) return;
        oldName = item->text();
    }
    QString name = isNew ? QStringLiteral("script.pas.html") : oldName;
    // operator[] would add an entry for an unknown name, but this one comes from the list, which
    // is filled from the same map.
    QString text = isNew ? QString() : files[oldName];
    // A new script takes a name no script has; an edited one keeps its own or takes a free one.
    const auto check = [&files, oldName](const QString& aName) {
        // Names are compared without case. Editing "a.pas" may turn it into "A.pas", since that is
        // the script's own name, while a new script called "A.pas" is refused as long as "a.pas"
        // exists.
        if (!oldName.isEmpty() && aName.compare(oldName, Qt::CaseInsensitive) == 0) return true;
        for (const auto& [n, t] : files)
            if (n.compare(aName, Qt::CaseInsensitive) == 0) return false;
        return true;
    };
    TwinScriptEditor editor(this);
    if (editor.EditTemplateScript(name, text, check) != QDialog::Accepted) return;
    // Reached when a script of a standard template was opened to read: whatever was changed in the
    // editor is dropped.
    if (FLogic->IsStandard()) return;
    // This comparison does respect case, so turning "a.pas" into "A.pas" also removes the old key
    // before the new one is written.
    if (!oldName.isEmpty() && name != oldName) files.erase(oldName);
    files[name] = text;
    FLogic->SetModified();
    FillScripts();
    // FillScripts has made the first row current, so the edited script is selected again by its
    // name.
    const auto found = lbScripts->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty()) lbScripts->setCurrentItem(found.first());
}

// aValue holds the proposed name on entry and the typed one on return. OnPrompt, when set, answers
// in place of the input box.
bool TwinEditTemplate::Prompt(const QString& aPrompt, QString& aValue) {
    if (OnPrompt) return OnPrompt(aPrompt, aValue);
    return ui::InputBox::Ask(this, T("New template name"), aPrompt, aValue);
}

// Unsaved changes are settled first, and cancelling that question ends the command. With no
// current template the dialog is skipped and FLogic gets an empty name and kind.
void TwinEditTemplate::Duplicate() {
    if (!FLogic->AskSaveModifications()) return;
    QString name, kind;
    if (!FLogic->Current().name.isEmpty()) {
        // The duplicate dialog asks the name and, for Word and PDF templates, the kind.
        FLogic->FillTemplateList();
        if (OnDuplicate) {
            if (!OnDuplicate(name, kind) || name.isEmpty()) return;
        } else {
            TwinTemplateDuplicate dialog(this);
            if (dialog.DuplicateTemplate(FLogic->Current(), name, kind) != QDialog::Accepted)
                return;
        }
    }
    const TFxnTemplateInfo copy = FLogic->Duplicate(name, kind);
    // An empty name in the result means that no copy was made, and the window stays as it is. The
    // same test ends CreateOfKind and Rename.
    if (!copy.name.isEmpty()) FillTemplateList(copy);
}

void TwinEditTemplate::CreateOfKind(const QString& aKind) {
    if (!FLogic->AskSaveModifications()) return;
    QString name;
    // A cancelled prompt is passed on as an empty name, and the result of CreateFromDefault
    // decides whether the list is refilled.
    if (!Prompt(T("New name"), name)) name.clear();
    const TFxnTemplateInfo made = FLogic->CreateFromDefault(aKind, name);
    if (!made.name.isEmpty()) FillTemplateList(made);
}

// The prompt starts from the current name, and cancelling it ends the command. A successful rename
// refills the list and selects the template under its new name.
void TwinEditTemplate::Rename() {
    if (!FLogic->AskSaveModifications()) return;
    QString name = FLogic->Current().name;
    if (!Prompt(T("New name"), name)) return;
    const TFxnTemplateInfo renamed = FLogic->RenameCurrent(name);
    if (!renamed.name.isEmpty()) FillTemplateList(renamed);
}

// Asks for confirmation but not about unsaved changes, as these go with the template. The empty
// info passed on makes the first remaining template current.
void TwinEditTemplate::Delete() {
    if (!Confirm(T(TFxnTemplateEditorLogic::kAskDelete))) return;
    FLogic->DeleteCurrent();
    FillTemplateList(TFxnTemplateInfo());
}

// Accepted means save and close; other results go straight to the base class. FSaving is set just
// while the base class closes the window after a save, so that closeQuery does not put the save
// question again.
void TwinEditTemplate::done(int result) {
    if (result == QDialog::Accepted) {
        // A failed save is shown and the window stays open with the edits.
        if (!FLogic->SaveTemplate()) return;
        FSaving = true;
    }
    TFxnForm::done(result);
    FSaving = false;
}

// canClose is only ever lowered here, so a refusal decided before this call stands.
void TwinEditTemplate::closeQuery(bool& canClose) {
    if (FSaving) return;
    if (!FLogic->AskSaveModifications()) canClose = false;
}

// ---- IFxnTemplateEditorPrompts ---------------------------------------------------------------

TFxnTemplateAnswer TwinEditTemplate::AskYesNoCancel(const QString& aQuestion) {
    if (OnAsk) return OnAsk(aQuestion);
    auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>();
    // With no service to put the question nobody can answer it, so it counts as cancelled and not
    // as a yes or no.
    if (!n) return TFxnTemplateAnswer::Cancel;
    const int answer =
        n->NotifyUser(aQuestion, TMsgDlgType::mtWarning,
                      {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, -1);
    if (answer == mrYes) return TFxnTemplateAnswer::Yes;
    if (answer == mrNo) return TFxnTemplateAnswer::No;
    // Any other result, such as closing the message without a choice, also counts as Cancel.
    return TFxnTemplateAnswer::Cancel;
}

// True for an explicit yes alone. Without a notification service the answer is no, so the
// deletions that ask here do not happen. OnAsk answers this question too, and its Cancel counts as
// no.
bool TwinEditTemplate::Confirm(const QString& aQuestion) {
    if (OnAsk) return OnAsk(aQuestion) == TFxnTemplateAnswer::Yes;
    auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>();
    return n && n->NotifyUser(aQuestion, TMsgDlgType::mtConfirmation,
                              {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) == mrYes;
}

// This and the two methods below differ in the kind of message. They do nothing when no
// notification service is registered, so a caller cannot rely on the user having seen the text.
void TwinEditTemplate::ShowError(const QString& aMessage) {
    if (auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>())
        n->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, -1);
}

void TwinEditTemplate::ShowInfo(const QString& aMessage) {
    if (auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>())
        n->NotifyUser(aMessage, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, -1);
}

void TwinEditTemplate::ShowWarning(const QString& aMessage) {
    if (auto* n = container::ServiceLocator::tryResolve<IFxnCliServiceUserNotification>())
        n->NotifyUser(aMessage, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, -1);
}

}  // namespace fxn
