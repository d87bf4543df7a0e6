#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/gpu/GpuTexture.h"
#include "nubo/simple/ScreenFit.h"

namespace orvane {

class Resources;

// The one GPU layer of the game: launches the engine over the whole screen, keeps every region
// of every loaded sprite sheet in one flat table of named textures, and swaps the container it
// shows. Class-level throughout; there is one layer per process.
class GpuManager {
public:
    // Starts the layer (stage in nominal points over the full-screen viewport in pixels) and
    // calls andThen once its root exists.
    static void launch(const nubo::ScreenFit& screen, Resources& resources, const std::function<void()>& andThen);

    // Makes the atlas of the sheet from the bitmap data under sheet + image suffix and registers
    // each region of the table under the sheet's name. Throws std::runtime_error when either is
    // missing or the table is malformed; regions registered before the fault stay.
    static void loadSpriteSheet(const std::string& sheet, Resources& resources);

    // None when no region bears the name. A name loaded twice gives the later sheet's region.
    static std::shared_ptr<nubo::GpuTexture> texture(const std::string& name);
    static std::shared_ptr<nubo::GpuImage> image(const std::string& name, bool smoothing = true);

    // Removes and disposes what the layer shows, then shows scene (none leaves it empty).
    static void setScene(std::shared_ptr<nubo::GpuSprite> scene);

    static std::shared_ptr<nubo::GpuEngine> engine();
    // How many regions are known, and the bytes held by the atlas pixels.
    static std::size_t regionCount();
    static std::size_t textureBytes();
};

} // namespace orvane
