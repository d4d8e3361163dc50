// What one repaint of the editor costs, and how much memory an open editor holds.
//
// editorPaint/<picture>/<painter>/<scale>: one whole-editor paint at 288 x 615, into an image of
// the display's size through a scale transform as a host window would. The cached painter is
// the editor's; the literal one resamples every full-size layer on every paint (the reference).
// The moving parts change on every paint (dial, meters, guide ring, pulse), as at 30 Hz.
//   mean_ms, worst_ms  wall time per paint
//   core_at_30Hz_pct   share of one core the 30 Hz repaint would take at the mean
//
// editorMemory/<scale>: resident set (from /proc/self/statm) before an editor opens, while it is
// open (after its first paints of the main panel and the backplate at that display scale) and
// after it has closed, both as glibc leaves it and after malloc_trim. Measured on a second
// editor: the first one of a process also pays for what all share (typefaces, font list).

#include "PanelSnapshots.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include <unistd.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
using namespace quellion;

enum class Picture { main, overlay, backplate };
enum class Painter { cached, literal };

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

const editor::PanelArtwork& fullSizeArtwork()
{
    static const editor::PanelArtwork artwork = editor::PanelArtwork::load();
    return artwork;
}

void editorPaint (benchmark::State& bench, Picture picture, Painter painterKind, float scale)
{
    const auto bounds = snapshots::editorBounds();
    juce::Image target (juce::Image::ARGB, juce::roundToInt (288.0f * scale), juce::roundToInt (615.0f * scale), true,
                        juce::SoftwareImageType());
    auto state = stateFor (picture);
    editor::PanelPainter painter;
    const auto& artwork = fullSizeArtwork();

    auto paintOnce = [&]
    {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (painterKind == Painter::cached)
            painter.paint (g, bounds, state);
        else
            editor::paintPanelLiteral (g, bounds, state, artwork);
    };

    paintOnce(); // builds the caches: the editor's first paint, not its steady state

    double total = 0.0, worst = 0.0;
    int frame = 0;

    for (auto _ : bench)
    {
        advance (state, ++frame);
        const auto start = std::chrono::steady_clock::now();
        paintOnce();
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        total += ms;
        worst = std::max (worst, ms);
        benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    }

    const double mean = total / (double) std::max<benchmark::IterationCount> (1, bench.iterations());
    bench.counters["mean_ms"] = mean;
    bench.counters["worst_ms"] = worst;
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
        { "editorPaint/main/cached/1x", Picture::main, Painter::cached, 1.0f },
        { "editorPaint/main/literal/1x", Picture::main, Painter::literal, 1.0f },
        { "editorPaint/main/cached/2x", Picture::main, Painter::cached, 2.0f },
        { "editorPaint/main/literal/2x", Picture::main, Painter::literal, 2.0f },
        { "editorPaint/overlay/cached/1x", Picture::overlay, Painter::cached, 1.0f },
        { "editorPaint/overlay/cached/2x", Picture::overlay, Painter::cached, 2.0f },
        { "editorPaint/backplate/cached/1x", Picture::backplate, Painter::cached, 1.0f },
        { "editorPaint/backplate/cached/2x", Picture::backplate, Painter::cached, 2.0f },
    };

    for (const auto& e : entries)
    {
        auto* b = benchmark::RegisterBenchmark (e.name, [e] (benchmark::State& s) { editorPaint (s, e.picture, e.painter, e.scale); });
        b->Unit (benchmark::kMillisecond)->UseRealTime();

        if (e.painter == Painter::literal)
            b->Iterations (e.scale > 1.0f ? 15 : 40);
        else
            b->MinTime (juce::SystemStats::getEnvironmentVariable ("QUELLION_BENCH_MIN_TIME", "1").getDoubleValue());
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

void editorMemory (benchmark::State& bench)
{
    const auto bounds = snapshots::editorBounds();
    const auto scale = (float) bench.range (0);
    double start = 0.0, before = 0.0, open = 0.0, after = 0.0, trimmed = 0.0, cached = 0.0, peak = 0.0;

    auto openPaintAndClose = [&] (bool measure)
    {
        editor::PanelPainter painter;
        auto state = snapshots::strongHotState();

        for (bool backplate : { true, false })
        {
            state.backplateOpen = backplate;
            snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> b) { painter.paint (g, b, state); }, bounds);
        }

        if (measure)
        {
            open = residentMegabytes();
            cached = (double) painter.getStatistics().cachedBytes / (1024.0 * 1024.0);
        }
    };

    for (auto _ : bench)
    {
        // The first editor of a process also sets up what every later one shares: the embedded
        // typefaces, the system font list and the glyph cache.
        start = residentMegabytes();
        openPaintAndClose (false);
        trimAllocator();

        before = residentMegabytes();
        resetPeakResident();
        openPaintAndClose (true);
        after = residentMegabytes();
        peak = peakResidentMegabytes();

        // What of that glibc merely keeps in its free lists rather than handing back.
        trimAllocator();
        trimmed = residentMegabytes();
    }

    bench.counters["first_open_one_time_MB"] = before - start;
    bench.counters["rss_before_MB"] = before;
    bench.counters["rss_open_MB"] = open;
    bench.counters["rss_after_close_MB"] = after;
    bench.counters["rss_after_close_trimmed_MB"] = trimmed;
    bench.counters["added_while_open_MB"] = open - before;
    bench.counters["kept_after_close_MB"] = after - before;
    bench.counters["kept_after_close_trimmed_MB"] = trimmed - before;
    bench.counters["cache_MB"] = cached;
    bench.counters["peak_rss_while_opening_MB"] = peak;
}

const int registered = [] {
    // Memory first, before the paint benchmarks have decoded the full-size artwork for the
    // literal painter.
    benchmark::RegisterBenchmark ("editorMemory", editorMemory)->Arg (1)->Arg (2)->Iterations (1)->Unit (benchmark::kMillisecond);
    registerPaintBenchmarks();
    return 0;
}();
} // namespace
