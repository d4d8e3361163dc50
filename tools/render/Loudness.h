#pragma once

// Integrated loudness (EBU R128) and true peak of a stream of interleaved frames, via libebur128.

#include <ebur128.h>

#include <cstddef>

namespace quellion::render
{
class LoudnessMeter
{
public:
    LoudnessMeter (int channels, double sampleRate);
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    /** False where the library cannot measure this rate or layout; the figures are then NaN. */
    bool isAvailable() const noexcept { return state != nullptr; }

    void add (const float* interleaved, std::size_t frames);

    /** LUFS; minus infinity for material that never rises above the gate (silence). */
    double integratedLufs() const;

    /** The highest true peak over all channels, in dBTP. */
    double truePeakDb() const;

private:
    ebur128_state* state = nullptr;
    int channels = 0;
};
} // namespace quellion::render
