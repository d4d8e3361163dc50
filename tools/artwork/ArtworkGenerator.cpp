/*
 * Renders every picture the editor's panel is built from into a PanelArtwork map, plus one
 * composed preview of the panel at work. Each paint function makes a Canvas and builds it up layer
 * by layer: fills, gradients, shadows, glows, grain and spun finishes. Later layers draw over
 * earlier ones, so the order of the steps is the look. Drawing goes through a Painter held in its
 * own block, and that block is closed before the next canvas-wide helper such as dropShadow, glow
 * or addGrain runs. Full-panel layers share one canvas size and scale, so they overlay one another
 * at the same panel coordinates. renderAllImages fills the map, and renderPreview hands it to the
 * editor's PanelPainter with a fixed state.
 */
#include "ArtworkGenerator.h"

#include "PaintKit.h"

#include "PanelSnapshots.h"
#include "editor/PanelLayout.h"

#include <cmath>
#include <functional>

namespace quellion::artwork
{
namespace
{
using juce::Colour;
using juce::Path;
using juce::Point;
using Rect = juce::Rectangle<float>;

namespace panel = editor::panel;
using editor::colourBackdrop;
using editor::colourCyan;
using editor::colourGreen;
using editor::colourRed;
using editor::colourYellow;

// Design canvas and the full-panel layers' resolution.
constexpr int canvasWidth = (int) editor::designWidth, canvasHeight = (int) editor::designHeight;
// Full-panel canvases are twice the design size in pixels and use this scale, so design coordinate
// 100 lands on pixel 200.
constexpr float layerScale = 2.0f;

// The editor draws a design point at the centre of its unit, half a unit right of and below the
// plain coordinates; the ring layer is drawn lower than the others, so its own centre sits higher.
const Point<float> dialCentre = panel::dialCentre.translated (0.5f, 0.5f);
// The ring layer's pivot: the shifted dial centre raised by ringLayerDrop, so the ring drawn round
// it lines up once the layer sits ringLayerDrop lower.
const Point<float> ringLayerCentre = dialCentre.translated (0.0f, -panel::ringLayerDrop);

// One light colour for all printed text, ticks and scale marks; each use sets its own alpha.
const Colour ink { 0xFFE8ECEE };

// Splits a row into count equal columns and returns column index. For example, a row at x 30 and
// 420 wide with count 3 gives columns 140 wide, and index 1 starts at 170. The count must not be
// zero.
juce::Rectangle<float> slice (const Rect& row, int index, int count)
{
    const float w = row.getWidth() / (float) count;
    return { row.getX() + w * (float) index, row.getY(), w, row.getHeight() };
}

// A disc of radius r round c, as an ellipse in the square of side 2r.
Path circle (Point<float> c, float r)
{
    Path p;
    p.addEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    return p;
}

// Both circles go in one path and the fill rule is switched to even-odd, so the inner disc becomes
// a hole. That holds whichever of r0 and r1 is larger.
Path annulus (Point<float> c, float r0, float r1)
{
    Path p = circle (c, r1);
    p.addEllipse (c.x - r0, c.y - r0, 2 * r0, 2 * r0);
    p.setUsingNonZeroWinding (false);
    return p;
}

// A filled rounded rectangle as a path, so it can be filled, stroked or passed as a shape to the
// shadow helpers.
Path roundRect (Rect r, float corner)
{
    Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// Angle 0 points straight up and angles grow clockwise, because screen y grows downward. So 0
// gives (c.x, c.y - r) and 90 degrees gives (c.x + r, c.y). The arcs from addCentredArc below
// measure angles the same way.
Point<float> polar (Point<float> c, float r, float angleRadians)
{
    return { c.x + r * std::sin (angleRadians), c.y - r * std::cos (angleRadians) };
}

// Shorthand so angles can be written in degrees.
float degrees (float d) { return juce::degreesToRadians (d); }

// A linear gradient whose two ends share x, so the colour depends only on y. Above y0 and below y1
// it holds the end colours.
juce::ColourGradient vertical (Colour top, float y0, Colour bottom, float y1)
{
    return juce::ColourGradient (top, 0.0f, y0, bottom, 0.0f, y1, false);
}

// An engraved line: a dark cut with a faint lit lower lip.
void engraveLine (juce::Graphics& g, float x0, float x1, float y)
{
    // A one-unit dark cut centred on y, then a 0.8-unit faint light strip just under it, drawn
    // across x0 to x1.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRect (Rect (x0, y - 0.5f, x1 - x0, 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (Rect (x0, y + 0.5f, x1 - x0, 0.8f));
}

// Printed panel text: ink with a faint shadow so it reads as sitting on the metal.
void printLabel (Canvas& canvas, const juce::String& text, Rect area, const juce::Font& font, Colour colour,
                 juce::Justification justification = juce::Justification::centred)
{
    // The shadow is cast before the ink is filled, so the ink sits on top and the shadow shows
    // only 0.7 units below it.
    const auto path = textPath (text, area, font, justification);
    dropShadow (canvas, path, juce::Colours::black.withAlpha (0.55f), 0.6f, { 0.0f, 0.7f });
    Painter g (canvas);
    g->setColour (colour);
    g->fillPath (path);
}

void sectionTitle (Canvas& canvas, const juce::String& title, const Rect& row, float centreY)
{
    // The title's path is made here only to measure its ink, so the engraved rules can stop 12
    // units short of the letters on each side. The rules start 6 units in from the row's ends.
    // printLabel builds the same path again to draw it.
    const auto font = makeFont (montserratSemiBold(), 13.5f, 0.28f);
    const auto path = textPath (title, { row.getX(), centreY - 8, row.getWidth(), 16 }, font);
    const auto textInk = path.getBounds();
    printLabel (canvas, title, { row.getX(), centreY - 8, row.getWidth(), 16 }, font, ink.withAlpha (0.72f));
    Painter g (canvas);
    engraveLine (*g, row.getX() + 6, textInk.getX() - 12, centreY);
    engraveLine (*g, textInk.getRight() + 12, row.getRight() - 6, centreY);
}

// A screw head from the bottom up: drop shadow, outer rim, a smaller inner face, a hex socket
// turned by angle, then a spun finish over the face. The finish seed adds the screw's y, so screws
// at different heights get different finishes.
void screw (Canvas& canvas, Point<float> c, float angle)
{
    dropShadow (canvas, circle (c, 8.5f), juce::Colours::black.withAlpha (0.8f), 1.2f, { 0, 1.0f });
    {
        Painter g (canvas);
        g->setGradientFill (vertical (Colour (0xFF8A9096), c.y - 8.5f, Colour (0xFF2E3236), c.y + 8.5f));
        g->fillPath (circle (c, 8.5f));
        g->setGradientFill (vertical (Colour (0xFF5C6268), c.y - 7.5f, Colour (0xFF3A3E43), c.y + 7.5f));
        g->fillPath (circle (c, 7.4f));
        // Hex socket.
        Path hex;
        for (int i = 0; i < 6; ++i)
        {
            // Six corners 60 degrees apart on a 3.4-unit radius; the first corner sits at angle,
            // which sets how the socket is turned.
            const auto p = polar (c, 3.4f, angle + degrees (60.0f * (float) i));
            if (i == 0) hex.startNewSubPath (p); else hex.lineTo (p);
        }
        hex.closeSubPath();
        g->setColour (Colour (0xFF0B0C0D));
        g->fillPath (hex);
    }
    addSpunFinish (canvas, c, 0.0f, 7.4f, 0x5c4e3u + (std::uint32_t) (c.y), 3.0f, 6.0f);
}

// ---- Logos ------------------------------------------------------------------------------

Path fitted (Path p, Rect box)
{
    // Scales the path to fit inside box, keeping its proportions and centring it.
    p.applyTransform (p.getTransformToScaleToFit (box, true, juce::Justification::centred));
    return p;
}

// The QUELLION wordmark: silver letters, the Q in the panel's cyan.
void paintProductWordmark (Canvas& canvas, Rect box, bool withShadow)
{
    // The word is laid out once at a large size. The first glyph's outline goes into one path and
    // the rest into another, so the first letter can get its own gradient.
    const auto font = makeFont (spartanBlack(), 100.0f, 0.14f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "QUELLION", 0.0f, 0.0f);
    Path all, first, rest;
    glyphs.createPath (all);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        glyphs.getGlyph (i).createPath (i == 0 ? first : rest);

    // All three paths take the transform computed for the whole word, so the split letters stay
    // exactly where they were in the word.
    const auto transform = all.getTransformToScaleToFit (box, true, juce::Justification::centred);
    all.applyTransform (transform);
    first.applyTransform (transform);
    rest.applyTransform (transform);
    // The fitted word's bounds set both gradients' span and the shadow. The shadow's radius and
    // drop are each 5% of the word's height.
    const auto bounds = all.getBounds();

    if (withShadow)
        dropShadow (canvas, all, juce::Colours::black.withAlpha (0.7f), bounds.getHeight() * 0.05f, { 0, bounds.getHeight() * 0.05f });

    Painter g (canvas);
    g->setGradientFill (vertical (Colour (0xFFF7F9FA), bounds.getY(), Colour (0xFFA9B0B6), bounds.getBottom()));
    g->fillPath (rest);
    g->setGradientFill (vertical (Colour (0xFF9BFFEE), bounds.getY(), Colour (0xFF3FC9B0), bounds.getBottom()));
    g->fillPath (first);
}

void paintMakerWordmark (Canvas& canvas, Rect box, Colour colour)
{
    // The name is laid out left-aligned in a box large enough to hold it, then measured so the
    // mark can be placed by the ink's own height h.
    const auto font = makeFont (montserratSemiBold(), 100.0f, 0.42f);
    auto text = textPath ("KESTRUNE", { 0, 0, 2000, 200 }, font, juce::Justification::left);
    const auto textInk = text.getBounds();
    // A small kite mark ahead of the name.
    const float h = textInk.getHeight();
    Path mark;
    // A diamond whose centre is 1.05 h left of the text's ink: it is h tall and 0.84 h wide, level
    // with the text's middle.
    const Point<float> m { textInk.getX() - h * 1.05f, textInk.getCentreY() };
    mark.startNewSubPath (m.x, m.y - h * 0.5f);
    mark.lineTo (m.x + h * 0.42f, m.y);
    mark.lineTo (m.x, m.y + h * 0.5f);
    mark.lineTo (m.x - h * 0.42f, m.y);
    mark.closeSubPath();
    Path both = text;
    both.addPath (mark);
    // The fit is computed on text and mark together, so scaling keeps their spacing, and then
    // applied to each path so they can be filled in different colours.
    const auto transform = both.getTransformToScaleToFit (box, true, juce::Justification::centred);
    text.applyTransform (transform);
    mark.applyTransform (transform);

    Painter g (canvas);
    g->setColour (colour);
    g->fillPath (text);
    g->setColour (colourCyan);
    g->fillPath (mark);
}

void paintBrandMark (Canvas& canvas, Rect box)
{
    // The word is laid out large, fitted into box, and filled with a gradient spanning its own
    // fitted bounds.
    const auto font = makeFont (spartanBlack(), 100.0f, 0.16f);
    auto text = textPath ("ORBEL", { 0, 0, 2000, 200 }, font, juce::Justification::left);
    text = fitted (text, box);
    const auto bounds = text.getBounds();
    Painter g (canvas);
    g->setGradientFill (vertical (Colour (0xFF6BEA78), bounds.getY(), Colour (0xFF2E9F3B), bounds.getBottom()));
    g->fillPath (text);
}

// ---- Faceplate --------------------------------------------------------------------------

Path platePath() { return roundRect ({ 1, 1, 498, 1068 }, 16.0f); }

// The plate's base metal, shared by the faceplate and the background. The backdrop colour is
// filled first, then the rounded plate, a radial light from the upper left, and grain over the
// whole canvas with the given seed. Last comes a bevel stroked just inside the plate's edge.
void paintPlateBase (Canvas& canvas, std::uint32_t seed)
{
    {
        Painter g (canvas);
        g->fillAll (colourBackdrop);
        g->setGradientFill (vertical (Colour (0xFF34383C), 0, Colour (0xFF1C1E21), (float) canvasHeight));
        g->fillPath (platePath());
        // Broad light from the upper left.
        g->setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.07f), 150, 60,
                                                  juce::Colours::transparentWhite, 150 + 700, 60 + 400, true));
        g->fillPath (platePath());
    }
    addGrain (canvas, { 0, 0, (float) canvasWidth, (float) canvasHeight }, seed, 5.0f, 2.5f, 9.0f);
    Painter g (canvas);
    // Edge bevel: lit along the top, falling into shadow at the bottom.
    juce::ColourGradient bevel (juce::Colours::white.withAlpha (0.26f), 0, 0, juce::Colours::black.withAlpha (0.6f), 0,
                                (float) canvasHeight, false);
    // Extra stops keep the bevel lit only near the top and dark only near the bottom, fading
    // through faint in between.
    bevel.addColour (0.08, juce::Colours::white.withAlpha (0.05f));
    bevel.addColour (0.92, juce::Colours::black.withAlpha (0.25f));
    g->setGradientFill (bevel);
    g->strokePath (roundRect ({ 2.2f, 2.2f, 495.6f, 1065.6f }, 15.0f), juce::PathStrokeType (1.8f));
}

