#pragma once

#include <deque>
#include <functional>

#include "nubo/utils/ObjectPool.h"
#include "nubo/utils/Tag.h"

namespace nubo {

// A queue of per-frame actions: the head entry runs on each tick until its count runs out.
class ActionSequence {
public:
    using Action = std::function<void()>;

    ActionSequence();

    void add(Action action, int count = 1, Tag tag = {});
    void insert(Action action, int count = 1, Tag tag = {});
    void addDelay(int count, Tag tag = {});
    void insertDelay(int count, Tag tag = {});
    void remove(const Tag& tag);
    void removeCurrent();
    void tick();
    void clear();
    bool isEmpty() const { return queue_.empty(); }

private:
    struct Entry {
        Action doThis;
        int count = 0;
        Tag tag;
    };

    Entry* make(Action action, int count, Tag tag);
    void recycle(Entry* entry);

    std::deque<Entry*> queue_;
    ObjectPool<Entry> pool_;
    // The head whose action is running; cleared if that entry is removed meanwhile, since its
    // record may be handed out again to an entry the action adds.
    Entry* running_ = nullptr;
};

} // namespace nubo
