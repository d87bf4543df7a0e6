/*
 * Appends roles that point back weakly, so a wave and its roles form no ownership cycle.
 */
#include "orvane/game/rules/Wave.h"

namespace orvane {

std::shared_ptr<WaveJob> Wave::addJob(const Job* job, int difficulty, bool is_new) {
    auto wj = std::make_shared<WaveJob>(weak_from_this(), job, difficulty, is_new);
    jobs_.push_back(wj);
    return wj;
}

} // namespace orvane
