#include "PluginProcessor.h"
#include "ExactlyEqual.h"
#include "PluginEditor.h"
#include "engine/AnalysisLanes.h"
#include "engine/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int parameterVersionHint = 1;

juce::ParameterID makeParameterId (const char* id)
{
    return juce::ParameterID { id, parameterVersionHint };
}

juce::String inputGainToText (float valueDb, int /*maximumLength*/)
{
    return juce::String (valueDb, 1) + " dB";
}

float inputGainFromText (const juce::String& text)
{
    return text.getFloatValue();
}

/** A choice parameter offering a single choice. The framework's choice parameter needs two
    choices at least: with one, its range runs from 0 to 0, every conversion divides by that span
    (hosts, attachments and generic editors would see NaN), and Debug builds assert while
    constructing it. This one shows hosts what a one-entry choice shows them (discrete, one step,
    the choice's text, the value 0) over a range of 0..1 whose every conversion lands on 0, its
    only choice. Its ID, its text and its saved value (0) are those of an ordinary choice. */
class SingleChoiceParameter final : public juce::RangedAudioParameter
{
public:
    SingleChoiceParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, juce::String onlyChoiceText)
        : RangedAudioParameter (parameterId, parameterName), choiceText (std::move (onlyChoiceText))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return onlyChoice; }

private:
    float getValue() const override { return 0.0f; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    int getNumSteps() const override { return 1; }
    bool isDiscrete() const override { return true; }
    juce::String getText (float, int) const override { return choiceText; }
    float getValueForText (const juce::String&) const override { return 0.0f; }

    static float toOnlyChoice (float, float, float) noexcept { return 0.0f; }

    const juce::NormalisableRange<float> onlyChoice { 0.0f, 1.0f, toOnlyChoice, toOnlyChoice, toOnlyChoice };
    const juce::String choiceText;
};

/** The value the framework will give a parameter from a saved PARAM element: the "value"
    attribute read as a number the framework's way (juce::var to float, locale-independent, the
    leading number of a text: "12abc" is 12, "" and "0x10" are 0), or the parameter's default
    when the attribute is missing. */
float frameworkReadingOfSavedValue (const juce::ValueTree& param, const juce::Identifier& valueProperty,
                                    const juce::RangedAudioParameter& parameter)
{
    const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return static_cast<float> (param.getProperty (valueProperty, defaultValue));
}
} // namespace

//==============================================================================
QuellionAudioProcessor::QuellionAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      raw (lookUpRawParameters (parameters))
{
}

QuellionAudioProcessor::~QuellionAudioProcessor() = default;

QuellionAudioProcessor::RawParameters QuellionAudioProcessor::lookUpRawParameters (juce::AudioProcessorValueTreeState& state)
{
    const auto lookUp = [&state] (const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    return { lookUp (ParamIDs::focus),      lookUp (ParamIDs::mode),       lookUp (ParamIDs::inputGain),
             lookUp (ParamIDs::autoGain),   lookUp (ParamIDs::ecoMode),    lookUp (ParamIDs::focusGuide),
             lookUp (ParamIDs::focusFollowing) };
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout QuellionAudioProcessor::createParameterLayout()
{
    using namespace juce;

    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterFloat> (makeParameterId (ParamIDs::focus), "Focus",
                                                       NormalisableRange<float> (0.0f, 100.0f, 0.01f, 1.0f), 25.0f));

    layout.add (std::make_unique<AudioParameterChoice> (makeParameterId (ParamIDs::mode), "Mode",
                                                        StringArray { "Soft", "Balanced", "Strong" }, 1));

    layout.add (std::make_unique<SingleChoiceParameter> (makeParameterId (ParamIDs::outputMode), "Output", "Processed"));

    layout.add (std::make_unique<AudioParameterFloat> (makeParameterId (ParamIDs::inputGain), "Input Gain",
                                                       NormalisableRange<float> (-24.0f, 24.0f, 0.01f, 1.0f), 0.0f,
                                                       AudioParameterFloatAttributes()
                                                           .withLabel ({})
                                                           .withCategory (AudioProcessorParameter::genericParameter)
                                                           .withStringFromValueFunction (inputGainToText)
                                                           .withValueFromStringFunction (inputGainFromText)));

    layout.add (std::make_unique<AudioParameterBool> (makeParameterId (ParamIDs::autoGain), "Auto Gain", true));
    layout.add (std::make_unique<AudioParameterBool> (makeParameterId (ParamIDs::ecoMode), "Eco Mode", false));
    layout.add (std::make_unique<AudioParameterBool> (makeParameterId (ParamIDs::focusGuide), "Focus Guide", true));
    layout.add (std::make_unique<AudioParameterBool> (makeParameterId (ParamIDs::focusFollowing), "Focus Following", true));

    return layout;
}

QuellionAudioProcessor::EngineTrace QuellionAudioProcessor::getEngineTrace() const noexcept
{
    return { dynamicGainsDb, dynamicFrequencies, autoGainDb, followedFocus, focusMap };
}

float QuellionAudioProcessor::getInputGainDb() const { return raw.inputGain->load(); }
bool QuellionAudioProcessor::getAutoGainEnabled() const { return raw.autoGain->load() > 0.5f; }
bool QuellionAudioProcessor::getEcoModeEnabled() const { return raw.ecoMode->load() > 0.5f; }
bool QuellionAudioProcessor::getFocusGuideEnabled() const { return raw.focusGuide->load() > 0.5f; }
bool QuellionAudioProcessor::getFocusFollowingEnabled() const { return raw.focusFollowing->load() > 0.5f; }
int QuellionAudioProcessor::getCurrentOutputMode() const { return 0; }

QuellionAudioProcessor::Mode QuellionAudioProcessor::getCurrentMode() const
{
    const auto value = raw.mode->load();

    // Truncation toward zero; anything that is neither Soft nor Strong is the default, Balanced.
    // A non-finite value cannot be converted to an integer, so it also falls back to Balanced.
    if (! std::isfinite (value) || value <= -1.0f || value >= 3.0f)
        return Mode::Balanced;

    switch (static_cast<int> (value))
    {
        case 0:  return Mode::Soft;
        case 2:  return Mode::Strong;
        default: return Mode::Balanced;
    }
}

float QuellionAudioProcessor::getFocusNormalised() const
{
    const auto x = raw.focus->load() / 100.0f;
    return x < 0.0f ? 0.0f : std::min (x, 1.0f);
}

ModeConfig QuellionAudioProcessor::getModeConfig() const
{
    switch (getCurrentMode())
    {
        case Mode::Soft:     return { 2.3f, 0.55f, 0.65f, 1.25f, 0.22f, 0.25f };
        case Mode::Strong:   return { 7.2f, 1.65f, 2.45f, 3.35f, 0.13f, 0.34f };
        case Mode::Balanced: break;
    }

    return { 4.5f, 1.1f, 1.55f, 2.15f, 0.17f, 0.3f };
}

//==============================================================================
const juce::String QuellionAudioProcessor::getName() const { return "Quellion"; }

double QuellionAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuellionAudioProcessor::acceptsMidi() const { return false; }
bool QuellionAudioProcessor::producesMidi() const { return false; }
bool QuellionAudioProcessor::isMidiEffect() const { return false; }

int QuellionAudioProcessor::getNumPrograms() { return 1; }
int QuellionAudioProcessor::getCurrentProgram() { return 0; }
void QuellionAudioProcessor::setCurrentProgram (int) {}
const juce::String QuellionAudioProcessor::getProgramName (int) { return {}; }
void QuellionAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QuellionAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* QuellionAudioProcessor::createEditor()
{
    return new QuellionAudioProcessorEditor (*this);
}

bool QuellionAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses.getReference (0);

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses.getReference (0);
    return in == out;
}

