#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nubo/platform/display/ClipSymbol.h"
#include "nubo/platform/display/DisplayContainer.h"

namespace nubo {

class Bitmap;

// An animated container made from an art library symbol: frames from 1 to totalFrames, labels,
// frame actions, and the instances of its layers as named children. A playing clip moves one
// frame per advance() and loops to frame 1 after the last. Entering a frame (by advance or any
// goto) creates the instances whose span starts, removes those whose span ended, applies the
// animated properties and runs the frame's actions, then the scripts added by code.
// Children added by code stay until code removes them.
class Clip : public DisplayContainer {
public:
    // An empty clip of one frame.
    Clip();
    explicit Clip(std::shared_ptr<const ClipSymbol> symbol);
    ~Clip() override;

    const std::string& symbolName() const;
    int currentFrame() const { return currentFrame_; }
    int totalFrames() const;
    // The label of the latest labelled frame at or before the current one; empty when none.
    std::string currentLabel() const;
    // The label on exactly the current frame; empty when none.
    std::string currentFrameLabel() const;
    const std::vector<ClipFrameLabel>& labels() const;
    // 0 when there is no such label.
    int frameOfLabel(std::string_view label) const;
    bool isPlaying() const { return playing_; }

    void play();
    void stop();
    // Frame numbers are clamped to [1, totalFrames]. A label that does not exist leaves the
    // frame and the playing state unchanged and returns false.
    void gotoAndStop(int frame);
    void gotoAndPlay(int frame);
    bool gotoAndStop(std::string_view label);
    bool gotoAndPlay(std::string_view label);
    // One frame on (stops at the last) or back (stops at the first); both stop the clip.
    void nextFrame();
    void prevFrame();

    // One runtime tick: a playing clip enters its next frame (looping). A clip that was made,
    // or told to go somewhere or to play, since the last advanceAll shows that frame for one
    // tick first.
    void advance();
    // Advances every playing clip in the tree under `root` (root included), parents before
    // their children; call once per runtime frame after the logic.
    static void advanceAll(DisplayObject& root);

    // A script run whenever `frame` is entered, after the frame's own actions. Replaces any
    // previous script of that frame; an empty function removes it.
    void addFrameScript(int frame, std::function<void(Clip&)> script);

    // A picture stand-in made from this clip's art (set by bitmap flattening); may be null.
    const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
    void setBitmap(std::shared_ptr<Bitmap> b) { bitmap_ = std::move(b); }

    const std::shared_ptr<const ClipSymbol>& symbol() const { return symbol_; }

private:
    void enterFrame(int frame);
    void syncLayers(int previous);
    void syncMasks();
    void runActions(int frame);
    void runAction(const ClipFrameAction& a);
    std::shared_ptr<DisplayObject> makeInstance(const ClipLayer& layer) const;
    void applyState(DisplayObject& obj, const ClipLayer& layer, const ClipInstanceState& s,
                    const ClipInstanceState* before);
    int insertionIndex(std::size_t layer) const;
    void hold();

    std::shared_ptr<const ClipSymbol> symbol_;
    int currentFrame_ = 1;
    bool playing_ = true;
    // The timeline's instance per layer (null while its span is not on the current frame).
    std::vector<std::shared_ptr<DisplayObject>> instances_;
    // The mask the timeline last gave each layer's instance.
    std::vector<std::weak_ptr<DisplayObject>> timelineMasks_;
    std::map<int, std::function<void(Clip&)>> scripts_;
    std::shared_ptr<Bitmap> bitmap_;
    std::uint64_t heldTick_ = 0;
    int actionDepth_ = 0;
};

} // namespace nubo
