#pragma once

#include <map>
#include <memory>
#include <vector>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/display/Point.h"
#include "nubo/simple/SimpleNode.h"
#include "orvane/game/field/Duck.h"
#include "orvane/game/field/JobFieldPerson.h"
#include "orvane/game/field/JobFieldPosition.h"

namespace orvane {

class Job;
class Wave;

// The town picture on the GPU layer where the game happens between mini games: desks in two
// columns at the right, people walking in from the edges to queue at them, and the effects of
// a wave's results. Coordinates are nominal stage units from the field's top-left corner; the
// 384-unit art is centred vertically. All of its animations run on this node's own tweens and
// scheduler, so they wait while the field is not driven.
class JobField : public nubo::SimpleNode {
public:
    using Point = nubo::Point;
    using PersonPtr = std::shared_ptr<JobFieldPerson>;

    static constexpr double ART_HEIGHT = 384;
    // The intro tips' tops below the art's top: the first between the upper two walkways, the
    // others between the lower two.
    static constexpr double CAPTION_Y[3] = {110, 208, 276};
    static constexpr int PLACES = 8;
    static constexpr int POINTS_PER_PERSON = 25;

    // A stage size of 0 takes the app's nominal stage (480 x 320 without an app).
    explicit JobField(double stage_width = 0, double stage_height = 0);
    ~JobField() override;

    void onFrame() override;
    // Gives the role a desk place and drops its desk; none once all eight are taken.
    std::shared_ptr<JobFieldPosition> addJob(const Job* job);
    void beginWave(const Wave& wave);
    bool haveReachedJobs() const;
    void endWave(const Wave& wave);
    void gameover();
    void updateIncomingPeople();
    void signalPersonSuccess(const JobFieldPerson& person);
    void dispose() override;

    // The place given to the role in this run, or none.
    std::shared_ptr<JobFieldPosition> positionForJob(const Job* job) const;

    double stageWidth() const { return width_; }
    double stageHeight() const { return height_; }
    double top() const { return top_; }

    std::shared_ptr<nubo::GpuSprite> scene;
    std::shared_ptr<nubo::GpuSprite> background_layer;
    std::shared_ptr<nubo::GpuSprite> shadow_layer;
    std::shared_ptr<nubo::GpuSprite> main_layer;
    std::shared_ptr<nubo::GpuSprite> over_layer;
    // The intro captions, hidden at alpha 0 until the game scene shows them.
    std::vector<std::shared_ptr<nubo::GpuImage>> field_text;
    int visible_score = 0;

    const std::vector<std::shared_ptr<JobFieldPosition>>& job_positions() const { return job_positions_; }
    const std::vector<std::shared_ptr<JobFieldPosition>>& free_positions() const { return free_positions_; }
    const std::vector<Point>& spawn_points() const { return spawn_points_; }
    const std::vector<PersonPtr>& people_going_to_jobs() const { return people_going_to_jobs_; }
    const std::vector<PersonPtr>& people_leaving() const { return people_leaving_; }
    const Duck& duck() const { return *duck_; }
    // Bursts shown so far (the throttle skips some).
    int confettiBursts() const { return confetti_bursts_; }

private:
    std::shared_ptr<nubo::GpuImage> addImage(nubo::GpuSprite& layer, const char* name, double x, double y);
    void moveQueueToLeaving(JobFieldPosition& place);
    void leaveSad(const PersonPtr& person);
    void showWhiteOut();
    void sortMainLayer();

    double width_;
    double height_;
    double top_;
    std::vector<std::shared_ptr<JobFieldPosition>> job_positions_;
    std::vector<std::shared_ptr<JobFieldPosition>> free_positions_;
    std::map<const Job*, std::shared_ptr<JobFieldPosition>> position_for_job_;
    std::vector<Point> spawn_points_;
    std::vector<PersonPtr> people_going_to_jobs_;
    std::vector<PersonPtr> people_leaving_;
    std::unique_ptr<Duck> duck_;
    std::map<int, double> confetti_throttle_;
    int confetti_bursts_ = 0;
    std::vector<std::shared_ptr<nubo::GpuObject>> sort_buffer_;
};

} // namespace orvane
