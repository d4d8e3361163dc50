// The factory preset table, applying a preset to the processor, and the preset files made from
// it, checked against the processor itself.

#include "PluginProcessor.h"
#include "PresetFiles.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>

using namespace quellion::presets;

namespace quellion::presets
{
// Test names and failures name the preset. Beside the type, where GoogleTest looks for it, and
// local to this file.
static void PrintTo (const FactoryPreset& preset, std::ostream* os)
{
    *os << preset.name;
}
} // namespace quellion::presets

namespace
{
// The slug contains only a-z, 0-9 and '-'. Replacing '-' with '_' makes it a name GoogleTest
// accepts for a parameter.
std::string presetName (const testing::TestParamInfo<FactoryPreset>& info)
{
    return presetSlug (info.param).replaceCharacter ('-', '_').toStdString();
}

/** Every parameter ID the processor has, in host order. */
std::vector<juce::String> allParameterIds (QuellionAudioProcessor& processor)
{
    std::vector<juce::String> ids;
    // Keeps only parameters that carry an ID, in the order getParameters returns them.
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.push_back (withId->paramID);
    return ids;
}

float valueOf (QuellionAudioProcessor& processor, const char* id)
{
    // The ID must name an existing parameter. The result is the plain value, such as 40 for focus,
    // not 0..1.
    auto* p = processor.parameters.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

void setValue (QuellionAudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.parameters.getParameter (id);
    // Sets the value through the host notification path, as a change from the user or host would.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

/** What a host hears from the processor while a preset is applied. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Records begin, change and end with the parameter index. audioProcessorChanged is ignored, so
    // the log holds only parameter traffic.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { log.push_back ("change " + std::to_string (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { log.push_back ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { log.push_back ("end " + std::to_string (index)); }

    std::vector<std::string> log;
};
} // namespace

//==============================================================================
// The table on its own.
TEST (FactoryPresetTable, HoldsSixToTenPresetsWithUniqueNamesAndFileNames)
{
    EXPECT_GE (factoryPresets.size(), 6u);
    EXPECT_LE (factoryPresets.size(), 10u);

    std::set<std::string> names, slugs;
    for (const auto& preset : factoryPresets)
    {
        // Asserted before strlen and juce::String read them, since a null pointer there cannot be
        // read.
        ASSERT_NE (preset.name, nullptr);
        ASSERT_NE (preset.purpose, nullptr);
        EXPECT_GT (std::strlen (preset.purpose), 20u) << preset.name;
        // Names are lowercased first, so two names differing only in case count as duplicates.
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase().toStdString()).second) << "two presets named " << preset.name;
        EXPECT_TRUE (slugs.insert (presetSlug (preset).toStdString()).second) << preset.name;

        // Names become file names and URIs as they are.
        EXPECT_TRUE (presetSlug (preset).containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-")) << preset.name;
        // If createLegalFileName leaves the name unchanged, the file name needs no characters
        // removed on any platform.
        EXPECT_EQ (juce::File::createLegalFileName (vst3PresetFileName (preset)), vst3PresetFileName (preset)) << preset.name;
    }
}

class EachFactoryPreset : public testing::TestWithParam<FactoryPreset>
{
protected:
    // A new processor is made for each test and preset, so no state carries over between them.
    QuellionAudioProcessor processor;
};

TEST_P (EachFactoryPreset, SetsEveryParameterButOutputWithinItsRange)
{
    const auto& preset = GetParam();
    const auto values = presetValues (preset);

    std::set<juce::String> set;
    for (const auto& [id, value] : values)
    {
        auto* p = processor.parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        const auto& range = p->getNormalisableRange();
        EXPECT_GE (value, range.start) << preset.name << " " << id;
        EXPECT_LE (value, range.end) << preset.name << " " << id;
        // snapToLegalValue leaves the value unchanged only when it lies on the range's step, so a
        // stepped value must be a step such as 1.0, never one between steps.
        EXPECT_FLOAT_EQ (range.snapToLegalValue (value), value) << preset.name << " " << id << " is not one of its steps";
        set.insert (id);
    }

    for (const auto& id : allParameterIds (processor))
        EXPECT_EQ (set.count (id), id == ParamIDs::outputMode ? 0u : 1u) << preset.name << " " << id;

    // The set drops repeated IDs, so the sizes differ when the preset lists an ID twice.
    EXPECT_EQ (values.size(), set.size()) << "a parameter set twice";
}

TEST_P (EachFactoryPreset, ApplyingSetsExactlyItsValuesAndLeavesOutputAlone)
{
    const auto& preset = GetParam();

    // Start from the far end of every range, listening to the delta.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (preset.focus < 50.0f ? 1.0f : 0.0f);
    // Set after the loop so Output is Delta whatever the loop chose, which the preset must then
    // leave alone.
    setValue (processor, ParamIDs::outputMode, 1.0f);

    // Without this check the match afterwards would prove nothing. Focus is pushed to the end away
    // from the preset's value: normalised 1 when the preset's focus is below 50, otherwise 0.
    EXPECT_FALSE (matchesFactoryPreset (preset, processor));
    applyFactoryPreset (preset, processor);
    EXPECT_TRUE (matchesFactoryPreset (preset, processor));

    for (const auto& [id, value] : presetValues (preset))
        EXPECT_FLOAT_EQ (valueOf (processor, id), value) << preset.name << " " << id;

    // Applying a preset must not switch a user who is listening to the delta back to Processed.
    EXPECT_EQ (processor.getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Delta);

    // What the engine reads, through the processor's own getters.
    EXPECT_EQ (static_cast<int> (processor.getCurrentMode()), static_cast<int> (preset.mode));
    // Focus is stored as 0..100 and read normalised, so 40 must read back as 0.4.
    EXPECT_FLOAT_EQ (processor.getFocusNormalised(), preset.focus / 100.0f);
    EXPECT_FLOAT_EQ (processor.getInputGainDb(), preset.inputGainDb);
    EXPECT_EQ (processor.getAutoGainEnabled(), preset.autoGain);
    EXPECT_EQ (processor.getEcoModeEnabled(), preset.ecoMode);
    EXPECT_EQ (processor.getFocusGuideEnabled(), preset.focusGuide);
    EXPECT_EQ (processor.getFocusFollowingEnabled(), preset.focusFollowing);
}

TEST_P (EachFactoryPreset, HostSeesOneGesturePerParameter)
{
    const auto& preset = GetParam();

    // Every parameter away from the preset's value, so each one changes.
    for (const auto& [id, value] : presetValues (preset))
    {
        auto* p = processor.parameters.getParameter (id);
        // Moves each parameter to the opposite half of its range: normalised values below 0.5 go
        // to 1, the rest to 0. Applying the preset then changes every one of them and notifies for
        // each.
        p->setValueNotifyingHost (p->convertTo0to1 (value) < 0.5f ? 1.0f : 0.0f);
    }

    HostRecorder host;
    // The listener is attached only around the apply, so the changes made above do not enter the
    // log.
    processor.addListener (&host);
    applyFactoryPreset (preset, processor);
    processor.removeListener (&host);

    std::vector<std::string> expected;
    // Expects one begin, change, end triple per parameter in presetValues order, with no triples
    // interleaved.
    for (const auto& [id, value] : presetValues (preset))
    {
        // Uses the parameter's index, the same number the listener receives.
        const auto index = std::to_string (processor.parameters.getParameter (id)->getParameterIndex());
        expected.insert (expected.end(), { "begin " + index, "change " + index, "end " + index });
    }

    EXPECT_EQ (host.log, expected);
}

TEST_P (EachFactoryPreset, SavedSessionRestoresIt)
{
    const auto& preset = GetParam();
    applyFactoryPreset (preset, processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    QuellionAudioProcessor restored;
    // A separate processor restored from the saved bytes must match the preset.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_TRUE (matchesFactoryPreset (preset, restored));
    for (const auto& [id, value] : presetValues (preset))
        EXPECT_FLOAT_EQ (valueOf (restored, id), value) << preset.name << " " << id;
}

// The state inside every preset file is what the plug-in saves once it holds the preset. A state
// names every parameter, so loading the file through a host also returns Output to Processed.
TEST_P (EachFactoryPreset, PresetFileStateIsTheSavedStateAndSetsIt)
{
    const auto& preset = GetParam();
    applyFactoryPreset (preset, processor);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto state = presetState (preset);
    // The file state must match what the processor saves byte for byte, not just load to the same
    // values.
    EXPECT_EQ (state, saved) << preset.name;

    // Whether Output starts as Processed (0) or Delta (1), loading the state must end with
    // Processed.
    for (const auto listening : { 0.0f, 1.0f })
    {
        QuellionAudioProcessor loaded;
        setValue (loaded, ParamIDs::outputMode, listening);
        loaded.setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_TRUE (matchesFactoryPreset (preset, loaded)) << preset.name;
        EXPECT_EQ (loaded.getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Processed) << preset.name;
    }
}

// One instance per table entry, named by presetName.
INSTANTIATE_TEST_SUITE_P (Table, EachFactoryPreset, testing::ValuesIn (factoryPresets), presetName);

TEST (FactoryPresetLookup, FindsEachByNameAndNothingElse)
{
    for (const auto& preset : factoryPresets)
        EXPECT_EQ (findFactoryPreset (preset.name), &preset);

    // An empty name matches no preset.
    EXPECT_EQ (findFactoryPreset ({}), nullptr);
    EXPECT_EQ (findFactoryPreset ("No Such Preset"), nullptr);
}

// One preset tells itself from every other one.
TEST (FactoryPresetLookup, EachMatchesOnlyItself)
{
    // A fresh processor for each applied preset. That only its own preset matches shows no two
    // presets share every value.
    for (const auto& applied : factoryPresets)
    {
        QuellionAudioProcessor processor;
        applyFactoryPreset (applied, processor);

        for (const auto& other : factoryPresets)
            EXPECT_EQ (matchesFactoryPreset (other, processor), &other == &applied) << applied.name << " / " << other.name;
    }
}

//==============================================================================
// The VST3 preset file, read back field by field as the format lays it out.
namespace
{
// Holds a reference to the bytes, so the MemoryBlock must outlive the reader. All integers are
// read little-endian.
struct Vst3PresetReader
{
    explicit Vst3PresetReader (const juce::MemoryBlock& data) : bytes (data) {}

    juce::String text (size_t offset, size_t size) const
    {
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + offset, (int) size);
    }

    juce::int64 int64At (size_t offset) const { return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + offset); }
    int int32At (size_t offset) const { return (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (bytes.getData()) + offset); }

    struct Chunk
    {
        juce::String id;
        juce::int64 offset, size;
    };

    std::vector<Chunk> chunks() const
    {
        std::vector<Chunk> result;
        // The chunk list's offset is the int64 at byte 40. The list holds "List", an int32 count,
        // then 20-byte entries: a 4-byte ID, an int64 offset and an int64 size. Two entries make
        // the list 8 + 40 = 48 bytes.
        const auto list = (size_t) int64At (40);
        // Without the "List" tag there is no list, and the reader returns no chunks.
        if (text (list, 4) != "List")
            return result;

        for (int i = 0; i < int32At (list + 4); ++i)
        {
            const auto entry = list + 8 + (size_t) i * 20;
            result.push_back ({ text (entry, 4), int64At (entry + 4), int64At (entry + 12) });
        }

        return result;
    }

    juce::MemoryBlock chunkData (const Chunk& chunk) const
    {
        return { static_cast<const char*> (bytes.getData()) + chunk.offset, (size_t) chunk.size };
    }

    const juce::MemoryBlock& bytes;
};
} // namespace

TEST (Vst3PresetFile, HeaderComponentStateAndChunkList)
{
    for (const auto& preset : factoryPresets)
    {
        const auto file = vst3PresetFile (preset);
        const Vst3PresetReader reader (file);

        // Header layout: "VST3" at 0, version 1 as int32 at 4, the 32-character class ID at 8, the
        // list offset at 40, and data from 48.
        EXPECT_EQ (reader.text (0, 4), "VST3") << preset.name;
        EXPECT_EQ (reader.int32At (4), 1) << preset.name;
        EXPECT_EQ (reader.text (8, 32), vst3ComponentClassId()) << preset.name;

        const auto chunks = reader.chunks();
        ASSERT_EQ (chunks.size(), 2u) << preset.name;
        EXPECT_EQ (chunks[0].id, "Comp");
        // The component state starts right after the 48-byte header. The controller chunk is
        // listed but empty.
        EXPECT_EQ (chunks[0].offset, 48);
        EXPECT_EQ (chunks[1].id, "Cont");
        EXPECT_EQ (chunks[1].size, 0);

        // The list closes the file, right after the data.
        const auto listOffset = reader.int64At (40);
        EXPECT_EQ (listOffset, chunks[0].offset + chunks[0].size);
        // The file size is the list offset plus the 8-byte list head plus two 20-byte entries.
        EXPECT_EQ ((juce::int64) file.getSize(), listOffset + 8 + 2 * 20) << preset.name;

        const auto component = reader.chunkData (chunks[0]);
        EXPECT_EQ (component, vst3ComponentState (presetState (preset))) << preset.name;
    }
}

// The wrapper's section after the processor state: a zero, its tree, the tree's size, the marker.
TEST (Vst3PresetFile, ComponentStateEndsWithTheWrappersSection)
{
    const auto processorState = presetState (factoryPresets.front());
    const auto component = vst3ComponentState (processorState);
    const auto* data = static_cast<const char*> (component.getData());
    const auto marker = std::string ("JUCEPrivateData");

    // Checks there is room for the state, the two 8-byte fields and the marker before anything is
    // read at those offsets.
    ASSERT_GT (component.getSize(), processorState.getSize() + 16 + marker.size());
    EXPECT_EQ (std::memcmp (data, processorState.getData(), processorState.getSize()), 0);
    EXPECT_EQ (std::string (data + component.getSize() - marker.size(), marker.size()), marker);

    // With a processor state of, say, 100 bytes, the 8-byte zero fills bytes 100..107 and the tree
    // starts at 108. The tree's size sits in the 8 bytes just before the marker.
    const auto treeStart = processorState.getSize() + 8;
    const auto treeSize = (size_t) juce::ByteOrder::littleEndianInt64 (data + component.getSize() - marker.size() - 8);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (data + processorState.getSize()), 0u);
    // The parts must fill the component exactly, with nothing left between or after them.
    EXPECT_EQ (treeStart + treeSize + 8 + marker.size(), component.getSize());

    const auto tree = juce::ValueTree::readFromData (data + treeStart, treeSize);
    EXPECT_TRUE (tree.hasType ("JUCEPrivateData"));
    EXPECT_EQ (tree.getProperty ("Bypass"), juce::var (false));
}

TEST (Vst3PresetFile, ClassIdIsTheWrappersComponentId)
{
    // The wrapper's two fixed words, then the manufacturer code "Kstr" and the product code "Qlln".
    EXPECT_EQ (vst3ComponentClassId(), "ABCDEF019182FAEB4B737472516C6C6E");
}

TEST (Vst3PresetFile, WritingAFolderLeavesExactlyTheTable)
{
    // TemporaryFile gives an unused path, which is then made a directory.
    const juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_TRUE (folder.createDirectory());
    // A .vstpreset file not in the table and an unrelated file. Writing must remove the first and
    // keep the second.
    ASSERT_TRUE (folder.getChildFile ("Renamed Long Ago.vstpreset").replaceWithText ("old"));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("kept"));

    // An empty string means writing succeeded; anything else is an error message.
    ASSERT_EQ (writeVst3Presets (folder), "");

    std::set<juce::String> written;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        written.insert (file.getFileName());

    std::set<juce::String> expected;
    for (const auto& preset : factoryPresets)
    {
        expected.insert (vst3PresetFileName (preset));

        juce::MemoryBlock data;
        ASSERT_TRUE (folder.getChildFile (vst3PresetFileName (preset)).loadFileAsData (data));
        EXPECT_EQ (data, vst3PresetFile (preset)) << preset.name;
    }

    // Exactly the table's file names remain; the stale preset file is gone.
    EXPECT_EQ (written, expected);
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());
    folder.deleteRecursively();
}

//==============================================================================
// Adding the presets to a bundle's manifest twice lists them once; the framework's own entries stay.
TEST (Lv2PresetManifest, RewritingReplacesTheListAndKeepsTheRest)
{
    const juce::TemporaryFile scratch;
    const auto bundle = scratch.getFile();
    ASSERT_TRUE (bundle.createDirectory());

    // An arbitrary plugin URI with a minimal manifest that declares it.
    const juce::String uri ("https://example.invalid/plugin");
    const juce::String before ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n\n<https://example.invalid/plugin> a lv2:Plugin .\n");
    ASSERT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText (before));

    ASSERT_EQ (addPresetsToLv2Bundle (bundle, uri), "");
    const auto once = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    // Running it a second time must leave the manifest byte for byte the same.
    ASSERT_EQ (addPresetsToLv2Bundle (bundle, uri), "");
    const auto twice = bundle.getChildFile ("manifest.ttl").loadFileAsString();

    EXPECT_EQ (once, twice);
    // The manifest's original text stays at the start, unchanged.
    EXPECT_TRUE (once.startsWith (before));

    for (const auto& preset : factoryPresets)
    {
        const auto entry = "<" + lv2PresetUri (uri, preset) + ">";
        // indexOf equal to lastIndexOf means the entry appears at most once, and the next check
        // shows it appears at all.
        EXPECT_EQ (once.indexOf (entry), once.lastIndexOf (entry)) << preset.name;
        EXPECT_GE (once.indexOf (entry), 0) << preset.name;
    }

    EXPECT_TRUE (bundle.getChildFile ("presets.ttl").existsAsFile());
    // A bundle folder that does not exist gives an error message instead of success.
    EXPECT_NE (addPresetsToLv2Bundle (bundle.getChildFile ("missing"), uri), "");
    bundle.deleteRecursively();
}
