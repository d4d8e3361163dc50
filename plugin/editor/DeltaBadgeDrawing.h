#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
// The sign that only the difference is heard: "DELTA" on a yellow plate inside the dial, under
// its value, where the eye already is. Drawn over everything but the guide overlay. The fallback
// panel, whose controls draw themselves, shows it in its output box instead.
void drawDeltaBadge (juce::Graphics&, juce::Rectangle<int> bounds);
} // namespace quellion::editor
