#pragma once

// Runs a whole piece of material through a freshly prepared processor, block by block as a host
// would, and records what the five dynamic bands did along the way.

#include "PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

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

/** Gain (dB) and centre frequency (Hz) of one dynamic band over the blocks of a render. */
struct BandTrace
{
    double gainSum = 0.0, freqSum = 0.0;
    float gainMin = std::numeric_limits<float>::max(), gainMax = std::numeric_limits<float>::lowest();
    float freqMin = std::numeric_limits<float>::max(), freqMax = std::numeric_limits<float>::lowest();
    float gainEnd = 0.0f, freqEnd = 0.0f;
    int blocks = 0;

    void add (float gainDb, float frequency)
    {
        gainSum += gainDb;
        freqSum += frequency;
        gainMin = std::min (gainMin, gainDb);
        gainMax = std::max (gainMax, gainDb);
        freqMin = std::min (freqMin, frequency);
        freqMax = std::max (freqMax, frequency);
        gainEnd = gainDb;
        freqEnd = frequency;
        ++blocks;
    }

    float gainMean() const { return blocks > 0 ? (float) (gainSum / blocks) : 0.0f; }
    float freqMean() const { return blocks > 0 ? (float) (freqSum / blocks) : 0.0f; }

    /** The gain furthest from 0 dB. */
    float gainExtreme() const { return std::abs (gainMin) > std::abs (gainMax) ? gainMin : gainMax; }
};

struct RenderResult
{
    juce::AudioBuffer<float> output;
    std::array<BandTrace, 5> bands; // dynamic band index: 320, 2600, 4200, 520, 920 Hz
    std::vector<std::array<float, 5>> gainsEachSecond; // snapshot at the end of every whole second
    std::array<FocusMapBand, 6> meanFocusMap {};        // analysis bands, mean over the traced blocks
    float guideLow = 0.0f, guideHigh = 0.0f, guideAmount = 0.0f, followedFocusPercent = 0.0f;
};

inline void setParameterValue (QuellionAudioProcessor& p, const char* id, float value)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Renders input through a new processor with the given settings. Bands are traced from
    `traceFrom` seconds on, so the first moments of settling can be left out of the figures. */
inline RenderResult render (const juce::AudioBuffer<float>& input, double sampleRate, const RenderSettings& settings, double traceFrom = 0.0)
{
    QuellionAudioProcessor p;
    const auto channels = input.getNumChannels();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    p.setBusesLayout (layout);

    setParameterValue (p, ParamIDs::mode, (float) settings.mode);
    setParameterValue (p, ParamIDs::focus, settings.focus);
    setParameterValue (p, ParamIDs::autoGain, settings.autoGain ? 1.0f : 0.0f);
    setParameterValue (p, ParamIDs::focusFollowing, settings.focusFollowing ? 1.0f : 0.0f);

    p.setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
    p.prepareToPlay (sampleRate, settings.blockSize);

    RenderResult result;
    result.output.makeCopyOf (input);
    juce::MidiBuffer midi;
    const auto total = input.getNumSamples();
    const auto traceStart = (int) (traceFrom * sampleRate);

    for (int start = 0; start < total; start += settings.blockSize)
    {
        const auto n = std::min (settings.blockSize, total - start);
        juce::AudioBuffer<float> block (result.output.getArrayOfWritePointers(), channels, start, n);
        p.processBlock (block, midi);

        const auto trace = p.getEngineTrace();

        if (start >= traceStart)
        {
            for (size_t k = 0; k < 5; ++k)
                result.bands[k].add (trace.dynamicGainsDb[k], trace.dynamicFrequencies[k]);
            for (size_t b = 0; b < 6; ++b)
            {
                result.meanFocusMap[b].level += trace.focusMap[b].level;
                result.meanFocusMap[b].transient += trace.focusMap[b].transient;
                result.meanFocusMap[b].buildup += trace.focusMap[b].buildup;
            }
        }

        const auto secondsBefore = (int) (start / sampleRate), secondsAfter = (int) ((start + n) / sampleRate);
        if (secondsAfter > secondsBefore)
            result.gainsEachSecond.push_back (trace.dynamicGainsDb);
    }

    if (const auto blocks = result.bands[0].blocks; blocks > 0)
        for (auto& band : result.meanFocusMap)
        {
            band.level /= (float) blocks;
            band.transient /= (float) blocks;
            band.buildup /= (float) blocks;
        }

    result.guideLow = p.guideLow.load();
    result.guideHigh = p.guideHigh.load();
    result.guideAmount = p.guideAmount.load();
    result.followedFocusPercent = p.followedFocusPercent.load();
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
