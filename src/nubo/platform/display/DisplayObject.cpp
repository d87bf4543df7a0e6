/*
 * Holds a node's placement, opacity and change stamps in the display tree, and works out where it
 * lies and what it hits. Setters store a value, then stamp this node and its ancestors from one
 * shared counter, so caches can tell by comparison whether they are stale. Geometry queries follow
 * the parent links up to a target space, compose the transforms from the outermost node inward,
 * and hand the result to virtual bounds and hit-test methods that subclasses can extend.
 */
#include "nubo/platform/display/DisplayObject.h"

#include <vector>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/SpaceTransform.h"
#include "nubo/platform/display/Stage.h"

namespace nubo {

namespace {

std::uint64_t g_changeCounter = 0;

// Transform of `obj` into the local space of `ancestor` (which must be on its chain, or null
// for the space above the top).
SpaceTransform spaceTo(const DisplayObject& obj, const DisplayObject* ancestor) {
    std::vector<const DisplayObject*> chain;
    for (const DisplayObject* o = &obj; o && o != ancestor; o = o->parent()) chain.push_back(o);
    SpaceTransform t;
    // The chain was gathered from the object upward, so it is read backwards to place each node
    // inside the space built so far. The ancestor is not in the chain, which leaves the result in
    // its local coordinates.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) t = t.child(**it);
    return t;
}

bool isAncestorOrSelf(const DisplayObject* candidate, const DisplayObject& obj) {
    for (const DisplayObject* o = &obj; o; o = o->parent())
        if (o == candidate) return true;
    return false;
}

} // namespace

DisplayObject::DisplayObject() {
    // Starts from a fresh stamp of at least 1, so a cache that holds 0 sees a new node as changed.
    revision_ = contentRevision_ = ++g_changeCounter;
}

DisplayObject::~DisplayObject() = default;

const DisplayObject* DisplayObject::root() const {
    const DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Stage* DisplayObject::stage() const {
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(root()));
}

void DisplayObject::removeFromParent() {
    // The pointer removeChild returns is dropped here. If the parent was the last owner, this
    // object is gone when the call returns, so nothing may use it afterwards.
    if (parent_) parent_->removeChild(*this);
}

void DisplayObject::propagateChange(std::uint64_t stamp) {
    for (DisplayContainer* p = parent_; p; p = p->parent_) {
        // Ancestors get both stamps even for a mere move, since moving a child changes what its
        // parent draws in the parent's own coordinates.
        p->revision_ = stamp;
        p->contentRevision_ = stamp;
    }
}

void DisplayObject::markContentChanged() {
    std::uint64_t stamp = ++g_changeCounter;
    revision_ = contentRevision_ = stamp;
    propagateChange(stamp);
}

void DisplayObject::markTransformChanged() {
    std::uint64_t stamp = ++g_changeCounter;
    // contentRevision_ stays put, so a cached drawing of this node's local content survives a move
    // or a fade.
    revision_ = stamp;
    propagateChange(stamp);
}

#define NUBO_SETTER(fn, field)              \
    void DisplayObject::fn(double v) {      \
        if (field == v) return;             \
        field = v;                          \
        markTransformChanged();             \
    }
NUBO_SETTER(setX, x_)
NUBO_SETTER(setY, y_)
NUBO_SETTER(setZ, z_)
NUBO_SETTER(setScaleX, scaleX_)
NUBO_SETTER(setScaleY, scaleY_)
NUBO_SETTER(setRotation, rotation_)
NUBO_SETTER(setRotationX, rotationX_)
NUBO_SETTER(setRotationY, rotationY_)
NUBO_SETTER(setAlpha, alpha_)
#undef NUBO_SETTER

void DisplayObject::setPosition(double x, double y) {
    if (x_ == x && y_ == y) return;
    x_ = x;
    y_ = y;
    markTransformChanged();
}

void DisplayObject::setScale(double v) {
    if (scaleX_ == v && scaleY_ == v) return;
    scaleX_ = scaleY_ = v;
    markTransformChanged();
}

void DisplayObject::setVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    markTransformChanged();
}

double DisplayObject::width() const { return boundsThrough(SpaceTransform().child(*this, nullptr)).width; }
double DisplayObject::height() const { return boundsThrough(SpaceTransform().child(*this, nullptr)).height; }

void DisplayObject::setWidth(double v) {
    Rect local = getBounds(this);
    if (local.width <= 0) return;
    // The local box is measured without this node's own scale, so the old scale does not matter:
    // content 50 wide set to 100 gives a scaleX of 2, whatever it was before.
    setScaleX(v / local.width);
}

void DisplayObject::setHeight(double v) {
    Rect local = getBounds(this);
    if (local.height <= 0) return;
    setScaleY(v / local.height);
}

Matrix DisplayObject::localMatrix() const {
    return Matrix::translation(x_, y_) * Matrix::rotationDegrees(rotation_) * Matrix::scaling(scaleX_, scaleY_);
}

