#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "nubo/platform/display/DisplayObject.h"

namespace nubo {

// A display object with ordered children (index 0 is drawn first, at the back). Optionally a
// perspective projection for its descendants: anything below it with z or a 3D turn is
// projected toward the vanishing point (size scales by f / (f + z), f the focal length).
class DisplayContainer : public DisplayObject {
public:
    DisplayContainer();
    ~DisplayContainer() override;

    int numChildren() const { return static_cast<int>(children_.size()); }
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
    // Null when the index is out of range.
    std::shared_ptr<DisplayObject> childAt(int index) const;
    // The first child with that name, or null.
    std::shared_ptr<DisplayObject> childByName(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> childAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(childByName(name));
    }
    // A dotted path of child names ("header.txt_score"), or null when any step is missing.
    std::shared_ptr<DisplayObject> find(std::string_view path) const;
    template <class T>
    std::shared_ptr<T> findAs(std::string_view path) const {
        return std::dynamic_pointer_cast<T>(find(path));
    }
    // -1 when not a child.
    int childIndex(const DisplayObject& child) const;
    // This container or one of its descendants.
    bool contains(const DisplayObject& object) const;

    // Adding takes the child out of its previous parent first. Adding this container or one
    // of its ancestors throws std::invalid_argument. The index is clamped to [0, numChildren].
    std::shared_ptr<DisplayObject> addChild(std::shared_ptr<DisplayObject> child);
    std::shared_ptr<DisplayObject> addChildAt(std::shared_ptr<DisplayObject> child, int index);
    // Null (and nothing changes) when not a child / out of range.
    std::shared_ptr<DisplayObject> removeChild(const DisplayObject& child);
    std::shared_ptr<DisplayObject> removeChildAt(int index);
    void removeChildren();
    // False when not a child. The index is clamped.
    bool setChildIndex(const DisplayObject& child, int index);
    bool swapChildren(const DisplayObject& a, const DisplayObject& b);
    bool swapChildrenAt(int a, int b);

    // Perspective for descendants, vanishing point in this container's coordinates. The focal
    // length follows from the field of view over a 480-unit wide projection plane, as a
    // camera would see the nominal layout.
    void setPerspective(Point vanishingPoint, double fieldOfViewDegrees);
    void setPerspectiveFocalLength(Point vanishingPoint, double focalLength);
    void clearPerspective();
    bool hasPerspective() const { return hasPerspective_; }
    Point vanishingPoint() const { return vanishingPoint_; }
    double focalLength() const { return focalLength_; }
    double fieldOfView() const;

    // Perspective projection reference width (units across the plane at z = 0).
    static constexpr double kProjectionWidth = 480.0;

protected:
    // Called after a child joined or left (clips use it to tell their own instances apart).
    virtual void childrenChanged() {}
    bool hitTestShapeThrough(const SpaceTransform& t, Point p) const override;
    Rect boundsThrough(const SpaceTransform& t) const override;

private:
    void attach(const std::shared_ptr<DisplayObject>& child, int index);

    std::vector<std::shared_ptr<DisplayObject>> children_;
    bool hasPerspective_ = false;
    Point vanishingPoint_;
    double focalLength_ = 0;
};

} // namespace nubo
