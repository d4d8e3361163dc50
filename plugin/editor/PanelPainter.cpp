/*
 * Paints the plug-in panel in one of three forms: the layered main panel when the faceplate image
 * decodes, the backplate page while it is open, and a vector fallback panel otherwise.
 * paintPanelLiteral draws every layer straight from a PanelArtwork on each call.
 * PanelPainter::Impl draws in the same order from images prepared at device resolution, which it
 * keeps until the size or display scale changes: an opaque faceplate, the ring re-turned per
 * angle, and the upper button layers merged into one stack per set of button states. Meters,
 * readouts, the guide ring and overlays are drawn live on top every time, and Statistics counts
 * rebuilds and cached bytes.
 */
#include "PanelPainter.h"

#include "../ExactlyEqual.h"
#include "../FontCompat.h"
#include "BackplateDrawing.h"
#include "DeltaBadgeDrawing.h"
#include "EditorGeometry.h"
#include "TextDrawing.h"
#include "GuideOverlayDrawing.h"
#include "GuideRingDrawing.h"
#include "ImageDrawing.h"
#include "MeterDrawing.h"

#include <cmath>
#include <map>

namespace quellion::editor
{
namespace
{
void setFont (juce::Graphics& g, float height, int style)
{
    g.setFont (juce::Font (fontcompat::withStyle (height, style)));
}

// The ten layers above the guide ring, in drawing order, for the given button states.
std::array<Artwork, 10> upperLayers (const PanelState& state)
{
    // modeIndexForId picks which of the three mode buttons is lit (0, 1 or 2); any other value
    // leaves all three unlit.
    const int mode = modeIndexForId (state.modeId);
    // This list is the paint order, dial interior first so the button art covers it. Both painters
    // use it, and Impl's upperStackKeyFor must change whenever the list would come out
    // differently.
    return { { Artwork::dialInterior,
               Artwork::backplateButton,
               Artwork::buttonContainer,
               mode == 0 ? Artwork::softButtonActive : Artwork::softButton,
               mode == 1 ? Artwork::balancedButtonActive : Artwork::balancedButton,
               mode == 2 ? Artwork::strongButtonActive : Artwork::strongButton,
               state.focusGuideOn ? Artwork::guideButtonActive : Artwork::guideButton,
               state.focusFollowOn ? Artwork::followButtonActive : Artwork::followButton,
               state.autoGainOn ? Artwork::autoGainButtonActive : Artwork::autoGainButton,
               state.ecoModeOn ? Artwork::ecoButtonActive : Artwork::ecoButton } };
}

//==============================================================================
// Main panel: what lies above the upper stack, drawn on every paint by both painters.
void drawMainPanelTop (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state)
{
    // Text heights are given in design units and multiplied by the horizontal scale, so the
    // readouts keep their share of the panel's width at any editor size.
    const float sx = scaleX (bounds);

    g.setColour (colourCyan.withAlpha (0.95f));
    setFont (g, 17.0f * sx, juce::Font::plain);
    // Peaks print with one decimal place, each centred in its readout box on the design canvas.
    drawTextLine (g, juce::String (state.inputPeakDb, 1), designTextRect (bounds, panel::inputReadout), juce::Justification::centred);
    drawTextLine (g, juce::String (state.outputPeakDb, 1), designTextRect (bounds, panel::outputReadout), juce::Justification::centred);

    g.setColour (juce::Colours::white.withAlpha (0.96f));
    setFont (g, 56.0f * sx, juce::Font::bold);
    drawTextLine (g, focusValueText (state.focusValue), designTextRect (bounds, panel::focusValueBox), juce::Justification::centred);

    drawGuideModeButton (g, bounds, guideButtonLit (state));

    // The delta badge and the guide overlay are drawn last, so they sit above the focus value and
    // the guide button.
    if (state.deltaListening)
        drawDeltaBadge (g, bounds);

    // An alpha at or below 0.001 counts as hidden and skips the overlay's drawing altogether.
    if (state.guideOverlayAlpha > 0.001f)
        drawGuideOverlay (g, bounds, state.guideOverlayAlpha, state.guideModeOpen, state.hoveredGuidePoint, state.pulseClockMs);
}

void drawMeters (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state)
{
    // The last argument chooses the input (false) or output (true) meter's place on the canvas.
    drawPenpotStereoMeter (g, bounds, state.inputMeterLeft, state.inputMeterRight, false);
    drawPenpotStereoMeter (g, bounds, state.outputMeterLeft, state.outputMeterRight, true);
}

void drawGuideRingIfShown (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state)
{
    // Guide amounts at or below 0.01 draw no ring; drawFallbackMoving uses the same threshold for
    // the fallback's ring.
    if (state.guideAmount > 0.01f)
        drawPenpotFocusGuideRing (g, bounds, state.guideLow, state.guideHigh, state.guideAmount);
}

//==============================================================================
// Fallback panel, in three parts: the still picture below the moving parts, the moving parts
// (guide ring and meters) and the still picture above them.
void drawFallbackBase (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& background,
                       const juce::Image& makerLogo, const juce::Image& productLogo, const ImageDrawer& imageDrawer)
{
    const float w = (float) bounds.getWidth(), h = (float) bounds.getHeight();

    if (background.isValid())
    {
        const float iw = (float) background.getWidth(), ih = (float) background.getHeight();
        // Cover scaling: the larger of the two ratios is used and the image is centred, so any
        // excess is cut equally from both sides. For example, a 1000 x 1070 image on 288 x 615
        // gives max(0.288, 0.575) = 0.575, a width of 575, shifted left by 143.5.
        const float scale = juce::jmax (w / iw, h / ih);
        imageDrawer.drawTransformed (g, background, juce::AffineTransform::scale (scale)
                                                        .translated ((w - iw * scale) * 0.5f, (h - ih * scale) * 0.5f));
    }

    const float cx = (float) (bounds.getX() + bounds.getWidth() / 2);
    const float cy = (float) (bounds.getY() + bounds.getHeight() / 2);
    // A radial vignette: clear at the centre, reaching 55 % black at the distance of the point (0,
    // bottom), so the lower corners darken most.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, cx, cy,
                                             juce::Colours::black.withAlpha (0.55f), 0.0f, (float) bounds.getBottom(), true));
    g.fillRect (bounds);

