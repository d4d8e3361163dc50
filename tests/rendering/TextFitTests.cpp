// Every caption, readout and guide text fits its box in every named state and at both display
// scales: text that does not fit is cut short, and a cut-short label is a fault a user sees.

#include "EditorSnapshots.h"
#include "RenderingTestSupport.h"

#include "FontCompat.h"
#include "editor/TextDrawing.h"

namespace quellion::rendering_tests
{
namespace
{
struct Shortened
{
    juce::String state, text, shown;
};

// Draws the real editor in each named state and collects what had to be shortened.
std::vector<Shortened> shortenedTexts()
{
    std::vector<Shortened> found;
    juce::String current;
    setShortenedTextObserver ([&] (const ShortenedText& t) { found.push_back ({ current, t.text, t.shown }); });

    for (const auto& named : snapshots::namedStates())
        for (float scale : { 1.0f, 2.0f })
        {
            current = juce::String (named.name) + "@" + juce::String ((int) scale) + "x";
            auto open = snapshots::openEditor (! named.withoutFaceplate);
            snapshots::applyState (open, named.state);
            snapshots::snapshotEditor (*open.editor, scale);
        }

    setShortenedTextObserver (nullptr);
    return found;
}
} // namespace

TEST (TextFit, OnlyTheFallbackOutputCaptionIsCutShort)
{
    // The fallback panel (shown only when the faceplate cannot be decoded) puts "OUT" in a
    // 24-pixel box at height 15: it loses its last letter there, in both JUCE versions.
    // Everything the finished panel draws fits.
    for (const auto& s : shortenedTexts())
    {
        const bool expected = s.state.startsWith ("fallback@") && s.text == "OUT";
        EXPECT_TRUE (expected) << s.state << ": \"" << s.text << "\" shown as \"" << s.shown << "\"";
    }
}

TEST (TextFit, TheObserverSeesATextThatCannotFit)
{
    // Guards the test above: a box far too small for its text is reported.
    std::vector<juce::String> seen;
    setShortenedTextObserver ([&] (const ShortenedText& t) { seen.push_back (t.shown); });
    drawOn (juce::Colours::black, [] (juce::Graphics& g, juce::Rectangle<int>)
    {
        g.setFont (juce::Font (fontcompat::withStyle (14.0f, juce::Font::plain)));
        drawTextLine (g, "DYNAMIC CLARITY PROCESSOR", { 0, 0, 40, 20 }, juce::Justification::centred);
        drawTextLine (g, "FITS", { 0, 20, 200, 20 }, juce::Justification::centred);
    });
    setShortenedTextObserver (nullptr);

    ASSERT_EQ (seen.size(), 1u);
    EXPECT_NE (seen[0], "DYNAMIC CLARITY PROCESSOR");
}
} // namespace quellion::rendering_tests
