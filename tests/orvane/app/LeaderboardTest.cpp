/*
 * Exercises the leaderboard service against an in-memory store, a settable clock and a fake
 * transport that records requests and answers them on demand. Creating the shared instance is
 * itself an action: it reads the store and may at once ask for an identity, a validation or a
 * configuration. Tests therefore prepare stored values, tables and platform flags first, then
 * create the instance, answer its requests and look at the store and the bodies sent. Resetting
 * the shared instance while keeping the store stands for a later launch. The remaining tests check
 * the score signature and the built-in configuration tables.
 */
#include <gtest/gtest.h>

#include "nubo/platform/io/CurlHttpTransport.h"
#include "orvane/app/services/IncomingValues.h"
#include "support/LoopbackServer.h"
#include "support/ServiceFixture.h"

using nlohmann::json;
using orvane::Leaderboard;

namespace {

// In milliseconds, the unit of clock_ms and of the stored check times.
constexpr double kHour = 3600.0 * 1000.0;

class LeaderboardFlows : public testsupport::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // Small tables that differ by platform, so a test can tell which one was picked:
        // "it.description" reads differently for web and ios, and android has none. They must be
        // in place before the shared instance is created.
        Leaderboard::setDefaultTables(json{
            {"web", {{"crm_url", "https://careers.test/connect-with-us/orvane-talent"}, {"it.description", "web copy"}}},
            {"ios", {{"crm_url", "https://careers.test/PageUp/Mobile"}, {"it.description", "ios copy"}}},
            {"android", {{"crm_url", "https://careers.test/PageUp/Mobile"}}},
        });
    }
    void TearDown() override {
        // A null value brings the built-in tables back, which the DefaultConfiguration test relies
        // on.
        Leaderboard::setDefaultTables(json());
        ServiceFixture::TearDown();
    }

    nubo::MemoryKeyValueStore& scores() { return store(Leaderboard::STORE_NAME); }

    json bodyOf(const std::string& path) {
        // Searches from the newest request back, so a repeated call yields its latest body. The
        // match is on the end of the URL: "leaderboard" finds the plain fetch but not
        // "leaderboard/submit". With no match the result is a null json, which differs from any
        // object a test expects.
        for (auto it = transport->sent.rbegin(); it != transport->sent.rend(); ++it) {
            if (it->url.ends_with(path)) return json::parse(it->body);
        }
        return nullptr;
    }

    // A player whose identity was stored `age_hours` ago, with a best score.
    void storedPlayer(double age_hours, long long best) {
        // Call this before the test first asks for the shared instance, as creation is what reads
        // these values. The signature is made from the same identity and score as the stored ones,
        // and the configuration check is dated now so that it isn't due. An age of 25 puts the
        // last validation 90,000,000 ms before the clock.
        scores().set("identity", "0123456789abcdef0123456789abcd42");
        scores().set("identity_last_validation", clock_ms - age_hours * kHour);
        scores().set("best_score", best);
        scores().set("best_score_signature", Leaderboard::signature("0123456789abcdef0123456789abcd42", best, 3));
        scores().set("initials", "ZED");
        scores().set("configuration_last_check", clock_ms);
    }
};

} // namespace

TEST(LeaderboardSignature, MatchesDigestsWorkedOutByHand) {
    // identity + score + each quotient while the value before dividing is above 1.
    struct Case {
        const char* identity;
        long long score;
        const char* digest; // md5 of the text in the comment
    };
    // With divisor 3, a score of 10 appends 10, 3 and 1, giving "abc1031". A score of 1 is not
    // above 1, so nothing is divided and only the score follows the identity. For 250 the
    // quotients are 83, 27, 9, 3 and 1, each rounded down.
    const Case cases[] = {
        {"abc", 10, "b7cf6f71884465bec21bd27d07470dd9"},          // "abc1031"
        {"abc", 1, "23734cd52ad4a4fb877d8a1e26e5df5f"},           // "abc1"
        {"id-42", 250, "4106f5e4e95318706548d6ad5ba91e92"},       // "id-422508327931"
    };
    for (const auto& c : cases) EXPECT_EQ(Leaderboard::signature(c.identity, c.score, 3), c.digest) << c.score;
}

