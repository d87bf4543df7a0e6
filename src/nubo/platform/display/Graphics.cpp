/*
 * Records pen calls as a list of styled paths and answers box and hit queries on them. A style
 * call ends the open path, and the next drawing call opens a new one with the styles then in
 * force, so a style has to be set before the lines it applies to. Each recorded command drops the
 * flattened copy of the drawing and tells the owner. Bounds and hit tests share that copy, which
 * is rebuilt from the paths when first needed after a change.
 */
#include "nubo/platform/display/Graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/SvgPath.h"

namespace nubo {

namespace {

// Curves become polylines for bounds and hit tests; 16 steps keep the error well below the
// stroke tolerance at the sizes the game draws.
constexpr int kCurveSteps = 16;

// A template because Graphics::Polyline is private and cannot be named here; the member function
// passes it in.
template <class Polyline>
std::vector<Polyline> flatten(const std::vector<PathCommand>& cmds) {
    std::vector<Polyline> out;
    Point pen;
    auto ensure = [&]() -> Polyline& {
        if (out.empty() || out.back().closed) {
            out.push_back({{pen}, false});
        }
        return out.back();
    };
    for (const PathCommand& c : cmds) {
        switch (c.op) {
        case PathCommand::Op::Move:
            pen = c.p[0];
            out.push_back({{pen}, false});
            break;
        case PathCommand::Op::Line:
            ensure().points.push_back(c.p[0]);
            pen = c.p[0];
            break;
        case PathCommand::Op::Quad: {
            Polyline& pl = ensure();
            Point p0 = pen;
            // Step 0 is left out because the pen position is already the line's last point. From
            // (0, 0) with control (10, 20) to (20, 0), step 8 gives (10, 10) and step 16 lands on
            // the end.
            for (int i = 1; i <= kCurveSteps; ++i) {
                double t = double(i) / kCurveSteps, u = 1 - t;
                pl.points.push_back(p0 * (u * u) + c.p[0] * (2 * u * t) + c.p[1] * (t * t));
            }
            pen = c.p[1];
            break;
        }
        case PathCommand::Op::Cubic: {
            Polyline& pl = ensure();
            Point p0 = pen;
            for (int i = 1; i <= kCurveSteps; ++i) {
                double t = double(i) / kCurveSteps, u = 1 - t;
                pl.points.push_back(p0 * (u * u * u) + c.p[0] * (3 * u * u * t) + c.p[1] * (3 * u * t * t) +
                                    c.p[2] * (t * t * t));
            }
            pen = c.p[2];
            break;
        }
        case PathCommand::Op::Close:
            if (!out.empty() && !out.back().closed) {
                out.back().closed = true;
                pen = out.back().points.front();
            }
            break;
        }
    }
    return out;
}

double distanceToSegment(Point p, Point a, Point b) {
    Point ab = b - a;
    double len2 = ab.x * ab.x + ab.y * ab.y;
    // The nearest spot on the line, held to the segment. For a (0, 0) and b (10, 0), the point (3,
    // 4) gives 0.3 and distance 4, while (13, 4) is held at 1 and gives 5. The zero check avoids a
    // division by zero when both ends coincide.
    double t = len2 == 0 ? 0 : std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2, 0.0, 1.0);
    return (p - (a + ab * t)).length();
}

// Signed crossings of a ray to the right: the winding number.
template <class Polyline>
int winding(Point p, const std::vector<Polyline>& lines) {
    int w = 0;
    for (const Polyline& pl : lines) {
        std::size_t n = pl.points.size();
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
            // Fills close every subpath implicitly.
            Point a = pl.points[i], b = pl.points[(i + 1) % n];
            // The lower bound is inclusive and the upper one is not, so a corner the outline
            // passes through counts once and level edges never count. The cross product keeps
            // edges to the right of p: for p (5, 5), the edge (10, 0) to (10, 10) gives 50 and
            // adds 1.
            if (a.y <= p.y) {
                if (b.y > p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) > 0) ++w;
            } else if (b.y <= p.y && (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y) < 0) {
                --w;
            }
        }
    }
    return w;
}

} // namespace

