/*
 * Runs one block of the analysis bands in vector form: the lane arrays are loaded into one or more
 * local groups, each sample is passed through every group's biquad and two envelopes, and the
 * running state is written back afterwards. The level and transient sums only grow across calls,
 * so the caller must clear them when it wants a fresh total. The input energy is accumulated in
 * double from the left and right pointers, which are separate from the mono analysis input.
 * Coefficients and attack and release values are read but never stored.
 */
#pragma once

// The analysis bands' sample loop, for any vector width that divides eight. Included by the
// translation units that instantiate it: AnalysisLanes.cpp (four lanes) and AnalysisLanesAvx.cpp
// (eight lanes, built for AVX).

#include "AnalysisLanes.h"
#include "Lanes.h"

namespace quellion::lanes
{
template <class F, bool snapToZero>
inline void runAnalysisKernel (AnalysisLanes& lanes, const float* input, const float* left, const float* right, int n,
                               double& inputEnergy) noexcept
{
    constexpr auto width = F::size;
    // Eight lanes split into two groups of four for Float4, or one group for an eight-lane AVX
    // batch.
    constexpr auto groups = static_cast<size_t> (AnalysisLanes::width) / width;

    struct Group
    {
        BiquadCoefficients<F> coefficients;
        BiquadState<F> state;
        Envelopes<F> fast, slow;
        F level, transient;
    };

    // The loop works on these local copies so the state can stay in registers for the whole block;
    // the arrays change only in the store loop at the end.
    Group group[groups];

    for (size_t g = 0; g < groups; ++g)
    {
        const auto load = [offset = g * width] (const float* lane) { return F::load_unaligned (lane + offset); };
        auto& k = group[g];
        k.coefficients = { load (lanes.coefficients[0]), load (lanes.coefficients[1]), load (lanes.coefficients[2]),
                           load (lanes.coefficients[3]), load (lanes.coefficients[4]) };
        k.state = { load (lanes.v1), load (lanes.v2) };
        k.fast.setCoefficients (load (lanes.fastAttack), load (lanes.fastRelease));
        k.fast.envelope = load (lanes.fast);
        k.slow.setCoefficients (load (lanes.slowAttack), load (lanes.slowRelease));
        k.slow.envelope = load (lanes.slow);
        k.level = load (lanes.level);
        k.transient = load (lanes.transient);
    }

    // tiny keeps the transient division finite when the slow envelope is exactly zero, as it is in
    // lanes 6 and 7.
    const F one (1.0f), zero (0.0f), tiny (0.00001f);

    for (int i = 0; i < n; ++i)
    {
        // The energy's additions form a chain of their own, which runs beside the bands' here.
        inputEnergy += static_cast<double> (left[i]) * static_cast<double> (left[i]);

        if (right != nullptr)
            inputEnergy += static_cast<double> (right[i]) * static_cast<double> (right[i]);

        const F a (input[i]);

        for (auto& k : group)
        {
            // The envelopes follow the magnitude of the band filter's output.
            const auto e = xsimd::abs (stepBiquads<snapToZero> (k.coefficients, k.state, a));
            k.fast.step (e);
            k.slow.step (e);

            const auto s = k.slow.envelope;
            k.level += s;
            // Fast envelope excess over the slow one, relative to the slow one, limited to 0..1.
            // For example, fast 0.3 and slow 0.1 give 0.2 / 0.10001 ≈ 2, which is limited to 1;
            // fast below slow gives 0.
            k.transient += stdMin (one, divide (stdMax (zero, k.fast.envelope - s), s + tiny));
        }
    }

    // Only running state and sums go back; coefficients and envelope constants are unchanged, so
    // they are not stored.
    for (size_t g = 0; g < groups; ++g)
    {
        const auto offset = g * width;
        const auto& k = group[g];
        k.state.v1.store_unaligned (lanes.v1 + offset);
        k.state.v2.store_unaligned (lanes.v2 + offset);
        k.fast.envelope.store_unaligned (lanes.fast + offset);
        k.slow.envelope.store_unaligned (lanes.slow + offset);
        k.level.store_unaligned (lanes.level + offset);
        k.transient.store_unaligned (lanes.transient + offset);
    }
}
} // namespace quellion::lanes
