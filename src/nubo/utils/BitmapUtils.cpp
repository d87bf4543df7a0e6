/*
 * Draws a display object into a bitmap at a chosen scale and returns it in a clip that shrinks it
 * back by the same factor. The object itself is modified: it is put into a temporary holder and
 * keeps the new scale and position afterwards.
 */
#include "nubo/utils/BitmapUtils.h"

#include <cmath>
#include <stdexcept>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"

namespace nubo {

std::shared_ptr<Clip> BitmapUtils::toBitmap(const std::shared_ptr<DisplayObject>& object, double scale) {
    if (!object) throw std::invalid_argument("BitmapUtils.toBitmap: no display object");
    // Written as a negated test so that NaN is rejected too.
    if (!(scale > 0) || !std::isfinite(scale))
        throw std::invalid_argument("BitmapUtils.toBitmap: scale must be above 0");

    auto holder = std::make_shared<DisplayContainer>();
    holder->addChild(object);
    object->setScaleX(scale);
    object->setScaleY(scale);
    const Rect bounds = holder->getBounds(holder.get());
    const double left = bounds.isEmpty() ? 0 : bounds.x;
    const double top = bounds.isEmpty() ? 0 : bounds.y;
    // Shifts the content so its top left corner lands on pixel 0, 0. At scale 2 with bounds
    // starting at -10, the object moves right by 10 and the bitmap is later placed at -5.
    object->setPosition(object->x() - left, object->y() - top);

    // The cast cuts off fractions: a width of 40.5 gives 40 pixels.
    const int width = bounds.isEmpty() ? 0 : static_cast<int>(bounds.width);
    const int height = bounds.isEmpty() ? 0 : static_cast<int>(bounds.height);
    auto data = std::make_shared<BitmapData>(width, height, true, 0);
    if (width > 0 && height > 0) data->draw(*holder, Matrix{}, true);

    auto bitmap = std::make_shared<Bitmap>(data, true);
    bitmap->setScaleX(1 / scale);
    bitmap->setScaleY(1 / scale);
    bitmap->setPosition(left / scale, top / scale);
    auto clip = std::make_shared<Clip>();
    clip->addChild(bitmap);
    clip->setBitmap(bitmap);
    return clip;
}

} // namespace nubo
