// Hostile input and hostile hosts: non-finite and extreme samples, every block size a host may
// hand over, sample rates from 8 kHz to 384 kHz, repeated preparation and resets. The output must
// stay finite, every readout inside its range, and clean audio must come back after a bad block.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float maxFloat = std::numeric_limits<float>::max();

/** A test signal: sample value for frame i of channel c at rate fs. */
struct Signal
{
    const char* name;
    std::function<float (long i, int c, double fs)> sample;
};

float sine (long i, double fs, double frequency, float amplitude)
{
    return amplitude * (float) std::sin (6.283185307179586 * frequency * (double) i / fs);
}

float noise (long i, int c)
{
    // Cheap deterministic white noise from the frame and channel.
    auto x = (std::uint32_t) (i * 2654435761u) ^ ((std::uint32_t) c * 40503u + 12345u);
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return (float) x * (2.0f / 4294967296.0f) - 1.0f;
}

const std::vector<Signal>& hostileSignals()
{
    static const std::vector<Signal> signals {
        { "Silence", [] (long, int, double) { return 0.0f; } },
        { "Sine1k", [] (long i, int, double fs) { return sine (i, fs, 1000.0, 0.5f); } },
        { "FullScaleSquare100Hz", [] (long i, int, double fs) { return std::fmod ((double) i * 100.0 / fs, 1.0) < 0.5 ? 1.0f : -1.0f; } },
        { "FullScaleSquareNyquist", [] (long i, int, double) { return i % 2 == 0 ? 1.0f : -1.0f; } },
        { "FullScaleNoise", [] (long i, int c, double) { return noise (i, c); } },
        { "DcPlusOne", [] (long, int, double) { return 1.0f; } },
        { "DcMinusHalf", [] (long, int, double) { return -0.5f; } },
        { "Denormals", [] (long i, int, double) { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-40f; } },
        { "Huge1e30", [] (long i, int c, double) { return (i + c) % 3 == 0 ? -1.0e30f : 1.0e30f; } },
        { "MaxFloat", [] (long i, int, double) { return i % 2 == 0 ? maxFloat : -maxFloat; } },
        { "NaNBursts", [] (long i, int c, double fs) { return i % 997 == 500 ? nan : sine (i, fs, 440.0 + 110.0 * c, 0.5f); } },
        { "PlusInfBursts", [] (long i, int, double fs) { return i % 1499 == 700 ? inf : sine (i, fs, 220.0, 0.5f); } },
        { "MinusInfBursts", [] (long i, int c, double fs) { return c == 1 && i % 2003 == 3 ? -inf : sine (i, fs, 3000.0, 0.3f); } },
        { "AllNaN", [] (long, int, double) { return nan; } },
    };
    return signals;
}

/** Block size for block number b; 0 in the table means "changes every block". */
int blockSizeFor (int tableSize, int b)
{
    static const int changing[] = { 1, 17, 512, 4096, 3, 8192, 100, 2, 777, 64, 2048, 5 };
    return tableSize > 0 ? tableSize : changing[b % (int) std::size (changing)];
}

/** Feeds `seconds` of the signal through p in blocks, checking output and readouts after each. */
void runAndCheck (QuellionAudioProcessor& p, const Signal& signal, int channels, double fs, int tableBlockSize, double seconds, long startFrame = 0)
{
    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    const auto totalFrames = (long) (seconds * fs);
    long frame = startFrame;

    for (int b = 0; frame < startFrame + totalFrames; ++b)
    {
        const auto n = blockSizeFor (tableBlockSize, b);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, signal.sample (frame + i, c, fs));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, n);
        p.processBlock (block, midi);

        const auto bad = quellion::test::firstNonFinite (block, n);
        ASSERT_EQ (bad, -1) << signal.name << ": non-finite output in block " << b << " (size " << n << ") at frame " << frame + bad;
        ASSERT_TRUE (quellion::test::readoutsInRange (p)) << signal.name << ", after block " << b;
        frame += n;
    }
}

//==============================================================================
// Every hostile signal at every block size a host may use, on a stereo 48 kHz processor.
class HostileBlocks : public testing::TestWithParam<std::tuple<int, int, int>>
{
};

TEST_P (HostileBlocks, OutputFiniteAndReadoutsInRange)
{
    const auto& signal = hostileSignals()[(size_t) std::get<0> (GetParam())];
    const auto blockSize = std::get<1> (GetParam());
    const auto channels = std::get<2> (GetParam());

    auto p = quellion::test::makePrepared (channels, 48000.0, blockSize > 0 ? blockSize : 8192);
    const auto seconds = std::max (0.4, 8.0 * (blockSize > 0 ? blockSize : 1000) / 48000.0);
    runAndCheck (*p, signal, channels, 48000.0, blockSize, seconds);
}

