// The builds of the open project (TFxnBuilds): the named outputs with their kind, enabled flag,
// output path and template, kept in a user-defined order, created, deleted, read and changed here.
//
// Choices made here:
// - List order is ascending `order`, a build without order first; builds of equal order keep the
//   table's stable order among themselves.
// - Build ids are located without regard to case, as the table's unique key compares them.
// - Operations see every row: the API cursor's filter is switched off while they run and put
//   back after.
// - A build's name reads as the table rules show it: the stored name, or, when that is empty, the
//   localized "Build %s documentation" filled with its kind.
// - The moves gather the ids in the order the sort gave before renumbering, so every following
//   build is renumbered exactly once even though the table re-sorts edited rows.
// - Every write that fails cancels the open row before the error is logged and raised again.
#pragma once

#include <vector>
#include <QString>

#include "data/client/Fxn.Data.FuncBase.h"

namespace fxn {

// One build for callers and the script API.
struct TFxnBuildInfo {
    QString Id;
    QString Kind;
    QString Name;
    bool Enabled = false;
    int Order = 0;
    QString Output;
    QString Template;
    bool operator==(const TFxnBuildInfo&) const = default;
};
using TFxnBuildInfoArray = std::vector<TFxnBuildInfo>;

// Works on the API table of "builds". With no project open every operation does nothing and
// answers its neutral result (empty text, 0, false, an empty list; true for GetBuildEnabled).
class TFxnBuilds : public TFxnFuncBase {
public:
    using TFxnFuncBase::TFxnFuncBase;

    // A disabled build named "New build" (localized), without kind, output or template, placed
    // last; its id.
    QString CreateBuild();
    void DeleteAllBuilds();
    // Deletes the build row only: its meta values and its status and tag links stay.
    void DeleteBuild(const QString& aBuildId);

    // True also when the build does not exist.
    bool GetBuildEnabled(const QString& aBuildId);
    QString GetBuildFirst();
    // The first build in list order whose kind equals aBuildKind in any letter case.
    QString GetBuildFirstOfKind(const QString& aBuildKind);
    QString GetBuildKind(const QString& aBuildId);
    QString GetBuildLast();
    TFxnBuildInfoArray GetBuildList();
    QString GetBuildName(const QString& aBuildId);
    QString GetBuildNext(const QString& aBuildId);
    int GetBuildOrder(const QString& aBuildId);
    QString GetBuildOutput(const QString& aBuildId);
    QString GetBuildPrevious(const QString& aBuildId);
    QString GetBuildTemplate(const QString& aBuildId);
    // The first build in table order whose name (as read, default names included) equals
    // aBuildName, ignoring the case of the ASCII letters only.
    QString GetBuildWithName(const QString& aBuildName);

    // Reordering: the builds from the reference on (Before) or after it (After) are renumbered
    // upwards one by one, and the moved build takes the reference's order (Before) or the one
    // after it (After). Gaps stay. Nothing happens when the ids are equal or a build is missing.
    void MoveBuildAfter(const QString& aBuildId, const QString& aAfterBuildId);
    void MoveBuildBefore(const QString& aBuildId, const QString& aBeforeBuildId);
    void MoveBuildFirst(const QString& aBuildId);
    // The order of the last build plus 1 (0 when that has none), also when the build is last.
    void MoveBuildLast(const QString& aBuildId);

    void SetBuildEnabled(const QString& aBuildId, bool aIsEnabled);
    void SetBuildKind(const QString& aBuildId, const QString& aBuildKind);
    void SetBuildName(const QString& aBuildId, const QString& aName);
    void SetBuildOutput(const QString& aBuildId, const QString& aOutput);
    void SetBuildTemplate(const QString& aBuildId, const QString& aTemplateName);
    void _SetBuildOrder(const QString& aBuildId, int aOrder);

    // The name shown for a build of the kind that has no name of its own.
    static QString DefaultBuildName(const QString& aBuildKind);

private:
    // The operation pattern over every row: the guard, with the table's filter switched off.
    template <class Work>
    bool Run(const QString& aLogFmt, const QVariantList& aLogArgs, Work&& aWork) {
        return RunGuarded(aLogFmt, aLogArgs, [&] {
            FDataTable->SetFiltered(false);
            aWork();
        });
    }
    // Inside a guard: the build made current.
    bool LocateBuild(const QString& aBuildId);
    void SortByOrder();
    QString CurrentId() const;
    QString CurrentName() const;
    QString ReadText(const QString& aBuildId, const QString& aField, const char* aLogName);
    void WriteText(const QString& aBuildId, const QString& aField, const QString& aValue,
                   const char* aLogName);
};

}  // namespace fxn
