// The topic and keyword tree commands.
#include "shell/tree/m_Cli_TreeCommands.h"

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.MainWindow.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Meta.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Tags.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "data/client/Fxn.Data.UI.h"
#include "platform/container/Container.h"
#include "richtext/view/RVEditControl.h"
#include "shell/tree/fr_Cli_Keywords.h"
#include "shell/tree/fr_Cli_Toc.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/tree/w_Cli_KeywordAssociation.h"

#include <QApplication>
#include "data/Fxn.Data.Domain.h"

namespace fxn {

namespace {

// Carries out the commands of the topic and keyword trees on one shared instance. Commands that
// change data fetch the current connection anew and return without effect when there is none or
// when the panel they need is not set. They typically end open in-place edits first, then apply
// one data layer call to each selected id, often with the bound controls suspended so that the
// trees follow in one go. Topic history is kept in two lists: focus changes in the topic tree fill
// them, and the back and forward commands move ids between them.
QString boolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Suspends a UI table's controls for the scope.
class ControlsLock {
public:
    // The destructor resumes the controls on every way out, including an exception from the data
    // layer; the table must outlive the lock.
    explicit ControlsLock(dataset::TDAMemTable& table) : table_(table) { table_.DisableControls(); }
    ~ControlsLock() { table_.EnableControls(); }
    // A copy would enable the controls a second time for a single disable.
    ControlsLock(const ControlsLock&) = delete;
    ControlsLock& operator=(const ControlsLock&) = delete;

private:
    dataset::TDAMemTable& table_;
};

}  // namespace

TFxnCliTreeCommands& FxnTreeCommands() {
    // Built at the first call, which is also when the constructor looks up the services.
    static TFxnCliTreeCommands commands;
    return commands;
}

// The services are looked up once. One registered after the first use of FxnTreeCommands stays
// null here, which is why the code tests these pointers before using them.
TFxnCliTreeCommands::TFxnCliTreeCommands() {
    FSvcEvents = FxnResolveIfRegistered<IFxnCliServiceEvents>();
    FSvcNotification = FxnResolveIfRegistered<IFxnCliServiceUserNotification>();
    FSvcDebugLogging = FxnResolveIfRegistered<IFxnServiceDebugLogging>();
}

// Passes on the command's own result. False can therefore mean either that the command declined or
// that it raised an exception, which has then already been reported.
bool TFxnCliTreeCommands::RunGuarded(const std::function<bool()>& aCommand, const QString& aTitle) {
    try {
        return aCommand();
    } catch (const std::exception& e) {
        ReportError(e, aTitle.isEmpty() ? QStringLiteral("TmodGeneral") : aTitle);
        return false;
    }
}

// The log entry is written before the message is shown. Each half is skipped when its service is
// absent, so reporting itself needs neither.
void TFxnCliTreeCommands::ReportError(const std::exception& anError, const QString& aTitle) {
    if (FSvcDebugLogging) FSvcDebugLogging->LogException(anError, aTitle);
    if (FSvcNotification)
        FSvcNotification->NotifyUser(QString::fromUtf8(anError.what()), TMsgDlgType::mtError,
                                     {TMsgDlgBtn::mbOK}, 0);
}

QString TFxnCliTreeCommands::currentTopic() const {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    return connection ? connection->UI().GetCurrentTopic() : QString();
}

// Edits are ended in two ways: a broadcast to the forms, and a direct call to the panel known
// here. Commands do this before they change data, so no open editor is left on a node that moves
// or disappears.
void TFxnCliTreeCommands::cancelTocEditing() {
    SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
    if (FToc) FToc->CancelInplaceEdit();
}

void TFxnCliTreeCommands::cancelKeywordsEditing() {
    SendMessageToAllForms(CM_CancelKeywordsEditing, 0, 0);
    if (FKeywords) FKeywords->CancelInplaceEdit();
}

// Adapts an operation without a result to the panel's loop, which expects a bool. Callers that
// already hold a ControlsLock pass false for doLockControls.
void TFxnCliTreeCommands::forSelectedTopics(bool doLockControls,
                                            const std::function<void(const QString&)>& anOp) {
    if (!FToc) return;
    FToc->ForEachTopicSelectedDo(doLockControls, [&](const QString& id) {
        anOp(id);
        return false;
    });
}

// ---- topics ---------------------------------------------------------------------------------

void TFxnCliTreeCommands::applyDefaultTopicProperties(const QString& aTopicId) {
    // The connection is used without a test, so the caller must have made sure that one exists, as
    // actnTocAddExecute does.
    TmodDataConnection& c = *TmodDataConnection::Instance();
    TFxnTopics& topics = c.Topics();
    TFxnProjectsMeta& meta = c.ProjectsMeta();
    const QString project = c.Projects().GetProjectId();
    auto intOf = [&](const char* key, int def) {
        return meta.GetItemMetaIntValue(project, QLatin1String(key), def);
    };
    auto textOf = [&](const char* key) {
        return meta.GetItemMetaStringValue(project, QLatin1String(key), QString());
    };
    // Header and footer kinds are stored with custom (1) and hidden (2) exchanged.
    auto swapped = [](int kind) { return kind == 1 ? 2 : (kind == 2 ? 1 : kind); };
    topics.SetTopicIconIndex(aTopicId, intOf("TDP_Icon", -1));
    const int kind = intOf("TDP_Kind", 0);
    topics.SetTopicKind(aTopicId, kind);
    // A single project default holds either a file or an address; the kind decides which of the
    // two topic fields receives it, and other kinds ignore it.
    if (FxnTopicKindOf(kind) == TFxnTopicKind::File)
        topics.SetTopicUrlFile(aTopicId, textOf("TDP_FileOrUrl"));
    if (FxnTopicKindOf(kind) == TFxnTopicKind::Url)
        topics.SetTopicUrlLink(aTopicId, textOf("TDP_FileOrUrl"));
    // For example, a stored 1 is written to the topic as 2 and a stored 2 as 1, while 0 passes
    // unchanged. The footer kind below is treated the same way.
    topics.SetTopicHeaderKind(aTopicId, swapped(intOf("TDP_Header", 0)));
    topics.SetTopicHeaderText(aTopicId, textOf("TDP_HeaderText"));
    topics.SetTopicFooterKind(aTopicId, swapped(intOf("TDP_Footer", 0)));
    topics.SetTopicFooterText(aTopicId, textOf("TDP_FooterText"));
    topics.SetTopicStatusId(aTopicId, textOf("TDP_Status"));
    const TFxnStringList tags =
        meta.GetItemMetaListValue(project, QStringLiteral("TDP_IncludedInBuilds"));
    // Each default build tag becomes a link of the new topic; an empty list adds none.
    for (const QString& tag : tags.Items) c.TopicsTags().AssociateTopicWithTag(aTopicId, tag);
    topics.SetTopicVisibility(aTopicId, intOf("TDP_Visibility", 0));
}

// Creates a topic and places it relative to the first selected one. With a selection it also gets
// the project's defaults and becomes the current topic.
void TFxnCliTreeCommands::actnTocAddExecute(TocAdd aKind) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    {
        // The block ends the suspension before StartCaptionEditing below, so the tree can show and
        // focus the new node before its title editor opens.
        ControlsLock lock(connection->DoGetTable_UI(QStringLiteral("topics")));
        TFxnTopics& topics = connection->Topics();
        const QString id = topics.CreateTopic();
        const QStringList selected = FToc->GetSelectedTocTopicIds();
        if (!selected.isEmpty()) {
            const QString& reference = selected.first();
            switch (aKind) {
                case TocAdd::AddChild:
                    topics.MoveTopic(id, reference, ftamAddChild);
                    break;
                case TocAdd::AddBefore:
                    topics.MoveTopic(id, reference, ftamInsert);
                    break;
                case TocAdd::AddAfter:
                    // There is no direct insertion after a topic, so the new one goes before the
                    // reference and then one step down. With siblings A, B and reference A, the
                    // order becomes new, A, B and then A, new, B. If the first move fails, the
                    // second is left out, as it would shift the topic from an unrelated place.
                    if (topics.MoveTopic(id, reference, ftamInsert)) topics.MoveTopicDown(id);
                    break;
                // The topic stays where CreateTopic put it.
                case TocAdd::Add:
                    break;
            }
            applyDefaultTopicProperties(id);
            // StartCaptionEditing works on the focused node, so the new topic has to become
            // current first.
            connection->UI().SetCurrentTopic(id);
        }
    }
    FToc->StartCaptionEditing();
}

