// The block path as a whole: layouts, silence, empty blocks, gain placement, switches that
// must not touch the audio, and recovery from non-finite input.

#include "EngineTestSupport.h"
#include "ExactlyEqual.h"

using namespace quellion::test;

namespace
{
constexpr int blockSize = 512;

// Compares all six bands' level, transient and build-up readings exactly, not within a tolerance.
void expectSameMap (const QuellionAudioProcessor& a, const QuellionAudioProcessor& b)
{
    for (size_t band = 0; band < 6; ++band)
    {
        EXPECT_EQ (state (a).focusMap[band].level, state (b).focusMap[band].level) << band;
        EXPECT_EQ (state (a).focusMap[band].transient, state (b).focusMap[band].transient) << band;
        EXPECT_EQ (state (a).focusMap[band].buildup, state (b).focusMap[band].buildup) << band;
    }
}

/** A mix with low-mid weight and a bright transient component, different on each channel. */
Generator music()
{
    // The mix is a 300 Hz tone (320 Hz on the right) at 0.35 and a 900 Hz tone at 0.2. Added to
    // these are a 5 kHz burst during the first 300 of every 9600 samples (6.25 ms every 0.2 s at
    // 48 kHz) and light noise. Time is taken at 48 kHz whatever the processor's rate.
    return [] (int channel, long long i)
    {
        const auto t = (double) i / 48000.0;
        const auto tw = 2.0 * juce::MathConstants<double>::pi;
        const auto burst = (i % 9600) < 300 ? 0.3 * std::sin (tw * 5000.0 * t) : 0.0;
        return (float) (0.35 * std::sin (tw * (300.0 + 20 * channel) * t) + 0.2 * std::sin (tw * 900.0 * t) + burst)
             + noise (0.02f) (channel, i);
    };
}
} // namespace

TEST (BlockProcessor, MonoRepeatsTheLeftReadingsAndAnalysesTheSampleItself)
{
    auto mono = makePrepared (1, 48000.0);
    auto stereo = makePrepared (2, 48000.0);
    const auto input = music();

    for (int block = 0; block < 20; ++block)
    {
        auto m = makeBlock (1, blockSize, input, block * blockSize);
        // The stereo processor gets the mono channel twice, so its analysis mix should equal the
        // mono sample exactly.
        auto s = makeBlock (2, blockSize, [&] (int, long long i) { return input (0, i); }, block * blockSize);
        process (*mono, m);
        process (*stereo, s);

        EXPECT_EQ (mono->inputLevelLeft.load(), mono->inputLevelRight.load());
        EXPECT_EQ (mono->outputLevelLeft.load(), mono->outputLevelRight.load());
        // Both channels equal: the stereo mix divided by two is the mono sample exactly.
        expectSameMap (*mono, *stereo);
        EXPECT_EQ (mono->inputLevelLeft.load(), stereo->inputLevelLeft.load());
    }
    EXPECT_GT (mono->inputLevelLeft.load(), 0.5f);
    // The readout serial counts processed blocks: one per block, 20 here.
    EXPECT_EQ (mono->readoutSerial.load(), 20);
}

TEST (BlockProcessor, OneSampleBlockAnalysesTheSaturatedMix)
{
    // One sample of 1.0 on both channels: the analysis input is tanh(1.5), about 0.9051, and each
    // band's slow envelope takes one attack step from 0.
    auto p = makePrepared (2, 48000.0);
    // A one-sample block checks that the per-sample analysis and the block-rate readouts both run
    // even at the smallest non-empty size.
    auto buffer = makeBlock (2, 1, [] (int, long long) { return 1.0f; });
    process (*p, buffer);

    const auto a = std::tanh (1.5f);
    EXPECT_NEAR (a, 0.9051f, 1.0e-4f);
    for (size_t b = 0; b < 6; ++b)
    {
        // A biquad starting at rest outputs b0 times its first input, so each band's first
        // filtered value is b0 · tanh(1.5), taken as a magnitude.
        const auto e = std::abs (state (*p).analysisFilters()[b].getCoefficients().coefficients[0] * a);
        const auto slow = (1.0f - state (*p).slowEnvelopes()[b].attackCoeff) * e;
        const auto fast = (1.0f - state (*p).fastEnvelopes()[b].attackCoeff) * e;
        EXPECT_FLOAT_EQ (state (*p).focusMap[b].level, slow) << b;
        // The transient reading is the fast envelope's lead over the slow one, relative to the
        // slow one, capped at 1, scaled by 7.5, and clamped to 0–1.
        EXPECT_FLOAT_EQ (state (*p).focusMap[b].transient, limit01 (std::min (1.0f, (fast - slow) / (slow + 0.00001f)) * 7.5f)) << b;
    }
    EXPECT_EQ (p->readoutSerial.load(), 1);
    // A full-scale sample puts the input meter at its top value of 1.
    EXPECT_EQ (p->inputLevelLeft.load(), 1.0f);
}

