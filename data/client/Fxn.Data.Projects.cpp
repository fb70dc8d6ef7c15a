// The project lifecycle and the project's properties.
#include "data/client/Fxn.Data.Projects.h"
#include "core/base/FileAccess.h"

#include "data/client/Fxn.Data.LibraryItems.h"
#include "data/client/Fxn.Data.Topics.h"
#include "data/client/Fxn.Data.TopicsContent.h"

#include <QFileInfo>

#include "data/client/Fxn.Data.Connection.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Text form of a flag for the arguments of the log messages below.
QString boolNumber(bool v) {
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

struct CharsetName {
    int charset;
    const char* html;
};

// Windows character sets and their HTML names; the first match counts.
const CharsetName kCharsets[] = {
    {0, "windows-1252"},   {128, "shift-jis"},    {129, "euc-kr"},       {134, "gb2312"},
    {136, "big5"},         {161, "windows-1253"}, {162, "windows-1254"}, {177, "windows-1255"},
    {178, "windows-1256"}, {186, "windows-1257"}, {204, "windows-1251"}, {222, "windows-874"},
    {238, "windows-1250"},
};

// Clears a flag on every way out of a scope.
class FlagScope {
public:
    // The destructor sets the flag to false, not back to its former value. A nested scope on the
    // same flag would therefore clear it too early; NewProject and OpenProject can call
    // CloseProject inside their scope because it uses a flag of its own.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    // A copy would clear the flag when it died, while the first scope was still running.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

// Keeps plain pointers to services of the global container and a reference to the connection, so
// all of them must outlive this object.
TFxnProjects::TFxnProjects(dataset::TDAMemTable* aDataTable, TmodDataConnection& aConnection)
    : TFxnFuncBase(aDataTable), FConnection(aConnection) {
    container::Container& c = container::ServiceLocator::global();
    FOptionsSettings = &c.resolve<IFxnCliOptionsSettings>();
    FSvcEvents = &c.resolve<IFxnCliServiceEvents>();
    FSvcLocalization = &c.resolve<IFxnCliServiceLocalization>();
}

// The event is raised only for a real change, and after the protected file has been set, so
// listeners find both the name and the protection up to date. CloseProject passes an empty name
// through here as well.
void TFxnProjects::SetProjectName(const QString& aValue) {
    if (aValue == FProjectName) return;
    FProjectName = aValue;
    SetProtectedProjectFile(aValue);  // scripts may not write the open project's files
    FSvcEvents->OnProjectNameChanged().Invoke();
}

// Has no test for an equal value, unlike SetProjectName: listeners hear of each call, even if the
// state stays the same.
void TFxnProjects::SetProjectModified(bool aValue) {
    FProjectModified = aValue;
    FSvcEvents->OnProjectModificationChanged().Invoke();
}

// Judged by the topics table being active, not by the name or the id. CloseProject deactivates the
// tables before it clears the name, so the two can differ for a while.
bool TFxnProjects::GetProjectIsOpen() const {
    return FConnection.DoGetTable_UI(QStringLiteral("topics")).Active();
}

// Cleans up after NewProject or OpenProject failed with the project already open on the server.
// Standard exceptions are logged and swallowed here so that the caller can rethrow the error that
// started it.
void TFxnProjects::AbandonOpenedProject() {
    // A close as any other (its events tell the listeners that heard of the project), and the
    // server's close also when the project had no name yet.
    const bool named = !FProjectName.isEmpty();
    try {
        CloseProject();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.AbandonOpenedProject"));
    }
    // CloseProject asks the server to close only when there is a name. OpenProject activates the
    // tables before it sets the name, so a failure there would otherwise leave the server's
    // project open.
    if (!named) {
        try {
            FConnection.ServiceFxn5().CloseProject();
        } catch (const std::exception& e) {
            FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.AbandonOpenedProject"));
        }
    }
    // CloseProject leaves the id in place, so it is cleared here.
    FProjectId.clear();
}

// Closes the current project, has the server create the new one, then sets the local state and
// activates tables and controls. The event after it comes last, when all of this is ready. A
// failure in the local steps abandons the new project and is rethrown.
QString TFxnProjects::NewProject(const QString& aProjectName) {
    FlagScope creating(FProjectCreating);
    FProjectId.clear();
    FSvcEvents->OnBeforeProjectNew().Invoke();
    CloseProject();
    FProjectId = FConnection.ServiceFxn5().NewProject(aProjectName);
    // The server made no project: the old one is closed by now, and the event for a finished
    // creation is not raised.
    if (FProjectId.isEmpty()) return FProjectId;
    try {
        SetProjectName(aProjectName);
        // A new project counts as modified and never saved from the start; OpenProject sets both
        // the other way.
        SetProjectModified(true);
        SetProjectNeverSaved(true);
        FConnection.ActivateTables(true);
        FConnection.ActivateDataControlsOutsideUpdate(data::dcgAll);
        FSvcEvents->OnAfterProjectNew().Invoke();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.NewProject(\"%s\")"),
                                       {aProjectName});
        AbandonOpenedProject();
        throw;
    }
    return FProjectId;
}

// Follows the steps of NewProject, but an error of the server's open is passed on without
// AbandonOpenedProject, as no project was opened. An empty id ends the method early, with the
// former project closed.
QString TFxnProjects::OpenProject(const QString& aProjectName, bool doApplyMigrations) {
    FlagScope opening(FProjectOpening);
    FProjectId.clear();
    FSvcEvents->OnBeforeProjectOpen().Invoke();
    CloseProject();
    try {
        FProjectId = FConnection.ServiceFxn5().OpenProject(aProjectName, doApplyMigrations);
    } catch (...) {
        FProjectId.clear();
        throw;
    }
    if (FProjectId.isEmpty()) return FProjectId;
    try {
        // Only a file of this computer goes to the recent lists.
        if (QFileInfo(aProjectName).isFile()) {
            FOptionsSettings->AddRecentPlace(aProjectName);
            FOptionsSettings->AddRecentProject(aProjectName);
        }
        // Comes before the name is set, so a failure here reaches AbandonOpenedProject without a
        // name, the case it handles separately.
        FConnection.ActivateTables(true);
        SetProjectName(aProjectName);
        SetProjectModified(false);
        SetProjectNeverSaved(false);
        FConnection.ActivateDataControlsOutsideUpdate(data::dcgAll);
        FSvcEvents->OnAfterProjectOpen().Invoke();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.OpenProject(\"%s\", %s)"),
                                       {aProjectName, boolNumber(doApplyMigrations)});
        AbandonOpenedProject();
        throw;
    }
    return FProjectId;
}

