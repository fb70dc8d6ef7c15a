// A library item copied in one process and received by another through the pipe announced on the
// clipboard, both sides on real projects. The test program starts itself a second time as the
// copying side; the clipboard between two processes needs an X display (run under xvfb-run).
#include <gtest/gtest.h>

#include <poll.h>
#include <random>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Services.Clipboard.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Projects.h"
#include "platform/container/Container.h"

using namespace fxn;

namespace {

// Set for the copying side: the folder for its project, and the runtime folder both sides share
// (each test program has a private one, two instances of a user's session have the same).
constexpr char kSenderFolder[] = "FXN_TEST_COPYING_SIDE_FOLDER";
constexpr char kSharedRuntime[] = "FXN_TEST_SHARED_RUNTIME_DIR";

struct SentItem {
    QString caption = QStringLiteral("Network diagram 2");
    QString extension = QStringLiteral("mp4");
    int kind = kFxnLibKindMovie;
    int source = 2;
    QString urlFile = QStringLiteral("movies/net|work.mp4");
    QByteArray content() const {
        QByteArray bytes("\0\0\0 ftyp\r\n a line\r\n!FXN-CMD!DONE\r\n\r\n", 35);
        std::mt19937 gen(11);
        for (int i = 0; i < (1 << 20); ++i) bytes += char(gen());
        return bytes;
    }
};

TFxnCliServiceClipboard& clipboardService() {
    return dynamic_cast<TFxnCliServiceClipboard&>(
        container::ServiceLocator::global().resolve<IFxnCliServiceClipboard>());
}

bool lineOnStandardInput() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

}  // namespace

// The copying side; does nothing unless started by the receiving side below.
TEST(LibItemBetweenProcesses, CopyingSide) {
    const QString folder = qEnvironmentVariable(kSenderFolder);
    if (folder.isEmpty()) GTEST_SKIP() << "started by ReceivedWholeByAnotherProcess";
    qputenv("XDG_RUNTIME_DIR", qgetenv(kSharedRuntime));
    TmodDataConnection connection;
    connection.Projects().NewProject(folder + QStringLiteral("/copying.fxn"));
    TFxnLibraryItems& library = connection.LibraryItems();
    const SentItem sent;
    const QString id = library.CreateItem();
    library.SetItemCaption(id, sent.caption);
    library.SetItemExtension(id, sent.extension);
    library.SetItemKind(id, sent.kind);
    library.SetItemSource(id, sent.source);
    library.SetItemUrlFile(id, sent.urlFile);
    ASSERT_TRUE(library.SetItemContentFromBytes(id, sent.content()));
    // Another item is the current one: the named item is what travels.
    library.CreateItem();

    clipboardService().CopyLibraryItem(id);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Answers the receiver (and the display's clipboard requests) until told to end.
    QElapsedTimer t;
    t.start();
    while (!lineOnStandardInput() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    connection.Projects().CloseProject();
}

TEST(LibItemBetweenProcesses, ReceivedWholeByAnotherProcess) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the clipboard of an X display (the xvfb run of this program)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess copying;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSenderFolder), dir.path());
    env.insert(QString::fromLatin1(kSharedRuntime), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    copying.setProcessEnvironment(env);
    copying.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copying.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=LibItemBetweenProcesses.CopyingSide")});
    ASSERT_TRUE(copying.waitForStarted());
    QByteArray out;
    while (!out.contains("ready\n") && copying.waitForReadyRead(60000)) out += copying.readAll();
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();

    TmodDataConnection connection;
    connection.Projects().NewProject(dir.filePath(QStringLiteral("receiving.fxn")));
    TFxnLibraryItems& library = connection.LibraryItems();
    const std::size_t itemsBefore = library.GetItemList({}).size();
    TFxnCliServiceClipboard& clipboard = clipboardService();
    ASSERT_TRUE(clipboard.ReceiveLibraryItems());
    QElapsedTimer t;
    t.start();
    while (clipboard.IsReceiving() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(clipboard.IsReceiving());

    const SentItem sent;
    const QString id = library.GetItemByCaption(sent.caption);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(library.GetItemExtension(id), sent.extension);
    EXPECT_EQ(library.GetItemKind(id), sent.kind);
    EXPECT_EQ(library.GetItemSource(id), sent.source);
    EXPECT_EQ(library.GetItemUrlFile(id), sent.urlFile);
    const std::unique_ptr<QBuffer> content = library.GetItemContent(id);
    ASSERT_TRUE(content);
    EXPECT_TRUE(content->data() == sent.content()) << content->size();
    // Only the named item came.
    EXPECT_EQ(library.GetItemList({}).size(), itemsBefore + 1);
    connection.Projects().CloseProject();

    copying.write("end\n");
    copying.closeWriteChannel();
    ASSERT_TRUE(copying.waitForFinished(60000));
    EXPECT_EQ(copying.exitCode(), 0) << copying.readAll().toStdString();
}
