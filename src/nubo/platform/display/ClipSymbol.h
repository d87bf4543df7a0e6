#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nubo/platform/display/Graphics.h"
#include "nubo/platform/display/Point.h"
#include "nubo/platform/display/TextField.h"

namespace nubo {

class BitmapData;
struct ClipSymbol;

enum class KeyEase { Hold, Linear, EaseIn, EaseOut, EaseInOut };

// The state of an instance at a keyframe. Absent values carry over from the previous keyframe
// (the first keyframe starts from x = y = z = 0, scale 1, rotations 0, alpha 1, visible).
struct ClipKeyframe {
    int frame = 1;
    std::optional<double> x, y, scaleX, scaleY, rotation, alpha;
    // Depth and 3D turns; projected by the nearest ancestor with a perspective.
    std::optional<double> z, rotationX, rotationY;
    std::optional<bool> visible;
    // Shown frame of a nested clip; when set, the nested clip is held at that frame (stopped)
    // and the value is interpolated like the others (whole frames).
    std::optional<int> nestedFrame;
    // How values move from this keyframe to the next one.
    KeyEase ease = KeyEase::Linear;
};

// The fully resolved state of an instance on one frame.
struct ClipInstanceState {
    double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
    double z = 0, rotationX = 0, rotationY = 0;
    bool visible = true;
    int nestedFrame = 0;  // 0: the nested clip plays on its own
    bool operator==(const ClipInstanceState&) const = default;
};

struct ClipTextSpec {
    std::string text;
    std::string font = "Lato";
    double size = 12;
    std::uint32_t color = 0;
    bool bold = false;
    TextAlign align = TextAlign::Left;
    double width = 100, height = 20;  // the box; the instance's keyframes place it
    bool multiline = false;
    bool wordWrap = false;
    bool input = false;
    int maxChars = 0;
    std::string restrict;
    double leading = 0;
};

// A container's perspective for what it holds (see DisplayContainer::setPerspective).
struct ClipPerspective {
    Point vanishingPoint;
    double fieldOfView = 55;
    bool operator==(const ClipPerspective&) const = default;
};

// One layer of a symbol: one instance shown from frame `from` to frame `to` (inclusive). The
// instance is created when its span is entered and stays the same object while the playhead
// moves within the span.
struct ClipLayer {
    enum class Kind { Symbol, Shape, Text, Bitmap };
    Kind kind = Kind::Shape;
    std::string name;  // instance name; may be empty
    int from = 1;
    int to = 1;
    std::string symbolName;                 // Kind::Symbol
    std::shared_ptr<const ClipSymbol> symbol;  // resolved at load
    std::shared_ptr<const Graphics> shape;  // Kind::Shape
    ClipTextSpec text;                      // Kind::Text
    std::string bitmapName;                 // Kind::Bitmap
    std::vector<ClipKeyframe> keys;         // sorted by frame
    // An instance of the same symbol, by name, whose drawing limits what this one shows.
    std::string maskName;
    // Kind::Symbol: the nested clip's own perspective, in place of its symbol's.
    std::optional<ClipPerspective> perspective;

    // The instance state on a frame within the span.
    ClipInstanceState stateAt(int frame) const;
};

// A frame action: stop, play, or go to a frame (by number or label) on this clip or on a
// named child instance (dotted path for deeper ones).
struct ClipFrameAction {
    enum class Kind { Stop, Play, GotoAndStop, GotoAndPlay };
    Kind kind = Kind::Stop;
    std::string target;  // empty: the clip itself
    int frame = 0;       // when label is empty
    std::string label;
};

struct ClipFrameLabel {
    std::string name;
    int frame = 1;
};

// Finds the pixels of a bitmap asset by name; null when the game has none (yet).
class ArtBitmapSource {
public:
    std::function<std::shared_ptr<BitmapData>(const std::string&)> resolver;
    // Logs a missing asset once per name.
    std::shared_ptr<BitmapData> find(const std::string& name);

private:
    std::set<std::string> reported_;
};

// A symbol of the art library: what a Clip is made from.
struct ClipSymbol {
    std::string name;
    std::string file;  // where it was defined, for messages
    int frames = 1;
    std::vector<ClipFrameLabel> labels;  // in frame order
    std::vector<ClipLayer> layers;       // bottom first
    std::map<int, std::vector<ClipFrameAction>> actions;
    std::optional<ClipPerspective> perspective;  // given to every clip made from the symbol
    std::shared_ptr<ArtBitmapSource> bitmaps;
};

} // namespace nubo
