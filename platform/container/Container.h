// Service container and locator: classes registered against one interface each, resolved by
// interface type, with the lifetimes single instance, new instance and form.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace fxn::container {

class Container;

// Raised for an interface that is not registered, registered twice, resolved in the wrong form,
// or resolved before the build step.
class EContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Lifetime { SingleInstance, NewInstance, Form };

// What a resolved object sees of the container: a class that wants collaborators declares
//     void inject(fxn::container::Container& c)
// and takes its non-owning references there. The container calls it after the constructor has
// run, once the object is already known to the container, so two single instances that need
// each other both resolve (the second finds the first, constructed but not yet injected).
template <class T>
concept Injectable = requires(T& t, Container& c) {
    t.inject(c);
};

class Container {
public:
    Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    // Destroys the single instances in the reverse order of their creation, so every service
    // outlives the services it was injected into.
    ~Container();

    // Registers T for the interface I; T is built with its default constructor.
    template <class I, class T>
    void registerType(Lifetime lifetime, const char* className) {
        static_assert(std::is_base_of_v<I, T>, "the class must implement the interface");
        Registration reg;
        reg.className = className;
        reg.interfaceName = typeid(I).name();
        reg.lifetime = lifetime;
        reg.create = [this]() -> Created {
            auto object = std::make_shared<T>();
            I* asInterface = object.get();
            return {std::static_pointer_cast<void>(object), static_cast<void*>(asInterface),
                    [self = this, raw = object.get()] {
                        if constexpr (Injectable<T>)
                            raw->inject(*self);
                        else
                            (void)self, (void)raw;
                    }};
        };
        add(std::type_index(typeid(I)), std::move(reg));
    }

    // Registers a factory for the interface I (forms: the factory makes the window and hands it
    // to its owner, which may be the container itself).
    template <class I>
    void registerFactory(Lifetime lifetime, const char* className,
                         std::function<std::shared_ptr<I>()> factory) {
        Registration reg;
        reg.className = className;
        reg.interfaceName = typeid(I).name();
        reg.lifetime = lifetime;
        reg.create = [factory = std::move(factory)]() -> Created {
            std::shared_ptr<I> object = factory();
            I* raw = object.get();
            return {std::static_pointer_cast<void>(object), static_cast<void*>(raw), [] {}};
        };
        add(std::type_index(typeid(I)), std::move(reg));
    }

    template <class I, class T>
    void registerSingleton(const char* className) {
        registerType<I, T>(Lifetime::SingleInstance, className);
    }
    template <class I, class T>
    void registerNewInstance(const char* className) {
        registerType<I, T>(Lifetime::NewInstance, className);
    }

    // Ends registration; from now on services can be resolved.
    void build();
    bool isBuilt() const { return built_; }

    // The single instance (or form) registered for I, created on first use.
    template <class I>
    I& resolve() {
        return *static_cast<I*>(resolveShared(std::type_index(typeid(I)), typeid(I).name()));
    }

    // A new object of the class registered for I as a new instance; the caller owns it.
    template <class I>
    std::shared_ptr<I> create() {
        auto [holder, raw] = createNew(std::type_index(typeid(I)), typeid(I).name());
        return std::shared_ptr<I>(holder, static_cast<I*>(raw));
    }

    template <class I>
    bool isRegistered() const {
        return registrations_.count(std::type_index(typeid(I))) != 0;
    }

    // The single instance registered for I, or null while the container is not built or nothing
    // is registered for I: for services a unit can do without (a test that registers less).
    template <class I>
    I* tryResolve() {
        return built_ && isRegistered<I>() ? &resolve<I>() : nullptr;
    }

    // Class names in the order they were registered, and in the order single instances were made
    // (an instance counts as made when its injection has finished, so the collaborators it
    // resolved come before it).
    const std::vector<std::string>& registrationOrder() const { return registrationOrder_; }
    std::vector<std::string> creationOrder() const;

    // Destroys every single instance now, newest first (also done by the destructor).
    void tearDown();

private:
    struct Created {
        std::shared_ptr<void> holder;
        void* asInterface;
        std::function<void()> inject;
    };
    struct Registration {
        std::string className;
        std::string interfaceName;
        Lifetime lifetime = Lifetime::SingleInstance;
        std::function<Created()> create;
    };
    struct Instance {
        std::string className;
        std::shared_ptr<void> holder;
        void* asInterface;
    };

    void add(std::type_index key, Registration reg);
    void* resolveShared(std::type_index key, const char* interfaceName);
    void moveToNewest(std::type_index key);
    std::pair<std::shared_ptr<void>, void*> createNew(std::type_index key,
                                                      const char* interfaceName);
    const Registration& find(std::type_index key, const char* interfaceName) const;

    std::unordered_map<std::type_index, Registration> registrations_;
    std::vector<std::string> registrationOrder_;
    std::unordered_map<std::type_index, std::size_t> instanceIndex_;
    std::vector<Instance> instances_;  // creation order
    std::recursive_mutex mutex_;
    bool built_ = false;
};

// The process-wide locator of this deliverable: the container that start-up filled. Each
// deliverable links its own copy of this library, so the program and the server library never
// see each other's container.
class ServiceLocator {
public:
    static Container& global();
    // global().tryResolve<I>().
    template <class I>
    static I* tryResolve() {
        return global().tryResolve<I>();
    }
    // Replaces the global container (tests start from a fresh one); answers the old one.
    static std::unique_ptr<Container> reset();
};

}  // namespace fxn::container
