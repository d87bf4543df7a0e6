/*
 * Measures sound buffers in two separate ways: loudness and peak for setting levels, and pitch,
 * pitch-class energy and timbre for comparing content. The loudness path runs samples through
 * K-weighting filters to per-frame power, averages that over overlapping 400 ms blocks, and
 * converts to LUFS at the end. The content measures mix down to mono first, then either compare
 * the signal with delayed copies of itself or take windowed FFTs. No state survives a call, so the
 * measures can be taken in any order; `channels` must be at least 1 because frame counts are
 * divided by it.
 */
#include "SoundMeasure.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace bake {

namespace {

constexpr double kRate = 44100;

// Second-order filter with coefficients already divided by a0. z1 and z2 carry history from sample
// to sample, so each channel needs its own instance, fed in time order.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;
    double step(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        // z1 has to be updated before this line, since it uses the previous z2.
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages, designed for the sample rate.
std::pair<Biquad, Biquad> kWeighting()
{
    // The tangent prewarps the corner frequency so that it lands in the right place after the
    // bilinear transform. K, Q and a0 are reused below for the second stage.
    double K = std::tan(M_PI * 1681.974450955533 / kRate);
    const double Vh = std::pow(10.0, 3.999843853973347 / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
    double Q = 0.7071752369554196;
    double a0 = 1 + K / Q + K * K;
    Biquad shelf{(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
    K = std::tan(M_PI * 38.13547087602444 / kRate);
    Q = 0.5003270373238773;
    a0 = 1 + K / Q + K * K;
    // The numerator sums to zero (1 - 2 + 1), so a constant offset in the signal adds nothing to
    // loudness once the filter settles.
    Biquad high{1, -2, 1, 2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
    return {shelf, high};
}

// Squared K-weighted signal summed over channels, per frame.
std::vector<double> weightedPower(const std::vector<float>& s, int channels, size_t minFrames)
{
    const size_t frames = s.size() / static_cast<size_t>(channels);
    // Padding to minFrames guarantees both loudness measures at least one full block. A 100 ms
    // sound is thus averaged over 400 ms and reads roughly 6 dB lower than the same level
    // sustained.
    std::vector<double> out(std::max(frames, minFrames), 0.0);
    for (int c = 0; c < channels; ++c) {
        // Fresh filters per channel, so that one channel's history does not leak into the next.
        auto [a, b] = kWeighting();
        for (size_t i = 0; i < out.size(); ++i) {
            const double x = i < frames ? s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] : 0.0;
            const double y = b.step(a.step(x));
            out[i] += y * y;
        }
    }
    return out;
}

// Silence maps to -200 instead of the logarithm of zero, which keeps later comparisons and
// subtractions finite.
double lufs(double meanPower) { return meanPower > 0 ? -0.691 + 10 * std::log10(meanPower) : -200; }

// Mean power of 400 ms blocks every `hop` frames.
std::vector<double> blocks(const std::vector<double>& p, size_t hop)
{
    const size_t w = static_cast<size_t>(0.4 * kRate);
    // With running totals, a block's sum is one subtraction, so the cost does not grow with the
    // overlap. A tail too short for a full block is left out, and input under 400 ms gives no
    // blocks.
    std::vector<double> prefix(p.size() + 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i) prefix[i + 1] = prefix[i] + p[i];
    std::vector<double> out;
    for (size_t at = 0; at + w <= p.size(); at += hop) out.push_back((prefix[at + w] - prefix[at]) / double(w));
    return out;
}

// Averages the channels, so material in opposite phase cancels and is missing from pitch, chroma
// and spectrum.
std::vector<double> mono(const std::vector<float>& s, int channels)
{
    const size_t frames = s.size() / static_cast<size_t>(channels);
    std::vector<double> m(frames);
    for (size_t i = 0; i < frames; ++i) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) sum += s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
        m[i] = sum / channels;
    }
    return m;
}

// In-place radix-2 transform without scaling. The size must be a power of two; callers here use
// 8192 and 2048.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Reorders into bit-reversed index order, which the butterflies below rely on. The i < j test
    // swaps each pair once; without it the second swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

} // namespace

double SoundMeasure::momentaryMax(const std::vector<float>& s, int channels)
{
    const auto p = weightedPower(s, channels, static_cast<size_t>(0.4 * kRate));
    // A 441-frame hop slides the window in 10 ms steps, so a short burst is caught close to its
    // loudest alignment.
    const auto b = blocks(p, 441);
    return lufs(b.empty() ? 0 : *std::max_element(b.begin(), b.end()));
}

double SoundMeasure::integrated(const std::vector<float>& s, int channels)
{
    const auto p = weightedPower(s, channels, static_cast<size_t>(0.4 * kRate));
    const auto b = blocks(p, static_cast<size_t>(0.1 * kRate));
    // Averages power, not decibels, over the blocks above the gate; returns 0 when none pass,
    // which lufs turns into -200.
    auto gatedMean = [&](double gate) {
        double sum = 0;
        int n = 0;
        for (double x : b)
            if (lufs(x) > gate) {
                sum += x;
                ++n;
            }
        return n ? sum / n : 0.0;
    };
    // The first pass sets the second gate. With half the blocks at -20 LUFS and half at -50, the
    // first mean is about -23, the gate becomes -33, and the quiet half drops out, giving -20.
    const double relative = lufs(gatedMean(-70)) - 10;
    return lufs(gatedMean(std::max(-70.0, relative)));
}

double SoundMeasure::peak(const std::vector<float>& s)
{
    double p = 0;
    for (float x : s) p = std::max(p, double(std::fabs(x)));
    return p;
}

SoundMeasure::Pitch SoundMeasure::pitch(const std::vector<float>& s, int channels, double from, double span)
{
    const auto m = mono(s, channels);
    const auto a = static_cast<size_t>(from * kRate), n = static_cast<size_t>(span * kRate);
    const size_t maxLag = static_cast<size_t>(kRate / 50); // down to 50 Hz
    const size_t minLag = static_cast<size_t>(kRate / 2000);
    // Each comparison reads up to maxLag (882) frames past the span, so a range too close to the
    // end yields no pitch and zero clarity.
    if (a + n + maxLag > m.size()) return {};
    // Cumulative-mean-normalised difference; the first dip under the threshold is the period.
    std::vector<double> d(maxLag + 1, 0.0);
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = a; i < a + n; ++i) {
            const double x = m[i] - m[i + lag];
            sum += x * x;
        }
        d[lag] = sum;
    }
    std::vector<double> nd(maxLag + 1, 1.0);
    double running = 0;
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        running += d[lag];
        // Dividing by the mean difference so far keeps small lags, where any smooth signal
        // resembles itself, from passing as a period.
        nd[lag] = running > 0 ? d[lag] * double(lag) / running : 1.0;
    }
    size_t best = 0;
    // Taking the first dip, not the deepest, avoids reporting a multiple of the period, which
    // would read an octave or more too low. The inner loop walks down to the bottom of that dip.
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        if (nd[lag] < 0.1) {
            while (lag + 1 <= maxLag && nd[lag + 1] < nd[lag]) ++lag;
            best = lag;
            break;
        }
    if (!best) {
        best = static_cast<size_t>(std::min_element(nd.begin() + static_cast<long>(minLag), nd.end()) - nd.begin());
        // Without a clear dip the lowest point still counts up to 0.5; beyond that hz stays 0 but
        // the clarity is still reported.
        if (nd[best] > 0.5) return {0, 1 - nd[best]};
    }
    // Parabolic refinement around the dip.
    double lag = double(best);
    if (best > minLag && best < maxLag) {
        const double y0 = nd[best - 1], y1 = nd[best], y2 = nd[best + 1];
        const double den = y0 - 2 * y1 + y2;
        // Fits a parabola for a fractional lag: neighbours 0.2 and 0.1 around 0.05 give 0.5 * 0.1
        // / 0.2, a shift of 0.25 towards the lower side.
        if (den > 0) lag += 0.5 * (y0 - y2) / den;
    }
    return {kRate / lag, 1 - nd[best]};
}

