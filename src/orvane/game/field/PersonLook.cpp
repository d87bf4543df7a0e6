/*
 * Turns an animation name and a character number into the textures of a walking person. The first
 * lookup reads the frame table into state shared by the whole process, which also holds the two
 * character rotations. setAnimation uses the table to build one texture list for the legs and one
 * for the body, and advance steps through both once per call. The character must be set before the
 * animation, because its number goes into the body texture names.
 */
#include "orvane/game/field/PersonLook.h"

#include <map>
#include <optional>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/Random.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Resources.h"

namespace orvane {

namespace {

struct Shared {
    // Empty until the first lookup. A failed read stores an empty table, so it is not tried again
    // until resetShared.
    std::optional<std::map<std::string, PersonLook::Frames>> table;
    PersonLook::Rotation field;
    PersonLook::Rotation title;
};

Shared& shared() {
    static Shared s;
    return s;
}

std::vector<int> numbers(const nlohmann::json& list) {
    std::vector<int> out;
    if (!list.is_array()) return out;
    for (const auto& v : list) {
        // Entries that are not numbers are skipped, and fractions are cut off: 2.7 becomes 2.
        if (v.is_number()) out.push_back(static_cast<int>(v.get<double>()));
    }
    return out;
}

std::map<std::string, PersonLook::Frames> readTable() {
    std::map<std::string, PersonLook::Frames> out;
    auto& store = Resources::sharedInstance();
    if (!store.has("animation")) {
        nubo::logLine("animation table missing");
        return out;
    }
    nlohmann::json doc;
    try {
        doc = store.json("animation");
    } catch (const std::exception& e) {
        nubo::logLine(std::string("animation table unreadable: ") + e.what());
        return out;
    }
    if (!doc.is_object()) return out;
    const std::string legs_suffix = "_legs";
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        // Only "_legs" keys with a name in front count: "Walk_legs" gives "Walk", whose partner is
        // then looked up as "Walk_body".
        if (key.size() <= legs_suffix.size() || key.compare(key.size() - legs_suffix.size(), legs_suffix.size(), legs_suffix) != 0)
            continue;
        std::string name = key.substr(0, key.size() - legs_suffix.size());
        auto body = doc.find(name + "_body");
        PersonLook::Frames f;
        f.legs = numbers(it.value());
        if (body != doc.end()) f.body = numbers(*body);
        // A half-described animation shows nothing rather than a mismatched person.
        if (f.legs.empty() || f.body.empty()) continue;
        out[name] = std::move(f);
    }
    return out;
}

std::shared_ptr<nubo::GpuImage> imageOf(const std::string& name) {
    return nubo::GpuImage::create(GpuManager::texture(name));
}

} // namespace

PersonLook::Rotation::Rotation() : entries_{1, 2, 3, 4, 5, 11, 12, 13, 14, 15} {}

// The list keeps its length, since the pick goes from the front to the back. On a fresh list, pick
// 1 returns 2 and leaves 1, 3, 4 in front with 2 at the end.
int PersonLook::Rotation::next() {
    int pick = nubo::Random::below(3);
    int c = entries_[static_cast<std::size_t>(pick)];
    entries_.erase(entries_.begin() + pick);
    entries_.push_back(c);
    return c;
}

PersonLook::Rotation& PersonLook::fieldRotation() { return shared().field; }
PersonLook::Rotation& PersonLook::titleRotation() { return shared().title; }

int PersonLook::chooseCharacter(Rotation& rotation, int specials) {
    // With 3 specials the chance is 3 in 30 and the result is 6, 7 or 8. At 5 specials the range
    // ends at 10, just below the ordinary 11. With 0 the test stops before a random number is
    // drawn.
    if (specials > 0 && nubo::Random::real() < specials / 30.0) return FIRST_SPECIAL + nubo::Random::below(specials);
    return rotation.next();
}

// The returned reference points into the shared table, so it must not be kept across resetShared.
// An unknown name gives the empty frames.
const PersonLook::Frames& PersonLook::framesOf(const std::string& animation) {
    static const Frames none;
    auto& s = shared();
    if (!s.table) s.table = readTable();
    auto it = s.table->find(animation);
    return it == s.table->end() ? none : it->second;
}

