/*
 * Draws the level meters in two styles. drawPenpotStereoMeter lays out the main panel's left and
 * right bars from the panel constants and the area's scale factors: each bar has a cap that turns
 * red near full scale, a gap, and a track filled from the bottom in a colour picked by the level.
 * drawMeter draws the fallback meter with its caption, value text, L and R labels, a dB scale on
 * the side facing away from the editor's centre, and two bars of 14 slanted segments. Levels are
 * clamped to 0..1 before drawing.
 */
#include "MeterDrawing.h"

#include "../FontCompat.h"
#include "EditorGeometry.h"
#include "TextDrawing.h"

namespace quellion::editor
{
namespace
{
const juce::Colour teal { 0xFF0EB0C0 };
const juce::Colour meterGreen { 0xFF3EDD58 };
const juce::Colour orange { 0xFFF8811C };

// Below 0 gives 0 and above 1 gives 1.
float limitLevel (float v) { return v < 0.0f ? 0.0f : juce::jmin (v, 1.0f); }

void setFont (juce::Graphics& g, float height, int style)
{
    g.setFont (juce::Font (fontcompat::withStyle (height, style)));
}

//==============================================================================
juce::Colour stereoBarColour (float v)
{
    // The whole lit bar takes one colour chosen by the level: teal below 0.22, green to 0.58,
    // yellow to 0.78, orange to 0.92, and red above.
    if (v < 0.22f) return teal;
    if (v < 0.58f) return meterGreen;
    if (v < 0.78f) return colourYellow;
    if (v < 0.92f) return orange;
    return colourRed;
}

void drawStereoBar (juce::Graphics& g, juce::Rectangle<int> bar, float v, float s)
{
    const auto colour = stereoBarColour (v);
    // The cap is at least 4 rows and the gap at least 2, each limited so the two never exceed the
    // bar's height; the track takes what is left.
    const int capRows = juce::jmin (bar.getHeight(), juce::jmax (4, juce::roundToInt (panel::meterCapHeight * s)));
    const int gapRows = juce::jmin (bar.getHeight() - capRows, juce::jmax (2, juce::roundToInt (panel::meterCapGap * s)));
    const int trackTop = bar.getY() + capRows + gapRows;
    const int trackHeight = bar.getHeight() - capRows - gapRows;
    const juce::Rectangle<int> track (bar.getX(), trackTop, bar.getWidth(), trackHeight);

    g.setColour (juce::Colours::black.withAlpha (0.84f));
    g.fillRect (track);
    // A faint tint of the level colour over the black track, dropped when the level is at or below
    // 0.02.
    g.setColour (colour.withAlpha (v > 0.02f ? 0.11f : 0.0f));
    g.fillRect (track);

    // The unlit part is at the top, so the bar fills from the bottom: a 200-row track at 0.25
    // leaves 150 unlit and lights 50.
    const int unlit = juce::roundToInt ((float) trackHeight * (1.0f - v));
    g.setColour (colour.withAlpha (0.92f));
    g.fillRect (bar.getX(), trackTop + unlit, bar.getWidth(), juce::jmax (0, trackHeight - unlit));

    // The cap lights red from 0.985 up, otherwise a faint white.
    g.setColour (v >= 0.985f ? colourRed.withAlpha (0.95f) : juce::Colours::white.withAlpha (0.1f));
    g.fillRect (bar.getX(), bar.getY(), bar.getWidth(), capRows);
}

//==============================================================================
juce::Colour segmentColour (int i)
{
    // Segments are counted from the top. 0 to 3 blend from red (i = 0) toward yellow (i = 3 is
    // 0.25 of the way to red); 4 to 10 from yellow (i = 4) to green (i = 9 and 10, where k / 5 is
    // clamped to 0); 11 to 13 are teal.
    const int k = 9 - i;

    if (i <= 3)
        return colourYellow.interpolatedWith (colourRed, (float) (k - 5) * 0.25f);

    if (i <= 10)
        return colourGreen.interpolatedWith (colourYellow, juce::jlimit (0.0f, 1.0f, (float) k / 5.0f));

    return teal;
}

void drawSegmentedBar (juce::Graphics& g, juce::Rectangle<int> bar, float v)
{
    // The 13 gaps of 4 pixels take 52 rows; the rest is shared among the 14 segments, so the
    // column spans 14q + 52 rows, which fits the bar height.
    const int q = (bar.getHeight() - 52) / 14;
    const float segmentHeight = (float) juce::jmax (0, q);
    const int step = q + 4;
    // Segments light from the bottom: a level of 0.5 lights 7, those with i from 7 to 13.
    const int lit = juce::roundToInt (v * 14.0f);
    const float left = (float) bar.getX(), right = (float) bar.getRight();

    for (int i = 0; i < 14; ++i)
    {
        const float top = (float) (bar.getY() + i * step);
        juce::Path segment;
        // Each segment is a slanted quadrilateral: higher on the right than on the left, with its
        // top-left corner pulled in 3 pixels.
        segment.startNewSubPath (left + 3.0f, top);
        segment.lineTo (right, top + 0.45f * segmentHeight);
        segment.lineTo (right, top + segmentHeight);
        segment.lineTo (left, top + 0.55f * segmentHeight);
        segment.closeSubPath();

        g.setColour (segmentColour (i).withAlpha (i >= 14 - lit ? 0.92f : 0.17f));
        g.fillPath (segment);
    }
}
} // namespace

//==============================================================================
void drawPenpotStereoMeter (juce::Graphics& g, juce::Rectangle<int> area, float left, float right, bool isOutput)
{
    const float sx = scaleX (area);
    const float sy = scaleY (area);
    const float s = uniformScale (area);

    // The group is split into two bars with the gap between; the right bar takes any odd pixel.
    // Width 31 with gap 4 gives 13, 4 and 14.
    const int groupWidth = juce::roundToInt (panel::meterGroupWidth * sx);
    const int gapWanted = juce::roundToInt (panel::meterChannelGap * s);
    // The minimums keep the widths from exceeding the group when the scaled gap is large.
    const int leftWidth = juce::jmin (groupWidth, (groupWidth - gapWanted) / 2);
    const int gap = juce::jmin (gapWanted, groupWidth - leftWidth);
    const int rightWidth = groupWidth - leftWidth - gap;
    const int x = juce::roundToInt ((float) area.getX() + sx * (isOutput ? panel::outputMeterX : panel::inputMeterX));

    g.setColour (juce::Colours::white.withAlpha (0.72f));
    // Caption font follows the scale but never goes below 6.
    setFont (g, juce::jmax (12.0f * s, 6.0f), juce::Font::plain);
    const int captionY = juce::roundToInt ((float) area.getY() + panel::meterCaptionTop * sy);
    const int captionHeight = juce::jmax (0, juce::roundToInt (panel::meterCaptionHeight * sy));
    drawTextLine (g, "L", { x, captionY, juce::jmax (0, leftWidth), captionHeight }, juce::Justification::centred);
    drawTextLine (g, "R", { x + leftWidth + gap, captionY, juce::jmax (0, rightWidth), captionHeight }, juce::Justification::centred);

    const int barTop = juce::roundToInt ((float) area.getY() + panel::meterBarTop * sy);
    const int barHeight = juce::roundToInt (panel::meterBarHeight * sy);

    // Saves the context around the bars so their colour changes do not reach the caller.
    juce::Graphics::ScopedSaveState state (g);
    drawStereoBar (g, { x, barTop, leftWidth, barHeight }, limitLevel (left), s);
    drawStereoBar (g, { x + leftWidth + gap, barTop, rightWidth, barHeight }, limitLevel (right), s);
}

void drawMeter (juce::Graphics& g, juce::Rectangle<int> area, float left, float right,
                const juce::String& caption, const juce::String& valueText, int editorWidth)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The caption's box is only as wide as the bars: a caption wider than that ("OUT") is
    // squeezed to fit rather than cut short.
    g.setColour (juce::Colours::white.withAlpha (0.88f));
    setFont (g, 15.0f, juce::Font::bold);
    drawTextBlock (g, caption, { x, y - 66, w, 24 }, juce::Justification::centred, 1);

