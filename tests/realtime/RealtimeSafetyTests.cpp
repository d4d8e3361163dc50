// The audio callback must never allocate, free, lock or run with denormals enabled. The hooks in
// AudioThreadGuard.cpp count those operations on the calling thread while a
// ScopedAudioThreadCheck is alive; these tests first prove that the counters see each kind of
// violation, then run processBlock through a long, busy session and require zero.

#include "AudioThreadGuard.h"
#include "FloatingPointMode.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using quellion::test::Counts;
using quellion::test::ScopedAudioThreadCheck;

// Volatile sinks keep the optimiser from pairing and removing the deliberate allocations below.
void* volatile allocationSink = nullptr;
volatile float mathSink = 0.0f;
void* (*volatile mallocFunction) (std::size_t) = &std::malloc;

//==============================================================================
struct Violation
{
    const char* name;
    std::function<void()> action;
    std::int64_t Counts::*counter;
};

class CounterSeesViolation : public testing::TestWithParam<Violation>
{
};

TEST_P (CounterSeesViolation, InsideTheRegionOnly)
{
    ASSERT_TRUE (quellion::test::hooksInstalled()) << "the lock hooks are not the functions the program calls";
    const auto& violation = GetParam();

    quellion::test::resetCounts();
    violation.action(); // outside any region: must not count
    EXPECT_EQ (quellion::test::counts().*violation.counter, 0);

    quellion::test::resetCounts();
    {
        ScopedAudioThreadCheck check;
        violation.action();
    }
    EXPECT_GT (quellion::test::counts().*violation.counter, 0) << violation.name << " went unnoticed";
}

INSTANTIATE_TEST_SUITE_P (
    Hooks, CounterSeesViolation,
    testing::Values (
        Violation { "operator new", [] { allocationSink = new int (7); delete static_cast<int*> (allocationSink); }, &Counts::newCalls },
        Violation { "operator delete", [] { allocationSink = new int (7); delete static_cast<int*> (allocationSink); }, &Counts::deleteCalls },
        Violation { "std::vector growth", [] { std::vector<float> v; v.resize (4096); allocationSink = v.data(); }, &Counts::newCalls },
        Violation { "malloc", [] { allocationSink = mallocFunction (64); std::free (allocationSink); }, &Counts::mallocCalls },
        Violation { "free", [] { allocationSink = mallocFunction (64); std::free (allocationSink); }, &Counts::freeCalls },
        Violation { "juce::String on the heap", [] { juce::String s ("a string long enough to need the heap, not a small buffer"); s << 42; allocationSink = (void*) s.toRawUTF8(); }, &Counts::newCalls },
        Violation { "std::mutex", [] { std::mutex m; std::lock_guard<std::mutex> g (m); }, &Counts::lockCalls },
        Violation { "juce::CriticalSection", [] { juce::CriticalSection cs; const juce::ScopedLock sl (cs); }, &Counts::lockCalls },
        Violation { "tanhf", [] { volatile float x = 0.3f; mathSink = std::tanh ((float) x); }, &Counts::mathCalls }),
    [] (const testing::TestParamInfo<Violation>& paramInfo) {
        auto name = std::string (paramInfo.param.name);
        for (auto& ch : name)
            if (! std::isalnum ((unsigned char) ch))
                ch = '_';
        return name;
    });

//==============================================================================
// One value per parameter for block number b: every parameter changes between blocks, switches
// flip, the mode cycles through all three choices, focus and input gain sweep their full range.
void writeAllParameters (QuellionAudioProcessor& p, int b)
{
    quellion::test::setRaw (p, ParamIDs::focus, (float) ((b * 7) % 101));
    quellion::test::setRaw (p, ParamIDs::mode, (float) (b % 3));
    quellion::test::setRaw (p, ParamIDs::outputMode, (float) ((b / 17) % 2));
    quellion::test::setRaw (p, ParamIDs::inputGain, -24.0f + (float) ((b * 5) % 49));
    quellion::test::setRaw (p, ParamIDs::autoGain, (float) ((b / 2) % 2));
    quellion::test::setRaw (p, ParamIDs::ecoMode, (float) ((b / 3) % 2));
    quellion::test::setRaw (p, ParamIDs::focusGuide, (float) ((b / 5) % 2));
    quellion::test::setRaw (p, ParamIDs::focusFollowing, (float) ((b / 7) % 2));

    // Now and then a raw value no control can produce, straight into the atomic.
    if (b % 11 == 0)
        p.parameters.getRawParameterValue (ParamIDs::mode)->store (3.0f);
    if (b % 13 == 0)
        p.parameters.getRawParameterValue (ParamIDs::focus)->store (-5.0f);
}

