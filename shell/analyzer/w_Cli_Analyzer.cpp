// The project analyzer window.
#include "shell/analyzer/w_Cli_Analyzer.h"
#include "shell/main/u_Cli_FileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <iterator>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "platform/ui/DialogHeader.h"
#include "platform/ui/OrgChart.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/m_Cli_General.h"
#include "shell/analyzer/u_Cli_AnalyzerDelegates.h"
#include "shell/main/u_Cli_ImageLists.h"
#include "shell/analyzer/w_Cli_Analyzer_Merge.h"
#include "shell/analyzer/w_Cli_AnalyzerPreview.h"

namespace fxn {

namespace {

using P = TFxnAnalyzerPage;
using shell::TFxnImageListKind;

constexpr int kHeaderImage = 174;
// The rows a column's fitted width is measured over.
constexpr int kColumnFitRows = 100;
// The least time between two moves of the progress bar.
constexpr qint64 kProgressPaintMs = 250;

struct GalleryItem {
    P Page;
    // Kept untranslated here; FxnTr runs where the text is put on screen. A null pointer is not
    // checked for, so each entry needs both texts.
    const char* Caption;
    const char* Description;
    // Index into the Large image list, from which the constructor takes the gallery item's icon.
    int Image;
};
// The order is part of the contract: the gallery turns a clicked row into a page with
// kGallery[row].Page, and ShowPage() selects row int(aPage). Each entry must therefore stand at
// the position of its enumerator's value; moving Charts from the second place, for instance, would
// highlight a different item than the page on display.
const GalleryItem kGallery[] = {
    {P::apGeneral, "General information", "Details and statistics about the project", 236},
    {P::apCharts, "Charts", "Visualize the project's structure", 175},
    {P::apHyperlinks, "Hyperlinks", "Locate hyperlinks throughout the project", 28},
    {P::apAnchors, "Anchors", "Locate anchors throughout the project", 74},
    {P::apLibraryItems, "Library items", "Locate library items throughout the project", 32},
    {P::apKeywords, "Keywords", "Manage project's keywords and associated topics", 239},
    {P::apConditions, "Conditions", "Locate conditions throughout the project", 135},
    {P::apSpelling, "Spelling", "List all spelling mistakes throughout the project", 230},
};

// The chart's colours by depth.
const QColor kDepthColors[] = {QColor(0xD3, 0xF4, 0xA5), QColor(0xE0, 0xED, 0xFF),
                               QColor(0xFF, 0xF1, 0xE6), QColor(0xF6, 0xE1, 0xE8),
                               QColor(0xEA, 0xED, 0xFF), QColor(0xE1, 0xF7, 0xEC),
                               QColor(0xE9, 0xEC, 0xF3)};

// Gives the translated caption, or an empty string for a page missing from the table. The caption
// with its spaces removed also goes into widget object names, so an untranslated "Library items"
// leads to "tabLibraryitems".
QString galleryCaption(P aPage) {
    for (const GalleryItem& g : kGallery)
        if (g.Page == aPage) return FxnTr(g.Caption);
    return {};
}

// A report view: rows selected whole, typing searches one column.
class ReportView : public TFxnAnalyzerReportView {
public:
    using TFxnAnalyzerReportView::TFxnAnalyzerReportView;
    // A view column, counted over the visible columns, not an index into the report's columns.
    // buildGridPage() sets it once the model has its page.
    int SearchColumn = 0;
    // Qt's search matches text in the column of the current index, so the current index is first
    // moved to SearchColumn in the same row and under the same parent. NoUpdate leaves the
    // selected rows as they are. With no current index nothing is moved and the base class picks
    // its own start.
    void keyboardSearch(const QString& aText) override {
        const QModelIndex current = currentIndex();
        if (current.isValid() && current.column() != SearchColumn && model())
            selectionModel()->setCurrentIndex(
                model()->index(current.row(), SearchColumn, current.parent()),
                QItemSelectionModel::NoUpdate);
        QTreeView::keyboardSearch(aText);
    }
};

// Gives null when the service isn't registered, so callers must test the result; resolve() is
// reached only after the registration check.
IFxnCliServiceUserNotification* notification() {
    auto& locator = container::ServiceLocator::global();
    return locator.isRegistered<IFxnCliServiceUserNotification>()
               ? &locator.resolve<IFxnCliServiceUserNotification>()
               : nullptr;
}

// Null when there is no main window, no current frame, or a frame that doesn't implement the
// interface: dynamic_cast of a null pointer gives null too, so one test by the caller covers all
// three.
IFxnCliImplementsFramesSupport* currentFrameSupport() {
    IFxnCliMainWindow* main = FxnMainWindow();
    return main ? dynamic_cast<IFxnCliImplementsFramesSupport*>(main->CurrentFrame()) : nullptr;
}

// Sole owner of the window. Closing the window only hides and empties it; the object lives on
// until FxnFreeAnalyzerWindow().
std::unique_ptr<TwinAnalyzer> gAnalyzer;

}  // namespace

// ---- The report model --------------------------------------------------------------------

TFxnAnalyzerReportModel::TFxnAnalyzerReportModel(QObject* aParent) : QAbstractItemModel(aParent) {}

// Keeps both pointers without copying, so the page and the row list must outlive the model's use
// of them or be replaced by another call. FColumns maps view columns to report columns: with
// columns 0 and 2 visible and 1 hidden it becomes {0, 2}. The details are dropped because they are
// keyed by view row, and a new row list gives those rows other meanings. All of it happens inside
// the reset, so views see no half-changed state.
void TFxnAnalyzerReportModel::SetPage(const TFxnReportPage* aPage,
                                      const std::vector<size_t>* aShown) {
    beginResetModel();
    FPage = aPage;
    FShown = aShown;
    FDetails.clear();
    FColumns.clear();
    FBrokenMark = FxnAnalyzerBrokenMark();
    if (FPage)
        for (size_t c = 0; c < FPage->Columns.size(); ++c)
            if (FPage->Columns[c].Visible) FColumns.push_back(int(c));
    endResetModel();
}

// Images are keyed by column name, not position, so they stay valid across SetPage(). No change
// signal is sent, which is why buildGridPage() calls this before the view gets the model. Passing
// false for isIconOnly doesn't undo an earlier true.
void TFxnAnalyzerReportModel::SetImages(const QString& aColumn, QHash<int, QIcon> anImages,
                                        bool isIconOnly) {
    FImages.insert(aColumn, std::move(anImages));
    if (isIconOnly) FIconOnly.insert(aColumn);
}

// Searches the visible columns alone, so a hidden column gives -1 just as an unknown name or an
// absent page does.
int TFxnAnalyzerReportModel::ViewColumn(const QString& aName) const {
    if (!FPage) return -1;
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FPage->Columns[size_t(FColumns[i])].Name == aName) return int(i);
    return -1;
}

