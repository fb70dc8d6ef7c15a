// The preview server seen from outside: curl for the answers, ss for the listening addresses.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/Fxn.Cli.Services.HttpServer.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "platform/container/Container.h"

using namespace fxn;

namespace {

// The arguments are static because QCoreApplication keeps references to argc and argv for its
// whole life. The first call builds the one instance a process may have, and later fixtures get
// the same one.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_http";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// Listening on port 0 lets the system choose a port. The probe closes on return so that the server
// can bind it, which means nothing reserves the number in between.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A failed ASSERT_TRUE leaves this helper alone, and the caller goes on. Parent folders are made
// first, since opening a file for writing doesn't create them.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct Answer {
    int status = 0;
    QByteArray headers;
    QByteArray body;
};

// "-D -" sends the headers to the same output as the body, so the first blank line divides them.
// "--path-as-is" stops curl from collapsing "/../" itself, which would keep those requests from
// reaching the server. Without a connection the output is empty and the status stays 0.
Answer get(int port, const QString& path) {
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-s", "--path-as-is", "-D", "-", "--max-time", "20",
                QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)});
    // Longer than curl's own limit of 20 seconds, so curl gives up before this wait does.
    curl.waitForFinished(30000);
    const QByteArray out = curl.readAllStandardOutput();
    Answer a;
    const qsizetype split = out.indexOf("\r\n\r\n");
    a.headers = out.left(split);
    a.body = out.mid(split + 4);
    // In "HTTP/1.1 200 OK" the version and the space take positions 0 to 8, so the code is the
    // three characters from 9.
    a.status = a.headers.mid(9, 3).toInt();
    return a;
}

// Names match in any letter case and the first match wins. Trimming also drops the carriage return
// that splitting at the line feed leaves. A missing header gives an empty value.
QByteArray header(const Answer& a, const QByteArray& name) {
    for (const QByteArray& line : a.headers.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ":"))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

QStringList listeners(int port) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {"-ltnH", QStringLiteral("sport = :%1").arg(port)});
    ss.waitForFinished(10000);
    QStringList local;
    for (const QString& line :
         QString::fromUtf8(ss.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        local << line.simplified().split(u' ').value(3);
    // Sorted so that two calls can be compared whatever order ss prints in.
    local.sort();
    return local;
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        c.registerSingleton<IFxnServiceDebugLogging, TFxnServiceDebugLogging>(
            "TFxnServiceDebugLogging");
        c.registerSingleton<IFxnServiceFiles, TFxnServiceFiles>("TFxnServiceFiles");
        c.build();
        server.inject(c);
        root = dir.path() + "/site";
        writeFile(root + "/index.html", "<p>home</p>");
        // Markup characters in the name exercise both the decoding of request paths and the
        // escaping in the listing.
        writeFile(root + "/<b>x.html", "bold");
        writeFile(root + "/sub/inner.html", "inner");
        writeFile(root + "/site.min.js", "var a;");
        writeFile(root + "/data.unknownext", "raw");
        writeFile(root + "/pic.png", "png");
        // "site2" begins with the name of the served folder, so a bare prefix comparison without
        // the closing slash would take it for inside.
        writeFile(dir.path() + "/site2/secret.html", "secret");
        writeFile(dir.path() + "/outside.html", "outside");
        // Both links lie inside the served folder by name; only resolving them shows that their
        // targets are outside.
        QFile::link(dir.path() + "/outside.html", root + "/leak.html");
        QFile::link(dir.path() + "/site2", root + "/linkdir");
        server.SetBasePath(root + "/");
        port = freePort();
        server.SetPort(port);
        server.Start();
    }

    // Members are destroyed in reverse order: the temporary folder goes first, then the server,
    // and the container it was injected from last.
    container::Container c;
    TFxnCliServiceHttpServer server;
    QTemporaryDir dir;
    QString root;
    int port = 0;
};

}  // namespace

TEST_F(HttpServerTest, FilesInsideTheFolderAreServedAndNothingOutsideIt) {
    const struct {
        const char* path;
        int status;
        const char* type;
        // Null where the body isn't compared.
        const char* body;
    } cases[] = {
        {"/index.html", 200, "text/html; charset=utf-8", "<p>home</p>"},
        {"/sub/inner.html", 200, "text/html; charset=utf-8", "inner"},
        {"/site.min.js", 200, "text/javascript; charset=utf-8", "var a;"},
        {"/data.unknownext", 200, "application/octet-stream; charset=utf-8", "raw"},
        {"/pic.png", 200, "image/x-png; charset=utf-8", "png"},
        {"/%3Cb%3Ex.html", 200, "text/html; charset=utf-8", "bold"},
        {"/../../etc/passwd", 404, "text/html; charset=utf-8", nullptr},
        {"/..%2F..%2Fetc%2Fpasswd", 404, "text/html; charset=utf-8", nullptr},
        {"/../site2/secret.html", 404, "text/html; charset=utf-8", nullptr},
        {"/leak.html", 404, "text/html; charset=utf-8", nullptr},
        {"/linkdir/secret.html", 404, "text/html; charset=utf-8", nullptr},
        {"/sub", 404, "text/html; charset=utf-8", nullptr},
        {"/missing.html", 404, "text/html; charset=utf-8", nullptr},
    };
    for (const auto& k : cases) {
        const Answer a = get(port, k.path);
        EXPECT_EQ(a.status, k.status) << k.path;
        EXPECT_EQ(header(a, "Content-Type"), k.type) << k.path;
        EXPECT_EQ(header(a, "Server"), "0.1") << k.path;
        EXPECT_EQ(header(a, "Cache-Control"), "no-cache") << k.path;
        if (k.body) EXPECT_EQ(a.body, k.body) << k.path;
        // Checked on error pages too, so a 404 page that repeated the path "/../site2/secret.html"
        // would also fail.
        EXPECT_FALSE(a.body.contains("secret") || a.body.contains("outside") ||
                     a.body.contains("root:"))
            << k.path;
    }
}

