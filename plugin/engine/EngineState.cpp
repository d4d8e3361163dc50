/*
 * Reads the engine's filters and envelopes back out of the lane arrays the sample loops run on,
 * and prepares and clears that state. The getters return scalar copies indexed by band, so
 * changing a returned Biquad or EnvelopeFollower leaves the engine untouched. Dynamic bands are
 * found through the chain order and the ChainLanes layout. The clear functions zero running state
 * only and keep coefficients.
 */
#include "EngineState.h"

#include "ExactlyEqual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quellion::engine
{
Biquad EngineState::analysisFilter (std::size_t band) const noexcept
{
    Biquad filter;

    // A band's coefficients are one column across the five coefficient rows.
    for (std::size_t v = 0; v < 5; ++v)
        filter.coefficients.coefficients[v] = analysis.coefficients[v][band];

    filter.v1 = analysis.v1[band];
    filter.v2 = analysis.v2[band];
    return filter;
}

std::array<Biquad, bands::analysisCount> EngineState::analysisFilters() const noexcept
{
    std::array<Biquad, bands::analysisCount> filters;

    for (std::size_t band = 0; band < filters.size(); ++band)
        filters[band] = analysisFilter (band);

    return filters;
}

Biquad EngineState::dynamicFilter (std::size_t band, std::size_t channel) const noexcept
{
    // Band index to chain position to vector and lane. For example, band 3 (520 Hz) is at position
    // 1, so it is in vector 0 at lane 2 + channel.
    const auto position = bands::chainPosition (band);
    const auto vector = lanes::ChainLanes::vectorOf (position);
    const auto lane = lanes::ChainLanes::laneOf (position, channel);

    Biquad filter;

    for (std::size_t v = 0; v < 5; ++v)
        filter.coefficients.coefficients[v] = chains.coefficients[vector][v][lane];

    filter.v1 = chains.v1[vector][lane];
    filter.v2 = chains.v2[vector][lane];
    return filter;
}

std::array<Biquad, 2 * bands::dynamicCount> EngineState::dynamicFilters() const noexcept
{
    std::array<Biquad, 2 * bands::dynamicCount> filters;

    for (std::size_t band = 0; band < bands::dynamicCount; ++band)
        for (std::size_t channel = 0; channel < 2; ++channel)
            filters[band * 2 + channel] = dynamicFilter (band, channel);

    return filters;
}

std::array<EnvelopeFollower, bands::analysisCount> EngineState::fastEnvelopes() const noexcept
{
    std::array<EnvelopeFollower, bands::analysisCount> followers;

    // Built from the current envelope, the attack and the release, in that order.
    for (std::size_t band = 0; band < followers.size(); ++band)
        followers[band] = { analysis.fast[band], analysis.fastAttack[band], analysis.fastRelease[band] };

    return followers;
}

std::array<EnvelopeFollower, bands::analysisCount> EngineState::slowEnvelopes() const noexcept
{
    std::array<EnvelopeFollower, bands::analysisCount> followers;

    for (std::size_t band = 0; band < followers.size(); ++band)
        followers[band] = { analysis.slow[band], analysis.slowAttack[band], analysis.slowRelease[band] };

    return followers;
}

void EngineState::prepareEnvelopes (double sampleRate) noexcept
{
    // Time constants in seconds: fast attack 1.5 ms, release 35 ms; slow attack 18 ms, release
    // 260 ms. Computed in single precision.
    const auto fs = static_cast<float> (sampleRate);
    // A one-pole coefficient exp(-1 / (tau · fs)). For example, the fast attack at 48 kHz is
    // exp(-1/72) ≈ 0.986.
    const auto coefficient = [fs] (float seconds) { return std::exp (-1.0f / (seconds * fs)); };

    for (std::size_t band = 0; band < bands::analysisCount; ++band)
    {
        // Preparing also restarts both envelopes from zero.
        analysis.fast[band] = 0.0f;
        analysis.fastAttack[band] = coefficient (0.0015f);
        analysis.fastRelease[band] = coefficient (0.035f);
        analysis.slow[band] = 0.0f;
        analysis.slowAttack[band] = coefficient (0.018f);
        analysis.slowRelease[band] = coefficient (0.26f);
    }
}

void EngineState::clearFilterState() noexcept
{
    // The level and transient sums are left as they are.
    std::fill (std::begin (analysis.v1), std::end (analysis.v1), 0.0f);
    std::fill (std::begin (analysis.v2), std::end (analysis.v2), 0.0f);
    std::fill (std::begin (analysis.fast), std::end (analysis.fast), 0.0f);
    std::fill (std::begin (analysis.slow), std::end (analysis.slow), 0.0f);
    clearChainState();
}

void EngineState::clearChainState() noexcept
{
    for (std::size_t vector = 0; vector < lanes::ChainLanes::vectors; ++vector)
    {
        std::fill (std::begin (chains.v1[vector]), std::end (chains.v1[vector]), 0.0f);
        std::fill (std::begin (chains.v2[vector]), std::end (chains.v2[vector]), 0.0f);
    }
}

void EngineState::clearNonFiniteChainState (std::size_t channel) noexcept
{
    for (std::size_t position = 0; position < bands::dynamicCount; ++position)
    {
        // Only this channel's lanes are checked; the other channel keeps its state.
        auto& v1 = chains.v1[lanes::ChainLanes::vectorOf (position)][lanes::ChainLanes::laneOf (position, channel)];
        auto& v2 = chains.v2[lanes::ChainLanes::vectorOf (position)][lanes::ChainLanes::laneOf (position, channel)];

        // If either value is not finite, both are zeroed.
        if (! (std::isfinite (v1) && std::isfinite (v2)))
            v1 = v2 = 0.0f;
    }
}

namespace
{
bool sameSmootherTarget (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return exactlyEqual (a, b);

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace

void setSmootherTarget (LinearSmoother& smoother, float newTarget) noexcept
{
    // A target equal to the current one is not set again, so a ramp in progress is not restarted.
    if (! sameSmootherTarget (newTarget, smoother.getTargetValue()))
        smoother.setTargetValue (newTarget);
}
} // namespace quellion::engine
