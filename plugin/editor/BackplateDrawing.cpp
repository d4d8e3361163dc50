/*
 * Paints the full-window information panel: a dark vertical gradient with a soft radial highlight,
 * an inset rounded border, two logos, centred lines of text, dividers and framed cards, each
 * placed in design-canvas units and mapped onto the editor's bounds. The three embedded typefaces
 * are parsed once into a function-local static, and each font helper falls back to a system font
 * of the same height when its typeface is null. The short overload draws the images through the
 * literal drawer; the long one takes any ImageDrawer, so a cached picture is drawn with the same
 * layout.
 */
#include "BackplateDrawing.h"

#include "../FontCompat.h"
#include "EditorGeometry.h"
#include "TextDrawing.h"

#include <BinaryData.h>

namespace quellion::editor
{
namespace
{
const char* const websiteAddress = "kestrune.com";
const char* const locationLine = "Designed and built by Kestrune in Ghent, Belgium";

struct BackplateTypefaces
{
    juce::Typeface::Ptr backplateTypeface, montserratRegularTypeface, montserratSemiBoldTypeface;
};

fontcompat::FontSpec backplateFont (const BackplateTypefaces& faces, float height)
{
    // A null typeface, from embedded data that could not be parsed, falls back to a plain system
    // font of the same height so the text still draws.
    if (faces.backplateTypeface != nullptr)
        return fontcompat::fromTypeface (faces.backplateTypeface, height);

    return fontcompat::withStyle (height, juce::Font::plain);
}

fontcompat::FontSpec backplateMontserratFont (const BackplateTypefaces& faces, float height, bool semiBold)
{
    // semiBold picks the face; the fallback asks for bold instead, so the difference in weight
    // survives without the embedded face.
    const auto& typeface = semiBold ? faces.montserratSemiBoldTypeface : faces.montserratRegularTypeface;

    if (typeface != nullptr)
        return fontcompat::fromTypeface (typeface, height);

    return fontcompat::withStyle (height, semiBold ? juce::Font::bold : juce::Font::plain);
}

juce::Typeface::Ptr embeddedTypeface (const char* data, int size)
{
    // The result may be null; both font helpers check for that.
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

void drawPenpotBackplateInfo (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& makerLogo,
                              const juce::Image& productLogo, const juce::Image& brandMark)
{
    drawPenpotBackplateInfo (g, bounds, makerLogo, productLogo, brandMark, literalImageDrawer());
}

void drawPenpotBackplateInfo (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::Image& makerLogo,
                              const juce::Image& productLogo, const juce::Image& brandMark,
                              const ImageDrawer& imageDrawer)
{
    // Parsed once per process, in this order, the first time the panel shows.
    static const BackplateTypefaces faces {
        embeddedTypeface (BinaryData::TruenoRg_otf, BinaryData::TruenoRg_otfSize),
        embeddedTypeface (BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize),
        embeddedTypeface (BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize)
    };

    // s is the smaller of the two axis scales, used for strokes, corner radii and font heights so
    // they never stretch: a 1000 x 1070 editor gives scaleX 2 and scaleY 1, so s is 1.
    const float s = uniformScale (bounds);
    // Logos are centred in their boxes and only ever shrunk, never enlarged past their own pixel
    // size.
    const auto logoPlacement = juce::RectanglePlacement (juce::RectanglePlacement::centred
                                                         | juce::RectanglePlacement::onlyReduceInSize);

    // fillAll covers the whole clip region, not just bounds, so anything outside the panel is dark
    // too.
    g.fillAll (juce::Colour (0xFF070809));

    const float cx = (float) (bounds.getX() + bounds.getWidth() / 2);
    const float top = (float) bounds.getY(), bottom = (float) bounds.getBottom();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF26292A), cx, top, juce::Colour (0xFF08090A), cx, bottom, false));
    g.fillRect (bounds);
    // The last argument makes this gradient radial: it is centred 18% of the height down and fades
    // to transparent by the bottom edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.08f), cx, top + 0.18f * (float) bounds.getHeight(),
                                             juce::Colours::transparentBlack, cx, bottom, true));
    g.fillRect (bounds);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.drawRoundedRectangle (bounds.toFloat().reduced (3.0f * s), 9.0f * s, 1.2f * s);

    imageDrawer.drawWithin (g, makerLogo, designTextRect (bounds, 103, 44, 294, 50), logoPlacement);
    imageDrawer.drawWithin (g, productLogo, designTextRect (bounds, 90, 92, 320, 56), logoPlacement);

    auto text = [&] (const juce::String& content, float x, float y, float w, float h, juce::Colour colour,
                     const fontcompat::FontSpec& font)
    {
        g.setColour (colour);
        g.setFont (juce::Font (font));
        drawTextLine (g, content, designTextRect (bounds, x, y, w, h), juce::Justification::centred);
    };

    // A one-unit line spanning design x 78 to 422, with a small dot at its centre.
    auto divider = [&] (float y)
    {
        const auto line = designRect (bounds, 78, y, 344, 1);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (line);
        g.setColour (colourCyan.withAlpha (0.24f));
        g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (line.getCentre()));
    };

    auto card = [&] (float x, float y, float w, float h)
    {
        const auto area = designRect (bounds, x, y, w, h);
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.fillRoundedRectangle (area, 5.0f * s);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawRoundedRectangle (area, 5.0f * s, s);
    };

    const auto white = juce::Colours::white;

    // Boxes are in design units; x 0 with width 500 spans the whole canvas.
    text ("DYNAMIC CLARITY PROCESSOR", 0, 176, 500, 32, white.withAlpha (0.62f), backplateFont (faces, 20.0f * s));
    divider (262);
    divider (456);
    card (55, 488, 390, 94);
    text ("WEBSITE", 78, 506, 344, 26, white.withAlpha (0.52f), backplateMontserratFont (faces, 17.0f * s, true));
    text (websiteAddress, 78, 536, 344, 36, white.withAlpha (0.88f), backplateMontserratFont (faces, 27.0f * s, true));
    divider (618);
    card (55, 650, 390, 124);
    text ("MODEL", 78, 668, 344, 26, white.withAlpha (0.52f), backplateMontserratFont (faces, 17.0f * s, true));
    text ("Quellion Core", 78, 700, 344, 36, white.withAlpha (0.88f), backplateMontserratFont (faces, 27.0f * s, true));
    text (juce::String ("v") + QUELLION_VERSION, 78, 740, 344, 24, white.withAlpha (0.42f), backplateMontserratFont (faces, 17.0f * s, true));
    divider (824);
    text (locationLine, 42, 878, 416, 24, white.withAlpha (0.46f), backplateFont (faces, 17.0f * s));

    // An invalid brand-mark image is replaced by text in the same box.
    if (brandMark.isValid())
        imageDrawer.drawWithin (g, brandMark, designTextRect (bounds, 176, 907, 148, 34), logoPlacement);
    else
        text ("ORBEL", 176, 907, 148, 34, colourGreen.withAlpha (0.82f), backplateFont (faces, 21.0f * s));
}
} // namespace quellion::editor