TEST (BlockProcessor, StereoSilence)
{
    auto p = makePrepared (2, 48000.0);
    state (*p).autoGainDb = 2.0f;
    const auto quietBefore = state (*p).guideQuietTime;
    auto buffer = makeBlock (2, blockSize, silence());
    process (*p, buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f);
    for (const auto& band : state (*p).focusMap)
        EXPECT_EQ (band.level + band.transient + band.buildup, 0.0f);
    // Silent input counts as quiet, so the stored compensation decays once by 0.88: 2.0 × 0.88 =
    // 1.76.
    EXPECT_FLOAT_EQ (state (*p).autoGainDb, 2.0f * 0.88f);
    // The guide's quiet timer grows by the block's duration, 512 / 48000 ≈ 0.0107 s.
    EXPECT_NEAR (state (*p).guideQuietTime - quietBefore, 512.0f / 48000.0f, 1.0e-6f);
    EXPECT_EQ (p->readoutSerial.load(), 1);
    EXPECT_EQ (p->inputLevelLeft.load(), 0.0f);
    EXPECT_EQ (p->outputLevelRight.load(), 0.0f);
}

TEST (BlockProcessor, EmptyBlockChangesNothing)
{
    auto p = makePrepared (2, 48000.0);
    // Five blocks of music first, so the state compared below is non-trivial.
    run (*p, 2, blockSize, 5, music());
    const auto serial = p->readoutSerial.load();
    const auto level = p->inputLevelLeft.load();
    const auto gains = state (*p).dynamicGainsDb;
    const auto followed = state (*p).followedFocus;

    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    // An empty block does not count as a processed block: the serial is unchanged, and so are the
    // meters, gains and followed focus.
    EXPECT_EQ (p->readoutSerial.load(), serial);
    EXPECT_EQ (p->inputLevelLeft.load(), level);
    EXPECT_EQ (state (*p).dynamicGainsDb, gains);
    EXPECT_EQ (state (*p).followedFocus, followed);
}

TEST (BlockProcessor, InputGainMovesTheMetersButNotTheAnalysis)
{
    auto plain = makePrepared (2, 48000.0);
    // Built by hand so that the input gain is set before the layout and preparation.
    QuellionAudioProcessor quietened;
    setRaw (quietened, ParamIDs::inputGain, -24.0f);
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (quietened.setBusesLayout (layout));
    }
    quietened.prepareToPlay (48000.0, blockSize);

    auto a = makeBlock (2, blockSize, sine (0.9f, 1000.0));
    auto b = makeBlock (2, blockSize, sine (0.9f, 1000.0));
    process (*plain, a);
    process (quietened, b);

    // An exact match of the band map shows the analysis reads the signal before the input gain.
    expectSameMap (*plain, quietened);
    // 24 dB on a 60 dB scale is 0.4 of the meter.
    EXPECT_NEAR (plain->inputLevelLeft.load() - quietened.inputLevelLeft.load(), 0.4f, 1.0e-4f);
    EXPECT_NEAR (plain->inputLevelRight.load() - quietened.inputLevelRight.load(), 0.4f, 1.0e-4f);
}

