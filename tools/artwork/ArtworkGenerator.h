#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quellion::artwork
{
struct NamedImage
{
    juce::String fileName;
    juce::Image image;
};

// Every image the editor embeds, in the order of the resource list.
std::vector<NamedImage> renderAllImages();

// The main panel assembled from the layers the way the editor paints it, with sample meter
// levels, focus, guide range and switch states, at any size (288 x 615 is the editor's).
juce::Image renderPreview (const std::vector<NamedImage>& images, int width, int height);
} // namespace quellion::artwork
