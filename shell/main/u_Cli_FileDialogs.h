#pragma once
// One use of the program's shared file dialogs (TmodGeneral::OpenDialog, SaveDialog) with filters
// of its own: the dialog's settings are put back afterwards, whatever the answer.

#include <QString>
#include <QStringList>

class QFileDialog;

namespace fxn {

// Shows the dialog with these filters (the first selected), default suffix, folder and file name
// (an empty folder or name keeps the dialog's); the chosen file, or empty when cancelled.
QString FxnAskFileName(QFileDialog& aDialog, const QStringList& aFilters, const QString& aSuffix,
                       const QString& aFolder, const QString& aFileName = QString());

}  // namespace fxn
