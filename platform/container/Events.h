// Multicast events: an ordered list of reference-counted handlers, called in order on the
// raiser's thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace fxn::container {

// A handler: a shared callable with one Invoke. Handlers are told apart by identity, so the
// holder of a handler can remove exactly what it added. Reference arguments carry the var and out
// forms: every handler sees the same storage, so the last one that assigns wins.
template <class... Args>
class Delegate {
public:
    explicit Delegate(std::function<void(Args...)> fn) : fn_(std::move(fn)) {}
    void Invoke(Args... args) const { fn_(std::forward<Args>(args)...); }

private:
    std::function<void(Args...)> fn_;
};

template <class... Args>
using DelegateRef = std::shared_ptr<Delegate<Args...>>;

template <class... Args, class F>
DelegateRef<Args...> makeDelegate(F&& fn) {
    return std::make_shared<Delegate<Args...>>(std::function<void(Args...)>(std::forward<F>(fn)));
}

template <class... Args>
class Event {
public:
    using Handler = DelegateRef<Args...>;

    // Appends the handler; the same handler added twice is called twice.
    void Add(const Handler& handler) {
        if (!handler) return;
        std::lock_guard lock(mutex_);
        handlers_.push_back(handler);
    }

    // Convenience: wraps a callable and answers the handler, for a later Remove.
    template <class F>
    requires(!std::is_convertible_v<F, Handler>) Handler Add(F&& fn) {
        Handler h = makeDelegate<Args...>(std::forward<F>(fn));
        Add(h);
        return h;
    }

    // Removes the first entry equal to the handler; an unknown handler is ignored.
    void Remove(const Handler& handler) {
        std::lock_guard lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (*it == handler) {
                handlers_.erase(it);
                return;
            }
        }
    }

    // Calls every handler in the order of addition, outside the lock, on a copy of the list: a
    // handler added or removed during the call counts from the next one. A handler that throws
    // stops the chain and the error reaches the raiser.
    void Invoke(Args... args) const {
        if (!enabled_) return;
        std::vector<Handler> copy;
        {
            std::lock_guard lock(mutex_);
            if (handlers_.empty()) return;
            copy = handlers_;
        }
        for (const Handler& h : copy) h->Invoke(args...);
    }
    void operator()(Args... args) const { Invoke(args...); }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { enabled_ = value; }
    void Clear() {
        std::lock_guard lock(mutex_);
        handlers_.clear();
    }
    bool IsEmpty() const {
        std::lock_guard lock(mutex_);
        return handlers_.empty();
    }
    std::size_t Count() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Handler> handlers_;
    std::atomic<bool> enabled_{true};
};

// An event slot that makes its event on first use and keeps it for the owner's life.
template <class... Args>
class LazyEvent {
public:
    Event<Args...>& get() {
        std::call_once(once_, [this] { event_ = std::make_unique<Event<Args...>>(); });
        return *event_;
    }
    bool created() const { return event_ != nullptr; }

private:
    std::once_flag once_;
    std::unique_ptr<Event<Args...>> event_;
};

}  // namespace fxn::container