TEST_F(LeaderboardFlows, FirstLaunchOfflineKeepsDefaultsAndCallsBackWithNone) {
    // A real transport against a port nobody listens on.
    int freePort = 0;
    {
        // The server is started only to learn a port number. It is destroyed at the end of this
        // block, so later connections to that port are refused rather than left hanging.
        testsupport::LoopbackServer probe;
        probe.start();
        freePort = probe.port();
    }
    orvane::Settings s = orvane::Settings::current();
    s.api_url = "http://127.0.0.1:" + std::to_string(freePort) + "/api/";
    orvane::Settings::setCurrent(s);
    // Has to precede the first sharedInstance() call, because creation already sends requests
    // through the current transport.
    orvane::Query::setTransport(std::make_shared<nubo::CurlHttpTransport>());

    auto& lb = Leaderboard::sharedInstance();
    EXPECT_FALSE(lb.getIdentity());
    EXPECT_EQ(lb.getInitials(), "AAA");
    EXPECT_EQ(lb.bestScore(), 0);
    EXPECT_EQ(lb.getConfigurationValue("crm_url"), "https://careers.test/connect-with-us/orvane-talent");

    int calls = 0;
    bool gotData = true;
    lb.get_data([&](const std::optional<json>& data) {
        ++calls;
        gotData = data.has_value();
    });
    // Waits for every transfer, those started by creation as well as the one from get_data, so the
    // checks below see the state after all of them have failed.
    ASSERT_TRUE(testsupport::pollUntil([] { orvane::Query::pollAll(); },
                                       [] { return orvane::Query::transport().activeTransfers() == 0; }));
    EXPECT_EQ(calls, 1);
    // A failed fetch still calls back, exactly once, with an empty optional; a caller can rely on
    // being told.
    EXPECT_FALSE(gotData);
    EXPECT_FALSE(lb.getIdentity());
    EXPECT_EQ(lb.getConfigurationValue("it.description"), "web copy");
    // The check time was written before the request, so the title screen does not retry at once.
    EXPECT_TRUE(scores().get("configuration_last_check"));
}

TEST_F(LeaderboardFlows, CreationAsksForIdentityAndConfigurationOfThePlatform) {
    // The flags choose both the default table and the platform named in the requests, so they are
    // set before the instance exists.
    orvane::OrvaneApp::setPlatformFlags(true, false);
    auto& lb = Leaderboard::sharedInstance();
    EXPECT_EQ(lb.getConfigurationValue("it.description"), "ios copy");
    EXPECT_EQ(bodyOf("identity/create"), json({{"platform", "ios"}}));
    ASSERT_TRUE(transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcdee"})"));
    EXPECT_EQ(lb.getIdentity(), "0123456789abcdef0123456789abcdee");
    EXPECT_EQ(scores().get("identity"), json("0123456789abcdef0123456789abcdee"));
    EXPECT_EQ(scores().get("identity_last_validation"), json(clock_ms));
    EXPECT_EQ(transport->count("configuration/values/ios"), 1);
}

TEST_F(LeaderboardFlows, FirstGameOfZeroStoresItAndFetchesInsteadOfSubmitting) {
    auto& lb = Leaderboard::sharedInstance();
    transport->reply("identity/create", R"({"identity":"0123456789abcdef0123456789abcd01"})");
    // With nothing stored the best score reads as 0, and an equal score isn't a new best.
    EXPECT_FALSE(lb.isNewBestScore(0));

    std::optional<json> got;
    lb.submitScore(0, [&](const std::optional<json>& data) { got = data; });
    // The zero is stored all the same, since there was no best before. Its signature covers just
    // the identity and "0", as 0 is never divided.
    EXPECT_EQ(scores().get("best_score"), json(0));
    EXPECT_EQ(scores().get("best_score_signature"), json(Leaderboard::signature("0123456789abcdef0123456789abcd01", 0, 3)));
    EXPECT_EQ(transport->count("leaderboard/submit"), 0);
    // The caller still gets a board: the plain fetch takes the place of the submit, and its reply
    // goes to the same callback.
    EXPECT_EQ(bodyOf("leaderboard"), json({{"identity", "0123456789abcdef0123456789abcd01"}}));
    transport->reply("leaderboard", R"({"top_scores":[{"score":900,"initials":"ZED"}]})");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["top_scores"][0]["score"], 900);
}

