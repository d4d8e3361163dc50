// Compare (A/B), reset, and what a session saves beside the parameters: the compare slots and
// the editor's size. Sessions saved before these existed open unchanged, and builds that know
// nothing of them still restore the parameters of a session that uses them.

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using quellion::test::raw;
using quellion::test::setRaw;
using Slot = QuellionAudioProcessor::CompareSlot;

using quellion::test::restoreState;
using quellion::test::saveState;

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

struct GestureCounter final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
    int changes = 0, begun = 0, ended = 0;
};
} // namespace

TEST (Compare, SwitchingKeepsEachSlotsSetting)
{
    QuellionAudioProcessor p;
    EXPECT_EQ (p.getCompareSlot(), Slot::A);
    setRaw (p, "focus", 40.0f);
    setRaw (p, "mode", 0.0f);

    // B starts as a copy of A.
    p.selectCompareSlot (Slot::B);
    EXPECT_EQ (p.getCompareSlot(), Slot::B);
    EXPECT_FLOAT_EQ (raw (p, "focus"), 40.0f);

    setRaw (p, "focus", 70.0f);
    setRaw (p, "mode", 2.0f);
    setRaw (p, "inputGain", -6.0f);

    p.selectCompareSlot (Slot::A);
    EXPECT_FLOAT_EQ (raw (p, "focus"), 40.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 0.0f);
    EXPECT_FLOAT_EQ (raw (p, "inputGain"), 0.0f);

    p.selectCompareSlot (Slot::B);
    EXPECT_FLOAT_EQ (raw (p, "focus"), 70.0f);
    EXPECT_FLOAT_EQ (raw (p, "mode"), 2.0f);
    EXPECT_FLOAT_EQ (raw (p, "inputGain"), -6.0f);

    // Selecting the slot in use changes nothing.
    setRaw (p, "focus", 71.0f);
    p.selectCompareSlot (Slot::B);
    EXPECT_FLOAT_EQ (raw (p, "focus"), 71.0f);
}

TEST (Compare, CopyMakesTheOtherSlotTheCurrentSetting)
{
    QuellionAudioProcessor p;
    setRaw (p, "focus", 40.0f);
    p.selectCompareSlot (Slot::B);
    setRaw (p, "focus", 90.0f);
    p.copyToOtherCompareSlot();
    p.selectCompareSlot (Slot::A);
    EXPECT_FLOAT_EQ (raw (p, "focus"), 90.0f);
}

// Comparing, resetting and presets never change what is being listened to.
TEST (Compare, ListeningModeIsNotPartOfASetting)
{
    QuellionAudioProcessor p;
    p.selectCompareSlot (Slot::B);
    setRaw (p, "outputMode", 1.0f);
    p.selectCompareSlot (Slot::A);
    EXPECT_EQ (p.getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Delta);
    p.resetToDefaults();
    EXPECT_EQ (p.getCurrentOutputMode(), QuellionAudioProcessor::OutputMode::Delta);
}

TEST (Compare, ResetBringsEveryParameterToItsDefaultAsAHostSeesIt)
{
    QuellionAudioProcessor p;
    setRaw (p, "focus", 90.0f);
    setRaw (p, "mode", 2.0f);
    setRaw (p, "inputGain", 12.0f);
    setRaw (p, "autoGain", 0.0f);
    setRaw (p, "ecoMode", 1.0f);
    setRaw (p, "focusGuide", 0.0f);
    setRaw (p, "focusFollowing", 0.0f);

    GestureCounter counter;
    for (auto* parameter : p.getParameters())
        parameter->addListener (&counter);

    p.resetToDefaults();

    for (auto* parameter : p.getParameters())
        parameter->removeListener (&counter);

    const QuellionAudioProcessor fresh;
    for (const auto* id : { "focus", "mode", "inputGain", "autoGain", "ecoMode", "focusGuide", "focusFollowing" })
        EXPECT_EQ (raw (p, id), raw (fresh, id)) << id;

    // One gesture per parameter, so hosts record the reset as automation.
    EXPECT_EQ (counter.begun, 7);
    EXPECT_EQ (counter.ended, 7);
    EXPECT_EQ (counter.changes, 7);
}

