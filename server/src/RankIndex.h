#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::server {

// Order statistics over every stored best score, so a player's standing among a million is a
// few binary searches instead of a count over the table. Keys sort best first: a higher score,
// then the one reached earlier. Not thread-safe; the owner locks.
class RankIndex {
public:
    static constexpr std::int64_t MAX_SCORE = 10'000'000;

    static std::uint64_t key(std::int64_t score, std::uint64_t sequence);

    void rebuild(std::vector<std::uint64_t> keys);
    void insert(std::uint64_t key);
    bool erase(std::uint64_t key);
    bool contains(std::uint64_t key) const;
    // Number of stored keys ranked strictly before this one (its standing is that plus one).
    std::size_t countBefore(std::uint64_t key) const;
    std::size_t size() const { return size_; }

private:
    // Sorted blocks of bounded length: inserts move at most a block, ranks sum block sizes.
    static constexpr std::size_t BLOCK = 1024;
    std::size_t blockFor(std::uint64_t key) const;

    std::vector<std::vector<std::uint64_t>> blocks_;
    std::size_t size_ = 0;
};

} // namespace orvane::server