//==============================================================================
namespace
{
constexpr std::array<float, 5> baseFrequencies { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f };
constexpr std::array<float, 5> lowestFrequencies { 240.0f, 1800.0f, 3000.0f, 360.0f, 720.0f };
constexpr std::array<float, 5> highestFrequencies { 680.0f, 4800.0f, 7200.0f, 760.0f, 1450.0f };
constexpr std::array<double, 5> dynamicQs { 0.65, 0.85, 0.9, 0.78, 0.82 };

// Each channel's chain runs from the lowest centre frequency up.
constexpr std::array<int, 5> chainOrder { 0, 3, 4, 1, 2 };

// The smallest gain factor handed to the peak design: a factor of 0 would make its coefficients
// NaN. Gains never get near -100 dB in operation, so this only ever replaces an exact 0.
constexpr float smallestPeakGainFactor = 1.0e-5f;

// A design frequency at or above Nyquist has no stable biquad; such designs are moved to this
// fraction of the sample rate. Designs below Nyquist are left exactly as they are.
constexpr double nyquistSafeRatio = 0.49;

float limit01 (float x) noexcept
{
    return x < 0.0f ? 0.0f : std::min (x, 1.0f);
}

float limitTo (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : std::min (x, hi);
}

double safeDesignFrequency (double frequency, double sampleRate) noexcept
{
    return frequency >= 0.5 * sampleRate ? nyquistSafeRatio * sampleRate : frequency;
}

// The chain's vector step snaps tiny outputs to zero where the framework's filter step does.
#if JUCE_INTEL
constexpr bool chainSnapsToZero = true;
#else
constexpr bool chainSnapsToZero = false;
#endif

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The sample loops work through a block in stretches of this many frames, with per-frame values
    (gain ramps, the analysis input) computed for a whole stretch first. */
constexpr int framesPerStretch = 256;

/** The smoother's next `count` values, one per frame; its steady value when it is not ramping. */
void fillRamp (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float* ramp, int count) noexcept
{
    if (smoother.isSmoothing())
        for (int i = 0; i < count; ++i)
            ramp[i] = smoother.getNextValue();
    else
        std::fill (ramp, ramp + count, smoother.getTargetValue());
}

/** The cached value for this input, computed afresh only when the input's bits changed. */
template <typename Cache, typename Compute>
float remember (Cache& cache, float input, Compute&& compute)
{
    if (! cache.valid || ! sameBits (cache.input, input))
    {
        cache.value = compute (input);
        cache.input = input;
        cache.valid = true;
    }

    return cache.value;
}

bool sameSmootherTarget (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return exactlyEqual (a, b);

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

void QuellionAudioProcessor::setSmootherTarget (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& smoother, float newTarget)
{
    // JUCE versions differ in how they compare a new target with the current one; decide here
    // so the ramps behave the same on all of them.
    if (! sameSmootherTarget (newTarget, smoother.getTargetValue()))
        smoother.setTargetValue (newTarget);
}

float QuellionAudioProcessor::readFocusFraction() const
{
    const auto x = raw.focus->load() / 100.0f;

    if (std::isnan (x))
        return 0.0f;

    return limit01 (x);
}

void QuellionAudioProcessor::updateBlockFractions (int numSamples)
{
    if (fractions.numSamples == numSamples && sameBits (fractions.sampleRate, currentSampleRate))
        return;

    fractions.numSamples = numSamples;
    fractions.sampleRate = currentSampleRate;

    const auto rate = static_cast<float> (std::max (currentSampleRate, 1.0));
    const auto blockLength = static_cast<float> (numSamples);
    fractions.followingKeep = { std::exp (-blockLength / rate / 0.18f), std::exp (-blockLength / rate / 0.55f) };
    fractions.densityStep = 1.0f - std::exp (-blockLength / rate / 1.5f);
    fractions.autoGainStep = 1.0f - std::exp (-blockLength / rate / 0.85f);

    const auto dt = blockLength / rate;
    fractions.guideRise = 1.0f - std::exp (-dt / 0.8f);
    fractions.guideFall = 1.0f - std::exp (-dt / 2.1f);
    fractions.guideOn = 1.0f - std::exp (-dt / 0.45f);
    fractions.guideOff = 1.0f - std::exp (-dt / 0.65f);
}

//==============================================================================
void QuellionAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    const auto fs = static_cast<float> (sampleRate);

    for (auto& follower : fastEnvelopes)
    {
        follower.envelope = 0.0f;
        follower.attackCoeff = std::exp (-1.0f / (0.0015f * fs));
        follower.releaseCoeff = std::exp (-1.0f / (0.035f * fs));
    }

    for (auto& follower : slowEnvelopes)
    {
        follower.envelope = 0.0f;
        follower.attackCoeff = std::exp (-1.0f / (0.018f * fs));
        follower.releaseCoeff = std::exp (-1.0f / (0.26f * fs));
    }

    inputGainSmoother.reset (static_cast<int> (std::floor (0.02 * sampleRate)));
    autoGainSmoother.reset (static_cast<int> (std::floor (0.08 * sampleRate)));

    inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (raw.inputGain->load()));
    autoGainSmoother.setCurrentAndTargetValue (1.0f);