// The question comes before anything is touched, so answering No also leaves an open title edit
// alone.
void TFxnCliTreeCommands::actnTocDeleteExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection || !FSvcNotification) return;
    const int answer = FSvcNotification->NotifyUser(
        FxnTr("Are you sure you want to delete the selected topics and their children ? This "
              "action can't be undone."),
        TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0);
    if (answer != mrYes) return;
    cancelTocEditing();
    ControlsLock lock(connection->DoGetTable_UI(QStringLiteral("topics")));
    // The panel collects the ids before the loop starts, so removing topics does not disturb the
    // walk through the selection.
    forSelectedTopics(false, [&](const QString& id) { connection->Topics().DeleteTopic(id); });
}

void TFxnCliTreeCommands::actnTocRenameExecute() {
    if (FToc && !FToc->GetSelectedTocTopicIds().isEmpty()) FToc->StartCaptionEditing();
}

namespace {
// Moves every selected topic with one of the data layer's moves, controls suspended.
void moveSelected(TfrCliToc* toc, bool (TFxnTopics::*move)(const QString&)) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!toc || !connection) return;
    // The same two steps as cancelTocEditing, done on the panel passed in.
    SendMessageToAllForms(CM_CancelTocEditing, 0, 0);
    toc->CancelInplaceEdit();
    ControlsLock lock(connection->DoGetTable_UI(QStringLiteral("topics")));
    toc->ForEachTopicSelectedDo(false, [&](const QString& id) {
        (connection->Topics().*move)(id);
        return false;
    });
}
}  // namespace