    g.setColour (colourCyan.withAlpha (0.95f));
    setFont (g, 14.0f, juce::Font::plain);
    drawTextLine (g, valueText, { x, y - 42, w, 28 }, juce::Justification::centred);

    // The L and R labels split the full width; the bars below use an inset width instead.
    const int half = w / 2;
    g.setColour (juce::Colours::white.withAlpha (0.72f));
    setFont (g, 10.5f, juce::Font::bold);
    drawTextLine (g, "L", { x, y - 24, half, 18 }, juce::Justification::centred);
    drawTextLine (g, "R", { x + half, y - 24, w - half, 18 }, juce::Justification::centred);

    static const char* const scale[] = { "+18", "+12", "+6", "0", "-6", "-12", "-18",
                                         "-24", "-30", "-36", "-42", "-48", "-60", "dB" };
    g.setColour (juce::Colours::white.withAlpha (0.76f));
    setFont (g, 10.0f, juce::Font::plain);
    // The dB scale goes right of a meter whose centre is past the editor's middle and left of one
    // that is not, so it faces outward.
    const int scaleLeft = x + half > editorWidth / 2 ? x + w + 6 : x - 33;

    for (int i = 0; i < 14; ++i)
    {
        // The 14 labels are spread evenly from the top to 10 pixels above the bottom, 13 intervals
        // apart.
        const int ty = (int) ((float) y + (float) i * (float) (h - 10) / 13.0f);
        drawTextLine (g, scale[i], { scaleLeft, ty - 8, 30, 16 }, juce::Justification::centred);
    }

    // Bars are inset 9 pixels on each side.
    const int innerX = x + 9, innerWidth = juce::jmax (0, w - 18), innerHeight = juce::jmax (0, h);
    // Left bar takes half the inner width less 3; up to 6 pixels are skipped between the bars, and
    // the right bar gets the rest.
    const int leftWidth = juce::jlimit (0, innerWidth, innerWidth / 2 - 3);
    const int skipped = juce::jmin (6, innerWidth - leftWidth);
    const int rightWidth = innerWidth - leftWidth - skipped;

    drawSegmentedBar (g, { innerX, y, leftWidth, innerHeight }, limitLevel (left));
    drawSegmentedBar (g, { innerX + leftWidth + skipped, y, rightWidth, innerHeight }, limitLevel (right));
}
} // namespace quellion::editor