    // onlyReduceInSize keeps a small logo at its own size instead of enlarging it; both logos are
    // centred in fixed pixel boxes.
    const auto logoPlacement = juce::RectanglePlacement (juce::RectanglePlacement::centred
                                                         | juce::RectanglePlacement::onlyReduceInSize);
    imageDrawer.drawWithin (g, makerLogo, { 109, 58, 294, 50 }, logoPlacement);

    // Without the product logo, a bold "QUELLION" title is printed in its box instead.
    if (productLogo.isValid())
    {
        imageDrawer.drawWithin (g, productLogo, { 90, 100, 320, 56 }, logoPlacement);
    }
    else
    {
        g.setColour (juce::Colours::white);
        setFont (g, 42.0f, juce::Font::bold);
        drawTextLine (g, "QUELLION", { 0, 100, bounds.getWidth(), 58 }, juce::Justification::centred);
    }
}

void drawFallbackMoving (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state)
{
    if (state.guideAmount > 0.01f)
        drawFallbackFocusGuideRing (g, state.focusSliderBounds, state.guideLow, state.guideHigh, state.guideAmount);

    drawMeter (g, state.inputMeterBounds, state.inputMeterLeft, state.inputMeterRight, "IN", "0.0", bounds.getWidth());
    drawMeter (g, state.outputMeterBounds, state.outputMeterLeft, state.outputMeterRight, "OUT", "0.0", bounds.getWidth());
}

void drawFallbackTop (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> focusGuideRow)
{
    g.setColour (juce::Colours::white.withAlpha (0.88f));
    setFont (g, 29.0f, juce::Font::plain);
    drawTextLine (g, "FOCUS", { 0, 517, bounds.getWidth(), 42 }, juce::Justification::centred);

    drawSectionTitle (g, { 80, 585, 340, 36 }, "MODE");
    drawSectionTitle (g, { 90, 695, 320, 36 }, "OUTPUT");
    drawSectionTitle (g, { 90, 800, 320, 36 }, "UTILITY");

    // The row's rectangle comes from the editor's layout, not the design canvas, so this still
    // layer must be redrawn when the row moves; Impl tracks this through fallbackRow.
    const auto row = focusGuideRow;
    g.setColour (panelDark.withAlpha (0.86f));
    g.fillRoundedRectangle (row.toFloat(), 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (row.toFloat(), 5.0f, 1.0f);

    // The legend sits 15 pixels in from the row's left and top edges, 34 pixels wide, with 15
    // pixels left clear below. jmax keeps its height at zero for rows under 30 pixels tall.
    drawFocusGuideLegend (g, { row.getX() + 15, row.getY() + 15, 34, juce::jmax (0, row.getHeight() - 30) });

    g.setColour (juce::Colours::white.withAlpha (0.86f));
    setFont (g, 23.0f, juce::Font::plain);
    // Trimming 82 pixels on the left clears the legend, and trimming 260 on the right confines the
    // two-line text to a narrow column.
    drawTextBlock (g, "FOCUS\nGUIDE", row.withTrimmedLeft (82).withTrimmedRight (260), juce::Justification::centredLeft, 2);
}
} // namespace