/** A recess cut into the plate: a dark floor, an inner shadow, and a rim that is dark at the top
    and catches the light at the bottom. */
struct Recess
{
    // How one recess looks: the floor's colour, the inner shadow's alpha, blur radius and downward
    // drop, and the rim's dark and light alphas and stroke thickness.
    Colour floor;
    float shadowAlpha, shadowRadius, shadowDrop;
    float rimDarkAlpha, rimLightAlpha, rimThickness;
};

// Fills the floor, casts the inner shadow into it, then strokes the rim. The rim's gradient runs
// from dark at rimTop to light at rimBottom, so the top edge looks shaded and the bottom edge lit.
void sinkRecess (Canvas& canvas, const Path& floorPath, const Path& rimPath, float rimTop, float rimBottom, const Recess& look)
{
    {
        Painter g (canvas);
        g->setColour (look.floor);
        g->fillPath (floorPath);
    }
    innerShadow (canvas, floorPath, juce::Colours::black.withAlpha (look.shadowAlpha), look.shadowRadius, { 0, look.shadowDrop });
    Painter g (canvas);
    g->setGradientFill (vertical (juce::Colours::black.withAlpha (look.rimDarkAlpha), rimTop,
                                  juce::Colours::white.withAlpha (look.rimLightAlpha), rimBottom));
    g->strokePath (rimPath, juce::PathStrokeType (look.rimThickness));
}

