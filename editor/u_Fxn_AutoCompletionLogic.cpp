// The auto-completion window's rules.
#include "editor/u_Fxn_AutoCompletionLogic.h"

#include "core/Fxn.Cli.Services.Localization.h"

namespace fxn {

namespace {

bool startsWithAddress(const QString& aWord) {
    static const char* const kSchemes[] = {"http://", "https://", "ftp://",
                                           "ftps://", "sftp://",  "mailto://"};
    for (const char* scheme : kSchemes)
        if (aWord.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
    return false;
}

}  // namespace

TwinAutoCompletionMode TFxnAutoCompletionLogic::ModeOf(QString& aWord) {
    if (aWord.startsWith(u'!')) {
        aWord.remove(0, 1);
        return TwinAutoCompletionMode::amInsertLibraryItem;
    }
    if (aWord.size() >= 6 && startsWithAddress(aWord))
        return TwinAutoCompletionMode::amInsertHyperlink;
    return TwinAutoCompletionMode::amInsertTopicLink;
}

QString TFxnAutoCompletionLogic::CaptionOf(TwinAutoCompletionMode aMode) {
    switch (aMode) {
        case TwinAutoCompletionMode::amInsertTopicLink:
            return FxnTr("Auto-completion: link to topic") + QStringLiteral("...");
        case TwinAutoCompletionMode::amInsertLibraryItem:
            return FxnTr("Auto-completion: insert library item") + QStringLiteral("...");
        case TwinAutoCompletionMode::amInsertHyperlink:
            break;
    }
    return FxnTr("Auto-completion: insert hyperlink") + QStringLiteral("...");
}

QString TFxnAutoCompletionLogic::HyperlinkRowCaption(const QString& aText) {
    // The text is inserted in a single pass, so a "%s" typed by the user stays as it is.
    return FxnTr("Insert hyperlink to %s").replace(QStringLiteral("%s"), aText);
}

QString TFxnAutoCompletionLogic::Start(const QString& aWord, IFxnEditorItemLists* aLists) {
    QString word = aWord;
    FMode = ModeOf(word);
    // Rows of the previous request must go first: without lists, they would otherwise be offered
    // under the new mode.
    FRows.clear();
    switch (FMode) {
        case TwinAutoCompletionMode::amInsertTopicLink:
            if (aLists) FRows = aLists->Topics();
            break;
        case TwinAutoCompletionMode::amInsertLibraryItem:
            if (aLists) FRows = aLists->LibraryItems({});
            break;
        case TwinAutoCompletionMode::amInsertHyperlink:
            FRows.push_back({QString::fromLatin1(kHyperlinkRowId), HyperlinkRowCaption(word)});
            break;
    }
    // Has to come last, since it reads the mode and the rows set above.
    SetFilter(word);
    return word;
}

void TFxnAutoCompletionLogic::SetFilter(const QString& aText) {
    FFilter = aText;
    // The caption is changed in FRows before refiltering, because FVisible holds copies of the
    // rows.
    if (FMode == TwinAutoCompletionMode::amInsertHyperlink && !FRows.empty())
        FRows.front().Caption = HyperlinkRowCaption(aText);
    Refilter();
}

void TFxnAutoCompletionLogic::Refilter() {
    FVisible.clear();
    const QLatin1String hyperlinkId(kHyperlinkRowId);
    // An empty filter is contained in every caption, so all rows pass.
    for (const TFxnEditorListRow& row : FRows)
        if (row.Id == hyperlinkId || row.Caption.contains(FFilter, Qt::CaseInsensitive))
            FVisible.push_back(row);
    FSelected = FVisible.empty() ? -1 : 0;
}

void TFxnAutoCompletionLogic::Select(int aRow) {
    // A row out of range clears the selection instead of keeping the old one.
    FSelected = aRow >= 0 && aRow < int(FVisible.size()) ? aRow : -1;
}

void TFxnAutoCompletionLogic::MoveDown() {
    if (FVisible.empty()) return;
    // With three rows the selection runs 0, 1, 2, 0; from -1 it goes to 0.
    FSelected = FSelected + 1 >= int(FVisible.size()) ? 0 : FSelected + 1;
}

void TFxnAutoCompletionLogic::MoveUp() {
    if (FVisible.empty()) return;
    // Both 0 and -1 lead to the last row.
    FSelected = FSelected <= 0 ? int(FVisible.size()) - 1 : FSelected - 1;
}

bool TFxnAutoCompletionLogic::Pick(TwinAutoCompletionAction& anAction) const {
    // On false, anAction is left unchanged.
    if (FSelected < 0 || FSelected >= int(FVisible.size())) return false;
    const TFxnEditorListRow& row = FVisible[FSelected];
    anAction.Mode = FMode;
    anAction.ItemId = row.Id;
    // The hyperlink row's caption is a whole sentence around the address, so the bare filter text
    // is handed over instead; the id is the same for every address.
    anAction.ItemText = FMode == TwinAutoCompletionMode::amInsertHyperlink ? FFilter : row.Caption;
    return true;
}

}  // namespace fxn
