#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/display/DisplayContainer.h"

namespace nubo {

class TextField;

// The root of the display list: the display surface. Its coordinates are device pixels, so
// localToGlobal of anything on it gives surface pixels.
class Stage : public DisplayContainer {
public:
    Stage(int pixelWidth = 480, int pixelHeight = 320);

    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    void setPixelSize(int width, int height);
    // The size of the whole screen when shown full screen (the window size otherwise).
    int fullScreenWidth() const { return fullScreenWidth_; }
    int fullScreenHeight() const { return fullScreenHeight_; }
    void setFullScreenSize(int width, int height);

    // The text field taking typed input, if any. Setting a field that is not an input field
    // or not on this stage clears the focus.
    std::shared_ptr<TextField> focus() const { return focus_.lock(); }
    void setFocus(const std::shared_ptr<TextField>& field);
    // The topmost visible input text field under a stage point, or null.
    std::shared_ptr<TextField> inputFieldAt(Point p) const;

    // Keys from the runtime: Backspace (8) edits the focused field, then every key listener
    // hears the key. Typed text goes into the focused field.
    using KeyListener = std::function<void(int key_code)>;
    int addKeyListener(KeyListener listener);
    void removeKeyListener(int id);
    void keyDown(int key_code);
    void textInput(const std::string& utf8);

private:
    int pixelWidth_;
    int pixelHeight_;
    int fullScreenWidth_;
    int fullScreenHeight_;
    std::weak_ptr<TextField> focus_;
    std::vector<std::pair<int, KeyListener>> key_listeners_;
    int next_key_listener_ = 1;
};

} // namespace nubo
