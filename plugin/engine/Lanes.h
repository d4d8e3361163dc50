#pragma once

// Float vectors for the engine's sample loops, on xsimd: four lanes of SSE2 on x86-64 (the
// baseline every x86-64 processor has) and of NEON on arm64; eight lanes of AVX for the analysis
// bands where the processor has it (AnalysisLanes.h). Each lane runs one independent filter (an
// analysis band, or one channel of a chain stage), with exactly the arithmetic of the
// framework's own scalar filter step (juce::IIRFilter::processSingleSampleRaw): the same
// operations in the same order, nothing fused, so every lane gives the scalar code's result bit
// for bit.
//
// This header includes nothing of the framework: AnalysisLanesAvx.cpp, built for AVX, includes
// it too, and must not instantiate code that the rest of the program shares.

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace quellion::lanes
{
#if XSIMD_WITH_SSE2
using Arch = xsimd::sse2;
#elif XSIMD_WITH_NEON64
using Arch = xsimd::neon64;
#else
 #error "The engine's sample loops need SSE2 (x86-64) or NEON (arm64)"
#endif

using Float4 = xsimd::batch<float, Arch>;

static_assert (Float4::size == 4, "the engine's lanes are four wide");

/** std::max (a, b) lane by lane, including its answer when one side is NaN: (a < b) ? b : a. */
template <class F>
F stdMax (const F& a, const F& b) noexcept
{
   #if XSIMD_WITH_SSE2
    // SSE's and AVX's max give their second operand when the two are unordered or equal: the
    // same choice.
    return xsimd::max (b, a);
   #else
    return xsimd::select (a < b, b, a);
   #endif
}

/** std::min (a, b) lane by lane: (b < a) ? b : a. */
template <class F>
F stdMin (const F& a, const F& b) noexcept
{
   #if XSIMD_WITH_SSE2
    return xsimd::min (b, a);
   #else
    return xsimd::select (b < a, b, a);
   #endif
}

/** x where the mask is set, 0 elsewhere. */
template <class F, class Mask>
F keepWhere (const Mask& mask, const F& x) noexcept
{
   #if XSIMD_WITH_SSE2
    // On x86 a comparison's mask is a float register of all-ones and all-zeros lanes: one AND.
    // (Spelt out, since GCC turns an AVX select against zero into a lane-by-lane scalar loop.)
    return F (mask.data) & x;
   #else
    return xsimd::select (mask, x, F (0.0f));
   #endif
}

/** a / b lane by lane, rounded once as the scalar division is. xsimd 8's float division on NEON
    multiplies by a refined reciprocal estimate instead, which can be a unit in the last place off;
    arm64's own vector division is exact. */
template <class F>
F divide (const F& a, const F& b) noexcept
{
   #if XSIMD_WITH_NEON64
    if constexpr (std::is_same_v<typename F::arch_type, xsimd::neon64>)
        return vdivq_f32 (a, b);
    else
   #endif
        return a / b;
}

/** Non-finite lanes become 0, finite ones pass untouched (a NaN fails every comparison). */
template <class F>
F finiteOrZero (const F& x) noexcept
{
    return keepWhere (xsimd::abs (x) <= F (std::numeric_limits<float>::max()), x);
}

/** Coefficients of one biquad per lane, as juce::IIRCoefficients holds them. */
template <class F>
struct BiquadCoefficients
{
    F c0, c1, c2, c3, c4;
};

/** Running state of one biquad per lane. */
template <class F>
struct BiquadState
{
    F v1, v2;
};

/** One step of a biquad in every lane: the transposed direct form II. With snapToZero, as
    JUCE_SNAP_TO_ZERO does on Intel processors, an output that is not beyond 1e-8 either way (NaN
    included) becomes 0; without branches, by keeping only the lanes where |out| > 1e-8. */
template <bool snapToZero, class F>
F stepBiquads (const BiquadCoefficients<F>& c, BiquadState<F>& s, const F& in) noexcept
{
    auto out = c.c0 * in + s.v1;

    if constexpr (snapToZero)
        out = keepWhere (xsimd::abs (out) > F (1.0e-8f), out);

    s.v1 = c.c1 * in - c.c3 * out + s.v2;
    s.v2 = c.c2 * in - c.c4 * out;
    return out;
}

/** One-pole envelope followers, one per lane: envelope = c * envelope + (1 - c) * x, with c the
    attack coefficient while x is above the envelope and the release coefficient otherwise. The
    choice is made per lane without branches: the falling pair, with the bits that turn it into
    the rising pair flipped in where rising. */
template <class F>
struct Envelopes
{
    F release, releaseRest, attackFlip, attackRestFlip;
    F envelope;

    void setCoefficients (const F& attack, const F& releaseCoefficient) noexcept
    {
        const F one (1.0f);
        release = releaseCoefficient;
        releaseRest = one - releaseCoefficient;
        attackFlip = attack ^ releaseCoefficient;
        attackRestFlip = (one - attack) ^ releaseRest;
    }

    void step (const F& x) noexcept
    {
        const auto rising = x > envelope;
        const auto c = release ^ keepWhere (rising, attackFlip);
        const auto rest = releaseRest ^ keepWhere (rising, attackRestFlip);
        envelope = c * envelope + rest * x;
    }
};

using BiquadCoefficients4 = BiquadCoefficients<Float4>;
using BiquadState4 = BiquadState<Float4>;

using Double2 = xsimd::batch<double, Arch>;

// Pairs of lanes moved as one 64-bit value. xsimd 10 changed bitwise_cast to take the element
// type instead of the batch type.
#if XSIMD_VERSION_MAJOR >= 10
inline Double2 asPairs (const Float4& x) noexcept { return xsimd::bitwise_cast<double> (x); }
inline Float4 asLanes (const Double2& x) noexcept { return xsimd::bitwise_cast<float> (x); }
#else
inline Double2 asPairs (const Float4& x) noexcept { return xsimd::bitwise_cast<Double2> (x); }
inline Float4 asLanes (const Double2& x) noexcept { return xsimd::bitwise_cast<Float4> (x); }
#endif

/** Lanes 2 and 3 moved down to lanes 0 and 1 (and kept in 2 and 3). */
inline Float4 upperPair (const Float4& x) noexcept { return asLanes (xsimd::zip_hi (asPairs (x), asPairs (x))); }

/** Lanes 0 and 1 of a, then lanes 0 and 1 of b. */
inline Float4 lowerPairs (const Float4& a, const Float4& b) noexcept { return asLanes (xsimd::zip_lo (asPairs (a), asPairs (b))); }

/** a and b in lanes 0 and 1, zero in lanes 2 and 3; built in registers, since a vector load of
    values just stored one by one waits for the stores to reach the cache. */
inline Float4 pairLanes (float a, float b) noexcept
{
    return lowerPairs (xsimd::zip_lo (Float4 (a), Float4 (b)), Float4 (0.0f));
}

/** The largest of the four lanes, compared as std::max compares. */
inline float largestLane (const Float4& x) noexcept
{
    alignas (16) float lane[4];
    x.store_aligned (lane);
    return std::max (std::max (lane[0], lane[1]), std::max (lane[2], lane[3]));
}
} // namespace quellion::lanes