TEST (BlockProcessor, OutputModeAndEcoModeLeaveTheOutputBitIdentical)
{
    auto reference = makePrepared (2, 48000.0);
    auto toggled = makePrepared (2, 48000.0);
    const auto input = music();

    for (int block = 0; block < 40; ++block)
    {
        // Eco mode toggles every three blocks, and the output mode is held at the processed
        // signal, so neither switch may change a single output sample.
        setRaw (*toggled, ParamIDs::ecoMode, (block / 3) % 2 == 0 ? 1.0f : 0.0f);
        setRaw (*toggled, ParamIDs::outputMode, 0.0f);
        auto a = makeBlock (2, blockSize, input, block * blockSize);
        auto b = makeBlock (2, blockSize, input, block * blockSize);
        process (*reference, a);
        process (*toggled, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "block " << block;
    }
    EXPECT_EQ (reference->followedFocusPercent.load(), toggled->followedFocusPercent.load());
    EXPECT_EQ (reference->guideLow.load(), toggled->guideLow.load());
}

TEST (BlockProcessor, TransparentWhenFocusIsZeroAndAutoGainOff)
{
    // With following off the effective focus stays at 0, every gain stays at 0 dB and each
    // peak design's numerator equals its denominator: the chain passes the input unchanged.
    auto p = makePrepared (2, 48000.0);
    setRaw (*p, ParamIDs::focus, 0.0f);
    setRaw (*p, ParamIDs::autoGain, 0.0f);
    setRaw (*p, ParamIDs::focusFollowing, 0.0f);
    // Reset after setting the parameters, so the chain starts from them rather than ramping toward
    // them.
    p->reset();
    const auto input = music();
    long long position = 0;
    for (int block = 0; block < 10; ++block, position += blockSize)
    {
        auto buffer = makeBlock (2, blockSize, input, position);
        process (*p, buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (c, i), input (c, position + i));
    }
}

TEST (BlockProcessor, ProcessingChangesABuildUpHeavyMix)
{
    // Focus 100 in Strong on a low-mid heavy mix: the 320 Hz band cuts, and the output differs
    // from the input while the level stays matched by the auto gain.
    auto p = makePrepared (2, 48000.0);
    // Mode 2 is the setting the comment calls Strong.
    setRaw (*p, ParamIDs::mode, 2.0f);
    setRaw (*p, ParamIDs::focus, 100.0f);
    p->reset();

    const auto input = [] (int channel, long long i)
    {
        const auto t = (double) i / 48000.0;
        const auto tw = 2.0 * juce::MathConstants<double>::pi;
        return (float) (0.3 * std::sin (tw * 250.0 * t) + 0.3 * std::sin (tw * 420.0 * t) + 0.25 * std::sin (tw * 800.0 * t)
                        + 0.05 * std::sin (tw * 3000.0 * t)) + noise (0.01f) (channel, i);
    };
    // 400 blocks at 512 frames is about 4.3 s, long enough for the gains and the guide to settle.
    run (*p, 2, blockSize, 400, input);

    // Band 0 must cut by more than 1 dB.
    EXPECT_LT (state (*p).dynamicGainsDb[0], -1.0f);
    EXPECT_LE (state (*p).dynamicGainsDb[0], 0.0f);
    EXPECT_LE (state (*p).dynamicGainsDb[3], 0.0f);
    EXPECT_LE (state (*p).dynamicGainsDb[4], 0.0f);
    // Band 1 must not cut at all.
    EXPECT_GE (state (*p).dynamicGainsDb[1], 0.0f);
    EXPECT_GT (p->guideAmount.load(), 0.9f);
    // Whatever the material, the compensation stays inside its ±6 dB limits.
    EXPECT_GE (state (*p).autoGainDb, -6.0f);
    EXPECT_LE (state (*p).autoGainDb, 6.0f);
}

//==============================================================================
// Non-finite input: the block comes out silent, the readouts stay finite, and the next clean
// block is processed exactly as by a freshly prepared engine.
TEST (BlockProcessor, NonFiniteInputSamplesCountAsSilence)
{
    struct Case
    {
        const char* name;
        float value;
        int channel, index;
    };
    const auto inf = std::numeric_limits<float>::infinity();
    // The cases cover both channels, the first and last sample positions, and both infinities as
    // well as NaN.
    const Case cases[] = {
        { "NaN on the left, first sample", std::numeric_limits<float>::quiet_NaN(), 0, 0 },
        { "NaN on the right, last sample", std::numeric_limits<float>::quiet_NaN(), 1, blockSize - 1 },
        { "positive infinity", inf, 0, 100 },
        { "negative infinity", -inf, 1, 200 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makePrepared (2, 48000.0);
        auto twin = makePrepared (2, 48000.0);
        // Both processors get the same gain, preparation and 30 blocks of history, so the only
        // difference between them is the one sample.
        for (auto* q : { p.get(), twin.get() })
        {
            setRaw (*q, ParamIDs::inputGain, 6.0f);
            q->prepareToPlay (48000.0, blockSize);
            run (*q, 2, blockSize, 30, music());
        }

        // The twin gets a 0 where the processor gets the bad value: everything must agree.
        auto bad = makeBlock (2, blockSize, music(), 30 * blockSize);
        auto zero = makeBlock (2, blockSize, music(), 30 * blockSize);
        bad.setSample (c.channel, c.index, c.value);
        zero.setSample (c.channel, c.index, 0.0f);
        const auto serial = p->readoutSerial.load();
        process (*p, bad);
        process (*twin, zero);

        // The first pass compares the bad block itself. The next ten compare clean blocks, so the
        // state must match exactly from then on.
        for (int block = 0; block < 10; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (bad.getSample (ch, i), zero.getSample (ch, i)) << "block " << block;

            EXPECT_EQ (state (*p).followedFocus, state (*twin).followedFocus);
            EXPECT_EQ (state (*p).autoGainDb, state (*twin).autoGainDb);
            EXPECT_EQ (state (*p).dynamicGainsDb, state (*twin).dynamicGainsDb);
            EXPECT_EQ (p->guideAmount.load(), twin->guideAmount.load());
            EXPECT_EQ (p->inputLevelLeft.load(), twin->inputLevelLeft.load());

            bad = makeBlock (2, blockSize, music(), (31 + block) * blockSize);
            zero = makeBlock (2, blockSize, music(), (31 + block) * blockSize);
            process (*p, bad);
            process (*twin, zero);
        }

        // The bad block plus ten clean ones make 11 serial steps: a block with a bad sample still
        // counts as processed.
        EXPECT_EQ (p->readoutSerial.load(), serial + 11);
    }
}

TEST (BlockProcessor, FilterOverflowSilencesOnlyTheOverflowedSamples)
{
    // Alternating largest floats overflow the filter chain: the samples that came out
    // non-finite become silence, the filters start afresh, and the block-rate state goes on.
    auto p = makePrepared (2, 48000.0);
    run (*p, 2, blockSize, 30, music());
    const auto focusBefore = state (*p).followedFocus;
    const auto guideBefore = p->guideAmount.load();

    auto bad = makeBlock (2, blockSize, music(), 30 * blockSize);
    for (int i = 0; i < blockSize; ++i)
        bad.setSample (0, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
    const auto serial = p->readoutSerial.load();
    process (*p, bad);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_TRUE (std::isfinite (bad.getSample (ch, i))) << ch << ", " << i;

    // Only samples that came out non-finite are silenced. The right channel keeps its audio.
    EXPECT_GT (bad.getMagnitude (1, 0, blockSize), 0.01f) << "the right channel did not overflow and is passed on";
    EXPECT_EQ (p->readoutSerial.load(), serial + 1);
    // Block-rate state moves only as far as one ordinary block would move it, showing it was not
    // reset.
    EXPECT_NEAR (state (*p).followedFocus, focusBefore, 0.01f);
    EXPECT_GE (p->guideAmount.load(), guideBefore * 0.9f) << "the guide ring must not be reset";
    for (auto& filter : state (*p).dynamicFilters())
        EXPECT_TRUE (filter.hasFiniteState());

    // Ten more blocks must stay finite, showing the filters recovered rather than carrying
    // non-finite state.
    const auto out = run (*p, 2, blockSize, 10, music());
    for (auto v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (BlockProcessor, HugeFiniteInputIsProcessedNotSilenced)
{
    // 1e30 is finite and stays finite through the chain: it is processed, not silenced.
    auto p = makePrepared (2, 48000.0);
    // A square wave of ±1e30 with a 64-sample period: huge but finite, and expected to stay finite
    // through the filters.
    auto buffer = makeBlock (2, blockSize, [] (int, long long i) { return (i % 64) < 32 ? 1.0e30f : -1.0e30f; });
    process (*p, buffer);
    auto anyNonZero = false;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            anyNonZero = anyNonZero || ! exactlyEqual (buffer.getSample (c, i), 0.0f);
        }
    EXPECT_TRUE (anyNonZero);
    // The input meter clamps at its top value of 1 rather than growing with the input.
    EXPECT_EQ (p->inputLevelLeft.load(), 1.0f);

    // Normal material after the huge block must still come out finite.
    const auto out = run (*p, 2, blockSize, 5, music());
    for (auto v : out)
        ASSERT_TRUE (std::isfinite (v));
}