// If ApplyUpdates throws, the recent lists and the state flags stay as they were and the event
// after saving is not raised; FlagScope still clears the saving flag.
void TFxnProjects::SaveProject() {
    FlagScope saving(FProjectSaving);
    FSvcEvents->OnBeforeProjectSave().Invoke();
    FConnection.ApplyUpdates();
    FOptionsSettings->AddRecentPlace(FProjectName);
    FOptionsSettings->AddRecentProject(FProjectName);
    SetProjectNeverSaved(false);
    // Changes the server refused stay pending, and the project stays modified with them.
    SetProjectModified(FConnection.HasPendingChanges());
    FSvcEvents->OnAfterProjectSave().Invoke();
}

// Also runs when nothing is open, as NewProject and OpenProject call it each time; its events are
// raised then too. FProjectId is not cleared here: those two methods clear it themselves before
// the call.
void TFxnProjects::CloseProject() {
    FlagScope closing(FProjectClosing);
    FSvcEvents->OnBeforeProjectClose().Invoke();
    try {
        FConnection.ActivateTables(false);
        FConnection.ForceDataControlsDeactivation(data::dcgAll);
        // An empty name means there is no project to close on the server. An error of the server
        // is only logged, so the local state below is reset in any case.
        if (!FProjectName.isEmpty()) {
            try {
                FConnection.ServiceFxn5().CloseProject();
            } catch (const std::exception& e) {
                FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.CloseProject()"));
            }
        }
        // Must follow the server's close, which depends on the name still being set.
        SetProjectName(QString());
        SetProjectModified(false);
        SetProjectNeverSaved(true);
        // Staged contents that were never sent go with the project.
        FConnection.LibraryItems()._CancelUpdates();
        FConnection.TopicsContent()._CancelUpdates();
    } catch (...) {
        // Raised on failure as well, so listeners that prepared for the close also hear that it
        // ended.
        FSvcEvents->OnAfterProjectClose().Invoke();
        throw;
    }
    FSvcEvents->OnAfterProjectClose().Invoke();
}

