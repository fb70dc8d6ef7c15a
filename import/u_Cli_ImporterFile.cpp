// The plain text importer.
#include "import/u_Cli_ImporterFile.h"

#include <QFileInfo>

#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"

namespace fxn {

// Makes one topic from one file: the topic is created, captioned with the file's name and made
// current, then a temporary editor loads the file and its document becomes the topic's content.
bool TFxnImporterFile::DoImport() {
    // Tested first, so a missing file leaves no empty topic behind.
    if (!QFileInfo(FileName()).isFile()) {
        ShowError(QStringLiteral("Error importing file - Input file doesn't exist"));
        return false;
    }
    TFxnTopics& topics = TmodDataConnection::Instance()->Topics();
    const QString topic = topics.CreateTopic();
    topics.SetTopicCaption(topic, QFileInfo(FileName()).fileName());
    topics.SetCurrentTopic(topic);
    TempEditor editor(nullptr);
    TFxnEditor::Instance().InsertFile(editor.get(), FileName());
    TFxnEditor::Instance().SetAsTopicContent(editor.get(), topic);
    return true;
}

}  // namespace fxn
