#include "orvane/app/GameClient.h"

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/host/Host.h"
#include "nubo/platform/host/KeyCode.h"
#include "orvane/app/services/Query.h"

namespace orvane {

GameClient::GameClient() {
    const auto size = nubo::Host::current().fullScreenSize();
    stage_ = std::make_shared<nubo::Stage>(size.width, size.height);
    stage_->setFullScreenSize(size.width, size.height);
    renderer_.setSize(size.width, size.height);
    nubo::CairoRenderer::installAsBitmapDrawer();
    app_.start(stage_);
}

GameClient::~GameClient() {
    app_.shutdown();
    app_.dispose();
}

void GameClient::touch(const nubo::TouchRecord& touch) { app_.input(touch); }

void GameClient::activate() { app_.activate(); }
void GameClient::deactivate() { app_.deactivate(); }
void GameClient::backKey() { app_.backKey(); }
void GameClient::keyDown(int key_code) {
    const bool typing = stage_->focus() != nullptr;
    stage_->keyDown(key_code);
    // While a field takes typed text, only the keys that leave it reach the rest of the game.
    if (typing && key_code != nubo::KeyCode::ESCAPE && key_code != nubo::KeyCode::TAB &&
        key_code != nubo::KeyCode::BACK_TAB)
        return;
    app_.keyDown(key_code);
}

void GameClient::wheel(double lines, double x, double y) { app_.wheel(lines, {x, y}); }
void GameClient::textInput(const std::string& utf8) { stage_->textInput(utf8); }

void GameClient::resized(int width, int height) {
    // A window dragged to size sends many of these; the layout follows once per frame.
    pending_width_ = width;
    pending_height_ = height;
}

void GameClient::frameEvent() {
    if (pending_width_ > 0 && pending_height_ > 0) {
        stage_->setPixelSize(pending_width_, pending_height_);
        stage_->setFullScreenSize(pending_width_, pending_height_);
        pending_width_ = pending_height_ = 0;
        app_.refit();
    }
    // Finished file reads and HTTP transfers report between frames, never inside one.
    nubo::FileLoader::pollAll();
    Query::pollAll();
    app_.frame();
    // Clips playing on the stage move on after the logic frame, as the design's frame order says.
    nubo::Clip::advanceAll(*stage_);
}

nubo::VectorFrame GameClient::vectorLayer(int width, int height) {
    if (renderer_.width() != width || renderer_.height() != height) renderer_.setSize(width, height);
    // The stage is in device pixels; scenes carry the display scale themselves.
    const bool changed = renderer_.render(*stage_);
    nubo::VectorFrame f = renderer_.frame();
    f.changed = changed;
    return f;
}

} // namespace orvane
