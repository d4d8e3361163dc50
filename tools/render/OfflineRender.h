#pragma once

// The processor driven offline the way a host bounces a track: a layout to match the material,
// a saved state and then explicit settings applied like host automation, prepared for the rate
// and block size, then fed block after block. Header-only, so the material tests can use it
// without linking the renderer.

#include "PluginProcessor.h"
#include "engine/BandTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quellion::render
{
/** Settings given explicitly; each one left empty keeps what the saved state (or the default) says. */
struct ParameterOverrides
{
    std::optional<float> focus;       // 0..100
    std::optional<int> mode;          // 0 Soft, 1 Balanced, 2 Strong
    std::optional<float> inputGainDb; // -24..24
    std::optional<bool> autoGain;
    std::optional<bool> focusGuide;
    std::optional<bool> focusFollowing;
    std::optional<bool> delta; // the output: only what the processing changes
};

inline void setParameter (QuellionAudioProcessor& processor, const char* id, float value)
{
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline void applyOverrides (QuellionAudioProcessor& processor, const ParameterOverrides& overrides)
{
    if (overrides.focus)
        setParameter (processor, ParamIDs::focus, *overrides.focus);
    if (overrides.mode)
        setParameter (processor, ParamIDs::mode, (float) *overrides.mode);
    if (overrides.inputGainDb)
        setParameter (processor, ParamIDs::inputGain, *overrides.inputGainDb);
    if (overrides.autoGain)
        setParameter (processor, ParamIDs::autoGain, *overrides.autoGain ? 1.0f : 0.0f);
    if (overrides.focusGuide)
        setParameter (processor, ParamIDs::focusGuide, *overrides.focusGuide ? 1.0f : 0.0f);
    if (overrides.focusFollowing)
        setParameter (processor, ParamIDs::focusFollowing, *overrides.focusFollowing ? 1.0f : 0.0f);
    if (overrides.delta)
        setParameter (processor, ParamIDs::outputMode, *overrides.delta ? 1.0f : 0.0f);
}

/** A processor for mono (1) or stereo (2) material: the state (if any) restored, the overrides
    applied, prepared for the rate and block size. */
inline std::unique_ptr<QuellionAudioProcessor> makeProcessor (int channels, double sampleRate, int blockSize, const std::vector<std::uint8_t>* state,
                                                              const ParameterOverrides& overrides)
{
    auto processor = std::make_unique<QuellionAudioProcessor>();

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor->setBusesLayout (layout))
        return nullptr;

    if (state != nullptr && ! state->empty())
        processor->setStateInformation (state->data(), (int) state->size());
    applyOverrides (*processor, overrides);

    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** What the engine did in one block: its control state and every published readout. */
struct BlockTrace
{
    std::int64_t startFrame = 0;
    int frames = 0;
    QuellionAudioProcessor::EngineTrace engine;
    float focusPercent = 0.0f; // the dial as set
    float guideLow = 0.0f, guideHigh = 0.0f, guideAmount = 0.0f;
    float followedFocusPercent = 0.0f;
    float inputLevelLeft = 0.0f, inputLevelRight = 0.0f, outputLevelLeft = 0.0f, outputLevelRight = 0.0f;
};

/** Read after processBlock, on the thread that called it. */
inline BlockTrace traceBlock (const QuellionAudioProcessor& processor, std::int64_t startFrame, int frames)
{
    BlockTrace trace;
    trace.startFrame = startFrame;
    trace.frames = frames;
    trace.engine = processor.getEngineTrace();
    trace.focusPercent = processor.parameters.getRawParameterValue (ParamIDs::focus)->load();
    trace.guideLow = processor.guideLow.load();
    trace.guideHigh = processor.guideHigh.load();
    trace.guideAmount = processor.guideAmount.load();
    trace.followedFocusPercent = processor.followedFocusPercent.load();
    trace.inputLevelLeft = processor.inputLevelLeft.load();
    trace.inputLevelRight = processor.inputLevelRight.load();
    trace.outputLevelLeft = processor.outputLevelLeft.load();
    trace.outputLevelRight = processor.outputLevelRight.load();
    return trace;
}

/** Gain (dB) and centre frequency (Hz) of one dynamic band over the blocks of a render. */
struct BandStatistics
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
    float gainExtreme() const { return blocks == 0 ? 0.0f : (std::abs (gainMin) > std::abs (gainMax) ? gainMin : gainMax); }
};

/** In dynamic band index order, as the engine keeps them (engine/BandTables.h). */
using BandSet = std::array<BandStatistics, bands::dynamicCount>;

inline void addToBands (BandSet& set, const BlockTrace& trace)
{
    for (size_t k = 0; k < set.size(); ++k)
        set[k].add (trace.engine.dynamicGainsDb[k], trace.engine.dynamicFrequencies[k]);
}
} // namespace quellion::render
