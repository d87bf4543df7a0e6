#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // Puts a sheet off: its regions are known by name at once (the region table must be in the
    // store), its picture is decoded later, a slice at a time by loadAhead, or whole as soon as
    // one of its regions is asked for. A sheet whose file cannot be read or decoded is logged
    // and left out: its regions are then none, and the game goes on.
    static void deferSpriteSheet(const std::string& sheet, Resources& resources);
    // Decodes about `bytes` more of the sheets put off (0: all of them); true while some are left.
    static bool loadAhead(std::size_t bytes);
    // How many sheets are put off (or let go) and not made yet.
    static std::size_t deferredCount();
    // Lets the sheets' atlases go (their device copies go once nothing draws from them); their
    // regions come back as for a sheet put off, but are decoded ahead only after loadAllAhead.
    static void releaseSheets(const std::vector<std::string>& sheets);
    // Puts every sheet let go back in line for loadAhead.
    static void loadAllAhead();

    // None when no region bears the name. A name loaded twice gives the later sheet's region.
    static std::shared_ptr<nubo::GpuTexture> texture(const std::string& name);
    // Whether a region's sheet is made, without making it.
    static bool isMade(const std::string& name);
    static std::shared_ptr<nubo::GpuImage> image(const std::string& name, bool smoothing = true);

    // Removes and disposes what the layer shows, then shows scene (none leaves it empty).
    static void setScene(std::shared_ptr<nubo::GpuSprite> scene);

    static std::shared_ptr<nubo::GpuEngine> engine();
    // How many regions are known, and the bytes held by the atlas pixels.
    static std::size_t regionCount();
    static std::size_t textureBytes();

    // As loadSpriteSheet; with replace off, names already known keep their regions.
    static void makeSheet(const std::string& sheet, Resources& resources, bool replace);
};

} // namespace orvane
