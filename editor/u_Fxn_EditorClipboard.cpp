// The topic clipboard's access to the open project and the editor.
#include "editor/u_Fxn_EditorClipboard.h"

#include <QBuffer>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.UI.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "platform/dataset/MemTable.h"
#include "richtext/RVFStream.h"

namespace fxn {

namespace {

// Turns a missing project into an exception, so callers can use the reference without a test.
// Methods that must answer quietly with no project open test Instance() themselves before they
// come here.
TmodDataConnection& connection() {
    TmodDataConnection* c = TmodDataConnection::Instance();
    if (!c) throw Exception(QStringLiteral("No project is open"));
    return *c;
}

TFxnTopics& topics() {
    return connection().Topics();
}

// A temporary editor of the facade for the life of the object.
class ScratchEditor {
public:
    ScratchEditor() : editor_(TFxnEditor::Instance().CreateTemporaryEditor()) {}
    // Runs on exceptions too, so the throw in SetTopicContent still hands the temporary editor
    // back to the facade.
    ~ScratchEditor() { TFxnEditor::Instance().DestroyTemporaryEditor(editor_); }
    // Not copyable: two holders would destroy the same temporary editor twice.
    ScratchEditor(const ScratchEditor&) = delete;
    ScratchEditor& operator=(const ScratchEditor&) = delete;
    TRVEditor* operator->() { return editor_; }
    TRVEditor* get() { return editor_; }

private:
    TRVEditor* editor_;
};

// QBuffer takes a pointer to a modifiable array, hence the local copy. Both live only for this
// call, so the load must be finished when SetContent returns.
bool load(TRVEditor* anEditor, const QByteArray& aContent) {
    QByteArray bytes = aContent;
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    return TFxnEditor::Instance().SetContent(anEditor, &stream);
}

}  // namespace

bool TFxnEditorClipboardProject::TopicExists(const QString& aTopicId) {
    // The order of the tests matters: topics() throws without a project, so the instance is tested
    // first. A negative level is taken as "no such topic".
    return !aTopicId.isEmpty() && TmodDataConnection::Instance() &&
           topics().GetTopicLevel(aTopicId) >= 0;
}

QString TFxnEditorClipboardProject::CurrentTopic() {
    return topics().GetCurrentTopic();
}

QString TFxnEditorClipboardProject::ProjectTopic() {
    return topics().GetProjectTopic();
}

// One level deep and ids only; walking a whole subtree takes a further call for each returned id.
QStringList TFxnEditorClipboardProject::DirectChildren(const QString& aTopicId) {
    QStringList ids;
    for (const TFxnTopicsInfo& t : topics().GetTopicDirectChildrenList(aTopicId)) ids << t.Id;
    return ids;
}

// Fills the record field by field from the topic's getters, then passes the content through a
// scratch editor so that the pictures' bytes travel inside the stream. That lets a project without
// these library items still show the pictures.
TFxn3ClipboardTopicsInfoRec TFxnEditorClipboardProject::ReadTopic(const QString& aTopicId) {
    TFxnTopics& t = topics();
    TFxn3ClipboardTopicsInfoRec r;
    r.idtopics = aTopicId;
    r.idparent = t.GetTopicParent(aTopicId);
    r.order = t.GetTopicOrder(aTopicId);
    r.kind = t.GetTopicKind(aTopicId);
    r.caption = t.GetTopicCaption(aTopicId);
    r.urllink = t.GetTopicUrlLink(aTopicId);
    r.urlfile = t.GetTopicUrlFile(aTopicId);
    r.headertext = t.GetTopicHeaderText(aTopicId);
    r.headerkind = t.GetTopicHeaderKind(aTopicId);
    r.footertext = t.GetTopicFooterText(aTopicId);
    r.footerkind = t.GetTopicFooterKind(aTopicId);
    r.helpid = t.GetTopicHelpId(aTopicId);
    r.helpcontext = t.GetTopicHelpContext(aTopicId);
    r.iconindex = t.GetTopicIconIndex(aTopicId);
    r.visibility = t.GetTopicVisibility(aTopicId);
    const std::unique_ptr<QBuffer> content = t.GetTopicContent(aTopicId);
    // A null or empty buffer leaves r.content empty, which SetTopicContent later takes as nothing
    // to write.
    if (content && content->size() > 0) {
        ScratchEditor editor;
        if (load(editor.get(), content->data())) {
            TRVDocument& doc = editor->Document();
            // Switched on between the load and the save, because it is the save that must write
            // the picture data into the copied stream.
            doc.RootProperties.RVFOptions.Include(rvfoSavePicturesBody);
            r.content = SaveRVFToBytes(doc);
            doc.RootProperties.RVFOptions.Exclude(rvfoSavePicturesBody);
        } else {
            // Content the editor cannot load is copied as its stored bytes instead of being
            // dropped, without picture data added.
            r.content = content->data();
        }
    }
    return r;
}

void TFxnEditorClipboardProject::DeleteTopic(const QString& aTopicId) {
    topics().DeleteTopic(aTopicId);
}

// Creates an empty topic, moves it under the parent, then writes the copied fields straight into
// its table row. The record's own parent, order and content are not used here: aParentId decides
// the place and SetTopicContent brings the content. Returns the id the topic ends up with.
QString TFxnEditorClipboardProject::CreateTopic(const QString& aParentId,
                                                const TFxn3ClipboardTopicsInfoRec& aRecord,
                                                bool aKeepId) {
    TFxnTopics& t = topics();
    QString id = t.CreateTopic();
    if (id.isEmpty()) throw Exception(QStringLiteral("The topic cannot be created"));
    t.MoveTopic(id, aParentId, ftamAddChild);
    dataset::TDAMemTable& table = connection().DoGetTable_API(QStringLiteral("topics"));
    // The SetValue calls below write to the row found here, so a miss has to stop the method
    // before Edit.
    if (!table.Locate(QStringLiteral("idtopics"), {id}))
        throw Exception(QStringLiteral("The new topic cannot be found"));
    table.Edit();
    try {
        // With a kept id the row is renamed, and the local id must follow it. If the new topic got
        // "B" and the record says "A", the help setters and the caller have to use "A".
        if (aKeepId) {
            table.SetValue(QStringLiteral("idtopics"), aRecord.idtopics);
            id = aRecord.idtopics;
        }
        table.SetValue(QStringLiteral("caption"), aRecord.caption);
        table.SetValue(QStringLiteral("footerkind"), aRecord.footerkind);
        table.SetValue(QStringLiteral("footertext"), aRecord.footertext);
        table.SetValue(QStringLiteral("headerkind"), aRecord.headerkind);
        table.SetValue(QStringLiteral("headertext"), aRecord.headertext);
        table.SetValue(QStringLiteral("iconindex"), aRecord.iconindex);
        table.SetValue(QStringLiteral("kind"), aRecord.kind);
        table.SetValue(QStringLiteral("urlfile"), aRecord.urlfile);
        table.SetValue(QStringLiteral("urllink"), aRecord.urllink);
        table.SetValue(QStringLiteral("visibility"), aRecord.visibility);
        table.Post();
    } catch (...) {
        // Leaves edit mode and drops the unposted values before the exception goes on to the
        // caller.
        table.Cancel();
        throw;
    }
    // Set after the Post because these setters look the topic up by its final id, which the Post
    // may just have changed.
    t.SetTopicHelpId(id, aRecord.helpid);
    t.SetTopicHelpContext(id, aRecord.helpcontext);
    return id;
}

// Loads the copied stream into a scratch editor, retargets its links, moves its pictures into the
// library and then stores the result. Links to topics that are not in the map keep their old ids.
void TFxnEditorClipboardProject::SetTopicContent(const QString& aTopicId,
                                                 const QByteArray& aContent,
                                                 const QHash<QString, QString>& anOldIdsToNewIds) {
    if (aContent.isEmpty()) return;
    ScratchEditor editor;
    // The copied stream carries the pictures' data; the stored one does not.
    TRVDataRootProperties& properties = editor->Document().RootProperties;
    properties.RVFOptions.Include(rvfoSavePicturesBody);
    const bool loaded = load(editor.get(), aContent);
    // Switched off before the result is tested, so the option is reset on both outcomes and the
    // save into the topic leaves the picture data out.
    properties.RVFOptions.Exclude(rvfoSavePicturesBody);
    if (!loaded) throw Exception(QStringLiteral("The copied content of a topic cannot be read"));
    TFxnEditorHelper::_ReplaceHyperlinksToTopicIds(editor->Document(), anOldIdsToNewIds);
    // Has to come before the content is stored: the stored stream holds no picture bytes, so each
    // picture needs a library item it can be found by.
    TFxnEditorHelper::ImportImagesToLibrary(editor->Document());
    TFxnEditor::Instance().SetAsTopicContent(editor.get(), aTopicId);
}

namespace {

TFxnLibraryItems& library() {
    return connection().LibraryItems();
}

}  // namespace

QString TFxnEditorClipboardLibrary::CurrentItem() {
    return TmodDataConnection::Instance() ? connection().UI().GetCurrentLibraryItemId() : QString();
}

// Returns false with oItem untouched when no project is open or the library gives no buffer.
bool TFxnEditorClipboardLibrary::ReadItem(const QString& anId, TFxnClipbdLibItem& oItem) {
    if (!TmodDataConnection::Instance()) return false;
    TFxnLibraryItems& l = library();
    bool fetchFailed = false;
    const std::unique_ptr<QBuffer> content = l.GetItemContent(anId, &fetchFailed);
    if (!content) return false;
    oItem.Id = anId;
    oItem.Caption = l.GetItemCaption(anId);
    oItem.Extension = l.GetItemExtension(anId);
    oItem.UrlLink = l.GetItemUrlLink(anId);
    oItem.UrlFile = l.GetItemUrlFile(anId);
    oItem.Kind = l.GetItemKind(anId);
    oItem.Source = l.GetItemSource(anId);
    // A content the server could not give is not sent as an empty one.
    oItem.Content = content->data();
    // Tells real bytes from none: a failed fetch and a zero-length content both give false here,
    // while the item's other fields are still sent.
    oItem.HasContent = !fetchFailed && !oItem.Content.isEmpty();
    return true;
}

// Answers with an empty id when no project is open. The setters below go through library(), which
// throws in that case.
QString TFxnEditorClipboardLibrary::CreateItem() {
    return TmodDataConnection::Instance() ? library().CreateItem() : QString();
}

void TFxnEditorClipboardLibrary::SetItemCaption(const QString& anId, const QString& aCaption) {
    library().SetItemCaption(anId, aCaption);
}

void TFxnEditorClipboardLibrary::SetItemExtension(const QString& anId, const QString& anExtension) {
    library().SetItemExtension(anId, anExtension);
}

void TFxnEditorClipboardLibrary::SetItemUrlLink(const QString& anId, const QString& anAddress) {
    library().SetItemUrlLink(anId, anAddress);
}

void TFxnEditorClipboardLibrary::SetItemUrlFile(const QString& anId, const QString& aPath) {
    library().SetItemUrlFile(anId, aPath);
}

void TFxnEditorClipboardLibrary::SetItemKind(const QString& anId, int aKind) {
    library().SetItemKind(anId, aKind);
}

void TFxnEditorClipboardLibrary::SetItemSource(const QString& anId, int aSource) {
    library().SetItemSource(anId, aSource);
}

void TFxnEditorClipboardLibrary::SetItemContent(const QString& anId, const QByteArray& aContent) {
    library().SetItemContentFromBytes(anId, aContent);
}

void FxnRegisterEditorClipboard() {
    // Function statics are built on the first call and last until the program ends, so the
    // pointers handed out stay valid. A second call only sets the same addresses again.
    static TFxnEditorClipboardProject project;
    static TFxnEditorClipboardLibrary libraryEnds;
    FxnClipbdTopicProject() = &project;
    FxnClipbdLibItemSource() = &libraryEnds;
    FxnClipbdLibItemTarget() = &libraryEnds;
}

}  // namespace fxn
