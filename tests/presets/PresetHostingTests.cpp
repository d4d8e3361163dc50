// The factory presets as hosts use them: the built VST3 loads each .vstpreset file through the
// framework's VST3 hosting, and the built LV2 bundle offers each preset as a program through the
// framework's LV2 hosting. Never links the plug-in's code; the expected values come from the
// plain preset table.

#include "ScratchHome.h"
#include "FactoryPresetTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using namespace quellion::presets;

namespace
{
// JUCE's LV2 host also scans the user's LV2 folder, where an installed copy would shadow the
// built bundle: the tests run with an empty home folder of their own.
[[maybe_unused]] const auto* const scratchHome = testing::AddGlobalTestEnvironment (new quellion::test::ScratchHomeForAllTests ("quellion-preset-hosting-home"));

/** A preset's values as the host sees them: by parameter name, normalised. */
std::vector<std::pair<juce::String, float>> normalisedValues (const FactoryPreset& preset)
{
    const auto onOff = [] (bool on) { return on ? 1.0f : 0.0f; };
    return { { "Focus", preset.focus / 100.0f },
             { "Mode", static_cast<float> (preset.mode) / 2.0f },
             { "Input Gain", (preset.inputGainDb + 24.0f) / 48.0f },
             { "Auto Gain", onOff (preset.autoGain) },
             { "Eco Mode", onOff (preset.ecoMode) },
             { "Focus Guide", onOff (preset.focusGuide) },
             { "Focus Following", onOff (preset.focusFollowing) } };
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

/** Some formats (LV2) exchange parameter values only while the plug-in runs. The instance stays
    prepared between calls: JUCE's LV2 host re-creates the plug-in in prepareToPlay, and the new
    one reports only the parameters that differ from their defaults. */
void runBriefly (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 3; ++block)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}

void listenToDelta (juce::AudioPluginInstance& instance)
{
    auto* output = parameterNamed (instance, "Output");
    ASSERT_NE (output, nullptr);
    output->beginChangeGesture();
    output->setValueNotifyingHost (1.0f);
    output->endChangeGesture();
    runBriefly (instance);
    ASSERT_EQ (output->getValue(), 1.0f);
}

void expectPresetValues (juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    for (const auto& [name, value] : normalisedValues (preset))
    {
        auto* p = parameterNamed (instance, name);
        ASSERT_NE (p, nullptr) << name;
        EXPECT_NEAR (p->getValue(), value, 1.0e-5f) << preset.name << ": " << name;
    }

    // A preset file is a whole state: Output returns to its default, Processed, and a wrapper's
    // own bypass stays off.
    EXPECT_EQ (parameterNamed (instance, "Output")->getValue(), 0.0f) << preset.name;
    for (auto* p : instance.getParameters())
        if (p->getName (100).containsIgnoreCase ("bypass"))
            EXPECT_EQ (p->getValue(), 0.0f) << preset.name << ": " << p->getName (100);
}

juce::File presetFile (const FactoryPreset& preset)
{
    return juce::File (QUELLION_VST3_PRESET_DIR).getChildFile (juce::String (preset.name) + ".vstpreset");
}

//==============================================================================
class HostedVst3 : public testing::Test
{
protected:
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, QUELLION_VST3_BUNDLE);
        ASSERT_FALSE (found.isEmpty()) << "the built VST3 bundle was not found";
        description = *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 512);
        return instance;
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
};

/** Loads a .vstpreset file into the hosted VST3, as a DAW's preset browser does. */
bool loadVst3Preset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor (const juce::MemoryBlock& f) : data (f) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
        const juce::MemoryBlock& data;
        bool loaded = false;
    } visitor (file);

    instance.getExtensions (visitor);
    return visitor.loaded;
}

/** The VST3 preset the hosted plug-in writes of its current state (what a DAW saves). */
juce::MemoryBlock presetTheInstanceWrites (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.preset;
}
} // namespace

TEST_F (HostedVst3, EachPresetFileSetsItsValues)
{
    for (const auto& preset : factoryPresets)
    {
        const auto file = presetFile (preset);
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data)) << file.getFullPathName();

        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);
        listenToDelta (*instance);

        ASSERT_TRUE (loadVst3Preset (*instance, data)) << preset.name;
        expectPresetValues (*instance, preset);

        // And the plug-in holds them, not only its controller: a saved session brings them back.
        juce::MemoryBlock session;
        instance->getStateInformation (session);
        auto reopened = instantiate();
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (session.getData(), (int) session.getSize());
        expectPresetValues (*reopened, preset);
    }
}

// Each file is byte for byte the preset the plug-in writes itself once a user has dialled in the
// same setting: its factory's class ID, its component state with the wrapper's own section, its
// (empty) controller state and the chunk list, as the format's reference implementation lays
// them out.
TEST_F (HostedVst3, PresetFileIsWhatThePluginWritesOfTheSameSetting)
{
    for (const auto& preset : factoryPresets)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (presetFile (preset).loadFileAsData (data));

        auto instance = instantiate();
        ASSERT_NE (instance, nullptr);

        for (const auto& [name, value] : normalisedValues (preset))
        {
            auto* p = parameterNamed (*instance, name);
            ASSERT_NE (p, nullptr) << name;
            p->beginChangeGesture();
            p->setValueNotifyingHost (value);
            p->endChangeGesture();
        }
        runBriefly (*instance);

        const auto written = presetTheInstanceWrites (*instance);
        ASSERT_GT (written.getSize(), 48u) << "the hosted plug-in wrote no preset";
        EXPECT_EQ (juce::String (static_cast<const char*> (data.getData()) + 8, 32),
                   juce::String (static_cast<const char*> (written.getData()) + 8, 32)) << preset.name << ": class ID";
        EXPECT_TRUE (data == written) << preset.name << ": " << data.getSize() << " bytes, the plug-in writes " << written.getSize();
    }
}

//==============================================================================
class HostedLv2 : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* system : { "/usr/lib/lv2/Quellion.lv2", "/usr/local/lib/lv2/Quellion.lv2" })
            ASSERT_FALSE (std::filesystem::exists (system)) << "an installed copy at " << system << " shadows the built bundle";

        const auto bundleFolder = juce::File (QUELLION_LV2_BUNDLE).getParentDirectory();
        format.searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), true, false);
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, QUELLION_LV2_URI);
        ASSERT_FALSE (found.isEmpty()) << "the built LV2 bundle was not found";

        juce::String error;
        instance = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (48000.0, 512);
    }

    int programNamed (const char* name)
    {
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == name)
                return i;
        return -1;
    }

    juce::LV2PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedLv2, OffersEveryPresetByName)
{
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));

    for (const auto& preset : factoryPresets)
        EXPECT_GE (programNamed (preset.name), 0) << preset.name << " not among: " << names.joinIntoString (", ");
}

TEST_F (HostedLv2, EachPresetSetsItsValues)
{
    listenToDelta (*instance);

    // In an order where every step changes something: each preset after a different one.
    for (const auto& preset : factoryPresets)
    {
        const auto program = programNamed (preset.name);
        ASSERT_GE (program, 0) << preset.name;

        instance->setCurrentProgram (program);
        runBriefly (*instance);
        expectPresetValues (*instance, preset);
    }
}
