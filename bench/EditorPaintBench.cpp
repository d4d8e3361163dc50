// What one repaint of the editor costs, and how much memory an open editor holds.
//
// editorPaint/<picture>/<painter>/<scale>: one paint of the whole editor at 288 x 615, into an
// ARGB image of the display's size through a scale transform, as a host window would. "editor"
// is the real editor's paint (its layer cache); "literal" draws the same state resampling every
// full-size layer on every paint (the reference). The moving parts change on every paint
// (dial, meters, readouts, guide ring), as at 30 Hz while audio plays.
//   mean_ms, worst_ms, best_ms  this thread's CPU time per paint
//   core_at_30Hz_pct            share of one core the 30 Hz repaint takes at the mean
//
// editorFrame/<meters|meters+dial>/<scale>: one 30 Hz frame of the running editor while audio
// plays: the paint clipped to the areas its timer asks to be drawn again, as a window would clip
// it. Same counters as editorPaint.
//
// editorOpen/<cold|reopen>/<scale>: from constructing the editor to the end of its first paint of
// the main panel, as a host opening the window. "cold" decodes and scales every picture anew
// (nothing kept from an earlier editor); "reopen" follows the close of another editor of the
// same process.
//
// editorMemory/<scale>: resident set (from /proc/self/statm) of the real editor: before it opens;
// while open, right after its first paints of the main panel and the backplate at that display
// scale, and again once juce::ImageCache has let the decoded faceplate go (it keeps it five
// seconds); the peak while opening; right after it has closed (its scaled pictures are kept five
// seconds for a reopen), and after that, both as glibc leaves it and after malloc_trim. Measured
// on a second editor: the first one of a process also pays for what all share (typefaces, the
// font list, the glyph cache).

#include "EditorSnapshots.h"
#include "editor/RepaintAreas.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
using namespace quellion;

enum class Picture { main, overlay, backplate };
enum class Painter { editor, literal };

editor::PanelState stateFor (Picture picture)
{
    switch (picture)
    {
        case Picture::overlay:   return snapshots::guideModeState();
        case Picture::backplate: return snapshots::backplateState();
        case Picture::main:      break;
    }

    return snapshots::strongHotState();
}

// A new frame's moving values.
void advance (editor::PanelState& s, int frame)
{
    const float phase = (float) (frame % 60) / 60.0f;
    s.focusValue = 20.0f + 60.0f * phase;
    s.inputMeterLeft = 0.3f + 0.6f * phase;
    s.inputMeterRight = 0.9f - 0.6f * phase;
    s.outputMeterLeft = 0.5f + 0.4f * phase;
    s.outputMeterRight = 0.4f + 0.5f * phase;
    s.inputPeakDb = -12.0f + 10.0f * phase;
    s.outputPeakDb = -9.0f + 6.0f * phase;
    s.guideLow = 0.35f + 0.1f * phase;
    s.pulseClockMs = 33.3 * frame;
}

// What the timer changes between two paints, set on the editor.
void advanceEditor (QuellionAudioProcessorEditor& e, const editor::PanelState& s)
{
    using Access = EditorTestAccess;
    Access::focusSlider (e).setValue (s.focusValue, juce::dontSendNotification);
    Access::inputMeterLeft (e) = s.inputMeterLeft;
    Access::inputMeterRight (e) = s.inputMeterRight;
    Access::outputMeterLeft (e) = s.outputMeterLeft;
    Access::outputMeterRight (e) = s.outputMeterRight;
    Access::inputPeakDb (e) = s.inputPeakDb;
    Access::outputPeakDb (e) = s.outputPeakDb;
    Access::displayedGuideLow (e) = s.guideLow;
}

const editor::PanelArtwork& fullSizeArtwork()
{
    static const editor::PanelArtwork artwork = editor::PanelArtwork::load();
    return artwork;
}

// What a window of the editor paints into at a display scale.
juce::Image windowImage (float scale)
{
    return juce::Image (juce::Image::ARGB, juce::roundToInt (288.0f * scale), juce::roundToInt (615.0f * scale), true,
                        juce::SoftwareImageType());
}

double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1.0e3 * (double) t.tv_sec + 1.0e-6 * (double) t.tv_nsec;
}

