#pragma once

// Looks at one shown screen as a player would: whether every text field and touch rectangle lies
// on the visible stage and off the time bar's strip, whether text at 480 x 320 has ink enough to
// read, and whether the picture shows a black bar at an edge (a backdrop that does not bleed).
// Findings are plain sentences naming the screen, so one failed check says what to redraw.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/DisplayObject.h"
#include "nubo/platform/display/Rect.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/utils/TouchArea.h"

namespace testsupport {

class LayoutCheck {
public:
    static constexpr double MIN_INK_PX = 9;       // capital height of a line at 480 x 320
    static constexpr double TIME_BAR_UNITS = 15;  // the time bar's strip at the stage's left edge

    // `scale`: device pixels per stage unit.
    LayoutCheck(std::string where, int width, int height, double scale)
        : where_(std::move(where)), width_(width), height_(height), scale_(scale) {}

    // A mini game is up: nothing to read or touch may lie in the strip its time bar runs in.
    void expectTimeBar() { strip_right_ = TIME_BAR_UNITS * scale_; }
    // At 480 x 320 every line of text must have MIN_INK_PX of ink.
    void expectReadableText() { text_size_ = true; }

    // An instance that flies across the stage (the title's bird and its banner) is cut by the
    // edge on its way in and out by design; its subtree is not checked.
    void allowCrossing(std::string instance) { crossing_.push_back(std::move(instance)); }

    void checkTree(const nubo::DisplayObject& root) {
        walk(root, std::nullopt);
    }

    void checkTouchAreas() {
        for (const auto& shown : nubo::TouchArea::shownRects()) {
            nubo::Rect r = shown.surface;
            // An area over the whole design area is a "touch anywhere" catch: its overhang is harmless.
            if (coversDesignArea(r)) continue;
            for (const nubo::DisplayObject* o = shown.container.get(); o; o = o->parent())
                if (o->mask()) r = intersect(r, o->mask()->getBounds(nullptr));
            placed("touch area", r, "");
        }
    }

    // `pixel` gives straight ARGB of a device pixel. The time bar's strip is left out: its track
    // darkens whatever lies under it.
    void checkEdges(const std::function<std::uint32_t(int, int)>& pixel) {
        auto black = [&](int x, int y) { return (pixel(x, y) & 0xFFFFFF) == 0; };
        const int left = static_cast<int>(std::ceil(strip_right_));
        auto band = [&](bool rows, bool from_start) {
            const int lines = rows ? height_ : width_ - left;
            const int span = rows ? width_ - left : height_;
            int n = 0;
            for (; n < lines; ++n) {
                const int line = from_start ? n : lines - 1 - n;
                bool all = true;
                for (int i = 0; i < span && all; ++i) all = rows ? black(left + i, line) : black(left + line, i);
                if (!all) break;
            }
            return n;
        };
        const std::pair<const char*, int> edges[] = {{"top", band(true, true)},
                                                     {"bottom", band(true, false)},
                                                     {"left", band(false, true)},
                                                     {"right", band(false, false)}};
        for (const auto& [edge, n] : edges)
            if (n > 0) add(std::to_string(n) + " px black band at the " + edge + " edge");
    }

    // Every shown text against what is drawn behind it: `render` draws the tree (text hidden
    // for the purpose) and `pixel` reads it back. The mean colour behind the text's box must
    // give a contrast of at least 4.5:1 with the text's colour.
    void checkContrast(nubo::DisplayObject& root, const std::function<void()>& render,
                       const std::function<std::uint32_t(int, int)>& pixel) {
        std::vector<std::pair<nubo::TextField*, nubo::Rect>> texts;
        collectTexts(root, texts);
        for (auto& [t, r] : texts) t->setVisible(false);
        render();
        for (auto& [t, r] : texts) {
            t->setVisible(true);
            double lum = 0;
            int n = 0;
            for (int y = std::max(0, int(r.y)); y < std::min(height_, int(r.y + r.height)); ++y)
                for (int x = std::max(0, int(r.x)); x < std::min(width_, int(r.x + r.width)); ++x, ++n)
                    lum += luminance(pixel(x, y));
            if (n == 0) continue;
            const double a = luminance(t->color()), b = lum / n;
            const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
            if (ratio < 4.5) {
                std::ostringstream s;
                s.precision(2);
                s << std::fixed << "text \"" << t->text().substr(0, 24) << "\" has a contrast of " << ratio
                  << ":1 with what is behind it (needs 4.5:1)";
                add(s.str());
            }
        }
    }

