// The status list store over the project's status table.
#include "data/client/Fxn.Data.StatusListStore.h"

#include "core/Fxn.Cli.Services.Events.h"
#include "platform/container/Container.h"

namespace fxn {

// Raises the status list's begin and end events, which let listeners such as TFxnStatusCache
// rebuild once after a batch of changes. Calls must come in pairs, and without a registered event
// service they do nothing.
void TFxnStatusListProjectStore::BeginUpdate() {
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliServiceEvents>())
        locator.resolve<IFxnCliServiceEvents>().OnStatusListBeginUpdate().Invoke();
}

void TFxnStatusListProjectStore::EndUpdate() {
    auto& locator = container::ServiceLocator::global();
    if (locator.isRegistered<IFxnCliServiceEvents>())
        locator.resolve<IFxnCliServiceEvents>().OnStatusListEndUpdate().Invoke();
}

}  // namespace fxn