// Material for block b: mostly tones and noise, with silence, a non-finite block and a huge one
// mixed in so the recovery paths run inside the counted region too.
void fillBlock (juce::AudioBuffer<float>& buffer, int samples, int b, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < samples; ++i)
        {
            const auto t = (float) (b * 512 + i) / 48000.0f;
            buffer.setSample (c, i, 0.4f * std::sin (6.2831853f * (110.0f + 40.0f * (float) c) * t) + 0.2f * (random.nextFloat() - 0.5f));
        }

    if (b % 97 == 50)
        buffer.clear();
    if (b % 211 == 100)
        buffer.setSample (0, samples / 2, std::numeric_limits<float>::quiet_NaN());
    if (b % 223 == 150)
        buffer.setSample (buffer.getNumChannels() - 1, 0, 1.0e30f);
}

struct SessionCase
{
    const char* name;
    int channels;
    int blockSizes[3]; // cycled block after block
};

class AudioCallbackSession : public testing::TestWithParam<SessionCase>
{
};

TEST_P (AudioCallbackSession, NeverAllocatesNorLocks)
{
    const auto& session = GetParam();
    auto p = quellion::test::makePrepared (session.channels, 48000.0, 4096);
    juce::AudioBuffer<float> buffer (session.channels, 4096);
    juce::MidiBuffer midi;
    juce::Random random (17);

    constexpr int blocks = 1500;
    quellion::test::resetCounts();

    for (int b = 0; b < blocks; ++b)
    {
        writeAllParameters (*p, b);
        const auto samples = session.blockSizes[b % 3];
        fillBlock (buffer, samples, b, random);

        // The buffer's size is fixed outside the region, the host's way: a view of its first frames.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), session.channels, samples);

        ScopedAudioThreadCheck check;
        p->processBlock (view, midi);

        if (b % 400 == 399)
            p->reset(); // hosts may reset on the audio thread between blocks
    }

    const auto c = quellion::test::counts();
    EXPECT_EQ (c.newCalls, 0) << "operator new inside the audio callback";
    EXPECT_EQ (c.deleteCalls, 0) << "operator delete inside the audio callback";
    EXPECT_EQ (c.mallocCalls, 0) << "malloc family inside the audio callback";
    EXPECT_EQ (c.freeCalls, 0) << "free inside the audio callback";
    EXPECT_EQ (c.lockCalls, 0) << "lock acquisitions inside the audio callback";
    EXPECT_GT (p->readoutSerial.load(), blocks / 2) << "the blocks were not processed";
}

INSTANTIATE_TEST_SUITE_P (
    Layouts, AudioCallbackSession,
    testing::Values (SessionCase { "Stereo512", 2, { 512, 512, 512 } },
                     SessionCase { "StereoChangingSizes", 2, { 1, 333, 4096 } },
                     SessionCase { "MonoChangingSizes", 1, { 64, 3, 1024 } }),
    [] (const testing::TestParamInfo<SessionCase>& paramInfo) { return std::string (paramInfo.param.name); });

// While the delta is heard, a block longer than the host announced is processed in parts the
// dry signal has room for: still no allocation, no lock.
TEST (AudioCallback, DeltaWithBlocksLongerThanAnnounced)
{
    auto p = quellion::test::makePrepared (2, 48000.0, 32);
    quellion::test::setRaw (*p, ParamIDs::outputMode, 1.0f);
    juce::AudioBuffer<float> buffer (2, 12000);
    juce::MidiBuffer midi;
    juce::Random random (5);

    quellion::test::resetCounts();

    for (int b = 0; b < 20; ++b)
    {
        fillBlock (buffer, buffer.getNumSamples(), b, random);
        ScopedAudioThreadCheck check;
        p->processBlock (buffer, midi);
    }

    const auto c = quellion::test::counts();
    EXPECT_EQ (c.newCalls + c.mallocCalls, 0) << "allocation inside the audio callback";
    EXPECT_EQ (c.deleteCalls + c.freeCalls, 0) << "deallocation inside the audio callback";
    EXPECT_EQ (c.lockCalls, 0) << "lock acquisitions inside the audio callback";
    EXPECT_EQ (p->readoutSerial.load(), 20 * 3) << "each block heard in three parts";
}

