#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One second-order section: the coefficients JUCE designs (juce::IIRCoefficients) and the two
    state values of its transposed direct form II.

    The engine holds its sixteen filters as these plain structs, without the lock that
    juce::IIRFilter takes around every redesign. Its sample loops step them as vector lanes
    (Lanes.h), copying the state in before a block and back after it; this scalar step is the
    same arithmetic, exactly juce::IIRFilter::processSingleSampleRaw's including its snap of tiny
    outputs to zero, so results are bit for bit the same either way. */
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