// Turns a view row into the report's own row number, which the logic works with. With FShown = {2,
// 5, 7}, view row 1 gives 5. Detail rows, invalid indexes and rows past the end give -1, so
// callers can pass an index they haven't checked.
int TFxnAnalyzerReportModel::ReportRow(const QModelIndex& anIndex) const {
    if (!anIndex.isValid() || anIndex.internalId() != 0 || !FShown) return -1;
    return anIndex.row() < int(FShown->size()) ? int((*FShown)[size_t(anIndex.row())]) : -1;
}

// An earlier detail of the same row goes first, so the inserted range starts under a childless
// master. An empty detail is not stored: beginInsertRows() needs a last row no smaller than the
// first, and zero rows would give the range 0 to -1.
void TFxnAnalyzerReportModel::SetDetail(int aShownRow, TFxnReportPage aDetail) {
    DropDetail(aShownRow);
    if (aDetail.Rows.empty()) return;
    const QModelIndex parent = index(aShownRow, 0);
    beginInsertRows(parent, 0, int(aDetail.Rows.size()) - 1);
    FDetails.insert(aShownRow, std::move(aDetail));
    endInsertRows();
}

// Does nothing for a row without a detail, so collapsing a row whose detail hasn't arrived is
// harmless. The range is valid because SetDetail() stores no empty detail. The rows are erased
// between the begin and end calls, as Qt's model protocol requires.
void TFxnAnalyzerReportModel::DropDetail(int aShownRow) {
    const auto it = FDetails.find(aShownRow);
    if (it == FDetails.end()) return;
    beginRemoveRows(index(aShownRow, 0), 0, int(it->Rows.size()) - 1);
    FDetails.erase(it);
    endRemoveRows();
}

// The internal id tells the two levels apart: 0 marks a master row, anything else a detail row.
// The row's upper bound isn't checked here; ReportRow() and data() do that, and event() relies on
// it when it builds an index from a message's row number.
QModelIndex TFxnAnalyzerReportModel::index(int aRow, int aColumn,
                                           const QModelIndex& aParent) const {
    if (aRow < 0 || aColumn < 0 || aColumn >= columnCount(aParent)) return {};
    if (!aParent.isValid()) return createIndex(aRow, aColumn, quintptr(0));
    // A detail row has no children, so the tree ends at two levels.
    if (aParent.internalId() != 0) return {};
    // A detail row carries its master's shown row plus one.
    return createIndex(aRow, aColumn, quintptr(aParent.row() + 1));
}

// Undoes the encoding of index(): a detail row with id 4 belongs to view row 3. The parent is
// given in column 0, the column under which rowCount() reports children.
QModelIndex TFxnAnalyzerReportModel::parent(const QModelIndex& anIndex) const {
    if (!anIndex.isValid() || anIndex.internalId() == 0) return {};
    return createIndex(int(anIndex.internalId()) - 1, 0, quintptr(0));
}

// Children exist only under column 0 of a master row, and only once SetDetail() has stored them.
// Until then an expandable keyword counts 0 rows here while hasChildren() already answers true.
int TFxnAnalyzerReportModel::rowCount(const QModelIndex& aParent) const {
    if (!FShown) return 0;
    if (!aParent.isValid()) return int(FShown->size());
    if (aParent.internalId() != 0 || aParent.column() != 0) return 0;
    const auto it = FDetails.constFind(aParent.row());
    return it == FDetails.cend() ? 0 : int(it->Rows.size());
}

// The parent is ignored: detail rows get as many columns as the master grid, and data() leaves
// those they can't fill empty.
int TFxnAnalyzerReportModel::columnCount(const QModelIndex&) const {
    return int(FColumns.size());
}

// Answers from the HasDetail callback rather than from loaded rows, so the expander appears before
// the detail is read, and expanding is what loads it. Without a callback the grid stays flat.
bool TFxnAnalyzerReportModel::hasChildren(const QModelIndex& aParent) const {
    if (!aParent.isValid()) return rowCount() > 0;
    if (aParent.internalId() != 0 || !HasDetail) return false;
    const int row = ReportRow(aParent);
    return row >= 0 && HasDetail(size_t(row));
}

// Serves two sources: a detail row reads the page stored for its master in FDetails, a master row
// reads FPage through FShown for the row and FColumns for the column.
QVariant TFxnAnalyzerReportModel::data(const QModelIndex& anIndex, int aRole) const {
    if (!anIndex.isValid() || !FPage) return {};
    if (anIndex.internalId() != 0) {
        // A detail row: its page's visible columns fill the first view columns.
        const auto it = FDetails.constFind(int(anIndex.internalId()) - 1);
        // Covers an index whose detail has since been dropped or replaced by a shorter one.
        if (it == FDetails.cend() || size_t(anIndex.row()) >= it->Rows.size()) return {};
        // Counts visible detail columns only. If column 0 is hidden and columns 1 and 2 are
        // visible, view column 0 shows column 1 and view column 1 shows column 2; a view column
        // beyond them falls through to an empty value.
        int shown = -1;
        for (size_t c = 0; c < it->Columns.size(); ++c) {
            if (!it->Columns[c].Visible) continue;
            if (++shown == anIndex.column() &&
                (aRole == Qt::DisplayRole || aRole == Qt::AccessibleTextRole))
                return it->DisplayText(size_t(anIndex.row()), c);
        }
        return {};
    }
    const int row = ReportRow(anIndex);
    if (row < 0) return {};
    // With FColumns = {0, 2}, view column 1 reads report column 2. From here on the row and the
    // column are both the report's own numbers.
    const size_t column = size_t(FColumns[size_t(anIndex.column())]);
    const TFxnReportColumn& col = FPage->Columns[column];
    switch (aRole) {
        case Qt::DisplayRole:
            // The text is withheld from the cell alone; the tooltip and the accessible text below
            // still give it, so the meaning of an icon can be read.
            if (FIconOnly.contains(col.Name)) return {};
            return FPage->DisplayText(size_t(row), column);
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole:
            return FPage->DisplayText(size_t(row), column);
        case Qt::DecorationRole:
            // The cell's number is the key into the images set for this column. A column or a key
            // without an image yields a null icon, which draws nothing.
            if (col.Type == TFxnReportCellType::ctImage)
                return FImages.value(col.Name).value(FPage->Rows[size_t(row)][column].toInt());
            return {};
        case Qt::ForegroundRole:
            // Compares the raw cell value, not its display text, with the mark taken in SetPage(),
            // so painting a cell doesn't have to fetch the mark again.
            if (FPage->Rows[size_t(row)][column].toString() == FBrokenMark) return QColor(Qt::red);
            return {};
        default:
            return {};
    }
}

