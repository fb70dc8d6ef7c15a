// A dictionary keyed by text that ignores case, as the option models and string stores use it.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace fxn {

// A dictionary keyed by text whose keys compare ordinally without regard to case; entries keep
// the order in which their keys were first added, and the first spelling of a key.
template <class V>
class TFxnTextMap {
public:
    void Set(const QString& key, const V& value) {
        if (V* v = Find(key)) {
            *v = value;
            return;
        }
        entries_.emplace_back(key, value);
    }
    V* Find(const QString& key) {
        for (auto& e : entries_)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0) return &e.second;
        return nullptr;
    }
    const V* Find(const QString& key) const { return const_cast<TFxnTextMap*>(this)->Find(key); }
    bool Contains(const QString& key) const { return Find(key) != nullptr; }
    V Value(const QString& key, const V& def = V()) const {
        const V* v = Find(key);
        return v ? *v : def;
    }
    bool Remove(const QString& key) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first.compare(key, Qt::CaseInsensitive) == 0) {
                entries_.erase(it);
                return true;
            }
        return false;
    }
    void Clear() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<std::pair<QString, V>>& Entries() const { return entries_; }

private:
    std::vector<std::pair<QString, V>> entries_;
};

}  // namespace fxn
