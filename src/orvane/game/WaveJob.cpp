/*
 * Records a role's result once, ignoring repeats, and reports it if the wave still exists.
 */
#include "orvane/game/WaveJob.h"

#include "orvane/game/Wave.h"
#include "orvane/game/WaveSequence.h"

namespace orvane {

void WaveJob::setResult(bool success) {
    if (complete_) return;
    complete_ = true;
    success_ = success;
    if (auto wave = wave_.lock()) wave->sequence().recordResult(*this, success);
}

} // namespace orvane
