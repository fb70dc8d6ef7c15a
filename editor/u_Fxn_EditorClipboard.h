// The clipboard's access to the open project and the editor: topic rows through the data
// connection's topics, contents through temporary editors of the facade (pictures' data saved
// inside a copied stream; on paste links retargeted and pictures moved into the library); library
// items sent and received between instances through the library items.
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

// The library-item transfer's two ends in the open project: the copied item read through the
// library items (current item from the user-interface tables), received items created there.
class TFxnEditorClipboardLibrary : public IFxnClipbdLibItemSource, public IFxnClipbdLibItemTarget {
public:
    QString CurrentItem() override;
    bool ReadItem(const QString& anId, TFxnClipbdLibItem& oItem) override;
    QString CreateItem() override;
    void SetItemCaption(const QString& anId, const QString& aCaption) override;
    void SetItemExtension(const QString& anId, const QString& anExtension) override;
    void SetItemUrlLink(const QString& anId, const QString& anAddress) override;
    void SetItemUrlFile(const QString& anId, const QString& aPath) override;
    void SetItemKind(const QString& anId, int aKind) override;
    void SetItemSource(const QString& anId, int aSource) override;
    void SetItemContent(const QString& anId, const QByteArray& aContent) override;
};

// Makes the process-wide instances the clipboard service's topic project and library-item ends.
void FxnRegisterEditorClipboard();

}  // namespace fxn
