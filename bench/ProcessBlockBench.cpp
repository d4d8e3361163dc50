// processBlock on realistic 48 kHz material at the block sizes hosts use. To compare with an
// earlier commit, run both builds side by side: ./run bench --against REV (bench/compare.py).
//
//   build-*/bench/quellion_bench --benchmark_filter=processBlock
//
// Counters:
//   ns_per_frame    CPU time per sample frame (one sample of every channel), in nanoseconds
//   realtime_factor seconds of audio processed per CPU second

#include "BenchMaterial.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <ctime>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;

/** Four seconds of the dense demo mix with a bright layer on top, made once. */
const juce::AudioBuffer<float>& material()
{
    static const auto buffer = quellion::bench::makeMaterial (sampleRate, 4.0);
    return buffer;
}

void processBlock (benchmark::State& state, int channels)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto& source = material();
    const auto length = source.getNumSamples() - source.getNumSamples() % blockSize;

    QuellionAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
    {
        state.SkipWithError ("layout refused");
        return;
    }
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    // One pass over the material first, so the engine has settled as it would in a session.
    for (; position < length; position += blockSize)
    {
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        processor.processBlock (block, midi);
    }
    position = 0;

    // This thread's CPU time around the whole loop gives the two counters as plain numbers.
    const auto threadCpuSeconds = [] {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + 1.0e-9 * static_cast<double> (t.tv_nsec);
    };
    const auto cpuStart = threadCpuSeconds();

    for (auto _ : state)
    {
        // The host's copy into its buffer is part of every real callback, so it stays in the loop.
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();

        position += blockSize;
        if (position >= length)
            position = 0;
    }

    const auto cpuSeconds = threadCpuSeconds() - cpuStart;
    const auto frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    state.counters["ns_per_frame"] = 1.0e9 * cpuSeconds / frames;
    state.counters["realtime_factor"] = (frames / sampleRate) / cpuSeconds;
}

} // namespace

// The processor's parameter state runs a timer, which needs the message manager.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    struct Case
    {
        const char* layout;
        int channels, blockSize;
    };

    for (const auto& c : { Case { "stereo", 2, 32 }, Case { "stereo", 2, 64 }, Case { "stereo", 2, 512 },
                           Case { "stereo", 2, 4096 }, Case { "mono", 1, 512 } })
    {
        const auto name = std::string ("processBlock/") + c.layout;
        const auto channels = c.channels;
        benchmark::RegisterBenchmark (name.c_str(), [channels] (benchmark::State& s) { processBlock (s, channels); })
            ->Arg (c.blockSize)->MinTime (1.0);
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
