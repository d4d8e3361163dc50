// Saves a state the way a DAW does: loads the built VST3 bundle through the framework's plug-in
// hosting, moves its parameters through the host side, and writes what the host gets back
// from getStateInformation. Never links the plug-in's code.
//
//   quellion_vst3_state_writer OUT_FILE [id=value ...]     (values in the parameters' own units)

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
struct Range
{
    const char* name;
    float low, high;
};

// The host sees names and normalised values; the arguments use IDs and real values.
const std::map<std::string, Range> parameters {
    { "focus", { "Focus", 0.0f, 100.0f } },         { "mode", { "Mode", 0.0f, 2.0f } },
    { "inputGain", { "Input Gain", -24.0f, 24.0f } }, { "autoGain", { "Auto Gain", 0.0f, 1.0f } },
    { "ecoMode", { "Eco Mode", 0.0f, 1.0f } },        { "focusGuide", { "Focus Guide", 0.0f, 1.0f } },
    { "focusFollowing", { "Focus Following", 0.0f, 1.0f } },
};

int fail (const char* what)
{
    std::fprintf (stderr, "quellion_vst3_state_writer: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return fail ("usage: quellion_vst3_state_writer OUT_FILE [id=value ...]");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QUELLION_VST3_BUNDLE);
    if (found.isEmpty())
        return fail ("the VST3 bundle was not found");

    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
    if (instance == nullptr)
        return fail (error.toRawUTF8());

    for (int i = 2; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const auto id = argument.upToFirstOccurrenceOf ("=", false, false).toStdString();
        const auto entry = parameters.find (id);
        if (entry == parameters.end())
            return fail ("unknown parameter");

        // JUCE's own number parsing, which no locale changes.
        const auto value = argument.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        const auto& range = entry->second;
        bool set = false;
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (64) == range.name)
            {
                parameter->setValueNotifyingHost ((value - range.low) / (range.high - range.low));
                set = true;
            }
        if (! set)
            return fail ("the hosted plug-in lacks a parameter");
    }

    // Let the changes travel to the plug-in as they would during playback.
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 2; ++block)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
    }
    instance->releaseResources();

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    instance.reset();

    if (! juce::File (juce::CharPointer_UTF8 (argv[1])).replaceWithData (state.getData(), state.getSize()))
        return fail ("cannot write the state file");
    return 0;
}
