#pragma once

// The engine's band layout, written once: the six analysis bands and the five dynamic peak
// bands. The processor designs its filters from these tables, and the offline renderer names its
// columns and orders its summaries and plots by them.

#include <array>
#include <cstddef>

namespace quellion::bands
{
//==============================================================================
// Analysis bands, lowest first: five band-passes and one high-pass.
inline constexpr std::size_t analysisCount = 6;

struct BandPassDesign
{
    double frequency, q;
};

inline constexpr std::array<BandPassDesign, 5> analysisBandPasses { { { 70.0, 0.7 }, { 260.0, 0.7 }, { 900.0, 0.75 },
                                                                      { 2600.0, 0.75 }, { 6000.0, 0.75 } } };
inline constexpr double analysisHighPassFrequency = 8000.0;

//==============================================================================
// Dynamic bands. One index serves the filters, their gains and centre frequencies and every
// per-band array of the engine and the renderer: 0 = 320 Hz, 1 = 2600 Hz, 2 = 4200 Hz,
// 3 = 520 Hz, 4 = 920 Hz. The index order is historical (the cuts and boosts were added in that
// order); `chainOrder` gives the order the filters run in, lowest centre frequency first.
inline constexpr std::size_t dynamicCount = 5;

inline constexpr std::array<float, dynamicCount> baseFrequencies { 320.0f, 2600.0f, 4200.0f, 520.0f, 920.0f };
inline constexpr std::array<float, dynamicCount> lowestFrequencies { 240.0f, 1800.0f, 3000.0f, 360.0f, 720.0f };
inline constexpr std::array<float, dynamicCount> highestFrequencies { 680.0f, 4800.0f, 7200.0f, 760.0f, 1450.0f };
inline constexpr std::array<double, dynamicCount> qualities { 0.65, 0.85, 0.9, 0.78, 0.82 };

/** The band index at each position of a channel's filter chain: 320, 520, 920, 2600, 4200 Hz. */
inline constexpr std::array<std::size_t, dynamicCount> chainOrder { 0, 3, 4, 1, 2 };

/** Band indices from the lowest base frequency to the highest, for tables and plots: the
    chain's own order. */
inline constexpr const auto& lowToHigh = chainOrder;

/** The position in the chain of the band with this index. */
constexpr std::size_t chainPosition (std::size_t band) noexcept
{
    for (std::size_t position = 0; position < dynamicCount; ++position)
        if (chainOrder[position] == band)
            return position;

    return dynamicCount;
}

/** A band's base centre frequency as a whole number of hertz, for names and labels. */
constexpr int baseHertz (std::size_t band) noexcept
{
    return static_cast<int> (baseFrequencies[band]);
}
} // namespace quellion::bands
