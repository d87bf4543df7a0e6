// The game's leaderboard client against a real orvane-server on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ServerProcess.h"
#include "nubo/platform/io/CurlHttpTransport.h"
#include "support/ServiceFixture.h"

using nlohmann::json;
using orvane::Leaderboard;

namespace {

// Gives each test its own server process with a new database, and points the game's settings and
// transport at it. Since the answers come over real HTTP, the tests wait with settle() or answer()
// instead of handing in replies.
class LeaderboardAgainstServer : public testsupport::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The seed can be the same from one run to the next, so the clock reading is what keeps
        // the directory names apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("orvane-backend-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir_);
        // The forged signature test passes the same 3 to Leaderboard::signature. The two must
        // agree, or that signature would be wrong for every score.
        server_.emplace(std::vector<std::string>{"--port", "0", "--db", (dir_ / "scores.sqlite").string(),
                                                 "--divisor", "3", "--log-level", "error"});
        const auto port = server_->waitForPort();
        ASSERT_NE(port, 0) << server_->errors();

        orvane::Settings s = orvane::Settings::current();
        s.api_url = "http://127.0.0.1:" + std::to_string(port) + "/api/";
        orvane::Settings::setCurrent(s);
        orvane::Query::setTransport(std::make_shared<nubo::CurlHttpTransport>());
        // Real wall time: the server and the client agree on nothing time-based here.
        Leaderboard::wallClock = nullptr;
    }

    void TearDown() override {
        // The client's side is torn down while the server still runs, and the server ends before
        // its directory is deleted.
        ServiceFixture::TearDown();
        server_.reset();
        // With an error code, a failed removal is ignored instead of throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Runs the client's transfers until `done`, bounded.
    template <class Done>
    bool settle(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        // The condition is tested before the clock, so one that already holds returns at once
        // without polling.
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            orvane::Query::pollAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // One call of the client's asynchronous API, waited for.
    template <class Call>
    std::optional<json> answer(Call call) {
        // Kept apart from the result, because a refusal also calls back, with no data. Without the
        // flag, a refusal and an answer that never came would look the same.
        bool called = false;
        std::optional<json> got;
        call([&](const std::optional<json>& data) {
            called = true;
            got = data;
        });
        EXPECT_TRUE(settle([&] { return called; }));
        return got;
    }

    nubo::MemoryKeyValueStore& scores() { return store(Leaderboard::STORE_NAME); }

    std::filesystem::path dir_;
    std::optional<ServerProcess> server_;
};

TEST_F(LeaderboardAgainstServer, CreatesSubmitsFetchesAndKeepsTheBest) {
    auto& lb = Leaderboard::sharedInstance();
    // The identity comes from the server, so it is not there yet when the instance is first used.
    ASSERT_TRUE(settle([&] { return lb.getIdentity().has_value(); }));
    EXPECT_EQ(lb.getIdentity()->size(), 32u);
    lb.setInitials("ABC");

    auto first = answer([&](auto cb) { lb.submitScore(500, cb); });
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["top_scores"][0]["score"], 500);
    EXPECT_EQ((*first)["top_scores"][0]["initials"], "ABC");
    EXPECT_EQ((*first)["user_score"]["best_score"], 500);
    EXPECT_EQ((*first)["user_score"]["message"], "You are 1st of 1 player");

    // A new best replaces the old one on the board.
    auto better = answer([&](auto cb) { lb.submitScore(800, cb); });
    ASSERT_TRUE(better);
    // Still one row: the higher score took the place of the 500 and was not added beside it.
    ASSERT_EQ((*better)["top_scores"].size(), 1u);
    EXPECT_EQ((*better)["top_scores"][0]["score"], 800);

    // A lower score keeps the best, and a plain fetch sees it too.
    EXPECT_FALSE(lb.isNewBestScore(300));
    auto lower = answer([&](auto cb) { lb.submitScore(300, cb); });
    ASSERT_TRUE(lower);
    EXPECT_EQ((*lower)["user_score"]["best_score"], 800);
    auto fetched = answer([&](auto cb) { lb.get_data(cb); });
    ASSERT_TRUE(fetched);
    EXPECT_EQ((*fetched)["top_scores"][0]["score"], 800);
}

TEST_F(LeaderboardAgainstServer, AForgedSignatureIsRefusedAndTheCallbackGetsNone) {
    auto& lb = Leaderboard::sharedInstance();
    ASSERT_TRUE(settle([&] { return lb.getIdentity().has_value(); }));
    // An honest score first, so that the board has a known value to keep.
    ASSERT_TRUE(answer([&](auto cb) { lb.submitScore(120, cb); }));
    // Copied out, because resetting the shared instance below leaves lb unusable.
    const std::string identity = *lb.getIdentity();

    // A tampered store: a big best score whose signature belongs to another score.
    scores().set("best_score", 99999);
    // The signature is genuine in itself, made for this identity and for 120, but the stored score
    // beside it is 99999.
    scores().set("best_score_signature", Leaderboard::signature(identity, 120, 3));
    // A new instance has to be made for the edited keys to be read back.
    Leaderboard::resetSharedInstance();
    auto& reloaded = Leaderboard::sharedInstance();
    ASSERT_EQ(reloaded.bestScore(), 99999);

    // 10 is below the stored best, so it does not replace the edited pair.
    auto refused = answer([&](auto cb) { reloaded.submitScore(10, cb); });
    EXPECT_FALSE(refused);
    auto board = answer([&](auto cb) { reloaded.get_data(cb); });
    ASSERT_TRUE(board);
    // The refusal left no trace: the board still shows the honest 120.
    EXPECT_EQ((*board)["top_scores"][0]["score"], 120);
}

} // namespace
