/*
 * Lays one picture over another and lets the player rub the upper one into view through a mask
 * bitmap. A dab does two separate things: it paints the brush into the mask, and it clears cells
 * in a grid laid over the viewport. Only the grid decides the game, which is won when its last
 * cell is cleared; how much the mask shows plays no part.
 */
#include "orvane/minigames/DigitalGame.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/simple/App.h"
#include "nubo/utils/BitmapUtils.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {

// Falls back to 1 without an app, and also for a scale that is zero, negative or not a number.
double displayScale() {
    const double s = nubo::App::sharedInstance() ? nubo::App::screen().display_scale_factor : 1;
    return s > 0 ? s : 1;
}

} // namespace

int DigitalGame::timeLimit(int difficulty) { return frames(difficulty, 270, 60); }

std::shared_ptr<nubo::Clip> DigitalGame::flatten(const char* symbol) const {
    auto art = nubo::ArtLibrary::shared().create(symbol);
    // Without its art the picture is left out; the grid still counts the rubbing.
    if (!art) return std::make_shared<nubo::Clip>();
    return nubo::BitmapUtils::toBitmap(art, displayScale());
}

void DigitalGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    MiniGame::begin(host, std::move(wavejob));
    sprite()->setPosition(stageWidth() / 2, stageHeight() / 2);

    // Both pictures are flattened once, so a frame of rubbing redraws no vector art.
    present_ = flatten("Digital_Present");
    sprite()->addChild(present_);
    future_ = flatten("Digital_Future");
    sprite()->addChild(future_);

    mask_bitmap_data_ = std::make_shared<nubo::BitmapData>(MASK_WIDTH, MASK_HEIGHT, true, 0);
    // Smoothed when scaled up, so the coarse mask shows soft edges rather than squares.
    mask_bitmap_ = std::make_shared<nubo::Bitmap>(mask_bitmap_data_, true);
    mask_bitmap_->setName("mask");
    mask_bitmap_->setScale(mask_scale);
    mask_bitmap_->setPosition(MASK_LEFT, MASK_TOP);
    mask_bitmap_->setVisible(false);
    future_->addChild(mask_bitmap_);
    // When its art is missing, future_ has no bitmap to mask.
    if (future_->bitmap()) future_->bitmap()->setMask(mask_bitmap_);

    if (auto instructions = nubo::ArtLibrary::shared().create("Digital_Instructions")) {
        instructions->setPosition(0, -130);
        sprite()->addChild(instructions);
    }

    // Two white discs in mask pixels: a soft wide one and a stronger small one on top.
    brush_ = std::make_shared<nubo::Shape>();
    auto& g = brush_->graphics();
    g.beginFill(0xFFFFFF, 0.5);
    // The radii are divided by mask_scale because the mask is shown that much larger, which makes
    // them 40 and 20 in the picture. Where the discs overlap, one dab covers 1 - 0.5 * 0.2 = 0.9.
    g.drawCircle(0, 0, 40.0 / mask_scale);
    g.endFill();
    g.beginFill(0xFFFFFF, 0.8);
    g.drawCircle(0, 0, 20.0 / mask_scale);
    g.endFill();

    // The area belongs to the mask bitmap, so touch positions are in mask pixels, as drawAt()
    // takes them.
    touch_area_ = addDisposable(nubo::TouchArea::rect(mask_bitmap_, {0, 0, double(MASK_WIDTH), double(MASK_HEIGHT)}));
    touch_area_->onTouch = [this](nubo::TouchArea& a) { onTouchBegin(a); };
    touch_area_->onDrag = [this](nubo::TouchArea& a) { onTouchMove(a); };

    grid_to_clear_.assign(grid_width * grid_height, true);
    grid_to_clear_count_ = grid_width * grid_height;
    beginTimer(timeLimit(difficulty()), [this] { onTimeout(); });
}

void DigitalGame::onTouchBegin(nubo::TouchArea& area) {
    // A dab may end the game and have the host let go of this node.
    auto self = shared_from_this();
    drawAt(area.touchPosition());
}

void DigitalGame::onTouchMove(nubo::TouchArea& area) {
    auto self = shared_from_this();
    const nubo::Point to = area.touchPosition();
    // Without an earlier position the length is 0 and a single dab is made.
    const nubo::Point from = area.lastTouchPosition().value_or(to);
    const double length = (to - from).length();
    if (length <= 0) {
        drawAt(to);
        return;
    }
    // Rounded up so that dabs lie at most DAB_STEP apart: a move 2.5 steps long gives 3 dabs, the
    // last of them exactly at the finger.
    const int steps = static_cast<int>(std::ceil(length / DAB_STEP));
    // A very fast move is dabbed only from where the finger was, to bound the work per move.
    const int dabs = std::min(steps, MAX_DABS_PER_MOVE);
    for (int i = 1; i <= dabs && !did_succeed_; ++i) drawAt(from + (to - from) * (double(i) / steps));
}

void DigitalGame::drawAt(nubo::Point p) {
    mask_bitmap_data_->draw(*brush_, nubo::Matrix::translation(static_cast<int>(p.x), static_cast<int>(p.y)), true);

    const nubo::Point screen = mask_bitmap_->localToGlobal(p);
    // Without an app or a viewport with a size, the dab still shows but clears nothing; the size
    // test also keeps the divisions below from a zero.
    if (!nubo::App::sharedInstance()) return;
    const auto& viewport = nubo::App::screen().viewport;
    if (!(viewport.width > 0) || !(viewport.height > 0)) return;
    const int column = static_cast<int>(grid_width * (screen.x / viewport.width));
    const int row = static_cast<int>(grid_height * (screen.y / viewport.height));
    // Clears the dab's cell and the eight around it. At the edges cellToClear() turns down those
    // that lie off the grid.
    for (int r = row - 1; r <= row + 1; ++r)
        for (int c = column - 1; c <= column + 1; ++c) clearGridAt(c, r);
}

bool DigitalGame::cellToClear(int column, int row) const {
    if (column < 0 || row < 0 || column >= grid_width || row >= grid_height) return false;
    return grid_to_clear_[static_cast<std::size_t>(row * grid_width + column)];
}

void DigitalGame::clearGridAt(int column, int row) {
    // A cell counts once however often it is rubbed, so the count equals the cells still set and
    // reaches 0 a single time.
    if (!cellToClear(column, row)) return;
    grid_to_clear_[static_cast<std::size_t>(row * grid_width + column)] = false;
    --grid_to_clear_count_;
    if (grid_to_clear_count_ > 0) return;
    did_succeed_ = true;
    succeedWith("Digital_Success", [this] {
        addDisposable(nubo::Sounds::sharedInstance().playSound("MG_digital_success_01", {}, 0.25));
    });
}

void DigitalGame::onTimeout() {
    // Ends the rubbing first, so that no cell can be cleared by touch once the time is up.
    touch_area_->dispose();
    if (did_succeed_) return;
    failWith("Digital_Fail", [this] {
        addDisposable(nubo::Sounds::sharedInstance().playSound("MG_digital_fail_02", {}, 1));
    });
}

} // namespace orvane
