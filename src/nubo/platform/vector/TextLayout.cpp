/*
 * Builds the finished layout value and derives its overall width from its lines.
 */
#include "nubo/platform/vector/TextLayout.h"

#include <algorithm>
#include <utility>

namespace nubo {

TextLayout::TextLayout(const void* engine, std::vector<Line> lines, double height, Caret caret,
                       std::shared_ptr<const void> drawing)
    : engine_(engine), lines_(std::move(lines)), height_(height), caret_(caret), drawing_(std::move(drawing)) {
    // Reads the member, since the parameter was moved from.
    for (const Line& l : lines_) width_ = std::max(width_, l.width);
}

} // namespace nubo
