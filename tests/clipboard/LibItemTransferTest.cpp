// The library-item transfer: the announced pipe name, items sent over a real pipe arriving in the
// receiving project field for field and byte for byte, and the clipboard service's sender and
// receiver.
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>

#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "core/Fxn.Services.IPC.Pipes.Client.h"
#include "core/Fxn.Services.IPC.Pipes.Server.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "platform/ipc/Pipes.h"

using namespace fxn;

namespace {

// A GUI application on the offscreen platform: its clipboard lives in the process.
QGuiApplication& app() {
    // Qt keeps a reference to argc and uses argv for as long as the application object lives, so
    // these are static rather than locals of the first call.
    static int argc = 1;
    static char name[] = "test_clipboard";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* a = [] {
        // The platform plugin is picked while QGuiApplication is being constructed, so the
        // variable has to be set before the next line.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *a;
}

// The receiving project as the transfer sees it: items by id with their fields.
struct Project : IFxnClipbdLibItemTarget {
    std::vector<TFxnClipbdLibItem> items;
    // Returns a pointer into the vector, good only until the next push_back, or null for an
    // unknown id. The setters below dereference it at once, so they must be given ids that
    // CreateItem returned.
    TFxnClipbdLibItem* find(const QString& id) {
        for (auto& i : items)
            if (i.Id == id) return &i;
        return nullptr;
    }
    // The id comes from the size after the push, so the first item is "new-1" and the third
    // "new-3". Ids stay unique because no item is removed from the project.
    QString CreateItem() override {
        items.push_back({});
        items.back().Id = QStringLiteral("new-%1").arg(items.size());
        return items.back().Id;
    }
    void SetItemCaption(const QString& id, const QString& v) override { find(id)->Caption = v; }
    void SetItemExtension(const QString& id, const QString& v) override { find(id)->Extension = v; }
    void SetItemUrlLink(const QString& id, const QString& v) override { find(id)->UrlLink = v; }
    void SetItemUrlFile(const QString& id, const QString& v) override { find(id)->UrlFile = v; }
    void SetItemKind(const QString& id, int v) override { find(id)->Kind = v; }
    void SetItemSource(const QString& id, int v) override { find(id)->Source = v; }
    // HasContent is set as well, so content that arrived empty can be told from content that did
    // not arrive; the "empty content" and "content cut short" cases differ in just this.
    void SetItemContent(const QString& id, const QByteArray& v) override {
        find(id)->Content = v;
        find(id)->HasContent = true;
    }
};

// Feeds bytes to a receiver as the pipe client cuts them.
void feed(TFxnClipbdLibItemReceiver& r, const QByteArray& bytes) {
    ipc::LineReader reader;
    // DataIn gets the piece and its end-of-line flag, the same two values the client's OnDataIn
    // event passes on in the pipe test.
    const auto sink = [&](const QByteArray& piece, bool eol) { r.DataIn(piece, eol); };
    reader.Feed(bytes.constData(), std::size_t(bytes.size()), sink);
    reader.Flush(sink);
}

// An item whose fields hold the characters the transfer itself uses: the bar between fields, line
// ends, and whole command lines inside the content. The generator has a fixed seed, so repeated
// calls return equal items and a failure can be reproduced.
TFxnClipbdLibItem sampleItem() {
    TFxnClipbdLibItem item;
    item.Id = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    item.Caption = "A | caption";
    item.Extension = "\"png";
    item.UrlLink = "https://example.invalid/a?b=1|2";
    item.UrlFile = "/home/user/pic.png";
    item.Kind = 9;
    item.Source = 2;
    item.HasContent = true;
    // The length is given because of the NUL in the middle; without it the array would stop there,
    // after 15 bytes. It has to be counted again when the text changes.
    item.Content =
        QByteArray("line\r\nwith NUL \0 and\r\n!FXN-CMD!DONE\r\n\r\n!FXN-CMD!NEWLIBITEM|x\r\n", 62);
    std::mt19937 gen(3);
    // Adds 1,048,576 bytes, which makes the content 1,048,638 bytes long, so the transfer has to
    // carry a large binary block and not just text lines.
    QByteArray random(1 << 20, Qt::Uninitialized);
    for (char& c : random) c = char(gen());
    item.Content += random;  // ends without a line end
    return item;
}

// Id is left out of the comparison because the receiving project gives its items ids of their own.
void expectSame(const TFxnClipbdLibItem& got, const TFxnClipbdLibItem& sent) {
    EXPECT_EQ(got.Caption, sent.Caption);
    EXPECT_EQ(got.Extension, sent.Extension);
    EXPECT_EQ(got.UrlLink, sent.UrlLink);
    EXPECT_EQ(got.UrlFile, sent.UrlFile);
    EXPECT_EQ(got.Kind, sent.Kind);
    EXPECT_EQ(got.Source, sent.Source);
    EXPECT_EQ(got.HasContent, sent.HasContent);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not a megabyte of
    // binary data.
    EXPECT_TRUE(got.Content == sent.Content) << got.Content.size() << " of " << sent.Content.size();
}

}  // namespace

TEST(PipeAnnouncement, OnlyOneValidPipeNameIsTakenFromTheClipboard) {
    const QString name = TFxnServiceIpcPipesServer::NewPipeName();
    // The announcement is the plain prefix followed by the name in Latin-1, and the next line
    // checks that reading it back gives the same name.
    EXPECT_EQ(FxnPipeAnnouncement(name), "pipe://" + name.toLatin1());
    EXPECT_EQ(FxnPipeNameFromAnnouncement(FxnPipeAnnouncement(name)), name);
    // A refused announcement yields an empty name. The list covers path separators, a parent
    // directory, a missing name, another scheme, a line break, the scheme in capitals and a name
    // of 200 characters.
    for (const QByteArray bad :
         {QByteArray("pipe://../other"), QByteArray("pipe://a/b"), QByteArray("pipe://"),
          QByteArray("pipe://.."), QByteArray("file://x"), QByteArray("pipe://x\ny"),
          QByteArray("PIPE://x"), QByteArray("pipe://") + QByteArray(200, 'a')})
        EXPECT_TRUE(FxnPipeNameFromAnnouncement(bad).isEmpty()) << bad.toStdString();
}

// The server sends everything as soon as a client connects, while a second thread runs its events.
// This thread runs the application's event loop until the receiver has seen the closing line, and
// the project is then compared with what was sent.
TEST(LibItemTransfer, AnItemSentOverThePipeArrivesWhole) {
    app();
    const TFxnClipbdLibItem item = sampleItem();
    TFxnClipbdLibItem second;
    second.Id = "{00000000-0000-0000-0000-000000000002}";
    second.Caption = "No content";

    TFxnServiceIpcPipesServer server;
    // The handler holds both items by reference, so they are declared before the server and
    // outlive it.
    server.OnConnected().Add([&](int id) {
        server.Send(id, FxnLibItemTransferBytes(item));
        server.Send(id, FxnLibItemTransferBytes(second));
        server.Send(id, FxnLibItemTransferBytes(item));  // the same item again: a new one
        // This line ends the transfer. The sample content holds the same line as data, so a
        // receiver that took content for commands would stop inside the first item.
        server.SendLine(id, "!FXN-CMD!DONE");
    });
    server.StartListening();
    // Atomic because this thread writes it while the pump thread reads it.
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop) server.ProcessEvents();
    });

    Project project;
    TFxnClipbdLibItemReceiver receiver(project);
    TFxnServiceIpcPipesClient client;
    client.OnDataIn().Add([&](QString, QByteArray bytes, bool eol) {
        receiver.DataIn(bytes, eol);
        if (receiver.DoneReceived()) client.Disconnect();
    });
    // The name takes the way it would take over the clipboard, into an announcement and back,
    // instead of being handed over directly.
    client.SetPipeName(FxnPipeNameFromAnnouncement(FxnPipeAnnouncement(server.GetPipeName())));
    client.Connect();
    QElapsedTimer t;
    t.start();
    // The 30 second limit turns a lost transfer into a failed assertion below instead of a test
    // that hangs.
    while (!receiver.DoneReceived() && t.elapsed() < 30000)
        app().processEvents(QEventLoop::AllEvents, 20);
    stop = true;
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    pump.join();
    ASSERT_TRUE(receiver.DoneReceived());
    ASSERT_EQ(project.items.size(), 3u);
    expectSame(project.items[0], item);
    expectSame(project.items[1], second);
    expectSame(project.items[2], item);
    // The same id was sent first and third, so it stood for "new-1" and then "new-3"; the latest
    // mapping counts. Asking in lower case shows that the case of the id does not matter.
    EXPECT_EQ(receiver.MappedId(item.Id.toLower()), "new-3");
}

