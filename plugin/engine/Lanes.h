#pragma once

// Four-lane float vectors for the engine's sample loops, on xsimd: SSE2 on x86-64 (the baseline
// every x86-64 processor has) and NEON on arm64. Each lane runs one independent filter (an
// analysis band, or one channel of a chain stage), with exactly the arithmetic of the scalar
// step in Biquad.h: the same operations in the same order, nothing fused, so every lane gives
// the scalar code's result bit for bit.

#include <juce_audio_basics/juce_audio_basics.h>
#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <limits>

namespace quellion::lanes
{
#if XSIMD_WITH_SSE2
using Arch = xsimd::sse2;
#elif XSIMD_WITH_NEON64
using Arch = xsimd::neon64;
#elif XSIMD_WITH_NEON
using Arch = xsimd::neon;
#else
 #error "The engine's sample loops need SSE2 (x86-64) or NEON (arm)"
#endif

using Float4 = xsimd::batch<float, Arch>;
using Mask4 = xsimd::batch_bool<float, Arch>;

static_assert (Float4::size == 4, "the engine's lanes are four wide");

/** std::max (a, b) lane by lane, including its answer when one side is NaN: (a < b) ? b : a. */
inline Float4 stdMax (const Float4& a, const Float4& b) noexcept
{
   #if XSIMD_WITH_SSE2
    // SSE's max gives its second operand when the two are unordered or equal: the same choice.
    return xsimd::max (b, a);
   #else
    return xsimd::select (a < b, b, a);
   #endif
}

/** std::min (a, b) lane by lane: (b < a) ? b : a. */
inline Float4 stdMin (const Float4& a, const Float4& b) noexcept
{
   #if XSIMD_WITH_SSE2
    return xsimd::min (b, a);
   #else
    return xsimd::select (b < a, b, a);
   #endif
}

/** Non-finite lanes become 0, finite ones pass untouched (a NaN fails every comparison). */
inline Float4 finiteOrZero (const Float4& x) noexcept
{
    return xsimd::select (xsimd::abs (x) <= Float4 (std::numeric_limits<float>::max()), x, Float4 (0.0f));
}

/** Four lanes from four values, first lane first. */
inline Float4 makeLanes (float a, float b, float c = 0.0f, float d = 0.0f) noexcept
{
    alignas (16) const float lane[4] { a, b, c, d };
    return Float4::load_aligned (lane);
}

using Double2 = xsimd::batch<double, Arch>;

inline Double2 asPairs (const Float4& x) noexcept { return xsimd::bitwise_cast<Double2> (x); }
inline Float4 asLanes (const Double2& x) noexcept { return xsimd::bitwise_cast<Float4> (x); }

/** Lanes 2 and 3 moved down to lanes 0 and 1 (and kept in 2 and 3). */
inline Float4 upperPair (const Float4& x) noexcept { return asLanes (xsimd::zip_hi (asPairs (x), asPairs (x))); }

/** Lanes 0 and 1 of a, then lanes 0 and 1 of b. */
inline Float4 lowerPairs (const Float4& a, const Float4& b) noexcept { return asLanes (xsimd::zip_lo (asPairs (a), asPairs (b))); }

/** The largest of the four lanes, compared as std::max compares. */
inline float largestLane (const Float4& x) noexcept
{
    alignas (16) float lane[4];
    x.store_aligned (lane);
    return std::max (std::max (lane[0], lane[1]), std::max (lane[2], lane[3]));
}

/** Coefficients of four biquads, one per lane, as Biquad holds them. */
struct BiquadCoefficients4
{
    Float4 c0, c1, c2, c3, c4;
};

/** Running state of four biquads, one per lane. */
struct BiquadState4
{
    Float4 v1, v2;
};

/** One step of four biquads: Biquad::processSingleSampleRaw in every lane. */
inline Float4 stepBiquads (const BiquadCoefficients4& c, BiquadState4& s, const Float4& in) noexcept
{
    auto out = c.c0 * in + s.v1;

   #if JUCE_INTEL
    // JUCE_SNAP_TO_ZERO, branch-free: anything that is not beyond 1e-8 either way (NaN included)
    // becomes 0, the same as keeping only the lanes where |out| > 1e-8.
    out = xsimd::select (xsimd::abs (out) > Float4 (1.0e-8f), out, Float4 (0.0f));
   #endif

    s.v1 = c.c1 * in - c.c3 * out + s.v2;
    s.v2 = c.c2 * in - c.c4 * out;
    return out;
}
/** Four one-pole envelope followers: envelope = c * envelope + (1 - c) * x, with c the attack
    coefficient while x is above the envelope and the release coefficient otherwise. The choice
    is made per lane without branches: the falling pair, with the bits that turn it into the
    rising pair flipped in where rising. */
struct Envelopes4
{
    Float4 release, releaseRest, attackFlip, attackRestFlip;
    Float4 envelope;

    void setCoefficients (const Float4& attack, const Float4& releaseCoefficient) noexcept
    {
        const Float4 one (1.0f);
        release = releaseCoefficient;
        releaseRest = one - releaseCoefficient;
        attackFlip = attack ^ releaseCoefficient;
        attackRestFlip = (one - attack) ^ releaseRest;
    }

    void step (const Float4& x) noexcept
    {
        const Float4 zero (0.0f);
        const auto rising = x > envelope;
        const auto c = release ^ xsimd::select (rising, attackFlip, zero);
        const auto rest = releaseRest ^ xsimd::select (rising, attackRestFlip, zero);
        envelope = c * envelope + rest * x;
    }
};
} // namespace quellion::lanes
