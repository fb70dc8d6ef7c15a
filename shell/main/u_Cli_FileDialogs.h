#pragma once
// One use of the program's shared file dialogs (TmodGeneral::OpenDialog, SaveDialog) with
// settings of its own: every borrower goes through FxnAskFileName, which puts the dialog's
// filters, suffix, folder, file mode and parent back afterwards, whatever the answer (an exception
// included), and closes its file-name completion list, which the kept dialog would show again.

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace fxn {

// What one use sets; what it leaves unset stays the dialog's.
struct TFxnFileDialogUse {
    QStringList Filters;
    int SelectedFilter = 0;  // index into Filters (outside: the first)
    QString Suffix;          // the default suffix
    QString Folder;          // empty: the dialog's
    // The file name offered; none keeps the dialog's, an empty one clears it.
    std::optional<QString> FileName;
    std::optional<QFileDialog::FileMode> FileMode;
    QWidget* Parent = nullptr;  // shown over it for this use (none: the dialog's own)
};

// Shows the dialog set up for the use; the chosen file, or empty when cancelled.
QString FxnAskFileName(QFileDialog& aDialog, const TFxnFileDialogUse& aUse);

// The same with these filters (the first selected), default suffix, folder and file name (an
// empty folder or name keeps the dialog's).
QString FxnAskFileName(QFileDialog& aDialog, const QStringList& aFilters, const QString& aSuffix,
                       const QString& aFolder, const QString& aFileName = QString());

}  // namespace fxn
