/*
 * Tells running clips from still ones by comparing each clip's frame with the one recorded in a
 * snapshot. The caller owns the set and hands the same one to all steps: snapshot, apply on paused
 * frames, restore on resume. The paused flag carries what apply did over to restore.
 */
#include "nubo/utils/PauseSet.h"

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"

namespace nubo {

namespace {
void collect(const DisplayContainer& container, PauseSet::Set& out) {
    // A copy, so a frame action that changes the children cannot disturb the walk.
    const auto children = container.children();
    for (const auto& child : children) {
        if (auto clip = std::dynamic_pointer_cast<Clip>(child)) out.push_back({clip, clip->currentFrame(), false});
        if (auto inner = std::dynamic_pointer_cast<DisplayContainer>(child)) collect(*inner, out);
    }
}
} // namespace

PauseSet::Set PauseSet::getPauseSet(const DisplayContainer& container) {
    Set out;
    collect(container, out);
    return out;
}

void PauseSet::applyPauseSet(Set& set) {
    for (auto& e : set) {
        // A clip recorded at frame 5 and now at 6 is running, so it stops at 6; one still at 5 is
        // left alone but checked again next time.
        if (e.paused || e.clip->currentFrame() == e.frame) continue;
        e.clip->stop();
        e.paused = true;
    }
}

void PauseSet::restorePauseSet(Set& set) {
    for (auto& e : set) {
        if (!e.paused) continue;
        e.paused = false;
        e.clip->play();
    }
}

} // namespace nubo
