// The desktop's recently used documents (XBEL).
#include "core/Fxn.Cli.RecentDocuments.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace fxn {

namespace {

// Rebuilds the desktop's list of recent files in memory with one file's bookmark moved to the end,
// then saves the result. AddToRecentDocuments streams the old XML from a reader to a writer;
// readOurs takes our bookmark out of that stream and keeps its added stamp and count, which
// writeBookmark then puts back beside fresh values. An early return leaves the disk as it was,
// because the folder is made and the file saved only in the last two statements.
const char kBookmarkNs[] = "http://www.freedesktop.org/standards/desktop-bookmarks";
const char kMimeNs[] = "http://www.freedesktop.org/standards/shared-mime-info";
const char kAppName[] = "Folionix";
const char kAppExec[] = "'fxn7 %f'";
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// Converts to UTC before formatting, so stamps from different time zones compare: 14:00 at UTC+2
// is written as 12:00:00.000Z.
QString stamp(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// Our bookmark: the file, its MIME type and our application.
void writeBookmark(QXmlStreamWriter& w, const QString& href, const QString& mime,
                   const QString& added, const QString& now, int count) {
    // The writer accepts attributes only until the next element or text is written, so each
    // element's attributes must follow its start directly.
    w.writeStartElement(QStringLiteral("bookmark"));
    w.writeAttribute(QStringLiteral("href"), href);
    w.writeAttribute(QStringLiteral("added"), added);
    w.writeAttribute(QStringLiteral("modified"), now);
    w.writeAttribute(QStringLiteral("visited"), now);
    w.writeStartElement(QStringLiteral("info"));
    w.writeStartElement(QStringLiteral("metadata"));
    w.writeAttribute(QStringLiteral("owner"), QStringLiteral("http://freedesktop.org"));
    w.writeEmptyElement(QString::fromLatin1(kMimeNs), QStringLiteral("mime-type"));
    w.writeAttribute(QStringLiteral("type"), mime);
    w.writeStartElement(QString::fromLatin1(kBookmarkNs), QStringLiteral("applications"));
    w.writeEmptyElement(QString::fromLatin1(kBookmarkNs), QStringLiteral("application"));
    w.writeAttribute(QStringLiteral("name"), QString::fromLatin1(kAppName));
    w.writeAttribute(QStringLiteral("exec"), QString::fromLatin1(kAppExec));
    w.writeAttribute(QStringLiteral("modified"), now);
    w.writeAttribute(QStringLiteral("count"), QString::number(count));
    w.writeEndElement();  // applications
    w.writeEndElement();  // metadata
    w.writeEndElement();  // info
    w.writeEndElement();  // bookmark
}

// Reads our bookmark's added stamp and our application's count, skipping to its end.
void readOurs(QXmlStreamReader& r, QString& added, int& count) {
    // Must be read before the loop advances the reader, because attributes belong to the current
    // token only.
    added = r.attributes().value(QStringLiteral("added")).toString();
    // Counts open elements, starting with the bookmark itself. The loop stops on the bookmark's
    // own end tag, so the caller's depth needs no adjustment; broken XML stops it through atEnd.
    int depth = 1;
    while (depth > 0 && !r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (r.name() == QLatin1String("application") &&
                r.attributes().value(QStringLiteral("name")) == QLatin1String(kAppName))
                count = r.attributes().value(QStringLiteral("count")).toInt();
        } else if (r.isEndElement()) {
            --depth;
        }
    }
}

}  // namespace

// A relative XDG_DATA_HOME is treated as unset, since it would make the list depend on the working
// directory.
QString RecentDocumentsFilePath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("recently-used.xbel"));
}

bool AddToRecentDocuments(const QString& aPath, const QString& aMimeType, const QDateTime& aNow) {
    const QFileInfo info(aPath);
    // The length test comes first so that at(1) is in range. Paths with a backslash in either of
    // the first two places are refused before the file test counts.
    if (aPath.size() <= 2 || aPath.startsWith(QLatin1Char('\\')) ||
        aPath.at(1) == QLatin1Char('\\') || !info.isFile())
        return false;
    // This string is the key that identifies our bookmark, compared character by character, so its
    // encoding must stay the same between runs: a space is always %20. Symbolic links are not
    // resolved, so a link and its target get separate bookmarks.
    const QString href = QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded);
    const QString file = RecentDocumentsFilePath();
    const QString now = stamp(aNow);

    QByteArray old;
    if (QFile in(file); in.exists()) {
        if (in.size() > kMaxFileSize || !in.open(QIODevice::ReadOnly)) return false;
        old = in.readAll();
    }

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // Declared before the root is opened, so the writer puts both prefixes on the xbel element and
    // the elements below can use them.
    w.writeNamespace(QString::fromLatin1(kBookmarkNs), QStringLiteral("bookmark"));
    w.writeNamespace(QString::fromLatin1(kMimeNs), QStringLiteral("mime"));
    w.writeStartElement(QStringLiteral("xbel"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    // These defaults hold for a file not yet listed: added now, count 0. With an old count of 4,
    // readOurs sets 4 and the bookmark is written with 5.
    QString added = now;
    int count = 0;
    if (!old.isEmpty()) {
        // Copies the other bookmarks as they stand and takes ours out to write it last.
        QXmlStreamReader r(old);
        int depth = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (depth == 0) {
                    if (r.name() != QLatin1String("xbel")) return false;
                    ++depth;
                    continue;
                }
                if (depth == 1 && r.name() == QLatin1String("bookmark") &&
                    r.attributes().value(QStringLiteral("href")) == href) {
                    readOurs(r, added, count);
                    continue;
                }
                ++depth;
                w.writeCurrentToken(r);
            } else if (r.isEndElement()) {
                // The old root's end tag is not copied; the writer's own root stays open for our
                // bookmark and is closed after it.
                if (--depth == 0) continue;
                w.writeCurrentToken(r);
            } else if (depth > 0 && (r.isCharacters() && !r.isWhitespace())) {
                // Whitespace-only text is left out because the writer indents the output afresh.
                w.writeCurrentToken(r);
            } else if (depth > 0 && (r.isComment() || r.isCDATA())) {
                w.writeCurrentToken(r);
            } else if (r.isDTD()) {
                return false;  // no entity declarations are taken in
            }
        }
        // The reader also reports atEnd on a syntax error, so only this test tells a complete copy
        // from one cut short.
        if (r.hasError()) return false;
    }
    writeBookmark(w, href, aMimeType, added, now, count + 1);
    w.writeEndElement();
    w.writeEndDocument();

    QDir().mkpath(QFileInfo(file).absolutePath());
    return files::SaveFileWhole(file, out);
}

}  // namespace fxn
