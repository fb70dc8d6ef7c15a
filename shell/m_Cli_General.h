// The application data module: the project commands of the program. Headless runs use its
// project open (with the unsaved-changes guard and the messages of a failed open); the command
// set, the dialogs and the image lists of the graphical program join it with the main window.
#pragma once

#include <QString>

namespace fxn {

class IFxnServiceDebugLogging;
class IFxnCliServiceUserNotification;
class TFxnProjects;
class TmodDataConnection;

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

private:
    bool SaveCurrentProject();
    void NotifyError(const QString& aMessage, int aHelpCtx = -1);

    IFxnServiceDebugLogging* FSvcDebugLogging = nullptr;
    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
};

}  // namespace fxn