    dynamicGainsDb.fill (0.0f);
    autoGainDb = 0.0f;
    dynamicFrequencies = baseFrequencies;
    resetFocusMap();

    updateStaticFilters();
    updateDynamicFilters (0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          baseFrequencies[0], baseFrequencies[1], baseFrequencies[2], baseFrequencies[3], baseFrequencies[4]);

    reset();
}

void QuellionAudioProcessor::releaseResources() {}

void QuellionAudioProcessor::reset()
{
    inputLevelLeft.exchange (0.0f);
    inputLevelRight.exchange (0.0f);
    outputLevelLeft.exchange (0.0f);
    outputLevelRight.exchange (0.0f);
    guideLow.exchange (0.15f);
    guideHigh.exchange (0.7f);
    guideAmount.exchange (0.0f);

    const auto f = readFocusFraction();

    guideCentre = 0.0f;
    guideQuietTime = 10.0f;

    followedFocus = f;
    lastFocusValue = f;
    anchorFocus = f;
    anchorGuideCentre = (guideLow.load() + guideHigh.load()) / 2.0f;
    mixDensity = 0.0f;

    dynamicGainsDb.fill (0.0f);
    autoGainDb = 0.0f;

    followedFocusPercent.exchange (100.0f * followedFocus);

    dynamicFrequencies = baseFrequencies;
    resetFocusMap();
}

void QuellionAudioProcessor::recoverFromNonFiniteState()
{
    for (auto& filter : analysisFilters)
        filter.reset();

    for (auto& filter : dynamicFilters)
        filter.reset();

    for (auto& follower : fastEnvelopes)
        follower.envelope = 0.0f;

    for (auto& follower : slowEnvelopes)
        follower.envelope = 0.0f;

    inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (raw.inputGain->load()));
    autoGainSmoother.setCurrentAndTargetValue (1.0f);

    reset();

    updateDynamicFilters (dynamicGainsDb[0], dynamicGainsDb[1], dynamicGainsDb[2], dynamicGainsDb[3], dynamicGainsDb[4],
                          dynamicFrequencies[0], dynamicFrequencies[1], dynamicFrequencies[2], dynamicFrequencies[3], dynamicFrequencies[4]);
}

//==============================================================================
void QuellionAudioProcessor::updateStaticFilters()
{
    const auto fs = currentSampleRate;

    struct BandPass
    {
        double frequency, q;
    };

    static constexpr BandPass bandPasses[] { { 70.0, 0.7 }, { 260.0, 0.7 }, { 900.0, 0.75 }, { 2600.0, 0.75 }, { 6000.0, 0.75 } };

    for (size_t b = 0; b < 5; ++b)
        analysisFilters[b].setCoefficients (juce::IIRCoefficients::makeBandPass (fs, safeDesignFrequency (bandPasses[b].frequency, fs), bandPasses[b].q));

    analysisFilters[5].setCoefficients (juce::IIRCoefficients::makeHighPass (fs, safeDesignFrequency (8000.0, fs)));

    for (auto& filter : analysisFilters)
        filter.reset();

    for (size_t b = 0; b < 6; ++b)
    {
        for (size_t v = 0; v < 5; ++v)
            analysisLanes.coefficients[v][b] = analysisFilters[b].coefficients.coefficients[v];

        analysisLanes.fastAttack[b] = fastEnvelopes[b].attackCoeff;
        analysisLanes.fastRelease[b] = fastEnvelopes[b].releaseCoeff;
        analysisLanes.slowAttack[b] = slowEnvelopes[b].attackCoeff;
        analysisLanes.slowRelease[b] = slowEnvelopes[b].releaseCoeff;
    }
}

void QuellionAudioProcessor::updateDynamicFilters (float gainDb0, float gainDb1, float gainDb2, float gainDb3, float gainDb4,
                                                   float frequency0, float frequency1, float frequency2, float frequency3, float frequency4)
{
    const auto fs = currentSampleRate;
    const std::array<float, 5> gains { gainDb0, gainDb1, gainDb2, gainDb3, gainDb4 };
    const std::array<float, 5> frequencies { frequency0, frequency1, frequency2, frequency3, frequency4 };

    for (size_t band = 0; band < 5; ++band)
    {
        auto frequency = std::min (frequencies[band], highestFrequencies[band]);

        if (frequency < lowestFrequencies[band])
            frequency = lowestFrequencies[band];

        if (std::isnan (frequency))
            frequency = baseFrequencies[band];

        const auto designFrequency = safeDesignFrequency (static_cast<double> (frequency), fs);
        auto& cache = designCache[band];

        // The same arguments, bit for bit, give the same design: the filters already hold it.
        if (cache.designValid && sameBits (cache.gainDb, gains[band]) && sameBits (cache.designFrequency, designFrequency)
            && sameBits (cache.sampleRate, fs))
            continue;

        if (! cache.gainValid || ! sameBits (cache.gainDb, gains[band]))
        {
            auto k = juce::Decibels::decibelsToGain (gains[band]);

            if (! (k > 0.0f))
                k = smallestPeakGainFactor;

            cache.gainDb = gains[band];
            cache.gainFactor = k;
            cache.gainValid = true;
        }

        const auto design = juce::IIRCoefficients::makePeakFilter (fs, designFrequency, dynamicQs[band], cache.gainFactor);
        cache.designFrequency = designFrequency;
        cache.sampleRate = fs;
        cache.designValid = true;

        for (size_t channel = 0; channel < 2; ++channel)
            dynamicFilters[band * 2 + channel].setCoefficients (design);

        const auto stage = (size_t) (std::find (chainOrder.begin(), chainOrder.end(), (int) band) - chainOrder.begin());

        for (size_t v = 0; v < 5; ++v)
            for (size_t channel = 0; channel < 2; ++channel)
                chainLanes[stage / 2][v][(stage % 2) * 2 + channel] = dynamicFilters[band * 2 + channel].coefficients.coefficients[v];
    }
}

