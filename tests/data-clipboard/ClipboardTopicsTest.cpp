// The topic clipboard: what a copy puts on the clipboard, and pastes into the same and another
// project, against the real server library and the editor.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <memory>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "core/Fxn.Cli.Services.Strings.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "editor/u_Fxn_Editor.h"
#include "richtext/RVItem.h"
#include "richtext/RVFStream.h"

using namespace fxn;

namespace {

// A 5 by 4 picture of one colour. The same image encodes to the same bytes on each call, so the
// copy test can call this again and search for the result in the clipboard stream.
QByteArray pngBytes() {
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// Reads the clipboard anew on each call, so a test sees the latest copy. Without the topic format
// the result is a default-constructed info. The QMimeData belongs to the clipboard and is not
// kept.
TFxn3ClipboardTopicsInfo clipboardTopics() {
    TFxn3ClipboardTopicsInfo info;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime && mime->hasFormat(FxnClipbdTopicFormat()))
        info.FromBytes(mime->data(FxnClipbdTopicFormat()));
    return info;
}

// Captions of the subtree below a topic, each followed by its children in brackets.
QString shape(TFxnTopics& t, const QString& id) {
    QString out = t.GetTopicCaption(id);
    const TFxnTopicsInfoArray children = t.GetTopicDirectChildrenList(id);
    // A leaf is its bare caption, which also ends the recursion: Install holding Linux gives
    // "Install[Linux]". Children keep the order of the list, so comparing two shapes checks the
    // order of siblings too.
    if (children.empty()) return out;
    QStringList parts;
    for (const TFxnTopicsInfo& c : children) parts << shape(t, c.Id);
    return out + QStringLiteral("[") + parts.join(QLatin1Char(',')) + QStringLiteral("]");
}

// Gives each test its own project a, holding a small tree below the root, one library picture, and
// content on Guide alone. The strings root, guide, install, linux_, use and picture hold the ids
// made in SetUp, and the tests compare against them after copying and pasting.
class TopicClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The clipboard belongs to the application and outlives a single test; without this a copy
        // from an earlier test could still be pasted here.
        QGuiApplication::clipboard()->clear();
        // A process can hold one TmodDataConnection at a time, so TearDown has to destroy this one
        // before the next test makes its own.
        connection = std::make_unique<TmodDataConnection>();
        connection->Projects().NewProject(dir.filePath(QStringLiteral("a.fxn")));
        root = topics().GetProjectTopic();
        // Guide, with Install (holding Linux) and Use; Guide's content links to Use and shows a
        // library picture.
        guide = child(root, "Guide");
        install = child(guide, "Install");
        linux_ = child(install, "Linux");
        use = child(guide, "Use");
        topics().SetTopicHelpId(guide, QStringLiteral("GuideHelp"));
        picture = connection->LibraryItems().CreateItem();
        connection->LibraryItems().SetItemKind(picture, kFxnLibKindPicture);
        connection->LibraryItems().SetItemCaption(picture, QStringLiteral("Logo"));
        QByteArray png = pngBytes();
        // QBuffer works on the array it is given without copying it, so png has to stay alive as
        // long as stream is read.
        QBuffer stream(&png);
        stream.open(QIODevice::ReadOnly);
        ASSERT_TRUE(connection->LibraryItems().SetItemContent(picture, &stream));
        TFxnEditor& facade = TFxnEditor::Instance();
        TRVEditor* e = facade.CreateTemporaryEditor();
        // The link needs the id of Use, so the content is written after the whole tree exists.
        // This text becomes item 0 of the document, which is restyled below.
        facade.InsertHyperLinkToTopicId(e, QStringLiteral("see Use"), use);
        // The facade tags the text; an editor shows it in a link style.
        TRVStyle* styles = e->Document().GetRVStyle();
        // A copy and not a reference: push_back may move the vector's elements and leave a
        // reference dangling.
        TFontInfo link = styles->TextStyles[0];
        link.Jump = true;
        styles->TextStyles.push_back(link);
        // The index is taken after the push: with three styles before it, the new one is at index
        // 3, which is the size 4 minus 1.
        e->Document().GetItem(0)->StyleNo = int(styles->TextStyles.size()) - 1;
        facade.InsertLibraryItem(e, picture, false);  // a picture answers no placeholder
        // Stores the document as Guide's content, so it has to happen before the temporary editor
        // is destroyed. The other topics get no content, which the copy test relies on.
        facade.SetAsTopicContent(e, guide);
        facade.DestroyTemporaryEditor(e);
    }
    void TearDown() override {
        // The connection is still null when SetUp stopped at its first assertion. Otherwise the
        // project is closed while the connection exists, then the connection goes.
        if (connection) connection->Projects().CloseProject();
        connection.reset();
    }
    TFxnTopics& topics() { return connection->Topics(); }
    // The topic is created first and put in its place by the move. Siblings end up in the order of
    // the calls, so Install comes before Use.
    QString child(const QString& parent, const char* caption) {
        const QString id = topics().CreateTopic();
        EXPECT_TRUE(topics().MoveTopic(id, parent, ftamAddChild));
        topics().SetTopicCaption(id, QString::fromLatin1(caption));
        return id;
    }
    // A topic without content yields a null buffer, which becomes an empty array here, so callers
    // can search the result without a check.
    QByteArray content(const QString& id) {
        const std::unique_ptr<QBuffer> b = topics().GetTopicContent(id);
        return b ? b->data() : QByteArray();
    }
    // Ends project a (saved) and starts project b.
    void switchProject() {
        connection->Projects().SaveProject();
        connection->Projects().CloseProject();
        connection->Projects().NewProject(dir.filePath(QStringLiteral("b.fxn")));
        // Only root is renewed. The other ids still name topics of project a, which lets a test
        // show that pasted topics got different ones.
        root = topics().GetProjectTopic();
    }

    QTemporaryDir dir;
    std::unique_ptr<TmodDataConnection> connection;
    // The underscore is needed because GNU dialects of C++ on Linux predefine linux as a macro.
    QString root, guide, install, linux_, use, picture;
};

