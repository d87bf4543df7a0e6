#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace nubo {

// Reusable records so that scheduling and listening do not allocate in steady state.
// The pool owns every record it ever made; records handed out again are not reset.
template <typename T>
class ObjectPool {
public:
    using Maker = std::function<std::unique_ptr<T>()>;

    explicit ObjectPool(int size = 32, Maker maker = nullptr) : maker_(std::move(maker)) {
        if (size < 0) size = 0;
        storage_.reserve(static_cast<std::size_t>(size));
        free_.reserve(static_cast<std::size_t>(size));
        active_.reserve(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) free_.push_back(make());
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    T* acquire() {
        T* record;
        if (free_.empty()) {
            record = make();
        } else {
            record = free_.back();
            free_.pop_back();
        }
        active_.push_back(record);
        return record;
    }

    // A record that is not active is left alone.
    void release(T* record) {
        auto it = std::find(active_.begin(), active_.end(), record);
        if (it == active_.end()) return;
        *it = active_.back();
        active_.pop_back();
        free_.push_back(record);
    }

    void releaseAll() {
        free_.insert(free_.end(), active_.begin(), active_.end());
        active_.clear();
    }

    template <typename F>
    void withActive(F&& action) const {
        for (T* record : active_) action(*record);
    }

    bool isEmpty() const { return active_.empty(); }
    int activeCount() const { return static_cast<int>(active_.size()); }
    // Every record ever made: the stock grows by one for each acquire that found none free.
    int size() const { return static_cast<int>(storage_.size()); }

private:
    T* make() {
        storage_.push_back(maker_ ? maker_() : std::make_unique<T>());
        return storage_.back().get();
    }

    Maker maker_;
    std::vector<std::unique_ptr<T>> storage_;
    std::vector<T*> free_;
    std::vector<T*> active_;
};

} // namespace nubo
