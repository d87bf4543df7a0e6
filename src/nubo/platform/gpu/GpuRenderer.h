#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
union SDL_Event;

namespace nubo {

// Draws the GPU layer with an SDL_Renderer (not owned). Device textures are made from the kept
// bitmaps on first use and made again after the device reports it was lost or reset.
class GpuRenderer {
public:
    // `software_target`, when given, is the surface a software renderer draws into (ARGB8888,
    // opaque); translucent fills are then blended into it directly, much faster than SDL does.
    explicit GpuRenderer(SDL_Renderer* renderer, SDL_Surface* software_target = nullptr);
    ~GpuRenderer();
    GpuRenderer(const GpuRenderer&) = delete;
    GpuRenderer& operator=(const GpuRenderer&) = delete;

    // Draws the engine's root into its viewport, stage points spread over viewport pixels.
    void render(const GpuEngine& engine);
    // Draws the engine's root, first uploading one texture the engine asked to have ready.
    void render(GpuEngine& engine);
    // True when the opaque quads the engine draws before any other cover the whole
    // width x height target, so clearing the target first would be wasted.
    bool coversTarget(const GpuEngine& engine, int width, int height);
    // Until called again with null, only images that may touch `area` are drawn (a target
    // that keeps its pixels, drawn again where the frame changed).
    void setDrawArea(const SDL_Rect* area);
    // A window surface (RGB888) the software renderer draws into, or null. Opaque pixel-for-pixel
    // copies are then written into it row by row: SDL masks each pixel on that format change.
    void setCopyTarget(SDL_Surface* target);
    // Draws the engine's root again into the same frame (another area): no per-frame upkeep.
    void redraw(const GpuEngine& engine);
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
    // Quads of one colour drawn as filled rectangles, and quads drawn from a scaled copy.
    int fillsDrawn() const { return fills_; }
    int scaledCopiesDrawn() const { return scaled_draws_; }
    // Pixels of pixel-for-pixel copies drawn last frame, before clipping to the target.
    int copiedPixels() const { return copied_; }
    // Stretched copies made so far, and of those the ones made ahead for a prepared tree.
    int scaledCopiesMade() const { return scaled_made_; }
    int scaledCopiesMadeAhead() const { return scaled_made_ahead_; }
    // Bytes of stretched copies written last frame.
    std::size_t stretchedBytes() const { return made_bytes_; }
    // Bytes held by the stretched copies kept.
    std::size_t keptStretchedBytes() const { return scaled_bytes_; }

private:
    struct DeviceTexture {
        std::weak_ptr<const GpuTexture> owner;
        SDL_Texture* texture = nullptr;
        int alpha_mod = 255;
        int scale_mode = -1;
        int blend = -1;
        bool streaming = false;
        // Rows copied to the device so far; the texture is ready once all are.
        int rows_done = 0;
    };
    // A region stretched once to the size it is drawn at (software renderer), so that its
    // draws are plain blits instead of a stretch into a scratch image every frame.
    // On our own target the copy is our own pixels, blitted; elsewhere a renderer texture.
    struct ScaledCopy {
        std::weak_ptr<const GpuTexture> owner;
        SDL_Texture* texture = nullptr;
        SDL_Surface* surface = nullptr;
        std::unique_ptr<std::uint32_t[]> pixels;
        int h = 0;
        // Rows stretched so far; drawn only once all are.
        int rows_done = 0;
        int uses = 0;
        int last_frame = 0;
        int alpha_mod = 255;
        int blend = -1;
        std::size_t bytes = 0;
        // The region's id once the copy is finished.
        std::uint64_t region = 0;
        bool made() const { return texture || surface; }
        bool ready() const { return made() && rows_done >= h; }
    };
    struct ScaledKey {
        std::uint64_t region;
        int w, h;
        // SDL_RendererFlip bits: a mirrored draw has its own copy, mirrored once.
        int flip = 0;
        bool operator==(const ScaledKey&) const = default;
    };
    struct ScaledKeyHash {
        std::size_t operator()(const ScaledKey& k) const {
            return std::hash<std::uint64_t>()(k.region * 1000003u ^ (static_cast<std::uint64_t>(k.w) << 32) ^
                                              static_cast<std::uint64_t>(k.h) ^ (static_cast<std::uint64_t>(k.flip) << 30));
        }
    };

