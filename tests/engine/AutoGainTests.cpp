// Auto gain: the compensation in dB, its dead band and limits, and the per-frame ramp.

#include "EngineTestSupport.h"

using namespace quellion::test;

namespace
{
// Every test here uses 512-frame blocks, and the expected values below are built from this size.
constexpr int blockSize = 512;

// Gives the share of the remaining gap that a one-pole smoother closes in one block at 48 kHz with
// the given time constant. For 0.85 s: 512 / 48000 / 0.85 ≈ 0.01255, and 1 − e^−0.01255 ≈ 0.01247,
// so a 3 dB gap moves about 0.037 dB per block.
float blockFraction (float seconds)
{
    return 1.0f - std::exp (-(float) blockSize / 48000.0f / seconds);
}

// Turns decibels into amplitude as 10^(dB/20), so −3 dB gives about 0.708 and +10 dB gives about
// 3.16.
float dbToGain (float db)
{
    return std::pow (10.0f, db * 0.05f);
}
} // namespace

TEST (AutoGain, UpdateTable)
{
    struct Case
    {
        const char* name;
        bool enabled;
        float start, inputRms, filteredRms, inputPeak, filteredPeak, expected;
    };

    const auto down3 = dbToGain (-3.0f), down10 = dbToGain (-10.0f), up10 = dbToGain (10.0f);
    // Each case scales the filtered RMS and peak against the input ones by a known number of dB.
    // The peak case works out as (10 + 3·0) / 4 = 2.5 dB. A start 0.05 dB from the 3 dB target
    // stays put, while a start 0.1 dB away moves. A quiet input, a quiet filtered peak, or a
    // switched-off control each multiply the stored value by 0.88 instead of chasing a target.
    const Case cases[] = {
        { "3 dB lower after the filters", true, 0.0f, 0.5f, 0.5f * down3, 0.9f, 0.9f * down3, 3.0f * blockFraction (0.85f) },
        { "10 dB lower is limited to 6", true, 0.0f, 0.5f, 0.5f * down10, 0.9f, 0.9f * down10, 6.0f * blockFraction (0.85f) },
        { "10 dB higher is limited to -6", true, 0.0f, 0.05f, 0.05f * up10, 0.09f, 0.09f * up10, -6.0f * blockFraction (0.85f) },
        { "peak weighs three times the rms", true, 0.0f, 0.5f, 0.5f * down10, 0.9f, 0.9f, 2.5f * blockFraction (0.85f) },
        { "inside the dead band", true, 2.95f, 0.5f, 0.5f * down3, 0.9f, 0.9f * down3, 2.95f },
        { "just outside the dead band", true, 2.9f, 0.5f, 0.5f * down3, 0.9f, 0.9f * down3, 2.9f + 0.1f * blockFraction (0.85f) },
        { "quiet input decays", true, 3.0f, 0.0001f, 0.0001f, 0.5f, 0.5f, 3.0f * 0.88f },
        { "quiet filtered peak decays", true, -2.0f, 0.5f, 0.5f, 0.5f, 0.0001f, -2.0f * 0.88f },
        { "switched off decays", false, 3.0f, 0.5f, 0.5f * down3, 0.9f, 0.9f * down3, 3.0f * 0.88f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor for each case keeps one case's stored compensation from leaking into
        // the next.
        auto p = makePrepared (2, 48000.0);
        setRaw (*p, ParamIDs::autoGain, c.enabled ? 1.0f : 0.0f);
        state (*p).autoGainDb = c.start;
        // A single update is made, so the expected value is exactly one smoothing step from the
        // start.
        engine (*p).updateAutoGain (c.inputRms, c.filteredRms, c.inputPeak, c.filteredPeak, blockSize);
        EXPECT_NEAR (state (*p).autoGainDb, c.expected, 2.0e-5f);
    }
}

TEST (AutoGain, ConvergesTowardThreeDecibelsAndAppliesThatGain)
{
    auto p = makePrepared (2, 48000.0);
    const auto down3 = dbToGain (-3.0f);
    // With about 0.0125 of the gap closed per block, 1000 blocks bring the value as close as the
    // dead band allows.
    for (int i = 0; i < 1000; ++i)
        engine (*p).updateAutoGain (0.5f, 0.5f * down3, 0.9f, 0.9f * down3, blockSize);
    EXPECT_NEAR (state (*p).autoGainDb, 3.0f, 0.081f); // it stops within the dead band

    // The target in dB only reaches the gain smoother through this call, which is why the test
    // calls it after changing the dB value or the switch.
    engine (*p).updateAutoGainTarget();
    EXPECT_FLOAT_EQ (state (*p).autoGainSmoother.getTargetValue(), juce::Decibels::decibelsToGain (state (*p).autoGainDb));

    // Beyond +-6 dB the applied target is limited.
    state (*p).autoGainDb = 9.0f;
    engine (*p).updateAutoGainTarget();
    EXPECT_FLOAT_EQ (state (*p).autoGainSmoother.getTargetValue(), juce::Decibels::decibelsToGain (6.0f));

    setRaw (*p, ParamIDs::autoGain, 0.0f);
    engine (*p).updateAutoGainTarget();
    EXPECT_EQ (state (*p).autoGainSmoother.getTargetValue(), 1.0f);
}

TEST (AutoGain, RampAdvancesOneStepPerFrameWhateverTheChannelCount)
{
    // Mono and stereo must end a block at the same ramp position, which shows the smoother
    // advances once per frame, not once per sample on each channel.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = makePrepared (channels, 48000.0);
        state (*p).autoGainDb = 3.0f;
        auto buffer = makeBlock (channels, blockSize, noise (0.2f));
        process (*p, buffer);

        // A 0.08 s ramp at 48 kHz is 3840 frames; one block of 512 frames covers 512 of them.
        const auto target = juce::Decibels::decibelsToGain (3.0f);
        EXPECT_EQ (state (*p).autoGainSmoother.getTargetValue(), target);
        // For +3 dB the target is about 1.4125, so after 512 of 3840 frames the current value is
        // about 1 + 0.4125 · 0.1333 ≈ 1.055.
        EXPECT_NEAR (state (*p).autoGainSmoother.getCurrentValue(), 1.0f + (target - 1.0f) * 512.0f / 3840.0f, 5.0e-5f); // 512 float steps
    }
}

