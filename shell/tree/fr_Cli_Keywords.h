// The panel "Keywords": the project's keyword index as a tree bound to the keywords table of its
// store, its rules TFxnKeywordsLogic's, where the author also links keywords to the current
// topic: a keyword's image shows whether it is linked, and a click on the image or Space toggles
// the link.
//
// Choices made here:
// - Keywords sort by caption; the top-level node shows "Project keywords" and cannot be renamed.
// - The current topic is the topic panel host's (IFxnCliTocHost); the marks follow its changes
//   (OnUICurrentTopicChanged) and every toggle.
// - The image of a node is hit when the click falls in the decoration area at the start of the
//   caption cell.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/Fxn.Cli.Services.Events.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/ui/TreeList.h"

namespace fxn {

class TFxnCliTreeCommands;
class IFxnCliTocHost;
class TFxnKeywordsLogic;
class IFxnKeywordsStore;

class TfrCliKeywords : public QWidget, public IFxnUITree {
    Q_OBJECT
public:
    TfrCliKeywords(QWidget* aParent, TFxnCliTreeCommands& aCommands, IFxnCliTocHost& aHost);
    ~TfrCliKeywords() override;

    // Binds the tree to the store's keywords table (the panel may be made before the project's
    // connection exists; a bound panel keeps its store), and lets the store go before the
    // connection goes. Unbound, no keyword is linked and edits and moves do nothing.
    void BindTable(std::unique_ptr<IFxnKeywordsStore> aStore);
    void UnbindTable();

    ui::TreeList* tvKeywords() const { return FTree; }
    QString GetCurrentIdKeyword() const { return FCurrentIdKeyword; }
    QStringList GetSelectedKeywordIds() const;
    // Runs the operation for every selected keyword (ids collected first).
    void ForEachKeywordSelectedDo(const TFxnSelectedExecMethod& anOperation);

    // The marks again from the current topic; the association check follows the focused keyword.
    void UpdateKeywordsAssociation();
    bool IsKeywordLinked(const QString& aKeywordId) const;
    // Whether the focused keyword is linked with the current topic (the association command's
    // check mark); the handler hears every change of it.
    bool GetKeywordAssociationChecked() const;
    void SetAssociationCheckHandler(std::function<void(bool)> aHandler);
    // A click on a keyword's image: links or unlinks it with the current topic.
    void ToggleLink(const QString& aKeywordId);
    void StartCaptionEditing();

    // IFxnUITree
    bool IsInplaceEditing() override;
    void CancelInplaceEdit() override;
    QStringList SaveSelection() override;
    void RestoreSelection(const QStringList& aSelection) override;

protected:
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override;

private:
    void tvKeywordsEdited(const QString& anId, const QString& aText);
    void tvKeywordsMoveTo(const QString& anAttachId, ui::TreeAttachMode aMode,
                          const QStringList& aDraggedIds);
    bool tvKeywordsKeyDown(QKeyEvent* anEvent);
    int nodeImage(const ui::TreeListNodeInfo& aNode) const;

    TFxnCliTreeCommands& FCommands;
    IFxnCliTocHost& FHost;
    std::unique_ptr<IFxnKeywordsStore> FStore;
    std::unique_ptr<TFxnKeywordsLogic> FLogic;
    ui::TreeList* FTree = nullptr;
    QString FCurrentIdKeyword;
    std::function<void(bool)> FAssociationCheckHandler;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    TFxnEventOutProc<TUIControlType, QObject*> FControlNeededProc;
    TFxnEventProc<QString, QString> FTopicChangedProc;
};

}  // namespace fxn