// Each case feeds a stream to a fresh project and receiver and compares the first item afterwards.
// A line that does not fit the state is passed over and the item keeps its initial values, which
// is why most cases expect an empty caption, kind 1 and no content.
TEST(LibItemTransfer, LinesOutOfTurnChangeNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
        int items;
        const char* caption;
        int kind;
        bool hasContent;
        // With a count, that many bytes must come: the case announcing 100 gets far fewer and
        // stores nothing. Without one, the content ends at the empty line, which is dropped while
        // the line end before it stays, giving "one\r\ntwo\r\n".
        QByteArray content;
    } cases[] = {
        {"set before new",
         "!FXN-CMD!SETLIBITEM_CAPTION|a|x\r\n!FXN-CMD!NEWLIBITEM|a\r\n",
         1,
         "",
         1,
         false,
         {}},
        {"field missing",
         "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_CAPTION|a\r\n",
         1,
         "",
         1,
         false,
         {}},
        {"id in any case",
         "!FXN-CMD!NEWLIBITEM|Abc\r\n!FXN-CMD!SETLIBITEM_CAPTION|aBC|x\r\n",
         1,
         "x",
         1,
         false,
         {}},
        {"kind not a number",
         "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_KIND|a|z\r\n",
         1,
         "",
         1,
         false,
         {}},
        {"kind", "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_KIND|a|7\r\n", 1, "", 7, false, {}},
        {"new without id", "!FXN-CMD!NEWLIBITEM\r\n", 0, "", 1, false, {}},
        {"end without start",
         "!FXN-CMD!NEWLIBITEM|a\r\nstray\r\n!FXN-CMD!SETLIBITEM_CONTENT_END\r\n",
         1,
         "",
         1,
         false,
         {}},
        {"content of an unknown id",
         "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_CONTENT_START|b|2\r\nxy\r\n\r\n!FXN-CMD!"
         "SETLIBITEM_CONTENT_END\r\n",
         1,
         "",
         1,
         false,
         {}},
        {"content without a count ends at the empty line",
         "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_CONTENT_START|a\r\none\r\ntwo\r\n\r\n!FXN-"
         "CMD!SETLIBITEM_CONTENT_END\r\n",
         1, "", 1, true, "one\r\ntwo\r\n"},
        {"empty content",
         "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_CONTENT_START|a|0\r\n\r\n!FXN-CMD!"
         "SETLIBITEM_CONTENT_END\r\n",
         1, "", 1, true, ""},
        {"content cut short",
         "!FXN-CMD!NEWLIBITEM|a\r\n!FXN-CMD!SETLIBITEM_CONTENT_START|a|100\r\nxy\r\n\r\n!FXN-CMD!"
         "SETLIBITEM_CONTENT_END\r\n",
         1,
         "",
         1,
         false,
         {}},
    };
    for (const auto& c : cases) {
        Project p;
        TFxnClipbdLibItemReceiver r(p);
        feed(r, c.bytes);
        ASSERT_EQ(int(p.items.size()), c.items) << c.name;
        // A case that expects no item has no items[0] to look at.
        if (!c.items) continue;
        EXPECT_EQ(p.items[0].Caption, c.caption) << c.name;
        EXPECT_EQ(p.items[0].Kind, c.kind) << c.name;
        EXPECT_EQ(p.items[0].HasContent, c.hasContent) << c.name;
        EXPECT_EQ(p.items[0].Content, c.content) << c.name;
    }
}

