/*
 * Keeps an ordered list of children and the parent link of each, and combines the children's
 * shapes and bounds with the container's own. The list shares ownership of the children, while
 * parent_ is a plain pointer back, so the two are changed together. Adding a child from elsewhere
 * takes it out of its old parent first. Changes to the list call markContentChanged();
 * childrenChanged() follows only when a child joins or leaves, not when the order changes.
 */
#include "nubo/platform/display/DisplayContainer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "nubo/platform/display/SpaceTransform.h"

namespace nubo {

DisplayContainer::DisplayContainer() = default;

// Children may outlive the container through other shared_ptrs, so their plain back pointers are
// cleared.
DisplayContainer::~DisplayContainer() {
    for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<DisplayObject> DisplayContainer::childAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return children_[static_cast<std::size_t>(index)];
}

std::shared_ptr<DisplayObject> DisplayContainer::childByName(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

// Walks one name per step: "a.b" finds child a, then looks for b inside it. A step that is
// missing, or a middle one that is not a container, gives null.
std::shared_ptr<DisplayObject> DisplayContainer::find(std::string_view path) const {
    const DisplayContainer* at = this;
    std::shared_ptr<DisplayObject> found;
    while (true) {
        auto dot = path.find('.');
        std::string_view step = path.substr(0, dot);
        if (!at) return nullptr;
        found = at->childByName(step);
        if (!found) return nullptr;
        if (dot == std::string_view::npos) return found;
        path.remove_prefix(dot + 1);
        at = dynamic_cast<const DisplayContainer*>(found.get());
    }
}

int DisplayContainer::childIndex(const DisplayObject& child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == &child) return static_cast<int>(i);
    return -1;
}

// An object counts as containing itself, which lets addChildAt() refuse both a container added to
// itself and one added to its own descendant.
bool DisplayContainer::contains(const DisplayObject& object) const {
    for (const DisplayObject* o = &object; o; o = o->parent())
        if (o == this) return true;
    return false;
}

std::shared_ptr<DisplayObject> DisplayContainer::addChild(std::shared_ptr<DisplayObject> child) {
    return addChildAt(std::move(child), numChildren());
}

std::shared_ptr<DisplayObject> DisplayContainer::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
    if (!child) return nullptr;
    if (auto* asContainer = dynamic_cast<DisplayContainer*>(child.get()); asContainer && asContainer->contains(*this))
        throw std::invalid_argument("a display container cannot be added inside itself");
    if (child->parent_ == this) {
        // Re-adding moves it: index counts positions without the child.
        int from = childIndex(*child);
        children_.erase(children_.begin() + from);
        // Clamped after the erase: with [A, B, C], addChild(A) passes index 3, which becomes 2 and
        // gives [B, C, A].
        index = std::clamp(index, 0, numChildren());
        children_.insert(children_.begin() + index, child);
        markContentChanged();
        return child;
    }
    // Removal comes first so that the child is never in two lists; removeChild() also notifies the
    // old parent.
    if (child->parent_) child->parent_->removeChild(*child);
    attach(child, std::clamp(index, 0, numChildren()));
    return child;
}

// The list and parent_ are both set before the notifications, so whatever those run sees a
// finished link.
void DisplayContainer::attach(const std::shared_ptr<DisplayObject>& child, int index) {
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    markContentChanged();
    childrenChanged();
}

// childIndex() gives -1 for an object that is not a child here, which removeChildAt() turns into
// null.
std::shared_ptr<DisplayObject> DisplayContainer::removeChild(const DisplayObject& child) {
    return removeChildAt(childIndex(child));
}

std::shared_ptr<DisplayObject> DisplayContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) return nullptr;
    // This reference keeps the child alive past the erase, for clearing its parent and for the
    // caller.
    std::shared_ptr<DisplayObject> c = children_[static_cast<std::size_t>(index)];
    children_.erase(children_.begin() + index);
    c->parent_ = nullptr;
    markContentChanged();
    childrenChanged();
    return c;
}

void DisplayContainer::removeChildren() {
    if (children_.empty()) return;
    // The children move to a local list, so this container is already empty when the notifications
    // run and the old children live until the end.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) c->parent_ = nullptr;
    markContentChanged();
    childrenChanged();
}

bool DisplayContainer::setChildIndex(const DisplayObject& child, int index) {
    int from = childIndex(child);
    if (from < 0) return false;
    // index is the final position: moving A to 1 in [A, B, C] gives [B, A, C].
    index = std::clamp(index, 0, numChildren() - 1);
    if (from == index) return true;
    auto c = children_[static_cast<std::size_t>(from)];
    children_.erase(children_.begin() + from);
    children_.insert(children_.begin() + index, c);
    markContentChanged();
    return true;
}

bool DisplayContainer::swapChildren(const DisplayObject& a, const DisplayObject& b) {
    return swapChildrenAt(childIndex(a), childIndex(b));
}

bool DisplayContainer::swapChildrenAt(int a, int b) {
    if (a < 0 || b < 0 || a >= numChildren() || b >= numChildren()) return false;
    if (a == b) return true;
    std::swap(children_[static_cast<std::size_t>(a)], children_[static_cast<std::size_t>(b)]);
    markContentChanged();
    return true;
}

void DisplayContainer::setPerspective(Point vanishingPoint, double fieldOfViewDegrees) {
    // The limits keep the half angle between 0.5 and 89.5 degrees, where the tangent is positive
    // and finite.
    double fov = std::clamp(fieldOfViewDegrees, 1.0, 179.0);
    // Dividing by 360 rather than 180 turns the full angle into half of it in radians. At 90
    // degrees the tangent is 1, so the focal length is half of kProjectionWidth.
    double f = (kProjectionWidth / 2) / std::tan(fov * std::numbers::pi / 360.0);
    setPerspectiveFocalLength(vanishingPoint, f);
}

void DisplayContainer::setPerspectiveFocalLength(Point vanishingPoint, double focalLength) {
    // A focal length of zero or less turns the perspective off.
    hasPerspective_ = focalLength > 0;
    vanishingPoint_ = vanishingPoint;
    focalLength_ = focalLength;
    markContentChanged();
}

void DisplayContainer::clearPerspective() {
    if (!hasPerspective_) return;
    hasPerspective_ = false;
    markContentChanged();
}

double DisplayContainer::fieldOfView() const {
    if (!hasPerspective_) return 0;
    // The inverse of the formula in setPerspective(): twice the arctangent, in degrees. The check
    // above keeps a zero focal length out of the division.
    return 360.0 / std::numbers::pi * std::atan((kProjectionWidth / 2) / focalLength_);
}

// Tests the container's own content first, then the visible children, and stops at the first hit.
// t.child() extends the transform by one level for each child.
bool DisplayContainer::hitTestShapeThrough(const SpaceTransform& t, Point p) const {
    if (DisplayObject::hitTestShapeThrough(t, p)) return true;
    for (const auto& c : children_) {
        if (!c->visible()) continue;
        if (c->hitTestShapeThrough(t.child(*c, this), p)) return true;
    }
    return false;
}

Rect DisplayContainer::boundsThrough(const SpaceTransform& t) const {
    Rect r = DisplayObject::boundsThrough(t);
    for (const auto& c : children_) {
        // Hidden children add nothing to the bounds, in line with the hit test.
        if (!c->visible()) continue;
        r = r.united(c->boundsThrough(t.child(*c, this)));
    }
    return r;
}

} // namespace nubo
