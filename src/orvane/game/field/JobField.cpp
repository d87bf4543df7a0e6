/*
 * Runs the playing field: scenery, desks, the people walking to them and the effects around them.
 * addJob() gives a role a desk, beginWave() sends people to the desks, and endWave() moves the
 * queues to the leaving list and shows each result. onFrame() advances everybody and then re-sorts
 * the main layer by y. A person is on the going list or the leaving list, and those lists decide
 * who is updated and disposed, so every change of state has to keep them in step.
 */
#include "orvane/game/field/JobField.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/Random.h"
#include "nubo/simple/App.h"
#include "nubo/tween/Easing.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/game/field/Confetti.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveJob.h"

namespace orvane {

namespace {
// Equal to the length of the pieces' tween in Confetti::start, so a burst is removed as its pieces
// finish.
constexpr int kConfettiFrames = 50;
constexpr double kConfettiThrottleMs = 100;

// A size given by the caller wins, then the app's nominal stage size, then 480 by 320.
double stageSize(double given, bool width) {
    if (given > 0) return given;
    const auto& fit = nubo::App::screen();
    const int n = width ? fit.nominal_stage_width : fit.nominal_stage_height;
    return n > 0 ? n : (width ? 480 : 320);
}
} // namespace

JobField::JobField(double stage_width, double stage_height)
    : scene(nubo::GpuSprite::create()),
      background_layer(nubo::GpuSprite::create()),
      shadow_layer(nubo::GpuSprite::create()),
      main_layer(nubo::GpuSprite::create()),
      over_layer(nubo::GpuSprite::create()),
      width_(stageSize(stage_width, true)),
      height_(stageSize(stage_height, false)),
      top_((height_ - ART_HEIGHT) / 2) {
    // The order of adding is the drawing order: shadows lie under people and props, and captions
    // and flashes above them.
    scene->addChild(background_layer);
    scene->addChild(shadow_layer);
    scene->addChild(main_layer);
    scene->addChild(over_layer);

    const double W = width_;
    const double H = height_;
    const double top = top_;
    auto right_tex = GpuManager::texture("background_right");
    auto left_tex = GpuManager::texture("background_left");
    const double right_w = right_tex ? right_tex->width() : 0;
    const double left_w = left_tex ? left_tex->width() : 0;
    addImage(*background_layer, "background_right", W - right_w, top);
    // The two halves overlap by 2 units so no seam shows.
    const double left_x = W - (left_w + right_w) + 2;
    addImage(*background_layer, "background_left", left_x, top);
    // Its mirror image continues the lawn leftwards, paths meeting at the seam: on a screen
    // wider than the two halves and the street it fills what would be a black band.
    addImage(*background_layer, "background_left", left_x + 2, top)->scaleX = -1;
    addImage(*background_layer, "street", 0, top);
    // On the lawn between the walkways, where job seekers coming in along them do not pass, and
    // over the people, so one crossing the lawn never hides a tip.
    for (int i = 0; i < 3; ++i) {
        auto caption = addImage(*over_layer, i == 0 ? "Field_text01" : i == 1 ? "Field_text02" : "Field_text03",
                                left_x + 182, top + CAPTION_Y[i]);
        caption->visible = false;
        caption->alpha = 0;
        field_text.push_back(caption);
    }

    struct Prop {
        const char* image;
        const char* shadow;
        double x, y;
    };
    for (const Prop& p : {Prop{"building", "shadow_building", 14, top + 122}, Prop{"bin", "shadow_character", 26, top + 137},
                          Prop{"tree", "shadow_character", 13, top + 220}, Prop{"tree", "shadow_character", 4, top + 336},
                          Prop{"tree", "shadow_character", 8, top + 400}}) {
        // The shadow shares the prop's position but has its own layer, so it never covers a
        // person.
        addImage(*main_layer, p.image, p.x, p.y);
        addImage(*shadow_layer, p.shadow, p.x, p.y);
    }

    duck_ = std::make_unique<Duck>(4, top + 293);
    main_layer->addChild(duck_->image());

    // Fills the left column first: indices 0 to 3 are left and 4 to 7 right, which addJob() relies
    // on. Rows stand 68 apart, at top + 120, 188, 256 and 324.
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 4; ++row) {
            job_positions_.push_back(
                std::make_shared<JobFieldPosition>(column == 0 ? W - 200 : W - 80, top + 120 + 68 * row, *this));
        }
    }
    free_positions_ = job_positions_;

    // All lie outside the visible field, two beyond the top and bottom edges and three beyond the
    // left, so people walk into view.
    spawn_points_ = {{46, -30}, {46, H + 30}, {-30, top + 70}, {-30, top + 163}, {-30, top + 347}};
}

JobField::~JobField() = default;

