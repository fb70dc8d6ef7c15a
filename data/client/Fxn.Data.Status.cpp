// Topic statuses over the API table of "status".
#include "data/client/Fxn.Data.Status.h"

#include <QRandomGenerator>
#include <QStringList>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"

namespace fxn {

using dataset::TDALocateOptions;
using dataset::TDATableState;

namespace {

// Reads and edits status rows through one shared table object, whose cursor, sort and filter are
// state that the methods have in common. Work on a single status first puts the cursor on its row
// with LocateStatus and then reads or edits that row; work that depends on list order calls
// SortByOrder first. Order changes end in _SetStatusOrder, which the move methods call once for
// each row they renumber. The work runs in lambdas under RunGuarded or RunUnlogged, so results
// travel out through variables declared before the lambda and keep their neutral value when it
// returns early.
const QString kId = QStringLiteral("idstatus");
const QString kCaption = QStringLiteral("caption");
const QString kOrder = QStringLiteral("order");
const QString kColor = QStringLiteral("color");

bool sameId(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A colour of three components drawn uniformly from 0 to 255: red, then green, then blue.
TColor randomColor() {
    QRandomGenerator* g = QRandomGenerator::global();
    // bounded(256) excludes its upper limit, so the component stays within 0 to 255 and fits its
    // byte.
    const TColor red = static_cast<TColor>(g->bounded(256));
    const TColor green = static_cast<TColor>(g->bounded(256));
    const TColor blue = static_cast<TColor>(g->bounded(256));
    // Red sits in the lowest byte: red 255, green 128 and blue 0 give 0x0080FF.
    return red | (green << 8) | (blue << 16);
}

}  // namespace

bool TFxnStatus::LocateStatus(const QString& aStatusId) {
    // An empty id counts as not found, so callers need no check of their own before locating.
    if (aStatusId.isEmpty()) return false;
    // Success leaves the cursor on the found row, and callers read, edit or delete that current
    // row directly.
    return FDataTable->Locate(kId, {aStatusId}, TDALocateOptions{.CaseInsensitive = true});
}

void TFxnStatus::SortByOrder() {
    FDataTable->SetSort({{kOrder, false}});
}

QString TFxnStatus::CurrentId() const {
    // Reads whatever row the cursor stands on, so callers position it first and test for the end
    // when walking.
    return FDataTable->Value(kId).toString();
}

// ---- creating and deleting ----------------------------------------------------------------------

QString TFxnStatus::CreateStatus() {
    QString id;
    RunUnlogged([&] {
        const QString newId = NewItemId(32);
        FDataTable->Append();
        FDataTable->SetValue(kCaption, FxnTr("New status"));
        FDataTable->SetValue(kColor, randomColor());
        FDataTable->SetValue(kId, newId);
        FDataTable->Post();
        // The row has to be posted first, because MoveStatusLast finds it in the table by its id.
        // Having no order yet, it sorts first and does not disturb the search for the greatest:
        // with orders 0, 1 and 2 present it gets 3, and as the only row it gets 0.
        MoveStatusLast(newId);
        id = newId;
    });
    return id;
}

bool TFxnStatus::DeleteStatus(const QString& aStatusId) {
    bool deleted = false;
    try {
        RunUnlogged([&] {
            // The default id is compared without regard to case because LocateStatus matches that
            // way too; an exact comparison would let a differently cased default id through to the
            // deletion.
            if (sameId(aStatusId, QLatin1String(DefaultStatusId)) || !LocateStatus(aStatusId))
                return;
            FDataTable->Delete();
            deleted = true;
        });
    } catch (...) {
        // A failed deletion is answered like a refused one; the error does not reach the caller.
        return false;
    }
    return deleted;
}

void TFxnStatus::DeleteAllStatus() {
    RunGuarded(QStringLiteral("TFxnStatus.DeleteAllStatus"), {}, [&] {
        FDataTable->First();
        while (!FDataTable->Eof()) {
            // Only a kept row needs Next. Delete already brings the following row under the
            // cursor, so a Next after it would skip a row.
            if (sameId(CurrentId(), QLatin1String(DefaultStatusId)))
                FDataTable->Next();
            else
                FDataTable->Delete();
        }
    });
}

// ---- reading ------------------------------------------------------------------------------------

QString TFxnStatus::GetStatusByCaption(const QString& aCaption) {
    QString id;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusByCaption(\"%s\")"), {aCaption}, [&] {
        SortByOrder();
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            if (FxnSameTextAscii(FDataTable->Value(kCaption).toString(), aCaption)) {
                id = CurrentId();
                // Leaves only the lambda; the id found is returned after RunGuarded.
                return;
            }
        }
    });
    return id;
}

