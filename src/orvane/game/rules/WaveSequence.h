#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orvane {

class Job;
class Wave;
class WaveJob;

// The rules and running state of one run: its roles, the waves, score and failures.
// Made through create(): its waves keep it alive.
class WaveSequence : public std::enable_shared_from_this<WaveSequence> {
public:
    static constexpr int MAX_JOBS = 8;
    static constexpr int MAX_JOBS_PER_WAVE = 4;
    static constexpr int POINTS_PER_DIFFICULTY = 50;
    static constexpr int FAILURES_TO_END = 3;

    using FailureListener = std::function<void(const WaveJob&)>;

    // A new run; selects its roles at once among `unlocked`, `pending` (a role unlocked by the
    // previous run, if any) first. The rules know no services: the caller says what is unlocked.
    static std::shared_ptr<WaveSequence> create(std::vector<const Job*> unlocked, const Job* pending = nullptr);

    // Told of every failure once it is recorded (the game scene shares and reports it).
    void setFailureListener(FailureListener listener) { on_failure_ = std::move(listener); }
    // Told of every success once it is recorded (the game scene reports it).
    void setSuccessListener(FailureListener listener) { on_success_ = std::move(listener); }

    std::shared_ptr<Wave> next_wave();
    bool gameover() const { return failures_ >= FAILURES_TO_END; }

    int wave_no() const { return wave_no_; }
    int score() const { return score_; }
    int failures() const { return failures_; }
    const std::vector<const Job*>& jobs_selected() const { return jobs_selected_; }
    const std::vector<const Job*>& jobs_in_use() const { return jobs_in_use_; }
    // Next difficulty of an introduced role, -1 once retired; absent for roles not introduced.
    int job_progress(const Job* job) const;

    // Called by WaveJob::setResult.
    void recordResult(const WaveJob& job, bool success);

protected:
    WaveSequence(std::vector<const Job*> unlocked, const Job* pending);

private:
    int wave_no_ = 0;
    int score_ = 0;
    int failures_ = 0;
    std::vector<const Job*> jobs_selected_;
    std::vector<const Job*> jobs_in_use_;
    std::map<const Job*, int> job_progress_;
    FailureListener on_failure_;
    FailureListener on_success_;
};

} // namespace orvane
