/*
 * Lists every embedded resource as the tests expect it, in the generator's list order, and
 * supplies helpers to decode image bytes and to find the committed resource files on disk.
 * QUELLION_RESOURCE builds each row of expectedResources from one identifier. The row holds the
 * generated data pointer and size symbols, the expected original file name and the image
 * dimensions, so a row naming a resource that was never generated fails to compile. Tests walk the
 * table by index against the generator's lists and feed each row to parameterised checks.
 */
#pragma once

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>

// The embedded resources as the editor knows them: identifier, data, original file name and,
// for images, the stated size. Order is the order of the unit's name list.
namespace quellion::test
{
// One row per resource; width and height are in pixels and are both zero for fonts, which is how
// the tests tell the two kinds apart.
struct Expected
{
    const char* identifier;
    const char* data;
    int size;
    const char* originalFile;
    int width;  // 0 for fonts
    int height;
};

// #id stringises the identifier and id##Size pastes on the size suffix, so quellion_logo_png
// becomes { "quellion_logo_png", BinaryData::quellion_logo_png, BinaryData::quellion_logo_pngSize,
// "quellion_logo.png", 3470, 533 }.
#define QUELLION_RESOURCE(id, file, w, h) { #id, BinaryData::id, BinaryData::id##Size, file, w, h }

// Declared inline so every test file including this header shares one array; its order must stay
// the generator's, because tests compare it index by index.
inline const Expected expectedResources[] = {
    QUELLION_RESOURCE (quellion_background_png, "quellion_background.png", 880, 1885),
    QUELLION_RESOURCE (quellion_logo_png, "quellion_logo.png", 3470, 533),
    QUELLION_RESOURCE (kestrune_logo_png, "kestrune_logo.png", 1065, 180),
    QUELLION_RESOURCE (quellion_knob_png, "quellion_knob.png", 459, 459),
    QUELLION_RESOURCE (orbel_logo_png, "orbel_logo.png", 1665, 227),
    QUELLION_RESOURCE (MontserratRegular_ttf, "Montserrat-Regular.ttf", 0, 0),
    QUELLION_RESOURCE (MontserratSemiBold_ttf, "Montserrat-SemiBold.ttf", 0, 0),
    QUELLION_RESOURCE (TruenoRg_otf, "TruenoRg.otf", 0, 0),
    QUELLION_RESOURCE (TruenoUltBlk_otf, "TruenoUltBlk.otf", 0, 0),
    QUELLION_RESOURCE (ql_faceplate2_075_png, "ql_faceplate2_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_ring_dial2_075_png, "ql_ring_dial2_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_dial_interior_075_png, "ql_dial_interior_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_container_075_png, "ql_button_container_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_backplate_nonac_075_png, "ql_button_backplate_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_backplate_ac_075_png, "ql_button_backplate_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_soft_nonac_075_png, "ql_button_soft_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_soft_ac_075_png, "ql_button_soft_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_balanced_nonac_075_png, "ql_button_balanced_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_balanced_ac_075_png, "ql_button_balanced_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_strong_nonac_075_png, "ql_button_strong_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_strong_ac_075_png, "ql_button_strong_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_guide_nonac_075_png, "ql_button_guide_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_guide_ac_075_png, "ql_button_guide_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_follow_nonac_075_png, "ql_button_follow_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_follow_ac_075_png, "ql_button_follow_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_autogain_nonac_075_png, "ql_button_autogain_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_autogain_ac_075_png, "ql_button_autogain_ac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_eco_nonac_075_png, "ql_button_eco_nonac_075.png", 1000, 2140),
    QUELLION_RESOURCE (ql_button_eco_ac_075_png, "ql_button_eco_ac_075.png", 1000, 2140),
};

#undef QUELLION_RESOURCE

// Yields an invalid image when no registered format can read the bytes, which callers detect with
// isValid.
inline juce::Image decode (const char* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// QUELLION_RESOURCE_DIR has to reach the compiler as a path string; the committed font and licence
// files are read from this folder.
inline juce::File resourceDir() { return juce::File (QUELLION_RESOURCE_DIR); }
} // namespace quellion::test
