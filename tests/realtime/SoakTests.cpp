// One hour of audio at 48 kHz through the real processor, as a long and unlucky host session:
// every parameter automated at random moments, blocks of 1 to 4096 frames (also longer than the
// host announced), prepares at 22.05 to 192 kHz with releaseResources between them, host bypass,
// and input that mixes real recordings and the demo material with hostile stretches (silence, DC,
// full-scale square waves, denormals, NaN and infinity bursts, peaks at +20 dBFS).
//
// Every processed block must come out finite and under the engine's design bound, every bypassed
// one exactly as it went in; every readout must stay in its range; the audio thread must never
// allocate, free, lock or run with denormals enabled.
// The session is drawn from a seeded generator of our own, so it is the same on every standard
// library, and any failure names the block it happened in.

#if QUELLION_SOAK_RECORDINGS
 #include "AudioFile.h"
#endif
#include "AudioThreadGuard.h"
#include "DemoMaterial.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using quellion::test::ScopedAudioThreadCheck;
using Access = QuellionProcessorTestAccess;

constexpr std::int64_t totalFrames = 3600LL * 48000LL; // one hour at 48 kHz
constexpr int largestBlock = 4096;

//==============================================================================
// The session's dice. std::mt19937's raw output is the same everywhere; the <random>
// distributions are not, so the ranges are made here.
class Dice
{
public:
    explicit Dice (std::uint32_t seed) : engine (seed) {}

    std::uint32_t next() { return static_cast<std::uint32_t> (engine()); }

    /** 0 .. n - 1 */
    int below (int n) { return static_cast<int> ((static_cast<std::uint64_t> (next()) * static_cast<std::uint64_t> (n)) >> 32); }

    /** low .. high, both included */
    int between (int low, int high) { return low + below (high - low + 1); }

    /** 0 .. 1, 24 bits */
    float unit() { return static_cast<float> (next() >> 8) * (1.0f / 16777216.0f); }

    float between (float low, float high) { return low + (high - low) * unit(); }

    bool chance (float probability) { return unit() < probability; }

private:
    std::mt19937 engine;
};

//==============================================================================
// What plays: stereo clips, made or decoded once before the session starts.
struct Clip
{
    std::string name;
    juce::AudioBuffer<float> audio;
};

/** Up to `seconds` of a recording, stereo (a mono file on both channels), peak-normalised to 0 dBFS. */
bool decodeRecording (const std::filesystem::path& path, double offsetSeconds, double seconds, Clip& clip)
{
#if ! QUELLION_SOAK_RECORDINGS
    juce::ignoreUnused (path, offsetSeconds, seconds, clip);
    return false;
#else
    std::string problem;
    auto reader = quellion::render::AudioFileReader::open (path, problem);
    if (reader == nullptr)
        return false;

    const auto channels = reader->info().channels;
    const auto rate = reader->info().sampleRate;
    std::vector<float> interleaved (static_cast<size_t> ((offsetSeconds + seconds) * rate + 1) * static_cast<size_t> (channels));
    const auto frames = static_cast<int> (reader->read (interleaved.data(), static_cast<std::int64_t> (interleaved.size()) / channels));
    const auto skip = std::min (frames / 2, static_cast<int> (offsetSeconds * rate));

    if (frames - skip < 4096)
        return false;

    clip.name = path.filename().string();
    clip.audio.setSize (2, frames - skip);
    for (int i = 0; i < frames - skip; ++i)
        for (int c = 0; c < 2; ++c)
            clip.audio.setSample (c, i, interleaved[static_cast<size_t> ((i + skip) * channels + std::min (c, channels - 1))]);

    quellion::demo::normalisePeak (clip.audio, 1.0f);
    return true;
#endif
}

