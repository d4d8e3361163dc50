#pragma once

#include "engine/AnalysisLanes.h"
#include "engine/Biquad.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Host-visible parameter IDs, in the order the host sees them. */
namespace ParamIDs
{
inline constexpr const char* focus = "focus";
inline constexpr const char* mode = "mode";
inline constexpr const char* outputMode = "outputMode";
inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* autoGain = "autoGain";
inline constexpr const char* ecoMode = "ecoMode";
inline constexpr const char* focusGuide = "focusGuide";
inline constexpr const char* focusFollowing = "focusFollowing";
} // namespace ParamIDs

/** One-pole envelope follower state: separate coefficients for rising and falling input. */
struct EnvelopeFollower
{
    float envelope = 0.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
};

/** The engine's per-band picture of the last processed block. */
struct FocusMapBand
{
    float level = 0.0f;
    float transient = 0.0f;
    float buildup = 0.0f;
};

/** The six constants that make up one processing mode. */
struct ModeConfig
{
    float lowMidCutDb = 0.0f;
    float presenceBoostDb = 0.0f;
    float highBoostDb = 0.0f;
    float midCutDb = 0.0f;
    float buildupThreshold = 0.0f;
    float brightnessTarget = 0.0f;
};

class QuellionAudioProcessor : public juce::AudioProcessor
{
public:
    enum class Mode
    {
        Soft = 0,
        Balanced = 1,
        Strong = 2
    };

    QuellionAudioProcessor();
    ~QuellionAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    float getInputGainDb() const;
    bool getAutoGainEnabled() const;
    bool getEcoModeEnabled() const;
    bool getFocusGuideEnabled() const;
    bool getFocusFollowingEnabled() const;
    Mode getCurrentMode() const;
    int getCurrentOutputMode() const;
    float getFocusNormalised() const;

    /** The constants of the mode currently selected by the "mode" parameter. */
    ModeConfig getModeConfig() const;

    /** What the engine's block-rate control did in the last block: band gains in dB and centre
        frequencies in Hz (band-index order 320, 2600, 4200, 520, 920 Hz), the auto-gain
        compensation in dB, the effective focus (0..1) and the focus map. This is engine state, not a published
        readout: call it only from the thread that runs processBlock, between blocks (offline
        renderers and tests). The editor uses the atomic readouts below instead. */
    struct EngineTrace
    {
        std::array<float, 5> dynamicGainsDb {};
        std::array<float, 5> dynamicFrequencies {};
        float autoGainDb = 0.0f;
        float followedFocus = 0.0f;
        std::array<FocusMapBand, 6> focusMap {};
    };

    EngineTrace getEngineTrace() const noexcept;

    //==============================================================================
    // Parameter state, shared with the editor's attachments.
    juce::AudioProcessorValueTreeState parameters;

    // Readouts published to the editor: single atomic values, no locks.
    std::atomic<float> inputLevelLeft { 0.0f };
    std::atomic<float> inputLevelRight { 0.0f };
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };
    std::atomic<float> guideLow { 0.15f };
    std::atomic<float> guideHigh { 0.7f };
    std::atomic<float> guideAmount { 0.0f };
    std::atomic<float> followedFocusPercent { 25.0f };
    std::atomic<int> readoutSerial { 0 };

