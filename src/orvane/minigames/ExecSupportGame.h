#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class Stage;
class TouchArea;
} // namespace nubo

namespace orvane {

// Admin & Exec Support: a queue of note bubbles comes in one by one, each sounded by a trumpet;
// press the matching one of six keys (or 1 to 6 on a keyboard) for every note before the time
// runs out. A wrong key fails at once.
class ExecSupportGame : public MiniGame {
public:
    static constexpr int KEYS = 6;
    static constexpr double BUBBLE_Y = -109;
    static constexpr double QUEUE_X = 130;
    static constexpr double QUEUE_SPACING = 106;
    static constexpr double QUEUE_SCALE = 0.7;
    static constexpr double ARRIVE_DX = -140;
    static constexpr double LEAVE_DX = -100;
    static constexpr double LAST_LEAVE_DX = -50;
    // Waiting notes fade in over this many points as they slide inside the design area's
    // right edge (240 from its centre): on a wide screen the queue behind them is not shown
    // cut by the stage's edge.
    static constexpr double QUEUE_FADE = 40;
    static constexpr double DESIGN_RIGHT = 240;
    static constexpr int LAST_LEAVE_FRAMES = 5;
    static constexpr double KEY_DROP = 6;
    static constexpr int KEY_HOLD_FRAMES = 4;
    static constexpr int KEY_RISE_FRAMES = 2;
    static constexpr int SUCCEED_DELAY = 10;
    // On a desktop the instruction names the number keys too.
    static constexpr const char* DESKTOP_PROMPT = "Press each note's key (1 to 6)!";

    struct Key {
        std::shared_ptr<nubo::Clip> clip;
        int note = 0;
        bool is_touched = false;
        double rest_y = 0;
    };
    struct Note {
        std::shared_ptr<nubo::Clip> bubble;
        int note = 0;
    };

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;
    void dispose() override;

    static int timeLimit(int difficulty);
    static int noteCount(int difficulty);
    static int delayFor(int difficulty);

    // A press of key 1 to 6, as a touch on it or its number on a keyboard gives.
    void pressKey(int number);

    const std::array<Key, KEYS>& keys() const { return keys_; }
    const std::deque<Note>& queueNotes() const { return queue_notes_; }
    const std::optional<Note>& nextNote() const { return next_note_; }
    int delay() const { return delay_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }

private:
    void setupKey(Key& key, int number);
    void onTouchBegin(int number);
    void playNextNote();
    void completeSong();
    void doFailEnding();
    void keyDown(int key_code);
    void stopListeningToKeys();
    void fadeQueue();

    std::array<Key, KEYS> keys_;
    std::deque<Note> queue_notes_;
    std::optional<Note> next_note_;
    int delay_ = 0;
    bool did_succeed_ = false;
    bool did_fail_ = false;
    std::weak_ptr<nubo::Stage> key_stage_;
    int key_listener_ = 0;
};

} // namespace orvane
