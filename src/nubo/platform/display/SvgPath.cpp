/*
 * Turns path text into pen calls. draw loops over the commands and takes letters, numbers and
 * flags from a Reader, which keeps the position in the text and throws on a bad token. The current
 * point, the subpath start, the last control point and the previous command are carried from round
 * to round, because relative, smooth and closing commands need them. Pen calls are made while
 * reading, so those before a bad token have already reached the Graphics.
 */
#include "nubo/platform/display/SvgPath.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>

#include "nubo/platform/display/Graphics.h"

namespace nubo {

namespace {

// Walks the text once, front to back. It holds a view, so the characters must outlive it.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    void skipSeparators() {
        while (pos_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == ','))
            ++pos_;
    }
    bool atEnd() {
        skipSeparators();
        return pos_ >= s_.size();
    }
    bool nextIsNumber() {
        skipSeparators();
        if (pos_ >= s_.size()) return false;
        char c = s_[pos_];
        // Looks at one character without taking it: a lone "-" passes here and then fails in
        // number().
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    char command() {
        skipSeparators();
        // Needs a character to be left; draw makes sure of that with atEnd.
        char c = s_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) fail("expected a command letter");
        ++pos_;
        return c;
    }
    double number() {
        skipSeparators();
        if (pos_ >= s_.size()) fail("expected a number, found the end");
        // from_chars: the same reading whatever the process locale says about decimal points.
        std::size_t at = pos_;
        // from_chars does not accept a leading plus sign, so it is stepped over first.
        if (s_[at] == '+') ++at;
        double v = 0;
#ifdef _LIBCPP_VERSION
        // libc++ (the web's) reads no floating point with from_chars; strtod reads the
        // same characters where the only locale is "C", as in the browser.
        std::size_t stop = at;
        // May gather more than one number: for "10-5" the token is all four characters, strtod
        // stops after 10, and pos_ moves just that far. The string copy supplies the terminating
        // zero that strtod needs and a view lacks.
        while (stop < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[stop])) || s_[stop] == '.' ||
                                    s_[stop] == 'e' || s_[stop] == 'E' || s_[stop] == '-' || s_[stop] == '+'))
            ++stop;
        const std::string token(s_.substr(at, stop - at));
        char* token_end = nullptr;
        v = token.empty() ? 0 : std::strtod(token.c_str(), &token_end);
        if (token.empty() || token_end == token.c_str() || !std::isfinite(v)) fail("expected a number");
        pos_ = at + static_cast<std::size_t>(token_end - token.c_str());
#else
        auto [end, ec] = std::from_chars(s_.data() + at, s_.data() + s_.size(), v);
        if (ec != std::errc() || !std::isfinite(v)) fail("expected a number");
        pos_ = static_cast<std::size_t>(end - s_.data());