// Sections are view columns and go through FColumns as the cells do. Vertical headers, an absent
// page and sections out of range get nothing.
QVariant TFxnAnalyzerReportModel::headerData(int aSection, Qt::Orientation anOrientation,
                                             int aRole) const {
    if (anOrientation != Qt::Horizontal || !FPage || aSection < 0 ||
        aSection >= int(FColumns.size()))
        return {};
    if (aRole == Qt::DisplayRole || aRole == Qt::AccessibleTextRole)
        return FPage->Columns[size_t(FColumns[size_t(aSection)])].Caption;
    return {};
}

// ---- What the window does for its logic ---------------------------------------------------

class TwinAnalyzer::Host : public IFxnAnalyzerWindowHost {
public:
    explicit Host(TwinAnalyzer& aWindow) : FWindow(aWindow) {}
    // Without a notification service the answer is false, the same as No, so a caller doesn't go
    // ahead unasked. Any result other than Yes counts as a refusal.
    bool Ask(const QString& aText, bool isWarning) override {
        IFxnCliServiceUserNotification* n = notification();
        return n && n->NotifyUser(aText,
                                  isWarning ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation,
                                  {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, -1) == mrYes;
    }
    // Without a notification service the message is dropped silently.
    void Tell(const QString& aText, bool isError) override {
        if (IFxnCliServiceUserNotification* n = notification())
            n->NotifyUser(aText, isError ? TMsgDlgType::mtError : TMsgDlgType::mtInformation,
                          {TMsgDlgBtn::mbOK}, -1);
    }
    // The actions are updated first, so the enabled test reflects the present state and not that
    // of the last refresh. An unknown name or a disabled action is skipped without a message, so
    // the caller can't tell from here whether the command ran.
    void RunCommand(const QString& aName) override {
        TmodGeneral* general = TmodGeneral::Instance();
        QAction* a = general ? general->Actions().action(aName) : nullptr;
        if (!a) return;
        general->UpdateActions();
        if (a->isEnabled()) a->trigger();
    }
    // Uses hide(), not close(): closeEvent() isn't run, so the results of the analysis stay in
    // place for ShowWindow().
    void HideWindow() override { FWindow.hide(); }
    void ShowWindow() override { FWindow.ShowAndFocus(); }
    void SaveFrameContent() override {
        if (IFxnCliImplementsFramesSupport* f = currentFrameSupport()) f->SaveContentToDb(false);
    }
    void UpdateFrameContent() override {
        if (IFxnCliImplementsFramesSupport* f = currentFrameSupport()) f->UpdateContent();
    }
    // The kind decides which fields are read: a range and a snippet use SelStart and SelLength, a
    // caret uses LinearPos, a topic and a keyword need just the id. A new kind needs its own case
    // here, or it is silently ignored. Without a connection nothing happens.
    void GoTo(const TFxnAnalyzerTarget& aPlace) override {
        TmodDataConnection* c = TmodDataConnection::Instance();
        if (!c) return;
        using K = TFxnAnalyzerTarget;
        switch (aPlace.Kind) {
            case K::pkRange:
                c->UI().SetCurrentTopicAndSelect(aPlace.Id, aPlace.SelStart, aPlace.SelLength);
                break;
            case K::pkCaret:
                c->UI().SetCurrentTopicAndPlaceCursor(aPlace.Id, aPlace.LinearPos);
                break;
            case K::pkTopic:
                c->UI().SetCurrentTopic(aPlace.Id);
                break;
            case K::pkSnippet:
                c->UI().EditSnippetContent(aPlace.Id, aPlace.SelStart, aPlace.SelLength);
                break;
            case K::pkKeyword:
                c->UI().SetCurrentKeyword(aPlace.Id);
                break;
            case K::pkNothing:
                break;
        }
    }
    bool MergeItems(const QStringList& anIds) override;
    void Progress(int aPosition, int aMax) override {
        // The bar repaints at once on each new value, and one paint costs more than walking a
        // topic: it moves by whole hundredths, at most every kProgressPaintMs.
        const int max = std::max(aMax, 0);
        // A negative maximum has been raised to 0 above, since std::clamp needs a lower bound no
        // greater than the upper one.
        const int value = std::clamp(aPosition, 0, max);
        // With a maximum of 250, positions 5 and 7 both give step 2, so the bar stays put between
        // them. The product is taken in 64 bits because a position above about 21 million times
        // 100 would overflow an int. A maximum of 0 skips the division.
        const int step = max > 0 ? int(qint64(value) * 100 / max) : 0;
        // Position 0, or the first call after a finished run, starts a new run. The maximum is set
        // only here, so one run must keep the same aMax throughout.
        if (aPosition == 0 || !FShown.isValid()) {
            FStep = step;
            FShown.start();
            FWindow.pbProgress->setMaximum(max);
            FWindow.pbProgress->setValue(value);
        } else if (step != FStep && FShown.hasExpired(kProgressPaintMs)) {
            // Both conditions have to hold: a new hundredth within 250 ms of the last move is
            // passed over, and a later call shows whatever value has been reached by then. FStep
            // holds the step last drawn, not the one last reported.
            FStep = step;
            FShown.start();
            FWindow.pbProgress->setValue(value);
        }
        // Only position 0 brings the bar up; a run that begins at a higher position sets its value
        // but leaves the bar hidden.
        if (aPosition == 0) FWindow.pbProgress->setVisible(true);
        // Reaching the maximum hides the bar, even if the last value wasn't drawn. Invalidating
        // the timer makes the next call start a new run. An empty run, position 0 of 0, shows the
        // bar and hides it again in the same call.
        if (aPosition >= aMax) {
            FWindow.pbProgress->setVisible(false);
            FShown.invalidate();
        }
    }

private:
    TwinAnalyzer& FWindow;
    int FStep = 0;         // the hundredths the bar shows
    QElapsedTimer FShown;  // since the bar last moved; invalid between runs
};

// ---- The window ---------------------------------------------------------------------------

TwinAnalyzer::TwinAnalyzer()
    : TFxnForm(nullptr),
      FHost(std::make_unique<Host>(*this)),
      FLogic(std::make_unique<TFxnAnalyzerWindowLogic>(*FHost, FxnAnalyzerConnectionProject())),
      FActions(std::make_unique<ui::ActionRegistry>(this)) {
    setObjectName(QStringLiteral("winAnalyzer"));
    setWindowTitle(FxnTr("Project analyzer"));
    // Its own taskbar entry, above the main window.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    Header = new ui::DialogHeader(
        this, FxnTr("Analyze a Folionix project"),
        FxnTr("Review various project properties and topic contents from a single place."),
        shell::FxnImageListIcon(TFxnImageListKind::Large, kHeaderImage));
    root->addWidget(Header);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    galReports = new QListWidget(this);
    galReports->setObjectName(QStringLiteral("galReports"));
    galReports->setAccessibleName(FxnTr("Reports"));
    galReports->setIconSize(QSize(32, 32));
    galReports->setFixedWidth(230);
    galReports->setWordWrap(true);
    galReports->setSpacing(1);
    // The delegate is parented to the list because setItemDelegate() doesn't take ownership.
    galReports->setItemDelegate(new TFxnAnalyzerGalleryDelegate(galReports));
    for (const GalleryItem& g : kGallery) {
        auto* item = new QListWidgetItem(
            shell::FxnImageListIcon(TFxnImageListKind::Large, g.Image),
            FxnTr(g.Caption) + QLatin1Char('\n') + FxnTr(g.Description), galReports);
        item->setData(Qt::AccessibleTextRole, FxnTr(g.Caption));
        item->setToolTip(FxnTr(g.Description));
    }
    body->addWidget(galReports);
    pcReports = new QStackedWidget(this);
    pcReports->setObjectName(QStringLiteral("pcReports"));
    body->addWidget(pcReports, 1);
    root->addLayout(body, 1);