private:
    friend class QuellionProcessorTestAccess;

    //==============================================================================
    // Engine steps. They run on the processing thread only (from prepareToPlay, reset and
    // processBlock). Tests reach them, and the state below, through QuellionProcessorTestAccess.

    /** Designs the six analysis filters for currentSampleRate and clears their state. */
    void updateStaticFilters();

    /** Designs all ten dynamic peak filters: five gains in dB, then five centre frequencies in
        Hz, each in band-index order (320, 2600, 4200, 520, 920 Hz bands). */
    void updateDynamicFilters (float gainDb0, float gainDb1, float gainDb2, float gainDb3, float gainDb4,
                               float frequency0, float frequency1, float frequency2, float frequency3, float frequency4);

    /** Replaces the focus map with the block's per-band level and transient sums. */
    void updateFocusMapFromBlock (const std::array<float, 6>& levelSums, const std::array<float, 6>& transientSums, int numSamples);
    void resetFocusMap();

    /** What focus following hands on to the dynamic band targets. */
    struct FocusFollowingResult
    {
        float shapedFocus = 0.0f;
        float following = 0.0f; // 1 while focus following is on, else 0
    };

    /** One block of focus following: updates followedFocus and publishes followedFocusPercent. */
    FocusFollowingResult updateFocusFollowing (int numSamples, float inputPeak);

    /** One block of the dynamic band targets: updates mixDensity, the band gains and frequencies,
        designs the dynamic filters and returns the block's focus need. */
    float updateDynamicTargets (const ModeConfig& profile, float shapedFocus, float following, int numSamples);

    /** Points the auto-gain ramp at the compensation left by the previous block. */
    void updateAutoGainTarget();

    /** Moves autoGainDb from the block's measurements, after the filter pass. */
    void updateAutoGain (float inputRms, float filteredRms, float inputPeak, float filteredPeak, int numSamples);

    void updateFocusGuide (float focusNeed, float inputPeak, int numSamples);
    void updateMeters (float inputLeft, float inputRight, float outputLeft, float outputRight);

    /** Brings every piece of running state back to its starting values after a block whose
        block-rate state went non-finite. */
    void recoverFromNonFiniteState();

    /** After a filter pass that overflowed: replaces the channel's non-finite output samples by
        silence, measures its peak again and clears the state of its filters that overflowed. */
    void recoverOverflowedChannel (float* data, int numSamples, int channel, float& peak);

    /** Silences the processed channels of a block whose block-rate state went non-finite,
        recovers the engine and still publishes the block as processed. */
    void silenceAfterNonFiniteBlock (juce::AudioBuffer<float>& buffer, int processed, int numSamples);

    /** Sets a smoother's target unless it is the same target within one float epsilon
        (relative) or the smallest normal float (absolute), so a running ramp is left alone. */
    static void setSmootherTarget (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float newTarget);

    /** The "focus" parameter as a 0..1 fraction; a non-finite raw value counts as 0. */
    float readFocusFraction() const;

    /** The block's sample loops: input gain, the input's peaks and energy, and the six analysis
        bands with their envelopes, summed per band. */
    void analyseInput (float* const* samples, int processed, int numSamples, double& inputEnergy, float* inputPeak,
                       std::array<float, 6>& levelSums, std::array<float, 6>& transientSums);

    /** The dynamic filter chains of both channels, in place; returns the largest magnitude and
        adds the first channel's energy to filteredEnergy. */
    float runFilterChains (float* const* samples, int processed, int numSamples, double& filteredEnergy);

    /** Recomputes the block-length fractions when the block length or the rate changed. */
    void updateBlockFractions (int numSamples);

    //==============================================================================
    // Engine state: touched only by the processing thread.
    std::array<Biquad, 6> analysisFilters;
    std::array<EnvelopeFollower, 6> fastEnvelopes {};
    std::array<EnvelopeFollower, 6> slowEnvelopes {};
    std::array<FocusMapBand, 6> focusMap {};
    std::array<Biquad, 10> dynamicFilters; // band-major: band 0 ch 0, band 0 ch 1, band 1 ch 0, ...
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoother { 0.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autoGainSmoother { 0.0f };
    double currentSampleRate = 44100.0;

    // Block-rate control state.
    std::array<float, 5> dynamicGainsDb { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float autoGainDb = 0.0f;
    std::array<float, 5> dynamicFrequencies { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f };
    float guideCentre = 0.0f;
    float guideQuietTime = 10.0f;
    float followedFocus = 0.25f;
    float lastFocusValue = 0.25f;
    float anchorFocus = 0.25f;
    float anchorGuideCentre = 0.5f;
    float mixDensity = 0.0f;

    // The parameters' raw values, looked up once: the engine reads them every block.
    struct RawParameters
    {
        std::atomic<float>* focus = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* inputGain = nullptr;
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* ecoMode = nullptr;
        std::atomic<float>* focusGuide = nullptr;
        std::atomic<float>* focusFollowing = nullptr;
    };

    const RawParameters raw;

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

    // The analysis bands as the sample loop's vector lanes. Their constants are written where
    // the designs are; their running state is copied in from the filters and envelopes above
    // before each block's loop and back after it.
    quellion::lanes::AnalysisLanes analysisLanes;

    // Whether the analysis runs eight lanes wide (AVX) on this processor; both widths give the
    // same results, bit for bit.
    bool wideAnalysisLanes = quellion::lanes::avxLanesAvailable();

    // The dynamic filters' coefficients as the chain's three vectors of lanes: chain stages 0
    // and 1 in the first (left and right of stage 0 in lanes 0 and 1, of stage 1 in lanes 2
    // and 3), stages 2 and 3 in the second, stage 4 in the third (lanes 2 and 3 zero).
    alignas (16) float chainLanes[3][5][4] {};

    BlockFractions fractions;
    CachedValue inputGainFactor, autoGainFactor, shapedFocusFactor;
    std::array<CachedDesign, 5> designCache {};

    static RawParameters lookUpRawParameters (juce::AudioProcessorValueTreeState&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellionAudioProcessor)
};
