#pragma once

#include "../FontCompat.h"

#include <array>

namespace quellion::editor
{
// One explained control of guide mode: the callout's heading and sentence, the point's position
// and the callout card, both in design units.
struct GuideOverlayPoint
{
    juce::String title;
    juce::String text;
    juce::Point<float> anchor;
    juce::Rectangle<float> callout;
};

std::array<GuideOverlayPoint, 8> getGuideOverlayPoints();

// Montserrat from the embedded fonts (typefaces made once per process); JUCE's default face,
// bold for semi-bold, if a face cannot be loaded.
fontcompat::FontSpec guideOverlayFont (float height, bool semiBold);
} // namespace quellion::editor