    // The general page and the chart must be added first: ShowPage() addresses them by the fixed
    // stack positions 0 and 1, whereas the grid pages are looked up by widget.
    buildGeneralPages();
    buildGridPage(P::apHyperlinks, QStringLiteral("Caption"), true);
    buildGridPage(P::apAnchors, QStringLiteral("Name"), true);
    buildGridPage(P::apLibraryItems, QStringLiteral("Caption"), true);
    buildGridPage(P::apKeywords, QStringLiteral("Caption"), true);
    buildGridPage(P::apConditions, QStringLiteral("Operation"), false);
    buildGridPage(P::apSpelling, QStringLiteral("Misspelled word"), true);
    // Has to follow the grid pages, because each tool is put on a toolbar and a page widget that
    // buildGridPage() creates.
    buildActions();

    buildFooter(root);

    // The row is -1 when the list has no current item. The connection is made once all pages
    // exist, since ShowPage() looks them up.
    connect(galReports, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) ShowPage(kGallery[row].Page);
    });
    connect(btnAnalyze, &QPushButton::clicked, this, [this] { Analyze(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });

    auto& locator = container::ServiceLocator::global();
    // The callback captures this window, so the destructor has to remove it through the handler
    // kept here. A hidden window is left alone.
    if (locator.isRegistered<IFxnCliServiceEvents>())
        FBeforeCloseHandler =
            locator.resolve<IFxnCliServiceEvents>().OnBeforeProjectClose().Add([this] {
                if (isVisible()) close();
            });
    // The scroll bars and headers are drawn in pieces (see TFxnAnalyzerBandedStyle).
    auto* pieces = new TFxnAnalyzerBandedStyle;
    // setStyle() doesn't take ownership, so the window becomes the parent and one style object
    // serves all bars and headers. The search for children below finds those that exist by now; a
    // grid built later would need the style set on it separately.
    pieces->setParent(this);
    for (QScrollBar* bar : findChildren<QScrollBar*>()) bar->setStyle(pieces);
    for (QHeaderView* header : findChildren<QHeaderView*>()) header->setStyle(pieces);
    // Fills the general page from the logic before any analysis has been run, so the window
    // doesn't open empty.
    showGeneral();
    ShowPage(P::apGeneral);
    resize(1000, 700);
    setMinimumSize(805, 581);
    KeepFormSize();
}

// The first two pages: the general information and the chart of the topics.
void TwinAnalyzer::buildGeneralPages() {
    // General information: a read-only two-column view, categories in bold.
    vgGeneral = new QTreeWidget(pcReports);
    vgGeneral->setObjectName(QStringLiteral("vgGeneral"));
    vgGeneral->setAccessibleName(FxnTr("General information"));
    vgGeneral->setColumnCount(2);
    vgGeneral->setHeaderHidden(true);
    vgGeneral->setRootIsDecorated(false);
    // Stops the user from collapsing a category; expandAll() in showGeneral() still works. With
    // the root decoration off as well, there is no arrow to click.
    vgGeneral->setItemsExpandable(false);
    vgGeneral->setColumnWidth(0, 250);
    vgGeneral->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Drawn as the grids' cells are, from texts shaped once: the style's own delegate lays each
    // text out anew at every paint.
    vgGeneral->setItemDelegate(new TFxnAnalyzerCellDelegate(vgGeneral));
    pcReports->addWidget(vgGeneral);

    // The chart, disabled until a run.
    auto* chartScroll = new QScrollArea(pcReports);
    chartScroll->setObjectName(QStringLiteral("tabCharts"));
    // Created without a parent; setWidget() below hands it to the scroll area, which owns it from
    // then on.
    chtTopics = new ui::OrgChart;
    chtTopics->setObjectName(QStringLiteral("chtTopics"));
    chtTopics->setAccessibleName(FxnTr("Charts"));
    chtTopics->SetFields({QStringLiteral("idtopics"), QStringLiteral("idparent"),
                          QStringLiteral("order"), QStringLiteral("caption"),
                          QStringLiteral("iconindex")});
    chtTopics->SetImages(shell::FxnImageListIcons(TFxnImageListKind::Topics));
    chtTopics->SetDepthColors(
        std::vector<QColor>(std::begin(kDepthColors), std::end(kDepthColors)));
    // The tests go from strongest to weakest: the root gets the project icon whatever its own
    // image, then an image of 0 or more wins, then a childless node is a page. What is left is a
    // folder, so a node with image -1 and two children shows the closed icon while collapsed and
    // the open one when expanded.
    chtTopics->ImageOf = [](const ui::OrgChartNode& n) {
        if (!n.ParentNode) return shell::kTopicIconProject;
        if (n.Image >= 0) return n.Image;
        if (n.Children.empty()) return shell::kTopicIconPage;
        return n.Expanded ? shell::kTopicIconOpen : shell::kTopicIconClosed;
    };
    chtTopics->setEnabled(false);
    chartScroll->setWidget(chtTopics);
    // The chart keeps its own size and the area scrolls over it, instead of stretching the chart
    // to the viewport.
    chartScroll->setWidgetResizable(false);
    pcReports->addWidget(chartScroll);
}

