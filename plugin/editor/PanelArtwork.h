#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>

namespace quellion::editor
{
// The 25 embedded images, in the editor's order. Of each button pair the first is off, the
// second on.
enum class Artwork
{
    background, makerLogo, productLogo, knob, brandMark,
    faceplate, ringDial, dialInterior, buttonContainer,
    backplateButton, backplateButtonActive,
    softButton, softButtonActive,
    balancedButton, balancedButtonActive,
    strongButton, strongButtonActive,
    guideButton, guideButtonActive,
    followButton, followButtonActive,
    autoGainButton, autoGainButtonActive,
    ecoButton, ecoButtonActive
};

constexpr int artworkCount = 25;

// The file under resources/ the image is embedded from, e.g. "ql_faceplate2_075.png".
const char* artworkFileName (Artwork);

// Decodes one embedded image. The result is not kept in juce::ImageCache, so dropping it gives
// the memory back at once.
juce::Image decodeEmbeddedArtwork (Artwork);

// The full-size images, as the editor holds them.
struct PanelArtwork
{
    std::array<juce::Image, artworkCount> images;

    const juce::Image& operator[] (Artwork a) const { return images[(size_t) a]; }
    juce::Image& operator[] (Artwork a) { return images[(size_t) a]; }

    static PanelArtwork load (const std::function<juce::Image (Artwork)>& loader = decodeEmbeddedArtwork);
};
} // namespace quellion::editor
