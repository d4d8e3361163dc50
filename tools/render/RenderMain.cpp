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
#include "Summary.h"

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

// Turns the command line into checked settings, then renders each input file through the processor
// offline. When no input is named, it renders two generated demo pieces instead. Raw option text
// goes into a CommandLine, settingsFrom validates it into Settings, and run collects the inputs,
// plans one job per input, and hands the runnable jobs to worker threads through a shared atomic
// counter. The main thread waits on a condition variable, prints results in input order, redraws
// progress and turns a caught signal into cancellation. Planning refuses any output that is the
// same file as an input or the --state file, and every usage problem ends the process with
// exitUsage before run starts.
constexpr const char* toolName = "quellion-render";

// The process exit status. When a run is interrupted, it returns 128 plus the signal number
// instead, which is outside this set.
enum ExitCode
{
    exitOk = 0,
    exitFileFailed = 1, // at least one file could not be read, rendered or written
    exitUsage = 2       // the command line (or the state it names) is wrong; nothing was rendered
};

// Written by the signal handler and polled by the main thread in run about every 100 ms; volatile
// sig_atomic_t is the type a handler may write. Zero means no signal has arrived, and a later
// signal replaces an earlier one.
volatile std::sig_atomic_t receivedSignal = 0;

// A handler with C linkage, as sigaction expects, and local to this file.
extern "C"
{
// Only records the signal number. Stopping, removing unfinished outputs and choosing the exit
// status all happen in run, since a handler may do very little.
static void onSignal (int signal)
{
    receivedSignal = signal;
}
}

// Called first in main. From then on these three signals no longer end the process; they take
// effect only when run's wait loop sees receivedSignal, so one caught during parsing or planning
// is acted on once rendering starts.
void installSignalHandlers()
{
    // Interruptions stop the run cleanly: unfinished outputs are removed first.
    struct sigaction action {};
    action.sa_handler = onSignal;
    // An empty mask: no further signals are blocked while the handler runs.
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
    sigaction (SIGHUP, &action, nullptr);

    // A closed pipe on stdout or a file size limit would otherwise end the process mid-write and
    // leave temporary files behind; ignored, they become write errors the run handles.
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
}

// Every error and warning goes to stderr in one form, for example "quellion-render: --focus:
// expected a number from 0 to 100, got 'x'".
void complain (const std::string& subject, const std::string& problem)
{
    std::fprintf (stderr, "%s: %s: %s\n", toolName, subject.c_str(), problem.c_str());
}

//==============================================================================
struct CommandLine
{
    // Positional arguments in the order given. With none, run renders the demo material, or with
    // --save-state only writes the state.
    std::vector<std::string> inputs;
    // Each option is kept as the raw text CLI11 read, empty when the option was not given.
    // settingsFrom treats empty as "use the default" and parses the rest.
    std::string out, outDir, focus, mode, inputGain, autoGain, focusGuide, follow, output, block, state, saveState, report, format, bits, quality, onClip,
        summary, jobs;
    bool recursive = false, skipExisting = false;
};

struct Settings
{
    // Optional members stay empty when their option is absent, so planning can fall back to each
    // input's own format, depth or folder.
    std::vector<fs::path> inputs;
    std::optional<fs::path> out, outDir, statePath, saveState;
    std::optional<FileFormat> format;
    std::optional<SampleDepth> depth;
    int quality = defaultQuality;
    bool recursive = false, skipExisting = false, jsonSummary = false;
    // settingsFrom replaces this with the core count when --jobs is absent.
    int jobs = 1;
    RenderOptions render;
};

/** A usage problem: the option and what is wrong with its value. */
struct UsageError
{
    // Thrown by the parsing helpers and settingsFrom, and caught in main, which prints it through
    // complain and exits with exitUsage.
    std::string option, problem;
};

// Accepts the text only when it parses and lies within low..high inclusive; what is the wording of
// the expectation. For --focus, "100" passes while "100.5" throws.
float parseRanged (const std::string& option, const std::string& text, float low, float high, const char* what)
{
    const auto value = parseNumber<float> (text);
    if (! value || *value < low || *value > high)
        throw UsageError { option, std::string ("expected ") + what + ", got '" + text + "'" };
    return *value;
}