// Without OpenNewOne the local state is untouched. With it, the open project simply takes the new
// name as a saved, unmodified one; the tables are not reopened and no open or close events are
// raised.
bool TFxnProjects::CopyProject(const QString& aNewProjectName, bool OpenNewOne) {
    const bool result = FConnection.ServiceFxn5().CopyProject(aNewProjectName, OpenNewOne);
    if (result && OpenNewOne) {
        SetProjectName(aNewProjectName);
        SetProjectModified(false);
        SetProjectNeverSaved(false);
    }
    return result;
}

bool TFxnProjects::MoveProject(const QString& aNewProjectName) {
    // The server moves the file its session holds open; the local close then closes the moved
    // project on the server too.
    bool result = false;
    try {
        // Must come before CloseProject, which would end the session's hold on the file. The
        // project is closed locally whether the move succeeds, answers false or throws.
        result = FConnection.ServiceFxn5().MoveProject(aNewProjectName);
    } catch (...) {
        CloseProject();
        throw;
    }
    CloseProject();
    if (result) {
        // CloseProject has just cleared the name and marked the project as never saved, so the new
        // state has to be set after it.
        SetProjectName(aNewProjectName);
        SetProjectModified(false);
        SetProjectNeverSaved(false);
    }
    return result;
}

bool TFxnProjects::DeleteProject() {
    // An empty name is the session's own project, still open on the server here.
    bool result = false;
    try {
        // As in MoveProject, the server acts before the local close; after CloseProject there
        // would be no project of the session left to delete.
        result = FConnection.ServiceFxn5().DeleteProject(QString());
    } catch (...) {
        CloseProject();
        throw;
    }
    CloseProject();
    if (result) {
        SetProjectName(QString());
        SetProjectModified(false);
        SetProjectNeverSaved(false);
    }
    return result;
}

// Logs the failure with its argument and rethrows it, so the caller still has to handle it;
// VacuumProject, LockResource and UnlockResource do the same.
bool TFxnProjects::BackupProject(const QString& aBackupLocation) {
    try {
        return FConnection.ServiceFxn5().BackupProject(aBackupLocation);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.BackupProject(\"%s\")"),
                                       {aBackupLocation});
        throw;
    }
}

bool TFxnProjects::VacuumProject() {
    try {
        return FConnection.ServiceFxn5().VacuumProject();
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(e, QStringLiteral("TFxnProjects.VacuumProject"));
        throw;
    }
}

// Asks the server about another project by name and leaves the state of the open one alone.
QString TFxnProjects::ImportTableOfContentsForProject(const QString& aOtherProjectName) {
    return FConnection.ServiceProjects().GetTableOfContentsAsIndentedString(aOtherProjectName);
}

bool TFxnProjects::LockResource(FxnResourceType aResourceType, const QString& aResourceId,
                                bool doForceLock) {
    try {
        return FConnection.ServiceFxn5().LockResource(aResourceType, aResourceId, doForceLock);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnProjects.LockResource(RESOURCE_TYPE, \"%s\", %s)"),
            {aResourceId, boolNumber(doForceLock)});
        throw;
    }
}

void TFxnProjects::UnlockResource(FxnResourceType aResourceType, const QString& aResourceId) {
    try {
        FConnection.ServiceFxn5().UnlockResource(aResourceType, aResourceId);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnProjects.UnlockResource(RESOURCE_TYPE, \"%s\")"), {aResourceId});
        throw;
    }
}

// ---- Properties ----------------------------------------------------------------------------

