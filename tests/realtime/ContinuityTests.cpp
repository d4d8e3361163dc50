// A smooth input must come out smooth across block boundaries. The engine redesigns its dynamic
// filters once per block; if a redesign, or anything else done between blocks, disturbed the
// running filter state, every block boundary would carry a click. A low sine moves by a small,
// slowly changing amount from one sample to the next, so a click stands out as a step at the
// first sample of a block far larger than any step inside the blocks.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double toneHz = 70.0;
constexpr float toneLevel = 0.5f;

struct Steps
{
    double acrossBoundaries = 0.0; // largest |y[0] - y[-1]|, y[-1] the previous block's last sample
    double insideBlocks = 0.0;     // largest |y[i] - y[i-1]| within a block
};

/** Runs the tone through processBlock at one block size and measures the output's steps after
    the engine has settled on the material. */
Steps measure (int blockSize, const char* settings)
{
    auto p = quellion::test::makePrepared (2, sampleRate, blockSize);

    // Strong processing at full focus, so the filters are far from neutral and carry real state.
    quellion::test::setRaw (*p, ParamIDs::focus, 100.0f);
    quellion::test::setRaw (*p, ParamIDs::mode, 2.0f);
    if (std::string (settings) == "following off")
        quellion::test::setRaw (*p, ParamIDs::focusFollowing, 0.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const auto settleSamples = (int) (3.0 * sampleRate);
    const auto totalSamples = settleSamples + (int) (2.0 * sampleRate);
    const auto omega = 2.0 * juce::MathConstants<double>::pi * toneHz / sampleRate;

    Steps steps;
    float last[2] = { 0.0f, 0.0f };

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, toneLevel * (float) std::sin (omega * (start + i) + 0.3 * c));

        p->processBlock (buffer, midi);

        const auto measuring = start >= settleSamples;

        for (int c = 0; c < 2; ++c)
        {
            const auto* y = buffer.getReadPointer (c);

            if (measuring)
            {
                steps.acrossBoundaries = std::max (steps.acrossBoundaries, (double) std::abs (y[0] - last[c]));

                for (int i = 1; i < blockSize; ++i)
                    steps.insideBlocks = std::max (steps.insideBlocks, (double) std::abs (y[i] - y[i - 1]));
            }

            last[c] = y[blockSize - 1];
        }
    }

    return steps;
}

struct ContinuityCase
{
    int blockSize;
    const char* settings;
};

void PrintTo (const ContinuityCase& c, std::ostream* os)
{
    *os << c.blockSize << " samples, " << c.settings;
}

class BlockBoundaries : public testing::TestWithParam<ContinuityCase>
{
};

TEST_P (BlockBoundaries, CarryNoLargerStepThanTheSignalItself)
{
    const auto steps = measure (GetParam().blockSize, GetParam().settings);

    // The tone passes: the steps are those of a 70 Hz sine at this level, give or take the
    // processing's gain.
    const auto sineStep = toneLevel * 2.0 * juce::MathConstants<double>::pi * toneHz / sampleRate;
    ASSERT_GT (steps.insideBlocks, 0.5 * sineStep) << "the tone does not come through";
    EXPECT_LT (steps.insideBlocks, 2.0 * sineStep) << "the output rings or clicks inside the blocks";

    // Boundaries fall at every phase of the tone, so their largest step nearly reaches the
    // largest inside the blocks, and must not exceed it.
    EXPECT_LE (steps.acrossBoundaries, 1.05 * steps.insideBlocks)
        << "a step at a block boundary larger than any inside the blocks: the block path clicks (inside: "
        << steps.insideBlocks << ")";
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, BlockBoundaries,
    testing::Values (ContinuityCase { 16, "defaults" }, ContinuityCase { 64, "defaults" }, ContinuityCase { 333, "defaults" },
                     ContinuityCase { 512, "defaults" }, ContinuityCase { 4096, "defaults" }, ContinuityCase { 64, "following off" },
                     ContinuityCase { 512, "following off" }),
    [] (const testing::TestParamInfo<ContinuityCase>& paramInfo) {
        return "Block" + std::to_string (paramInfo.param.blockSize) + (std::string (paramInfo.param.settings) == "defaults" ? "" : "FollowingOff");
    });
} // namespace
