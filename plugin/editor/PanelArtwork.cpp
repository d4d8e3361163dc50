/*
 * Maps each Artwork value to the PNG bytes, byte count and file name that the BinaryData unit
 * embeds, all through one switch in embeddedImage. artworkFileName and decodeEmbeddedArtwork both
 * read from that table. PanelArtwork::load fills its array by calling a loader once per index,
 * using decodeEmbeddedArtwork unless another loader is passed in.
 */
#include "PanelArtwork.h"

#include <BinaryData.h>

namespace quellion::editor
{
namespace
{
// One entry of the table: a pointer into the embedded bytes, how many bytes there are, and the
// name of the file they were embedded from.
struct EmbeddedImage
{
    const char* data;
    int size;
    const char* fileName;
};

// The embedded unit names each image after its file, with the dot as an underscore.
#define QUELLION_EMBEDDED_PNG(stem) EmbeddedImage { BinaryData::stem##_png, BinaryData::stem##_pngSize, #stem ".png" }

// Every enumerator has a case that returns at once, so the code after the switch runs only for a
// value outside the enumeration, such as an int cast past the last enumerator.
EmbeddedImage embeddedImage (Artwork artwork)
{
    switch (artwork)
    {
        case Artwork::background:            return QUELLION_EMBEDDED_PNG (quellion_background);
        case Artwork::makerLogo:             return QUELLION_EMBEDDED_PNG (kestrune_logo);
        case Artwork::productLogo:           return QUELLION_EMBEDDED_PNG (quellion_logo);
        case Artwork::knob:                  return QUELLION_EMBEDDED_PNG (quellion_knob);
        case Artwork::brandMark:             return QUELLION_EMBEDDED_PNG (orbel_logo);
        case Artwork::faceplate:             return QUELLION_EMBEDDED_PNG (ql_faceplate2_075);
        case Artwork::ringDial:              return QUELLION_EMBEDDED_PNG (ql_ring_dial2_075);
        case Artwork::dialInterior:          return QUELLION_EMBEDDED_PNG (ql_dial_interior_075);
        case Artwork::buttonContainer:       return QUELLION_EMBEDDED_PNG (ql_button_container_075);
        case Artwork::backplateButton:       return QUELLION_EMBEDDED_PNG (ql_button_backplate_nonac_075);
        case Artwork::backplateButtonActive: return QUELLION_EMBEDDED_PNG (ql_button_backplate_ac_075);
        case Artwork::softButton:            return QUELLION_EMBEDDED_PNG (ql_button_soft_nonac_075);
        case Artwork::softButtonActive:      return QUELLION_EMBEDDED_PNG (ql_button_soft_ac_075);
        case Artwork::balancedButton:        return QUELLION_EMBEDDED_PNG (ql_button_balanced_nonac_075);
        case Artwork::balancedButtonActive:  return QUELLION_EMBEDDED_PNG (ql_button_balanced_ac_075);
        case Artwork::strongButton:          return QUELLION_EMBEDDED_PNG (ql_button_strong_nonac_075);
        case Artwork::strongButtonActive:    return QUELLION_EMBEDDED_PNG (ql_button_strong_ac_075);
        case Artwork::guideButton:           return QUELLION_EMBEDDED_PNG (ql_button_guide_nonac_075);
        case Artwork::guideButtonActive:     return QUELLION_EMBEDDED_PNG (ql_button_guide_ac_075);
        case Artwork::followButton:          return QUELLION_EMBEDDED_PNG (ql_button_follow_nonac_075);
        case Artwork::followButtonActive:    return QUELLION_EMBEDDED_PNG (ql_button_follow_ac_075);
        case Artwork::autoGainButton:        return QUELLION_EMBEDDED_PNG (ql_button_autogain_nonac_075);
        case Artwork::autoGainButtonActive:  return QUELLION_EMBEDDED_PNG (ql_button_autogain_ac_075);
        case Artwork::ecoButton:             return QUELLION_EMBEDDED_PNG (ql_button_eco_nonac_075);
        case Artwork::ecoButtonActive:       return QUELLION_EMBEDDED_PNG (ql_button_eco_ac_075);
    }

    // A null pointer and a zero size, which decodeEmbeddedArtwork answers with an invalid image
    // instead of decoding anything.
    return { nullptr, 0, "" };
}

#undef QUELLION_EMBEDDED_PNG
} // namespace

const char* artworkFileName (Artwork artwork)
{
    return embeddedImage (artwork).fileName;
}

juce::Image decodeEmbeddedArtwork (Artwork artwork)
{
    const auto embedded = embeddedImage (artwork);

    // A missing or empty entry gives a default juce::Image, whose isValid() is false. loadFrom
    // also returns an invalid image when the bytes do not decode, so callers only ever need the
    // one test.
    if (embedded.data == nullptr || embedded.size <= 0)
        return {};

    return juce::ImageFileFormat::loadFrom (embedded.data, (size_t) embedded.size);
}

PanelArtwork PanelArtwork::load (const std::function<juce::Image (Artwork)>& loader)
{
    PanelArtwork artwork;

    // Indices 0 to artworkCount - 1 are cast straight to Artwork, so images[i] is the slot that
    // operator[] finds for enumerator i. An invalid image from the loader is stored as it is.
    for (int i = 0; i < artworkCount; ++i)
        artwork.images[(size_t) i] = loader ((Artwork) i);

    return artwork;
}
} // namespace quellion::editor