//==============================================================================
void QuellionAudioProcessor::resetFocusMap()
{
    for (auto& band : focusMap)
        band = FocusMapBand {};
}

void QuellionAudioProcessor::updateFocusMapFromBlock (const std::array<float, 6>& levelSums,
                                                      const std::array<float, 6>& transientSums,
                                                      int numSamples)
{
    const auto count = numSamples >= 2 ? static_cast<float> (numSamples) : 1.0f;
    const auto inv = 1.0f / count;

    std::array<float, 6> mean {};

    for (size_t b = 0; b < 6; ++b)
        mean[b] = levelSums[b] * inv;

    const auto totalLevel = 0.000001f + mean[0] + mean[1] + mean[2] + mean[3] + mean[4] + mean[5];

    std::array<float, 6> share {};

    for (size_t b = 0; b < 6; ++b)
        share[b] = mean[b] / totalLevel;

    for (size_t b = 0; b < 6; ++b)
    {
        const auto s = share[b];
        const auto m = b == 0 ? share[1]
                     : b == 5 ? share[4]
                              : (share[b - 1] + share[b + 1]) * 0.5f;

        focusMap[b].buildup = limit01 ((s + m) * (1.0f - 8.0f * std::abs (s - m)) * 6.0f);
        focusMap[b].transient = limit01 (transientSums[b] * inv * 7.5f);
        focusMap[b].level = mean[b];
    }
}

//==============================================================================
QuellionAudioProcessor::FocusFollowingResult QuellionAudioProcessor::updateFocusFollowing (int numSamples, float inputPeak)
{
    const auto f = readFocusFraction();
    const auto c = limit01 ((guideLow.load() + guideHigh.load()) * 0.5f);
    const auto following = raw.focusFollowing->load() > 0.5f;

    const auto d = f - lastFocusValue;
    lastFocusValue = f;

    if (following)
    {
        if (std::abs (d) > 0.0025f)
        {
            anchorFocus = f;
            anchorGuideCentre = c;
            followedFocus = f;
        }
    }
    else
    {
        anchorFocus = f;
        anchorGuideCentre = c;
    }

    // Time constant 0.55 s while following, 0.18 s otherwise.
    updateBlockFractions (numSamples);
    const auto k = fractions.followingKeep[following ? 1 : 0];

    const auto w = (following && inputPeak > 0.0008f) ? 1.0f : 0.0f;
    const auto target = limit01 (anchorFocus + w * (c - anchorGuideCentre));

    followedFocus = limit01 (followedFocus + (target - followedFocus) * (1.0f - k));
    followedFocusPercent.exchange (100.0f * followedFocus);

    return { remember (shapedFocusFactor, followedFocus, [] (float focus) { return std::pow (focus, 0.62f); }), following ? 1.0f : 0.0f };
}

//==============================================================================
float QuellionAudioProcessor::updateDynamicTargets (const ModeConfig& profile, float shapedFocus, float following, int numSamples)
{
    const auto L = [this] (int b) { return focusMap[(size_t) b].level; };
    const auto T = [this] (int b) { return focusMap[(size_t) b].transient; };
    const auto S = [this] (int b) { return focusMap[(size_t) b].buildup; };
    const auto F = shapedFocus;
    const auto phi = following;

    // Block quantities.
    const auto G = 0.5f * S (1) + 0.35f * S (2) + 0.15f * S (3);
    const auto M = limit01 (3.25f * (G - profile.buildupThreshold));
    const auto U = limit01 (3.8f * (profile.brightnessTarget - 0.5f * (L (3) + L (4))));
    const auto H = limit01 (0.2f * L (4) + 0.15f * L (5) + 0.55f * S (4) + 0.45f * S (5));
    const auto K = limit01 (0.2f * S (5) + 0.55f * H + 0.25f * S (4));
    const auto A = 0.45f * T (3) + 0.25f * T (2) + 0.25f * T (4) + 0.05f * T (5);
    const auto Q = limit01 (limitTo (1.0f - 0.12f * K, 0.88f, 1.0f) * (1.0f - 0.38f * H) * A);
    const auto P = limitTo (1.0f - 0.16f * K, 0.84f, 1.0f);
    const auto D1 = limit01 ((1.0f - 0.65f * T (1)) * S (1));
    const auto D2 = limit01 ((1.0f - 0.65f * T (2)) * S (2));

    // Mix density, 1.5 s time constant.
    const auto Lm = limit01 (0.16f * L (0) + 0.2f * L (1) + 0.22f * L (2) + 0.22f * L (3) + 0.2f * L (4));
    const auto Lu = limit01 (0.45f * L (3) + 0.35f * L (4) + 0.2f * L (5));
    const auto densityInput = limit01 (0.28f * Lm
                                       + 0.38f * limit01 (0.65f * H + 0.35f * Lu)
                                       + 0.34f * limit01 (0.21f * (S (1) + S (2)) + 0.38f * Lm - 0.34f * A));
    updateBlockFractions (numSamples);
    mixDensity = limit01 (mixDensity + (densityInput - mixDensity) * fractions.densityStep);

    // Gains.
    const std::array<float, 5> gainTargets {
        -profile.lowMidCutDb * F * M,
        profile.presenceBoostDb * F * U * P,
        profile.highBoostDb * F * Q,
        -1.08f * profile.midCutDb * F * D1,
        -0.82f * profile.midCutDb * F * D2,
    };
    static constexpr std::array<float, 5> gainFactors { 0.18f, 0.14f, 0.2f, 0.08f, 0.08f };

    for (size_t k = 0; k < 5; ++k)
        dynamicGainsDb[k] += (gainTargets[k] - dynamicGainsDb[k]) * gainFactors[k];

    // Centre frequencies.
    const auto w1 = 0.7f * S (1) + 0.3f * L (1);
    const auto w2 = 0.55f * S (2) + 0.25f * L (2) + 0.2f * T (2);
    const auto w3 = 0.35f * L (3) + 0.65f * T (3);
    const auto w4 = 0.3f * L (4) + 0.7f * T (4);
    const auto w5 = 0.35f * L (5) + 0.65f * T (5);

    const auto centroid = [] (float base, float weightedSum, float weightSum)
    {
        return weightSum <= 0.00001f ? base : weightedSum / weightSum;
    };

    const std::array<float, 5> centroids {
        centroid (320.0f,
                  300.0f * w1 + 460.0f * w2 + 620.0f * (0.2f * w3),
                  w1 + w2 + 0.2f * w3),
        centroid (2600.0f,
                  1900.0f * (0.25f * w2) + 2700.0f * w3 + 3800.0f * (0.7f * w4) + 4600.0f * (0.25f * w5),
                  0.25f * w2 + w3 + 0.7f * w4 + 0.25f * w5),
        centroid (4200.0f,
                  3400.0f * (0.6f * w3) + 5000.0f * w4 + 6500.0f * (0.65f * w5),
                  0.6f * w3 + w4 + 0.65f * w5),
        centroid (520.0f,
                  470.0f * w1 + 650.0f * (0.55f * w2),
                  w1 + 0.55f * w2),
        centroid (920.0f,
                  880.0f * w2 + 1220.0f * (0.55f * w3),
                  w2 + 0.55f * w3),
    };

    for (size_t k = 0; k < 5; ++k)
    {
        const auto target = baseFrequencies[k] + phi * (centroids[k] - baseFrequencies[k]);
        dynamicFrequencies[k] += (target - dynamicFrequencies[k]) * 0.055f;
    }

    // Focus need: how much correction the material calls for, whatever the dial says.
    const auto V = limit01 (1.35f * (G - 0.08f));
    const auto W = limit01 ((1.0f - 0.55f * H) * A);
    const auto need1 = limit01 (0.68f
                                    * (0.3f * profile.lowMidCutDb * M
                                       + 0.28f * profile.presenceBoostDb * U
                                       + 0.22f * profile.highBoostDb * Q
                                       + 0.12f * 1.08f * profile.midCutDb * D1
                                       + 0.08f * 0.82f * profile.midCutDb * D2)
                                / 2.25f);
    const auto need2 = limit01 (0.23f * U + 0.28f * V + 0.24f * limit01 (0.58f * D1 + 0.42f * D2) + 0.25f * W);
    const auto focusNeed = limit01 ((1.0f - 0.42f * mixDensity) * limit01 (0.68f * need1 + 0.32f * need2));

    updateDynamicFilters (dynamicGainsDb[0], dynamicGainsDb[1], dynamicGainsDb[2], dynamicGainsDb[3], dynamicGainsDb[4],
                          dynamicFrequencies[0], dynamicFrequencies[1], dynamicFrequencies[2], dynamicFrequencies[3], dynamicFrequencies[4]);

    return focusNeed;
}

