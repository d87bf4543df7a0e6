#pragma once

#include <memory>
#include <vector>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/display/Point.h"

namespace orvane {

class Job;
class JobField;
class JobFieldPerson;

// One of the eight desk places of the field: the desk that drops in when its role arrives, the
// queue of people waiting there, and the send-off (and, for a failed game, the explosion)
// when the wave's results are in. Its animations run on the field's tweens and scheduler.
class JobFieldPosition {
public:
    using Point = nubo::Point;
    // The line wanders up and down as it grows, but no further than this from the desk's row:
    // rows are 68 apart, so a long queue never stands on the desk above or below.
    static constexpr double LANE = 10;

    JobFieldPosition(double x, double y, JobField& field);
    JobFieldPosition(const JobFieldPosition&) = delete;
    JobFieldPosition& operator=(const JobFieldPosition&) = delete;

    void activateJob(const Job* job);
    // Appends the person and returns its place in the line.
    Point addToQueue(std::shared_ptr<JobFieldPerson> person);
    void clearQueue();
    void successResult(JobField& field);
    void failResult(JobField& field, bool wasComplete);
    void gameover();

    // None before activation and after the role failed.
    const Job* job = nullptr;
    const Point position;
    const Point queue_begin_position;
    Point queue_position;
    std::shared_ptr<nubo::GpuSprite> sprite;
    std::shared_ptr<nubo::GpuImage> shadow;
    // The desk image inside the sprite; none before activation.
    std::shared_ptr<nubo::GpuImage> inner;
    std::vector<std::shared_ptr<JobFieldPerson>> people_queued;

    JobField& field() const { return field_; }

private:
    void explode();

    JobField& field_;
};

} // namespace orvane
