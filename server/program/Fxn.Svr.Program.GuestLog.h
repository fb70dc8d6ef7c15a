// The log lines about connections that never log in: a flood of them would fill the log, so of
// each source's lines the first in an interval is written and the others are counted, and one
// line sums them up when the interval is over. Lines about connections that logged in are
// written as they come.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <QString>

namespace fxn::svr {

class TFxnGuestLog {
public:
    using Clock = std::chrono::steady_clock;

    TFxnGuestLog(std::chrono::seconds anInterval, std::function<void(const QString&)> aSay)
        : FInterval(anInterval), FSay(std::move(aSay)) {}

    // The line about a guest connection from the source (an address without its port): written
    // when it is the source's first of the interval, else counted.
    void Note(const QString& aSource, const QString& aLine, Clock::time_point aNow);
    // Writes the sums of the intervals that are over (every Note does it first).
    void Flush(Clock::time_point aNow);
    // Writes every sum there is (the server stops).
    void FlushAll();

private:
    struct Source {
        Clock::time_point since;  // the interval's start
        int held = 0;             // lines counted, not written
    };
    void sum(const QString& aSource, const Source& aCount);

    std::chrono::seconds FInterval;
    std::function<void(const QString&)> FSay;
    std::map<QString, Source> FSources;
};

// The address of a peer text ("host:port", "[v6]:port") without its port.
QString PeerHost(const QString& aPeer);

}  // namespace fxn::svr
