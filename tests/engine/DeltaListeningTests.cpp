// Delta listening: the output is what the processing adds or removes, so that the processed
// output is the dry signal (the input after input gain and auto gain) plus the delta, sample for
// sample. Switching fades, and everything the plug-in measures stays on the processed signal.

#include "DemoMaterial.h"
#include "EngineTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace quellion::test;

namespace
{
struct Setting
{
    bool autoGain = false;
    float inputGainDb = -3.0f;
};

/** A prepared processor at Strong, Focus 80, so that the processing is plainly audible. */
std::unique_ptr<QuellionAudioProcessor> makeListening (double rate, int blockSize, bool delta, Setting setting)
{
    auto p = std::make_unique<QuellionAudioProcessor>();
    setRaw (*p, ParamIDs::focus, 80.0f);
    setRaw (*p, ParamIDs::mode, 2.0f);
    setRaw (*p, ParamIDs::inputGain, setting.inputGainDb);
    setRaw (*p, ParamIDs::autoGain, setting.autoGain ? 1.0f : 0.0f);
    setRaw (*p, ParamIDs::outputMode, delta ? 1.0f : 0.0f);
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** The material, processed in blocks of blockSize; after each block, check (block index). */
template <typename Check>
juce::AudioBuffer<float> processInBlocks (QuellionAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize, Check&& check)
{
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;

    for (int start = 0, block = 0; start < out.getNumSamples(); start += blockSize, ++block)
    {
        juce::AudioBuffer<float> part (out.getArrayOfWritePointers(), out.getNumChannels(), start,
                                       std::min (blockSize, out.getNumSamples() - start));
        p.processBlock (part, midi);
        check (block);
    }

    return out;
}

juce::AudioBuffer<float> processInBlocks (QuellionAudioProcessor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    return processInBlocks (p, input, blockSize, [] (int) {});
}

/** Everything the plug-in publishes, for comparing two instances. */
std::vector<float> readouts (const QuellionAudioProcessor& p)
{
    return { p.inputLevelLeft.load(), p.inputLevelRight.load(), p.outputLevelLeft.load(), p.outputLevelRight.load(),
             p.guideLow.load(),       p.guideHigh.load(),       p.guideAmount.load(),     p.followedFocusPercent.load(),
             state (p).autoGainDb };
}

float largestStep (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    float largest = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs (buffer.getSample (c, i) - buffer.getSample (c, i - 1)));
    return largest;
}
} // namespace

// Processed = dry + delta, where the dry signal is the input times the input gain: auto gain off,
// every rate, blocks from 1 to 4096 samples.
TEST (DeltaListening, ProcessedIsDryPlusDeltaAtEveryRateAndBlockSize)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto input = quellion::demo::makeDenseMix (rate, 1.5);
        const auto inputGain = juce::Decibels::decibelsToGain (-3.0f);

        for (const auto blockSize : { 1, 7, 64, 441, 512, 4096 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            auto processed = makeListening (rate, blockSize, false, {});
            auto delta = makeListening (rate, blockSize, true, {});

            const auto p = processInBlocks (*processed, input, blockSize);
            const auto d = processInBlocks (*delta, input, blockSize);

            float largestDelta = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const auto dry = inputGain * input.getSample (c, i);
                    const auto expected = p.getSample (c, i);
                    ASSERT_NEAR (dry + d.getSample (c, i), expected, 1.0e-6f * (1.0f + std::abs (expected)))
                        << "channel " << c << ", sample " << i;
                    largestDelta = std::max (largestDelta, std::abs (d.getSample (c, i)));
                }

            // The processing is audible at this setting: the delta is far from silence.
            EXPECT_GT (largestDelta, 0.01f);
        }
    }
}

