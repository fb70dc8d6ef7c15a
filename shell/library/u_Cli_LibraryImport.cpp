// The library import dialog's rules.
#include "shell/library/u_Cli_LibraryImport.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

#include "core/Fxn.Cli.Services.Localization.h"
#include "data/Fxn.Data.Domain.h"
#include "data/client/Fxn.Data.LibraryItems.h"
#include "shell/library/u_Cli_LibraryItem.h"

namespace fxn {

namespace {

// The first entries of the library's file filters, in the order they are tried.
const std::pair<int, const char*> kKindExtensions[] = {
    {kFxnLibKindPicture, "bmp emf gif jpg jpeg png tif tiff wmf"},
    {kFxnLibKindDocument, "doc docx htm html md rtf txt"},
    {kFxnLibKindMovie, "avi mov mpg mpeg mp4 ogg ogv rm ram swf wmv"},
};

// Guards the row numbers passed in by callers: negative numbers and those past the end are
// refused, so with no rows every number is.
bool validRow(const std::vector<TFxnLibraryImportRow>& rows, int aRow) {
    return aRow >= 0 && aRow < int(rows.size());
}

}  // namespace

// Compares whole entries, ignoring case: "JPG" gives the picture kind, while "jp" matches nothing
// and gives -1. The extension is expected without its dot.
int FxnLibraryImportKindForExtension(const QString& anExtension) {
    const QString ext = anExtension.toLower();
    if (ext.isEmpty()) return -1;
    for (const auto& [kind, list] : kKindExtensions)
        if (QString::fromLatin1(list).split(QLatin1Char(' ')).contains(ext)) return kind;
    return -1;
}

void TFxnLibraryImportLogic::Reset() {
    FRows.clear();
}

// Folders, missing files and unknown extensions add no row and answer false. The name drops just
// the last suffix, so "plan.v2.png" is proposed as "plan.v2". The same path added twice makes two
// rows.
bool TFxnLibraryImportLogic::AddItem(const QString& anItemPath) {
    const QFileInfo info(anItemPath);
    if (!info.isFile()) return false;
    const int kind = FxnLibraryImportKindForExtension(FxnLibraryExtensionOf(anItemPath));
    if (kind < 0) return false;
    // The kind is stored twice: as the import kind, which may be switched later, and as the kind
    // first found.
    FRows.push_back({info.completeBaseName(), kind, kFxnLibSourceIncluded, anItemPath, kind});
    return true;
}

bool TFxnLibraryImportLogic::AddItems(const QStringList& anItemList) {
    bool added = false;
    // AddItem must stand left of the ||. The other way round, the first success would keep the
    // remaining files from being added.
    for (const QString& path : anItemList) added = AddItem(path) || added;
    return added;
}

// Rows are erased from the highest down, so an erase doesn't shift the ones still to come. For {1,
// 3, 1} it erases 3, then 1; without removing duplicates, the second 1 would take the row that had
// moved up.
void TFxnLibraryImportLogic::RemoveRows(std::vector<int> aRows) {
    std::sort(aRows.begin(), aRows.end(), std::greater<>());
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    for (int row : aRows)
        if (validRow(FRows, row)) FRows.erase(FRows.begin() + row);
}

// Rows of other kinds stay as they are, and a row listed twice is switched back. The change goes
// through SetImportAs so that the source is adjusted with the kind.
void TFxnLibraryImportLogic::TogglePictureImageMap(const std::vector<int>& aRows) {
    for (int row : aRows) {
        if (!validRow(FRows, row)) continue;
        int& kind = FRows[std::size_t(row)].ImportAs;
        if (kind == kFxnLibKindPicture)
            SetImportAs(row, kFxnLibKindImageMap);
        else if (kind == kFxnLibKindImageMap)
            SetImportAs(row, kFxnLibKindPicture);
    }
}

void TFxnLibraryImportLogic::ToggleIncludedExternal(const std::vector<int>& aRows) {
    for (int row : aRows) {
        if (!validRow(FRows, row)) continue;
        TFxnLibraryImportRow& r = FRows[std::size_t(row)];
        // Image maps are passed over, so their source doesn't change here.
        if (r.ImportAs == kFxnLibKindImageMap) continue;
        r.Source = r.Source == kFxnLibSourceIncluded ? kFxnLibSourceFile : kFxnLibSourceIncluded;
    }
}

// A linked row that gets a kind outside the range from picture to document falls back to the
// included source. The test relies on the numeric order of the kind constants and must agree with
// the one in SourceChoices.
void TFxnLibraryImportLogic::SetImportAs(int aRow, int aKind) {
    if (!validRow(FRows, aRow)) return;
    TFxnLibraryImportRow& r = FRows[std::size_t(aRow)];
    r.ImportAs = aKind;
    if (aKind < kFxnLibKindPicture || aKind > kFxnLibKindDocument) r.Source = kFxnLibSourceIncluded;
}

void TFxnLibraryImportLogic::SetSource(int aRow, int aSource) {
    if (!validRow(FRows, aRow)) return;
    TFxnLibraryImportRow& r = FRows[std::size_t(aRow)];
    // A source the row's current kind doesn't offer is ignored and the old one stays.
    const auto choices = SourceChoices(r.ImportAs);
    if (std::any_of(choices.begin(), choices.end(),
                    [aSource](const TFxnLibraryImportChoice& c) { return c.Value == aSource; }))
        r.Source = aSource;
}

// Takes the kind first found, not the current one, so a picture turned into an image map is still
// offered the way back.
std::vector<TFxnLibraryImportChoice> TFxnLibraryImportLogic::ImportAsChoices(int anInitialKind) {
    switch (anInitialKind) {
        case kFxnLibKindPicture:
            return {{"Picture", kFxnLibKindPicture}, {"Image Map", kFxnLibKindImageMap}};
        case kFxnLibKindMovie:
            return {{"Movie", kFxnLibKindMovie}};
        case kFxnLibKindDocument:
            return {{"Document", kFxnLibKindDocument}};
        default:
            return {};
    }
}

std::vector<TFxnLibraryImportChoice> TFxnLibraryImportLogic::SourceChoices(int anImportAs) {
    std::vector<TFxnLibraryImportChoice> choices = {
        {"Include file in project", kFxnLibSourceIncluded}};
    if (anImportAs >= kFxnLibKindPicture && anImportAs <= kFxnLibKindDocument)
        choices.push_back({"Link to external file", kFxnLibSourceFile});
    return choices;
}

// The top-level node comes first, which ParentIndexFor relies on when it answers 0 as its
// fallback.
std::vector<std::pair<QString, QString>> TFxnLibraryImportLogic::ParentFolders() const {
    std::vector<std::pair<QString, QString>> entries = {
        {QString::fromLatin1(kFxnRootLibraryItemId), FxnTr("Library items")}};
    for (auto& folder : FStore.Folders()) entries.push_back(folder);
    return entries;
}

// Tries the proposed item first, then the parent remembered by the last Import. For a picture
// lying in folder F, the answer is the index of F in ParentFolders(). An id that is empty or no
// longer listed gives 0, the top level.
int TFxnLibraryImportLogic::ParentIndexFor(const QString& aProposedParent) const {
    QString parent = aProposedParent;
    if (parent.isEmpty()) parent = FStore.ProjectMeta(QLatin1String(kLastParentKey));
    // An item that is no folder proposes the folder holding it.
    if (!parent.isEmpty() && FStore.Kind(parent) != kFxnLibKindFolder &&
        parent.compare(QLatin1String(kFxnRootLibraryItemId), Qt::CaseInsensitive) != 0)
        parent = FStore.Parent(parent);
    const auto entries = ParentFolders();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!parent.isEmpty() && entries[i].first.compare(parent, Qt::CaseInsensitive) == 0)
            return int(i);
    return 0;
}

