// The builds over the API table of "builds".
#include "data/client/Fxn.Data.Builds.h"

#include <QStringList>

#include "core/Fxn.Cli.Services.Localization.h"
#include "core/base/u_Fxn_Utils.h"
#include "data/client/Fxn.Cli.Schemas.Fxn5.Custom.h"

namespace fxn {

using dataset::TDALocateOptions;

namespace {

const QString kId = QStringLiteral("idbuilds");
const QString kOrder = QStringLiteral("order");
const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");
const QString kEnabled = QStringLiteral("enabled");
const QString kOutput = QStringLiteral("output");
const QString kTemplate = QStringLiteral("template");

// Keeps the placeholders in the text: "DeleteBuild" with ("%s") gives
// TFxnBuilds.DeleteBuild("%s"). Each caller hands Run one argument per placeholder, in the same
// order.
QString logText(const char* aOperation, const char* aArgs) {
    return QStringLiteral("TFxnBuilds.") + QLatin1String(aOperation) + QLatin1String(aArgs);
}

}  // namespace

QString TFxnBuilds::DefaultBuildName(const QString& aBuildKind) {
    // The kind is put in after translation, so a translated text may place %s anywhere.
    // Untranslated, the kind "pdf" gives "Build pdf documentation".
    return FxnTr("Build %s documentation").replace(QLatin1String("%s"), aBuildKind);
}

bool TFxnBuilds::LocateBuild(const QString& aBuildId) {
    // An empty id is refused before the search, so it can never match a row whose id is empty. On
    // success the found row is the current one, and the callers read, edit or delete that row
    // without naming it again.
    if (aBuildId.isEmpty()) return false;
    return FDataTable->Locate(kId, {aBuildId}, TDALocateOptions{.CaseInsensitive = true});
}

void TFxnBuilds::SortByOrder() {
    // First, Last, Next and Prior mean build order only after this call. No method here puts an
    // earlier sort back.
    FDataTable->SetSort({{kOrder, false}});
}

QString TFxnBuilds::CurrentId() const {
    return FDataTable->Value(kId).toString();
}

QString TFxnBuilds::CurrentName() const {
    // The build rules answer the generated name of an unnamed build.
    if (auto* typed = Advanced<data::IAdvancedBuilds>()) return typed->GetnameValue();
    // Without the typed interface the same rule is applied by hand: a stored name wins, and an
    // empty one is replaced by the name made from the kind.
    const QString name = FDataTable->Value(kName).toString();
    return name.isEmpty() ? DefaultBuildName(FDataTable->Value(kKind).toString()) : name;
}

// An unknown id gives an empty string. The name field goes through CurrentName, so an unnamed
// build answers its generated name, while the other fields are returned as stored.
QString TFxnBuilds::ReadText(const QString& aBuildId, const QString& aField, const char* aLogName) {
    QString value;
    Run(logText(aLogName, "(\"%s\")"), {aBuildId}, [&] {
        if (LocateBuild(aBuildId))
            value = aField == kName ? CurrentName() : FDataTable->Value(aField).toString();
    });
    return value;
}

void TFxnBuilds::WriteText(const QString& aBuildId, const QString& aField, const QString& aValue,
                           const char* aLogName) {
    Run(logText(aLogName, "(\"%s\", \"%s\")"), {aBuildId, aValue}, [&] {
        // Edit works on the current row, so without this check an unknown id would change
        // whichever build the cursor happens to be on.
        if (!LocateBuild(aBuildId)) return;
        FDataTable->Edit();
        FDataTable->SetValue(aField, aValue);
        FDataTable->Post();
    });
}

// ---- creating and deleting ----------------------------------------------------------------------

QString TFxnBuilds::CreateBuild() {
    QString id;
    Run(logText("CreateBuild", ""), {}, [&] {
        const QString newId = NewItemId(32);
        FDataTable->Append();
        FDataTable->SetValue(kId, newId);
        FDataTable->SetValue(kName, FxnTr("New build"));
        FDataTable->Post();
        // The row must be posted first, because MoveBuildLast moves the cursor and then finds the
        // new build by its id to edit it.
        MoveBuildLast(newId);
        // Set last, so the id stays empty if one of the steps above throws.
        id = newId;
    });
    return id;
}

void TFxnBuilds::DeleteAllBuilds() {
    Run(logText("DeleteAllBuilds", ""), {}, [&] {
        // The loop needs no Next: deleting a row brings the following one under the cursor, and a
        // Next would skip it.
        FDataTable->First();
        while (!FDataTable->Eof()) FDataTable->Delete();
    });
}

void TFxnBuilds::DeleteBuild(const QString& aBuildId) {
    Run(logText("DeleteBuild", "(\"%s\")"), {aBuildId}, [&] {
        if (LocateBuild(aBuildId)) FDataTable->Delete();
    });
}

// ---- reading ------------------------------------------------------------------------------------

bool TFxnBuilds::GetBuildEnabled(const QString& aBuildId) {
    // An unknown build counts as enabled, since this value is changed only when the row is found.
    bool enabled = true;
    Run(logText("GetBuildEnabled", "(\"%s\")"), {aBuildId}, [&] {
        if (LocateBuild(aBuildId)) enabled = FDataTable->Value(kEnabled).toInt() != 0;
    });
    return enabled;
}

QString TFxnBuilds::GetBuildFirst() {
    QString id;
    Run(logText("GetBuildFirst", ""), {}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        FDataTable->First();
        id = CurrentId();
    });
    return id;
}

