/*
 * Turns the player's music and effects volumes into whole steps and back, and draws them as two
 * rows of bars. The sound manager holds the current levels; the panel has no copy of its own. A
 * button press goes through step(), which reads the level there, writes the new one to the sound
 * manager and the preferences, and redraws. At start applyStored() carries the preferences to the
 * sound manager, without needing a panel.
 */
#include "orvane/app/overlays/VolumeControl.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/io/UserPreferences.h"
#include "nubo/utils/Sounds.h"

namespace orvane {

// Rounds to the nearest step and then clamps: 0.34 gives 3, 1.7 gives 17 and so 10.
int VolumeControl::stepsOf(double volume) {
    return std::clamp(static_cast<int>(std::lround(volume * STEPS)), 0, STEPS);
}

void VolumeControl::applyStored() {
    auto& prefs = nubo::UserPreferences::shared();
    auto& sounds = nubo::Sounds::sharedInstance();
    sounds.setMusicVolume(stepsOf(prefs.number(MUSIC_KEY, 1)) / double(STEPS));
    sounds.setEffectsVolume(stepsOf(prefs.number(EFFECTS_KEY, 1)) / double(STEPS));
}

void VolumeControl::addedToScene() {
    clip_ = nubo::ArtLibrary::shared().create(symbol_);
    if (!clip_) return;
    clip_->stop();
    sprite()->addChild(clip_);
    bars_ = std::make_shared<nubo::Shape>();
    bars_->setName("volume_bars");
    clip_->addChild(bars_);
    const struct {
        const char* name;
        bool music;
        int by;
    } buttons[] = {{"btn_music_down", true, -1},
                   {"btn_music_up", true, 1},
                   {"btn_effects_down", false, -1},
                   {"btn_effects_up", false, 1}};
    for (const auto& b : buttons)
        if (auto button = clip_->childAs<nubo::Clip>(b.name))
            addButton(button, [this, music = b.music, by = b.by] { step(music, by); });
    drawBars();
}

// At 0.7, one press of + goes from step 7 to 8 and stores 0.8. At either end the level stays, but
// is still stored and redrawn.
void VolumeControl::step(bool music, int by) {
    auto& sounds = nubo::Sounds::sharedInstance();
    const int now = std::clamp(stepsOf(music ? sounds.musicVolume() : sounds.effectsVolume()) + by, 0, STEPS);
    const double v = now / double(STEPS);
    if (music) {
        sounds.setMusicVolume(v);
    } else {
        sounds.setEffectsVolume(v);
        // A click at the new level, so the player hears what was chosen.
        sounds.playSound("UI_click_02", "click", 0.2);
    }
    nubo::UserPreferences::shared().set(music ? MUSIC_KEY : EFFECTS_KEY, v);
    drawBars();
}

// bars_ exists only when clip_ does, so the one check covers both.
void VolumeControl::drawBars() {
    if (!bars_) return;
    auto& sounds = nubo::Sounds::sharedInstance();
    auto& g = bars_->graphics();
    g.clear();
    const int levels[2] = {stepsOf(sounds.musicVolume()), stepsOf(sounds.effectsVolume())};
    const char* rows[2][2] = {{"btn_music_down", "btn_music_up"}, {"btn_effects_down", "btn_effects_up"}};
    const double gap = 2;
    for (int r = 0; r < 2; ++r) {
        auto down = clip_->childByName(rows[r][0]);
        auto up = clip_->childByName(rows[r][1]);
        if (!down || !up) continue;
        const double left = down->x() + BAR_INSET;
        // With the buttons at 0 and 158, the row starts at 20 and ten bars of 10 with nine gaps of
        // 2 end at 138.
        const double w = (up->x() - BAR_INSET - left - gap * (STEPS - 1)) / STEPS;
        if (w <= 0) continue;
        for (int i = 0; i < STEPS; ++i) {
            // Each step a little taller, as volume bars go.
            const double h = 6 + i * 1.0;
            const bool lit = i < levels[r];
            g.beginFill(lit ? 0xF4A261 : 0x2B2D42, lit ? 1.0 : 0.15);
            g.drawRoundRect(left + i * (w + gap), down->y() + 8 - h, w, h, 2, 2);
            g.endFill();
        }
    }
}

} // namespace orvane
