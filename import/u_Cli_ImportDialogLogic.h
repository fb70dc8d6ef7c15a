// The import dialog's rules without widgets: the "File" and "Folder" pages, the split settings
// with their level rows, the folder scan, the file list built on "Import", and the run that
// imports each file with the importer its extension selects (creating a project first when none
// is open). The window binds its controls to these members.
#pragma once

#include <array>
#include <functional>
#include <vector>
#include <QString>
#include <QStringList>

namespace fxn {

class IFxnCliServiceUserNotification;
class IFxnImportWaitStatus;
class TFxnImporterBase;

struct TFxnImporterError {
    QString ErrorFile;
    QString ErrorMessage;
};

class TFxnImportDialogLogic {
public:
    TFxnImportDialogLogic();

    enum TImportPage { tabFile, tabFolder };
    struct TLevelRow {
        bool Checked = true;
        int Value = 0;
    };
    struct TListItem {
        QString Text;
        bool Checked = true;
    };

    // "File" page.
    TImportPage ActivePage = tabFile;
    const QString& FilePath() const { return FFilePath; }
    void SetFilePath(const QString& aText);  // enables the split box for document extensions
    bool SplitEnabled() const { return FSplitEnabled; }
    bool SplitChecked() const { return FSplitChecked; }
    void SetSplitChecked(bool aValue);
    bool SplitContentVisible() const { return FSplitChecked; }
    int SplitModeIndex() const { return FSplitModeIndex; }
    void SetSplitModeIndex(int anIndex);  // 0 font size (20 down to 12), 1 outline level (1 to 9)
    const QString& LevelColumnCaption() const { return FLevelColumnCaption; }
    const std::array<TLevelRow, 9>& Levels() const { return FLevels; }
    void SetLevelValue(int aRow, int aValue) { FLevels[size_t(aRow)].Value = aValue; }
    // Checking a row checks the rows above it, unchecking one unchecks those below.
    void SetLevelChecked(int aRow, bool aChecked);

    // "Folder" page.
    const QString& FolderPath() const { return FFolderPath; }
    void SetFolderPath(const QString& aText);  // empties the list and asks for a refresh
    bool RefreshHighlighted() const { return FRefreshHighlighted; }
    bool IncludeSubFolders = false;
    const std::vector<TListItem>& FileList() const { return FListItems; }
    void SetItemChecked(int anIndex, bool aChecked) {
        FListItems[size_t(anIndex)].Checked = aChecked;
    }
    void Refresh();
    void CheckAll(bool aChecked);

    // Adds the importable files of aFolder (recursing when asked) as texts relative to aBase.
    static void AddFolderFiles(const QString& aBase, const QString& aFolder, bool aRecurse,
                               QStringList& aItems);
    // The shared open dialog's filter of the "Pick file" action.
    static QString PickFileFilter();

    // "Import": the file list of the active page.
    QStringList BuildFileList();
    // Close query with OK (true) or another result: whether the dialog closes. A failed run
    // shows the general message followed by the missing paths (ten at most); an importer's
    // exception shows its message; the dialog then stays open.
    bool CloseQuery(bool isOk);
    // Imports every path in order; true when a project was open or made and no path failed.
    bool ImportFiles(const QStringList& aFileList);

    // The window's part of a run: OnRunBegin once the project exists, before the first file
    // (the window disables itself and installs the wait window over itself), OnRunEnd after the
    // last one, also when an import raises. The run uses the wait status installed then.
    std::function<void()> OnRunBegin;
    std::function<void()> OnRunEnd;

    // Whether the last run made the project it imported into.
    bool CreatedProject() const { return FCreatedProject; }

    const std::vector<TFxnImporterError>& ErrorList() const { return FErrorList; }
    const QStringList& LastFileList() const { return FFileList; }
    // The document importer's split settings as the dialog hands them over.
    void ConfigureImporter(TFxnImporterBase& anImporter) const;

private:
    void showError(const QString& aMessage);

    IFxnCliServiceUserNotification* FSvcUserNotification = nullptr;
    IFxnImportWaitStatus* FSvcFormWaitStatus = nullptr;
    std::vector<TFxnImporterError> FErrorList;
    QStringList FFileList;
    bool FUpdatingCheck = false;
    bool FCreatedProject = false;
    QString FFilePath, FFolderPath;
    bool FSplitEnabled = false, FSplitChecked = false;
    int FSplitModeIndex = 1;
    QString FLevelColumnCaption = QStringLiteral("Outline level");
    std::array<TLevelRow, 9> FLevels;
    bool FRefreshHighlighted = false;
    std::vector<TListItem> FListItems;
};

}  // namespace fxn