std::vector<Clip> makeClips (std::vector<std::string>& missing)
{
    std::vector<Clip> clips;

    // Real recordings from Debian's packages (./run installs them), as the renderer tests use.
    const std::filesystem::path music { "/usr/share/games/asc/music/time_to_strike.mp3" };
    const std::filesystem::path speech { "/usr/share/sounds/freedesktop/stereo/audio-channel-front-left.oga" };

    for (const auto& [path, offset, seconds] : { std::tuple { music, 30.0, 60.0 }, std::tuple { speech, 0.0, 10.0 } })
    {
        Clip clip;
        if (decodeRecording (path, offset, seconds, clip))
            clips.push_back (std::move (clip));
        else
            missing.push_back (path.string());
    }

    // The demo material, as the demo and the material tests make it.
    auto dense = quellion::demo::makeDenseMix (48000.0, 20.0);
    auto sparse = quellion::demo::makeSparseBright (48000.0, 20.0);
    quellion::demo::normalisePeak (dense, 1.0f);
    quellion::demo::normalisePeak (sparse, 1.0f);
    clips.push_back ({ "dense demo mix", std::move (dense) });
    clips.push_back ({ "sparse demo piece", std::move (sparse) });
    return clips;
}

//==============================================================================
// The input, one stretch at a time: each a kind of signal for a few hundred milliseconds to half
// a minute. Filling a block is a copy with gain or a trivial loop, so the session's cost is the
// processor's.
enum class Kind
{
    material,    // a clip at -30 .. 0 dBFS peak
    silence,
    dc,          // a constant -1 .. 1
    square,      // full scale, 20 Hz .. 8 kHz
    denormals,   // subnormal numbers, and material scaled down into the subnormal range
    nonFinite,   // material with bursts of NaN, +inf and -inf
    hot,         // material peaking at +20 dBFS
    count
};

constexpr std::array<const char*, static_cast<size_t> (Kind::count)> kindNames { "material", "silence", "DC", "square", "denormals", "NaN/inf bursts", "+20 dBFS" };

// The largest magnitude of any finite input sample: material, DC and squares reach at most
// full scale, the hot stretches +20 dBFS.
constexpr float largestInput = 10.0f;

class InputStretches
{
public:
    InputStretches (const std::vector<Clip>& c, Dice& d) : clips (c), dice (d) {}

    Kind kind() const { return current; }

    /** Fills the block's frames and returns the largest finite magnitude among them. */
    float fill (float* const* channels, int frames)
    {
        if (left <= 0)
            startStretch();

        left -= frames;
        auto peak = 0.0f;

        switch (current)
        {
            case Kind::material:
            case Kind::hot:
            case Kind::nonFinite:
            case Kind::denormals:
                peak = copyMaterial (channels, frames);
                break;

            case Kind::silence:
            case Kind::dc:
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (channels[c], level, frames);
                peak = std::abs (level);
                break;

            case Kind::square:
                for (int i = 0; i < frames; ++i)
                {
                    const auto value = phase < 0.5 ? 1.0f : -1.0f;
                    channels[0][i] = value;
                    channels[1][i] = -value;
                    phase += step;
                    phase -= std::floor (phase);
                }
                peak = 1.0f;
                break;

            case Kind::count:
                break;
        }

        if (current == Kind::denormals)
        {
            // A run of the smallest numbers there are, beside the scaled-down material.
            const auto start = dice.below (frames);
            const auto length = std::min (frames - start, dice.between (1, 512));
            for (int c = 0; c < 2; ++c)
                for (int i = start; i < start + length; ++i)
                    channels[c][i] = (i & 1) ? std::numeric_limits<float>::denorm_min() * static_cast<float> (1 + (i & 255))
                                             : -std::numeric_limits<float>::min() * 0.5f;
        }

        if (current == Kind::nonFinite && dice.chance (0.3f))
        {
            static constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity() };
            const auto start = dice.below (frames);
            const auto length = std::min (frames - start, dice.between (1, 64));
            const auto value = bad[dice.below (3)];
            const auto channel = dice.below (3); // left, right or both
            for (int c = 0; c < 2; ++c)
                if (channel == 2 || channel == c)
                    juce::FloatVectorOperations::fill (channels[c] + start, value, length);
        }

        return peak;
    }

    std::array<std::int64_t, static_cast<size_t> (Kind::count)> framesOf {};