//==============================================================================
void QuellionAudioProcessor::updateAutoGainTarget()
{
    auto target = 1.0f;

    if (raw.autoGain->load() > 0.5f)
        target = remember (autoGainFactor, limitTo (autoGainDb, -6.0f, 6.0f), [] (float db) { return juce::Decibels::decibelsToGain (db); });

    setSmootherTarget (autoGainSmoother, target);
}

void QuellionAudioProcessor::updateAutoGain (float inputRms, float filteredRms, float inputPeak, float filteredPeak, int numSamples)
{
    const auto enabled = raw.autoGain->load() > 0.5f;

    if (enabled && inputRms > 0.0001f && filteredRms > 0.0001f && inputPeak > 0.0001f && filteredPeak > 0.0001f)
    {
        const auto rmsDb = std::max (20.0f * std::log10 (inputRms / filteredRms), -100.0f);
        const auto peakDb = std::max (20.0f * std::log10 (inputPeak / filteredPeak), -100.0f);
        const auto t = limitTo (0.25f * rmsDb + 0.75f * peakDb, -6.0f, 6.0f);

        if (std::abs (t - autoGainDb) > 0.08f)
        {
            updateBlockFractions (numSamples);
            autoGainDb += (t - autoGainDb) * fractions.autoGainStep;
        }
    }
    else
    {
        autoGainDb += (0.0f - autoGainDb) * 0.12f;
    }
}

//==============================================================================
void QuellionAudioProcessor::updateFocusGuide (float focusNeed, float inputPeak, int numSamples)
{
    const auto fs = static_cast<float> (std::max (currentSampleRate, 1.0));
    const auto dt = static_cast<float> (numSamples) / fs;
    const auto on = raw.focusGuide->load() > 0.5f;
    updateBlockFractions (numSamples);

    if (inputPeak > 0.0008f)
    {
        const auto target = limit01 (focusNeed);
        guideQuietTime = 0.0f;

        // Time constant 0.8 s rising, 2.1 s falling.
        const auto step = target > guideCentre ? fractions.guideRise : fractions.guideFall;
        guideCentre = limit01 (guideCentre + (target - guideCentre) * step);

        const auto c = guideCentre;
        const auto low = limitTo (0.6f - 0.52f * c, 0.06f, 0.64f);
        const auto rangeWidth = limitTo (0.23f + 0.19f * c, 0.18f, 0.44f);
        const auto floorValue = low + 0.14f;

        auto high = low + rangeWidth;
        high = high < floorValue ? floorValue : std::min (0.9f, high);

        auto top = high + (1.0f - high) * 0.35f;
        top = top < floorValue ? floorValue : std::min (0.96f, top);

        guideLow.exchange (low);
        guideHigh.exchange (top);

        // Time constant 0.45 s fading in, 0.65 s fading out.
        const auto goal = on ? 1.0f : 0.0f;
        const auto amount = guideAmount.load();
        guideAmount.exchange (limit01 (amount + (goal - amount) * (on ? fractions.guideOn : fractions.guideOff)));
    }
    else
    {
        guideQuietTime += dt;

        if (guideQuietTime > 1.0f || ! on)
        {
            const auto amount = guideAmount.load();
            guideAmount.exchange (limit01 (amount + (0.0f - amount) * fractions.guideOff));
        }
    }
}

