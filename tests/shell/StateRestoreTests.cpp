// Saving and restoring the host's state, including every kind of damaged state a host or a
// corrupted project file can hand back.

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "TestRandom.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
const char* const allIds[] = { "focus", "mode", "outputMode", "inputGain", "autoGain", "ecoMode", "focusGuide", "focusFollowing" };

using quellion::test::raw;
using quellion::test::setRaw;

std::array<float, 8> snapshot (const QuellionAudioProcessor& p)
{
    std::array<float, 8> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = raw (p, allIds[i]);
    return values;
}

using quellion::test::restoreState;
using quellion::test::saveState;

juce::MemoryBlock wrapXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::String paramXml (const char* id, const juce::String& value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

void expectAllInRangeAndFinite (const QuellionAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = raw (p, ranged->getParameterID().toRawUTF8());
        ASSERT_TRUE (std::isfinite (value)) << ranged->getParameterID();
        ASSERT_GE (value, ranged->getNormalisableRange().start) << ranged->getParameterID();
        ASSERT_LE (value, ranged->getNormalisableRange().end) << ranged->getParameterID();
        ASSERT_TRUE (std::isfinite (parameter->getValue()));
    }
}
} // namespace

TEST (StateRestore, RoundTripReproducesAllEightValuesExactly)
{
    QuellionAudioProcessor source;
    setRaw (source, "focus", 63.27f);
    setRaw (source, "mode", 2.0f);
    setRaw (source, "inputGain", -7.53f);
    setRaw (source, "autoGain", 0.0f);
    setRaw (source, "ecoMode", 1.0f);
    setRaw (source, "focusGuide", 0.0f);
    setRaw (source, "focusFollowing", 0.0f);

    const auto block = saveState (source);
    ASSERT_GT (block.getSize(), 0u);

    QuellionAudioProcessor target;
    restoreState (target, block);

    EXPECT_EQ (snapshot (target), snapshot (source));
    EXPECT_EQ (target.getCurrentMode(), QuellionAudioProcessor::Mode::Strong);
}

TEST (StateRestore, SavedFormatIsParameterTreeXml)
{
    QuellionAudioProcessor processor;
    const auto block = saveState (processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));

    int count = 0;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_TRUE (child->hasTagName ("PARAM"));
        ++count;
    }
    EXPECT_EQ (count, 8);

    auto* focus = xml->getChildByAttribute ("id", "focus");
    ASSERT_NE (focus, nullptr);
    EXPECT_DOUBLE_EQ (focus->getDoubleAttribute ("value"), 25.0);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "mode")->getDoubleAttribute ("value"), 1.0);
}

TEST (StateRestore, SaveThenRestoreIntoSameInstanceIsStable)
{
    QuellionAudioProcessor processor;
    setRaw (processor, "focus", 12.34f);
    const auto before = snapshot (processor);
    restoreState (processor, saveState (processor));
    EXPECT_EQ (snapshot (processor), before);
}

struct BadBlockCase
{
    const char* name;
    juce::MemoryBlock block;
};

TEST (StateRestore, UnusableBlocksChangeNothing)
{
    std::vector<BadBlockCase> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "other root tag", wrapXml ("<SOMETHINGELSE>" + paramXml ("focus", "90") + "</SOMETHINGELSE>") });
    cases.push_back ({ "plain text", juce::MemoryBlock ("hello world", 11) });
    cases.push_back ({ "raw xml without wrapper", juce::MemoryBlock ("<PARAMETERS/>", 13) });

    {
        QuellionAudioProcessor donor;
        setRaw (donor, "focus", 90.0f);
        auto full = saveState (donor);
        cases.push_back ({ "truncated to header", juce::MemoryBlock (full.getData(), 8) });
        cases.push_back ({ "truncated midway", juce::MemoryBlock (full.getData(), full.getSize() / 2) });
        cases.push_back ({ "truncated inside the XML", juce::MemoryBlock (full.getData(), full.getSize() - 20) });
    }

    // Text that is not UTF-8: the framework's XML reader would read past its end.
    const auto wrapBytes = [] (const std::string& text) {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356); // the framework's magic number, little-endian
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };
    cases.push_back ({ "a byte that is no UTF-8 in a value", wrapBytes ("<PARAMETERS>" + paramXml ("focus", "90").toStdString() + "<PARAM id=\"mode\" value=\"2\xff\"/></PARAMETERS>") });
    cases.push_back ({ "a UTF-8 sequence cut off at the end", wrapBytes ("<PARAMETERS>" + paramXml ("focus", "90").toStdString() + "</PARAMETERS>\xf0") });
    // XML forbids an attribute twice; the framework reads one of the two and keeps the other.
    cases.push_back ({ "a value given twice", wrapBytes ("<PARAMETERS><PARAM id=\"focus\" value=\"90\" value=\"10\"/></PARAMETERS>") });
    // An over-long encoding the reader cuts in two: the name it keeps could not be read back once saved.
    cases.push_back ({ "an element name cut inside a character", wrapBytes ("<PARAMETERS>" + paramXml ("focus", "90").toStdString() + "<PARM\xc0\xb2 id=\"mode\" value=\"2\"/></PARAMETERS>") });
    // The framework's reader never returns from a processing instruction followed by text.
    cases.push_back ({ "a processing instruction inside the parameters", wrapBytes ("<PARAMETERS>" + paramXml ("focus", "90").toStdString() + "<?pi?>text</PARAMETERS>") });
    cases.push_back ({ "bytes that are no UTF-8 after the text", wrapBytes ("<PARAMETERS>" + paramXml ("focus", "90").toStdString() + "\xff\xff\xff\xff\xff</PARAMETERS>") });

    for (auto& c : cases)
    {
        QuellionAudioProcessor processor;
        setRaw (processor, "focus", 40.0f);
        setRaw (processor, "mode", 0.0f);
        const auto before = snapshot (processor);

        restoreState (processor, c.block);
        EXPECT_EQ (snapshot (processor), before) << c.name;
    }

    QuellionAudioProcessor processor;
    const auto before = snapshot (processor);
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation (nullptr, 100);
    const char byte = 'x';
    processor.setStateInformation (&byte, -5);
    EXPECT_EQ (snapshot (processor), before);
}

