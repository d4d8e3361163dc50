#pragma once

#include "Parameters.h"
#include "engine/EngineTypes.h"
#include "session/Setting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

namespace quellion::engine
{
struct EngineState;
}

class QuellionAudioProcessor : public juce::AudioProcessor
{
public:
    enum class Mode
    {
        Soft = 0,
        Balanced = 1,
        Strong = 2
    };

    /** What the plug-in outputs: the processed signal, or only what the processing adds or
        removes (the processed signal minus the input after input gain and auto gain). */
    enum class OutputMode
    {
        Processed = 0,
        Delta = 1
    };

    QuellionAudioProcessor();
    ~QuellionAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the audio passes as it is, and the filter chains forget what they
        were ringing with, so processing resumes without a tail of the audio before the bypass. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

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

    /** The XML inside state bytes in the framework's binary form (what getXmlFromBinary reads),
        or nothing. Text that is not well-formed UTF-8 is refused: the framework's XML reader
        steps past the end of a cut-off or invalid UTF-8 sequence. */
    static std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

    /** XML text parsed, if it is well-formed UTF-8; nothing otherwise. */
    static std::unique_ptr<juce::XmlElement> parseUtf8Xml (const char* text, int numBytes);

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    float getInputGainDb() const;
    bool getAutoGainEnabled() const;
    bool getEcoModeEnabled() const;
    bool getFocusGuideEnabled() const;
    bool getFocusFollowingEnabled() const;
    Mode getCurrentMode() const;
    OutputMode getCurrentOutputMode() const;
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
    // Compare and reset, on the message thread. Two complete settings, A and B: the one in use
    // is the parameters themselves, the other is kept here and saved with the session.
    enum class CompareSlot
    {
        A,
        B
    };

    CompareSlot getCompareSlot() const;

    /** Keeps the current setting in the slot in use and recalls the other slot's (the first
        time, the other slot starts as a copy of the current setting). */
    void selectCompareSlot (CompareSlot);

    /** Makes the slot not in use a copy of the current setting. */
    void copyToOtherCompareSlot();

    /** Every parameter but the listening mode back to its default. */
    void resetToDefaults();

    /** The editor's size saved with the session, as a scale of its panel; 0 while the session
        has none, and the editor opens at the user's default size. */
    float getSessionEditorScale() const;
    void setSessionEditorScale (float scale);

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
    // processBlock), and are defined under engine/ by subject: FilterDesign.cpp, ControlLaw.cpp,
    // SampleLoops.cpp, Lifecycle.cpp and Recovery.cpp. Tests reach them, and the engine's state,
    // through QuellionProcessorTestAccess.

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

    /** The auto gain over the filtered block, one ramp value per frame for every channel; adds
        the second channel's energy to filteredEnergy and raises outputPeak. Where a channel's dry
        signal is given, takes the delta mix's share of it (with the same auto gain) out of the
        output; outputPeak still measures the processed signal. */
    void applyAutoGain (float* const* samples, const float* const* dry, int processed, int numSamples, double& filteredEnergy,
                        float* outputPeak);

    //==============================================================================
    // The engine's running state: touched only by the processing thread. Allocated once, with
    // the processor.
    const std::unique_ptr<quellion::engine::EngineState> engine;

    // The parameters' raw values, looked up once: the engine reads them every block.
    struct RawParameters
    {
        std::atomic<float>* focus = nullptr;
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* outputMode = nullptr;
        std::atomic<float>* inputGain = nullptr;
        std::atomic<float>* autoGain = nullptr;
        std::atomic<float>* ecoMode = nullptr;
        std::atomic<float>* focusGuide = nullptr;
        std::atomic<float>* focusFollowing = nullptr;
    };

    const RawParameters raw;

    // What the session saves beside the parameters. Touched by the message thread and by the
    // host's state calls, which may come from another thread; never by the audio thread.
    mutable juce::CriticalSection sessionLock;
    CompareSlot compareSlot = CompareSlot::A;
    std::optional<quellion::session::Setting> otherCompareSetting;

    // Read by the editor on every frame, so a single atomic rather than under the lock.
    std::atomic<float> sessionEditorScale { 0.0f };

    static RawParameters lookUpRawParameters (juce::AudioProcessorValueTreeState&);

    /** Takes the editor size and the compare slots out of a saved state and keeps them. */
    void restoreSessionExtras (juce::XmlElement& xml);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellionAudioProcessor)
};
