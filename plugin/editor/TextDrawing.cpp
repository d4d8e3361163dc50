/*
 * Draws panel text and, while an observer is set, lays the same text out again to see what the
 * drawing kept. The observer lives in one function-local static shared by both drawing calls and
 * the setter.
 */
#include "TextDrawing.h"

namespace quellion::editor
{
namespace
{
std::function<void (const ShortenedText&)>& observer()
{
    // Starts empty, so without a setter call neither drawing call does the second layout.
    static std::function<void (const ShortenedText&)> callback;
    return callback;
}

// Rebuilds the kept text from its glyph characters, in order.
juce::String shownText (juce::GlyphArrangement& arrangement)
{
    juce::String shown;

    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
        shown << juce::String::charToString (arrangement.getGlyph (i).getCharacter());

    return shown;
}

juce::String withoutWhitespace (const juce::String& s)
{
    return s.removeCharacters (" \t\r\n");
}

void report (const juce::Graphics& g, const juce::String& text, juce::GlyphArrangement& arrangement,
             juce::Rectangle<int> area)
{
    const auto shown = shownText (arrangement);

    // Whitespace is removed from both sides so that a block wrapped at its spaces is not reported.
    // For example, "Auto Gain" split over two lines still compares as "AutoGain".
    if (withoutWhitespace (shown) != withoutWhitespace (text))
        observer() ({ text, shown, area, g.getCurrentFont().getHeight() });
}
} // namespace

void drawTextLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    g.drawText (text, area, justification, true);

    if (observer() != nullptr && text.isNotEmpty() && ! area.isEmpty())
    {
        juce::GlyphArrangement arrangement;
        // Laid out at the origin with only the area's width, cutting with an ellipsis as the
        // `drawText` call does.
        arrangement.addCurtailedLineOfText (g.getCurrentFont(), text, 0.0f, 0.0f, (float) area.getWidth(), true);
        report (g, text, arrangement, area);
    }
}

void drawTextBlock (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                    int maximumLines)
{
    g.drawFittedText (text, area, justification, maximumLines, 0.0f);

    if (observer() != nullptr && text.isNotEmpty() && ! area.isEmpty())
    {
        juce::GlyphArrangement arrangement;
        // Uses the same area, lines and minimum scale as the `drawFittedText` call above.
        arrangement.addFittedText (g.getCurrentFont(), text, (float) area.getX(), (float) area.getY(),
                                   (float) area.getWidth(), (float) area.getHeight(), justification, maximumLines, 0.0f);
        report (g, text, arrangement, area);
    }
}

void setShortenedTextObserver (std::function<void (const ShortenedText&)> callback)
{
    // An empty function turns the checking off again.
    observer() = std::move (callback);
}
} // namespace quellion::editor
