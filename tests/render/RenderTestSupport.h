#pragma once

// What the renderer tests share: scratch folders, audio files written and read with libsndfile
// directly (not through the renderer's own code), the built quellion-render run as a subprocess,
// and the processor driven by hand the way a host would, as the reference.

#include "NumberText.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "TestRandom.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quellion::test
{
namespace fs = std::filesystem;

inline constexpr int floatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

inline bool contains (const std::string& text, const std::string& part)
{
    return text.find (part) != std::string::npos;
}

inline int lineCount (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

class ScratchFolder
{
public:
    ScratchFolder()
    {
        auto pattern = (fs::temp_directory_path() / "quellion-render-test.XXXXXX").string();
        folder = ::mkdtemp (pattern.data());
    }
    ~ScratchFolder()
    {
        std::error_code error;
        fs::remove_all (folder, error);
    }
    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    fs::path operator/ (const std::string& name) const { return folder / name; }
    const fs::path& path() const { return folder; }

private:
    fs::path folder;
};

/** The names in a folder, sorted, hidden ones included. */
inline std::set<std::string> namesIn (const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator (folder, error))
        names.insert (entry.path().filename().string());
    return names;
}

inline std::vector<char> bytesOf (const fs::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

inline void writeBytes (const fs::path& file, const std::vector<char>& bytes)
{
    std::ofstream stream (file, std::ios::binary);
    stream.write (bytes.data(), (std::streamsize) bytes.size());
}

//==============================================================================
struct Audio
{
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile's major | subtype
    std::vector<float> samples; // interleaved

    std::int64_t frames() const { return channels > 0 ? (std::int64_t) samples.size() / channels : 0; }
};

/** Writes interleaved floats with libsndfile. Integer formats are converted by libsndfile
    itself (no dither), which is fine for inputs. */
inline void writeAudio (const fs::path& file, const std::vector<float>& samples, int channels, int sampleRate, int format)
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    auto* handle = sf_open (file.c_str(), SFM_WRITE, &info);
    ASSERT_NE (handle, nullptr) << file << ": " << sf_strerror (nullptr);
    sf_command (handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = (sf_count_t) samples.size() / channels;
    EXPECT_EQ (sf_writef_float (handle, samples.data(), frames), frames);
    sf_close (handle);
}

/** Decodes a file with libsndfile: all of it, or `seconds` from `offset` on. */
inline Audio readAudio (const fs::path& file, double offset = 0.0, double seconds = -1.0)
{
    Audio audio;
    SF_INFO info {};
    auto* handle = sf_open (file.c_str(), SFM_READ, &info);
    if (handle == nullptr)
    {
        ADD_FAILURE() << file << ": " << sf_strerror (nullptr);
        return audio;
    }
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;

    const auto start = (sf_count_t) (offset * info.samplerate);
    if (start > 0)
        sf_seek (handle, start, SEEK_SET);

    const auto whole = seconds < 0.0;
    const auto frames = whole ? info.frames - start : (sf_count_t) (seconds * info.samplerate);
    audio.samples.resize ((size_t) (frames * info.channels));
    const auto read = sf_readf_float (handle, audio.samples.data(), frames);
    if (whole)
    {
        EXPECT_EQ (read, frames) << file;
    }
    audio.samples.resize ((size_t) (read * info.channels));
    sf_close (handle);
    return audio;
}

/** Music-like test material: a few tones, a kick-like thump every half second and some noise. */
inline std::vector<float> makeMaterial (int channels, int sampleRate, double seconds, std::uint32_t seed = 7)
{
    const auto frames = (size_t) (seconds * sampleRate);
    std::vector<float> samples (frames * (size_t) channels);
    TestRandom random (seed);
    for (size_t i = 0; i < frames; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto beat = std::fmod (t, 0.5);
        const auto thump = 0.5 * std::sin (2.0 * M_PI * 60.0 * beat) * std::exp (-beat / 0.12);
        for (int c = 0; c < channels; ++c)
        {
            const auto tones = 0.15 * std::sin (2.0 * M_PI * (220.0 + 3.0 * c) * t) + 0.08 * std::sin (2.0 * M_PI * 2900.0 * t + c);
            samples[i * (size_t) channels + (size_t) c] = (float) (thump + tones + 0.05 * random.bipolar());
        }
    }
    return samples;
}

//==============================================================================
struct ToolRun
{
    int exitCode = -1; // 128 + signal when the tool was killed
    std::string out, err;
};

inline std::string textOf (const fs::path& file)
{
    const auto bytes = bytesOf (file);
    return { bytes.begin(), bytes.end() };
}

inline int exitCodeOf (int status)
{
    if (WIFEXITED (status))
        return WEXITSTATUS (status);
    if (WIFSIGNALED (status))
        return 128 + WTERMSIG (status);
    return -1;
}

/** A running quellion-render; its output is captured in files of the scratch folder. */
class ToolProcess
{
public:
    ToolProcess (const std::vector<std::string>& arguments, const fs::path& captureFolder, const fs::path& workingFolder = {})
        : outFile (captureFolder / "tool-stdout.txt"), errFile (captureFolder / "tool-stderr.txt")
    {
        std::vector<std::string> all { QUELLION_RENDER_BINARY };
        all.insert (all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (! workingFolder.empty())
            posix_spawn_file_actions_addchdir_np (&actions, workingFolder.c_str());
        const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
        {
            ADD_FAILURE() << "cannot start " << argv[0];
            pid = -1;
        }
    }

    ~ToolProcess()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    void signal (int number) const { ::kill (pid, number); }

    ToolRun wait()
    {
        ToolRun run;
        int status = 0;
        if (pid > 0 && ::waitpid (pid, &status, 0) == pid)
            run.exitCode = exitCodeOf (status);
        pid = -1;
        run.out = textOf (outFile);
        run.err = textOf (errFile);
        std::error_code error;
        fs::remove (outFile, error);
        fs::remove (errFile, error);
        return run;
    }

private:
    fs::path outFile, errFile;
    pid_t pid = -1;
};

/** Runs quellion-render to the end. Captures go into captureFolder, which the tool's own
    outputs should not be in (tests list their output folders). */
inline ToolRun runTool (const std::vector<std::string>& arguments, const fs::path& captureFolder, const fs::path& workingFolder = {})
{
    ToolProcess process (arguments, captureFolder, workingFolder);
    return process.wait();
}

//==============================================================================
// Real recordings from Debian's packages (./run installs them): orchestral game music as MP3
// (asc-music) and spoken words as Ogg Vorbis (sound-theme-freedesktop).
inline const fs::path musicMp3 { "/usr/share/games/asc/music/time_to_strike.mp3" };
inline const fs::path speechOgg { "/usr/share/sounds/freedesktop/stereo/audio-channel-front-left.oga" };

#define QUELLION_NEEDS_FILE(path)                                                                   \
    if (! fs::exists (path))                                                                       \
    GTEST_SKIP() << (path) << " is missing: ./run installs it (packages asc-music, sound-theme-freedesktop)"

/** Decodes part of a file: `seconds` from `offset` on. */
inline Audio readExcerpt (const fs::path& file, double offset, double seconds)
{
    return readAudio (file, offset, seconds);
}

/** Runs a program to the end, quietly; its exit code. */
inline int runProgram (std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid (pid, &status, 0);
    return exitCodeOf (status);
}

/** A master as a mastering engineer delivers it: 44.1 kHz, 24-bit, normalised to peak at
    exactly 0 dBFS. Made from the orchestral recording with SoX. */
inline fs::path makeFullScaleMaster (const fs::path& folder, double seconds = 12.0)
{
    const auto excerpt = readExcerpt (musicMp3, 40.0, seconds);
    writeAudio (folder / "excerpt.wav", excerpt.samples, excerpt.channels, excerpt.sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto master = folder / "master.wav";
    EXPECT_EQ (runProgram ({ "sox", (folder / "excerpt.wav").string(), "-b", "24", master.string(), "rate", "-v", "44100", "gain", "-n", "0" }), 0)
        << "sox could not make the master";
    fs::remove (folder / "excerpt.wav");
    return master;
}

/** Per channel: how many samples lie beyond what a depth of `scale` steps holds (more than half a
    step past its last value). */
inline std::vector<std::int64_t> countBeyondFullScale (const Audio& audio, double scale)
{
    std::vector<std::int64_t> counts ((size_t) audio.channels, 0);
    const auto highest = (float) ((scale - 0.5) / scale), lowest = (float) (-(scale + 0.5) / scale);
    for (size_t i = 0; i < audio.samples.size(); ++i)
        if (audio.samples[i] > highest || audio.samples[i] < lowest)
            ++counts[i % (size_t) audio.channels];
    return counts;
}

//==============================================================================
/** Settings for the reference processor, in the parameters' own units. */
struct Settings
{
    float focus = 25.0f;
    int mode = 1;
    float inputGain = 0.0f;
    bool autoGain = true;
    bool focusGuide = true;
    bool focusFollowing = true;
};

/** A processor set up the way a host does before playback: layout, settings, then prepare. */
inline std::unique_ptr<QuellionAudioProcessor> hostProcessor (int channels, int sampleRate, int blockSize, const Settings& settings)
{
    auto p = std::make_unique<QuellionAudioProcessor>();
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    EXPECT_TRUE (p->setBusesLayout (layout));

    quellion::test::setRaw (*p, "focus", settings.focus);
    quellion::test::setRaw (*p, "mode", (float) settings.mode);
    quellion::test::setRaw (*p, "inputGain", settings.inputGain);
    quellion::test::setRaw (*p, "autoGain", settings.autoGain ? 1.0f : 0.0f);
    quellion::test::setRaw (*p, "focusGuide", settings.focusGuide ? 1.0f : 0.0f);
    quellion::test::setRaw (*p, "focusFollowing", settings.focusFollowing ? 1.0f : 0.0f);

    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

/** The processor's own output for interleaved input, block by block; after each block the
    callback sees the processor. */
template <typename AfterBlock>
std::vector<float> processByHand (QuellionAudioProcessor& p, const std::vector<float>& input, int channels, int blockSize, AfterBlock&& afterBlock)
{
    const auto frames = (int) (input.size() / (size_t) channels);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, input[(size_t) (i * channels + c)]);

    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += blockSize)
    {
        const auto n = std::min (blockSize, frames - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, start, n);
        p.processBlock (block, midi);
        afterBlock (p, start, n);
    }

    std::vector<float> output (input.size());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            output[(size_t) (i * channels + c)] = buffer.getSample (c, i);
    return output;
}

inline std::vector<float> processByHand (QuellionAudioProcessor& p, const std::vector<float>& input, int channels, int blockSize)
{
    return processByHand (p, input, channels, blockSize, [] (const QuellionAudioProcessor&, int, int) {});
}

/** The index of the first sample where two renders differ bit for bit, or -1. */
inline long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}

/** The command-line spelling of a settings set. */
inline std::vector<std::string> optionsFor (const Settings& s)
{
    const char* modes[] = { "soft", "balanced", "strong" };
    using quellion::render::shortestText;
    return { "--focus", shortestText (s.focus), "--mode", modes[s.mode], "--input-gain=" + shortestText (s.inputGain),
             "--auto-gain", s.autoGain ? "on" : "off", "--focus-guide", s.focusGuide ? "on" : "off", "--follow", s.focusFollowing ? "on" : "off" };
}
} // namespace quellion::test
