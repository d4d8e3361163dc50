// quellion-render: renders audio files through the Quellion processor, offline, the way a host
// bounces a track, and reports what the engine did. With no input it renders the built-in demo
// material. Run with --help for the options.

#include "AudioFile.h"
#include "DemoMaterial.h"
#include "NumberText.h"
#include "OfflineRender.h"
#include "PendingFile.h"
#include "ProgressDisplay.h"
#include "RenderJob.h"
#include "StateFile.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
using namespace quellion::render;
namespace fs = std::filesystem;

constexpr const char* toolName = "quellion-render";

enum ExitCode
{
    exitOk = 0,
    exitFileFailed = 1, // at least one file could not be read, rendered or written
    exitUsage = 2       // the command line (or the state it names) is wrong; nothing was rendered
};

volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void onSignal (int signal)
{
    receivedSignal = signal;
}

void installSignalHandlers()
{
    // Interruptions stop the run cleanly: unfinished outputs are removed first.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);

    // A closed pipe on stdout or a file size limit would otherwise end the process mid-write and
    // leave temporary files behind; ignored, they become write errors the run handles.
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
}

void complain (const std::string& subject, const std::string& problem)
{
    std::fprintf (stderr, "%s: %s: %s\n", toolName, subject.c_str(), problem.c_str());
}

//==============================================================================
struct CommandLine
{
    std::vector<std::string> inputs;
    std::string out, outDir, focus, mode, inputGain, autoGain, focusGuide, follow, block, state, saveState, report, format, bits, jobs;
};

struct Settings
{
    std::vector<fs::path> inputs;
    std::optional<fs::path> out, outDir, statePath, saveState;
    std::optional<FileFormat> format;
    std::optional<SampleDepth> depth;
    int jobs = 1;
    RenderOptions render;
};

/** A usage problem: the option and what is wrong with its value. */
struct UsageError
{
    std::string option, problem;
};

float parseRanged (const std::string& option, const std::string& text, float low, float high, const char* what)
{
    const auto value = parseNumber<float> (text);
    if (! value || *value < low || *value > high)
        throw UsageError { option, std::string ("expected ") + what + ", got '" + text + "'" };
    return *value;
}

int parseCount (const std::string& option, const std::string& text, int low, int high)
{
    const auto value = parseNumber<int> (text);
    if (! value || *value < low || *value > high)
        throw UsageError { option, "expected a whole number from " + std::to_string (low) + " to " + std::to_string (high) + ", got '" + text + "'" };
    return *value;
}

bool parseSwitch (const std::string& option, const std::string& text)
{
    auto lower = text;
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    if (lower == "on")
        return true;
    if (lower == "off")
        return false;
    throw UsageError { option, "expected on or off, got '" + text + "'" };
}

int parseMode (const std::string& text)
{
    auto lower = text;
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    if (lower == "soft")
        return 0;
    if (lower == "balanced")
        return 1;
    if (lower == "strong")
        return 2;
    throw UsageError { "--mode", "expected soft, balanced or strong, got '" + text + "'" };
}