QString TFxnBuilds::GetBuildFirstOfKind(const QString& aBuildKind) {
    QString id;
    Run(logText("GetBuildFirstOfKind", "(\"%s\")"), {aBuildKind}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        // Walking in build order makes the match with the lowest position win when several builds
        // share the kind. The return leaves only the lambda, and the id is handed back below.
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            if (FDataTable->Value(kKind).toString().compare(aBuildKind, Qt::CaseInsensitive) == 0) {
                id = CurrentId();
                return;
            }
        }
    });
    return id;
}

QString TFxnBuilds::GetBuildKind(const QString& aBuildId) {
    return ReadText(aBuildId, kKind, "GetBuildKind");
}

QString TFxnBuilds::GetBuildLast() {
    QString id;
    Run(logText("GetBuildLast", ""), {}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        FDataTable->Last();
        id = CurrentId();
    });
    return id;
}

// The entries come in build order, and Name may be a generated one, so it can differ from the
// stored field.
TFxnBuildInfoArray TFxnBuilds::GetBuildList() {
    TFxnBuildInfoArray list;
    Run(logText("GetBuildList", ""), {}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            TFxnBuildInfo info;
            info.Id = CurrentId();
            info.Kind = FDataTable->Value(kKind).toString();
            info.Name = CurrentName();
            info.Enabled = FDataTable->Value(kEnabled).toInt() != 0;
            info.Order = FDataTable->Value(kOrder).toInt();
            info.Output = FDataTable->Value(kOutput).toString();
            info.Template = FDataTable->Value(kTemplate).toString();
            list.push_back(info);
        }
    });
    return list;
}

QString TFxnBuilds::GetBuildName(const QString& aBuildId) {
    return ReadText(aBuildId, kName, "GetBuildName");
}

QString TFxnBuilds::GetBuildNext(const QString& aBuildId) {
    QString id;
    Run(logText("GetBuildNext", "(\"%s\")"), {aBuildId}, [&] {
        if (FDataTable->RecordCount() < 2) return;
        // Sorting comes before locating, so that Next steps from the found row to its neighbour in
        // build order.
        SortByOrder();
        if (!LocateBuild(aBuildId)) return;
        FDataTable->Next();
        // After the last build Next runs into the end, and the id stays empty.
        if (!FDataTable->Eof()) id = CurrentId();
    });
    return id;
}

