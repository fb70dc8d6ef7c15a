// The analyzer's two modifiers: they change documents instead of collecting facts, and every
// walked document is stored back.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "analyzer/u_Cli_Func_Analyze.h"

namespace fxn {

class IFxnCliServiceUtils;

// The library item a document item references: a placeholder's item id, a picture's text (the
// id of a library picture); empty for any other item.
QString FxnAnalyzerReferencedLibItemId(const TCustomRVItemInfo& anItem);

// Replaces every use of the listed library items by FinalItem, in topics and snippets, and deletes
// the listed items once the run has completed (so a failed run deletes nothing). FinalItem and
// system variables are never deleted; list ids match in any case.
class TFxnAnalyzerModifierMergeLibItems : public TFxnAnalyzerReporter {
public:
    using TFxnAnalyzerReporter::TFxnAnalyzerReporter;
    void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item, int ItemNo,
                  bool& doContinue) override;
    bool DoProcessSnippets() override { return true; }
    bool DoSaveBack() override { return true; }
    void Finished() override;

    QStringList& ItemListToMerge() { return FItemListToMerge; }
    const QString& FinalItem() const { return FFinalItem; }
    void SetFinalItem(const QString& aValue) { FFinalItem = aValue; }

private:
    bool merged(const QString& anId) const;

    QStringList FItemListToMerge;
    QString FFinalItem;
};

// Writes a picture library item's default display settings onto every use of it in topics. A
// null setting leaves the use's own value (width and height become 0, the picture's own size).
class TFxnAnalyzerModifierApplyDefaultsToLibItems : public TFxnAnalyzerReporter {
public:
    explicit TFxnAnalyzerModifierApplyDefaultsToLibItems(TFxnAnalyzer* aParent);
    void CallBack(const QString& ItemId, TCustomRVData& RVData, TCustomRVItemInfo& Item, int ItemNo,
                  bool& doContinue) override;
    bool DoSaveBack() override { return true; }
    void Starting() override;

    QString ItemId;
    int ItemKind = 0;
    QVariant DefaultPictureAlign, DefaultPictureAltText, DefaultPictureMarginsLeftRight,
        DefaultPictureMarginsTopBottom, DefaultPicturePadding, DefaultPictureWidth,
        DefaultPictureHeight;
    int UpdatedItemsCount() const { return FUpdatedItemsCount; }

private:
    IFxnCliServiceUtils* FSvcUtils = nullptr;
    int FUpdatedItemsCount = 0;
};

}  // namespace fxn
