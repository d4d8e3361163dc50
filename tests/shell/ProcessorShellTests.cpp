// The processor as a host sees it: identity, layouts, programs, parameters and accessors.

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// Each set becomes one bus in list order; an empty list gives no bus at all in that direction,
// unlike a disabled set, which still counts as a bus.
juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : inputs)
        layout.inputBuses.add (s);
    for (const auto& s : outputs)
        layout.outputBuses.add (s);
    return layout;
}

using quellion::test::setRaw;

class ProcessorShell : public testing::Test
{
protected:
    // The framework builds a fresh fixture for each test, so every test starts from a newly
    // constructed processor with default parameters.
    std::unique_ptr<QuellionAudioProcessor> processor = std::make_unique<QuellionAudioProcessor>();
};
} // namespace

// Pins what a host reads before processing: no MIDI, no latency or tail to compensate for, single
// precision only, an editor, and no processor-owned bypass parameter.
TEST_F (ProcessorShell, Identity)
{
    EXPECT_EQ (processor->getName(), "Quellion");
    EXPECT_FALSE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor->getLatencySamples(), 0);
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_FALSE (processor->supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor->getBypassParameter(), nullptr);
}

TEST_F (ProcessorShell, BusesAreOneStereoInputAndOutput)
{
    // Asserted rather than expected because getBus(…, 0) below would return null on a missing bus
    // and then be dereferenced.
    ASSERT_EQ (processor->getBusCount (true), 1);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabledByDefault());
}

struct LayoutCase
{
    const char* name;
    juce::AudioProcessor::BusesLayout layout;
    bool accepted;
};

TEST_F (ProcessorShell, LayoutTable)
{
    // Only matching mono or stereo pairs pass; mismatched widths, disabled or absent buses and
    // multichannel sets are all refused.
    const LayoutCase cases[] = {
        { "mono to mono", makeLayout ({ Set::mono() }, { Set::mono() }), true },
        { "stereo to stereo", makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono to stereo", makeLayout ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo to mono", makeLayout ({ Set::stereo() }, { Set::mono() }), false },
        { "disabled input, stereo out", makeLayout ({ Set::disabled() }, { Set::stereo() }), false },
        { "no input bus, stereo out", makeLayout ({}, { Set::stereo() }), false },
        { "no output bus", makeLayout ({ Set::stereo() }, {}), false },
        { "nothing at all", makeLayout ({}, {}), false },
        { "5.1 to 5.1", makeLayout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "quadraphonic", makeLayout ({ Set::quadraphonic() }, { Set::quadraphonic() }), false },
        { "disabled to disabled", makeLayout ({ Set::disabled() }, { Set::disabled() }), false },
    };

    // checkBusesLayoutSupported first requires the layout's bus counts to match the processor's,
    // so rows with a missing bus can fail before the processor's own rule is consulted.
    for (const auto& c : cases)
        EXPECT_EQ (processor->checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST_F (ProcessorShell, ProgramsAreOneUnnamedProgram)
{
    // A single program at index 0: out-of-range indices, a switch to 5 and a rename leave the
    // reported state unchanged, with empty names for every index tried.
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    for (const int index : { 0, -1, 1, 99 })
        EXPECT_EQ (processor->getProgramName (index), juce::String()) << index;

    processor->setCurrentProgram (5);
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    processor->changeProgramName (0, "Renamed");
    EXPECT_EQ (processor->getProgramName (0), juce::String());
}

// Expected values are in the parameter's own units, not normalised; defaultText is the parameter's
// text for its default.
struct ParameterCase
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    const char* defaultText;
};

TEST_F (ProcessorShell, ParametersInHostOrderWithRangesAndDefaults)
{
    const ParameterCase expected[] = {
        { "focus", "Focus", 0.0f, 100.0f, 25.0f, "25.00" },
        { "mode", "Mode", 0.0f, 2.0f, 1.0f, "Balanced" },
        { "outputMode", "Output", 0.0f, 1.0f, 0.0f, "Processed" },
        { "inputGain", "Input Gain", -24.0f, 24.0f, 0.0f, "0.0 dB" },
        { "autoGain", "Auto Gain", 0.0f, 1.0f, 1.0f, "On" },
        { "ecoMode", "Eco Mode", 0.0f, 1.0f, 0.0f, "Off" },
        { "focusGuide", "Focus Guide", 0.0f, 1.0f, 1.0f, "On" },
        { "focusFollowing", "Focus Following", 0.0f, 1.0f, 1.0f, "On" },
    };

    const auto& hostParameters = processor->getParameters();
    // Pinned before the loop so expected[i] and hostParameters[i] are indexed only within both
    // arrays.
    ASSERT_EQ (hostParameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& e = expected[i];
        // Every host parameter must be ranged; asserted because p is dereferenced below.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (hostParameters[i]);
        ASSERT_NE (p, nullptr) << i;

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getVersionHint(), 1) << e.id;
        // A length limit of 100 asks for the whole name rather than an abbreviation.
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), juce::String()) << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << e.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().start, e.minimum) << e.id;
        EXPECT_FLOAT_EQ (p->getNormalisableRange().end, e.maximum) << e.id;
        EXPECT_TRUE (std::isfinite (p->getValue())) << e.id;
        EXPECT_TRUE (std::isfinite (p->getDefaultValue())) << e.id;
        // Skew 1 makes the normalised mapping linear; e.g. focus raw 25 on its 0 to 100 range sits
        // at normalised 0.25.
        EXPECT_FLOAT_EQ (p->getNormalisableRange().skew, 1.0f) << e.id;
        // The raw atomic holds the value in parameter units, so it is compared with the
        // unnormalised default.
        EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue (e.id)->load(), e.defaultValue) << e.id;
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText) << e.id;
    }

    // Index 0 is focus and index 3 is inputGain in the order checked above; both step in
    // hundredths.
    EXPECT_FLOAT_EQ (dynamic_cast<juce::RangedAudioParameter*> (hostParameters[0])->getNormalisableRange().interval, 0.01f);
    EXPECT_FLOAT_EQ (dynamic_cast<juce::RangedAudioParameter*> (hostParameters[3])->getNormalisableRange().interval, 0.01f);
}

