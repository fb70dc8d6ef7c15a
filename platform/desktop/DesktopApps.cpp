// The desktop's applications for a file type, from the desktop entries and mimeapps.list files.
#include "DesktopApps.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace fxn::desktop {

namespace {

using Groups = QHash<QString, QHash<QString, QString>>;

// The groups and keys of a desktop entry or mimeapps.list file (later keys of a group win).
Groups readKeyFile(const QString& path) {
    Groups groups;
    QFile f(path);
    // A file that cannot be opened gives no groups, which callers see as a file with no entries.
    if (!f.open(QIODevice::ReadOnly)) return groups;
    QString group;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Skips lines without "=", lines with nothing before it, and lines ahead of the first
        // group header.
        if (eq <= 0 || group.isEmpty()) continue;
        // Only the first "=" splits, so "Exec=env A=1 prog" keeps "env A=1 prog" whole. A
        // translated key such as "Name[de]" is stored under that full name and does not replace
        // "Name".
        groups[group][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return groups;
}

// A string value with its escapes (\s \n \t \r \\) resolved.
QString unescapeValue(const QString& v) {
    QString out;
    out.reserve(v.size());
    for (qsizetype k = 0; k < v.size(); ++k) {
        // A backslash at the very end has nothing to escape and is kept.
        if (v[k] != '\\' || k + 1 == v.size()) {
            out += v[k];
            continue;
        }
        const QChar c = v[++k];
        // Any other escaped character stands for itself, which covers the doubled backslash and
        // also turns "\;" into ";".
        out += c == 's'   ? QChar(' ')
               : c == 'n' ? QChar('\n')
               : c == 't' ? QChar('\t')
               : c == 'r' ? QChar('\r')
                          : c;
    }
    return out;
}

QStringList listValue(const QString& v) {
    QStringList out;
    // Lists usually end with a semicolon; skipping empty parts keeps "a;b;" at two items.
    for (const QString& item : v.split(';', Qt::SkipEmptyParts)) out << item.trimmed();
    return out;
}

QStringList pathList(const char* variable, const QString& fallback) {
    QString v = qEnvironmentVariable(variable);
    // A variable that is set but empty counts as unset, here and in homeFolder.
    if (v.isEmpty()) v = fallback;
    return v.split(':', Qt::SkipEmptyParts);
}

QString homeFolder(const char* variable, const QString& belowHome) {
    const QString v = qEnvironmentVariable(variable);
    return v.isEmpty() ? QDir::homePath() + belowHome : v;
}

// The folders of desktop entries, the most important first.
QStringList applicationFolders() {
    QStringList out{homeFolder("XDG_DATA_HOME", "/.local/share") + "/applications"};
    for (const QString& d : pathList("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        out << d + "/applications";
    return out;
}

// The mimeapps.list files, the most important first.
QStringList mimeAppsFiles() {
    // The order matters: ApplicationsForMimeType collects the lists in this sequence, and the
    // first mention of an application decides its place. The user's configuration comes first,
    // then the system's, then the lists beside the desktop entries.
    QStringList out{homeFolder("XDG_CONFIG_HOME", "/.config") + "/mimeapps.list"};
    for (const QString& d : pathList("XDG_CONFIG_DIRS", "/etc/xdg")) out << d + "/mimeapps.list";
    for (const QString& d : applicationFolders()) out << d + "/mimeapps.list";
    return out;
}

bool isTrue(const QString& v) {
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool programInstalled(const QString& program) {
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo fi(program);
        return fi.isFile() && fi.isExecutable();
    }
    // A bare program name is looked up in the PATH.
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// An entry that must not be offered is still recorded, with usable false, so that a hidden entry
// in the user's folder also hides the system's entry with the same id.
struct Entry {
    DesktopApp app;
    QStringList mimeTypes;
    bool usable = false;
};

// Every desktop entry by id; an id found in a more important folder hides the others.
QHash<QString, Entry> installedEntries() {
    QHash<QString, Entry> entries;
    for (const QString& folder : applicationFolders()) {
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(folder).relativeFilePath(path);
            // Turns a path below the folder into an id, for example "kde/kate.desktop" into
            // "kde-kate.desktop", the form mimeapps.list files refer to.
            id.replace('/', '-');
            // Folders come with the most important first, so an id already present wins and the
            // later file is not even read.
            if (entries.contains(id)) continue;
            const auto g = readKeyFile(path).value(QStringLiteral("Desktop Entry"));
            Entry e;
            // Exec goes through two layers of escapes: the string escapes are resolved here, and
            // the quoting rules follow in splitExec.
            e.app = {id, unescapeValue(g.value("Name")), unescapeValue(g.value("Exec")),
                     unescapeValue(g.value("Icon")), path};
            e.mimeTypes = listValue(g.value("MimeType"));
            const QString tryExec = unescapeValue(g.value("TryExec"));
            // A file without the "Desktop Entry" group gives empty values, fails the Type test and
            // so is not usable.
            e.usable = g.value("Type") == QLatin1String("Application") && !e.app.exec.isEmpty() &&
                       !isTrue(g.value("Hidden")) && !isTrue(g.value("NoDisplay")) &&
                       !isTrue(g.value("Terminal")) &&
                       (tryExec.isEmpty() || programInstalled(tryExec));
            entries.insert(id, e);
        }
    }
    return entries;
}

// Splits an Exec line with its quoting; false on an open quote.
bool splitExec(const QString& line, QStringList& args, QList<bool>& quoted) {
    QString cur;
    // have records that an argument has begun even if it holds no characters, so a quoted empty
    // argument is kept while repeated blanks add none. wasQuoted is set if any part of the
    // argument was quoted; CommandLine needs it for %F and %U.
    bool inQuote = false, have = false, wasQuoted = false;
    for (qsizetype k = 0; k < line.size(); ++k) {
        const QChar c = line[k];
        if (inQuote) {
            // Within quotes a backslash escapes only these four characters; before any other it is
            // kept as an ordinary character.
            if (c == '\\' && k + 1 < line.size() && QStringLiteral("\"`$\\").contains(line[k + 1]))
                cur += line[++k];
            else if (c == '"')
                inQuote = false;
            else
                cur += c;
        } else if (c == '"') {
            inQuote = have = wasQuoted = true;
        } else if (c == ' ' || c == '\t') {
            if (have) {
                args << cur;
                quoted << wasQuoted;
            }
            cur.clear();
            have = wasQuoted = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (inQuote) return false;
    // The last argument has no blank after it to end it, so it is added here.
    if (have) {
        args << cur;
        quoted << wasQuoted;
    }
    return true;
}

QString fileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

}  // namespace

QList<DesktopApp> ApplicationsForMimeType(const QString& mimeType) {
    const QMimeType mime = QMimeDatabase().mimeTypeForName(mimeType);
    // An alias is replaced by the main name of its type. A type unknown to the database is used as
    // given, without ancestors.
    QStringList types{mime.isValid() ? mime.name() : mimeType};
    if (mime.isValid()) types << mime.allAncestors();
    const QHash<QString, Entry> entries = installedEntries();

    QStringList defaults, added;
    QSet<QString> removed;
    // The lists grow file by file and, within a file, from the type itself to its ancestors;
    // take() below keeps this order. Removals go into one set for all files and types.
    for (const QString& file : mimeAppsFiles()) {
        const Groups g = readKeyFile(file);
        for (const QString& t : types) {
            defaults << listValue(g.value("Default Applications").value(t));
            added << listValue(g.value("Added Associations").value(t));
            for (const QString& id : listValue(g.value("Removed Associations").value(t)))
                removed.insert(id);
        }
    }
    QStringList others;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        for (const QString& t : types)
            if (it->mimeTypes.contains(t)) others << it.key();
    // A QHash has no fixed iteration order, so sorting makes the result the same on each run. An
    // entry naming both the type and an ancestor appears here twice, and seen drops the repeat.
    others.sort();

    QList<DesktopApp> out;
    QSet<QString> seen;
    // Adds ids not taken before whose entry is installed and usable. Ids in the mimeapps.list
    // files may name applications that are not installed, hence the lookup.
    auto take = [&](const QStringList& ids, bool honourRemoved) {
        for (const QString& id : ids) {
            if (seen.contains(id) || (honourRemoved && removed.contains(id))) continue;
            const auto it = entries.constFind(id);
            if (it == entries.constEnd() || !it->usable) continue;
            seen.insert(id);
            out << it->app;
        }
    };
    // The order of these calls is the order of preference. Defaults ignore removals, so an
    // application that is both a default and removed is still offered.
    take(defaults, false);
    take(added, true);
    take(others, true);
    return out;
}

QList<DesktopApp> ApplicationsForFile(const QString& path) {
    return ApplicationsForMimeType(QMimeDatabase().mimeTypeForFile(path).name());
}

QStringList CommandLine(const DesktopApp& app, const QStringList& files) {
    QStringList parts;
    QList<bool> quoted;
    // An open quote gives an empty vector, which StartApplication reports as having no command.
    if (!splitExec(app.exec, parts, quoted)) return {};
    QStringList urls;
    for (const QString& f : files) urls << fileUrl(f);
    QStringList out;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString& p = parts[k];
        // Only an unquoted argument that is exactly %F or %U grows into one argument per file:
        // "app %F" with files a and b gives app, a, b, and with no files just app. Inside a longer
        // or quoted argument the same codes give the first file alone, below.
        if (!quoted[k] && (p == QLatin1String("%F") || p == QLatin1String("%U"))) {
            out << (p == QLatin1String("%F") ? files : urls);
            continue;
        }
        QString arg;
        bool dropped = false;
        for (qsizetype i = 0; i < p.size(); ++i) {
            // A percent sign at the end of an argument has no code after it and is kept.
            if (p[i] != '%' || i + 1 == p.size()) {
                arg += p[i];
                continue;
            }
            const QChar code = p[++i];
            if (code == '%')
                arg += '%';
            else if (code == 'f' || code == 'F')
                arg += files.value(0);
            else if (code == 'u' || code == 'U')
                arg += urls.value(0);
            else
                dropped = true;  // %i %c %k and the deprecated codes
        }
        // An argument emptied by a dropped code disappears, so "app %i x" gives app and x, while
        // an empty quoted argument stays because nothing was dropped from it. Text around a
        // dropped code is kept.
        if (!arg.isEmpty() || !dropped) out << arg;
    }
    return out;
}

bool StartApplication(const DesktopApp& app, const QStringList& files, QString* error) {
    QStringList args = CommandLine(app, files);
    // Covers a line that could not be split, a line with no arguments and an empty program name,
    // so takeFirst below has something to take.
    if (args.isEmpty() || args.first().isEmpty()) {
        if (error) *error = QStringLiteral("\"%1\" has no command that can be run").arg(app.id);
        return false;
    }
    const QString program = args.takeFirst();
    // The arguments are passed as a list, so blanks and quotes in file names need no escaping.
    // Success means that the program was started, not that it opened the files.
    if (!QProcess::startDetached(program, args)) {
        if (error) *error = QStringLiteral("\"%1\" could not be started").arg(program);
        return false;
    }
    return true;
}

}  // namespace fxn::desktop
