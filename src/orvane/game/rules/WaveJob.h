#pragma once

#include <memory>

namespace orvane {

class Job;
class Wave;

// One role within one wave, with its difficulty and, once played, its result.
class WaveJob {
public:
    WaveJob(std::weak_ptr<Wave> wave, const Job* job, int difficulty, bool is_new)
        : job(job), difficulty(difficulty), is_new(is_new), wave_(std::move(wave)) {}

    // Records the mini game's result and passes it on to the run; the first call counts.
    void setResult(bool success);

    const Job* const job;
    const int difficulty;
    const bool is_new;
    bool complete() const { return complete_; }
    bool success() const { return success_; }

private:
    std::weak_ptr<Wave> wave_;
    bool complete_ = false;
    bool success_ = false;
};

} // namespace orvane
