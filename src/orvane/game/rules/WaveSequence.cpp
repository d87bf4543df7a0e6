/*
 * Chooses a run's roles up front, then builds waves from them. next_wave() introduces the next
 * selected role while there is one and fills the other slots with earlier roles still in play.
 * Results come back through recordResult(), which sets the difficulty a role has when it is next
 * drawn, or retires it.
 */
#include "orvane/game/rules/WaveSequence.h"

#include <algorithm>

#include "nubo/platform/host/Random.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/Wave.h"

namespace orvane {

namespace {
// Takes one entry chosen uniformly at random out of the list.
const Job* takeRandom(std::vector<const Job*>& list) {
    // The list must not be empty; both callers check that first.
    auto at = list.begin() + nubo::Random::below(static_cast<int>(list.size()));
    const Job* job = *at;
    list.erase(at);
    return job;
}

// Gives make_shared a public constructor to call, as the base one is protected.
struct Constructible : WaveSequence {
    Constructible(std::vector<const Job*> unlocked, const Job* pending) : WaveSequence(std::move(unlocked), pending) {}
};
} // namespace

std::shared_ptr<WaveSequence> WaveSequence::create(std::vector<const Job*> unlocked, const Job* pending) {
    return std::make_shared<Constructible>(std::move(unlocked), pending);
}

WaveSequence::WaveSequence(std::vector<const Job*> candidates, const Job* pending) {
    if (pending) {
        jobs_selected_.push_back(pending);
        // Without this, a pending role that is also among the candidates could be drawn twice.
        candidates.erase(std::remove(candidates.begin(), candidates.end(), pending), candidates.end());
    }
    while (static_cast<int>(jobs_selected_.size()) < MAX_JOBS && !candidates.empty()) {
        jobs_selected_.push_back(takeRandom(candidates));
    }
}

int WaveSequence::job_progress(const Job* job) const {
    auto it = job_progress_.find(job);
    return it == job_progress_.end() ? 0 : it->second;
}

std::shared_ptr<Wave> WaveSequence::next_wave() {
    ++wave_no_;
    auto wave = std::make_shared<Wave>(shared_from_this(), wave_no_);
    int slots = std::min(wave_no_, MAX_JOBS_PER_WAVE);

    // Taken before the new role joins, so it cannot be picked twice.
    std::vector<const Job*> reuse;
    for (const Job* job : jobs_in_use_) {
        if (job_progress_[job] >= 0) reuse.push_back(job);
    }
    // The roles in use are the leading part of the selected ones, so their count is the index of
    // the next newcomer. Wave 3 has 3 slots: one new role and up to two re-used; from wave 5 there
    // are 4.
    if (jobs_selected_.size() > jobs_in_use_.size()) {
        const Job* next = jobs_selected_[jobs_in_use_.size()];
        jobs_in_use_.push_back(next);
        job_progress_[next] = 1;
        wave->addJob(next, 1, true);
        --slots;
    }
    while (slots > 0 && !reuse.empty()) {
        --slots;
        const Job* job = takeRandom(reuse);
        wave->addJob(job, job_progress_[job], false);
    }
    return wave;
}

void WaveSequence::recordResult(const WaveJob& wj, bool success) {
    if (success) {
        // A success at difficulty 3 adds 150 points and moves the role on to 4.
        score_ += wj.difficulty * POINTS_PER_DIFFICULTY;
        job_progress_[wj.job] += 1;
        if (on_success_) on_success_(wj);
        return;
    }
    ++failures_;
    // The negative value keeps the role out of the re-use list in next_wave().
    job_progress_[wj.job] = -1;
    if (on_failure_) on_failure_(wj);
}

} // namespace orvane