std::array<double, 12> SoundMeasure::chroma(const std::vector<float>& s, int channels, double from, double span)
{
    constexpr size_t kSize = 8192;
    const auto m = mono(s, channels);
    std::array<double, 12> out{};
    const auto first = static_cast<size_t>(from * kRate), last = std::min(m.size(), static_cast<size_t>((from + span) * kRate));
    // Windows overlap by three quarters, and one starts only while a quarter window of the range
    // remains; samples past the range count as zero.
    for (size_t at = first; at + kSize / 4 <= last; at += kSize / 4) {
        std::vector<std::complex<double>> buf(kSize);
        for (size_t i = 0; i < kSize; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kSize));
            buf[i] = (at + i < last ? m[at + i] : 0.0) * w;
        }
        fft(buf);
        for (size_t k = 1; k < kSize / 2; ++k) {
            const double f = double(k) * kRate / double(kSize);
            if (f < 55 || f > 2000) continue;
            // Semitone number with A at 440 Hz as 69; 69 % 12 = 9, the slot for A.
            const double key = 69 + 12 * std::log2(f / 440.0);
            const int pc = ((static_cast<int>(std::lround(key)) % 12) + 12) % 12;
            out[static_cast<size_t>(pc)] += std::norm(buf[k]);
        }
    }
    const double total = std::accumulate(out.begin(), out.end(), 0.0);
    // Silence leaves all twelve entries at zero instead of dividing by zero.
    if (total > 0)
        for (double& x : out) x /= total;
    return out;
}

