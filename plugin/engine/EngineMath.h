#pragma once

// Small helpers the engine's source files share. Internal to the engine.

#include "EngineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quellion::engine
{
inline float limit01 (float x) noexcept
{
    return x < 0.0f ? 0.0f : std::min (x, 1.0f);
}

inline float limitTo (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : std::min (x, hi);
}

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

template <typename T>
bool sameBits (T a, T b) noexcept
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** A design frequency at or above Nyquist has no stable biquad; such designs are moved to 0.49
    of the sample rate. Designs below Nyquist are left exactly as they are. */
inline double safeDesignFrequency (double frequency, double sampleRate) noexcept
{
    constexpr double nyquistSafeRatio = 0.49;
    return frequency >= 0.5 * sampleRate ? nyquistSafeRatio * sampleRate : frequency;
}

/** The cached value for this input, computed afresh only when the input's bits changed. */
template <typename Compute>
float remember (EngineState::CachedValue& cache, float input, Compute&& compute)
{
    if (! cache.valid || ! sameBits (cache.input, input))
    {
        cache.value = compute (input);
        cache.input = input;
        cache.valid = true;
    }

    return cache.value;
}

/** The sample loops work through a block in stretches of this many frames, with per-frame values
    (gain ramps, the analysis input) computed for a whole stretch first. */
inline constexpr int framesPerStretch = 256;

/** The smoother's next `count` values, one per frame; its steady value when it is not ramping. */
inline void fillRamp (LinearSmoother& smoother, float* ramp, int count) noexcept
{
    if (smoother.isSmoothing())
        for (int i = 0; i < count; ++i)
            ramp[i] = smoother.getNextValue();
    else
        std::fill (ramp, ramp + count, smoother.getTargetValue());
}
} // namespace quellion::engine
