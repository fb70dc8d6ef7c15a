// Where a build may write: into its output folder and below only, never over a project, and over
// an existing file only when a build of the same project into the same folder wrote it.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace fxn {

// The canonical forms of many files of a few folders: each folder resolved once, a file that is
// a link on its own resolved whole every time (so a link is never taken for a file).
class TFxnCanonicalPaths {
public:
    // TFxnOutputGuard::CanonicalOf of aPath.
    QString Of(const QString& aPath);
    void Clear() { FFolders.clear(); }

private:
    QHash<QString, QString> FFolders;  // folder -> its canonical form (existing folders only)
};

class TFxnOutputGuard {
public:
    // The guard of one build of the project file aProjectFile into anOutputFolder. The files
    // earlier builds wrote are read from the record kept under aRecordFolder (one file per
    // project and output folder); with no record folder they are kept for this run of the
    // program only.
    TFxnOutputGuard(const QString& aProjectFile, const QString& anOutputFolder,
                    const QString& aRecordFolder);

    // The canonical form of a path whose tail may not exist yet: the nearest existing parent
    // resolved through its links, the rest appended; empty under a dangling link.
    static QString CanonicalOf(const QString& aPath);
    // Why a build may not write into aFolder, empty when it may: never the root, a folder of
    // the system, the home folder itself or a hidden folder of it ("~/.ssh", "~/.config").
    static QString FolderRefusal(const QString& aFolder, const QString& anOutput);
    // Whether aPath is a project file: anOpenProject itself, or an SQLite file holding the
    // tables of a project.
    static bool IsProjectFile(const QString& aPath, const QString& anOpenProject);
    // What to tell of an output file that could not be written, with its path: a full disk as
    // such (the error, or no room left where the file lies), else the system's reason.
    static QString WriteFailure(const QString& aFile, int anErrno);

    // Why the build may not write aPath, empty when it may: outside the output folder, a
    // project, a link, a device, an executable or a hidden file are never replaced; another
    // existing file only when it is empty, an earlier build wrote it, or the build names it
    // (aNamed: the output file the build is told to write, the template's own assets).
    QString ReplaceRefusal(const QString& aPath, bool aNamed = false) const;
    // Records a file the build wrote (it may replace it again).
    void Written(const QString& aPath);
    // Keeps the record for the next build; false when it cannot be written.
    bool Save() const;

private:
    QString relative(const QString& aPath) const;

    QString FProject, FFolder, FRecordFile;
    mutable TFxnCanonicalPaths FCanonical;
    QSet<QString> FWritten;  // relative to the output folder
};

}  // namespace fxn