void editorPaint (benchmark::State& bench, Picture picture, Painter painterKind, float scale)
{
    auto target = windowImage (scale);
    auto state = snapshots::withLayout (stateFor (picture));
    auto open = snapshots::openEditor();
    snapshots::applyState (open, state);
    auto& editor = *open.editor;
    const auto& artwork = fullSizeArtwork();

    auto paintOnce = [&]
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (painterKind == Painter::editor)
            editor.paint (g);
        else
            editor::paintPanelLiteral (g, editor.getLocalBounds(), state, artwork);
    };

    paintOnce(); // builds the caches: the editor's first paint, not its steady state

    double total = 0.0, worst = 0.0, best = 1.0e9;
    int frame = 0;

    for (auto _ : bench)
    {
        advance (state, ++frame);
        advanceEditor (editor, state);
        const double start = threadCpuMilliseconds();
        paintOnce();
        const double ms = threadCpuMilliseconds() - start;
        total += ms;
        worst = std::max (worst, ms);
        best = std::min (best, ms);
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }

    const double mean = total / (double) std::max<benchmark::IterationCount> (1, bench.iterations());
    bench.counters["mean_ms"] = mean;
    bench.counters["worst_ms"] = worst;
    bench.counters["best_ms"] = best;
    bench.counters["core_at_30Hz_pct"] = mean * 30.0 / 10.0;
}

void registerPaintBenchmarks()
{
    struct Entry
    {
        const char* name;
        Picture picture;
        Painter painter;
        float scale;
    };

    const Entry entries[] = {
        { "editorPaint/main/editor/1x", Picture::main, Painter::editor, 1.0f },
        { "editorPaint/main/literal/1x", Picture::main, Painter::literal, 1.0f },
        { "editorPaint/main/editor/2x", Picture::main, Painter::editor, 2.0f },
        { "editorPaint/main/literal/2x", Picture::main, Painter::literal, 2.0f },
        { "editorPaint/overlay/editor/1x", Picture::overlay, Painter::editor, 1.0f },
        { "editorPaint/overlay/editor/2x", Picture::overlay, Painter::editor, 2.0f },
        { "editorPaint/backplate/editor/1x", Picture::backplate, Painter::editor, 1.0f },
        { "editorPaint/backplate/editor/2x", Picture::backplate, Painter::editor, 2.0f },
    };

    for (const auto& e : entries)
    {
        auto* b = benchmark::RegisterBenchmark (e.name, [e] (benchmark::State& s) { editorPaint (s, e.picture, e.painter, e.scale); });
        b->Unit (benchmark::kMillisecond);

        if (e.painter == Painter::literal)
            b->Iterations (e.scale > 1.0f ? 15 : 40);
        else
            b->MinTime (juce::SystemStats::getEnvironmentVariable ("QUELLION_BENCH_MIN_TIME", "1").getDoubleValue());
    }
}

//==============================================================================
// A frame of the running editor while audio plays: only the areas the timer asks to be drawn
// again, as the window's peer clips the paint to them. The meters move on every frame; with
// "dial" the focus and the guide ring move too (focus following).
void editorFrame (benchmark::State& bench, bool dialMoves, float scale)
{
    auto target = windowImage (scale);
    auto state = snapshots::withLayout (snapshots::strongHotState());
    auto open = snapshots::openEditor();
    snapshots::applyState (open, state);
    auto& editor = *open.editor;
    const auto bounds = editor.getLocalBounds();

    auto paintWithin = [&] (const juce::RectangleList<int>& areas)
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (g.reduceClipRegion (areas))
            editor.paint (g);
    };

    paintWithin (juce::RectangleList<int> (bounds)); // the first, whole frame builds the caches

    double total = 0.0, worst = 0.0;
    int frame = 0;

    for (auto _ : bench)
    {
        auto next = state;
        advance (next, ++frame);
        if (! dialMoves)
        {
            next.focusValue = state.focusValue;
            next.guideLow = state.guideLow;
        }

        advanceEditor (editor, next);
        const double start = threadCpuMilliseconds();
        paintWithin (editor::areasToRepaint (state, next, bounds, false));
        const double ms = threadCpuMilliseconds() - start;
        state = next;
        total += ms;
        worst = std::max (worst, ms);
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }

    const double mean = total / (double) std::max<benchmark::IterationCount> (1, bench.iterations());
    bench.counters["mean_ms"] = mean;
    bench.counters["worst_ms"] = worst;
    bench.counters["core_at_30Hz_pct"] = mean * 30.0 / 10.0;
}

void registerFrameBenchmarks()
{
    for (float scale : { 1.0f, 2.0f })
        for (bool dial : { false, true })
        {
            const auto name = std::string ("editorFrame/") + (dial ? "meters+dial/" : "meters/") + (scale > 1.0f ? "2x" : "1x");
            benchmark::RegisterBenchmark (name.c_str(), [dial, scale] (benchmark::State& s) { editorFrame (s, dial, scale); })
                ->Unit (benchmark::kMillisecond)
                ->MinTime (juce::SystemStats::getEnvironmentVariable ("QUELLION_BENCH_MIN_TIME", "1").getDoubleValue());
        }
}

