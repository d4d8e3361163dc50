#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>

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

/** A choice parameter offering a single choice. The framework normalises a choice index by
    dividing by (number of choices - 1), which for one choice is 0 / 0: hosts would read NaN as
    the parameter's value and default. Its only meaningful normalised value is 0. */
class SingleChoiceParameter final : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

private:
    float getValue() const override { return 0.0f; }
    void setValue (float) override {}
    float getDefaultValue() const override { return 0.0f; }
    float getValueForText (const juce::String&) const override { return 0.0f; }
};

/** Parses a saved parameter value strictly: the whole text must be one finite number. */
bool parseSavedValue (const juce::var& saved, double& result)
{
    if (saved.isVoid() || saved.isUndefined())
        return false;

    if (saved.isInt() || saved.isInt64() || saved.isDouble() || saved.isBool())
    {
        result = static_cast<double> (saved);
        return std::isfinite (result);
    }

    const auto text = saved.toString().trim();
    if (text.isEmpty())
        return false;

    const auto* start = text.toRawUTF8();
    char* end = nullptr;
    result = std::strtod (start, &end);
    return end != start && *end == '\0' && std::isfinite (result);
}
} // namespace

//==============================================================================
QuellionAudioProcessor::QuellionAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

QuellionAudioProcessor::~QuellionAudioProcessor() = default;

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout QuellionAudioProcessor::createParameterLayout()
{
    using namespace juce;

    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterFloat> (makeParameterId (ParamIDs::focus), "Focus",
                                                       NormalisableRange<float> (0.0f, 100.0f, 0.01f, 1.0f), 25.0f));

    layout.add (std::make_unique<AudioParameterChoice> (makeParameterId (ParamIDs::mode), "Mode",
                                                        StringArray { "Soft", "Balanced", "Strong" }, 1));

    layout.add (std::make_unique<SingleChoiceParameter> (makeParameterId (ParamIDs::outputMode), "Output",
                                                         StringArray { "Processed" }, 0));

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

float QuellionAudioProcessor::rawParameter (const char* parameterId) const
{
    return parameters.getRawParameterValue (parameterId)->load();
}

float QuellionAudioProcessor::getInputGainDb() const { return rawParameter (ParamIDs::inputGain); }
bool QuellionAudioProcessor::getAutoGainEnabled() const { return rawParameter (ParamIDs::autoGain) > 0.5f; }
bool QuellionAudioProcessor::getEcoModeEnabled() const { return rawParameter (ParamIDs::ecoMode) > 0.5f; }
bool QuellionAudioProcessor::getFocusGuideEnabled() const { return rawParameter (ParamIDs::focusGuide) > 0.5f; }
bool QuellionAudioProcessor::getFocusFollowingEnabled() const { return rawParameter (ParamIDs::focusFollowing) > 0.5f; }
int QuellionAudioProcessor::getCurrentOutputMode() const { return 0; }

QuellionAudioProcessor::Mode QuellionAudioProcessor::getCurrentMode() const
{
    const auto raw = rawParameter (ParamIDs::mode);

    // Truncation toward zero; anything that is neither Soft nor Strong is the default, Balanced.
    // A non-finite value cannot be converted to an integer, so it also falls back to Balanced.
    if (! std::isfinite (raw) || raw <= -1.0f || raw >= 3.0f)
        return Mode::Balanced;

    switch (static_cast<int> (raw))
    {
        case 0:  return Mode::Soft;
        case 2:  return Mode::Strong;
        default: return Mode::Balanced;
    }
}

float QuellionAudioProcessor::getFocusNormalised() const
{
    const auto x = rawParameter (ParamIDs::focus) / 100.0f;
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
void QuellionAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    reset();
}

void QuellionAudioProcessor::releaseResources() {}

void QuellionAudioProcessor::reset() {}

void QuellionAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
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

    // The framework would push a non-finite or non-numeric saved value straight into the
    // parameter. Such a value is not a setting anyone made: keep the current one instead, and
    // bring finite values into the parameter's range before they arrive.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto child : restored)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (child.getProperty (idProperty).toString()));

        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        double saved = 0.0;

        const auto value = parseSavedValue (child.getProperty (valueProperty), saved)
                               ? juce::jlimit ((double) range.start, (double) range.end, saved)
                               : (double) parameter->convertFrom0to1 (parameter->getValue());

        child.setProperty (valueProperty, value, nullptr);
    }

    parameters.replaceState (restored);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellionAudioProcessor();
}
