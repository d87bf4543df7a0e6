#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "nubo/platform/gpu/GpuDamage.h"
#include "nubo/platform/gpu/GpuRenderer.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/vector/ChangedTiles.h"
#include "nubo/platform/vector/GlSubBufferPresenter.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
union SDL_Event;

namespace nubo {

// Puts one frame together: the GPU layer first, the vector layer over it. On a software
// target (headless, or a software window) the vector pixels are composited with Cairo straight
// into the target surface, since SDL's software renderer cannot blend premultiplied pixels.
// Elsewhere the vector layer goes through one streaming texture, uploaded only when it changed.
// A target whose pixels stay from frame to frame (our own surface, a software window) is drawn
// again only where the frame changed. A window whose renderer draws on the CPU anyway (OpenGL
// on a software rasteriser) gets the frame put together on our own surface, as headless, and
// only the rectangles that changed copied to it, unblended.
class FrameComposer {
public:
    // Headless: draws into a surface of its own (ARGB8888, width x height).
    FrameComposer(int width, int height);
    // A window's renderer (not owned); the picture is width x height logical pixels. With
    // `compose_on_cpu` the frame is made on our own surface and sent to the window in copies.
    FrameComposer(SDL_Renderer* renderer, int width, int height, bool compose_on_cpu = false);
    ~FrameComposer();
    FrameComposer(const FrameComposer&) = delete;
    FrameComposer& operator=(const FrameComposer&) = delete;

    // Draws the GPU layer (when launched and started) and the client's vector layer.
    void compose(RuntimeClient* client);
    // Device or target reset: every texture is made again on the next frame.
    bool handleEvent(const SDL_Event& event);
    // Writes the composed picture (software target only). Empty string on success.
    std::string savePng(const std::string& path) const;

    GpuRenderer& gpu() { return *gpu_; }
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Surface* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int uploads() const { return uploads_; }
    // On a target that keeps its pixels between frames, each frame redraws only what changed.
    // On by default for our own surface, for a software renderer drawing into a window, and
    // for an OpenGL window whose back buffer can be shown in parts.
    void setTargetKeepsPixels(bool on);
    bool targetKeepsPixels() const { return keeps_pixels_; }
    // The surface a software renderer without a window draws into; the vector layer is then
    // composited straight into it, as headless. A software window's own surface is found alone.
    void setSoftwareTarget(SDL_Surface* target) { software_target_ = target; }
    // The next frame is drawn whole (the window was uncovered, its pixels were replaced).
    void redrawAll() { redraw_all_ = true; }
    // Last frame: drawn whole, or only in these rectangles (none: nothing changed). Composed on
    // the CPU for a window, the rectangles the window was shown in.
    bool drewWholeFrame() const { return drew_whole_; }
    const std::vector<SDL_Rect>& drawnRects() const { return drawn_; }
    // Shows the last frame by copying what was drawn from a kept back buffer; false when the
    // window is shown some other way.
    bool presentKept();
    // Vector layer pixels sent to the window's texture so far.
    std::size_t uploadedPixels() const { return uploaded_pixels_; }
    // Vector layer pixels laid over the last frame.
    std::size_t laidPixels() const { return laid_pixels_; }

private:
    // Draws the frame on the window or on our own surface, only where it changed when the
    // target keeps its pixels.
    void composeOnWindow(RuntimeClient* client, GpuEngine* engine);
    // Finds what changed of the layer, adds those rectangles and, unless the layer goes
    // straight into the target, sends them to the window's texture.
    void uploadVector(const VectorFrame& v, std::vector<SDL_Rect>& sent, bool to_texture);
    // The software renderer's target when Cairo can composite into it (32-bit RGB), else null.
    SDL_Surface* directTarget() const;
    // Composites the layer's painted parts that meet `clip` (null: all) into `target`.
    void compositeVector(const VectorFrame& v, SDL_Surface* target, const SDL_Rect* clip);
    // Lays the painted runs of the layer that meet `clip` (null: all of them).
    void layVector(const SDL_Rect* clip);
    void makeVectorTexture();
    // Our own surface and a software renderer over it; false when either cannot be made.
    bool openSurface();
    void makeFrameTexture();
    // Sends what changed of our own surface to the window's back buffer.
    void showOnWindow();
    bool pictureFillsOutput() const;
    // Per band of kBandRows rows, the smallest rectangle holding what differs from last_.
    std::vector<SDL_Rect> changedRects(const VectorFrame& v) const;
    // The blocks whose digest differs from the one kept (all: every block, digests renewed),
    // as rectangles; the digests are brought up to date.
    std::vector<SDL_Rect> changedBlocks(const VectorFrame& v, bool all);
    // Columns of row y that may differ between the last uploaded layer and v.
    std::pair<int, int> compareSpan(const VectorFrame& v, int y) const;
    // Columns [first, last) of row y that may hold painted pixels in the last uploaded layer.
    std::pair<int, int> paintedSpan(int y) const;
    // Finds the painted runs of each band of rows from y0 to y1 in the uploaded layer.
    void measureBands(int y0, int y1);

    int width_;
    int height_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool owns_renderer_ = false;
    SDL_Texture* vector_texture_ = nullptr;
    bool premultiplied_blend_ = false;
    std::unique_ptr<GpuRenderer> gpu_;
    int uploads_ = 0;
    std::size_t uploaded_pixels_ = 0;
    bool force_upload_ = true;
    // The vector layer as last uploaded, to find what changed (only for a texture).
    std::vector<std::uint32_t> last_;
    // Straight into the target: a digest of each block of the last layer instead.
    static constexpr int kDigestTile = 16;
    std::vector<std::uint64_t> block_digests_;
    std::vector<std::uint64_t> digests_;
    // Per band of kBandRows rows: runs of columns [first, last) holding painted pixels, split
    // where at least kMinGap clear columns lie between.
    static constexpr int kBandRows = 32;
    static constexpr int kMinGap = 16;
    std::vector<std::vector<std::pair<int, int>>> bands_;
    std::size_t laid_pixels_ = 0;
    // The painted columns the last uploaded layer reported per band of rows, if it did.
    std::vector<std::pair<int, int>> last_bands_;
    int last_band_rows_ = 0;
    bool keeps_pixels_ = false;
    bool software_window_ = false;
    SDL_Surface* software_target_ = nullptr;
    // The layer went straight into the target last frame (the texture is then behind).
    bool direct_ = false;
    bool had_layer_ = false;
    bool redraw_all_ = true;
    bool drew_whole_ = true;
    std::vector<SDL_Rect> drawn_;
    GpuDamage gpu_damage_;
    std::unique_ptr<GlSubBufferPresenter> kept_;
    // Composing on the CPU: the window's renderer, and its texture holding our surface's pixels
    // as last sent (behind when just made).
    SDL_Renderer* window_ = nullptr;
    SDL_Texture* frame_texture_ = nullptr;
    bool texture_behind_ = true;
    ChangedTiles shown_;
    std::vector<std::uint32_t> frame_rows_;
};

} // namespace nubo
