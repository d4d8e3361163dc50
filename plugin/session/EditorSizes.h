#pragma once

// The sizes the editor offers, as scales of its 288 x 615 panel.

#include <array>
#include <cmath>

namespace quellion::session
{
inline constexpr std::array<float, 5> editorScales { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

/** The offered scale nearest to this one; 1 for anything not a positive finite number. */
inline float nearestEditorScale (float scale) noexcept
{
    if (! (std::isfinite (scale) && scale > 0.0f))
        return 1.0f;

    auto nearest = editorScales[0];

    for (const auto offered : editorScales)
        if (std::abs (offered - scale) < std::abs (nearest - scale))
            nearest = offered;

    return nearest;
}
} // namespace quellion::session
