// Lowers the soft limit of open files for a scope and puts the old one back afterwards.
#pragma once

#include <sys/resource.h>

class SoftOpenFileLimit {
public:
    explicit SoftOpenFileLimit(rlim_t aLimit) {
        getrlimit(RLIMIT_NOFILE, &old_);
        rlimit low = old_;
        low.rlim_cur = aLimit;
        set_ = setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~SoftOpenFileLimit() {
        if (set_) setrlimit(RLIMIT_NOFILE, &old_);
    }
    SoftOpenFileLimit(const SoftOpenFileLimit&) = delete;
    SoftOpenFileLimit& operator=(const SoftOpenFileLimit&) = delete;
    bool IsSet() const { return set_; }

private:
    rlimit old_{};
    bool set_ = false;
};