// Works like parseRanged for whole numbers. The message is built from the bounds, so --block given
// "0" reports "expected a whole number from 1 to 65536, got '0'".
int parseCount (const std::string& option, const std::string& text, int low, int high)
{
    const auto value = parseNumber<int> (text);
    if (! value || *value < low || *value > high)
        throw UsageError { option, "expected a whole number from " + std::to_string (low) + " to " + std::to_string (high) + ", got '" + text + "'" };
    return *value;
}

// The comparison ignores case, so "ON", "On" and "on" all give true. Each byte goes through
// unsigned char before tolower, as tolower requires for bytes above 127.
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

// Maps soft, balanced and strong to 0, 1 and 2, the values stored in overrides.mode. Any other
// spelling, compared without regard to case, is a usage error.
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

// True selects the delta output; "processed" gives false.
bool parseDelta (const std::string& text)
{
    auto lower = text;
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    if (lower == "processed")
        return false;
    if (lower == "delta")
        return true;
    throw UsageError { "--output", "expected processed or delta, got '" + text + "'" };
}

// Reads the /proc/self/exe link, which Linux provides. Any error yields an empty path, which
// findPlotScript takes as "not found".
fs::path executableFolder()
{
    std::error_code error;
    const auto self = fs::read_symlink ("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

/** The plot script: beside the binary in the build tree, in <prefix>/share/quellion once installed
    (the package's /usr and a user's ~/.local alike). Empty when neither holds it. */
fs::path findPlotScript()
{
    const auto folder = executableFolder();
    if (folder.empty())
        return {};
    std::error_code error;
    // The build-tree location is tried first, so a copy beside the binary wins over an installed
    // one. For /usr/bin/quellion-render, the second candidate is
    // /usr/share/quellion/plot_report.py.
    for (const auto& candidate : { folder / "plot_report.py", folder.parent_path() / "share" / "quellion" / "plot_report.py" })
        if (fs::is_regular_file (candidate, error))
            return candidate;
    return {};
}

// The checks run in an order that matters. -o is checked against the input count first, then each
// option value, then the format against -o's extension, since that extension can supply the format
// the depth and writability checks need.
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

    // Only options actually given are written into overrides; options left out are not touched
    // here.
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
    if (! line.output.empty())
        overrides.delta = parseDelta (line.output);

    if (! line.block.empty())
        settings.render.blockSize = parseCount ("--block", line.block, 1, 65536);

    // hardware_concurrency returns 0 when the count is unknown, hence the floor of 1.
    settings.jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    if (! line.jobs.empty())
        settings.jobs = parseCount ("--jobs", line.jobs, 1, 256);

    if (! line.format.empty())
    {
        settings.format = parseFormatName (line.format);
        // An empty result means the name was not recognised.
        if (! settings.format)
            throw UsageError { "--format", "expected wav, aiff, flac, ogg, opus or mp3, got '" + line.format + "'" };
    }
    if (! line.bits.empty())
    {
        settings.depth = parseDepthName (line.bits);
        if (! settings.depth)
            throw UsageError { "--bits", "expected 16, 24 or 32f, got '" + line.bits + "'" };
    }
    if (! line.quality.empty())
        settings.quality = parseCount ("--quality", line.quality, 0, 10);

    if (! line.onClip.empty())
    {
        auto lower = line.onClip;
        std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        if (lower != "warn" && lower != "fail")
            throw UsageError { "--on-clip", "expected warn or fail, got '" + line.onClip + "'" };
        // Stored as fail only for "fail"; "warn" in any case gives warn.
        settings.render.onClip = lower == "fail" ? OnClip::fail : OnClip::warn;
    }
    if (! line.summary.empty())
    {
        auto lower = line.summary;
        std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        if (lower != "text" && lower != "json")
            throw UsageError { "--summary", "expected text or json, got '" + line.summary + "'" };
        settings.jsonSummary = lower == "json";
    }

    settings.recursive = line.recursive;
    settings.skipExisting = line.skipExisting;
    // Because CLI11 makes -o exclude --out-dir, this check also rules out -o together with
    // --recursive.
    if (settings.recursive && ! settings.outDir)
        throw UsageError { "--recursive", "needs --out-dir, the folder the input folders are mirrored into" };

    // Without --format, -o's extension picks the format: "-o out.flac" alone gives FLAC, while
    // adding "--format wav" is a usage error. An extension it does not recognise leaves the format
    // to come from each input.
    if (settings.out)
    {
        const auto named = formatFromExtension (*settings.out);
        if (named && settings.format && *named != *settings.format)
            throw UsageError { "-o", settings.out->string() + " names a " + formatName (*named) + " file but --format asks for "
                                         + formatName (*settings.format) };
        if (! settings.format)
            settings.format = named;
    }
    // These three checks apply only when the format is already known. When it comes from the
    // input, format and depth are settled per file in planFileJobs.
    if (settings.format && settings.depth && isLossy (*settings.format))
        throw UsageError { "--bits", std::string (formatName (*settings.format)) + " has no bit depth; it is encoded from 32-bit float (see --quality)" };
    if (settings.format && settings.depth && ! formatHolds (*settings.format, *settings.depth))
        throw UsageError { "--bits", std::string (formatName (*settings.format)) + " cannot hold " + depthName (*settings.depth) + " samples" };
    if (settings.format && ! canWrite (*settings.format))
        throw UsageError { "--format", std::string ("the installed libsndfile cannot write ") + formatName (*settings.format) };

    if (! line.state.empty())
        settings.statePath = line.state;
    if (! line.saveState.empty())
        settings.saveState = line.saveState;
    if (! line.report.empty())
        settings.render.reportFolder = fs::path (line.report);

    // Set from a build-time macro.
    settings.render.python = QUELLION_PLOT_PYTHON;
    settings.render.plotScript = findPlotScript();
    // A missing plot script fails the command line here, so no file is rendered before the report
    // could fail.
    if (settings.render.reportFolder && settings.render.plotScript.empty())
        throw UsageError { "--report", "the plot script plot_report.py is missing (looked beside " + executableFolder().string()
                                           + " and in ../share/quellion from there)" };

    return settings;
}

//==============================================================================
/** The files that must never be written: every input and the state file, as they exist now. */
struct ProtectedFiles
{
    std::vector<fs::path> files;

    // Each listed file is tested with sameFile against the candidate. The list is filled in run
    // from the collected inputs and the --state path.
    bool covers (const fs::path& candidate) const
    {
        return std::any_of (files.begin(), files.end(), [&] (const fs::path& file) { return sameFile (file, candidate); });
    }
};

/** A job, or why an input cannot become one. */
struct PlannedJob
{
    // A non-empty failure marks the plan as not runnable. run prints failureSubject with it and
    // never starts the job.
    Job job;
    std::string failureSubject, failure;
};

/** Paths compared by where they would land, so "a/../b.wav" and "b.wav" clash. */
std::string landingKey (const fs::path& path)
{
    std::error_code error;
    // weakly_canonical resolves the part of the path that exists and normalises the rest, so an
    // output not yet written still gets a key. If either step fails, the path as given is
    // normalised instead. With /music as the current folder, "x/../song.wav" and "/music/song.wav"
    // get the same key.
    const auto absolute = fs::weakly_canonical (fs::absolute (path, error), error);
    return (error ? path : absolute).lexically_normal().string();
}

/** An input file, and where its output goes below --out-dir when it was found in a folder. */
struct InputFile
{
    fs::path path;
    fs::path relative; // below the folder it was found in; empty for a file named on the command line
};

bool isHidden (const fs::path& path)
{
    const auto name = path.filename().string();
    // Single-character names, including ".", are never hidden, and ".." is excluded explicitly;
    // ".cache" and ".tmp123" count as hidden.
    return name.size() > 1 && name.front() == '.' && name != "..";
}

/** The files named, and with --recursive everything below the folders named, in a stable order.
    What is left out on purpose goes into skipped. */
std::vector<InputFile> collectInputs (const Settings& settings, std::vector<SkippedFile>& skipped)
{
    std::vector<InputFile> inputs;
    std::error_code error;
    // The run's own output folders may sit inside an input folder; their contents are not inputs.
    std::vector<fs::path> ownFolders;
    // The report folder counts too, so the files a previous run wrote there are not collected on a
    // rerun.
    for (const auto& folder : { settings.outDir, settings.render.reportFolder })
        if (folder)
            ownFolders.push_back (*folder);

    for (const auto& input : settings.inputs)
    {
        // Without --recursive, a folder is passed on as if it were a file, and planFileJobs fails
        // it with a hint to use --recursive. An error from is_directory also leads here.
        if (! settings.recursive || ! fs::is_directory (input, error))
        {
            inputs.push_back ({ input, {} });
            continue;
        }

        std::vector<InputFile> found;
        // skip_permission_denied makes unreadable subfolders get passed over instead of ending the
        // walk.
        auto walk = fs::recursive_directory_iterator (input, fs::directory_options::skip_permission_denied, error);
        if (error)
        {
            skipped.push_back ({ input, "cannot read the folder: " + error.message() });
            continue;
        }
        // increment takes an error code instead of ++, so a read error is reported below rather
        // than thrown.
        for (; walk != fs::recursive_directory_iterator(); walk.increment (error))
        {
            const auto& path = walk->path();
            const auto isFolder = walk->is_directory (error);
            if (isHidden (path))
            {
                // Hidden files include the temporary files of renders still running.
                skipped.push_back ({ path, isFolder ? "hidden folder" : "hidden file" });
                // disable_recursion_pending stops the walk from descending into the folder just
                // seen, so nothing inside a hidden or output folder is listed.
                if (isFolder)
                    walk.disable_recursion_pending();
                continue;
            }
            if (isFolder)
            {
                // The iterator does not follow folder links without follow_directory_symlink, so
                // nothing below a linked folder is visited. Plain folders just continue, and their
                // contents come as the walk descends.
                if (walk->is_symlink (error))
                    skipped.push_back ({ path, "a link to a folder; not followed" });
                else if (std::any_of (ownFolders.begin(), ownFolders.end(), [&] (const fs::path& own) { return sameFile (own, path); }))
                {
                    skipped.push_back ({ path, "this run's output folder" });
                    walk.disable_recursion_pending();
                }
                continue;
            }
            if (! walk->is_regular_file (error))
            {
                skipped.push_back ({ path, "not a regular file" });
                continue;
            }
            // relative keeps the subfolders below the named folder: walking "albums" and finding
            // "albums/rock/01.flac" gives "rock/01.flac".
            found.push_back ({ path, path.lexically_relative (input) });
        }
        if (error)
            skipped.push_back ({ input, "the folder could not be read to the end: " + error.message() });

        // Directory order depends on the file system, so found files are sorted by path to make
        // job order and the summary repeatable. Files named directly keep their command-line
        // order.
        std::sort (found.begin(), found.end(), [] (const InputFile& a, const InputFile& b) { return a.path < b.path; });
        inputs.insert (inputs.end(), found.begin(), found.end());
    }
    return inputs;
}

// Each input is opened here to learn its format and depth. Outputs and report stems are checked
// against those claimed by earlier inputs in the loop, so of two clashing inputs the first wins
// and the later one fails.
std::vector<PlannedJob> planFileJobs (const Settings& settings, const std::vector<InputFile>& inputs, const ProtectedFiles& protectedFiles,
                                      std::vector<SkippedFile>& skipped)
{
    std::vector<PlannedJob> planned;
    std::map<std::string, std::string> outputsTaken, stemsTaken; // landing key -> input that took it

    for (const auto& [input, relative] : inputs)
    {
        PlannedJob plan;
        plan.job.label = input.string();
        plan.job.input = input;

        std::string problem;
        const auto reader = AudioFileReader::open (input, problem);
        if (reader == nullptr)
        {
            // In a folder, what is not audio is passed over; a file that claims to be audio by its
            // name but cannot be read is a failure, as when named on the command line.
            if (! relative.empty() && ! looksLikeAudio (input))
            {
                skipped.push_back ({ input, "not audio (" + problem + ")" });
                continue;
            }
            plan.failureSubject = input.string();
            // Without --recursive, a folder named on the command line ends up here, hence the
            // hint.
            plan.failure = problem + (fs::is_directory (input) ? " (--recursive renders what it holds)" : "");
            planned.push_back (std::move (plan));
            continue;
        }
        const auto info = reader->info();

        auto& job = plan.job;
        // A depth asked for of a lossy input means uncompressed output.
        job.format = settings.format.value_or (isLossy (info.format) && settings.depth ? FileFormat::wav : info.format);
        // Lossy outputs always get float32; other outputs get --bits or else the input's own
        // depth.
        job.depth = isLossy (job.format) ? SampleDepth::float32 : settings.depth.value_or (info.depth);
        if (! formatHolds (job.format, job.depth))
            job.depth = SampleDepth::int24; // a float input going to FLAC: its deepest format
        job.quality = settings.quality;

        // The input's own extension where it names what the output is; the format's otherwise.
        const auto extension =
            job.format == info.format && formatFromExtension (input) == info.format ? input.extension().string() : std::string (extensionFor (job.format));
        const auto stem = input.stem().string();
        // With neither -o nor --out-dir, "mix.wav" becomes "mix-quellion.wav" in the same folder.
        // With --out-dir R and relative "rock/01.flac", it becomes "R/rock/01.flac".
        if (settings.out)
            job.output = *settings.out;
        else if (settings.outDir)
            job.output = *settings.outDir / relative.parent_path() / (stem + extension);
        else
            job.output = input.parent_path() / (stem + "-quellion" + extension);
        // Files mirrored from folders keep their folder in the report's names, so that two
        // albums' "01.flac" do not share one.
        auto reportStem = job.output.stem().string();
        // For relative "rock/live/01.flac", the stem becomes "rock-live-01". A file directly in
        // the named folder, or named on the command line, keeps its output's stem.
        if (! relative.empty() && ! relative.parent_path().empty())
        {
            reportStem.clear();
            for (const auto& part : relative.parent_path())
                reportStem += part.string() + "-";
            reportStem += job.output.stem().string();
        }
        job.reportStem = reportStem;

        const auto outputKey = landingKey (job.output);
        // The key is empty when there is no report folder, and an empty key is never looked up or
        // claimed.
        const auto stemKey = settings.render.reportFolder ? landingKey (*settings.render.reportFolder / job.reportStem) : std::string();

        // The checks are exclusive, so only the first problem found is reported.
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
            // A report writes several files per stem, and none of them may be an input. If several
            // are, the last one found is named.
            for (const auto& name : reportFileNames (job.reportStem))
                if (protectedFiles.covers (*settings.render.reportFolder / name))
                {
                    plan.failureSubject = (*settings.render.reportFolder / name).string();
                    plan.failure = "is an input; refusing to overwrite it";
                }
        }

        // Only a successful plan claims its output and stem, so a failed plan does not make a
        // later input fail too.
        if (plan.failure.empty())
        {
            outputsTaken.emplace (outputKey, input.string());
            if (! stemKey.empty())
                stemsTaken.emplace (stemKey, input.string());

            // Outputs appear only once complete, so one that exists is finished work.
            std::error_code error;
            // A skipped job has already claimed its output and stem, so another input landing on
            // the same path is still refused.
            if (settings.skipExisting && fs::exists (job.output, error))
            {
                skipped.push_back ({ input, "its output " + job.output.string() + " exists (--skip-existing)" });
                continue;
            }
        }
        planned.push_back (std::move (plan));
    }
    return planned;
}

