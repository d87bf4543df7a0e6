#pragma once

#include <memory>
#include <string>

#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/display/DisplayObject.h"

namespace nubo {

// Shows BitmapData at (0, 0), one pixel per unit. Changes to the data mark this object changed.
// An alpha mask comes from DisplayObject::setMask.
class Bitmap : public DisplayObject {
public:
    explicit Bitmap(std::shared_ptr<BitmapData> data = nullptr, bool smoothing = false);
    ~Bitmap() override;

    const std::shared_ptr<BitmapData>& bitmapData() const { return data_; }
    void setBitmapData(std::shared_ptr<BitmapData> data);
    bool smoothing() const { return smoothing_; }
    void setSmoothing(bool on);
    // The asset name it was made from in the art library (empty for code-made bitmaps).
    const std::string& assetName() const { return assetName_; }
    void setAssetName(std::string name) { assetName_ = std::move(name); }

    Rect contentBounds() const override;
    bool hitTestContent(Point local) const override;

private:
    friend class BitmapData;
    void dataChanged() { markContentChanged(); }

    std::shared_ptr<BitmapData> data_;
    bool smoothing_;
    std::string assetName_;
};

} // namespace nubo
