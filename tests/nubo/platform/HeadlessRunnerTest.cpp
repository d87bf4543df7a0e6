/*
 * Runs HeadlessRunner from parsed options and compares what reaches its client with what the
 * script asked for. A recording client writes each call into one log, so a single comparison
 * covers order, arguments and scripted time. Other tests look at the picture a shot leaves on
 * disk, at the exit code of run() and at the messages for bad input. Tests with an input file call
 * prepare() before run(), since a file that cannot be read is reported there.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "nubo/platform/host/Clock.h"
#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/host/HeadlessRunner.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/platform/host/Host.h"

using namespace nubo;

namespace {

// Records the calls the runner makes, with the scripted time of each.
class RecordingClient : public RuntimeClient {
public:
    // One line per touch, such as "TOUCH_BEGIN 100,50 #0 @67": type, position cut to whole
    // numbers, touch id and time. Adding 0.5 before the cast rounds the time, so 66.67 is logged
    // as 67 and not 66.
    void touch(const TouchRecord& in) override {
        log.push_back(std::string(TouchRecord::typeName(in.type)) + " " + std::to_string(int(in.position.x)) + "," +
                      std::to_string(int(in.position.y)) + " #" + std::to_string(in.id) + " @" +
                      std::to_string(static_cast<int>(in.time + 0.5)));
    }
    void activate() override { log.push_back("activate"); }
    void deactivate() override { log.push_back("deactivate"); }
    // Asks the current host to exit, as a client would on its first screen.
    // BackKeyEndsTheRunBeforeItsFrame and the unreached shot both depend on this call to end the
    // run early.
    void backKey() override {
        log.push_back("back");
        Host::current().exit();
    }
    void keyDown(int code) override { log.push_back("key " + std::to_string(code)); }
    void wheel(double lines, double x, double y) override {
        log.push_back("wheel " + std::to_string(int(lines)) + " at " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    void resized(int width, int height) override {
        // The host's own width is logged next to the argument, which shows that the host already
        // has the new size when the client is told.
        log.push_back("resized " + std::to_string(width) + "x" + std::to_string(height) + ", host " +
                      std::to_string(Host::current().fullScreenSize().width));
    }
    void frameEvent() override {
        // Counted apart from the log so that tests can check the length of a run without listing
        // every frame.
        ++frames;
        log.push_back("frame " + std::to_string(static_cast<int>(Clock::now() + 0.5)));
    }
    VectorFrame vectorLayer(int width, int height) override {
        // A half-transparent white square (premultiplied) at 10..19 over whatever the GPU drew.
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        // 0x80 in all four bytes is white at half alpha with the colour already multiplied by it.
        // The loops need a layer of at least 20 x 20 pixels.
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 20; ++x) pixels[y * width + x] = 0x80808080;
        // The frame points into the pixels member, so the memory outlives this call; a local
        // buffer would be gone before the runner could draw it. The fourth value is the row length
        // in bytes.
        return {pixels.data(), width, height, width * 4, true};
    }
    std::vector<std::string> log;
    std::vector<std::uint32_t> pixels;
    int frames = 0;
};

// The process id keeps test processes that run side by side apart. Within one process the same
// name gives the same path, which the check on never.png uses.
std::filesystem::path tempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("orvane_headless_" + std::to_string(::getpid()) + "_" + name);
}

RunOptions options(std::vector<std::string> args) {
    // Goes in for every test because --frames, --input and --shot are refused without it.
    args.insert(args.begin(), "--headless");
    auto o = RunOptions::parse(args);
    // EXPECT and not ASSERT, as gtest's ASSERT can only be used in functions that return void. The
    // same holds in pngPixel.
    EXPECT_EQ(o.error, "");
    return o;
}

std::uint32_t pngPixel(const std::filesystem::path& file, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The stride counts bytes, so the row is found on the byte pointer first and only then is x
    // counted in 32-bit pixels.
    const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    cairo_surface_destroy(s);
    return p;
}

} // namespace

TEST(HeadlessRunner, ScriptedInputArrivesInFileOrderBeforeItsFrame) {
    const auto input = tempFile("input.txt");
    // The lines for frame 1 stand last on purpose: events are delivered by frame number, and in
    // file order only within one frame. The comment after "finger 7" must be dropped, and a touch
    // without an id gets 0.
    std::ofstream(input) << "# a tap and a drag\n"
                            "2 down 100 50\n"
                            "2 up 101 51\n"
                            "3 move 5 6 7   # finger 7\n"
                            "1 deactivate\n"
                            "1 activate\n";
    RecordingClient client;
    HeadlessRunner runner(options({"--frames", "3", "--input", input.string()}));
    ASSERT_TRUE(runner.prepare()) << runner.error();
    EXPECT_EQ(runner.run(client), 0);
    // Frame n falls at n times 33.33, hence 33, 67 and 100. A touch carries the time of the frame
    // it comes before: both touches of frame 2 say 67.
    EXPECT_EQ(client.log, (std::vector<std::string>{"deactivate", "activate", "frame 33", "TOUCH_BEGIN 100,50 #0 @67",
                                                    "TOUCH_END 101,51 #0 @67", "frame 67", "TOUCH_MOVE 5,6 #7 @100",
                                                    "frame 100"}));
    std::filesystem::remove(input);
}

TEST(HeadlessRunner, KeysByNameOrCodeWheelAndResizeReachTheClientBeforeTheirFrame) {
    const auto input = tempFile("keys.txt");
    std::ofstream(input) << "1 key escape\n1 key 27\n1 key P\n1 key backtab\n1 key pagedown\n"
                            "2 wheel -3 10 20\n2 resize 800 600\n";
    RecordingClient client;
    HeadlessRunner runner(options({"--frames", "2", "--input", input.string()}));
    ASSERT_TRUE(runner.prepare()) << runner.error();
    EXPECT_EQ(runner.run(client), 0);
    // A name and its code give the same call: "escape" and "27" both arrive as 27. A single letter
    // arrives as its character code, so P is 80.
    EXPECT_EQ(client.log,
              (std::vector<std::string>{"key 27", "key 27", "key 80", "key " + std::to_string(KeyCode::BACK_TAB),
                                        "key " + std::to_string(KeyCode::PAGE_DOWN), "frame 33", "wheel -3 at 10,20",
                                        "resized 800x600, host 800", "frame 67"}));
    std::filesystem::remove(input);
}

TEST(HeadlessRunner, BackKeyEndsTheRunBeforeItsFrame) {
    const auto input = tempFile("back.txt");
    std::ofstream(input) << "4 back\n";
    RecordingClient client;
    HeadlessRunner runner(options({"--frames", "50", "--input", input.string()}));
    ASSERT_TRUE(runner.prepare());
    runner.run(client);
    // The back line belongs to frame 4 and is delivered before that frame, so frames 1 to 3 are
    // all the client sees of the 50 asked for.
    EXPECT_EQ(client.frames, 3);
    EXPECT_TRUE(runner.host().exitRequested());
    std::filesystem::remove(input);
}

TEST(HeadlessRunner, ShotHoldsTheGpuLayerUnderTheVectorLayer) {
    const auto shot = tempFile("shot.png");
    RecordingClient client;
    // The shot is taken at frame 2, but the run still goes on for the default number of frames, as
    // checked below.
    HeadlessRunner runner(options({"--size", "64x48", "--shot", "2:" + shot.string()}));
    // A GPU layer of one red 16 x 16 pixel image at the origin, stage 32 x 24 points.
    auto engine = GpuEngine::launch({0, 0, 64, 48});
    // 64 x 48 pixels over 32 x 24 points makes two pixels a point. The texture is given the same
    // scale of 2.0, so its 16 x 16 pixels cover exactly 16 x 16 pixels of the shot.
    engine->setStageSize(32, 24);
    engine->root()->addChild(
        GpuImage::create(GpuTexture::fromPixels(16, 16, std::vector<std::uint32_t>(256, 0xFFFF0000), 2.0)));
    engine->start();
    EXPECT_EQ(runner.run(client), 0);
    // The engine is shut down before the checks, so a failing one cannot leave it running for the
    // next test.
    GpuEngine::shutdown();
    EXPECT_EQ(client.frames, RunOptions::kDefaultHeadlessFrames);
    EXPECT_EQ(pngPixel(shot, 5, 5), 0xFFFF0000u);   // GPU layer alone
    // Red stays full because 0x80 + 0xFF * (1 - 0x80/0xFF) = 0x80 + 0x7F = 0xFF, while green and
    // blue get only the square's 0x80. At (18, 18) the square has left the image, so all three are
    // 0x80.
    EXPECT_EQ(pngPixel(shot, 12, 12), 0xFFFF8080u); // half white over red
    EXPECT_EQ(pngPixel(shot, 18, 18), 0xFF808080u); // half white over black
    EXPECT_EQ(pngPixel(shot, 40, 40), 0xFF000000u);
    std::filesystem::remove(shot);
}

TEST(HeadlessRunner, UnwritableOrUnreachedShotsFailTheRun) {
    RecordingClient client;
    HeadlessRunner bad_path(options({"--frames", "2", "--shot", "1:/nonexistent-dir/x.png"}));
    // The directory does not exist, so the picture cannot be written and run() returns 1.
    EXPECT_EQ(bad_path.run(client), 1);
    const auto input = tempFile("early.txt");
    // The run ends before frame 1, so the shot due at frame 3 is never taken. That too must return
    // 1, and no file may appear.
    std::ofstream(input) << "1 back\n";
    HeadlessRunner early(options({"--frames", "5", "--input", input.string(), "--shot", "3:" + tempFile("never.png").string()}));
    ASSERT_TRUE(early.prepare());
    EXPECT_EQ(early.run(client), 1);
    EXPECT_FALSE(std::filesystem::exists(tempFile("never.png")));
    std::filesystem::remove(input);
}

struct BadScript {
    const char* text;
    const char* message;
};

// Names the case by its line in test listings.
void PrintTo(const BadScript& b, std::ostream* os) { *os << '"' << b.text << '"'; }

class InputScriptErrors : public ::testing::TestWithParam<BadScript> {};

TEST_P(InputScriptErrors, NameTheLine) {
    std::istringstream in(std::string("1 down 1 2\n") + GetParam().text + "\n");
    const auto script = InputScript::parse(in);
    EXPECT_EQ(script.error, GetParam().message);
    EXPECT_TRUE(script.events().empty());
}

// Frames count from 1, which makes 0 as wrong as x. The key cases cover a missing key, an unknown
// name and a negative code, all with one message; "back now" covers words left over after a
// complete event.
INSTANTIATE_TEST_SUITE_P(Cases, InputScriptErrors,
                         ::testing::Values(BadScript{"0 down 1 2", "input line 2: frame number of at least 1 expected, got '0'"},
                                           BadScript{"x down 1 2", "input line 2: frame number of at least 1 expected, got 'x'"},
                                           BadScript{"3 tap 1 2", "input line 2: unknown event 'tap' (down, move, up, activate, deactivate, back, key, text, wheel, resize)"},
                                           BadScript{"3 key", "input line 2: 'key' wants a key code or name (escape, tab, enter, left, pagedown, p, ...)"},
                                           BadScript{"3 key return", "input line 2: 'key' wants a key code or name (escape, tab, enter, left, pagedown, p, ...)"},
                                           BadScript{"3 key -4", "input line 2: 'key' wants a key code or name (escape, tab, enter, left, pagedown, p, ...)"},
                                           BadScript{"3 wheel 1 2", "input line 2: 'wheel' wants LINES X Y"},
                                           BadScript{"3 resize 0 600", "input line 2: 'resize' wants a width and height of at least 1"},
                                           BadScript{"3 text", "input line 2: 'text' wants the typed text"},
                                           BadScript{"3 down 1", "input line 2: 'down' wants X Y"},
                                           BadScript{"3 down 1 2 finger", "input line 2: touch id must be a whole number"},
                                           BadScript{"3 back now", "input line 2: unexpected 'now'"}));

// A script that cannot be read stops at prepare(), which returns false and leaves the reason, with
// the path, in error().
TEST(HeadlessRunner, MissingInputFileIsAnError) {
    HeadlessRunner runner(options({"--input", "/nonexistent/input.txt"}));
    EXPECT_FALSE(runner.prepare());
    EXPECT_EQ(runner.error(), "cannot read input file '/nonexistent/input.txt'");
}
