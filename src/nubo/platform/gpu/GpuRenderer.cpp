#include "nubo/platform/gpu/GpuRenderer.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {
constexpr double kEps = 1e-6;
constexpr double kRadToDeg = 57.29577951308232;

int toByte(double alpha) { return static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)); }
} // namespace

GpuRenderer::GpuRenderer(SDL_Renderer* renderer) : renderer_(renderer) {}

GpuRenderer::~GpuRenderer() {
    for (auto& [id, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
}

void GpuRenderer::render(const GpuEngine& engine) {
    if (!engine.root()) return;
    const GpuRect& vp = engine.viewport();
    const double sx = engine.stageWidth() > 0 ? vp.width / engine.stageWidth() : 1.0;
    const double sy = engine.stageHeight() > 0 ? vp.height / engine.stageHeight() : 1.0;
    render(*engine.root(), GpuMatrix{sx, 0, 0, sy, vp.x, vp.y});
}

void GpuRenderer::render(const GpuObject& root, const GpuMatrix& to_pixels, double alpha) {
    quads_ = 0;
    // Device copies of textures nobody holds any more are released now and then.
    if (++frames_ % 60 == 0) dropExpired();
    drawObject(root, to_pixels, alpha);
}

void GpuRenderer::drawObject(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha) {
    if (!obj.visible) return;
    const double alpha = parent_alpha * obj.alpha;
    if (alpha <= 0) return;
    const GpuMatrix m = parent * obj.localMatrix();
    if (auto* sprite = dynamic_cast<const GpuSprite*>(&obj)) {
        // Drawing runs no game code, so the list cannot change under the loop.
        for (const auto& child : sprite->children()) drawObject(*child, m, alpha);
    } else if (auto* image = dynamic_cast<const GpuImage*>(&obj)) {
        drawImage(*image, m, alpha);
    }
}

void GpuRenderer::drawImage(const GpuImage& image, const GpuMatrix& m, double alpha) {
    const auto& tex = image.texture();
    if (!tex) return;
    DeviceTexture* dt = deviceTexture(*tex);
    if (!dt) return;

    const GpuRect& r = tex->region();
    const double s = tex->scale();
    const int sx0 = static_cast<int>(std::lround(r.x * s)), sy0 = static_cast<int>(std::lround(r.y * s));
    const SDL_Rect src{sx0, sy0, static_cast<int>(std::lround((r.x + r.width) * s)) - sx0,
                       static_cast<int>(std::lround((r.y + r.height) * s)) - sy0};
    if (src.w <= 0 || src.h <= 0) return;

    const int scale_mode = image.smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    if (dt->scale_mode != scale_mode) {
        SDL_SetTextureScaleMode(dt->texture, static_cast<SDL_ScaleMode>(scale_mode));
        dt->scale_mode = scale_mode;
    }
    auto setAlpha = [dt](int a) {
        if (dt->alpha_mod != a) {
            SDL_SetTextureAlphaMod(dt->texture, static_cast<Uint8>(a));
            dt->alpha_mod = a;
        }
    };

    const double ox = tex->offsetX(), oy = tex->offsetY();
    const double rw = r.width, rh = r.height;
    ++quads_;

    if (std::fabs(m.b) < kEps && std::fabs(m.c) < kEps) {
        setAlpha(toByte(alpha));
        double x0 = m.mapX(ox, oy), y0 = m.mapY(ox, oy);
        double w = m.a * rw, h = m.d * rh;
        int flip = SDL_FLIP_NONE;
        if (w < 0) { x0 += w; w = -w; flip |= SDL_FLIP_HORIZONTAL; }
        if (h < 0) { y0 += h; h = -h; flip |= SDL_FLIP_VERTICAL; }
        if (flip == SDL_FLIP_NONE && std::fabs(w - src.w) < 0.01 && std::fabs(h - src.h) < 0.01) {
            // Pixel for pixel: whole-pixel placement keeps the renderer on its plain blit.
            const SDL_Rect dst{static_cast<int>(std::floor(x0 + 0.5)), static_cast<int>(std::floor(y0 + 0.5)), src.w,
                               src.h};
            SDL_RenderCopy(renderer_, dt->texture, &src, &dst);
            return;
        }
        const SDL_FRect dst{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                            static_cast<float>(h)};
        if (flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(renderer_, dt->texture, &src, &dst);
        else
            SDL_RenderCopyExF(renderer_, dt->texture, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }

    const double ux = std::hypot(m.a, m.b), uy = std::hypot(m.c, m.d);
    if (std::fabs(m.a * m.c + m.b * m.d) < kEps * (ux * uy + 1)) {
        // Rotation with a scale along the image's own axes: one rotated copy.
        setAlpha(toByte(alpha));
        const double det = m.a * m.d - m.b * m.c;
        const double cx = m.mapX(ox + rw / 2, oy + rh / 2), cy = m.mapY(ox + rw / 2, oy + rh / 2);
        const double w = ux * rw, h = uy * rh;
        const SDL_FRect dst{static_cast<float>(cx - w / 2), static_cast<float>(cy - h / 2), static_cast<float>(w),
                            static_cast<float>(h)};
        SDL_RenderCopyExF(renderer_, dt->texture, &src, &dst, std::atan2(m.b, m.a) * kRadToDeg, nullptr,
                          det < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }

    // A skewed quad (rotation inside a non-uniform scale): two textured triangles.
    setAlpha(255);
    const float tw = static_cast<float>(tex->pixelWidth()), th = static_cast<float>(tex->pixelHeight());
    const float u0 = src.x / tw, v0 = src.y / th, u1 = (src.x + src.w) / tw, v1 = (src.y + src.h) / th;
    const SDL_Color col{255, 255, 255, static_cast<Uint8>(toByte(alpha))};
    auto vertex = [&](double lx, double ly, float u, float v) {
        return SDL_Vertex{SDL_FPoint{static_cast<float>(m.mapX(lx, ly)), static_cast<float>(m.mapY(lx, ly))}, col,
                          SDL_FPoint{u, v}};
    };
    const SDL_Vertex verts[4] = {vertex(ox, oy, u0, v0), vertex(ox + rw, oy, u1, v0), vertex(ox, oy + rh, u0, v1),
                                 vertex(ox + rw, oy + rh, u1, v1)};
    const int indices[6] = {0, 1, 2, 2, 1, 3};
    SDL_RenderGeometry(renderer_, dt->texture, verts, 4, indices, 6);
}

GpuRenderer::DeviceTexture* GpuRenderer::deviceTexture(const GpuTexture& texture) {
    const GpuTexture& root = texture.root();
    auto it = textures_.find(root.id());
    if (it != textures_.end()) return it->second.texture ? &it->second : nullptr;
    if (lost_.count(root.id())) return nullptr;

    DeviceTexture dt;
    dt.owner = texture.rootShared();
    const int w = root.pixelWidth(), h = root.pixelHeight();
    if (w > 0 && h > 0) {
        dt.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!dt.texture) {
            logLine("gpu texture " + std::to_string(w) + "x" + std::to_string(h) + " failed: " + SDL_GetError());
        } else {
            SDL_UpdateTexture(dt.texture, nullptr, root.pixels().data(), w * 4);
            SDL_SetTextureBlendMode(dt.texture, SDL_BLENDMODE_BLEND);
            ++uploads_;
        }
    }
    // A failed texture is remembered as empty so it is not retried every frame.
    auto& slot = textures_[root.id()] = dt;
    return slot.texture ? &slot : nullptr;
}

void GpuRenderer::dropExpired() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

bool GpuRenderer::handleEvent(const SDL_Event& event) {
    if (event.type != SDL_RENDER_DEVICE_RESET && event.type != SDL_RENDER_TARGETS_RESET) return false;
    logLine(event.type == SDL_RENDER_DEVICE_RESET ? "gpu device reset" : "gpu targets reset");
    deviceReset();
    return true;
}

void GpuRenderer::deviceReset() {
    for (auto& [id, t] : textures_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        if (!recover_ && !t.owner.expired()) lost_.insert(id);
    }
    textures_.clear();
}

} // namespace nubo
