// The processor against a plain second implementation of the same engine: every output sample
// and every readout must agree, across layouts, rates, block sizes and parameter moves. Where the
// processor does the model's arithmetic in the same order the agreement is exact; a scenario
// with a tolerance allows that much difference, for a processor that changes its rounding on
// purpose (a faster approximation of a function, say), and still fails on anything larger.

#include "DemoMaterial.h"
#include "EngineTestSupport.h"
#include "ReferenceModel.h"

#include <map>
#include <memory>

using namespace quellion::test;

namespace
{
struct Scenario
{
    const char* name;
    int channels;
    double sampleRate;
    std::vector<int> blockSizes; // cycled
    int blocks;
    Generator input;
    std::function<void (QuellionAudioProcessor&, int block)> automation;
    float tolerance = 0.0f; // the largest difference allowed in any sample or readout; 0: bit for bit
    bool fourLanes = false; // the analysis four lanes wide even where the processor has eight (AVX)
};

reference::Params readParams (const QuellionAudioProcessor& p)
{
    reference::Params r;
    r.focus = raw (p, ParamIDs::focus);
    r.mode = raw (p, ParamIDs::mode);
    r.inputGain = raw (p, ParamIDs::inputGain);
    r.autoGain = raw (p, ParamIDs::autoGain);
    r.focusGuide = raw (p, ParamIDs::focusGuide);
    r.focusFollowing = raw (p, ParamIDs::focusFollowing);
    return r;
}

/** Sections of different character: dense low-mid, bright and sparse, silence, full-scale bursts. */
Generator changingMaterial (double rate)
{
    return [rate] (int channel, long long i)
    {
        const auto t = (double) i / rate;
        const auto tw = 2.0 * juce::MathConstants<double>::pi;
        const auto section = (int) (t / 0.7) % 4;
        const auto n = noise (1.0f) (channel, i);
        switch (section)
        {
            case 0: return (float) (0.3 * std::sin (tw * 240.0 * t) + 0.3 * std::sin (tw * (430.0 + 7 * channel) * t) + 0.2 * std::sin (tw * 880.0 * t)) + 0.02f * n;
            case 1: return (float) (((i % 4000) < 200 ? 0.5 : 0.02) * std::sin (tw * 5200.0 * t) + 0.05 * std::sin (tw * 2900.0 * t)) + 0.01f * n;
            case 2: return 0.0f;
            default: return (i / 3000) % 2 == 0 ? 0.95f * n : (channel == 0 ? 1.0f : -1.0f);
        }
    };
}

void runScenario (const Scenario& s)
{
    SCOPED_TRACE (s.name);
    auto p = makePrepared (s.channels, s.sampleRate);

    if (s.fourLanes)
        state (*p).wideAnalysisLanes = false;
    reference::Engine model;
    model.prepare (s.sampleRate, readParams (*p));

    long long position = 0;
    for (int block = 0; block < s.blocks; ++block)
    {
        if (s.automation)
            s.automation (*p, block);

        const auto n = s.blockSizes[(size_t) block % s.blockSizes.size()];
        auto actual = makeBlock (s.channels, n, s.input, position);
        auto expected = makeBlock (s.channels, n, s.input, position);
        position += n;

        process (*p, actual);
        model.block (expected.getArrayOfWritePointers(), s.channels, n, readParams (*p));

        if (s.tolerance > 0.0f)
        {
            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), s.tolerance) << "block " << block << " channel " << c << " sample " << i;

            // The readouts move slowly; the followed focus is in percent, so its allowance is
            // scaled to match.
            ASSERT_NEAR (p->inputLevelLeft.load(), model.r.inL, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->inputLevelRight.load(), model.r.inR, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->outputLevelLeft.load(), model.r.outL, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->outputLevelRight.load(), model.r.outR, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->guideLow.load(), model.r.low, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->guideHigh.load(), model.r.high, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->guideAmount.load(), model.r.amount, s.tolerance) << "block " << block;
            ASSERT_NEAR (p->followedFocusPercent.load(), model.r.followed, 100.0f * s.tolerance) << "block " << block;
        }
        else
        {
            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << "block " << block << " channel " << c << " sample " << i;

            ASSERT_EQ (p->inputLevelLeft.load(), model.r.inL) << "block " << block;
            ASSERT_EQ (p->inputLevelRight.load(), model.r.inR) << "block " << block;
            ASSERT_EQ (p->outputLevelLeft.load(), model.r.outL) << "block " << block;
            ASSERT_EQ (p->outputLevelRight.load(), model.r.outR) << "block " << block;
            ASSERT_EQ (p->guideLow.load(), model.r.low) << "block " << block;
            ASSERT_EQ (p->guideHigh.load(), model.r.high) << "block " << block;
            ASSERT_EQ (p->guideAmount.load(), model.r.amount) << "block " << block;
            ASSERT_EQ (p->followedFocusPercent.load(), model.r.followed) << "block " << block;
        }