void QuellionAudioProcessor::updateMeters (float inputLeft, float inputRight, float outputLeft, float outputRight)
{
    const auto update = [] (std::atomic<float>& level, float x)
    {
        // A NaN peak keeps NaN here and lands at -40 below, which is position 0 as silence is.
        const auto p = x < 0.000001f ? 0.000001f : x;
        const auto d = p > 0.0f ? std::max (20.0f * std::log10 (p), -100.0f) + 60.0f : -40.0f;
        const auto position = limit01 (d / 60.0f);
        level.exchange (std::max (level.load() * 0.92f, position));
    };

    update (inputLevelLeft, inputLeft);
    update (inputLevelRight, inputRight);
    update (outputLevelLeft, outputLeft);
    update (outputLevelRight, outputRight);
}

//==============================================================================
void QuellionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto totalIn = getTotalNumInputChannels();
    const auto totalOut = getTotalNumOutputChannels();
    const auto n = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();

    for (auto channel = totalIn; channel < std::min (totalOut, bufferChannels); ++channel)
        buffer.clear (channel, 0, n);

    if (totalIn == 0 || totalOut == 0 || n == 0)
        return;

    // A host buffer always holds every bus channel; never reach past a shorter one.
    const auto channels = std::min ({ totalIn, totalOut, bufferChannels });

    if (channels <= 0)
        return;

    const auto processed = std::min (channels, 2);

    float* samples[2] = { buffer.getWritePointer (0), processed > 1 ? buffer.getWritePointer (1) : nullptr };

    std::array<float, 6> levelSums {};
    std::array<float, 6> transientSums {};
    double inputEnergy = 0.0;
    float inputPeak[2] = { 0.0f, 0.0f };
    float outputPeak[2] = { 0.0f, 0.0f };

    const auto inputGainDb = raw.inputGain->load();
    setSmootherTarget (inputGainSmoother, remember (inputGainFactor, inputGainDb, [] (float db) { return juce::Decibels::decibelsToGain (db); }));

    analyseInput (samples, processed, n, inputEnergy, inputPeak, levelSums, transientSums);

    updateFocusMapFromBlock (levelSums, transientSums, n);

    const auto profile = getModeConfig();
    const auto blockInputPeak = std::max (inputPeak[0], inputPeak[1]);
    const auto following = updateFocusFollowing (n, blockInputPeak);
    const auto focusNeed = updateDynamicTargets (profile, following.shapedFocus, following.following, n);

    updateAutoGainTarget();

    // Filter pass: both channels' chains side by side, in the chain order 320, 520, 920, 2600,
    // 4200 Hz.
    // The filtered energy is summed channel by channel, sample by sample, in double: the sum's
    // rounding feeds the auto-gain dead band, so its order is part of the result. The first
    // channel is summed in the filter pass, the second one in the gain pass that follows.
    double filteredEnergy = 0.0;
    const auto filteredPeak = runFilterChains (samples, processed, n, filteredEnergy);

    // The auto gain, one ramp value per frame shared by every channel, or the steady gain.
    {
        using namespace quellion::lanes;
        alignas (16) float ramp[framesPerStretch];

        for (int start = 0; start < n; start += framesPerStretch)
        {
            const auto m = std::min (framesPerStretch, n - start);
            fillRamp (autoGainSmoother, ramp, m);

            for (int c = 0; c < processed; ++c)
            {
                auto* data = samples[c] + start;
                auto peak = Float4 (0.0f);
                int i = 0;

                const auto sumsEnergy = c == 1;

                for (; i + 4 <= m; i += 4)
                {
                    if (sumsEnergy)
                        for (int j = i; j < i + 4; ++j)
                            filteredEnergy += static_cast<double> (data[j]) * static_cast<double> (data[j]);

                    const auto out = Float4::load_aligned (ramp + i) * Float4::load_unaligned (data + i);
                    out.store_unaligned (data + i);
                    peak = stdMax (peak, xsimd::abs (out));
                }

                auto p = outputPeak[c];

                for (; i < m; ++i)
                {
                    if (sumsEnergy)
                        filteredEnergy += static_cast<double> (data[i]) * static_cast<double> (data[i]);

                    const auto out = ramp[i] * data[i];
                    data[i] = out;
                    p = std::max (p, std::abs (out));
                }

                outputPeak[c] = std::max (p, largestLane (peak));
            }
        }
    }

    // Huge but finite input can still overflow the filter chain. Only the samples that came
    // out non-finite are replaced by silence, and only that channel's filters start afresh;
    // the block-rate state carries on.
    if (! std::isfinite (filteredEnergy))
    {
        for (int c = 0; c < processed; ++c)
            recoverOverflowedChannel (samples[c], n, c, outputPeak[c]);
    }

    // Block-rate state cannot go non-finite from audio; only raw parameter values outside
    // anything a host can set could do it. Then start the engine afresh.
    {
        auto check = static_cast<double> (followedFocus) + static_cast<double> (mixDensity)
                   + static_cast<double> (autoGainDb) + static_cast<double> (focusNeed)
                   + static_cast<double> (autoGainSmoother.getCurrentValue());

        for (size_t k = 0; k < 5; ++k)
            check += static_cast<double> (dynamicGainsDb[k]) + static_cast<double> (dynamicFrequencies[k]);

        if (! std::isfinite (check))
        {
            silenceAfterNonFiniteBlock (buffer, processed, n);
            return;
        }
    }

    const auto frames = std::max (processed * n, 1);
    const auto inputRms = std::sqrt (static_cast<float> (inputEnergy / static_cast<double> (frames)));
    const auto filteredRms = std::sqrt (static_cast<float> (filteredEnergy / static_cast<double> (frames)));

    // A block whose filter pass overflowed measured nothing usable for the level match.
    if (std::isfinite (filteredEnergy) && std::isfinite (inputRms) && std::isfinite (filteredPeak))
        updateAutoGain (inputRms, filteredRms, blockInputPeak, filteredPeak, n);

    const auto inputRight = channels == 1 ? inputPeak[0] : inputPeak[1];
    const auto outputRight = channels == 1 ? outputPeak[0] : outputPeak[1];

    updateFocusGuide (focusNeed, std::max (inputPeak[0], inputRight), n);

    readoutSerial.fetch_add (1);

    updateMeters (inputPeak[0], inputRight, outputPeak[0], outputRight);
}

