/*
 * Records sound requests instead of playing them. Loading notes the name and returns a sound that
 * holds only that name; playing it adds a record that the returned channel shares, so later stops
 * and volume changes show up in the queries. No time passes here: a play stays unfinished until
 * its channel is stopped or finish is called on it.
 */
#include "nubo/platform/audio/HeadlessAudio.h"

#include <algorithm>

namespace nubo {

namespace {

class NamedSound final : public Sound {
public:
    explicit NamedSound(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }

private:
    std::string name_;
};

class RecordedChannel final : public SoundChannel {
public:
    explicit RecordedChannel(std::shared_ptr<HeadlessAudio::Play> play) : play_(std::move(play)) {}
    void stop() override {
        // A play that already ended keeps stopped as it was, so a natural end can be told from a
        // cut-off one.
        if (play_->finished) return;
        play_->stopped = true;
        play_->finished = true;
    }
    void setVolume(double gain) override {
        play_->volume = gain;
        play_->volumes.push_back(gain);
    }
    double volume() const override { return play_->volume; }
    bool finished() const override { return play_->finished; }

private:
    std::shared_ptr<HeadlessAudio::Play> play_;
};

} // namespace

HeadlessAudio::HeadlessAudio(std::set<std::string> known_names) : known_(std::move(known_names)) {}

std::shared_ptr<Sound> HeadlessAudio::load(const std::string& symbol_name) {
    // Without a name set every name loads, while an empty set refuses them all. A refused name is
    // not counted as a load.
    if (known_ && !known_->contains(symbol_name)) return nullptr;
    loads_.push_back(symbol_name);
    return std::make_shared<NamedSound>(symbol_name);
}

std::shared_ptr<Sound> HeadlessAudio::loadStream(const std::string& address) {
    loads_.push_back(address);
    return std::make_shared<NamedSound>(address);
}

std::shared_ptr<SoundChannel> HeadlessAudio::play(const std::shared_ptr<Sound>& sound, double volume,
                                                  int loops, const std::string& key) {
    if (!sound) return nullptr;
    auto p = std::make_shared<Play>();
    p->name = sound->name();
    p->key = key;
    p->loops = loops;
    p->volume = volume;
    p->volumes.push_back(volume);
    // Taken before the push, so the first play gets 0 and the third gets 2.
    p->order = static_cast<int>(plays_.size());
    plays_.push_back(p);
    return std::make_shared<RecordedChannel>(p);
}

std::vector<std::string> HeadlessAudio::playedNames() const {
    std::vector<std::string> names;
    for (const auto& p : plays_) names.push_back(p->name);
    return names;
}

std::shared_ptr<HeadlessAudio::Play> HeadlessAudio::lastPlay(const std::string& name) const {
    for (auto it = plays_.rbegin(); it != plays_.rend(); ++it)
        if ((*it)->name == name) return *it;
    return nullptr;
}

std::vector<std::shared_ptr<HeadlessAudio::Play>> HeadlessAudio::playing() const {
    std::vector<std::shared_ptr<Play>> out;
    for (const auto& p : plays_)
        if (!p->finished) out.push_back(p);
    return out;
}

int HeadlessAudio::loadCount(const std::string& name) const {
    return static_cast<int>(std::count(loads_.begin(), loads_.end(), name));
}

void HeadlessAudio::finish(const std::shared_ptr<Play>& play) {
    if (play) play->finished = true;
}

// Load counts stay, and order starts again from 0. A channel still held keeps its own record
// alive, but the queries no longer list it.
void HeadlessAudio::clearRecord() { plays_.clear(); }

} // namespace nubo