    const std::vector<std::string>& findings() const { return findings_; }
    std::string report() const {
        std::string out;
        for (const auto& f : findings_) out += "  " + f + "\n";
        return out;
    }

    // Height of a capital H's ink over the size, for a face (measured once).
    static double capHeight(const std::string& font, bool bold) {
        static std::map<std::pair<std::string, bool>, double> cache;
        const auto key = std::make_pair(font, bold);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
        constexpr double size = 100;
        auto probe = std::make_shared<nubo::TextField>();
        probe->setFont(font);
        probe->setBold(bold);
        probe->setSize(size);
        probe->setBox(200, 200);
        probe->setText("H");
        nubo::CairoRenderer renderer(200, 200);
        renderer.render(*probe);
        int rows = 0;
        for (int y = 0; y < 200; ++y) {
            bool ink = false;
            for (int x = 0; x < 200 && !ink; ++x) ink = (renderer.pixel(x, y) >> 24) > 128;
            rows += ink;
        }
        return cache[key] = rows / size;
    }

private:
    static double luminance(std::uint32_t rgb) {
        auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(((rgb >> 16) & 0xFF) / 255.0) + 0.7152 * lin(((rgb >> 8) & 0xFF) / 255.0) +
               0.0722 * lin((rgb & 0xFF) / 255.0);
    }

    void collectTexts(nubo::DisplayObject& o, std::vector<std::pair<nubo::TextField*, nubo::Rect>>& out) {
        if (!o.visible() || o.alpha() < 0.01) return;
        if (auto* t = dynamic_cast<nubo::TextField*>(&o)) {
            std::string shown = t->text();
            std::erase_if(shown, [](unsigned char ch) { return std::isspace(ch); });
            // A drop shadow under a word is not read by itself.
            const std::string& n = t->name();
            if (shown.empty() || (n.size() >= 7 && n.ends_with("_shadow"))) return;
            const double g = nubo::TextField::kGutter;
            const double w = std::min(t->textWidth(), std::max(0.0, t->boxWidth() - 2 * g));
            const double h = std::min(t->textHeight(), std::max(0.0, t->boxHeight() - 2 * g));
            double x = g;
            if (t->align() == nubo::TextAlign::Center) x = (t->boxWidth() - w) / 2;
            if (t->align() == nubo::TextAlign::Right) x = t->boxWidth() - g - w;
            out.emplace_back(t, globalRect(*t, {x, g, w, h}));
            return;
        }
        if (auto* c = dynamic_cast<nubo::DisplayContainer*>(&o))
            for (const auto& child : c->children()) collectTexts(*child, out);
    }

    void add(const std::string& what) { findings_.push_back(where_ + ": " + what); }

    static std::string describe(const nubo::Rect& r) {
        std::ostringstream s;
        s << "(" << std::lround(r.x) << ", " << std::lround(r.y) << ", " << std::lround(r.width) << " x "
          << std::lround(r.height) << ")";
        return s.str();
    }

    static nubo::Rect intersect(const nubo::Rect& a, const nubo::Rect& b) {
        const double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const double x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
        return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
    }