namespace {

// The copying project: items by id, one of them current.
struct Library : IFxnClipbdLibItemSource {
    std::vector<TFxnClipbdLibItem> items;
    QString current;
    // Counts the calls, including those that find nothing, so a test can tell whether the item was
    // read at the copy or later.
    int reads = 0;
    Qt::HANDLE readThread = nullptr;
    QString CurrentItem() override { return current; }
    // Hands out a copy of the whole item. For an id that is no longer there it returns false and
    // leaves oItem as it was.
    bool ReadItem(const QString& id, TFxnClipbdLibItem& oItem) override {
        ++reads;
        readThread = QThread::currentThreadId();
        for (const auto& i : items)
            if (i.Id == id) {
                oItem = i;
                return true;
            }
        return false;
    }
};

// A container with the services the clipboard service uses, and two clipboard services: one
// copies, the other receives (as two instances would).
class ClipboardServices : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        services_debuglogging::RegisterTypes(c);
        services_ipc_pipes_server::RegisterTypes(c);
        services_ipc_pipes_client::RegisterTypes(c);
        // The types are registered before the container is built, and the two services are
        // injected only after that.
        c.build();
        copier.inject(c);
        receiver.inject(c);
        // Both functions return a reference to a shared pointer, so these assignments set the
        // project for the copier and the receiver alike.
        FxnClipbdLibItemSource() = &library;
        FxnClipbdLibItemTarget() = &project;
        library.items = {sampleItem(), {}};
        library.items[1].Id = "B";
        library.items[1].Caption = "Current";
        library.current = "B";
    }
    // The pointers lead to members of this fixture, which is destroyed after each test, so they
    // are cleared here.
    void TearDown() override {
        FxnClipbdLibItemSource() = nullptr;
        FxnClipbdLibItemTarget() = nullptr;
    }
    // Connects the receiver to the announced pipe and runs the event loop until it is done.
    bool receive() {
        // False at once when receiving could not start. True means only that receiving has ended,
        // not that an item came: the test with the vanished item gets true and an empty project.
        if (!receiver.ReceiveLibraryItems()) return false;
        QElapsedTimer t;
        t.start();
        while (receiver.IsReceiving() && t.elapsed() < 30000)
            app().processEvents(QEventLoop::AllEvents, 20);
        return !receiver.IsReceiving();
    }

    // Members are destroyed in reverse order, so the container outlives both services, while
    // library and project go before them. TearDown has cleared the pointers to those two by then.
    container::Container c;
    TFxnCliServiceClipboard copier;
    TFxnCliServiceClipboard receiver;
    Library library;
    Project project;
};

}  // namespace

