// The import dialog's rules.
#include "import/u_Cli_ImportDialogLogic.h"

#include <QDir>
#include <QFileInfo>

#include "core/Fxn.Cli.Services.UserNotification.h"
#include "data/client/Fxn.Data.Connection.h"
#include "data/client/Fxn.Data.Keywords.h"
#include "data/client/Fxn.Data.Projects.h"
#include "data/client/Fxn.Data.Topics.h"
#include "import/u_Cli_ImporterChm.h"
#include "import/u_Cli_ImporterDocument.h"
#include "import/u_Cli_ImporterEpub.h"
#include "import/u_Cli_ImporterFile.h"
#include "import/u_Cli_ImporterWinhelp.h"
#include "platform/container/Container.h"

namespace fxn {

namespace {

// Holds the dialog's state and turns it into an import run. The setters keep dependent values in
// step, such as the split box with the file's extension and the level rows with each other. On OK,
// CloseQuery has BuildFileList gather the paths of the active page and passes them to ImportFiles,
// which picks an importer by extension, hands it the split settings and adds its results to the
// open project. Missing files are collected in FErrorList, from which CloseQuery builds its
// message.
const QString kNoFile = QStringLiteral(
    "Error importing file. No file specified or file doesn't exist. Please specify a valid file "
    "to import.");

// Expects the form lowerExtension gives, with dot and in lower case. The same list decides whether
// splitting is offered and whether the document importer is used, so the two stay in agreement.
bool isDocumentExtension(const QString& anExt) {
    static const QStringList docs = {".htm", ".html", ".doc", ".docx", ".md", ".rtf", ".rvf"};
    return docs.contains(anExt);
}

// "Guide.HTML" gives ".html", and a name without a suffix gives an empty string, which matches no
// importer.
QString lowerExtension(const QString& aPath) {
    const QString suffix = QFileInfo(aPath).suffix();
    return suffix.isEmpty() ? QString() : u'.' + suffix.toLower();
}

constexpr int kMaxScanDepth = 64;

// Walks the folder tree while aBase stays the same, so texts from deeper levels are still relative
// to the folder the scan began in.
void addFolderFiles(const QString& aBase, const QString& aFolder, bool aRecurse, int aDepth,
                    QStringList& aItems) {
    static const QString known =
        QStringLiteral(".chm;.doc;.docx;.epub;.hhp;.hlp;.htm;.html;.md;.rtf;.rvf;.txt");
    // Both get exactly one closing slash, on which the cut at the end relies.
    const QString base = aBase.endsWith(u'/') ? aBase : aBase + u'/';
    const QString folder = aFolder.endsWith(u'/') ? aFolder : aFolder + u'/';
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                             QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.fileName().isEmpty()) continue;
        // Linked folders are not entered, since a link to a parent would lead the scan in circles.
        if (e.isDir() && !e.isSymLink()) {
            if (aRecurse && aDepth < kMaxScanDepth)
                addFolderFiles(base, folder + e.fileName(), true, aDepth + 1, aItems);
            continue;
        }
        // A link to a folder also counts as a folder and is dropped here.
        if (e.isDir()) continue;
        const QString suffix = e.suffix();
        if (suffix.isEmpty()) continue;
        const QString ext = u'.' + suffix;
        if (!known.split(u';').contains(ext)) continue;
        const QString full = folder + e.fileName();
        // Keeps the slash before the relative part: with the base "/docs/", "/docs/sub/a.htm"
        // becomes "/sub/a.htm". BuildFileList puts the folder path directly in front of it.
        aItems << full.mid(base.size() - 1);
    }
}

}  // namespace

// The notification service is optional and is not owned here.
TFxnImportDialogLogic::TFxnImportDialogLogic() {
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliServiceUserNotification>())
        FSvcUserNotification = &locator.resolve<IFxnCliServiceUserNotification>();
    // Gives the level rows their values, which are 0 until then.
    SetSplitModeIndex(1);
}

// Without a notification service the message is dropped, and callers learn of the failure from the
// result alone.
void TFxnImportDialogLogic::showError(const QString& aMessage) {
    if (FSvcUserNotification)
        FSvcUserNotification->NotifyUser(aMessage, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, 0);
}

void TFxnImportDialogLogic::SetFilePath(const QString& aText) {
    FFilePath = aText;
    FSplitEnabled = isDocumentExtension(lowerExtension(aText));
    // Choosing a document again later enables the box but does not check it.
    if (!FSplitEnabled) FSplitChecked = false;
}

// A disabled box cannot be checked, so FSplitChecked implies FSplitEnabled.
void TFxnImportDialogLogic::SetSplitChecked(bool aValue) {
    FSplitChecked = aValue && FSplitEnabled;
}

