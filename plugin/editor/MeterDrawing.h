#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
// One meter of the main panel: two thin bars with "L" and "R" captions at fixed places of the
// design canvas (the scale and frame are part of the faceplate). `area` is the editor's bounds.
void drawPenpotStereoMeter (juce::Graphics&, juce::Rectangle<int> area, float left, float right, bool isOutput);

// One meter of the fallback panel: caption, value text, channel captions, a printed dB scale and
// two columns of fourteen slanted segments. `area` is the bar area; the scale goes on the side
// away from the middle of an editor `editorWidth` pixels wide.
void drawMeter (juce::Graphics&, juce::Rectangle<int> area, float left, float right,
                const juce::String& caption, const juce::String& valueText, int editorWidth);
} // namespace quellion::editor