TEST (AutoGain, SwitchedOffRampsBackToUnity)
{
    auto p = makePrepared (2, 48000.0);
    setRaw (*p, ParamIDs::autoGain, 0.0f);
    state (*p).autoGainDb = 3.0f;
    const auto start = juce::Decibels::decibelsToGain (3.0f);
    // Starting the smoother already settled at +3 dB makes the only ramp the one back to unity.
    state (*p).autoGainSmoother.setCurrentAndTargetValue (start);

    auto buffer = makeBlock (2, blockSize, noise (0.2f));
    process (*p, buffer);
    EXPECT_EQ (state (*p).autoGainSmoother.getTargetValue(), 1.0f);
    EXPECT_NEAR (state (*p).autoGainSmoother.getCurrentValue(), start + (1.0f - start) * 512.0f / 3840.0f, 5.0e-5f);
    // The stored compensation decays by 0.88 per block while switched off: 3 × 0.88 = 2.64.
    EXPECT_FLOAT_EQ (state (*p).autoGainDb, 3.0f * 0.88f);

    run (*p, 2, blockSize, 7, noise (0.2f)); // 4096 frames in all: past the 3840-frame ramp
    EXPECT_FALSE (state (*p).autoGainSmoother.isSmoothing());
    EXPECT_EQ (state (*p).autoGainSmoother.getCurrentValue(), 1.0f);
}

TEST (AutoGain, BothChannelsGetTheSameFactorAtEachFrame)
{
    // The same signal on both channels of a stereo processor and on a mono one: with one shared
    // draw per frame the three outputs agree, also in the middle of a ramp.
    auto stereo = makePrepared (2, 48000.0);
    auto mono = makePrepared (1, 48000.0);
    for (auto* p : { stereo.get(), mono.get() })
    {
        setRaw (*p, ParamIDs::focus, 100.0f);
        p->reset();
        // After reset, a 5 dB value starts a ramp in the first block. Twelve blocks of 300 frames
        // are 3600 frames, short of the 3840-frame ramp, so every frame compared lies mid-ramp.
        state (*p).autoGainDb = 5.0f;
    }

    const auto input = sine (0.4f, 300.0);
    for (int block = 0; block < 12; ++block)
    {
        // The stereo processor gets the mono input's channel on both of its channels, so all three
        // outputs should agree.
        auto s = makeBlock (2, 300, [&] (int, long long i) { return input (0, i); }, block * 300);
        auto m = makeBlock (1, 300, input, block * 300);
        process (*stereo, s);
        process (*mono, m);
        if (block == 0)
        {
            ASSERT_TRUE (state (*stereo).autoGainSmoother.isSmoothing());
        }
        for (int i = 0; i < 300; ++i)
        {
            // This comparison is exact between the stereo channels. Against mono, a 1e-6 tolerance
            // is allowed.
            ASSERT_EQ (s.getSample (0, i), s.getSample (1, i)) << "block " << block << " frame " << i;
            ASSERT_NEAR (s.getSample (0, i), m.getSample (0, i), 1.0e-6f) << "block " << block << " frame " << i;
        }
    }
}
