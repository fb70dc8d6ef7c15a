// The project find and replace searches.
#include "shell/find/u_Cli_FindProject.h"

#include "core/Fxn.Cli.MainWindow.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"

namespace fxn {

// Answers the questions of find and replace from the main window and the data connection. The
// connection is asked for at each call and not kept, and open() passes it on only while a project
// is open. Without one, lookups give an empty id, an empty list or kind -1 instead of failing. The
// current topic comes from the main window and does not go through open().
TFxnFindConnectionProject::TFxnFindConnectionProject(
    std::function<TmodDataConnection*()> aConnection)
    : FConnection(std::move(aConnection)) {}

TmodDataConnection* TFxnFindConnectionProject::open() {
    TmodDataConnection* c = FConnection();
    return c && c->Projects().GetProjectIsOpen() ? c : nullptr;
}

QString TFxnFindConnectionProject::CurrentTopic() {
    IFxnCliMainWindow* main = FxnMainWindow();
    return main ? main->CurrentIdTopic() : QString();
}

void TFxnFindConnectionProject::SetCurrentTopic(const QString& aTopicId) {
    if (IFxnCliMainWindow* main = FxnMainWindow()) main->SetCurrentIdTopic(aTopicId);
}

// Without an open project the kind is -1, which differs from the normal kind 0, so such a topic is
// refused or skipped.
int TFxnFindConnectionProject::TopicKind(const QString& aTopicId) {
    TmodDataConnection* c = open();
    return c ? c->Topics().GetTopicKind(aTopicId) : -1;
}

QString TFxnFindConnectionProject::TopicCaption(const QString& aTopicId) {
    TmodDataConnection* c = open();
    return c ? c->Topics().GetTopicCaption(aTopicId) : QString();
}

std::vector<IFxnFindProject::Topic> TFxnFindConnectionProject::Topics() {
    std::vector<Topic> topics;
    if (TmodDataConnection* c = open())
        for (const TFxnTopicsInfo& t : c->Topics().GetTopicList(false))
            topics.push_back({t.Id, t.Caption, t.Kind});
    return topics;
}

QString TFxnFindConnectionProject::NextTopic(const QString& aTopicId) {
    TmodDataConnection* c = open();
    return c ? c->Topics().GetTopicNext(aTopicId) : QString();
}

QString TFxnFindConnectionProject::PreviousTopic(const QString& aTopicId) {
    TmodDataConnection* c = open();
    return c ? c->Topics().GetTopicPrevious(aTopicId) : QString();
}

QString TFxnFindConnectionProject::ProjectTopic() {
    TmodDataConnection* c = open();
    return c ? c->Topics().GetProjectTopic() : QString();
}

void TFxnFindConnectionProject::FreezeControls(bool aFreeze) {
    // Takes the connection without asking for an open project, so a thaw still reaches it if the
    // project was closed since the freeze. Each begin needs its end.
    TmodDataConnection* c = FConnection();
    if (!c) return;
    if (aFreeze)
        c->BeginUpdateDataControls(data::dcgAll);
    else
        c->EndUpdateDataControls(data::dcgAll);
}

void TFxnFindConnectionProject::MarkModified() {
    if (TmodDataConnection* c = open()) c->Projects().SetProjectModified(true);
}

std::vector<TFxnFindConnectionProject::LibraryNode> TFxnFindConnectionProject::Library() {
    std::vector<LibraryNode> out;
    TmodDataConnection* c = open();
    if (!c) return out;
    TFxnLibraryItems& items = c->LibraryItems();
    const QString root = items.GetProjectItem();
    // The root item is left out of the list, but a node's parent id may still be the root's.
    // Whoever builds a tree from this must treat a parent that is not listed as the top level.
    for (const TFxnLibraryItemsInfo& i : items.GetItemList({}))
        if (i.Id.compare(root, Qt::CaseInsensitive) != 0)
            out.push_back({i, items.GetItemParent(i.Id)});
    return out;
}

}  // namespace fxn