int TFxnBuilds::GetBuildOrder(const QString& aBuildId) {
    // An unknown build also answers 0, which is a valid order as well.
    int order = 0;
    Run(logText("GetBuildOrder", "(\"%s\")"), {aBuildId}, [&] {
        if (LocateBuild(aBuildId)) order = FDataTable->Value(kOrder).toInt();
    });
    return order;
}

QString TFxnBuilds::GetBuildOutput(const QString& aBuildId) {
    return ReadText(aBuildId, kOutput, "GetBuildOutput");
}

QString TFxnBuilds::GetBuildPrevious(const QString& aBuildId) {
    QString id;
    Run(logText("GetBuildPrevious", "(\"%s\")"), {aBuildId}, [&] {
        if (FDataTable->RecordCount() < 1) return;
        SortByOrder();
        if (!LocateBuild(aBuildId)) return;
        FDataTable->Prior();
        // This relies on Bof being set when Prior finds no earlier row, so the first build answers
        // an empty id.
        if (!FDataTable->Bof()) id = CurrentId();
    });
    return id;
}

QString TFxnBuilds::GetBuildTemplate(const QString& aBuildId) {
    return ReadText(aBuildId, kTemplate, "GetBuildTemplate");
}

QString TFxnBuilds::GetBuildWithName(const QString& aBuildName) {
    QString id;
    Run(logText("GetBuildWithName", "(\"%s\")"), {aBuildName}, [&] {
        // The rows are walked in whatever sort is active, so among equal names the first in that
        // sort is found. Comparing CurrentName lets an unnamed build of kind "pdf" be found as
        // "Build pdf documentation".
        for (FDataTable->First(); !FDataTable->Eof(); FDataTable->Next()) {
            if (FxnSameTextAscii(CurrentName(), aBuildName)) {
                id = CurrentId();
                return;
            }
        }
    });
    return id;
}

// ---- ordering -----------------------------------------------------------------------------------

void TFxnBuilds::MoveBuildAfter(const QString& aBuildId, const QString& aAfterBuildId) {
    Run(logText("MoveBuildAfter", "(\"%s\", \"%s\")"), {aBuildId, aAfterBuildId}, [&] {
        // Both builds must exist before any order is written. This first search only checks the
        // build to move; the second one puts the cursor on the anchor, where the walk starts.
        if (aBuildId == aAfterBuildId || !LocateBuild(aBuildId)) return;
        SortByOrder();
        if (!LocateBuild(aAfterBuildId)) return;
        const int b = FDataTable->Value(kOrder).toInt();
        // The ids are collected before any order is written, because _SetBuildOrder moves the
        // cursor and changes the very field the rows are sorted by.
        QStringList following;
        for (FDataTable->Next(); !FDataTable->Eof(); FDataTable->Next()) following << CurrentId();
        // With A=0, B=1, C=2, D=3, moving D after A gives b=0 and sets B=2, C=3, D=4. This leaves
        // order 1 free.
        for (qsizetype i = 0; i < following.size(); ++i)
            _SetBuildOrder(following[i], b + 2 + static_cast<int>(i));
        // This write must come last: the moved build may be among the following ones and already
        // renumbered. In the example D goes from 4 to 1, giving A, D, B, C.
        _SetBuildOrder(aBuildId, b + 1);
    });
}

