// Library captions: the captions the rows of the library table hold, counted without regard to
// ASCII case, and the walk that makes a library caption unique.
//
// Choices made here:
// - The counts follow the table lazily: a question first applies the rows posted or deleted since
//   the last one (the table's change log), and reads every row again only after a load, the
//   server's answer or a change log it can no longer follow. A question costs no scan.
// - Captions are kept as the rows hold them and compared and hashed without regard to ASCII
//   case, so reading every row again makes no lowered copy of each caption.
// - A walk from a base that found its candidates up to some number taken starts past them next
//   time, so making many items from one base (pictures without a name) is linear. A row giving
//   up a numbered caption takes the walks of the bases it may be numbered from back before it.
#pragma once

#include <functional>
#include <QHash>
#include <QString>
#include <QStringList>

namespace fxn {

namespace dataset {
class TDAMemTable;
}

// A unique library caption from a base already filtered and cut to aSize: the base itself while
// it is free, else the base cut to make room for a counter counted on from the base's trailing
// number. isTaken answers for a candidate lowered in ASCII case. aWalked (optional) remembers,
// per lowered base, the counter up to which every candidate was taken.
QString FxnUniqueLibraryCaption(const QString& aBase, int aSize,
                                const std::function<bool(const QString& aLowered)>& isTaken,
                                QHash<QString, qint64>* aWalked = nullptr);

// A caption as a hash key: equal to another and hashed without regard to ASCII case.
struct TFxnCaselessCaption {
    QString Text;
    bool operator==(const TFxnCaselessCaption& anOther) const;
};
size_t qHash(const TFxnCaselessCaption& aKey, size_t aSeed = 0) noexcept;

class TFxnLibraryCaptions {
public:
    // aTable: the library table (not owned); it must hold "idlibraryitems" and "caption" when a
    // question is asked (else EDAFieldNotFound). The questions move the cursor's filter off; the
    // caller saves and restores the cursor around them.
    explicit TFxnLibraryCaptions(dataset::TDAMemTable* aTable) : FTable(aTable) {}

    // Whether a row other than those of anExceptIds (ids compared exactly) holds the caption,
    // ASCII case ignored.
    bool IsTaken(const QString& aCaption, const QStringList& anExceptIds = {});
    // A caption no row holds, for a new row: FxnUniqueLibraryCaption over the table's captions,
    // walking on from where the last walk from the same base stopped.
    QString UniqueForNewRow(const QString& aBase, int aSize);

private:
    void catchUp();
    void put(const QString& anId, const QString& aCaption);
    void drop(const QString& anId);
    void released(const QString& aLowered);

    dataset::TDAMemTable* FTable;            // not owned
    QHash<QString, QString> FById;           // id -> caption
    QHash<TFxnCaselessCaption, int> FCount;  // caption -> rows holding it
    QHash<QString, qint64> FWalked;          // lowered base -> every candidate up to it taken
    int FSize = 0;                           // the caption size of the walks
    quint64 FVersion = 0;
    bool FReady = false;
};

}  // namespace fxn
