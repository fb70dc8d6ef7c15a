// The local preview server.
#include "core/Fxn.Cli.Services.HttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "core/Fxn.Cli.Services.Strings.h"
#include "core/base/Fxn.Services.DebugLogging.h"
#include "core/base/Fxn.Services.Files.h"
#include "platform/http/LocalHttpServer.h"

namespace fxn {

namespace {

// The standard extension table; the service's own entries come after it and do not replace an
// extension it already has.
const std::pair<const char*, const char*> kStandardTypes[] = {
    {"txt", "text/plain"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"xhtml", "application/xhtml+xml"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"xml", "text/xml"},
    {"xsl", "text/xml"},
    {"csv", "text/csv"},
    {"md", "text/markdown"},
    {"svg", "image/svg+xml"},
    {"bmp", "image/bmp"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/gzip"},
    {"epub", "application/epub+zip"},
    {"rtf", "application/rtf"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"mp4", "video/mp4"},
    {"chm", "application/vnd.ms-htmlhelp"},
    {"wasm", "application/wasm"},
    {"map", "application/json"},
};

// Entries whose extension is also in kStandardTypes, such as css, htm, js and xml, have no effect,
// because the constructor skips them. To change one of those types, edit the standard table.
const std::pair<const char*, const char*> kServiceTypes[] = {
    {"avi", "video/x-msvideo"},   {"css", "text/css"},        {"gif", "image/gif"},
    {"htm", "text/html"},         {"html", "text/html"},      {"ico", "image/x-icon"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},     {"js", "text/javascript"},
    {"json", "application/json"}, {"mpeg", "video/x-mpeg2a"}, {"otf", "font/otf"},
    {"png", "image/x-png"},       {"ttf", "font/ttf"},        {"wav", "audio/x-wav"},
    {"weba", "audio/webm"},       {"webm", "video/webm"},     {"webp", "image/webp"},
    {"woff", "font/woff"},        {"woff2", "font/woff2"},    {"xml", "text/xml"},
};

// ErrorPage inserts its arguments as raw HTML, so file names, paths and exception texts must pass
// through here first.
QString escaped(const QString& s) {
    return s.toHtmlEscaped();
}

http::Reply page(int status, const QString& html) {
    http::Reply r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = html.toUtf8();
    return r;
}

}  // namespace

// Without an application object the base path starts empty, and MapToLocalFile then finds no file
// until a folder is set.
TFxnCliServiceHttpServer::TFxnCliServiceHttpServer() {
    FBasePath = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    for (const auto& [ext, type] : kStandardTypes) FContentTypes.insert(ext, type);
    for (const auto& [ext, type] : kServiceTypes)
        if (!FContentTypes.contains(ext)) FContentTypes.insert(ext, type);
    // The handler keeps a raw pointer to this object, so the server must not call it after the
    // object is gone.
    FServer = std::make_unique<http::LocalHttpServer>(
        [this](const http::Request& r) { return answer(r); });
}

// Stops the server first, then frees it.
TFxnCliServiceHttpServer::~TFxnCliServiceHttpServer() {
    Stop();
}

void TFxnCliServiceHttpServer::inject(container::Container& c) {
    FSvcDebugLogging = &c.resolve<IFxnServiceDebugLogging>();
    FSvcFiles = &c.resolve<IFxnServiceFiles>();
}

bool TFxnCliServiceHttpServer::IsActive() {
    return FServer && FServer->IsListening();
}

// A call while already listening returns at once, so a changed port takes effect only after Stop
// and a new Start.
void TFxnCliServiceHttpServer::Start() {
    if (IsActive()) return;
    // A port is a number from 1 to 65535; anything else is refused, not wrapped.
    if (FPort < 1 || FPort > 65535)
        throw EFxnHttpServer(QStringLiteral("Invalid port %1").arg(FPort));
    try {
        // The range check above makes this cast lossless; without it 65536 would turn into 0.
        FServer->Start(quint16(FPort));
    } catch (const http::HttpError& e) {
        // Only HttpError is translated to the service's own exception type; other exceptions pass
        // through unchanged.
        throw EFxnHttpServer(QString::fromStdString(e.what()));
    }
}

// The destructor calls this, and an exception leaving a destructor would end the program, so all
// errors are swallowed.
void TFxnCliServiceHttpServer::Stop() {
    try {
        if (FServer) FServer->Stop();
    } catch (...) {
    }
}

// Uses the text after the last dot, in lower case: "Book.TAR.GZ" gives "gz" and so
// application/gzip. A name without a dot, or with an unlisted extension, gets
// application/octet-stream.
QString TFxnCliServiceHttpServer::ContentTypeOf(const QString& aFileName) const {
    const QString name = QFileInfo(aFileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    return FContentTypes.value(ext, QStringLiteral("application/octet-stream"));
}

// Turns a request path into the canonical path of an existing file below the base folder; an empty
// result means there is nothing to serve. With base /srv/www, the path "../www2/a.htm" resolves to
// /srv/www2/a.htm, which does not start with "/srv/www/" and is refused.
QString TFxnCliServiceHttpServer::MapToLocalFile(const QString& aPath) const {
    if (aPath.contains(QChar(0))) return {};
    // The base is made canonical too; otherwise a base folder reached through a link would never
    // match the resolved file paths.
    const QString base = QFileInfo(FBasePath).canonicalFilePath();
    if (base.isEmpty()) return {};
    // Links are resolved before the test, and the test compares whole path components.
    const QString file = QFileInfo(base + u'/' + aPath).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. The second alternative serves a
    // base of "/", where base plus slash would be "//" and match nothing. A request for the base
    // folder itself also ends here.
    if (file.isEmpty() || !(file.startsWith(base + u'/') || (base == u"/" && file != base)))
        return {};
    if (!QFileInfo(file).isFile()) return {};
    return file;
}

// Each arg call applies only to its own literal before the pieces are joined, so percent signs in
// the style block or in an inserted heading are not taken for place markers. Heading, subheading
// and body must arrive as ready HTML.
QString TFxnCliServiceHttpServer::ErrorPage(const QString& aHeading, const QString& aSubHeading,
                                            const QString& aBody) {
    return QStringLiteral("<!DOCTYPE html><html><head><title>%1</title>")
               .arg(QStringLiteral("Folionix HTTP Server Error")) +
           QStringLiteral(
               "<style>"
               "html,body{font-family:\"Helvetica Neue\",\"Segoe UI\",Oxygen,Ubuntu,Cantarell,"
               "\"Open Sans\",sans-serif;font-weight:300;margin:0;padding:0}"
               "body{display:flex;flex-direction:column;min-height:100vh;line-height:1.5}"
               "h1{font-size:72px;font-weight:300}"
               "h2{font-size:54px;font-weight:300}"
               "h3{font-size:22px;font-weight:400}"
               "a{color:#246500;text-decoration:none}a:hover{text-decoration:underline}"
               "ul{list-style-type:square}"
               "header{background:#24292e;padding:0 4em}header h1{color:#fff}"
               "article{flex:1}article div.content{max-width:75%;padding:0 4em}"
               "footer{background:#eee;padding:0 4em}"
               "</style>") +
           QStringLiteral("</head><body>") +
           QStringLiteral("<header><h1>%1</h1></header>").arg(aHeading) +
           QStringLiteral("<article><div class=\"content\"><h2>%1</h2>%2</div></article>")
               .arg(aSubHeading, aBody) +
           QStringLiteral("<footer id=\"footer\"><p>%1</p></footer>").arg(HttpServerFooterHtml) +
           QStringLiteral("</body></html>");
}

// Also acts as the index page: a request for the base folder maps to no file, so it gets this list
// of HTML files with status 404. A missing file service simply leaves the list empty.
http::Reply TFxnCliServiceHttpServer::notFound() {
    QStringList files;
    if (FSvcFiles)
        files = FSvcFiles->Directory_GetFiles(FBasePath, QStringLiteral("*.htm;*.html"), false);
    QString listing;
    if (files.isEmpty()) {
        listing = QStringLiteral("<p>%1</p>").arg(QStringLiteral("No files available."));
    } else {
        listing = QStringLiteral("<ul>");
        for (const QString& f : files) {
            const QString name = QFileInfo(f).fileName();
            // The name is percent-encoded for the link and HTML-escaped for the text: "a&b.htm"
            // becomes "a%26b.htm" and "a&amp;b.htm". Both go into one arg call, so the percent
            // codes of the first are not read as place markers.
            listing += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                           .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)), escaped(name));
        }
        listing += QStringLiteral("</ul>");
    }
    const QString body =
        QStringLiteral("<p>%1: <code>%2</code><br>%3:</p>%4")
            .arg(QStringLiteral("Server's root directory"), escaped(FBasePath),
                 QStringLiteral("Available HTML files in that directory"), listing);
    return page(404, ErrorPage(QStringLiteral("Error 404: File Not Found..."),
                               QStringLiteral("The requested file couldn't be found"), body));
}

