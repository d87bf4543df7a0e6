/*
 * Follows a share from the chosen role to the address handed to the browser, and the ways that
 * route can be closed. Sharing is a shared instance that works through a replaceable extension, so
 * tests that change the browser or the settings reset it before asking again. A role must be set
 * as the subject before either network can be offered. The last test needs no fixture, as it only
 * compares picture names on the roles.
 */
#include <gtest/gtest.h>

#include "orvane/app/services/BrowserShareExtension.h"
#include "orvane/game/rules/Job.h"
#include "support/ServiceFixture.h"

using orvane::BrowserShareExtension;
using orvane::Job;
using orvane::Sharing;

namespace {

// Reports itself as supported and sets up without trouble, so the failures come only later, when
// Sharing asks about a network or shows a sheet.
class ThrowingExtension final : public orvane::ShareExtension {
public:
    bool isSupported() override { return true; }
    void setup() override {}
    bool isFacebookAvailable() override { throw std::runtime_error("gone"); }
    bool isTweetSheetAvailable() override { throw std::runtime_error("gone"); }
    void showTweetSheet(const std::string&, const std::string&) override { throw std::runtime_error("gone"); }
    void showFacebookComposer(const std::string&, const std::string&, const std::string&) override {
        throw std::runtime_error("gone");
    }
};

class SharingFlows : public testsupport::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The texts are keyed by role prefix, and the {game_url} placeholder is left in so that
        // its expansion is tested along with the escaping.
        orvane::Leaderboard::setDefaultTables(nlohmann::json{
            {"web", {{"hr.twitter_text", "Match the candidate #Ravlin {game_url}"},
                     {"hr.facebook_text", "Our HR team & you: play?"}}}});
        Sharing::setExtension(std::make_shared<BrowserShareExtension>());
    }
    void TearDown() override {
        // The tables are static and would carry over into other tests if they were not cleared.
        orvane::Leaderboard::setDefaultTables(nullptr);
        ServiceFixture::TearDown();
    }
};

} // namespace

TEST_F(SharingFlows, BrowserRouteOpensEscapedIntentAndSharePage) {
    auto& sharing = Sharing::sharedInstance();
    EXPECT_TRUE(sharing.enabled());
    EXPECT_FALSE(sharing.canShareToTwitter()); // no subject yet
    sharing.setSharingContent(Job::jobByID(2));
    EXPECT_TRUE(sharing.canShareToTwitter());
    EXPECT_TRUE(sharing.canShareToFacebook());

    sharing.shareTwitter();
    sharing.shareFacebook();
    // Must be an ASSERT, because the two entries are indexed right after it. Their text shows the
    // escaping: a space becomes %20, # becomes %23 and & becomes %26, with the game address filled
    // in before it is escaped.
    ASSERT_EQ(browser->opened.size(), 2u);
    // The tweet text ends in a space: the (empty) share link follows it.
    EXPECT_EQ(browser->opened[0], "https://twitter.com/intent/tweet?text=Match%20the%20candidate%20%23Ravlin%20"
                                  "https%3A%2F%2Fplay.orvane.example%20");
    EXPECT_EQ(browser->opened[1], "https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fplay.orvane.example"
                                  "&quote=Our%20HR%20team%20%26%20you%3A%20play%3F");
}

TEST_F(SharingFlows, WithoutABrowserTheButtonsStayAndTheAddressIsHandedToTheNotice) {
    browser->available = false;
    std::vector<std::string> told;
    // The handler is static but holds a reference to the local vector, so it has to be cleared
    // before this test returns.
    nubo::UrlOpener::on_unopened = [&](const std::string& url) { told.push_back(url); };
    // The browser's state has changed since SetUp, so the shared instance is dropped and built
    // again under the new conditions.
    Sharing::resetSharedInstance();
    auto& sharing = Sharing::sharedInstance();
    sharing.setSharingContent(Job::jobByID(2));
    EXPECT_TRUE(sharing.canShareToFacebook());
    EXPECT_TRUE(sharing.canShareToTwitter());
    sharing.shareTwitter();
    EXPECT_TRUE(browser->opened.empty());
    ASSERT_EQ(told.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(told[0].rfind("https://twitter.com/intent/tweet?text=", 0), 0u);
    nubo::UrlOpener::on_unopened = nullptr;
}

TEST_F(SharingFlows, WithoutTheRouteBothChecksAreFalseAndNothingOpens) {
    struct Case {
        bool setting;
        bool browserAvailable;
    };
    // The setting is off in both cases: an available browser must not bring the route back.
    for (const Case c : {Case{false, true}, Case{false, false}}) {
        // Starts from a copy of the current settings so that only browser_share differs.
        orvane::Settings s = orvane::Settings::current();
        s.browser_share = c.setting;
        orvane::Settings::setCurrent(s);
        browser->available = c.browserAvailable;
        Sharing::resetSharedInstance();
        auto& sharing = Sharing::sharedInstance();
        sharing.setSharingContent(Job::jobByID(2));
        EXPECT_FALSE(sharing.canShareToFacebook());
        EXPECT_FALSE(sharing.canShareToTwitter());
        sharing.shareTwitter();
        sharing.shareFacebook();
        EXPECT_TRUE(browser->opened.empty());
    }
}

// An exception from the extension must count as "not available" in the checks and must not escape
// from the share calls.
TEST_F(SharingFlows, FailingExtensionIsIgnored) {
    Sharing::setExtension(std::make_shared<ThrowingExtension>());
    auto& sharing = Sharing::sharedInstance();
    sharing.setSharingContent(Job::jobByID(4));
    EXPECT_FALSE(sharing.canShareToFacebook());
    EXPECT_FALSE(sharing.canShareToTwitter());
    EXPECT_NO_THROW(sharing.shareTwitter());
    EXPECT_NO_THROW(sharing.shareFacebook());
}

TEST(SharePictures, TwitterHasItsOwnPictureForThreeRoles) {
    EXPECT_EQ(Job::jobByID(2)->getShareImage(false), "HR_tw");
    EXPECT_EQ(Job::jobByID(2)->getShareImage(true), "HR");
    EXPECT_EQ(Job::jobByID(4)->getShareImage(false), Job::jobByID(4)->getShareImage(true));
    int separate = 0;
    // Each comparison adds 1 when the role's two pictures differ. Role 2 counts, with HR_tw
    // against HR, while role 4 uses one picture for both and adds 0.
    for (const Job* j : Job::allJobs()) separate += j->getShareImage(false) != j->getShareImage(true);
    EXPECT_EQ(separate, 3);
}