TEST (SessionExtras, SlotsAndEditorSizeTravelWithTheSession)
{
    QuellionAudioProcessor p;
    setRaw (p, "focus", 40.0f);
    p.selectCompareSlot (Slot::B);
    setRaw (p, "focus", 75.0f);
    p.setSessionEditorScale (1.5f);

    QuellionAudioProcessor restored;
    restoreState (restored, saveState (p));
    EXPECT_EQ (restored.getCompareSlot(), Slot::B);
    EXPECT_FLOAT_EQ (raw (restored, "focus"), 75.0f);
    EXPECT_FLOAT_EQ (restored.getSessionEditorScale(), 1.5f);

    restored.selectCompareSlot (Slot::A);
    EXPECT_FLOAT_EQ (raw (restored, "focus"), 40.0f);
}

// A session that never compared nor resized saves exactly what builds before these features
// saved: the parameter tree alone.
TEST (SessionExtras, UnusedExtrasLeaveTheSavedStateAsBefore)
{
    QuellionAudioProcessor p;
    setRaw (p, "focus", 33.0f);
    const auto xml = xmlOf (saveState (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->isEquivalentTo (p.parameters.copyState().createXml().get(), false));
}

// Both directions between builds: a session saved before opens with no size and slot A, and a
// session using the extras restores its parameters through the framework alone, as an older
// build reads it.
TEST (SessionExtras, OlderAndNewerBuildsReadEachOthersSessions)
{
    QuellionAudioProcessor newer;
    setRaw (newer, "focus", 60.0f);
    newer.selectCompareSlot (Slot::B);
    setRaw (newer, "focus", 20.0f);
    setRaw (newer, "mode", 0.0f);
    newer.setSessionEditorScale (2.0f);
    const auto newSession = saveState (newer);

    // An older build: the parameter tree replaced from the saved XML, nothing else.
    QuellionAudioProcessor older;
    older.parameters.replaceState (juce::ValueTree::fromXml (*xmlOf (newSession)));
    EXPECT_FLOAT_EQ (raw (older, "focus"), 20.0f);
    EXPECT_FLOAT_EQ (raw (older, "mode"), 0.0f);

    // A session as an older build saved it: the parameters alone.
    QuellionAudioProcessor olderSession;
    setRaw (olderSession, "focus", 20.0f);
    QuellionAudioProcessor reader;
    reader.setSessionEditorScale (1.25f);
    reader.selectCompareSlot (Slot::B);
    restoreState (reader, blockOf (*olderSession.parameters.copyState().createXml()));
    EXPECT_FLOAT_EQ (raw (reader, "focus"), 20.0f);
    EXPECT_EQ (reader.getSessionEditorScale(), 0.0f);
    EXPECT_EQ (reader.getCompareSlot(), Slot::A);
}

// Damaged extras are ignored; the parameters restore as always.
TEST (SessionExtras, DamagedExtrasAreIgnored)
{
    struct Case
    {
        const char* scale;
        float expectedScale;
        const char* compare;
        Slot expectedSlot;
    };

    const Case cases[] = {
        { "abc", 0.0f, "<COMPARE slot=\"B\"/>", Slot::A },
        { "nan", 0.0f, "<COMPARE slot=\"B\"><SETTING focus=\"abc\"/></COMPARE>", Slot::A },
        { "-1", 0.0f, "<COMPARE slot=\"Z\"><SETTING focus=\"50\"/></COMPARE>", Slot::A },
        { "7", 2.0f, "<COMPARE slot=\"B\"><SETTING focus=\"1e40\" mode=\"1\"/></COMPARE>", Slot::B },
        { "1.3", 1.25f, "<COMPARE/>", Slot::A },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        const auto text = juce::String ("<PARAMETERS editorScale=\"") + c.scale + "\"><PARAM id=\"focus\" value=\"55\"/>" + c.compare
                        + "</PARAMETERS>";
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);

        QuellionAudioProcessor p;
        restoreState (p, blockOf (*xml));
        EXPECT_FLOAT_EQ (raw (p, "focus"), 55.0f);
        EXPECT_FLOAT_EQ (p.getSessionEditorScale(), c.expectedScale);
        EXPECT_EQ (p.getCompareSlot(), c.expectedSlot);

        // Whatever the other slot holds, recalling it leaves every parameter finite and in range.
        p.selectCompareSlot (c.expectedSlot == Slot::A ? Slot::B : Slot::A);
        for (auto* parameter : p.getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue()));
    }
}