fs::path executableFolder()
{
    std::error_code error;
    const auto self = fs::read_symlink ("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

Settings settingsFrom (const CommandLine& line)
{
    Settings settings;
    for (const auto& input : line.inputs)
        settings.inputs.emplace_back (input);

    if (! line.out.empty())
        settings.out = line.out;
    if (! line.outDir.empty())
        settings.outDir = line.outDir;
    if (settings.out && settings.inputs.size() != 1)
        throw UsageError { "-o", settings.inputs.empty() ? "names one output file; the demo material makes several, use --out-dir"
                                                          : "names one output file but " + std::to_string (settings.inputs.size())
                                                                + " inputs were given; use --out-dir" };

    auto& overrides = settings.render.overrides;
    if (! line.focus.empty())
        overrides.focus = parseRanged ("--focus", line.focus, 0.0f, 100.0f, "a number from 0 to 100");
    if (! line.mode.empty())
        overrides.mode = parseMode (line.mode);
    if (! line.inputGain.empty())
        overrides.inputGainDb = parseRanged ("--input-gain", line.inputGain, -24.0f, 24.0f, "a number of dB from -24 to 24");
    if (! line.autoGain.empty())
        overrides.autoGain = parseSwitch ("--auto-gain", line.autoGain);
    if (! line.focusGuide.empty())
        overrides.focusGuide = parseSwitch ("--focus-guide", line.focusGuide);
    if (! line.follow.empty())
        overrides.focusFollowing = parseSwitch ("--follow", line.follow);

    if (! line.block.empty())
        settings.render.blockSize = parseCount ("--block", line.block, 1, 65536);

    settings.jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    if (! line.jobs.empty())
        settings.jobs = parseCount ("--jobs", line.jobs, 1, 256);

    if (! line.format.empty())
    {
        settings.format = parseFormatName (line.format);
        if (! settings.format)
            throw UsageError { "--format", "expected wav, flac or aiff, got '" + line.format + "'" };
    }
    if (! line.bits.empty())
    {
        settings.depth = parseDepthName (line.bits);
        if (! settings.depth)
            throw UsageError { "--bits", "expected 16, 24 or 32f, got '" + line.bits + "'" };
    }

    if (settings.out)
    {
        const auto named = formatFromExtension (*settings.out);
        if (named && settings.format && *named != *settings.format)
            throw UsageError { "-o", settings.out->string() + " names a " + formatName (*named) + " file but --format asks for "
                                         + formatName (*settings.format) };
        if (! settings.format)
            settings.format = named;
    }
    if (settings.format && settings.depth && ! formatHolds (*settings.format, *settings.depth))
        throw UsageError { "--bits", std::string (formatName (*settings.format)) + " cannot hold " + depthName (*settings.depth) + " samples" };

    if (! line.state.empty())
        settings.statePath = line.state;
    if (! line.saveState.empty())
        settings.saveState = line.saveState;
    if (! line.report.empty())
        settings.render.reportFolder = fs::path (line.report);

    settings.render.python = QUELLION_PLOT_PYTHON;
    settings.render.plotScript = executableFolder() / "plot_report.py";
    std::error_code error;
    if (! fs::exists (settings.render.plotScript, error))
        settings.render.plotScript = QUELLION_PLOT_SCRIPT;
    if (settings.render.reportFolder && ! fs::exists (settings.render.plotScript, error))
        throw UsageError { "--report", "the plot script " + settings.render.plotScript.string() + " is missing" };

    return settings;
}

//==============================================================================
/** The files that must never be written: every input and the state file, as they exist now. */
struct ProtectedFiles
{
    std::vector<fs::path> files;

    bool covers (const fs::path& candidate) const
    {
        return std::any_of (files.begin(), files.end(), [&] (const fs::path& file) { return sameFile (file, candidate); });
    }
};

/** A job, or why an input cannot become one. */
struct PlannedJob
{
    Job job;
    std::string failureSubject, failure;
};

/** Paths compared by where they would land, so "a/../b.wav" and "b.wav" clash. */
std::string landingKey (const fs::path& path)
{
    std::error_code error;
    const auto absolute = fs::weakly_canonical (fs::absolute (path, error), error);
    return (error ? path : absolute).lexically_normal().string();
}

std::vector<PlannedJob> planFileJobs (const Settings& settings, const ProtectedFiles& protectedFiles)
{
    std::vector<PlannedJob> planned;
    std::map<std::string, std::string> outputsTaken, stemsTaken; // landing key -> input that took it

    for (const auto& input : settings.inputs)
    {
        PlannedJob plan;
        plan.job.label = input.string();
        plan.job.input = input;

        std::string problem;
        const auto reader = AudioFileReader::open (input, problem);
        if (reader == nullptr)
        {
            plan.failureSubject = input.string();
            plan.failure = problem;
            planned.push_back (std::move (plan));
            continue;
        }
        const auto info = reader->info();

        auto& job = plan.job;
        job.format = settings.format.value_or (info.format);
        job.depth = settings.depth.value_or (info.depth);
        if (! formatHolds (job.format, job.depth))
            job.depth = SampleDepth::int24; // a float input going to FLAC: its deepest format

        const auto extension = job.format == info.format ? input.extension().string() : std::string (extensionFor (job.format));
        if (settings.out)
            job.output = *settings.out;
        else if (settings.outDir)
            job.output = *settings.outDir / (input.stem().string() + extension);
        else
            job.output = input.parent_path() / (input.stem().string() + "-quellion" + extension);
        job.reportStem = job.output.stem().string();

        const auto outputKey = landingKey (job.output);
        const auto stemKey = settings.render.reportFolder ? landingKey (*settings.render.reportFolder / job.reportStem) : std::string();

        if (protectedFiles.covers (job.output))
        {
            plan.failureSubject = job.output.string();
            plan.failure = "is an input; refusing to overwrite it";
        }
        else if (const auto taken = outputsTaken.find (outputKey); taken != outputsTaken.end())
        {
            plan.failureSubject = input.string();
            plan.failure = "its output " + job.output.string() + " would replace the output of " + taken->second;
        }
        else if (const auto stemTaken = stemsTaken.find (stemKey); ! stemKey.empty() && stemTaken != stemsTaken.end())
        {
            plan.failureSubject = input.string();
            plan.failure = "its report " + job.reportStem + " would replace the report of " + stemTaken->second;
        }
        else if (settings.render.reportFolder)
        {
            for (const auto& name : reportFileNames (job.reportStem))
                if (protectedFiles.covers (*settings.render.reportFolder / name))
                {
                    plan.failureSubject = (*settings.render.reportFolder / name).string();
                    plan.failure = "is an input; refusing to overwrite it";
                }
        }

        if (plan.failure.empty())
        {
            outputsTaken.emplace (outputKey, input.string());
            if (! stemKey.empty())
                stemsTaken.emplace (stemKey, input.string());
        }
        planned.push_back (std::move (plan));
    }
    return planned;
}

std::vector<PlannedJob> planDemoJobs (const Settings& settings, const ProtectedFiles& protectedFiles)
{
    constexpr double rate = 48000.0, seconds = 12.0;
    struct Piece
    {
        const char* name;
        const char* title;
        juce::AudioBuffer<float> (*make) (double, double);
    };
    const Piece pieces[] = { { "dense-lowmid", "dense, low-mid heavy mix", &quellion::demo::makeDenseMix },
                             { "sparse-bright", "sparse, bright arrangement", &quellion::demo::makeSparseBright } };

    const auto folder = settings.outDir.value_or (fs::path ("."));
    const auto format = settings.format.value_or (FileFormat::wav);
    auto depth = settings.depth.value_or (SampleDepth::float32);
    if (! formatHolds (format, depth))
        depth = SampleDepth::int24;

    std::vector<PlannedJob> planned;
    for (const auto& piece : pieces)
    {
        PlannedJob plan;
        auto& job = plan.job;
        job.label = std::string (piece.name) + " (" + piece.title + ")";
        job.makeMaterial = [make = piece.make] { return make (rate, seconds); };
        job.materialRate = rate;
        job.format = format;
        job.depth = depth;
        job.output = folder / (std::string (piece.name) + extensionFor (format));
        job.materialCopy = folder / (std::string (piece.name) + "-input" + extensionFor (format));
        job.reportStem = piece.name;

        for (const auto& path : { job.output, job.materialCopy })
            if (protectedFiles.covers (path))
            {
                plan.failureSubject = path.string();
                plan.failure = "is an input; refusing to overwrite it";
            }
        planned.push_back (std::move (plan));
    }
    return planned;
}

//==============================================================================
std::string levelText (double value, const char* unit)
{
    if (std::isnan (value))
        return std::string ("n/a ") + unit;
    if (std::isinf (value))
        return value < 0 ? std::string ("-inf ") + unit : std::string ("+inf ") + unit;
    return fixedText (value, 1) + " " + unit;
}

std::string padded (std::string text, size_t width)
{
    if (text.size() < width)
        text.insert (0, width - text.size(), ' ');
    return text;
}

void printSummary (const Job& job, const JobResult& result)
{
    const auto seconds = (double) result.frames / result.sampleRate;
    std::string text;
    text += job.label + " -> " + job.output.string() + "\n";
    text += "  " + fixedText (result.sampleRate, 0) + " Hz " + (result.channels == 1 ? "mono" : "stereo") + ", " + fixedText (seconds, 2) + " s, "
            + formatName (job.format) + " " + depthName (job.depth) + "; rendered in " + fixedText (result.seconds, 2) + " s ("
            + fixedText (seconds / std::max (result.seconds, 1.0e-9), 0) + "x real time)\n";
    text += "  settings " + result.settings + "\n";
    text += "  loudness " + levelText (result.loudnessIn, "LUFS") + " in, " + levelText (result.loudnessOut, "LUFS") + " out; true peak "
            + levelText (result.truePeakIn, "dBTP") + " in, " + levelText (result.truePeakOut, "dBTP") + " out\n";
    text += "  band      gain dB: mean  extreme   centre Hz: mean   min..max\n";
    for (const auto k : quellion::bands::lowToHigh)
    {
        const auto& band = result.bands[k];
        text += "  " + padded (std::to_string (quellion::bands::baseHertz (k)), 4) + " Hz  " + padded (fixedText (band.gainMean(), 2), 14) + " "
                + padded (fixedText (band.gainExtreme(), 2), 8) + "  " + padded (fixedText (band.freqMean(), 0), 16) + "   "
                + fixedText (band.freqMin, 0) + ".." + fixedText (band.freqMax, 0) + "\n";
    }
    if (! result.reportFiles.empty())
    {
        text += "  report  " + result.reportFiles.front().string() + " and " + std::to_string (result.reportFiles.size() - 1) + " plots ("
                + result.reportFiles[1].filename().string();
        for (size_t i = 2; i < result.reportFiles.size(); ++i)
            text += ", " + result.reportFiles[i].filename().string();
        text += ")\n";
    }
    std::fputs (text.c_str(), stdout);
    std::fflush (stdout);
}

bool saveState (const Settings& settings, const ProtectedFiles& protectedFiles)
{
    const auto& path = *settings.saveState;
    if (protectedFiles.covers (path))
    {
        complain (path.string(), "is an input; refusing to overwrite it");
        return false;
    }

    std::vector<std::uint8_t> bytes;
    {
        const auto processor = makeProcessor (2, 48000.0, settings.render.blockSize, settings.render.state ? &*settings.render.state : nullptr,
                                              settings.render.overrides);
        bytes = captureState (*processor);
    }

    std::string problem;
    PendingFile pending;
    if (! pending.create (path, problem))
    {
        complain (path.string(), problem);
        return false;
    }
    auto written = 0 == ::ftruncate (pending.descriptor(), 0);
    for (size_t done = 0; written && done < bytes.size();)
    {
        const auto n = ::write (pending.descriptor(), bytes.data() + done, bytes.size() - done);
        written = n > 0;
        done += written ? (size_t) n : 0;
    }
    if (! written)
    {
        complain (path.string(), "cannot write the state");
        return false;
    }
    if (! pending.commit (problem))
    {
        complain (path.string(), problem);
        return false;
    }
    return true;
}

//==============================================================================
int run (const Settings& settings)
{
    ProtectedFiles protectedFiles;
    for (const auto& input : settings.inputs)
        protectedFiles.files.push_back (input);
    if (settings.statePath)
        protectedFiles.files.push_back (*settings.statePath);

    auto exitCode = (int) exitOk;

    if (settings.saveState)
    {
        // Asked for alongside a render, a state that cannot be saved stops the run before it starts.
        if (! saveState (settings, protectedFiles))
            return exitFileFailed;
        if (settings.inputs.empty())
            return exitOk;
    }

    std::string problem;
    if (settings.outDir && ! makeFolder (*settings.outDir, problem))
    {
        complain (settings.outDir->string(), problem);
        return exitFileFailed;
    }
    if (settings.render.reportFolder && ! makeFolder (*settings.render.reportFolder, problem))
    {
        complain (settings.render.reportFolder->string(), problem);
        return exitFileFailed;
    }

    auto planned = settings.inputs.empty() ? planDemoJobs (settings, protectedFiles) : planFileJobs (settings, protectedFiles);

    std::vector<size_t> runnable;
    for (size_t i = 0; i < planned.size(); ++i)
    {
        if (planned[i].failure.empty())
            runnable.push_back (i);
        else
        {
            complain (planned[i].failureSubject, planned[i].failure);
            exitCode = exitFileFailed;
        }
    }
    if (runnable.empty())
        return exitCode;

    std::deque<JobProgress> progress (runnable.size());
    std::vector<JobResult> results (runnable.size());
    std::vector<std::string> labels;
    for (const auto i : runnable)
        labels.push_back (planned[i].job.label);

    std::atomic<bool> cancel { false };
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable finishedOne;
    size_t finishedCount = 0;
    std::vector<bool> finished (runnable.size(), false);

    const auto workerCount = std::min ((size_t) settings.jobs, runnable.size());
    std::vector<std::thread> workers;
    for (size_t w = 0; w < workerCount; ++w)
        workers.emplace_back ([&] {
            for (size_t slot; (slot = next++) < runnable.size();)
            {
                auto result = runJob (planned[runnable[slot]].job, settings.render, progress[slot], cancel);
                const std::lock_guard<std::mutex> lock (mutex);
                results[slot] = std::move (result);
                finished[slot] = true;
                ++finishedCount;
                finishedOne.notify_all();
            }
        });

    std::unique_ptr<ProgressDisplay> display;
    if (ProgressDisplay::terminalWanted())
    {
        // Shown from the start, so that even a render quicker than one refresh shows its bars.
        display = std::make_unique<ProgressDisplay> (progress, labels);
        display->draw();
    }

    size_t reported = 0;
    std::unique_lock<std::mutex> lock (mutex);
    while (reported < runnable.size())
    {
        finishedOne.wait_for (lock, std::chrono::milliseconds (100));

        if (receivedSignal != 0)
            cancel = true;

        // Results in the order the inputs were given, each as soon as it and those before it are done.
        while (reported < runnable.size() && finished[reported])
        {
            if (display != nullptr)
                display->clear();
            const auto& result = results[reported];
            const auto& job = planned[runnable[reported]].job;
            if (result.ok)
                printSummary (job, result);
            else if (! result.interrupted)
            {
                complain (result.problemFile.empty() ? job.label : result.problemFile.string(), result.problem);
                exitCode = exitFileFailed;
            }
            ++reported;
        }

        if (display != nullptr && reported < runnable.size())
            display->draw();
    }
    lock.unlock();

    for (auto& worker : workers)
        worker.join();
    display.reset();

    if (cancel.load())
    {
        std::fprintf (stderr, "%s: interrupted; finished files were kept, unfinished ones removed\n", toolName);
        return 128 + (int) receivedSignal;
    }
    return exitCode;
}

std::string helpFooter()
{
    return "With no input, renders the built-in demo material (a dense, low-mid heavy mix and a sparse, bright\n"
           "arrangement, 12 s each) into --out-dir (default: the current folder), beside an unprocessed copy of each.\n"
           "With --save-state and no input, only writes the state.\n"
           "\n"
           "Outputs: -o names the one output; --out-dir takes the input's file name; with neither, the output goes\n"
           "beside the input as NAME-quellion.EXT. Inputs are never overwritten. Every file appears only once complete.\n"
           "\n"
           "Examples:\n"
           "  quellion-render mix.wav -o mix-focus60.wav --focus 60 --mode strong\n"
           "  quellion-render stems/*.flac --out-dir rendered --state session.state --jobs 2\n"
           "  quellion-render take.aiff -o take.wav --bits 24 --report report\n"
           "  quellion-render --out-dir demo --mode strong --focus 80 --report demo/report\n"
           "\n"
           "Exit status: 0 all rendered; 1 some file could not be read, rendered or written (the others were);\n"
           "2 a bad command line or state file (nothing rendered); 128 + the signal when interrupted (130 for Ctrl-C).";
}
} // namespace

int main (int argc, char** argv)
{
    installSignalHandlers();

    CLI::App app { "Renders WAV, AIFF and FLAC files through the Quellion processor, offline.", toolName };
    app.set_version_flag ("--version", std::string (toolName) + " " + QUELLION_VERSION);
    app.footer (helpFooter());
    app.get_formatter()->column_width (34);

    CommandLine line;
    app.add_option ("IN", line.inputs, "Input files: WAV, AIFF or FLAC, mono or stereo, any sample rate")->type_name ("FILE");
    auto* out = app.add_option ("-o,--out", line.out, "The output file (one input only)")->type_name ("OUT");
    auto* outDir = app.add_option ("--out-dir", line.outDir, "The folder for the outputs (created if missing)")->type_name ("DIR");
    out->excludes (outDir);
    app.add_option ("--focus", line.focus, "Focus, 0 to 100 (default 25)")->type_name ("0..100");
    app.add_option ("--mode", line.mode, "Mode (default balanced)")->type_name ("soft|balanced|strong");
    app.add_option ("--input-gain", line.inputGain, "Input gain in dB, -24 to 24 (default 0)")->type_name ("dB");
    app.add_option ("--auto-gain", line.autoGain, "Auto gain (default on)")->type_name ("on|off");
    app.add_option ("--focus-guide", line.focusGuide, "Focus guide (default on)")->type_name ("on|off");
    app.add_option ("--follow", line.follow, "Focus following (default on)")->type_name ("on|off");
    app.add_option ("--block", line.block, "Block size in frames, 1 to 65536 (default 512)")->type_name ("N");
    app.add_option ("--state", line.state, "A saved plug-in state to start from; the options above override it")->type_name ("FILE");
    app.add_option ("--save-state", line.saveState, "Write the state of these settings, for a host or a later --state")->type_name ("FILE");
    app.add_option ("--report", line.report, "Write a per-block CSV trace and its plots (PNG) into DIR")->type_name ("DIR");
    app.add_option ("--format", line.format, "Output format (default: the input's)")->type_name ("wav|flac|aiff");
    app.add_option ("--bits", line.bits, "Output depth; 16 and 24 are dithered (default: the input's)")->type_name ("16|24|32f");
    app.add_option ("--jobs", line.jobs, "Files rendered at the same time (default: the number of cores)")->type_name ("N");

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& error)
    {
        if (error.get_exit_code() == 0) // --help, --version
            return app.exit (error);
        std::fprintf (stderr, "%s: %s (see --help)\n", toolName, error.what());
        return exitUsage;
    }

    Settings settings;
    try
    {
        settings = settingsFrom (line);
    }
    catch (const UsageError& error)
    {
        complain (error.option, error.problem);
        return exitUsage;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    if (settings.statePath)
    {
        std::string problem;
        settings.render.state = loadStateFile (*settings.statePath, problem);
        if (! settings.render.state)
        {
            complain (settings.statePath->string(), problem);
            return exitUsage;
        }
    }

    return run (settings);
}
