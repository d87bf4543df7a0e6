#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nubo/platform/HeadlessAudio.h"
#include "nubo/simple/SimpleNode.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/ActionSequence.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {
namespace {

using Log = std::vector<std::string>;

struct Value : TweenTarget {
    double v = 0;
    std::optional<double> getProperty(std::string_view n) const override {
        return n == "v" ? std::optional<double>(v) : std::nullopt;
    }
    bool setProperty(std::string_view n, double x) override {
        if (n != "v") return false;
        v = x;
        return true;
    }
};

struct Thing : Disposable {
    Thing(Log& l, std::string n) : log(l), name(std::move(n)) {}
    void dispose() override { log.push_back("dispose " + name); }
    Log& log;
    std::string name;
};

struct Child : SimpleNode {
    Child(Log& l) : log(l) {}
    void onFrame() override {
        log.push_back("child frame");
        SimpleNode::onFrame();
    }
    void dispose() override {
        log.push_back("dispose child");
        SimpleNode::dispose();
    }
    Log& log;
};

// Each case acts on a node around its disposal and ticks it a few times; `log` gets what
// happened, which must be exactly what a disposed node still owes: releasing late arrivals.
struct LifecycleCase {
    const char* name;
    std::function<void(const std::shared_ptr<SimpleNode>&, Log&)> act;
    Log expected;
};

const std::vector<LifecycleCase>& cases() {
    static const std::vector<LifecycleCase> list = {
        {"an action and a disposable registered after dispose are released at once",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             node->dispose();
             node->addDisposable([&log] { log.push_back("action"); });
             node->addDisposable(std::make_shared<Thing>(log, "area"));
         },
         {"action", "dispose area"}},
        {"a sound channel registered after dispose is stopped",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             auto audio = std::make_shared<HeadlessAudio>();
             auto channel = audio->play(audio->load("MG_x"), 1, 0, "k");
             node->dispose();
             node->addDisposable(channel);
             if (!channel->finished()) log.push_back("still playing");
         },
         {}},
        {"a child added after dispose is disposed at once and never ticked",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             node->dispose();
             node->add(std::make_shared<Child>(log));
             node->onFrame();
         },
         {"dispose child"}},
        {"the container is not built again after dispose",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             node->sprite();
             node->dispose();
             if (node->sprite()) log.push_back("new sprite");
             if (node->hasSprite()) log.push_back("has sprite");
         },
         {}},
        {"the rest of the tick is dropped once an action disposes the node",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             std::weak_ptr<SimpleNode> weak = node;
             node->dispatch().inFrames(1, [weak] {
                 if (auto n = weak.lock()) n->dispose();
             });
             node->dispatch().inFrames(1, [&log] { log.push_back("second action"); });
             node->dispatch().repeat(3, [&log] { log.push_back("repeat"); });
             node->onFrame();
             node->onFrame();
         },
         {}},
        {"an action scheduled after dispose never runs",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             node->dispose();
             node->dispatch().inFrames(1, [&log] { log.push_back("late action"); });
             node->sequence().add([&log] { log.push_back("late sequence"); });
             node->onFrame();
             node->onFrame();
         },
         {}},
        {"a tween started after dispose never steps",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             auto value = std::make_shared<Value>();
             node->dispose();
             node->tween(value, Easing::linear(2), {.values = {{"v", 4}}, .onUpdate = [&log] { log.push_back("tween"); }});
             node->onFrame();
             node->onFrame();
             if (value->v != 0) log.push_back("value moved");
         },
         {}},
        {"a tween started by an action that ran after disposal in the same tick never steps",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             auto value = std::make_shared<Value>();
             std::weak_ptr<SimpleNode> weak = node;
             node->dispatch().inFrames(1, [weak] {
                 if (auto n = weak.lock()) n->dispose();
             });
             node->dispatch().inFrames(1, [weak, value, &log] {
                 if (auto n = weak.lock())
                     n->tween(value, Easing::linear(1), {.values = {{"v", 1}}, .onUpdate = [&log] { log.push_back("tween"); }});
             });
             node->onFrame();
             node->onFrame();
         },
         {}},
    };
    return list;
}

TEST(NodeLifecycle, ADisposedNodeRespectsItsDisposalInEveryLaterCall) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Log log;
        auto node = std::make_shared<SimpleNode>();
        c.act(node, log);
        EXPECT_EQ(log, c.expected);
    }
}

} // namespace
} // namespace nubo