Graphics& Graphics::operator=(const Graphics& o) {
    if (this != &o) {
        paths_ = o.paths_;
        // The current styles are not copied and the owner stays the target's own, so further
        // drawing needs a style call first and begins a new path.
        fill_.reset();
        stroke_.reset();
        open_ = false;
        pen_ = o.pen_;
        start_ = o.start_;
        changed();
    }
    return *this;
}

void Graphics::changed() {
    flatValid_ = false;
    if (owner_) owner_->graphicsChanged();
}

const std::vector<Graphics::FlatPath>& Graphics::flattened() const {
    if (flatValid_) return flat_;
    flat_.clear();
    // One entry per path in the same order, even for paths with nothing to show, because hitTest
    // pairs the two lists by index.
    for (const GraphicsPath& path : paths_) {
        FlatPath fp;
        if (path.commands.size() >= 2) fp.lines = flatten<Polyline>(path.commands);
        // A hairline of width 0 counts as 1 wide and reaches 0.5 to each side. hitTest uses the
        // same floor; with a smaller one here, its box check would reject points on the stroke.
        double half = path.stroke ? std::max(path.stroke->width, 1.0) / 2 : 0;
        double l = 0, t = 0, r = 0, b = 0;
        for (const Polyline& pl : fp.lines) {
            if (pl.points.size() < 2) continue;
            for (Point p : pl.points) {
                if (!fp.any) {
                    l = r = p.x;
                    t = b = p.y;
                    fp.any = true;
                }
                l = std::min(l, p.x - half);
                r = std::max(r, p.x + half);
                t = std::min(t, p.y - half);
                b = std::max(b, p.y + half);
            }
        }
        if (fp.any) fp.box = Rect::fromEdges(l, t, r, b);
        flat_.push_back(std::move(fp));
    }
    flatValid_ = true;
    return flat_;
}

void Graphics::clear() {
    paths_.clear();
    fill_.reset();
    stroke_.reset();
    open_ = false;
    pen_ = start_ = {};
    changed();
}

void Graphics::startNewPath() {
    // A path already holding commands is finished; the next drawing starts fresh at the pen.
    open_ = false;
}

GraphicsPath& Graphics::current() {
    if (!open_) {
        // The styles are copied in, so later style calls leave this path alone. The Move that
        // follows gives it a starting point even when no moveTo came since the last path.
        paths_.push_back({{}, fill_, stroke_});
        open_ = true;
        paths_.back().commands.push_back({PathCommand::Op::Move, {pen_}});
    }
    return paths_.back();
}

void Graphics::append(const PathCommand& c) {
    if (!fill_ && !stroke_) return;  // nothing would show; only the pen moves
    current().commands.push_back(c);
    changed();
}

void Graphics::lineStyle(double width, std::uint32_t color, double alpha, LineCap cap, LineJoin join,
                         double miterLimit) {
    lineStyle(LineStyle{width, color, alpha, cap, join, miterLimit});
}

void Graphics::lineStyle(const LineStyle& style) {
    startNewPath();
    stroke_ = style;
}

void Graphics::noLineStyle() {
    startNewPath();
    stroke_.reset();
}

void Graphics::beginFill(std::uint32_t color, double alpha, FillRule rule) {
    startNewPath();
    fill_ = FillStyle{color, alpha, rule};
}

void Graphics::endFill() {
    if (open_ && fill_) closePath();
    startNewPath();
    fill_.reset();
}

void Graphics::moveTo(double x, double y) {
    pen_ = start_ = {x, y};
    // Within an open path this starts another subpath under the same fill, which is how holes are
    // made. Otherwise current() writes the move once something is drawn.
    if (open_) append({PathCommand::Op::Move, {pen_}});
}

void Graphics::lineTo(double x, double y) {
    // Recorded before the pen moves, since a newly opened path begins at pen_. The other way
    // round, its first line would start at its own end and have no length.
    append({PathCommand::Op::Line, {{x, y}}});
    pen_ = {x, y};
}

void Graphics::curveTo(double cx, double cy, double x, double y) {
    append({PathCommand::Op::Quad, {{cx, cy}, {x, y}}});
    pen_ = {x, y};
}