struct SavedValueCase
{
    const char* id;
    const char* savedValue;
    float expected; // what the parameter holds afterwards; NAN = its value before the restore
};

// One rule for saved values: each is read exactly as the framework reads it (the leading number
// of the text, locale-independent; then limited to the parameter's range), except that a value
// that would come out non-finite keeps the parameter's current value.
TEST (StateRestore, SavedValuesAreReadAsTheFrameworkReadsThemExceptNonFinite)
{
    const auto unchanged = std::numeric_limits<float>::quiet_NaN();

    const SavedValueCase cases[] = {
        // non-finite, or beyond float range: the current value stays
        { "focus", "nan", unchanged },        { "focus", "inf", unchanged },        { "focus", "-inf", unchanged },
        { "focus", "1e40", unchanged },       { "focus", "1e400", unchanged },      { "inputGain", "nan", unchanged },
        { "mode", "nan", unchanged },         { "autoGain", "inf", unchanged },     { "focusFollowing", "NaN", unchanged },
        // the framework's reading of text
        { "focus", "abc", 0.0f },             { "focus", "", 0.0f },                { "focus", "12abc", 12.0f },
        { "focus", "0x10", 0.0f },            { "focus", "  7  ", 7.0f },           { "focus", "1,5", 1.0f },
        { "focus", "33.5", 33.5f },           { "focus", "63.27000045776367", 63.27f },
        // finite values beyond the range are limited by the framework
        { "focus", "-5", 0.0f },              { "focus", "150", 100.0f },           { "inputGain", "-1e30", -24.0f },
        { "inputGain", "99", 24.0f },         { "inputGain", "3.5", 3.5f },         { "mode", "7", 2.0f },
        { "mode", "-3", 0.0f },               { "mode", "2", 2.0f },                { "autoGain", "0", 0.0f },
        { "ecoMode", "5", 1.0f },             { "focusGuide", "-1", 0.0f },         { "outputMode", "3", 1.0f },
    };

    for (const auto& c : cases)
    {
        QuellionAudioProcessor processor;
        setRaw (processor, "focus", 40.0f);
        setRaw (processor, "inputGain", -2.0f);
        setRaw (processor, "mode", 1.0f);
        setRaw (processor, "autoGain", 1.0f);
        const auto before = raw (processor, c.id);

        restoreState (processor, wrapXml ("<PARAMETERS>" + paramXml (c.id, c.savedValue) + "</PARAMETERS>"));

        const auto after = raw (processor, c.id);
        const auto label = juce::String (c.id) + " = \"" + c.savedValue + "\"";
        if (std::isnan (c.expected))
            EXPECT_EQ (after, before) << label;
        else
            EXPECT_FLOAT_EQ (after, c.expected) << label;

        expectAllInRangeAndFinite (processor);
    }
}