// Any index but 0 counts as 1. Values set through SetLevelValue are overwritten, while the check
// marks stay.
void TFxnImportDialogLogic::SetSplitModeIndex(int anIndex) {
    FSplitModeIndex = anIndex == 0 ? 0 : 1;
    FLevelColumnCaption =
        FSplitModeIndex == 0 ? QStringLiteral("Font size") : QStringLiteral("Outline level");
    // Row 0 gets 20 and row 8 gets 12 for font sizes, or 1 and 9 for outline levels.
    for (int i = 0; i < 9; ++i) FLevels[size_t(i)].Value = FSplitModeIndex == 0 ? 20 - i : i + 1;
}

// Keeps the checked rows in one block from the top: checking row 3 also checks 0 to 2, and
// unchecking it clears 4 to 8. ConfigureImporter relies on this.
void TFxnImportDialogLogic::SetLevelChecked(int aRow, bool aChecked) {
    if (aRow < 0 || aRow >= 9) return;
    FLevels[size_t(aRow)].Checked = aChecked;
    // While the flag is set, a call changes its own row and no others.
    if (FUpdatingCheck) return;
    FUpdatingCheck = true;
    if (aChecked)
        for (int i = 0; i < aRow; ++i) FLevels[size_t(i)].Checked = true;
    else
        for (int i = aRow + 1; i < 9; ++i) FLevels[size_t(i)].Checked = false;
    FUpdatingCheck = false;
}

// Does not scan the disk. The list stays empty until Refresh is called.
void TFxnImportDialogLogic::SetFolderPath(const QString& aText) {
    FFolderPath = aText;
    FListItems.clear();
    FRefreshHighlighted = true;
}

void TFxnImportDialogLogic::AddFolderFiles(const QString& aBase, const QString& aFolder,
                                           bool aRecurse, QStringList& aItems) {
    addFolderFiles(aBase, aFolder, aRecurse, 0, aItems);
}

// Builds the list anew with every item checked, so earlier unchecked marks are lost. The sorted
// order is also the order of the import.
void TFxnImportDialogLogic::Refresh() {
    FListItems.clear();
    FRefreshHighlighted = false;
    QStringList items;
    AddFolderFiles(FFolderPath, FFolderPath, IncludeSubFolders, items);
    items.sort(Qt::CaseInsensitive);
    for (const QString& t : items) FListItems.push_back({t, true});
}

void TFxnImportDialogLogic::CheckAll(bool aChecked) {
    for (TListItem& i : FListItems) i.Checked = aChecked;
}

// Label and patterns alternate, joined by "|", with the patterns of one label separated by ";".
QString TFxnImportDialogLogic::PickFileFilter() {
    return QStringList{
        QStringLiteral(
            "All documents|*.chm;*.doc;*.docx;*.epub;*.hlp;*.htm;*.html;*.md;*.rtf;*.txt"),
        QStringLiteral("CHM help file  (*.chm; *.hhp)|*.chm;*.hhp"),
        QStringLiteral("ePub eBook  (*.epub)|*.epub"),
        QStringLiteral("WinHelp file  (*.hlp)|*.hlp"),
        QStringLiteral("HTML file  (*.html;*.htm)|*.html;*.htm"),
        QStringLiteral("Markdown file  (*.md)|*.md"),
        QStringLiteral("Text file  (*.txt)|*.txt"),
        QStringLiteral("Word document  (*.doc;*.docx;*.rtf)|*.doc;*.docx;*.rtf"),
        QStringLiteral("All Files  (*.*)|*.*")}
        .join(u'|');
}

// The list is also kept in FFileList, where LastFileList finds it after the run.
QStringList TFxnImportDialogLogic::BuildFileList() {
    FFileList.clear();
    if (ActivePage == tabFile) {
        const QString p = FFilePath.trimmed();
        if (!p.isEmpty()) FFileList << p;
    } else {
        for (const TListItem& i : FListItems) {
            if (!i.Checked) continue;
            const QString p = (FFolderPath + i.Text).trimmed();
            if (!p.isEmpty()) FFileList << p;
        }
    }
    return FFileList;
}

