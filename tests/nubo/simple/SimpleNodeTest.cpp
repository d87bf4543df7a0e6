/*
 * Checks the order of work inside SimpleNode by letting small helper objects write to a shared log
 * that is compared with an exact list. A frame goes through tweens, scheduler, sequence and
 * children, and disposal goes through the children before the disposables. Several tests change
 * the tree from a callback in the middle of a frame, since that is where ordering and lifetime
 * matter. Frames are driven by calling onFrame() by hand, so each call is exactly one step of
 * time.
 */
#include "nubo/simple/SimpleNode.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/ActionSequence.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {
namespace {

// A plain object with one tweenable value.
struct Value : TweenTarget {
    double v = 0;
    std::optional<double> getProperty(std::string_view n) const override {
        // An unknown name gives an empty optional and not 0, so a caller can tell a missing
        // property from a value of zero.
        return n == "v" ? std::optional<double>(v) : std::nullopt;
    }
    bool setProperty(std::string_view n, double x) override {
        if (n != "v") return false;
        v = x;
        return true;
    }
};

// Writes its name before calling the base class, so the entry stands ahead of everything that the
// base frame or disposal logs. The log is held by reference and must outlive the node.
struct LoggingNode : SimpleNode {
    LoggingNode(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void onFrame() override {
        log.push_back(name);
        SimpleNode::onFrame();
    }
    void dispose() override {
        log.push_back("dispose " + name);
        SimpleNode::dispose();
    }
    std::vector<std::string>& log;
    std::string name;
};

// A disposable that is not a node, used to check the list of disposables apart from the children.
struct Thing : Disposable {
    Thing(std::vector<std::string>& l, std::string n) : log(l), name(std::move(n)) {}
    void dispose() override { log.push_back("dispose " + name); }
    std::vector<std::string>& log;
    std::string name;
};

TEST(SimpleNode, AnUnusedNodeMakesNothingInItsFrame) {
    SimpleNode node;
    node.onFrame();
    node.dispose();
    EXPECT_FALSE(node.hasSprite() || node.hasChildren() || node.hasDispatch() || node.hasSequence() ||
                 node.hasTweenManager() || node.hasDisposables());
}

TEST(SimpleNode, FrameRunsTweensThenSchedulerThenSequenceThenChildren) {
    std::vector<std::string> log;
    auto node = std::make_shared<LoggingNode>(log, "node");
    auto value = std::make_shared<Value>();
    // Three frames long, so it is still running in both frames that this test looks at.
    node->tween(value, Easing::linear(3), {.values = {{"v", 3}}, .onUpdate = [&] { log.push_back("tween"); }});
    node->dispatch().inFrames(1, [&] {
        log.push_back("scheduled");
        // Made after this frame's tween step: first steps next frame.
        node->tween(value, Easing::linear(1), {.onUpdate = [&] { log.push_back("late tween"); }});
        // Added before the children pass: ticked this frame.
        node->add(std::make_shared<LoggingNode>(log, "added child"));
    });
    // Added without a count it runs once, which is why "sequence" is missing from the second
    // frame's log.
    node->sequence().add([&] { log.push_back("sequence"); });
    node->add(std::make_shared<LoggingNode>(log, "child"));
    node->onFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"node", "tween", "scheduled", "sequence", "child", "added child"}));
    log.clear();
    // The scheduled call and the sequence entry are used up by now. The late tween takes its first
    // step behind the older one, and the child added last frame is ticked after its sibling.
    node->onFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"node", "tween", "late tween", "child", "added child"}));
}

TEST(SimpleNode, ChildRemovedDuringThePassIsNotTickedAndItsReplacementWaits) {
    std::vector<std::string> log;
    SimpleNode parent;
    auto a = std::make_shared<LoggingNode>(log, "a");
    auto b = std::make_shared<LoggingNode>(log, "b");
    parent.add(a);
    parent.add(b);
    // Runs inside a's own frame, while the parent is still walking its children and has not
    // reached b.
    a->dispatch().inFrames(1, [&] {
        parent.remove(b);
        parent.add(std::make_shared<LoggingNode>(log, "c"));
    });
    parent.onFrame();
    // The local pointer keeps b alive, so its missing tick comes from the removal and not from its
    // destruction. The new child c does not take over b's turn in this pass.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "dispose b"}));
    log.clear();
    parent.onFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

TEST(SimpleNode, RemoveWithoutDisposeLeavesTheChildAlone) {
    std::vector<std::string> log;
    SimpleNode parent;
    auto child = std::make_shared<LoggingNode>(log, "child");
    parent.add(child);
    // The sprites are linked by hand, so the check below can tell whether the removal touched the
    // display tree.
    parent.sprite()->addChild(child->sprite());
    int runs = 0;
    child->dispatch().repeat(5, [&] { ++runs; });
    // With false the child only leaves the list of children: its sprite stays attached and its
    // scheduler keeps its entries.
    parent.remove(child, false);
    parent.remove(child);  // no longer a child: ignored
    EXPECT_TRUE(parent.children().empty());
    EXPECT_EQ(child->sprite()->parent(), parent.sprite().get());
    // The parent no longer ticks the child, so the test does it. One run and a log without a
    // dispose entry show that the child still works.
    child->onFrame();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log, std::vector<std::string>{"child"});
}

