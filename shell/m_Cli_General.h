// The application data module: the project commands of the program. Headless runs use its
// project open (with the unsaved-changes guard and the messages of a failed open); the command
// set, the dialogs and the image lists of the graphical program join it with the main window.
#pragma once

#include <memory>
#include <vector>
#include <QString>

#include "core/base/Fxn.Services.h"

namespace fxn {

class IFxnServiceDebugLogging;
class IFxnCliServiceEvents;
class IFxnCliServiceUserNotification;
class TFxnProjects;
class TmodDataConnection;
class TRVStyle;

class TmodGeneral {
public:
    // One instance per process, created by the application run before the data connection.
    TmodGeneral();
    ~TmodGeneral();
    TmodGeneral(const TmodGeneral&) = delete;
    TmodGeneral& operator=(const TmodGeneral&) = delete;

    // The running instance; null before it is created and after it is freed.
    static TmodGeneral* Instance();

    // Opens a file; true when the project is open afterwards. isAlreadyClosed skips the
    // unsaved-changes guard; doApplyMigrations lets the server migrate an older project file.
    // A refusal is told to the user and answers false.
    bool OpenProject(const QString& aFileName, bool isAlreadyClosed, bool doApplyMigrations);

    // The unsaved-changes guard: true when the current project may be closed.
    bool CanCloseCurrentProject();

    // The apostrophe rule of spell checking: apostrophes separate words while a French
    // dictionary is active, else one between letters belongs to the word.
    void UpdateActiveDictionarySettings();

    // The second start-up stage, once the main forms exist: the main style template set is reset
    // to the default set without announcing it.
    void _DoFinishLoading();

    // The main style template set of the open project, lent to every topic editor
    // (OnMainRVStyleTemplateNeeded answers it).
    TRVStyle& RVStyleTemplates() { return *FRVStyleTemplates; }

private:
    // The reactions to project events, one row each, subscribed by the constructor in the
    // table's order; a reaction's error is logged under the row's name and passed on. A new
    // reaction to one of these events is a new row.
    struct ProjectEventRow {
        TFxnEvent<>& (IFxnCliServiceEvents::*Event)();
        void (TmodGeneral::*Reaction)();
        const char* LogName;
    };
    static const ProjectEventRow kProjectEvents[];
    // Every library item and the status list are stale after an open or a new project.
    void DoInvalidateProjectCaches();
    void DoLoadStyleTemplates();
    void DoSaveStyleTemplates();
    void DoResetStyleTemplates();
    void DoOnAfterProjectOpen();
    void DoOnActiveDictionariesChange();

    bool SaveCurrentProject();
    void NotifyError(const QString& aMessage, int aHelpCtx = -1);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
    IFxnCliServiceEvents* FSvcEvents = nullptr;
    std::vector<TFxnEventProc<>> FProjectEventHandlers;
    TFxnEventProc<void*&> FStyleTemplateNeededHandler;
    std::unique_ptr<TRVStyle> FRVStyleTemplates;
};

}  // namespace fxn