TEST_F(TopicClipboard, ACopyPutsTheTopicThenEachChildFollowedByItsDescendants) {
    topics().CopyTopicToClipboard(guide, false);
    const TFxn3ClipboardTopicsInfo info = clipboardTopics();
    EXPECT_FALSE(info.bIsCut);
    ASSERT_EQ(info.aTopicList.size(), 4u);
    // Depth first: Linux follows Install and comes before Use, so a parent precedes its children
    // in the list. Guide's own parent is the root, although the root is not among the copied
    // topics.
    const QString ids[] = {guide, install, linux_, use};
    const QString parents[] = {root, guide, install, guide};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info.aTopicList[i].idtopics, ids[i]) << i;
        EXPECT_EQ(info.aTopicList[i].idparent, parents[i]) << i;
    }
    EXPECT_EQ(info.aTopicList[0].helpid, QStringLiteral("GuideHelp"));
    EXPECT_FALSE(info.aTopicList[0].content.isEmpty());
    EXPECT_TRUE(info.aTopicList[1].content.isEmpty());  // a topic without content
    // The picture travels inside the stream.
    EXPECT_TRUE(info.aTopicList[0].content.contains(pngBytes().toHex().toUpper()) ||
                info.aTopicList[0].content.contains(pngBytes()));

    // Linux has no children, so the list shrinks from four entries to one, and the cut flag is now
    // set. That single entry is what the failed copy below must leave in place.
    topics().CopyTopicToClipboard(linux_, true);
    EXPECT_TRUE(clipboardTopics().bIsCut);
    EXPECT_EQ(clipboardTopics().aTopicList.size(), 1u);
    // An unknown topic leaves the clipboard as it was.
    topics().CopyTopicToClipboard(QStringLiteral("NOSUCHTOPIC"), false);
    EXPECT_EQ(clipboardTopics().aTopicList.size(), 1u);
}

TEST_F(TopicClipboard, PastingIntoAnotherProjectRecreatesShapeLinksAndLibraryPictures) {
    topics().CopyTopicToClipboard(guide, false);
    switchProject();
    // Counted after the switch, so it covers what the new project starts with; the paste adds
    // Guide, Install, Linux and Use.
    const int before = topics().GetTopicCount();
    topics().PasteTopicFromClipboard(root);
    ASSERT_EQ(topics().GetTopicCount(), before + 4);
    const TFxnTopicsInfoArray top = topics().GetTopicDirectChildrenList(root);
    ASSERT_FALSE(top.empty());
    // A pasted topic becomes the last child of its target. The assertion above guards back(),
    // which is undefined on an empty vector.
    const QString newGuide = top.back().Id;
    EXPECT_EQ(shape(topics(), newGuide), QStringLiteral("Guide[Install[Linux],Use]"));
    EXPECT_NE(newGuide, guide);
    EXPECT_EQ(topics().GetTopicHelpId(newGuide), QStringLiteral("GuideHelp"));
    const QString newUse = topics().GetTopicDirectChildrenList(newGuide).back().Id;
    EXPECT_NE(newUse, use);

    // The link names the new topic; the picture became an item of this library.
    const QByteArray text = content(newGuide);
    // Checked both ways: the new id must be in the content and the old one gone, since a link
    // still naming the old id would point to a topic this project does not have.
    EXPECT_TRUE(text.contains(newUse.toLatin1()));
    EXPECT_FALSE(text.contains(use.toLatin1()));
    TFxnLibraryItems& lib = connection->LibraryItems();
    const TFxnLibraryItemsInfoArray pictures = lib.GetItemList({kFxnLibKindPicture});
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_NE(pictures[0].Id, picture);
    EXPECT_TRUE(text.contains(pictures[0].Id.toLatin1()));
    const std::unique_ptr<QBuffer> stored = lib.GetItemContent(pictures[0].Id);
    ASSERT_TRUE(stored);
    // Compares the decoded size and not the bytes, so the check holds even if the picture was
    // encoded again on its way.
    EXPECT_EQ(QImage::fromData(stored->data()).size(), QSize(5, 4));

    // Everything is still there after a save and a reopen.
    connection->Projects().SaveProject();
    connection->Projects().CloseProject();
    // The ids found before the save are used again afterwards, so this also shows that pasted
    // topics keep their ids in the file.
    ASSERT_FALSE(
        connection->Projects().OpenProject(dir.filePath(QStringLiteral("b.fxn")), false).isEmpty());
    EXPECT_EQ(shape(topics(), newGuide), QStringLiteral("Guide[Install[Linux],Use]"));
    EXPECT_TRUE(content(newGuide).contains(newUse.toLatin1()));
}