std::vector<double> SoundMeasure::spectrum(const std::vector<float>& s, int channels)
{
    constexpr size_t kSize = 2048;
    constexpr int kBands = 40;
    const auto m = mono(s, channels);
    std::vector<double> window(kSize);
    for (size_t i = 0; i < kSize; ++i) window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(kSize));
    std::vector<size_t> edge(kBands + 1);
    for (int b = 0; b <= kBands; ++b) {
        // Edges are spaced evenly in pitch, each a constant ratio above the last.
        const double f = 50.0 * std::pow(16000.0 / 50.0, double(b) / kBands);
        edge[static_cast<size_t>(b)] = std::max<size_t>(1, static_cast<size_t>(std::lround(f / kRate * double(kSize))));
    }
    std::vector<std::vector<double>> frames;
    std::vector<double> energy;
    for (size_t at = 0; at < m.size(); at += kSize / 2) {
        std::vector<std::complex<double>> buf(kSize);
        double e = 0;
        for (size_t i = 0; i < kSize; ++i) {
            const double x = at + i < m.size() ? m[at + i] : 0.0;
            buf[i] = x * window[i];
            e += x * x;
        }
        fft(buf);
        std::vector<double> f(kBands, 0.0);
        for (int b = 0; b < kBands; ++b) {
            // Low bands are narrower than one FFT bin, so each is given at least one. Bands 1 and
            // 2 both start at bin 3 and share it.
            const size_t lo = edge[static_cast<size_t>(b)], hi = std::max(lo + 1, edge[static_cast<size_t>(b) + 1]);
            for (size_t k = lo; k < hi && k < kSize / 2; ++k) f[static_cast<size_t>(b)] += std::norm(buf[k]);
            f[static_cast<size_t>(b)] /= double(hi - lo);
        }
        frames.push_back(std::move(f));
        energy.push_back(e);
    }
    std::vector<double> bands(kBands, 0.0);
    if (frames.empty()) return bands;
    // Frames within 40 dB of the loudest make up the sound.
    const double loudest = *std::max_element(energy.begin(), energy.end());
    for (size_t i = 0; i < frames.size(); ++i)
        if (energy[i] > loudest * 1e-4)
            for (int b = 0; b < kBands; ++b) bands[static_cast<size_t>(b)] += frames[i][static_cast<size_t>(b)];
    // The floor sits 60 dB under the strongest band, so near-empty bands cannot dominate the
    // shape; the tiny constant keeps the logarithm finite for silence.
    const double floor = *std::max_element(bands.begin(), bands.end()) * 1e-6 + 1e-30;
    for (double& b : bands) b = 10 * std::log10(b + floor);
    const double mean = std::accumulate(bands.begin(), bands.end(), 0.0) / kBands;
    // A change of volume shifts every band by the same number of decibels, so removing the mean
    // leaves only the shape.
    for (double& b : bands) b -= mean;
    return bands;
}

// Cosine of the angle between the two, which equals correlation because spectrum already removed
// the means. Extra entries in the longer one are ignored, and an all-zero input, such as the
// spectrum of silence, scores 0.
double SoundMeasure::similarity(const std::vector<double>& a, const std::vector<double>& b)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

} // namespace bake