bool TFxnImportDialogLogic::CloseQuery(bool isOk) {
    // Any result but OK closes the dialog without building a list or importing.
    if (!isOk) return true;
    BuildFileList();
    if (FFileList.isEmpty()) {
        showError(kNoFile);
        return false;
    }
    try {
        // An exception leaves the run at once, so files after the failing one are not imported and
        // its own message is shown instead of the general one.
        if (ImportFiles(FFileList)) return true;
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    QString message = QStringLiteral(
        "Some files couldn't be imported. They might have an unknown format, "
        "be unavailable, or already opened by another application.");
    constexpr size_t kMaxListed = 10;
    // With eleven missing files, ten paths and a closing "..." are shown. The list can be empty
    // when importers failed on existing files, and then the general text stands alone.
    for (size_t i = 0; i < FErrorList.size() && i < kMaxListed; ++i)
        message +=
            (i == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n")) + FErrorList[i].ErrorFile;
    if (FErrorList.size() > kMaxListed) message += QStringLiteral("\n...");
    showError(message);
    return false;
}

// Only document importers have split settings. Others are left as they are.
void TFxnImportDialogLogic::ConfigureImporter(TFxnImporterBase& anImporter) const {
    auto* doc = dynamic_cast<TFxnImporterDocument*>(&anImporter);
    if (!doc) return;
    doc->Split = FSplitChecked;
    doc->SplitMode = FSplitModeIndex == 0 ? smFontSize : smOutlineLevel;
    doc->SplitLevels.clear();
    for (const TLevelRow& r : FLevels) {
        // The checked rows are contiguous from the top, so the first unchecked one ends the list.
        // With rows 0 to 2 checked in outline mode, the levels are 1, 2 and 3.
        if (!r.Checked) break;
        TFxnImporterDocumentSplitLevel level;
        if (doc->SplitMode == smOutlineLevel)
            level.OutlineLevel = r.Value;
        else
            level.FontSize = r.Value;
        doc->SplitLevels.push_back(level);
    }
}

bool TFxnImportDialogLogic::ImportFiles(const QStringList& aFileList) {
    // Emptied first, so that an early return does not leave the errors of an earlier run.
    FErrorList.clear();
    TmodDataConnection* c = TmodDataConnection::Instance();
    if (!c) return false;
    FCreatedProject = false;
    // One lock over making the project and filling it: the tree is built once, at its end.
    TFxnDataControlsLock lock;
    if (!c->Projects().GetProjectIsOpen()) {
        QString id;
        // An exception and an empty id are treated alike, so both lead to the one message below.
        try {
            id = c->Projects().NewProject(QString());
        } catch (const std::exception&) {
            id.clear();
        }
        if (id.isEmpty()) {
            showError(QStringLiteral("An error occurred while trying to create a new project"));
            return false;
        }
        FCreatedProject = true;
    }
    bool ok = true;
    // The window takes its part first (it may install the wait window the run uses).
    if (OnRunBegin) OnRunBegin();
    FSvcFormWaitStatus = &FxnImportWaitStatus();
    // Closes the wait window and reports the end on every way out, also when an importer throws.
    // As it is made after the lock it is destroyed before it, so OnRunEnd runs while the lock is
    // still held. It keeps only a reference to OnRunEnd.
    struct Frame {
        IFxnImportWaitStatus* wait;
        const std::function<void()>& onEnd;
        Frame(IFxnImportWaitStatus* w, const std::function<void()>& e) : wait(w), onEnd(e) {}
        ~Frame() {
            wait->ForceClose();
            if (onEnd) onEnd();
        }
    } frame(FSvcFormWaitStatus, OnRunEnd);
    // Collected over the whole run, because a link may lead to a file imported later.
    std::vector<TFxnImportedFile> documents;
    for (const QString& path : aFileList) {
        // A folder counts as missing too. The run goes on with the next path.
        if (!QFileInfo(path).isFile()) {
            ok = false;
            FErrorList.push_back({path, kNoFile});
            continue;
        }
        const QString ext = lowerExtension(path);
        std::unique_ptr<TFxnImporterBase> importer;
        if (ext == QLatin1String(".chm") || ext == QLatin1String(".hhp"))
            importer = std::make_unique<TFxnImporterChm>(path);
        else if (ext == QLatin1String(".epub"))
            importer = std::make_unique<TFxnImporterEPub>(path);
        else if (isDocumentExtension(ext))
            importer = std::make_unique<TFxnImporterDocument>(path);
        else if (ext == QLatin1String(".hlp"))
            importer = std::make_unique<TFxnImporterWinhelp>(path);
        else if (ext == QLatin1String(".txt"))
            importer = std::make_unique<TFxnImporterFile>(path);
        // A path whose extension has no importer is passed over and leaves the result unchanged.
        if (!importer) continue;
        // Must precede Import, so that the split settings are in place when the document is read.
        ConfigureImporter(*importer);
        FSvcFormWaitStatus->ShowMessage(
            QStringLiteral("Importing a file"),
            QStringLiteral("Folionix is currently importing a file. This can take some time."));
        // Nothing is added to FErrorList here, so the dialog's message does not name this file.
        if (!importer->Import()) {
            ok = false;
            continue;
        }
        // The contents and keywords are added only after a successful Import. The casts choose by
        // the importer's type, so ".hhp" files take this branch as well.
        if (auto* chm = dynamic_cast<TFxnImporterChm*>(importer.get())) {
            chm->AddTocToProject(c->Topics().GetProjectTopic());
            chm->AddKeywordsToProject(c->Keywords().GetProjectKeyword());
        } else if (auto* epub = dynamic_cast<TFxnImporterEPub*>(importer.get())) {
            epub->AddTocToProject(c->Topics().GetProjectTopic());
        } else if (auto* doc = dynamic_cast<TFxnImporterDocument*>(importer.get())) {
            documents.push_back(doc->Imported());
        }
    }
    // links between the files of the run lead to their topics
    FxnLinkImportedFiles(documents);
    return ok;
}

}  // namespace fxn