// The four move commands differ only in the data layer function they hand to moveSelected.
void TFxnCliTreeCommands::actnMoveUpExecute() {
    moveSelected(FToc, &TFxnTopics::MoveTopicUp);
}
void TFxnCliTreeCommands::actnMoveDownExecute() {
    moveSelected(FToc, &TFxnTopics::MoveTopicDown);
}
void TFxnCliTreeCommands::actnMoveLeftExecute() {
    moveSelected(FToc, &TFxnTopics::MoveTopicLeft);
}
void TFxnCliTreeCommands::actnMoveRightExecute() {
    moveSelected(FToc, &TFxnTopics::MoveTopicRight);
}

void TFxnCliTreeCommands::actnTocSetDefaultIconExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    ControlsLock lock(connection->DoGetTable_UI(QStringLiteral("topics")));
    // An icon index of -1 is also the fallback that new topics get when the project has no default
    // icon.
    forSelectedTopics(false,
                      [&](const QString& id) { connection->Topics().SetTopicIconIndex(id, -1); });
}

// Returns the mode after the switch, so a caller can show it as a checked state; without a panel
// the result is false.
bool TFxnCliTreeCommands::actnTocExtendedViewExecute() {
    if (!FToc) return false;
    FToc->SetTocTreeViewExtendedMode(!FToc->GetTocTreeViewExtendedMode());
    return FToc->GetTocTreeViewExtendedMode();
}

void TFxnCliTreeCommands::SetSelectedTopicsKind(TFxnTopicKind aKind) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    // Sent before the kinds change, so that content still pending in the topic editor can be
    // committed while the topic has its old kind.
    SendMessageToAllForms(CM_CommitTopicEditorValue, 0, 0);
    forSelectedTopics(false, [&](const QString& id) {
        connection->Topics().SetTopicKind(id, FxnTopicKindValue(aKind));
    });
}