INSTANTIATE_TEST_SUITE_P (
    SignalsAndBlockSizes, HostileBlocks,
    testing::Combine (testing::Range (0, (int) hostileSignals().size()), testing::Values (1, 2, 3, 64, 4096, 8192, 0), testing::Values (1, 2)),
    [] (const testing::TestParamInfo<std::tuple<int, int, int>>& paramInfo) {
        const auto size = std::get<1> (paramInfo.param);
        return std::string (hostileSignals()[(size_t) std::get<0> (paramInfo.param)].name) + "_"
               + (size > 0 ? "Block" + std::to_string (size) : std::string ("ChangingBlocks"))
               + (std::get<2> (paramInfo.param) == 1 ? "_Mono" : "_Stereo");
    });

//==============================================================================
// Sample rates from 8 kHz to 384 kHz, mono and stereo: every design stays stable, so a clean tone
// comes out at a sensible level, and hostile material stays finite. 14.4 kHz and 16 kHz put the
// top of the 4200 Hz band's range and the analysis high-pass exactly at Nyquist.
class SampleRates : public testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P (SampleRates, StableDesignsAndSensibleLevel)
{
    const auto [fs, channels] = GetParam();
    auto p = quellion::test::makePrepared (channels, fs, 512);

    // Tone plus noise, with energy up to the top of the band at every rate.
    const Signal mix { "ToneAndNoise", [] (long i, int c, double rate) { return sine (i, rate, 1000.0, 0.35f) + 0.15f * noise (i, c); } };
    runAndCheck (*p, mix, channels, fs, 512, 1.5);

    // Last 0.5 s again, measured: the engine may shape the tone by a few dB, never more.
    juce::AudioBuffer<float> input (channels, (int) (0.5 * fs)), output;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i, mix.sample ((long) (1.5 * fs) + i, c, fs));
    output.makeCopyOf (input);

    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        const auto n = std::min (512, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), channels, start, n);
        p->processBlock (block, midi);
    }

    ASSERT_EQ (quellion::test::firstNonFinite (output, output.getNumSamples()), -1);
    const auto gainDb = quellion::test::toDb (quellion::test::rms (output, 0, output.getNumSamples())) - quellion::test::toDb (quellion::test::rms (input, 0, input.getNumSamples()));
    EXPECT_NEAR (gainDb, 0.0, 6.0) << "at " << fs << " Hz";

    for (const auto* name : { "FullScaleNoise", "FullScaleSquareNyquist", "NaNBursts", "Huge1e30" })
        for (const auto& s : hostileSignals())
            if (std::string (s.name) == name)
                runAndCheck (*p, s, channels, fs, 512, 0.3);
}

INSTANTIATE_TEST_SUITE_P (
    EightTo384k, SampleRates,
    testing::Combine (testing::Values (8000.0, 11025.0, 14400.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0), testing::Values (1, 2)),
    [] (const testing::TestParamInfo<std::tuple<double, int>>& paramInfo) {
        return std::to_string ((int) std::get<0> (paramInfo.param)) + (std::get<1> (paramInfo.param) == 1 ? "_Mono" : "_Stereo");
    });

//==============================================================================
// One bad sample in a long stream. A non-finite sample counts as silence: the output is exactly
// that of the same stream with a 0 in its place, so it differs from the clean stream only near
// that sample, and the readouts (guide ring, followed focus, meters) keep their course. A huge
// finite sample is audio the filters ring out; it stays contained and the sound returns.
struct BadSampleCase
{
    const char* name;
    float value;
    int channel;
    int position; // within the block; -1 means the last sample
    bool nonFinite;
};

class BadSample : public testing::TestWithParam<std::tuple<BadSampleCase, int>>
{
};

