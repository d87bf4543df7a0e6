#pragma once

#include <memory>

namespace nubo {

class Clip;
class DisplayObject;

// Flattens vector art into a picture that stands in its place.
class BitmapUtils {
public:
    // A new clip holding one smoothed bitmap (also its bitmap()) that shows `object` at the
    // place and size the object has at scale 1, with `scale` pixels per unit. The object is
    // consumed: it is moved into a private container and rescaled, so pass a fresh instance.
    // Throws std::invalid_argument for a null object or a scale that is not above 0.
    static std::shared_ptr<Clip> toBitmap(const std::shared_ptr<DisplayObject>& object, double scale = 1);
};

} // namespace nubo