TEST_F(ClipboardServices, TheNamedItemIsSentAsItIsWhenTheReceiverConnects) {
    copier.CopyLibraryItem(library.items[0].Id);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat(FxnClipbdPipeFormat()));
    // The clipboard carries just the announcement of the pipe, not the item.
    EXPECT_EQ(mime->data(FxnClipbdPipeFormat()), FxnPipeAnnouncement(copier.OfferedPipeName()));
    EXPECT_EQ(library.reads, 0) << "read at the connection, not at the copy";
    // The comparison below is made with the changed caption, so it passes only if the item is read
    // after this line.
    library.items[0].Caption = "Changed after the copy";

    ASSERT_TRUE(receive());
    ASSERT_EQ(project.items.size(), 1u);
    expectSame(project.items[0], library.items[0]);
    // Read on the thread that copied, not the sender's own.
    EXPECT_EQ(library.readThread, QThread::currentThreadId());

    // Every connection is a transfer of its own and makes a new item.
    ASSERT_TRUE(receive());
    ASSERT_EQ(project.items.size(), 2u);
    expectSame(project.items[1], library.items[0]);
}

TEST_F(ClipboardServices, AnEmptyIdCopiesTheCurrentItemAndANewCopyEndsTheLastOne) {
    copier.CopyLibraryItem("");
    const QString first = copier.OfferedPipeName();
    library.current = library.items[0].Id;  // selected later: the copy keeps its item
    ASSERT_TRUE(receive());
    ASSERT_EQ(project.items.size(), 1u);
    // Item "B" was current when the copy was made, and it is the one that arrives although the
    // selection has moved on.
    expectSame(project.items[0], library.items[1]);

    copier.CopyLibraryItem(library.items[0].Id);
    EXPECT_NE(copier.OfferedPipeName(), first);
    // The second copy has withdrawn the first offer: its socket file is gone and connecting to the
    // old name fails.
    EXPECT_FALSE(QFileInfo::exists(ipc::SocketPath(first)));
    EXPECT_FALSE(receiver.ConnectToPipe(first));
    ASSERT_TRUE(receive());
    ASSERT_EQ(project.items.size(), 2u);
    expectSame(project.items[1], library.items[0]);
}

TEST_F(ClipboardServices, AnItemGoneBeforeTheConnectionSendsNothing) {
    copier.CopyLibraryItem("B");
    // "B" is the last item, so this removes the one just offered; the connection still works and
    // ends without an item.
    library.items.pop_back();
    ASSERT_TRUE(receive());
    EXPECT_TRUE(project.items.empty());
    // Nothing to copy: nothing offered.
    library.current.clear();
    copier.CopyLibraryItem("");
    EXPECT_TRUE(copier.OfferedPipeName().isEmpty());
}
