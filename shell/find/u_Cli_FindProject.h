// The project find and replace searches: the topics of the data connection's open project, the
// current topic the main window's (none without one), and the library as a tree for the pickers.
#pragma once

#include <functional>
#include <vector>

#include "data/client/Fxn.Data.LibraryItems.h"
#include "shell/find/u_Cli_FindAndReplace.h"

namespace fxn {

class TmodDataConnection;

class TFxnFindConnectionProject : public IFxnFindProject {
public:
    // The connection is asked at every use; without an open project every read is neutral.
    explicit TFxnFindConnectionProject(std::function<TmodDataConnection*()> aConnection);

    QString CurrentTopic() override;
    void SetCurrentTopic(const QString& aTopicId) override;
    int TopicKind(const QString& aTopicId) override;
    QString TopicCaption(const QString& aTopicId) override;
    std::vector<Topic> Topics() override;
    QString NextTopic(const QString& aTopicId) override;
    QString PreviousTopic(const QString& aTopicId) override;
    QString ProjectTopic() override;
    void FreezeControls(bool aFreeze) override;
    void MarkModified() override;

    // Every library item but the project item, with its parent's id.
    struct LibraryNode {
        TFxnLibraryItemsInfo Item;
        QString Parent;
    };
    std::vector<LibraryNode> Library();

private:
    TmodDataConnection* open();
    std::function<TmodDataConnection*()> FConnection;
};

}  // namespace fxn
