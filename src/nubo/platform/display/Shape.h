/*
 * Puts a vector drawing on the display list: the shape owns a Graphics, hands itself to it at
 * construction and lets it answer bounds and hit tests.
 */
#pragma once

#include "nubo/platform/display/DisplayObject.h"
#include "nubo/platform/display/Graphics.h"

namespace nubo {

// A display object that draws a vector Graphics.
class Shape : public DisplayObject {
public:
    Shape() : graphics_(this) {}

    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }

    Rect contentBounds() const override { return graphics_.bounds(); }
    bool hitTestContent(Point local) const override { return graphics_.hitTest(local); }

private:
    friend class Graphics;
    // Private, but open to Graphics through the friend line.
    void graphicsChanged() { markContentChanged(); }
    Graphics graphics_;
};

} // namespace nubo
