/*
 * Chooses a display scale for a screen and derives the layout size and asset resolution from it.
 * forStage reads the size, zero without a stage, and leaves the choice to forSize.
 */
#include "nubo/simple/ScreenFit.h"

#include <cmath>

#include "nubo/platform/display/Stage.h"

namespace nubo {

ScreenFit ScreenFit::forSize(double w, double h, int nominal_width, int nominal_height,
                             std::optional<std::vector<double>> candidates) {
    ScreenFit fit;
    fit.viewport = {0, 0, w, h};
    if (nominal_width <= 0 || nominal_height <= 0) return fit;

    bool implicit = false;
    if (!candidates) {
        const double rw = w / nominal_width;
        const double rh = h / nominal_height;
        candidates = std::vector<double>{rw < rh ? rw : rh};
        implicit = true;
    }
    // The last candidate that fits wins, so lists should ascend. With 1, 1.5, 2, 4 and a nominal
    // 480 by 270, a 1366 by 768 screen takes 2, giving 683 by 384 points and asset scale 2. If
    // none fits, the scale stays 1 and the nominal size 0.
    for (double s : *candidates) {
        // The implicit candidate fits by construction, whatever rounding says.
        const bool fits = implicit || (s * nominal_width <= w && s * nominal_height <= h);
        if (!fits || s <= 0) continue;
        fit.display_scale_factor = s;
        // The small allowance keeps w / (w / n) from flooring to n - 1.
        fit.nominal_stage_width = static_cast<int>(std::floor(w / s + 1e-9));
        fit.nominal_stage_height = static_cast<int>(std::floor(h / s + 1e-9));
        while (s > fit.asset_scale_factor && fit.asset_scale_factor < 4) fit.asset_scale_factor *= 2;
    }
    return fit;
}

ScreenFit ScreenFit::forStage(const std::shared_ptr<Stage>& stage, bool use_full_screen, int nominal_width,
                              int nominal_height, std::optional<std::vector<double>> candidates) {
    double w = 0, h = 0;
    if (stage) {
        w = use_full_screen ? stage->fullScreenWidth() : stage->pixelWidth();
        h = use_full_screen ? stage->fullScreenHeight() : stage->pixelHeight();
    }
    ScreenFit fit = forSize(w, h, nominal_width, nominal_height, std::move(candidates));
    fit.stage = stage;
    return fit;
}

double ScreenFit::align(double value) const {
    // At scale 1.5, 3.5 becomes 5.25 pixels, snaps to 5 and returns as 3.33.
    return std::floor(value * display_scale_factor + 0.5) / display_scale_factor;
}

} // namespace nubo
