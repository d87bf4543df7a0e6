/*
 * Converts interleaved float samples to 16-bit PCM WAV bytes and back. encode() builds a whole
 * file in memory behind a fixed 44 byte header. decode() walks the chunks instead, taking the
 * format from "fmt " and the samples from "data" and stepping over the rest.
 */
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace bake {

namespace {

// Low byte first, as WAV requires: 44100 is 0xAC44 and becomes 44 AC 00 00.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void tag(std::vector<std::uint8_t>& out, const char* t)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
}

} // namespace

std::vector<std::uint8_t> WavFile::encode(const std::vector<float>& samples, int channels, int rate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    tag(out, "RIFF");
    // The RIFF size does not count the first 8 bytes, hence 44 - 8 = 36.
    put32(out, 36 + dataBytes);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, static_cast<std::uint16_t>(channels));
    put32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, followed by bytes per frame: 44100 Hz stereo gives 176400 and 4.
    put32(out, static_cast<std::uint32_t>(rate * 2 * channels));
    put16(out, static_cast<std::uint16_t>(2 * channels));
    put16(out, 16);
    tag(out, "data");
    put32(out, dataBytes);
    for (float s : samples) {
        // Clamping first keeps the result within int16_t: 1.5 becomes 32767 and -1 becomes -32767.
        long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

WavFile::Decoded WavFile::decode(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Does not check bounds itself; the loop condition and the chunk size test make sure the bytes
    // exist.
    auto le = [&](size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + static_cast<size_t>(i)]) << (8 * i);
        return v;
    };
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        throw std::runtime_error(file.string() + " is not a WAVE file");
    Decoded d;
    int bits = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4));
        const size_t size = le(at + 4, 4);
        if (at + 8 + size > b.size()) throw std::runtime_error(file.string() + ": chunk " + id + " runs past the end");
        if (id == "fmt " && size >= 16) {
            if (le(at + 8, 2) != 1) throw std::runtime_error(file.string() + " is not PCM");
            d.channels = static_cast<int>(le(at + 10, 2));
            d.rate = static_cast<int>(le(at + 12, 4));
            bits = static_cast<int>(le(at + 22, 2));
        } else if (id == "data") {
            // bits stays 0 until a "fmt " chunk is read, so data that comes before its format is
            // rejected here as well.
            if (bits != 16 || d.channels < 1) throw std::runtime_error(file.string() + " is not 16-bit PCM");
            for (size_t i = 0; i + 1 < size; i += 2)
                d.samples.push_back(static_cast<float>(static_cast<std::int16_t>(le(at + 8 + i, 2)) / 32768.0));
        }
        // Chunks are padded to even length: a size of 5 advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (d.samples.empty()) throw std::runtime_error(file.string() + " holds no samples");
    return d;
}

} // namespace bake
