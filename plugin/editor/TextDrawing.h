#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace quellion::editor
{
// Every text of the panel goes through these two, so that a developer tool can list the texts
// that do not fit their boxes and are shortened. A line that is too wide is cut short; a block
// is wrapped onto up to `maximumLines` lines and squeezed horizontally, down to the framework's
// default minimum scale, before anything is cut.
void drawTextLine (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Justification);

void drawTextBlock (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Justification,
                    int maximumLines);

struct ShortenedText
{
    juce::String text;           // what was asked for
    juce::String shown;          // what the layout kept (an ellipsis shows as "...")
    juce::Rectangle<int> area;
    float fontHeight;
};

// Called for every text that had to be shortened or squeezed out of its box, while set. For tools
// and tests only; the editor leaves it unset.
void setShortenedTextObserver (std::function<void (const ShortenedText&)>);
} // namespace quellion::editor
