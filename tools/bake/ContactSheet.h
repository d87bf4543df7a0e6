#pragma once

#include <filesystem>

namespace bake {

// Review pictures made from the baked files the way the game would place them: every person
// frame, the town field with desks and a queue, the title scene with walkers.
class ContactSheet {
public:
    // Reads game/ (sheets at the given suffix scale) and writes people.png, field.png, title.png.
    static void write(const std::filesystem::path& game, const std::filesystem::path& out, int scale);
};

} // namespace bake
