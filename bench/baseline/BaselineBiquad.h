#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One second-order section: the coefficients JUCE designs (juce::IIRCoefficients) and the two
    state values of its transposed direct form II.

    The engine steps sixteen of these per sample. Kept here, inline and without the lock that
    juce::IIRFilter takes around every redesign, the per-sample step compiles into the block loop
    of its caller. The arithmetic is exactly juce::IIRFilter::processSingleSampleRaw's, including
    its snap of tiny outputs to zero, so results are bit for bit the same. */
namespace quellion_baseline
{
struct Biquad
{
    juce::IIRCoefficients coefficients;
    float v1 = 0.0f, v2 = 0.0f;

    void setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept { coefficients = newCoefficients; }
    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }

    /** Clears the running state; the coefficients stay. */
    void reset() noexcept { v1 = v2 = 0.0f; }

    bool hasFiniteState() const noexcept { return std::isfinite (v1) && std::isfinite (v2); }

    inline float processSingleSampleRaw (float in) noexcept
    {
        const auto* c = coefficients.coefficients;
        auto out = c[0] * in + v1;

        // Outputs this small are flushed (on the platforms where JUCE flushes them), so a
        // decaying tail never reaches denormal range.
        JUCE_SNAP_TO_ZERO (out);

        v1 = c[1] * in - c[3] * out + v2;
        v2 = c[2] * in - c[4] * out;
        return out;
    }
};
} // namespace quellion_baseline