TEST_F(HttpServerTest, TheListingShowsTopLevelHtmlFilesEscaped) {
    const Answer a = get(port, "/");
    EXPECT_EQ(a.status, 404);
    QFile page(QDir::currentPath() + "/listing-404.html");  // kept for a look in a browser
    if (page.open(QIODevice::WriteOnly)) page.write(a.body);
    page.close();
    const QString body = QString::fromUtf8(a.body);
    EXPECT_TRUE(
        body.startsWith("<!DOCTYPE html><html><head><title>Folionix HTTP Server Error</title>"));
    EXPECT_TRUE(body.contains("<h1>Error 404: File Not Found...</h1>"));
    EXPECT_TRUE(body.contains("<h2>The requested file couldn't be found</h2>"));
    EXPECT_TRUE(body.contains("<li><a href=\"index.html\">index.html</a></li>"));
    // The same name is encoded twice over: percent-encoded in the link, HTML-escaped in the
    // visible text.
    EXPECT_TRUE(body.contains("<li><a href=\"%3Cb%3Ex.html\">&lt;b&gt;x.html</a></li>"))
        << a.body.toStdString();
    EXPECT_FALSE(body.contains("<b>x"));
    EXPECT_FALSE(body.contains("inner.html"));
    EXPECT_FALSE(body.contains("site.min.js"));
    EXPECT_TRUE(body.contains("Server's root directory: <code>" + (root + "/").toHtmlEscaped()));

    // The restart relies on the port and base path set in SetUp outlasting Stop.
    server.Stop();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    server.Start();
    EXPECT_TRUE(get(port, "/").body.contains("<p>No files available.</p>"));
}

TEST_F(HttpServerTest, ListensOnLoopbackOnlyOnceAndRefusesPortsOutOfRange) {
    const QStringList before = listeners(port);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(before.isEmpty());
    for (const QString& address : before)
        EXPECT_TRUE(address == QStringLiteral("127.0.0.1:%1").arg(port) ||
                    address == QStringLiteral("[::1]:%1").arg(port))
            << address.toStdString();
    // Starting a running server must add no listener, and the second Stop further down must do no
    // harm.
    server.Start();
    EXPECT_EQ(listeners(port), before);
    EXPECT_TRUE(server.IsActive());
    server.Stop();
    server.Stop();
    EXPECT_FALSE(server.IsActive());
    EXPECT_TRUE(listeners(port).isEmpty());

    // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, so the range has to be
    // checked before any narrowing. Port 0 would mean any free port.
    for (int bad : {70000, 0, -1, 65536}) {
        server.SetPort(bad);
        EXPECT_THROW(server.Start(), EFxnHttpServer) << bad;
        EXPECT_FALSE(server.IsActive());
    }
    // A port in use raises as well.
    QTcpServer holder;
    // Unlike the probe in freePort, this socket stays open to the end of the test, so the port is
    // really taken.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    server.SetPort(holder.serverPort());
    EXPECT_THROW(server.Start(), EFxnHttpServer);
}

TEST_F(HttpServerTest, HeadAnswersTheHeadersAlone) {
    QProcess curl;
    curl.start("curl", {"-s", "-I", "--max-time", "20",
                        QStringLiteral("http://127.0.0.1:%1/index.html").arg(port)});
    ASSERT_TRUE(curl.waitForFinished(30000));
    const QByteArray out = curl.readAllStandardOutput();
    EXPECT_TRUE(out.startsWith("HTTP/1.1 200")) << out.toStdString();
    // The length of "<p>home</p>": 3 + 4 + 4 bytes.
    EXPECT_TRUE(out.contains("Content-Length: 11")) << out.toStdString();
    // Ending at the blank line shows that no body followed.
    EXPECT_TRUE(out.endsWith("\r\n\r\n")) << out.toStdString();
}

TEST_F(HttpServerTest, ALargeFileArrivesWhole) {
    QByteArray big(24 * 1024 * 1024, 'a');
    // Marks every 4093rd byte with a digit, '0', '3', '6' and so on, so a block lost, repeated or
    // swapped on the way would show. 4093 is odd, so the marks don't line up with power-of-two
    // buffers.
    for (int i = 0; i < big.size(); i += 4093) big[i] = char('0' + i % 10);
    writeFile(root + "/big.bin", big);
    const Answer a = get(port, "/big.bin");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(header(a, "Content-Length"), QByteArray::number(big.size()));
    // A plain comparison keeps a failure from printing both 24 MB arrays.
    EXPECT_TRUE(a.body == big);
}

// ErrorPage is static, so no server is needed. The body argument goes in as markup, unescaped,
// which leaves the escaping of names to its caller.
TEST(HttpServerPage, TheErrorPageCarriesHeadingSubheadingBodyAndFooter) {
    const QString page = TFxnCliServiceHttpServer::ErrorPage("Head", "Sub", "<p>body</p>");
    EXPECT_TRUE(page.contains("<header><h1>Head</h1></header>"));
    EXPECT_TRUE(
        page.contains("<article><div class=\"content\"><h2>Sub</h2><p>body</p></div></article>"));
    EXPECT_TRUE(page.contains("<footer id=\"footer\"><p>"));
    EXPECT_TRUE(page.endsWith("</body></html>"));
}
