#pragma once

#include <memory>
#include <vector>

#include "nubo/platform/display/Point.h"
#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Bitmap;
class BitmapData;
class Clip;
class Shape;
class TouchArea;
}

namespace orvane {

// Digital: rub the picture of the present away, like a scratch card, to reveal the future.
// The reveal is painted into a coarse alpha mask over the future picture; progress is counted
// on a coarse grid over the whole screen, so a dab costs one tiny bitmap draw and nine cell
// look-ups whatever the screen size.
class DigitalGame : public MiniGame {
public:
    // Layout pixels per mask pixel, and the progress grid's cells across and down.
    static constexpr int mask_scale = 16;
    static constexpr int grid_width = 12;
    static constexpr int grid_height = 8;
    // The mask: 568 x 384 layout pixels in whole mask pixels, its top-left corner at MASK_LEFT,
    // MASK_TOP around the centre.
    static constexpr int MASK_WIDTH = 568 / mask_scale;
    static constexpr int MASK_HEIGHT = 384 / mask_scale;
    static constexpr double MASK_LEFT = -284;
    static constexpr double MASK_TOP = -192;
    // Brush steps along a drag, in mask pixels (20 layout pixels), and at most this many a move.
    static constexpr double DAB_STEP = 20.0 / mask_scale;
    static constexpr int MAX_DABS_PER_MOVE = 20;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

    static int timeLimit(int difficulty);

    // One dab at a point in mask pixels: the brush into the mask, and the grid cell under it
    // and its eight neighbours cleared.
    void drawAt(nubo::Point p);
    // Clears one cell if it is inside the grid and still to clear.
    void clearGridAt(int column, int row);

    bool cellToClear(int column, int row) const;
    int gridToClearCount() const { return grid_to_clear_count_; }
    bool didSucceed() const { return did_succeed_; }
    const std::shared_ptr<nubo::BitmapData>& maskBitmapData() const { return mask_bitmap_data_; }
    const std::shared_ptr<nubo::Bitmap>& maskBitmap() const { return mask_bitmap_; }
    const std::shared_ptr<nubo::Clip>& presentPicture() const { return present_; }
    const std::shared_ptr<nubo::Clip>& futurePicture() const { return future_; }
    const std::shared_ptr<nubo::TouchArea>& touchArea() const { return touch_area_; }

private:
    void onTouchBegin(nubo::TouchArea& area);
    void onTouchMove(nubo::TouchArea& area);
    void onTimeout();
    std::shared_ptr<nubo::Clip> flatten(const char* symbol) const;

    std::shared_ptr<nubo::Clip> present_;
    std::shared_ptr<nubo::Clip> future_;
    std::shared_ptr<nubo::BitmapData> mask_bitmap_data_;
    std::shared_ptr<nubo::Bitmap> mask_bitmap_;
    std::shared_ptr<nubo::Shape> brush_;
    std::vector<bool> grid_to_clear_;
    int grid_to_clear_count_ = 0;
    std::shared_ptr<nubo::TouchArea> touch_area_;
    bool did_succeed_ = false;
};

} // namespace orvane
