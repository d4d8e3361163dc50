// Many instances of the processor in one host, as a session with many tracks runs them.
//
// manyInstances/instances:<N>/threads:<1|2>: each instance has its own track buffer and its own
// material (the benchmark's mix from its own starting point, at its own level, with its own mode
// and focus); for every host block of 512 frames at 48 kHz each thread processes its share of the
// instances in turn, then all threads meet at a barrier before the next block, as a host's render
// graph does. The threads wait at the barrier asleep, so the CPU time they use is the processing.
//   ns_per_instance_frame   CPU time of all threads per instance per frame, in nanoseconds
//   wall_ns_per_instance_frame  elapsed time per instance per frame (what two threads gain)
//   engine_state_bytes      the size of one instance's engine state
//
// instanceMemory/instances:<N>/editors:<0|1>: what N instances add to the process, divided by N:
// created and prepared (48 kHz, 512-frame blocks) and run for a second; then with an open editor
// each, painted once at 1x after a timer tick. Measured after a first instance with its editor has
// come and gone, so the process's one-time costs (typefaces, the font list) do not count; its
// closed editor's pictures are let go first, so the editors measured scale their own.
//   heap_KB_per_instance, rss_KB_per_instance                  without editors
//   editor_heap_KB_per_instance, editor_rss_KB_per_instance    what an open editor adds on top,
//                                                              right after the editors opened
//   editor_steady_heap_KB_per_instance, editor_steady_rss_KB_per_instance   the same once the
//                       decoded full-size artwork the editors share has left the image cache

#include "BenchMaterial.h"
#include "EditorSnapshots.h"
#include "engine/EngineState.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Eight seconds of the dense demo mix with a bright layer on top, made once and shared: each
    instance reads it from its own starting point. */
const juce::AudioBuffer<float>& material()
{
    static const auto buffer = quellion::bench::makeMaterial (sampleRate, 8.0);
    return buffer;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
}

std::unique_ptr<QuellionAudioProcessor> makeInstance (int index)
{
    auto p = std::make_unique<QuellionAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p->setBusesLayout (layout);

    // Each track its own setting, as in a real session.
    auto set = [&p] (const char* id, float value) {
        auto* parameter = p->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    set (ParamIDs::mode, static_cast<float> (index % 3));
    set (ParamIDs::focus, static_cast<float> (20 + (index * 37) % 70));

    p->setRateAndBufferSizeDetails (sampleRate, blockSize);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}

/** One track: its instance, its buffer and where it is in its material. */
struct Track
{
    std::unique_ptr<QuellionAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    int position = 0;
    float gain = 1.0f;

    void processNextBlock (const juce::AudioBuffer<float>& source)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::copyWithMultiply (buffer.getWritePointer (c), source.getReadPointer (c, position), gain, blockSize);
        processor->processBlock (buffer, midi);
        position += blockSize;
        if (position + blockSize > source.getNumSamples())
            position = 0;
    }
};

std::vector<Track> makeTracks (int instances)
{
    const auto blocksInMaterial = material().getNumSamples() / blockSize;
    std::vector<Track> tracks (static_cast<size_t> (instances));

    for (int i = 0; i < instances; ++i)
    {
        auto& t = tracks[static_cast<size_t> (i)];
        t.processor = makeInstance (i);
        t.position = ((i * 97) % blocksInMaterial) * blockSize;
        t.gain = juce::Decibels::decibelsToGain (-static_cast<float> ((i * 5) % 13));
    }

    return tracks;
}

/** The host's render graph per block: every thread runs its share, then they meet. The worker
    sleeps between blocks; a block starts when the main thread raises the generation. */
class RenderGraph
{
public:
    RenderGraph (std::vector<Track>& t, int threads) : tracks (t)
    {
        const auto count = static_cast<int> (tracks.size());
        split = threads > 1 ? (count + 1) / 2 : count;

        if (threads > 1)
            worker = std::thread ([this] { workerLoop(); });
    }

    ~RenderGraph()
    {
        if (worker.joinable())
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
                ++generation;
            }
            wake.notify_all();
            worker.join();
        }
    }

    void processBlock()
    {
        if (! worker.joinable())
        {
            runShare (0, split);
            return;
        }

        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++generation;
            workerDone = false;
        }
        wake.notify_all();

        runShare (0, split);

        std::unique_lock<std::mutex> lock (mutex);
        done.wait (lock, [this] { return workerDone; });
    }

    /** CPU seconds the worker has used so far (read after a block). */
    double workerCpuSeconds() const { return workerCpu.load(); }

private:
    void runShare (int from, int to)
    {
        const auto& source = material();
        for (int i = from; i < to; ++i)
            tracks[static_cast<size_t> (i)].processNextBlock (source);
    }

    void workerLoop()
    {
        const auto start = threadCpuSeconds();
        std::uint64_t seen = 0;

        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [&] { return generation != seen; });
                seen = generation;
                if (stopping)
                    return;
            }

            runShare (split, static_cast<int> (tracks.size()));
            workerCpu.store (threadCpuSeconds() - start);

            {
                const std::lock_guard<std::mutex> lock (mutex);
                workerDone = true;
            }
            done.notify_one();
        }
    }

    std::vector<Track>& tracks;
    int split = 0;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable wake, done;
    std::uint64_t generation = 0;
    bool workerDone = false, stopping = false;
    std::atomic<double> workerCpu { 0.0 };
};