// Two fixed pieces are generated when their job runs, through makeMaterial, rather than read from
// disk. Each is written twice: the processed output and an unprocessed copy ending in "-input".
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
    // The generated material is float, so float32 is the default depth. FLAC, which cannot hold
    // float, gets int24.
    auto depth = isLossy (format) ? SampleDepth::float32 : settings.depth.value_or (SampleDepth::float32);
    if (! formatHolds (format, depth))
        depth = SampleDepth::int24;

    std::vector<PlannedJob> planned;
    for (const auto& piece : pieces)
    {
        PlannedJob plan;
        auto& job = plan.job;
        job.label = std::string (piece.name) + " (" + piece.title + ")";
        // The generator pointer is captured by value, so the lambda stays valid after pieces goes
        // out of scope.
        job.makeMaterial = [make = piece.make] { return make (rate, seconds); };
        job.materialRate = rate;
        job.format = format;
        job.depth = depth;
        job.quality = settings.quality;
        job.output = folder / (std::string (piece.name) + extensionFor (format));
        job.materialCopy = folder / (std::string (piece.name) + "-input" + extensionFor (format));
        job.reportStem = piece.name;

        // With no input, the --state file is the only protected file these paths can meet.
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
void printSkipped (const std::vector<SkippedFile>& skipped)
{
    if (skipped.empty())
        return;
    // Chooses "1 file" or "N files" from the count.
    std::string text = "skipped " + std::to_string (skipped.size()) + (skipped.size() == 1 ? " file:\n" : " files:\n");
    for (const auto& skip : skipped)
        text += "  " + skip.path.string() + ": " + skip.reason + "\n";
    std::fputs (text.c_str(), stdout);
    std::fflush (stdout);
}

// Builds a stereo 48 kHz processor from the loaded state and the overrides only to capture its
// state. The bytes are then written through a PendingFile, which publishes the file only on
// commit.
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
        // The processor lives only in this block and is released before the file is written.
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
    // The pending file is emptied first, then written in a loop because write may take fewer bytes
    // than asked. A return of 0 or -1 ends the loop as a failure.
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
    std::vector<SkippedFile> skipped;
    const auto inputs = collectInputs (settings, skipped);

    // Built from the collected files, so with --recursive every file found below the folders is
    // protected, not just the names given.
    ProtectedFiles protectedFiles;
    for (const auto& input : inputs)
        protectedFiles.files.push_back (input.path);
    if (settings.statePath)
        protectedFiles.files.push_back (*settings.statePath);

    auto exitCode = (int) exitOk;

    if (settings.saveState)
    {
        // Asked for alongside a render, a state that cannot be saved stops the run before it starts.
        if (! saveState (settings, protectedFiles))
            return exitFileFailed;
        // settings.inputs, not the collected list, decides this. With no names given, the state is
        // all that was asked for.
        if (settings.inputs.empty())
            return exitOk;
    }

    std::string problem;
    // A top-level folder that cannot be made ends the whole run with exit 1 before any job is
    // planned.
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

    // A named folder that yields nothing still counts as an input here, so the demo is never
    // rendered in its place.
    auto planned = settings.inputs.empty() ? planDemoJobs (settings, protectedFiles) : planFileJobs (settings, inputs, protectedFiles, skipped);

    // Outputs mirrored from folders need their folders; one that cannot be made fails its file.
    for (auto& plan : planned)
        if (plan.failure.empty() && settings.outDir && ! plan.job.output.parent_path().empty()
            && ! makeFolder (plan.job.output.parent_path(), problem))
        {
            plan.failureSubject = plan.job.output.parent_path().string();
            plan.failure = problem;
        }

    // One outcome per planned job, in planning order, so the JSON summary lists failed and
    // rendered files together. job and result point into planned and results, which stay alive
    // until finishRun returns.
    std::vector<FileOutcome> outcomes (planned.size());
    std::vector<size_t> runnable;
    for (size_t i = 0; i < planned.size(); ++i)
    {
        outcomes[i].input = planned[i].job.input;
        if (planned[i].failure.empty())
        {
            outcomes[i].job = &planned[i].job;
            runnable.push_back (i);
        }
        else
        {
            complain (planned[i].failureSubject, planned[i].failure);
            outcomes[i].problemFile = planned[i].failureSubject;
            outcomes[i].problem = planned[i].failure;
            exitCode = exitFileFailed;
        }
    }

    // With JSON, the skipped list travels inside the document and the per-file text is not
    // printed, so stdout carries only that document.
    const auto finishRun = [&] (int code, bool interrupted) {
        if (settings.jsonSummary)
        {
            const auto json = runJson (outcomes, skipped, code, interrupted, QUELLION_VERSION);
            std::fputs (json.c_str(), stdout);
            std::fflush (stdout);
        }
        else
            printSkipped (skipped);
        return code;
    };
    // Nothing to render: every file failed in planning, was skipped, or none was found.
    if (runnable.empty())
        return finishRun (exitCode, false);

    // Slots index runnable, not planned. progress[slot] is filled by the worker running that job
    // and read by the display.
    std::deque<JobProgress> progress (runnable.size());
    std::vector<JobResult> results (runnable.size());
    std::vector<std::string> labels;
    for (const auto i : runnable)
        labels.push_back (planned[i].job.label);

    // cancel is passed to every runJob call. next hands out slots, so each job goes to exactly one
    // worker, whichever worker is free first.
    std::atomic<bool> cancel { false };
    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable finishedOne;
    size_t finishedCount = 0;
    // finished and finishedCount are written only under mutex; finished is what the reporting loop
    // reads.
    std::vector<bool> finished (runnable.size(), false);

    // No more threads than jobs: --jobs 8 with 3 files starts 3 workers.
    const auto workerCount = std::min ((size_t) settings.jobs, runnable.size());
    std::vector<std::thread> workers;
    for (size_t w = 0; w < workerCount; ++w)
        workers.emplace_back ([&] {
            // next++ is atomic, so no two workers get the same slot, and a worker stops once the
            // counter passes the last slot. After cancellation, the remaining slots are still
            // handed out, each runJob receiving cancel set.
            for (size_t slot; (slot = next++) < runnable.size();)
            {
                // runJob runs outside the lock, and only storing its result takes the mutex, so
                // workers render in parallel.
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
    // The main thread holds the mutex except while waiting, so workers can store results only
    // during wait_for.
    std::unique_lock<std::mutex> lock (mutex);
    while (reported < runnable.size())
    {
        // The 100 ms timeout also drives the loop, keeping the bars moving and letting a signal be
        // noticed while no job finishes.
        finishedOne.wait_for (lock, std::chrono::milliseconds (100));

        // A signal does not end the loop; it sets cancel, and the loop goes on until every job has
        // returned and been reported.
        if (receivedSignal != 0)
            cancel = true;

        // Results in the order the inputs were given, each as soon as it and those before it are done.
        while (reported < runnable.size() && finished[reported])
        {
            // The bars are cleared before any text is printed, so the two do not interleave.
            if (display != nullptr)
                display->clear();
            const auto& result = results[reported];
            const auto& job = planned[runnable[reported]].job;
            // Set only once reported, so finishRun sees a result for every job the loop has
            // reached.
            outcomes[runnable[reported]].result = &result;
            if (result.ok)
            {
                if (! settings.jsonSummary)
                {
                    const auto text = summaryText (job, result);
                    std::fputs (text.c_str(), stdout);
                    std::fflush (stdout);
                }
                // Written, but not as rendered: said on stderr as well, where it is not lost in a batch.
                if (clippedSamples (result) > 0)
                    complain (job.output.string(), "warning: " + clipText (job, result) + "; " + clipAdvice (job, result));
            }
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
    // Unlocked before joining; every slot has reported, so the workers take no more jobs and only
    // need to leave their loops.
    lock.unlock();

    for (auto& worker : workers)
        worker.join();
    // The display is destroyed before the interrupt message and the summary are written.
    display.reset();

    // Only a signal sets cancel, so the status is 128 plus the signal number: SIGINT, 2, gives
    // 130. This status replaces any earlier exit 1 from failed files.
    if (cancel.load())
    {
        std::fprintf (stderr, "%s: interrupted; finished files were kept, unfinished ones removed\n", toolName);
        return finishRun (128 + (int) receivedSignal, true);
    }
    return finishRun (exitCode, false);
}

// CLI11 shows this text after the option list in --help.
std::string helpFooter()
{
    return "Reads every format the installed libsndfile reads, recognised by content, not by name: WAV, RF64, W64,\n"
           "AIFF, CAF, FLAC, Ogg Vorbis, Opus, MP3 and more; mono or stereo, any sample rate. Files with more channels\n"
           "are refused. The output keeps the input's format and depth (formats it cannot write become WAV) and the\n"
           "input's metadata, as far as the output format holds it:\n"
           "  wav   16/24-bit dithered or 32-bit float; title, artist, album, comment, date, copyright, genre,\n"
           "        track number and the broadcast chunk (bext); becomes RF64 beyond 4 GB\n"
           "  aiff  16/24-bit dithered or 32-bit float; title, artist, comment, copyright\n"
           "  flac  16/24-bit dithered, no float; every text field\n"
           "  ogg   Ogg Vorbis, lossy (--quality); every text field\n"
           "  opus  Opus, lossy (--quality), 8, 12, 16, 24 or 48 kHz only; every text field\n"
           "  mp3   MP3, lossy (--quality), up to 48 kHz; all text fields but copyright and licence\n"
           "Lossy formats are encoded from the engine's 32-bit float output: never dithered, never clipped here.\n"
           "16- and 24-bit output that would pass full scale is clipped; each file says how many samples, per\n"
           "channel and by how much (--on-clip fail writes nothing instead). 32-bit float is never clipped.\n"
           "\n"
           "With no input, renders the built-in demo material (a dense, low-mid heavy mix and a sparse, bright\n"
           "arrangement, 12 s each) into --out-dir (default: the current folder), beside an unprocessed copy of each.\n"
           "With --save-state and no input, only writes the state.\n"
           "\n"
           "Outputs: -o names the one output; --out-dir takes the input's file name (and with --recursive its folders\n"
           "below the folder given); with neither, the output goes beside the input as NAME-quellion.EXT. Inputs are\n"
           "never overwritten. Every file appears only once complete, so with --skip-existing a rerun renders only\n"
           "what is missing.\n"
           "\n"
           "Examples:\n"
           "  quellion-render mix.wav -o mix-focus60.wav --focus 60 --mode strong\n"
           "  quellion-render master.wav -o master-strong.wav --mode strong --focus 80 --on-clip fail\n"
           "  quellion-render song.mp3 -o song.ogg --quality 6 --report report\n"
           "  quellion-render --recursive albums --out-dir rendered --skip-existing --summary json > run.json\n"
           "  quellion-render stems/*.flac --out-dir rendered --state session.state --jobs 2\n"
           "  quellion-render --out-dir demo --mode strong --focus 80 --report demo/report\n"
           "\n"
           "Exit status: 0 all rendered (clipped files included, unless --on-clip fail); 1 some file could not be\n"
           "read, rendered or written, or clipped under --on-clip fail (the others were rendered); 2 a bad command\n"
           "line or state file (nothing rendered); 128 + the signal when interrupted (130 for Ctrl-C).";
}
} // namespace

// Problems on the command line exit with 2 before JUCE is initialised. The state file is read only
// afterwards, and a bad one also exits with 2.
int main (int argc, char** argv)
{
    installSignalHandlers();

    CLI::App app { "Renders audio files through the Quellion processor, offline.", toolName };
    app.set_version_flag ("--version", std::string (toolName) + " " + QUELLION_VERSION);
    app.footer (helpFooter());
    // Sets the width of the option column in --help.
    app.get_formatter()->column_width (34);

    CommandLine line;
    app.add_option ("IN", line.inputs, "Input files (any format libsndfile reads, mono or stereo), or folders with --recursive")->type_name ("FILE");
    auto* out = app.add_option ("-o,--out", line.out, "The output file (one input only)")->type_name ("OUT");
    auto* outDir = app.add_option ("--out-dir", line.outDir, "The folder for the outputs (created if missing)")->type_name ("DIR");
    // -o together with --out-dir is rejected by CLI11 as a parse error, so it exits with 2.
    out->excludes (outDir);
    app.add_option ("--focus", line.focus, "Focus, 0 to 100 (default 25)")->type_name ("0..100");
    app.add_option ("--mode", line.mode, "Mode (default balanced)")->type_name ("soft|balanced|strong");
    app.add_option ("--input-gain", line.inputGain, "Input gain in dB, -24 to 24 (default 0)")->type_name ("dB");
    app.add_option ("--auto-gain", line.autoGain, "Auto gain (default on)")->type_name ("on|off");
    app.add_option ("--focus-guide", line.focusGuide, "Focus guide (default on)")->type_name ("on|off");
    app.add_option ("--follow", line.follow, "Focus following (default on)")->type_name ("on|off");
    app.add_option ("--output", line.output,
                    "What is written: the processed signal (default), or only what the processing adds or removes (the processed "
                    "signal minus the input after input gain and auto gain), for checking by ear")
        ->type_name ("processed|delta");
    app.add_option ("--block", line.block, "Block size in frames, 1 to 65536 (default 512)")->type_name ("N");
    app.add_option ("--state", line.state, "A saved plug-in state to start from; the options above override it")->type_name ("FILE");
    app.add_option ("--save-state", line.saveState, "Write the state of these settings, for a host or a later --state")->type_name ("FILE");
    app.add_option ("--report", line.report, "Write a per-block CSV trace and its plots (PNG) into DIR")->type_name ("DIR");
    app.add_option ("--format", line.format, "Output format (default: the input's; see below)")->type_name ("wav|aiff|flac|ogg|opus|mp3");
    app.add_option ("--bits", line.bits, "Output depth; 16 and 24 are dithered (default: the input's)")->type_name ("16|24|32f");
    app.add_option ("--quality", line.quality, "Lossy encoder quality, 0 smallest to 10 best (default 8)")->type_name ("0..10");
    app.add_option ("--on-clip", line.onClip, "16/24-bit output past full scale: write it and warn, or write nothing and fail (default warn)")
        ->type_name ("warn|fail");
    app.add_option ("--summary", line.summary, "The summary on stdout as text, or as one JSON document (default text)")->type_name ("text|json");
    app.add_flag ("--recursive", line.recursive, "Render every audio file below the folders given, mirrored under --out-dir");
    app.add_flag ("--skip-existing", line.skipExisting, "Leave inputs whose output already exists");
    app.add_option ("--jobs", line.jobs, "Files rendered at the same time (default: the number of cores)")->type_name ("N");

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::ParseError& error)
    {
        // CLI11 signals --help and --version as a ParseError with exit code 0, and app.exit prints
        // them.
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

    // JUCE stays initialised for the whole render, until main returns.
    juce::ScopedJuceInitialiser_GUI juce;

    if (settings.statePath)
    {
        std::string problem;
        // The loaded state goes into the render options, which saveState and every job read.
        settings.render.state = loadStateFile (*settings.statePath, problem);
        if (! settings.render.state)
        {
            complain (settings.statePath->string(), problem);
            return exitUsage;
        }
    }

    return run (settings);
}
