#pragma once

// Runs a whole piece of material, held in memory, through a freshly prepared processor, block by
// block as a host would, and records what the five dynamic bands did along the way.

#include "OfflineRender.h"

#include <algorithm>
#include <cmath>

namespace quellion::demo
{
struct RenderSettings
{
    int mode = 1;         // 0 Soft, 1 Balanced, 2 Strong
    float focus = 25.0f;  // 0..100
    bool autoGain = true;
    bool focusFollowing = true;
    int blockSize = 512;
};

using BandTrace = render::BandStatistics;

struct RenderResult
{
    juce::AudioBuffer<float> output;
    render::BandSet bands; // dynamic band index: 320, 2600, 4200, 520, 920 Hz
    float guideLow = 0.0f, guideHigh = 0.0f, guideAmount = 0.0f, followedFocusPercent = 0.0f;
};

/** Renders input through a new processor with the given settings. Bands are traced from
    `traceFrom` seconds on, so the first moments of settling can be left out of the figures. */
inline RenderResult render (const juce::AudioBuffer<float>& input, double sampleRate, const RenderSettings& settings, double traceFrom = 0.0)
{
    render::ParameterOverrides overrides;
    overrides.mode = settings.mode;
    overrides.focus = settings.focus;
    overrides.autoGain = settings.autoGain;
    overrides.focusFollowing = settings.focusFollowing;

    const auto channels = input.getNumChannels();
    const auto processor = render::makeProcessor (channels, sampleRate, settings.blockSize, nullptr, overrides);

    RenderResult result;
    result.output.makeCopyOf (input);
    juce::MidiBuffer midi;
    const auto total = input.getNumSamples();
    const auto traceStart = (int) (traceFrom * sampleRate);

    for (int start = 0; start < total; start += settings.blockSize)
    {
        const auto n = std::min (settings.blockSize, total - start);
        juce::AudioBuffer<float> block (result.output.getArrayOfWritePointers(), channels, start, n);
        processor->processBlock (block, midi);

        if (start >= traceStart)
            render::addToBands (result.bands, render::traceBlock (*processor, start, n));
    }

    result.guideLow = processor->guideLow.load();
    result.guideHigh = processor->guideHigh.load();
    result.guideAmount = processor->guideAmount.load();
    result.followedFocusPercent = processor->followedFocusPercent.load();
    return result;
}

inline double rmsDb (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
    const auto r = std::sqrt (sum / std::max (1, buffer.getNumChannels() * length));
    return 20.0 * std::log10 (std::max (r, 1.0e-10));
}

inline double peakDb (const juce::AudioBuffer<float>& buffer)
{
    return 20.0 * std::log10 (std::max ((double) buffer.getMagnitude (0, buffer.getNumSamples()), 1.0e-10));
}
} // namespace quellion::demo
