#pragma once

// The focus engine's running state: everything the processing thread keeps from one block to
// the next. The processor owns one and reaches it only from prepareToPlay, reset and
// processBlock; tests read it through the same type. Filters and envelopes live in the lane
// layouts the sample loops run on; the scalar records below are copies of them, for reading.

#include "AnalysisLanes.h"
#include "BandTables.h"
#include "ChainLanes.h"
#include "EngineTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace quellion::engine
{
using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** One envelope follower: its value and the one-pole coefficients for rising and falling input. */
struct EnvelopeFollower
{
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
};

/** One second-order section: its coefficients as juce::IIRCoefficients holds them and the two
    state values of its transposed direct form II. */
struct Biquad
{
    juce::IIRCoefficients coefficients;
    float v1 = 0.0f, v2 = 0.0f;

    const juce::IIRCoefficients& getCoefficients() const noexcept { return coefficients; }
    bool hasFiniteState() const noexcept { return std::isfinite (v1) && std::isfinite (v2); }
};

struct EngineState
{
    //==============================================================================
    // The audio path.
    lanes::AnalysisLanes analysis;
    lanes::ChainLanes chains;
    std::array<FocusMapBand, bands::analysisCount> focusMap {};
    LinearSmoother inputGainSmoother { 0.0f };
    LinearSmoother autoGainSmoother { 0.0f };
    double currentSampleRate = 44100.0;

    // Delta listening: the share of the dry signal taken out of the output, 0 while the
    // processed signal is heard and 1 while only the difference is, ramped so that switching
    // never clicks; and the block's dry signal, kept only while the difference is heard. The
    // dry buffer is sized in prepareToPlay, never on the audio thread.
    LinearSmoother deltaMix { 0.0f };
    juce::AudioBuffer<float> dry;

    // Whether the analysis runs eight lanes wide (AVX) on this processor; both widths give the
    // same results, bit for bit.
    bool wideAnalysisLanes = lanes::avxLanesAvailable();

    //==============================================================================
    // Block-rate control. Per-band arrays are in dynamic band index order (BandTables.h).
    std::array<float, bands::dynamicCount> dynamicGainsDb { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float autoGainDb = 0.0f;
    std::array<float, bands::dynamicCount> dynamicFrequencies = bands::baseFrequencies;
    float guideCentre = 0.0f;
    float guideQuietTime = 10.0f;
    float followedFocus = 0.25f;
    float lastFocusValue = 0.25f;
    float anchorFocus = 0.25f;
    float anchorGuideCentre = 0.5f;
    float mixDensity = 0.0f;

    //==============================================================================
    // Values the block-rate control computes from its inputs, kept with those inputs: an input
    // that is bitwise the same gives bitwise the same value, so the work is skipped.
    struct BlockFractions
    {
        int numSamples = -1;
        double sampleRate = 0.0;
        std::array<float, 2> followingKeep {}; // focus following off, on
        float densityStep = 0.0f;
        float autoGainStep = 0.0f;
        float guideRise = 0.0f, guideFall = 0.0f, guideOn = 0.0f, guideOff = 0.0f;
    };

    struct CachedValue
    {
        float input = 0.0f, value = 0.0f;
        bool valid = false;
    };

    struct CachedDesign
    {
        float gainDb = 0.0f, gainFactor = 0.0f;
        double designFrequency = 0.0, sampleRate = 0.0;
        bool gainValid = false, designValid = false;
    };

    BlockFractions fractions;
    CachedValue inputGainFactor, autoGainFactor, shapedFocusFactor;
    std::array<CachedDesign, bands::dynamicCount> designCache {};

    //==============================================================================
    // The filters and envelopes read as records: copies, in band order. The dynamic filters are
    // band-major: band 0 left, band 0 right, band 1 left, ...
    Biquad analysisFilter (std::size_t band) const noexcept;
    std::array<Biquad, bands::analysisCount> analysisFilters() const noexcept;
    Biquad dynamicFilter (std::size_t band, std::size_t channel) const noexcept;
    std::array<Biquad, 2 * bands::dynamicCount> dynamicFilters() const noexcept;
    std::array<EnvelopeFollower, bands::analysisCount> fastEnvelopes() const noexcept;
    std::array<EnvelopeFollower, bands::analysisCount> slowEnvelopes() const noexcept;

    /** Sets every envelope's coefficients for a sample rate and clears its value. */
    void prepareEnvelopes (double sampleRate) noexcept;

    /** Clears the running state of every filter and envelope; coefficients stay. */
    void clearFilterState() noexcept;

    /** Clears the running state of both channels' dynamic filters only. */
    void clearChainState() noexcept;

    /** Clears the state of those of one channel's dynamic filters whose state is not finite. */
    void clearNonFiniteChainState (std::size_t channel) noexcept;
};

/** Sets a smoother's target unless it is the same target within one float epsilon (relative)
    or the smallest normal float (absolute), so a running ramp is left alone. Framework versions
    differ in how they compare a new target with the current one; this decides it the same way
    on all of them. */
void setSmootherTarget (LinearSmoother& smoother, float newTarget) noexcept;
} // namespace quellion::engine
