// A file that the code under test must never open: the kernel reports every open of it
// (inotify), so a test asks after the fact whether anything touched it, without waiting.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace fxn::test {

class SentinelFile {
public:
    SentinelFile(const QString& aPath, const QByteArray& aBytes) : FPath(aPath) {
        QFile f(aPath);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(aBytes);
        f.close();
        FWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FWatch >= 0) inotify_add_watch(FWatch, QFile::encodeName(aPath).constData(), IN_OPEN);
    }
    ~SentinelFile() {
        if (FWatch >= 0) close(FWatch);
    }
    SentinelFile(const SentinelFile&) = delete;
    SentinelFile& operator=(const SentinelFile&) = delete;

    bool Watching() const { return FWatch >= 0; }
    const QString& Path() const { return FPath; }
    // How many times the file was opened since the last call (events are queued as the opens
    // happen, so they are all there once the code under test has returned).
    int Opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(FWatch, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
                if (e->mask & IN_OPEN) ++count;
                i += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
        return count;
    }

private:
    QString FPath;
    int FWatch = -1;
};

}  // namespace fxn::test