void manyInstances (benchmark::State& state)
{
    const auto instances = static_cast<int> (state.range (0));
    const auto threads = static_cast<int> (state.range (1));
    auto tracks = makeTracks (instances);
    RenderGraph graph (tracks, threads);

    // A second of audio first, so every engine has settled as in a running session.
    for (int b = 0; b < static_cast<int> (sampleRate) / blockSize; ++b)
        graph.processBlock();

    const auto workerStart = graph.workerCpuSeconds();
    const auto cpuStart = threadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    for (auto _ : state)
        graph.processBlock();

    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count();
    const auto cpuSeconds = threadCpuSeconds() - cpuStart + graph.workerCpuSeconds() - workerStart;
    const auto instanceFrames = static_cast<double> (state.iterations()) * blockSize * instances;

    state.SetItemsProcessed (static_cast<int64_t> (instanceFrames));
    state.counters["ns_per_instance_frame"] = 1.0e9 * cpuSeconds / instanceFrames;
    state.counters["wall_ns_per_instance_frame"] = 1.0e9 * wallSeconds / instanceFrames;
    state.counters["engine_state_bytes"] = static_cast<double> (sizeof (quellion::engine::EngineState));
}

//==============================================================================
struct Footprint
{
    double heapBytes = 0.0, residentBytes = 0.0;
};

Footprint footprint()
{
    Footprint f;
#if defined(__GLIBC__)
    malloc_trim (0);
    const auto info = mallinfo2();
    f.heapBytes = static_cast<double> (info.uordblks + info.hblkhd);
#endif
    std::ifstream statm ("/proc/self/statm");
    long long sizePages = 0, residentPages = 0;
    statm >> sizePages >> residentPages;
    f.residentBytes = static_cast<double> (residentPages) * static_cast<double> (sysconf (_SC_PAGESIZE));
    return f;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void instanceMemory (benchmark::State& state)
{
    const auto instances = static_cast<int> (state.range (0));
    const auto withEditors = state.range (1) != 0;
    Footprint before, withInstances, withOpenEditors;

    Footprint withSteadyEditors;
    const auto round = [] (int count, bool editorsToo, Footprint* a, Footprint* b, Footprint* c, Footprint* d) {
        if (a != nullptr)
            *a = footprint();

        auto tracks = makeTracks (count);
        const auto& source = material();
        for (int block = 0; block < static_cast<int> (sampleRate) / blockSize; ++block)
            for (auto& t : tracks)
                t.processNextBlock (source);

        pumpMessages (50);
        if (b != nullptr)
            *b = footprint();

        std::vector<std::unique_ptr<QuellionAudioProcessorEditor>> editors;
        for (auto& t : tracks)
        {
            if (! editorsToo)
                break;
            editors.push_back (std::make_unique<QuellionAudioProcessorEditor> (*t.processor));
            EditorTestAccess::timer (*editors.back()).stopTimer();
            EditorTestAccess::tick (*editors.back());
            quellion::snapshots::paintEditor (*editors.back(), 1.0f);
        }

        pumpMessages (50);
        if (c != nullptr)
            *c = footprint();

        // juce::ImageCache lets the decoded full-size artwork go once it has been unused for
        // five seconds: what stays is each editor's own.
        if (d != nullptr && editorsToo)
        {
            for (auto& editor : editors)
                EditorTestAccess::tick (*editor);
            pumpMessages (11000);
            *d = footprint();
        }
    };

    for (auto _ : state)
    {
        // One instance with its editor first, for the process's one-time costs; then long enough
        // for what a closed editor leaves for a reopen to be let go.
        round (1, withEditors, nullptr, nullptr, nullptr, nullptr);
        pumpMessages (withEditors ? 11000 : 50);
        round (instances, withEditors, &before, &withInstances, &withOpenEditors, &withSteadyEditors);
    }

    const auto perInstance = [instances] (double bytes) { return bytes / 1024.0 / instances; };
    state.counters["heap_KB_per_instance"] = perInstance (withInstances.heapBytes - before.heapBytes);
    state.counters["rss_KB_per_instance"] = perInstance (withInstances.residentBytes - before.residentBytes);

    if (withEditors)
    {
        state.counters["editor_heap_KB_per_instance"] = perInstance (withOpenEditors.heapBytes - withInstances.heapBytes);
        state.counters["editor_rss_KB_per_instance"] = perInstance (withOpenEditors.residentBytes - withInstances.residentBytes);
        state.counters["editor_steady_heap_KB_per_instance"] = perInstance (withSteadyEditors.heapBytes - withInstances.heapBytes);
        state.counters["editor_steady_rss_KB_per_instance"] = perInstance (withSteadyEditors.residentBytes - withInstances.residentBytes);
    }
}

const int registered = [] {
    for (int threads : { 1, 2 })
        for (int instances : { 1, 16, 64 })
        {
            if (threads > 1 && instances < 2)
                continue;
            benchmark::RegisterBenchmark ("manyInstances", manyInstances)
                ->Args ({ instances, threads })
                ->ArgNames ({ "instances", "threads" })
                ->MinTime (1.0)
                ->UseRealTime();
        }

    // Each open editor scales its own artwork, about a second of CPU apiece on the build
    // machine: editors are measured at 1 and 16 instances, 64 instances without.
    for (auto [instances, editors] : { std::pair { 1, 1 }, std::pair { 16, 1 }, std::pair { 64, 0 } })
        benchmark::RegisterBenchmark ("instanceMemory", instanceMemory)
            ->Args ({ instances, editors })
            ->ArgNames ({ "instances", "editors" })
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();
    return 0;
}();
} // namespace
