// quellion_snapshot: PNG pictures of the editor in named states, at 1x and 2x display scale.
//
//   quellion_snapshot --output <dir> [--literal]
//
// Writes <dir>/<state>@1x.png and <state>@2x.png; with --literal also the pictures drawn
// literally from the full-size artwork (<state>@1x-literal.png), for comparison.

#include "PanelSnapshots.h"
#include "editor/TextDrawing.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
using namespace quellion;

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

int run (const juce::StringArray& args)
{
    const int outputIndex = args.indexOf ("--output");

    if (outputIndex < 0 || outputIndex + 1 >= args.size())
    {
        std::cerr << "usage: quellion_snapshot --output <dir> [--literal]\n";
        return 2;
    }

    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (args[outputIndex + 1]);
    const bool literal = args.contains ("--literal");

    if (! dir.createDirectory())
    {
        std::cerr << "cannot create " << dir.getFullPathName() << "\n";
        return 1;
    }

    // Lists every text that does not fit its box, once per state and scale.
    juce::StringArray shortened;
    juce::String current;
    editor::setShortenedTextObserver ([&] (const editor::ShortenedText& t)
    {
        shortened.addIfNotAlreadyThere (current + ": \"" + t.text.replace ("\n", "\\n") + "\" shown as \""
                                        + t.shown.replace ("\n", "\\n") + "\" in " + t.area.toString()
                                        + " at font height " + juce::String (t.fontHeight, 1));
    });

    for (const auto& named : snapshots::namedStates())
    {
        const auto loader = named.withoutFaceplate ? snapshots::loaderWithout ({ editor::Artwork::faceplate })
                                                   : editor::PanelPainter::Loader (editor::decodeEmbeddedArtwork);
        editor::PanelArtwork artwork;

        if (literal)
            artwork = editor::PanelArtwork::load (loader);

        for (float scale : { 1.0f, 2.0f })
        {
            const auto suffix = juce::String ("@") + juce::String ((int) scale) + "x";
            editor::PanelPainter painter (loader);
            current = juce::String (named.name) + suffix;
            const auto image = snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                                        { painter.paint (g, bounds, named.state); });
            const auto file = dir.getChildFile (juce::String (named.name) + suffix + ".png");

            if (! writePng (image, file))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }

            std::cout << file.getFullPathName() << "\n";

            if (literal)
            {
                const auto reference = snapshots::renderScaled (scale, [&] (juce::Graphics& g, juce::Rectangle<int> bounds)
                                                                { editor::paintPanelLiteral (g, bounds, named.state, artwork); });
                const auto literalFile = dir.getChildFile (juce::String (named.name) + suffix + "-literal.png");
                writePng (reference, literalFile);
                std::cout << literalFile.getFullPathName() << "\n";
            }
        }
    }

    editor::setShortenedTextObserver (nullptr);
    std::cout << "\nTexts shortened to fit their boxes:" << (shortened.isEmpty() ? " none" : "") << "\n";

    for (const auto& line : shortened)
        std::cout << "  " << line << "\n";

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    return run (args);
}
