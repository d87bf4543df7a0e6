#pragma once

#include <memory>
#include <vector>

struct SDL_Rect;
struct SDL_Renderer;

namespace nubo {

// Shows an OpenGL window's frame by copying parts of its back buffer to the screen
// (GLX_MESA_copy_sub_buffer) instead of swapping. The back buffer is then never handed over,
// so it keeps the last frame: the next one is drawn again and shown only where it changed.
// On a CPU rasteriser a swap costs a whole window of filled pixels every frame.
class GlSubBufferPresenter {
public:
    using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int w, int h);
    using CurrentDisplay = void* (*)();
    using CurrentDrawable = unsigned long (*)();
    using QueryDrawable = void (*)(void* display, unsigned long drawable, int attribute, unsigned int* value);

    // Null unless the renderer is SDL's OpenGL one drawing through GLX with the extension.
    static std::unique_ptr<GlSubBufferPresenter> open(SDL_Renderer* renderer);
    GlSubBufferPresenter(SDL_Renderer* renderer, CopySubBuffer copy, CurrentDisplay display, CurrentDrawable drawable,
                         QueryDrawable query);

    // Shows these picture rectangles (the renderer's logical pixels), or all of the window.
    // False when the window's size changed since the last frame shown, or SDL's idea of it is
    // not the X server's yet: that frame was swapped instead, as drivers take a new window size
    // only on a swap, and the back buffer they give next holds nothing, so the next frame must
    // be drawn whole. The server is asked only while SDL's size is new.
    bool present(const std::vector<SDL_Rect>& rects, bool whole);
    // A picture rectangle as window pixels from the lower left, as the copy takes them: the
    // renderer's viewport and scale applied (letterbox bars, high-DPI output), widened to whole
    // pixels and kept inside the out_w x out_h output. Empty (w or h 0) when it lies outside.
    static SDL_Rect toWindowPixels(const SDL_Rect& r, const SDL_Rect& viewport, float sx, float sy, int out_w, int out_h);

private:
    SDL_Renderer* renderer_;
    CopySubBuffer copy_;
    CurrentDisplay display_;
    CurrentDrawable drawable_;
    QueryDrawable query_;
    // The drawable's size when the last frame was shown.
    unsigned int shown_w_ = 0, shown_h_ = 0;
    // A frame was copied at this output size, the back buffer's as well.
    bool settled_ = false;
    int settled_w_ = 0, settled_h_ = 0;
};

} // namespace nubo