        ASSERT_EQ (p->readoutSerial.load(), model.r.serial) << "block " << block;
    }
}

/** Three seconds of the demo material at a rate, played in a loop: a dense low-mid mix with a
    sparse bright layer over it, both with drums. */
Generator demoMaterial (double rate)
{
    auto mix = std::make_shared<juce::AudioBuffer<float>> (quellion::demo::makeDenseMix (rate, 3.0));
    const auto bright = quellion::demo::makeSparseBright (rate, 3.0);

    for (int c = 0; c < 2; ++c)
        mix->addFrom (c, 0, bright, c, 0, mix->getNumSamples(), 0.5f);

    return [mix] (int channel, long long i) { return mix->getSample (channel, (int) (i % mix->getNumSamples())); };
}

/** Every parameter moving while the material plays: the dial swept and jumped, the input gain
    stepped, and the switches toggled at their own periods. The mode stays as the scenario set it. */
void moveEveryParameterButMode (QuellionAudioProcessor& p, int block)
{
    setRaw (p, ParamIDs::focus, (float) (50.0 + 45.0 * std::sin (block * 0.021)) + (block % 250 == 0 ? 30.0f : 0.0f));
    if (block % 90 == 0) setRaw (p, ParamIDs::inputGain, (float) ((block / 90) % 5) * 4.5f - 9.0f);
    if (block % 170 == 85) setRaw (p, ParamIDs::autoGain, raw (p, ParamIDs::autoGain) > 0.5f ? 0.0f : 1.0f);
    if (block % 140 == 50) setRaw (p, ParamIDs::focusGuide, raw (p, ParamIDs::focusGuide) > 0.5f ? 0.0f : 1.0f);
    if (block % 200 == 120) setRaw (p, ParamIDs::focusFollowing, raw (p, ParamIDs::focusFollowing) > 0.5f ? 0.0f : 1.0f);
}
} // namespace

TEST (ReferenceModel, StereoAt48kWithDefaults)
{
    runScenario ({ "stereo 48k defaults", 2, 48000.0, { 512 }, 400, changingMaterial (48000.0), {} });
}

TEST (ReferenceModel, MonoAt44k1WithOddBlockSizesAndEveryParameterMoving)
{
    const auto automation = [] (QuellionAudioProcessor& p, int block)
    {
        setRaw (p, ParamIDs::focus, (float) (50.0 + 49.0 * std::sin (block * 0.013)));
        if (block % 97 == 0) setRaw (p, ParamIDs::mode, (float) ((block / 97) % 3));
        if (block % 61 == 0) setRaw (p, ParamIDs::inputGain, (float) ((block / 61) % 5) * 6.0f - 12.0f);
        if (block % 150 == 75) setRaw (p, ParamIDs::autoGain, raw (p, ParamIDs::autoGain) > 0.5f ? 0.0f : 1.0f);
        if (block % 130 == 40) setRaw (p, ParamIDs::focusGuide, raw (p, ParamIDs::focusGuide) > 0.5f ? 0.0f : 1.0f);
        if (block % 170 == 100) setRaw (p, ParamIDs::focusFollowing, raw (p, ParamIDs::focusFollowing) > 0.5f ? 0.0f : 1.0f);
    };
    runScenario ({ "mono 44.1k automated", 1, 44100.0, { 1, 7, 64, 333, 1024, 2, 4096 }, 700, changingMaterial (44100.0), automation });
}