QString TFxnStatus::GetStatusCaption(const QString& aStatusId) {
    QString caption;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusCaption(\"%s\")"), {aStatusId}, [&] {
        if (LocateStatus(aStatusId)) caption = FDataTable->Value(kCaption).toString();
    });
    return caption;
}

TColor TFxnStatus::GetStatusColor(const QString& aStatusId) {
    TColor color = 0;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusColor(\"%s\")"), {aStatusId}, [&] {
        if (LocateStatus(aStatusId)) color = FDataTable->Value(kColor).toInt();
    });
    return color;
}

int TFxnStatus::GetStatusOrder(const QString& aStatusId) {
    // 0 is also a real order, so the result alone does not tell a missing status from one placed
    // at 0.
    int order = 0;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusOrder(\"%s\")"), {aStatusId}, [&] {
        if (LocateStatus(aStatusId)) order = FDataTable->Value(kOrder).toInt();
    });
    return order;
}

int TFxnStatus::GetStatusCount() {
    int count = 0;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusCount"), {}, [&] {
        // The filter goes off before counting, since the record count would otherwise cover only
        // the rows that pass it.
        FDataTable->SetFiltered(false);
        count = FDataTable->RecordCount();
    });
    return count;
}

QString TFxnStatus::GetStatusFirst() {
    QString id;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusFirst"), {}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        FDataTable->First();
        id = CurrentId();
    });
    return id;
}

QString TFxnStatus::GetStatusNext(const QString& aStatusId) {
    QString id;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusNext(\"%s\")"), {aStatusId}, [&] {
        if (FDataTable->RecordCount() < 2) return;
        SortByOrder();
        // Locating comes after sorting, so that the cursor surely stands on this status when Next
        // follows the list order.
        if (!LocateStatus(aStatusId)) return;
        FDataTable->Next();
        // Stepping on from the last row sets Eof, and the id stays empty: in A, B, C the next of A
        // is B and the next of C is empty.
        if (!FDataTable->Eof()) id = CurrentId();
    });
    return id;
}

QString TFxnStatus::GetStatusPrevious(const QString& aStatusId) {
    QString id;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusPrevious(\"%s\")"), {aStatusId}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        if (!LocateStatus(aStatusId)) return;
        FDataTable->Prior();
        // Stepping back from the first row sets Bof, which is how the first status, or an only
        // one, gets an empty answer.
        if (!FDataTable->Bof()) id = CurrentId();
    });
    return id;
}

TFxnStatusInfoArray TFxnStatus::GetStatusList() {
    TFxnStatusInfoArray list;
    RunGuarded(QStringLiteral("TFxnStatus.GetStatusList"), {}, [&] {
        SortByOrder();
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next())
            list.push_back({CurrentId(), FDataTable->Value(kCaption).toString(),
                            FDataTable->Value(kColor).toInt(), FDataTable->Value(kOrder).toInt()});
    });
    return list;
}

// ---- ordering -----------------------------------------------------------------------------------

void TFxnStatus::MoveStatusAfter(const QString& aStatusId, const QString& aAfterStatusId) {
    RunGuarded(QStringLiteral("TFxnStatus.MoveStatusAfter(\"%s\", \"%s\")"),
               {aStatusId, aAfterStatusId}, [&] {
                   // This first locate only proves that the moved status exists, before anything
                   // is renumbered. Empty ids need no test here because LocateStatus rejects them.
                   if (sameId(aStatusId, aAfterStatusId) || !LocateStatus(aStatusId)) return;
                   SortByOrder();
                   // The cursor must stay on the reference row from here on: its order is read
                   // next, and the walk starts from it.
                   if (!LocateStatus(aAfterStatusId)) return;
                   const int b = FDataTable->Value(kOrder).toInt();
                   // The renumbering changes the sorted order: gather the ids first.
                   QStringList after;
                   for (FDataTable->Next(); !FDataTable->Eof(); FDataTable->Next())
                       after << CurrentId();
                   // Leaves b + 1 free for the moved status. With A0, B1, C2, D3, moving D after A
                   // gives b = 0, then B2, C3, D4, and finally D1, so the list reads A, D, B, C.
                   for (qsizetype i = 0; i < after.size(); ++i)
                       _SetStatusOrder(after[i], b + 2 + static_cast<int>(i));
                   // Has to come last: the moved status may be among the gathered ids, and this
                   // overwrites the number the loop gave it.
                   _SetStatusOrder(aStatusId, b + 1);
               });
}

