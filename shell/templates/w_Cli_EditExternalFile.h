// "Edit file...": a file is edited by an outside application on a temporary copy while this
// dialog waits; "Finish Editing" copies the copy back, "Cancel Editing" drops it. EditFile opens
// the copy with the desktop's default application; EditFileWith first lets the user choose one
// of the applications the desktop lists for the file's type, or "Other program...". The copy's
// rules are TFxnEditExternalFileLogic's (templates/u_Cli_TemplateDialogsLogic); the size and
// place are kept under the name "winEditExternalFile".
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/Fxn.Cli.Forms.h"
#include "platform/desktop/DesktopApps.h"

class QListWidget;
class QPushButton;

namespace fxn {

class TFxnEditExternalFileLogic;

class TwinEditExternalFile : public TFxnForm {
    Q_OBJECT

public:
    explicit TwinEditExternalFile(QWidget* aParent = nullptr);
    ~TwinEditExternalFile() override;

    // The modal result; OK when the edit was kept. A copy that cannot be made is reported and
    // gives Cancel; a copy that cannot be written back raises.
    int EditFile(const QString& aFilePath);
    int EditFileWith(const QString& aFilePath);

    // The application chooser of EditFileWith: the chosen application, none after Cancel. Tests
    // replace it.
    std::function<std::optional<desktop::DesktopApp>(const QString& aFile)> OnChooseApplication;
    // Starts the application on the copy (tests replace it).
    static std::function<bool(const desktop::DesktopApp&, const QString&)> StartApplication;
    // The temporary folder of the copies (the session's unless set).
    QString TempFolder;
    // The copy being edited while the dialog shows.
    QString CopyPath() const;

    QPushButton* btnFinish = nullptr;
    QPushButton* btnCancel = nullptr;

    // The chooser's dialog, on the desktop's entries for the file.
    static std::optional<desktop::DesktopApp> ChooseApplication(QWidget* aParent,
                                                                const QString& aFile);

private:
    int Edit(const QString& aFilePath, bool aChoose);

    std::unique_ptr<TFxnEditExternalFileLogic> FLogic;
};

}  // namespace fxn