// "Output" is an ordinary two-choice parameter: "Processed" (the default, saved as 0 as it always
// was) and "Delta".
TEST_F (ProcessorShell, OutputModeOffersProcessedAndDelta)
{
    auto* output = processor->parameters.getParameter ("outputMode");
    ASSERT_NE (output, nullptr);

    // Taken through the base interface so the calls go through the same virtuals a host uses.
    juce::AudioProcessorParameter& asHostSeesIt = *output;
    EXPECT_EQ (asHostSeesIt.getDefaultValue(), 0.0f);
    EXPECT_TRUE (asHostSeesIt.isDiscrete());
    // Two steps for two choices, so normalised 0 maps to Processed and 1 to Delta.
    EXPECT_EQ (asHostSeesIt.getNumSteps(), 2);
    EXPECT_EQ (asHostSeesIt.getAllValueStrings(), (juce::StringArray { "Processed", "Delta" }));
    EXPECT_EQ (asHostSeesIt.getText (0.0f, 100), "Processed");
    EXPECT_EQ (asHostSeesIt.getText (1.0f, 100), "Delta");
    EXPECT_EQ (asHostSeesIt.getValueForText ("Delta"), 1.0f);

    // Serialises the whole state and reads the value attribute of the child whose id is
    // outputMode; an unparsable block yields "no state", so the comparisons fail with a readable
    // message.
    const auto savedValue = [this]
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr ? juce::String ("no state") : xml->getChildByAttribute ("id", "outputMode")->getStringAttribute ("value");
    };

    EXPECT_EQ (savedValue(), "0.0");
    EXPECT_EQ (processor->getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Processed);

    // Takes a normalised value; with two choices 1.0 is index 1, so the raw atomic reads 1.0 too.
    output->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor->parameters.getRawParameterValue ("outputMode")->load(), 1.0f);
    EXPECT_EQ (processor->getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Delta);
    EXPECT_EQ (savedValue(), "1.0");

    {
        // An attachment, as the editor makes one.
        juce::ComboBox box;
        // Item IDs start at 1, so Processed is ID 1 and Delta ID 2, one above each choice index.
        box.addItemList ({ "Processed", "Delta" }, 1);
        juce::AudioProcessorValueTreeState::ComboBoxAttachment attachment (processor->parameters, "outputMode", box);
        // The attachment syncs the box from the parameter when it is made, so the earlier Delta
        // shows as ID 2.
        EXPECT_EQ (box.getSelectedId(), 2);
        // Synchronous notification pushes the change to the parameter before the block ends and
        // the attachment is destroyed.
        box.setSelectedId (1, juce::sendNotificationSync);
    }

    // The choice made through the box outlives both the attachment and the box.
    EXPECT_EQ (processor->getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Processed);
}

