/*
 * Thins out log lines with one map entry per source: Note opens an entry or counts into it, and
 * Flush sums up and erases expired ones, so a source's next line is written again. Nothing here
 * locks, so calls must come one at a time.
 */
#include "server/program/Fxn.Svr.Program.GuestLog.h"

namespace fxn::svr {

void TFxnGuestLog::Note(const QString& aSource, const QString& aLine, Clock::time_point aNow) {
    Flush(aNow);
    auto [it, fresh] = FSources.try_emplace(aSource);
    if (fresh) {
        it->second.since = aNow;
        FSay(aLine);
        return;
    }
    ++it->second.held;
}

void TFxnGuestLog::Flush(Clock::time_point aNow) {
    for (auto it = FSources.begin(); it != FSources.end();) {
        if (aNow - it->second.since < FInterval) {
            ++it;
            continue;
        }
        sum(it->first, it->second);
        it = FSources.erase(it);
    }
}

void TFxnGuestLog::FlushAll() {
    for (const auto& [source, count] : FSources) sum(source, count);
    FSources.clear();
}

void TFxnGuestLog::sum(const QString& aSource, const Source& aCount) {
    if (aCount.held == 0) return;
    FSay(QStringLiteral("%1 more lines about connections from %2 without a login in the last %3 s")
             .arg(aCount.held)
             .arg(aSource)
             .arg(FInterval.count()));
}

QString PeerHost(const QString& aPeer) {
    // "[v6]:80" loses its last section, then the brackets; a text without a colon leaves nothing
    // and is returned whole.
    QString host = aPeer.section(u':', 0, -2);
    if (host.startsWith(u'[')) host = host.mid(1, host.size() - 2);
    return host.isEmpty() ? aPeer : host;
}

}  // namespace fxn::svr
