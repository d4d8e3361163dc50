#pragma once

// A processor prepared the way a host prepares it, and the checks every realtime test shares.

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace quellion::test
{
/** Every published readout is finite and inside its documented range. */
inline testing::AssertionResult readoutsInRange (const QuellionAudioProcessor& p)
{
    struct Readout
    {
        const char* name;
        float value;
        float low, high;
    };

    const Readout readouts[] = {
        { "inputLevelLeft", p.inputLevelLeft.load(), 0.0f, 1.0f },
        { "inputLevelRight", p.inputLevelRight.load(), 0.0f, 1.0f },
        { "outputLevelLeft", p.outputLevelLeft.load(), 0.0f, 1.0f },
        { "outputLevelRight", p.outputLevelRight.load(), 0.0f, 1.0f },
        { "guideLow", p.guideLow.load(), 0.0f, 1.0f },
        { "guideHigh", p.guideHigh.load(), 0.0f, 1.0f },
        { "guideAmount", p.guideAmount.load(), 0.0f, 1.0f },
        { "followedFocusPercent", p.followedFocusPercent.load(), 0.0f, 100.0f },
    };

    for (const auto& r : readouts)
        if (! std::isfinite (r.value) || r.value < r.low || r.value > r.high)
            return testing::AssertionFailure() << r.name << " = " << r.value << ", outside " << r.low << ".." << r.high;

    return testing::AssertionSuccess();
}

/** Index of the first non-finite sample in the first `samples` frames, or -1. */
inline int firstNonFinite (const juce::AudioBuffer<float>& buffer, int samples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < samples; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return i;
    return -1;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int start, int samples)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + samples; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    return std::sqrt (sum / std::max (1, buffer.getNumChannels() * samples));
}

inline double toDb (double linear) { return 20.0 * std::log10 (std::max (linear, 1.0e-12)); }
} // namespace quellion::test
