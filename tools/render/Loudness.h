#pragma once

// Integrated loudness (EBU R128, via libebur128) and true peak of a stream of interleaved frames.

#include "TruePeak.h"

#include <ebur128.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quellion::render
{
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** False where the library cannot measure this rate or layout; the loudness is then NaN. */
    bool isAvailable() const noexcept { return state != nullptr; }

    void add (const float* interleaved, std::size_t frames);

    /** LUFS; minus infinity for material that never rises above the gate (silence). */
    double integratedLufs() const;

    /** The highest true peak over all channels, in dBTP. */
    double truePeakDb() const;

private:
    ebur128_state* state = nullptr;
    TruePeakMeter truePeak;
};

/** Meters for a render's input and output, fed on a thread of their own so that measuring (and
    whatever else the output needs, such as writing it) runs beside the engine rather than adding
    to its time. Frames are handed over in batches. */
class InputOutputMeters
{
public:
    /** Called on the meters' thread with each batch of input and output frames once measured,
        in order; false stops it being called again and marks the stream as failed. */
    using OutputHandler = std::function<bool (const float* input, const float* output, int frames)>;

    InputOutputMeters (int channels, double sampleRate, int largestBlock, OutputHandler afterMeasuring = {});
    ~InputOutputMeters();

    /** Copies a block of interleaved input and output frames for measuring. */
    void add (const float* input, const float* output, int frames);

    /** Waits until everything handed over has been measured (and handled); the figures are then
        final. False if the output handler failed. */
    bool finish();

    /** True once the output handler has failed; checked without waiting. */
    bool hasFailed() const noexcept { return failed.load(); }

    const LoudnessMeter& input() const noexcept { return inputMeter; }
    const LoudnessMeter& output() const noexcept { return outputMeter; }

private:
    struct Batch
    {
        std::vector<float> input, output;
        int frames = 0;
    };

    void submit();
    void measureBatches();

    static constexpr int batchCount = 4;
    const int channels;
    const int capacity;
    LoudnessMeter inputMeter, outputMeter;
    OutputHandler outputHandler;
    std::atomic<bool> failed { false };
    Batch batches[batchCount];
    std::uint64_t submitted = 0, measured = 0; // batches so far; guarded by lock
    bool finishing = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread worker;
};
} // namespace quellion::render
