/*
 * Checks that an ArtLibrary builds the right clips from JSON art files and names the file, the
 * place and the problem when it cannot. Sound input runs through both loadDirectory, which reads
 * all files at once, and openDirectory, which reads a file when one of its symbols is wanted, with
 * the same results expected. Broken input goes through loadError, which turns the thrown
 * ArtLibraryError into text that the case tables search for a fragment. With openDirectory many
 * faults surface only later, as a null clip and a log line, so those tests install a recording log
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"

using namespace nubo;

namespace {

// The directory names in the case tables below are joined to this path, so a new case needs a
// fixture folder of that name under it.
const std::filesystem::path kArt = std::filesystem::path(ORVANE_TEST_FIXTURES) / "art";

// GoogleTest builds a new fixture object for each test, so log_ starts empty and line counts need
// no reset.
class RecordLog : public ::testing::Test {
protected:
    void SetUp() override { DiagnosticOutput::setCurrent(log_); }
    // Without this the recorder would stay current after the test, and lines logged by a later
    // test would still go to it.
    void TearDown() override { DiagnosticOutput::setCurrent(nullptr); }
    std::shared_ptr<RecordingOutput> log_ = std::make_shared<RecordingOutput>();
};

// Runs the load on a library of its own, so no symbol from an earlier case can hide or cause an
// error. An exception of another type is not caught here and fails the calling test.
std::string loadError(const std::function<void(ArtLibrary&)>& load) {
    ArtLibrary lib;
    try {
        load(lib);
    } catch (const ArtLibraryError& e) {
        return e.what();
    }
    // No expected message occurs in this text, so a broken input that loads after all fails the
    // caller's search, and the printed text says why.
    return "(loaded without error)";
}

} // namespace

using ArtLibraryLoad = RecordLog;

// Read whole at once, or listed and read as symbols are asked for.
class ArtLibraryEitherLoad : public RecordLog, public ::testing::WithParamInterface<bool> {
protected:
    void load(ArtLibrary& lib, const std::filesystem::path& dir) {
        if (GetParam()) lib.openDirectory(dir);
        else lib.loadDirectory(dir);
    }
};

// Bool() gives false, then true. The lambda's names replace the default 0 and 1 in the test names,
// so a failure shows which way of loading it came from.
INSTANTIATE_TEST_SUITE_P(Ways, ArtLibraryEitherLoad, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnFirstUse" : "Whole"; });

TEST_P(ArtLibraryEitherLoad, ValidLibraryAcrossFiles) {
    ArtLibrary lib;
    auto pixels = std::make_shared<BitmapData>(4, 3);
    // Any other bitmap name gets null. The later comparison with pixels compares shared pointers,
    // so it holds only if the clip carries this very object; a copy with equal pixels would fail.
    lib.setBitmapResolver([&](const std::string& name) { return name == "title_background" ? pixels : nullptr; });
    load(lib, kArt / "valid");

    auto title = lib.create("TitleClip");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->totalFrames(), 2);
    EXPECT_FALSE(title->isPlaying());  // frame 1 says stop
    auto play = title->childAs<Clip>("btn_play");
    ASSERT_TRUE(play);  // nested symbol from the other file
    EXPECT_EQ(play->symbolName(), "PlayButton");
    EXPECT_DOUBLE_EQ(play->x(), 240);
    EXPECT_TRUE(title->findAs<Shape>("btn_play.face"));
    auto label = title->findAs<TextField>("btn_play.txt_label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Play");
    EXPECT_EQ(label->font(), "Comfortaa");
    EXPECT_TRUE(label->bold());
    EXPECT_EQ(label->align(), TextAlign::Center);
    EXPECT_DOUBLE_EQ(label->boxWidth(), 80);
    auto bg = title->childAs<Bitmap>("bg");
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->bitmapData(), pixels);

    auto infos = lib.symbols();
    // Searched by name, so the test does not depend on the order in which symbols() lists them.
    auto it = std::find_if(infos.begin(), infos.end(), [](const auto& i) { return i.name == "TitleClip"; });
    // Has to be an ASSERT: the lines after it dereference the iterator. The size check on labels
    // guards labels[1] in the same way.
    ASSERT_NE(it, infos.end());
    EXPECT_EQ(it->file, "a_title.json");
    EXPECT_EQ(it->frames, 2);
    ASSERT_EQ(it->labels.size(), 2u);
    EXPECT_EQ(it->labels[1].name, "pressed");
    // Nested instances are listed under dotted paths, the form findAs takes above. The whole
    // vector is compared, so a change in its order fails too.
    EXPECT_EQ(it->instances,
              (std::vector<std::string>{"bg", "btn_play", "btn_play.face", "btn_play.txt_label", "txt_unlock"}));
    // Holds only because the resolver above supplies title_background; without a resolver that
    // bitmap is logged as missing.
    EXPECT_TRUE(log_->lines.empty());
}

TEST_P(ArtLibraryEitherLoad, MissingSymbolAtRunTimeIsNullAndOneLogLine) {
    ArtLibrary lib;
    load(lib, kArt / "valid");
    EXPECT_EQ(lib.create("NoSuchClip"), nullptr);
    ASSERT_EQ(log_->lines.size(), 1u);
    EXPECT_NE(log_->lines[0].find("NoSuchClip"), std::string::npos);
}

TEST_F(ArtLibraryLoad, MissingBitmapDrawsNothingAndLogsOnce) {
    ArtLibrary lib;
    // No bitmap resolver is set, which is what makes title_background missing.
    lib.loadDirectory(kArt / "valid");
    auto a = lib.create("TitleClip");
    // This second clip is never looked at. It gives the library another chance to log the same
    // bitmap, so the count of 1 below covers two creations.
    auto b = lib.create("TitleClip");
    auto bg = a->childAs<Bitmap>("bg");
    ASSERT_TRUE(bg);
    EXPECT_EQ(bg->bitmapData(), nullptr);
    EXPECT_TRUE(bg->getBounds(bg.get()).isEmpty());
    EXPECT_EQ(std::count_if(log_->lines.begin(), log_->lines.end(),
                            [](const std::string& l) { return l.find("title_background") != std::string::npos; }),
              1);
}

struct DirCase {
    const char* dir;
    const char* message;  // what() holds this
};

class ArtLibraryBrokenDirectory : public ::testing::TestWithParam<DirCase> {};

TEST_P(ArtLibraryBrokenDirectory, StopsWithTheFileThePlaceAndTheProblem) {
    // The lambda needs no capture, since GetParam() is a static member and kArt has namespace
    // scope.
    std::string what = loadError([](ArtLibrary& lib) { lib.loadDirectory(kArt / GetParam().dir); });
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
}

// Read on first use: what only reading the file finds leaves its symbols missing with the
// loader's message logged; a file that is not JSON, a name given twice and a missing
// directory still stop the opening.
struct OpenCase {
    const char* dir;
    const char* symbol;   // asked for after opening; null when the opening throws
    const char* message;  // thrown or logged
};

class ArtLibraryOpenBroken : public RecordLog, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(ArtLibraryOpenBroken, ReportsTheLoadersMessage) {
    const OpenCase& c = GetParam();
    ArtLibrary lib;
    // A null symbol marks a fault that opening itself must find, so the case ends inside this
    // branch.
    if (!c.symbol) {
        const std::string what = loadError([&](ArtLibrary& l) { l.openDirectory(kArt / c.dir); });
        EXPECT_NE(what.find(c.message), std::string::npos) << what;
        return;
    }
    lib.openDirectory(kArt / c.dir);
    // Opening must stay silent here; the fault may be reported only once the symbol is asked for.
    EXPECT_TRUE(log_->lines.empty());
    EXPECT_EQ(lib.create(c.symbol), nullptr);
    EXPECT_FALSE(lib.has(c.symbol));
    // Only the first line is checked, so further lines, such as one about the missing symbol, are
    // allowed.
    ASSERT_FALSE(log_->lines.empty());
    EXPECT_NE(log_->lines[0].find(c.message), std::string::npos) << log_->lines[0];
    // False means no file is left to read: the file that failed is not kept waiting for another
    // try.
    EXPECT_FALSE(lib.readAhead());
}

// The label_beyond text leaves out the file and path, which the loadDirectory table checks in
// full.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArtLibraryOpenBroken,
    ::testing::Values(
        OpenCase{"bad_json", nullptr, "broken.json: bad JSON"},
        OpenCase{"duplicate", nullptr, "two.json: symbols.Shared: symbol already defined in one.json"},
        OpenCase{"no_such_directory", nullptr, "not a directory"},
        OpenCase{"unknown_symbol", "GameClip",
                 "game.json: symbols.GameClip.layers[0]: unknown nested symbol \"HeaderClip\""},
        OpenCase{"label_beyond", "Lawyer_Success", "label \"SuccessEnd\" at frame 13 is beyond the last frame 12"},
        OpenCase{"cycle", "Outer", "symbol contains itself"}));

TEST_F(ArtLibraryLoad, OpenedFilesAreReadAsTheirSymbolsAreAskedFor) {
    ArtLibrary lib;
    lib.openDirectory(kArt / "valid");
    // The buttons' file is read for the title's nested button, the title's own file alone.
    ASSERT_TRUE(lib.create("TitleClip"));
    EXPECT_FALSE(lib.readAhead());
    // Drops what was read, so the second opening starts again with unread files.
    lib.clear();
    lib.openDirectory(kArt / "valid");
    ASSERT_TRUE(lib.has("PlayButton"));
    // The button does not need the title's file, so one file is still unread and this call returns
    // true. By the last call nothing is left, and it returns false.
    EXPECT_TRUE(lib.readAhead());
    EXPECT_TRUE(lib.has("TitleClip"));
    EXPECT_FALSE(lib.readAhead());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArtLibraryBrokenDirectory,
    ::testing::Values(
        DirCase{"bad_json", "broken.json: bad JSON"},
        DirCase{"unknown_symbol", "game.json: symbols.GameClip.layers[0]: unknown nested symbol \"HeaderClip\""},
        DirCase{"label_beyond",
                "game.json: symbols.Lawyer_Success.labels.SuccessEnd: label \"SuccessEnd\" at frame 13 is beyond the "
                "last frame 12"},
        DirCase{"duplicate", "two.json: symbols.Shared: symbol already defined in one.json"},
        DirCase{"cycle", "symbol contains itself"},
        DirCase{"no_such_directory", "not a directory"}));

struct TextCase {
    const char* what;
    const char* json;
    const char* message;
};

class ArtLibraryBrokenDocument : public ::testing::TestWithParam<TextCase> {};

TEST_P(ArtLibraryBrokenDocument, NamesThePlace) {
    const TextCase& c = GetParam();
    // "doc.json" is only the name put in front of messages; the JSON comes from the string, not
    // from disk.
    std::string what = loadError([&](ArtLibrary& lib) { lib.loadText(c.json, "doc.json"); });
    EXPECT_NE(what.find(c.message), std::string::npos) << c.what << ": " << what;
}

// Indexes in a place count from 0 and frames from 1, so layers[0].keys[0] is the first key of the
// first layer. A lone shape object is still reported as shape[0]. Limits are tested just past the
// edge where possible: a field of view of 180 is already refused, and a mask on frames 1 to 2
// fails a layer shown on 1 to 3 at frame 3. In "two kinds on one layer" the symbol also names
// itself, yet the complaint about the layer is the one expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArtLibraryBrokenDocument,
    ::testing::Values(
        TextCase{"no symbols", R"({"things": {}})", "doc.json: unknown member \"things\""},
        TextCase{"bad path data", R"({"symbols": {"S": {"layers": [{"shape": {"d": "M0 0 L10", "fill": "#000"}}]}}})",
                 "doc.json: symbols.S.layers[0].shape[0].d: path data at character"},
        TextCase{"unknown path command", R"({"symbols": {"S": {"layers": [{"shape": {"d": "M0 0 X3", "stroke": "#000"}}]}}})",
                 "unknown command 'X'"},
        TextCase{"bad colour", R"({"symbols": {"S": {"layers": [{"shape": {"d": "M0 0 H1", "fill": "red"}}]}}})",
                 "symbols.S.layers[0].shape[0].fill: bad colour"},
        TextCase{"two kinds on one layer", R"({"symbols": {"S": {"layers": [{"bitmap": "a", "symbol": "S"}]}}})",
                 "symbols.S.layers[0]: a layer holds exactly one of"},
        TextCase{"span beyond the frames", R"({"symbols": {"S": {"frames": 3, "layers": [{"bitmap": "a", "frames": [2, 5]}]}}})",
                 "symbols.S.layers[0]: span ends at frame 5, beyond the last frame 3"},
        TextCase{"key outside the span", R"({"symbols": {"S": {"layers": [{"bitmap": "a", "frames": [1, 4], "keys": [{"frame": 6, "x": 1}]}]}}})",
                 "symbols.S.layers[0].keys[0]: keyframe at frame 6 is outside"},
        TextCase{"misspelt key", R"({"symbols": {"S": {"layers": [{"bitmap": "a", "keys": [{"frame": 1, "scalex": 2}]}]}}})",
                 "symbols.S.layers[0].keys[0]: unknown member \"scalex\""},
        TextCase{"action to a missing label", R"({"symbols": {"S": {"frames": 2, "actions": {"2": [{"gotoAndPlay": "Loop"}]}}}})",
                 "symbols.S.actions.2: no label \"Loop\" in \"S\""},
        TextCase{"action beyond the frames", R"({"symbols": {"S": {"frames": 2, "actions": {"7": ["stop"]}}}})",
                 "symbols.S.actions.7: frame 7 is beyond the last frame 2"},
        TextCase{"action on a missing child", R"({"symbols": {"S": {"actions": {"1": [{"stop": true, "target": "btn_x"}]}}}})",
                 "target \"btn_x\" names no instance"},
        TextCase{"unknown action", R"({"symbols": {"S": {"actions": {"1": ["halt"]}}}})", "unknown action \"halt\""},
        TextCase{"wrong type", R"({"symbols": {"S": {"frames": "ten"}}})", "symbols.S.frames: expected a whole number"},
        TextCase{"misspelt depth key", R"({"symbols": {"S": {"layers": [{"bitmap": "a", "keys": [{"frame": 1, "rotationx": 2}]}]}}})",
                 "symbols.S.layers[0].keys[0]: unknown member \"rotationx\""},
        TextCase{"depth not a number", R"({"symbols": {"S": {"layers": [{"bitmap": "a", "z": "far"}]}}})",
                 "symbols.S.layers[0].z: expected a number"},
        TextCase{"perspective on a shape", R"({"symbols": {"S": {"layers": [{"shape": {"d": "M0 0 H1", "stroke": "#000"}, "perspective": {"vanishingPoint": [0, 0], "fieldOfView": 55}}]}}})",
                 "symbols.S.layers[0].perspective: only a nested symbol"},
        TextCase{"field of view out of range", R"({"symbols": {"S": {"perspective": {"vanishingPoint": [0, 0], "fieldOfView": 180}}}})",
                 "symbols.S.perspective.fieldOfView: must be above 0 and below 180"},
        TextCase{"perspective without a vanishing point", R"({"symbols": {"S": {"perspective": {"fieldOfView": 55}}}})",
                 "symbols.S.perspective: a perspective needs \"vanishingPoint\""},
        TextCase{"misspelt perspective member", R"({"symbols": {"S": {"perspective": {"vanishingPoint": [0, 0], "fov": 55}}}})",
                 "symbols.S.perspective: unknown member \"fov\""},
        TextCase{"mask names nothing", R"({"symbols": {"S": {"layers": [{"name": "a", "bitmap": "a", "mask": "b"}]}}})",
                 "symbols.S.layers[0].mask: mask \"b\" names no instance of this symbol"},
        TextCase{"mask absent on a frame", R"({"symbols": {"S": {"layers": [{"name": "a", "bitmap": "a", "frames": [1, 3], "mask": "m"}, {"name": "m", "bitmap": "m", "frames": [1, 2]}]}}})",
                 "symbols.S.layers[0].mask: mask \"m\" is absent on frame 3"},
        TextCase{"mask of itself", R"({"symbols": {"S": {"layers": [{"name": "a", "bitmap": "a", "mask": "a"}]}}})",
                 "an instance cannot mask itself"}));

// The second directory fails on a nested symbol of GameClip, so GameClip itself must not stay
// behind half loaded, and the symbols of the first load must survive.
TEST(ArtLibraryLoadAtomic, AFailingLoadKeepsWhatWasThere) {
    ArtLibrary lib;
    lib.loadDirectory(kArt / "valid");
    EXPECT_THROW(lib.loadDirectory(kArt / "unknown_symbol"), ArtLibraryError);
    EXPECT_TRUE(lib.has("TitleClip"));
    EXPECT_FALSE(lib.has("GameClip"));
}

// The formats of the texts read so far, each once, so their faces can be loaded ahead.
TEST(ArtLibraryText, FormatsOfTheSymbolsReadEachOnce) {
    ArtLibrary lib;
    EXPECT_TRUE(lib.textFormats().empty());
    // Four texts make three formats: t1 and t3 agree in font, size and boldness although they sit
    // in different symbols, t4 differs from them only in boldness, and the shape adds none.
    lib.loadText(R"({"format": 1, "symbols": {
        "A": {"layers": [
            {"name": "t1", "text": {"text": "one", "font": "Lato", "size": 12.5, "bold": true}},
            {"name": "s", "shape": [{"d": "M 0 0 H 4 V 4 Z", "fill": "#000000"}]},
            {"name": "t2", "text": {"text": "two", "font": "Comfortaa", "size": 21}}]},
        "B": {"layers": [
            {"name": "t3", "text": {"text": "three", "font": "Lato", "size": 12.5, "bold": true}},
            {"name": "t4", "text": {"text": "four", "font": "Lato", "size": 12.5}}]}}})",
                 "doc.json");
    std::vector<std::tuple<std::string, bool, double>> got;
    for (const auto& f : lib.textFormats()) got.emplace_back(f.font, f.bold, f.size);
    // Sorting removes any dependence on the order of textFormats(). Tuples compare by font, then
    // boldness with false first, then size, and the wanted list has to be written in that order.
    std::sort(got.begin(), got.end());
    const std::vector<std::tuple<std::string, bool, double>> want{
        {"Comfortaa", false, 21}, {"Lato", false, 12.5}, {"Lato", true, 12.5}};
    EXPECT_EQ(got, want);
    // Counts the symbols A and B, not the single document or its four texts.
    EXPECT_EQ(lib.readCount(), 2u);
}
