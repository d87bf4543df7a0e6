/*
 * Packs a score and a sequence number into one 64-bit key and keeps the keys ascending across a
 * row of sorted blocks, so a key's position is its rank. Lookups, inserts and removals first
 * choose a block by comparing last keys, then search inside it. No block may stay empty, because
 * that choice reads the last key of the blocks it compares.
 */
#include "RankIndex.h"

#include <algorithm>

namespace orvane::server {

namespace {
constexpr int SEQUENCE_BITS = 40;
constexpr std::uint64_t SEQUENCE_MASK = (std::uint64_t{1} << SEQUENCE_BITS) - 1;
} // namespace

// MAX_SCORE is below 2^24, so the inverted score fits above the 40 sequence bits. A score of
// 9,999,999 inverts to 1 and gives 2^40 plus the sequence, which sorts after the keys of the top
// score. Scores out of range are clamped to the nearest bound.
std::uint64_t RankIndex::key(std::int64_t score, std::uint64_t sequence)
{
    const auto inverted = static_cast<std::uint64_t>(MAX_SCORE - std::clamp<std::int64_t>(score, 0, MAX_SCORE));
    return (inverted << SEQUENCE_BITS) | (sequence & SEQUENCE_MASK);
}

void RankIndex::rebuild(std::vector<std::uint64_t> keys)
{
    std::sort(keys.begin(), keys.end());
    blocks_.clear();
    size_ = keys.size();
    for (std::size_t i = 0; i < keys.size(); i += BLOCK) {
        const std::size_t end = std::min(keys.size(), i + BLOCK);
        blocks_.emplace_back(keys.begin() + static_cast<std::ptrdiff_t>(i),
                             keys.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

std::size_t RankIndex::blockFor(std::uint64_t key) const
{
    // First block whose last key is not below the key; past the end goes to the last block.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), key,
                               [](const std::vector<std::uint64_t>& b, std::uint64_t k) { return b.back() < k; });
    if (it == blocks_.end())
        return blocks_.empty() ? 0 : blocks_.size() - 1;
    return static_cast<std::size_t>(it - blocks_.begin());
}

void RankIndex::insert(std::uint64_t key)
{
    if (blocks_.empty()) {
        blocks_.push_back({key});
        size_ = 1;
        return;
    }
    const std::size_t b = blockFor(key);
    auto& block = blocks_[b];
    block.insert(std::upper_bound(block.begin(), block.end(), key), key);
    ++size_;
    // A block that reaches 2048 keys becomes two of 1024. The upper half is copied out before the
    // shrink would drop it, and inserting it can move the blocks, so `block` must not be used
    // afterwards.
    if (block.size() >= 2 * BLOCK) {
        std::vector<std::uint64_t> upper(block.begin() + BLOCK, block.end());
        block.resize(BLOCK);
        blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    }
}

bool RankIndex::erase(std::uint64_t key)
{
    if (blocks_.empty())
        return false;
    const std::size_t b = blockFor(key);
    auto& block = blocks_[b];
    auto it = std::lower_bound(block.begin(), block.end(), key);
    if (it == block.end() || *it != key)
        return false;
    block.erase(it);
    --size_;
    if (block.empty())
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    return true;
}

bool RankIndex::contains(std::uint64_t key) const
{
    if (blocks_.empty())
        return false;
    const auto& block = blocks_[blockFor(key)];
    return std::binary_search(block.begin(), block.end(), key);
}

// The key need not be stored. Blocks before the chosen one hold only smaller keys, and a key above
// all others yields size().
std::size_t RankIndex::countBefore(std::uint64_t key) const
{
    if (blocks_.empty())
        return 0;
    const std::size_t b = blockFor(key);
    // Sizes come from the block headers alone, which sit side by side: no pointer chasing.
    std::size_t count = 0;
    for (std::size_t i = 0; i < b; ++i)
        count += blocks_[i].size();
    const auto& block = blocks_[b];
    return count + static_cast<std::size_t>(std::lower_bound(block.begin(), block.end(), key) - block.begin());
}

} // namespace orvane::server
