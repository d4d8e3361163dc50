/*
 * TruePeakMeter builds a polyphase interpolating filter when it is constructed, then add() takes
 * interleaved blocks one channel at a time. Each channel's saved history and its new block are
 * laid out together in one scratch buffer. The plain sample peaks update the running maximum, and
 * interpolate() runs only when the window could still push that maximum higher. Each channel's
 * last samples are stored after every block, so the filter runs on across calls without a gap.
 */
#include "TruePeak.h"

#include "ExactlyEqual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellion::render
{
namespace
{
// Sums the power series of I0, where each term is the previous one times (x/2k)². It stops once a
// term falls below 1e-12 of the sum, or after 49 terms. At x = 0 no term is added and the result
// is 1.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1.0e-12 * sum)
            break;
    }
    return sum;
}

// For example, 44100 gives 4 phases, 96000 gives 2, and 192000 gives 1. With 1 phase, add() tracks
// only the sample peaks.
int oversamplingFor (double sampleRate)
{
    if (sampleRate < 96000.0)
        return 4;
    if (sampleRate < 192000.0)
        return 2;
    return 1;
}
} // namespace

TruePeakMeter::TruePeakMeter (int channelCount, double sampleRate)
    : channels (std::max (1, channelCount)), phases (oversamplingFor (sampleRate)), taps ((size_t) tapsPerPhase),
      history ((size_t) channels * (tapsPerPhase - 1), 0.0f)
{
    // A Kaiser-windowed sinc at the original Nyquist frequency, cut into one branch per phase.
    const auto length = tapsPerPhase * phases;
    // With an even length such as 48, the centre (23.5) falls between two taps.
    const auto centre = (length - 1) * 0.5;
    constexpr double beta = 5.0;
    std::vector<double> prototype ((size_t) length);
    for (int n = 0; n < length; ++n)
    {
        const auto t = (n - centre) / phases;
        const auto sinc = exactlyEqual (t, 0.0) ? 1.0 : std::sin (M_PI * t) / (M_PI * t);
        // r stays strictly inside (-1, 1), so the window never reaches zero at the ends; the
        // max(0, …) only guards against rounding.
        const auto r = (n - centre) / (centre + 0.5);
        prototype[(size_t) n] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
    }

    // Each branch passes a constant unchanged, so a steady level reads as itself.
    bound = 0.0f;
    for (auto& tap : taps)
        tap.fill (0.0f);
    for (int p = 0; p < phases; ++p)
    {
        double sum = 0.0, absoluteSum = 0.0;
        for (int k = 0; k < tapsPerPhase; ++k)
            sum += prototype[(size_t) (p + phases * k)];
        for (int k = 0; k < tapsPerPhase; ++k)
        {
            const auto h = prototype[(size_t) (p + phases * k)] / sum;
            taps[(size_t) k][(size_t) p] = (float) h;
            absoluteSum += std::abs (h);
        }
        // A little headroom over the float sums, so the skip test stays on the safe side.
        bound = std::max (bound, (float) (absoluteSum * 1.0001));
    }
}

void TruePeakMeter::add (const float* interleaved, std::size_t frames)
{
    constexpr auto kept = (std::size_t) tapsPerPhase - 1;
    // The scratch buffer holds the 11 history samples first and the block after them.
    scratch.resize (kept + frames);

    for (int c = 0; c < channels; ++c)
    {
        auto* channelHistory = history.data() + (size_t) c * kept;
        std::copy_n (channelHistory, kept, scratch.data());

        float blockPeak = 0.0f, windowPeak = 0.0f;
        for (std::size_t i = 0; i < frames; ++i)
        {
            const auto x = interleaved[i * (size_t) channels + (size_t) c];
            scratch[kept + i] = x;
            const auto magnitude = std::abs (x);
            blockPeak = magnitude > blockPeak ? magnitude : blockPeak;
        }
        // The first outputs of the block reach back into the history, so the history counts toward
        // the window peak.
        for (std::size_t i = 0; i < kept; ++i)
            windowPeak = std::max (windowPeak, std::abs (scratch[i]));
        windowPeak = std::max (windowPeak, blockPeak);

        highest = std::max (highest, blockPeak);
        // A block is skipped when windowPeak * bound ≤ highest, because no interpolated value in
        // it could raise the maximum.
        if (phases > 1 && windowPeak * bound > highest)
            interpolate (scratch.data(), frames);

        // Keeps the last 11 samples of the history and block together, which still works when
        // frames < kept.
        std::copy_n (scratch.data() + frames, kept, channelHistory);
    }
}

void TruePeakMeter::interpolate (const float* samples, std::size_t count)
{
    constexpr auto kept = (std::size_t) tapsPerPhase - 1;

    // In stretches: one whose inputs (with the history they reach back into) cannot make a value
    // above the highest so far is skipped, as whole blocks are in add().
    constexpr std::size_t stretch = 32;

    for (std::size_t start = 0; start < count; start += stretch)
    {
        const auto end = std::min (count, start + stretch);

        float inputPeak = 0.0f;
        // Output i reads samples[i … i + kept], so this range covers every input of the stretch.
        for (std::size_t j = start; j < end + kept; ++j)
            inputPeak = std::max (inputPeak, std::abs (samples[j]));

        if (inputPeak * bound <= highest)
            continue;

        float peaks[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

        for (std::size_t i = start; i < end; ++i)
        {
            const auto* newest = samples + kept + i;
            float sum[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const auto x = newest[-k];
                const auto& h = taps[(size_t) k];
                // Phase columns beyond `phases` were filled with zero, so their sums stay 0 and
                // add nothing.
                for (int p = 0; p < 4; ++p)
                    sum[p] += h[(size_t) p] * x;
            }
            for (int p = 0; p < 4; ++p)
            {
                const auto magnitude = std::abs (sum[p]);
                peaks[p] = magnitude > peaks[p] ? magnitude : peaks[p];
            }
        }

        for (const auto p : peaks)
            highest = std::max (highest, p);
    }
}

double TruePeakMeter::peakDb() const
{
    return highest > 0.0f ? 20.0 * std::log10 ((double) highest) : -std::numeric_limits<double>::infinity();
}
} // namespace quellion::render