// Automation arrives from another thread while the audio thread runs; only the audio thread is
// counted, and it still must not allocate or lock.
TEST (AudioCallback, ParameterChangesFromAnotherThreadDuringProcessing)
{
    auto p = quellion::test::makePrepared (2, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (3);

    std::atomic<bool> running { true };
    std::thread automation ([&] {
        // Paced like a host's automation (a sweep of every parameter every 50 us, far faster than
        // any host sends), not in a tight loop: under emulation a spinning writer starves the
        // audio thread of the emulator's atomics and the test never ends.
        for (int b = 0; running.load(); ++b)
        {
            writeAllParameters (*p, b);
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    quellion::test::resetCounts();
    for (int b = 0; b < 3000; ++b)
    {
        fillBlock (buffer, 256, b, random);
        ScopedAudioThreadCheck check;
        p->processBlock (buffer, midi);
    }

    running = false;
    automation.join();

    const auto c = quellion::test::counts();
    EXPECT_EQ (c.heapOperations(), 0);
    EXPECT_EQ (c.lockCalls, 0);
}

//==============================================================================
#if QUELLION_HAS_FP_MODE
namespace fpmode = quellion::test::fpmode;
#endif

// The check itself: a math call inside the region is flagged unless denormals are being flushed.
TEST (Denormals, CheckSeesTheFloatingPointMode)
{
#if ! QUELLION_HAS_FP_MODE
    GTEST_SKIP() << "no known floating-point mode register on this architecture";
#else
    const fpmode::ScopedMode callerMode (fpmode::notFlushing());
    volatile float x = 0.25f;

    quellion::test::resetCounts();
    {
        ScopedAudioThreadCheck check;
        mathSink = std::tanh ((float) x);
    }
    EXPECT_EQ (quellion::test::counts().mathCallsWithoutFlushToZero, 1);

    quellion::test::resetCounts();
    {
        ScopedAudioThreadCheck check;
        const juce::ScopedNoDenormals noDenormals;
        mathSink = std::tanh ((float) x);
    }
    EXPECT_EQ (quellion::test::counts().mathCalls, 1);
    EXPECT_EQ (quellion::test::counts().mathCallsWithoutFlushToZero, 0) << "the framework's ScopedNoDenormals does not set " << fpmode::registers << "'s flush bits";
#endif
}

// The check also sees arithmetic on a subnormal operand through the processor's sticky flag,
// read at the next math call. On x86-64 the flag means the subnormal was used as it is (no
// denormals-are-zero); on arm64 it means the subnormal was flushed to zero, and without
// flushing nothing is flagged.
TEST (Denormals, CheckSeesArithmeticOnASubnormal)
{
#if ! QUELLION_HAS_FP_MODE
    GTEST_SKIP() << "no known floating-point mode register on this architecture";
#else
    const fpmode::ScopedMode callerMode (fpmode::notFlushing());
    volatile float tiny = 1.0e-39f, normal = 0.25f;

    struct Case
    {
        const char* name;
        bool flushing;
        const volatile float* operand;
        std::int64_t expected;
    };

    constexpr std::int64_t usedAsItIs = fpmode::flagMeansFlushed ? 0 : 1;
    constexpr std::int64_t flushed = fpmode::flagMeansFlushed ? 1 : 0;
    const Case cases[] = { { "subnormal, not flushing", false, &tiny, usedAsItIs },
                           { "subnormal, flushing", true, &tiny, flushed },
                           { "normal, not flushing", false, &normal, 0 },
                           { "normal, flushing", true, &normal, 0 } };

    for (const auto& c : cases)
    {
        quellion::test::resetCounts();
        {
            ScopedAudioThreadCheck check;
            std::optional<juce::ScopedNoDenormals> noDenormals;
            if (c.flushing)
                noDenormals.emplace();
            fpmode::clearFlags();
            mathSink = std::tanh (*c.operand * 3.0f);
        }
        EXPECT_EQ (quellion::test::counts().mathCallsAfterDenormalOperand, c.expected) << c.name << " (" << fpmode::registers << ")";
    }
#endif
}

// The engine's own math calls, made inside processBlock, all see denormals flushed (FTZ and DAZ
// on x86-64, FZ on arm64), and the caller's floating-point mode is back afterwards.
TEST (Denormals, FlushedForTheWholeCallAndRestoredAfter)
{
#if ! QUELLION_HAS_FP_MODE
    GTEST_SKIP() << "no known floating-point mode register on this architecture";
#else
    auto p = quellion::test::makePrepared (2, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (5);

    const fpmode::ScopedMode callerMode (fpmode::notFlushing());
    const auto before = fpmode::mode();

    quellion::test::resetCounts();
    for (int b = 0; b < 50; ++b)
    {
        fillBlock (buffer, 512, b + 1, random);
        ScopedAudioThreadCheck check;
        p->processBlock (buffer, midi);
        EXPECT_EQ (fpmode::mode(), before) << "processBlock left the caller's floating-point mode changed";
    }

    const auto c = quellion::test::counts();
    ASSERT_GT (c.mathCalls, 0) << "no saturation or meter call observed inside processBlock";
    EXPECT_EQ (c.mathCallsWithoutFlushToZero, 0) << "of " << c.mathCalls << " calls";
#endif
}

// Subnormal input, and the decaying tail after a loud burst, never come out as subnormal samples.
// On x86-64 the output filters snap tiny outputs to zero as the framework's filter step does; on
// arm64 they do not, and the flush-to-zero mode processBlock runs in does it. Either way this
// holds whatever mode the caller is in; NoSubnormalReachesTheArithmetic below is the test of the
// floating-point mode.
TEST (Denormals, SubnormalInputAndDecayingTailsComeOutZeroOrNormal)
{
#if QUELLION_HAS_FP_MODE
    const fpmode::ScopedMode callerMode (fpmode::notFlushing());
#endif
    auto p = quellion::test::makePrepared (2, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    int subnormals = 0;
    auto countSubnormals = [&] {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                subnormals += std::fpclassify (buffer.getSample (c, i)) == FP_SUBNORMAL ? 1 : 0;
    };

    // Half a second of subnormal input, both signs.
    for (int b = 0; b < 47; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e-39f * (float) (1 + (i % 5)));
        p->processBlock (buffer, midi);
        countSubnormals();
        ASSERT_TRUE (quellion::test::readoutsInRange (*p));
    }
    EXPECT_EQ (subnormals, 0) << "subnormal samples after subnormal input";

    // A loud burst, then eight seconds of silence for every recursive state to decay.
    subnormals = 0;
    juce::Random random (9);
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f));
        p->processBlock (buffer, midi);
    }
    for (int b = 0; b < 750; ++b)
    {
        buffer.clear();
        p->processBlock (buffer, midi);
        countSubnormals();
    }
    EXPECT_EQ (subnormals, 0) << "subnormal samples in the decaying tail";
    EXPECT_EQ (quellion::test::firstNonFinite (buffer, 512), -1);
}

// Inside processBlock no arithmetic ever reads a subnormal it made itself, whatever the caller's
// floating-point mode: not while the envelope followers and block-rate smoothing, which have no
// snap-to-zero of their own, decay through the subnormal range after a burst. On x86-64, with
// denormals treated as zero, not even subnormal input is read as such: every read of a subnormal
// would set the denormal-operand flag (and cost a slow microcode assist); the math hooks read that
// flag inside the audio path. On arm64 the flag instead marks an operand flushed to zero: the
// host's subnormal samples are flushed as they are read (flagged, and harmless), while the burst
// and the tail flag nothing, as no subnormal is ever made inside.
TEST (Denormals, NoSubnormalReachesTheArithmetic)
{
#if ! QUELLION_HAS_FP_MODE
    GTEST_SKIP() << "no known floating-point mode register on this architecture";
#else
    const fpmode::ScopedMode callerMode (fpmode::notFlushing());
    auto p = quellion::test::makePrepared (2, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (9);

    struct Phase
    {
        const char* name;
        int blocks;
        std::function<float (int)> sample;
        bool subnormalInput;
    };

    // Half a second of subnormal input; a loud burst; then 30 s of silence, long enough for the
    // slowest envelope (0.26 s release) to fall from full scale below the smallest normal float.
    const Phase phases[] = {
        { "subnormal input", 47, [] (int i) { return (i % 2 == 0 ? 1.0f : -1.0f) * 3.0e-39f * (float) (1 + (i % 5)); }, true },
        { "loud burst", 20, [&] (int) { return 0.9f * (random.nextFloat() * 2.0f - 1.0f); }, false },
        { "decaying tail", 2813, [] (int) { return 0.0f; }, false },
    };

    for (const auto& phase : phases)
    {
        quellion::test::resetCounts();

        for (int b = 0; b < phase.blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, phase.sample (i));

            ScopedAudioThreadCheck check;
            fpmode::clearFlags();
            p->processBlock (buffer, midi);
        }

        const auto c = quellion::test::counts();
        ASSERT_GT (c.mathCalls, 0) << phase.name << ": no math call observed inside processBlock";
        if (phase.subnormalInput && fpmode::flagMeansFlushed)
            EXPECT_GT (c.mathCallsAfterDenormalOperand, 0) << phase.name << ": the input was not flushed as it was read";
        else
            EXPECT_EQ (c.mathCallsAfterDenormalOperand, 0) << phase.name << ": of " << c.mathCalls << " math calls";
    }
#endif
}
} // namespace