TEST_F(LeaderboardFlows, IdentityValidationAfter24HoursOnly) {
    struct Case {
        double age_hours;
        bool validates;
    };
    // One case on each side of the 24 hour limit. SetUp and TearDown are called by hand to give
    // each case a fresh store, transport and instance, in addition to the calls gtest makes around
    // the whole test.
    for (const Case c : {Case{23, false}, Case{25, true}}) {
        SetUp();
        storedPlayer(c.age_hours, 400);
        auto& lb = Leaderboard::sharedInstance();
        EXPECT_EQ(transport->count("identity/validate"), c.validates ? 1 : 0) << c.age_hours;
        // Drops the validation that creation may have sent, so that what follows is caused by
        // submitScore alone.
        transport->pending.clear();
        transport->sent.clear();

        lb.submitScore(150, nullptr); // below the best: the stored best goes again
        if (c.validates) {
            EXPECT_EQ(transport->count("leaderboard/submit"), 0) << "submit waits for the validation";
            EXPECT_EQ(bodyOf("identity/validate"), json({{"identity", "0123456789abcdef0123456789abcd42"}, {"platform", "web"}}));
            ASSERT_TRUE(transport->reply("identity/validate", R"({"identity":"0123456789abcdef0123456789abcd42"})"));
        }
        // The score sent is 400, the stored best, and not the 150 just played; the signature is
        // made over the 400 too.
        EXPECT_EQ(bodyOf("leaderboard/submit"),
                  json({{"identity", "0123456789abcdef0123456789abcd42"}, {"initials", "ZED"}, {"score", 400},
                        {"signature", Leaderboard::signature("0123456789abcdef0123456789abcd42", 400, 3)}}))
            << c.age_hours;
        TearDown();
    }
}

