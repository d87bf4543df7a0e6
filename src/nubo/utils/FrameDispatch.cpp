/*
 * Runs actions by frame number: an ordered map holds a list of entries per frame, and tick() takes
 * out the list of the current frame and runs it in the order of scheduling. The public scheduling
 * calls all go through schedule(). Entries return to a pool, and emptied lists wait in spare_ with
 * their map nodes, so both are used again.
 */
#include "nubo/utils/FrameDispatch.h"

#include <utility>

namespace nubo {

FrameDispatch::FrameDispatch() : pool_(32) {}

void FrameDispatch::inFrames(int n, Action action, Tag tag) {
    if (n < 1) n = 1;
    // current_frame_ is the frame the next tick will process, hence the minus one: at frame 10, n
    // = 1 gives 10 and n = 3 gives 12.
    schedule(current_frame_ + n - 1, std::move(action), 1, std::move(tag));
}

void FrameDispatch::atFrame(int frame, Action action, Tag tag) {
    schedule(frame, std::move(action), 1, std::move(tag));
}

void FrameDispatch::repeat(int count, Action action, Tag tag) {
    schedule(current_frame_, std::move(action), count, std::move(tag));
}

void FrameDispatch::schedule(int frame, Action action, int repeats, Tag tag) {
    // tick() looks up only the current frame, so an entry for a past one would never run and never
    // leave the table.
    if (frame < current_frame_) return;
    Entry* e = pool_.acquire();
    e->doThis = std::move(action);
    e->repeats = repeats;
    e->tag = std::move(tag);
    auto it = table_.find(frame);
    if (it == table_.end()) {
        if (spare_.empty()) {
            it = table_.emplace(frame, std::vector<Entry*>{}).first;
        } else {
            Table::node_type node = std::move(spare_.back());
            spare_.pop_back();
            // A node outside the map may change its key, so the old node and its vector's storage
            // serve the new frame.
            node.key() = frame;
            it = table_.insert(std::move(node)).position;
        }
    }
    it->second.push_back(e);
}

void FrameDispatch::recycleList(Table::node_type node) {
    node.mapped().clear();
    spare_.push_back(std::move(node));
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
        if (list.empty()) {
            // Extracting invalidates the iterator to that element, so the next one is fetched
            // first.
            auto next = std::next(it);
            recycleList(table_.extract(it));
            it = next;
        } else {
            ++it;
        }
    }
}

void FrameDispatch::clear() {
    while (!table_.empty()) {
        Table::node_type node = table_.extract(table_.begin());
        for (Entry* e : node.mapped()) recycle(e);
        recycleList(std::move(node));
    }
}

void FrameDispatch::cancel() {
    clear();
    // Points at a flag inside the running tick(), and is null when none runs.
    if (stop_running_) *stop_running_ = true;
}

void FrameDispatch::tick() {
    auto it = table_.find(current_frame_);
    // Advanced before the actions run, so whatever they schedule for the current frame lands on
    // the next tick instead of the list in progress.
    ++current_frame_;
    if (it == table_.end()) return;
    // Taken out first: entries scheduled, removed or cleared while it runs concern later frames.
    Table::node_type running = table_.extract(it);
    bool stop = false;
    // Restored however the tick ends: an action may throw.
    struct Running {
        bool*& slot;
        bool* outer;
        // Puts back the outer flag too, for an action that itself calls tick().
        ~Running() { slot = outer; }
    } running_guard{stop_running_, std::exchange(stop_running_, &stop)};
    for (Entry* e : running.mapped()) {
        if (!stop) {
            // Rescheduled before it runs, so an action that removes its own tag also ends its
            // repeats. A count of 3 begun at frame 5 runs at 5, 6 and 7, with 3, 2 and 1 left.
            if (e->repeats > 1) schedule(current_frame_, e->doThis, e->repeats - 1, e->tag);
            if (e->doThis) e->doThis();
        }
        // Entries skipped after cancel() still go back to the pool.
        recycle(e);
    }
    recycleList(std::move(running));
}

int FrameDispatch::pendingCount() const {
    int n = 0;
    for (const auto& [frame, list] : table_) n += static_cast<int>(list.size());
    return n;
}

} // namespace nubo
