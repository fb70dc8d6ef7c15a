// The template editor's assets and HTML tags sections and its report template pages.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/Fxn.Services.Files.h"
#include "platform/container/Container.h"
#include "richtext/RVData.h"
#include "richtext/RVEdit.h"
#include "richtext/RVItem.h"
#include "richtext/RVStyle.h"
#include "richtext/view/RVEditControl.h"
#include "shell/main/m_Cli_General.h"
#include "shell/main/u_Cli_FileDialogs.h"
#include "shell/templates/w_Cli_EditExternalFile.h"
#include "shell/templates/w_Cli_EditTemplate.h"
#include "shell/templates/w_Cli_ReportTemplateTextLayout.h"
#include "shell/templates/w_Cli_TemplateHtmlTag.h"
#include "templates/u_Cli_TemplateAssetsLogic.h"
#include "templates/u_Cli_TemplateDialogsLogic.h"

namespace fxn {

namespace {

using uitext::T;

// The asset tree: a drop inside it goes to the window, which moves the nodes through the logic
// and fills the tree again.
class TAssetTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Receives the dragged items and the item they were dropped on. The items belong to the tree,
    // so a handler that causes a refill has to take what it needs from them first.
    std::function<void(const QList<QTreeWidgetItem*>&, QTreeWidgetItem*)> OnDrop;

protected:
    // Leaves out the base class's handling on purpose, so Qt moves no rows itself. The tree
    // changes when the window refills it from the logic's nodes, which keeps the two from drifting
    // apart.
    void dropEvent(QDropEvent* anEvent) override {
        // A drag from another widget or another program carries no nodes of this tree, so it is
        // refused. For another program source() is null and fails the test as well.
        if (anEvent->source() != this) {
            anEvent->ignore();
            return;
        }
        QTreeWidgetItem* target = itemAt(anEvent->position().toPoint());
        // A drop on the empty area below the items counts as a drop on the root folder.
        if (!target) target = topLevelItem(0);
        const QList<QTreeWidgetItem*> moved = selectedItems();
        // The view that started the drag removes the selected rows itself when the drag ends as a
        // move. Reporting IgnoreAction prevents that, and accept() still marks the event as
        // handled.
        anEvent->setDropAction(Qt::IgnoreAction);
        anEvent->accept();
        if (OnDrop) OnDrop(moved, target);
    }
};

// Adds a push button to a row. The object name stays untranslated so that it can be looked up in
// any language, while the caption also serves as the accessible name. Auto default is off because
// Enter in a field of a dialog would otherwise press such a button.
QPushButton* Button(QWidget* aParent, QLayout* aLayout, const char* aName, const char* aCaption) {
    auto* b = new QPushButton(T(aCaption), aParent);
    b->setObjectName(QLatin1String(aName));
    b->setAccessibleName(T(aCaption));
    b->setAutoDefault(false);
    aLayout->addWidget(b);
    return b;
}

// Creates an empty section page and hands its layout back through aLayout for the caller to fill.
// A null description leaves the label out, which the report pages use.
QWidget* Page(QWidget* aParent, const char* aDescription, QVBoxLayout*& aLayout) {
    auto* page = new QWidget(aParent);
    aLayout = new QVBoxLayout(page);
    aLayout->setContentsMargins(0, 0, 0, 0);
    if (aDescription) {
        auto* label = new QLabel(T(aDescription), page);
        label->setWordWrap(true);
        aLayout->addWidget(label);
    }
    return page;
}

// Gives the folder for temporary files of one purpose. With the file service registered it is a
// session folder, otherwise a plain subfolder of the system's temporary folder: "assets" then
// gives <temp>/assets.
QString SessionFolder(const char* aSub) {
    auto& c = container::ServiceLocator::global();
    if (c.isRegistered<IFxnServiceFiles>())
        return c.resolve<IFxnServiceFiles>().TempPath_GetSession(QLatin1String(aSub));
    return QDir::tempPath() + QLatin1Char('/') + QLatin1String(aSub);
}

// Caption and description of each report section. The row number is also the index into
// FReportPages and the aSection of BuildReportPage, so the order is fixed: row 3, "Table of
// contents", has to stay the section that the builder treats as the contents preview.
const char* const kReportSections[5][2] = {
    {"Page settings", "Page sizes and orientation"},
    {"Cover page", "Layout and content of the cover page"},
    {"Headers / Footers", "Headers and footers settings"},
    {"Table of contents", "Font and paragraph settings"},
    {"Topic titles", "Font and paragraph settings"},
};

}  // namespace

// ---- Sections ----

