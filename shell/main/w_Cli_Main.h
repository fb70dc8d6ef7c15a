// The main window: ribbon with backstage and quick access toolbar, the docking site with the
// editor panel (the current frame) and five tool panels, the status bar; its two start-up
// stages, its reactions to the project events, the frame switch, the panels while the welcome
// frame shows, the commands behind the named shortcuts, the program messages, the layout kept per
// user and the tree expansion kept per project; and the start-up and shutdown stages of the shell.
//
// The tool panels "toc" and "keywords" come from CreateShellPanel (u_Cli_Panels); an unregistered
// role gives an empty panel. Frames, panels, commands and dialogs reach the window only through
// IFxnCliMainWindow (core/Fxn.Cli.MainWindow), which it implements and hands over while it
// lives: only app/ and this unit include this header (held by the layer check).
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/Fxn.Cli.MainWindow.h"
#include "core/base/Fxn.Services.h"
#include "shell/main/fr_Cli_Base.h"
#include "shell/main/u_Cli_RibbonLayout.h"

class QDockWidget;
class QLabel;
class QListView;
class QListWidget;
class QSlider;
class QTreeView;

namespace fxn {

namespace ui {
class DockManager;
class Gallery;
class Ribbon;
}  // namespace ui

class IFxnCliOptionsGlobal;
class IFxnCliOptionsSettings;
class IFxnCliServiceEvents;
class IFxnCliServiceDevExpress;
class IFxnServiceDebugLogging;
class IFxnImportWaitStatus;
class TFxnBroadcastEvent;
class TfrmWelcome;
struct TFxnCommandSnapshot;

// The start-up and shutdown stages around the application run: FinishLoading once the data
// modules (and in a graphical run the main window) exist; StartUnloading after the loop or a
// headless command.
void FinishLoading();
void StartUnloading();

struct TUiPanelStatus {
    bool PanelFindResulsAutoHide = false;
    bool PanelFindResulsVisible = false;
    bool PanelKeywordsAutoHide = true;
    bool PanelKeywordsVisible = false;
    bool PanelLibraryAutoHide = true;
    bool PanelLibraryVisible = false;
    bool PanelTocAutoHide = false;
    bool PanelTocVisible = true;
    bool PanelTopicPropertiesAutoHide = true;
    bool PanelTopicPropertiesVisible = false;
};

// A stored window placement ("Forms" values).
struct TFxnMainFormPlacement {
    bool HasSize = false;
    int Monitor = 0;
    int Dpi = 96;
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
    int State = 0;
};

// The frames of the editor panel by role ("welcome", "projectoptions", "topiceditor"); a role
// nobody registered is served by the shell's own frame.
using TFxnFrameFactory = std::function<TfrmBase*(QWidget* parent)>;
void RegisterShellFrame(const QString& aRole, TFxnFrameFactory aFactory);

class TwinMain : public QMainWindow, public IFxnCliMainWindow {
    Q_OBJECT

public:
    // The creation stage: no data module exists yet.
    TwinMain();
    ~TwinMain() override;

    void _DoFinishLoading();

    // IFxnCliMainWindow.
    QWidget* Window() override { return this; }
    TfrmBase* CurrentFrame() const override { return FCurrentFrame; }
    TfrmBase* FrameForRole(const QString& aRole) override;
    QString CurrentIdTopic() const override { return FCurrentIdTopic; }
    QString CurrentIdKeyword() const override { return FCurrentIdKeyword; }
    bool TocChangeLocked() const override { return FTocChangeLocked; }
    void SetTocChangeLocked(bool aValue) override { FTocChangeLocked = aValue; }
    void FocusFirstTopic(bool doExpandAll) override;
    QMetaObject::Connection OnCurrentTopicChanged(
        QObject* aContext, std::function<void(const QString&, const QString&)> aHandler) override;
    QMetaObject::Connection OnFocusFirstTopicRequested(QObject* aContext,
                                                       std::function<void(bool)> aHandler) override;
    QDockWidget* Panel(const QString& aRole) const override;
    QWidget* RibbonControl(const QString& aName) const override;
    QMenu* RibbonMenu(const QString& anActionName) const override;
    QStatusBar* StatusBar() const override;
    void BeginBusy() override;
    void EndBusy() override;
    bool IsBusy() const override { return FBusy > 0; }
    void UpdatePictureInfo_WidthAndHeight() override;

    void SetCurrentFrame(TfrmBase* aFrame);
    void CloseCurrentFrame();
    void SaveCurrentFrameToDB();
    TfrmWelcome* WelcomeFrame() const { return FWelcome; }

    // Tree expansion under a project meta key ("topnode=<n>", then "<id>=0" per collapsed node).
    void LoadTreeViewsStatus(QTreeView* aTreeView, int anIdColumnIndex, const QString& aMetaKey);
    void SaveTreeViewsStatus(QTreeView* aTreeView, int anIdColumnIndex, const QString& aMetaKey);
    static QStringList TreeStatusLines(QTreeView* aTreeView, int anIdColumnIndex);
    static void ApplyTreeStatus(QTreeView* aTreeView, int anIdColumnIndex,
                                const QStringList& aLines);