void PersonLook::resetShared() {
    auto& s = shared();
    s.table.reset();
    s.field = Rotation();
    s.title = Rotation();
}

std::string PersonLook::twoDigits(int n) {
    std::string t = std::to_string(n);
    return t.size() < 2 ? "0" + t : t;
}

std::string PersonLook::legsTexture(const std::string& animation, int frame) {
    return animation + "_legs_" + twoDigits(frame);
}

// "Walk", character 12 and frame 3 give "Walk_12body_03".
std::string PersonLook::bodyTexture(const std::string& animation, int character, int frame) {
    return animation + "_" + twoDigits(character) + "body_" + twoDigits(frame);
}

PersonLook::PersonLook()
    : sprite_(nubo::GpuSprite::create()),
      legs_(imageOf("Happy_legs_01")),
      body_(imageOf("Happy_01body_09")),
      shadow_(imageOf("shadow_character")) {
    sprite_->addChild(legs_);
    sprite_->addChild(body_);
}

void PersonLook::setAnimation(const std::string& name) {
    // Asking for the current animation keeps its place in the loop, but also means that a
    // character changed afterwards does not reach the lists until another animation is set.
    if (name == animation_) return;
    animation_ = name;
    const Frames& f = framesOf(name);
    legs_frames_.clear();
    body_frames_.clear();
    legs_frames_.reserve(f.legs.size());
    body_frames_.reserve(f.body.size());
    for (int n : f.legs) legs_frames_.push_back(GpuManager::texture(legsTexture(name, n)));
    for (int n : f.body) body_frames_.push_back(GpuManager::texture(bodyTexture(name, character_, n)));
    // Without frames the images keep the textures they had, and advance does nothing.
    if (legs_frames_.empty() || body_frames_.empty()) {
        legs_index_ = body_index_ = 0;
        return;
    }
    if (name == "Idle01" || name == "Idle02") {
        int k1 = nubo::Random::below(60);
        int k2 = nubo::Random::below(60);
        // Both lists get the same padding, so legs and body stay in step. With k1 = 20 and k2 = 5,
        // a list of 10 becomes 35 entries, the first 21 of them the first frame.
        auto pad = [k1, k2](std::vector<std::shared_ptr<nubo::GpuTexture>>& list) {
            auto first = list.front();
            auto last = list.back();
            list.insert(list.begin(), static_cast<std::size_t>(k1), first);
            list.insert(list.end(), static_cast<std::size_t>(k2), last);
        };
        pad(legs_frames_);
        pad(body_frames_);
        show(0, 0);
        // The first advance lands on the first entry again.
        legs_index_ = body_index_ = -1;
    } else {
        int start = nubo::Random::below(static_cast<int>(legs_frames_.size()));
        // The body list may be shorter, so the start is wrapped into it: start 10 with 8 body
        // frames begins the body at 2.
        show(start, start % static_cast<int>(body_frames_.size()));
    }
}

void PersonLook::show(int legs_index, int body_index) {
    legs_index_ = legs_index;
    body_index_ = body_index;
    const auto& lt = legs_frames_[static_cast<std::size_t>(legs_index)];
    const auto& bt = body_frames_[static_cast<std::size_t>(body_index)];
    if (legs_->texture() != lt) legs_->setTexture(lt);
    if (body_->texture() != bt) body_->setTexture(bt);
}

// Each list wraps at its own end, so lists of different lengths loop independently.
void PersonLook::advance() {
    if (legs_frames_.empty() || body_frames_.empty()) return;
    int l = legs_index_ + 1;
    int b = body_index_ + 1;
    if (l >= static_cast<int>(legs_frames_.size())) l = 0;
    if (b >= static_cast<int>(body_frames_.size())) b = 0;
    show(l, b);
}

// The shadow is not a child of the container, so it has to be moved along separately.
void PersonLook::placeAt(double x, double y) {
    sprite_->x = x;
    sprite_->y = y;
    shadow_->x = x;
    shadow_->y = y;
}

void PersonLook::dispose() {
    sprite_->removeFromParent();
    shadow_->removeFromParent();
    sprite_->dispose();
    shadow_->dispose();
}

} // namespace orvane
