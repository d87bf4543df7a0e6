#pragma once

// A mini game for runs that are not about the game played: one drawn button, btn_succeed, that
// wins, and the time bar that loses. It brings its own shapes, so it needs no art.

#include <cstdint>
#include <memory>
#include <string>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/ClipSymbol.h"
#include "nubo/platform/display/Shape.h"
#include "orvane/minigames/MiniGame.h"

namespace testsupport {

class StandInGame : public orvane::MiniGame {
public:
    static constexpr int FRAMES = 150;
    static constexpr int PLAYOUT_FRAMES = 12;

    void begin(orvane::MiniGameHost* host, std::shared_ptr<orvane::WaveJob> wavejob) override {
        MiniGame::begin(host, std::move(wavejob));
        // Laid out on the 480 x 320 design area; the backdrop reaches past it to any stage edge.
        auto backdrop = panel(0x2E3A4F);
        backdrop->stop();
        sprite()->addChild(backdrop);

        auto button = std::make_shared<nubo::Clip>();
        button->setName("btn_succeed");
        auto face = std::make_shared<nubo::Shape>();
        face->graphics().beginFill(0x3FA34D);
        face->graphics().drawRoundRect(-80, -30, 160, 60, 20, 20);
        face->graphics().endFill();
        face->graphics().lineStyle(8, 0xFFFFFF);
        face->graphics().moveTo(-22, 0);
        face->graphics().lineTo(-6, 16);
        face->graphics().lineTo(24, -14);
        button->addChild(face);
        button->setPosition(240, 160);
        sprite()->addChild(button);
        addButton(button, [this] {
            playTap();
            if (!gameover()) succeedWith(panel(0x3FA34D));
        });
        // Harder plays give less time, as the real games do.
        beginTimer(frames(FRAMES, FRAMES / 2.0), [this] {
            if (!gameover()) failWith(panel(0xB8433A));
        });
    }

private:
    // A few frames of one colour over the whole stage.
    static std::shared_ptr<nubo::Clip> panel(std::uint32_t colour) {
        auto symbol = std::make_shared<nubo::ClipSymbol>();
        symbol->name = "StandInPlayOut";
        symbol->frames = PLAYOUT_FRAMES;
        auto clip = std::make_shared<nubo::Clip>(symbol);
        auto fill = std::make_shared<nubo::Shape>();
        fill->graphics().beginFill(colour);
        fill->graphics().drawRect(-1000, -1000, 2480, 2320);
        fill->graphics().endFill();
        clip->addChild(fill);
        return clip;
    }
};

} // namespace testsupport