// The footer: Analyze, Export, the progress, Close.
void TwinAnalyzer::buildFooter(QVBoxLayout* aRoot) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    aRoot->addWidget(line);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 8, 10, 8);
    // The logic words the caption; showResults() reads it again after each run or command, as it
    // can change.
    btnAnalyze = new QPushButton(FLogic->AnalyzeCaption(), this);
    btnAnalyze->setObjectName(QStringLiteral("btnAnalyze"));
    btnAnalyze->setIcon(shell::FxnActionIcon(211));
    btnExport = new QToolButton(this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setText(FxnTr("Export"));
    btnExport->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnExport->setPopupMode(QToolButton::InstantPopup);
    auto* exportMenu = new QMenu(btnExport);
    exportMenu->addSection(FxnTr("Current page"));
    QAction* pagePdf = exportMenu->addAction(FxnTr("Print / Export page to PDF..."));
    QAction* pageXlsx = exportMenu->addAction(FxnTr("Export page to Excel"));
    exportMenu->addSection(FxnTr("All pages"));
    QAction* allPdf = exportMenu->addAction(FxnTr("Print / Export all to PDF..."));
    QAction* allXlsx = exportMenu->addAction(FxnTr("Export all to Excel"));
    pageXlsx->setObjectName(QStringLiteral("actnExportPageExcel"));
    allXlsx->setObjectName(QStringLiteral("actnExportAllExcel"));
    pagePdf->setObjectName(QStringLiteral("actnExportPagePdf"));
    allPdf->setObjectName(QStringLiteral("actnExportAllPdf"));
    // The lambdas read FCurrentPage when the entry is clicked, not when the menu is built, so the
    // preview gets the page on display at that moment.
    connect(pagePdf, &QAction::triggered, this,
            [this] { FxnShowAnalyzerPreview(*this, *FLogic, chtTopics, false, FCurrentPage); });
    connect(allPdf, &QAction::triggered, this,
            [this] { FxnShowAnalyzerPreview(*this, *FLogic, chtTopics, true, FCurrentPage); });
    // Set each time the menu opens, because the current page changes between openings. The chart
    // can't go to a worksheet by itself, while the PDF entry stays available for it.
    connect(exportMenu, &QMenu::aboutToShow, this,
            [this, pageXlsx] { pageXlsx->setEnabled(FCurrentPage != P::apCharts); });
    connect(pageXlsx, &QAction::triggered, this, [this] { exportWorkbook(false); });
    connect(allXlsx, &QAction::triggered, this, [this] { exportWorkbook(true); });
    btnExport->setMenu(exportMenu);
    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setAccessibleName(FxnTr("Progress"));
    pbProgress->setTextVisible(false);
    pbProgress->setVisible(false);
    btnClose = new QPushButton(FxnTr("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Keeps Close from becoming the dialog's default button, so Enter doesn't close the window and
    // throw its results away.
    btnClose->setAutoDefault(false);
    footer->addWidget(btnAnalyze);
    footer->addWidget(btnExport);
    footer->addWidget(pbProgress, 1);
    // A hidden progress bar takes no room, and this spacer then fills the gap and holds Close at
    // the right edge. While the bar is visible its stretch of 1 wins over the spacer's 0.
    footer->addStretch(0);
    footer->addWidget(btnClose);
    aRoot->addLayout(footer);
}

// The service is looked up again, as it may have been unregistered since the constructor. If it is
// still there, the callback has to go, or closing a project would call into a freed window.
TwinAnalyzer::~TwinAnalyzer() {
    auto& locator = container::ServiceLocator::global();
    if (FBeforeCloseHandler && locator.isRegistered<IFxnCliServiceEvents>())
        locator.resolve<IFxnCliServiceEvents>().OnBeforeProjectClose().Remove(FBeforeCloseHandler);
    // The grids let go of the pages before the logic frees them: a window freed while it shows
    // a run is hidden only afterwards, and hiding lays its headers out from their models.
    for (GridPage& g : FGrids)
        if (g.Model) g.Model->SetPage(nullptr, nullptr);
    // Freed by hand while FHost, which the logic was given as a reference, is still alive, and
    // before the base class takes down the child views.
    FLogic.reset();
}

// Builds one grid page and fills its slot in FGrids; meant to be called once per page. The slots
// of the general page and the chart are never filled, so their pointers are what selectedRows(),
// focusedRow() and refreshGrid() test for. The order inside matters: images, then the model on the
// view, then the page, then what depends on either.
void TwinAnalyzer::buildGridPage(P aPage, const QString& aSearchColumn, bool aMulti) {
    GridPage& g = FGrids[size_t(aPage)];
    g.Page = new QWidget(pcReports);
    g.Page->setObjectName(QStringLiteral("tab") + galleryCaption(aPage).remove(u' '));
    auto* layout = new QVBoxLayout(g.Page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    g.Bar = new QToolBar(g.Page);
    g.Bar->setObjectName(QStringLiteral("bar") + galleryCaption(aPage).remove(u' '));
    g.Bar->setAccessibleName(galleryCaption(aPage));
    g.Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    g.Bar->setMovable(false);
    layout->addWidget(g.Bar);
    auto* view = new ReportView(g.Page);
    g.View = view;
    g.View->setObjectName(QStringLiteral("grid") + galleryCaption(aPage).remove(u' '));
    g.View->setAccessibleName(galleryCaption(aPage));
    // Keywords alone have a second level, so the other grids don't reserve room for expanders.
    g.View->setRootIsDecorated(aPage == P::apKeywords);
    // Lets the tree measure one row and use that height for all of them. It holds because the cell
    // delegate draws one line a row.
    g.View->setUniformRowHeights(true);
    g.View->setItemDelegate(new TFxnAnalyzerCellDelegate(g.View));
    g.View->setAlternatingRowColors(true);
    g.View->setSelectionBehavior(QAbstractItemView::SelectRows);
    g.View->setSelectionMode(aMulti ? QAbstractItemView::ExtendedSelection
                                    : QAbstractItemView::SingleSelection);
    g.View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g.View->setContextMenuPolicy(Qt::CustomContextMenu);
    g.View->header()->setStretchLastSection(true);
    // Fitting the columns reads a sample of rows around the visible ones, not every row.
    g.View->header()->setResizeContentsPrecision(kColumnFitRows);
    g.Model = new TFxnAnalyzerReportModel(g.View);
    QHash<int, QIcon> linkKinds{{0, shell::FxnImageListIcon(TFxnImageListKind::Small, 21)},
                                {1, shell::FxnImageListIcon(TFxnImageListKind::Small, 131)},
                                {2, shell::FxnImageListIcon(TFxnImageListKind::Small, 31)},
                                {3, shell::FxnImageListIcon(TFxnImageListKind::Small, 130)}};
    // The link kind is shown by icon alone: the last argument takes its text out of the cell and
    // leaves it in the tooltip.
    if (aPage == P::apHyperlinks) g.Model->SetImages(QStringLiteral("Kind"), linkKinds, true);
    if (aPage == P::apLibraryItems) {
        // The keys 1 to 11 share a single picture; a kind outside that range gets no icon.
        QHash<int, QIcon> kinds;
        for (int k = 1; k <= 11; ++k)
            kinds.insert(k, shell::FxnImageListIcon(TFxnImageListKind::Small,
                                                    shell::kLargeImageLibraryItem));
        g.Model->SetImages(QStringLiteral("Kind"), kinds);
    }
    if (aPage == P::apKeywords) {
        // The argument is a report row, already translated by hasChildren(). The count is read
        // from the logic at each call, so the expander follows a later analysis without being set
        // again.
        g.Model->HasDetail = [this](size_t aRow) {
            return FLogic->Report(P::apKeywords)
                       .Cell(aRow, QStringLiteral("Associated topics"))
                       .toInt() > 0;
        };
        // Expanding asks for the linked topics by a message to the window itself; collapsing
        // drops them, so the next expansion reads them again.
        connect(g.View, &QTreeView::expanded, this, [this](const QModelIndex& anIndex) {
            // Ignores detail rows, which have no second level of their own.
            if (anIndex.parent().isValid()) return;
            // Posted rather than called, so the rows are inserted after the view has finished
            // expanding, not in the middle of its signal. The message carries the view row, which
            // event() translates and checks on arrival. Qt's queue takes over the event object and
            // deletes it.
            QCoreApplication::postEvent(
                this,
                new TFxnBroadcastEvent(CMsg_Analyzer_SecondLevelGridRequired, anIndex.row(), 0));
        });
        connect(g.View, &QTreeView::collapsed, this, [this](const QModelIndex& anIndex) {
            FGrids[size_t(P::apKeywords)].Model->DropDetail(anIndex.row());
        });
    }
    // setModel() gives the view a new selection model, so the selectionChanged connection further
    // down must come after this line.
    g.View->setModel(g.Model);
    g.Model->SetPage(&FLogic->Report(aPage), &FLogic->ShownRows(aPage));
    // ViewColumn() needs the page set just before. A search column that is hidden or absent gives
    // -1, which becomes column 0.
    view->SearchColumn = std::max(0, g.Model->ViewColumn(aSearchColumn));
    layout->addWidget(g.View, 1);
    // The line under a filtered grid, naming its criteria, with a button that clears them.
    g.FilterBox = new QWidget(g.Page);
    auto* filterLayout = new QHBoxLayout(g.FilterBox);
    filterLayout->setContentsMargins(4, 0, 4, 2);
    g.FilterText = new QLabel(g.FilterBox);
    g.FilterText->setObjectName(QStringLiteral("lblFilter"));
    auto* clear = new QToolButton(g.FilterBox);
    clear->setText(FxnTr("Clear filter"));
    clear->setAccessibleName(FxnTr("Clear filter"));
    filterLayout->addWidget(g.FilterText, 1);
    filterLayout->addWidget(clear);
    g.FilterBox->setVisible(false);
    layout->addWidget(g.FilterBox);
    // The logic drops the criteria first; refreshGrid() then shows its row list and hides this
    // line.
    connect(clear, &QToolButton::clicked, this, [this, aPage] {
        FLogic->ClearFilter(aPage);
        refreshGrid(aPage);
    });
    connect(g.View, &QTreeView::doubleClicked, this, [this, aPage](const QModelIndex& anIndex) {
        // A double click on a keyword is left to the tree, which expands or collapses the row.
        if (aPage == P::apKeywords) return;
        // The logic expects report rows, and in a filtered grid those differ from view rows.
        const int row = FGrids[size_t(aPage)].Model->ReportRow(anIndex);
        if (row >= 0) FLogic->Locate(aPage, size_t(row));
    });
    // A scroll area reports this position in viewport coordinates, so the viewport does the
    // mapping; mapping from the view itself would be off by the header's height.
    connect(g.View, &QTreeView::customContextMenuRequested, this, [this, aPage](const QPoint& at) {
        PopupMenu()->exec(FGrids[size_t(aPage)].View->viewport()->mapToGlobal(at));
    });
    // The action registry is the connection's context object, so the connection ends with it.
    // Views that change their selection while the window is being torn down then don't call a
    // freed registry.
    connect(g.View->selectionModel(), &QItemSelectionModel::selectionChanged, FActions.get(),
            [this] { FActions->updateAll(); });
    pcReports->addWidget(g.Page);
}

void TwinAnalyzer::buildActions() {
    // The table is walked once, and each row is compared only with the one before it, so the rows
    // of one page must be adjacent and those of one group must follow each other. Groups 0, 0, 1
    // on one page give a single separator, before the third tool.
    int lastGroup = -1;
    P lastPage = P::apGeneral;
    for (const TFxnAnalyzerToolRow& row : FxnAnalyzerToolRows()) {
        const P page = row.Page;
        GridPage& g = FGrids[size_t(page)];
        ui::ActionSpec spec;
        spec.name = QLatin1String(row.Name);
        spec.category = galleryCaption(page);
        spec.caption = FxnTr(row.Caption);
        // A null shortcut means the tool has none; QLatin1String isn't built from it then.
        if (row.Shortcut) spec.shortcuts = {QKeySequence(QLatin1String(row.Shortcut))};
        const QString name = spec.name;
        QAction* a = FActions->add(
            spec, [this, page, name] { runTool(page, name); },
            [this, page, enabled = row.Enabled](ui::ActionState& s) {
                const int selected = int(selectedRows(page).size());
                // A tool without a predicate is enabled at all times. The others are judged by the
                // logic from the number of selected report rows, which is why each selection
                // change updates the actions.
                s.enabled = !enabled || enabled(FLogic->ToolState(page, selected));
            });
        // Ctrl+Delete acts on its own page only.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // With this shortcut context the keys work only through a widget that holds the action.
        // Adding it to the page makes that the whole page, grid included, rather than the toolbar
        // alone.
        g.Page->addAction(a);
        // The first tool of a page gets no separator, as nothing stands before it on that bar.
        if (page == lastPage && row.Group != lastGroup) g.Bar->addSeparator();
        // Puts the label before the first filter tool of a group. The toolbar wraps a plain widget
        // in a QWidgetAction, which is how PopupMenu() recognises the label and leaves it out.
        if (row.Filter >= 0 && (page != lastPage || row.Group != lastGroup))
            g.Bar->addWidget(new QLabel(FxnTr("Filter:") + QLatin1Char(' '), g.Bar));
        g.Bar->addAction(a);
        lastPage = page;
        lastGroup = row.Group;
    }
    FActions->updateAll();
}

// Returns the same menu object at each call with its contents replaced, so a caller shouldn't hold
// on to its entries. The general page and the chart have no toolbar and give an empty menu.
QMenu* TwinAnalyzer::PopupMenu() {
    // A copy of the current toolbar's entries, made each time it opens.
    if (!FPopup) FPopup = new QMenu(this);
    FPopup->clear();
    if (QToolBar* bar = Bar(FCurrentPage)) {
        FActions->updateAll();
        // The entries are the toolbar's own actions, so enabled state and effect are shared.
        // Clearing the menu doesn't delete them, since the registry owns them; the separators
        // belong to the menu and do go.
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                FPopup->addSeparator();
            else if (!qobject_cast<QWidgetAction*>(a))
                FPopup->addAction(a);
        }
    }
    return FPopup;
}

// Null for the general page and the chart, which have no grid; the same holds for the three
// getters below.
QTreeView* TwinAnalyzer::Grid(P aPage) const {
    return FGrids[size_t(aPage)].View;
}
TFxnAnalyzerReportModel* TwinAnalyzer::Model(P aPage) const {
    return FGrids[size_t(aPage)].Model;
}
QToolBar* TwinAnalyzer::Bar(P aPage) const {
    return FGrids[size_t(aPage)].Bar;
}
QLabel* TwinAnalyzer::FilterLine(P aPage) const {
    return FGrids[size_t(aPage)].FilterText;
}

// Gives report rows, not view rows, ready for the logic. Selected detail rows translate to -1 and
// are left out, so choosing a linked topic doesn't count as choosing its keyword. A page without a
// grid gives an empty list.
std::vector<size_t> TwinAnalyzer::selectedRows(P aPage) const {
    std::vector<size_t> rows;
    const GridPage& g = FGrids[size_t(aPage)];
    if (!g.View) return rows;
    for (const QModelIndex& i : g.View->selectionModel()->selectedRows()) {
        const int row = g.Model->ReportRow(i);
        if (row >= 0) rows.push_back(size_t(row));
    }
    return rows;
}

int TwinAnalyzer::focusedRow(P aPage) const {
    const GridPage& g = FGrids[size_t(aPage)];
    QModelIndex current = g.View ? g.View->currentIndex() : QModelIndex();
    // A detail row stands for its keyword: with the focus on a linked topic, the tool acts on the
    // keyword above it.
    if (current.parent().isValid()) current = current.parent();
    return g.Model ? g.Model->ReportRow(current) : -1;
}

// The selection and the focus are turned into report rows before the command runs, because showing
// the results resets the models and the views lose both. Execute() returns the report rows to
// select afterwards; an empty list leaves nothing selected by this method.
void TwinAnalyzer::runTool(P aPage, const QString& aName) {
    const std::vector<size_t> select =
        FLogic->Execute(aPage, aName, selectedRows(aPage), focusedRow(aPage));
    // A command may have run the analysis again: every page is shown anew.
    showResults();
    if (!select.empty()) {
        // The rows the command found, selected in the view's order.
        GridPage& g = FGrids[size_t(aPage)];
        // Runs over the shown rows, so a found row that the filter hides is skipped. With shown =
        // {4, 1, 9} and select = {9, 4}, view rows 0 and 2 are selected, each over its full width.
        // This must follow showResults(), whose model reset would clear it again.
        QItemSelection selection;
        const std::vector<size_t>& shown = FLogic->ShownRows(aPage);
        for (size_t s = 0; s < shown.size(); ++s)
            if (std::find(select.begin(), select.end(), shown[s]) != select.end())
                selection.select(g.Model->index(int(s), 0),
                                 g.Model->index(int(s), g.Model->columnCount() - 1));
        g.View->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    FActions->updateAll();
}

void TwinAnalyzer::refreshGrid(P aPage) {
    GridPage& g = FGrids[size_t(aPage)];
    if (!g.View) return;
    // Keep the focused report row when it stays shown.
    const int focused = focusedRow(aPage);
    // Resets the model even when the pointers are the ones it already has, since the rows behind
    // them may have changed. Loaded keyword details and the expanded state are lost with it.
    g.Model->SetPage(&FLogic->Report(aPage), &FLogic->ShownRows(aPage));
    const QString filter = FLogic->FilterText(aPage);
    g.FilterText->setText(filter);
    g.FilterBox->setVisible(!filter.isEmpty());
    if (focused >= 0) {
        const std::vector<size_t>& shown = FLogic->ShownRows(aPage);
        const auto it = std::find(shown.begin(), shown.end(), size_t(focused));
        if (it != shown.end()) g.View->setCurrentIndex(g.Model->index(int(it - shown.begin()), 0));
    }
    // Done after the new rows are in, as the widths come from their contents; the precision set in
    // buildGridPage() limits how many rows are measured.
    g.View->header()->resizeSections(QHeaderView::ResizeToContents);
    // The link kind's icons take little room, but its caption is shown whole.
    if (aPage == P::apHyperlinks)
        g.View->header()->resizeSection(0, std::max(28, g.View->header()->sectionSizeHint(0)));
}

// Rebuilds the whole tree from a flat two-column page: a category row gathers the rows after it
// until the next category. Rows before the first category go to the top level.
void TwinAnalyzer::showGeneral() {
    vgGeneral->clear();
    QTreeWidgetItem* category = nullptr;
    const TFxnReportPage page = FLogic->General().Page();
    for (size_t r = 0; r < page.Rows.size(); ++r) {
        const QString caption = page.Rows[r][0].toString();
        const QString value = page.Rows[r][1].toString();
        // An empty value is the only mark of a category, so a property has to arrive with some
        // text in its value or it would start a category of its own.
        if (value.isEmpty()) {
            // A category row.
            category = new QTreeWidgetItem(vgGeneral, {caption});
            QFont bold = category->font(0);
            bold.setBold(true);
            category->setFont(0, bold);
            // Works only for an item already in the tree, which it is because it was created with
            // the tree as its parent.
            category->setFirstColumnSpanned(true);
            continue;
        }
        auto* item = category ? new QTreeWidgetItem(category, {caption, value})
                              : new QTreeWidgetItem(vgGeneral, {caption, value});
        item->setData(0, Qt::AccessibleTextRole, caption + QStringLiteral(": ") + value);
    }
    // New items start collapsed and the user can't open them, so this has to run after every fill.
    vgGeneral->expandAll();
}

// Brings everything but the chart in line with the logic, and is called after a run, a tool and a
// close alike. The chart is bound separately in Analyze() and clearResults().
void TwinAnalyzer::showResults() {
    showGeneral();
    btnAnalyze->setText(FLogic->AnalyzeCaption());
    // Also what turns the button on again after Analyze() has disabled it.
    btnAnalyze->setEnabled(FLogic->AnalyzeEnabled());
    for (P p : {P::apHyperlinks, P::apAnchors, P::apLibraryItems, P::apKeywords, P::apConditions,
                P::apSpelling})
        refreshGrid(p);
    FActions->updateAll();
}

void TwinAnalyzer::Analyze() {
    // Keeps a click from starting a second run while this one is going.
    btnAnalyze->setEnabled(false);
    const bool ok = FLogic->Analyze();
    // A run that didn't succeed leaves the chart as it was; the grids are shown anew in both
    // cases. Without a connection the chart is bound to nothing.
    if (ok) {
        TmodDataConnection* c = TmodDataConnection::Instance();
        chtTopics->Bind(c ? &c->DoGetTable_UI(QStringLiteral("topics")) : nullptr);
        chtTopics->setEnabled(true);
    }
    showResults();
}

// The logic drops its results first, and showResults() then makes the models read what is left.
// Ending on the general page means the window reopens there.
void TwinAnalyzer::clearResults() {
    FLogic->Closed();
    // The views let go of the pages before anything lays them out again.
    showResults();
    chtTopics->Bind(nullptr);
    chtTopics->setEnabled(false);
    if (FGrids[size_t(P::apKeywords)].View) FGrids[size_t(P::apKeywords)].View->collapseAll();
    ShowPage(P::apGeneral);
}

// The one place where the current page changes: the gallery, the constructor, a reopening and a
// close all come through here, so the stack, the gallery's highlight and the tools stay in step.
void TwinAnalyzer::ShowPage(P aPage) {
    FCurrentPage = aPage;
    int index = 0;
    switch (aPage) {
        case P::apGeneral:
            index = 0;
            break;
        case P::apCharts:
            index = 1;
            break;
        default:
            index = pcReports->indexOf(FGrids[size_t(aPage)].Page);
    }
    pcReports->setCurrentIndex(index);
    // Showing a page queues its layout and a later repaint of each of its widgets. Laying it
    // out and marking them now lets the next paint draw the page once: the chart's scroll area
    // otherwise fits its scroll bars only when the queue is read, and the chart is drawn again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Layout goes first because it can move widgets and queue further updates, which this call
    // then delivers. A null receiver means every object with such events waiting, not just this
    // window's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    const int item = int(aPage);
    if (galReports->currentRow() != item) {
        // Without the blocker the changed row would signal back into ShowPage(). When the call
        // came from the gallery itself, the row already matches and this is skipped.
        const QSignalBlocker block(galReports);
        galReports->setCurrentRow(item);
    }
    FActions->updateAll();
}

// show() alone doesn't bring forward a window that is already visible, so it is also raised and
// given the focus.
void TwinAnalyzer::ShowAndFocus() {
    show();
    raise();
    activateWindow();
}

void TwinAnalyzer::onShow() {
    FLogic->Shown();
    ShowPage(P::apGeneral);
}

void TwinAnalyzer::closeEvent(QCloseEvent* event) {
    // Closing hides the window; its results go with it.
    auto& locator = container::ServiceLocator::global();
    // The size is saved while the window is still on screen; without registered settings it isn't
    // kept.
    if (locator.isRegistered<IFxnCliOptionsSettings>())
        locator.resolve<IFxnCliOptionsSettings>().FormSizeSave(this);
    event->accept();
    // Hidden before its results are cleared, so the user doesn't watch the pages empty. The object
    // itself survives and can be shown again.
    hide();
    clearResults();
}

// Escape reaches a dialog as reject(), which by default just hides it. Going through close() runs
// closeEvent(), so the size is saved and the results are cleared this way as well. closeEvent()
// must not in turn call QDialog's version, which calls reject().
void TwinAnalyzer::reject() {
    close();
}

// Receives the message posted when a keyword is expanded and loads its linked topics; everything
// else goes to the base class.
bool TwinAnalyzer::event(QEvent* event) {
    if (event->type() == TFxnBroadcastEvent::EventType()) {
        const auto* m = static_cast<TFxnBroadcastEvent*>(event);
        if (m->Msg == CMsg_Analyzer_SecondLevelGridRequired) {
            GridPage& g = FGrids[size_t(P::apKeywords)];
            // A view row, valid when the message was posted. The grid may have been filtered or
            // emptied since, so it is checked through ReportRow() before use.
            const int shownRow = int(m->WParam);
            const QModelIndex master = g.Model->index(shownRow, 0);
            const int row = g.Model->ReportRow(master);
            if (row < 0) {
                auto& locator = container::ServiceLocator::global();
                if (locator.isRegistered<IFxnServiceDebugLogging>())
                    locator.resolve<IFxnServiceDebugLogging>().LogError(
                        QStringLiteral("Invalid message parameters in "
                                       "TwinAnalyzer.CMsg_Analyzer_SecondLevelGridRequired"));
                return true;
            }
            // The user may have collapsed the row again before the message arrived; loading the
            // detail now would leave rows that the collapse should have dropped.
            if (!g.View->isExpanded(master)) return true;
            // Two numberings meet here: the id is read by report row, the detail is stored by view
            // row. With rows {2, 5, 7} shown, message row 1 reads the id of report row 5 and puts
            // the detail under view row 1.
            const QString id =
                FLogic->Report(P::apKeywords).Cell(size_t(row), QStringLiteral("Id")).toString();
            g.Model->SetDetail(shownRow, FLogic->KeywordDetail(id));
            return true;
        }
    }
    return TFxnForm::event(event);
}

// Serves both menu entries: allPages chooses between the whole report and FCurrentPage. Without
// the general module there is no save dialog, and nothing happens.
void TwinAnalyzer::exportWorkbook(bool allPages) {
    TmodGeneral* general = TmodGeneral::Instance();
    if (!general) return;
    auto& locator = container::ServiceLocator::global();
    const QString file =
        FxnAskFileName(general->SaveDialog(),
                       TmodGeneral::QtFileFilters(FxnTr("Excel file  (*.xlsx)|*.xlsx") +
                                                  QLatin1Char('|') + FxnTr("All Files  (*.*)|*.*")),
                       QStringLiteral("xlsx"),
                       locator.isRegistered<IFxnCliOptionsSettings>()
                           ? locator.resolve<IFxnCliOptionsSettings>().GetOutputUserPath()
                           : QString());
    // An empty name means no file was chosen, so the export ends without a message.
    if (file.isEmpty()) return;
    // A failure is written to the log, if there is one, and shown to the user. Exceptions not
    // derived from std::exception pass through to the caller.
    try {
        FLogic->ExportWorkbook(file, allPages, FCurrentPage);
        FHost->Tell(FxnTr("Report has been successfully saved."), false);
    } catch (const std::exception& e) {
        if (locator.isRegistered<IFxnServiceDebugLogging>())
            locator.resolve<IFxnServiceDebugLogging>().LogException(
                e, QStringLiteral("TwinAnalyzer.ExportToExcel"));
        FHost->Tell(FxnTr("An error occurred while saving the report: \"%1\".")
                        .arg(QString::fromUtf8(e.what())),
                    true);
    }
}

// The dialog works on a project object of its own, declared first so that it outlives the dialog
// that refers to it. True means the dialog was accepted; any other way of leaving it gives false.
bool TwinAnalyzer::Host::MergeItems(const QStringList& anIds) {
    std::unique_ptr<IFxnAnalyzerProject> project = FxnAnalyzerConnectionProject();
    TwinAnalyzerMerge dialog(&FWindow, *project);
    return dialog.MergeItems(anIds) == QDialog::Accepted;
}

// Creates the window on first use and returns the same one until FxnFreeAnalyzerWindow(), after
// which earlier references dangle and the next call builds a new window.
TwinAnalyzer& FxnAnalyzerWindow() {
    if (!gAnalyzer) gAnalyzer = std::make_unique<TwinAnalyzer>();
    return *gAnalyzer;
}

// Does nothing when no window exists, so it can be called without asking first.
void FxnFreeAnalyzerWindow() {
    gAnalyzer.reset();
}

// Lets a caller ask without creating the window, as FxnAnalyzerWindow() would. A window that is
// closed and merely hidden still counts as existing.
bool FxnAnalyzerWindowExists() {
    return gAnalyzer != nullptr;
}

}  // namespace fxn