TEST_P (BadSample, IsContainedAndTheStreamCarriesOn)
{
    const auto& bad = std::get<0> (GetParam());
    const auto channels = std::get<1> (GetParam());
    const auto badChannel = std::min (bad.channel, channels - 1); // mono has only the left channel

    constexpr double fs = 48000.0;
    constexpr int n = 512;
    auto hit = quellion::test::makePrepared (channels, fs, n);
    auto zeroed = quellion::test::makePrepared (channels, fs, n); // the same stream with a 0 at the bad sample
    auto clean = quellion::test::makePrepared (channels, fs, n);

    const Signal music { "Music", [] (long i, int c, double rate) { return sine (i, rate, 150.0, 0.3f) + sine (i, rate, 2500.0 + 300.0 * c, 0.1f) + 0.05f * noise (i, c); } };
    juce::AudioBuffer<float> a (channels, n), z (channels, n), b (channels, n);
    juce::MidiBuffer midi;

    auto fill = [&] (juce::AudioBuffer<float>& buffer, long frame) {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, music.sample (frame + i, c, fs));
    };

    constexpr int badBlock = 100;
    constexpr int totalBlocks = badBlock + 1 + 500; // about 5.3 s after the bad block
    const auto badPosition = bad.position < 0 ? n - 1 : bad.position;
    double hitSum = 0.0, cleanSum = 0.0;
    float largestReadoutGap = 0.0f;

    for (int blk = 0; blk < totalBlocks; ++blk)
    {
        const long frame = (long) blk * n;
        fill (a, frame);
        fill (z, frame);
        fill (b, frame);

        if (blk == badBlock)
        {
            a.setSample (badChannel, badPosition, bad.value);
            z.setSample (badChannel, badPosition, 0.0f);
        }

        hit->processBlock (a, midi);
        zeroed->processBlock (z, midi);
        clean->processBlock (b, midi);

        ASSERT_EQ (quellion::test::firstNonFinite (a, n), -1) << "block " << blk;
        ASSERT_TRUE (quellion::test::readoutsInRange (*hit)) << "after block " << blk;

        if (bad.nonFinite)
        {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (c, i), z.getSample (c, i)) << "block " << blk << ", channel " << c << ", sample " << i;

            ASSERT_EQ (hit->guideAmount.load(), zeroed->guideAmount.load()) << "block " << blk;
            ASSERT_EQ (hit->followedFocusPercent.load(), zeroed->followedFocusPercent.load()) << "block " << blk;
            ASSERT_EQ (hit->outputLevelLeft.load(), zeroed->outputLevelLeft.load()) << "block " << blk;

            // Against the stream that never had a bad sample: the rest of the bad block is
            // there, not blanked, and the readouts barely notice.
            if (blk == badBlock)
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = badPosition + 64; i < n; ++i)
                        EXPECT_NEAR (a.getSample (c, i), b.getSample (c, i), 0.05f) << "channel " << c << ", sample " << i;
            }

            largestReadoutGap = std::max ({ largestReadoutGap,
                                            std::abs (hit->guideAmount.load() - clean->guideAmount.load()),
                                            std::abs (hit->followedFocusPercent.load() - clean->followedFocusPercent.load()) / 100.0f });
        }

        if (blk >= totalBlocks - 100)
        {
            hitSum += quellion::test::rms (a, 0, n);
            cleanSum += quellion::test::rms (b, 0, n);
        }
    }

    if (bad.nonFinite)
    {
        EXPECT_LT (largestReadoutGap, 0.01f) << "the guide ring or the followed focus jumped";
    }

    EXPECT_NEAR (quellion::test::toDb (hitSum), quellion::test::toDb (cleanSum), 1.0) << "output has not returned to normal five seconds later";
}

INSTANTIATE_TEST_SUITE_P (
    Values, BadSample,
    testing::Combine (testing::Values (BadSampleCase { "NaNFirstLeft", nan, 0, 0, true },
                                       BadSampleCase { "NaNMiddleRight", nan, 1, 200, true },
                                       BadSampleCase { "PlusInfLastLeft", inf, 0, -1, true },
                                       BadSampleCase { "MinusInfMiddleLeft", -inf, 0, 300, true },
                                       BadSampleCase { "Huge1e30Left", 1.0e30f, 0, 10, false },
                                       BadSampleCase { "MaxFloatRight", maxFloat, 1, 10, false }),
                      testing::Values (1, 2)),
    [] (const testing::TestParamInfo<std::tuple<BadSampleCase, int>>& paramInfo) {
        return std::string (std::get<0> (paramInfo.param).name) + (std::get<1> (paramInfo.param) == 1 ? "_Mono" : "_Stereo");
    });

//==============================================================================
// A host can hand the plug-in any float as a parameter value, including non-finite ones (the
// framework's range clamp lets NaN through). Audio and readouts stay sane while such a value is
// set, and the processor sounds normal again once the value is fixed.
class HostileParameterValue : public testing::TestWithParam<std::tuple<const char*, float>>
{
};

TEST_P (HostileParameterValue, OutputFiniteAndRecovers)
{
    const auto [id, value] = GetParam();
    auto p = quellion::test::makePrepared (2, 48000.0, 512);
    const Signal music { "Music", [] (long i, int c, double fs) { return sine (i, fs, 180.0, 0.4f) + 0.1f * noise (i, c); } };

    runAndCheck (*p, music, 2, 48000.0, 512, 0.5);
    auto* raw = p->parameters.getRawParameterValue (id);
    const auto saved = raw->load();
    raw->store (value);
    runAndCheck (*p, music, 2, 48000.0, 512, 1.0, 24000);
    raw->store (saved);
    runAndCheck (*p, music, 2, 48000.0, 512, 2.0, 72000);

    // The last half second, measured: the level is back near the input's.
    juce::AudioBuffer<float> buffer (2, 24000), input (2, 24000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 24000; ++i)
            input.setSample (c, i, music.sample (168000 + i, c, 48000.0));
    buffer.makeCopyOf (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < 24000; start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, std::min (512, 24000 - start));
        p->processBlock (block, midi);
    }
    EXPECT_NEAR (quellion::test::toDb (quellion::test::rms (buffer, 0, 24000)), quellion::test::toDb (quellion::test::rms (input, 0, 24000)), 6.0);
}

