#pragma once

// True peak: the highest level of the signal between its samples, found by oversampling with an
// interpolating filter (4x below 96 kHz, 2x below 192 kHz, as BS.1770 asks for), never less than
// the highest sample.
//
// Most of a long file cannot raise the maximum found so far: an interpolated value is at most
// the filter's largest absolute phase sum times the largest input in its window. Blocks, and
// stretches of 32 samples within the others, that cannot are skipped without changing the
// result, which keeps the meter cheaper than the engine it measures.

#include <array>
#include <cstddef>
#include <vector>

namespace quellion::render
{
class TruePeakMeter
{
public:
    /** Taps per polyphase branch. */
    static constexpr int tapsPerPhase = 12;

    TruePeakMeter (int channels, double sampleRate);

    void add (const float* interleaved, std::size_t frames);

    /** The highest true peak over all channels, linear (1 = full scale). */
    float peak() const noexcept { return highest; }

    /** The same in dBTP; minus infinity for silence. */
    double peakDb() const;

    int oversampling() const noexcept { return phases; }

    /** The largest absolute sum of one branch's taps: how far one interpolated value can exceed
        the largest input it is made from. */
    float overshootBound() const noexcept { return bound; }

private:
    void interpolate (const float* samples, std::size_t count);

    int channels;
    int phases;
    std::vector<std::array<float, 4>> taps; // [tap][phase], newest sample first
    float bound = 1.0f;
    float highest = 0.0f;
    std::vector<float> history;   // per channel: the last tapsPerPhase - 1 samples, oldest first
    std::vector<float> scratch;   // history and one block of one channel, contiguous
};
} // namespace quellion::render