std::shared_ptr<nubo::GpuImage> JobField::addImage(nubo::GpuSprite& layer, const char* name, double x, double y) {
    auto image = nubo::GpuImage::create(GpuManager::texture(name));
    image->x = x;
    image->y = y;
    layer.addChild(image);
    return image;
}

void JobField::onFrame() {
    // Holds a reference for the whole frame, so a shared field cannot be destroyed halfway through
    // by something it calls.
    auto self = weak_from_this().lock();
    updateIncomingPeople();
    {
        // Works on a copy because retired people are erased from the list inside the loop; the
        // copy also keeps each one alive until its dispose().
        const auto leaving = people_leaving_;
        for (const auto& p : leaving) {
            p->update(*this);
            if (p->state == JobFieldPerson::RETIRED) {
                people_leaving_.erase(std::find(people_leaving_.begin(), people_leaving_.end(), p));
                p->dispose();
            }
        }
    }
    duck_->update();
    // Must follow the updates, since it orders by the y values they have just set.
    sortMainLayer();
    SimpleNode::onFrame();
}

void JobField::sortMainLayer() {
    const auto& children = main_layer->children();
    auto by_y = [](const std::shared_ptr<nubo::GpuObject>& a, const std::shared_ptr<nubo::GpuObject>& b) {
        return a->y < b->y;
    };
    // Most of the work is skipped when nobody has crossed another's line since the last sort.
    if (std::is_sorted(children.begin(), children.end(), by_y)) return;
    // children refers to the layer's own list, so it is copied before the layer is emptied. The
    // buffer is a member so that its storage can be reused.
    sort_buffer_.assign(children.begin(), children.end());
    // Stable, so things on one line keep their order and do not flicker.
    std::stable_sort(sort_buffer_.begin(), sort_buffer_.end(), by_y);
    main_layer->removeChildren(false);
    for (const auto& c : sort_buffer_) main_layer->addChild(c);
    sort_buffer_.clear();
}

// Takes a random free desk out of the pool and ties it to the job, so that beginWave() and
// endWave() can find it. Returns null when the desks are used up.
std::shared_ptr<JobFieldPosition> JobField::addJob(const Job* job) {
    if (free_positions_.empty()) {
        nubo::logLine("no free desk place left");
        return nullptr;
    }
    std::shared_ptr<JobFieldPosition> place;
    if (static_cast<int>(free_positions_.size()) == PLACES) {
        // The run's first desk stands in the right column.
        place = job_positions_[static_cast<std::size_t>(4 + nubo::Random::below(4))];
    } else {
        place = free_positions_[static_cast<std::size_t>(nubo::Random::below(static_cast<int>(free_positions_.size())))];
    }
    free_positions_.erase(std::find(free_positions_.begin(), free_positions_.end(), place));
    place->activateJob(job);
    position_for_job_[job] = place;
    shadow_layer->addChild(place->shadow);
    main_layer->addChild(place->sprite);
    return place;
}

// Null when the job has no desk; callers skip such a role.
std::shared_ptr<JobFieldPosition> JobField::positionForJob(const Job* job) const {
    auto it = position_for_job_.find(job);
    return it == position_for_job_.end() ? nullptr : it->second;
}

void JobField::leaveSad(const PersonPtr& person) {
    person->exitSad();
    people_leaving_.push_back(person);
}

void JobField::beginWave(const Wave& wave) {
    {
        // People still walking to a desk that has lost its job are sent away before newcomers are
        // added.
        std::vector<PersonPtr> staying;
        for (const auto& p : people_going_to_jobs_) {
            if (p->job_position.job == nullptr) {
                leaveSad(p);
            } else {
                staying.push_back(p);
            }
        }
        people_going_to_jobs_ = std::move(staying);
    }

    std::vector<const WaveJob*> entries;
    for (const auto& wj : wave.jobs()) {
        // A role of difficulty 3 puts 6 entries in the pot. Drawing without replacement mixes the
        // arrival order but keeps those numbers exact.
        for (int i = 0; i < wj->difficulty * 2; ++i) entries.push_back(wj.get());
    }
    int n = 0;
    while (!entries.empty()) {
        const auto k = static_cast<std::size_t>(nubo::Random::below(static_cast<int>(entries.size())));
        const WaveJob* entry = entries[k];
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
        const Point spawn = spawn_points_[static_cast<std::size_t>(nubo::Random::below(static_cast<int>(spawn_points_.size())))];
        auto place = positionForJob(entry->job);
        if (!place) {
            nubo::logLine("wave role without a desk place");
            continue;
        }
        auto person = std::make_shared<JobFieldPerson>(*place, spawn, n);
        people_going_to_jobs_.push_back(person);
        shadow_layer->addChild(person->shadow());
        main_layer->addChild(person->sprite());
        // Counts people actually created, so a role without a desk leaves no gap in the numbering.
        ++n;
    }
}

