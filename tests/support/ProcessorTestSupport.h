#pragma once

// Helpers every processor test shares: setting and reading parameters the way a host does, and
// a processor prepared the way a host prepares it.

#include "PluginProcessor.h"
#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <memory>

namespace quellion::test
{
/** Sets a parameter to a value in its own units (e.g. focus 0..100), notifying like a host. */
inline void setRaw (QuellionAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** A parameter's current raw value, in its own units. */
inline float raw (const QuellionAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** The state the processor hands its host, and the same handed back. */
inline juce::MemoryBlock saveState (QuellionAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline void restoreState (QuellionAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A processor with a mono (1) or stereo (2) layout, prepared for the given rate and block size. */
inline std::unique_ptr<QuellionAudioProcessor> makePrepared (int channels = 2, double sampleRate = 48000.0, int blockSize = 512)
{
    auto p = std::make_unique<QuellionAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p->setBusesLayout (layout)) << channels << " channel layout refused";
    EXPECT_EQ (p->getTotalNumInputChannels(), channels);
    EXPECT_EQ (p->getTotalNumOutputChannels(), channels);

    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}
} // namespace quellion::test
