#pragma once

// The material the audio benchmarks play: the dense demo mix with the sparse bright layer on top,
// so that every band and both kinds of dynamic filter have work to do.

#include "DemoMaterial.h"

namespace quellion::bench
{
inline juce::AudioBuffer<float> makeMaterial (double sampleRate, double seconds)
{
    auto mix = quellion::demo::makeDenseMix (sampleRate, seconds);
    const auto bright = quellion::demo::makeSparseBright (sampleRate, seconds);
    for (int c = 0; c < 2; ++c)
        mix.addFrom (c, 0, bright, c, 0, mix.getNumSamples(), 0.5f);
    return mix;
}
} // namespace quellion::bench
