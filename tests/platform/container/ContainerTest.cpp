// Lifetimes, injection and teardown order of the service container.
#include "platform/container/Container.h"

#include <gtest/gtest.h>

using namespace fxn::container;

namespace {

// Points to a vector local to the running test, and the destructors below append to it when it is
// set. A test must set it back to null after its container is gone and before the vector is, or
// later destructors would write to a dead object.
std::vector<std::string>* g_destroyed = nullptr;

struct IA {
    virtual ~IA() = default;
    virtual int value() const = 0;
};
struct IB {
    virtual ~IB() = default;
    virtual IA* partner() const = 0;
};
struct INew {
    virtual ~INew() = default;
};

// TA asks for IB and TB asks for IA, so the two form a cycle. It can be resolved because the
// references are fetched in inject, on an object that already exists, and not in a constructor;
// until then the pointer is null.
struct TA : IA {
    IB* b = nullptr;
    ~TA() override {
        if (g_destroyed) g_destroyed->push_back("TA");
    }
    int value() const override { return 42; }
    void inject(Container& c) { b = &c.resolve<IB>(); }
};
struct TB : IB {
    IA* a = nullptr;
    ~TB() override {
        if (g_destroyed) g_destroyed->push_back("TB");
    }
    IA* partner() const override { return a; }
    void inject(Container& c) { a = &c.resolve<IA>(); }
};
struct TNew : INew {};

}  // namespace

TEST(Container, SingleInstancesAreSharedAndNewInstancesDistinct) {
    Container c;
    c.registerSingleton<IA, TA>("TA");
    c.registerSingleton<IB, TB>("TB");
    c.registerNewInstance<INew, TNew>("TNew");
    c.build();
    EXPECT_EQ(&c.resolve<IA>(), &c.resolve<IA>());
    // Both objects are kept alive until the comparison. If the first were released earlier, the
    // second could be given the same address.
    auto n1 = c.create<INew>();
    auto n2 = c.create<INew>();
    EXPECT_NE(n1.get(), n2.get());
}

TEST(Container, TryResolveAnswersNullBeforeTheBuildAndForWhatIsNotRegistered) {
    Container c;
    c.registerSingleton<IA, TA>("TA");
    c.registerSingleton<IB, TB>("TB");
    EXPECT_EQ(c.tryResolve<IA>(), nullptr);  // not built yet
    c.build();
    ASSERT_NE(c.tryResolve<IA>(), nullptr);
    EXPECT_EQ(c.tryResolve<IA>(), &c.resolve<IA>());
    EXPECT_EQ(c.tryResolve<INew>(), nullptr);
}

TEST(Container, CircularInjectionResolvesBothWays) {
    Container c;
    c.registerSingleton<IA, TA>("TA");
    c.registerSingleton<IB, TB>("TB");
    c.build();
    // This call builds both services: TA exists when its inject asks for IB, and TB's inject then
    // has to receive that same unfinished TA. A second TA would fail the comparisons below.
    IA& a = c.resolve<IA>();
    IB& b = c.resolve<IB>();
    EXPECT_EQ(static_cast<TA&>(a).b, &b);
    EXPECT_EQ(b.partner(), &a);
}

TEST(Container, TearDownDestroysNewestFirst) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    {
        // The inner scope ends the container's life while the vector is still being recorded into.
        Container c;
        c.registerSingleton<IB, TB>("TB");
        c.registerSingleton<IA, TA>("TA");
        c.build();
        // TB is constructed first; TA, made for TB's injection, is complete before TB is.
        c.resolve<IB>();
        // The order is that of completion. TB is registered and constructed first, but its
        // injection has to wait for TA, so TA is finished first; teardown runs backwards through
        // this list.
        EXPECT_EQ(c.creationOrder(), (std::vector<std::string>{"TA", "TB"}));
    }
    g_destroyed = nullptr;
    EXPECT_EQ(destroyed, (std::vector<std::string>{"TB", "TA"}));
}

namespace {
struct IStore {
    virtual ~IStore() = default;
    virtual void save() = 0;
};
struct IModel {
    virtual ~IModel() = default;
};
struct TStore : IStore {
    bool alive = true;
    ~TStore() override {
        alive = false;
        if (g_destroyed) g_destroyed->push_back("TStore");
    }
    void save() override {
        if (g_destroyed) g_destroyed->push_back(alive ? "saved" : "saved-dead");
    }
};
// The store is null until inject has run, and the destructor uses it without a check, so a TModel
// must come from a container that injects it.
struct TModel : IModel {
    IStore* store = nullptr;
    void inject(Container& c) { store = &c.resolve<IStore>(); }
    // Saves in its destructor: the store it was given must still exist.
    ~TModel() override {
        store->save();
        if (g_destroyed) g_destroyed->push_back("TModel");
    }
};
}  // namespace

TEST(Container, ACollaboratorOutlivesTheServiceItWasInjectedInto) {
    std::vector<std::string> destroyed;
    g_destroyed = &destroyed;
    {
        Container c;
        c.registerSingleton<IModel, TModel>("TModel");
        c.registerSingleton<IStore, TStore>("TStore");
        c.build();
        c.resolve<IModel>();  // constructed before the store it injects
        EXPECT_EQ(c.creationOrder(), (std::vector<std::string>{"TStore", "TModel"}));
    }
    g_destroyed = nullptr;
    // TModel goes first: its destructor saves, which records "saved", and then records its own
    // name. TStore follows, so the save found it alive.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"saved", "TModel", "TStore"}));
}

TEST(Container, MisuseIsReported) {
    Container c;
    c.registerSingleton<IA, TA>("TA");
    EXPECT_THROW(c.resolve<IA>(), EContainerError);  // not built yet
    // The inner parentheses keep the macro from splitting its argument at the comma between the
    // template arguments.
    EXPECT_THROW((c.registerSingleton<IA, TA>("TA")), EContainerError);
    c.registerNewInstance<INew, TNew>("TNew");
    c.build();
    EXPECT_THROW(c.resolve<IB>(), EContainerError);
    // The two kinds of registration do not mix: a type made anew each time cannot be resolved as
    // shared, and a shared one cannot be created.
    EXPECT_THROW(c.resolve<INew>(), EContainerError);
    EXPECT_THROW(c.create<IA>(), EContainerError);
    // The refused second registration of TA has left no entry.
    EXPECT_EQ(c.registrationOrder(), (std::vector<std::string>{"TA", "TNew"}));
}
