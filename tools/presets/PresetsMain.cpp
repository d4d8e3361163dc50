// Publishes the factory presets where hosts look for them, from the table the plug-in holds:
//
//   quellion_presets --lv2-bundle DIR --lv2-uri URI    presets.ttl and manifest entries in the LV2 bundle
//   quellion_presets --vst3-folder DIR                 one .vstpreset file per preset
//
// The build runs it after linking the LV2 and VST3 bundles.

#include "PresetFiles.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    // The processor's parameters and state need the framework's message thread set up.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto option = [&args] (const char* name) -> juce::String
    {
        const auto index = args.indexOf (name);
        return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
    };

    const auto lv2Bundle = option ("--lv2-bundle");
    const auto lv2Uri = option ("--lv2-uri");
    const auto vst3Folder = option ("--vst3-folder");

    if ((lv2Bundle.isEmpty() && vst3Folder.isEmpty()) || lv2Bundle.isEmpty() != lv2Uri.isEmpty())
    {
        std::cerr << "usage: quellion_presets [--lv2-bundle DIR --lv2-uri URI] [--vst3-folder DIR]\n";
        return 2;
    }

    juce::String error;

    if (lv2Bundle.isNotEmpty())
        error = quellion::presets::addPresetsToLv2Bundle (juce::File::getCurrentWorkingDirectory().getChildFile (lv2Bundle), lv2Uri);

    if (error.isEmpty() && vst3Folder.isNotEmpty())
        error = quellion::presets::writeVst3Presets (juce::File::getCurrentWorkingDirectory().getChildFile (vst3Folder));

    if (error.isNotEmpty())
    {
        std::cerr << "quellion_presets: " << error << "\n";
        return 1;
    }

    return 0;
}
