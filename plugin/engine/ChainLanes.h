#pragma once

// The two channels' dynamic filter chains as three vectors of four lanes, the form the filter
// pass runs them in. Chain positions 0 and 1 share the first vector (left and right of position
// 0 in lanes 0 and 1, of position 1 in lanes 2 and 3), positions 2 and 3 the second, position 4
// the third, whose lanes 2 and 3 stay zero. The coefficients and the running state live here
// and nowhere else.

#include <cstddef>

namespace quellion::lanes
{
struct ChainLanes
{
    static constexpr std::size_t vectors = 3;

    // coefficients[vector][coefficient][lane]: the five of each filter, as its design gives them.
    alignas (16) float coefficients[vectors][5][4] {};

    // The state of each filter's transposed direct form II.
    alignas (16) float v1[vectors][4] {};
    alignas (16) float v2[vectors][4] {};

    static constexpr std::size_t vectorOf (std::size_t position) noexcept { return position / 2; }
    static constexpr std::size_t laneOf (std::size_t position, std::size_t channel) noexcept { return (position % 2) * 2 + channel; }
};
} // namespace quellion::lanes
