#include "nubo/platform/vector/GlSubBufferPresenter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nubo {

namespace {

// Whole words of a space-separated extension list.
bool listed(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

} // namespace

std::unique_ptr<GlSubBufferPresenter> GlSubBufferPresenter::open(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (!renderer || !SDL_RenderGetWindow(renderer) || SDL_GetRendererInfo(renderer, &info) != 0 ||
        std::strcmp(info.name, "opengl") != 0 || !SDL_GL_GetCurrentContext())
        return nullptr;
    using QueryContext = int (*)(void*, void*, int, int*);
    using QueryExtensions = const char* (*)(void*, int);
    using CurrentContext = void* (*)();
    const auto display = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    const auto drawable = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    const auto context = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    const auto query = reinterpret_cast<QueryContext>(SDL_GL_GetProcAddress("glXQueryContext"));
    const auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
    const auto copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    const auto size = reinterpret_cast<QueryDrawable>(SDL_GL_GetProcAddress("glXQueryDrawable"));
    // An EGL context (Wayland, or X11 forced to EGL) has no current GLX drawable.
    if (!display || !drawable || !context || !query || !extensions || !copy || !size || !display() || !drawable() ||
        !context())
        return nullptr;
    constexpr int kGlxScreen = 0x800C;
    int screen = 0;
    if (query(display(), context(), kGlxScreen, &screen) != 0) screen = 0;
    // The screen's list holds what the server and the driver both do.
    if (!listed(extensions(display(), screen), "GLX_MESA_copy_sub_buffer")) return nullptr;
    return std::make_unique<GlSubBufferPresenter>(renderer, copy, display, drawable, size);
}

GlSubBufferPresenter::GlSubBufferPresenter(SDL_Renderer* renderer, CopySubBuffer copy, CurrentDisplay display,
                                           CurrentDrawable drawable, QueryDrawable query)
    : renderer_(renderer), copy_(copy), display_(display), drawable_(drawable), query_(query) {}

SDL_Rect GlSubBufferPresenter::toWindowPixels(const SDL_Rect& r, const SDL_Rect& viewport, float sx, float sy,
                                              int out_w, int out_h) {
    // The viewport comes back in logical pixels, rounded down: one pixel more on each side
    // covers that and the renderer's own rounding. Copying a little more is harmless, the back
    // buffer holds a whole frame.
    const int x0 = std::max(0, static_cast<int>(std::floor((viewport.x + r.x) * sx)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor((viewport.y + r.y) * sy)) - 1);
    const int x1 = std::min(out_w, static_cast<int>(std::ceil((viewport.x + r.x + r.w) * sx)) + 1);
    const int y1 = std::min(out_h, static_cast<int>(std::ceil((viewport.y + r.y + r.h) * sy)) + 1);
    if (x1 <= x0 || y1 <= y0) return SDL_Rect{0, 0, 0, 0};
    return SDL_Rect{x0, out_h - y1, x1 - x0, y1 - y0};
}

bool GlSubBufferPresenter::present(const std::vector<SDL_Rect>& rects, bool whole) {
    // What is queued goes to the back buffer first.
    SDL_RenderFlush(renderer_);
    void* display = display_();
    const unsigned long drawable = drawable_();
    int ow = 0, oh = 0;
    const bool sized = SDL_GetRendererOutputSize(renderer_, &ow, &oh) == 0;
    // Asking the server is a round trip each time: only until a frame was copied at SDL's size.
    // While that size stays, the back buffer keeps it too (it changes only on a swap), so the
    // copies lie within it whatever the server's size does meanwhile.
    if (!sized || !settled_ || ow != settled_w_ || oh != settled_h_) {
        settled_ = false;
        unsigned int dw = 0, dh = 0;
        if (display && drawable) {
            constexpr int kGlxWidth = 0x801D, kGlxHeight = 0x801E;
            query_(display, drawable, kGlxWidth, &dw);
            query_(display, drawable, kGlxHeight, &dh);
        }
        const bool agreed = sized && dw == static_cast<unsigned int>(ow) && dh == static_cast<unsigned int>(oh);
        if (!agreed || dw != shown_w_ || dh != shown_h_) {
            // The back buffer keeps its old size until a swap, and copying past it is an X error
            // that ends the program.
            shown_w_ = dw;
            shown_h_ = dh;
            SDL_RenderPresent(renderer_);
            return false;
        }
        settled_ = true;
        settled_w_ = ow;
        settled_h_ = oh;
    }
    if (whole) {
        copy_(display, drawable, 0, 0, ow, oh);
        return true;
    }
    SDL_Rect vp{};
    float sx = 1, sy = 1;
    SDL_RenderGetViewport(renderer_, &vp);
    SDL_RenderGetScale(renderer_, &sx, &sy);
    for (const SDL_Rect& r : rects) {
        const SDL_Rect p = toWindowPixels(r, vp, sx, sy, ow, oh);
        if (p.w > 0 && p.h > 0) copy_(display, drawable, p.x, p.y, p.w, p.h);
    }
    return true;
}

} // namespace nubo
