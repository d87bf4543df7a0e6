/*
 * Pins down what a node does around its disposal and when a child is attached. The first half runs
 * a table of cases: each acts on a fresh node, ticks it where needed and compares a log with the
 * exact entries expected, so an empty expectation means that nothing may happen. What is handed to
 * a disposed node must be released at once, and nothing scheduled on it may run. The second half
 * checks that attach puts a child into its display and GPU parents before telling it that it has
 * entered, and that disposing the parent takes it out again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/simple/SimpleNode.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/ActionSequence.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {
namespace {

using Log = std::vector<std::string>;

// A tween target with the single property "v"; any other name is answered with nullopt or false.
// Starting at 0, it shows whether a tween has ever moved it.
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

// Writes its name to the log when disposed, so the order of releases can be compared.
struct Thing : Disposable {
    Thing(Log& l, std::string n) : log(l), name(std::move(n)) {}
    void dispose() override { log.push_back("dispose " + name); }
    Log& log;
    std::string name;
};

// Logs both ticks and disposal, so a tick that reaches it by mistake shows up as an extra "child
// frame".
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
    // Receives the node and the log as arguments; the cases capture nothing, so the shared table
    // carries no state from one run to the next.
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
             // The channel is already playing before the node is disposed, so only registering it
             // can have stopped it. An entry is written only if it is still unfinished.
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
             // Adding alone must log "dispose child"; the tick that follows must not add "child
             // frame".
             node->add(std::make_shared<Child>(log));
             node->onFrame();
         },
         {"dispose child"}},
        {"the container is not built again after dispose",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             // The container is built first, so this covers one that existed and was dropped by
             // the disposal. Afterwards sprite() has to return null and must not create a
             // replacement.
             node->sprite();
             node->dispose();
             if (node->sprite()) log.push_back("new sprite");
             if (node->hasSprite()) log.push_back("has sprite");
         },
         {}},
        {"the rest of the tick is dropped once an action disposes the node",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             // The node owns the dispatch that holds this action, so capturing a shared pointer
             // would form a cycle and keep the node alive.
             std::weak_ptr<SimpleNode> weak = node;
             node->dispatch().inFrames(1, [weak] {
                 if (auto n = weak.lock()) n->dispose();
             });
             // Due on the same tick as the disposing action but registered after it. The second
             // tick makes sure that the dropped work was not just postponed.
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
             // Frame actions and sequences are separate ways to schedule work, so each gets its
             // own entry and a failure tells which one ran.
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
             // The value is checked as well as the callback, since a tween could move its target
             // without reporting an update.
             if (value->v != 0) log.push_back("value moved");
         },
         {}},
        {"a tween started by an action that ran after disposal in the same tick never steps",
         [](const std::shared_ptr<SimpleNode>& node, Log& log) {
             auto value = std::make_shared<Value>();
             // The caller still holds the node, so lock() succeeds even after disposal. It is
             // therefore the disposed state, not an expired pointer, that has to keep the tween
             // from stepping.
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
        // Each case gets a new node and an empty log, and this pointer keeps the node alive until
        // the comparison is done.
        c.act(node, log);
        EXPECT_EQ(log, c.expected);
    }
}

// Records where it stands when told it has entered.
struct Entering : SimpleNode {
    // Asking for a sprite creates it, so these calls decide which trees the child already belongs
    // to before it is attached.
    explicit Entering(bool draws_on_gpu = false, bool draws_on_display = false) {
        if (draws_on_gpu) gpuSprite();
        if (draws_on_display) sprite();
    }
    // Notes the parents at the moment of the call, which proves that joining came first. The
    // has-checks come before the getters because a getter would create the missing sprite and
    // spoil the result; null means that the child is not in that tree.
    void addedToScene() override {
        ++entered;
        display_parent = hasSprite() ? sprite()->parent() : nullptr;
        gpu_parent = hasGpuSprite() ? gpuSprite()->parent() : nullptr;
    }
    int entered = 0;
    const DisplayContainer* display_parent = nullptr;
    const GpuSprite* gpu_parent = nullptr;
};

TEST(NodeLifecycle, AttachJoinsEveryTreeTheChildIsInBeforeTellingIt) {
    struct Case {
        const char* name;
        bool gpu;
        bool display;
        bool into_layer;
        bool into_gpu_layer;
        bool expect_display;
        bool expect_gpu;
    };
    // The flags follow the field order above. The first row has a child with no sprite of its own,
    // which still gets a display container; the third has a GPU sprite only and must not get one.
    const Case cases[] = {
        {"a plain child goes into the parent's container", false, false, false, false, true, false},
        {"into a given layer", false, false, true, false, true, false},
        {"a GPU-only child gets no display container", true, false, false, true, false, true},
        {"a child on both goes on both, the GPU one into the parent's", true, true, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<SimpleNode>();
        auto layer = std::make_shared<DisplayContainer>();
        auto gpu_layer = GpuSprite::create();
        // A null layer leaves the choice to the parent, whose own container or GPU sprite is then
        // used.
        auto child = parent->attach(std::make_shared<Entering>(c.gpu, c.display), c.into_layer ? layer.get() : nullptr,
                                    c.into_gpu_layer ? gpu_layer.get() : nullptr);
        ASSERT_EQ(parent->children(), (std::vector<std::shared_ptr<SimpleNode>>{child}));
        EXPECT_EQ(child->entered, 1);
        EXPECT_EQ(child->hasSprite(), c.expect_display);
        EXPECT_EQ(child->hasGpuSprite(), c.expect_gpu);
        // Works out the expected parent: the given layer if there is one, otherwise the parent's
        // own sprite. It asks hasSprite() first, because creating a container here would break the
        // check below that a GPU-only child leaves the parent without one.
        const DisplayContainer* display_to = c.into_layer ? layer.get() : parent->hasSprite() ? parent->sprite().get() : nullptr;
        const GpuSprite* gpu_to = c.into_gpu_layer ? gpu_layer.get() : parent->hasGpuSprite() ? parent->gpuSprite().get() : nullptr;
        EXPECT_EQ(child->display_parent, c.expect_display ? display_to : nullptr);
        EXPECT_EQ(child->gpu_parent, c.expect_gpu ? gpu_to : nullptr);
        EXPECT_TRUE(c.expect_display || !parent->hasSprite());  // nothing made for nothing

        parent->dispose();
        // The layers belong to the test and not to the parent, yet the child must leave them when
        // the parent is disposed.
        EXPECT_EQ(layer->numChildren(), 0);
        EXPECT_EQ(gpu_layer->numChildren(), 0u);
        EXPECT_TRUE(child->disposed());
    }
}

TEST(NodeLifecycle, AChildAttachedToADisposedNodeIsDisposedUntold) {
    auto parent = std::make_shared<SimpleNode>();
    auto layer = std::make_shared<DisplayContainer>();
    parent->dispose();
    // The child is still returned, but disposed; it is never told that it entered, and the given
    // layer stays empty.
    auto child = parent->attach(std::make_shared<Entering>(), layer.get());
    EXPECT_TRUE(child->disposed());
    EXPECT_EQ(child->entered, 0);
    EXPECT_EQ(layer->numChildren(), 0);
    EXPECT_FALSE(parent->hasChildren());
}

} // namespace
} // namespace nubo
