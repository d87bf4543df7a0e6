#pragma once

#include <memory>
#include <vector>

#include "nubo/platform/gpu/GpuObject.h"

namespace nubo {

// A container of the GPU layer. Children draw in list order (later ones on top) and are owned
// by the container; a child has at most one parent.
class GpuSprite : public GpuObject {
public:
    static std::shared_ptr<GpuSprite> create() { return std::shared_ptr<GpuSprite>(new GpuSprite()); }
    ~GpuSprite() override;

    // Adding a child that already has a parent moves it; adding it to its own parent moves it
    // to the top.
    void addChild(std::shared_ptr<GpuObject> child);
    void addChildAt(std::shared_ptr<GpuObject> child, std::size_t index);
    // Returns the removed child (none when it is not a child here).
    std::shared_ptr<GpuObject> removeChild(const GpuObject* child);
    std::shared_ptr<GpuObject> removeChildAt(std::size_t index);
    // Removes every child; with dispose_them each is disposed too.
    void removeChildren(bool dispose_them = false);

    std::size_t numChildren() const { return children_.size(); }
    std::shared_ptr<GpuObject> childAt(std::size_t index) const;
    std::shared_ptr<GpuObject> childByName(const std::string& child_name) const;
    bool contains(const GpuObject* child) const;
    // Index of the child, or -1.
    int childIndex(const GpuObject* child) const;
    void setChildIndex(const GpuObject* child, std::size_t index);
    void swapChildren(const GpuObject* first, const GpuObject* second);
    // Children in drawing order; a copy is safe to iterate while the list changes.
    const std::vector<std::shared_ptr<GpuObject>>& children() const { return children_; }

    void dispose() override;

protected:
    GpuSprite() = default;

private:
    std::vector<std::shared_ptr<GpuObject>> children_;
};

} // namespace nubo
