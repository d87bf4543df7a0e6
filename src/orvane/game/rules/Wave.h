#pragma once

#include <memory>
#include <vector>

#include "orvane/game/rules/WaveJob.h"

namespace orvane {

class WaveSequence;

// One wave: its roles in playing order (the new role first, then the re-used ones).
class Wave : public std::enable_shared_from_this<Wave> {
public:
    Wave(std::shared_ptr<WaveSequence> sequence, int number) : number(number), sequence_(std::move(sequence)) {}

    const int number;
    const std::vector<std::shared_ptr<WaveJob>>& jobs() const { return jobs_; }

    // Used by the sequence only.
    std::shared_ptr<WaveJob> addJob(const Job* job, int difficulty, bool is_new);

    WaveSequence& sequence() const { return *sequence_; }

private:
    std::shared_ptr<WaveSequence> sequence_;
    std::vector<std::shared_ptr<WaveJob>> jobs_;
};

} // namespace orvane
