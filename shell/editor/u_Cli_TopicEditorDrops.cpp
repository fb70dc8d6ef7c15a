// Drags, drops, double clicks and hints of the topic editor.
#include "shell/editor/u_Cli_TopicEditorDrops.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "core/Fxn.Cli.FormBroadcast.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "core/base/u_Fxn_Utils.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorProject.h"
#include "editor/u_Fxn_RVItems.h"
#include "platform/container/Container.h"
#include "platform/ui/Actions.h"
#include "richtext/RVData.h"
#include "richtext/RVDocumentFormats.h"
#include "richtext/RVItem.h"
#include "richtext/view/RVEditControl.h"
#include "shell/editor/fr_Cli_TopicEditor.h"
#include "shell/main/m_Cli_General.h"
#include "shell/tree/m_Cli_TreeCommands.h"

namespace fxn {

namespace {

// The widget answering the library tree, and whether an object is it or inside it.
bool FromLibraryTree(QObject* aSource) {
    // A drag that starts in another program has no source object, so it can't be the library tree.
    if (!aSource) return false;
    QObject* library = nullptr;
    // The tree is asked for through the event service, so this code needs no pointer to it. When
    // the service is not registered or nothing answers, library stays null and the drag is not
    // taken as a library drag.
    if (auto* events = FxnResolveIfRegistered<IFxnCliServiceEvents>())
        events->OnUIControlNeeded().Invoke(TUIControlType::uiTreeLibrary, library);
    if (!library) return false;
    // The source may be a child of the tree's widget, so its whole chain of parents is walked.
    for (QObject* o = aSource; o; o = o->parent())
        if (o == library) return true;
    return false;
}

void Warn(const QString& aText) {
    if (auto* n = FxnResolveIfRegistered<IFxnCliServiceUserNotification>())
        n->NotifyUser(aText, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, -1);
}

// Files dropped from outside: one document read in, else the library import and its items.
void DropFiles(TfrmTopicEditor& aFrame, const QStringList& aFiles) {
    // Runs from the queued call of the drop handler, with the caret already at the drop point;
    // both ways below insert there.
    TRVEditor* editor = aFrame.DocumentEditor();
    TRVEditControl* control = aFrame.Editor();
    bool ok = false;
    // Makes the same test as FxnTopicDropOf and must stay in step with it: one readable document
    // is read into the topic, while two of them go to the library import.
    if (aFiles.size() == 1 && FxnIsTopicDocumentFile(aFiles.front())) {
        {
            // The inner braces end the undo step before CommandDone runs below. SetChanged passes
            // on whether the file really went in.
            TRVEditor::UndoStep step(*editor, TRVUndoKind::Insert);
            ok = TFxnEditor::Instance().InsertFile(editor, aFiles.front());
            step.SetChanged(ok);
        }
    } else if (TfrmTopicEditor::ImportFilesToLibraryHook) {
        QStringList imported;
        const int report = TfrmTopicEditor::ImportFilesToLibraryHook(aFiles, imported);
        // Only report 1 together with an empty id list counts as failure. Report 1 with two ids
        // still inserts those two and gives no warning.
        ok = report != 1 || !imported.isEmpty();
        if (!imported.isEmpty()) {
            // One step surrounds the loop, so the items of one drop share a single undo step. It
            // is opened only when there is an id to insert.
            TRVEditor::UndoStep step(*editor, TRVUndoKind::Insert);
            for (const QString& id : imported)
                TFxnEditor::Instance().InsertLibraryItem(editor, id, false);
        }
    }
    control->CommandDone();
    if (!ok) Warn(FxnTr(kFxnDroppedFilesRefused));
}

}  // namespace

bool FxnIsTopicDocumentFile(const QString& aFile) {
    return RVDocumentFormatOf(aFile) != nullptr;
}

TFxnTopicDrop FxnTopicDropOf(bool aFromLibraryTree, const QStringList& aLocalFiles,
                             bool anOtherContent, bool aCanImport) {
    // Must come first: the drag hook passes an empty file list for a library drag, which the next
    // test would refuse.
    if (aFromLibraryTree) return TFxnTopicDrop::LibraryItems;
    // A mixed drag is refused as a whole: two files and one web address give Refused, not an
    // import of the two files.
    if (aLocalFiles.isEmpty() || anOtherContent) return TFxnTopicDrop::Refused;
    if (aLocalFiles.size() == 1 && FxnIsTopicDocumentFile(aLocalFiles.front()))
        return TFxnTopicDrop::Document;
    // The import is accepted only when something can run it. A single readable document was
    // answered above and doesn't depend on that.
    return aCanImport ? TFxnTopicDrop::Import : TFxnTopicDrop::Refused;
}

QStringList FxnLocalFilesOf(const QMimeData* aData, bool* anOtherContent) {
    QStringList files;
    bool other = false;
    if (aData && aData->hasUrls()) {
        for (const QUrl& url : aData->urls()) {
            // An address that is not local becomes an empty path, so it ends in the same branch as
            // a folder.
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            // Folders and addresses of other machines are no files to read.
            if (path.isEmpty() || !QFileInfo(path).isFile())
                other = true;
            else
                files << path;
        }
    } else {
        // Data without addresses, such as plain text, counts as other content; null data gives no
        // files and no other content.
        other = aData != nullptr;
    }
    if (anOtherContent) *anOtherContent = other;
    return files;
}

bool FxnEditRequestOf(TCustomRVItemInfo* anItem, TFxnEditLibraryItemRequest& aRequest) {
    // Cleared before the null test, so a reused request never carries an earlier item's values,
    // even when the answer is false.
    aRequest = {};
    if (!anItem) return false;
    if (dynamic_cast<TRVGraphicItemInfo*>(anItem) || anItem->StyleNo == fxnRVImageMap ||
        anItem->StyleNo == fxnRVBarCode) {
        // For these kinds the item's text is the id of its library item; the kinds below have an
        // id member of their own.
        aRequest.LibraryItemId = anItem->ItemText;
    } else if (auto* counter = dynamic_cast<TFxnRVItemLibCounter*>(anItem)) {
        aRequest.LibraryItemId = counter->LibItemId();
        aRequest.CounterCaption = counter->Caption();
        aRequest.CounterId = counter->IdCustom();
        // Only a counter hands over the item itself besides the id. The request then points at the
        // live item in the document and must not be used after that item is gone.
        aRequest.IsEditingRVItemInstance = true;
        aRequest.EditedRVItemInstance = anItem;
    } else if (auto* placeholder = dynamic_cast<TFxnRVItemFromLib*>(anItem)) {
        aRequest.LibraryItemId = placeholder->LibItemId();
    }
    // An item of another kind reaches this line with an empty id, as does a placeholder without
    // one, and both give false.
    return !aRequest.LibraryItemId.isEmpty();
}

QString FxnTopicItemHint(const TCustomRVItemInfo* anItem, IFxnEditorProject* aProject) {
    if (!anItem) return {};
    QStringList lines;
    // Empty texts are dropped here so that the hint has no blank lines. With no title, the
    // description "Logo" and the anchor "top", the result is "Logo", a line break and "Anchor:
    // top".
    auto add = [&lines](const QString& aLine) {
        if (!aLine.isEmpty()) lines << aLine;
    };
    if (const auto* own = dynamic_cast<const TFxnRVItemBase*>(anItem)) {
        add(own->HintText());
        add(own->HintDescription());
    } else if (dynamic_cast<const TRVGraphicItemInfo*>(anItem) && aProject) {
        // Only the cache is consulted. A picture that is not in it adds no title or description,
        // though its anchor is still shown.
        if (const auto cached = aProject->GetItemFromCache(anItem->ItemText)) {
            add(cached->HintTitle);
            add(cached->HintDescription);
        }
    }
    if (anItem->Checkpoint && !anItem->Checkpoint->Name.isEmpty())
        lines << QStringLiteral("%1: %2").arg(FxnTr("Anchor"), anItem->Checkpoint->Name);
    return lines.join(QStringLiteral("\r\n"));
}

void FxnBindTopicEditorMouse(TfrmTopicEditor& aFrame) {
    TfrmTopicEditor* frame = &aFrame;
    TRVEditControl* control = aFrame.Editor();
    // What the drag under way is, from its entry on.
    auto kind = std::make_shared<TFxnTopicDrop>(TFxnTopicDrop::Refused);
    // The answer is stored in kind, which this hook shares with the move and drop handlers below.
    // They rely on it and don't classify the drag again.
    control->AcceptDragHook = [frame, kind](const QMimeData* aData, QObject* aSource) {
        if (frame->IsReadOnly()) return false;
        bool other = false;
        const bool library = FromLibraryTree(aSource);
        const QStringList files = library ? QStringList() : FxnLocalFilesOf(aData, &other);
        // A drag inside this program that is no library drag (the topic tree, the editor's own
        // text) is refused; files come from other programs.
        if (!library && aSource) return false;
        *kind =
            FxnTopicDropOf(library, files, other, bool(TfrmTopicEditor::ImportFilesToLibraryHook));
        return *kind != TFxnTopicDrop::Refused;
    };
    QObject::connect(
        control, &TRVEditControl::DragMovedOver, frame, [frame, kind](const QPoint& aPoint) {
            // The caret is moved through a posted event, after the current drag event has been
            // handled. The event queue takes ownership of the new object and deletes it.
            if (*kind == TFxnTopicDrop::LibraryItems)
                QApplication::postEvent(
                    frame, new TFxnBroadcastEvent(CM_MoveCaretToDragPosition, QVariant(aPoint)));
        });
    QObject::connect(
        control, &TRVEditControl::Dropped, frame,
        [frame, kind](const QMimeData* aData, QObject*, const QPoint& aPoint) {
            // The kind is copied and reset before anything is inserted, so one acceptance serves
            // one drop.
            const TFxnTopicDrop drop = *kind;
            *kind = TFxnTopicDrop::Refused;
            if (drop == TFxnTopicDrop::LibraryItems) {
                // The insert command is triggered without a position, so the caret has to be at
                // the drop point first.
                TFxnEditor::Instance().MoveCaretTo(frame->DocumentEditor(), aPoint.x(), aPoint.y());
                if (TmodGeneral* general = TmodGeneral::Instance())
                    if (QAction* insert =
                            general->Actions().action(QStringLiteral("actnLibraryInsert")))
                        insert->trigger();
            } else if (drop != TFxnTopicDrop::Refused) {
                // The drop lands where it was let go; the files are read after the drag's own
                // event, which a dialog must not run inside.
                TFxnEditor::Instance().MoveCaretTo(frame->DocumentEditor(), aPoint.x(), aPoint.y());
                // The paths are copied out now because the drag's data need not exist any more
                // when the queued call runs. Whether there was other content was settled when the
                // drag was accepted.
                const QStringList files = FxnLocalFilesOf(aData);
                // With frame as the context object, Qt discards the call if the frame is destroyed
                // before it runs.
                QMetaObject::invokeMethod(
                    frame, [frame, files] { DropFiles(*frame, files); }, Qt::QueuedConnection);
            }
        });
    // The hook is tested first, so without a dialog to open the item is not even looked up.
    QObject::connect(control, &TRVEditControl::ItemDoubleClicked, frame,
                     [](TCustomRVData* aData, int anItemNo) {
                         TFxnEditLibraryItemRequest request;
                         if (TfrmTopicEditor::EditLibraryItemHook &&
                             FxnEditRequestOf(aData->GetItem(anItemNo), request))
                             TfrmTopicEditor::EditLibraryItemHook(request);
                     });
    control->ItemHintHook = [](TCustomRVData* aData, int anItemNo) {
        return FxnTopicItemHint(aData->GetItem(anItemNo), FxnEditorProject());
    };
}

}  // namespace fxn