TEST_F(TopicClipboard, PastingACopyTwiceMakesTwoSubtreesWithTheirOwnIds) {
    topics().CopyTopicToClipboard(install, false);
    topics().PasteTopicFromClipboard(use);
    // Pasting a copy does not use it up: the second paste works from the same clipboard content
    // and makes another subtree.
    topics().PasteTopicFromClipboard(use);
    EXPECT_EQ(shape(topics(), guide),
              QStringLiteral("Guide[Install[Linux],Use[Install[Linux],Install[Linux]]]"));
    const TFxnTopicsInfoArray copies = topics().GetTopicDirectChildrenList(use);
    // Stops the test here if the number is wrong, since the lines below index both entries.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0].Id, copies[1].Id);
    EXPECT_NE(copies[0].Id, install);
    // Help ids stay unique.
    EXPECT_NE(topics().GetTopicHelpId(copies[0].Id), topics().GetTopicHelpId(copies[1].Id));
}

TEST_F(TopicClipboard, ACutKeepsItsIdsAndLeavesItsPlace) {
    const int count = topics().GetTopicCount();
    topics().CopyTopicToClipboard(install, true);
    topics().PasteTopicFromClipboard(use);
    // A cut moves the topics and does not duplicate them, so the count is the same before and
    // after.
    EXPECT_EQ(topics().GetTopicCount(), count);
    EXPECT_EQ(shape(topics(), guide), QStringLiteral("Guide[Use[Install[Linux]]]"));
    EXPECT_EQ(topics().GetTopicParent(install), use);
    // Only the top topic of a cut gets a new parent. Linux still hangs under Install by the same
    // id and travels along with it.
    EXPECT_EQ(topics().GetTopicParent(linux_), install);
}

TEST_F(TopicClipboard, ACutPastedUnderItsOwnDescendantOrNowhereEndsUnderTheRoot) {
    const int count = topics().GetTopicCount();
    topics().CopyTopicToClipboard(guide, true);
    // Linux lies below Guide, so obeying this target would make Guide its own ancestor. The paste
    // falls back to the root and the subtree stays whole.
    topics().PasteTopicFromClipboard(linux_);  // inside the cut subtree
    EXPECT_EQ(topics().GetTopicCount(), count);
    EXPECT_EQ(topics().GetTopicParent(guide), root);
    EXPECT_EQ(shape(topics(), guide), QStringLiteral("Guide[Install[Linux],Use]"));
    // A cut keeps the ids, so the link in Guide's content still names Use without being rewritten.
    EXPECT_TRUE(content(guide).contains(use.toLatin1()));

    topics().CopyTopicToClipboard(use, false);
    // An unknown target also falls back to the root; the copy of Use becomes its last child.
    topics().PasteTopicFromClipboard(QStringLiteral("NOSUCHTOPIC"));
    EXPECT_EQ(topics().GetTopicDirectChildrenList(root).back().Caption, QStringLiteral("Use"));
}

TEST_F(TopicClipboard, ADamagedOrForeignClipboardPastesNothing) {
    topics().CopyTopicToClipboard(guide, false);
    // Takes its own handle on the bytes, because the QMimeData they come from is destroyed once
    // the loop puts other data on the clipboard.
    const QByteArray whole = QGuiApplication::clipboard()->mimeData()->data(FxnClipbdTopicFormat());
    const int count = topics().GetTopicCount();
    // Four payloads under the right format name: the stream cut in half, its first 40 bytes, a
    // short text line, and nothing at all. The paste must neither throw nor leave part of the
    // topics behind.
    for (const QByteArray& bytes :
         {whole.left(whole.size() / 2), whole.left(40), QByteArray("maybe\r\n"), QByteArray()}) {
        auto mime = std::make_unique<QMimeData>();
        mime->setData(FxnClipbdTopicFormat(), bytes);
        // The clipboard takes ownership of the object, hence release(); a unique_ptr still holding
        // it would delete it a second time.
        QGuiApplication::clipboard()->setMimeData(mime.release());
        EXPECT_NO_THROW(topics().PasteTopicFromClipboard(root));
        EXPECT_EQ(topics().GetTopicCount(), count) << bytes.size();
    }
    // setText replaces the whole clipboard content, so here the topic format is absent, whereas
    // the last payload above had the format with no bytes.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain text"));
    topics().PasteTopicFromClipboard(root);
    EXPECT_EQ(topics().GetTopicCount(), count);
}

}  // namespace
