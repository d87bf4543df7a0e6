/*
 * Holds the frame numbers that make up the people's animations and writes them out as JSON. Short
 * run notations are expanded into one entry per game frame when all() is first called, and the
 * character rig reads the same table to learn how many drawings it needs.
 */
#include "AnimationTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>

namespace bake {

namespace {

// Runs of (frame, count), as the table is written down.
std::vector<int> runs(std::initializer_list<std::pair<int, int>> parts)
{
    std::vector<int> out;
    // A pair repeats its frame: {1, 3}, {2, 2} becomes 1, 1, 1, 2, 2.
    for (auto [frame, count] : parts) out.insert(out.end(), static_cast<size_t>(count), frame);
    return out;
}

// Plays frames 1 to frames once, holding each for hold entries: each(8, 2) is 1, 1, 2, 2 up to 8,
// 8, which makes 16.
std::vector<int> each(int frames, int hold)
{
    std::vector<int> out;
    for (int f = 1; f <= frames; ++f) out.insert(out.end(), static_cast<size_t>(hold), f);
    return out;
}

} // namespace

const std::vector<AnimationTable::Animation>& AnimationTable::all()
{
    // Within a row, legs and body have equal lengths, though their frame numbers differ: both
    // Idle01 lists hold 26 entries and both Idle02 lists 44.
    static const std::vector<Animation> table = {
        {"Walk", each(8, 2), each(8, 2)},
        {"Happy", each(10, 1), each(10, 1)},
        {"Sad", each(8, 3), each(8, 3)},
        {"Idle01", runs({{1, 26}}), runs({{1, 3}, {2, 3}, {3, 14}, {2, 3}, {1, 3}})},
        {"Idle02",
         runs({{1, 12}, {2, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 5}, {1, 9}}),
         runs({{1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 24}, {5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 1}})},
    };
    return table;
}

// The maximum is dereferenced directly, so the list must not be empty.
int AnimationTable::legsFrames(const Animation& a) { return *std::max_element(a.legs.begin(), a.legs.end()); }
int AnimationTable::bodyFrames(const Animation& a) { return *std::max_element(a.body.begin(), a.body.end()); }

std::string AnimationTable::json()
{
    // The ordered type keeps keys in table order, so the text is the same on every run.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& a : all()) {
        out[a.name + "_legs"] = a.legs;
        out[a.name + "_body"] = a.body;
    }
    return out.dump() + "\n";
}

} // namespace bake
