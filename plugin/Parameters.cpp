// The host-visible parameters: their IDs, ranges, defaults and texts.

#include "PluginProcessor.h"

namespace
{
// Every parameter built through makeParameterId carries this same version hint.
constexpr int parameterVersionHint = 1;

juce::ParameterID makeParameterId (const char* id)
{
    return juce::ParameterID { id, parameterVersionHint };
}

// The text shows one decimal place, so a gain of -3.46 dB reads "-3.5 dB". The length limit the
// host offers is ignored.
juce::String inputGainToText (float valueDb, int /*maximumLength*/)
{
    return juce::String (valueDb, 1) + " dB";
}

// This reads the leading number and ignores any trailing unit, so "-6 dB" gives -6. Text with no
// number gives 0.
float inputGainFromText (const juce::String& text)
{
    return text.getFloatValue();
}

} // namespace

// Parameters are added in the same order as ParamIDs. Both float ranges are linear (skew 1) with a
// 0.01 step. Mode defaults to index 1, Balanced.
juce::AudioProcessorValueTreeState::ParameterLayout QuellionAudioProcessor::createParameterLayout()
{
    using namespace juce;

    AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<AudioParameterFloat> (makeParameterId (ParamIDs::focus), "Focus",
                                                       NormalisableRange<float> (0.0f, 100.0f, 0.01f, 1.0f), 25.0f));

    layout.add (std::make_unique<AudioParameterChoice> (makeParameterId (ParamIDs::mode), "Mode",
                                                        StringArray { "Soft", "Balanced", "Strong" }, 1));

    // "Processed" first, so that its saved value (0) and the default stay what they always were.
    layout.add (std::make_unique<AudioParameterChoice> (makeParameterId (ParamIDs::outputMode), "Output",
                                                        StringArray { "Processed", "Delta" }, 0));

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

// The braced values follow RawParameters' field order, so each pointer lands in its matching
// field. The getters below read through these pointers on every call.
QuellionAudioProcessor::RawParameters QuellionAudioProcessor::lookUpRawParameters (juce::AudioProcessorValueTreeState& state)
{
    const auto lookUp = [&state] (const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    return { lookUp (ParamIDs::focus),      lookUp (ParamIDs::mode),       lookUp (ParamIDs::outputMode),
             lookUp (ParamIDs::inputGain),  lookUp (ParamIDs::autoGain),   lookUp (ParamIDs::ecoMode),
             lookUp (ParamIDs::focusGuide), lookUp (ParamIDs::focusFollowing) };
}

float QuellionAudioProcessor::getInputGainDb() const { return raw.inputGain->load(); }
// A bool parameter holds 0 or 1, and anything above 0.5 counts as on.
bool QuellionAudioProcessor::getAutoGainEnabled() const { return raw.autoGain->load() > 0.5f; }
bool QuellionAudioProcessor::getEcoModeEnabled() const { return raw.ecoMode->load() > 0.5f; }
bool QuellionAudioProcessor::getFocusGuideEnabled() const { return raw.focusGuide->load() > 0.5f; }
bool QuellionAudioProcessor::getFocusFollowingEnabled() const { return raw.focusFollowing->load() > 0.5f; }
QuellionAudioProcessor::OutputMode QuellionAudioProcessor::getCurrentOutputMode() const
{
    // Choice index 0 is Processed and 1 is Delta; the 0.5 threshold splits the two.
    return raw.outputMode->load() >= 0.5f ? OutputMode::Delta : OutputMode::Processed;
}

QuellionAudioProcessor::Mode QuellionAudioProcessor::getCurrentMode() const
{
    // Worked values: 0.9 truncates to 0 and gives Soft; 1.7 truncates to 1 and gives Balanced; 2.0
    // gives Strong. -0.5 also truncates to 0, which is why the guard only rejects values at or
    // below -1.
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
    // Focus is stored from 0 to 100, so 25 maps to 0.25. The result is clamped into 0 to 1 for
    // values outside the range.
    const auto x = raw.focus->load() / 100.0f;
    return x < 0.0f ? 0.0f : std::min (x, 1.0f);
}
