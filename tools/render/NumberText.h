#pragma once

// Numbers as text for the files and the console, independent of any locale: the CSV trace and
// the summary must read the same on every machine, and parse back to the same floats.

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

/** The whole of text as a finite number, or nothing. A leading '+' is allowed ("+6"). */
template <typename Number>
std::optional<Number> parseNumber (std::string_view text)
{
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix (1);

    Number value {};
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || text.empty())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<Number>)
        if (! std::isfinite (value))
            return std::nullopt;
    return value;
}
} // namespace quellion::render
