// The rules of the library import dialog without its widgets: the kind a file is imported as
// (from its extension), the rows of the files to import with the kinds and sources each may
// take, the two toggles, the parent folders offered, and the import itself.
//
// Choices made here:
// - An extension is the suffix of the file-name part, compared without regard to case.
// - "Toggle included / external" leaves image-map rows included, as the rest of the dialog
//   keeps them.
// - A proposed parent (dropped on or remembered) that is no folder gives way to its parent.
// - A folder, a missing file or an unknown extension adds no row.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace fxn {

class IFxnLibraryItemStore;

// 1 picture, 2 movie, 3 document, or -1 for a file that is not imported.
int FxnLibraryImportKindForExtension(const QString& anExtension);

struct TFxnLibraryImportRow {
    QString Name;
    int ImportAs = 1;
    int Source = 1;  // 1 included, 2 external
    QString FilePath;
    int InitialKind = 1;
};

// A choice of a cell editor: its caption and value.
struct TFxnLibraryImportChoice {
    const char* Caption;
    int Value;
};

class TFxnLibraryImportLogic {
public:
    explicit TFxnLibraryImportLogic(IFxnLibraryItemStore& aStore) : FStore(aStore) {}

    static constexpr const char* kLastParentKey = "LastUsedLibItemParent";

    void Reset();
    bool AddItem(const QString& anItemPath);
    bool AddItems(const QStringList& anItemList);
    void RemoveRows(std::vector<int> aRows);
    void TogglePictureImageMap(const std::vector<int>& aRows);
    void ToggleIncludedExternal(const std::vector<int>& aRows);
    // Import As of a row; an image map is always included.
    void SetImportAs(int aRow, int aKind);
    void SetSource(int aRow, int aSource);
    // The choices of a row's cells.
    static std::vector<TFxnLibraryImportChoice> ImportAsChoices(int anInitialKind);
    static std::vector<TFxnLibraryImportChoice> SourceChoices(int anImportAs);

    // The parent folders offered: the root ("Library items") then every folder by caption; and
    // the index of the one to select for the proposed parent (empty: the remembered one).
    std::vector<std::pair<QString, QString>> ParentFolders() const;
    int ParentIndexFor(const QString& aProposedParent) const;

    // Creates an item per row in the order they were added under aParentId (the root when
    // empty), with paths of external files made relative to the project's folder when asked
    // and the project has a file; remembers the parent. Answers the ids in row order. progress
    // hears each row's index before it is imported.
    QStringList Import(const QString& aParentId, bool aRelativePaths,
                       const std::function<void(int)>& aProgress = {});

    std::vector<TFxnLibraryImportRow>& Rows() { return FRows; }
    const std::vector<TFxnLibraryImportRow>& Rows() const { return FRows; }
    bool CanUseRelativePaths() const;

private:
    IFxnLibraryItemStore& FStore;
    std::vector<TFxnLibraryImportRow> FRows;
};

}  // namespace fxn
