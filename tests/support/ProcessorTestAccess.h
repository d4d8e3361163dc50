#pragma once

// The tests' one way into the processor's engine: its private state and step functions. The
// processor names this class its friend; nothing outside the tests uses it.

#include "PluginProcessor.h"

#include <array>

class QuellionProcessorTestAccess
{
public:
    using Processor = QuellionAudioProcessor;
    using FocusFollowingResult = Processor::FocusFollowingResult;

    explicit QuellionProcessorTestAccess (Processor& p) : processor (p) {}

    Processor& processor;

    decltype (Processor::analysisFilters)& analysisFilters { processor.analysisFilters };
    decltype (Processor::fastEnvelopes)& fastEnvelopes { processor.fastEnvelopes };
    decltype (Processor::slowEnvelopes)& slowEnvelopes { processor.slowEnvelopes };
    decltype (Processor::focusMap)& focusMap { processor.focusMap };
    decltype (Processor::dynamicFilters)& dynamicFilters { processor.dynamicFilters };
    decltype (Processor::inputGainSmoother)& inputGainSmoother { processor.inputGainSmoother };
    decltype (Processor::autoGainSmoother)& autoGainSmoother { processor.autoGainSmoother };
    double& currentSampleRate { processor.currentSampleRate };
    decltype (Processor::dynamicGainsDb)& dynamicGainsDb { processor.dynamicGainsDb };
    float& autoGainDb { processor.autoGainDb };
    decltype (Processor::dynamicFrequencies)& dynamicFrequencies { processor.dynamicFrequencies };
    float& guideCentre { processor.guideCentre };
    float& guideQuietTime { processor.guideQuietTime };
    float& followedFocus { processor.followedFocus };
    float& lastFocusValue { processor.lastFocusValue };
    float& anchorFocus { processor.anchorFocus };
    float& anchorGuideCentre { processor.anchorGuideCentre };
    float& mixDensity { processor.mixDensity };
    bool& wideAnalysisLanes { processor.wideAnalysisLanes };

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

    template <typename Smoother> static void setSmootherTarget (Smoother& smoother, float target) { Processor::setSmootherTarget (smoother, target); }
};

namespace quellion_test
{
/** The engine of a processor, for tests: engine (p).focusMap, engine (p).updateMeters (...). */
inline QuellionProcessorTestAccess engine (QuellionAudioProcessor& p) { return QuellionProcessorTestAccess { p }; }

/** Read-only use from tests that hold a const processor. */
inline QuellionProcessorTestAccess engine (const QuellionAudioProcessor& p) { return QuellionProcessorTestAccess { const_cast<QuellionAudioProcessor&> (p) }; }
} // namespace quellion_test