void paintDialRecess (Canvas& canvas)
{
    // The chamfer around the recess is in shadow at the top and catches the light at the bottom.
    const float recess = panel::dialRecessRadius;
    // The rim circle is 1.2 units wider than the floor, so its stroke sits on the chamfer just
    // outside the recess.
    sinkRecess (canvas, circle (dialCentre, recess), circle (dialCentre, recess + 1.2f), dialCentre.y - recess, dialCentre.y + recess,
                { Colour (0xFF0C0D0F), 0.9f, 4.0f, 3.0f, 0.65f, 0.16f, 2.2f });
    Painter g (canvas);
    // A faint groove where the guide ring lights up.
    Path track;
    // The groove covers the pointer's whole travel less one degree at each end, measured clockwise
    // from 12 o'clock like polar.
    track.addCentredArc (dialCentre.x, dialCentre.y, panel::guideRingRadius, panel::guideRingRadius, 0.0f,
                         degrees (-panel::pointerTravelDegrees + 1.0f), degrees (panel::pointerTravelDegrees - 1.0f), true);
    g->setColour (juce::Colours::white.withAlpha (0.035f));
    g->strokePath (track, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintReadoutWindow (Canvas& canvas, Rect readout)
{
    // The window is 1.5 units wider and 2.5 taller than the readout on each side; its rim stroke
    // below is wider again, by 2.2 and 3.2.
    const auto window = roundRect (readout.expanded (1.5f, 2.5f), 5.0f);
    {
        Painter g (canvas);
        g->setColour (Colour (0xFF050607));
        g->fillPath (window);
    }
    innerShadow (canvas, window, juce::Colours::black.withAlpha (0.95f), 2.0f, { 0, 1.6f });
    Painter g (canvas);
    // A faint sheen from just above the window down to the readout's middle, over the dark fill
    // and inner shadow.
    g->setGradientFill (vertical (juce::Colours::white.withAlpha (0.05f), readout.getY() - 2,
                                  juce::Colours::transparentWhite, readout.getCentreY()));
    g->fillPath (window);
    g->setGradientFill (vertical (juce::Colours::black.withAlpha (0.5f), readout.getY() - 3,
                                  juce::Colours::white.withAlpha (0.13f), readout.getBottom() + 3));
    g->strokePath (roundRect (readout.expanded (2.2f, 3.2f), 5.6f), juce::PathStrokeType (1.0f));
}

void paintMeterWell (Canvas& canvas, Rect well, bool scaleOnLeft)
{
    // The well's rim is 0.7 units outside its floor. Its gradient runs from one unit above the
    // well to one unit below it.
    sinkRecess (canvas, roundRect (well, 6.0f), roundRect (well.expanded (0.7f), 6.6f), well.getY() - 1, well.getBottom() + 1,
                { Colour (0xFF07080A), 0.95f, 2.5f, 2.0f, 0.55f, 0.13f, 1.0f });

    // dB scale beside the well: 0 at the top of the bar track, -60 at its foot.
    const auto small = makeFont (montserratSemiBold(), 10.0f, 0.0f);
    const float edge = scaleOnLeft ? well.getX() - 2.5f : well.getRight() + 2.5f;
    const float dir = scaleOnLeft ? -1.0f : 1.0f;
    for (int db = 0; db <= 60; db += 6)
    {
        // Maps 0 to 60 dB down linearly from meterScaleTop to meterScaleBottom, so -30 dB sits
        // halfway. The loop makes 11 ticks, six of them major: 0, 12, 24, 36, 48 and 60.
        const float y = panel::meterScaleTop + (panel::meterScaleBottom - panel::meterScaleTop) * (float) db / 60.0f;
        const bool major = db % 12 == 0;
        const float len = major ? 5.0f : 3.0f;
        {
            Painter g (canvas);
            g->setColour (ink.withAlpha (major ? 0.62f : 0.38f));
            // Ticks grow away from the well: on the left side x0 is edge - len, on the right it is
            // edge itself.
            const float x0 = juce::jmin (edge, edge + dir * len);
            g->fillRect (Rect (x0, y - 0.5f, len, 1.0f));
        }
        if (major)
        {
            // Only major ticks get a number, with a minus sign for every value except 0.
            const juce::String text = db == 0 ? "0" : "-" + juce::String (db);
            const Rect box = scaleOnLeft ? Rect (edge - 26.5f, y - 5, 19.5f, 10) : Rect (edge + 7.0f, y - 5, 19.5f, 10);
            printLabel (canvas, text, box, small, ink.withAlpha (0.6f),
                        scaleOnLeft ? juce::Justification::right : juce::Justification::left);
        }
    }
    {
        // Clip lamp marking, level with the bars' clip cap.
        Painter g (canvas);
        g->setColour (colourRed.withAlpha (0.85f));
        // A red dot 3 units out from the well edge, level with the middle of the bars' clip cap.
        g->fillPath (circle ({ edge + dir * 3.0f, panel::meterBarTop + 0.5f * panel::meterCapHeight }, 1.9f));
    }
    // The unit caption sits at a fixed height, on the same side as the scale.
    const Rect dbBox = scaleOnLeft ? Rect (edge - 27, 466, 24, 10) : Rect (edge + 3, 466, 24, 10);
    printLabel (canvas, "dB", dbBox, small, ink.withAlpha (0.5f),
                scaleOnLeft ? juce::Justification::right : juce::Justification::left);
}

void paintControlDeck (Canvas& canvas)
{
    // A faintly darkened, inset area holding the three button rows. Its rim is stroked 0.7 units
    // outside it, dark at the top and lit at the bottom.
    const auto deck = roundRect ({ 22, 606, 456, 378 }, 12.0f);
    {
        Painter g (canvas);
        g->setColour (juce::Colours::black.withAlpha (0.17f));
        g->fillPath (deck);
    }
    innerShadow (canvas, deck, juce::Colours::black.withAlpha (0.6f), 3.0f, { 0, 2.0f });
    Painter g (canvas);
    g->setGradientFill (vertical (juce::Colours::black.withAlpha (0.45f), 605, juce::Colours::white.withAlpha (0.1f), 985));
    g->strokePath (roundRect ({ 21.3f, 605.3f, 457.4f, 379.4f }, 12.6f), juce::PathStrokeType (1.0f));
}

juce::Image paintFaceplate()
{
    // The faceplate is a full-panel layer, built on the shared plate base and printed over.
    Canvas canvas (canvasWidth * 2, canvasHeight * 2, layerScale);
    paintPlateBase (canvas, 0x1f2e3du);

    // Header.
    paintProductWordmark (canvas, { 130, 17, 240, 30 }, true);
    printLabel (canvas, "DYNAMIC CLARITY PROCESSOR", { 60, 58, 380, 16 }, makeFont (montserratSemiBold(), 11.5f, 0.24f),
                ink.withAlpha (0.58f));
    {
        Painter g (canvas);
        engraveLine (*g, 84, 416, 96);
    }
    // The two screws get different socket angles, so they do not look copied.
    screw (canvas, { 461, 34 }, 0.3f);
    screw (canvas, { 458, 1032 }, 0.9f);

    // Focus dial surround.
    {
        const auto font = makeFont (montserratSemiBold(), 16.5f, 0.4f);
        const Rect area { 150, 138, 200.5f, 18 };
        // The word is measured first so the engraved rules can sit 14 to 58 units out from its ink
        // on both sides.
        const auto textInk = textPath ("FOCUS", area, font).getBounds();
        printLabel (canvas, "FOCUS", area, font, ink.withAlpha (0.82f));
        Painter g (canvas);
        engraveLine (*g, textInk.getX() - 58, textInk.getX() - 14, area.getCentreY());
        engraveLine (*g, textInk.getRight() + 14, textInk.getRight() + 58, area.getCentreY());
    }
    paintDialRecess (canvas);

    // Meters.
    const auto caption = makeFont (montserratSemiBold(), 13.5f, 0.26f);
    // Each caption is centred over its readout window.
    auto captionOver = [] (Rect readout) { return Rect (readout.getX(), 197, readout.getWidth(), 16); };
    // Each caption shares its readout's x and width, so it is centred over the window at the fixed
    // caption height.
    printLabel (canvas, "IN", captionOver (panel::inputReadout), caption, ink.withAlpha (0.78f));
    printLabel (canvas, "OUT", captionOver (panel::outputReadout), caption, ink.withAlpha (0.78f));
    paintReadoutWindow (canvas, panel::inputReadout);
    paintReadoutWindow (canvas, panel::outputReadout);
    paintMeterWell (canvas, panel::inputMeterWell, true);
    paintMeterWell (canvas, panel::outputMeterWell, false);

    // Control deck with its section titles.
    paintControlDeck (canvas);
    // Each title's y is the height where its engraved rules run, above the matching button row.
    sectionTitle (canvas, "MODE", panel::modeRow, 646);
    sectionTitle (canvas, "FOCUS GUIDE", panel::focusGuideRow, 767);
    sectionTitle (canvas, "UTILITY", panel::utilityRow, 892);

    // Foot: the maker's name; the "G" button's place stays plain for its vector drawing.
    printLabel (canvas, "KESTRUNE", { 150, 1024, 200, 16 }, makeFont (montserratSemiBold(), 12.5f, 0.5f),
                ink.withAlpha (0.45f));

    // A last, very light grain over the printing ties everything into one surface.
    addGrain (canvas, { 0, 0, (float) canvasWidth, (float) canvasHeight }, 0x77aa11u, 1.2f, 0.0f, 1.0f);
    // A final light grain with its own seed goes over all the printing.
    return canvas.image;
}

// ---- Dial -------------------------------------------------------------------------------

juce::Image paintRingDial()
{
    // The rotating ring gets its own full-panel layer, centred on ringLayerCentre so the editor
    // can turn it without the other layers.
    Canvas canvas (canvasWidth * 2, canvasHeight * 2, layerScale);
    const auto c = ringLayerCentre;
    constexpr float inner = panel::ringInnerRadius, outer = panel::ringOuterRadius;
    const auto ring = annulus (c, inner, outer);
    // The band from just inside the ring's inner edge out past the recess. It is passed with the
    // ring to glow for the contact shadow.
    const auto outside = annulus (c, inner + 0.5f, panel::dialRecessRadius + 3.0f);

    // Contact shadow on the recess floor, the same all round so it turns with the ring.
    glow (canvas, ring, juce::Colours::black.withAlpha (0.85f), 2.5f, outside);
    {
        // Turned profile, the same at every angle: a lit inner chamfer, a flat top and a
        // knurled outer edge falling into shadow.
        Painter g (canvas);
        // A radial gradient out to the outer radius, whose default stops are cleared and replaced.
        // The at lambda turns a radius into the gradient's 0..1 position, so each stop below is
        // set by its radius.
        juce::ColourGradient body (Colour (0xFF50555B), c.x, c.y, Colour (0xFF25282C), c.x + outer, c.y, true);
        auto at = [] (float r) { return (double) (r / outer); };
        body.clearColours();
        body.addColour (0.0, Colour (0xFF3A3F44));
        body.addColour (at (inner), Colour (0xFF454A50));
        body.addColour (at (inner + 2.0f), Colour (0xFF8E959C));
        body.addColour (at (inner + 3.2f), Colour (0xFF6A7077));
        // The flat top ends between radius 180.5 and 181.5, where the knurled edge shaded next
        // begins.
        body.addColour (at (180.5f), Colour (0xFF575D63));
        body.addColour (at (181.5f), Colour (0xFF3B4045));
        body.addColour (1.0, Colour (0xFF1E2124));
        g->setGradientFill (body);
        g->fillPath (ring);
    }
    // The spun finish covers only the flat top, from just past the lit chamfer to radius 180.8.
    addSpunFinish (canvas, c, inner + 3.0f, 180.8f, 0x4343u, 3.0f, 0.0f);
    // The knurl's shading is sin(angle * 120), so it repeats every 2π/120 of angle. It is the same
    // at every radius inside the band.
    shadePolar (canvas, c, 181.2f, outer - 0.4f, [] (float, float angle)
    {
        return 16.0f * std::sin (angle * 120.0f);
    });
    addGrain (canvas, { c.x - outer, c.y - outer, 2 * outer, 2 * outer },
              0x4242u, 2.0f, 0.0f, 1.0f);
    {
        Painter g (canvas);
        g->setColour (juce::Colours::black.withAlpha (0.55f));
        // Thin dark lines at the inner and outer edges separate the ring from what lies around it.
        g->strokePath (circle (c, inner + 0.4f), juce::PathStrokeType (0.8f));
        g->setColour (juce::Colours::black.withAlpha (0.7f));
        g->strokePath (circle (c, outer - 0.5f), juce::PathStrokeType (1.0f));
    }

    // Pointer at 12 o'clock: an engraved slot filled with lit cyan.
    const Rect slot { c.x - 4.0f, c.y - outer + 0.6f, 8.0f, outer - inner - 1.2f };
    const Rect lamp = slot.reduced (1.2f, 1.0f);
    Path slotPath, lampPath;
    slotPath.addRoundedRectangle (slot, 1.2f);
    lampPath.addRoundedRectangle (lamp, 0.8f);
    {
        Painter g (canvas);
        g->setColour (juce::Colours::black.withAlpha (0.75f));
        g->fillPath (slotPath);
    }
    glow (canvas, lampPath, colourCyan.withAlpha (0.9f), 2.6f, ring);
    Painter g (canvas);
    g->setColour (colourCyan);
    g->fillPath (lampPath);
    g->setColour (juce::Colours::white.withAlpha (0.45f));
    // The highlight strip is the lamp with 30% of its width taken off each side: a bright middle
    // 40% wide, one unit short at each end.
    g->fillRect (lamp.reduced (lamp.getWidth() * 0.3f, 1.0f));
    return canvas.image;
}

juce::Image paintDialInterior()
{
    Canvas canvas (canvasWidth * 2, canvasHeight * 2, layerScale);
    const auto c = dialCentre;
    // The fixed dial face inside the ring: a grained scale track, ticks and labels, a raised
    // turned collar and a matte centre.
    constexpr float faceRadius = panel::dialFaceRadius, collarRadius = panel::dialCollarRadius, centreRadius = panel::dialCentreRadius;
    constexpr float travel = panel::pointerTravelDegrees;
    const auto face = circle (c, faceRadius);

    {
        Painter g (canvas);
        // Scale track.
        g->setGradientFill (vertical (Colour (0xFF1E2124), c.y - faceRadius, Colour (0xFF141618), c.y + faceRadius));
        g->fillPath (face);
    }
    addGrain (canvas, face.getBounds(), 0x9e11u, 2.0f, 1.0f, 6.0f);
    {
        Painter g (canvas);
        g->setGradientFill (vertical (juce::Colours::white.withAlpha (0.2f), c.y - faceRadius,
                                      juce::Colours::black.withAlpha (0.5f), c.y + faceRadius));
        g->strokePath (circle (c, faceRadius - 0.6f), juce::PathStrokeType (1.2f));
    }

    // Ticks: 21 steps over the dial's travel, the ends and the middle long, the quarters medium.
    for (int i = 0; i <= 20; ++i)
    {
        // Spreads i from 0 to 20 evenly from -travel to +travel, so i = 10 lands at 12 o'clock.
        // Major ticks are at i 0, 10 and 20, medium ones at 5 and 15.
        const float a = degrees (-travel + 2.0f * travel * (float) i / 20.0f);
        const bool major = i % 10 == 0, medium = i % 5 == 0;
        const float r0 = major ? 142.0f : (medium ? 146.0f : 150.0f);
        const float r1 = 157.0f;
        const float width = major ? 2.4f : (medium ? 1.8f : 1.2f);
        Path tick;
        tick.startNewSubPath (polar (c, r0, a));
        tick.lineTo (polar (c, r1, a));
        Path stroke;
        // Butt caps make each tick stop exactly at r0 and r1 rather than past them.
        juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (stroke, tick);
        Painter g (canvas);
        g->setColour (ink.withAlpha (major ? 0.92f : (medium ? 0.75f : 0.5f)));
        g->fillPath (stroke);
    }
    const auto labelFont = makeFont (montserratSemiBold(), 14.0f, 0.02f);
    const float labelRadius = 137.0f;
    {
        // The middle value is printed just inside the ticks at 12 o'clock.
        const auto p = polar (c, labelRadius - 2.0f, 0.0f);
        printLabel (canvas, "0.5", { p.x - 20, p.y - 4, 40, 12 }, labelFont, ink.withAlpha (0.85f));
    }
    {
        // The end values sit 9 degrees past each end of the travel, outside the ticks' span.
        const auto p0 = polar (c, 148.0f, degrees (-travel - 9.0f));
        const auto p1 = polar (c, 148.0f, degrees (travel + 9.0f));
        printLabel (canvas, "0", { p0.x - 10, p0.y - 6, 20, 12 }, labelFont, ink.withAlpha (0.85f));
        printLabel (canvas, "1", { p1.x - 10, p1.y - 6, 20, 12 }, labelFont, ink.withAlpha (0.85f));
    }

    // Turned collar, raised above the track.
    const auto collar = circle (c, collarRadius);
    // The collar's shadow falls onto the face, passed with the face's shape so it goes no further.
    dropShadow (canvas, collar, juce::Colours::black.withAlpha (0.7f), 3.0f, { 0, 2.5f }, face);
    {
        Painter g (canvas);
        g->setGradientFill (vertical (Colour (0xFF5E646A), c.y - collarRadius, Colour (0xFF2A2D31), c.y + collarRadius));
        g->fillPath (collar);
    }
    // The spun finish runs from the centre's edge out to the collar's edge, so it covers only the
    // collar ring.
    addSpunFinish (canvas, c, centreRadius, collarRadius, 0x5151u, 4.0f, 24.0f);
    {
        Painter g (canvas);
        g->setGradientFill (vertical (juce::Colours::white.withAlpha (0.35f), c.y - collarRadius,
                                      juce::Colours::black.withAlpha (0.4f), c.y + collarRadius));
        g->strokePath (circle (c, collarRadius - 0.7f), juce::PathStrokeType (1.4f));
    }

    // Matte centre where the focus value is printed: dark, even and quiet.
    const auto centre = circle (c, centreRadius);
    {
        Painter g (canvas);
        // A radial gradient whose centre is 30 units above the dial centre, giving the matte
        // centre a slightly lighter top.
        g->setGradientFill (juce::ColourGradient (Colour (0xFF16181B), c.x, c.y - 30, Colour (0xFF0C0D0F), c.x,
                                                  c.y + centreRadius, true));
        g->fillPath (centre);
    }
    innerShadow (canvas, centre, juce::Colours::black.withAlpha (0.85f), 3.0f, { 0, 2.5f });
    {
        Painter g (canvas);
        g->setGradientFill (vertical (juce::Colours::black.withAlpha (0.6f), c.y - centreRadius,
                                      juce::Colours::white.withAlpha (0.2f), c.y + centreRadius));
        g->strokePath (circle (c, centreRadius + 0.4f), juce::PathStrokeType (1.0f));
    }
    addGrain (canvas, centre.getBounds(), 0x2b2bu, 1.2f, 0.6f, 10.0f);
    return canvas.image;
}

juce::Image paintKnob()
{
    // The knob is its own square picture at scale 1, centred on its canvas, with a skirt, collar
    // and centre, each drawn smaller and higher in the stack than the last.
    constexpr int size = 459;
    Canvas canvas (size, size, 1.0f);
    const Point<float> c { size * 0.5f, size * 0.5f };
    const float skirt = 206.0f, collarR = 150.0f, centreR = 112.0f;
    dropShadow (canvas, circle (c, skirt), juce::Colours::black.withAlpha (0.8f), 7.0f, { 0, 5.0f });
    {
        Painter g (canvas);
        g->setGradientFill (vertical (Colour (0xFF3C4045), c.y - skirt, Colour (0xFF17191B), c.y + skirt));
        g->fillPath (circle (c, skirt));
    }
    // Ridges round the skirt: the shading is sin(angle * 90), between the collar's radius and just
    // inside the skirt's edge.
    shadePolar (canvas, c, collarR, skirt - 2.0f, [] (float, float angle) { return 9.0f * std::sin (angle * 90.0f); });
    {
        Painter g (canvas);
        g->setGradientFill (vertical (juce::Colours::white.withAlpha (0.3f), c.y - skirt, juce::Colours::black.withAlpha (0.5f),
                                      c.y + skirt));
        g->strokePath (circle (c, skirt - 1.0f), juce::PathStrokeType (2.0f));
    }
    // The collar's shadow is passed with the skirt's disc, so it stays on the skirt.
    dropShadow (canvas, circle (c, collarR), juce::Colours::black.withAlpha (0.7f), 5.0f, { 0, 4.0f }, circle (c, skirt));
    {
        Painter g (canvas);
        g->setGradientFill (vertical (Colour (0xFF61676D), c.y - collarR, Colour (0xFF2A2D31), c.y + collarR));
        g->fillPath (circle (c, collarR));
    }
    addSpunFinish (canvas, c, centreR, collarR, 0x7171u, 4.0f, 18.0f);
    {
        Painter g (canvas);
        g->setGradientFill (juce::ColourGradient (Colour (0xFF17191C), c.x, c.y - 40, Colour (0xFF0B0C0E), c.x, c.y + centreR, true));
        g->fillPath (circle (c, centreR));
    }
    innerShadow (canvas, circle (c, centreR), juce::Colours::black.withAlpha (0.85f), 4.0f, { 0, 3.0f });
    addGrain (canvas, { 0, 0, (float) size, (float) size }, 0x3131u, 1.5f, 0.5f, 12.0f);
    return canvas.image;
}

// ---- Buttons ----------------------------------------------------------------------------

juce::Image paintButtonContainer()
{
    // One full-panel layer holding the three sunken trays the push buttons sit in.
    Canvas canvas (canvasWidth * 2, canvasHeight * 2, layerScale);
    for (const auto& row : { panel::modeRow, panel::focusGuideRow, panel::utilityRow })
        sinkRecess (canvas, roundRect (row, 8.0f), roundRect (row.expanded (0.8f), 8.6f), row.getY() - 1, row.getBottom() + 1,
                    { Colour (0xFF08090A), 0.95f, 3.0f, 2.2f, 0.6f, 0.12f, 1.1f });
    return canvas.image;
}

// What sits beside a button's legend: a round lamp, or a small three-colour arc like the guide
// ring.
enum class Badge { lamp, guideRing };

// One push button, drawn only inside its slice of the row: off is a dark machined cap with a
// dark lamp, on lights the lamp and the legend in cyan and lets the light spill into the tray.
juce::Image paintButton (Rect sliceArea, const juce::String& legend, bool lit, Badge badge, std::uint32_t seed)
{
    Canvas canvas (canvasWidth * 2, canvasHeight * 2, layerScale);
    // Everything a button draws, shadows and glows included, is kept to its own slice less 0.75
    // units, so the layers of neighbouring buttons do not overlap. The cap sits 4.5 units in from
    // the sides and 5 from the top and bottom.
    const Rect clipArea = sliceArea.reduced (0.75f, 0.75f);
    Path clip;
    clip.addRectangle (clipArea);
    const Rect capArea = sliceArea.reduced (4.5f, 5.0f);
    const auto cap = roundRect (capArea, 6.0f);

    dropShadow (canvas, cap, juce::Colours::black.withAlpha (0.85f), 2.2f, { 0, 2.0f }, clip);
    if (lit)
        glow (canvas, cap, colourCyan.withAlpha (0.28f), 3.0f, clip);
    {
        Painter g (canvas);
        g->reduceClipRegion (clip);
        g->setGradientFill (lit ? vertical (Colour (0xFF3D4A4A), capArea.getY(), Colour (0xFF232B2C), capArea.getBottom())
                                : vertical (Colour (0xFF3F4348), capArea.getY(), Colour (0xFF25282C), capArea.getBottom()));
        g->fillPath (cap);
    }
    addGrain (canvas, capArea, seed, 2.5f, 1.0f, 5.0f);
    if (lit)
        innerShadow (canvas, cap, colourCyan.withAlpha (0.22f), 4.0f, {});
    {
        Painter g (canvas);
        g->reduceClipRegion (clip);
        g->setGradientFill (vertical (juce::Colours::white.withAlpha (0.2f), capArea.getY(),
                                      juce::Colours::black.withAlpha (0.55f), capArea.getBottom()));
        g->strokePath (roundRect (capArea.reduced (0.5f), 5.6f), juce::PathStrokeType (1.0f));
    }

    // Legend and badge, centred together on the cap.
    const auto font = makeFont (montserratSemiBold(), 14.5f, 0.12f);
    // The legend is laid out at the origin to measure its ink, then moved so badge, gap and text
    // are centred together on the cap. For example, text ink 60 wide with a lamp badge gives a
    // group 73.4 wide. It starts 36.7 left of the cap's centre, and the text 13.4 after that.
    auto text = textPath (legend, { 0, 0, 1000, 40 }, font, juce::Justification::left);
    const auto textInk = text.getBounds();
    const float badgeWidth = badge == Badge::lamp ? 6.4f : 13.0f;
    const float gap = 7.0f;
    const float groupWidth = badgeWidth + gap + textInk.getWidth();
    const float left = capArea.getCentreX() - groupWidth * 0.5f;
    text.applyTransform (juce::AffineTransform::translation (left + badgeWidth + gap - textInk.getX(),
                                                             capArea.getCentreY() - textInk.getCentreY()));
    const Point<float> badgeCentre { left + badgeWidth * 0.5f, capArea.getCentreY() };

    if (badge == Badge::lamp)
    {
        const auto lamp = circle (badgeCentre, 3.2f);
        if (lit)
            glow (canvas, lamp, colourCyan.withAlpha (0.9f), 2.6f, clip);
        Painter g (canvas);
        g->setColour (juce::Colours::black.withAlpha (0.7f));
        g->fillPath (circle (badgeCentre, 4.0f));
        // Unlit, the lamp keeps a dark fill and a dim highlight, so the button still shows where
        // its lamp is.
        g->setColour (lit ? colourCyan : Colour (0xFF1A2624));
        g->fillPath (lamp);
        g->setColour (juce::Colours::white.withAlpha (lit ? 0.75f : 0.12f));
        g->fillPath (circle (badgeCentre.translated (-0.9f, -1.0f), 1.1f));
    }
    else
    {
        // The guide's three colours as a small ring: what the switch puts round the dial.
        const float start = panel::fallbackDialStart, sweep = panel::fallbackDialSweep;
        // Each colour's span is a fraction of the sweep from fallbackDialStart, split at
        // guideLegendLow and guideLegendHigh.
        const struct { float from, to; Colour colour; } parts[] = { { 0.0f, panel::guideLegendLow, colourYellow },
                                                                  { panel::guideLegendLow, panel::guideLegendHigh, colourGreen },
                                                                  { panel::guideLegendHigh, 1.0f, colourRed } };
        for (const auto& part : parts)
        {
            Path arc;
            // Each arc is trimmed 0.06 radians at both ends, leaving small gaps between the
            // colours. The arcs sit on a 5.2-unit radius.
            arc.addCentredArc (badgeCentre.x, badgeCentre.y, 5.2f, 5.2f, 0.0f, start + part.from * sweep + 0.06f,
                               start + part.to * sweep - 0.06f, true);
            Path stroke;
            juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroke, arc);
            if (lit)
                glow (canvas, stroke, part.colour.withAlpha (0.7f), 1.6f, clip);
            Painter g (canvas);
            // Unlit, the three colours stay visible at reduced alpha.
            g->setColour (part.colour.withAlpha (lit ? 1.0f : 0.42f));
            g->fillPath (stroke);
        }
    }

    // A lit legend gets a cyan glow; an unlit one gets a small dark shadow instead. Both are kept
    // to the slice's clip.
    if (lit)
        glow (canvas, text, colourCyan.withAlpha (0.55f), 1.8f, clip);
    else
        dropShadow (canvas, text, juce::Colours::black.withAlpha (0.6f), 0.5f, { 0, 0.7f }, clip);
    Painter g (canvas);
    g->setColour (lit ? colourCyan.brighter (0.15f) : ink.withAlpha (0.66f));
    g->fillPath (text);
    return canvas.image;
}

// A round button in a sunken well inside panel::backplateButton's rectangle, drawn once unlit and
// once lit. Its shadows and glows are kept to the rectangle inset by half a unit.
juce::Image paintBackplateButton (bool lit)
{
    Canvas canvas (canvasWidth * 2, canvasHeight * 2, layerScale);
    Path clip;
    clip.addRectangle (panel::backplateButton.reduced (0.5f));
    const auto c = panel::backplateButton.getCentre();
    const auto well = circle (c, 20.5f);
    sinkRecess (canvas, well, circle (c, 21.1f), c.y - 21, c.y + 21,
                { Colour (0xFF08090A), 0.95f, 2.0f, 1.5f, 0.6f, 0.16f, 1.1f });
    if (lit)
    {
        // When lit, a cyan band between the cap's edge at 15.5 and radius 19 glows into the well
        // round the cap.
        Path halo = annulus (c, 15.5f, 19.0f);
        glow (canvas, halo, colourCyan.withAlpha (0.6f), 1.8f, well);
    }
    const auto cap = circle (c, 15.5f);
    dropShadow (canvas, cap, juce::Colours::black.withAlpha (0.85f), 1.6f, { 0, 1.6f }, well);
    {
        Painter g (canvas);
        g->setGradientFill (vertical (Colour (0xFF5A6066), c.y - 15.5f, Colour (0xFF2A2D31), c.y + 15.5f));
        g->fillPath (cap);
    }
    addSpunFinish (canvas, c, 0.0f, 15.5f, 0xbabeu, 3.0f, 10.0f);
    {
        Painter g (canvas);
        g->setGradientFill (vertical (juce::Colours::white.withAlpha (0.3f), c.y - 15.5f, juce::Colours::black.withAlpha (0.5f), c.y + 15.5f));
        g->strokePath (circle (c, 15.0f), juce::PathStrokeType (1.0f));
    }
    // Legend: "i" for the information on the back of the unit.
    const auto glyph = textPath ("i", { c.x - 10, c.y - 10, 20, 20 }, makeFont (montserratSemiBold(), 20.0f));
    // The lit glyph glows cyan; unlit, it is a dark print on the metal cap.
    if (lit)
        glow (canvas, glyph, colourCyan.withAlpha (0.8f), 1.6f, clip);
    Painter g (canvas);
    g->setColour (lit ? colourCyan.brighter (0.15f) : Colour (0xFF101214).withAlpha (0.85f));
    g->fillPath (glyph);
    return canvas.image;
}

// The plate metal again at another resolution: 880 by 1885 pixels at scale 1.76 is 500 by about
// 1071 design units. A darkening vignette goes over it.
juce::Image paintBackground()
{
    // The same metal at the background's own resolution, with a vignette for the plain panel.
    Canvas canvas (880, 1885, 1.76f);
    paintPlateBase (canvas, 0xbac0u);
    Painter g (canvas);
    // A radial gradient from (250, 500) whose edge is set by (0, 1070), about 622 units away. It
    // darkens from none at that centre to half-black at that distance.
    g->setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 250, 500, juce::Colours::black.withAlpha (0.5f),
                                              0, 1070, true));
    g->fillPath (platePath());
    return canvas.image;
}