    // Window placement: read, applied (no growth at a restore), written.
    static TFxnMainFormPlacement ReadPlacement();
    static QSize ScaledSize(const QSize& aStored, int aStoredDpi, int aCurrentDpi);
    // The window centred on the primary screen unless some screen shows more than 100 x 100 of it.
    static QRect KeepOnScreen(const QRect& aWindow, const QList<QRect>& aScreens,
                              const QRect& aPrimary);
    void RestorePlacement();
    void SavePlacement();
    // What the window shows of the open project (the selected topic, the trees' expansion), kept
    // per user when the project closes or the window does, and shown again when it opens.
    void KeepProjectView();
    void RestoreProjectView();
    int CurrentDpi() const;

    // The zoom track bar (10 to 500).
    int ZoomLevel() const override;
    void SetZoomLevel(int aValue) override;

    // The keys every surface binds, for the check that no two overlapping scopes share one:
    // "window" (the commands, the named shortcuts among them) and "tree" (the trees' own keys,
    // claimed before the window's). Each entry is "scope|owner|key text".
    static QStringList KeyBindings();
    static const QStringList& TreeKeys();

    // The window's state for the command rules.
    void FillCommandSnapshot(TFxnCommandSnapshot& s) const;
    const TUiPanelStatus& SavedPanelStatus() const { return FSavedPanelStatus; }
    TFxnRibbonControls& RibbonControls() { return FRibbonControls; }

    ui::Ribbon* barRibbon = nullptr;
    ui::DockManager* dockManager = nullptr;
    QDockWidget* pnlToc = nullptr;
    QDockWidget* pnlLibrary = nullptr;
    QDockWidget* pnlKeywords = nullptr;
    QDockWidget* pnlFindResults = nullptr;
    QDockWidget* pnlTopicProperties = nullptr;
    QListView* lbFindResults = nullptr;
    QSlider* trackZoomLevel = nullptr;
    QLabel* barLblZoomLevel = nullptr;
    QListWidget* backViewRecentProjects = nullptr;
    QListWidget* backViewRecentPlaces = nullptr;
    QLabel* lblVersion = nullptr;
    ui::Gallery* backViewSupport = nullptr;
    ui::Gallery* backViewTools = nullptr;
    ui::Gallery* backViewFollow = nullptr;
    // Opens the user manual beside the program when it is there; false when it is not.
    static bool OpenHelpFile();

public slots:
    void SetCurrentIdTopic(const QString& anId) override;
    void SetCurrentIdKeyword(const QString& anId) override;

signals:
    void CurrentIdTopicChanged(const QString& anId, const QString& aPreviousId);
    void FocusFirstTopicRequested(bool doExpandAll);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void BuildRibbon();
    void BuildDocking();
    void BuildBackstage();
    void BuildStatusBar();
    void FillBackstage();
    void RestoreDockingLayout();
    void SaveDockingLayout();
    void DesignedLayout();
    void ShowHidePanels(bool aRestore);
    void OpenProjectWithMigration(const QString& aFileName);
    void ProcessCurrentTopic();
    // The current topic's values in the ribbon's topic boxes and check marks, and its place in
    // the status bar; the boxes' edits go to the topic.
    void BindTopicTools();
    void UpdateTopicTools();
    void UpdateTopicStats();
    void SubscribeEvents();
    void UnsubscribeEvents();
    void ApplyProjectName();
    QTreeView* TreeOf(QDockWidget* aPanel) const;
    // The panel of a dock when it is a tree panel (IFxnUITree), else its tree.
    QObject* TreePanelOf(QDockWidget* aPanel) const;
    void CancelTreeEditing(QDockWidget* aPanel);
    void FocusPanel(QDockWidget* aPanel);
    bool HandleBroadcast(const TFxnBroadcastEvent& aMessage);

    IFxnCliOptionsGlobal* FOptionsGlobal = nullptr;
    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    IFxnCliServiceDevExpress* FSvcDevExpress = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;

    TfrmBase* FCurrentFrame = nullptr;
    TfrmWelcome* FWelcome = nullptr;
    QHash<QString, TfrmBase*> FFrames;
    QString FCurrentIdTopic;
    QString FCurrentIdKeyword;
    QString FCurrentIdLibraryItem;
    QString FPreviousIdTopic;
    TUiPanelStatus FSavedPanelStatus;
    TFxnRibbonControls FRibbonControls;
    QByteArray FDesignedLayout;
    std::vector<std::function<void()>> FUnsubscribe;
    bool FClosing = false;
    bool FTocChangeLocked = false;
    bool FUpdatingTopicTools = false;
    int FBusy = 0;
    // The wait window as the importers see it, installed while the window lives.
    std::unique_ptr<IFxnImportWaitStatus> FImportWaitStatus;
};

}  // namespace fxn
