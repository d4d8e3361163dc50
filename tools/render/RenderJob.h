#pragma once

// One file through the processor: read, measure, process block by block, trace, write, plot.
// Each job has its own processor instance, so jobs run side by side on separate threads.

#include "AudioFile.h"
#include "OfflineRender.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quellion::render
{
/** What a render does with integer output that would pass full scale. */
enum class OnClip
{
    warn, // writes the file, clipped, and says so
    fail  // writes nothing for that file and counts it as failed
};

/** What every job of a run shares. */
struct RenderOptions
{
    ParameterOverrides overrides;
    std::optional<std::vector<std::uint8_t>> state; // processor state bytes, restored before the overrides
    int blockSize = 512;
    std::optional<std::filesystem::path> reportFolder;
    std::filesystem::path python;     // the interpreter that draws the plots
    std::filesystem::path plotScript; // plot_report.py
    OnClip onClip = OnClip::warn;
};

struct Job
{
    std::string label;           // how messages and the summary name this job
    std::filesystem::path input; // empty for built-in material
    std::function<juce::AudioBuffer<float>()> makeMaterial; // built-in material, made on the job's own thread
    double materialRate = 48000.0;
    std::filesystem::path materialCopy; // where the unprocessed material goes too (empty: nowhere)

    std::filesystem::path output;
    FileFormat format = FileFormat::wav;
    SampleDepth depth = SampleDepth::float32;
    int quality = defaultQuality; // for the lossy formats, 0..10
    std::string reportStem;       // file names in the report folder start with this
};

enum class JobStage
{
    waiting,
    rendering,
    plotting,
    finished,
    failed
};

/** Read by the progress display while the job runs. */
struct JobProgress
{
    std::atomic<std::int64_t> framesDone { 0 };
    std::atomic<std::int64_t> framesTotal { 0 };
    std::atomic<JobStage> stage { JobStage::waiting };
};

/** The processor's settings as rendered. */
struct RenderedSettings
{
    int mode = 1; // 0 Soft, 1 Balanced, 2 Strong
    float focus = 25.0f, inputGainDb = 0.0f;
    bool autoGain = true, focusGuide = true, focusFollowing = true;
    bool delta = false; // the output holds only what the processing changed
};

struct JobResult
{
    bool ok = false;
    bool interrupted = false;
    std::filesystem::path problemFile; // the file a problem is about
    std::string problem;               // one phrase, without the file name

    std::string settings; // the processor's settings as rendered, in words
    RenderedSettings settingValues;
    std::string container; // what the input is ("WAV", "OGG", ...); empty for built-in material
    double sampleRate = 0.0;
    int channels = 0;
    std::int64_t frames = 0;
    bool measured = false; // the render ran to the end: loudness, peaks, bands and clipping are known
    double loudnessIn = 0.0, loudnessOut = 0.0; // LUFS
    double truePeakIn = 0.0, truePeakOut = 0.0; // dBTP
    BandSet bands;
    std::vector<ClipCount> clips; // per channel, for integer output
    std::vector<std::filesystem::path> reportFiles;
    double seconds = 0.0; // wall-clock time from the first block read to the output in place
};

/** All clipped samples of a result, over its channels. */
std::int64_t clippedSamples (const JobResult& result);

/** The names of the report files a job writes, in order: the CSV trace, then the plots, then the
    summary text. */
std::vector<std::string> reportFileNames (const std::string& stem);

/** Runs a job to the end, or until cancel is set. Leaves either finished outputs or none. */
JobResult runJob (const Job& job, const RenderOptions& options, JobProgress& progress, const std::atomic<bool>& cancel);

/** "Strong, Focus 80.0, input gain 0.0 dB, auto gain on, guide on, following on". */
std::string describeSettings (const QuellionAudioProcessor& processor);
std::string describeSettings (const RenderedSettings& settings);
RenderedSettings settingsOf (const QuellionAudioProcessor& processor);

/** The integer sample rate files store; the processor runs at the same rate. */
double fileSampleRate (double rate);
} // namespace quellion::render