// A logo on its own canvas at scale 1, painted into the canvas less a margin of height × margin on
// every side. For example, 3470 by 533 with 0.08 leaves a box inset 42.64 on each side.
juce::Image paintLogo (int width, int height, const std::function<void (Canvas&, Rect)>& paint, float margin)
{
    Canvas canvas (width, height, 1.0f);
    paint (canvas, Rect (0, 0, (float) width, (float) height).reduced ((float) height * margin));
    return canvas.image;
}
} // namespace

// Paints every entry of the artwork map once. The logos and knob get their own sizes; the other
// layers share the full-panel canvas.
editor::PanelArtwork renderAllImages()
{
    using editor::Artwork;
    editor::PanelArtwork images;

    images[Artwork::background] = paintBackground();
    images[Artwork::productLogo] = paintLogo (3470, 533, [] (Canvas& c, Rect box) { paintProductWordmark (c, box, false); }, 0.08f);
    images[Artwork::makerLogo] = paintLogo (1065, 180, [] (Canvas& c, Rect box) { paintMakerWordmark (c, box, ink.withAlpha (0.92f)); }, 0.12f);
    images[Artwork::knob] = paintKnob();
    images[Artwork::brandMark] = paintLogo (1665, 227, [] (Canvas& c, Rect box) { paintBrandMark (c, box); }, 0.08f);
    images[Artwork::faceplate] = paintFaceplate();
    images[Artwork::ringDial] = paintRingDial();
    images[Artwork::dialInterior] = paintDialInterior();
    images[Artwork::buttonContainer] = paintButtonContainer();
    images[Artwork::backplateButton] = paintBackplateButton (false);
    images[Artwork::backplateButtonActive] = paintBackplateButton (true);

    // Each push button's two map keys, its column within its row, its legend and its badge.
    struct ButtonLook { Artwork off, on; Rect area; const char* legend; Badge badge; };
    const ButtonLook buttons[] = {
        { Artwork::softButton, Artwork::softButtonActive, slice (panel::modeRow, 0, 3), "SOFT", Badge::lamp },
        { Artwork::balancedButton, Artwork::balancedButtonActive, slice (panel::modeRow, 1, 3), "BALANCED", Badge::lamp },
        { Artwork::strongButton, Artwork::strongButtonActive, slice (panel::modeRow, 2, 3), "STRONG", Badge::lamp },
        { Artwork::guideButton, Artwork::guideButtonActive, slice (panel::focusGuideRow, 0, 2), "ON", Badge::guideRing },
        { Artwork::followButton, Artwork::followButtonActive, slice (panel::focusGuideRow, 1, 2), "FOLLOW", Badge::lamp },
        { Artwork::autoGainButton, Artwork::autoGainButtonActive, slice (panel::utilityRow, 0, 2), "AUTO GAIN", Badge::lamp },
        { Artwork::ecoButton, Artwork::ecoButtonActive, slice (panel::utilityRow, 1, 2), "ECO MODE", Badge::lamp },
    };
    // The seed is raised once per button, before the pair is painted, so a button's off and on
    // pictures share one grain pattern and differ only in lighting.
    std::uint32_t seed = 0x600du;
    for (const auto& b : buttons)
    {
        ++seed;
        images[b.off] = paintButton (b.area, b.legend, false, b.badge, seed);
        images[b.on] = paintButton (b.area, b.legend, true, b.badge, seed);
    }
    return images;
}

