/*
 * Runs timeline clips: keeps a current frame, builds and updates the children that frame calls
 * for, and runs the actions tied to it. Gotos and advance() both end in enterFrame(), which sets
 * currentFrame_, then syncs layers and masks, then runs actions, so actions find the new frame's
 * children in place. instances_ and timelineMasks_ run parallel to the symbol's layers.
 * advanceAll() walks the tree and then raises the shared g_tick; a clip whose heldTick_ equals it
 * sits that pass out.
 */
#include "nubo/platform/display/Clip.h"

#include <algorithm>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"

namespace nubo {

namespace {

// Counts advanceAll passes; a clip made or told where to go during pass n's logic is not
// moved again by pass n.
std::uint64_t g_tick = 1;

// Frame actions may jump to frames whose actions jump again; beyond this depth a loop is assumed.
constexpr int kMaxActionDepth = 16;

const std::vector<ClipFrameLabel> kNoLabels;

} // namespace

Clip::Clip() { heldTick_ = g_tick; }

// syncLayers() indexes instances_ and timelineMasks_ by layer, so both are sized first. Frame 1's
// actions run in here, before a shared_ptr owns the clip and before a parent has placed it.
Clip::Clip(std::shared_ptr<const ClipSymbol> symbol) : symbol_(std::move(symbol)) {
    heldTick_ = g_tick;
    if (!symbol_) return;
    if (const auto& p = symbol_->perspective) setPerspective(p->vanishingPoint, p->fieldOfView);
    instances_.resize(symbol_->layers.size());
    timelineMasks_.resize(symbol_->layers.size());
    currentFrame_ = 1;
    syncLayers(0);
    runActions(1);
}

Clip::~Clip() = default;

const std::string& Clip::symbolName() const {
    static const std::string none;
    return symbol_ ? symbol_->name : none;
}

int Clip::totalFrames() const { return symbol_ ? std::max(1, symbol_->frames) : 1; }

const std::vector<ClipFrameLabel>& Clip::labels() const { return symbol_ ? symbol_->labels : kNoLabels; }

std::string Clip::currentLabel() const {
    std::string found;
    int best = 0;
    // The list need not be sorted for this; with >= the last listed label wins when several share
    // a frame.
    for (const auto& l : labels())
        if (l.frame <= currentFrame_ && l.frame >= best) {
            best = l.frame;
            found = l.name;
        }
    return found;
}

std::string Clip::currentFrameLabel() const {
    for (const auto& l : labels())
        if (l.frame == currentFrame_) return l.name;
    return {};
}

int Clip::frameOfLabel(std::string_view label) const {
    for (const auto& l : labels())
        if (l.name == label) return l.frame;
    return 0;
}

void Clip::hold() { heldTick_ = g_tick; }

// A clip already playing is not held again; otherwise calling play() before each pass would keep
// it on one frame for good.
void Clip::play() {
    if (!playing_) hold();
    playing_ = true;
}

void Clip::stop() { playing_ = false; }

// playing_ is set before the frame is entered, so a Play action on that frame has the last word.
// On the frame already shown, enterFrame() returns at once and the actions do not run again, but
// the clip still stops.
void Clip::gotoAndStop(int frame) {
    playing_ = false;
    hold();
    enterFrame(std::clamp(frame, 1, totalFrames()));
}

void Clip::gotoAndPlay(int frame) {
    playing_ = true;
    hold();
    enterFrame(std::clamp(frame, 1, totalFrames()));
}

bool Clip::gotoAndStop(std::string_view label) {
    int f = frameOfLabel(label);
    if (f == 0) return false;
    gotoAndStop(f);
    return true;
}

bool Clip::gotoAndPlay(std::string_view label) {
    int f = frameOfLabel(label);
    if (f == 0) return false;
    gotoAndPlay(f);
    return true;
}

void Clip::nextFrame() { gotoAndStop(std::min(currentFrame_ + 1, totalFrames())); }

void Clip::prevFrame() { gotoAndStop(std::max(currentFrame_ - 1, 1)); }

void Clip::advance() {
    if (!playing_ || heldTick_ == g_tick) return;
    int total = totalFrames();
    if (total <= 1) return;
    enterFrame(currentFrame_ >= total ? 1 : currentFrame_ + 1);
}

namespace {

void advanceTree(DisplayObject& obj) {
    if (auto* clip = dynamic_cast<Clip*>(&obj)) clip->advance();
    auto* container = dynamic_cast<DisplayContainer*>(&obj);
    if (!container || container->numChildren() == 0) return;
    // A copy: frame changes and actions may add or remove children on the way.
    auto children = container->children();
    // A child taken out by an earlier sibling's actions is skipped. A clip created by this pass is
    // in the list but held, so its advance() does nothing.
    for (auto& c : children)
        if (c->parent() == container) advanceTree(*c);
}

} // namespace

// Raising g_tick after the walk releases the holds: a playing clip made at tick 7 keeps frame 1
// through pass 7 and moves to frame 2 in pass 8.
void Clip::advanceAll(DisplayObject& root) {
    advanceTree(root);
    ++g_tick;
}

void Clip::addFrameScript(int frame, std::function<void(Clip&)> script) {
    if (script) scripts_[frame] = std::move(script);
    else scripts_.erase(frame);
}

// An action may jump again and re-enter here; the inner jump completes before the remaining
// actions of the outer frame run.
void Clip::enterFrame(int frame) {
    if (frame == currentFrame_) return;
    int previous = currentFrame_;
    currentFrame_ = frame;
    if (symbol_) syncLayers(previous);
    markContentChanged();
    runActions(frame);
}

// Brings the layers' children in line with currentFrame_, coming from previous. An instance is
// kept when both frames lie in its span, whatever the direction: a layer spanning 1 to 10 keeps
// its object when the clip loops from 10 to 1.
void Clip::syncLayers(int previous) {
    const int f = currentFrame_;
    for (std::size_t li = 0; li < symbol_->layers.size(); ++li) {
        const ClipLayer& layer = symbol_->layers[li];
        std::shared_ptr<DisplayObject>& inst = instances_[li];
        bool inSpan = f >= layer.from && f <= layer.to;
        bool wasInSpan = previous >= layer.from && previous <= layer.to;
        if (!inSpan) {
            if (inst && inst->parent() == this) removeChild(*inst);
            // Dropped even when code has moved it to another parent, so entering the span again
            // makes a new instance.
            inst.reset();
            continue;
        }
        if (inst && wasInSpan) {
            // Same instance on through its span; only what the timeline animates is touched,
            // so code may move what the art leaves still. Taken out by code: stays out.
            if (inst->parent() != this) continue;
            ClipInstanceState before = layer.stateAt(previous);
            applyState(*inst, layer, layer.stateAt(f), &before);
            continue;
        }
        if (inst && inst->parent() == this) removeChild(*inst);
        inst = makeInstance(layer);
        // Forgets what the timeline gave the old instance, so syncMasks() sets the mask on the new
        // one.
        timelineMasks_[li].reset();
        addChildAt(inst, insertionIndex(li));
        applyState(*inst, layer, layer.stateAt(f), nullptr);
    }
    // Done after the loop because a mask may sit on a later layer than the one it masks.
    syncMasks();
}

void Clip::syncMasks() {
    for (std::size_t li = 0; li < symbol_->layers.size(); ++li) {
        const ClipLayer& layer = symbol_->layers[li];
        const std::shared_ptr<DisplayObject>& inst = instances_[li];
        if (layer.maskName.empty() || !inst) continue;
        std::shared_ptr<DisplayObject> mask;
        // Several layers may carry the mask's name; the lowest one that has an instance still
        // parented here is used.
        for (std::size_t mi = 0; mi < symbol_->layers.size() && !mask; ++mi)
            if (symbol_->layers[mi].name == layer.maskName && instances_[mi] && instances_[mi]->parent() == this)
                mask = instances_[mi];
        // Only when the timeline's mask instance changes, so a mask code set stays.
        if (timelineMasks_[li].lock() == mask) continue;
        timelineMasks_[li] = mask;
        inst->setMask(mask);
    }
}

// Goes right below the nearest timeline instance above, else right above the nearest one below.
// With children [layer 0, a child added by code, layer 2], layer 1 gets index 2, over the code's
// child.
int Clip::insertionIndex(std::size_t layer) const {
    for (std::size_t above = layer + 1; above < instances_.size(); ++above)
        if (instances_[above] && instances_[above]->parent() == this) return childIndex(*instances_[above]);
    for (std::size_t below = layer; below-- > 0;)
        if (instances_[below] && instances_[below]->parent() == this) return childIndex(*instances_[below]) + 1;
    return 0;
}

std::shared_ptr<DisplayObject> Clip::makeInstance(const ClipLayer& layer) const {
    std::shared_ptr<DisplayObject> obj;
    switch (layer.kind) {
    case ClipLayer::Kind::Symbol: {
        auto clip = layer.symbol ? std::make_shared<Clip>(layer.symbol) : std::make_shared<Clip>();
        // The clip's constructor has already taken its symbol's perspective; the layer's own
        // replaces it.
        if (const auto& p = layer.perspective) clip->setPerspective(p->vanishingPoint, p->fieldOfView);
        obj = clip;
        break;
    }
    case ClipLayer::Kind::Shape: {
        auto shape = std::make_shared<Shape>();
        if (layer.shape) shape->graphics() = *layer.shape;
        obj = shape;
        break;
    }
    case ClipLayer::Kind::Text: {
        auto tf = std::make_shared<TextField>();
        const ClipTextSpec& t = layer.text;
        tf->setFont(t.font);
        tf->setSize(t.size);
        tf->setColor(t.color);
        tf->setBold(t.bold);
        tf->setAlign(t.align);
        tf->setLeading(t.leading);
        tf->setBox(t.width, t.height);
        tf->setMultiline(t.multiline);
        tf->setWordWrap(t.wordWrap);
        tf->setType(t.input ? TextFieldType::Input : TextFieldType::Dynamic);
        tf->setMaxChars(t.maxChars);
        tf->setRestrict(t.restrict);
        tf->setText(t.text);
        obj = tf;
        break;
    }
    case ClipLayer::Kind::Bitmap: {
        // A missing asset still gives a Bitmap, without data but with its names set, so the layer
        // has an instance.
        auto data = symbol_->bitmaps ? symbol_->bitmaps->find(layer.bitmapName) : nullptr;
        auto bmp = std::make_shared<Bitmap>(data, true);
        bmp->setAssetName(layer.bitmapName);
        obj = bmp;
        break;
    }
    }
    obj->setName(layer.name);
    return obj;
}

// Compares the timeline's two states, not the object's own values, so an object moved by code
// stays put while the timeline's x and y hold still. Those two go as a pair: animating only y also
// puts x back. A null before applies every property, as a new instance needs.
void Clip::applyState(DisplayObject& obj, const ClipLayer& layer, const ClipInstanceState& s,
                      const ClipInstanceState* before) {
    (void)layer;
    if (!before || before->x != s.x || before->y != s.y) obj.setPosition(s.x, s.y);
    if (!before || before->scaleX != s.scaleX) obj.setScaleX(s.scaleX);
    if (!before || before->scaleY != s.scaleY) obj.setScaleY(s.scaleY);
    if (!before || before->rotation != s.rotation) obj.setRotation(s.rotation);
    if (!before || before->alpha != s.alpha) obj.setAlpha(s.alpha);
    if (!before || before->z != s.z) obj.setZ(s.z);
    if (!before || before->rotationX != s.rotationX) obj.setRotationX(s.rotationX);
    if (!before || before->rotationY != s.rotationY) obj.setRotationY(s.rotationY);
    if (!before || before->visible != s.visible) obj.setVisible(s.visible);
    // 0 leaves the nested clip alone. An unchanged frame is not requested again, so code may move
    // the nested clip in the meantime.
    if (s.nestedFrame > 0 && (!before || before->nestedFrame != s.nestedFrame))
        if (auto* nested = dynamic_cast<Clip*>(&obj)) nested->gotoAndStop(s.nestedFrame);
}

void Clip::runActions(int frame) {
    // Jumps nest one runActions() per frame entered, so two frames sending the clip to each other
    // end up here. The frame's layers are already in place by now; only its actions are skipped.
    if (actionDepth_ >= kMaxActionDepth) {
        logLine("clip " + symbolName() + ": frame actions keep jumping; stopped at frame " + std::to_string(frame));
        playing_ = false;
        return;
    }
    ++actionDepth_;
    // Keep this clip alive even if an action removes it from its parent.
    std::shared_ptr<DisplayObject> keep = weak_from_this().lock();
    if (symbol_) {
        auto it = symbol_->actions.find(frame);
        if (it != symbol_->actions.end()) {
            for (const ClipFrameAction& a : it->second) runAction(a);
        }
    }
    auto script = scripts_.find(frame);
    if (script != scripts_.end()) {
        auto fn = script->second;  // the script may replace itself
        fn(*this);
    }
    --actionDepth_;
}

void Clip::runAction(const ClipFrameAction& a) {
    Clip* target = this;
    std::shared_ptr<Clip> holder;
    if (!a.target.empty()) {
        // holder keeps the target alive while the jump runs the target's own actions.
        holder = findAs<Clip>(a.target);
        if (!holder) return;  // absent on this frame: skipped
        target = holder.get();
    }
    switch (a.kind) {
    case ClipFrameAction::Kind::Stop: target->stop(); break;
    case ClipFrameAction::Kind::Play: target->play(); break;
    case ClipFrameAction::Kind::GotoAndStop:
        // A number is clamped by the goto, while a label the target lacks leaves it as it was.
        if (a.label.empty()) target->gotoAndStop(a.frame);
        else target->gotoAndStop(std::string_view(a.label));
        break;
    case ClipFrameAction::Kind::GotoAndPlay:
        if (a.label.empty()) target->gotoAndPlay(a.frame);
        else target->gotoAndPlay(std::string_view(a.label));
        break;
    }
}

} // namespace nubo