bool TFxnLibraryImportLogic::CanUseRelativePaths() const {
    // A relative path needs the project file's folder as its base, so there must be a project
    // file.
    return !FStore.ProjectFile().isEmpty();
}

// Creates one item per row, in row order, and returns the new ids in that order. An empty parent
// means the top-level node. The rows are kept; Reset empties them.
QStringList TFxnLibraryImportLogic::Import(const QString& aParentId, bool aRelativePaths,
                                           const std::function<void(int)>& aProgress) {
    const QString parent =
        aParentId.isEmpty() ? QString::fromLatin1(kFxnRootLibraryItemId) : aParentId;
    const QString projectFile = FStore.ProjectFile();
    // Without a project file the request for relative paths is dropped and links keep the path as
    // given, so projectFolder is then not used.
    const bool relative = aRelativePaths && !projectFile.isEmpty();
    const QDir projectFolder = QFileInfo(projectFile).absoluteDir();
    QStringList ids;
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        // Reported before the row's work starts and counted from 0, so three rows give 0, 1 and 2.
        if (aProgress) aProgress(int(i));
        const TFxnLibraryImportRow& row = FRows[i];
        const QString id = FStore.CreateItem();
        FStore.SetCaption(id, row.Name);
        FStore.SetKind(id, row.ImportAs);
        FStore.SetSource(id, row.Source);
        FStore.SetExtension(id, FxnLibraryExtensionOf(row.FilePath));
        FStore.MoveIntoFolderOf(id, parent);
        // A linked item stores just the path, an included one the file's content. With the project
        // in /work and the file /work/img/a.png, the relative link is "img/a.png".
        if (row.Source == kFxnLibSourceFile)
            FStore.SetUrlFile(
                id, relative ? projectFolder.relativeFilePath(row.FilePath) : row.FilePath);
        else
            FStore.SetContentFromFile(id, row.FilePath);
        ids << id;
    }
    // Remembered in the project, so that ParentIndexFor can propose the same folder when the next
    // import names none.
    FStore.SetProjectMeta(QLatin1String(kLastParentKey), parent);
    return ids;
}

}  // namespace fxn
