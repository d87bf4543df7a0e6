/*
 * Keeps the surface size, the input focus and the key listeners of the display root. Backspace and
 * typed text go to the focused field, which is held weakly, so a field that no longer exists
 * counts as no focus. setFocus moves the field's own flag, the stage's pointer and the host's text
 * input together.
 */
#include "nubo/platform/display/Stage.h"

#include <algorithm>

#include "nubo/platform/host/Host.h"
#include "nubo/platform/display/TextField.h"

namespace nubo {

Stage::Stage(int pixelWidth, int pixelHeight)
    : pixelWidth_(pixelWidth), pixelHeight_(pixelHeight), fullScreenWidth_(pixelWidth),
      fullScreenHeight_(pixelHeight) {}

void Stage::setPixelSize(int width, int height) {
    pixelWidth_ = width;
    pixelHeight_ = height;
    markContentChanged();
}

void Stage::setFullScreenSize(int width, int height) {
    fullScreenWidth_ = width;
    fullScreenHeight_ = height;
}

void Stage::setFocus(const std::shared_ptr<TextField>& field) {
    auto old = focus_.lock();
    std::shared_ptr<TextField> next = (field && field->isInput() && field->stage() == this) ? field : nullptr;
    if (old == next) return;
    if (old) old->setFocused(false);
    focus_ = next;
    if (next) next->setFocused(true);
    // The text keyboard is up exactly while a field takes typing.
    Host::current().setTextInput(next != nullptr);
}

int Stage::addKeyListener(KeyListener listener) {
    // Ids count up and are not handed out again after a removal, so a stale id removes nothing.
    const int id = next_key_listener_++;
    key_listeners_.emplace_back(id, std::move(listener));
    return id;
}

void Stage::removeKeyListener(int id) {
    std::erase_if(key_listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Stage::keyDown(int key_code) {
    if (key_code == 8) {
        if (auto field = focus()) field->deleteBackward();
    }
    // A listener may remove itself or others while hearing the key.
    const auto listeners = key_listeners_;
    for (const auto& [id, listener] : listeners) {
        // The copy keeps the loop valid, but a listener removed during this key must not be
        // called, so each id is looked up in the live list. One added meanwhile waits for the next
        // key.
        const bool still = std::any_of(key_listeners_.begin(), key_listeners_.end(),
                                       [id = id](const auto& entry) { return entry.first == id; });
        if (still && listener) listener(key_code);
    }
}

void Stage::textInput(const std::string& utf8) {
    if (auto field = focus()) field->typeText(utf8);
}

namespace {

std::shared_ptr<TextField> topInputAt(const DisplayContainer& c, Point p) {
    // Goes from the last child down and returns the first hit, so a later child wins over an
    // earlier one. An invisible container rules out its whole subtree.
    for (int i = c.numChildren() - 1; i >= 0; --i) {
        auto child = c.childAt(i);
        if (!child->visible()) continue;
        if (auto* sub = dynamic_cast<DisplayContainer*>(child.get())) {
            if (auto found = topInputAt(*sub, p)) return found;
        } else if (auto tf = std::dynamic_pointer_cast<TextField>(child); tf && tf->isInput()) {
            if (tf->hitTestPoint(p.x, p.y, true)) return tf;
        }
    }
    return nullptr;
}

} // namespace

std::shared_ptr<TextField> Stage::inputFieldAt(Point p) const { return topInputAt(*this, p); }

} // namespace nubo
