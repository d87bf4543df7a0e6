/*
 * Feeds mutated text into the three places where the game takes data from outside: backend
 * replies, the local stores and sprite sheet tables. Each test takes a corpus folder, lets the
 * mutator call a lambda with one text at a time, and pushes that text through the real services
 * over a scripted transport. A refusal is a valid outcome, so the checks cover the limits of
 * IncomingValues on whatever gets through. Services, stores and resources outlive a single text,
 * so the rounds clear requests, recreate services or overwrite the entry themselves.
 */
#include <gtest/gtest.h>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/IncomingValues.h"
#include "orvane/app/services/Resources.h"
#include "support/Mutator.h"
#include "support/ServiceFixture.h"

using nlohmann::json;
using orvane::IncomingValues;
using orvane::Leaderboard;

namespace {

const std::string kFuzz = std::string(ORVANE_TEST_FIXTURES) + "/fuzz/";

class OutsideData : public testsupport::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        nubo::DiagnosticOutput::setCurrent(std::make_shared<nubo::RecordingOutput>());
    }
    void TearDown() override {
        nubo::DiagnosticOutput::setCurrent(nullptr);
        ServiceFixture::TearDown();
    }
};

// What a view may rely on after the gate, whatever came in.
void expectShowable(const json& board) {
    // A failed ASSERT leaves only this helper, and the calling lambda carries on. It still guards
    // the lines below, which index into the value.
    ASSERT_TRUE(board.is_object());
    ASSERT_TRUE(board["top_scores"].is_array());
    EXPECT_LE(board["top_scores"].size(), IncomingValues::MAX_TOP_SCORES);
    for (const auto& e : board["top_scores"]) {
        ASSERT_TRUE(e["score"].is_number_integer());
        // An unsigned number too large for long long turns negative in this conversion, so
        // 18446744073709551615 becomes -1 and fails the lower bound.
        EXPECT_GE(e["score"].get<long long>(), 0);
        EXPECT_LE(e["score"].get<long long>(), IncomingValues::MAX_SCORE);
        ASSERT_TRUE(e["initials"].is_string());
        EXPECT_LE(e["initials"].get<std::string>().size(), 3u);
    }
    if (board.contains("user_score")) {
        const auto& u = board["user_score"];
        if (u.contains("message")) {
            EXPECT_LE(u["message"].get<std::string>().size(), IncomingValues::MAX_MESSAGE);
        }
        if (u.contains("best_score")) {
            EXPECT_TRUE(u["best_score"].is_number_integer());
        }
    }
}

} // namespace

TEST_F(OutsideData, BackendRepliesOfAnyShapeReachTheGameClampedOrNotAtAll) {
    auto& lb = Leaderboard::sharedInstance();
    testsupport::Mutator fuzz;
    fuzz.run(testsupport::Mutator::corpus(kFuzz + "reply"), [&](const std::string& body) {
        std::optional<json> got;
        bool called = false;
        // The request waits in the scripted transport until reply() feeds it, so the captured
        // locals are filled during the next call.
        lb.get_data([&](const std::optional<json>& data) {
            called = true;
            got = data;
        });
        ASSERT_TRUE(transport->reply("leaderboard", body));
        EXPECT_TRUE(called);
        // A reply that was turned down arrives as an empty optional; the callback must still have
        // come, or a waiting screen would hear nothing.
        if (got) expectShowable(*got);

        lb.updateConfigurationValues();
        transport->reply("configuration/values/web", body);
        transport->reply("identity/create", body);
        transport->reply("identity/validate", body);
        if (auto id = lb.getIdentity()) {
            EXPECT_EQ(id->size(), IncomingValues::IDENTITY_LENGTH);
        }
        // Requests left over from this body would otherwise be answered by the next one.
        transport->pending.clear();
    });
}

TEST_F(OutsideData, StoredValuesOfAnyShapeLeaveTheServicesUsable) {
    testsupport::Mutator fuzz;
    fuzz.run(testsupport::Mutator::corpus(kFuzz + "store"), [&](const std::string& text) {
        // With exceptions off, unparsable text gives a discarded value instead of throwing.
        auto parsed = json::parse(text, nullptr, false);
        // Each member as stored, and the whole text as every value: both reach the readers.
        for (const std::string& name : {std::string(orvane::Unlocks::STORE_NAME), std::string(Leaderboard::STORE_NAME)}) {
            auto& s = store(name);
            if (parsed.is_object()) {
                for (const auto& [k, v] : parsed.items()) s.set(k, v);
            } else {
                // Text that is not an object goes under each of these keys: "[1,2]" as an array,
                // the broken "[1," as a plain string.
                for (const char* k : {"unlock_level", "show_job", "identity", "best_score", "initials", "configuration"})
                    s.set(k, parsed.is_discarded() ? json(text) : parsed);
            }
        }
        // Dropped after the stores are filled, so that the instances fetched below start from the
        // new values.
        orvane::Unlocks::resetSharedInstance();
        Leaderboard::resetSharedInstance();
        auto& u = orvane::Unlocks::sharedInstance();
        EXPECT_GE(u.unlock_level(), 0);
        EXPECT_LE(u.unlock_level(), IncomingValues::MAX_UNLOCK_LEVEL);
        EXPECT_LE(u.unlocked_jobs(), 15);
        u.last_unlock_job();
        u.next_unlock();
        auto& lb = Leaderboard::sharedInstance();
        if (auto id = lb.getIdentity()) {
            EXPECT_EQ(id->size(), IncomingValues::IDENTITY_LENGTH);
        }
        lb.getConfigurationValue("it.description");
        transport->pending.clear();
    });
}

TEST_F(OutsideData, SpriteSheetTablesLoadOrAreRefusedWithAMessage) {
    auto& resources = orvane::Resources::sharedInstance();
    // Suffix and picture key have to agree: "fuzzsheet" plus "x1" gives the "fuzzsheetx1" stored
    // below.
    orvane::Resources::image_suffix = "x1";
    auto image = std::make_shared<orvane::Resources::BitmapData>();
    image->width = 64;
    image->height = 64;
    image->pixels.assign(64 * 64, 0xff336699u);
    resources.put("fuzzsheetx1", image);
    testsupport::Mutator fuzz;
    fuzz.run(testsupport::Mutator::corpus(kFuzz + "sheet"), [&](const std::string& text) {
        resources.put("fuzzsheet", std::make_shared<const orvane::Resources::Bytes>(text.begin(), text.end()));
        // Only runtime_error counts as a refusal. The exceptions of nlohmann::json derive from
        // std::exception directly, so one that leaks out of the table reader fails the test.
        try {
            orvane::GpuManager::loadSpriteSheet("fuzzsheet", resources);
        } catch (const std::runtime_error&) {
            // refused with a message naming the sheet: the loading screen reports it
        }
    });
}
