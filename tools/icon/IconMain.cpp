// quellion_icon: the application icon, drawn from the editor's own dial artwork with the focus
// guide's arc around it, at the sizes a desktop's icon theme asks for.
//
//   quellion_icon --output <dir> [--size N]...
//
// Writes <dir>/<N>x<N>/apps/quellion.png per size (the hicolor theme's layout). It needs no
// display: nothing here touches fonts or windows.

#include "editor/PanelArtwork.h"
#include "editor/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <vector>

namespace
{
namespace editor = quellion::editor;
namespace panel = quellion::editor::panel;

// Returns the exit status so that callers can write `return usage();`.
int usage()
{
    std::cerr << "usage: quellion_icon --output <dir> [--size N]...\n";
    return 2;
}

juce::Image drawIcon (const juce::Image& knob, int size)
{
    // The image starts cleared to transparent, so the corners outside the rounded rectangle stay
    // transparent.
    juce::Image icon (juce::Image::ARGB, size, size, true);
    juce::Graphics g (icon);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size);
    // Example: at 256 px the corner radius is 46.08 px.
    const auto corner = (float) size * 0.18f;
    g.setColour (editor::panelDark);
    g.fillRoundedRectangle (bounds, corner);

    // The guide's arc in its three colours, as the ring shows a recommended range.
    const auto centre = bounds.getCentre();
    const auto ringRadius = (float) size * 0.40f;
    // The stroke is 6 % of the size, but never under one pixel: at 16 px it would be 0.96 and is
    // raised to 1. The ring's outer edge at 0.43 of the size stays inside the half-width of 0.5.
    const auto stroke = juce::jmax (1.0f, (float) size * 0.06f);
    const juce::Colour colours[] = { editor::colourYellow, editor::colourGreen, editor::colourRed };
    // The fractions cut the sweep into three arcs: yellow from the start to the low legend mark,
    // green between the two marks, and red from the high mark to the end.
    const float splits[] = { 0.0f, panel::guideLegendLow, panel::guideLegendHigh, 1.0f };
    for (int i = 0; i < 3; ++i)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, 0.0f,
                           panel::guideArcStart + splits[i] * panel::guideArcSweep,
                           panel::guideArcStart + splits[i + 1] * panel::guideArcSweep, true);
        g.setColour (colours[i]);
        // Butt caps end each arc exactly at its split angle, so neighbouring colours meet without
        // overlapping.
        g.strokePath (arc, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // The dial itself inside the ring.
    const auto dialSize = (float) size * 0.64f;
    // The dial spans 0.32 of the size from the centre, which is inside the ring's inner edge at
    // 0.37; centred placement keeps the artwork's aspect ratio.
    g.drawImage (knob, juce::Rectangle<float> (dialSize, dialSize).withCentre (centre), juce::RectanglePlacement::centred);
    return icon;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // This creates the `<N>x<N>/apps` folders on the way.
    if (! file.getParentDirectory().createDirectory())
        return false;
    // JUCE's `FileOutputStream` appends to an existing file, so the old icon is deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Success needs the file opened, the PNG encoded and the stream left without error.
    return out.openedOk() && png.writeImageToStream (image, out) && out.getStatus().wasOk();
}
} // namespace

int main (int argc, char** argv)
{
    juce::String outputPath;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--output" && i + 1 < argc)
            outputPath = argv[++i];
        else if (arg == "--size" && i + 1 < argc && juce::String (argv[i + 1]).containsOnly ("0123456789"))
            sizes.push_back (juce::String (argv[++i]).getIntValue());
        else
            return usage();
    }
    if (outputPath.isEmpty())
        return usage();
    if (sizes.empty())
        sizes = { 16, 24, 32, 48, 64, 128, 256 };

    // The dial is decoded once and reused for every size.
    const auto knob = editor::decodeEmbeddedArtwork (editor::Artwork::knob);
    if (! knob.isValid())
    {
        std::cerr << "quellion_icon: the dial artwork could not be decoded\n";
        return 1;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    for (const auto size : sizes)
    {
        // The range is checked inside the loop, so the sizes before a bad one are already written:
        // `--size 32 --size 2000` writes the 32 px icon, then exits with 2.
        if (size < 8 || size > 1024)
        {
            std::cerr << "quellion_icon: " << size << " is not an icon size (8 to 1024)\n";
            return 2;
        }
        const auto name = juce::String (size) + "x" + juce::String (size);
        const auto file = output.getChildFile (name).getChildFile ("apps").getChildFile ("quellion.png");
        if (! writePng (drawIcon (knob, size), file))
        {
            std::cerr << "quellion_icon: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
