// Library captions: counted per row without scans, and the unique caption walk.
#include "data/client/Fxn.Data.LibraryCaptions.h"

#include <algorithm>
#include <vector>

#include "core/base/u_Fxn_Utils.h"
#include "platform/dataset/MemTable.h"

namespace fxn {

// Keeps library captions unique without regard to ASCII case. A question to TFxnLibraryCaptions
// first runs catchUp, which brings the id-to-caption map and the per-caption counts level with the
// table, and is then answered from the counts. New rows get their caption from the numbering walk
// here, whose progress FWalked keeps per lowered base between calls. When a posted or deleted row
// gives up a caption, drop and released set the walks back, so that the freed number can be found
// again.
QString FxnUniqueLibraryCaption(const QString& aBase, int aSize,
                                const std::function<bool(const QString&)>& isTaken,
                                QHash<QString, qint64>* aWalked) {
    const QString key = FxnAsciiLower(aBase);
    if (!isTaken(key)) return aBase;
    // The number goes after the whole base, digits included: a taken "Item7" starts at 7 and tries
    // "Item78" first.
    qint64 counter = std::max(GetTrailingNumber(aBase), 0);
    if (aWalked) counter = std::max(counter, aWalked->value(key));
    QString candidate;
    do {
        ++counter;
        const QString digits = QString::number(counter);
        // The base gives way to the digits to keep within aSize: with aSize 8, "Pictures" becomes
        // "Picture1" and later "Pictur10".
        candidate = aBase.left(aSize - static_cast<int>(digits.size())) + digits;
    } while (isTaken(FxnAsciiLower(candidate)));
    // The free number itself is not remembered as taken: its row may never be posted, and the next
    // walk must test it again.
    if (aWalked) aWalked->insert(key, counter - 1);
    return candidate;
}

bool TFxnCaselessCaption::operator==(const TFxnCaselessCaption& anOther) const {
    return FxnSameTextAscii(Text, anOther.Text);
}

// Must fold the same letters as operator==, or equal captions would hash apart and be counted
// separately.
size_t qHash(const TFxnCaselessCaption& aKey, size_t aSeed) noexcept {
    // FNV-1a over the units with A-Z lowered.
    size_t h = 1469598103934665603ull ^ aSeed;
    for (const QChar c : aKey.Text) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
        h = (h ^ u) * 1099511628211ull;
    }
    return h;
}

bool TFxnLibraryCaptions::IsTaken(const QString& aCaption, const QStringList& anExceptIds) {
    catchUp();
    int count = FCount.value(TFxnCaselessCaption{aCaption});
    // A listed row counts as one holder less: with two rows named "Logo" and one of them listed, 2
    // - 1 leaves the caption taken.
    for (const QString& id : anExceptIds) {
        const auto it = FById.constFind(id);
        if (it != FById.constEnd() && FxnSameTextAscii(*it, aCaption)) --count;
    }
    return count > 0;
}

QString TFxnLibraryCaptions::UniqueForNewRow(const QString& aBase, int aSize) {
    catchUp();
    // The size decides where a base is cut, so walks made for another size tried different
    // candidates.
    if (aSize != FSize) FWalked.clear();
    FSize = aSize;
    return FxnUniqueLibraryCaption(
        aBase, aSize,
        [&](const QString& aLowered) { return FCount.value(TFxnCaselessCaption{aLowered}) > 0; },
        &FWalked);
}

void TFxnLibraryCaptions::catchUp() {
    dataset::TDAMemTable& table = *FTable;
    const int idField = table.FieldIndex(QStringLiteral("idlibraryitems"));
    const int captionField = table.FieldIndex(QStringLiteral("caption"));
    if (FReady && table.DataVersion() == FVersion) return;
    const auto captionOf = [&](const dataset::TDAMemRow& aRow) {
        return aRow.Current[std::size_t(captionField)].toString();
    };
    std::vector<dataset::TDAChangedRow> changed;
    if (FReady && table.RowChangesSince(FVersion, changed)) {
        for (const dataset::TDAChangedRow& c : changed) {
            const QString id = c.Row->Current[std::size_t(idField)].toString();
            if (c.Live)
                put(id, captionOf(*c.Row));
            else
                drop(id);
        }
    } else {
        // Starting over bypasses drop, so the walks must be cleared here: a caption they passed as
        // taken may be gone.
        FById.clear();
        FCount.clear();
        FWalked.clear();
        table.SetFiltered(false);
        const auto rows = table.VisibleRows();
        FById.reserve(qsizetype(rows.size()));
        FCount.reserve(qsizetype(rows.size()));
        for (const auto& row : rows)
            put(row->Current[std::size_t(idField)].toString(), captionOf(*row));
    }
    FVersion = table.DataVersion();
    FReady = true;
}

void TFxnLibraryCaptions::put(const QString& anId, const QString& aCaption) {
    const auto it = FById.find(anId);
    if (it != FById.end()) {
        if (FxnSameTextAscii(*it, aCaption)) return;
        drop(anId);
    }
    FById.insert(anId, aCaption);
    ++FCount[TFxnCaselessCaption{aCaption}];
}

void TFxnLibraryCaptions::drop(const QString& anId) {
    const auto it = FById.find(anId);
    if (it == FById.end()) return;
    const TFxnCaselessCaption caption{*it};
    FById.erase(it);
    const auto count = FCount.find(caption);
    if (count != FCount.end() && --*count > 0) return;
    if (count != FCount.end()) FCount.erase(count);
    released(FxnAsciiLower(caption.Text));
}

void TFxnLibraryCaptions::released(const QString& aLowered) {
    // A numbered candidate given up may be the first free one of the walks from its base: the
    // caption is that base followed by the counter, split somewhere in its trailing digits.
    qsizetype digitsAt = aLowered.size();
    while (digitsAt > 0 && aLowered[digitsAt - 1] >= u'0' && aLowered[digitsAt - 1] <= u'9')
        --digitsAt;
    if (digitsAt == aLowered.size() || FWalked.isEmpty()) return;
    // A caption of the full size may come from any longer base cut to make room.
    if (aLowered.size() >= FSize) {
        FWalked.clear();
        return;
    }
    // Each split of the digits names a possible base: "item12" may be "item" with 12 or "item1"
    // with 2. A walk of "item" at 15 goes back to 11, so 12 is tried next.
    for (qsizetype at = digitsAt; at < aLowered.size(); ++at) {
        if (aLowered[at] == u'0') continue;  // counters are written without leading zeros
        const auto it = FWalked.find(aLowered.left(at));
        if (it == FWalked.end()) continue;
        const qint64 counter = aLowered.mid(at).toLongLong();
        if (*it >= counter) *it = counter - 1;
    }
}

}  // namespace fxn