#endif
        return v;
    }
    // Arc flags may be written without separators ("a1 1 0 00 1 1").
    bool flag() {
        skipSeparators();
        if (pos_ < s_.size() && (s_[pos_] == '0' || s_[pos_] == '1')) return s_[pos_++] == '1';
        fail("expected an arc flag 0 or 1");
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("path data at character " + std::to_string(pos_) + ": " + what);
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Endpoint arc to cubic segments (each at most a quarter turn).
void arcTo(Graphics& g, Point p0, double rx, double ry, double phiDeg, bool large, bool sweep, Point p1) {
    if (p0 == p1) return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        g.lineTo(p1.x, p1.y);
        return;
    }
    double phi = phiDeg * std::numbers::pi / 180.0;
    double cs = std::cos(phi), sn = std::sin(phi);
    double dx = (p0.x - p1.x) / 2, dy = (p0.y - p1.y) / 2;
    // Half the chord, turned into the ellipse's own axes with the chord's middle as origin: the
    // start is (x1, y1) and the end (-x1, -y1).
    double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
    double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Above 1 the radii are too small to reach both ends, so both grow by one factor until they
    // just do. From (0, 0) to (10, 0) with radii 1, x1 is -5, lambda is 25 and the radii become 5.
    if (lambda > 1) {
        double k = std::sqrt(lambda);
        rx *= k;
        ry *= k;
    }
    double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Once the radii have been enlarged num should be 0, and rounding can push it just below; the
    // clamp keeps sqrt from returning NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two centres are possible, one on each side of the chord; the two flags together choose the
    // sign.
    if (large == sweep) coef = -coef;
    double cxp = coef * rx * y1 / ry, cyp = -coef * ry * x1 / rx;
    double cx = cs * cxp - sn * cyp + (p0.x + p1.x) / 2;
    double cy = sn * cxp + cs * cyp + (p0.y + p1.y) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double t1 = angle(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
    double dt = angle((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
    // atan2 gives the shorter way round, and the sweep flag decides the direction. A dt of a
    // quarter turn without sweep becomes minus three quarters, drawn as three segments.
    if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
    if (sweep && dt < 0) dt += 2 * std::numbers::pi;
    // The small allowance keeps rounding from adding a segment: a half turn gives 2, not 3.
    int segments = static_cast<int>(std::ceil(std::abs(dt) / (std::numbers::pi / 2) - 1e-9));
    segments = std::max(segments, 1);
    double step = dt / segments;
    // Handle length on the unit circle, about 0.552 for a quarter turn. It takes the sign of step,
    // so the same formulas serve both directions.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    // The offset is added on the unit circle, before radii, tilt and centre are applied, so
    // control points and end points share one mapping.
    auto onEllipse = [&](double t, double ox, double oy) {
        double ex = rx * (std::cos(t) + ox), ey = ry * (std::sin(t) + oy);
        return Point{cx + cs * ex - sn * ey, cy + sn * ex + cs * ey};
    };
    for (int i = 0; i < segments; ++i) {
        double a = t1 + i * step, b = a + step;
        Point c1 = onEllipse(a, -k * std::sin(a) , k * std::cos(a));
        Point c2 = onEllipse(b, k * std::sin(b), -k * std::cos(b));
        // The last segment ends on p1 itself, so rounding leaves no gap to the point where draw
        // goes on.
        Point e = (i == segments - 1) ? p1 : onEllipse(b, 0, 0);
        g.cubicCurveTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
    }
}

} // namespace

void SvgPath::draw(std::string_view data, Graphics& g) {
    Reader r(data);
    Point cur, start, lastControl;
    char prev = 0;
    char cmd = 0;
    while (!r.atEnd()) {
        // A number in place of a letter repeats the command in force: "L 1 2 3 4" draws two lines.
        // cmd is 0 at the start and after Z, where there is nothing to repeat.
        if (!r.nextIsNumber()) cmd = r.command();
        else if (cmd == 0) r.fail(prev == 0 ? "path data must start with a command" : "expected a command letter");
        // After M, further coordinate pairs are line-tos.
        char c = cmd;
        bool rel = std::islower(static_cast<unsigned char>(c));
        char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        Point base = rel ? cur : Point{};
        switch (up) {
        case 'M': {
            double x = r.number(), y = r.number();
            cur = start = base + Point{x, y};
            g.moveTo(cur.x, cur.y);
            // Keeps the case of the letter: "m 1 1 2 2" moves to (1, 1) and draws to (3, 3).
            cmd = rel ? 'l' : 'L';
            break;
        }
        case 'L': {
            double x = r.number(), y = r.number();
            cur = base + Point{x, y};
            g.lineTo(cur.x, cur.y);
            break;
        }
        case 'H': {
            double x = r.number();
            cur.x = rel ? cur.x + x : x;
            g.lineTo(cur.x, cur.y);
            break;
        }
        case 'V': {
            double y = r.number();
            cur.y = rel ? cur.y + y : y;
            g.lineTo(cur.x, cur.y);
            break;
        }
        case 'C':
        case 'S': {
            // S and T take their first control point mirrored from the curve before, if any.
            const char pu = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
            // Braces fix the order of the two reads, x before y; ordinary function arguments would
            // not. For the mirrored case, a current point (10, 0) and a last control point (8, 3)
            // give (12, -3).
            Point c1 = up == 'C' ? base + Point{r.number(), r.number()}
                       : (pu == 'C' || pu == 'S') ? cur * 2 - lastControl : cur;
            Point c2 = base + Point{r.number(), r.number()};
            Point e = base + Point{r.number(), r.number()};
            g.cubicCurveTo(c1.x, c1.y, c2.x, c2.y, e.x, e.y);
            lastControl = c2;
            cur = e;
            break;
        }
        case 'Q':
        case 'T': {
            const char pu = static_cast<char>(std::toupper(static_cast<unsigned char>(prev)));
            Point c1 = up == 'Q' ? base + Point{r.number(), r.number()}
                       : (pu == 'Q' || pu == 'T') ? cur * 2 - lastControl : cur;
            Point e = base + Point{r.number(), r.number()};
            g.curveTo(c1.x, c1.y, e.x, e.y);
            // For T this is the mirrored point, so a row of T commands goes on mirroring from one
            // to the next.
            lastControl = c1;
            cur = e;
            break;
        }
        case 'A': {
            double rx = r.number(), ry = r.number(), rot = r.number();
            bool large = r.flag(), sweep = r.flag();
            Point e = base + Point{r.number(), r.number()};
            arcTo(g, cur, rx, ry, rot, large, sweep, e);
            cur = e;
            break;
        }
        case 'Z':
            g.closePath();
            // A relative command after Z counts from the start of the closed subpath.
            cur = start;
            cmd = 0;  // a number right after Z is an error
            break;
        default:
            r.fail(std::string("unknown command '") + c + "'");
        }
        // S and T look at this letter, because lastControl is out of date after a command that is
        // not a curve of their kind.
        prev = c;
    }
}

} // namespace nubo
