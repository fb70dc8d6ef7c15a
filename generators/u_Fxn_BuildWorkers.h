// The worker threads of a build: pieces of work handed over in order, each waited for by its
// ticket, or all at once. Without threads the caller does each piece as it hands it over, so a
// one-job build runs in the order it always had.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fxn {

class TFxnBuildWorkers {
public:
    // A piece of work handed over: done once Wait returns.
    class Ticket;
    using TicketPtr = std::shared_ptr<Ticket>;

    // aThreads worker threads (0: none, the caller works).
    explicit TFxnBuildWorkers(int aThreads);
    // Waits for every piece handed over, then ends the threads.
    ~TFxnBuildWorkers();
    TFxnBuildWorkers(const TFxnBuildWorkers&) = delete;
    TFxnBuildWorkers& operator=(const TFxnBuildWorkers&) = delete;

    // The threads a build of aJobs jobs uses (aJobs 0 or less: one job per core).
    static int ThreadsForJobs(int aJobs);
    int Threads() const { return int(FThreads.size()); }

    // Hands a piece of work over; it must not throw. With threads the call waits while many
    // pieces are queued already, so what the queued pieces hold stays bounded.
    TicketPtr Post(std::function<void()> aWork);
    // Waits for one piece (none: returns at once).
    void Wait(const TicketPtr& aTicket);
    // Waits for every piece handed over so far.
    void WaitAll();

private:
    void run();

    std::vector<std::thread> FThreads;
    std::mutex FMutex;
    std::condition_variable FWork, FDone;
    std::deque<std::pair<std::function<void()>, TicketPtr>> FQueue;
    int FBusy = 0;
    bool FStopping = false;
};

}  // namespace fxn
