#pragma once

#include <functional>

/** Exact comparison of floating-point values, for the places where exactness is the point: a
    cache key, a value that was set to exactly this one, a step that needs a real zero. Written
    out so that the compiler's warning about == on floating point keeps finding the accidental
    ones. */
template <typename Value>
constexpr bool exactlyEqual (Value a, Value b) noexcept
{
    return std::equal_to<Value>() (a, b);
}
