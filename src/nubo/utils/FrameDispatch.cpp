#include "nubo/utils/FrameDispatch.h"

namespace nubo {

FrameDispatch::FrameDispatch() : pool_(32) {}

void FrameDispatch::inFrames(int n, Action action, Tag tag) {
    if (n < 1) n = 1;
    schedule(current_frame_ + n - 1, std::move(action), 1, std::move(tag));
}

void FrameDispatch::atFrame(int frame, Action action, Tag tag) {
    schedule(frame, std::move(action), 1, std::move(tag));
}

void FrameDispatch::repeat(int count, Action action, Tag tag) {
    schedule(current_frame_, std::move(action), count, std::move(tag));
}

void FrameDispatch::schedule(int frame, Action action, int repeats, Tag tag) {
    if (frame < current_frame_) return;
    Entry* e = pool_.acquire();
    e->doThis = std::move(action);
    e->repeats = repeats;
    e->tag = std::move(tag);
    table_[frame].push_back(e);
}

void FrameDispatch::recycle(Entry* entry) {
    // Drop the action now so captured objects do not live on in the pool.
    entry->doThis = nullptr;
    entry->tag = Tag{};
    pool_.release(entry);
}

void FrameDispatch::remove(const Tag& tag) {
    for (auto it = table_.begin(); it != table_.end();) {
        auto& list = it->second;
        std::erase_if(list, [&](Entry* e) {
            if (!(e->tag == tag)) return false;
            recycle(e);
            return true;
        });
        it = list.empty() ? table_.erase(it) : std::next(it);
    }
}

void FrameDispatch::clear() {
    for (auto& [frame, list] : table_)
        for (Entry* e : list) recycle(e);
    table_.clear();
}

void FrameDispatch::tick() {
    auto it = table_.find(current_frame_);
    ++current_frame_;
    if (it == table_.end()) return;
    std::vector<Entry*> running = std::move(it->second);
    table_.erase(it);
    for (Entry* e : running) {
        if (e->repeats > 1) schedule(current_frame_, e->doThis, e->repeats - 1, e->tag);
        if (e->doThis) e->doThis();
        recycle(e);
    }
}

int FrameDispatch::pendingCount() const {
    int n = 0;
    for (const auto& [frame, list] : table_) n += static_cast<int>(list.size());
    return n;
}

} // namespace nubo