namespace
{
/** Switches LC_NUMERIC to a locale whose decimal separator is a comma, as a host that calls
    setlocale (LC_ALL, "") does for a German or French user, and back on destruction. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        previous = std::setlocale (LC_NUMERIC, nullptr);

        for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR" })
        {
            if (std::setlocale (LC_NUMERIC, name) != nullptr && std::string (std::localeconv()->decimal_point) == ",")
            {
                active = name;
                return;
            }
        }

        std::setlocale (LC_NUMERIC, previous.c_str());
    }

    ~CommaDecimalLocale() { std::setlocale (LC_NUMERIC, previous.c_str()); }

    std::string active;

private:
    std::string previous;
};
} // namespace

TEST (StateRestore, SessionRecallWorksUnderACommaDecimalLocale)
{
    // Saved by a host running in the C locale.
    QuellionAudioProcessor source;
    setRaw (source, "focus", 63.27f);
    setRaw (source, "mode", 2.0f);
    setRaw (source, "inputGain", -7.53f);
    setRaw (source, "autoGain", 0.0f);
    const auto savedInC = saveState (source);

    CommaDecimalLocale locale;
    if (locale.active.empty())
        GTEST_SKIP() << "no comma-decimal locale is installed (./run generates de_DE.UTF-8)";

    // Sanity: this is the locale in which strtod stops at the dot.
    ASSERT_EQ (std::strtod ("63.27", nullptr), 63.0) << locale.active;

    QuellionAudioProcessor target;
    restoreState (target, savedInC);
    EXPECT_EQ (snapshot (target), snapshot (source)) << "restored under " << locale.active;

    // And a state saved under the comma locale reads back the same, in either locale.
    const auto savedInComma = saveState (target);
    QuellionAudioProcessor again;
    restoreState (again, savedInComma);
    EXPECT_EQ (snapshot (again), snapshot (source));

    const auto xml = juce::AudioProcessor::getXmlFromBinary (savedInComma.getData(), (int) savedInComma.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->getChildByAttribute ("id", "focus")->getStringAttribute ("value").containsChar (','));
}

TEST (StateRestore, PartialState)
{
    QuellionAudioProcessor processor;
    setRaw (processor, "focus", 70.0f);
    setRaw (processor, "ecoMode", 1.0f);

    restoreState (processor, wrapXml ("<PARAMETERS>" + paramXml ("mode", "2") + "<PARAM id=\"focus\"/><PARAM id=\"unknown\" value=\"3\"/></PARAMETERS>"));

    EXPECT_FLOAT_EQ (raw (processor, "mode"), 2.0f);
    EXPECT_FLOAT_EQ (raw (processor, "focus"), 25.0f) << "a PARAM without a value reads as the default";
    EXPECT_FLOAT_EQ (raw (processor, "ecoMode"), 0.0f) << "a parameter the state does not mention takes its default";
    expectAllInRangeAndFinite (processor);
}

TEST (StateRestore, FuzzedStatesNeverBreakTheParameters)
{
    quellion::test::TestRandom rng (20261212);
    const auto byte = [&rng] { return (char) rng.between (0, 255); };

    QuellionAudioProcessor donor;
    setRaw (donor, "focus", 55.5f);
    setRaw (donor, "inputGain", 4.0f);
    const auto valid = saveState (donor);

    const char* const nastyValues[] = { "nan", "inf", "-inf", "1e40", "-1e40", "", "x", "0x10", "1e-45", "3.4e38", "  7  ", "1,5" };
    const auto pickValue = [&rng, &nastyValues] { return nastyValues[rng.between<size_t> (0, std::size (nastyValues) - 1)]; };
    const auto pickId = [&rng] { return allIds[rng.between<size_t> (0, std::size (allIds) - 1)]; };

    QuellionAudioProcessor processor;

    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock block;

        switch (iteration % 4)
        {
            case 0: // random bytes of random length
            {
                const auto length = rng.between<size_t> (0, 300);
                block.setSize (length);
                for (size_t i = 0; i < length; ++i)
                    block[i] = byte();
                break;
            }
            case 1: // a valid state with a few bytes flipped
            {
                block = valid;
                const auto flips = rng.between (1, 6);
                for (int f = 0; f < flips; ++f)
                    block[rng.between<size_t> (0, block.getSize() - 1)] = byte();
                break;
            }
            case 2: // a valid state cut short
                block = juce::MemoryBlock (valid.getData(), rng.between<size_t> (0, valid.getSize()));
                break;
            default: // well-formed XML carrying hostile values
            {
                juce::String xml ("<PARAMETERS>");
                for (int k = 0; k < 4; ++k)
                    xml << paramXml (pickId(), pickValue());
                xml << "</PARAMETERS>";
                block = wrapXml (xml);
                break;
            }
        }

        restoreState (processor, block);
        expectAllInRangeAndFinite (processor);
        if (testing::Test::HasFatalFailure())
            FAIL() << "iteration " << iteration;
    }

    // The processor still saves and restores normally afterwards.
    QuellionAudioProcessor fresh;
    restoreState (fresh, saveState (processor));
    EXPECT_EQ (snapshot (fresh), snapshot (processor));
}
