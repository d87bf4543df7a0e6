/*
 * Works out a layer instance's state on a given frame and looks up bitmap assets by name.
 * stateAt() folds the keyframes up to the frame into one full state with carry(), then blends it
 * towards the next keyframe by an eased fraction. It relies on keys being sorted by frame.
 */
#include "nubo/platform/display/ClipSymbol.h"

#include <cmath>

#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {

// For t = 0.5, EaseIn gives 0.25, EaseOut 0.75 and EaseInOut 0.5.
double eased(KeyEase e, double t) {
    switch (e) {
    case KeyEase::Hold: return 0;
    case KeyEase::Linear: return t;
    case KeyEase::EaseIn: return t * t;
    case KeyEase::EaseOut: return t * (2 - t);
    case KeyEase::EaseInOut: return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t;
    }
    return t;
}

void carry(ClipInstanceState& s, const ClipKeyframe& k) {
    if (k.x) s.x = *k.x;
    if (k.y) s.y = *k.y;
    if (k.scaleX) s.scaleX = *k.scaleX;
    if (k.scaleY) s.scaleY = *k.scaleY;
    if (k.rotation) s.rotation = *k.rotation;
    if (k.alpha) s.alpha = *k.alpha;
    if (k.z) s.z = *k.z;
    if (k.rotationX) s.rotationX = *k.rotationX;
    if (k.rotationY) s.rotationY = *k.rotationY;
    if (k.visible) s.visible = *k.visible;
    if (k.nestedFrame) s.nestedFrame = *k.nestedFrame;
}

} // namespace

ClipInstanceState ClipLayer::stateAt(int frame) const {
    ClipInstanceState s;
    if (keys.empty()) return s;
    std::size_t i = 0;
    carry(s, keys[0]);
    while (i + 1 < keys.size() && keys[i + 1].frame <= frame) carry(s, keys[++i]);
    // No blending after the last key, before or on a key, or during a Hold.
    if (i + 1 >= keys.size() || frame <= keys[i].frame || keys[i].ease == KeyEase::Hold) return s;
    ClipInstanceState next = s;
    carry(next, keys[i + 1]);
    // With x = 0 at frame 1 and x = 100 at frame 11, frame 6 gives 5 / 10 = 0.5, so x = 50 when
    // Linear.
    double t = eased(keys[i].ease, double(frame - keys[i].frame) / double(keys[i + 1].frame - keys[i].frame));
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    s.x = mix(s.x, next.x);
    s.y = mix(s.y, next.y);
    s.scaleX = mix(s.scaleX, next.scaleX);
    s.scaleY = mix(s.scaleY, next.scaleY);
    s.rotation = mix(s.rotation, next.rotation);
    s.alpha = mix(s.alpha, next.alpha);
    s.z = mix(s.z, next.z);
    s.rotationX = mix(s.rotationX, next.rotationX);
    s.rotationY = mix(s.rotationY, next.rotationY);
    // The 1e-9 keeps a blend landing just under a whole number from showing the frame before.
    if (s.nestedFrame > 0 && next.nestedFrame > 0)
        s.nestedFrame = static_cast<int>(std::floor(mix(s.nestedFrame, next.nestedFrame) + 1e-9));
    return s;
}

// The resolver is asked on each call, so an asset that turns up later is found.
std::shared_ptr<BitmapData> ArtBitmapSource::find(const std::string& name) {
    std::shared_ptr<BitmapData> data = resolver ? resolver(name) : nullptr;
    if (!data && reported_.insert(name).second) logLine("art: bitmap '" + name + "' is missing; it draws nothing");
    return data;
}

} // namespace nubo
