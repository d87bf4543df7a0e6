#pragma once

#include <string>

namespace nubo {

class GpuSprite;

// An affine transform (x' = a x + c y + tx, y' = b x + d y + ty).
struct GpuMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // This transform applied after `inner`.
    GpuMatrix operator*(const GpuMatrix& inner) const {
        return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
                b * inner.c + d * inner.d, a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    double mapX(double x, double y) const { return a * x + c * y + tx; }
    double mapY(double x, double y) const { return b * x + d * y + ty; }
};

// Common state of everything on the GPU layer: placement in the parent's coordinates (points),
// scale (a negative scale mirrors), rotation in radians (clockwise on screen), alpha, visibility.
class GpuObject {
public:
    virtual ~GpuObject() = default;
    GpuObject(const GpuObject&) = delete;
    GpuObject& operator=(const GpuObject&) = delete;

    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;
    double rotation = 0;
    double alpha = 1;
    bool visible = true;
    std::string name;

    void setScale(double s) { scaleX = scaleY = s; }
    // Horizontal mirroring keeps the size and flips the sign of scaleX.
    bool mirrored() const { return scaleX < 0; }
    void setMirrored(bool on);

    GpuSprite* parent() const { return parent_; }
    void removeFromParent();
    // Releases what the object holds; a container disposes its children.
    virtual void dispose() {}

    GpuMatrix localMatrix() const;
    // From this object's coordinates to the engine's stage (points).
    GpuMatrix stageMatrix() const;

protected:
    GpuObject() = default;

private:
    friend class GpuSprite;
    GpuSprite* parent_ = nullptr;
};

} // namespace nubo