Matrix3D DisplayObject::localMatrix3D() const {
    return Matrix3D::compose(x_, y_, z_, scaleX_, scaleY_, rotationX_, rotationY_, rotation_);
}

Homography DisplayObject::transformTo(const DisplayObject* ancestor) const {
    if (ancestor == this) return {};
    if (ancestor == nullptr || isAncestorOrSelf(ancestor, *this)) return spaceTo(*this, ancestor).plane();
    // With no direct line upward, both planes are taken to the top. With plain moves under one
    // parent, a node at x 100 and a target at x 30 put this node's origin at x 70 in the target.
    Homography mine = spaceTo(*this, nullptr).plane();
    Homography theirs = spaceTo(*ancestor, nullptr).plane();
    return theirs.inverted() * mine;
}

Point DisplayObject::localToGlobal(Point p) const { return transformTo(nullptr).apply(p); }

Point DisplayObject::globalToLocal(Point p) const { return transformTo(nullptr).inverted().apply(p); }

Rect DisplayObject::boundsThrough(const SpaceTransform& t) const {
    Rect c = contentBounds();
    if (c.isEmpty()) return {};
    Homography h = t.plane();
    // Content reaching behind the eye of a perspective is not shown.
    for (Point corner : {Point{c.x, c.y}, Point{c.right(), c.y}, Point{c.right(), c.bottom()}, Point{c.x, c.bottom()}})
        if (h.w(corner) <= 0) return {};
    return h.mapRect(c);
}

Rect DisplayObject::getBounds(const DisplayObject* space) const {
    if (space == this) return boundsThrough(SpaceTransform());
    if (space == nullptr || isAncestorOrSelf(space, *this)) return boundsThrough(spaceTo(*this, space));
    // The box is squared off to the global axes first and then mapped again, so in a turned space
    // it can be larger than a tight fit.
    Rect global = boundsThrough(spaceTo(*this, nullptr));
    if (global.isEmpty()) return {};
    return spaceTo(*space, nullptr).plane().inverted().mapRect(global);
}

bool DisplayObject::hitTestContent(Point local) const { return contentBounds().contains(local); }

bool DisplayObject::hitTestShapeThrough(const SpaceTransform& t, Point p) const {
    Homography h = t.plane();
    // The inverse also yields a local point for places behind the eye, so the forward w of that
    // point decides whether it counts.
    Point local = h.inverted().apply(p);
    if (h.w(local) <= 0) return false;  // behind the eye
    return hitTestContent(local);
}

bool DisplayObject::hitTestPoint(double globalX, double globalY, bool shapeFlag) const {
    Point p{globalX, globalY};
    if (!shapeFlag) return getBounds(nullptr).contains(p);
    return hitTestShapeThrough(spaceTo(*this, nullptr), p);
}

bool DisplayObject::isShownOnSurface() const {
    const DisplayObject* o = this;
    for (;;) {
        // Each alpha is tested by itself, not the product: two levels of 0.05 pass although
        // together they give 0.0025.
        if (!o->visible_ || o->alpha_ < 0.01) return false;
        if (!o->parent_) break;
        o = o->parent_;
    }
    return dynamic_cast<const Stage*>(o) != nullptr;
}

double DisplayObject::concatenatedAlpha() const {
    double a = 1;
    for (const DisplayObject* o = this; o; o = o->parent_) a *= o->alpha_;
    return a;
}

void DisplayObject::setMask(std::shared_ptr<DisplayObject> mask) {
    if (mask_ == mask) return;
    mask_ = std::move(mask);
    markContentChanged();
}

std::optional<double> DisplayObject::getProperty(std::string_view n) const {
    if (n == "x") return x_;
    if (n == "y") return y_;
    if (n == "z") return z_;
    if (n == "width") return width();
    if (n == "height") return height();
    if (n == "scaleX") return scaleX_;
    if (n == "scaleY") return scaleY_;
    if (n == "rotation" || n == "rotationZ") return rotation_;
    if (n == "rotationX") return rotationX_;
    if (n == "rotationY") return rotationY_;
    if (n == "alpha") return alpha_;
    if (n == "visible") return visible_ ? 1.0 : 0.0;
    return std::nullopt;
}

bool DisplayObject::setProperty(std::string_view n, double v) {
    if (n == "x") setX(v);
    else if (n == "y") setY(v);
    else if (n == "z") setZ(v);
    else if (n == "width") setWidth(v);
    else if (n == "height") setHeight(v);
    else if (n == "scaleX") setScaleX(v);
    else if (n == "scaleY") setScaleY(v);
    else if (n == "rotation" || n == "rotationZ") setRotation(v);
    else if (n == "rotationX") setRotationX(v);
    else if (n == "rotationY") setRotationY(v);
    else if (n == "alpha") setAlpha(v);
    else if (n == "visible") setVisible(v != 0);
    else return false;
    // True means the name is known, not that something changed: setWidth leaves an object with an
    // empty box as it is, and the answer is still true.
    return true;
}

} // namespace nubo