// The kind is written as given, without the exchange of 1 and 2 that applyDefaultTopicProperties
// applies to project defaults. Callers must pass the topic's own numbering; the same holds for the
// footer.
void TFxnCliTreeCommands::SetSelectedTopicsHeaderKind(int aKind) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    forSelectedTopics(
        false, [&](const QString& id) { connection->Topics().SetTopicHeaderKind(id, aKind); });
}

void TFxnCliTreeCommands::SetSelectedTopicsFooterKind(int aKind) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    forSelectedTopics(
        false, [&](const QString& id) { connection->Topics().SetTopicFooterKind(id, aKind); });
}

void TFxnCliTreeCommands::SetSelectedTopicsVisibility(int aVisibility) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    {
        // The lock covers only the writes. It is released before the broadcast below, so the forms
        // that react to it find the controls active again.
        ControlsLock lock(connection->DoGetTable_UI(QStringLiteral("topics")));
        forSelectedTopics(false, [&](const QString& id) {
            connection->Topics().SetTopicVisibility(id, aVisibility);
        });
    }
    SendMessageToAllForms(CM_UpdateTopicTools, 0, 0);
}

// Inclusion in all builds is expressed by removing the topic's tag links, not by adding a link for
// every tag.
void TFxnCliTreeCommands::actnTopicIncludedInBuildAllExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FToc || !connection) return;
    cancelTocEditing();
    ControlsLock lock(connection->DoGetTable_UI(QStringLiteral("topics")));
    forSelectedTopics(
        false, [&](const QString& id) { connection->TopicsTags().DissociateAllForTopic(id); });
}

// The project options are reached by making the root topic the current one.
void TFxnCliTreeCommands::actnProjectOptionsExecute() {
    if (TmodDataConnection* connection = TmodDataConnection::Instance())
        connection->UI().SetCurrentTopic(QString::fromLatin1(kFxnRootTopicId));
}

// ---- history --------------------------------------------------------------------------------

void TFxnCliTreeCommands::ClearHistory() {
    FHistoryPrevious.clear();
    FHistoryNext.clear();
    // Without this, a flag left set would keep the next focus change out of the history.
    FIsHistoryAction = false;
}

// Has to run while the host still reports the topic being left, because that id is what goes into
// the history.
void TFxnCliTreeCommands::TocCanFocusNode(const IFxnCliTocHost& aHost) {
    if (FIsHistoryAction) {
        // The flag covers one focus change only: the step back or forward has already updated both
        // lists itself.
        FIsHistoryAction = false;
        return;
    }
    const QString current = aHost.GetCurrentIdTopic();
    if (current.isEmpty()) return;
    // An ordinary move starts a new path, so the topics ahead are dropped. After A, B, C and a
    // step back to B, going to D removes C from the forward list.
    FHistoryNext.clear();
    FHistoryPrevious.append(current);
}

// Moves one step between the lists. At C with A, B in aFrom and aTo empty, C is appended to aTo, B
// is taken as the target, and A remains in aFrom.
void TFxnCliTreeCommands::historyStep(QStringList& aFrom, QStringList& aTo) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (aFrom.isEmpty() || !connection) return;
    // Must be set before SetCurrentTopic. Otherwise TocCanFocusNode would treat the step as an
    // ordinary move, clear the forward list and record the topic again.
    FIsHistoryAction = true;
    aTo.append(currentTopic());
    const QString target = aFrom.takeLast();
    connection->UI().SetCurrentTopic(target);
    // The tree follows at once; a move it did not make (the topic is gone) leaves no flag behind.
    FIsHistoryAction = false;
}

void TFxnCliTreeCommands::actnHistoryPreviousExecute() {
    historyStep(FHistoryPrevious, FHistoryNext);
}

void TFxnCliTreeCommands::actnHistoryNextExecute() {
    historyStep(FHistoryNext, FHistoryPrevious);
}

// ---- keywords -------------------------------------------------------------------------------

