#pragma once

#include "ImageDrawing.h"

namespace quellion::editor
{
// The back of the device: a full-window information panel with the logos, the description, the
// maker's website, model and version, a location line and the brand mark. `bounds` is the
// editor's bounds.
void drawPenpotBackplateInfo (juce::Graphics&, juce::Rectangle<int> bounds, const juce::Image& makerLogo,
                              const juce::Image& productLogo, const juce::Image& brandMark);

// The same, with the logos drawn through `imageDrawer` (for the cached picture).
void drawPenpotBackplateInfo (juce::Graphics&, juce::Rectangle<int> bounds, const juce::Image& makerLogo,
                              const juce::Image& productLogo, const juce::Image& brandMark,
                              const ImageDrawer& imageDrawer);
} // namespace quellion::editor
