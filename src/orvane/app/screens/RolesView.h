#pragma once

#include <memory>
#include <vector>

#include "orvane/app/overlays/SlideUpView.h"

namespace orvane {

class Job;

// Meet the team: a scrolling list of the fifteen roles, each with its description from the
// remote configuration, its desk, whether its mini game is open or what score opens it, and a
// link to the role's careers page. Built once when it opens.
class RolesView : public SlideUpView {
public:
    explicit RolesView(std::shared_ptr<nubo::Scene> scene, std::shared_ptr<nubo::SimpleNode> holder = nullptr);


    const std::vector<std::shared_ptr<nubo::Clip>>& rows() const { return rows_; }
    // The length of the list in its own units.
    double contentHeight() const { return content_height_; }

protected:
    void addedToScene() override;

private:
    std::shared_ptr<nubo::Clip> makeRow(const Job& job);

    std::vector<std::shared_ptr<nubo::Clip>> rows_;
    double content_height_ = 0;
};

} // namespace orvane
