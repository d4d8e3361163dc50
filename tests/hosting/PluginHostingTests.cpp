// The built VST3 and LV2 bundles as a host sees them: loaded through JUCE's plug-in hosting,
// never through the processor class.

#include "ScratchHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// JUCE's LV2 host also scans the user's LV2 folder, where an installed copy would shadow the
// built bundle: the tests run with an empty home folder of their own.
[[maybe_unused]] const auto* const scratchHome = testing::AddGlobalTestEnvironment (new quellion::test::ScratchHomeForAllTests ("quellion-hosting-home"));

enum class Format
{
    vst3,
    lv2
};

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "VST3" : "LV2";
}

void PrintTo (Format format, std::ostream* os)
{
    *os << (format == Format::vst3 ? "VST3" : "LV2");
}

/** The bundle under test: the built one, or an installed copy named in the environment (the
    package tests load what a package put on disk). */
juce::String bundlePath (const char* variable, const char* built)
{
    const auto* named = std::getenv (variable);
    return juce::String (named != nullptr && *named != 0 ? named : built);
}

juce::String vst3Bundle()
{
    return bundlePath ("QUELLION_VST3_BUNDLE", QUELLION_VST3_BUNDLE);
}

juce::String lv2Bundle()
{
    return bundlePath ("QUELLION_LV2_BUNDLE", QUELLION_LV2_BUNDLE);
}

bool isBundleUnderTest (const char* path)
{
    std::error_code error;
    return std::filesystem::equivalent (path, lv2Bundle().toStdString(), error);
}

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();

    return std::make_unique<juce::LV2PluginFormat>();
}

/** Finds the plug-in in the bundle under test, the way a host's scan would. */
std::unique_ptr<juce::PluginDescription> describe (juce::AudioPluginFormat& format, Format kind)
{
    juce::OwnedArray<juce::PluginDescription> found;

    if (kind == Format::vst3)
    {
        format.findAllTypesForFile (found, vst3Bundle());
    }
    else
    {
        // Scan the folder that holds the built bundle, then look the plug-in up by its URI.
        const auto bundleFolder = juce::File (lv2Bundle()).getParentDirectory();
        format.searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), true, false);
        format.findAllTypesForFile (found, QUELLION_LV2_URI);
    }

    if (found.isEmpty())
        return nullptr;

    return std::make_unique<juce::PluginDescription> (*found.getFirst());
}

struct ExpectedParameter
{
    const char* name;
    float defaultNormalised;
    const char* textAtMinimum;
    const char* textAtMaximum;
};

// The eight parameters in host index order. Texts are what the plug-in itself reports.
const ExpectedParameter expectedParameters[] = {
    { "Focus", 0.25f, "0.00", "100.00" },
    { "Mode", 0.5f, "Soft", "Strong" },
    { "Output", 0.0f, "Processed", "Delta" },
    { "Input Gain", 0.5f, "-24.0 dB", "24.0 dB" },
    { "Auto Gain", 1.0f, "Off", "On" },
    { "Eco Mode", 0.0f, "Off", "On" },
    { "Focus Guide", 1.0f, "Off", "On" },
    { "Focus Following", 1.0f, "Off", "On" },
};

class HostedPlugin : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Format::lv2)
            for (const char* system : { "/usr/lib/lv2/Quellion.lv2", "/usr/local/lib/lv2/Quellion.lv2" })
                ASSERT_FALSE (std::filesystem::exists (system) && ! isBundleUnderTest (system))
                    << "an installed copy at " << system << " shadows the bundle under test, " << lv2Bundle();

        format = makeFormat (GetParam());
        description = describe (*format, GetParam());
        ASSERT_NE (description, nullptr) << "the bundle under test was not found by the host scan";
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** Lets parameter changes travel between host and plug-in: some formats (LV2) exchange
        parameter values only while the plug-in runs. */
    static void runBriefly (juce::AudioPluginInstance& instance)
    {
        instance.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2; ++block)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
        }
    }

    std::unique_ptr<juce::AudioPluginFormat> format;
    std::unique_ptr<juce::PluginDescription> description;
};
} // namespace

TEST_P (HostedPlugin, IdentityAsScanned)
{
    EXPECT_EQ (description->name, "Quellion");
    EXPECT_EQ (description->manufacturerName, "Kestrune");
    EXPECT_FALSE (description->isInstrument);

    // JUCE 8's VST3 host reads the bundle's moduleinfo.json instead of loading the plug-in, and
    // learns the channel counts only from an instance (checked below); every other scan has them.
    const auto scanKnowsChannels = GetParam() == Format::lv2 || description->numInputChannels + description->numOutputChannels != 0;
    if (scanKnowsChannels)
    {
        EXPECT_EQ (description->numInputChannels, 2);
        EXPECT_EQ (description->numOutputChannels, 2);
    }

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (description->version, "1.0.0");
        EXPECT_TRUE (description->category.contains ("Fx")) << description->category;
        EXPECT_TRUE (description->category.contains ("EQ")) << description->category;
    }
}

TEST_P (HostedPlugin, InstanceReportsNameChannelsLatencyTailAndMidi)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Quellion");
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

/** The plug-in's eight parameters as the host presents them, in the plug-in's index order.
    VST3 keeps that order itself; LV2 declares parameters as an unordered set, which JUCE's host
    presents sorted, so there they are matched by name. A wrapper may add its own bypass. */
