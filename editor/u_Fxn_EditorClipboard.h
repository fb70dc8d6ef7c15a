// The topic clipboard's access to the open project and the editor: topic rows through the data
// connection's topics, contents through temporary editors of the facade (pictures' data saved
// inside a copied stream; on paste links retargeted and pictures moved into the library).
#pragma once

#include "core/Fxn.Cli.Services.Clipboard.h"

namespace fxn {

class TFxnEditorClipboardProject : public IFxnClipbdTopicProject {
public:
    bool TopicExists(const QString& aTopicId) override;
    QString CurrentTopic() override;
    QString ProjectTopic() override;
    QStringList DirectChildren(const QString& aTopicId) override;
    TFxn3ClipboardTopicsInfoRec ReadTopic(const QString& aTopicId) override;
    void DeleteTopic(const QString& aTopicId) override;
    QString CreateTopic(const QString& aParentId, const TFxn3ClipboardTopicsInfoRec& aRecord,
                        bool aKeepId) override;
    void SetTopicContent(const QString& aTopicId, const QByteArray& aContent,
                         const QHash<QString, QString>& anOldIdsToNewIds) override;
};

// Makes the process-wide instance the clipboard service's topic project.
void FxnRegisterEditorClipboard();

}  // namespace fxn
