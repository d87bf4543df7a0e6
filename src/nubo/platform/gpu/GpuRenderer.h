#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"

struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace nubo {

// Draws the GPU layer with an SDL_Renderer (not owned). Device textures are made from the kept
// bitmaps on first use and made again after the device reports it was lost or reset.
class GpuRenderer {
public:
    explicit GpuRenderer(SDL_Renderer* renderer);
    ~GpuRenderer();
    GpuRenderer(const GpuRenderer&) = delete;
    GpuRenderer& operator=(const GpuRenderer&) = delete;

    // Draws the engine's root into its viewport, stage points spread over viewport pixels.
    void render(const GpuEngine& engine);
    // Draws a tree with an explicit stage-to-pixel transform.
    void render(const GpuObject& root, const GpuMatrix& to_pixels, double alpha = 1.0);

    // Looks at one SDL event; true when it was a device or target reset that was handled.
    bool handleEvent(const SDL_Event& event);
    // Forgets every device texture; they are rebuilt from the bitmaps on their next draw.
    void deviceReset();
    // With recovery off, textures lost with the device stay lost until the layer reloads them.
    void setRecoverLostContext(bool on) { recover_ = on; }

    // How many device textures were made so far; tests watch recovery through it.
    int textureUploads() const { return uploads_; }
    int quadsDrawn() const { return quads_; }

private:
    struct DeviceTexture {
        std::weak_ptr<const GpuTexture> owner;
        SDL_Texture* texture = nullptr;
        int alpha_mod = 255;
        int scale_mode = -1;
    };

    void drawObject(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha);
    void drawImage(const GpuImage& image, const GpuMatrix& m, double alpha);
    DeviceTexture* deviceTexture(const GpuTexture& texture);
    void dropExpired();

    SDL_Renderer* renderer_;
    std::unordered_map<std::uint64_t, DeviceTexture> textures_;
    bool recover_ = true;
    std::unordered_set<std::uint64_t> lost_;
    int uploads_ = 0;
    int quads_ = 0;
    int frames_ = 0;
};

} // namespace nubo
