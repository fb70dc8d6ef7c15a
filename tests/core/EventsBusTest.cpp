// The event bus: lazily made events, the plain, var and out forms, and the raise rules.
#include "core/Fxn.Cli.Services.Events.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace fxn;

// Drives an event bus through its accessors: each hands back an event to which handlers are added,
// and Invoke then runs them in the order they were added. Arguments passed by reference carry a
// handler's answer back to the raiser. The handlers capture locals of the test by reference, so an
// event may be raised only while those locals live.
TEST(EventBus, EventsAreMadeOnFirstUseAndStayTheSame) {
    TFxnCliServiceEvents bus;
    EXPECT_EQ(bus.ServiceName(), "Events");
    EXPECT_EQ(bus.CreatedEventCount(), 0);
    IFxnCliServiceEvents& i = bus;
    auto& first = i.OnAfterProjectOpen();
    EXPECT_EQ(&first, &i.OnAfterProjectOpen());
    EXPECT_EQ(bus.CreatedEventCount(), 1);
    int calls = 0;
    first.Add([&] { ++calls; });
    i.OnAfterProjectOpen().Invoke();
    EXPECT_EQ(calls, 1);
}

TEST(EventBus, OutValueIsTheLastOneAssigned) {
    TFxnCliServiceEvents bus;
    int tableA = 0, tableB = 0;
    void* table = nullptr;
    // No handler: the start value stays.
    bus.OnDataTableNeeded().Invoke(QStringLiteral("topics"), true, table);
    EXPECT_EQ(table, nullptr);

    bus.OnDataTableNeeded().Add([&](QString name, bool ui, void*& out) {
        // A handler that does not know the name must leave the reference alone, or it would wipe
        // an earlier handler's answer.
        if (name == "topics" && ui) out = &tableA;
    });
    bus.OnDataTableNeeded().Add([&](QString name, bool, void*& out) {
        if (name == "keywords") out = &tableB;
    });
    bus.OnDataTableNeeded().Invoke(QStringLiteral("topics"), true, table);
    EXPECT_EQ(table, &tableA);  // the second handler did not assign
    // Cleared so that the next check cannot pass on the pointer left by the raise before.
    table = nullptr;
    bus.OnDataTableNeeded().Add([&](QString, bool, void*& out) { out = &tableB; });
    bus.OnDataTableNeeded().Invoke(QStringLiteral("topics"), true, table);
    EXPECT_EQ(table, &tableB);  // the last assigning handler wins

    QObject* control = nullptr;
    bus.OnUIControlNeeded().Add([&](TUIControlType t, QObject*& out) {
        // The address only serves as a non-null marker; nothing uses it as a real QObject.
        if (t == TUIControlType::uiMainForm) out = reinterpret_cast<QObject*>(&tableA);
    });
    bus.OnUIControlNeeded().Invoke(TUIControlType::uiTreeToc, control);
    EXPECT_EQ(control, nullptr);
    bus.OnUIControlNeeded().Invoke(TUIControlType::uiMainForm, control);
    EXPECT_NE(control, nullptr);
}

TEST(EventBus, VarFormLetsHandlersReplaceTheValue) {
    TFxnCliServiceEvents bus;
    int frame = 0;
    bus.OnCurrentFrameNeeded().Add([&](QObject*& f) { f = reinterpret_cast<QObject*>(&frame); });
    QObject* value = nullptr;
    bus.OnCurrentFrameNeeded().Invoke(value);
    EXPECT_EQ(value, reinterpret_cast<QObject*>(&frame));
}

TEST(EventBus, AThrowingHandlerStopsTheRaiseAndReachesTheRaiser) {
    TFxnCliServiceEvents bus;
    std::vector<int> ran;
    bus.OnTopicKindChanged().Add([&](QString, int, int) { ran.push_back(1); });
    bus.OnTopicKindChanged().Add([&](QString, int, int) { throw std::runtime_error("boom"); });
    bus.OnTopicKindChanged().Add([&](QString, int, int) { ran.push_back(3); });
    EXPECT_THROW(bus.OnTopicKindChanged().Invoke(QStringLiteral("id"), 0, 1), std::runtime_error);
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST(EventBus, ChangesDuringARaiseCountFromTheNextRaise) {
    TFxnCliServiceEvents bus;
    auto& ev = bus.OnZoomLevelChanged();
    int selfCalls = 0, twiceCalls = 0;
    // Declared before the handler and captured by reference, because the handler needs the handle
    // that Add returns only after the lambda is built.
    TFxnEventProc<int> self;
    self = ev.Add([&](int) {
        ++selfCalls;
        ev.Remove(self);
    });
    ev.Invoke(100);
    ev.Invoke(110);
    EXPECT_EQ(selfCalls, 1);  // called in the raise that removed it, not in the next

    auto twice = ev.Add([&](int) { ++twiceCalls; });
    // Adding the same handle again makes a second entry, so one raise calls it twice. Remove takes
    // out one entry, so the last raise adds one call: 2 + 1 = 3.
    ev.Add(twice);
    ev.Invoke(120);
    EXPECT_EQ(twiceCalls, 2);
    ev.Remove(twice);
    ev.Invoke(130);
    EXPECT_EQ(twiceCalls, 3);
}
