/*
 * Feeds mutated copies of sample files to the art library and to the input script parser. A text
 * may be refused, but only in the way each parser promises: ArtLibraryError from the one, a
 * message that names the line from the other.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/ArtLibraryError.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/InputScript.h"
#include "support/Mutator.h"

namespace {

const std::string kFuzz = std::string(ORVANE_TEST_FIXTURES) + "/fuzz/";

class QuietLog : public ::testing::Test {
protected:
    // Swaps in a recording output so that messages about broken texts are kept off the normal one;
    // TearDown undoes it for the next test.
    void SetUp() override { nubo::DiagnosticOutput::setCurrent(std::make_shared<nubo::RecordingOutput>()); }
    void TearDown() override { nubo::DiagnosticOutput::setCurrent(nullptr); }
};

} // namespace

// An artist's broken file must be refused with the art library's own error, never crash or
// escape as another exception; what loads must also play.
TEST_F(QuietLog, ArtLibraryTakesOrRefusesAnyText) {
    testsupport::Mutator fuzz;
    int refused = 0;
    const int runs = fuzz.run(testsupport::Mutator::corpus(kFuzz + "art"), [&](const std::string& text) {
        // A new library for each text, so nothing loaded from one can affect the next.
        nubo::ArtLibrary library;
        try {
            library.loadText(text, "fuzz.json");
        } catch (const nubo::ArtLibraryError&) {
            ++refused;
            return;
        }
        for (const auto& info : library.symbols()) {
            auto clip = library.create(info.name);
            ASSERT_TRUE(clip);
            clip->play();
            for (int i = 0; i < 3; ++i) clip->nextFrame();
        }
    });
    // Guards against a test that passes by doing nothing, for instance with an empty corpus or
    // with mutations that never break a text.
    EXPECT_GT(runs, 100);
    EXPECT_GT(refused, 0);
}

TEST_F(QuietLog, InputScriptsParseOrNameTheirBadLine) {
    testsupport::Mutator fuzz;
    fuzz.run(testsupport::Mutator::corpus(kFuzz + "input"), [&](const std::string& text) {
        std::istringstream in(text);
        auto script = nubo::InputScript::parse(in);
        // A script with a bad line names it.
        if (!script.error.empty()) {
            EXPECT_EQ(script.error.rfind("input line ", 0), 0u) << script.error;
        }
    });
}