// Builds the reply for one request: the file, a 404 page, or a 500 page if a standard exception is
// thrown on the way.
http::Reply TFxnCliServiceHttpServer::answer(const http::Request& request) {
    http::Reply reply;
    try {
        const QString file = MapToLocalFile(request.path);
        // A missing file, a folder and a path outside the base all get the same 404 page.
        if (file.isEmpty()) {
            reply = notFound();
        } else {
            auto device = std::make_unique<QFile>(file);
            // The file can vanish or be unreadable even after it was mapped. The message gives
            // only the file name, not its full path.
            if (!device->open(QIODevice::ReadOnly))
                throw EFxnHttpServer(QStringLiteral("Cannot open file \"%1\". %2")
                                         .arg(QFileInfo(file).fileName(), device->errorString()));
            reply.contentType = (ContentTypeOf(file) + "; charset=utf-8").toUtf8();
            // Ownership of the open file moves to the reply, which keeps it open after this block
            // ends; the contents are not loaded into the body here.
            reply.device = std::move(device);
        }
    } catch (const std::exception& e) {
        const QString body =
            QStringLiteral("<h3>%1:</h3><p>%2</p>")
                .arg(QStringLiteral("Error details"), escaped(QString::fromUtf8(e.what())));
        reply = page(500, ErrorPage(QStringLiteral("Error 500: Internal Server Error..."),
                                    QStringLiteral("An error occurred on the server"), body));
    }
    // Set after the try block because page() returns a fresh Reply, so the error pages carry these
    // headers as well. With no-cache a browser checks back before reusing a stored copy, so an
    // edited file shows up on reload.
    reply.server = "0.1";
    reply.cacheControl = "no-cache";
    return reply;
}

namespace services_httpserver {
// Port, base folder and listener are held per object, so Stop affects only the server of the
// instance it is called on.
void RegisterTypes(container::Container& c) {
    c.registerNewInstance<IFxnCliServiceHttpServer, TFxnCliServiceHttpServer>(
        "TFxnCliServiceHttpServer");
}
}  // namespace services_httpserver

}  // namespace fxn
