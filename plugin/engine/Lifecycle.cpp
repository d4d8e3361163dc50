// The engine's lifecycle: preparing for a sample rate, resetting the running state, and what
// it shows of itself between blocks.

#include "PluginProcessor.h"
#include "EngineMath.h"

using namespace quellion;
using quellion::engine::EngineState;

void QuellionAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    auto& e = *engine;
    e.currentSampleRate = sampleRate;
    e.prepareEnvelopes (sampleRate);

    // Room for the dry signal of the blocks the host announced, and of at least 4096 frames, as
    // some hosts send more than they announce; a longer block is heard in parts (SampleLoops.cpp).
    e.dry.setSize (2, std::max (maximumExpectedSamplesPerBlock, 4096), false, true, true);
    e.deltaMix.reset (static_cast<int> (std::floor (0.02 * sampleRate)));
    e.deltaMix.setCurrentAndTargetValue (getCurrentOutputMode() == OutputMode::Delta ? 1.0f : 0.0f);

    e.inputGainSmoother.reset (static_cast<int> (std::floor (0.02 * sampleRate)));
    e.autoGainSmoother.reset (static_cast<int> (std::floor (0.08 * sampleRate)));

    e.inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (raw.inputGain->load()));
    e.autoGainSmoother.setCurrentAndTargetValue (1.0f);

    e.dynamicGainsDb.fill (0.0f);
    e.autoGainDb = 0.0f;
    e.dynamicFrequencies = bands::baseFrequencies;
    resetFocusMap();

    updateStaticFilters();

    const auto& base = bands::baseFrequencies;
    updateDynamicFilters (0.0f, 0.0f, 0.0f, 0.0f, 0.0f, base[0], base[1], base[2], base[3], base[4]);

    reset();
}

void QuellionAudioProcessor::releaseResources() {}

void QuellionAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Left alone, the chains would resume with a few milliseconds of the audio from before the
    // bypass, however long ago that was and however loud.
    engine->clearChainState();
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void QuellionAudioProcessor::reset()
{
    auto& e = *engine;

    inputLevelLeft.exchange (0.0f);
    inputLevelRight.exchange (0.0f);
    outputLevelLeft.exchange (0.0f);
    outputLevelRight.exchange (0.0f);
    guideLow.exchange (0.15f);
    guideHigh.exchange (0.7f);
    guideAmount.exchange (0.0f);

    const auto f = readFocusFraction();

    e.guideCentre = 0.0f;
    e.guideQuietTime = 10.0f;

    e.followedFocus = f;
    e.lastFocusValue = f;
    e.anchorFocus = f;
    e.anchorGuideCentre = (guideLow.load() + guideHigh.load()) / 2.0f;
    e.mixDensity = 0.0f;

    e.dynamicGainsDb.fill (0.0f);
    e.autoGainDb = 0.0f;

    followedFocusPercent.exchange (100.0f * e.followedFocus);

    e.dynamicFrequencies = bands::baseFrequencies;
    resetFocusMap();
}

QuellionAudioProcessor::EngineTrace QuellionAudioProcessor::getEngineTrace() const noexcept
{
    const auto& e = *engine;
    return { e.dynamicGainsDb, e.dynamicFrequencies, e.autoGainDb, e.followedFocus, e.focusMap };
}