    void drawObject(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha);
    void drawImage(const GpuImage& image, const GpuMatrix& m, double alpha);
    // The device copy of a texture's root, made or finished now; with max_rows, at most that
    // many more rows are copied and the copy may stay unfinished.
    DeviceTexture* deviceTexture(const GpuTexture& texture, int max_rows = -1);
    // The stretched copy for a draw at w x h, mirrored as `flip` asks; `drawn` false when it is
    // asked for ahead of its draws.
    ScaledCopy* scaledCopy(const std::shared_ptr<GpuTexture>& texture, const SDL_Rect& src, int w, int h, int flip,
                           bool drawn = true, int max_rows = -1);
    // Stretches up to max_rows more rows of a copy (all, when negative); false on failure.
    bool stretchRows(ScaledCopy& sc, const GpuTexture& texture, const SDL_Rect& src, int w, int flip, int max_rows);
    void freeCopy(ScaledCopy& sc);
    // True when a stretched draw to r lies wholly outside our own target.
    bool offTarget(const SDL_Rect& r) const;
    // True when a stretched draw of this region at this size is a size passing by: no copy of
    // it is kept, and the region was drawn last frame at other sizes only (a zoom under way).
    bool passingSize(std::uint64_t region, int w, int h, int flip);
    // Stretches only the part of such a draw inside the target and blits it; false when it
    // cannot, so the draw goes through a copy.
    bool drawVisiblePart(const GpuTexture& texture, const SDL_Rect& src, const SDL_Rect& dst, int flip, int alpha,
                         bool blend);
    // True when a stretched draw of a region at its own size (mirrored, mostly) onto our target
    // is blended straight from the sheet's pixels a row at a time: a copy would hold the same
    // pixels again.
    bool mirroredInPlace(const GpuTexture& texture, const SDL_Rect& src, int w, int h) const;
    void drawMirrored(const GpuTexture& root, const SDL_Rect& src, const SDL_Rect& dst, int flip, int alpha, bool blend);
    // The copy a stretched draw of `image` through `m` uses: its key, the source rectangle and
    // the whole pixels it lands on, as drawImage places it. None when such a draw takes no copy
    // (pixel for pixel, one colour, turned, unsmoothed).
    struct CopyPlacement;
    std::optional<CopyPlacement> copyPlacement(const GpuImage& image, const GpuMatrix& m) const;
    // Makes the copies the engine's prepared trees will draw from, within a per-frame budget.
    void prepareAhead(GpuEngine& engine, std::size_t made_bytes);
    void dropExpired();
    void dropOneOff();
    // Lets the pixels of sheets drawn only from their stretched copies rest.
    void restDrawnFromCopies();
    void copyFinished(ScaledCopy& sc, const GpuTexture& region);
    void dropScaled();

    // Cuts from a pixel-for-pixel copy what the opaque pieces drawn after it hide; false when
    // nothing is left to draw.
    bool trimHidden(const GpuImage& image, SDL_Rect& src, SDL_Rect& dst);

    // Blits a rectangle of a root texture's kept pixels onto the software target.
    void blitKept(const GpuTexture& root, const SDL_Rect& src, const SDL_Rect& dst, int alpha, bool blend);
    // Copies src of an opaque texture to dst of the copy target, clipped; false when it cannot.
    bool copyOpaque(const GpuTexture& tex, DeviceTexture& dt, const SDL_Rect& src, const SDL_Rect& dst);
    // Blends one colour over a whole-pixel rectangle of the software target.
    void blendFill(const SDL_Rect& rect, std::uint32_t colour, int alpha);

    SDL_Renderer* renderer_;
    SDL_Surface* target_ = nullptr;
    SDL_Surface* copy_target_ = nullptr;
    std::unordered_map<std::uint64_t, DeviceTexture> textures_;
    // The sizes each region was drawn at through a copy, this frame and the one before.
    struct DrawnSizes {
        int frame = -1;
        std::vector<ScaledKey> now, before;
    };
    std::unordered_map<std::uint64_t, DrawnSizes> drawn_sizes_;
    // Scratch pixels for the visible part of a passing size, let go when unused a while.
    std::vector<std::uint32_t> scratch_;
    int scratch_frame_ = 0;
    // Surfaces over kept pixels blitted straight to the software target, by root texture.
    std::unordered_map<std::uint64_t, SDL_Surface*> kept_surfaces_;
    std::unordered_map<ScaledKey, ScaledCopy, ScaledKeyHash> scaled_;
    std::size_t scaled_bytes_ = 0;
    // Root textures of finished copies that may rest, by id: their pixel reads when last
    // looked at, and the frame those last changed.
    struct Unread {
        std::weak_ptr<const GpuTexture> root;
        std::uint64_t reads;
        int since;
        bool rested = false;
        bool woke = false;
        // finished_ when a region of it was last found without a copy.
        std::uint64_t lacking_at = ~std::uint64_t{0};
    };
    std::unordered_map<std::uint64_t, Unread> unread_;
    // How many finished copies each region has.
    std::unordered_map<std::uint64_t, int> copied_regions_;
    // Stretched copies finished so far, and the last frame one was.
    std::uint64_t finished_ = 0;
    int finished_frame_ = -1000;
    // Some copy has been drawn on a single frame so far.
    bool one_off_ = false;
    bool software_ = false;
    int fills_ = 0;
    int scaled_draws_ = 0;
    int scaled_made_ = 0;
    int scaled_made_ahead_ = 0;
    // Bytes of stretched copies made this frame.
    std::size_t made_bytes_ = 0;
    int copied_ = 0;
    bool recover_ = true;
    std::unordered_set<std::uint64_t> lost_;
    // The texture asked for ahead whose copy is under way.
    std::weak_ptr<const GpuTexture> preloading_;
    // The opaque pieces the next frame starts with, found by coversTarget, and how far the
    // drawing has come through them.
    struct Piece {
        const GpuImage* image;
        double x0, y0, x1, y1;
    };
    std::vector<Piece> leading_;
    std::size_t next_leading_ = 0;
    bool area_set_ = false;
    int area_x0_ = 0, area_y0_ = 0, area_x1_ = 0, area_y1_ = 0;
    int uploads_ = 0;
    int quads_ = 0;
    int frames_ = 0;
};

} // namespace nubo
