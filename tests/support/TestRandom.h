#pragma once

// Seeded randomness for test material whose sequence is defined here, not by the standard
// library: <random>'s distributions are left to each implementation (libstdc++, libc++ and
// MSVC's draw different numbers from the same engine and seed), so material made with them
// would differ between the GCC, clang/libc++ and Apple builds.

#include <cstdint>
#include <type_traits>

namespace quellion::test
{
class TestRandom
{
public:
    explicit TestRandom (std::uint64_t seed) noexcept : state (seed) {}

    /** The next 64 random bits (splitmix64). */
    std::uint64_t next() noexcept
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** Uniform in [-1, 1), in steps of 2^-23: every value is exact in a float. */
    float bipolar() noexcept
    {
        return static_cast<float> (next() >> 40) * (2.0f / 16777216.0f) - 1.0f;
    }

    /** Uniform in [low, high], both included. The modulo's bias is below 2^-50 for the small
        ranges tests draw from. */
    template <typename Int>
    Int between (Int low, Int high) noexcept
    {
        static_assert (std::is_integral_v<Int>);
        const auto span = static_cast<std::uint64_t> (high) - static_cast<std::uint64_t> (low) + 1u;
        const auto offset = span == 0 ? next() : next() % span;
        return static_cast<Int> (static_cast<std::uint64_t> (low) + offset);
    }

private:
    std::uint64_t state;
};
} // namespace quellion::test
