#pragma once

// The tests' one way into the processor's engine: its running state and its step functions.
// The processor names this class its friend; nothing outside the tests uses it.
//
//   state (p).focusMap[2].buildup          the engine's state, read or set
//   engine (p).updateMeters (a, b, c, d)    one engine step, run on its own

#include "PluginProcessor.h"
#include "engine/EngineState.h"

#include <array>

class QuellionProcessorTestAccess
{
public:
    using Processor = QuellionAudioProcessor;
    using FocusFollowingResult = Processor::FocusFollowingResult;

    explicit QuellionProcessorTestAccess (Processor& p) : processor (p) {}

    static quellion::engine::EngineState& state (Processor& p) { return *p.engine; }

    void updateStaticFilters() { processor.updateStaticFilters(); }
    void resetFocusMap() { processor.resetFocusMap(); }
    void updateAutoGainTarget() { processor.updateAutoGainTarget(); }
    void recoverFromNonFiniteState() { processor.recoverFromNonFiniteState(); }

    void updateDynamicFilters (float g0, float g1, float g2, float g3, float g4, float f0, float f1, float f2, float f3, float f4)
    {
        processor.updateDynamicFilters (g0, g1, g2, g3, g4, f0, f1, f2, f3, f4);
    }

    void updateFocusMapFromBlock (const std::array<float, 6>& levelSums, const std::array<float, 6>& transientSums, int numSamples)
    {
        processor.updateFocusMapFromBlock (levelSums, transientSums, numSamples);
    }

    FocusFollowingResult updateFocusFollowing (int numSamples, float inputPeak) { return processor.updateFocusFollowing (numSamples, inputPeak); }

    float updateDynamicTargets (const ModeConfig& profile, float shapedFocus, float following, int numSamples)
    {
        return processor.updateDynamicTargets (profile, shapedFocus, following, numSamples);
    }

    void updateAutoGain (float inputRms, float filteredRms, float inputPeak, float filteredPeak, int numSamples)
    {
        processor.updateAutoGain (inputRms, filteredRms, inputPeak, filteredPeak, numSamples);
    }

    void updateFocusGuide (float focusNeed, float inputPeak, int numSamples) { processor.updateFocusGuide (focusNeed, inputPeak, numSamples); }
    void updateMeters (float inputLeft, float inputRight, float outputLeft, float outputRight) { processor.updateMeters (inputLeft, inputRight, outputLeft, outputRight); }

private:
    Processor& processor;
};

namespace quellion::test
{
/** A processor's engine steps, for tests: engine (p).updateMeters (...). */
inline QuellionProcessorTestAccess engine (QuellionAudioProcessor& p) { return QuellionProcessorTestAccess { p }; }

/** A processor's engine state, for tests: state (p).focusMap. */
inline quellion::engine::EngineState& state (QuellionAudioProcessor& p) { return QuellionProcessorTestAccess::state (p); }

/** Read-only use from tests that hold a const processor. */
inline const quellion::engine::EngineState& state (const QuellionAudioProcessor& p)
{
    return QuellionProcessorTestAccess::state (const_cast<QuellionAudioProcessor&> (p));
}
} // namespace quellion::test