//==============================================================================
float ringAngle (float focusValue)
{
    // The focus value is treated as 0 to 100, clamped, and mapped onto the ring's turn away from
    // the artwork's pointer position. For example, 50 gives 0.5 * 4.6775 + 2.3736 - 4.7124 ≈ 0,
    // the pointer at 12 o'clock, and 0 gives about -2.339 radians, 134 degrees anticlockwise.
    const float t = juce::jlimit (0.0f, 1.0f, focusValue / 100.0f);
    return t * panel::ringTurnSweep + panel::ringTurnFrom - panel::ringTurnOrigin;
}

juce::String focusValueText (float focusValue)
{
    // Halves round away from zero (juce::roundToInt would round 12.5 to 12).
    return juce::String ((juce::int64) std::llround (focusValue));
}

void drawSectionTitle (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    // The rules on either side stop 55 pixels short of the centre, leaving room for the title
    // between them.
    const auto r = area.toFloat();
    const float cx = r.getX() + r.getWidth() * 0.5f, cy = r.getY() + r.getHeight() * 0.5f;

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawLine (r.getX(), cy, cx - 55.0f, cy, 1.5f);
    g.drawLine (cx + 55.0f, cy, r.getRight(), cy, 1.5f);

    setFont (g, 28.0f, juce::Font::bold);
    g.setColour (juce::Colours::white.withAlpha (0.38f));
    drawTextLine (g, title, area, juce::Justification::centred);
}

// Paints every layer directly from full-size artwork on each call, with nothing cached, in the
// same order as Impl::paint: faceplate, meters, turned ring, guide ring, upper layers, then live
// text. A missing faceplate selects the fallback panel, and an open backplate replaces the main
// panel entirely.
void paintPanelLiteral (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state, const PanelArtwork& art)
{
    const auto& drawer = literalImageDrawer();
    auto layer = [&] (Artwork a) { drawer.drawStretched (g, art[a], bounds.toFloat()); };

    g.fillAll (colourBackdrop);

    if (! art[Artwork::faceplate].isValid())
    {
        drawFallbackBase (g, bounds, art[Artwork::background], art[Artwork::makerLogo], art[Artwork::productLogo], drawer);
        drawFallbackMoving (g, bounds, state);
        drawFallbackTop (g, bounds, state.focusGuideRowBounds);
        return;
    }

    // The backplate page draws its information and the active backplate button over the backdrop;
    // no main-panel layer is drawn under it.
    if (state.backplateOpen)
    {
        drawPenpotBackplateInfo (g, bounds, art[Artwork::makerLogo], art[Artwork::productLogo], art[Artwork::brandMark]);
        layer (Artwork::backplateButtonActive);
        return;
    }

    layer (Artwork::faceplate);
    drawMeters (g, bounds, state);

    // The ring is drawn one design unit lower and rotated about the dial centre. The saved state
    // keeps that rotation from reaching the layers drawn after it.
    if (const auto& ring = art[Artwork::ringDial]; ring.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        const auto centre = dialCentre (bounds);
        g.addTransform (juce::AffineTransform::rotation (ringAngle (state.focusValue), centre.x, centre.y));
        drawer.drawStretched (g, ring, designRect (bounds, 0.0f, panel::ringLayerDrop, designWidth, designHeight));
    }

    drawGuideRingIfShown (g, bounds, state);

    for (auto a : upperLayers (state))
        layer (a);

    drawMainPanelTop (g, bounds, state);
}

//==============================================================================
struct PanelPainter::Impl
{
    // A layer scaled to device pixels and cropped to its visible pixels.
    struct CachedLayer
    {
        juce::Image image;
        // Where the cropped image's top-left corner lies within the full device image, in device
        // pixels.
        juce::Point<int> offset;
    };

    // Device pixel size of the editor and the display scale behind it.
    struct DeviceSize
    {
        juce::Rectangle<int> bounds;
        // Zero only in the empty value that dropCachesNotFor resets to; deviceSizeFor always
        // stores a positive scale.
        float scale = 0.0f;
        int width = 0, height = 0;

        // Equality ignores width and height, because deviceSizeFor derives both from bounds and
        // scale. An emptied DeviceSize, with scale 0, therefore never equals a size that paint
        // computes.
        bool operator== (const DeviceSize& o) const { return bounds == o.bounds && exactlyEqual (scale, o.scale); }
        bool operator!= (const DeviceSize& o) const { return ! operator== (o); }