static std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance, Format format)
{
    std::vector<juce::AudioProcessorParameter*> result;
    const auto& all = instance.getParameters();

    for (const auto& e : expectedParameters)
    {
        juce::AudioProcessorParameter* match = nullptr;

        if (format == Format::vst3)
            match = all[(int) result.size()];
        else
            for (auto* p : all)
                if (p->getName (100) == e.name)
                    match = p;

        result.push_back (match);
    }

    return result;
}

TEST_P (HostedPlugin, EightParametersWithNamesDefaultsAndTexts)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    const auto& all = instance->getParameters();
    juce::StringArray names;
    for (auto* p : all)
        names.add (p->getName (100));

    ASSERT_GE (all.size(), 8) << names.joinIntoString (", ");
    ASSERT_LE (all.size(), 9) << names.joinIntoString (", ");

    const auto parameters = pluginParameters (*instance, GetParam());

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& e = expectedParameters[i];
        auto* p = parameters[i];
        ASSERT_NE (p, nullptr) << e.name << " missing from: " << names.joinIntoString (", ");

        EXPECT_EQ (p->getName (100), e.name) << "index " << i << " of " << names.joinIntoString (", ");
        EXPECT_TRUE (p->isAutomatable()) << e.name;

        EXPECT_NEAR (p->getDefaultValue(), e.defaultNormalised, 1.0e-6f) << e.name;
        EXPECT_NEAR (p->getValue(), e.defaultNormalised, 1.0e-6f) << e.name;

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (p->getText (0.0f, 100), juce::String (e.textAtMinimum)) << e.name;
            EXPECT_EQ (p->getText (1.0f, 100), juce::String (e.textAtMaximum)) << e.name;
        }
    }

    for (int i = 0; i < all.size(); ++i)
        if (std::find (parameters.begin(), parameters.end(), all[i]) == parameters.end())
            EXPECT_TRUE (names[i].containsIgnoreCase ("bypass")) << "unexpected extra parameter " << names[i];

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "25.00");
        EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "Balanced");
        EXPECT_EQ (parameters[3]->getCurrentValueAsText(), "0.0 dB");
        EXPECT_NEAR (parameters[3]->getValueForText ("-6 dB"), 0.375f, 1.0e-6f);
        EXPECT_EQ (parameters[1]->getNumSteps(), 3);
    }
}

// Choices and switches as a host lists them: each name at the value the host sets for it. LV2
// hosts take these from the bundle's scale points and port properties, VST3 hosts from the
// plug-in itself; a scale point off its value would put "Strong" where Balanced is.
TEST_P (HostedPlugin, ChoicesAndSwitchesNameEachStep)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    const auto parameters = pluginParameters (*instance, GetParam());

    struct Step
    {
        float normalised;
        const char* text;
    };

    struct Choice
    {
        size_t index;
        std::vector<Step> steps;
    };

    const Choice choices[] = {
        { 1, { { 0.0f, "Soft" }, { 0.5f, "Balanced" }, { 1.0f, "Strong" } } },
        { 4, { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { 5, { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { 6, { { 0.0f, "Off" }, { 1.0f, "On" } } },
        { 7, { { 0.0f, "Off" }, { 1.0f, "On" } } },
    };

    for (const auto& choice : choices)
    {
        auto* p = parameters[choice.index];
        ASSERT_NE (p, nullptr) << expectedParameters[choice.index].name;
        const auto name = expectedParameters[choice.index].name;

        EXPECT_TRUE (p->isDiscrete()) << name;
        EXPECT_EQ (p->getNumSteps(), (int) choice.steps.size()) << name;

        for (const auto& step : choice.steps)
        {
            EXPECT_EQ (p->getText (step.normalised, 100), juce::String (step.text)) << name << " at " << step.normalised;
            EXPECT_NEAR (p->getValueForText (step.text), step.normalised, 1.0e-6f) << name << " " << step.text;
        }
    }

    EXPECT_EQ (parameters[1]->getCurrentValueAsText(), "Balanced");
}

TEST_P (HostedPlugin, AcceptsMonoAndStereoOnly)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    using Set = juce::AudioChannelSet;
    auto layoutOf = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    };

    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::stereo())));

    if (GetParam() == Format::vst3)
        EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::mono())));

    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::stereo(), Set::mono())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (Set::create5point1(), Set::create5point1())));
}

TEST_P (HostedPlugin, StateSavedByOneInstanceRestoresIntoAFreshOne)
{
    auto source = instantiate();
    ASSERT_NE (source, nullptr);

    const float changed[] = { 0.6327f, 1.0f, 0.0f, 0.25f, 0.0f, 1.0f, 0.0f, 0.0f };
    const auto sourceParameters = pluginParameters (*source, GetParam());
    for (size_t i = 0; i < 8; ++i)
        if (i != 2) // the single-choice output parameter cannot change
            sourceParameters[i]->setValueNotifyingHost (changed[i]);

    runBriefly (*source);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto target = instantiate();
    ASSERT_NE (target, nullptr);
    runBriefly (*target);
    target->setStateInformation (state.getData(), (int) state.getSize());
    runBriefly (*target);

    const auto targetParameters = pluginParameters (*target, GetParam());
    for (size_t i = 0; i < 8; ++i)
        if (i != 2)
            EXPECT_NEAR (targetParameters[i]->getValue(), changed[i], 1.0e-4f) << expectedParameters[i].name;
}

TEST_P (HostedPlugin, ProcessesAudioToFiniteOutput)
{
    auto instance = instantiate (44100.0, 256);
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (block * 256 + i) + (float) c));

        instance->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }

    EXPECT_GT (buffer.getMagnitude (0, 256), 0.05f) << "the plug-in passes audio";
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, testing::Values (Format::vst3, Format::lv2), formatName);