void TFxnBuilds::MoveBuildBefore(const QString& aBuildId, const QString& aBeforeBuildId) {
    Run(logText("MoveBuildBefore", "(\"%s\", \"%s\")"), {aBuildId, aBeforeBuildId}, [&] {
        if (aBuildId == aBeforeBuildId || !LocateBuild(aBuildId)) return;
        SortByOrder();
        if (!LocateBuild(aBeforeBuildId)) return;
        const int b = FDataTable->Value(kOrder).toInt();
        QStringList from;
        // Unlike in MoveBuildAfter, the walk starts on the anchor itself, which has to move up
        // too. With A=0, B=1, C=2, moving C before A first sets A=1, B=2, C=3, and the last write
        // then sets C=0.
        for (; !FDataTable->Eof(); FDataTable->Next()) from << CurrentId();
        for (qsizetype i = 0; i < from.size(); ++i)
            _SetBuildOrder(from[i], b + 1 + static_cast<int>(i));
        _SetBuildOrder(aBuildId, b);
    });
}

void TFxnBuilds::MoveBuildFirst(const QString& aBuildId) {
    Run(logText("MoveBuildFirst", "(\"%s\")"), {aBuildId}, [&] {
        // If the build is already first, both ids are equal and MoveBuildBefore changes nothing.
        const QString first = GetBuildFirst();
        if (first.isEmpty())
            _SetBuildOrder(aBuildId, 0);
        else
            MoveBuildBefore(aBuildId, first);
    });
}

void TFxnBuilds::MoveBuildLast(const QString& aBuildId) {
    Run(logText("MoveBuildLast", "(\"%s\")"), {aBuildId}, [&] {
        SortByOrder();
        FDataTable->Last();
        // An empty table or a last row without an order gives 0, while a last order of 4 gives 5.
        // A build that is already last also goes from 4 to 5, so orders may have gaps and only
        // rank the builds.
        const QVariant last = FDataTable->IsEmpty() ? QVariant() : FDataTable->Value(kOrder);
        _SetBuildOrder(aBuildId, last.isNull() ? 0 : last.toInt() + 1);
    });
}

// Writes one order without shifting the others, so two builds can share a value until the caller
// has finished renumbering. It leaves the cursor on the build it found.
void TFxnBuilds::_SetBuildOrder(const QString& aBuildId, int aOrder) {
    Run(logText("_SetBuildOrder", "(\"%s\", %d)"), {aBuildId, aOrder}, [&] {
        if (!LocateBuild(aBuildId)) return;
        FDataTable->Edit();
        FDataTable->SetValue(kOrder, aOrder);
        FDataTable->Post();
    });
}

// ---- changing -----------------------------------------------------------------------------------

void TFxnBuilds::SetBuildEnabled(const QString& aBuildId, bool aIsEnabled) {
    // The text is only for the log; the table gets a number.
    const QString flag = aIsEnabled ? QStringLiteral("True") : QStringLiteral("False");
    Run(logText("SetBuildEnabled", "(\"%s\", %s)"), {aBuildId, flag}, [&] {
        if (!LocateBuild(aBuildId)) return;
        FDataTable->Edit();
        // True is stored as -1, so readers must test for non-zero, as GetBuildEnabled and
        // GetBuildList do, and not for 1.
        FDataTable->SetValue(kEnabled, aIsEnabled ? -1 : 0);
        FDataTable->Post();
    });
}

void TFxnBuilds::SetBuildKind(const QString& aBuildId, const QString& aBuildKind) {
    // For a build with no stored name this also changes the name it answers, because that name is
    // made from the kind at each reading.
    WriteText(aBuildId, kKind, aBuildKind, "SetBuildKind");
}

void TFxnBuilds::SetBuildName(const QString& aBuildId, const QString& aName) {
    // While the stored name is empty, GetBuildName answers the generated one.
    WriteText(aBuildId, kName, aName, "SetBuildName");
}

void TFxnBuilds::SetBuildOutput(const QString& aBuildId, const QString& aOutput) {
    WriteText(aBuildId, kOutput, aOutput, "SetBuildOutput");
}

void TFxnBuilds::SetBuildTemplate(const QString& aBuildId, const QString& aTemplateName) {
    WriteText(aBuildId, kTemplate, aTemplateName, "SetBuildTemplate");
}

}  // namespace fxn
