#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
// The guide mode overlay: dimming, title card, eight pulsing points, the hovered point's callout
// card and line, and the lit "G" button on top. `pulseClockMs` drives the points' breathing.
void drawGuideOverlay (juce::Graphics&, juce::Rectangle<int> bounds, float guideOverlayAlpha, bool guideModeOpen,
                       int hoveredGuidePoint, double pulseClockMs);

// The overlay's fade and its ease-in while opening.
float guideOverlayAmount (float guideOverlayAlpha, bool guideModeOpen);
} // namespace quellion::editor