// With auto gain on, the dry signal carries the same auto gain as the processed one: the
// processed output minus the delta is the input times one gain per frame, the same on both
// channels, within the auto gain's +-6 dB.
TEST (DeltaListening, DrySignalCarriesTheAutoGain)
{
    const auto rate = 48000.0;
    const auto input = quellion::demo::makeDenseMix (rate, 3.0);
    const Setting setting { true, 0.0f };
    auto processed = makeListening (rate, 512, false, setting);
    auto delta = makeListening (rate, 512, true, setting);

    const auto p = processInBlocks (*processed, input, 512);
    const auto d = processInBlocks (*delta, input, 512);

    float lowest = 10.0f, highest = 0.0f;

    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const auto left = input.getSample (0, i), right = input.getSample (1, i);

        if (std::abs (left) < 0.05f || std::abs (right) < 0.05f)
            continue;

        const auto gainLeft = (p.getSample (0, i) - d.getSample (0, i)) / left;
        const auto gainRight = (p.getSample (1, i) - d.getSample (1, i)) / right;
        ASSERT_NEAR (gainLeft, gainRight, 2.0e-4f) << "sample " << i;
        lowest = std::min (lowest, gainLeft);
        highest = std::max (highest, gainLeft);
    }

    EXPECT_GE (lowest, juce::Decibels::decibelsToGain (-6.0f) - 1.0e-3f);
    EXPECT_LE (highest, juce::Decibels::decibelsToGain (6.0f) + 1.0e-3f);
    EXPECT_GT (highest - lowest, 1.0e-3f) << "the auto gain never moved: the test proves nothing";
}

// Hearing the delta changes nothing the plug-in measures: meters, guide, followed focus and the
// auto gain are the processed signal's, block for block.
TEST (DeltaListening, MeasurementsStayOnTheProcessedSignal)
{
    const auto rate = 48000.0;
    const auto input = quellion::demo::makeSparseBright (rate, 3.0);
    const Setting setting { true, 2.0f };
    auto processed = makeListening (rate, 256, false, setting);
    auto delta = makeListening (rate, 256, true, setting);

    std::vector<std::vector<float>> expected;
    processInBlocks (*processed, input, 256, [&] (int) { expected.push_back (readouts (*processed)); });
    processInBlocks (*delta, input, 256, [&] (int block) { ASSERT_EQ (readouts (*delta), expected[(size_t) block]) << "block " << block; });
}

// Switching either way fades over a few milliseconds: no sample step larger than the material's
// own, where a hard switch would jump by the whole dry signal.
TEST (DeltaListening, SwitchingIsClickFree)
{
    const auto rate = 48000.0;
    const int blockSize = 480;
    const auto input = quellion::demo::makeDenseMix (rate, 2.0);

    auto steadyProcessed = makeListening (rate, blockSize, false, {});
    auto steadyDelta = makeListening (rate, blockSize, true, {});
    const auto p = processInBlocks (*steadyProcessed, input, blockSize);
    const auto d = processInBlocks (*steadyDelta, input, blockSize);
    const auto natural = std::max (largestStep (p, 0, p.getNumSamples()), largestStep (d, 0, d.getNumSamples()));

    for (const auto toDelta : { true, false })
    {
        SCOPED_TRACE (toDelta ? "to delta" : "back to processed");
        auto switching = makeListening (rate, blockSize, ! toDelta, {});
        const int switchBlock = 100; // at 1 s
        auto* output = switching->parameters.getParameter (ParamIDs::outputMode);
        const auto out = processInBlocks (*switching, input, blockSize, [&] (int block) {
            if (block == switchBlock - 1)
                output->setValueNotifyingHost (toDelta ? 1.0f : 0.0f);
        });

        const auto at = switchBlock * blockSize;
        EXPECT_LE (largestStep (out, at - 10, at + 2400), natural * 1.05f);

        // Before the switch one output is heard, well after it the other, exactly.
        const auto& before = toDelta ? p : d;
        const auto& after = toDelta ? d : p;
        EXPECT_EQ (out.getSample (0, at - 1), before.getSample (0, at - 1));
        EXPECT_EQ (out.getSample (1, at + 4800), after.getSample (1, at + 4800));
    }
}

// A host may send more than it announced; while the delta is heard the block is processed in
// parts the dry signal has room for, and the identity still holds.
TEST (DeltaListening, LongerBlockThanAnnouncedKeepsTheIdentity)
{
    const auto rate = 48000.0;
    const auto input = quellion::demo::makeDenseMix (rate, 1.0);
    const auto inputGain = juce::Decibels::decibelsToGain (-3.0f);

    auto processed = makeListening (rate, 32, false, {});
    auto delta = makeListening (rate, 32, true, {});

    // The delta instance gets 8192-sample blocks; it hears them in parts of 4096, as the processed
    // instance is given them.
    const auto p = processInBlocks (*processed, input, 4096);
    const auto d = processInBlocks (*delta, input, 8192);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (inputGain * input.getSample (c, i) + d.getSample (c, i), p.getSample (c, i), 1.0e-6f * (1.0f + std::abs (p.getSample (c, i))))
                << "channel " << c << ", sample " << i;
}
