/*
 * Takes one job from its source to finished files: the input comes from an audio file reader or
 * from built-in material, the output is written through a PendingFile, and an optional report is
 * built inside a PendingFolder. A processor is created under a process-wide lock and fed block by
 * block; each processed block is traced to CSV and handed with its input to InputOutputMeters,
 * whose callback writes the raw spectrum samples and the encoded output. After the loop the result
 * is checked for cancellation, write failure, emptiness and truncation before loudness and
 * clipping are recorded and the output committed. With a report folder, a child plot script runs
 * next, then the summary; every failure goes through failed(), and uncommitted temporaries are
 * removed by their owners.
 */
#include "RenderJob.h"

#include "Loudness.h"
#include "NumberText.h"
#include "PendingFile.h"
#include "Summary.h"
#include "TraceCsv.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quellion::render
{
namespace
{
// The same dither on every run, so a render can be repeated exactly.
constexpr std::uint32_t ditherSeed = 0x51ed270bu;

// Creating and destroying processors touches the framework's shared machinery (timers, the
// message queue); jobs take turns for that. Processing itself runs unlocked.
std::mutex& processorLifetimeLock()
{
    // A function-local static, so every job in the process shares this one mutex, created on first
    // use.
    static std::mutex lock;
    return lock;
}

// The file a problem is about and the phrase describing it, later copied into JobResult's
// problemFile and problem.
struct Failure
{
    std::filesystem::path file;
    std::string problem;
};

/** A text file written line by line, that remembers whether any write failed. */
class TextFile
{
public:
    ~TextFile() { close(); }

    bool open (const std::filesystem::path& path)
    {
        file = std::fopen (path.c_str(), "w");
        good = file != nullptr;
        return good;
    }

    bool isOpen() const noexcept { return file != nullptr; }

    void write (const std::string& text)
    {
        // Once a write fails, good stays false and later writes are skipped; a short write counts
        // as a failure.
        good = good && std::fwrite (text.data(), 1, text.size(), file) == text.size();
    }

    bool close()
    {
        if (file != nullptr)
        {
            // A failed fclose (for example a buffered flush that cannot complete) also marks the
            // file bad; repeated calls return the remembered status.
            good = std::fclose (file) == 0 && good;
            file = nullptr;
        }
        return good;
    }

private:
    std::FILE* file = nullptr;
    // False until open succeeds, so closing a file that was never opened reports failure.
    bool good = false;
};

/** Interleaved frames from a file or from material in memory. */
class FrameSource
{
public:
    virtual ~FrameSource() = default;
    // Returns the number of frames written into interleaved; 0 means the source is exhausted.
    virtual std::int64_t read (float* interleaved, std::int64_t frames) = 0;
};

class FileSource final : public FrameSource
{
public:
    explicit FileSource (std::unique_ptr<AudioFileReader> r) : reader (std::move (r)) {}
    std::int64_t read (float* interleaved, std::int64_t frames) override { return reader->read (interleaved, frames); }

private:
    std::unique_ptr<AudioFileReader> reader;
};

class BufferSource final : public FrameSource
{
public:
    // Holds a reference, so the buffer must outlive this source.
    explicit BufferSource (const juce::AudioBuffer<float>& b) : buffer (b) {}

    std::int64_t read (float* interleaved, std::int64_t frames) override
    {
        // Remaining frames capped at the request: with 10000 samples, position 8192 and 4096
        // requested, n is 1808; at the end it is 0.
        const auto n = (int) std::min<std::int64_t> (frames, buffer.getNumSamples() - position);
        const auto channels = buffer.getNumChannels();
        for (int c = 0; c < channels; ++c)
        {
            const auto* from = buffer.getReadPointer (c, position);
            for (int i = 0; i < n; ++i)
                interleaved[i * channels + c] = from[i];
        }
        position += n;
        return n;
    }

private:
    const juce::AudioBuffer<float>& buffer;
    int position = 0;
};

void deinterleave (const float* interleaved, juce::AudioBuffer<float>& buffer, int frames)
{
    const auto channels = buffer.getNumChannels();
    // Mono is copied straight across; otherwise the data is read as left/right pairs at stride 2.
    if (channels == 1)
    {
        buffer.copyFrom (0, 0, interleaved, frames);
        return;
    }
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int i = 0; i < frames; ++i)
    {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
}

void interleave (const juce::AudioBuffer<float>& buffer, float* interleaved, int frames)
{
    const auto channels = buffer.getNumChannels();
    if (channels == 1)
    {
        std::copy_n (buffer.getReadPointer (0), frames, interleaved);
        return;
    }
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);
    for (int i = 0; i < frames; ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
}

/** Writes a whole buffer as a new file, all or nothing. */
std::optional<Failure> writeWhole (const juce::AudioBuffer<float>& buffer, double rate, const std::filesystem::path& path, FileFormat format,
                                   SampleDepth depth)
{
    std::string problem;
    PendingFile pending;
    if (! pending.create (path, problem))
        return Failure { path, problem };

    // The frame count is known up front here, since the whole buffer is written.
    auto writer = AudioFileWriter::open (pending.descriptor(), format, depth, rate, buffer.getNumChannels(), ditherSeed, problem, buffer.getNumSamples());
    // From here the descriptor belongs to the writer; the PendingFile keeps only the duty to
    // remove its temporary file if not committed.
    pending.releaseDescriptor();
    if (writer == nullptr)
        return Failure { path, problem };

    std::vector<float> frames ((size_t) buffer.getNumChannels() * 4096);
    BufferSource source (buffer);
    // Reads the buffer in 4096-frame chunks until BufferSource returns 0, leaving the loop at the
    // first failing write.
    for (std::int64_t n; (n = source.read (frames.data(), 4096)) > 0;)
        if (! writer->write (frames.data(), (int) n))
            break;

    // The target is replaced only after the writer has closed cleanly; on any earlier return the
    // PendingFile destructor removes the temporary file.
    if (! writer->close (problem) || ! pending.commit (problem))
        return Failure { path, problem };
    return std::nullopt;
}

std::string lastLineOf (const std::filesystem::path& file)
{
    std::ifstream stream (file);
    std::string line, last;
    // Keeps the last line holding anything but spaces, tabs or carriage returns; empty when the
    // file is missing or blank.
    while (std::getline (stream, line))
        if (line.find_first_not_of (" \t\r") != std::string::npos)
            last = line;
    return last;
}

/** Runs the plot script on a trace and waits for it; stops it if the run is cancelled. */
std::optional<std::string> drawPlots (const RenderOptions& options, const std::filesystem::path& csv, const std::filesystem::path& folder,
                                      const std::string& stem, const std::string& title, const std::vector<std::string>& more,
                                      const std::atomic<bool>& cancel)
{
    const auto errors = folder / "plot-errors.txt";
    // The interpreter is argv[0] and also the path posix_spawn runs, with no PATH search; the
    // extra arguments follow the title.
    std::vector<std::string> arguments { options.python.string(), options.plotScript.string(), csv.string(), folder.string(), stem, "--title", title };
    arguments.insert (arguments.end(), more.begin(), more.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The error file is truncated on each run, so lastLineOf below sees only this run's output.
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // A group of its own, so a Ctrl-C on the terminal reaches only the renderer, which then
    // stops the plotting itself and cleans up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup (&attributes, 0);
    // The renderer ignores some signals for itself; the plot script starts with the defaults.
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    sigaddset (&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault (&attributes, &defaults);

    pid_t child = 0;
    // posix_spawn returns its error number directly rather than through errno, hence strerror
    // (spawned).
    const auto spawned = posix_spawn (&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (spawned != 0)
        return "cannot start " + options.python.string() + " to draw the plots: " + std::strerror (spawned);

    int status = 0;
    for (;;)
    {
        // Polls with WNOHANG every 10 ms so a cancellation is noticed while the script runs.
        const auto waited = waitpid (child, &status, WNOHANG);
        if (waited == child)
            break;
        if (waited < 0 && errno != EINTR)
            return std::string ("lost the plot process: ") + std::strerror (errno);
        if (cancel.load())
        {
            kill (child, SIGTERM);
            // The blocking wait reaps the stopped child before returning.
            waitpid (child, &status, 0);
            return std::string ("interrupted");
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // Only a normal exit with code 0 counts as success.
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return std::nullopt;

    auto detail = lastLineOf (errors);
    if (detail.empty())
        detail = WIFSIGNALED (status) ? "stopped by signal " + std::to_string (WTERMSIG (status)) : "exit code " + std::to_string (WEXITSTATUS (status));
    return "drawing the plots failed: " + detail;
}

JobResult failed (JobResult result, const Failure& failure, const std::atomic<bool>& cancel, JobProgress& progress)
{
    result.ok = false;
    // Records whether cancel was set when the job gave up, so callers can tell an interruption
    // from a real problem.
    result.interrupted = cancel.load();
    result.problemFile = failure.file;
    result.problem = failure.problem;
    progress.stage = JobStage::failed;
    return result;
}
} // namespace

RenderedSettings settingsOf (const QuellionAudioProcessor& processor)
{
    RenderedSettings settings;
    settings.mode = (int) processor.getCurrentMode();
    // The normalised focus is shown as a percentage: 0.8 becomes 80.0.
    settings.focus = (float) (100.0 * processor.getFocusNormalised());
    settings.inputGainDb = processor.getInputGainDb();
    settings.autoGain = processor.getAutoGainEnabled();
    settings.focusGuide = processor.getFocusGuideEnabled();
    settings.focusFollowing = processor.getFocusFollowingEnabled();
    settings.delta = processor.getCurrentOutputMode() == QuellionAudioProcessor::OutputMode::Delta;
    return settings;
}

std::string describeSettings (const RenderedSettings& settings)
{
    const char* modes[] = { "Soft", "Balanced", "Strong" };
    const auto onOff = [] (bool on) { return on ? "on" : "off"; };
    // An out-of-range mode is clamped, so it prints as Soft or Strong rather than reading past the
    // array.
    return std::string (modes[std::clamp (settings.mode, 0, 2)]) + ", Focus " + fixedText (settings.focus, 1) + ", input gain "
           + fixedText (settings.inputGainDb, 1) + " dB, auto gain " + onOff (settings.autoGain) + ", guide " + onOff (settings.focusGuide)
           + ", following " + onOff (settings.focusFollowing) + (settings.delta ? ", output delta" : "");
}

std::string describeSettings (const QuellionAudioProcessor& processor)
{
    return describeSettings (settingsOf (processor));
}

std::int64_t clippedSamples (const JobResult& result)
{
    std::int64_t total = 0;
    for (const auto& clip : result.clips)
        total += clip.samples;
    return total;
}

double fileSampleRate (double rate)
{
    // Rounds to the nearest whole rate: 44100.4 becomes 44100 and 47999.6 becomes 48000.
    return (double) std::lround (rate);
}

std::vector<std::string> reportFileNames (const std::string& stem)
{
    // runJob relies on this order: front() is the CSV trace and back() the summary.
    return { stem + ".csv",          stem + "-gains.png",  stem + "-frequencies.png", stem + "-guide.png",
             stem + "-levels.png",   stem + "-spectrum.png", stem + "-change.png",   stem + "-spectrum.csv", stem + "-summary.txt" };
}

JobResult runJob (const Job& job, const RenderOptions& options, JobProgress& progress, const std::atomic<bool>& cancel)
{
    JobResult result;
    // Each failure returns a copy of result as filled so far, so rate, channels and settings
    // already known travel with it.
    const auto fail = [&] (const std::filesystem::path& file, const std::string& problem) {
        return failed (result, Failure { file, problem }, cancel, progress);
    };
    if (cancel.load())
        return fail (job.input, "interrupted");

    // The source: a file, or built-in material (also written out unprocessed for comparison).
    std::unique_ptr<FrameSource> source;
    juce::AudioBuffer<float> material;
    std::string problem;
    Metadata metadata;
    auto exactLength = true;

    if (! job.input.empty())
    {
        auto reader = AudioFileReader::open (job.input, problem);
        if (reader == nullptr)
            return fail (job.input, problem);
        result.sampleRate = reader->info().sampleRate;
        result.channels = reader->info().channels;
        result.frames = reader->info().frames;
        result.container = reader->info().container;
        metadata = reader->info().metadata;
        // Kept for the truncation check after the loop, which only applies where the header length
        // is exact.
        exactLength = reader->info().exactLength;
        source = std::make_unique<FileSource> (std::move (reader));
    }
    else
    {
        material = job.makeMaterial();
        // The material's rate is rounded like a file's, so the copy, the output and the processor
        // all use the same integer rate.
        result.sampleRate = fileSampleRate (job.materialRate);
        result.channels = material.getNumChannels();
        result.frames = material.getNumSamples();
        if (! job.materialCopy.empty())
            if (const auto failure = writeWhole (material, result.sampleRate, job.materialCopy, job.format, job.depth))
                return fail (failure->file, failure->problem);
        source = std::make_unique<BufferSource> (material);
    }

    // The total is stored before the stage changes, so when the display first sees rendering the
    // fraction has a real denominator.
    progress.framesTotal = result.frames;
    progress.stage = JobStage::rendering;

    // The output and the trace go to temporary files first.
    PendingFile output;
    if (! output.create (job.output, problem))
        return fail (job.output, problem);

    auto writer = AudioFileWriter::open (output.descriptor(), job.format, job.depth, result.sampleRate, result.channels, ditherSeed, problem,
                                         result.frames, &metadata, job.quality);
    output.releaseDescriptor();
    if (writer == nullptr)
        return fail (job.output, problem);

    PendingFolder report;
    TextFile csv;
    std::filesystem::path csvPath, inputSamplesPath, outputSamplesPath;
    // Closed with fclose on any early return; both are null when there is no report folder.
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> inputSamples (nullptr, &std::fclose), outputSamples (nullptr, &std::fclose);
    if (options.reportFolder)
    {
        if (! report.create (*options.reportFolder, problem))
            return fail (*options.reportFolder, problem);
        // The trace is written inside the temporary folder under its final name, ready to be moved
        // by commit.
        csvPath = report.path() / reportFileNames (job.reportStem).front();
        if (! csv.open (csvPath))
            return fail (*options.reportFolder, std::string ("cannot write the trace: ") + std::strerror (errno));
        csv.write (traceHeader());

        // The spectrum plots compare the samples going in with those the engine made, before
        // dither, clipping or a lossy encoder; they travel to the plot script as raw floats.
        inputSamplesPath = report.path() / "input.f32";
        outputSamplesPath = report.path() / "output.f32";
        inputSamples.reset (std::fopen (inputSamplesPath.c_str(), "wb"));
        outputSamples.reset (std::fopen (outputSamplesPath.c_str(), "wb"));
        if (inputSamples == nullptr || outputSamples == nullptr)
            return fail (*options.reportFolder, std::string ("cannot write the samples for the spectrum: ") + std::strerror (errno));
    }

    std::unique_ptr<QuellionAudioProcessor> processor;
    {
        // Creation takes the shared lock; releaseProcessor destroys under the same lock, and every
        // return after this point either holds a null processor or comes after releaseProcessor.
        const std::lock_guard<std::mutex> lock (processorLifetimeLock());
        processor = makeProcessor (result.channels, result.sampleRate, options.blockSize, options.state ? &*options.state : nullptr,
                                   options.overrides);
    }
    const auto releaseProcessor = [&processor] {
        const std::lock_guard<std::mutex> lock (processorLifetimeLock());
        processor.reset();
    };
    if (processor == nullptr)
        return fail (job.input, "the processor refused a " + std::to_string (result.channels) + "-channel layout");
    result.settingValues = settingsOf (*processor);
    result.settings = describeSettings (result.settingValues);

    // Measuring and writing the output run on the meters' thread, beside the engine.
    const auto channels = (size_t) result.channels;
    InputOutputMeters meters (result.channels, result.sampleRate, options.blockSize,
                              [&] (const float* in, const float* out, int frames) {
                                  if (inputSamples != nullptr)
                                  {
                                      const auto count = (size_t) frames * channels;
                                      if (std::fwrite (in, sizeof (float), count, inputSamples.get()) != count
                                          || std::fwrite (out, sizeof (float), count, outputSamples.get()) != count)
                                          return false;
                                  }
                                  return writer->write (out, frames);
                              });

    const auto renderStarted = std::chrono::steady_clock::now();
    const auto block = options.blockSize;
    // frames holds the input as read and processed holds the engine's output, both interleaved for
    // one block.
    std::vector<float> frames ((size_t) block * (size_t) result.channels), processed (frames.size());
    juce::AudioBuffer<float> buffer (result.channels, block);
    juce::MidiBuffer midi;
    std::int64_t position = 0, blockIndex = 0;

    for (;;)
    {
        if (cancel.load (std::memory_order_relaxed))
            break;

        const auto n = (int) source->read (frames.data(), block);
        if (n <= 0)
            break;

        deinterleave (frames.data(), buffer, n);

        // The view wraps the buffer's channels with only n frames, so a short final block is
        // processed at its real length without reallocating.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), result.channels, 0, n);
        processor->processBlock (view, midi);

        // The trace is read after processBlock, with position as the block's first frame.
        const auto trace = traceBlock (*processor, position, n);
        addToBands (result.bands, trace);
        if (csv.isOpen())
            csv.write (traceRow (blockIndex, trace, result.sampleRate));

        interleave (buffer, processed.data(), n);
        // The unprocessed input and the processed output go to the meters together, so both are
        // measured block for block.
        meters.add (frames.data(), processed.data(), n);
        if (meters.hasFailed())
            break;

        position += n;
        ++blockIndex;
        progress.framesDone.store (position, std::memory_order_relaxed);
    }
    // Released before the meters finish, so the shared lock is not held any longer than
    // destruction takes.
    releaseProcessor();
    const auto written = meters.finish();

    // Checked first so a cancelled render is reported as interrupted, not as a write failure or a
    // damaged file.
    if (cancel.load())
        return fail (job.output, "interrupted");
    if (! written)
    {
        // ferror tells a failed spectrum sample write apart from a failed output write, so the
        // right file is named.
        if (inputSamples != nullptr && (std::ferror (inputSamples.get()) || std::ferror (outputSamples.get())))
            return fail (*options.reportFolder, "cannot write the samples for the spectrum");
        writer->close (problem);
        return fail (job.output, problem.empty() ? "write failed" : problem);
    }
    if (position == 0)
        return fail (job.input.empty() ? job.output : job.input, "holds no audio frames");
    // A damaged file can stop decoding before its header's length; half a render is no render.
    // Only where the header states the length exactly: an MP3's is an estimate.
    if (exactLength && position < result.frames)
        return fail (job.input, "is damaged: decoding stopped at frame " + std::to_string (position) + " of " + std::to_string (result.frames));

    // From here frames is the count actually decoded, which differs from the header only where its
    // length is an estimate.
    result.frames = position;
    // Integrated loudness needs at least one 400 ms gating block.
    const auto measurable = (double) position >= 0.4 * result.sampleRate;
    result.loudnessIn = measurable ? meters.input().integratedLufs() : std::numeric_limits<double>::quiet_NaN();
    result.loudnessOut = measurable ? meters.output().integratedLufs() : std::numeric_limits<double>::quiet_NaN();
    result.truePeakIn = meters.input().truePeakDb();
    result.truePeakOut = meters.output().truePeakDb();
    result.clips = writer->clips();
    result.measured = true;

    // Checked before commit, so with --on-clip fail the temporary output is discarded and the old
    // target stays as it was.
    if (clippedSamples (result) > 0 && options.onClip == OnClip::fail)
        return fail (job.output, clipText (job, result) + "; nothing written (--on-clip fail); " + clipAdvice (job, result));

    if (! writer->close (problem) || ! output.commit (problem))
        return fail (job.output, problem);
    // The time includes closing and renaming the output.
    result.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - renderStarted).count();

    if (options.reportFolder)
    {
        const auto names = reportFileNames (job.reportStem);
        if (! csv.close())
            return fail (*options.reportFolder / names.front(), "cannot write the trace");
        // release hands each FILE to fclose so the unique_ptrs do not close it again; if the first
        // close fails, the second file stays owned and is closed on return.
        const auto samplesClosed = std::fclose (inputSamples.release()) == 0 && std::fclose (outputSamples.release()) == 0;
        if (! samplesClosed)
            return fail (*options.reportFolder, "cannot write the samples for the spectrum");

        progress.stage = JobStage::plotting;
        std::vector<std::string> spectrum { "--input-samples", inputSamplesPath.string(), "--output-samples", outputSamplesPath.string(),
                                            "--sample-rate", fixedText (result.sampleRate, 0), "--channels", std::to_string (result.channels) };
        // A clipping note reaches the plots only when clipText yields one.
        if (const auto clipping = clipText (job, result); ! clipping.empty())
            spectrum.insert (spectrum.end(), { "--note", clipping });
        if (const auto plotProblem = drawPlots (options, csvPath, report.path(), job.reportStem, job.reportStem + ", " + result.settings, spectrum, cancel))
        {
            // The trace is complete and worth keeping even when the plots cannot be drawn.
            report.commit ({ names.front() }, problem);
            return fail (*options.reportFolder / names.front(), *plotProblem);
        }

        // The summary as printed, without the report line it would have to name itself in.
        TextFile summary;
        if (! summary.open (report.path() / names.back()))
            return fail (*options.reportFolder / names.back(), std::string ("cannot write the summary: ") + std::strerror (errno));
        summary.write (summaryText (job, result));
        if (! summary.close())
            return fail (*options.reportFolder / names.back(), "cannot write the summary");

        // The raw .f32 samples and plot-errors.txt are not among the names, so they are not moved
        // into the report folder.
        if (! report.commit (names, problem))
            return fail (*options.reportFolder, problem);
        for (const auto& name : names)
            result.reportFiles.push_back (*options.reportFolder / name);
    }

    result.ok = true;
    progress.stage = JobStage::finished;
    return result;
}
} // namespace quellion::render