TEST_F (ProcessorShell, NewInstanceAccessorsReportDefaults)
{
    // 0.25 is the focus default of 25 divided by its range end of 100.
    EXPECT_FLOAT_EQ (processor->getFocusNormalised(), 0.25f);
    EXPECT_EQ (processor->getCurrentMode(), QuellionAudioProcessor::Mode::Balanced);
    EXPECT_EQ (processor->getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Processed);
    EXPECT_FLOAT_EQ (processor->getInputGainDb(), 0.0f);
    EXPECT_TRUE (processor->getAutoGainEnabled());
    EXPECT_FALSE (processor->getEcoModeEnabled());
    EXPECT_TRUE (processor->getFocusGuideEnabled());
    EXPECT_TRUE (processor->getFocusFollowingEnabled());
}

struct GainTextCase
{
    float value;
    const char* text;
};

TEST_F (ProcessorShell, InputGainValueToText)
{
    auto* gain = processor->parameters.getParameter ("inputGain");

    // One decimal with rounding, as 3.26 gives 3.3; negatives keep their sign and positives get no
    // plus.
    const GainTextCase cases[] = { { -24.0f, "-24.0 dB" }, { 24.0f, "24.0 dB" }, { 0.0f, "0.0 dB" },
                                   { 6.5f, "6.5 dB" },     { -6.0f, "-6.0 dB" }, { 3.26f, "3.3 dB" } };

    for (const auto& c : cases)
    {
        // Text is produced from normalised values; e.g. 6.5 dB on the -24 to 24 range is (6.5 +
        // 24) / 48 ≈ 0.635.
        EXPECT_EQ (gain->getText (gain->convertTo0to1 (c.value), 1024), juce::String (c.text)) << c.value;
        // A limit of 2 would cut every text, yet the full string must come back.
        EXPECT_EQ (gain->getText (gain->convertTo0to1 (c.value), 2), juce::String (c.text)) << "maximum length is ignored";
    }
}

TEST_F (ProcessorShell, InputGainTextToValue)
{
    auto* gain = processor->parameters.getParameter ("inputGain");

    // The dB suffix is optional with or without a space, unreadable text gives 0 dB, and values
    // outside the range clamp, as 99 to 24 and -40 to -24.
    const GainTextCase cases[] = { { -6.0f, "-6 dB" },  { -6.0f, "-6" },  { 12.5f, "12.5dB" }, { 0.0f, "loud" },
                                   { 0.0f, "" },         { 24.0f, "99 dB" }, { -24.0f, "-40" } };

    // A small tolerance absorbs the round trip through the normalised float.
    for (const auto& c : cases)
        EXPECT_NEAR (gain->convertFrom0to1 (gain->getValueForText (c.text)), c.value, 1.0e-4f) << c.text;
}

struct ModeCase
{
    float raw;
    QuellionAudioProcessor::Mode mode;
};