        juce::AffineTransform logicalToDevice() const
        {
            // Moves the editor's top-left corner to the origin, then multiplies by the display
            // scale. At scale 2 with bounds at (0, 0), logical point (10, 5) lands on device pixel
            // (20, 10).
            return juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()).scaled (scale);
        }

        juce::AffineTransform deviceToLogical() const
        {
            // The exact inverse of logicalToDevice, used to draw device-sized images back through
            // a logical Graphics so that one image pixel falls on one device pixel.
            return juce::AffineTransform::scale (1.0f / scale).translated ((float) bounds.getX(), (float) bounds.getY());
        }
    };

    explicit Impl (Loader l) : loader (std::move (l)) {}

    Loader loader;
    Statistics stats;

    int faceplateKnown = -1; // -1 not decoded yet, else 0 or 1
    // The faceplate decoded by faceplateValid, held until buildMainLayers uses it so that the
    // check does not cost a second decode.
    juce::Image pendingFaceplate;

    DeviceSize mainSize;
    juce::Image faceplate;
    CachedLayer ring;
    // Both states of every button are kept scaled, so switching a button needs a new stack but
    // never a new decode.
    std::map<Artwork, CachedLayer> upper;
    std::vector<CachedLayer> upperStack; // in bands, without its transparent parts
    // -1 forces a rebuild; otherwise this is the upperStackKeyFor value the stack was built for.
    int upperStackKey = -1;

    // The ring turned to the current angle, kept until the angle changes. Only the part between
    // the dial interior's opaque face and the ring's outer edge is ever turned: the interior
    // hides everything inside.
    juce::Image ringWithBorder; // the scaled ring with one transparent pixel around it
    juce::Image ringTurned;
    juce::Point<int> ringTurnedOrigin;
    std::vector<CachedLayer> ringTurnedBands; // views of ringTurned that cover the ring
    juce::Point<float> ringCentre;
    float ringInnerRadius = 0.0f, ringOuterRadius = 0.0f;
    float ringTurnedAngle = 0.0f;
    bool ringTurnedValid = false;

    DeviceSize backplateSize;
    juce::Image backplate;

    DeviceSize fallbackSize;
    // The focus-guide row rectangle that fallbackTop was drawn for.
    juce::Rectangle<int> fallbackRow;
    juce::Image fallbackBase, fallbackTop;

    //==============================================================================
    juce::Image decode (Artwork a)
    {
        ++stats.artworkDecodes;
        // Every call is counted so getStatistics can report how often full-size artwork is
        // decoded. With no loader, every image comes back invalid.
        return loader != nullptr ? loader (a) : juce::Image();
    }

    bool faceplateValid()
    {
        // The faceplate is decoded at most once per painter, and the answer is remembered. The
        // image itself is kept only when valid, and a failed decode is not tried again.
        if (faceplateKnown < 0)
        {
            pendingFaceplate = decode (Artwork::faceplate);
            faceplateKnown = pendingFaceplate.isValid() ? 1 : 0;

            if (faceplateKnown == 0)
                pendingFaceplate = {};
        }

        return faceplateKnown == 1;
    }

    static DeviceSize deviceSizeFor (juce::Rectangle<int> bounds, float scale)
    {
        DeviceSize size;
        size.bounds = bounds;
        // A scale of zero or less counts as 1. Subtracting 0.001 before ceil stops float error
        // from adding a pixel: 288 * 1.25 still gives 360, while 288 * 1.3 = 374.4 gives 375. The
        // result is never below one pixel.
        size.scale = scale > 0.0f ? scale : 1.0f;
        size.width = juce::jmax (1, (int) std::ceil ((float) bounds.getWidth() * size.scale - 0.001f));
        size.height = juce::jmax (1, (int) std::ceil ((float) bounds.getHeight() * size.scale - 0.001f));
        return size;
    }

    static juce::Image newDeviceImage (const DeviceSize& size, bool clear)
    {
        // clear chooses whether the pixels start transparent; images that get filled completely
        // skip the clearing.
        return juce::Image (juce::Image::ARGB, size.width, size.height, clear, juce::SoftwareImageType());
    }

    // Renders a full-canvas layer stretched over the editor at device size, then crops it.
    static CachedLayer scaleLayer (const juce::Image& full, const DeviceSize& size)
    {
        // An invalid source gives an empty layer, and every user of a layer checks isValid before
        // reading it.
        if (! full.isValid())
            return {};

        auto device = newDeviceImage (size, true);
        {
            juce::Graphics g (device);
            const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                 .getTransformToFit (full.getBounds().toFloat(), size.bounds.toFloat());
            drawImageDownscaled (g, full, fit.followedBy (size.logicalToDevice()));
        }

        // Cropping to the pixels that are not transparent limits memory and blending to what the
        // layer covers; the offset records where the crop came from.
        const auto area = opaqueBounds (device);
        return { copyOfArea (device, area), area.getPosition() };
    }

    void dropCachesNotFor (const DeviceSize& size)
    {
        // Only caches built for exactly this size survive. A resize or a change of display scale
        // frees every other form's images before new ones are made.
        if (mainSize != size)
        {
            mainSize = {};
            faceplate = {};
            ring = {};
            upper.clear();
            upperStack.clear();
            upperStackKey = -1;
            ringWithBorder = {};
            ringTurned = {};
            ringTurnedBands.clear();
            ringTurnedValid = false;
        }

        if (backplateSize != size)
        {
            backplateSize = {};
            backplate = {};
        }

        if (fallbackSize != size)
        {
            fallbackSize = {};
            fallbackBase = fallbackTop = {};
        }
    }

    void buildMainLayers (const DeviceSize& size)
    {
        dropCachesNotFor (size);
        ++stats.layerCacheBuilds;

        {
            // Uses the image faceplateValid already decoded, if it is still held, then clears the
            // member so the local is the last reference, freed at the end of the block.
            auto full = pendingFaceplate.isValid() ? pendingFaceplate : decode (Artwork::faceplate);
            pendingFaceplate = {};
            faceplate = newDeviceImage (size, false);
            juce::Graphics g (faceplate);
            // Filling with the backdrop first gives the transparent corners their final colour,
            // which lets the image drop its alpha channel afterwards.
            g.fillAll (colourBackdrop);
            const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                 .getTransformToFit (full.getBounds().toFloat(), size.bounds.toFloat());
            drawImageDownscaled (g, full, fit.followedBy (size.logicalToDevice()));
        }

        // Opaque by construction: copied, not blended, on every paint.
        faceplate = faceplate.convertedToFormat (juce::Image::RGB);

        // The ring is scaled where it would lie unturned and unshifted; the one-unit drop and
        // the turn are applied when it is drawn.
        ring = scaleLayer (decode (Artwork::ringDial), size);

        // Both states of every button are scaled now, so later button changes only rebuild the
        // stack.
        for (auto a : { Artwork::dialInterior, Artwork::backplateButton, Artwork::buttonContainer,
                        Artwork::softButton, Artwork::softButtonActive, Artwork::balancedButton, Artwork::balancedButtonActive,
                        Artwork::strongButton, Artwork::strongButtonActive, Artwork::guideButton, Artwork::guideButtonActive,
                        Artwork::followButton, Artwork::followButtonActive, Artwork::autoGainButton, Artwork::autoGainButtonActive,
                        Artwork::ecoButton, Artwork::ecoButtonActive })
            upper[a] = scaleLayer (decode (a), size);

        // prepareRingTurning reads both ring and the scaled dial interior, so it must run after
        // both exist.
        prepareRingTurning (size);
        mainSize = size;
        // Any stack merged from the old layers is stale, so the next paint rebuilds it.
        upperStackKey = -1;
    }

    void prepareRingTurning (const DeviceSize& size)
    {
        ringTurned = {};
        ringTurnedValid = false;

        if (! ring.image.isValid())
            return;

        const auto& bounds = size.bounds;
        // The centre and the one-unit drop are converted to device pixels, the space that
        // ring.image and its offset live in.
        ringCentre = dialCentre (bounds).transformedBy (size.logicalToDevice());
        const float drop = panel::ringLayerDrop * scaleY (bounds) * size.scale;

        // Turning keeps distances from the centre: the farthest visible ring pixel, plus the
        // bilinear footprint, bounds the turned ring.
        float outer = 0.0f;
        {
            // Every pixel with nonzero alpha is measured at its centre as if already dropped,
            // since the turned ring is always drawn dropped.
            const juce::Image::BitmapData data (ring.image, juce::Image::BitmapData::readOnly);

            for (int y = 0; y < ring.image.getHeight(); ++y)
                for (int x = 0; x < ring.image.getWidth(); ++x)
                    if (data.getPixelPointer (x, y)[juce::PixelARGB::indexA] != 0)
                        outer = juce::jmax (outer, juce::Point<float> ((float) (ring.offset.x + x) + 0.5f,
                                                                        (float) (ring.offset.y + y) + 0.5f + drop)
                                                       .getDistanceFrom (ringCentre));
        }
        // For example, a farthest pixel centre at 400.2 device pixels gives an outer radius of
        // 401.7.
        ringOuterRadius = outer + 1.5f;

        // The dial interior is drawn above the ring; inside the nearest pixel centre where it is
        // not fully opaque, nothing of the ring can show.
        const auto square = juce::Rectangle<float> (2.0f * ringOuterRadius, 2.0f * ringOuterRadius)
                                .withCentre (ringCentre).getSmallestIntegerContainer();
        ringInnerRadius = 0.0f;

        // With no dial interior the inner radius stays 0, and the whole disc inside the outer
        // radius is turned.
        if (const auto& interior = upper[Artwork::dialInterior]; interior.image.isValid())
        {
            const juce::Image::BitmapData data (interior.image, juce::Image::BitmapData::readOnly);
            // Starting at the outer radius means that an interior fully opaque across the square
            // makes the inner radius equal the outer one.
            float nearestSeeThrough = ringOuterRadius;

            for (int y = square.getY(); y < square.getBottom(); ++y)
            {
                for (int x = square.getX(); x < square.getRight(); ++x)
                {
                    const int ix = x - interior.offset.x, iy = y - interior.offset.y;
                    // Pixels outside the interior's crop count as see-through, since the interior
                    // covers nothing there.
                    const bool opaque = ix >= 0 && iy >= 0 && ix < interior.image.getWidth() && iy < interior.image.getHeight()
                                     && data.getPixelPointer (ix, iy)[juce::PixelARGB::indexA] == 255;

                    if (! opaque)
                        nearestSeeThrough = juce::jmin (nearestSeeThrough,
                                                        juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (ringCentre));
                }
            }

            ringInnerRadius = nearestSeeThrough;
        }

        // The unbordered ring is freed here; only the bordered copy is drawn from when turning.
        ringWithBorder = copyOfArea (ring.image, ring.image.getBounds(), 1);
        ring.image = {};
        ringTurned = juce::Image (juce::Image::ARGB, square.getWidth(), square.getHeight(), true, juce::SoftwareImageType());
        ringTurnedOrigin = square.getPosition();

        // The turned ring is drawn in bands of rows, each cut to the ring's columns, leaving out
        // the hole where the band lies wholly across it.
        ringTurnedBands.clear();
        // Bands are 16 rows tall. Each band is cut to the union of its rows' ring spans.
        constexpr int bandHeight = 16;

        for (int top = 0; top < square.getHeight(); top += bandHeight)
        {
            const int rows = juce::jmin (bandHeight, square.getHeight() - top);
            int first = square.getWidth(), last = -1, holeFirst = -1, holeLast = square.getWidth();

            for (int row = top; row < top + rows; ++row)
            {
                const auto span = ringRowSpan (square.getY() + row, square.getX(), square.getWidth(), ringCentre,
                                               ringInnerRadius, ringOuterRadius);
                first = juce::jmin (first, span.first);
                last = juce::jmax (last, span.last);
                // The largest hole start and the smallest hole end keep only the columns that are
                // hole in every row of the band. A row without a hole empties it, since start
                // becomes the width and end becomes -1.
                holeFirst = juce::jmax (holeFirst, span.hasHole ? span.holeFirst : square.getWidth());
                holeLast = juce::jmin (holeLast, span.hasHole ? span.holeLast : -1);
            }

            // A band whose rows all miss the ring adds nothing.
            if (first > last)
                continue;

            auto addBand = [&] (int from, int to)
            {
                // getClippedImage refers to ringTurned's pixels rather than copying them, so each
                // new turn shows through the existing bands without rebuilding them.
                if (from <= to)
                    ringTurnedBands.push_back ({ ringTurned.getClippedImage ({ from, top, to - from + 1, rows }),
                                                 ringTurnedOrigin + juce::Point<int> (from, top) });
            };

            // Where the band lies across the hole, it becomes two pieces, one on each side of it.
            if (holeFirst <= holeLast)
            {
                addBand (first, holeFirst - 1);
                addBand (holeLast + 1, last);
            }
            else
            {
                addBand (first, last);
            }
        }
    }

    void drawTurnedRing (juce::Graphics& g, const DeviceSize& size, float angle)
    {
        if (! ringTurned.isValid())
            return;

        // The ring is rendered again only when the angle differs at all from the last one drawn; a
        // still dial costs just the band blits on each paint.
        if (! ringTurnedValid || ! exactlyEqual (angle, ringTurnedAngle))
        {
            const float drop = panel::ringLayerDrop * scaleY (size.bounds) * size.scale;
            // The placement takes away the one-pixel border, restores the crop offset and adds the
            // drop, then turns about the device-space centre. turnImageInto also receives
            // ringTurned's origin and both radii.
            const auto placement = juce::AffineTransform::translation ((float) ring.offset.x - 1.0f, (float) ring.offset.y - 1.0f + drop)
                                       .rotated (angle, ringCentre.x, ringCentre.y);
            turnImageInto (ringTurned, ringTurnedOrigin, ringWithBorder, placement, ringCentre, ringInnerRadius, ringOuterRadius);
            ringTurnedAngle = angle;
            ringTurnedValid = true;
        }

        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (size.deviceToLogical());
        g.setOpacity (1.0f);

        for (const auto& band : ringTurnedBands)
            g.drawImageAt (band.image, band.offset.x, band.offset.y);
    }

    static int upperStackKeyFor (const PanelState& state)
    {
        // Packs the button states into one number: the mode index times 16, plus 8 for guide, 4
        // for follow, 2 for auto gain and 1 for eco. For example, mode 1 with guide and eco on
        // gives 16 + 8 + 1 = 25.
        return modeIndexForId (state.modeId) * 16 + (state.focusGuideOn ? 8 : 0) + (state.focusFollowOn ? 4 : 0)
             + (state.autoGainOn ? 2 : 0) + (state.ecoModeOn ? 1 : 0);
    }

    void buildUpperStack (const PanelState& state)
    {
        ++stats.upperStackBuilds;
        // The ten upper layers are merged in paint order into one device image, then kept as
        // 16-row bands, so a paint blends one stack instead of ten layers.
        auto stack = newDeviceImage (mainSize, true);
        {
            juce::Graphics g (stack);

            for (auto a : upperLayers (state))
                if (const auto& layer = upper[a]; layer.image.isValid())
                    g.drawImageAt (layer.image, layer.offset.x, layer.offset.y);
        }

        upperStack.clear();

        for (const auto& band : visibleBands (stack, 16))
            upperStack.push_back ({ copyOfArea (stack, band), band.getPosition() });

        upperStackKey = upperStackKeyFor (state);
    }

    void buildBackplate (const DeviceSize& size)
    {
        dropCachesNotFor (size);
        ++stats.backplateBuilds;

        // Full-size images are decoded as late and dropped as early as the drawing order allows,
        // so that few of them are in memory at once.
        pendingFaceplate = {};
        // Not cleared, because the backdrop fill covers every pixel.
        backplate = newDeviceImage (size, false);
        juce::Graphics g (backplate);
        g.addTransform (size.logicalToDevice());
        g.fillAll (colourBackdrop);
        const DownscalingImageDrawer drawer (size.logicalToDevice());
        // The decoded images are temporaries that live only until this call returns.
        drawPenpotBackplateInfo (g, size.bounds, decode (Artwork::makerLogo), decode (Artwork::productLogo),
                                 decode (Artwork::brandMark), drawer);
        drawer.drawStretched (g, decode (Artwork::backplateButtonActive), size.bounds.toFloat());
        backplateSize = size;
    }

    void buildFallback (const DeviceSize& size, juce::Rectangle<int> focusGuideRow)
    {
        dropCachesNotFor (size);
        ++stats.fallbackBuilds;

        const auto background = decode (Artwork::background);
        const auto maker = decode (Artwork::makerLogo);
        const auto product = decode (Artwork::productLogo);

        fallbackBase = newDeviceImage (size, false);
        {
            juce::Graphics g (fallbackBase);
            g.addTransform (size.logicalToDevice());
            g.fillAll (colourBackdrop);
            drawFallbackBase (g, size.bounds, background, maker, product, DownscalingImageDrawer (size.logicalToDevice()));
        }

        // The top layer starts transparent because it is laid over the live ring and meters.
        fallbackTop = newDeviceImage (size, true);
        {
            juce::Graphics g (fallbackTop);
            g.addTransform (size.logicalToDevice());
            drawFallbackTop (g, size.bounds, focusGuideRow);
        }

        fallbackSize = size;
        // Kept because drawFallbackTop paints the row itself, so paint must rebuild when the
        // layout moves the row.
        fallbackRow = focusGuideRow;
    }

    //==============================================================================
    void blit (juce::Graphics& g, const DeviceSize& size, const juce::Image& image, juce::Point<int> offset)
    {
        if (! image.isValid())
            return;

        // The save state confines the inverse transform and full opacity to this one image,
        // whatever opacity the caller had set.
        juce::Graphics::ScopedSaveState saved (g);
        g.addTransform (size.deviceToLogical());
        g.setOpacity (1.0f);
        g.drawImageAt (image, offset.x, offset.y);
    }

    void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state)
    {
        // The context's physical pixel scale, for example 2 on a high-density display, sets the
        // cache resolution; a change in it rebuilds the caches just as a resize does.
        const auto size = deviceSizeFor (bounds, g.getInternalContext().getPhysicalPixelScaleFactor());

        if (! faceplateValid())
        {
            // The fallback's cached base and top sit below and above the live guide ring and
            // meters.
            if (fallbackSize != size || fallbackRow != state.focusGuideRowBounds)
                buildFallback (size, state.focusGuideRowBounds);

            blit (g, size, fallbackBase, {});
            drawFallbackMoving (g, bounds, state);
            blit (g, size, fallbackTop, {});
            return;
        }

        if (state.backplateOpen)
        {
            // The backplate is one cached image with nothing live drawn on it.
            if (backplateSize != size)
                buildBackplate (size);

            blit (g, size, backplate, {});
            return;
        }

        if (mainSize != size)
            buildMainLayers (size);

        // Button changes rebuild only the upper stack, reusing the layers that are already scaled.
        if (upperStackKey != upperStackKeyFor (state))
            buildUpperStack (state);

        // The order matters: the stack must cover the ring and guide ring, since its dial interior
        // hides the ring's middle, and the live text must lie above everything.
        blit (g, size, faceplate, {});
        drawMeters (g, bounds, state);
        drawTurnedRing (g, size, ringAngle (state.focusValue));
        drawGuideRingIfShown (g, bounds, state);

        {
            juce::Graphics::ScopedSaveState saved (g);
            g.addTransform (size.deviceToLogical());
            g.setOpacity (1.0f);

            for (const auto& band : upperStack)
                g.drawImageAt (band.image, band.offset.x, band.offset.y);
        }

        drawMainPanelTop (g, bounds, state);
    }

    size_t cachedBytes() const
    {
        // Counts width times height times 3 bytes for RGB and 4 otherwise. ringTurnedBands share
        // ringTurned's pixels, so they are not counted again.
        size_t total = 0;
        auto add = [&total] (const juce::Image& image)
        {
            if (image.isValid())
                total += (size_t) image.getWidth() * (size_t) image.getHeight()
                       * (image.getFormat() == juce::Image::RGB ? 3u : 4u);
        };

        for (const auto* image : { &faceplate, &ring.image, &ringWithBorder, &ringTurned, &backplate, &fallbackBase, &fallbackTop })
            add (*image);

        for (const auto& band : upperStack)
            add (band.image);

        for (const auto& entry : upper)
            add (entry.second.image);

        return total;
    }
};