void TwinEditTemplate::FillSections(bool aReport, bool aHtmlOnly) {
    // The current section is remembered by its translated caption, since the items are about to be
    // deleted. A section that exists for both the old and the new template thus stays open.
    const QString shown = lbSections->currentItem() ? lbSections->currentItem()->text() : QString();
    // Keeps the list from reporting a current row while it is emptied and refilled. The block
    // lasts to the end of the method, which is why the page is switched by hand below.
    const QSignalBlocker block(lbSections);
    lbSections->clear();
    // A group heading is enabled but not selectable, and it carries no page. ShowSection
    // recognises it by the missing page and passes over it.
    const auto group = [this](const char* aCaption) {
        auto* item = new QListWidgetItem(T(aCaption), lbSections);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        item->setFlags(Qt::ItemIsEnabled);
    };
    // Stores the page's pointer in the item, so the pages have to be built before the list is
    // filled. With a null page the section could not be found by ShowSection.
    const auto section = [this](const char* aCaption, const char* aDescription, QWidget* aPage) {
        auto* item = new QListWidgetItem(T(aCaption), lbSections);
        item->setToolTip(T(aDescription));
        item->setData(Qt::AccessibleDescriptionRole, T(aDescription));
        item->setData(Qt::UserRole, QVariant::fromValue(aPage));
    };
    if (aReport) {
        group("Report templates");
        for (int i = 0; i < 5; ++i)
            section(kReportSections[i][0], kReportSections[i][1], FReportPages[i]);
    } else {
        group("HTML and Markdown");
        section("General settings", "File extension and inheritance", FGeneralPage);
        section("Variables", "Customizable variables in build settings", FVariablesPage);
        section("Script files", "Used to generate the final documentation", FScriptsPage);
        section("Assets", "Static files deployed with the generated output", FAssetsPage);
        if (aHtmlOnly) {
            group("HTML Only");
            section("HTML tags", "Customize HTML code used to generate items", FHtmlTagsPage);
            section("Hooks script", "Custom hooks executed during generation", FHooksPage);
        }
    }
    // Row 0 is a group heading, so row 1 is the first real section. Going from "Assets" of an HTML
    // template to a report template, for example, finds no such caption and lands on "Page
    // settings".
    if (!ShowSection(shown)) lbSections->setCurrentRow(1);
    if (QListWidgetItem* item = lbSections->currentItem())
        if (auto* page = item->data(Qt::UserRole).value<QWidget*>()) pages->setCurrentWidget(page);
}

