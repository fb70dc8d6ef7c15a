// One use of a shared file dialog.
#include "shell/main/u_Cli_FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QUrl>

namespace fxn {

namespace {

// The dialog's settings, put back when the use ends.
class TKeptSettings {
public:
    // Reads the settings when constructed, so it must be created before the first change to the
    // dialog.
    explicit TKeptSettings(QFileDialog& aDialog)
        : FDialog(aDialog),
          FFilters(aDialog.nameFilters()),
          FFilter(aDialog.selectedNameFilter()),
          FSuffix(aDialog.defaultSuffix()),
          FFolder(aDialog.directoryUrl()),
          FMode(aDialog.fileMode()),
          FParent(aDialog.parentWidget()) {}
    ~TKeptSettings() {
        // The window flags are passed along because setParent without them would turn the dialog
        // into an embedded child of the parent. An unchanged parent is skipped, as reparenting
        // hides the widget.
        if (FDialog.parentWidget() != FParent) FDialog.setParent(FParent, FDialog.windowFlags());
        FDialog.setFileMode(FMode);
        FDialog.setNameFilters(FFilters);
        // Must follow setNameFilters, because the selected filter has to be one of those in the
        // list.
        if (!FFilter.isEmpty()) FDialog.selectNameFilter(FFilter);
        FDialog.setDefaultSuffix(FSuffix);
        FDialog.setDirectoryUrl(FFolder);
    }
    TKeptSettings(const TKeptSettings&) = delete;
    TKeptSettings& operator=(const TKeptSettings&) = delete;

private:
    QFileDialog& FDialog;
    QStringList FFilters;
    QString FFilter;
    QString FSuffix;
    QUrl FFolder;
    QFileDialog::FileMode FMode;
    QWidget* FParent;
};

}  // namespace

QString FxnAskFileName(QFileDialog& aDialog, const TFxnFileDialogUse& aUse) {
    const TKeptSettings kept(aDialog);
    if (aUse.FileMode) aDialog.setFileMode(*aUse.FileMode);
    aDialog.setNameFilters(aUse.Filters);
    // first() is evaluated even when the index is valid, and an empty list has no first entry,
    // hence the test. With two filters, index 1 selects the second and index 5 the first.
    if (!aUse.Filters.isEmpty())
        aDialog.selectNameFilter(aUse.Filters.value(aUse.SelectedFilter, aUse.Filters.first()));
    // Set without a test, like the filters: an empty suffix replaces the dialog's own for this
    // use.
    aDialog.setDefaultSuffix(aUse.Suffix);
    if (!aUse.Folder.isEmpty()) aDialog.setDirectory(aUse.Folder);
    // Comes after the folder, so that a bare file name is taken in the folder just set.
    if (aUse.FileName) aDialog.selectFile(*aUse.FileName);
    if (aUse.Parent) aDialog.setParent(aUse.Parent, aDialog.windowFlags());
    const int result = aDialog.exec();
    for (QCompleter* completer : aDialog.findChildren<QCompleter*>())
        if (completer->popup()) completer->popup()->hide();
    // The answer is read before kept is destroyed and resets the dialog. Only the first file is
    // returned, even if the file mode allows several.
    if (result != QDialog::Accepted || aDialog.selectedFiles().isEmpty()) return QString();
    return aDialog.selectedFiles().first();
}

QString FxnAskFileName(QFileDialog& aDialog, const QStringList& aFilters, const QString& aSuffix,
                       const QString& aFolder, const QString& aFileName) {
    TFxnFileDialogUse use;
    use.Filters = aFilters;
    use.Suffix = aSuffix;
    use.Folder = aFolder;
    // An empty name is left unset here, since an empty value in the optional would clear the
    // dialog's name.
    if (!aFileName.isEmpty()) use.FileName = aFileName;
    return FxnAskFileName(aDialog, use);
}

}  // namespace fxn
