#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One of the fifteen job roles. The catalogue holds exactly one Job per id for the whole
// process, so `const Job*` serves as the role's identity and as a map key.
class Job {
public:
    int id;
    std::string code;
    std::string name;
    // The mini game kind: the class name of the role's mini game ("RetailGame", ...); the mini
    // game layer makes a fresh instance from it for each play.
    std::string minigame;
    // Bitmap symbols of the art library used as share pictures.
    std::string share_picture;
    std::string twitter_picture;

    static constexpr int COUNT = 15;
    static constexpr const char* SUB_SOURCE_PARAMETER = "lApplicationSubSourceID=11624";

    // A new list each call, in id order; the caller may reorder or cut it.
    static std::vector<const Job*> allJobs();
    // Null outside 0..14.
    static const Job* jobByID(int id);
    // The roles with an id below `count`, in id order (the unlocked ones, given the store's count).
    static std::vector<const Job*> jobsBelow(int count);

    int scoreToUnlock() const { return (id - 7) * 200; }

    // A share carries no link of its own.
    std::string share_url() const { return {}; }
    // The bitmap symbol to make the share picture from (Twitter has its own for three roles).
    const std::string& getShareImage(bool forFacebook = true) const;

    // The careers address with the campaign's sub-source parameter appended.
    static std::string withSubSource(const std::string& url);
};

} // namespace orvane