void TFxnStatus::MoveStatusBefore(const QString& aStatusId, const QString& aBeforeStatusId) {
    RunGuarded(QStringLiteral("TFxnStatus.MoveStatusBefore(\"%s\", \"%s\")"),
               {aStatusId, aBeforeStatusId}, [&] {
                   if (aStatusId.isEmpty() || aBeforeStatusId.isEmpty() ||
                       sameId(aStatusId, aBeforeStatusId) || !LocateStatus(aStatusId))
                       return;
                   SortByOrder();
                   if (!LocateStatus(aBeforeStatusId)) return;
                   const int a = FDataTable->Value(kOrder).toInt();
                   // The reference and everything after it, gathered before any change.
                   QStringList from;
                   // Starts on the reference itself, without a Next, because the reference has to
                   // move up too.
                   for (; !FDataTable->Eof(); FDataTable->Next()) from << CurrentId();
                   // With A0, B1, C2, D3, moving D before B gives a = 1, then B2, C3, D4, and
                   // finally D1, so the list reads A, D, B, C.
                   for (qsizetype i = 0; i < from.size(); ++i)
                       _SetStatusOrder(from[i], a + 1 + static_cast<int>(i));
                   _SetStatusOrder(aStatusId, a);
               });
}

void TFxnStatus::MoveStatusFirst(const QString& aStatusId) {
    RunGuarded(QStringLiteral("TFxnStatus.MoveStatusFirst(\"%s\")"), {aStatusId}, [&] {
        const QString first = GetStatusFirst();
        // An empty id means there is no first status to move before. _SetStatusOrder locates the
        // status itself and changes nothing when it does not exist.
        if (first.isEmpty())
            _SetStatusOrder(aStatusId, 0);
        else if (!sameId(first, aStatusId))
            MoveStatusBefore(aStatusId, first);
    });
}

void TFxnStatus::MoveStatusLast(const QString& aStatusId) {
    RunGuarded(QStringLiteral("TFxnStatus.MoveStatusLast(\"%s\")"), {aStatusId}, [&] {
        if (!LocateStatus(aStatusId)) return;
        SortByOrder();
        FDataTable->Last();
        // Rows without an order sort first, so a null on the last row means that no row has an
        // order, and numbering starts at 0.
        const QVariant greatest = FDataTable->Value(kOrder);
        const int order = greatest.isNull() ? 0 : greatest.toInt() + 1;
        _SetStatusOrder(aStatusId, order);
    });
}

void TFxnStatus::_SetStatusOrder(const QString& aStatusId, int aOrder) {
    RunGuarded(QStringLiteral("TFxnStatus._SetStatusOrder(\"%s\", %d)"), {aStatusId, aOrder}, [&] {
        // Locates anew on every call, because posting a changed order can move rows within the
        // sorted table and callers cannot rely on the cursor between calls.
        if (!LocateStatus(aStatusId)) return;
        FDataTable->Edit();
        FDataTable->SetValue(kOrder, aOrder);
        FDataTable->Post();
    });
}

// ---- changing -----------------------------------------------------------------------------------

void TFxnStatus::SetStatusCaption(const QString& aStatusId, const QString& aCaption) {
    RunUnlogged([&] {
        // An unknown id returns before Edit, so no row enters edit mode.
        if (!LocateStatus(aStatusId)) return;
        FDataTable->Edit();
        FDataTable->SetValue(kCaption, aCaption);
        FDataTable->Post();
    });
}

void TFxnStatus::SetStatusColor(const QString& aStatusId, TColor aColor) {
    RunUnlogged([&] {
        if (!LocateStatus(aStatusId)) return;
        FDataTable->Edit();
        // Only the colour is written, so the status keeps its place in the list.
        FDataTable->SetValue(kColor, aColor);
        FDataTable->Post();
    });
}

}  // namespace fxn