void QuellionAudioProcessor::analyseInput (float* const* samples, int processed, int n, double& inputEnergy, float* inputPeak,
                                           std::array<float, 6>& levelSums, std::array<float, 6>& transientSums)
{
    using namespace quellion::lanes;

    // The bands' running state into their lanes; the sums start from zero.
    for (size_t b = 0; b < 6; ++b)
    {
        analysisLanes.v1[b] = analysisFilters[b].v1;
        analysisLanes.v2[b] = analysisFilters[b].v2;
        analysisLanes.fast[b] = fastEnvelopes[b].envelope;
        analysisLanes.slow[b] = slowEnvelopes[b].envelope;
        analysisLanes.level[b] = 0.0f;
        analysisLanes.transient[b] = 0.0f;
    }

    const auto processedAsFloat = static_cast<float> (processed);
    const Float4 zero (0.0f);

    Float4 peaks[2] = { zero, zero };

    // Chunks of the block go through the passes in turn, so the scratch fits on the stack for
    // any block length.
    alignas (16) float gains[framesPerStretch];
    alignas (16) float mono[framesPerStretch];

    for (int start = 0; start < n; start += framesPerStretch)
    {
        const auto m = std::min (framesPerStretch, n - start);
        fillRamp (inputGainSmoother, gains, m);

        // Input gain. A non-finite input sample (or one the input gain overflows) is taken as
        // silence before it reaches the analysis, the sums or the filters, so one bad sample
        // costs one sample and poisons nothing. Finite input passes untouched. The mono mix takes
        // the samples before the gain, so the input gain moves the meters and the level but not
        // the analysis.
        for (int c = 0; c < processed; ++c)
        {
            auto* data = samples[c] + start;
            const auto first = c == 0;
            int i = 0;

            for (; i + 4 <= m; i += 4)
            {
                const auto x = finiteOrZero (Float4::load_unaligned (data + i));
                const auto y = finiteOrZero (Float4::load_aligned (gains + i) * x);
                y.store_unaligned (data + i);
                peaks[c] = stdMax (peaks[c], xsimd::abs (y));
                const auto sum = (first ? zero : Float4::load_aligned (mono + i)) + x;
                sum.store_aligned (mono + i);
            }

            auto peak = inputPeak[c];

            for (; i < m; ++i)
            {
                const auto x = finiteOrZero (data[i]);
                const auto y = finiteOrZero (gains[i] * x);
                data[i] = y;
                peak = std::max (peak, std::abs (y));
                mono[i] = (first ? 0.0f : mono[i]) + x;
            }

            inputPeak[c] = peak;
        }

        // The soft-clipped mono mix the analysis hears, for the whole chunk before the band loop.
        for (int i = 0; i < m; ++i)
            mono[i] = std::tanh ((mono[i] / processedAsFloat) * 1.5f);

        // The bands, with the input energy summed beside them.
        const auto* left = samples[0] + start;
        const auto* right = processed > 1 ? samples[1] + start : nullptr;

        if (wideAnalysisLanes)
            runAnalysisLanesAvx (analysisLanes, mono, left, right, m, inputEnergy);
        else
            runAnalysisLanes (analysisLanes, mono, left, right, m, inputEnergy);
    }

    for (int c = 0; c < processed; ++c)
        inputPeak[c] = std::max (inputPeak[c], largestLane (peaks[c]));

    for (size_t b = 0; b < 6; ++b)
    {
        analysisFilters[b].v1 = analysisLanes.v1[b];
        analysisFilters[b].v2 = analysisLanes.v2[b];
        fastEnvelopes[b].envelope = analysisLanes.fast[b];
        slowEnvelopes[b].envelope = analysisLanes.slow[b];
        levelSums[b] = analysisLanes.level[b];
        transientSums[b] = analysisLanes.transient[b];
    }
}

