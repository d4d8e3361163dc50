// quellion_artwork: renders the panel's images into a folder.
//
//   quellion_artwork --output <dir> [--no-preview]
//
// Writes every embedded image under its resource file name into <dir>, and the panel as the
// editor's painter draws it from those images, at the editor's size and at twice that size, into
// <dir>/preview. The images depend on nothing but this code and the embedded fonts, so
// regenerating reproduces them exactly; the previews print their readouts in the system's default
// sans face, as the editor does.

#include "ArtworkGenerator.h"
#include "PaintKit.h"
#include "editor/PanelLayout.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
namespace artwork = quellion::artwork;
namespace editor = quellion::editor;

int usage()
{
    std::cerr << "usage: quellion_artwork --output <dir> [--no-preview]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::String outputPath;
    bool withPreview = true;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--output" && i + 1 < argc)
            outputPath = argv[++i];
        else if (arg == "--no-preview")
            withPreview = false;
        else
            return usage();
    }
    if (outputPath.isEmpty())
        return usage();

    juce::ScopedJuceInitialiser_GUI juce;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    if (! output.createDirectory())
    {
        std::cerr << "quellion_artwork: cannot create " << output.getFullPathName() << "\n";
        return 1;
    }

    const auto images = artwork::renderAllImages();
    for (int i = 0; i < editor::artworkCount; ++i)
    {
        const auto fileName = editor::artworkFileName ((editor::Artwork) i);
        if (! artwork::writePng (images.images[(size_t) i], output.getChildFile (fileName)))
        {
            std::cerr << "quellion_artwork: cannot write " << fileName << "\n";
            return 1;
        }
    }
    std::cout << "wrote " << editor::artworkCount << " images to " << output.getFullPathName() << "\n";

    if (withPreview)
    {
        const auto previewDir = output.getChildFile ("preview");
        previewDir.createDirectory();
        for (int factor = 1; factor <= 2; ++factor)
        {
            const int w = editor::panel::editorWidth * factor, h = editor::panel::editorHeight * factor;
            const auto file = previewDir.getChildFile ("quellion_panel_" + juce::String (w) + "x" + juce::String (h) + ".png");
            if (! artwork::writePng (artwork::renderPreview (images, (float) factor), file))
            {
                std::cerr << "quellion_artwork: cannot write " << file.getFileName() << "\n";
                return 1;
            }
        }
        std::cout << "wrote previews to " << previewDir.getFullPathName() << "\n";
    }
    return 0;
}
