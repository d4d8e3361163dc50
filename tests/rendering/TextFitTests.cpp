// Every caption, readout and guide text fits its box in every named state and at both display
// scales: text that does not fit is cut short, and a cut-short label is a fault a user sees.

#include "EditorSnapshots.h"
#include "RenderingTestSupport.h"

#include "FontCompat.h"
#include "editor/TextDrawing.h"

namespace quellion::test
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

TEST (TextFit, EveryTextFitsInEveryNamedState)
{
    // The fallback panel (shown only when the faceplate cannot be decoded) included: its "OUT"
    // caption is wider than its box and is squeezed to fit.
    for (const auto& s : shortenedTexts())
        ADD_FAILURE() << s.state << ": \"" << s.text << "\" shown as \"" << s.shown << "\"";
}

TEST (TextFit, TheObserverSeesATextThatCannotFit)
{
    // Guards the test above: a text in a box narrower than itself is reported when drawn as a
    // line, and as a block only when squeezing it to the framework's minimum scale is not enough.
    const juce::Font font (fontcompat::withStyle (14.0f, juce::Font::plain));
    const juce::String text ("DYNAMIC CLARITY");
    juce::GlyphArrangement natural;
    natural.addLineOfText (font, text, 0.0f, 0.0f);
    const float width = natural.getBoundingBox (0, -1, true).getWidth();

    struct Case
    {
        float widthFraction;
        bool asBlock, reported;
    };

    const Case cases[] = { { 1.5f, false, false }, { 0.85f, false, true }, { 0.85f, true, false }, { 0.3f, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.widthFraction) + (c.asBlock ? " as a block" : " as a line"));
        const juce::Rectangle<int> box (0, 0, juce::roundToInt (c.widthFraction * width), 20);
        std::vector<juce::String> seen;
        setShortenedTextObserver ([&] (const ShortenedText& t) { seen.push_back (t.shown); });
        drawOn (juce::Colours::black, [&] (juce::Graphics& g, juce::Rectangle<int>)
        {
            g.setFont (font);

            if (c.asBlock)
                drawTextBlock (g, text, box, juce::Justification::centred, 1);
            else
                drawTextLine (g, text, box, juce::Justification::centred);
        });
        setShortenedTextObserver (nullptr);

        ASSERT_EQ (seen.size(), c.reported ? 1u : 0u);

        if (c.reported)
        {
            EXPECT_NE (seen[0], text);
        }
    }
}
} // namespace quellion::test