private:
    void startStretch()
    {
        // Mostly music and speech; the hostile kinds are each a few percent of the hour.
        static constexpr int weights[] = { 40, 4, 3, 3, 3, 4, 4 };
        auto pick = dice.below (61);
        auto k = 0;
        while (pick >= weights[k])
            pick -= weights[k++];

        current = static_cast<Kind> (k);
        left = static_cast<std::int64_t> (dice.between (0.2f, 30.0f) * 48000.0f);
        framesOf[static_cast<size_t> (k)] += left;

        clip = &clips[static_cast<size_t> (dice.below (static_cast<int> (clips.size())))];
        position = dice.below (clip->audio.getNumSamples());
        phase = 0.0;
        step = static_cast<double> (dice.between (20.0f, 8000.0f)) / 48000.0;

        switch (current)
        {
            case Kind::material:  gain = juce::Decibels::decibelsToGain (dice.between (-30.0f, 0.0f)); break;
            case Kind::hot:       gain = largestInput; break;
            case Kind::nonFinite: gain = juce::Decibels::decibelsToGain (dice.between (-20.0f, 0.0f)); break;
            case Kind::denormals: gain = 1.0e-39f; break;
            case Kind::silence:   level = 0.0f; break;
            case Kind::dc:        level = dice.between (-1.0f, 1.0f); break;
            case Kind::square:
            case Kind::count:     break;
        }
    }

    float copyMaterial (float* const* channels, int frames)
    {
        const auto& audio = clip->audio;
        auto peak = 0.0f;

        for (int done = 0; done < frames;)
        {
            const auto n = std::min (frames - done, audio.getNumSamples() - position);
            for (int c = 0; c < 2; ++c)
            {
                juce::FloatVectorOperations::copyWithMultiply (channels[c] + done, audio.getReadPointer (c, position), gain, n);
                peak = std::max (peak, juce::FloatVectorOperations::findMaximum (channels[c] + done, n));
                peak = std::max (peak, -juce::FloatVectorOperations::findMinimum (channels[c] + done, n));
            }
            done += n;
            position = (position + n) % audio.getNumSamples();
        }

        return peak;
    }

    const std::vector<Clip>& clips;
    Dice& dice;
    Kind current = Kind::material;
    std::int64_t left = 0;
    const Clip* clip = nullptr;
    int position = 0;
    float gain = 1.0f, level = 0.0f;
    double phase = 0.0, step = 0.0;
};

//==============================================================================
// The bound on the output, from the engine's design.
//
// What reaches the filter chain is the input after input gain: at most +20 dBFS (10) times
// +24 dB (15.85), 158.5. Of the five peak filters only the 2600 and 4200 Hz bands boost, by at
// most 1.65 and 2.45 dB (Strong's constants at full focus; the band gains move toward their
// targets by fractions, so they never pass them), and the three cuts never go below -7.2,
// -3.6 and -2.7 dB; at a steady frequency the chain gains at most 4.1 dB. A click or a step can
// ring the filters past that for a moment: what bounds any input is the sum of the magnitudes of
// the chain's impulse response, which over every centre frequency and gain the bands can take,
// at 22.05 to 192 kHz, is at most 2.55 (worked out from the filters' designs); 2.6 here. Auto
// gain then moves the signal by at most +6 dB (2). The delta takes the dry signal (after input
// gain, with the same auto gain) out of the processed one, adding at most the dry peak.
//
//   processed: 2 x 2.6 x 158.5 = 824        delta: 2 x (2.6 + 1) x 158.5 = 1141
//
// The same argument block by block is much tighter, and is what the soak holds each block to:
// the auto gain and input gain ramp linearly inside a block, so their largest values are those
// at its ends; the chain still rings from input up to a few milliseconds old (its slowest pole,
// 240 Hz at Q 0.65, decays with a time constant under 1 ms), so the input of the last 50 ms
// counts too.
constexpr float largestInputGain = 15.848932f; // +24 dB
constexpr float largestAutoGain = 1.9952623f;  // +6 dB
constexpr float chainImpulseSum = 2.6f;
constexpr float processedBound = largestAutoGain * chainImpulseSum * largestInputGain * largestInput;
constexpr float deltaBound = largestAutoGain * (chainImpulseSum + 1.0f) * largestInputGain * largestInput;
constexpr double ringingSeconds = 0.05;
constexpr float residue = 1.0e-6f; // -120 dBFS: what may linger of older input, far below any hearing

