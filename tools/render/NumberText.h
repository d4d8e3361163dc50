#pragma once

// Numbers as text for the files and the console, independent of any locale: the CSV trace and
// the summary must read the same on every machine, and parse back to the same floats.

#include "ExactlyEqual.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace quellion::render
{
/** The shortest text that parses back to exactly this float ("0.1", "-3.25", "inf", "nan"). */
inline std::string shortestText (float value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return { text, result.ptr };
}

/** The shortest text that parses back to exactly this double; non-finite values as above. */
inline std::string shortestText (double value)
{
    char text[48];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    return { text, result.ptr };
}

/** The value with a fixed number of decimals ("12.50"); non-finite values as "inf", "-inf", "nan". */
inline std::string fixedText (double value, int decimals)
{
    char text[64];
    const auto result = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return std::signbit (value) ? "-huge" : "huge";
    return { text, result.ptr };
}

namespace detail
{
/** Digits with at most one point and at least one digit, then an optional exponent: nothing a
    reader might take differently (no spaces, hex, "inf" or "nan"). */
inline bool isPlainDecimal (std::string_view text)
{
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    const auto isDigit = [&text] (size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    size_t digits = 0;
    for (; isDigit (i); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; isDigit (i); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (! isDigit (i))
            return false;
        while (isDigit (i))
            ++i;
    }
    return i == text.size();
}

/** Plain decimal text (see above) as the nearest float or double. Standard libraries differ in
    floating-point from_chars (libc++ before 17, as on Apple's toolchain, has none), so this reads
    through a stream in the classic locale, which every library implements with the C library's
    correctly rounded conversion. */
template <typename Float>
std::optional<Float> parseDecimal (std::string_view text)
{
    if (! isPlainDecimal (text))
        return std::nullopt;
    std::istringstream stream { std::string (text) };
    stream.imbue (std::locale::classic());
    Float value {};
    stream >> value;
    // Too large fails in every library. Below the normal range libc++ fails and libstdc++ does
    // not: a subnormal result counts, one that rounds away to zero does not (as from_chars has it).
    const auto tiny = std::isfinite (value) && std::abs (value) <= std::numeric_limits<Float>::min();
    if ((stream.fail() && ! tiny) || ! stream.eof() || ! std::isfinite (value))
        return std::nullopt;
    const auto mantissa = text.substr (0, text.find_first_of ("eE"));
    if (exactlyEqual (value, Float (0)) && mantissa.find_first_of ("123456789") != std::string_view::npos)
        return std::nullopt;
    return value;
}
} // namespace detail

/** The whole of text as a finite number, or nothing. A leading '+' is allowed ("+6"). */
template <typename Number>
std::optional<Number> parseNumber (std::string_view text)
{
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix (1);

    if constexpr (std::is_floating_point_v<Number>)
    {
        return detail::parseDecimal<Number> (text);
    }
    else
    {
        Number value {};
        const auto* end = text.data() + text.size();
        const auto result = std::from_chars (text.data(), end, value);
        if (result.ec != std::errc() || result.ptr != end || text.empty())
            return std::nullopt;
        return value;
    }
}
} // namespace quellion::render
