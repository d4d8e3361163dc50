#include "PanelArtwork.h"

#include <BinaryData.h>

namespace quellion::editor
{
namespace
{
struct EmbeddedImage
{
    const char* data;
    int size;
};

EmbeddedImage embeddedImage (Artwork artwork)
{
    switch (artwork)
    {
        case Artwork::background:            return { BinaryData::quellion_background_png, BinaryData::quellion_background_pngSize };
        case Artwork::makerLogo:             return { BinaryData::kestrune_logo_png, BinaryData::kestrune_logo_pngSize };
        case Artwork::productLogo:           return { BinaryData::quellion_logo_png, BinaryData::quellion_logo_pngSize };
        case Artwork::knob:                  return { BinaryData::quellion_knob_png, BinaryData::quellion_knob_pngSize };
        case Artwork::brandMark:             return { BinaryData::orbel_logo_png, BinaryData::orbel_logo_pngSize };
        case Artwork::faceplate:             return { BinaryData::ql_faceplate2_075_png, BinaryData::ql_faceplate2_075_pngSize };
        case Artwork::ringDial:              return { BinaryData::ql_ring_dial2_075_png, BinaryData::ql_ring_dial2_075_pngSize };
        case Artwork::dialInterior:          return { BinaryData::ql_dial_interior_075_png, BinaryData::ql_dial_interior_075_pngSize };
        case Artwork::buttonContainer:       return { BinaryData::ql_button_container_075_png, BinaryData::ql_button_container_075_pngSize };
        case Artwork::backplateButton:       return { BinaryData::ql_button_backplate_nonac_075_png, BinaryData::ql_button_backplate_nonac_075_pngSize };
        case Artwork::backplateButtonActive: return { BinaryData::ql_button_backplate_ac_075_png, BinaryData::ql_button_backplate_ac_075_pngSize };
        case Artwork::softButton:            return { BinaryData::ql_button_soft_nonac_075_png, BinaryData::ql_button_soft_nonac_075_pngSize };
        case Artwork::softButtonActive:      return { BinaryData::ql_button_soft_ac_075_png, BinaryData::ql_button_soft_ac_075_pngSize };
        case Artwork::balancedButton:        return { BinaryData::ql_button_balanced_nonac_075_png, BinaryData::ql_button_balanced_nonac_075_pngSize };
        case Artwork::balancedButtonActive:  return { BinaryData::ql_button_balanced_ac_075_png, BinaryData::ql_button_balanced_ac_075_pngSize };
        case Artwork::strongButton:          return { BinaryData::ql_button_strong_nonac_075_png, BinaryData::ql_button_strong_nonac_075_pngSize };
        case Artwork::strongButtonActive:    return { BinaryData::ql_button_strong_ac_075_png, BinaryData::ql_button_strong_ac_075_pngSize };
        case Artwork::guideButton:           return { BinaryData::ql_button_guide_nonac_075_png, BinaryData::ql_button_guide_nonac_075_pngSize };
        case Artwork::guideButtonActive:     return { BinaryData::ql_button_guide_ac_075_png, BinaryData::ql_button_guide_ac_075_pngSize };
        case Artwork::followButton:          return { BinaryData::ql_button_follow_nonac_075_png, BinaryData::ql_button_follow_nonac_075_pngSize };
        case Artwork::followButtonActive:    return { BinaryData::ql_button_follow_ac_075_png, BinaryData::ql_button_follow_ac_075_pngSize };
        case Artwork::autoGainButton:        return { BinaryData::ql_button_autogain_nonac_075_png, BinaryData::ql_button_autogain_nonac_075_pngSize };
        case Artwork::autoGainButtonActive:  return { BinaryData::ql_button_autogain_ac_075_png, BinaryData::ql_button_autogain_ac_075_pngSize };
        case Artwork::ecoButton:             return { BinaryData::ql_button_eco_nonac_075_png, BinaryData::ql_button_eco_nonac_075_pngSize };
        case Artwork::ecoButtonActive:       return { BinaryData::ql_button_eco_ac_075_png, BinaryData::ql_button_eco_ac_075_pngSize };
    }

    return { nullptr, 0 };
}
} // namespace

juce::Image decodeEmbeddedArtwork (Artwork artwork)
{
    const auto embedded = embeddedImage (artwork);

    if (embedded.data == nullptr || embedded.size <= 0)
        return {};

    return juce::ImageFileFormat::loadFrom (embedded.data, (size_t) embedded.size);
}

PanelArtwork PanelArtwork::load (const std::function<juce::Image (Artwork)>& loader)
{
    PanelArtwork artwork;

    for (int i = 0; i < artworkCount; ++i)
        artwork.images[(size_t) i] = loader ((Artwork) i);

    return artwork;
}
} // namespace quellion::editor