float QuellionAudioProcessor::runFilterChains (float* const* samples, int processed, int n, double& filteredEnergy)
{
    using namespace quellion::lanes;

    // A mono block runs the left lanes only: the right lanes see silence, and neither their
    // output nor their state is kept.
    const auto stereo = processed == 2;

    // The ten filters as three vectors of lanes, the stages staggered in time: at step j the
    // lanes of stage k take frame j - k, from what stage k - 1 gave at step j - 1. So every
    // step moves each frame one stage on, and a frame leaves stage 4 four steps after it entered
    // stage 0. Each lane still steps its own filter through the frames in order, exactly as the
    // scalar chain does; only the interleaving in time differs.
    BiquadCoefficients4 coefficients[3];
    BiquadState4 state[3];

    {
        alignas (16) float v1[3][4] {}, v2[3][4] {};

        for (size_t k = 0; k < 5; ++k)
            for (size_t c = 0; c < 2; ++c)
            {
                const auto& filter = dynamicFilters[(size_t) chainOrder[k] * 2 + c];
                v1[k / 2][(k % 2) * 2 + c] = filter.v1;
                v2[k / 2][(k % 2) * 2 + c] = filter.v2;
            }

        for (size_t g = 0; g < 3; ++g)
        {
            const auto* c = chainLanes[g];
            coefficients[g] = { Float4::load_aligned (c[0]), Float4::load_aligned (c[1]), Float4::load_aligned (c[2]),
                                Float4::load_aligned (c[3]), Float4::load_aligned (c[4]) };
            state[g] = { Float4::load_aligned (v1[g]), Float4::load_aligned (v2[g]) };
        }
    }

    const Float4 zero (0.0f);
    Float4 out[3] = { zero, zero, zero };

    // One step: the new frame (lanes 0 and 1) enters stage 0, every other stage takes the
    // previous step's output of the stage before it. Returns stage 4's output (lanes 0 and 1).
    const auto step = [&coefficients, &state, &out] (const Float4& frame)
    {
        const Float4 in[3] = { lowerPairs (frame, out[0]), lowerPairs (upperPair (out[0]), out[1]), upperPair (out[1]) };

        for (size_t g = 0; g < 3; ++g)
            out[g] = stepBiquads<chainSnapsToZero> (coefficients[g], state[g], in[g]);

        return out[2];
    };

    // The first and last four steps of a block have stages without a frame: those lanes keep
    // their state. Stage of each lane, per vector.
    const Float4 laneStages[3] = { lowerPairs (Float4 (0.0f), Float4 (1.0f)), lowerPairs (Float4 (2.0f), Float4 (3.0f)), Float4 (4.0f) };
    const Float4 frameCount (static_cast<float> (n));

    const auto partialStep = [&] (int j, const Float4& frame)
    {
        const Float4 in[3] = { lowerPairs (frame, out[0]), lowerPairs (upperPair (out[0]), out[1]), upperPair (out[1]) };

        const auto hasFrame = [j, n] (int stage) { return j - stage >= 0 && j - stage < n; };

        for (size_t g = 0; g < 3; ++g)
        {
            // The vector's stages: 2g and 2g + 1 (the last vector has stage 4 alone). A vector
            // with no frame in either stage is left as it is: the lanes that will read its
            // output before it steps again have no frame either.
            const auto first = hasFrame ((int) g * 2);
            const auto second = g < 2 ? hasFrame ((int) g * 2 + 1) : first;

            if (first && second)
            {
                out[g] = stepBiquads<chainSnapsToZero> (coefficients[g], state[g], in[g]);
            }
            else if (first || second)
            {
                const auto frameIndex = Float4 (static_cast<float> (j)) - laneStages[g];
                const auto active = (frameIndex >= zero) & (frameIndex < frameCount);
                const auto before = state[g];
                out[g] = stepBiquads<chainSnapsToZero> (coefficients[g], state[g], in[g]);
                state[g].v1 = xsimd::select (active, state[g].v1, before.v1);
                state[g].v2 = xsimd::select (active, state[g].v2, before.v2);
            }
        }

        return out[2];
    };

    auto* left = samples[0];
    auto* right = samples[1];
    auto peaks = zero;
    auto edgePeak = 0.0f;
    const auto frameAt = [stereo, left, right] (int j) { return pairLanes (left[j], stereo ? right[j] : 0.0f); };

    // A frame out of stage 4: written back in place (its input was read four steps ago), its
    // energy summed for the left channel in frame order.
    const auto emit = [&] (int frame, const Float4& y)
    {
        alignas (16) float lane[4];
        y.store_aligned (lane);
        left[frame] = lane[0];
        filteredEnergy += static_cast<double> (lane[0]) * static_cast<double> (lane[0]);
        edgePeak = std::max (edgePeak, std::abs (lane[0]));

        if (stereo)
        {
            right[frame] = lane[1];
            edgePeak = std::max (edgePeak, std::abs (lane[1]));
        }
    };

    int j = 0;

    // Filling the stages.
    for (; j < std::min (4, n); ++j)
        partialStep (j, frameAt (j));

    // Every stage busy, four frames at a time, interleaved into left/right pairs and back in
    // registers: frames j..j+3 go in, frames j-4..j-1 come out.
    for (; j + 4 <= n; j += 4)
    {
        const auto l = Float4::load_unaligned (left + j);
        const auto r = stereo ? Float4::load_unaligned (right + j) : zero;
        const auto frames01 = xsimd::zip_lo (l, r); // l0 r0 l1 r1
        const auto frames23 = xsimd::zip_hi (l, r); // l2 r2 l3 r3

        const auto y0 = step (frames01);
        const auto y1 = step (upperPair (frames01));
        const auto y2 = step (frames23);
        const auto y3 = step (upperPair (frames23));

        const auto out01 = lowerPairs (y0, y1);
        const auto out23 = lowerPairs (y2, y3);
        const auto even = xsimd::zip_lo (out01, out23); // l0 l2 r0 r2
        const auto odd = xsimd::zip_hi (out01, out23);  // l1 l3 r1 r3
        const auto leftFrames = xsimd::zip_lo (even, odd);
        auto* leftOut = left + j - 4;
        leftFrames.store_unaligned (leftOut);
        peaks = stdMax (peaks, xsimd::abs (leftFrames));

        if (stereo)
        {
            const auto rightFrames = xsimd::zip_hi (even, odd);
            rightFrames.store_unaligned (right + j - 4);
            peaks = stdMax (peaks, xsimd::abs (rightFrames));
        }

        for (int f = 0; f < 4; ++f)
            filteredEnergy += static_cast<double> (leftOut[f]) * static_cast<double> (leftOut[f]);
    }

    for (; j < n; ++j)
        emit (j - 4, step (frameAt (j)));

    // Emptying the stages.
    for (; j < n + 4; ++j)
    {
        const auto y = partialStep (j, zero);

        if (j >= 4)
            emit (j - 4, y);
    }

    {
        alignas (16) float v1[3][4], v2[3][4];

        for (size_t g = 0; g < 3; ++g)
        {
            state[g].v1.store_aligned (v1[g]);
            state[g].v2.store_aligned (v2[g]);
        }

        for (size_t k = 0; k < 5; ++k)
            for (size_t c = 0; c < (stereo ? 2u : 1u); ++c)
            {
                auto& filter = dynamicFilters[(size_t) chainOrder[k] * 2 + c];
                filter.v1 = v1[k / 2][(k % 2) * 2 + c];
                filter.v2 = v2[k / 2][(k % 2) * 2 + c];
            }
    }

    return std::max (largestLane (peaks), edgePeak);
}

void QuellionAudioProcessor::recoverOverflowedChannel (float* data, int numSamples, int channel, float& peak)
{
    peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        data[i] = finiteOrZero (data[i]);
        peak = std::max (peak, std::abs (data[i]));
    }

    for (size_t band = 0; band < 5; ++band)
        if (! dynamicFilters[band * 2 + (size_t) channel].hasFiniteState())
            dynamicFilters[band * 2 + (size_t) channel].reset();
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

//==============================================================================
void QuellionAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (! state.isValid())
        return;

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void QuellionAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);

    if (! restored.isValid())
        return;

    // Saved values are read exactly as the framework reads them, with one exception: a value that
    // would come out non-finite (NaN, an infinity, or a number beyond float range) is not a
    // setting anyone made, so the parameter keeps its current value instead.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto param : restored)
    {
        auto* parameter = parameters.getParameter (param.getProperty (idProperty).toString());

        if (parameter == nullptr)
            continue;

        if (! std::isfinite (frameworkReadingOfSavedValue (param, valueProperty, *parameter)))
            param.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }

    parameters.replaceState (restored);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellionAudioProcessor();
}