/** The largest filter-chain input (finite input times input gain) over the last ringingSeconds. */
class RecentDrive
{
public:
    void add (std::int64_t endFrame, float drive)
    {
        while (! blocks.empty() && blocks.back().drive <= drive)
            blocks.pop_back();
        blocks.push_back ({ endFrame, drive });
    }

    /** For a block starting at `frame`: what rings into it from before, and its own input. */
    float largest (std::int64_t frame, double rate)
    {
        const auto window = static_cast<std::int64_t> (ringingSeconds * rate);
        while (blocks.size() > 1 && blocks.front().endFrame < frame - window)
            blocks.pop_front();
        return blocks.empty() ? 0.0f : blocks.front().drive;
    }

private:
    struct Block
    {
        std::int64_t endFrame;
        float drive;
    };
    std::deque<Block> blocks;
};

// What the engine's block-rate state may hold: each band gain between 0 and its mode's largest
// target (ControlLaw.cpp), each centre frequency inside its band's range (the targets are
// weighted means of frequencies inside it), auto gain within +-6 dB.
constexpr std::array<float, 5> lowestGainDb { -7.2f, 0.0f, 0.0f, -1.08f * 3.35f, -0.82f * 3.35f };
constexpr std::array<float, 5> highestGainDb { 0.0f, 1.65f, 2.45f, 0.0f, 0.0f };

testing::AssertionResult traceInRange (const QuellionAudioProcessor::EngineTrace& t)
{
    constexpr float slack = 1.0e-4f;

    for (size_t b = 0; b < 5; ++b)
    {
        if (! (t.dynamicGainsDb[b] >= lowestGainDb[b] - slack && t.dynamicGainsDb[b] <= highestGainDb[b] + slack))
            return testing::AssertionFailure() << "band " << b << " gain " << t.dynamicGainsDb[b] << " dB";
        if (! (t.dynamicFrequencies[b] >= quellion::bands::lowestFrequencies[b] - slack
               && t.dynamicFrequencies[b] <= quellion::bands::highestFrequencies[b] + slack))
            return testing::AssertionFailure() << "band " << b << " frequency " << t.dynamicFrequencies[b] << " Hz";
    }

    if (! (t.autoGainDb >= -6.0f - slack && t.autoGainDb <= 6.0f + slack))
        return testing::AssertionFailure() << "auto gain " << t.autoGainDb << " dB";
    if (! (t.followedFocus >= 0.0f && t.followedFocus <= 1.0f))
        return testing::AssertionFailure() << "followed focus " << t.followedFocus;

    for (size_t b = 0; b < t.focusMap.size(); ++b)
    {
        const auto& m = t.focusMap[b];
        if (! (std::isfinite (m.level) && m.level >= 0.0f && m.transient >= 0.0f && m.transient <= 1.0f && m.buildup >= 0.0f
               && m.buildup <= 1.0f))
            return testing::AssertionFailure() << "focus map band " << b << ": level " << m.level << ", transient " << m.transient
                                               << ", buildup " << m.buildup;
    }

    return testing::AssertionSuccess();
}

