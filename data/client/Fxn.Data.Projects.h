// The project lifecycle: the one place that creates, opens, saves, closes, copies, moves, deletes,
// backs up and compacts a project, locks resources on the server and reads and writes the
// project's properties (TFxnProjects), and the project settings as one record (TFxnProjectsEx).
//
// Choices made here:
// - The data connection is given at creation (its tables, its proxies, its controls lock).
// - The project title is the caption of the root topic, read and written through the topics
//   class.
// - A failure after the server opened (or created) the file closes the project again (a close
//   with its events; the server's close releases the file's lock), clears the id and raises the
//   error again.
// - MoveProject and DeleteProject call the server while its session still holds the project, then
//   close locally, and return the server's result; the project is closed afterwards either way.
// - A save leaves the project modified while changes refused by the server stay pending.
// - A close discards no staged contents yet: the classes that stage library-item and topic
//   contents are not part of the connection so far.
#pragma once

#include <QString>

#include "core/Fxn.Cli.Options.Settings.h"
#include "core/Fxn.Cli.Services.Events.h"
#include "core/Fxn.Cli.Services.Localization.h"
#include "data/FxnServer_Intf.h"
#include "data/client/Fxn.Data.FuncBase.h"
#include "data/Fxn.Data.Domain.h"

namespace fxn {

class TmodDataConnection;

// The fixed id of every project's root topic: kFxnRootTopicId (data/Fxn.Data.Domain.h).

struct TFxnProjectSettings {
    QString Title;
    QString Author;
    QString DefaultTopic;
    QString Version;
    QString Copyright;
    QString Summary;
    QString Comment;
    int Language = 0;
    int Charset = 0;
};

class TFxnProjects : public TFxnFuncBase {
public:
    // aDataTable: the API projects table (not owned); aConnection: the data connection.
    TFxnProjects(dataset::TDAMemTable* aDataTable, TmodDataConnection& aConnection);

    // Lifecycle. Server errors pass to the caller unchanged.
    // Answers the new project's id (empty when the server made none).
    QString NewProject(const QString& aProjectName);
    // Answers the opened project's id. A failure after the server opened the file closes it
    // again (tables, server project, lock) and raises the error.
    QString OpenProject(const QString& aProjectName, bool doApplyMigrations);
    void SaveProject();
    // Never fails because of the server: its error is logged.
    void CloseProject();
    bool CopyProject(const QString& aNewProjectName, bool OpenNewOne);
    bool MoveProject(const QString& aNewProjectName);
    bool DeleteProject();
    bool BackupProject(const QString& aBackupLocation);
    bool VacuumProject();
    QString ImportTableOfContentsForProject(const QString& aOtherProjectName);
    bool LockResource(FxnResourceType aResourceType, const QString& aResourceId, bool doForceLock);
    void UnlockResource(FxnResourceType aResourceType, const QString& aResourceId);

    // State.
    const QString& GetProjectId() const { return FProjectId; }
    const QString& GetProjectName() const { return FProjectName; }
    bool GetProjectIsOpen() const;
    bool GetProjectModified() const { return FProjectModified; }
    // Stores the flag and raises OnProjectModificationChanged, changed or not.
    void SetProjectModified(bool aValue);
    bool GetProjectNeverSaved() const { return FProjectNeverSaved; }
    void SetProjectNeverSaved(bool aValue) { FProjectNeverSaved = aValue; }
    bool GetProjectBusy() const {
        return FProjectCreating || FProjectOpening || FProjectSaving || FProjectClosing;
    }
    bool GetProjectClosing() const { return FProjectClosing; }
    bool GetProjectCreating() const { return FProjectCreating; }
    bool GetProjectOpenning() const { return FProjectOpening; }
    bool GetProjectSaving() const { return FProjectSaving; }

    // Properties of the project row; without an open project the getters answer "" (1033 for
    // the language, 0 for the charset) and the setters do nothing.
    QString GetProjectAuthor();
    void SetProjectAuthor(const QString& aValue);
    QString GetProjectSummary();
    void SetProjectSummary(const QString& aValue);
    QString GetProjectCopyright();
    void SetProjectCopyright(const QString& aValue);
    QString GetProjectComment();
    void SetProjectComment(const QString& aValue);
    QString GetProjectVersion();
    void SetProjectVersion(const QString& aValue);
    int GetProjectLanguage();
    void SetProjectLanguage(int aValue);
    int GetProjectCharset();
    void SetProjectCharset(int aValue);
    QString GetProjectDefaultTopic();
    void SetProjectDefaultTopic(const QString& aValue);
    QString GetProjectTitle();
    void SetProjectTitle(const QString& aValue);

    QString GetProjectCharsetAsHtml();
    QString GetProjectLanguageCode();
    QString GetProjectLanguageCodeAsHtml(bool ShortFormat);

    // The HTML name of a Windows character-set number ("windows-1252" when not listed).
    static QString CharsetAsHtml(int aCharset);

    // Used by TFxnProjectsEx: the project row made current, or false.
    bool LocateProjectRow();
    // The root topic's caption ("" when missing) and its change (nothing when missing).
    QString ReadRootTopicCaption();
    void WriteRootTopicCaption(const QString& aValue);

private:
    void SetProjectName(const QString& aValue);
    // Closes what a failed open or creation left: tables, the server's project, the id.
    void AbandonOpenedProject();
    QString ReadText(const char* aField);
    int ReadInt(const char* aField, int aDefault);
    void WriteValue(const char* aField, const QVariant& aValue);

    TmodDataConnection& FConnection;
    IFxnCliOptionsSettings* FOptionsSettings = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    IFxnCliServiceLocalization* FSvcLocalization = nullptr;
    bool FProjectClosing = false;
    bool FProjectCreating = false;
    QString FProjectId;
    bool FProjectModified = false;
    QString FProjectName;
    bool FProjectNeverSaved = true;
    bool FProjectOpening = false;
    bool FProjectSaving = false;
};

class TFxnProjectsEx : public TFxnFuncBase {
public:
    TFxnProjectsEx(dataset::TDAMemTable* aDataTable, TFxnProjects& aProjects);

    // Fills the record from the project row (the record stays untouched without one).
    void GetProjectSettings(TFxnProjectSettings& aProjectSettings);
    TFxnProjectSettings GetProjectSettings() {
        TFxnProjectSettings s;
        GetProjectSettings(s);
        return s;
    }
    // Writes every field of the row in one edit, then the title.
    void SetProjectSettings(const TFxnProjectSettings& aProjectSettings);

private:
    TFxnProjects& FProjects;
};

}  // namespace fxn