INSTANTIATE_TEST_SUITE_P (
    RawValues, HostileParameterValue,
    testing::Combine (testing::Values (ParamIDs::focus, ParamIDs::mode, ParamIDs::inputGain, ParamIDs::autoGain, ParamIDs::focusGuide, ParamIDs::focusFollowing),
                      testing::Values (nan, inf, -inf, 1.0e30f, -1.0e30f)),
    [] (const testing::TestParamInfo<std::tuple<const char*, float>>& paramInfo) {
        const auto v = std::get<1> (paramInfo.param);
        const auto valueName = std::isnan (v) ? "NaN" : std::isinf (v) && v > 0 ? "PlusInf" : std::isinf (v) ? "MinusInf" : v > 0 ? "Plus1e30" : "Minus1e30";
        return std::string (std::get<0> (paramInfo.param)) + "_" + valueName;
    });

//==============================================================================
// Lifecycle the way real hosts drive it.
void expectInitialReadouts (const QuellionAudioProcessor& p, float focusPercent)
{
    EXPECT_EQ (p.inputLevelLeft.load(), 0.0f);
    EXPECT_EQ (p.inputLevelRight.load(), 0.0f);
    EXPECT_EQ (p.outputLevelLeft.load(), 0.0f);
    EXPECT_EQ (p.outputLevelRight.load(), 0.0f);
    EXPECT_FLOAT_EQ (p.guideLow.load(), 0.15f);
    EXPECT_FLOAT_EQ (p.guideHigh.load(), 0.7f);
    EXPECT_EQ (p.guideAmount.load(), 0.0f);
    EXPECT_FLOAT_EQ (p.followedFocusPercent.load(), focusPercent);
}

const Signal& loudMusic()
{
    static const Signal s { "LoudMusic", [] (long i, int c, double fs) { return sine (i, fs, 200.0, 0.5f) + 0.2f * noise (i, c); } };
    return s;
}

TEST (Lifecycle, PrepareTwiceAtTheSameAndAtANewRate)
{
    auto p = quellion::test::makePrepared (2, 44100.0, 512);
    runAndCheck (*p, loudMusic(), 2, 44100.0, 512, 1.0);

    p->prepareToPlay (44100.0, 512);
    expectInitialReadouts (*p, 25.0f);
    runAndCheck (*p, loudMusic(), 2, 44100.0, 512, 1.0, 44100);

    p->setRateAndBufferSizeDetails (96000.0, 1024);
    p->prepareToPlay (96000.0, 1024);
    p->prepareToPlay (96000.0, 1024);
    expectInitialReadouts (*p, 25.0f);
    runAndCheck (*p, loudMusic(), 2, 96000.0, 1024, 1.0);
    EXPECT_GT (p->inputLevelLeft.load(), 0.5f);
    EXPECT_GT (p->outputLevelLeft.load(), 0.5f);
}

TEST (Lifecycle, ResetMidStreamRepublishesAndCarriesOn)
{
    auto p = quellion::test::makePrepared (2, 48000.0, 256);
    quellion::test::setRaw (*p, ParamIDs::focus, 60.0f);
    runAndCheck (*p, loudMusic(), 2, 48000.0, 256, 1.0);

    const auto serial = p->readoutSerial.load();
    p->reset();
    expectInitialReadouts (*p, 60.0f);
    EXPECT_EQ (p->readoutSerial.load(), serial) << "reset must leave the readout counter alone";

    runAndCheck (*p, loudMusic(), 2, 48000.0, 256, 1.0, 48000);
    EXPECT_GT (p->readoutSerial.load(), serial);
    EXPECT_GT (p->outputLevelRight.load(), 0.5f);
}

TEST (Lifecycle, BlocksLargerThanPreparedAndEmptyBlocks)
{
    auto p = quellion::test::makePrepared (2, 48000.0, 32); // the host promised 32 and sends 8192
    runAndCheck (*p, loudMusic(), 2, 48000.0, 8192, 1.0);

    const auto serial = p->readoutSerial.load();
    const auto meter = p->inputLevelLeft.load();
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_EQ (p->readoutSerial.load(), serial);
    EXPECT_EQ (p->inputLevelLeft.load(), meter);

    p->prepareToPlay (48000.0, 0); // some hosts announce no block size at all
    runAndCheck (*p, loudMusic(), 2, 48000.0, 0, 0.5);
}
} // namespace
