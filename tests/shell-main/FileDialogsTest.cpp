// One use of a shared file dialog: the dialog shows the use's settings, and its own come back
// afterwards whether the author chose a file or cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include "shell/main/u_Cli_FileDialogs.h"

using namespace fxn;

namespace {

// Runs an action on the dialog once it shows (inside its own event loop), then lets it answer.
class OnShow : public QObject {
public:
    // The filter ends with this object. One is made for each case, so a later use of the dialog no
    // longer meets an earlier action.
    OnShow(QFileDialog& aDialog, std::function<void(QFileDialog&)> anAction)
        : FDialog(aDialog), FAction(std::move(anAction)) {
        aDialog.installEventFilter(this);
    }
    bool eventFilter(QObject* aWatched, QEvent* anEvent) override {
        // The action is queued, not run inside the Show event: an answer given there would come
        // before the dialog's loop waits for one.
        if (aWatched == &FDialog && anEvent->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                &FDialog, [this] { FAction(FDialog); }, Qt::QueuedConnection);
        // False lets the event go on to the dialog, which still has to show itself.
        return false;
    }

private:
    QFileDialog& FDialog;
    std::function<void(QFileDialog&)> FAction;
};

struct Settings {
    QStringList Filters;
    QString Filter, Suffix, Folder;
    QFileDialog::FileMode Mode;
    QWidget* Parent;
    bool operator==(const Settings&) const = default;
};

// The values are in the order of the members of Settings. The folder is made absolute so that two
// spellings of one path compare equal.
Settings settingsOf(QFileDialog& d) {
    return {d.nameFilters(),   d.selectedNameFilter(),
            d.defaultSuffix(), QDir(d.directory()).absolutePath(),
            d.fileMode(),      d.parentWidget()};
}

}  // namespace

TEST(FileDialogs, AUseShowsItsSettingsAndTheDialogsComeBack) {
    QTemporaryDir home, folder;
    ASSERT_TRUE(home.isValid() && folder.isValid());
    // The use asks for an existing file, and the dialog refuses to accept a name that isn't on
    // disk.
    QFile file(folder.filePath("chosen.oxt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QFileDialog dialog;
    // Qt's own dialog is a real widget, so it gets the Show event the filter waits for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog's own settings differ from the use's in every compared member, so one that isn't
    // put back shows up.
    dialog.setNameFilters({"Projects (*.fxn)", "All files (*)"});
    dialog.selectNameFilter("All files (*)");
    dialog.setDefaultSuffix("fxn");
    dialog.setDirectory(home.path());
    const Settings before = settingsOf(dialog);
    // Destroyed before the dialog. The dialog must have lost this parent by then, or the owner
    // would delete an object on the stack.
    QWidget owner;

    const struct {
        const char* Name;
        bool Choose;
        QString Expected;
    } cases[] = {
        {"chosen", true, QDir(folder.path()).absoluteFilePath("chosen.oxt")},
        {"cancelled", false, QString()},
    };
    for (const auto& c : cases) {
        TFxnFileDialogUse use;
        use.Filters = {"Dictionaries (*.oxt)", "Any (*)"};
        use.SelectedFilter = 0;
        use.Suffix = "oxt";
        use.Folder = folder.path();
        use.FileName = QStringLiteral("chosen.oxt");
        use.FileMode = QFileDialog::ExistingFile;
        use.Parent = &owner;
        // Value-initialised, so that the mode and parent are defined even if the action never
        // runs.
        Settings shown{};
        OnShow answer(dialog, [&](QFileDialog& d) {
            shown = settingsOf(d);
            // accept() is protected in QFileDialog but public in QDialog; being virtual, it still
            // runs the file dialog's own checks.
            c.Choose ? static_cast<QDialog&>(d).accept() : d.reject();
        });
        EXPECT_EQ(FxnAskFileName(dialog, use), c.Expected) << c.Name;
        EXPECT_EQ(shown.Filters, use.Filters) << c.Name;
        EXPECT_EQ(shown.Filter, "Dictionaries (*.oxt)") << c.Name;
        EXPECT_EQ(shown.Suffix, "oxt") << c.Name;
        EXPECT_EQ(shown.Folder, QDir(folder.path()).absolutePath()) << c.Name;
        EXPECT_EQ(shown.Mode, QFileDialog::ExistingFile) << c.Name;
        EXPECT_EQ(shown.Parent, &owner) << c.Name;
        EXPECT_TRUE(settingsOf(dialog) == before) << c.Name;
    }
}
