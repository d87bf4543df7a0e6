#pragma once

#include <functional>
#include <map>
#include <vector>

#include "nubo/utils/ObjectPool.h"
#include "nubo/utils/Tag.h"

namespace nubo {

// The frame-count scheduler of every node and of the application: actions run on a later
// tick, counted in whole ticks from the call.
class FrameDispatch {
public:
    using Action = std::function<void()>;

    FrameDispatch();

    // Runs on the n-th tick after the call (n below 1 counts as 1).
    void inFrames(int n, Action action, Tag tag = {});
    // Runs on the tick that processes `frame`; a frame already past is ignored.
    void atFrame(int frame, Action action, Tag tag = {});
    // Runs on each of the next `count` ticks (once for 0 or 1).
    void repeat(int count, Action action, Tag tag = {});
    // Drops every pending entry with that tag (none drops the untagged ones).
    void remove(const Tag& tag);
    // Leaves the rest of a running tick to run; only later frames are dropped.
    void clear();
    // As clear, and the entries of a running tick that have not run yet are dropped too:
    // for an owner that is gone.
    void cancel();
    void tick();

    int currentFrame() const { return current_frame_; }
    int pendingCount() const;

private:
    struct Entry;
    using Table = std::map<int, std::vector<Entry*>>;

    struct Entry {
        Action doThis;
        int repeats = 0;
        Tag tag;
    };

    void schedule(int frame, Action action, int repeats, Tag tag);
    void recycle(Entry* entry);
    void recycleList(Table::node_type node);

    int current_frame_ = 0;
    // Set while a tick runs; cancel() raises it to stop that tick.
    bool* stop_running_ = nullptr;
    Table table_;
    // Emptied frame lists kept with their map nodes, so steady scheduling does not allocate.
    std::vector<Table::node_type> spare_;
    ObjectPool<Entry> pool_;
};

} // namespace nubo
