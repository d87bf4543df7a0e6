/*
 * Stores a role's first result and forwards it to the run if the wave still exists.
 */
#include "orvane/game/rules/WaveJob.h"

#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveSequence.h"

namespace orvane {

void WaveJob::setResult(bool success) {
    if (complete_) return;
    complete_ = true;
    success_ = success;
    if (auto wave = wave_.lock()) wave->sequence().recordResult(*this, success);
}

} // namespace orvane