TEST(SimpleNode, DisposeReleasesChildrenFirstThenDisposablesInOrder) {
    auto audio = std::make_shared<HeadlessAudio>();
    std::vector<std::string> log;
    auto holder = std::make_shared<DisplayContainer>();
    auto node = std::make_shared<SimpleNode>();
    // Gives the node's sprite a parent, so that its detachment on disposal can be seen.
    holder->addChild(node->sprite());
    auto child = node->add(std::make_shared<LoggingNode>(log, "child"));
    auto pic = std::make_shared<DisplayContainer>();
    holder->addChild(pic);
    auto channel = audio->play(audio->load("MG_x"), 1, 0, "k");

    int scheduled = 0;
    node->dispatch().inFrames(1, [&] { ++scheduled; });
    node->addDisposable([&] { log.push_back("action"); });
    node->addDisposable(channel);
    node->addDisposable(std::shared_ptr<Thing>());  // none: ignored
    node->addDisposable(pic);
    node->addDisposable(std::make_shared<Thing>(log, "button"));
    node->addDisposable(SimpleNode::Action([&] { log.push_back("last action"); }));

    node->dispose();
    // The channel and the picture write nothing to the log, so their release is checked separately
    // below.
    EXPECT_EQ(log, (std::vector<std::string>{"dispose child", "action", "dispose button", "last action"}));
    EXPECT_TRUE(channel->finished());
    EXPECT_EQ(pic->parent(), nullptr);
    EXPECT_EQ(holder->numChildren(), 0);  // the node's sprite too
    EXPECT_FALSE(node->hasDispatch() || node->hasChildren() || node->hasDisposables());
    // A frame after disposal must not bring back the scheduled call, so the counter stays at 0.
    node->onFrame();
    node->dispose();  // again: nothing is released twice
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(scheduled, 0);
}

TEST(SimpleNode, AChannelThatFailsToStopDoesNotStopTheRelease) {
    // Reports that it has not finished and throws when asked to stop, as a sound device might when
    // it fails during a release.
    struct Throwing : SoundChannel {
        void stop() override { throw std::runtime_error("device gone"); }
        void setVolume(double) override {}
        double volume() const override { return 0; }
        bool finished() const override { return false; }
    };
    SimpleNode node;
    bool after = false;
    node.addDisposable(std::make_shared<Throwing>());
    // Registered behind the failing channel, so it is reached only if the exception is caught for
    // that one entry and the release goes on.
    node.addDisposable([&] { after = true; });
    node.dispose();
    EXPECT_TRUE(after);
}

TEST(SimpleNode, NodeDisposedByItsOwnCallbackSkipsTheRestOfItsFrame) {
    std::vector<std::string> log;
    auto parent = std::make_shared<SimpleNode>();
    auto node = parent->add(std::make_shared<LoggingNode>(log, "node"));
    node->add(std::make_shared<LoggingNode>(log, "grandchild"));
    // A strong pointer captured by the node's own callback would form a cycle and keep the node
    // alive, and the expiry check below would fail.
    std::weak_ptr<SimpleNode> weak = node;
    // The parent drops its owning pointer here while the node's onFrame() is still on the call
    // stack, so something must hold the node until that call returns.
    node->dispatch().inFrames(1, [&] { parent->remove(weak.lock()); });
    node->dispatch().inFrames(1, [&] { log.push_back("same frame, after the disposal"); });
    node->sequence().add([&] { log.push_back("sequence"); });
    node.reset();  // only the parent owns it now
    parent->onFrame();
    // Whatever kept the node alive during its frame has let go by the time the parent's frame is
    // over.
    EXPECT_TRUE(weak.expired());
    // The second callback, the sequence and the grandchild's tick are all missing. "dispose node"
    // comes first because LoggingNode logs before the base class releases the children.
    EXPECT_EQ(log, (std::vector<std::string>{"node", "dispose node", "dispose grandchild"}));
}

TEST(SimpleNode, ClearTweensStopsTweensAndPlayOnceAndALaterTweenStartsFresh) {
    SimpleNode node;
    auto value = std::make_shared<Value>();
    bool completed = false;
    node.tween(value, Easing::linear(2), {.values = {{"v", 10}}, .onComplete = [&] { completed = true; }});
    node.onFrame();
    node.clearTweens();
    EXPECT_FALSE(node.hasTweenManager());
    // Four more frames would be enough for the two-frame tween to reach its end and complete, if
    // it were still there.
    for (int i = 0; i < 4; ++i) node.onFrame();
    EXPECT_FALSE(completed);
    // One of two steps from 0 to 10 was taken before the clearing, and the value stays at 5.
    EXPECT_DOUBLE_EQ(value->v, 5);
    // The new tween starts from the 5 left behind and reaches 0 in its only step.
    node.tween(value, Easing::linear(1), {.values = {{"v", 0}}});
    node.onFrame();
    EXPECT_DOUBLE_EQ(value->v, 0);
}

} // namespace
} // namespace nubo
