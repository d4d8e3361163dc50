// The processor as the host sees it: buses, programs, the editor and the saved state. The
// parameters are defined in Parameters.cpp; the focus engine's steps under engine/.

#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "engine/EngineState.h"

#include <cmath>

namespace
{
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
      engine (std::make_unique<quellion::engine::EngineState>()),
      raw (lookUpRawParameters (parameters))
{
}

QuellionAudioProcessor::~QuellionAudioProcessor() = default;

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
