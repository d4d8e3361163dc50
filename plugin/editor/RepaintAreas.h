#pragma once

#include "PanelState.h"

#include <optional>

namespace quellion::editor
{
// What of the editor the 30 Hz timer has drawn again, given the frame it last asked for and the
// new one: all of it when the still picture changed (a button, the backplate, guide mode), while
// the guide overlay is up (its points pulse) and for the fallback panel; otherwise the areas of
// the moving parts whose values changed, and nothing at all when nothing did.
juce::RectangleList<int> areasToRepaint (const std::optional<PanelState>& last, const PanelState& now,
                                         juce::Rectangle<int> bounds, bool fallbackPanel);
} // namespace quellion::editor
