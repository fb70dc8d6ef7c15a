// Order, removal, var and out values and errors of multicast events.
#include "platform/container/Events.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace fxn::container;

TEST(Events, HandlersRunInOrderAndTwiceWhenAddedTwice) {
    Event<int> e;
    std::string trace;
    auto h1 = makeDelegate<int>([&](int v) { trace += "a" + std::to_string(v); });
    auto h2 = makeDelegate<int>([&](int v) { trace += "b" + std::to_string(v); });
    e.Add(h1);
    e.Add(h2);
    e.Add(h1);
    e.Invoke(1);
    EXPECT_EQ(trace, "a1b1a1");
    trace.clear();
    // The list is a, b, a at this point, so removing the first a leaves b, a and the next raise
    // gives "b2a2".
    e.Remove(h1);  // only the first entry goes
    e.Invoke(2);
    EXPECT_EQ(trace, "b2a2");
    e.Remove(makeDelegate<int>([](int) {}));  // unknown: ignored
    EXPECT_EQ(e.Count(), 2u);
}

// The int& parameter passes the raiser's own variable along the chain. It goes from -1 to 1, is
// left alone by the second handler and ends as 4, the length of "abcd".
TEST(Events, OutValueIsTheLastOneAssigned) {
    Event<std::string, int&> e;
    e.Add([](std::string, int& out) { out = 1; });
    e.Add([](std::string, int&) {});
    e.Add([](std::string name, int& out) { out = static_cast<int>(name.size()); });
    int result = -1;
    e.Invoke("abcd", result);
    EXPECT_EQ(result, 4);
}

TEST(Events, ValueArgumentsReachEveryHandlerWhole) {
    Event<std::string> e;
    std::string seen;
    e.Add([&](std::string s) { seen += s; });
    e.Add([&](std::string s) { seen += s; });
    // If the argument were moved into the first handler, the second would see an empty string and
    // the result would be "xy".
    e.Invoke("xy");
    EXPECT_EQ(seen, "xyxy");
}

TEST(Events, ThrowingHandlerStopsTheChainAndReachesTheRaiser) {
    Event<> e;
    int calls = 0;
    e.Add([&] { ++calls; });
    e.Add([&] { throw std::runtime_error("stop"); });
    e.Add([&] { ++calls; });
    EXPECT_THROW(e.Invoke(), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

// The handler adds another one while the event is being raised, and that one must wait for the
// next raise. Removing the first handler before the second raise keeps it from adding one more, so
// the count ends at exactly 1.
TEST(Events, ChangesDuringARaiseCountFromTheNext) {
    Event<> e;
    int late = 0;
    DelegateRef<> self;
    self = e.Add([&] { e.Add([&] { ++late; }); });
    e.Invoke();
    EXPECT_EQ(late, 0);
    e.Remove(self);
    e.Invoke();
    EXPECT_EQ(late, 1);
}

TEST(Events, DisabledEventCallsNothing) {
    Event<> e;
    int calls = 0;
    e.Add([&] { ++calls; });
    e.SetEnabled(false);
    e.Invoke();
    EXPECT_EQ(calls, 0);
}