//==============================================================================
// From constructing the editor to the end of its first paint of the main panel, as a host opens
// the window: wall time, this thread only.
void editorOpen (benchmark::State& bench, bool cold, float scale)
{
    QuellionAudioProcessor processor;
    auto target = windowImage (scale);
    std::optional<QuellionAudioProcessorEditor> editor;

    for (auto _ : bench)
    {
        bench.PauseTiming();
        editor.reset();
        if (cold)
        {
            EditorTestAccess::forgetClosedEditorPictures();
            juce::ImageCache::releaseUnusedImages();
        }
        bench.ResumeTiming();

        editor.emplace (processor);
        EditorTestAccess::timer (*editor).stopTimer();
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor->paint (g);
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }

    editor.reset();
}

void registerOpenBenchmarks()
{
    for (float scale : { 1.0f, 2.0f })
        for (bool cold : { true, false })
        {
            const auto name = std::string ("editorOpen/") + (cold ? "cold/" : "reopen/") + (scale > 1.0f ? "2x" : "1x");
            benchmark::RegisterBenchmark (name.c_str(), [cold, scale] (benchmark::State& s) { editorOpen (s, cold, scale); })
                ->Unit (benchmark::kMillisecond)
                ->Iterations (8)
                ->UseRealTime();
        }
}

//==============================================================================
double residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    return (double) residentPages * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

double peakResidentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0; // reported in kB

    return 0.0;
}

// Starts a new peak for VmHWM (Linux 4.0 and later).
void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

void trimAllocator()
{
   #if defined(__GLIBC__)
    malloc_trim (0);
   #endif
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void editorMemory (benchmark::State& bench)
{
    const auto scale = (float) bench.range (0);
    double start = 0.0, before = 0.0, open = 0.0, afterParked = 0.0, openSteady = 0.0, openSteadyTrimmed = 0.0, after = 0.0, trimmed = 0.0, peak = 0.0;
    QuellionAudioProcessor processor;

    auto openPaintAndClose = [&] (bool measure)
    {
        {
            QuellionAudioProcessorEditor editor (processor);
            EditorTestAccess::timer (editor).stopTimer();

            for (bool backplate : { true, false })
            {
                EditorTestAccess::backplateOpen (editor) = backplate;
                snapshots::paintEditor (editor, scale);
            }

            if (measure)
            {
                open = residentMegabytes();
                peak = peakResidentMegabytes();
            }

            // The next tick lets the full-size images go; juce::ImageCache drops them once they
            // have been unused for five seconds, looking every two seconds.
            EditorTestAccess::tick (editor);
            pumpMessages (measure ? 11000 : 100);

            if (measure)
            {
                openSteady = residentMegabytes();
                trimAllocator();
                openSteadyTrimmed = residentMegabytes();
            }
        }

        pumpMessages (100);
    };

    for (auto _ : bench)
    {
        start = residentMegabytes();
        openPaintAndClose (false);
        pumpMessages (11000); // the first editor's images leave the image cache
        trimAllocator();

        before = residentMegabytes();
        resetPeakResident();
        openPaintAndClose (true);
        afterParked = residentMegabytes();
        pumpMessages (5500); // the closed editor's scaled pictures are kept five seconds for a reopen
        after = residentMegabytes();

        // What of that glibc merely keeps in its free lists rather than handing back.
        trimAllocator();
        trimmed = residentMegabytes();
    }

    bench.counters["first_open_one_time_MB"] = before - start;
    bench.counters["rss_before_MB"] = before;
    bench.counters["rss_open_first_paint_MB"] = open;
    bench.counters["rss_open_steady_MB"] = openSteady;
    bench.counters["rss_open_steady_trimmed_MB"] = openSteadyTrimmed;
    bench.counters["peak_rss_while_opening_MB"] = peak;
    bench.counters["rss_just_after_close_MB"] = afterParked;
    bench.counters["rss_after_close_MB"] = after;
    bench.counters["rss_after_close_trimmed_MB"] = trimmed;
    bench.counters["added_while_open_steady_MB"] = openSteady - before;
    bench.counters["kept_after_close_MB"] = after - before;
    bench.counters["kept_after_close_trimmed_MB"] = trimmed - before;
}

const int registered = [] {
    // Memory first, before the paint benchmarks have decoded the full-size artwork for the
    // literal painter.
    benchmark::RegisterBenchmark ("editorMemory", editorMemory)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
    registerPaintBenchmarks();
    registerFrameBenchmarks();
    registerOpenBenchmarks();
    return 0;
}();
} // namespace