//==============================================================================
constexpr std::array<double, 8> sampleRates { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr std::array<int, 8> announcedBlocks { 16, 64, 128, 256, 512, 1024, 2048, 4096 };

/** Block sizes: mostly long, as offline bounces and large host buffers run, so that the hour
    fits the test's time; every size from 1 to 4096 stays possible. */
int drawBlockSize (Dice& dice)
{
    const auto roll = dice.below (100);
    if (roll < 4)
        return dice.between (1, 32);
    if (roll < 14)
        return dice.between (1, largestBlock);
    return dice.between (2048, largestBlock);
}

const std::array<const char*, 8> parameterIds { ParamIDs::focus,     ParamIDs::mode,    ParamIDs::outputMode, ParamIDs::inputGain,
                                                ParamIDs::autoGain,  ParamIDs::ecoMode, ParamIDs::focusGuide, ParamIDs::focusFollowing };

/** A host's automation point: any value, the ends of the range more often than chance. */
void automate (QuellionAudioProcessor& p, Dice& dice, std::array<int, 8>& changes)
{
    const auto which = dice.below (static_cast<int> (parameterIds.size()));
    auto* parameter = p.parameters.getParameter (parameterIds[static_cast<size_t> (which)]);
    const auto roll = dice.below (8);
    const auto value = roll == 0 ? 0.0f : roll == 1 ? 1.0f : dice.unit();
    parameter->setValueNotifyingHost (value);
    ++changes[static_cast<size_t> (which)];
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

struct Finding
{
    std::int64_t count = 0;
    std::string first;

    void note (std::int64_t block, std::int64_t frame, const std::string& what)
    {
        if (count++ == 0)
            first = "block " + std::to_string (block) + " (frame " + std::to_string (frame) + "): " + what;
    }
};

//==============================================================================
// After a host's bypass the filter chains start afresh: the first processed block must not ring
// with the audio from before the bypass. Without the bypass the same silent block does ring,
// which shows the fixture reaches the fault.
float peakOfSilentBlockAfterLoudMaterial (bool bypassFirst)
{
    auto p = quellion::test::makePrepared (2, 48000.0, 512);
    quellion::test::setRaw (*p, ParamIDs::mode, 2.0f);
    quellion::test::setRaw (*p, ParamIDs::focus, 100.0f);

    auto loud = quellion::demo::makeDenseMix (48000.0, 2.0);
    quellion::demo::normalisePeak (loud, 1.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);

    for (int start = 0; start + 512 <= loud.getNumSamples(); start += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, loud, c, start, 512);
        p->processBlock (block, midi);
    }

    if (bypassFirst)
    {
        block.clear();
        p->processBlockBypassed (block, midi);
    }

    block.clear();
    p->processBlock (block, midi);
    return block.getMagnitude (0, 512);
}

TEST (HostBypass, ProcessingResumesWithoutTheTailOfEarlierAudio)
{
    EXPECT_GT (peakOfSilentBlockAfterLoudMaterial (false), 1.0e-3f) << "the chains did not ring at all: the fixture shows nothing";
    EXPECT_EQ (peakOfSilentBlockAfterLoudMaterial (true), 0.0f);
}

TEST (Soak, OneHourOfHostileSessionAt48kHz)
{
    ASSERT_TRUE (quellion::test::hooksInstalled());

    std::vector<std::string> missing;
    const auto clips = makeClips (missing);
    for (const auto& path : missing)
        std::cout << "[ soak     ] " << path << " is missing (./run installs asc-music and sound-theme-freedesktop); playing the demo material only\n";

    Dice dice (20240613u);
    InputStretches input (clips, dice);

    auto p = quellion::test::makePrepared (2, 48000.0, 512);
    auto rate = 48000.0;
    auto announced = 512;

    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;

    Finding nonFinite, notPassedThrough, overBound, overBlockBound, readouts, trace, notProcessed;
    RecentDrive recent;
    auto largestShareOfBlockBound = 0.0f;
    std::array<int, 8> changes {};
    std::array<int, sampleRates.size()> preparedAt {};
    std::array<int, 13> sizesByOctave {}; // 1, 2-3, 4-7, ... 4096
    std::int64_t blocks = 0, bypassedBlocks = 0, longerThanAnnounced = 0, prepares = 0;
    float largestProcessed = 0.0f, largestDelta = 0.0f, largestFiniteIn = 0.0f;
    auto nextPrepare = static_cast<std::int64_t> (dice.between (30.0f, 240.0f) * 48000.0f);
    auto bypassLeft = 0;
    juce::AudioBuffer<float> bypassedInput (2, largestBlock);

    quellion::test::resetCounts();
    const auto wallStart = std::chrono::steady_clock::now();
    const auto cpuStart = threadCpuSeconds();

    // `frame` counts the frames the engine processed: the hour. Bypassed blocks come on top.
    for (std::int64_t frame = 0; frame < totalFrames; ++blocks)
    {
        // Now and then the host stops, releases and prepares again at another rate and size.
        if (frame >= nextPrepare)
        {
            p->releaseResources();
            const auto r = static_cast<size_t> (dice.below (static_cast<int> (sampleRates.size())));
            rate = sampleRates[r];
            announced = announcedBlocks[static_cast<size_t> (dice.below (static_cast<int> (announcedBlocks.size())))];
            p->setRateAndBufferSizeDetails (rate, announced);
            p->prepareToPlay (rate, announced);
            ++preparedAt[r];
            ++prepares;
            nextPrepare = frame + static_cast<std::int64_t> (dice.between (30.0f, 240.0f) * 48000.0f);
        }

        // Automation lands between blocks, at random moments: on about one block in three.
        while (dice.chance (0.35f))
            automate (*p, dice, changes);

        // Host bypass (the plug-in has no bypass parameter of its own; hosts and format wrappers
        // then call processBlockBypassed): now and then a stretch of blocks.
        if (bypassLeft == 0 && dice.chance (0.0005f))
            bypassLeft = dice.between (1, 100);
        const auto bypassed = bypassLeft > 0;
        bypassLeft -= bypassed ? 1 : 0;

        const auto n = static_cast<int> (std::min<std::int64_t> (drawBlockSize (dice), totalFrames - frame));
        ++sizesByOctave[static_cast<size_t> (std::ilogb (static_cast<float> (n)))];
        longerThanAnnounced += n > announced ? 1 : 0;

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        const auto finiteInPeak = input.fill (view.getArrayOfWritePointers(), n);
        largestFiniteIn = std::max (largestFiniteIn, finiteInPeak);
        const auto where = [&] { return std::string (" during ") + kindNames[static_cast<size_t> (input.kind())] + ", " + std::to_string (n) + " frames at " + std::to_string ((int) rate) + " Hz"; };

        if (bypassed)
        {
            for (int c = 0; c < 2; ++c)
                bypassedInput.copyFrom (c, 0, view, c, 0, n);

            {
                ScopedAudioThreadCheck check;
                p->processBlockBypassed (view, midi);
            }

            ++bypassedBlocks;
            recent = RecentDrive(); // the chains start afresh after a bypass

            // The host's audio passes untouched, bit for bit, NaN and all.
            for (int c = 0; c < 2; ++c)
                if (std::memcmp (view.getReadPointer (c), bypassedInput.getReadPointer (c), sizeof (float) * static_cast<size_t> (n)) != 0)
                    notPassedThrough.note (blocks, frame, "bypassed audio changed" + where());
            continue;
        }

        auto& engine = Access::state (*p);
        const auto serialBefore = p->readoutSerial.load();
        const auto delta = p->getCurrentOutputMode() == QuellionAudioProcessor::OutputMode::Delta || engine.deltaMix.isSmoothing()
                        || engine.deltaMix.getCurrentValue() > 0.0f;
        const auto inputGainBefore = engine.inputGainSmoother.getCurrentValue();
        const auto autoGainBefore = engine.autoGainSmoother.getCurrentValue();

        {
            ScopedAudioThreadCheck check;
            p->processBlock (view, midi);
        }

        if (p->readoutSerial.load() == serialBefore)
            notProcessed.note (blocks, frame, "the block was not processed" + where());

        // The output: finite, and its peak under the bounds. x * 0 is NaN for NaN and infinity.
        auto poison = 0.0f, peak = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            const auto* data = view.getReadPointer (c);
            for (int i = 0; i < n; ++i)
            {
                poison += data[i] * 0.0f;
                peak = std::max (peak, std::abs (data[i]));
            }
        }

        if (! std::isfinite (poison))
            nonFinite.note (blocks, frame, "non-finite output" + where());

        (delta ? largestDelta : largestProcessed) = std::max (delta ? largestDelta : largestProcessed, peak);
        if (peak > (delta ? deltaBound : processedBound))
            overBound.note (blocks, frame, "peak " + std::to_string (peak) + (delta ? " (delta)" : " (processed)") + where());

        // The same bound from this block's own gains and the input that can still ring.
        const auto drive = finiteInPeak * std::max (inputGainBefore, engine.inputGainSmoother.getCurrentValue());
        recent.add (frame + n, drive);
        const auto autoGain = std::max (autoGainBefore, engine.autoGainSmoother.getCurrentValue());
        const auto blockBound = autoGain * (chainImpulseSum * recent.largest (frame, rate) + (delta ? drive : 0.0f)) + residue;
        largestShareOfBlockBound = std::max (largestShareOfBlockBound, peak / blockBound);
        if (peak > blockBound)
            overBlockBound.note (blocks, frame, "peak " + std::to_string (peak) + " over the block's bound " + std::to_string (blockBound) + where());

        if (auto r = quellion::test::readoutsInRange (*p); ! r)
            readouts.note (blocks, frame, r.message() + where());
        if (auto r = traceInRange (p->getEngineTrace()); ! r)
            trace.note (blocks, frame, r.message() + where());

        frame += n;
    }

    const auto cpuSeconds = threadCpuSeconds() - cpuStart;
    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();

    std::ostringstream summary;
    summary << "[ soak     ] " << totalFrames << " frames in " << blocks << " blocks (" << bypassedBlocks << " bypassed), " << prepares
            << " prepares; " << cpuSeconds << " s CPU, " << wallSeconds << " s wall, " << 1.0e9 * cpuSeconds / static_cast<double> (totalFrames)
            << " ns per frame with the checks\n[ soak     ] largest output peak: processed " << largestProcessed << " (bound "
            << processedBound << "), delta " << largestDelta << " (bound " << deltaBound << "); largest finite input " << largestFiniteIn
            << "; largest share of a block's own bound " << largestShareOfBlockBound
            << "\n[ soak     ] seconds of input by kind:";
    for (size_t k = 0; k < kindNames.size(); ++k)
        summary << ' ' << kindNames[k] << ' ' << input.framesOf[k] / 48000;
    std::cout << summary.str() << std::endl;

    const auto c = quellion::test::counts();
    EXPECT_EQ (c.newCalls + c.mallocCalls, 0) << "allocation on the audio thread";
    EXPECT_EQ (c.deleteCalls + c.freeCalls, 0) << "deallocation on the audio thread";
    EXPECT_EQ (c.lockCalls, 0) << "lock acquisitions on the audio thread";
    EXPECT_EQ (c.mathCallsWithoutFlushToZero, 0) << "engine arithmetic ran with denormals enabled";

    EXPECT_EQ (nonFinite.count, 0) << nonFinite.first;
    EXPECT_EQ (notPassedThrough.count, 0) << notPassedThrough.first;
    EXPECT_EQ (overBound.count, 0) << overBound.first;
    EXPECT_EQ (overBlockBound.count, 0) << overBlockBound.first;
    EXPECT_EQ (readouts.count, 0) << readouts.first;
    EXPECT_EQ (trace.count, 0) << trace.first;
    EXPECT_EQ (notProcessed.count, 0) << notProcessed.first;

    // The bounds mean something only if the session came near them. The design bounds stack
    // worst cases that do not meet in practice (auto gain rises where the cuts take level away,
    // not where the boosts add it): the hour reaches about a sixth of them. The block bound, from
    // the block's own gains and input, is the tight one: the hour reaches about half of it.
    EXPECT_GT (largestProcessed, 0.1f * processedBound);
    EXPECT_GT (largestDelta, 0.05f * deltaBound);
    EXPECT_GT (largestShareOfBlockBound, 0.4f);

    // The session covered what it claims: every parameter, rate, block-size octave and input kind.
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_GT (changes[i], 100) << parameterIds[i] << " was hardly automated";
    for (size_t i = 0; i < preparedAt.size(); ++i)
        EXPECT_GT (preparedAt[i], 0) << "never prepared at " << sampleRates[i] << " Hz";
    for (size_t i = 0; i < sizesByOctave.size(); ++i)
        EXPECT_GT (sizesByOctave[i], 0) << "no block of " << (1 << i) << " to " << (2 << i) - 1 << " frames";
    for (size_t k = 0; k < kindNames.size(); ++k)
        EXPECT_GT (input.framesOf[k], 48000 * 10) << "hardly any " << kindNames[k] << " input";
    EXPECT_GT (longerThanAnnounced, 1000) << "hardly any block longer than the host announced";
    EXPECT_GT (bypassedBlocks, 100);
    EXPECT_GE (largestFiniteIn, 0.99f * largestInput);
}
} // namespace
