#pragma once

#include "editor/PanelArtwork.h"

namespace quellion::artwork
{
// Every image the editor embeds, each in its slot; editor::artworkFileName names its file.
editor::PanelArtwork renderAllImages();

// The main panel in a sample state (meters up, focus set, guide shown), drawn by the editor's own
// painter from `images` at a display scale: 1 gives the editor's 288 x 615 pixels.
juce::Image renderPreview (const editor::PanelArtwork& images, float displayScale);
} // namespace quellion::artwork