TEST (ReferenceModel, StereoAt96kWithFollowingOffAndStrongMode)
{
    const auto automation = [] (QuellionAudioProcessor& p, int block)
    {
        if (block == 0)
        {
            setRaw (p, ParamIDs::mode, 2.0f);
            setRaw (p, ParamIDs::focusFollowing, 0.0f);
            setRaw (p, ParamIDs::focus, 90.0f);
        }
        if (block == 300)
            setRaw (p, ParamIDs::focus, 10.0f);
    };
    runScenario ({ "stereo 96k strong", 2, 96000.0, { 256, 128, 1000 }, 600, changingMaterial (96000.0), automation });
}

// The analysis kernel four lanes wide, as on processors without AVX and on arm64, gives the
// same output as the eight-lane one: both the model's, bit for bit.
TEST (ReferenceModel, FourLaneAnalysisMatchesToo)
{
    const auto automation = [] (QuellionAudioProcessor& p, int block)
    {
        setRaw (p, ParamIDs::focus, (float) (50.0 + 49.0 * std::sin (block * 0.013)));
        if (block % 97 == 0) setRaw (p, ParamIDs::mode, (float) ((block / 97) % 3));
        if (block % 61 == 0) setRaw (p, ParamIDs::inputGain, (float) ((block / 61) % 5) * 6.0f - 12.0f);
    };

    for (const auto channels : { 1, 2 })
        runScenario ({ "four lanes", channels, 48000.0, { 1, 7, 64, 333, 1024, 2, 4096 }, 400, changingMaterial (48000.0), automation, 0.0f, true });
}

TEST (ReferenceModel, StereoAt22k05WhereTheUpperDesignsAreBelowNyquist)
{
    runScenario ({ "stereo 22.05k", 2, 22050.0, { 64, 96 }, 800, changingMaterial (22050.0), {} });
}

// Real material at the common rates, in every mode, over block lengths from 1 to 4096 samples
// with every other parameter moving: the output stays within 1e-4 of the model in every sample
// (exactly equal, while the engine keeps the model's arithmetic; the exact scenarios above check
// that).
TEST (ReferenceModel, DemoMaterialInEveryModeAtEveryRateWithinTolerance)
{
    struct Row
    {
        double rate;
        int channels;
        float mode;
    };

    const std::vector<int> blockSizes { 1, 512, 7, 4096, 64, 2, 333, 32, 1024, 3, 256, 100, 17, 2048 };

    // Synthesising the material takes longer than processing it: once per rate.
    std::map<double, Generator> material;

    for (const auto& row : { Row { 44100.0, 2, 0.0f }, Row { 44100.0, 2, 1.0f }, Row { 44100.0, 2, 2.0f },
                             Row { 48000.0, 2, 0.0f }, Row { 48000.0, 2, 1.0f }, Row { 48000.0, 2, 2.0f },
                             Row { 96000.0, 2, 0.0f }, Row { 96000.0, 2, 1.0f }, Row { 96000.0, 2, 2.0f },
                             Row { 48000.0, 1, 2.0f } })
    {
        const auto mode = row.mode;
        const auto automation = [mode] (QuellionAudioProcessor& p, int block)
        {
            if (block == 0)
                setRaw (p, ParamIDs::mode, mode);
            moveEveryParameterButMode (p, block);
        };

        const auto name = juce::String ((int) row.rate) + " Hz, " + juce::String (row.channels) + " channels, mode " + juce::String ((int) mode);
        if (material.count (row.rate) == 0)
            material[row.rate] = demoMaterial (row.rate);

        runScenario ({ name.toRawUTF8(), row.channels, row.rate, blockSizes, 400, material[row.rate], automation, 1.0e-4f });
    }
}
