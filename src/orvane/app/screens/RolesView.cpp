/*
 * Lays out one row per job under a header, top to bottom, and tells the scroll how long the list
 * has become. addedToScene() keeps a running y; makeRow() fills a row and settles its height,
 * which must be final before the next row can be placed. Rows are not refreshed afterwards, so
 * whether a job is shown as open is what held when the view was made.
 */
#include "orvane/app/screens/RolesView.h"

#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/utils/ScrollBehaviour.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/JobDetails.h"
#include "orvane/game/rules/Job.h"

namespace orvane {

RolesView::RolesView(std::shared_ptr<nubo::Scene> scene, std::shared_ptr<nubo::SimpleNode> holder)
    : SlideUpView(std::move(scene), std::move(holder)) {}

void RolesView::addedToScene() {
    const double w = stageWidth();
    const double h = stageHeight();
    auto roles = openClip("RolesClip");
    makeScrollList();
    // Rows are drawn for the 568-wide clip; on a narrower screen its sides fall off alike.
    const double row_x = (w - CLIP_WIDTH) / 2;
    double y = 20;
    if (auto header = nubo::ArtLibrary::shared().create("RolesHeaderClip")) {
        header->setPosition(row_x, y);
        inner()->addChild(header);
        // A header 60 high puts the first row at 20 + 60 + 40 = 120.
        y += header->height() + 40;
    }
    // Flips only for rows that were made, so a skipped one does not leave two bands alike.
    bool banded = true;
    for (const Job* job : Job::allJobs()) {
        auto row = makeRow(*job);
        if (!row) continue;
        row->setPosition(row_x, y);
        // Taken before the background is stretched, which could change the row's own height. The
        // band is 20 taller than the step to the next row, so it reaches under it.
        const double row_height = row->height();
        if (auto bg = row->childByName("bg_blue")) {
            bg->setHeight(row_height + 20);
            bg->setVisible(banded);
        }
        banded = !banded;
        inner()->addChild(row);
        rows_.push_back(row);
        y += row_height;
    }
    content_height_ = y;
    scroll()->setExtent({w, y}, {w, h - LIST_TOP});
    if (roles) {
        if (auto bar = roles->childByName("scrollbar")) bar->setVisible(false);
    }
    slideIn();
}

// Returns null without the row art, and the caller skips that job. The description is sized before
// the unlock note is placed, since a wrapped note pushes it down as a whole.
std::shared_ptr<nubo::Clip> RolesView::makeRow(const Job& job) {
    auto row = nubo::ArtLibrary::shared().create("RolesJobClip");
    if (!row) return nullptr;
    auto name = row->childAs<nubo::TextField>("txt_name");
    if (name) name->setText(job.name);
    if (auto description = row->childAs<nubo::TextField>("txt_description")) {
        description->setText(JobDetails::description(job).value_or(""));
        // The row grows with the text.
        description->setHeight(description->textHeight() + 8);
    }
    // Job ids start at 0 and clip frames at 1.
    if (auto desks = row->childAs<nubo::Clip>("desks")) desks->gotoAndStop(job.id + 1);
    auto unlock = row->childAs<nubo::TextField>("txt_unlock");
    auto available = row->childAs<nubo::TextField>("txt_available");
    const bool open = JobDetails::isUnlocked(job);
    if (available) available->setVisible(open);
    if (unlock) {
        unlock->setVisible(!open);
        if (!open) unlock->setText("- Score " + std::to_string(job.scoreToUnlock()) + "pts to unlock");
    }
    auto more = row->childAs<nubo::Clip>("btn_more");
    if (name) {
        // A name at 10 that is 100 wide puts the note at 113. If btn_more starts at 300 the limit
        // is 296, so a note 150 wide fits as long as the gutter is at most 33. Without the button
        // the limit is too far off to matter.
        const double after_name = name->x() + name->textWidth() * name->scaleX() + 3;
        const auto& note = open ? available : unlock;
        const double limit = more ? more->getBounds(row.get()).x - 4 : name->x() + 1e9;
        // A long name pushes the note onto a line of its own, and the description under it.
        const bool fits = !note || after_name + nubo::TextField::kGutter + note->textWidth() * note->scaleX() <= limit;
        // Both notes are moved although one at most is visible, which keeps them in the same
        // place.
        for (const auto& n : {unlock, available}) {
            if (!n) continue;
            n->setX(fits ? after_name : name->x());
            if (!fits) n->setY(n->y() + name->height());
        }
        if (!fits)
            if (auto description = row->childAs<nubo::TextField>("txt_description"))
                description->setY(description->y() + name->height());
    }
    if (more) {
        // The handler keeps this pointer, so the job has to outlive the row.
        const Job* j = &job;
        addButton(more, [j] {
            Analytics::sharedInstance().event("find_out_more", {{"role", j->code}});
            JobDetails::findOutMore(*j);
        });
    }
    return row;
}

} // namespace orvane