TEST_F(LeaderboardFlows, FailedValidationDropsTheSubmitAndAnotherIdentityResetsTheBest) {
    storedPlayer(30, 400);
    auto& lb = Leaderboard::sharedInstance();
    int calls = 0;
    lb.submitScore(900, [&](const std::optional<json>&) { ++calls; });
    // The new best is written before the validation is answered, so losing the connection doesn't
    // lose the score.
    EXPECT_EQ(scores().get("best_score"), json(900));
    transport->fail("identity/validate"); // the creation's check
    transport->fail("identity/validate"); // the submit's check
    EXPECT_EQ(transport->count("leaderboard/submit"), 0);
    // Unlike get_data, a submit dropped by a failed validation never runs its callback. Code
    // waiting on it must allow for that.
    EXPECT_EQ(calls, 0);

    // The failures left the validation time untouched, so this submit asks again. The reply
    // carries a different identity; the stored best belonged to the old one and is set back to 0.
    lb.submitScore(100, [&](const std::optional<json>&) { ++calls; });
    ASSERT_TRUE(transport->reply("identity/validate", R"({"identity":"fedcba9876543210fedcba9876543210"})"));
    EXPECT_EQ(lb.getIdentity(), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(lb.bestScore(), 0);
    EXPECT_EQ(scores().get("best_score"), json(0));
    EXPECT_EQ(scores().get("identity_last_validation"), json(clock_ms));
    // Stored best is now 0, but the continuation still submits what the store holds.
    EXPECT_EQ(bodyOf("leaderboard/submit")["score"], 0);
}

TEST_F(LeaderboardFlows, ConfigurationReplyReplacesDefaultsWhole) {
    auto& lb = Leaderboard::sharedInstance();
    ASSERT_TRUE(transport->reply("configuration/values/web",
                                 R"({"it.description":"from the server {game_url}","number":5})"));
    // The placeholder is filled in when the value is read. "crm_url" is gone because the reply
    // replaces the table rather than merging into it, and "number" counts as absent because it
    // isn't a string.
    EXPECT_EQ(lb.getConfigurationValue("it.description"), "from the server https://play.orvane.example");
    EXPECT_FALSE(lb.getConfigurationValue("crm_url"));
    EXPECT_FALSE(lb.getConfigurationValue("number"));

    // A later launch reads the stored configuration, still without "crm_url".
    Leaderboard::resetSharedInstance();
    auto& again = Leaderboard::sharedInstance();
    EXPECT_FALSE(again.getConfigurationValue("crm_url"));
    EXPECT_TRUE(again.getConfigurationValue("it.description"));
}

TEST_F(LeaderboardFlows, RefusedOrMalformedConfigurationKeepsTheOneInUse) {
    auto& lb = Leaderboard::sharedInstance();
    // An error object, valid JSON that isn't an object, and text that isn't JSON at all. None of
    // them may reach the store, or the next launch would start from it.
    for (const char* body : {R"({"error":"no such platform"})", "[1,2]", "not json"}) {
        lb.updateConfigurationValues();
        ASSERT_TRUE(transport->reply("configuration/values/web", body));
        EXPECT_EQ(lb.getConfigurationValue("crm_url"), "https://careers.test/connect-with-us/orvane-talent") << body;
        EXPECT_FALSE(scores().get("configuration")) << body;
    }
}

TEST_F(LeaderboardFlows, ConfigurationRefetchAfterFourHours) {
    Leaderboard::sharedInstance();
    int before = transport->count("configuration/values/web");
    // Creation has just recorded a check, so the interval runs from there: 3.9 hours is too early,
    // and the further 0.2 makes 4.1, past the limit of four.
    clock_ms += 3.9 * kHour;
    Leaderboard::sharedInstance().updateConfigurationIfRequired();
    EXPECT_EQ(transport->count("configuration/values/web"), before);
    clock_ms += 0.2 * kHour;
    Leaderboard::sharedInstance().updateConfigurationIfRequired();
    EXPECT_EQ(transport->count("configuration/values/web"), before + 1);
}

TEST_F(LeaderboardFlows, InitialsAreStoredAtOnce) {
    auto& lb = Leaderboard::sharedInstance();
    lb.setInitials("QRS");
    EXPECT_EQ(scores().get("initials"), json("QRS"));
    // Dropping the instance forces the next one to read the store, which proves the initials
    // weren't merely held in memory.
    Leaderboard::resetSharedInstance();
    EXPECT_EQ(Leaderboard::sharedInstance().getInitials(), "QRS");
}

TEST(DefaultConfiguration, EveryPlatformTableHoldsAllKeysInTheirForms) {
    Leaderboard::setDefaultTables(json());
    const json& tables = Leaderboard::defaultTables();
    const char* codes[] = {"retail", "marketing", "hr", "field_services", "sales", "customer_service", "legal",
                           "engineering", "it", "finance", "exec_support", "procurement", "digital",
                           "corporate_affairs", "managed_services"};
    orvane::Settings settings;
    for (const char* platform : {"web", "ios", "android"}) {
        ASSERT_TRUE(tables.contains(platform)) << platform;
        const json& t = tables[platform];
        // Fifteen codes with four keys each (description, facebook_text, twitter_text and
        // more_url) make 60, and crm_url is the 61st. Adding a code or a key means changing this
        // number and the list above.
        EXPECT_EQ(t.size(), 61u) << platform;
        std::string crm = settings.expand(t.value("crm_url", ""));
        EXPECT_EQ(crm, settings.careers_site + (std::string(platform) == "web" ? "/connect-with-us/orvane-talent"
                                                                               : "/PageUp/Mobile"));
        for (const char* code : codes) {
            std::string c = code;
            // The empty default turns a missing key into a failed length check instead of an
            // exception, so the other codes are still examined.
            std::string description = t.value(c + ".description", "");
            int words = 0;
            bool inWord = false;
            for (char ch : description) {
                bool space = ch == ' ' || ch == '\n';
                // A word is counted at its first character, where a non-space follows a space or
                // the start. Runs of spaces and line breaks therefore don't add words: "a  b"
                // counts as 2.
                if (!space && !inWord) ++words;
                inWord = !space;
            }
            EXPECT_GE(words, 40) << c;
            EXPECT_LE(words, 55) << c;
            std::string facebook = settings.expand(t.value(c + ".facebook_text", ""));
            // Lengths are taken after the placeholders are expanded, so a longer game address in
            // the settings uses up part of the limit. They count bytes, not characters.
            EXPECT_GE(facebook.size(), 90u) << c;
            EXPECT_LE(facebook.size(), 165u) << c;
            EXPECT_NE(facebook.find(settings.game_url), std::string::npos) << c;
            std::string twitter = settings.expand(t.value(c + ".twitter_text", ""));
            EXPECT_GE(twitter.size(), 40u) << c;
            EXPECT_LE(twitter.size(), 95u) << c;
            EXPECT_NE(twitter.find("#Ravlin"), std::string::npos) << c;
            EXPECT_NE(twitter.find(settings.game_url), std::string::npos) << c;
            // Searching backwards from position 0 can only match at the very start, so this checks
            // a prefix.
            EXPECT_EQ(settings.expand(t.value(c + ".more_url", "")).rfind(settings.careers_site + "/Career-Paths/", 0), 0u)
                << c;
        }
    }
    Leaderboard::setDefaultTables(json());
}

// Whatever the backend answers, the views get whole scores in range, three initials and a
// message that fits; the rest is left out rather than shown or converted with undefined results.
TEST_F(LeaderboardFlows, BoardRepliesAreClampedBeforeAnyViewSeesThem) {
    const std::string huge(800'000, 'x');
    const std::string longInitials(90'000, 'Q');
    struct Case {
        const char* name;
        json reply;
        json expected;
    };
    // An entry whose score is unusable is dropped whole, while a user_score with a bad best stays
    // as an empty object. The limits are inclusive: 10,000,000 passes, 10,000,001 and -1 don't. A
    // fraction is cut, 12.9 to 12, and the string "900" isn't converted. Initials are upper-cased
    // and lose other characters, so "g-h" becomes "GH".
    const Case cases[] = {
        {"huge message cut to what the screen shows",
         {{"top_scores", json::array()}, {"user_score", {{"best_score", 40}, {"message", huge}}}},
         {{"top_scores", json::array()},
          {"user_score", {{"best_score", 40}, {"message", std::string(orvane::IncomingValues::MAX_MESSAGE, 'x')}}}}},
        {"long initials cut to three",
         {{"top_scores", json::array({{{"score", 5}, {"initials", longInitials}}})}},
         {{"top_scores", json::array({{{"score", 5}, {"initials", "QQQ"}}})}}},
        {"scores out of range or not numbers are left out",
         {{"top_scores", json::array({{{"score", 1e300}, {"initials", "AAA"}},
                                      {{"score", -1e300}, {"initials", "BBB"}},
                                      {{"score", -1}, {"initials", "CCC"}},
                                      {{"score", 10'000'001}, {"initials", "DDD"}},
                                      {{"score", "900"}, {"initials", "EEE"}},
                                      {{"score", 10'000'000}, {"initials", "fff"}},
                                      {{"score", 12.9}, {"initials", "g-h"}}})},
          {"user_score", {{"best_score", 1e300}}}},
         {{"top_scores", json::array({{{"score", 10'000'000}, {"initials", "FFF"}}, {{"score", 12}, {"initials", "GH"}}})},
          {"user_score", json::object()}}},
        {"more than ten entries",
         {{"top_scores", json::array({{{"score", 1}, {"initials", "A"}}, {{"score", 1}, {"initials", "A"}},
                                      {{"score", 1}, {"initials", "A"}}, {{"score", 1}, {"initials", "A"}},
                                      {{"score", 1}, {"initials", "A"}}, {{"score", 1}, {"initials", "A"}},
                                      {{"score", 1}, {"initials", "A"}}, {{"score", 1}, {"initials", "A"}},
                                      {{"score", 1}, {"initials", "A"}}, {{"score", 1}, {"initials", "A"}},
                                      {{"score", 1}, {"initials", "A"}}})}},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& lb = Leaderboard::sharedInstance();
        std::optional<json> got;
        lb.get_data([&](const std::optional<json>& data) { got = data; });
        ASSERT_TRUE(transport->reply("leaderboard", c.reply.dump()));
        ASSERT_TRUE(got);
        // A null expectation marks the case where only the number of entries matters: eleven go
        // in, and the maximum comes out.
        if (c.expected.is_null()) {
            EXPECT_EQ((*got)["top_scores"].size(), orvane::IncomingValues::MAX_TOP_SCORES);
        } else {
            EXPECT_EQ(*got, c.expected);
        }
    }
}

TEST_F(LeaderboardFlows, IdentitiesNotInTheServersFormatAreNeitherTakenNorStored) {
    const std::string longId(900'000, 'a');
    // Too long, upper-case and empty. The identities accepted elsewhere in these tests are 32
    // lower-case hex digits.
    for (const std::string& bad : {longId, std::string("ABCDEF0123456789ABCDEF0123456789"), std::string("")}) {
        SetUp();
        auto& lb = Leaderboard::sharedInstance();
        ASSERT_TRUE(transport->reply("identity/create", json({{"identity", bad}}).dump()));
        EXPECT_FALSE(lb.getIdentity());
        EXPECT_FALSE(scores().get("identity"));
        TearDown();
    }
}

TEST_F(LeaderboardFlows, StoredValuesOutOfRangeCountAsAbsent) {
    // Both check times are set to now, so the request for a new identity can only come from the
    // stored one being refused. The best of 1e300 counts as none, which makes a score of 1 a new
    // best.
    scores().set("identity", std::string(5000, 'z'));
    scores().set("best_score", 1e300);
    scores().set("initials", "<script>");
    scores().set("configuration_last_check", clock_ms);
    scores().set("identity_last_validation", clock_ms);
    auto& lb = Leaderboard::sharedInstance();
    EXPECT_TRUE(lb.isNewBestScore(1));
    EXPECT_FALSE(lb.getIdentity());
    EXPECT_EQ(transport->count("identity/create"), 1);
}

TEST_F(LeaderboardFlows, ARunTicketGoesWithTheNextSubmitOnlyAndFailuresAreIgnored) {
    // An identity validated one hour ago needs no new check, so each submit below goes out at
    // once.
    storedPlayer(1, 400);
    auto& lb = Leaderboard::sharedInstance();
    transport->pending.clear();
    transport->sent.clear();

    lb.beginRun();
    EXPECT_EQ(bodyOf("run/ticket"), json({{"identity", "0123456789abcdef0123456789abcd42"}}));
    ASSERT_TRUE(transport->reply("run/ticket", R"({"ticket":"t-1"})"));
    lb.submitScore(500, nullptr);
    EXPECT_EQ(bodyOf("leaderboard/submit"),
              json({{"identity", "0123456789abcdef0123456789abcd42"}, {"initials", "ZED"}, {"score", 500},
                    {"signature", Leaderboard::signature("0123456789abcdef0123456789abcd42", 500, 3)}, {"ticket", "t-1"}}));

    // Spent: the next game over without a new run sends none; nor does a run whose request failed.
    lb.submitScore(100, nullptr);
    EXPECT_FALSE(bodyOf("leaderboard/submit").contains("ticket"));
    lb.beginRun();
    // The error reply must leave no ticket behind, and it doesn't hold up the submit that follows.
    ASSERT_TRUE(transport->reply("run/ticket", R"({"error":"too many runs"})", 429));
    lb.submitScore(100, nullptr);
    EXPECT_FALSE(bodyOf("leaderboard/submit").contains("ticket"));
}

TEST_F(LeaderboardFlows, NoRunTicketIsAskedForWithoutAnIdentity) {
    // Creation has asked for an identity, but no reply has come yet. A ticket request names the
    // player by identity, so beginRun sends nothing.
    auto& lb = Leaderboard::sharedInstance();
    lb.beginRun();
    EXPECT_EQ(transport->count("run/ticket"), 0);
    EXPECT_FALSE(lb.runTicket());
}
