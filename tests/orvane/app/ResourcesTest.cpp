/*
 * Covers loading batches of files and looking up the results by key. Some tests read real fixtures
 * and call drain() to wait for the background work; others install ManualLoader and deliver
 * progress, completion and errors by hand, which makes the order of events exact. A batch ends
 * once, either with its items or with a single failure, and reports after that end are dropped.
 * The shared store lives on between tests, so each test uses file names of its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "orvane/app/services/Resources.h"

using orvane::Resources;

namespace {

// A loader the test drives by hand: it records the path and reports only when told.
class ManualLoader : public nubo::FileLoader {
public:
    static std::shared_ptr<ManualLoader> make() { return std::shared_ptr<ManualLoader>(new ManualLoader()); }
    void load(const std::string& p) override { path = p; }
    std::string path;
};

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The "game/" prefix of a requested name stands for this folder: "game/a.json" is read
        // from sheets/a.json.
        nubo::AssetLocator::setGameDir(std::string(ORVANE_TEST_FIXTURES) + "/sheets");
        log = std::make_shared<nubo::RecordingOutput>();
        nubo::DiagnosticOutput::setCurrent(log);
    }
    void TearDown() override {
        // The factory captures the fixture, so it must not outlive it. A null factory brings back
        // the normal loaders, which the tests with real files rely on.
        Resources::loader_factory = nullptr;
        nubo::AssetLocator::reset();
        nubo::DiagnosticOutput::setCurrent(nullptr);
    }
    void useManualLoaders() {
        Resources::loader_factory = [this] {
            auto l = ManualLoader::make();
            // Loaders are kept in the order of the requested files, so manual[1] belongs to the
            // second name. This second owner also lets a test deliver reports after the batch has
            // let go of its loaders.
            manual.push_back(l);
            return l;
        };
    }
    // Completion callbacks have run when this returns, so tests read their flags right after it. A
    // failed wait leaves only this function, which is why they assert the flag as well.
    static void drain() { ASSERT_TRUE(nubo::BackgroundWork::drain(5000)); }

    std::shared_ptr<nubo::RecordingOutput> log;
    std::vector<std::shared_ptr<ManualLoader>> manual;
};

// The name is cut at its last dot first, and only then is the folder removed. In "old.assets/file"
// the last dot is in the folder, which leaves "old"; a dot in first place, as in ".json", is not
// cut.
TEST(ResourcesKey, DerivedFromTheLastDotThenTheLastSlash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"game/title2x4.png", "title2x4"}, {"game/title2.json", "title2"}, {"game/fieldx2.png", "fieldx2"},
        {"game/animation.json", "animation"}, {"old.assets/file", "old"}, {".json", ".json"},
        {"plain", "plain"},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(Resources::keyFor(name), key) << name;
}

TEST_F(ResourcesTest, PngBecomesBitmapDataAndJsonStaysBytes) {
    bool done = false;
    Resources::ItemMap got;
    Resources::loadFiles({"game/firstx2.png", "game/first.json"}, [&](const Resources::ItemMap& data) {
        done = true;
        got = data;
    });
    drain();
    ASSERT_TRUE(done);
    ASSERT_EQ(got.size(), 2u);
    // get_if gives null when the item holds bytes instead, so both the variant's kind and the
    // pointer inside it are checked.
    auto image = std::get_if<std::shared_ptr<Resources::BitmapData>>(&got.at("firstx2"));
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->width, 1024);
    EXPECT_EQ((*image)->height, 1024);
    EXPECT_EQ((*image)->pixels[0], 0xFF7FD3F7u); // sky blue, straight alpha
    EXPECT_EQ((*image)->pixels.back(), 0u);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const Resources::Bytes>>(got.at("first")));
}

TEST_F(ResourcesTest, StoreAnswersByKindAndParsesJsonOnDemand) {
    auto& store = Resources::sharedInstance();
    bool done = false;
    // Loading does not parse, so broken.json arrives like the others and fails only when json() is
    // asked for it.
    store.loadResources({"game/secondx1.png", "game/second.json", "game/broken.json"},
                        [&](Resources& r) { done = (&r == &store); });
    drain();
    ASSERT_TRUE(done);
    EXPECT_TRUE(store.bitmapData("secondx1"));
    EXPECT_FALSE(store.bitmapData("second")); // bytes, not bitmap data
    EXPECT_FALSE(store.bitmapData("nothing"));
    EXPECT_EQ(store.json("second").at(0).at("name"), "Confetti6");
    auto bitmap = store.bitmap("secondx1");
    ASSERT_TRUE(bitmap && bitmap->bitmapData());
    EXPECT_EQ(bitmap->bitmapData()->width(), 16);
    EXPECT_EQ(bitmap->bitmapData()->getPixel32(0, 0), 0xFFF25F8Au);
    EXPECT_EQ(bitmap->bitmapData()->getPixel32(15, 15), 0u);
    EXPECT_FALSE(store.bitmap("second"));
    EXPECT_FALSE(store.displayobject("second"));
    // Three different causes end in the same exception type: an item that is a picture, bytes that
    // do not parse, and a key that was never loaded.
    EXPECT_THROW(store.json("secondx1"), std::runtime_error);
    EXPECT_THROW(store.json("broken"), std::runtime_error);
    EXPECT_THROW(store.json("nothing"), std::runtime_error);
}

TEST_F(ResourcesTest, ProgressCountsFilesNotYetReportedAsOneMebibyte) {
    useManualLoaders();
    std::vector<double> fractions;
    auto tracker = Resources::loadFiles({"game/a.json", "game/b.json"}, nullptr, nullptr,
                                        [&](double f) { fractions.push_back(f); });
    ASSERT_EQ(manual.size(), 2u);
    EXPECT_EQ(manual[0]->path, std::string(ORVANE_TEST_FIXTURES) + "/sheets/a.json");

    // Must equal the size assumed for a file that has not reported yet. With b.json still silent,
    // the first fraction is 300 / (1000 + 1048576).
    const double mib = 1024.0 * 1024.0;
    manual[0]->deliverProgress(300, 1000);
    ASSERT_EQ(fractions.size(), 1u);
    EXPECT_DOUBLE_EQ(fractions[0], 300.0 / (1000.0 + mib));
    // Each file counts only its latest figure; the placeholder goes on the first report only.
    manual[0]->deliverProgress(800, 1000);
    EXPECT_DOUBLE_EQ(fractions.back(), 800.0 / (1000.0 + mib));
    // The first report of b.json swaps its placeholder for the real 200 bytes: (800 + 50) / (1000
    // + 200).
    manual[1]->deliverProgress(50, 200);
    EXPECT_DOUBLE_EQ(fractions.back(), 850.0 / 1200.0);
    // The first file still stands at 800, so a finished second file makes 1000 / 1200 and not 1.
    manual[1]->deliverProgress(200, 200);
    EXPECT_DOUBLE_EQ(fractions.back(), 1000.0 / 1200.0);
    EXPECT_DOUBLE_EQ(tracker->total_bytes, 1200.0);
}

TEST_F(ResourcesTest, OneFailingFileFailsOnceAndNeverCompletes) {
    useManualLoaders();
    auto& store = Resources::sharedInstance();
    int failures = 0, completions = 0, progress = 0;
    store.loadResources({"game/ok.json", "game/bad.json", "game/late.json"}, [&](Resources&) { ++completions; },
                        [&](Resources&) { ++failures; }, [&](double) { ++progress; });
    ASSERT_EQ(manual.size(), 3u);
    auto bytes = std::make_shared<const Resources::Bytes>(Resources::Bytes{'1'});
    // This file is fine, but its bytes wait for the rest of the batch; after the failure they
    // never reach the store.
    manual[0]->deliverComplete(bytes);
    manual[1]->deliverError("Input/output error");
    // Reports after the end of the batch are ignored.
    manual[1]->deliverError("again");
    manual[2]->deliverProgress(1, 1);
    manual[2]->deliverComplete(bytes);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(progress, 0);
    EXPECT_FALSE(store.has("ok"));
    EXPECT_FALSE(store.has("late"));
    // The second error on the same loader is not logged either.
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "Error loading game/bad.json - Input/output error");
}

TEST_F(ResourcesTest, MissingAndCorruptFilesAreReportedAsFailures) {
    // One name has no file and the other is a damaged picture; second.json loads properly beside
    // them, so one bad file is enough to fail the batch.
    for (std::string name : {"game/missing.json", "game/brokenx1.png"}) {
        // Both rounds share one recording, and the line count below is per round.
        log->lines.clear();
        int failures = 0, completions = 0;
        Resources::loadFiles({"game/second.json", name}, [&](const Resources::ItemMap&) { ++completions; },
                             [&] { ++failures; });
        drain();
        EXPECT_EQ(failures, 1) << name;
        EXPECT_EQ(completions, 0) << name;
        ASSERT_EQ(log->lines.size(), 1u) << name;
        // The text after the dash depends on the cause, so only the start is compared.
        EXPECT_TRUE(log->lines[0].starts_with("Error loading " + name + " - ")) << log->lines[0];
    }
}

TEST_F(ResourcesTest, LoadingAKeyTwiceKeepsTheLaterItem) {
    useManualLoaders();
    auto& store = Resources::sharedInstance();
    // Keys ignore the folder, so "game/twice.json" and "other/twice.json" both land on "twice".
    // The completion callback may be null.
    store.loadResources({"game/twice.json"}, nullptr);
    // back() is the loader this request has just created.
    manual.back()->deliverComplete(std::make_shared<const Resources::Bytes>(Resources::Bytes{'1'}));
    store.loadResources({"other/twice.json"}, nullptr);
    manual.back()->deliverComplete(std::make_shared<const Resources::Bytes>(Resources::Bytes{'2'}));
    EXPECT_EQ(store.json("twice"), 2);
}

TEST_F(ResourcesTest, CancelledBatchReportsNothing) {
    useManualLoaders();
    // A single counter serves the three callbacks, so any one of them firing after the cancel
    // shows.
    int calls = 0;
    auto tracker = Resources::loadFiles({"game/a.json"}, [&](const Resources::ItemMap&) { ++calls; },
                                        [&] { ++calls; }, [&](double) { ++calls; });
    tracker->cancel();
    manual[0]->deliverProgress(1, 2);
    manual[0]->deliverComplete(std::make_shared<const Resources::Bytes>());
    manual[0]->deliverError("late");
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(tracker->loaders.empty());
}

} // namespace
