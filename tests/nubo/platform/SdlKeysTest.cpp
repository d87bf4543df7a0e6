/*
 * Checks by table the two static functions of SdlRuntime that turn an SDL key symbol with its
 * modifiers, or a game controller button, into the key code the game works with, calling both
 * directly without starting SDL.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "nubo/platform/host/KeyCode.h"
#include "nubo/platform/host/SdlRuntime.h"

namespace {

using nubo::KeyCode;
using nubo::SdlRuntime;

struct KeyCase {
    int sym;
    int mod;
    int code;
};

TEST(SdlKeys, KeysBecomeTheGamesCodesAndKeysWithoutUseAreDropped) {
    // Return and the keypad's Enter share one code, while Tab splits in two by modifier: alone it
    // gives TAB, with left Shift held BACK_TAB. A result of 0 means the key is dropped, as for F3
    // or Shift pressed by itself.
    const KeyCase cases[] = {
        {SDLK_ESCAPE, 0, KeyCode::ESCAPE},        {SDLK_RETURN, 0, KeyCode::ENTER},
        {SDLK_KP_ENTER, 0, KeyCode::ENTER},       {SDLK_TAB, 0, KeyCode::TAB},
        {SDLK_TAB, KMOD_LSHIFT, KeyCode::BACK_TAB}, {SDLK_SPACE, 0, KeyCode::SPACE},
        {SDLK_LEFT, 0, KeyCode::LEFT},            {SDLK_PAGEDOWN, 0, KeyCode::PAGE_DOWN},
        {SDLK_BACKSPACE, 0, KeyCode::BACKSPACE},  {SDLK_p, 0, 'p'},
        {SDLK_F3, 0, 0},                          {SDLK_LSHIFT, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sym);
        EXPECT_EQ(SdlRuntime::keyCode(c.sym, c.mod), c.code);
    }
}

TEST(SdlKeys, GamepadButtonsStandForTheKeysThatMoveAndPressTheFocus) {
    const std::pair<int, int> cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::UP},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::LEFT},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::RIGHT},
        {SDL_CONTROLLER_BUTTON_A, KeyCode::ENTER},         {SDL_CONTROLLER_BUTTON_B, KeyCode::ESCAPE},
        {SDL_CONTROLLER_BUTTON_BACK, KeyCode::ESCAPE},     {SDL_CONTROLLER_BUTTON_START, 'p'},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KeyCode::PAGE_DOWN}, {SDL_CONTROLLER_BUTTON_X, 0},
    };
    for (const auto& [button, code] : cases) {
        SCOPED_TRACE(button);
        EXPECT_EQ(SdlRuntime::padKeyCode(button), code);
    }
}

} // namespace
