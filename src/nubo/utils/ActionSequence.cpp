/*
 * Runs queued actions one after another, spending one count of the head entry per tick; a delay is
 * an entry without an action. Entries are pool records held by raw pointer, so each one leaving
 * the queue must go through recycle once.
 */
#include "nubo/utils/ActionSequence.h"

#include <algorithm>

namespace nubo {

ActionSequence::ActionSequence() : pool_(32) {}

ActionSequence::Entry* ActionSequence::make(Action action, int count, Tag tag) {
    Entry* e = pool_.acquire();
    e->doThis = std::move(action);
    e->count = count;
    e->tag = std::move(tag);
    return e;
}

void ActionSequence::recycle(Entry* e) {
    if (e == running_) running_ = nullptr;
    e->doThis = nullptr;
    e->tag = Tag{};
    pool_.release(e);
}

void ActionSequence::add(Action action, int count, Tag tag) {
    queue_.push_back(make(std::move(action), count, std::move(tag)));
}

void ActionSequence::insert(Action action, int count, Tag tag) {
    queue_.push_front(make(std::move(action), count, std::move(tag)));
}

void ActionSequence::addDelay(int count, Tag tag) { add(nullptr, count, std::move(tag)); }

void ActionSequence::insertDelay(int count, Tag tag) { insert(nullptr, count, std::move(tag)); }

void ActionSequence::remove(const Tag& tag) {
    std::erase_if(queue_, [&](Entry* e) {
        if (!(e->tag == tag)) return false;
        recycle(e);
        return true;
    });
}

// Drops whatever is in front now. If the running action has just inserted an entry, that is the
// inserted one.
void ActionSequence::removeCurrent() {
    if (queue_.empty()) return;
    recycle(queue_.front());
    queue_.pop_front();
}

void ActionSequence::tick() {
    if (queue_.empty()) return;
    Entry* head = queue_.front();
    if (head->doThis) {
        // The action may remove or insert entries; run a copy and find the head again after.
        Action action = head->doThis;
        running_ = head;
        action();
        // The address alone cannot show that the head survived, since its record may already serve
        // a new entry. recycle resets running_, which tells the two apart.
        if (running_ != head) return;
        running_ = nullptr;
    }
    auto it = std::find(queue_.begin(), queue_.end(), head);
    if (it == queue_.end()) return;
    // An entry added with 3 runs on three ticks. One added with 0 goes to -1 and misses the test
    // below, so it stays until it is removed.
    --head->count;
    if (head->count == 0) {
        queue_.erase(it);
        recycle(head);
    }
}

void ActionSequence::clear() {
    for (Entry* e : queue_) recycle(e);
    queue_.clear();
}

} // namespace nubo
