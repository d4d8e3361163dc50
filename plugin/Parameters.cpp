// The host-visible parameters: their IDs, ranges, defaults and texts.

#include "PluginProcessor.h"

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
} // namespace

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
