/*
 * Keeps an ordered list of shared children in step with the raw parent pointer inside each child.
 * Both add methods end in addChildAt, which detaches the child from its old parent first; removal
 * by pointer goes through childIndex to removeChildAt. Lookups compare addresses or names and
 * answer a missing child with -1, null or false.
 */
#include "nubo/platform/gpu/GpuSprite.h"

#include <algorithm>

namespace nubo {

GpuSprite::~GpuSprite() {
    // Children are shared and may outlive the container, so their raw back pointers are cleared
    // before they can dangle.
    for (auto& c : children_) c->parent_ = nullptr;
}

void GpuSprite::addChild(std::shared_ptr<GpuObject> child) {
    if (!child) return;
    addChildAt(child, children_.size() - (child->parent_ == this ? 1 : 0));
}

void GpuSprite::addChildAt(std::shared_ptr<GpuObject> child, std::size_t index) {
    if (!child || child.get() == this) return;
    // A container may not become its own descendant.
    for (const GpuObject* p = this; p; p = p->parent_)
        if (p == child.get()) return;
    // The by-value shared_ptr keeps the child alive while its old parent lets go. The index counts
    // in the list after this removal: moving A to 2 in A, B, C gives B, C, A.
    if (child->parent_) child->parent_->removeChild(child.get());
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->parent_ = this;
}

std::shared_ptr<GpuObject> GpuSprite::removeChild(const GpuObject* child) {
    const int i = childIndex(child);
    return i < 0 ? nullptr : removeChildAt(static_cast<std::size_t>(i));
}

std::shared_ptr<GpuObject> GpuSprite::removeChildAt(std::size_t index) {
    if (index >= children_.size()) return nullptr;
    auto child = children_[index];
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
    child->parent_ = nullptr;
    return child;
}

void GpuSprite::removeChildren(bool dispose_them) {
    // The list is moved out first, so a dispose that changes this container cannot disturb the
    // loop.
    auto old = std::move(children_);
    children_.clear();
    for (auto& c : old) {
        c->parent_ = nullptr;
        if (dispose_them) c->dispose();
    }
}

std::shared_ptr<GpuObject> GpuSprite::childAt(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

std::shared_ptr<GpuObject> GpuSprite::childByName(const std::string& child_name) const {
    for (auto& c : children_)
        if (c->name == child_name) return c;
    return nullptr;
}

bool GpuSprite::contains(const GpuObject* child) const { return childIndex(child) >= 0; }

int GpuSprite::childIndex(const GpuObject* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

void GpuSprite::setChildIndex(const GpuObject* child, std::size_t index) {
    const int i = childIndex(child);
    if (i < 0) return;
    auto keep = children_[static_cast<std::size_t>(i)];
    children_.erase(children_.begin() + i);
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
}

void GpuSprite::swapChildren(const GpuObject* first, const GpuObject* second) {
    const int i = childIndex(first), j = childIndex(second);
    if (i >= 0 && j >= 0) std::swap(children_[static_cast<std::size_t>(i)], children_[static_cast<std::size_t>(j)]);
}

// A plain child sprite runs this same override, so disposal goes down the subtree.
void GpuSprite::dispose() { removeChildren(true); }

} // namespace nubo
