/*
 * Shows shared pixel data and stays registered as its user, pairing each addUser with one
 * removeUser on swap or destruction.
 */
#include "nubo/platform/display/Bitmap.h"

namespace nubo {

Bitmap::Bitmap(std::shared_ptr<BitmapData> data, bool smoothing) : data_(std::move(data)), smoothing_(smoothing) {
    if (data_) data_->addUser(this);
}

Bitmap::~Bitmap() {
    if (data_) data_->removeUser(this);
}

void Bitmap::setBitmapData(std::shared_ptr<BitmapData> data) {
    if (data_ == data) return;
    // Must precede the move, while data_ still points to the old pixels.
    if (data_) data_->removeUser(this);
    data_ = std::move(data);
    if (data_) data_->addUser(this);
    markContentChanged();
}

void Bitmap::setSmoothing(bool on) {
    if (smoothing_ == on) return;
    smoothing_ = on;
    markContentChanged();
}

Rect Bitmap::contentBounds() const {
    if (!data_) return {};
    return {0, 0, double(data_->width()), double(data_->height())};
}

// Tests the whole pixel rectangle, so transparent pixels inside it count too.
bool Bitmap::hitTestContent(Point local) const { return contentBounds().contains(local); }

} // namespace nubo
