#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace nubo {

// Text as a text engine laid it out: where each line sits, in display units from the layout's
// top-left corner, and the engine's own drawing data. Copies share that data; a layout is
// drawn only by the engine that made it (TextEngine::draw).
class TextLayout {
public:
    struct Line {
        double x = 0;       // left edge after alignment
        double top = 0;
        double width = 0;   // logical width (without the space a wrap broke at)
        double height = 0;  // ascent + descent
        double baseline = 0;
        // The line's bytes of the laid-out text: the space a wrap broke at included, the line
        // break itself not.
        std::size_t start = 0;
        std::size_t length = 0;
    };
    // The caret after the last character.
    struct Caret {
        double x = 0;
        double y = 0;
        double height = 0;
    };

    TextLayout() = default;
    TextLayout(const void* engine, std::vector<Line> lines, double height, Caret caret,
               std::shared_ptr<const void> drawing);

    // False for a default-made layout (nothing to draw).
    bool valid() const { return engine_ != nullptr; }
    // At least one line, also for empty text.
    const std::vector<Line>& lines() const { return lines_; }
    // The widest line's logical width.
    double width() const { return width_; }
    // Logical height of all lines.
    double height() const { return height_; }
    const Caret& caret() const { return caret_; }

    const void* engine() const { return engine_; }
    const void* drawing() const { return drawing_.get(); }

private:
    const void* engine_ = nullptr;
    std::vector<Line> lines_;
    double width_ = 0;
    double height_ = 0;
    Caret caret_;
    std::shared_ptr<const void> drawing_;
};

} // namespace nubo
