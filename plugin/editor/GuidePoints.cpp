/*
 * Supplies the content of guide mode: for each of the eight explained controls, a heading, an
 * explanatory sentence, the marker's position and the callout card's rectangle, all in design
 * units that the overlay maps onto the editor. It also makes the overlay's font. The two embedded
 * Montserrat faces are each created once, the first time the function runs, and reused on every
 * later call; if a face cannot be made, a styled default font stands in.
 */
#include "GuidePoints.h"

#include <BinaryData.h>

namespace quellion::editor
{
// Returns a fresh array by value on each call. Anchors are the centres of the markers; callouts
// are x, y, width, height. Most cards share x = 38 and width 424; Focus Follow is wider (26, 448)
// for its longer text.
std::array<GuideOverlayPoint, 8> getGuideOverlayPoints()
{
    return { {
        { "Backplate",
          "Opens the backplate with the product details and the maker's website.",
          { 39.0f, 34.0f }, { 38.0f, 148.0f, 424.0f, 188.0f } },
        { "Input / Output Meters",
          "Show input and output peak level. Readouts hold briefly so fast changes stay readable.",
          { 58.0f, 318.0f }, { 38.0f, 368.0f, 424.0f, 214.0f } },
        { "Ring Dial",
          "Sets how much dynamic focus processing is applied, from subtle support to stronger source focus.",
          { 250.0f, 354.0f }, { 38.0f, 506.0f, 424.0f, 206.0f } },
        { "Modes",
          "Soft, Balanced and Strong change the intensity and contour of the focus engine.",
          { 250.0f, 693.0f }, { 38.0f, 500.0f, 424.0f, 200.0f } },
        { "Focus Guide",
          "The 3-coloured ring around the dial shows a recommended Focus range for the current audio.",
          { 146.0f, 814.0f }, { 38.0f, 606.0f, 424.0f, 210.0f } },
        { "Focus Follow",
          "Lets Focus adapt as the source changes. Move the dial at any time to set a new starting point; "
          "Follow keeps tracking from there.",
          { 354.0f, 814.0f }, { 26.0f, 538.0f, 448.0f, 250.0f } },
        { "Auto Gain",
          "Matches processed level back toward input level, helping you judge the effect by tone instead of loudness.",
          { 150.0f, 940.0f }, { 38.0f, 704.0f, 424.0f, 220.0f } },
        { "Eco Mode",
          "Reserved for efficiency behaviour while keeping the current audio path transparent.",
          { 350.0f, 940.0f }, { 38.0f, 704.0f, 424.0f, 202.0f } },
    } };
}

fontcompat::FontSpec guideOverlayFont (float height, bool semiBold)
{
    // Function-local statics, so each typeface is built from the embedded bytes only once and the
    // pointer is shared by later calls.
    static const juce::Typeface::Ptr montserratRegularTypeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratRegular_ttf,
                                                 (size_t) BinaryData::MontserratRegular_ttfSize);
    static const juce::Typeface::Ptr montserratSemiBoldTypeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratSemiBold_ttf,
                                                 (size_t) BinaryData::MontserratSemiBold_ttfSize);

    // A reference to one of the statics, so no pointer copy is made per call.
    const auto& typeface = semiBold ? montserratSemiBoldTypeface : montserratRegularTypeface;

    if (typeface != nullptr)
        return fontcompat::fromTypeface (typeface, height);

    // Falls back to the default face, bold standing in for semi-bold, when the chosen typeface is
    // null.
    return fontcompat::withStyle (height, semiBold ? juce::Font::bold : juce::Font::plain);
}
} // namespace quellion::editor
