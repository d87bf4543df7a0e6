#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "nubo/platform/vector/Homography.h"
#include "nubo/platform/display/Matrix.h"
#include "nubo/platform/display/Matrix3D.h"
#include "nubo/platform/display/Point.h"
#include "nubo/platform/display/Rect.h"
#include "nubo/platform/display/TweenTarget.h"

namespace nubo {

class DisplayContainer;
class Stage;

// A node of the display list. Owned by its parent through shared_ptr; the parent link is a plain
// pointer cleared on removal. Rotations are in degrees; the local transform is scale, then the 3D
// turns (rotationX, rotationY), then rotation (same as rotationZ), then the move to (x, y, z).
class DisplayObject : public TweenTarget, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    DisplayContainer* parent() const { return parent_; }
    // The top of the chain of ancestors (this object when it has no parent).
    const DisplayObject* root() const;
    // The stage this object is shown on, or null when the chain of ancestors ends elsewhere.
    Stage* stage() const;
    // Take this object out of its parent, if any.
    void removeFromParent();

    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    double rotation() const { return rotation_; }
    double rotationX() const { return rotationX_; }
    double rotationY() const { return rotationY_; }
    double rotationZ() const { return rotation_; }
    double alpha() const { return alpha_; }
    bool visible() const { return visible_; }
    void setX(double v);
    void setY(double v);
    void setZ(double v);
    void setPosition(double x, double y);
    void setScaleX(double v);
    void setScaleY(double v);
    void setScale(double v);
    void setRotation(double degrees);
    void setRotationX(double degrees);
    void setRotationY(double degrees);
    void setRotationZ(double degrees) { setRotation(degrees); }
    // Values are kept as given; drawing clamps to [0, 1].
    void setAlpha(double v);
    void setVisible(bool v);

    // Size of the bounds in the parent's space. Setting changes the scale so that the box
    // around the content gets that size (an object with no content keeps its scale).
    virtual double width() const;
    virtual double height() const;
    virtual void setWidth(double v);
    virtual void setHeight(double v);

    // Local transform without z and 3D turns, and the full one.
    Matrix localMatrix() const;
    Matrix3D localMatrix3D() const;
    bool is3D() const { return z_ != 0 || rotationX_ != 0 || rotationY_ != 0; }

    // Local plane to the space of `ancestor` (its local coordinates). With null, to the space
    // above the top of the chain, which for an object on the stage is stage pixels. If `ancestor`
    // is not an ancestor, goes through the common top and back down into it.
    Homography transformTo(const DisplayObject* ancestor) const;
    Point localToGlobal(Point p) const;
    Point globalToLocal(Point p) const;

    // Box around what this object and its visible descendants draw, in the space of
    // `space` (null: stage / top of chain; this: own local coordinates). Empty when nothing
    // is drawn.
    Rect getBounds(const DisplayObject* space) const;
    // What this object itself draws, in local coordinates (children excluded).
    virtual Rect contentBounds() const { return {}; }

    // Point in stage / top-of-chain coordinates. By bounds: inside the global box. By shape:
    // on a filled area or a stroke of this object or a visible descendant.
    bool hitTestPoint(double globalX, double globalY, bool shapeFlag = false) const;
    // Whether this object's own drawing covers a local point (children excluded).
    virtual bool hitTestContent(Point local) const;

    // Visible with an opacity of at least 0.01, together with every ancestor, and the chain
    // of ancestors ends at a stage.
    bool isShownOnSurface() const;
    // Product of the alphas of this object and its ancestors.
    double concatenatedAlpha() const;

    // An optional mask: what this object shows is limited to where the mask draws (by shape
    // for vector art, by alpha for bitmaps). The mask is placed by its own transform; usually
    // it sits in the tree, invisible.
    const std::shared_ptr<DisplayObject>& mask() const { return mask_; }
    void setMask(std::shared_ptr<DisplayObject> mask);

    // Change tracking for caches. revision() moves on any change to this object or a
    // descendant; contentRevision() moves when what the subtree draws in its own local
    // coordinates changes (its own transform, alpha and visibility excluded). Both values
    // come from one increasing counter, so a cache compares with the value it saw.
    std::uint64_t revision() const { return revision_; }
    std::uint64_t contentRevision() const { return contentRevision_; }

    // Tween access: x, y, z, width, height, scaleX, scaleY, rotation, rotationX, rotationY,
    // rotationZ, alpha; visible reads 0 or 1.
    std::optional<double> getProperty(std::string_view name) const override;
    bool setProperty(std::string_view name, double value) override;

protected:
    // Call after a change of what this object draws.
    void markContentChanged();
    // Call after a change of the transform, alpha or visibility.
    void markTransformChanged();
    // Shape hit test of the subtree; `t` takes this object's local plane to the space of `p`.
    virtual bool hitTestShapeThrough(const class SpaceTransform& t, Point p) const;
    // Bounds of the subtree composed by `t` (the transform of this object to the target space).
    virtual Rect boundsThrough(const class SpaceTransform& t) const;

private:
    friend class DisplayContainer;
    friend class SpaceTransform;
    void propagateChange(std::uint64_t stamp);

    std::string name_;
    DisplayContainer* parent_ = nullptr;
    double x_ = 0, y_ = 0, z_ = 0;
    double scaleX_ = 1, scaleY_ = 1;
    double rotation_ = 0, rotationX_ = 0, rotationY_ = 0;
    double alpha_ = 1;
    bool visible_ = true;
    std::shared_ptr<DisplayObject> mask_;
    std::uint64_t revision_ = 0;
    std::uint64_t contentRevision_ = 0;
};

} // namespace nubo
