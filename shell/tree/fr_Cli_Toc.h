// The panel "Table of contents": the project's topics as a tree bound to the topics table of its
// store. Its focused node is the program's current topic; in-place edits, drops and the tree's
// keys run through its rules (TFxnTocLogic) and the tree commands, and the tree shows what the
// table then holds.
//
// Choices made here:
// - The current topic lives with its host (IFxnCliTocHost), the main window's state; until the
//   main window holds it, TFxnCliTocState stands in: it keeps the ids, the change lock and the
//   extended mode and runs the current-topic steps that exist here (the two events), deferred to
//   the event loop and only while a project is open (as the function it is made with answers).
// - The panel answers the user-interface facade for the topic tree (OnUIControlNeeded with the
//   topic tree) when nobody answered before it, and implements the facade's tree interface.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/ui/TreeList.h"

namespace fxn {

class TFxnCliTreeCommands;
class TFxnTocLogic;
class IFxnTocStore;

// What the topic panel needs of the main window.
class IFxnCliTocHost {
public:
    virtual ~IFxnCliTocHost() = default;
    virtual QString GetCurrentIdTopic() const = 0;
    // While set, focus changes in the tree do not change the current topic.
    virtual bool GetTocChangeLocked() const = 0;
    // The tree focused another topic (empty for none): the host takes the ids and processes the
    // new current topic after the tree's own handling.
    virtual void TocFocusedNodeChanged(const QString& aPreviousId, const QString& aCurrentId) = 0;
};

// The stand-in host: the ids and the lock; the processing raises OnUICurrentTopicChanged
// (previous, current) and OnLibraryItemCacheInvalidationNeeded with the "Topic Title" variable.
class TFxnCliTocState : public QObject, public IFxnCliTocHost {
    Q_OBJECT
public:
    // Without the function no project counts as open.
    explicit TFxnCliTocState(std::function<bool()> aProjectIsOpen = {});
    QString GetCurrentIdTopic() const override { return FCurrentIdTopic; }
    QString GetPreviousIdTopic() const { return FPreviousIdTopic; }
    bool GetTocChangeLocked() const override { return FTocChangeLocked; }
    void SetTocChangeLocked(bool aValue) { FTocChangeLocked = aValue; }
    void TocFocusedNodeChanged(const QString& aPreviousId, const QString& aCurrentId) override;
    // How many current-topic processings ran (each posted change runs once).
    int ProcessedCount() const { return FProcessed; }

private:
    void processCurrentTopic();
    std::function<bool()> FProjectIsOpen;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    QString FCurrentIdTopic;
    QString FPreviousIdTopic;
    bool FTocChangeLocked = false;
    int FProcessed = 0;
};

class TfrCliToc : public QWidget, public IFxnUITree {
    Q_OBJECT
public:
    // The commands and the host are not owned and must outlive the panel.
    TfrCliToc(QWidget* aParent, TFxnCliTreeCommands& aCommands, IFxnCliTocHost& aHost);
    ~TfrCliToc() override;

    // Binds the tree to the store's topics table (the panel may be made before the project's
    // connection exists; a bound panel keeps its store), and lets the store go before the
    // connection goes. Unbound, edits and moves do nothing.
    void BindTable(std::unique_ptr<IFxnTocStore> aStore);
    void UnbindTable();

    ui::TreeList* tvToc() const { return FTree; }

    // Extended: the column headers and the help id and help context columns beside the title.
    bool GetTocTreeViewExtendedMode() const { return FExtended; }
    void SetTocTreeViewExtendedMode(bool aValue);

    // Focuses the tree when visible and enabled; optionally expands it fully; focuses the first
    // child of the top-level node, or that node when it has none.
    void FocusFirstTopic(bool doExpandAll);
    // Shows the panel, focuses the tree when it can take the focus and opens the title editor of
    // the focused node.
    void StartCaptionEditing();
    QStringList GetSelectedTocTopicIds() const;
    // Runs the operation for every selected topic (ids collected first), optionally with the
    // data-aware controls of all table groups suspended; they resume also when it raises.
    void ForEachTopicSelectedDo(bool doLockControls, const TFxnSelectedExecMethod& anOperation);

    // IFxnUITree
    bool IsInplaceEditing() override;
    void CancelInplaceEdit() override;
    QStringList SaveSelection() override;
    void RestoreSelection(const QStringList& aSelection) override;

private:
    void tvTocEdited(const QString& anId, int aColumn, const QString& aText);
    void tvTocMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                     const QStringList& aDraggedIds);
    bool tvTocKeyDown(QKeyEvent* anEvent);
    void refreshStateImages();

    TFxnCliTreeCommands& FCommands;
    IFxnCliTocHost& FHost;
    std::unique_ptr<IFxnTocStore> FStore;
    std::unique_ptr<TFxnTocLogic> FLogic;
    ui::TreeList* FTree = nullptr;
    bool FExtended = true;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    TFxnEventOutProc<TUIControlType, QObject*> FControlNeededProc;
    TFxnEventProc<> FStatusCacheProc, FAfterOpenProc, FAfterNewProc;
};

}  // namespace fxn