    static nubo::Rect globalRect(const nubo::DisplayObject& o, const nubo::Rect& r) {
        const nubo::Point c[] = {o.localToGlobal({r.x, r.y}), o.localToGlobal({r.x + r.width, r.y}),
                                 o.localToGlobal({r.x, r.y + r.height}),
                                 o.localToGlobal({r.x + r.width, r.y + r.height})};
        double x0 = c[0].x, x1 = x0, y0 = c[0].y, y1 = y0;
        for (const auto& p : c) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // A thing to read or touch must be wholly on the stage (a pixel of slack for rounding) and
    // clear of the time bar's strip.
    bool coversDesignArea(const nubo::Rect& r) const {
        const double w = 480 * scale_, h = 320 * scale_;
        const double x = (width_ - w) / 2, y = (height_ - h) / 2;
        return r.x <= x + 1 && r.y <= y + 1 && r.x + r.width >= x + w - 1 && r.y + r.height >= y + h - 1;
    }

    // Wholly off the stage is not shown at all (a card waiting to slide in, a list scrolled away).
    void placed(const char* kind, const nubo::Rect& r, const std::string& label) {
        if (r.width <= 0 || r.height <= 0) return;
        constexpr double slack = 1;
        if (r.x >= width_ || r.y >= height_ || r.x + r.width <= 0 || r.y + r.height <= 0) return;
        const std::string name = std::string(kind) + (label.empty() ? "" : " \"" + label + "\"") + " " + describe(r);
        if (r.x < -slack || r.y < -slack || r.x + r.width > width_ + slack || r.y + r.height > height_ + slack)
            add(name + " lies outside the " + std::to_string(width_) + " x " + std::to_string(height_) + " stage");
        else if (strip_right_ > 0 && r.x < strip_right_ - slack)
            add(name + " lies under the time bar (x < " + std::to_string(std::lround(strip_right_)) + ")");
    }

    void walk(const nubo::DisplayObject& o, std::optional<nubo::Rect> clip) {
        if (!o.visible() || o.alpha() < 0.01) return;
        if (std::find(crossing_.begin(), crossing_.end(), o.name()) != crossing_.end()) return;
        // What a mask hides is not shown, so it cannot be cut off either.
        if (o.mask()) {
            const auto m = o.mask()->getBounds(nullptr);
            clip = clip ? intersect(*clip, m) : m;
        }
        if (auto* text = dynamic_cast<const nubo::TextField*>(&o)) {
            checkText(*text, clip);
            return;
        }
        if (auto* c = dynamic_cast<const nubo::DisplayContainer*>(&o))
            for (const auto& child : c->children()) walk(*child, clip);
    }

    void checkText(const nubo::TextField& t, const std::optional<nubo::Rect>& clip) {
        std::string shown = t.text();
        shown.erase(std::remove_if(shown.begin(), shown.end(), [](unsigned char ch) { return std::isspace(ch); }),
                    shown.end());
        if (shown.empty()) return;
        const double g = nubo::TextField::kGutter;
        const double w = std::min(t.textWidth(), std::max(0.0, t.boxWidth() - 2 * g));
        const double h = std::min(t.textHeight(), std::max(0.0, t.boxHeight() - 2 * g));
        double x = g;
        if (t.align() == nubo::TextAlign::Center) x = (t.boxWidth() - w) / 2;
        if (t.align() == nubo::TextAlign::Right) x = t.boxWidth() - g - w;
        nubo::Rect r = globalRect(t, {x, g, w, h});
        if (clip) {
            r = intersect(r, *clip);
            if (r.width <= 0 || r.height <= 0) return;
        }
        const std::string label = t.text().substr(0, 24);
        placed("text", r, label);
        // A line wider than its box (nothing wraps it) is cut off where the box ends.
        if (!(t.multiline() && t.wordWrap()) && t.textWidth() > t.boxWidth() - 2 * g + 0.5) {
            std::ostringstream s;
            s << "text \"" << label << "\" is " << std::lround(t.textWidth()) << " units wide in a box of "
              << std::lround(t.boxWidth() - 2 * g);
            add(s.str());
        }
        if (text_size_) {
            const auto a = t.localToGlobal({0, 0}), b = t.localToGlobal({0, 1});
            const double px_per_unit = std::hypot(b.x - a.x, b.y - a.y);
            const double ink = capHeight(t.font(), t.bold()) * t.size() * px_per_unit;
            if (ink < MIN_INK_PX - 0.05) {
                std::ostringstream s;
                s.precision(2);
                s << std::fixed << "text \"" << label << "\" has " << ink << " px of ink (size " << t.size()
                  << ", needs " << MIN_INK_PX << ")";
                add(s.str());
            }
        }
    }

    std::string where_;
    int width_, height_;
    double scale_;
    double strip_right_ = 0;
    bool text_size_ = false;
    std::vector<std::string> crossing_;
    std::vector<std::string> findings_;
};

} // namespace testsupport
