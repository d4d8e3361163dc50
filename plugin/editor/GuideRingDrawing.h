#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
// The recommended range as drawn: never thinner than 0.03, with yellow and red always showing.
struct GuideRange
{
    float lowEdge, highEdge;
};

GuideRange shapeGuideRange (float low, float high);

// The three-coloured ring of the main panel, around the dial; `bounds` is the editor's bounds.
void drawPenpotFocusGuideRing (juce::Graphics&, juce::Rectangle<int> bounds, float low, float high, float amount);

// The fallback panel's ring around the focus slider.
void drawFallbackFocusGuideRing (juce::Graphics&, juce::Rectangle<int> sliderBounds, float low, float high, float amount);

// The fixed three-colour ring that explains the colours in the fallback panel.
void drawFocusGuideLegend (juce::Graphics&, juce::Rectangle<int> area);

// The round "G" button at the lower left; `bounds` is the editor's bounds.
void drawGuideModeButton (juce::Graphics&, juce::Rectangle<int> bounds, bool lit);
} // namespace quellion::editor
