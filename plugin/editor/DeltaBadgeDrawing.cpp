/*
 * Draws the delta badge: a yellow rounded plate at the panel's deltaBadge design rectangle, a thin
 * dark outline and a bold centred label, with corner radius and font height scaled by the uniform
 * scale.
 */
#include "DeltaBadgeDrawing.h"

#include "EditorGeometry.h"
#include "FontCompat.h"
#include "TextDrawing.h"

namespace quellion::editor
{
void drawDeltaBadge (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto plate = designRect (bounds, panel::deltaBadge);
    const auto s = uniformScale (bounds);

    g.setColour (colourYellow.withAlpha (0.94f));
    g.fillRoundedRectangle (plate, 6.0f * s);
    g.setColour (panelDark.withAlpha (0.6f));
    // Inset by half a pixel so the one-pixel outline falls inside the plate.
    g.drawRoundedRectangle (plate.reduced (0.5f), 6.0f * s, 1.0f);

    g.setColour (panelDark);
    g.setFont (juce::Font (fontcompat::withStyle (20.0f * s, juce::Font::bold)));
    drawTextLine (g, "DELTA", plate.toNearestInt(), juce::Justification::centred);
}
} // namespace quellion::editor
