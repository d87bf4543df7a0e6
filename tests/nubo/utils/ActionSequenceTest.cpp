#include "nubo/utils/ActionSequence.h"

#include <gtest/gtest.h>

#include <string>

namespace nubo {
namespace {

TEST(ActionSequence, HeadRunsCountTimesThenTheNext) {
    ActionSequence s;
    std::string log;
    s.add([&] { log += "A"; }, 2);
    s.add([&] { log += "B"; }, 1);
    s.addDelay(2);
    s.add([&] { log += "C"; });
    s.insert([&] { log += "I"; });
    for (int i = 0; i < 8; ++i) s.tick();
    EXPECT_EQ(log, "IAAB" "C");
    EXPECT_TRUE(s.isEmpty());
}

TEST(ActionSequence, NonPositiveCountStaysUntilRemoved) {
    ActionSequence s;
    std::string log;
    s.add([&] { log += "L"; }, 0, "loop");
    s.add([&] { log += "N"; });
    for (int i = 0; i < 3; ++i) s.tick();
    s.remove("loop");
    s.tick();
    EXPECT_EQ(log, "LLLN");
}

TEST(ActionSequence, ActionRemovingItselfIsNotCountedAgain) {
    ActionSequence s;
    std::string log;
    s.add([&] {
        log += "A";
        s.removeCurrent();
    }, 5);
    s.add([&] { log += "B"; });
    s.tick();
    s.tick();
    EXPECT_EQ(log, "AB");
}

// The removed head's record is handed straight back out for the entry the action adds; that
// entry must start with its own count, not lose a run to the head's bookkeeping.
TEST(ActionSequence, ActionReplacingItselfKeepsTheNewEntry) {
    ActionSequence s;
    std::string log;
    s.add([&] {
        log += "A";
        s.removeCurrent();
        s.add([&] { log += "B"; }, 2);
    });
    for (int i = 0; i < 4; ++i) s.tick();
    EXPECT_EQ(log, "ABB");
    EXPECT_TRUE(s.isEmpty());
}

} // namespace
} // namespace nubo
