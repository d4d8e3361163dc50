/*
 * Measures integrated loudness and true peak of interleaved frames, and moves that work onto a
 * thread of its own. LoudnessMeter passes each block both to libebur128 and to its TruePeakMeter.
 * InputOutputMeters copies blocks into a ring of four batches on the caller's thread, and submit
 * hands a full batch to the worker. The worker measures the batch, then calls the output handler.
 * The counters submitted and measured, guarded by lock, keep the caller from refilling a batch the
 * worker has not finished.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellion::render
{
LoudnessMeter::LoudnessMeter (int channelCount, double sampleRate) : truePeak (channelCount, sampleRate)
{
    // The library's own true peak costs more than the engine; TruePeakMeter does that part.
    if (channelCount >= 1 && sampleRate >= 1.0)
        state = ebur128_init ((unsigned int) channelCount, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state != nullptr)
        ebur128_destroy (&state);
}

void LoudnessMeter::add (const float* interleaved, std::size_t frames)
{
    if (frames == 0)
        return;
    if (state != nullptr)
        ebur128_add_frames_float (state, interleaved, frames);
    truePeak.add (interleaved, frames);
}

double LoudnessMeter::integratedLufs() const
{
    double loudness = std::numeric_limits<double>::quiet_NaN();
    if (state != nullptr && ebur128_loudness_global (state, &loudness) != EBUR128_SUCCESS)
        return std::numeric_limits<double>::quiet_NaN();
    return loudness;
}

double LoudnessMeter::truePeakDb() const
{
    return truePeak.peakDb();
}

//==============================================================================
InputOutputMeters::InputOutputMeters (int channelCount, double sampleRate, int largestBlock, OutputHandler afterMeasuring)
    : channels (channelCount),
      capacity (std::max (8192, largestBlock)),
      inputMeter (channelCount, sampleRate),
      outputMeter (channelCount, sampleRate),
      outputHandler (std::move (afterMeasuring))
{
    for (auto& batch : batches)
    {
        batch.input.resize ((size_t) capacity * (size_t) channels);
        batch.output.resize ((size_t) capacity * (size_t) channels);
    }
    worker = std::thread ([this] { measureBatches(); });
}

InputOutputMeters::~InputOutputMeters()
{
    finish();
}

void InputOutputMeters::add (const float* input, const float* output, int frames)
{
    auto* batch = &batches[submitted % batchCount];
    // Capacity is at least largestBlock, so a block that overflows the current batch always fits
    // in a fresh one. For example, with 8192 frames of capacity and 1000 already held, a
    // 7500-frame block submits the batch first.
    if (batch->frames + frames > capacity)
    {
        submit();
        batch = &batches[submitted % batchCount];
    }
    const auto offset = (size_t) batch->frames * (size_t) channels, count = (size_t) frames * (size_t) channels;
    std::copy_n (input, count, batch->input.data() + offset);
    std::copy_n (output, count, batch->output.data() + offset);
    batch->frames += frames;
}

void InputOutputMeters::submit()
{
    std::unique_lock<std::mutex> guard (lock);
    ++submitted;
    changed.notify_all();
    // The next batch to fill must have been measured already.
    changed.wait (guard, [this] { return submitted - measured < batchCount; });
    // This is reached only once the slot's earlier contents are measured. With submitted at 4 and
    // measured at 0, the wait holds until measured reaches 1, which frees slot 0.
    batches[submitted % batchCount].frames = 0;
}

bool InputOutputMeters::finish()
{
    if (! worker.joinable())
        return ! failed.load();
    if (batches[submitted % batchCount].frames > 0)
        submit();
    {
        const std::lock_guard<std::mutex> guard (lock);
        finishing = true;
        changed.notify_all();
    }
    worker.join();
    return ! failed.load();
}

void InputOutputMeters::measureBatches()
{
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        changed.wait (guard, [this] { return measured < submitted || finishing; });
        // The worker returns only when nothing is pending, so every submitted batch is measured
        // before the join in finish returns.
        if (measured == submitted)
            return;

        auto& batch = batches[measured % batchCount];
        // The lock is released while measuring, because the caller only writes the slot at
        // submitted. The wait in submit keeps that slot outside the range being read here.
        guard.unlock();
        inputMeter.add (batch.input.data(), (size_t) batch.frames);
        outputMeter.add (batch.output.data(), (size_t) batch.frames);
        if (outputHandler && ! failed.load() && ! outputHandler (batch.input.data(), batch.output.data(), batch.frames))
            failed = true;
        guard.lock();
        ++measured;
        changed.notify_all();
    }
}
} // namespace quellion::render