void Graphics::cubicCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    append({PathCommand::Op::Cubic, {{c1x, c1y}, {c2x, c2y}, {x, y}}});
    pen_ = {x, y};
}

void Graphics::closePath() {
    if (!open_) return;
    append({PathCommand::Op::Close, {}});
    pen_ = start_;
}

void Graphics::drawRect(double x, double y, double w, double h) {
    moveTo(x, y);
    lineTo(x + w, y);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    closePath();
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
    if (eh < 0) eh = ew;
    // Radii are half the given ellipse but at most half a side: 100 by 20 with an ellipse of 40
    // gives rx 20 and ry 10. A zero or negative radius falls back to a plain rectangle.
    double rx = std::min(std::abs(ew) / 2, w / 2), ry = std::min(std::abs(eh) / 2, h / 2);
    if (rx <= 0 || ry <= 0) {
        drawRect(x, y, w, h);
        return;
    }
    const double k = 0.5522847498;  // cubic handle length for a quarter ellipse
    double kx = rx * k, ky = ry * k;
    moveTo(x + rx, y);
    lineTo(x + w - rx, y);
    cubicCurveTo(x + w - rx + kx, y, x + w, y + ry - ky, x + w, y + ry);
    lineTo(x + w, y + h - ry);
    cubicCurveTo(x + w, y + h - ry + ky, x + w - rx + kx, y + h, x + w - rx, y + h);
    lineTo(x + rx, y + h);
    cubicCurveTo(x + rx - kx, y + h, x, y + h - ry + ky, x, y + h - ry);
    lineTo(x, y + ry);
    cubicCurveTo(x, y + ry - ky, x + rx - kx, y, x + rx, y);
    closePath();
}

void Graphics::drawCircle(double x, double y, double r) { drawEllipse(x - r, y - r, 2 * r, 2 * r); }

void Graphics::drawEllipse(double x, double y, double w, double h) {
    const double k = 0.5522847498;
    double rx = w / 2, ry = h / 2, cx = x + rx, cy = y + ry;
    double kx = rx * k, ky = ry * k;
    moveTo(cx + rx, cy);
    cubicCurveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cubicCurveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cubicCurveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cubicCurveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    closePath();
}

void Graphics::drawSvgPath(std::string_view data) { SvgPath::draw(data, *this); }

bool Graphics::empty() const {
    for (const auto& p : paths_)
        if (p.commands.size() > 1) return false;
    return true;
}

Rect Graphics::bounds() const {
    Rect all;
    for (const FlatPath& fp : flattened())
        if (fp.any) all = all.united(fp.box);
    return all;
}

bool Graphics::hitTest(Point p) const {
    const std::vector<FlatPath>& flat = flattened();
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        const GraphicsPath& path = paths_[i];
        const FlatPath& fp = flat[i];
        // The box holds the whole path, stroke included (edges count: a stroke reaches them).
        if (!fp.any || p.x < fp.box.x || p.y < fp.box.y || p.x > fp.box.right() || p.y > fp.box.bottom()) continue;
        if (path.fill) {
            int w = winding(p, fp.lines);
            // For a rectangle drawn inside another in the same direction and path, a point in the
            // inner one has winding 2: EvenOdd leaves a hole, NonZero fills it. A winding of -1
            // has remainder -1, which still counts as odd.
            bool inside = path.fill->rule == FillRule::EvenOdd ? (w % 2 != 0) : (w != 0);
            if (inside) return true;
        }
        if (path.stroke) {
            // Caps and joins count as round: a point within half the width of any segment.
            double half = std::max(path.stroke->width, 1.0) / 2;
            for (const Polyline& pl : fp.lines) {
                std::size_t n = pl.points.size();
                if (n == 1 && (p - pl.points[0]).length() <= half) return true;
                for (std::size_t k = 0; k + 1 < n; ++k)
                    if (distanceToSegment(p, pl.points[k], pl.points[k + 1]) <= half) return true;
                // Unlike a fill, a stroke joins the last point to the first only when the line was
                // closed. With two points that side would repeat the one already tested.
                if (pl.closed && n > 2 && distanceToSegment(p, pl.points[n - 1], pl.points[0]) <= half) return true;
            }
        }
    }
    return false;
}

} // namespace nubo
