// Service container and locator.
#include "platform/container/Container.h"

namespace fxn::container {

// Keeps one registration per interface key and turns it into objects on demand. Registrations are
// accepted until build() sets the flag, and lookups work only after it. resolveShared() caches
// what it makes in instances_, with instanceIndex_ mapping keys to positions there, while
// createNew() hands its object to the caller and keeps no record. The recursive mutex lets an
// inject() call resolve further services on the same thread.
Container::~Container() {
    tearDown();
}

void Container::add(std::type_index key, Registration reg) {
    std::lock_guard lock(mutex_);
    if (built_)
        throw EContainerError("Registration after the container was built: " + reg.className);
    if (registrations_.count(key))
        throw EContainerError("Interface registered twice: " + reg.interfaceName + " (" +
                              reg.className + ")");
    // Copies the name before the next statement moves reg away.
    registrationOrder_.push_back(reg.className);
    registrations_.emplace(key, std::move(reg));
}

void Container::build() {
    std::lock_guard lock(mutex_);
    built_ = true;
}

// The returned reference stays valid after build(): add() then refuses new entries and nothing
// erases old ones.
const Container::Registration& Container::find(std::type_index key,
                                               const char* interfaceName) const {
    if (!built_)
        throw EContainerError(std::string("Container not built when resolving ") + interfaceName);
    auto it = registrations_.find(key);
    if (it == registrations_.end())
        throw EContainerError(std::string("No class registered for ") + interfaceName);
    return it->second;
}

void* Container::resolveShared(std::type_index key, const char* interfaceName) {
    std::lock_guard lock(mutex_);
    const Registration& reg = find(key, interfaceName);
    // Form passes this check, so forms are cached like single instances.
    if (reg.lifetime == Lifetime::NewInstance)
        throw EContainerError("Resolved as a single instance but registered as a new instance: " +
                              reg.className);
    if (auto it = instanceIndex_.find(key); it != instanceIndex_.end())
        return instances_[it->second].asInterface;
    Created created = reg.create();
    // Known before injection, so that a collaborator that needs this object back finds it.
    instanceIndex_[key] = instances_.size();
    instances_.push_back({reg.className, created.holder, created.asInterface});
    // May re-enter resolveShared() and grow or reorder instances_, so the code afterwards relies
    // on the local created and looks the position up again by key.
    created.inject();
    // An object counts as created once its injection is done: whatever it resolved while being
    // injected is older, so it is torn down later and outlives its user.
    moveToNewest(key);
    return created.asInterface;
}

// If A at 0 resolved B at 1 during injection, [A, B] becomes [B, A]: B's index drops to 0 and A's
// is set to 1.
void Container::moveToNewest(std::type_index key) {
    const std::size_t at = instanceIndex_.at(key);
    if (at + 1 == instances_.size()) return;
    Instance moved = std::move(instances_[at]);
    instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(at));
    instances_.push_back(std::move(moved));
    for (auto& [k, index] : instanceIndex_)
        if (index > at) --index;
    instanceIndex_[key] = instances_.size() - 1;
}

std::pair<std::shared_ptr<void>, void*> Container::createNew(std::type_index key,
                                                             const char* interfaceName) {
    std::lock_guard lock(mutex_);
    const Registration& reg = find(key, interfaceName);
    if (reg.lifetime != Lifetime::NewInstance)
        throw EContainerError("Created as a new instance but registered as a single instance: " +
                              reg.className);
    Created created = reg.create();
    created.inject();
    return {created.holder, created.asInterface};
}

std::vector<std::string> Container::creationOrder() const {
    std::vector<std::string> names;
    for (const Instance& i : instances_) names.push_back(i.className);
    return names;
}

void Container::tearDown() {
    std::lock_guard lock(mutex_);
    // Newest first: a service's destructor may still use what it was given, which is older.
    while (!instances_.empty()) {
        // Takes the holder out first, so the entry is already gone from instances_ when the
        // destructor runs.
        std::shared_ptr<void> holder = std::move(instances_.back().holder);
        instances_.pop_back();
        holder.reset();
    }
    // Registrations and built_ stay, so a later resolve makes fresh instances.
    instanceIndex_.clear();
}

namespace {
std::unique_ptr<Container>& globalSlot() {
    static std::unique_ptr<Container> slot = std::make_unique<Container>();
    return slot;
}
}  // namespace

Container& ServiceLocator::global() {
    return *globalSlot();
}

// The new container starts empty and not built. The old one's services live until the caller drops
// the returned pointer.
std::unique_ptr<Container> ServiceLocator::reset() {
    auto old = std::move(globalSlot());
    globalSlot() = std::make_unique<Container>();
    return old;
}

}  // namespace fxn::container