bool TFxnProjects::LocateProjectRow() {
    // Moves the table's cursor to the row of the open project, which the reads and writes below
    // rely on. False means no table, an inactive one, no project id or no such row; readers then
    // answer their default and writers do nothing.
    if (!FDataTable || !FDataTable->Active() || FProjectId.isEmpty()) return false;
    return FDataTable->Locate(QStringLiteral("idproject"), {FProjectId});
}

// A missing row and a null value both give an empty string, so a caller cannot tell them apart.
QString TFxnProjects::ReadText(const char* aField) {
    if (!LocateProjectRow()) return QString();
    const QVariant v = FDataTable->Value(QString::fromLatin1(aField));
    return v.isNull() ? QString() : v.toString();
}

// aDefault stands only for a missing row; a null value in the row reads as 0. The language is thus
// 1033 with no project open, but 0 when the row holds none.
int TFxnProjects::ReadInt(const char* aField, int aDefault) {
    if (!LocateProjectRow()) return aDefault;
    const QVariant v = FDataTable->Value(QString::fromLatin1(aField));
    return v.isNull() ? 0 : v.toInt();
}

// Changes one field in an edit of its own. Without a project row the value is dropped silently.
void TFxnProjects::WriteValue(const char* aField, const QVariant& aValue) {
    if (!LocateProjectRow()) return;
    FDataTable->Edit();
    try {
        FDataTable->SetValue(QString::fromLatin1(aField), aValue);
        FDataTable->Post();
    } catch (...) {
        // Takes the table out of its edit state, so a failed write does not leave a half-done edit
        // for the next one.
        FDataTable->Cancel();
        throw;
    }
}

QString TFxnProjects::GetProjectAuthor() {
    return ReadText("author");
}
void TFxnProjects::SetProjectAuthor(const QString& aValue) {
    WriteValue("author", aValue);
}
QString TFxnProjects::GetProjectSummary() {
    return ReadText("summary");
}
void TFxnProjects::SetProjectSummary(const QString& aValue) {
    WriteValue("summary", aValue);
}
QString TFxnProjects::GetProjectCopyright() {
    return ReadText("copyright");
}
void TFxnProjects::SetProjectCopyright(const QString& aValue) {
    WriteValue("copyright", aValue);
}
QString TFxnProjects::GetProjectComment() {
    return ReadText("comment");
}
void TFxnProjects::SetProjectComment(const QString& aValue) {
    WriteValue("comment", aValue);
}
QString TFxnProjects::GetProjectVersion() {
    return ReadText("version");
}
void TFxnProjects::SetProjectVersion(const QString& aValue) {
    WriteValue("version", aValue);
}
int TFxnProjects::GetProjectLanguage() {
    return ReadInt("language", 1033);
}
void TFxnProjects::SetProjectLanguage(int aValue) {
    WriteValue("language", aValue);
}
int TFxnProjects::GetProjectCharset() {
    return ReadInt("charset", 0);
}
void TFxnProjects::SetProjectCharset(int aValue) {
    WriteValue("charset", aValue);
}
QString TFxnProjects::GetProjectDefaultTopic() {
    return ReadText("iddefaulttopic");
}
void TFxnProjects::SetProjectDefaultTopic(const QString& aValue) {
    // The other property setters let an error pass unlogged; this one logs it with the topic id
    // first.
    try {
        WriteValue("iddefaulttopic", aValue);
    } catch (const std::exception& e) {
        FSvcDebugLogging->LogException(
            e, QStringLiteral("TFxnProjects.SetProjectDefaultTopic(\"%s\")"), {aValue});
        throw;
    }
}

// The project title is the caption of the project's root topic.
QString TFxnProjects::ReadRootTopicCaption() {
    // The title is not a field of the project row: renaming the root topic renames the project,
    // and the other way round. Without a root topic the title is empty.
    TFxnTopics& topics = FConnection.Topics();
    const QString root = topics.GetProjectTopic();
    return root.isEmpty() ? QString() : topics.GetTopicCaption(root);
}

