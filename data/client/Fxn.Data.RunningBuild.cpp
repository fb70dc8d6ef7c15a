/*
 * Keeps one shared pointer to the build in force: each scope points it at its own FBuild and puts
 * the earlier pointer back when destroyed, so scopes must end in reverse order.
 */
#include "data/client/Fxn.Data.RunningBuild.h"

namespace fxn {

namespace {

const TFxnRunningBuild* gInstalled = nullptr;

}  // namespace

const TFxnRunningBuild& FxnRunningBuild() {
    static const TFxnRunningBuild none;
    return gInstalled ? *gInstalled : none;
}

bool FxnBuildRunning() {
    return bool(FxnRunningBuild().Family);
}

TFxnRunningBuildScope::TFxnRunningBuildScope() : FOuter(gInstalled) {
    // Installs the address, not a copy, so members set later through Build() are seen at once.
    gInstalled = &FBuild;
}

TFxnRunningBuildScope::TFxnRunningBuildScope(TFxnRunningBuild aBuild)
    : FBuild(std::move(aBuild)), FOuter(gInstalled) {
    gInstalled = &FBuild;
}

TFxnRunningBuildScope::~TFxnRunningBuildScope() {
    gInstalled = FOuter;
}

}  // namespace fxn