// Compares with the caption as displayed, so the caller has to pass the translated text. It moves
// the list's current row and does not switch the page itself; FillSections, which calls it with
// the list's signals blocked, does that on its own.
bool TwinEditTemplate::ShowSection(const QString& aCaption) {
    if (aCaption.isEmpty()) return false;
    for (int i = 0; i < lbSections->count(); ++i) {
        QListWidgetItem* item = lbSections->item(i);
        if (item->text() == aCaption && item->data(Qt::UserRole).value<QWidget*>()) {
            lbSections->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

// ---- Assets ----

QWidget* TwinEditTemplate::BuildAssetsPage() {
    // Builds the tree and its commands. Each command changes the nodes through FAssets and then
    // refills the tree, so the tree is a picture of the nodes and holds no state of its own beyond
    // selection and expansion.
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(this, "Manage assets bundled with this template.", layout);
    // Kept under its own type next to tvAssets because OnDrop is a member of TAssetTree, not of
    // QTreeWidget.
    auto* tree = new TAssetTree(page);
    tvAssets = tree;
    tvAssets->setObjectName(QStringLiteral("tvAssets"));
    tvAssets->setAccessibleName(T("Assets"));
    tvAssets->setHeaderHidden(true);
    tvAssets->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvAssets->setDragDropMode(QAbstractItemView::InternalMove);
    // Editing in place starts from the platform's edit key or from an explicit editItem(). A
    // double click is left free to open a file.
    tvAssets->setEditTriggers(QAbstractItemView::EditKeyPressed);
    layout->addWidget(tvAssets, 1);
    auto* row1 = new QHBoxLayout;
    btnImportAsset = Button(page, row1, "btnImportAsset", "Import");
    btnNewAssetFile = Button(page, row1, "btnNewAssetFile", "New file");
    btnNewAssetFolder = Button(page, row1, "btnNewAssetFolder", "New folder");
    btnRenameAsset = Button(page, row1, "btnRenameAsset", "Rename asset");
    btnDeleteAsset = Button(page, row1, "btnDeleteAsset", "Delete asset");
    row1->addStretch(1);
    layout->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    btnEditAsset = Button(page, row2, "btnEditAsset", "Edit asset");
    btnEditAssetWith = Button(page, row2, "btnEditAssetWith", "Edit asset with...");
    row2->addStretch(1);
    layout->addLayout(row2);

    // The items are turned into nodes right away, because a refill before the timer fires would
    // delete the items. The nodes belong to the logic and do not depend on the tree.
    tree->OnDrop = [this](const QList<QTreeWidgetItem*>& aMoved, QTreeWidgetItem* aTarget) {
        std::vector<TFxnAssetNode*> nodes;
        for (QTreeWidgetItem* item : aMoved) nodes.push_back(AssetNode(item));
        TFxnAssetNode* target = AssetNode(aTarget);
        // Out of the drag's own event handling: the question may show and the tree is rebuilt.
        QTimer::singleShot(0, this, [this, nodes, target] {
            if (FLogic->IsStandard() || !target) return;
            // The first moved node becomes the current one after the refill. When Drop returns
            // false the tree is left as it is.
            if (FAssets->Drop(nodes, target)) FillAssets(nodes.empty() ? nullptr : nodes.front());
        });
    };
    connect(btnImportAsset, &QPushButton::clicked, this, [this] { ImportAsset(); });
    // The new node is shown and its name opened for editing at once, so the user types the final
    // name over the initial one. That text then takes the same path as any rename, through
    // itemChanged and OnAssetRenamed. If no node was made, the root is selected and no editing
    // starts.
    connect(btnNewAssetFile, &QPushButton::clicked, this, [this] {
        TFxnAssetNode* n = FAssets->NewFile();
        FillAssets(n);
        if (QTreeWidgetItem* item = AssetItem(n)) tvAssets->editItem(item);
    });
    connect(btnNewAssetFolder, &QPushButton::clicked, this, [this] {
        TFxnAssetNode* n = FAssets->NewFolder();
        FillAssets(n);
        if (QTreeWidgetItem* item = AssetItem(n)) tvAssets->editItem(item);
    });
    connect(btnRenameAsset, &QPushButton::clicked, this, [this] {
        TFxnAssetNode* n = AssetNode(tvAssets->currentItem());
        // The root is answered with a message here because FillAssets gives it no editable flag,
        // so editItem() could not open it.
        if (!n) {
            ShowError(T(TFxnTemplateAssetsLogic::kSelectFirst));
        } else if (n == FAssets->Root()) {
            ShowError(T(TFxnTemplateAssetsLogic::kRootFixed));
        } else {
            tvAssets->editItem(tvAssets->currentItem());
        }
    });
    // This signal comes for every change of an item's data, icons included, not just for a name
    // typed by the user. FFillingAssets and the comparison in OnAssetRenamed sort out the real
    // renames.
    connect(tvAssets, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* anItem) { OnAssetRenamed(anItem); });
    connect(btnDeleteAsset, &QPushButton::clicked, this, [this] {
        std::vector<TFxnAssetNode*> nodes;
        for (QTreeWidgetItem* item : tvAssets->selectedItems()) nodes.push_back(AssetNode(item));
        // The current item is added to the selection so that the command also works when the focus
        // is on an item that is not selected. An item that is both selected and current therefore
        // stands in the list twice.
        if (TFxnAssetNode* current = AssetNode(tvAssets->currentItem())) nodes.push_back(current);
        if (nodes.empty() || !Confirm(T(TFxnTemplateAssetsLogic::kAskDelete))) return;
        if (FAssets->Delete(nodes)) FillAssets();
    });
    connect(btnEditAsset, &QPushButton::clicked, this, [this] { EditAsset(false); });
    connect(btnEditAssetWith, &QPushButton::clicked, this, [this] { EditAsset(true); });
    connect(tvAssets, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* anItem) {
        const TFxnAssetNode* n = AssetNode(anItem);
        // A double click on a folder is left to the tree, which expands or collapses it.
        if (n && !n->IsFolder) EditAsset(false);
    });
    const auto folderIcon = [this](QTreeWidgetItem* anItem, bool anOpen) {
        const TFxnAssetNode* n = AssetNode(anItem);
        if (!n || !n->IsFolder) return;
        // setIcon() raises itemChanged, so the filling flag is set around it. The previous value
        // is put back instead of false, so that a call during FillAssets does not end that
        // method's guard early.
        const bool filling = FFillingAssets;
        FFillingAssets = true;
        anItem->setIcon(
            0, style()->standardIcon(anOpen ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
        FFillingAssets = filling;
    };
    connect(tvAssets, &QTreeWidget::itemExpanded, this,
            [folderIcon](QTreeWidgetItem* i) { folderIcon(i, true); });
    connect(tvAssets, &QTreeWidget::itemCollapsed, this,
            [folderIcon](QTreeWidgetItem* i) { folderIcon(i, false); });
    return page;
}

// The node's address is kept as an integer in the item's user data. It is valid just as long as
// the logic keeps the node, so the tree has to be refilled after nodes are removed. A null item
// gives null.
TFxnAssetNode* TwinEditTemplate::AssetNode(QTreeWidgetItem* anItem) const {
    return anItem
               ? reinterpret_cast<TFxnAssetNode*>(anItem->data(0, Qt::UserRole).value<quintptr>())
               : nullptr;
}

// Walks the whole tree and compares addresses without reading the node, so a pointer to a node
// that is gone simply yields null.
QTreeWidgetItem* TwinEditTemplate::AssetItem(const TFxnAssetNode* aNode) const {
    if (!aNode) return nullptr;
    for (QTreeWidgetItemIterator it(tvAssets); *it; ++it)
        if (AssetNode(*it) == aNode) return *it;
    return nullptr;
}

// Rebuilds the tree from the logic's nodes. All earlier QTreeWidgetItem pointers are invalid
// afterwards, so callers look items up again with AssetItem. aSelect is compared by address and
// falls back to the root when it is null or not found.
void TwinEditTemplate::FillAssets(const TFxnAssetNode* aSelect) {
    // Filling sets texts, icons and flags, each of which can raise itemChanged. The flag makes
    // OnAssetRenamed ignore them.
    FFillingAssets = true;
    tvAssets->clear();
    const bool editable = !FLogic->IsStandard();
    // A std::function because the lambda calls itself for the children; it captures its own
    // variable by reference, so it may not outlive this method.
    std::function<void(QTreeWidgetItem*, const TFxnAssetNode&)> add =
        [&](QTreeWidgetItem* anItem, const TFxnAssetNode& aNode) {
            anItem->setText(0, aNode.Name);
            anItem->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(&aNode)));
            anItem->setIcon(0, style()->standardIcon(aNode.IsFolder ? QStyle::SP_DirOpenIcon
                                                                    : QStyle::SP_FileIcon));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Items of a standard template can be selected but not renamed, dragged or dropped on.
            // In other templates a node without a parent, the root, still accepts drops but cannot
            // be renamed or dragged.
            if (editable) {
                if (aNode.Parent) flags |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
                if (aNode.IsFolder)
                    flags |= Qt::ItemIsDropEnabled;
                else
                    flags |= Qt::ItemIsDropEnabled;  // onto a file: into its folder
            }
            // Replaces the default flags of a tree item, which would allow dragging and dropping
            // even in a standard template.
            anItem->setFlags(flags);
            for (const auto& child : aNode.Children) add(new QTreeWidgetItem(anItem), *child);
        };
    auto* root = new QTreeWidgetItem(tvAssets);
    add(root, *FAssets->Root());
    tvAssets->expandAll();
    QTreeWidgetItem* selected = aSelect ? AssetItem(aSelect) : nullptr;
    tvAssets->setCurrentItem(selected ? selected : root);
    FFillingAssets = false;
}

// Turns an edited item text into a rename. The logic decides whether the name is accepted, and the
// tree is then brought in line with the node, either by a refill or by restoring the old text.
void TwinEditTemplate::OnAssetRenamed(QTreeWidgetItem* anItem) {
    if (FFillingAssets) return;
    TFxnAssetNode* n = AssetNode(anItem);
    if (!n) return;
    const QString name = anItem->text(0);
    // Changes that leave the name alone, such as a new icon, end here.
    if (name == n->Name) return;
    // The node is renamed at once, but the tree is updated later: the item is still in use by the
    // signal that led here, and a refill would delete it. The delayed part captures the node, not
    // the item, and looks the item up again.
    const bool renamed = FAssets->Rename(n, name);
    // Refused: the old name comes back; renamed: the tree shows the new order.
    QTimer::singleShot(0, this, [this, n, renamed] {
        if (renamed) {
            FillAssets(n);
        } else if (QTreeWidgetItem* item = AssetItem(n)) {
            // Putting the old text back raises itemChanged too, so it is kept from being taken for
            // another rename.
            FFillingAssets = true;
            item->setText(0, n->Name);
            FFillingAssets = false;
        }
    });
}

// Takes the file from the test hook or else from the open dialog. Cancelling, or having neither
// source, leaves the name empty and nothing is imported. The tree is refilled when Import returns
// a node, which then becomes the current one.
void TwinEditTemplate::ImportAsset() {
    if (FLogic->IsStandard()) return;
    QString file;
    if (OnChooseImportFile) {
        file = OnChooseImportFile();
    } else if (TmodGeneral* general = TmodGeneral::Instance()) {
        file = FxnAskFileName(general->OpenDialog(),
                              TmodGeneral::QtFileFilters(T("All Files  (*.*)|*.*")), QString(),
                              QString());
    }
    if (file.isEmpty()) return;
    if (TFxnAssetNode* n = FAssets->Import(file)) FillAssets(n);
}

// Edits a file asset outside the program: the logic writes a working copy, the copy is edited, and
// FinishEdit is called when the user finished. With aChoose set, the dialog's EditFileWith is used
// instead of EditFile.
void TwinEditTemplate::EditAsset(bool aChoose) {
    if (FLogic->IsStandard()) return;
    const QList<QTreeWidgetItem*> selected = tvAssets->selectedItems();
    // A single selected item wins; otherwise the current item is edited. With three items
    // selected, for example, it is the one that has the focus, not all three.
    TFxnAssetNode* n = AssetNode(selected.size() == 1 ? selected.first() : tvAssets->currentItem());
    if (!n) {
        ShowError(T(TFxnTemplateAssetsLogic::kSelectFirst));
        return;
    }
    if (n->IsFolder) return;
    QString error;
    const QString copy = FAssets->WorkingCopy(n, SessionFolder("assets"), error);
    // An empty path means that no copy could be made; the reason is then in error.
    if (copy.isEmpty()) {
        ShowError(error);
        return;
    }
    bool finished = false;
    // An exception from the outside edit is shown as a message and ends the method before
    // FinishEdit, so it does not travel on into Qt's event handling.
    try {
        if (OnEditExternal) {
            finished = OnEditExternal(copy, aChoose);
        } else {
            TwinEditExternalFile dialog(this);
            // A different subfolder from the "assets" one that holds the working copy.
            dialog.TempFolder = SessionFolder("edit");
            finished =
                (aChoose ? dialog.EditFileWith(copy) : dialog.EditFile(copy)) == QDialog::Accepted;
        }
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
        return;
    }
    if (finished) FAssets->FinishEdit(n);
}

// ---- HTML tags ----

QWidget* TwinEditTemplate::BuildHtmlTagsPage() {
    // Builds the list of overridden tags. Its rows stand in the same order as the logic's tag
    // list, and a row number is used directly as an index into that list, so the tree must not be
    // sorted on its own.
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(this, "Manage overridden HTML tags for this template.", layout);
    tvHtmlTags = new QTreeWidget(page);
    tvHtmlTags->setObjectName(QStringLiteral("tvHtmlTags"));
    tvHtmlTags->setAccessibleName(T("HTML tags"));
    tvHtmlTags->setHeaderLabels({T("Kind"), T("Extensions")});
    tvHtmlTags->setRootIsDecorated(false);
    layout->addWidget(tvHtmlTags, 1);
    auto* row = new QHBoxLayout;
    btnNewHtmlTag = Button(page, row, "btnNewHtmlTag", "New HTML Tag");
    auto* menu = new QMenu(btnNewHtmlTag);
    actnNewMovieTag = menu->addAction(T("New movie tag"));
    actnNewMovieTag->setObjectName(QStringLiteral("actnNewMovieTag"));
    // With a menu attached, pressing the button opens the menu. The creation therefore hangs on
    // the menu's action, and the button's own click is not connected.
    btnNewHtmlTag->setMenu(menu);
    btnEditHtmlTag = Button(page, row, "btnEditHtmlTag", "Edit HTML Tag");
    btnDeleteHtmlTag = Button(page, row, "btnDeleteHtmlTag", "Delete HTML Tag");
    row->addStretch(1);
    layout->addLayout(row);
    connect(actnNewMovieTag, &QAction::triggered, this, [this] { EditHtmlTag(true); });
    connect(btnEditHtmlTag, &QPushButton::clicked, this, [this] { EditHtmlTag(false); });
    connect(tvHtmlTags, &QTreeWidget::itemDoubleClicked, this, [this] { EditHtmlTag(false); });
    connect(btnDeleteHtmlTag, &QPushButton::clicked, this, [this] {
        IFxnCliServiceTemplateHtmlTagList* tags = FLogic->Html().HtmlTags();
        const int index = tvHtmlTags->indexOfTopLevelItem(tvHtmlTags->currentItem());
        // indexOfTopLevelItem gives -1 when no row is current. The upper bound guards against a
        // tree that shows more rows than the list has.
        if (!tags || FLogic->IsStandard() || index < 0 || index >= tags->Count()) return;
        if (!Confirm(T("Do you want to delete the selected HTML Tag ?"))) return;
        tags->DeleteItem(index);
        FLogic->SetModified();
        FillHtmlTags();
    });
    return page;
}

// Refills the rows from the tag list and makes the first one current, so the previous selection is
// lost: after editing the third tag the first is current. A template without a tag list shows an
// empty tree.
void TwinEditTemplate::FillHtmlTags() {
    tvHtmlTags->clear();
    IFxnCliServiceTemplateHtmlTagList* tags = FLogic->Html().HtmlTags();
    if (!tags) return;
    for (const TFxnCliServiceTemplateHtmlTag& tag : tags->GetItems())
        tvHtmlTags->addTopLevelItem(new QTreeWidgetItem(
            {tag.KindAsString(), TFxnTemplateHtmlTagLogic::ExtensionsLabel(tag)}));
    if (tvHtmlTags->topLevelItemCount() > 0)
        tvHtmlTags->setCurrentItem(tvHtmlTags->topLevelItem(0));
}

// Creates or edits a tag in the dialog. The dialog works on a local copy, so cancelling leaves the
// list and the modified state untouched.
void TwinEditTemplate::EditHtmlTag(bool isNew) {
    IFxnCliServiceTemplateHtmlTagList* tags = FLogic->Html().HtmlTags();
    if (!tags || FLogic->IsStandard()) return;
    TwinTemplateHtmlTag dialog(this);
    if (isNew) {
        // The one entry of the "New" menu creates movie tags, so the kind is fixed here.
        TFxnCliServiceTemplateHtmlTag tag;
        if (dialog.NewHtmlTag(TFxnCliServiceTemplateHtmlTagKind::htkMovie, tag) !=
            QDialog::Accepted)
            return;
        tags->AddItem(tag);
    } else {
        const int index = tvHtmlTags->indexOfTopLevelItem(tvHtmlTags->currentItem());
        if (index < 0 || index >= tags->Count()) return;
        TFxnCliServiceTemplateHtmlTag tag = tags->GetItems()[size_t(index)];
        if (dialog.EditHtmlTag(tag) != QDialog::Accepted) return;
        tags->GetItems()[size_t(index)] = tag;
    }
    FLogic->SetModified();
    FillHtmlTags();
}

// ---- Report pages ----

void TwinEditTemplate::BuildReportPages() {
    // Index 0 serves the contents levels and index 1 the topic titles. Each document refers to its
    // style and each editor to its document, so they are created in this order, and before
    // BuildReportPage, which attaches the editors to the views.
    for (int i = 0; i < 2; ++i) {
        FLevelStyles[i] = std::make_unique<TRVStyle>();
        FLevelDocs[i] = std::make_unique<TRVDocument>(FLevelStyles[i].get());
        FLevelEditors[i] = std::make_unique<TRVEditor>(*FLevelDocs[i]);
    }
    for (int i = 0; i < 5; ++i) {
        FReportPages[i] = BuildReportPage(i);
        pages->addWidget(FReportPages[i]);
    }
    // A preview laid out while hidden had no width yet.
    connect(pages, &QStackedWidget::currentChanged, this, [this] { RebuildLevelPreviews(); });
}

// Has to run before the editors are destroyed. The views are child widgets, which Qt deletes in
// the base class's destructor, after the members of this class are already gone. The null check
// covers views that were not built.
void TwinEditTemplate::DetachLevelPreviews() {
    for (TRVEditControl* view : {rvTocLevels, rvTitleLevels})
        if (view) view->SetEditor(nullptr);
}

QWidget* TwinEditTemplate::BuildReportPage(int aSection) {
    // Builds one report page by its index in kReportSections. The fields write straight into the
    // logic's report and mark it modified, except while FRefreshingUI is set.
    QVBoxLayout* layout = nullptr;
    QWidget* page = Page(this, nullptr, layout);
    const auto spin = [page](const char* aName, const char* aCaption, double aMax, int aDecimals) {
        auto* e = new QDoubleSpinBox(page);
        e->setObjectName(QLatin1String(aName));
        e->setAccessibleName(T(aCaption));
        e->setRange(0, aMax);
        e->setDecimals(aDecimals);
        // The value is reported when the entry is finished, not on each key. Typing 850 would
        // otherwise store 8, then 85, then 850.
        e->setKeyboardTracking(false);
        // The line edit inside a spin box is a widget of its own to assistive tools, so it gets
        // the same name.
        if (auto* edit = e->findChild<QLineEdit*>()) edit->setAccessibleName(T(aCaption));
        return e;
    };
    const auto withUnit = [page](QWidget* aField, const char* aUnit) {
        auto* row = new QHBoxLayout;
        row->addWidget(aField);
        row->addWidget(new QLabel(T(aUnit), page));
        row->addStretch(1);
        return row;
    };
    // Connects a spin box to one setter of the page settings. The report is fetched when the
    // signal comes and not captured, so the value goes to the template that is current then.
    const auto changed = [this](QDoubleSpinBox* aBox,
                                void (TFxnReportTemplatePageInfo::*aSetter)(double)) {
        connect(aBox, &QDoubleSpinBox::valueChanged, this, [this, aSetter](double aValue) {
            // Filling the field also raises this signal. Without the check, merely showing a width
            // of 8.268 in a box with two decimals would write 8.27 back and mark the template
            // modified.
            if (FRefreshingUI) return;
            (FLogic->Report().PageInfo.*aSetter)(aValue);
            FLogic->SetModified();
        });
    };
    switch (aSection) {
        case 0: {
            auto* form = new QFormLayout;
            cbPaperSize = new QComboBox(page);
            cbPaperSize->setObjectName(QStringLiteral("cbPaperSize"));
            cbPaperSize->setAccessibleName(T("Paper size :"));
            cbPaperSize->addItems(TFxnTemplateEditorLogic::PaperSizeNames());
            form->addRow(T("Paper size :"), cbPaperSize);
            layout->addLayout(form);
            grpCustom = new QGroupBox(T("Custom"), page);
            grpCustom->setAccessibleName(T("Custom"));
            auto* custom = new QFormLayout(grpCustom);
            edCustomWidth = spin("edCustomWidth", "Custom width :", 100, 2);
            edCustomHeight = spin("edCustomHeight", "Custom height :", 100, 2);
            custom->addRow(T("Custom width :"), withUnit(edCustomWidth, "in"));
            custom->addRow(T("Custom height :"), withUnit(edCustomHeight, "in"));
            layout->addWidget(grpCustom);
            auto* orientation = new QGroupBox(T("Orientation"), page);
            orientation->setAccessibleName(T("Orientation"));
            auto* o = new QHBoxLayout(orientation);
            rbPortrait = new QRadioButton(T("Portrait"), orientation);
            rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
            rbPortrait->setAccessibleName(T("Portrait"));
            rbLandscape = new QRadioButton(T("Landscape"), orientation);
            rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
            rbLandscape->setAccessibleName(T("Landscape"));
            o->addWidget(rbPortrait);
            o->addWidget(rbLandscape);
            o->addStretch(1);
            layout->addWidget(orientation);
            auto* margins = new QGroupBox(T("Margins"), page);
            margins->setAccessibleName(T("Margins"));
            auto* m = new QFormLayout(margins);
            edMarginTop = spin("edMarginTop", "Top :", 5000, 0);
            edMarginBottom = spin("edMarginBottom", "Bottom :", 5000, 0);
            edMarginLeft = spin("edMarginLeft", "Left :", 5000, 0);
            edMarginRight = spin("edMarginRight", "Right :", 5000, 0);
            m->addRow(T("Top :"), withUnit(edMarginTop, "px"));
            m->addRow(T("Bottom :"), withUnit(edMarginBottom, "px"));
            m->addRow(T("Left :"), withUnit(edMarginLeft, "px"));
            m->addRow(T("Right :"), withUnit(edMarginRight, "px"));
            layout->addWidget(margins);
            auto* hf = new QGroupBox(T("Headers / Footers"), page);
            hf->setAccessibleName(T("Headers / Footers"));
            auto* h = new QFormLayout(hf);
            edHeaderFromTop = spin("edHeaderFromTop", "Header from Top :", 5000, 0);
            edFooterFromBottom = spin("edFooterFromBottom", "Footer from Bottom :", 5000, 0);
            h->addRow(T("Header from Top :"), withUnit(edHeaderFromTop, "px"));
            h->addRow(T("Footer from Bottom :"), withUnit(edFooterFromBottom, "px"));
            layout->addWidget(hf);
            layout->addStretch(1);
            connect(cbPaperSize, &QComboBox::currentIndexChanged, this, [this](int) {
                // The last entry of the list is taken as the custom size: with six entries that is
                // index 5. An entry added to PaperSizeNames therefore has to come before it.
                const bool custom = cbPaperSize->currentIndex() == cbPaperSize->count() - 1;
                // Done before the refresh check, because the group also has to follow the paper
                // size when the program sets it.
                grpCustom->setEnabled(custom && !FLogic->IsStandard());
                if (FRefreshingUI) return;
                FLogic->Report().PageInfo.SetPaperSize(cbPaperSize->currentText());
                FLogic->SetModified();
            });
            // One connection covers both buttons. They exclude each other within their group box,
            // so choosing portrait switches landscape off and arrives here as false.
            connect(rbLandscape, &QRadioButton::toggled, this, [this](bool anOn) {
                if (FRefreshingUI) return;
                FLogic->Report().PageInfo.SetLandscape(anOn);
                FLogic->SetModified();
            });
            changed(edCustomWidth, &TFxnReportTemplatePageInfo::SetPaperWidthAsInches);
            changed(edCustomHeight, &TFxnReportTemplatePageInfo::SetPaperHeightAsInches);
            changed(edMarginTop, &TFxnReportTemplatePageInfo::SetMarginTop);
            changed(edMarginBottom, &TFxnReportTemplatePageInfo::SetMarginBottom);
            changed(edMarginLeft, &TFxnReportTemplatePageInfo::SetMarginLeft);
            changed(edMarginRight, &TFxnReportTemplatePageInfo::SetMarginRight);
            changed(edHeaderFromTop, &TFxnReportTemplatePageInfo::SetHeaderFromTop);
            changed(edFooterFromBottom, &TFxnReportTemplatePageInfo::SetFooterFromBottom);
            break;
        }
        case 1: {
            auto* row = new QHBoxLayout;
            btnEditCover = Button(page, row, "btnEditCover", "Edit cover page...");
            btnClearCover = Button(page, row, "btnClearCover", "Clear");
            btnClearCover->setAccessibleName(T("Clear cover page"));
            row->addStretch(1);
            layout->addLayout(row);
            layout->addStretch(1);
            connect(btnEditCover, &QPushButton::clicked, this,
                    [this] { EditContent(FLogic->Report().Cover.CoverRVF); });
            connect(btnClearCover, &QPushButton::clicked, this, [this] {
                FLogic->Report().Cover.CoverRVF.clear();
                FLogic->SetModified();
            });
            break;
        }
        case 2: {
            // Side 0 is the headers and side 1 the footers; part 0 is the default, 1 the first
            // page and 2 the even pages. The default has no check box, so chkSpecific is indexed
            // with part - 1: the even pages of the footers are chkSpecific[1][1].
            for (int side = 0; side < 2; ++side) {
                const bool headers = side == 0;
                auto* group = new QGroupBox(T(headers ? "Headers" : "Footers"), page);
                group->setAccessibleName(group->title());
                auto* grid = new QGridLayout(group);
                const char* captions[3] = {
                    headers ? "Default header" : "Default footer",
                    headers ? "Specific first page header" : "Specific first page footer",
                    headers ? "Specific even pages header" : "Specific even pages footer"};
                for (int part = 0; part < 3; ++part) {
                    QWidget* label;
                    if (part == 0) {
                        label = new QLabel(T(captions[0]), group);
                    } else {
                        auto* check = new QCheckBox(T(captions[part]), group);
                        check->setObjectName(QStringLiteral("chkSpecific%1%2").arg(side).arg(part));
                        check->setAccessibleName(T(captions[part]));
                        chkSpecific[side][part - 1] = check;
                        label = check;
                        const bool firstPage = part == 1;
                        connect(check, &QCheckBox::toggled, this,
                                [this, headers, firstPage](bool anOn) {
                                    if (FRefreshingUI) return;
                                    FLogic->SetSpecific(headers, firstPage, anOn);
                                    // Refreshes the page so that the Edit and Clear buttons of
                                    // this row follow the new state. The check boxes are set again
                                    // on the way, but FRefreshingUI keeps that from calling back.
                                    ShowReport();
                                });
                    }
                    grid->addWidget(label, part, 0);
                    auto* edit = new QPushButton(T("Edit..."), group);
                    edit->setObjectName(
                        QStringLiteral("btnEditHeaderFooter%1%2").arg(side).arg(part));
                    // Six buttons share the caption "Edit...", so the accessible name puts the
                    // row's caption in front, as in "Default header Edit...".
                    edit->setAccessibleName(T(captions[part]) + QStringLiteral(" ") + T("Edit..."));
                    edit->setAutoDefault(false);
                    auto* clear = new QPushButton(T("Clear"), group);
                    clear->setObjectName(
                        QStringLiteral("btnClearHeaderFooter%1%2").arg(side).arg(part));
                    clear->setAccessibleName(T(captions[part]) + QStringLiteral(" ") + T("Clear"));
                    clear->setAutoDefault(false);
                    grid->addWidget(edit, part, 1);
                    grid->addWidget(clear, part, 2);
                    btnEditHeaderFooter[side][part] = edit;
                    btnClearHeaderFooter[side][part] = clear;
                    // The reference return type is essential: without it the lambda would return a
                    // copy, and clearing or editing would not reach the template. It is evaluated
                    // at the click, so it finds the content of the template that is current then.
                    const auto content = [this, headers, part]() -> QByteArray& {
                        auto& info =
                            headers ? FLogic->Report().HeadersInfo : FLogic->Report().FootersInfo;
                        return part == 0   ? info.DefaultRVF
                               : part == 1 ? info.FirstPageRVF
                                           : info.EvenPagesRVF;
                    };
                    connect(edit, &QPushButton::clicked, this,
                            [this, content] { EditContent(content()); });
                    connect(clear, &QPushButton::clicked, this, [this, content] {
                        content().clear();
                        FLogic->SetModified();
                    });
                }
                grid->setColumnStretch(3, 1);
                layout->addWidget(group);
            }
            layout->addStretch(1);
            break;
        }
        default: {
            // Sections 3 and 4 share this branch and differ in their texts, editor and mode. The
            // view shows an editor owned by the window, and it is read-only because a click opens
            // a dialog instead of placing text.
            const bool toc = aSection == 3;
            auto* hint =
                new QLabel(T("Click on a level to edit its font and paragraph settings."), page);
            layout->addWidget(hint);
            auto* view = new TRVEditControl(page);
            view->setObjectName(toc ? QStringLiteral("rvTocLevels")
                                    : QStringLiteral("rvTitleLevels"));
            view->setAccessibleName(T(toc ? "Table of contents" : "Topic titles"));
            view->SetReadOnly(true);
            view->SetEditor(FLevelEditors[toc ? 0 : 1].get());
            (toc ? rvTocLevels : rvTitleLevels) = view;
            layout->addWidget(view, 1);
            const TTextLayoutMode mode = toc ? TTextLayoutMode::tlmToc : TTextLayoutMode::tlmTitle;
            connect(view, &TRVEditControl::Jump, this,
                    [this, mode](TCustomRVData* aData, int anItemNo) {
                        // The level is read before the delay, since a rebuild of the preview could
                        // replace the item by then. A tag that is not a number gives 0, which
                        // EditLevel ignores.
                        const int level = aData->GetItem(anItemNo)->Tag.toInt();
                        // Out of the control's own click handling: the dialog runs and the preview
                        // is rebuilt.
                        QTimer::singleShot(0, this,
                                           [this, mode, level] { EditLevel(mode, level); });
                    });
            break;
        }
    }
    return page;
}

// aContent refers to the template's own data, so the editor's result lands there directly. The
// template is marked modified when the editor reports OK.
void TwinEditTemplate::EditContent(QByteArray& aContent) {
    if (!OnEditStream || FLogic->IsStandard()) return;
    if (OnEditStream(aContent)) FLogic->SetModified();
}

// Copies the report's settings into the fields. The report pages have to exist. It also runs after
// a "Specific" box is toggled, to update the buttons beside it.
void TwinEditTemplate::ShowReport() {
    // The earlier value is restored at the end, so a call made during a larger refresh does not
    // lift that refresh's guard.
    const bool refreshing = FRefreshingUI;
    FRefreshingUI = true;
    TFxnReportTemplate& r = FLogic->Report();
    const TFxnReportTemplatePageInfo& p = r.PageInfo;
    cbPaperSize->setCurrentIndex(TFxnTemplateEditorLogic::PaperSizeIndex(p.PaperSize()));
    // Set here as well as in the combo box's handler: the signal does not come when the index
    // stays the same, yet the template may have changed between standard and editable.
    grpCustom->setEnabled(cbPaperSize->currentIndex() == cbPaperSize->count() - 1 &&
                          !FLogic->IsStandard());
    edCustomWidth->setValue(p.PaperWidthAsInches());
    edCustomHeight->setValue(p.PaperHeightAsInches());
    (p.Landscape() ? rbLandscape : rbPortrait)->setChecked(true);
    edMarginTop->setValue(p.MarginTop());
    edMarginBottom->setValue(p.MarginBottom());
    edMarginLeft->setValue(p.MarginLeft());
    edMarginRight->setValue(p.MarginRight());
    edHeaderFromTop->setValue(p.HeaderFromTop());
    edFooterFromBottom->setValue(p.FooterFromBottom());
    const bool standard = FLogic->IsStandard();
    for (int side = 0; side < 2; ++side) {
        const auto& info = side == 0 ? r.HeadersInfo : r.FootersInfo;
        // The boxes show the opposite of the stored flag: "same as default" set to true leaves the
        // box clear, and the buttons of that row are then disabled below.
        chkSpecific[side][0]->setChecked(!info.FirstPageSameAsDefault);
        chkSpecific[side][1]->setChecked(!info.EvenPagesSameAsDefault);
        for (int part = 0; part < 3; ++part) {
            const bool on = part == 0 || chkSpecific[side][part - 1]->isChecked();
            // Editing needs a rich-text editor to be set, while clearing works without one.
            btnEditHeaderFooter[side][part]->setEnabled(on && !standard && OnEditStream);
            btnClearHeaderFooter[side][part]->setEnabled(on && !standard);
        }
    }
    btnEditCover->setEnabled(!standard && OnEditStream);
    btnClearCover->setEnabled(!standard);
    FRefreshingUI = refreshing;
    RebuildLevelPreviews();
}

// Rebuilds both previews for the current width. It is called from resizing and from page changes
// too, so it may run before the logic exists or while an HTML template is shown; both cases return
// at once.
void TwinEditTemplate::RebuildLevelPreviews() {
    if (!FLogic || !FLogic->IsReport()) return;
    for (int i = 0; i < 2; ++i) {
        TRVEditControl* view = i == 0 ? rvTocLevels : rvTitleLevels;
        // The text width is the visible width less the padding on both sides, but at least 40. A
        // view that has not been laid out yet can have next to no width, which would otherwise
        // give zero or a negative number.
        const int width = std::max(40, view->viewport()->width() - 2 * TRVEditControl::kPadding);
        TFxnTextLayoutLogic::BuildLevelsPreview(
            *FLevelStyles[i], *FLevelDocs[i],
            i == 0 ? FLogic->Report().FontForTocLevels : FLogic->Report().FontForLevels,
            i == 0 ? TTextLayoutMode::tlmToc : TTextLayoutMode::tlmTitle, width);
        // The document's content was just replaced, so the old caret position may no longer exist.
        // It is reset before the view formats the new content.
        FLevelEditors[i]->SetCaret(0, 0);
        view->Format();
    }
}

// Edits one level of the contents or title list. Levels count from 1, so level 3 is Items[2]; a
// level below 1 or beyond the list is ignored.
void TwinEditTemplate::EditLevel(TTextLayoutMode aMode, int aLevel) {
    if (FLogic->IsStandard() || aLevel < 1) return;
    TFxnReportTemplateFontInfoList& levels = aMode == TTextLayoutMode::tlmToc
                                                 ? FLogic->Report().FontForTocLevels
                                                 : FLogic->Report().FontForLevels;
    if (aLevel > int(levels.Items.size())) return;
    // A reference into the template's list, so the dialog or the test hook changes the level in
    // place. The list must not be resized while it is in use.
    TFxnReportTemplateFontInfo& level = levels.Items[size_t(aLevel - 1)];
    bool ok;
    if (OnEditLevel) {
        ok = OnEditLevel(level, aMode);
    } else {
        TwinReportTemplateTextLayout dialog(this);
        ok = dialog.EditFontInfo(level, aMode) == QDialog::Accepted;
    }
    if (!ok) return;
    FLogic->SetModified();
    RebuildLevelPreviews();
}

// Switches the editing controls for a standard or an editable template. The custom size group and
// the Edit and Clear buttons of the report pages are absent here because ShowReport sets them from
// further conditions.
void TwinEditTemplate::EnableExtraControls(bool aStandard) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             btnImportAsset, btnNewAssetFile, btnNewAssetFolder, btnRenameAsset, btnDeleteAsset,
             btnEditAsset, btnEditAssetWith, btnNewHtmlTag, btnEditHtmlTag, btnDeleteHtmlTag,
             cbPaperSize, rbPortrait, rbLandscape, edMarginTop, edMarginBottom, edMarginLeft,
             edMarginRight, edHeaderFromTop, edFooterFromBottom})
        w->setEnabled(!aStandard);
    // The tag buttons also need a tag list. This comes after the loop because it overrides what
    // the loop has just set for them.
    const bool tags = FLogic->Html().HtmlTags() != nullptr;
    btnNewHtmlTag->setEnabled(!aStandard && tags);
    btnEditHtmlTag->setEnabled(!aStandard && tags);
    btnDeleteHtmlTag->setEnabled(!aStandard && tags);
    for (auto& side : chkSpecific)
        for (QCheckBox* c : side) c->setEnabled(!aStandard);
}

// The previews are laid out for a fixed width, so a new window size needs a rebuild. The base
// class handles the event first.
void TwinEditTemplate::resizeEvent(QResizeEvent* anEvent) {
    TFxnForm::resizeEvent(anEvent);
    RebuildLevelPreviews();
}

}  // namespace fxn
