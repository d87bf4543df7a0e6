#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace nubo {

class Stage;

// How the nominal layout fits the device screen: the display scale every scene is drawn
// at, the resolution of the bitmap assets, and the layout size in nominal points.
class ScreenFit {
public:
    struct Viewport {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    // Fits the screen of the stage: its full-screen size (from the host) when asked, else its
    // current size. Without candidates, the single largest scale that fits is used.
    static ScreenFit forStage(const std::shared_ptr<Stage>& stage, bool use_full_screen, int nominal_width,
                              int nominal_height, std::optional<std::vector<double>> candidates = std::nullopt);
    // The same from a screen size in device pixels.
    static ScreenFit forSize(double width, double height, int nominal_width, int nominal_height,
                             std::optional<std::vector<double>> candidates = std::nullopt);

    // Snaps a nominal coordinate to the device pixel grid.
    double align(double value) const;

    std::shared_ptr<Stage> stage;
    int asset_scale_factor = 1;
    double display_scale_factor = 1;
    int nominal_stage_width = 0;
    int nominal_stage_height = 0;
    Viewport viewport;
};

} // namespace nubo
