/*
 * Runs pieces of work on a fixed set of threads that share one queue under FMutex. Post appends at
 * the back, run takes from the front, and FDone wakes callers waiting for a ticket, for room in
 * the queue or for the end of the work. Without threads Post does the work itself.
 */
#include "generators/u_Fxn_BuildWorkers.h"

#include <algorithm>

namespace fxn {

class TFxnBuildWorkers::Ticket {
public:
    bool Done = false;
};

namespace {
// Pieces queued per thread before Post waits.
constexpr std::size_t kQueuedPerThread = 8;
}  // namespace

TFxnBuildWorkers::TFxnBuildWorkers(int aThreads) {
    for (int i = 0; i < aThreads; ++i) FThreads.emplace_back([this] { run(); });
}

TFxnBuildWorkers::~TFxnBuildWorkers() {
    WaitAll();
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWork.notify_all();
    for (std::thread& t : FThreads) t.join();
}

int TFxnBuildWorkers::ThreadsForJobs(int aJobs) {
    // hardware_concurrency may answer 0, which counts as one core.
    if (aJobs <= 0) aJobs = int(std::max(1u, std::thread::hardware_concurrency()));
    return aJobs <= 1 ? 0 : aJobs;
}

TFxnBuildWorkers::TicketPtr TFxnBuildWorkers::Post(std::function<void()> aWork) {
    auto ticket = std::make_shared<Ticket>();
    if (FThreads.empty()) {
        aWork();
        ticket->Done = true;
        return ticket;
    }
    std::unique_lock<std::mutex> lock(FMutex);
    // With 4 threads Post waits while 32 pieces are queued; pieces already being worked on have
    // left the queue and don't count.
    FDone.wait(lock, [this] { return FQueue.size() < kQueuedPerThread * FThreads.size(); });
    FQueue.emplace_back(std::move(aWork), ticket);
    lock.unlock();
    FWork.notify_one();
    return ticket;
}

void TFxnBuildWorkers::Wait(const TicketPtr& aTicket) {
    if (!aTicket) return;
    std::unique_lock<std::mutex> lock(FMutex);
    FDone.wait(lock, [&] { return aTicket->Done; });
}

void TFxnBuildWorkers::WaitAll() {
    std::unique_lock<std::mutex> lock(FMutex);
    // A piece being worked on is no longer in FQueue, so FBusy has to be 0 as well.
    FDone.wait(lock, [this] { return FQueue.empty() && FBusy == 0; });
}

void TFxnBuildWorkers::run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStopping || !FQueue.empty(); });
        // Checked before FStopping matters: pieces still queued are done before a thread ends.
        if (FQueue.empty()) return;
        auto [work, ticket] = std::move(FQueue.front());
        FQueue.pop_front();
        ++FBusy;
        lock.unlock();
        // Runs unlocked so that the other threads go on; an exception leaving here would end the
        // program.
        work();
        lock.lock();
        --FBusy;
        ticket->Done = true;
        FDone.notify_all();
    }
}

}  // namespace fxn
