// What the engine does when numbers go wrong: a filter pass that overflowed on huge input, and
// block-rate state that went non-finite. Either way the engine carries on; nothing is left
// broken for the next block.

#include "PluginProcessor.h"
#include "EngineMath.h"

using quellion::engine::finiteOrZero;

void QuellionAudioProcessor::recoverFromNonFiniteState()
{
    auto& e = *engine;
    e.clearFilterState();

    e.inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (raw.inputGain->load()));
    e.autoGainSmoother.setCurrentAndTargetValue (1.0f);

    reset();

    updateDynamicFilters (e.dynamicGainsDb[0], e.dynamicGainsDb[1], e.dynamicGainsDb[2], e.dynamicGainsDb[3], e.dynamicGainsDb[4],
                          e.dynamicFrequencies[0], e.dynamicFrequencies[1], e.dynamicFrequencies[2], e.dynamicFrequencies[3],
                          e.dynamicFrequencies[4]);
}

void QuellionAudioProcessor::recoverOverflowedChannel (float* data, int numSamples, int channel, float& peak)
{
    peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        data[i] = finiteOrZero (data[i]);
        peak = std::max (peak, std::abs (data[i]));
    }

    engine->clearNonFiniteChainState (static_cast<std::size_t> (channel));
}

void QuellionAudioProcessor::silenceAfterNonFiniteBlock (juce::AudioBuffer<float>& buffer, int processed, int numSamples)
{
    for (int c = 0; c < processed; ++c)
        buffer.clear (c, 0, numSamples);

    recoverFromNonFiniteState();

    // The block still counts as processed: the readouts are live, showing silence.
    readoutSerial.fetch_add (1);
    updateMeters (0.0f, 0.0f, 0.0f, 0.0f);
}
