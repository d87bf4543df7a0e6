#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/gpu/GpuTexture.h"

namespace orvane {

// The drawn side of one walking person, shared by the job field and the title field: the
// character look, the legs and body images in one container, the ground shadow, and the frame
// lists of the current animation built from the animation table.
class PersonLook {
public:
    // The ordinary characters in the order they are handed out. Each field keeps its own list
    // for the whole process, so a look just used comes back only after seven others.
    class Rotation {
    public:
        Rotation();
        // Takes one of the first three entries at random and moves it to the end.
        int next();
        const std::deque<int>& entries() const { return entries_; }

    private:
        std::deque<int> entries_;
    };

    static constexpr int FIRST_SPECIAL = 6;

    // The job field's list and the title field's list.
    static Rotation& fieldRotation();
    static Rotation& titleRotation();

    // With `specials` special characters unlocked (0 to 5) one person in 30 per special is one
    // of 06 up to 05 + specials; otherwise the rotation gives an ordinary one.
    static int chooseCharacter(Rotation& rotation, int specials);

    // "Walk" -> {legs frame numbers, body frame numbers}, read once from the resource store's
    // "animation" item. An absent or malformed table leaves every animation empty.
    struct Frames {
        std::vector<int> legs;
        std::vector<int> body;
    };
    static const Frames& framesOf(const std::string& animation);
    // Tests: forget the table and start both rotation lists afresh.
    static void resetShared();

    static std::string twoDigits(int n);
    static std::string legsTexture(const std::string& animation, int frame);
    static std::string bodyTexture(const std::string& animation, int character, int frame);

    // Images start on "Happy_legs_01" and "Happy_01body_09"; the shadow is "shadow_character".
    PersonLook();
    PersonLook(const PersonLook&) = delete;
    PersonLook& operator=(const PersonLook&) = delete;

    void setCharacter(int number) { character_ = number; }
    int character() const { return character_; }
    // "01" to "15".
    std::string characterCode() const { return twoDigits(character_); }

    // Builds the frame lists of another animation; nothing happens for the current one.
    // Idles are padded with 0 to 59 copies of their first and last frames so queued people
    // idle out of step; other animations start at a random entry so walkers do too.
    void setAnimation(const std::string& name);
    const std::string& animation() const { return animation_; }

    // One displayed frame: both lists advance (looping); an image is given a new texture only
    // when the frame's texture differs from the one it shows.
    void advance();

    // Puts the container and the shadow at the foot point.
    void placeAt(double x, double y);
    // Takes the container and the shadow off their layers and frees them.
    void dispose();

    const std::shared_ptr<nubo::GpuSprite>& sprite() const { return sprite_; }
    const std::shared_ptr<nubo::GpuImage>& legs() const { return legs_; }
    const std::shared_ptr<nubo::GpuImage>& body() const { return body_; }
    const std::shared_ptr<nubo::GpuImage>& shadow() const { return shadow_; }
    const std::vector<std::shared_ptr<nubo::GpuTexture>>& legsFrames() const { return legs_frames_; }
    const std::vector<std::shared_ptr<nubo::GpuTexture>>& bodyFrames() const { return body_frames_; }
    int legsIndex() const { return legs_index_; }
    int bodyIndex() const { return body_index_; }

private:
    void show(int legs_index, int body_index);

    int character_ = 1;
    std::string animation_;
    std::shared_ptr<nubo::GpuSprite> sprite_;
    std::shared_ptr<nubo::GpuImage> legs_;
    std::shared_ptr<nubo::GpuImage> body_;
    std::shared_ptr<nubo::GpuImage> shadow_;
    std::vector<std::shared_ptr<nubo::GpuTexture>> legs_frames_;
    std::vector<std::shared_ptr<nubo::GpuTexture>> body_frames_;
    int legs_index_ = 0;
    int body_index_ = 0;
};

} // namespace orvane
