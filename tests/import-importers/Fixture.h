// A project made through data access for the importer tests, and readers of what an import left
// in it: the topic tree, contents, links, anchors, keywords and library pictures.
#pragma once

#include <memory>
#include <ostream>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsKeywords.h"
#include "editor/u_Fxn_Editor.h"
#include "editor/u_Fxn_EditorHelper.h"
#include "editor/u_Fxn_RVItems.h"
#include "import/u_Cli_ImporterBase.h"
#include "platform/container/Container.h"
#include "richtext/RVFStream.h"
#include "richtext/RVStyle.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}';
}

namespace fxn::test {

inline std::shared_ptr<TFxnNotificationStack> Notifications() {
    return container::ServiceLocator::global()
        .resolve<IFxnCliServiceUserNotification>()
        .GetPastNotifications();
}

// Every notification since the last clearing, oldest first.
inline QStringList NotificationTexts() {
    auto stack = Notifications();
    TFxnNotificationStack copy = *stack;
    QStringList out;
    while (copy.Count()) out.prepend(copy.Pop().Msg);
    return out;
}

class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded = false;
        if (!loaded) {
            FxnEditorFinishLoading();
            loaded = true;
        }
        ASSERT_TRUE(work.isValid());
        connection = std::make_unique<TmodDataConnection>();
        if (openProject) connection->Projects().NewProject(path("import.fxn"));
        Notifications()->Clear();
    }
    void TearDown() override {
        if (connection->Projects().GetProjectIsOpen()) connection->Projects().CloseProject();
        connection.reset();
    }
    QString path(const QString& aName) const { return work.filePath(aName); }
    TFxnTopics& Topics() { return connection->Topics(); }

    // One line per topic in tree order: two blanks per level below the first, then the caption.
    QStringList tree() {
        QStringList out;
        for (const TFxnTopicsInfo& t : Topics().GetTopicList(false))
            out << QString((Topics().GetTopicLevel(t.Id) - 1) * 2, u' ') + t.Caption;
        return out;
    }
    QString topicByCaption(const QString& aCaption) {
        for (const TFxnTopicsInfo& t : Topics().GetTopicList(false))
            if (t.Caption == aCaption) return t.Id;
        return {};
    }
    // The stored content of a topic, read into a document.
    struct Content {
        std::unique_ptr<TRVStyle> style = std::make_unique<TRVStyle>();
        std::unique_ptr<TRVDocument> doc = std::make_unique<TRVDocument>(style.get());
        QString text;         // text items joined by "|"
        QStringList links;    // tags of hyperlink items
        QStringList anchors;  // checkpoint names
        int pictures = 0;     // library placeholders and pictures
    };
    Content content(const QString& aTopicId) {
        Content c;
        auto b = Topics().GetTopicContent(aTopicId);
        TFxnEditorHelper::SetupEditorProperties(*c.doc);  // pictures come from the library
        if (!b || b->data().isEmpty() || !LoadRVFFromBytes(*c.doc, b->data())) return c;
        QStringList texts;
        for (int i = 0; i < c.doc->ItemCount(); ++i) {
            TCustomRVItemInfo* item = c.doc->GetItem(i);
            if (item->StyleNo >= 0 && !item->ItemText.isEmpty()) texts << item->ItemText;
            if (item->StyleNo >= 0 && item->GetBoolValueEx(rvbpJump, c.style.get()))
                c.links << item->Tag;
            if (item->StyleNo < 0 && item->Tag.startsWith(QLatin1String("topiclink")))
                c.links << item->Tag;
            if (item->Checkpoint) c.anchors << item->Checkpoint->Name;
            if (dynamic_cast<TRVGraphicItemInfo*>(item) || dynamic_cast<TFxnRVItemFromLib*>(item))
                ++c.pictures;
        }
        c.text = texts.join(u'|');
        return c;
    }
    // "keyword path: topic captions" for every keyword, in tree order.
    QStringList keywords() {
        QStringList out;
        TFxnKeywords& k = connection->Keywords();
        for (const TFxnKeywordsInfo& kw : k.GetKeywordList(false)) {
            QStringList captions;
            for (const QString& t :
                 connection->TopicsKeywords().GetTopicsAssociatedWithKeyword(kw.Id))
                captions << Topics().GetTopicCaption(t);
            captions.sort();
            QString name = kw.Caption;
            for (QString p = k.GetKeywordParent(kw.Id); !p.isEmpty() && p != k.GetProjectKeyword();
                 p = k.GetKeywordParent(p))
                name = k.GetKeywordCaption(p) + u'/' + name;
            out << name + QStringLiteral(": ") + captions.join(u',');
        }
        return out;
    }
    // Captions of the library's pictures.
    QStringList pictures() {
        QStringList out;
        for (const auto& i : connection->LibraryItems().GetItemList({1})) out << i.Caption;
        out.sort();
        return out;
    }

    bool openProject = true;
    QTemporaryDir work;
    std::unique_ptr<TmodDataConnection> connection;
};

}  // namespace fxn::test