void TFxnCliTreeCommands::actnKeywordAddExecute(bool doAddAsChild) {
    // The text selected in the topic editor names the keyword.
    const QString selected = selectedEditorText();
    AddKeyword(selected.isEmpty() ? FxnTr("New keyword") : selected, doAddAsChild);
    if (FKeywords) FKeywords->StartCaptionEditing();
}

// Each link of the chain may be missing: no main window, a current frame that is not a topic
// editor, or an editor without a selection. All of these give an empty text, and so does a
// selection of blanks only, which makes the caller use the default name.
QString TFxnCliTreeCommands::selectedEditorText() const {
    IFxnCliMainWindow* main = FxnMainWindow();
    auto* frame = main ? qobject_cast<TfrmTopicEditor*>(main->CurrentFrame()) : nullptr;
    TRVEditControl* editor = frame ? frame->Editor() : nullptr;
    if (!editor || !editor->Editor() || !editor->Editor()->SelectionExists()) return {};
    return editor->SelectedText().trimmed();
}

// Returns the keyword's id, or an empty text when nothing was done. Unlike selectedEditorText it
// works on the widget that has the keyboard focus.
QString TFxnCliTreeCommands::actnTopicAddToKeywordsExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    auto* editor = qobject_cast<TRVEditControl*>(QApplication::focusWidget());
    // The topic whose content the editor shows.
    const QString topic = FxnMainWindow() ? FxnMainWindow()->CurrentIdTopic() : currentTopic();
    if (!connection || !editor || !editor->Editor() || topic.isEmpty()) return {};
    // Without a selection, the word at the caret is used.
    if (!editor->Editor()->SelectionExists()) editor->SelectWordAtCaret();
    // Line breaks and runs of blanks inside the selection become single blanks, so a phrase
    // wrapped over two lines still finds the keyword with the same words.
    const QString caption = editor->SelectedText().simplified();
    if (caption.isEmpty()) return {};
    QString id;
    {
        TFxnDataControlsLock lock;
        TFxnKeywords& keywords = connection->Keywords();
        // An existing keyword with this caption is reused; a new one is created only when the
        // search finds none.
        id = keywords.GetKeywordByCaption(caption, QString());
        if (id.isEmpty()) {
            id = keywords.CreateKeyword();
            keywords.SetKeywordCaption(id, caption);
        }
        // The test keeps a repeated command from linking the same pair twice.
        if (!connection->TopicsKeywords().AreTopicAndKeywordAssociated(topic, id))
            connection->TopicsKeywords().AssociateTopicWithKeyword(topic, id);
    }
    if (FKeywords) FKeywords->UpdateKeywordsAssociation();
    return id;
}

QString TFxnCliTreeCommands::AddKeyword(const QString& aCaption, bool doAddAsChild) {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!connection) return {};
    const QString caption = aCaption.trimmed();
    // Read before the new keyword exists, since creating it may change what is current.
    const QString currentKeyword = FKeywords ? FKeywords->GetCurrentIdKeyword() : QString();
    const QString topic = currentTopic();
    dataset::TDAMemTable& topicsTable = connection->DoGetTable_UI(QStringLiteral("topics"));
    dataset::TDAMemTable& keywordsTable = connection->DoGetTable_UI(QStringLiteral("keywords"));
    topicsTable.DisableControls();
    keywordsTable.DisableControls();
    QString id;
    try {
        TFxnKeywords& keywords = connection->Keywords();
        id = keywords.CreateKeyword();
        connection->TopicsKeywords().AssociateTopicWithKeyword(topic, id);
        if (!currentKeyword.isEmpty()) {
            // Otherwise the keyword stays where CreateKeyword put it.
            if (doAddAsChild) keywords.MoveKeyword(id, currentKeyword, fkamAddChild);
            keywords.SetKeywordCaption(id, caption.isEmpty() ? FxnTr("New keyword") : caption);
        }
        // Puts the table on the new record before the controls resume, so that they come back
        // showing the new keyword.
        keywordsTable.Locate(QStringLiteral("idkeywords"), {id},
                             dataset::TDALocateOptions{.CaseInsensitive = true});
    } catch (const std::exception& e) {
        // Both tables are resumed before logging and rethrowing. The exception goes on to the
        // caller, where RunGuarded can report it.
        topicsTable.EnableControls();
        keywordsTable.EnableControls();
        if (FSvcDebugLogging)
            FSvcDebugLogging->LogException(e, QStringLiteral("TmodGeneral.AddKeyword(\"%s\", %s)"),
                                           {aCaption, boolText(doAddAsChild)});
        throw;
    }
    topicsTable.EnableControls();
    keywordsTable.EnableControls();
    if (FKeywords) FKeywords->UpdateKeywordsAssociation();
    return id;
}

