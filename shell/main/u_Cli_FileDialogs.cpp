#include "shell/main/u_Cli_FileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace fxn {

QString FxnAskFileName(QFileDialog& aDialog, const QStringList& aFilters, const QString& aSuffix,
                       const QString& aFolder, const QString& aFileName) {
    const QStringList filters = aDialog.nameFilters();
    const QString filter = aDialog.selectedNameFilter();
    const QString suffix = aDialog.defaultSuffix();
    const QString folder = aDialog.directory().absolutePath();
    aDialog.setNameFilters(aFilters);
    if (!aFilters.isEmpty()) aDialog.selectNameFilter(aFilters.first());
    aDialog.setDefaultSuffix(aSuffix);
    if (!aFolder.isEmpty()) aDialog.setDirectory(aFolder);
    if (!aFileName.isEmpty()) aDialog.selectFile(aFileName);
    const bool chosen = aDialog.exec() == QDialog::Accepted && !aDialog.selectedFiles().isEmpty();
    const QString file = chosen ? aDialog.selectedFiles().first() : QString();
    aDialog.setNameFilters(filters);
    aDialog.selectNameFilter(filter);
    aDialog.setDefaultSuffix(suffix);
    aDialog.setDirectory(folder);
    return file;
}

}  // namespace fxn