// Fills a default panel state with fixed values and renders it through the editor's own
// PanelPainter at displayScale. The preview is drawn by the same code as the running editor.
juce::Image renderPreview (const editor::PanelArtwork& images, float displayScale)
{
    // A panel at work: focus 62, the guide fully shown with a range of 0.45 to 0.72, follow off
    // and both meters well up; Balanced, the guide and auto gain on and eco off as a new instance
    // starts.
    auto state = snapshots::defaultState();
    state.focusValue = 62.0f;
    state.focusFollowOn = false;
    state.guideLow = 0.45f;
    state.guideHigh = 0.72f;
    state.guideAmount = 1.0f;

    // The four levels go to input left, input right, output left and output right, in the order of
    // the pointer array.
    const float levels[] = { 0.66f, 0.61f, 0.58f, 0.55f };
    float* const meters[] = { &state.inputMeterLeft, &state.inputMeterRight, &state.outputMeterLeft, &state.outputMeterRight };
    for (size_t i = 0; i < 4; ++i)
        *meters[i] = levels[i];

    state.inputPeakDb = -8.4f;
    state.outputPeakDb = -9.1f;

    // The painter looks each picture up in images by reference, so images must outlive it. It
    // does, since both last only for this call.
    editor::PanelPainter painter ([&images] (editor::Artwork a) { return images[a]; });
    return snapshots::renderScaled (displayScale, [&] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                    { painter.paint (g, bounds, state); });
}
} // namespace quellion::artwork
