#pragma once

#include <memory>
#include <string>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/simple/SimpleNode.h"

namespace orvane {

// The player's music and effects volumes in ten steps each, with - and + buttons. A change is
// heard at once and kept in the player's preferences for the next start.
class VolumeControl : public nubo::SimpleNode {
public:
    static constexpr int STEPS = 10;
    // The bars of a row fill the room between its - and + buttons, less this much each side.
    static constexpr double BAR_INSET = 20;
    static constexpr const char* MUSIC_KEY = "volume_music";
    static constexpr const char* EFFECTS_KEY = "volume_effects";

    // `symbol`: the panel's art; it holds btn_music_down/up and btn_effects_down/up.
    explicit VolumeControl(std::string symbol = "VolumePanel") : symbol_(std::move(symbol)) {}

    // Makes the panel; its container is where the holder put it.
    void addedToScene() override;

    // The volumes the preferences hold, given to the sound manager (at start).
    static void applyStored();
    // Moves one volume by whole steps, within 0 and STEPS.
    void step(bool music, int by);
    static int stepsOf(double volume);

    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }

private:
    void drawBars();

    std::string symbol_;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::Shape> bars_;
};

} // namespace orvane
