#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "nubo/platform/display/Point.h"
#include "nubo/platform/display/Rect.h"

namespace nubo {

class Shape;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { EvenOdd, NonZero };

struct LineStyle {
    double width = 1;            // 0 draws a hairline
    std::uint32_t color = 0;     // 0xRRGGBB
    double alpha = 1;
    LineCap cap = LineCap::Round;
    LineJoin join = LineJoin::Round;
    double miterLimit = 3;
};

struct FillStyle {
    std::uint32_t color = 0;     // 0xRRGGBB
    double alpha = 1;
    FillRule rule = FillRule::EvenOdd;
};

// One step of a path. Quad uses p[0] as control and p[1] as end; Cubic uses p[0], p[1] as
// controls and p[2] as end; Move and Line use p[0].
struct PathCommand {
    enum class Op { Move, Line, Quad, Cubic, Close };
    Op op = Op::Move;
    Point p[3];
};

// A run of path commands drawn with one fill and/or one stroke: fill first, stroke on top.
struct GraphicsPath {
    std::vector<PathCommand> commands;
    std::optional<FillStyle> fill;
    std::optional<LineStyle> stroke;
};

// A vector drawing as a list of styled paths, built with pen calls. Changing the line style or
// starting or ending a fill closes the current path and starts a new one at the pen position.
class Graphics {
public:
    // `owner` is told about every change (may be null).
    explicit Graphics(Shape* owner = nullptr) : owner_(owner) {}
    Graphics(const Graphics& o) : paths_(o.paths_), pen_(o.pen_), start_(o.start_) {}
    Graphics& operator=(const Graphics& o);

    void clear();
    void lineStyle(double width, std::uint32_t color = 0, double alpha = 1, LineCap cap = LineCap::Round,
                   LineJoin join = LineJoin::Round, double miterLimit = 3);
    void lineStyle(const LineStyle& style);
    void noLineStyle();
    void beginFill(std::uint32_t color, double alpha = 1, FillRule rule = FillRule::EvenOdd);
    void endFill();

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    // Quadratic curve with one control point.
    void curveTo(double cx, double cy, double x, double y);
    void cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void closePath();

    void drawRect(double x, double y, double width, double height);
    void drawRoundRect(double x, double y, double width, double height, double ellipseWidth,
                       double ellipseHeight = -1);
    void drawCircle(double x, double y, double radius);
    void drawEllipse(double x, double y, double width, double height);

    // Appends SVG path data ("M 0 0 L 10 0 ..."). Throws std::invalid_argument naming the
    // position of the first bad token.
    void drawSvgPath(std::string_view data);

    const std::vector<GraphicsPath>& paths() const { return paths_; }
    bool empty() const;
    // Box around everything drawn, strokes included (half the line width on every side).
    Rect bounds() const;
    // Inside a filled area (by its rule) or within half the line width of a stroke.
    bool hitTest(Point p) const;

private:
    // Curves flattened to polylines with the box of each path (strokes included), kept until
    // the drawing changes: bounds and hit tests run often (buttons, touch areas).
    struct Polyline {
        std::vector<Point> points;
        bool closed = false;
    };
    struct FlatPath {
        std::vector<Polyline> lines;
        Rect box;
        bool any = false;
    };
    const std::vector<FlatPath>& flattened() const;

    void changed();
    GraphicsPath& current();
    void startNewPath();
    void append(const PathCommand& c);

    Shape* owner_ = nullptr;
    std::vector<GraphicsPath> paths_;
    std::optional<FillStyle> fill_;
    std::optional<LineStyle> stroke_;
    bool open_ = false;  // paths_.back() still takes commands
    Point pen_;
    Point start_;
    mutable std::vector<FlatPath> flat_;
    mutable bool flatValid_ = false;
};

} // namespace nubo
