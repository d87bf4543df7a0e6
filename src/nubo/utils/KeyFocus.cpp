/*
 * Moves a keyboard focus among the buttons that Button::focusable() reports for a bus and draws a
 * ring round the chosen one. The focus is a plain pointer, so key() and update() look it up in a
 * fresh list before reading through it. The ring's visibility is part of the state: while it is
 * hidden, a navigation key only brings it up and Return and Space are passed on. hide() keeps the
 * focused button, so the ring can come back in the same place.
 */
#include "nubo/utils/KeyFocus.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "nubo/platform/display/Shape.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/utils/Button.h"

namespace nubo {

namespace {

Point centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// Reading order: rows top to bottom (centres within 8 pixels count as one row), then left to right.
bool readsBefore(Button* a, Button* b) {
    const Point pa = centre(a->stageBounds());
    const Point pb = centre(b->stageBounds());
    // Centres at y 100 and 106 share a row, so x decides; at 100 and 110 the upper one comes
    // first.
    if (std::abs(pa.y - pb.y) > 8) return pa.y < pb.y;
    return pa.x < pb.x;
}

} // namespace

KeyFocus::KeyFocus() : ring_(std::make_shared<Shape>()) { ring_->setVisible(false); }
KeyFocus::~KeyFocus() = default;

bool KeyFocus::stillFocusable(const EventDispatch* bus) const {
    if (!focused_) return false;
    const auto all = Button::focusable(bus);
    // Compares addresses only, so a button that has been destroyed is not read through.
    return std::find(all.begin(), all.end(), focused_) != all.end();
}

bool KeyFocus::key(int code, const EventDispatch* bus, const Press& press) {
    const bool nav = code == KeyCode::TAB || code == KeyCode::BACK_TAB || code == KeyCode::LEFT ||
                     code == KeyCode::RIGHT || code == KeyCode::UP || code == KeyCode::DOWN;
    const bool activate = code == KeyCode::ENTER || code == KeyCode::SPACE;
    if (!nav && !activate) return false;
    if (!stillFocusable(bus)) focused_ = nullptr;
    auto all = Button::focusable(bus);
    if (all.empty()) return false;
    // Buttons that tie in the ordering keep their making order.
    std::stable_sort(all.begin(), all.end(), readsBefore);

    if (activate) {
        // With nothing focused yet, Return and Space are left to whoever else wants them.
        if (!focused_ || !ring_->visible()) return false;
        if (press) press(centre(focused_->stageBounds()));
        return true;
    }
    if (!focused_ || !ring_->visible()) {
        // The first key shows where the focus is before it moves anything.
        if (!focused_) focused_ = code == KeyCode::BACK_TAB ? all.back() : all.front();
        drawRing();
        return true;
    }
    // Always found: a focus missing from the list was cleared above, and a null one has returned
    // by now.
    const auto at = std::find(all.begin(), all.end(), focused_) - all.begin();
    const auto n = static_cast<std::ptrdiff_t>(all.size());
    if (code == KeyCode::TAB) {
        focused_ = all[(at + 1) % n];
    } else if (code == KeyCode::BACK_TAB) {
        // Adding n keeps the value from going negative: with three buttons, stepping back from 0
        // gives (0 + 3 - 1) % 3 = 2.
        focused_ = all[(at + n - 1) % n];
    } else {
        // The nearest button that way, distance across the way counting double.
        const Point from = centre(focused_->stageBounds());
        Button* best = nullptr;
        double best_cost = std::numeric_limits<double>::infinity();
        for (Button* b : all) {
            if (b == focused_) continue;
            const Point to = centre(b->stageBounds());
            const double dx = to.x - from.x;
            const double dy = to.y - from.y;
            double along = 0, across = 0;
            if (code == KeyCode::LEFT) along = -dx, across = dy;
            if (code == KeyCode::RIGHT) along = dx, across = dy;
            if (code == KeyCode::UP) along = -dy, across = dx;
            if (code == KeyCode::DOWN) along = dy, across = dx;
            // Drops buttons behind, and those level with this one along the pressed direction to
            // within a pixel.
            if (along <= 1) continue;
            // For the right key, a button 100 across and 30 down costs 160 and loses to a level
            // one 140 away.
            const double cost = along + 2 * std::abs(across);
            // Strictly less, so on equal cost the one earlier in reading order wins.
            if (cost < best_cost) best_cost = cost, best = b;
        }
        // With nothing that way the focus stays, and the key still counts as used.
        if (best) focused_ = best;
    }
    drawRing();
    return true;
}

void KeyFocus::drawRing() {
    if (!focused_) {
        hide();
        return;
    }
    const Rect r = focused_->stageBounds();
    ring_->setVisible(true);
    // update() may come here often, so the shape is rebuilt only when the bounds change.
    if (r == drawn_) return;
    drawn_ = r;
    // Two strokes, dark over light, so it shows on any backdrop.
    const double pad = std::max(3.0, r.height * 0.08);
    // Half the shorter side of the padded outline: 200 by 100 with a pad of 8 gives 58, half of
    // 116.
    const double radius = std::min(r.width, r.height) * 0.5 + pad;
    auto& g = ring_->graphics();
    g.clear();
    g.lineStyle(pad + 2, 0xFFF8EC, 0.95);
    g.drawRoundRect(r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad, radius, radius);
    g.lineStyle(std::max(2.0, pad * 0.6), 0xF4A261, 1);
    g.drawRoundRect(r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad, radius, radius);
}

void KeyFocus::update(const EventDispatch* bus) {
    if (!ring_->visible()) return;
    if (!stillFocusable(bus)) {
        focused_ = nullptr;
        hide();
        return;
    }
    drawRing();
}

void KeyFocus::hide() {
    ring_->setVisible(false);
    // Forgets the drawn bounds, so the next drawRing() draws afresh.
    drawn_ = {};
}

} // namespace nubo