MovingAreas movingAreas (juce::Rectangle<int> bounds)
{
    // Each a few pixels larger than what is drawn there, for the anti-aliased edges at any scale.
    const auto area = [bounds] (float x, float y, float w, float h)
    {
        // Design rectangles mapped to editor pixels and rounded outward; a caller can repaint just
        // these regions while the still layers stay as they are.
        return designRect (bounds, x, y, w, h).getSmallestIntegerContainer();
    };

    return { area (5.0f, 215.0f, 85.0f, 245.0f),    // meter columns from 31 to 64, readout from 10 to 80
             area (410.0f, 215.0f, 85.0f, 245.0f),  // meter columns from 434 to 467, readout from 414 to 484
             area (50.0f, 155.0f, 400.0f, 400.0f) }; // ring, value and guide ring, centred on the dial
}

// The painter holds its caches through a pointer, so moving a painter moves that pointer and keeps
// every cached image.
PanelPainter::PanelPainter (Loader loader) : impl (std::make_unique<Impl> (std::move (loader))) {}
PanelPainter::~PanelPainter() = default;
PanelPainter::PanelPainter (PanelPainter&&) noexcept = default;
PanelPainter& PanelPainter::operator= (PanelPainter&&) noexcept = default;

// Only later decodes use the new loader; images already decoded and the remembered faceplate
// answer stay as they are.
void PanelPainter::setLoader (Loader loader) { impl->loader = std::move (loader); }

void PanelPainter::paint (juce::Graphics& g, juce::Rectangle<int> bounds, const PanelState& state)
{
    impl->paint (g, bounds, state);
}

// May decode the faceplate on the first call, so this cannot be const.
bool PanelPainter::hasFaceplate() { return impl->faceplateValid(); }

bool PanelPainter::hasBuiltPanel() const
{
    // True once the main layers or the fallback have been built at some size; a built backplate
    // alone does not count.
    return impl->mainSize.width > 0 || impl->fallbackSize.width > 0;
}

PanelPainter::Statistics PanelPainter::getStatistics() const
{
    auto stats = impl->stats;
    stats.cachedBytes = impl->cachedBytes();
    // True while the decoded faceplate is waiting for buildMainLayers.
    stats.holdsFullSizeArtwork = impl->pendingFaceplate.isValid();
    stats.cachedScale = impl->mainSize.scale;
    return stats;
}
} // namespace quellion::editor
