#pragma once

namespace nubo {

// Key codes the runtimes hand to the app: printable keys are their character code; the
// named keys below stand for keys that have none (values above any character code used).
struct KeyCode {
    static constexpr int BACKSPACE = 8;
    static constexpr int TAB = 9;
    static constexpr int ENTER = 13;
    static constexpr int ESCAPE = 27;
    static constexpr int SPACE = 32;
    static constexpr int LEFT = 0x10001;
    static constexpr int RIGHT = 0x10002;
    static constexpr int UP = 0x10003;
    static constexpr int DOWN = 0x10004;
    static constexpr int PAGE_UP = 0x10005;
    static constexpr int PAGE_DOWN = 0x10006;
    static constexpr int BACK_TAB = 0x10007;  // Shift+Tab
};

} // namespace nubo