void TFxnCliTreeCommands::actnKeywordDeleteExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FKeywords || !connection || !FSvcNotification) return;
    const int answer = FSvcNotification->NotifyUser(
        FxnTr("Are you sure you want to delete the selected keywords and their children ? This "
              "action can't be undone."),
        TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, 0);
    if (answer != mrYes) return;
    cancelKeywordsEditing();
    dataset::TDAMemTable& table = connection->DoGetTable_UI(QStringLiteral("keywords"));
    FKeywords->ForEachKeywordSelectedDo([&](const QString& id) {
        // Drops an edit still pending in the table before each deletion, so that it is not posted
        // to a record about to go.
        table.Cancel();
        connection->Keywords().DeleteKeyword(id);
        return false;
    });
}

void TFxnCliTreeCommands::actnKeywordMoveLeftExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FKeywords || !connection) return;
    cancelKeywordsEditing();
    FKeywords->ForEachKeywordSelectedDo([&](const QString& id) {
        connection->Keywords().MoveKeywordLeft(id);
        return false;
    });
}

void TFxnCliTreeCommands::actnKeywordMoveRightExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FKeywords || !connection) return;
    cancelKeywordsEditing();
    FKeywords->ForEachKeywordSelectedDo([&](const QString& id) {
        connection->Keywords().MoveKeywordRight(id);
        return false;
    });
}

void TFxnCliTreeCommands::actnKeywordRenameExecute() {
    // SaveSelection serves here only as a test for a selection; an empty list means there is
    // nothing to rename.
    if (FKeywords && !FKeywords->SaveSelection().isEmpty()) FKeywords->StartCaptionEditing();
}

void TFxnCliTreeCommands::actnKeywordAssociationExecute() {
    TmodDataConnection* connection = TmodDataConnection::Instance();
    if (!FKeywords || !connection) return;
    const QString topic = currentTopic();
    TFxnTopicsKeywords& links = connection->TopicsKeywords();
    // The current keyword decides for the whole selection, and it is asked once before the loop
    // changes any links. If it is linked and two other selected keywords are not, all three end up
    // without a link; if it is not linked, all three end up linked.
    const bool linked = links.AreTopicAndKeywordAssociated(topic, FKeywords->GetCurrentIdKeyword());
    FKeywords->ForEachKeywordSelectedDo([&](const QString& id) {
        if (linked)
            links.DissociateTopicFromKeyword(topic, id);
        else
            links.AssociateTopicWithKeyword(topic, id);
        return false;
    });
    // The loop changes only the links, so the panel is told to update its display of them.
    FKeywords->UpdateKeywordsAssociation();
}

void TFxnCliTreeCommands::actnKeywordAssociatedTopicsExecute() {
    if (!FKeywords) return;
    const QString keyword = FKeywords->GetCurrentIdKeyword();
    if (keyword.isEmpty()) return;
    // The dialog is given the topic tree, or null when there is no topic panel.
    TwinKeywordAssociation dialog(FToc ? FToc->tvToc() : nullptr, QApplication::activeWindow());
    // The association display is refreshed only after the dialog was accepted.
    if (dialog.ShowAssociation(keyword) == QDialog::Accepted)
        FKeywords->UpdateKeywordsAssociation();
}

}  // namespace fxn
