#pragma once

/** Host-visible parameter IDs, in the order the host sees them. */
namespace ParamIDs
{
inline constexpr const char* focus = "focus";
inline constexpr const char* mode = "mode";
inline constexpr const char* outputMode = "outputMode";
inline constexpr const char* inputGain = "inputGain";
inline constexpr const char* autoGain = "autoGain";
inline constexpr const char* ecoMode = "ecoMode";
inline constexpr const char* focusGuide = "focusGuide";
inline constexpr const char* focusFollowing = "focusFollowing";
} // namespace ParamIDs