TEST (ModeFromRawValue, TruncatesAndFallsBackToBalanced)
{
    // The choice parameter snaps to its three indices; the accessor itself must cope with any raw
    // value, so the raw atomic is written directly.
    QuellionAudioProcessor processor;
    // Writing the atomic bypasses the choice parameter's snapping, so getCurrentMode sees the
    // stray values directly.
    auto* raw = processor.parameters.getRawParameterValue ("mode");

    // Values truncate toward zero when they land on an index: 1.9 gives Balanced, 0.9 Soft, 2.7
    // Strong and -0.5 Soft; -1, 3 and above, and NaN fall back to Balanced.
    const ModeCase cases[] = {
        { 0.0f, QuellionAudioProcessor::Mode::Soft },       { 1.0f, QuellionAudioProcessor::Mode::Balanced },
        { 2.0f, QuellionAudioProcessor::Mode::Strong },     { 3.0f, QuellionAudioProcessor::Mode::Balanced },
        { 1.9f, QuellionAudioProcessor::Mode::Balanced },   { 0.9f, QuellionAudioProcessor::Mode::Soft },
        { 2.7f, QuellionAudioProcessor::Mode::Strong },     { -1.0f, QuellionAudioProcessor::Mode::Balanced },
        { -0.5f, QuellionAudioProcessor::Mode::Soft },      { 1.0e9f, QuellionAudioProcessor::Mode::Balanced },
        { std::numeric_limits<float>::quiet_NaN(), QuellionAudioProcessor::Mode::Balanced },
    };

    for (const auto& c : cases)
    {
        // Each case overwrites the same atomic before the accessor is read.
        raw->store (c.raw);
        EXPECT_EQ (processor.getCurrentMode(), c.mode) << c.raw;
    }
}

TEST_F (ProcessorShell, ModeParameterDrivesMode)
{
    // Ordered by choice index: 0 Soft, 1 Balanced, 2 Strong.
    const QuellionAudioProcessor::Mode modes[] = { QuellionAudioProcessor::Mode::Soft, QuellionAudioProcessor::Mode::Balanced,
                                                    QuellionAudioProcessor::Mode::Strong };
    for (int index = 0; index < 3; ++index)
    {
        setRaw (*processor, "mode", (float) index);
        EXPECT_EQ (processor->getCurrentMode(), modes[index]);
    }
}

struct FocusCase
{
    float raw;
    float normalised;
};

TEST (FocusNormalised, LimitedToUnitRange)
{
    QuellionAudioProcessor processor;
    auto* raw = processor.parameters.getRawParameterValue ("focus");

    // Focus is divided by 100 and clamped to 0 to 1: -10 gives 0 and 250 gives 1.
    const FocusCase cases[] = { { 0.0f, 0.0f }, { 25.0f, 0.25f }, { 100.0f, 1.0f }, { 50.0f, 0.5f }, { -10.0f, 0.0f }, { 250.0f, 1.0f } };

    for (const auto& c : cases)
    {
        raw->store (c.raw);
        EXPECT_FLOAT_EQ (processor.getFocusNormalised(), c.normalised) << c.raw;
    }
}

TEST (SwitchAccessors, StrictlyAboveHalfMeansOn)
{
    QuellionAudioProcessor processor;

    struct Accessor
    {
        const char* id;
        // Pointer to a const bool getter, so one loop covers all four switches.
        bool (QuellionAudioProcessor::*get)() const;
    };

    const Accessor accessors[] = { { "autoGain", &QuellionAudioProcessor::getAutoGainEnabled },
                                   { "ecoMode", &QuellionAudioProcessor::getEcoModeEnabled },
                                   { "focusGuide", &QuellionAudioProcessor::getFocusGuideEnabled },
                                   { "focusFollowing", &QuellionAudioProcessor::getFocusFollowingEnabled } };

    for (const auto& a : accessors)
    {
        auto* raw = processor.parameters.getRawParameterValue (a.id);
        // Exactly 0.5 is off and 0.5001 is on, so the threshold is strictly greater than one half.
        for (const auto& [value, on] : { std::pair { 0.0f, false }, { 0.5f, false }, { 0.5001f, true }, { 1.0f, true } })
        {
            raw->store (value);
            // Calls the getter through its member pointer on this processor.
            EXPECT_EQ ((processor.*a.get)(), on) << a.id << " at " << value;
        }
    }
}

TEST_F (ProcessorShell, InputGainAccessorReadsDecibels)
{
    setRaw (*processor, "inputGain", -12.5f);
    // Read back in decibels, the same units setRaw was given.
    EXPECT_FLOAT_EQ (processor->getInputGainDb(), -12.5f);
}

TEST_F (ProcessorShell, CreatesAnEditorOfTheFixedSize)
{
    // The caller owns the returned editor; editorBeingDeleted below runs before the unique_ptr
    // deletes it, because the editor's destructor asserts that it is no longer the processor's
    // active editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 288);
    EXPECT_EQ (editor->getHeight(), 615);

    // Closed as a plug-in wrapper closes it.
    processor->editorBeingDeleted (editor.get());
}
