/*
 * Pins the signature to fixed examples, checking the text that gets signed apart from the
 * signature computed over it. The text is the identity, the score and then its repeated integer
 * quotients.
 */
#include "ScoreSignature.h"

#include <gtest/gtest.h>

using orvane::server::ScoreSignature;

TEST(ScoreSignature, MatchesTheWorkedExamplesOfTheGame)
{
    struct Case {
        const char* identity;
        long long score;
        const char* text;
        const char* signature;
    };
    // 10 with divisor 3 gives 10, 3, 1 and stops there, hence "abc1031". Scores of 1 and 0 are not
    // divided at all.
    const Case cases[] = {
        {"abc", 10, "abc1031", "b7cf6f71884465bec21bd27d07470dd9"},
        {"abc", 1, "abc1", "23734cd52ad4a4fb877d8a1e26e5df5f"},
        {"id-42", 250, "id-422508327931", "4106f5e4e95318706548d6ad5ba91e92"}, // 250 -> 83 -> 27 -> 9 -> 3 -> 1
        {"abc", 0, "abc0", nullptr},
        {"abc", 2, "abc20", nullptr}, // 2 > 1, so its quotient 0 is appended
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScoreSignature::text(c.identity, c.score, 3), c.text) << c.score;
        if (c.signature) {
            EXPECT_EQ(ScoreSignature::compute(c.identity, c.score, 3), c.signature) << c.score;
        }
    }
}

TEST(ScoreSignature, RejectsADivisorThatWouldNeverEndTheChain)
{
    // Dividing by 1 never makes the score smaller, and dividing by 0 is undefined.
    EXPECT_THROW(ScoreSignature::text("abc", 10, 1), std::invalid_argument);
    EXPECT_THROW(ScoreSignature::text("abc", 10, 0), std::invalid_argument);
}
