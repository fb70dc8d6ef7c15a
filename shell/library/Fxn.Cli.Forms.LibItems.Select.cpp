// The library item picker.
#include "shell/library/Fxn.Cli.Forms.LibItems.Select.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "core/Fxn.Cli.Services.DevExpress.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/GridView.h"
#include "shell/tree/m_Cli_TreeCommands.h"
#include "shell/main/u_Cli_ImageLists.h"

namespace fxn {

namespace {
// The header picture: the large image list's library image.
constexpr int kHeaderImage = 22;
// These numbers follow the order given to SetColumns and the order of the cells in
// SelectLibraryItem (kind, caption, id). A new or moved column means changing all three places.
enum { ColIcon, ColCaption, ColId };
}  // namespace

// An unset source gives an empty list. The kind is compared again although the source was asked
// for it, so a source that returns more than that is narrowed here. The returned reference points
// at FRows, which the next call overwrites.
const std::vector<TFxnLibItemSelectLogic::TRow>& TFxnLibItemSelectLogic::Fill(int anItemKind) {
    FRows.clear();
    if (FSource)
        for (const TFxnLibraryItemsInfo& info : FSource(anItemKind))
            if (info.Kind == anItemKind) FRows.push_back({info.Id, info.Caption, info.Kind});
    // For example "beta", "Alpha", "alpha" become "Alpha", "alpha", "beta": the two equal captions
    // stay in the order they arrived.
    std::stable_sort(FRows.begin(), FRows.end(), [](const TRow& a, const TRow& b) {
        return a.Caption.compare(b.Caption, Qt::CaseInsensitive) < 0;
    });
    return FRows;
}

// The row numbers are positions in FRows as the last Fill left it. With three rows, a selection of
// {1, 2} answers the id of row 1, and a selection of {3} is out of range and answers an empty
// string.
QString TFxnLibItemSelectLogic::Result(bool isAccepted, const QList<int>& aSelectedRows) const {
    if (!isAccepted || aSelectedRows.isEmpty()) return {};
    const int row = aSelectedRows.constFirst();
    return row >= 0 && row < int(FRows.size()) ? FRows[size_t(row)].Id : QString();
}

QString TFxnLibItemSelectLogic::EmptyText() {
    return FxnTr("<No items of this kind in the library>");
}

TwinLibItemSelect::TwinLibItemSelect(TFxnLibItemSelectSource aSource, QWidget* aParent)
    : TFxnForm(aParent), FLogic(std::move(aSource)) {
    setObjectName(QStringLiteral("winLibItemSelect"));
    setWindowTitle(FxnTr("Select library item"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    header = new ui::DialogHeader(
        this, FxnTr("Select library item"), FxnTr("Choose a library item to use."),
        shell::FxnImageListIcon(shell::TFxnImageListKind::Large, kHeaderImage));
    root->addWidget(header);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 8, 10, 10);
    grdLibItems = new ui::GridView(this);
    grdLibItems->setObjectName(QStringLiteral("grdLibItems"));
    grdLibItems->SetCaption(FxnTr("Library items"));
    grdLibItems->SetColumns({
        {.Name = QStringLiteral("grdLibItemsTableView1ColIcon"),
         .Caption = FxnTr("Icon"),
         .Kind = ui::GridColumnKind::ImageCombo,
         .Width = 30},
        {.Name = QStringLiteral("grdLibItemsTableView1ColCaption"), .Caption = FxnTr("Caption")},
        {.Name = QStringLiteral("grdLibItemsTableView1ColId"), .Caption = FxnTr("Id")},
    });
    grdLibItems->SetImages(shell::FxnImageListIcons(shell::TFxnImageListKind::Library));
    // The icon column shows the kind's image without a text.
    grdLibItems->SetChoicesProvider([this](int aRow, int) {
        // The image cell holds the item's kind, which serves as both the value and the image
        // number: kind 3 offers one choice with value 3 and image 3. The kinds therefore have to
        // match the order of the Library image list.
        const int kind = grdLibItems->Value(aRow, ColIcon).toInt();
        return std::vector<ui::GridChoice>{{.Value = kind, .Text = {}, .Image = kind}};
    });
    grdLibItems->SetEmptyText(TFxnLibItemSelectLogic::EmptyText());
    // The icon column stays at 30 pixels, and the caption and id columns share whatever width is
    // left.
    grdLibItems->View()->horizontalHeader()->setSectionResizeMode(ColIcon, QHeaderView::Fixed);
    grdLibItems->View()->horizontalHeader()->resizeSection(ColIcon, 30);
    grdLibItems->View()->horizontalHeader()->setSectionResizeMode(ColCaption, QHeaderView::Stretch);
    grdLibItems->View()->horizontalHeader()->setSectionResizeMode(ColId, QHeaderView::Stretch);
    body->addWidget(grdLibItems, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    std::tie(btnOK, btnCancel) = ui::addOkCancelButtons(this, footer, FxnTr("OK"), FxnTr("Cancel"));
    // A double click ends the dialog just as OK does, and the id is then taken from the selection.
    connect(grdLibItems, &ui::GridView::RowDoubleClicked, this, [this] { accept(); });
    body->addLayout(footer);
    root->addLayout(body, 1);

    resize(480, 420);
    setMinimumSize(480, 420);
    KeepFormSize();
    // The shared grid look is optional; without that service the grid keeps the setup made above.
    if (auto* devex = FxnResolveIfRegistered<IFxnCliServiceDevExpress>())
        devex->SetupCommonProperties_GridView(grdLibItems);
}

QString TwinLibItemSelect::SelectLibraryItem(int anItemKind) {
    // Nothing of the last call survives: no rows, no filter, no selection.
    grdLibItems->SetFindText(QString());
    // Puts the emptied filter into force before the new rows arrive, so text from the last call
    // cannot hide them.
    grdLibItems->ApplyFindNow();
    grdLibItems->Clear();
    std::vector<QVariantList> rows;
    for (const TFxnLibItemSelectLogic::TRow& row : FLogic.Fill(anItemKind))
        rows.push_back({row.Kind, row.Caption, row.Id});
    grdLibItems->SetRows(std::move(rows));
    grdLibItems->SortBy(ColCaption);
    // Drops whatever selection filling or sorting left behind, so pressing OK straight away
    // answers an empty id and not a row the user did not choose.
    grdLibItems->SelectRows({});
    // Typing searches the captions: the current cell stands in their column, nothing selected.
    if (grdLibItems->RowCount() > 0)
        grdLibItems->View()->selectionModel()->setCurrentIndex(
            grdLibItems->Model()->index(0, ColCaption), QItemSelectionModel::NoUpdate);
    grdLibItems->View()->setFocus();
    const int result = exec();
    // The selection is read after exec() has returned. The dialog is by then hidden but not
    // destroyed, so the grid still holds the rows that FLogic filled.
    return FLogic.Result(result == QDialog::Accepted, grdLibItems->SelectedRows());
}

namespace forms_libitems_select {

// The source is copied into the factory, so it may outlive the caller's object; anything it
// captures by reference has to live as long as the container.
void RegisterTypes(container::Container& c, TFxnLibItemSelectSource aSource) {
    c.registerFactory<IFxnCliFormLibItemSelect>(
        container::Lifetime::Form, "TwinLibItemSelect", [aSource] {
            // The application owns the window; the container only lends it out.
            auto* window = new TwinLibItemSelect(aSource);
            // Turns null by itself once the window is destroyed by someone else, which the deleter
            // below relies on.
            QPointer<TwinLibItemSelect> guard(window);
            return std::shared_ptr<IFxnCliFormLibItemSelect>(
                window, [guard](IFxnCliFormLibItemSelect*) {
                    // Deletes the window only if it still exists, which prevents a double delete,
                    // and only while the application object lives, because widgets must not be
                    // destroyed after it. The deleter uses the guard and ignores the pointer it is
                    // given.
                    if (guard && QCoreApplication::instance()) delete guard.data();
                });
        });
}

void RegisterTypes(container::Container& c) {
    // The connection is looked up on each call and not at registration, so the picker can be
    // registered before a project is open and follows a later change of project.
    RegisterTypes(c, [](int anItemKind) {
        TmodDataConnection* connection = TmodDataConnection::Instance();
        // Without a connection or an open project the list is empty and the grid shows its empty
        // text.
        if (!connection || !connection->Projects().GetProjectIsOpen())
            return TFxnLibraryItemsInfoArray{};
        return connection->LibraryItems().GetItemList({anItemKind});
    });
}

}  // namespace forms_libitems_select

}  // namespace fxn