void TFxnProjects::WriteRootTopicCaption(const QString& aValue) {
    TFxnTopics& topics = FConnection.Topics();
    const QString root = topics.GetProjectTopic();
    // Without a root topic there is nowhere to keep the title, and the new one is dropped.
    if (!root.isEmpty()) topics.SetTopicCaption(root, aValue);
}

QString TFxnProjects::GetProjectTitle() {
    return ReadRootTopicCaption();
}

void TFxnProjects::SetProjectTitle(const QString& aValue) {
    WriteRootTopicCaption(aValue);
}

QString TFxnProjects::CharsetAsHtml(int aCharset) {
    // A character set that is not in the table gets the same name as 0: 204 gives "windows-1251",
    // while 1 falls through to "windows-1252".
    for (const CharsetName& c : kCharsets)
        if (c.charset == aCharset) return QString::fromLatin1(c.html);
    return QStringLiteral("windows-1252");
}

QString TFxnProjects::GetProjectCharsetAsHtml() {
    return CharsetAsHtml(GetProjectCharset());
}

QString TFxnProjects::GetProjectLanguageCode() {
    return GetProjectLanguageCodeAsHtml(false);
}

QString TFxnProjects::GetProjectLanguageCodeAsHtml(bool ShortFormat) {
    // With no project row GetProjectLanguage answers 1033, so a code is asked for even then.
    return FSvcLocalization->GetLanguageCode(static_cast<std::uint32_t>(GetProjectLanguage()),
                                             ShortFormat);
}

// ---- Settings as one record ----------------------------------------------------------------

TFxnProjectsEx::TFxnProjectsEx(dataset::TDAMemTable* aDataTable, TFxnProjects& aProjects)
    : TFxnFuncBase(aDataTable), FProjects(aProjects) {}

void TFxnProjectsEx::GetProjectSettings(TFxnProjectSettings& s) {
    // Finds the row once for all fields; without it the caller's record stays untouched. The
    // cursor is moved in the table of FProjects while the values are read from FDataTable, so both
    // objects must be built on the same table.
    if (!FProjects.LocateProjectRow()) return;
    auto text = [this](const char* f) {
        const QVariant v = FDataTable->Value(QString::fromLatin1(f));
        return v.isNull() ? QString() : v.toString();
    };
    auto number = [this](const char* f) {
        const QVariant v = FDataTable->Value(QString::fromLatin1(f));
        return v.isNull() ? 0 : v.toInt();
    };
    s.Author = text("author");
    s.DefaultTopic = text("iddefaulttopic");
    s.Version = text("version");
    s.Copyright = text("copyright");
    s.Summary = text("summary");
    s.Comment = text("comment");
    s.Language = number("language");
    s.Charset = number("charset");
    s.Title = FProjects.ReadRootTopicCaption();
}

// Writes the row's eight fields in one edit, so they are posted together or cancelled together.
// The whole record is written, so a caller who wants to change one field should fill it with
// GetProjectSettings first.
void TFxnProjectsEx::SetProjectSettings(const TFxnProjectSettings& s) {
    if (!FProjects.LocateProjectRow()) return;
    FDataTable->Edit();
    try {
        FDataTable->SetValue(QStringLiteral("author"), s.Author);
        FDataTable->SetValue(QStringLiteral("iddefaulttopic"), s.DefaultTopic);
        FDataTable->SetValue(QStringLiteral("version"), s.Version);
        FDataTable->SetValue(QStringLiteral("copyright"), s.Copyright);
        FDataTable->SetValue(QStringLiteral("summary"), s.Summary);
        FDataTable->SetValue(QStringLiteral("comment"), s.Comment);
        FDataTable->SetValue(QStringLiteral("language"), s.Language);
        FDataTable->SetValue(QStringLiteral("charset"), s.Charset);
        FDataTable->Post();
    } catch (...) {
        FDataTable->Cancel();
        throw;
    }
    // A separate write to the root topic, outside the edit above: if it throws, the row's fields
    // are already posted and stay so.
    FProjects.WriteRootTopicCaption(s.Title);
}

}  // namespace fxn