bool JobField::haveReachedJobs() const {
    // all_of is true for an empty list, so without this test a field with nobody on the way would
    // count as arrived.
    if (people_going_to_jobs_.empty()) return false;
    // Relies on the order of the state values: those from IDLE_IN_QUEUE on count as arrived.
    return std::all_of(people_going_to_jobs_.begin(), people_going_to_jobs_.end(),
                       [](const PersonPtr& p) { return p->state >= JobFieldPerson::IDLE_IN_QUEUE; });
}

// Hands a desk's queue over to the leaving list, so onFrame() goes on updating those people until
// they retire. The desk's own people_queued is not changed here.
void JobField::moveQueueToLeaving(JobFieldPosition& place) {
    for (const auto& p : place.people_queued) {
        auto it = std::find(people_going_to_jobs_.begin(), people_going_to_jobs_.end(), p);
        if (it != people_going_to_jobs_.end()) people_going_to_jobs_.erase(it);
        people_leaving_.push_back(p);
    }
}

void JobField::endWave(const Wave& wave) {
    bool played_failure = false;
    for (const auto& wj : wave.jobs()) {
        auto place = positionForJob(wj->job);
        if (!place) continue;
        moveQueueToLeaving(*place);
        if (wj->success()) {
            place->successResult(*this);
        } else {
            // A role that was never completed also fails, but it does not set off the white flash.
            place->failResult(*this, wj->complete());
            played_failure = played_failure || wj->complete();
        }
    }
    // One flash however many roles failed.
    if (played_failure) showWhiteOut();
}

void JobField::showWhiteOut() {
    dispatch().inFrames(15, [this] {
        auto flash = GpuManager::image("WhiteFlash");
        if (!flash) return;
        flash->scaleX = 70;
        flash->scaleY = 50;
        flash->x = width_ / 2;
        flash->y = height_ / 2;
        over_layer->addChild(flash);
        // The callback holds the image, so it still exists when the fade ends and it is taken off
        // the layer.
        tween(flash, nubo::Easing::easeOut(8), {.values = {{"alpha", 0}}, .onComplete = [flash] { flash->removeFromParent(); }});
    });
}

void JobField::gameover() {
    // leaveSad() adds to the other list, so this one can be walked safely and cleared afterwards.
    for (const auto& p : people_going_to_jobs_) leaveSad(p);
    people_going_to_jobs_.clear();
    for (const auto& place : job_positions_) place->gameover();
}

void JobField::updateIncomingPeople() {
    // The copy keeps the loop valid if a person's update changes the list.
    const auto incoming = people_going_to_jobs_;
    for (const auto& p : incoming) p->update(*this);
}

void JobField::signalPersonSuccess(const JobFieldPerson& person) {
    visible_score += POINTS_PER_PERSON;
    // Rounds up to the next multiple of 10, so y 143 gives band 150. People arriving at nearly the
    // same height share one throttle entry.
    const int band = static_cast<int>(std::ceil(person.destination.y / 10) * 10);
    const double now = nubo::Clock::now();
    auto last = confetti_throttle_.find(band);
    // The score has already been added, so a throttled arrival still earns its points and loses
    // only the confetti, sound and glow.
    if (last != confetti_throttle_.end() && now - last->second < kConfettiThrottleMs) return;
    confetti_throttle_[band] = now;

    auto burst = attach(Confetti::create(width_ + 5, band), nullptr, over_layer.get());
    ++confetti_bursts_;
    // A weak reference, so the timer does not keep alive a burst that has been released earlier.
    std::weak_ptr<Confetti> weak = burst;
    dispatch().inFrames(kConfettiFrames, [this, weak] {
        if (auto b = weak.lock()) remove(b);
    });

    nubo::Sounds::sharedInstance().playAny({"UI_medal_01", "UI_medal_02", "UI_medal_03", "UI_medal_04"}, 0.125);

    auto glow = GpuManager::image("Glow_01");
    if (!glow) return;
    glow->alpha = 0;
    glow->x = width_ - 5;
    glow->y = band;
    shadow_layer->addChild(glow);
    // Fades in quickly, then out more slowly, and the last callback takes the image off the shadow
    // layer.
    tween(glow, nubo::Easing::easeOut(3), {.values = {{"alpha", 0.9}}, .onComplete = [this, glow] {
        tween(glow, nubo::Easing::easeOut(10), {.values = {{"alpha", 0}}, .onComplete = [glow] { glow->removeFromParent(); }});
    }});
}

// People are disposed through the two lists, then the desks drop their queues, and the base class
// goes last.
void JobField::dispose() {
    for (const auto& p : people_going_to_jobs_) p->dispose();
    for (const auto& p : people_leaving_) p->dispose();
    people_going_to_jobs_.clear();
    people_leaving_.clear();
    for (const auto& place : job_positions_) place->clearQueue();
    if (duck_) duck_->dispose();
    SimpleNode::dispose();
}

} // namespace orvane
