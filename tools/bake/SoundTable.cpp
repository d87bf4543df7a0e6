/*
 * Finds the .wav files directly in a folder, sorts them by path, decodes each one and prints a row
 * of measures, with the pitch given as a note name. A file that cannot be decoded throws out of
 * the loop, so the rows after it are not printed.
 */
#include "SoundTable.h"

#include "SoundMeasure.h"
#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bake {

namespace {

// Rounds to the nearest MIDI key (A4 = 440 Hz = 69) and gives the rest in cents: 450 Hz is key
// 69.39, printed as A4+39c.
std::string noteName(double hz)
{
    if (hz <= 0) return "-";
    static const char* names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const double key = 69 + 12 * std::log2(hz / 440.0);
    const int k = static_cast<int>(std::lround(key));
    char b[32];
    std::snprintf(b, sizeof b, "%s%d%+.0fc", names[((k % 12) + 12) % 12], k / 12 - 1, (key - k) * 100);
    return b;
}

} // namespace

void SoundTable::print(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".wav") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::printf("%-44s %2s %7s %7s %7s %7s %9s %5s\n", "sound", "ch", "seconds", "peak", "max400", "integr", "pitch", "clar");
    for (const auto& f : files) {
        const auto w = WavFile::decode(f);
        const double seconds = double(w.samples.size()) / w.channels / w.rate;
        // Short sounds shrink both times: 0.12 s gives 0.03 and 0.04.
        const auto p = SoundMeasure::pitch(w.samples, w.channels, std::min(0.05, seconds / 4), std::min(0.1, seconds / 3));
        std::printf("%-44s %2d %7.2f %7.1f %7.1f %7.1f %9s %5.2f\n", f.stem().c_str(), w.channels, seconds,
                    20 * std::log10(std::max(1e-9, SoundMeasure::peak(w.samples))),
                    SoundMeasure::momentaryMax(w.samples, w.channels), SoundMeasure::integrated(w.samples, w.channels),
                    noteName(p.hz).c_str(), p.clarity);
    }
}

} // namespace bake
