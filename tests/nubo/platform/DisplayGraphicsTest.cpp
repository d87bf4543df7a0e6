/*
 * Feeds SVG path strings and drawing calls to Graphics and inspects the paths it records. Valid
 * strings are drawn with a line style set, flattened by a helper into a list of end points and
 * compared with the expected list; malformed ones must throw with a message that tells what went
 * wrong. Further tests check reflected control points, arcs turned into curves, and when a new
 * path starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "nubo/platform/display/Graphics.h"

using namespace nubo;

namespace {

// The end point of every command after the first move, as "x,y" strings.
std::vector<std::string> ends(const Graphics& g) {
    std::vector<std::string> out;
    for (const GraphicsPath& p : g.paths())
        for (const PathCommand& c : p.commands) {
            // The end point is the last point a command uses: p[0] for a move or line, p[1] after
            // one control point, p[2] after two.
            Point e;
            switch (c.op) {
            case PathCommand::Op::Move:
            case PathCommand::Op::Line: e = c.p[0]; break;
            case PathCommand::Op::Quad: e = c.p[1]; break;
            case PathCommand::Op::Cubic: e = c.p[2]; break;
            // Close carries no point, so continue goes straight to the next command and skips the
            // formatting below.
            case PathCommand::Op::Close: out.push_back("Z"); continue;
            }
            char buf[64];
            // Rounding to thousandths hides the floating-point noise of converted arcs, and %g
            // prints 10.0 as plain "10".
            std::snprintf(buf, sizeof buf, "%g,%g", std::round(e.x * 1000) / 1000, std::round(e.y * 1000) / 1000);
            out.push_back(buf);
        }
    return out;
}

Graphics stroked(const char* d) {
    Graphics g;
    // Without a line style or fill, drawing only moves the pen and no path would be recorded.
    g.lineStyle(1, 0);
    g.drawSvgPath(d);
    return g;
}

} // namespace

struct SvgCase {
    const char* d;
    std::vector<std::string> ends;
};

class SvgPathData : public ::testing::TestWithParam<SvgCase> {};

TEST_P(SvgPathData, EndPointsOfEachCommand) {
    EXPECT_EQ(ends(stroked(GetParam().d)), GetParam().ends) << GetParam().d;
}

// In "10,0-5-5" a minus sign starts a new number, giving (10,0) and (-5,-5); in ".5.5" the second
// dot does the same. The two arcs differ in their sweep flag: 1 passes through (10,-10), 0 through
// (10,10).
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgPathData,
    ::testing::Values(SvgCase{"M10 10 L20 10 H30 V40 Z", {"10,10", "20,10", "30,10", "30,40", "Z"}},
                      SvgCase{"m10 10 l10 0 h10 v30 z", {"10,10", "20,10", "30,10", "30,40", "Z"}},
                      // Pairs after a move are lines; commas and missing spaces are fine.
                      SvgCase{"M0,0 10,0-5-5", {"0,0", "10,0", "-5,-5"}},
                      SvgCase{"M.5.5 L1e1 +5", {"0.5,0.5", "10,5"}},
                      SvgCase{"M0 0 Q10 10 20 0 T40 0", {"0,0", "20,0", "40,0"}},
                      SvgCase{"M0 0 C0 10 10 10 10 0 s10 -10 10 0", {"0,0", "10,0", "20,0"}},
                      // A half circle of radius 10 becomes two quarter cubics ending on the far side.
                      SvgCase{"M0 0 A10 10 0 0 1 20 0", {"0,0", "10,-10", "20,0"}},
                      SvgCase{"M0 0 a10 10 0 1 0 20 0", {"0,0", "10,10", "20,0"}}));

TEST(SvgPathData, SmoothCurvesReflectTheLastControlPoint) {
    Graphics g = stroked("M0 0 Q10 10 20 0 T40 0");
    const auto& cmds = g.paths()[0].commands;
    ASSERT_EQ(cmds.size(), 3u);
    // The control point (10,10) mirrored about the end point (20,0) gives (30,-10).
    EXPECT_EQ(cmds[2].p[0], (Point{30, -10}));
    Graphics c = stroked("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    EXPECT_EQ(c.paths()[0].commands[2].p[0], (Point{10, -10}));
}

TEST(SvgPathData, ArcPointsLieOnTheCircle) {
    Graphics g;
    g.beginFill(0);
    g.drawSvgPath("M-10 0 A10 10 0 1 1 10 0 A10 10 0 1 1 -10 0 Z");
    g.endFill();
    Rect b = g.bounds();
    EXPECT_NEAR(b.x, -10, 0.05);
    EXPECT_NEAR(b.y, -10, 0.05);
    EXPECT_NEAR(b.width, 20, 0.1);
    EXPECT_TRUE(g.hitTest({0, 9}));
    // (8,8) is inside the bounding box but about 11.3 from the centre, beyond the radius of 10.
    EXPECT_FALSE(g.hitTest({8, 8}));
}

struct BadCase {
    const char* d;
    const char* message;
};

class SvgPathBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(SvgPathBad, NamesThePosition) {
    try {
        stroked(GetParam().d);
        // Reached only if the string was accepted. An exception of another type is not caught here
        // and fails the test too.
        FAIL() << "accepted " << GetParam().d;
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

// "M0 0 L5" ends after seven characters with the y still due, hence character 7. Z takes no
// numbers, so it cannot be repeated by a bare pair.
INSTANTIATE_TEST_SUITE_P(Cases, SvgPathBad,
                         ::testing::Values(BadCase{"10 10", "must start with a command"},
                                           BadCase{"M0 0 L5", "character 7: expected a number"},
                                           BadCase{"M0 0 K1 1", "unknown command 'K'"},
                                           BadCase{"M0 0 L1 1 Z 4 4", "expected a command letter"},
                                           BadCase{"M0 0 A5 5 0 2 0 1 1", "arc flag"}));

TEST(GraphicsPens, StyleChangesStartNewPathsAndClearEmpties) {
    Graphics g;
    g.moveTo(0, 0);
    g.lineTo(5, 5);  // no style yet: only the pen moves
    EXPECT_TRUE(g.empty());
    g.beginFill(0x112233, 0.5);
    g.drawRect(0, 0, 10, 10);
    g.endFill();
    g.lineStyle(2, 0x445566);
    g.moveTo(0, 20);
    g.lineTo(10, 20);
    // Stops the test here if a path is missing, because the lines below index both.
    ASSERT_EQ(g.paths().size(), 2u);
    EXPECT_TRUE(g.paths()[0].fill.has_value());
    EXPECT_FALSE(g.paths()[0].stroke.has_value());
    EXPECT_EQ(g.paths()[1].stroke->color, 0x445566u);
    EXPECT_FALSE(g.paths()[1].fill.has_value());
    g.clear();
    EXPECT_TRUE(g.empty());
    EXPECT_TRUE(g.bounds().isEmpty());
}
